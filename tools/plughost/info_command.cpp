/*
 * Reports the contents of one plug-in file as a JSON document on standard output. run_info opens
 * the file, describe_file asks it for its plug-in, VST3 and AUv2 factories, and describe_instance
 * creates each described plug-in in turn to query its ports, parameters, tail and latency. Null
 * marks something the plug-in does not offer or failed to answer, so one failing port, parameter
 * or descriptor does not stop the rest of the report. The plug-in count also drives the VST3 and
 * AUv2 loops, so entry i of those lists belongs to plug-in i.
 */
#include <cstdio>
#include <iostream>
#include <string>

#include <nlohmann/json.hpp>

#include "tools/plughost/commands.hpp"
#include "tools/plughost/host.hpp"
#include "tools/plughost/plugin_file.hpp"

namespace brovane::plughost {
namespace {

using Json = nlohmann::ordered_json;

// A null pointer has to be caught here because a JSON string cannot be built from one; it becomes
// JSON null, which stays distinct from an empty string.
Json text_or_null(const char* s) { return s ? Json(s) : Json(nullptr); }

std::string version_text(const clap_version_t& v) {
  return std::to_string(v.major) + "." + std::to_string(v.minor) + "." + std::to_string(v.revision);
}

// A fixed-size text field read up to its NUL (or its end when a plug-in forgot it).
std::string bounded_text(const char* field, std::size_t size) {
  // The size test comes before the read, so a field filled to its last byte is never read past its
  // end. A 256-byte field holding "Main" and a NUL stops at n = 4.
  std::size_t n = 0;
  while (n < size && field[n] != '\0') ++n;
  return std::string(field, n);
}

Json describe_descriptor(const clap_plugin_descriptor_t& d) {
  // ordered_json keeps the order of insertion, so the order of these assignments is the order of
  // the keys in the report.
  Json j;
  j["clap_version"] = version_text(d.clap_version);
  j["id"] = text_or_null(d.id);
  j["name"] = text_or_null(d.name);
  j["vendor"] = text_or_null(d.vendor);
  j["url"] = text_or_null(d.url);
  j["manual_url"] = text_or_null(d.manual_url);
  j["support_url"] = text_or_null(d.support_url);
  j["version"] = text_or_null(d.version);
  j["description"] = text_or_null(d.description);
  Json features = Json::array();
  // A list longer than this is not terminated.
  for (std::size_t i = 0; d.features && d.features[i] && i < 256; ++i) features.push_back(d.features[i]);
  j["features"] = std::move(features);
  return j;
}

// Extension ids a host may ask a plug-in for.
constexpr const char* kKnownExtensions[] = {
    CLAP_EXT_AUDIO_PORTS, CLAP_EXT_NOTE_PORTS,    CLAP_EXT_PARAMS,           CLAP_EXT_STATE,
    CLAP_EXT_LATENCY,     CLAP_EXT_TAIL,          CLAP_EXT_RENDER,           CLAP_EXT_GUI,
    CLAP_EXT_TIMER_SUPPORT, CLAP_EXT_POSIX_FD_SUPPORT};

Json describe_audio_ports(const HostedPlugin& plugin) {
  const auto* ports = plugin.extension<clap_plugin_audio_ports_t>(CLAP_EXT_AUDIO_PORTS);
  // The null pointer converts to JSON null, which tells a plug-in without a usable extension from
  // one that has it and reports zero ports (two empty lists).
  if (!ports || !ports->count || !ports->get) return nullptr;
  Json out;
  for (bool input : {true, false}) {
    Json list = Json::array();
    const std::uint32_t n = ports->count(plugin.get(), input);
    for (std::uint32_t i = 0; i < n; ++i) {
      clap_audio_port_info_t info{};
      if (!ports->get(plugin.get(), i, input, &info)) {
        // A port that cannot be read still takes its place, so the position in the list stays
        // equal to the port index.
        list.push_back(nullptr);
        continue;
      }
      Json port;
      port["id"] = info.id;
      port["name"] = bounded_text(info.name, sizeof info.name);
      port["main"] = (info.flags & CLAP_AUDIO_PORT_IS_MAIN) != 0;
      port["flags"] = info.flags;
      port["channels"] = info.channel_count;
      port["type"] = text_or_null(info.port_type);
      // CLAP_INVALID_ID means the port has no partner for in-place processing, so it is shown as
      // null and not as a large number.
      port["in_place_pair"] = info.in_place_pair == CLAP_INVALID_ID ? Json(nullptr) : Json(info.in_place_pair);
      list.push_back(std::move(port));
    }
    out[input ? "inputs" : "outputs"] = std::move(list);
  }
  return out;
}

// Turns a mask of note dialects into names, in the fixed order of the tests below. A mask with the
// CLAP and MIDI bits gives ["clap", "midi"]; bits outside these four are left out, and zero gives
// an empty list.
Json dialects(std::uint32_t bits) {
  Json out = Json::array();
  if (bits & CLAP_NOTE_DIALECT_CLAP) out.push_back("clap");
  if (bits & CLAP_NOTE_DIALECT_MIDI) out.push_back("midi");
  if (bits & CLAP_NOTE_DIALECT_MIDI_MPE) out.push_back("midi-mpe");
  if (bits & CLAP_NOTE_DIALECT_MIDI2) out.push_back("midi2");
  return out;
}

Json describe_note_ports(const HostedPlugin& plugin) {
  const auto* ports = plugin.extension<clap_plugin_note_ports_t>(CLAP_EXT_NOTE_PORTS);
  if (!ports || !ports->count || !ports->get) return nullptr;
  Json out;
  for (bool input : {true, false}) {
    Json list = Json::array();
    const std::uint32_t n = ports->count(plugin.get(), input);
    for (std::uint32_t i = 0; i < n; ++i) {
      clap_note_port_info_t info{};
      if (!ports->get(plugin.get(), i, input, &info)) {
        list.push_back(nullptr);
        continue;
      }
      list.push_back(Json{{"id", info.id},
                          {"name", bounded_text(info.name, sizeof info.name)},
                          {"dialects", dialects(info.supported_dialects)},
                          {"preferred", dialects(info.preferred_dialect)}});
    }
    out[input ? "inputs" : "outputs"] = std::move(list);
  }
  return out;
}

// Lists the parameters in index order, with null for one whose info cannot be read. Ranges and
// defaults are the plug-in's own plain values, not scaled to 0..1.
Json describe_params(const HostedPlugin& plugin) {
  const auto* params = plugin.extension<clap_plugin_params_t>(CLAP_EXT_PARAMS);
  if (!params || !params->count || !params->get_info) return nullptr;
  Json list = Json::array();
  const std::uint32_t n = params->count(plugin.get());
  for (std::uint32_t i = 0; i < n; ++i) {
    clap_param_info_t info{};
    if (!params->get_info(plugin.get(), i, &info)) {
      list.push_back(nullptr);
      continue;
    }
    Json p;
    p["id"] = info.id;
    p["name"] = bounded_text(info.name, sizeof info.name);
    p["module"] = bounded_text(info.module, sizeof info.module);
    p["flags"] = info.flags;
    p["min"] = info.min_value;
    p["max"] = info.max_value;
    p["default"] = info.default_value;
    char text[256] = {};
    // The default is also given as the plug-in would display it. The text is null when the plug-in
    // has no converter or the converter refuses the value.
    if (params->value_to_text && params->value_to_text(plugin.get(), info.id, info.default_value, text, sizeof text)) {
      p["default_text"] = bounded_text(text, sizeof text);
    } else {
      p["default_text"] = nullptr;
    }
    list.push_back(std::move(p));
  }
  return list;
}

// What an instance of descriptor `index` tells a host; the latency is read after an
// activation at 48 kHz (null when the plug-in cannot be activated).
Json describe_instance(const PluginFile& file, std::uint32_t index) {
  // Declared before the instance, so it is destroyed after it: the plug-in may use its host
  // pointer until its own destruction ends.
  HostRecord host;
  auto created = HostedPlugin::create(file, host, index);
  // A failed creation becomes the instance's own entry, so describe_file goes on with the next
  // descriptor.
  if (auto* err = std::get_if<std::string>(&created)) return Json{{"error", *err}};
  HostedPlugin& plugin = std::get<HostedPlugin>(created);
  Json out;
  Json extensions = Json::array();
  for (const char* id : kKnownExtensions) {
    // Only the presence of the extension matters here, so the returned pointer is tested and not
    // cast to a type.
    if (plugin->get_extension && plugin->get_extension(plugin.get(), id)) extensions.push_back(id);
  }
  out["extensions"] = std::move(extensions);
  out["audio_ports"] = describe_audio_ports(plugin);
  out["note_ports"] = describe_note_ports(plugin);
  out["params"] = describe_params(plugin);
  const auto* tail = plugin.extension<clap_plugin_tail_t>(CLAP_EXT_TAIL);
  out["tail"] = tail && tail->get ? Json(tail->get(plugin.get())) : Json(nullptr);
  const bool activated = plugin.activate(48000.0, 1, 1024);
  out["activates"] = activated;
  const auto* latency = plugin.extension<clap_plugin_latency_t>(CLAP_EXT_LATENCY);
  // Asked for between activate and deactivate, since CLAP allows the latency query only while the
  // plug-in is active or being activated.
  out["latency"] = activated && latency && latency->get ? Json(latency->get(plugin.get())) : Json(nullptr);
  // Serves a main-thread callback the plug-in may have requested during the steps above, while the
  // instance is still in the state that raised it.
  plugin.serve_main_thread(host);
  plugin.deactivate();
  return out;
}

// Builds the whole report for an opened file. The factories are fetched first because the list of
// their ids, the descriptors and the two wrapper sections all depend on which of them exist.
Json describe_file(const PluginFile& file) {
  Json out;
  out["file"] = file.path();
  out["clap_version"] = version_text(file.entry().clap_version);

  const auto* plugins =
      static_cast<const clap_plugin_factory_t*>(file.factory(CLAP_PLUGIN_FACTORY_ID));
  const auto* vst3 =
      static_cast<const clap_plugin_factory_as_vst3_t*>(file.factory(CLAP_PLUGIN_FACTORY_INFO_VST3));
  const auto* auv2 =
      static_cast<const clap_plugin_factory_as_auv2_t*>(file.factory(CLAP_PLUGIN_FACTORY_INFO_AUV2));

  Json factories = Json::array();
  if (plugins) factories.push_back(CLAP_PLUGIN_FACTORY_ID);
  if (vst3) factories.push_back(CLAP_PLUGIN_FACTORY_INFO_VST3);
  if (auv2) factories.push_back(CLAP_PLUGIN_FACTORY_INFO_AUV2);
  out["factories"] = std::move(factories);

  // Without a plug-in factory the count is 0, so the VST3 and AUv2 sections below keep their
  // vendor fields but have empty plug-in lists.
  const std::uint32_t count = plugins && plugins->get_plugin_count ? plugins->get_plugin_count(plugins) : 0;
  Json descriptors = Json::array();
  for (std::uint32_t i = 0; i < count; ++i) {
    const clap_plugin_descriptor_t* d =
        plugins->get_plugin_descriptor ? plugins->get_plugin_descriptor(plugins, i) : nullptr;
    // A missing descriptor is recorded as null and no instance is tried for that index.
    if (!d) {
      descriptors.push_back(nullptr);
      continue;
    }
    Json described = describe_descriptor(*d);
    described["instance"] = describe_instance(file, i);
    descriptors.push_back(std::move(described));
  }
  out["plugin_count"] = count;
  out["plugins"] = std::move(descriptors);

  if (vst3) {
    Json v;
    v["vendor"] = text_or_null(vst3->vendor);
    v["vendor_url"] = text_or_null(vst3->vendor_url);
    v["email_contact"] = text_or_null(vst3->email_contact);
    Json records = Json::array();
    for (std::uint32_t i = 0; i < count; ++i) {
      const clap_plugin_info_as_vst3_t* r = vst3->get_vst3_info ? vst3->get_vst3_info(vst3, i) : nullptr;
      if (!r) {
        records.push_back(nullptr);
        continue;
      }
      Json rec;
      rec["vendor"] = text_or_null(r->vendor);
      if (r->componentId) {
        static const char* kHex = "0123456789abcdef";
        std::string hex;
        // Writes each byte as two digits, high half first, in array order: 0x4f gives "4f". The
        // bytes are not regrouped in the way GUIDs are often printed.
        for (std::uint8_t b : *r->componentId) {
          hex += kHex[b >> 4];
          hex += kHex[b & 15];
        }
        rec["component_id"] = hex;
      } else {
        rec["component_id"] = nullptr;
      }
      rec["features"] = text_or_null(r->features);
      records.push_back(std::move(rec));
    }
    v["plugins"] = std::move(records);
    out["vst3"] = std::move(v);
  } else {
    out["vst3"] = nullptr;
  }

  if (auv2) {
    Json a;
    a["manufacturer_code"] = text_or_null(auv2->manufacturer_code);
    a["manufacturer_name"] = text_or_null(auv2->manufacturer_name);
    Json records = Json::array();
    for (std::uint32_t i = 0; i < count; ++i) {
      clap_plugin_info_as_auv2_t info{};
      // Here the plug-in fills a record owned by the caller and reports success as a bool, unlike
      // the VST3 call, which returns a pointer that may be null.
      if (!auv2->get_auv2_info || !auv2->get_auv2_info(auv2, i, &info)) {
        records.push_back(nullptr);
        continue;
      }
      Json rec;
      rec["au_type"] = bounded_text(info.au_type, sizeof info.au_type);
      rec["au_subtype"] = bounded_text(info.au_subt, sizeof info.au_subt);
      records.push_back(std::move(rec));
    }
    a["plugins"] = std::move(records);
    out["auv2"] = std::move(a);
  } else {
    out["auv2"] = nullptr;
  }
  return out;
}

}  // namespace

// Returns 2 for wrong usage, 1 when the file cannot be opened and 0 otherwise. A plug-in that
// fails to instantiate still gives 0, since its error is part of the report.
int run_info(std::span<const std::string> args) {
  if (args.size() != 1) {
    std::cerr << "usage: plughost info FILE.clap\n";
    return 2;
  }
  auto opened = PluginFile::open(args[0]);
  if (auto* err = std::get_if<std::string>(&opened)) {
    std::cerr << "plughost: " << *err << "\n";
    return 1;
  }
  const Json info = describe_file(std::get<PluginFile>(opened));
  // Texts from the plug-in that are not UTF-8 are shown with replacement characters.
  std::cout << info.dump(2, ' ', false, Json::error_handler_t::replace) << "\n";
  return 0;
}

}  // namespace brovane::plughost
