#pragma once
// The chord plan: everything the chord player reads, reduced to plain numbers. Built on
// the main thread from the parameter map and the state (it builds a chord map, so it
// allocates), then copied into a processor, which holds fixed-size fields only.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "engine/devices/tamrisk/library/tamrisk_state.hpp"
#include "engine/devices/tamrisk/library/voicing_settings.hpp"
#include "engine/devices/tamrisk/theory/chords.hpp"
#include "engine/param_map.hpp"
#include "engine/processor.hpp"

namespace brovane::tamrisk {

struct ChordPlan {
  static constexpr std::size_t kChords = 24;
  // 0-6 main 1-7, 7-13 rich 1-7, 14-18 colour 1-5, 19-23 rich colour 1-5.
  std::array<ChordTones, kChords> chords{};
  std::array<std::uint8_t, kChords> kinds{};
  std::uint64_t count = 0;
  double arp_rate = 0.25;
  double arp_gate = 0.6;
  std::uint64_t arp_pattern = 6;
  float accent = 0;
  float strum_ms = 0;
  float humanize_ms = 0;
  float humanize_vel = 0;
  std::uint16_t scale_mask = 0;
  VoicingSettings voicing_settings;
  bool layout = false;  // pads
  bool mode = false;    // scale lock only
  bool latch = false;
  std::uint8_t base_note = 48;
  std::uint8_t outside = 1;
  std::uint8_t velocity = 0;
  std::uint8_t strum_dir = 0;
  std::uint8_t arp = 0;
  std::uint8_t arp_octaves = 1;
};

// Never fails: a missing parameter takes its row default.
ChordPlan build_chord_plan(const ParamMap& params, const TamriskState& state);

// What the host bridge sends to a running chord tool: a plan and, when the state text is
// known, the state it was built from. The processor swaps the state with its own, so the
// box goes back holding the old texts and nothing is freed on the audio thread.
struct ChordPlanMessage final : ProcessorMessage {
  ChordPlan plan;
  std::optional<TamriskState> state;
};

}  // namespace brovane::tamrisk

namespace brovane {

// The chord tool's main-thread model for the bridge: the plan of the map and of the state
// text (read as the processor's load_state reads it), boxed with that state. None for
// every other plug-in id.
std::unique_ptr<ProcessorMessage> build_tamrisk_model(std::string_view id, const ParamMap& params,
                                                      std::optional<std::string_view> state_text);

}  // namespace brovane
