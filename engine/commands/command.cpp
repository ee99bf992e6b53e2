/*
 * Reads typed values out of a command's JSON arguments and writes fixed sets of settings into a
 * parameter map. The readers go through arg_member, so arguments that are not an object behave
 * like a missing key, and a value of the wrong JSON type is treated as absent too. fill_param_map
 * stands apart: it either overwrites values in place or rebuilds the map.
 */
#include "engine/commands/command.hpp"

namespace brovane {

// The result points into args, so it must not outlive args or a change to it.
const nlohmann::ordered_json* arg_member(const nlohmann::ordered_json& args, std::string_view key) {
  if (!args.is_object()) return nullptr;
  const auto it = args.find(key);
  return it == args.end() ? nullptr : &*it;
}

bool arg_is_true(const nlohmann::ordered_json& args, std::string_view key) {
  const nlohmann::ordered_json* v = arg_member(args, key);
  return v != nullptr && v->is_boolean() && v->get<bool>();
}

std::vector<std::string> arg_text_list(const nlohmann::ordered_json& args, std::string_view key) {
  std::vector<std::string> out;
  const nlohmann::ordered_json* list = arg_member(args, key);
  if (list == nullptr || !list->is_array()) return out;
  for (const auto& item : *list) {
    if (item.is_string()) out.push_back(item.get<std::string>());
  }
  return out;
}

OrMessage<std::string> arg_str(const nlohmann::ordered_json& args, std::string_view key) {
  if (std::optional<std::string> v = arg_opt_str(args, key)) return OrMessage<std::string>::success(std::move(*v));
  std::string message = "missing '";
  message += key;
  message += '\'';
  return OrMessage<std::string>::failure(std::move(message));
}

std::optional<std::string> arg_opt_str(const nlohmann::ordered_json& args, std::string_view key) {
  const nlohmann::ordered_json* v = arg_member(args, key);
  if (v == nullptr || !v->is_string()) return std::nullopt;
  return v->get_ref<const std::string&>();
}

std::optional<double> arg_f64(const nlohmann::ordered_json& args, std::string_view key) {
  const nlohmann::ordered_json* v = arg_member(args, key);
  if (v == nullptr || !v->is_number()) return std::nullopt;
  return v->get<double>();
}

nlohmann::ordered_json json_string(std::string_view text) { return nlohmann::ordered_json(std::string(text)); }

void fill_param_map(ParamMap& map, std::span<const ParamPair> pairs) {
  // With distinct ids in pairs, equal counts plus each id found means equal key sets: a map of a
  // and b given a and c fails at c and is rebuilt.
  bool same_keys = map.size() == pairs.size();
  for (std::size_t i = 0; same_keys && i < pairs.size(); ++i) same_keys = map.find(pairs[i].first) != map.end();
  if (same_keys) {
    for (const auto& [id, value] : pairs) map.find(id)->second = value;
    return;
  }
  map.clear();
  // When two pairs share an id, the later one wins.
  for (const auto& [id, value] : pairs) map.insert_or_assign(std::string(id), value);
}

void fill_param_map(ParamMap& map, std::initializer_list<ParamPair> pairs) {
  fill_param_map(map, std::span<const ParamPair>(pairs.begin(), pairs.size()));
}

}  // namespace brovane
