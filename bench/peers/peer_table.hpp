#pragma once
// The devices timed beside their Debian peers: per row our device and settings, the
// peer's LV2 plug-in and the controls set on it (the rest at the peer's defaults).
#include <span>
#include <string>

#include "bench/peers/lv2_peer.hpp"
#include "engine/param_map.hpp"

namespace brovane::peers {

enum class Source { Noise, Saw };

struct PeerRow {
  std::string name;       // the benchmark's name
  std::string device;     // our device id
  ParamMap params;        // our settings (the rest at their defaults)
  std::string peer_uri;   // the peer's plug-in
  std::string peer_name;  // as its package shows it
  PeerControls controls;  // the peer's settings by port symbol
  Source source = Source::Noise;
  bool mono_peer = false;  // the peer runs one channel (its figure is per mono sample)
};

std::span<const PeerRow> peer_rows();

}  // namespace brovane::peers
