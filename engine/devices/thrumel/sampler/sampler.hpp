#pragma once
// Thrumel's player: the pad strips built from each note's controls, the pads' running
// chains (EQ, compressor, transient shaper, drive), the drum voices, the kit bus, and the
// kit it takes from its slot. The record's free functions do the work; ThrumelProcessor
// is the registry's shell around one record.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/devices/dynamics/buscomp/buscomp.hpp"
#include "engine/devices/dynamics/compressor/compressor.hpp"
#include "engine/devices/dynamics/transient/transient.hpp"
#include "engine/devices/space/reverb/space_reverb.hpp"
#include "engine/devices/thrumel/kit/kit_cache.hpp"
#include "engine/devices/thrumel/mod/controls.hpp"
#include "engine/devices/thrumel/mod/kit_request.hpp"
#include "engine/devices/thrumel/mod/settings.hpp"
#include "engine/dsp/biquad.hpp"
#include "engine/dsp/oversampler.hpp"
#include "engine/dsp/tap.hpp"
#include "engine/param_map.hpp"
#include "engine/processor.hpp"

namespace brovane::thrumel {

inline constexpr std::size_t kThrumelVoices = 80;
inline constexpr std::size_t kThrumelChunk = 8192;
inline constexpr std::size_t kPadEqValues = 10;

struct PadStrip {
  double pitch = 1.0;
  double start = 0.0;
  std::array<float, kPadEqValues> eq{};
  float trans_attack_db = 0.0f, trans_sustain_db = 0.0f;
  float gain = 1.0f;
  float pan_left = 1.0f, pan_right = 1.0f;
  float attack = 0.0f, hold = 0.0f, decay = 0.0f, release = 0.0f;
  float lowpass_hz = 20000.0f, highpass_hz = 20.0f;
  float damping = 1.414f;
  float drive = 0.0f, vel_sens = 0.75f;
  std::int32_t choke = -1;
  float room = 1.0f;
  float comp_threshold_db = -12.0f, comp_ratio = 1.0f, comp_attack_ms = 10.0f, comp_release_ms = 120.0f,
        comp_makeup_db = 0.0f;
  std::uint8_t sat_type = 0;
  std::uint8_t hit = 0;
  bool gated = false, reverse = false, mute = false, solo = false;
  bool eq_on = false, comp_on = false;
};

// The values of one pad, each limited to its control row (a value that is not a number
// takes the row's default), as a strip.
PadStrip build_pad_strip(const PadValues& values);
// The values limited to their rows.
PadValues limit_pad_values(const PadValues& values);
MicValues limit_mic_values(const MicValues& values);

struct PadDsp {
  Compressor compressor;
  TransientShaper transient;
  std::array<BiquadSection, 8> eq{};  // left low shelf, bells, high shelf; then the right
  std::array<float, kPadEqValues> eq_smoothed{};
  std::array<float, 2> transient_applied{NAN, NAN};
  std::array<Oversampler, 2> drive{};
  std::array<float, 4> dc{};  // previous in, previous out: left, right
  std::array<float, 5> comp_applied{NAN, NAN, NAN, NAN, NAN};
  bool eq_running = false;
  bool drive_ready = false;
};

struct DrumVoice {
  std::array<float, 4> lowpass_state{};   // s1, s2 left; s1, s2 right
  std::array<float, 4> highpass_state{};
  float weight1 = 1.0f, weight2 = 0.0f;
  double position = 0.0;
  double rate = 0.0;
  double end = 0.0;
  std::uint64_t age = 0;
  std::uint16_t layer1 = 0, layer2 = 0, hit1 = 0, hit2 = 0;
  float voice_gain = 1.0f;
  std::uint32_t delay = 0;
  double level = 0.0;  // 64-bit: slow decays keep their rate
  std::uint32_t counter = 0;
  float fade = 1.0f, fade_step = 0.0f;
  std::array<float, 2> pan_gains{};
  float lowpass_g = 0.0f, highpass_g = 0.0f;
  std::uint16_t pad = 0;
  std::uint8_t note = 0;
  std::uint8_t layers_in_play = 1;
  std::uint8_t stage = 0;
  bool active = false;
  bool previous_kit = false;
};

struct VoicePlan;

struct MicGain {
  std::uint64_t id = 0;
  float left = 1.0f, right = 1.0f;
};

struct ThrumelSampler {
  ThrumelSampler();
  ~ThrumelSampler();
  ThrumelSampler(const ThrumelSampler&) = delete;
  ThrumelSampler& operator=(const ThrumelSampler&) = delete;

  // Rates and parameters.
  float sample_rate = 48000.0f;
  std::uint32_t max_block = 1024;
  ParamMap params;
  std::array<float, kBusControlCount> bus{};
  ThrumelSettings settings;

  // Kit bus.
  BusCompressor glue;
  ParamMap glue_settings;
  Compressor parallel;
  SpaceReverb room;
  ParamMap room_settings;
  std::array<BiquadSection, 8> bus_eq{};  // four bands left, then right
  std::array<float, 4> bus_eq_gains{};
  std::array<Oversampler, 2> bus_drive{};
  bool bus_drive_ready = false;
  std::vector<float> room_l, room_r, parallel_l, parallel_r, pad_l, pad_r;
  // The voices' control values (read times, amplitudes, pan gains) in five slots of a
  // chunk each, one voice's microphone sums, and the order the voices render in.
  std::vector<double> voice_time;
  std::vector<float> voice_amp, voice_pan_l, voice_pan_r, voice_l, voice_r;
  std::unique_ptr<VoicePlan> voice_plan;

