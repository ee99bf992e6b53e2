/*
 * Turns an optional preset name into compact JSON state text, and gives no text when there is no
 * name.
 */
#include "engine/commands/glorn_library.hpp"
#include "engine/json/writer.hpp"

namespace brovane {

std::optional<std::string> glorn_preset_entry_json(std::optional<std::string_view> name) {
  if (!name) return std::nullopt;
  json::Writer w(json::Style::compact);
  w.begin_object();
  w.key("preset");
  w.string(*name);
  w.end_object();
  return w.take();
}

}  // namespace brovane
