// plughost state: saving a plug-in's state to a file (after setting parameters the way a
// host's text entry does) and loading a state file into a fresh instance, through the
// plug-in's own "clap.state" extension.
#include <algorithm>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/files.hpp"
#include "tools/plughost/commands.hpp"
#include "tools/plughost/clap_events.hpp"
#include "tools/plughost/host.hpp"
#include "tools/plughost/plugin_file.hpp"

namespace brovane::plughost {
namespace {

using Json = nlohmann::ordered_json;

constexpr const char* kUsage =
    "usage: plughost state save FILE.clap OUT.json [--param id=value ...]\n"
    "       plughost state load FILE.clap IN.json\n";

// A state file is handed to the plug-in whole; the plug-in caps what it reads itself
// (256 MiB), so plughost reads one byte more than that to let it refuse.
constexpr std::size_t kMaxStateFile = 268435456u + 1u;

// Stops at the first zero byte or at size, so a fixed array that the plug-in filled to the end
// without a terminator is not read past its end.
std::string bounded(const char* text, std::size_t size) { return std::string(text, strnlen(text, size)); }

// Collects what the plug-in writes.
struct TextOut {
  std::string text;
  // The stream carries the address of this object as its ctx, so a TextOut must not be copied or
  // moved: the copy's stream would still write to the first one. Each write is taken whole and its
  // full size reported back.
  clap_ostream_t stream{this, [](const clap_ostream_t* s, const void* buffer, std::uint64_t size) -> std::int64_t {
                          auto& self = *static_cast<TextOut*>(s->ctx);
                          self.text.append(static_cast<const char*>(buffer), size);
                          return static_cast<std::int64_t>(size);
                        }};
};

// Hands out the bytes of a text in the pieces the plug-in asks for.
struct TextIn {
  explicit TextIn(const std::string& t) : text(t) {}
  // Held by reference, so the string must outlive the reader.
  const std::string& text;
  std::size_t at = 0;
  clap_istream_t stream{this, [](const clap_istream_t* s, void* buffer, std::uint64_t size) -> std::int64_t {
                          auto& self = *static_cast<TextIn*>(s->ctx);
                          // Never gives more than is left, and 0 at the end, which a CLAP stream
                          // reads as end of file. A text of 10 bytes read in pieces of 8 gives 8,
                          // then 2, then 0.
                          const std::size_t n = std::min<std::size_t>(size, self.text.size() - self.at);
                          if (n > 0) std::memcpy(buffer, self.text.data() + self.at, n);
                          self.at += n;
                          return static_cast<std::int64_t>(n);
                        }};
};

struct ParamEvents {
  std::vector<clap_event_param_value_t> events;
  // As with the streams, ctx points back at this object, so it has to stay where it was made.
  clap_input_events_t list{
      this,
      [](const clap_input_events_t* l) {
        return static_cast<std::uint32_t>(static_cast<const ParamEvents*>(l->ctx)->events.size());
      },
      [](const clap_input_events_t* l, std::uint32_t i) -> const clap_event_header_t* {
        const auto& e = static_cast<const ParamEvents*>(l->ctx)->events;
        // The pointer leads into the vector, so no event may be added while the plug-in is reading
        // the list. An index past the end gives null.
        return i < e.size() ? &e[i].header : nullptr;
      }};
};

// Answers true to every event, so the plug-in sees it as accepted although nothing is kept.
const clap_output_events_t kDiscardOutput = {
    nullptr, [](const clap_output_events_t*, const clap_event_header_t*) { return true; }};

// Every parameter with its present value and the plug-in's text for it.
Json describe_values(const HostedPlugin& plugin) {
  const auto* params = plugin.extension<clap_plugin_params_t>(CLAP_EXT_PARAMS);
  Json list = Json::array();
  // A plug-in without usable parameter functions gives an empty array, not an error, so the report
  // still has its "params" entry.
  if (!params || !params->count || !params->get_info || !params->get_value) return list;
  const std::uint32_t n = params->count(plugin.get());
  for (std::uint32_t i = 0; i < n; ++i) {
    clap_param_info_t info{};
    if (!params->get_info(plugin.get(), i, &info)) continue;
    double value = 0.0;
    if (!params->get_value(plugin.get(), info.id, &value)) continue;
    char text[256] = {};
    // Stays a JSON null when the plug-in has no text for the value, which keeps that case apart
    // from an empty text.
    Json shown = nullptr;
    if (params->value_to_text && params->value_to_text(plugin.get(), info.id, value, text, sizeof text)) {
      shown = bounded(text, sizeof text);
    }
    list.push_back(Json{{"id", info.id}, {"name", bounded(info.name, sizeof info.name)}, {"value", value},
                        {"text", std::move(shown)}});
  }
  return list;
}

struct Args {
  std::string plugin_path, state_path;
  // Id and value text in the order given; the value stays text until the plug-in itself converts
  // it in save().
  std::vector<std::pair<std::string, std::string>> params;
};

// Returns nothing and sets error when the arguments are wrong. With with_params false, --param
// falls through to the unknown option branch, so load refuses it.
std::optional<Args> parse(std::span<const std::string> args, bool with_params, std::string& error) {
  Args a;
  std::vector<std::string> positional;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (with_params && args[i] == "--param") {
      if (i + 1 >= args.size()) {
        error = "--param needs a value";
        return std::nullopt;
      }
      const std::string& v = args[++i];
      const auto eq = v.find('=');
      // Splits at the first equals sign: "a=b=c" gives id "a" and value "b=c". An empty id is
      // refused, but an empty value is passed on for the plug-in to judge.
      if (eq == std::string::npos || eq == 0) {
        error = "--param takes id=value, not " + v;
        return std::nullopt;
      }
      a.params.emplace_back(v.substr(0, eq), v.substr(eq + 1));
    } else if (args[i].starts_with("--")) {
      error = "unknown option " + args[i];
      return std::nullopt;
    } else {
      positional.push_back(args[i]);
    }
  }
  if (positional.size() != 2) {
    error = "FILE.clap and a state file are needed";
    return std::nullopt;
  }
  a.plugin_path = positional[0];
  a.state_path = positional[1];
  return a;
}

// The text belongs to the plug-in's descriptor or is a literal, so callers do not free it.
const char* plugin_id(const HostedPlugin& plugin) {
  return plugin->desc && plugin->desc->id ? plugin->desc->id : "the plug-in";
}

// Works in a fixed order: convert every value, flush them together, save, write the file, report.
// One bad --param therefore stops the command before the plug-in or the file has been changed.
int save(const Args& a, const HostedPlugin& plugin) {
  const auto* state = plugin.extension<clap_plugin_state_t>(CLAP_EXT_STATE);
  if (!state || !state->save) {
    std::cerr << "plughost: " << a.plugin_path << " does not save states\n";
    return 1;
  }
  const auto* params = plugin.extension<clap_plugin_params_t>(CLAP_EXT_PARAMS);
  ParamEvents events;
  for (const auto& [name, text] : a.params) {
    // Without the params extension no name is found, so the code after this test, and the flush
    // below, can use params without another null check.
    const auto info = params ? find_param(plugin, name) : std::nullopt;
    if (!info) {
      std::cerr << "plughost: " << a.plugin_path << " has no parameter " << name << "\n";
      return 1;
    }
    double value = 0.0;
    if (!params->text_to_value || !params->text_to_value(plugin.get(), info->id, text.c_str(), &value)) {
      std::cerr << "plughost: " << name << " cannot be " << text << "\n";
      return 1;
    }
    const clap_event_param_value_t e = param_value_event(info->id, value);
    events.events.push_back(e);
  }
  // The values reach the inactive plug-in as a host's flush hands them over.
  if (!events.events.empty()) {
    if (!params->flush) {
      std::cerr << "plughost: " << a.plugin_path << " cannot take parameter values without processing\n";
      return 1;
    }
    // Output events can be dropped because describe_values asks the plug-in for its values
    // afterwards.
    params->flush(plugin.get(), &events.list, &kDiscardOutput);
  }

  TextOut out;
  // The state is gathered in memory first, so a plug-in that fails halfway leaves an existing file
  // at the path untouched.
  if (!state->save(plugin.get(), &out.stream)) {
    std::cerr << "plughost: " << plugin_id(plugin) << " could not save its state\n";
    return 1;
  }
  if (const auto failure = platform::replace_file(a.state_path, out.text)) {
    std::cerr << "plughost: cannot write " << failure->path.string() << ": " << failure->reason << "\n";
    return 1;
  }
  Json report;
  report["plugin"] = plugin_id(plugin);
  report["file"] = a.state_path;
  report["bytes"] = out.text.size();
  // Read back from the plug-in after the flush, so the report shows what it really holds, which
  // may differ from what was asked.
  report["params"] = describe_values(plugin);
  // Names and texts come from the plug-in and may not be valid UTF-8; the replace handler
  // substitutes bad bytes where dump would otherwise throw.
  std::cout << report.dump(2, ' ', false, Json::error_handler_t::replace) << "\n";
  return 0;
}

// Why a state may have been refused, as far as a host can tell from outside.
std::string refusal_hint(const std::string& text, const std::string& id) {
  // The false turns exceptions off, so text that is not JSON comes back as a discarded value. The
  // file has already been refused by then, and this only looks for a reason to print.
  const Json j = Json::parse(text, nullptr, false);
  if (j.is_discarded() || !j.is_object()) return " (the file is not a JSON object)";
  const auto it = j.find("plugin");
  if (it != j.end() && it->is_string() && it->get<std::string>() != id) {
    return " (it was saved by " + it->get<std::string>() + ")";
  }
  return "";
}

int load(const Args& a, HostedPlugin& plugin, HostRecord& host) {
  const auto* state = plugin.extension<clap_plugin_state_t>(CLAP_EXT_STATE);
  if (!state || !state->load) {
    std::cerr << "plughost: " << a.plugin_path << " does not load states\n";
    return 1;
  }
  const std::optional<std::string> text = platform::read_text_file(a.state_path, kMaxStateFile);
  if (!text) {
    std::cerr << "plughost: cannot read " << a.state_path << "\n";
    return 1;
  }
  // Reads straight from text, which therefore has to stay alive and unchanged until the load call
  // returns.
  TextIn in(*text);
  if (!state->load(plugin.get(), &in.stream)) {
    std::cerr << "plughost: " << plugin_id(plugin) << " refused the state in " << a.state_path
              << refusal_hint(*text, plugin_id(plugin)) << "\n";
    return 1;
  }
  // Comes before describe_values, so that any change it brings about in the plug-in is in the
  // report.
  plugin.serve_main_thread(host);
  Json report;
  report["plugin"] = plugin_id(plugin);
  report["file"] = a.state_path;
  report["params"] = describe_values(plugin);
  std::cout << report.dump(2, ' ', false, Json::error_handler_t::replace) << "\n";
  return 0;
}

}  // namespace

