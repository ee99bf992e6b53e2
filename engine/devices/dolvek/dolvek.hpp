#pragma once
// The amp matcher: plays the active rig on a stereo signal, one rig chain per channel.
// The ten controls are offsets on the rig as captured; ab plays the rig's target section
// at the loudness of the rig's output. A rig whose sound changed arrives as a runtime
// built off the audio thread and is swapped in between a 6 ms fade-out and fade-in; a
// rig that changed only in its offsets glides there (25 ms per block).
//
// The record and its free functions do the work; DolvekProcessor (dolvek_processor.hpp)
// is the registry's processor around one record.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/devices/dolvek/dolvek_settings.hpp"
#include "engine/devices/dolvek/neural/model_chains.hpp"
#include "engine/devices/dolvek/rig/rig_chain.hpp"
#include "engine/devices/dolvek/rig/rig_voicings.hpp"
#include "engine/devices/dolvek/target_sections.hpp"
#include "engine/dsp/tap.hpp"
#include "engine/param_map.hpp"
#include "engine/processor.hpp"

namespace brovane::dolvek {

// The rate-dependent parts of a rig, built off the audio thread and moved in whole.
struct RigRuntime {
  Rig rig;
  std::vector<float> cabinet;  // at the host rate, tap 0 first
  CabKernel cabinet_kernel;    // the same, ready for the chains' convolvers
  std::shared_ptr<const TargetSection> target;
  std::unique_ptr<ModelChains> model;  // none when the rig has no playable model
};

// A box that carries a retired runtime off the audio thread: the processor's message slot
// moves its retired runtime into an empty box, which goes back to be freed by its sender.
struct RetiredRigMessage final : ProcessorMessage {
  std::optional<RigRuntime> runtime;
};
// An empty box for the host bridge to send (the map and state text play no part).
std::unique_ptr<ProcessorMessage> retired_rig_box(const ParamMap& params, std::optional<std::string_view> state);

// Tap levels: 0 input peak, 1 drive peak, 2 output peak, 3 sag reduction in dB,
// 4 target position / section length, 5 ab mix. One full-rate lane (index 0): the
// output's mid signal.
struct Dolvek {
  std::array<RigChain, 2> chains{new_rig_chain(48000.0f), new_rig_chain(48000.0f)};
  Rig rig = starting_rig(RigInstrument::guitar, "crunch");
  std::optional<RigRuntime> pending;
  // What the last install took out. A new install waits (silent) while one is still here,
  // so that the audio thread never frees a runtime.
  std::optional<RigRuntime> retired;
  MeterTapWriter meter = meter_tap_new(0, 1);
  std::optional<std::string> last_state;
  const RigVoicing* voicing = &find_voicing(RigInstrument::guitar, "crunch");
  std::span<const ParamSpec> rows = dolvek_rows();
  DolvekControls controls = dolvek_default_controls();
  std::uint64_t identical_frames = 0;
  std::shared_ptr<const TargetSection> target;
  std::unique_ptr<ModelChains> model;  // the playing rig's model part
  std::uint64_t target_position = 0;
  float sample_rate = 48000.0f;
  float fade = 1.0f;
  ChainSettings live{};
  ChainSettings targets{};
  float ab_target = 0.0f;
  float ab_mix = 0.0f;
  float output_power = 0.0f;
  bool snap = true;
  bool mono = false;
  bool was_playing = false;

  Dolvek();
  // One writer per tap: a copy would share it.
  Dolvek(const Dolvek&) = delete;
  Dolvek& operator=(const Dolvek&) = delete;
  Dolvek(Dolvek&&) noexcept = default;
  Dolvek& operator=(Dolvek&&) noexcept = default;
};

// Recomputes the target settings and the ab target from the controls and the rig.
void retarget_settings(Dolvek& d);

// Builds the cabinet and the model chains and finds the target section of a rig at a
// rate. Allocates.
RigRuntime prepare_rig_runtime(Rig rig, float sample_rate);

// Swaps a runtime in; the argument comes back holding what was taken out. Allocates
// nothing while the cabinet fits what dolvek_prepare reserved.
void install_rig_runtime(Dolvek& d, RigRuntime& runtime);

// Same cabinet curve, voicing, instrument, learned network and capture.
bool same_sound(const Rig& a, const Rig& b);

void dolvek_prepare(Dolvek& d, float sample_rate);
void dolvek_set_params(Dolvek& d, const ParamMap& params);
// An index past the rows changes nothing.
void dolvek_set_param(Dolvek& d, std::uint64_t index, double value);
void dolvek_load_state(Dolvek& d, std::optional<std::string_view> text);
void dolvek_process(Dolvek& d, std::span<float> left, std::span<float> right, const ProcessContext& context);
void dolvek_reset(Dolvek& d);

// The delay in host samples of the pending runtime's model converters when one is
// pending, else of the playing ones; 0 without converters.
std::uint64_t dolvek_latency(const Dolvek& d);

// Moves the retired runtime into an empty box (audio thread; frees nothing).
void dolvek_take_retired(Dolvek& d, std::optional<RigRuntime>& box);

}  // namespace brovane::dolvek