  // Voices and pads.
  std::array<DrumVoice, kThrumelVoices> voices{};
  std::vector<PadDsp> pad_dsp;  // 128, one per note
  std::array<PadStrip, 128> strips{};
  std::array<std::array<std::uint16_t, 16>, 128> rr_cycle{};
  std::array<std::array<std::uint16_t, 16>, 128> rr_last{};
  std::uint64_t starts = 0;
  std::uint32_t hit_counter = 0;
  std::uint32_t random = 0x9E3779B9u;
  bool any_solo = false;
  std::uint64_t strips_generation = 1;  // moved on whenever the strips, the solo or the rate change

  // Microphones.
  std::array<MicGain, kMaxKitMics> mic_table{};
  std::size_t mic_count = 0;
  std::array<std::array<float, 2>, kMaxKitMics> kit_mic_gains{};

  // Kit.
  SharedKit playing;
  SharedKit previous;
  std::array<SharedKit, 4> held{};  // let go of while the slot's ring was full
  std::shared_ptr<KitSlot> slot = std::make_shared<KitSlot>();
  std::optional<KitRequest> request;
  std::optional<std::string> last_state;
  bool state_seen = false;
  std::uint64_t library_generation = 0;

  // Output and meters.
  float bus_level_gain = 1.0f;
  float bus_level_db = NAN, bus_level_target = 1.0f;  // the last level asked for and its gain
  std::uint32_t room_tail_frames = 0;
  bool offline = false, raw = false, processed = false;
  // The vector passes: control lanes, reads, pans, mixes, drive curves (false: their
  // scalar twins).
  bool lane_reads = true;
  std::array<float, 128> pad_peaks{};
  std::array<float, 128> pad_reduction{};
  MeterTapWriter meter = meter_tap_new(2, 0);
};

// Four sections in series on each channel (left in 0..3, right in 4..7); states below
// 1e-20 cleared afterwards.
void run_four_bands(std::array<BiquadSection, 8>& sections, std::span<float> left, std::span<float> right);
// v[i] = tanh(v[i]) over a run: eight lanes at a time, or (lanes false) its scalar twin,
// the same bits.
void tanh_run(float* v, std::size_t n, bool lanes);

// Bus values by index.
enum BusIndex : std::size_t {
  kBusLevel = 0, kBusGlue, kBusRoom, kBusRoomSize, kBusRoomDecay, kBusHumanizeMs, kBusHumanizeVel, kBusXfade,
  kBusPolyphony, kBusRrMode, kBusLow, kBusMid, kBusPresence, kBusAir, kBusParallel, kBusDrive,
};

void thrumel_prepare(ThrumelSampler& t, float sample_rate, std::uint32_t max_block);
void thrumel_set_params(ThrumelSampler& t, const ParamMap& params);
void apply_thrumel_bus_settings(ThrumelSampler& t);
void thrumel_load_state(ThrumelSampler& t, std::optional<std::string_view> text);
void thrumel_reset(ThrumelSampler& t);
void thrumel_set_offline(ThrumelSampler& t, bool offline);
void thrumel_process(ThrumelSampler& t, std::span<float> left, std::span<float> right, const ProcessContext& context);

// Asks the kit cache for the request and updates the slot.
void request_kit_load(ThrumelSampler& t);
// Waits up to `seconds` for the requested kit; true when it is in place or none is pending.
bool poll_kit_load(ThrumelSampler& t, double seconds);
// The per-kit-microphone gains from the gain table and the playing kit.
void update_mic_gains(ThrumelSampler& t);
// Adds the voices' output for one stretch; `offset` is its place in the chunk. False when
// no voice sounded: the stretch and the room's sends are left as they were.
bool render_thrumel_voices(ThrumelSampler& t, std::span<float> left, std::span<float> right, std::size_t offset,
                           const ProcessContext& context);
// Hands a kit the audio thread lets go of to the slot's ring (or keeps it); no free here.
void retire_kit(ThrumelSampler& t, SharedKit& kit);

class ThrumelProcessor : public Processor {
 public:
  void prepare(float sample_rate, std::uint32_t max_block) override { thrumel_prepare(*t_, sample_rate, max_block); }
  void set_params(const ParamMap& params) override { thrumel_set_params(*t_, params); }
  void load_state(std::optional<std::string_view> state) override { thrumel_load_state(*t_, state); }
  void process(float* left, float* right, std::uint32_t frames, const ProcessContext& context) override {
    thrumel_process(*t_, std::span<float>(left, frames), std::span<float>(right, frames), context);
  }
  void reset() override { thrumel_reset(*t_); }
  void set_offline(bool offline) override { thrumel_set_offline(*t_, offline); }
  std::shared_ptr<MeterTap> meter_tap() override { return t_->meter.tap; }
  const ThrumelSampler& record() const { return *t_; }
  ThrumelSampler& mutable_record() { return *t_; }

 private:
  std::unique_ptr<ThrumelSampler> t_ = std::make_unique<ThrumelSampler>();
};

}  // namespace brovane::thrumel
