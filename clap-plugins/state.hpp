#pragma once
// Saved state: the "clap.state" extension. A state is one compact JSON object holding
// every parameter value by id and the device's own state text; loading restores the
// values, replaces the pending state text and hands a fresh processor to the audio
// thread.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/or_message.hpp"
#include "engine/version.hpp"
#include "platform/clap/clap.h"

namespace brovane {

struct PluginInstance;

inline constexpr std::string_view STATE_FORMAT = "brovane-plugin";
inline constexpr std::uint32_t STATE_VERSION = 1;  // the newest version this build reads
inline constexpr std::string_view ENGINE_VERSION = kEngineVersion;  // "1.0.0"

// Reading a host stream: pieces of this size, at most kStateMaxBytes in all.
inline constexpr std::size_t kStateReadPiece = 16384;
inline constexpr std::size_t kStateMaxBytes = 268435456;
// Arrays and objects nest at most this deep in a state (the state itself is level 1).
inline constexpr int kStateMaxDepth = 64;

using SavedParams = std::map<std::string, double, std::less<>>;

struct Saved {
  std::string format;
  std::uint32_t version = 0;
  std::string plugin;  // the CLAP plug-in id the state was saved by
  std::string engine;  // empty when absent
  // Parameter id -> value, in byte order of the ids. A value that is not finite is
  // written as null, and null reads back as NaN (the parameter then takes its default).
  SavedParams params;
  std::optional<std::string> state;
};

// A Saved with the format, version and engine constants filled in.
Saved build_saved(std::string plugin_id, const std::vector<std::pair<std::string, double>>& params,
                  std::optional<std::string> state);

// Compact JSON: keys in the order format, version, plugin, engine, params, state.
// Empty only when memory ran out.
std::string write_saved_json(const Saved& saved);

// The Saved of a state text, or the message of its first fault.
OrMessage<Saved> parse_saved(std::string_view text);

// The whole content of a host stream (pieces of kStateReadPiece bytes until a read gives
// 0), or the message of the fault: a read error, a read that reports more than it was
// asked for, more than max_bytes in all.
OrMessage<std::string> read_state_stream(const clap_istream_t* stream, std::size_t max_bytes = kStateMaxBytes);

// Loads a state text into the instance: empty on success, else the message, the
// instance then being left exactly as it was.
std::optional<std::string> load_state_text(PluginInstance& instance, std::string_view text);

// The state text of the instance as save writes it.
std::string saved_state_text(const PluginInstance& instance);

extern const clap_plugin_state_t kStateExtension;

}  // namespace brovane