// Returns 2 for a wrong command line, together with the usage text, 1 when the file, the plug-in
// or the state fails, and 0 on success.
int run_state(std::span<const std::string> args) {
  if (args.empty() || (args[0] != "save" && args[0] != "load")) {
    std::cerr << "plughost state: save or load?\n" << kUsage;
    return 2;
  }
  const bool saving = args[0] == "save";
  std::string error;
  const auto parsed = parse(args.subspan(1), saving, error);
  if (!parsed) {
    std::cerr << "plughost state " << args[0] << ": " << error << "\n" << kUsage;
    return 2;
  }
  auto opened = PluginFile::open(parsed->plugin_path);
  if (auto* err = std::get_if<std::string>(&opened)) {
    std::cerr << "plughost: " << *err << "\n";
    return 1;
  }
  const PluginFile& file = std::get<PluginFile>(opened);
  // Declared after opened and before created: locals are destroyed in reverse order, so the
  // plug-in instance goes first, then its host record, then the opened file.
  HostRecord host;
  auto created = HostedPlugin::create(file, host);
  if (auto* err = std::get_if<std::string>(&created)) {
    std::cerr << "plughost: " << *err << "\n";
    return 1;
  }
  HostedPlugin& plugin = std::get<HostedPlugin>(created);
  return saving ? save(*parsed, plugin) : load(*parsed, plugin, host);
}

}  // namespace brovane::plughost
