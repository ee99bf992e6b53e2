#pragma once
// A capture turned into a checked, pre-rolled network, or refused with a message for the
// user; the state operations the audio path uses on it.
#include <optional>

#include "engine/devices/dolvek/nam/nam_capture.hpp"
#include "engine/devices/dolvek/nam/nam_net.hpp"
#include "engine/or_message.hpp"

namespace brovane::dolvek {

struct NamModel {
  NamNet net;
  std::optional<NamNet> settled;  // the network right after the pre-roll
  float sample_rate = 48000.0f;
};

// Limits beyond the per-layer ones, so that a small file cannot ask for huge rings or an
// endless pre-roll.
inline constexpr std::size_t kMaxWaveNetArrays = 8;
inline constexpr std::size_t kMaxWaveNetLayers = 64;          // per array
inline constexpr std::uint64_t kMaxWaveNetRingValues = 4194304;  // per network
inline constexpr std::uint64_t kMaxReceptiveField = 262144;
inline constexpr std::uint64_t kMaxPrerollMultiplyAdds = std::uint64_t{1} << 31;
inline constexpr double kMinCaptureRate = 8000.0;
inline constexpr double kMaxCaptureRate = 384000.0;

OrMessage<NamModel> build_nam_model(const Capture& capture);

// The silent steps a network of this form is pre-rolled for at the capture's rate: the
// receptive field of a WaveNet, half a second of LSTM steps, none for Linear.
std::uint64_t nam_preroll_steps(const NamNet& net, double sample_rate);

// Back to the settled state (nothing when there is no settled copy).
void reset_nam_model(NamModel& model);
// The running state of src into dst, two copies of one build; different forms are left alone.
void copy_nam_state(NamNet& dst, const NamNet& src);
NamNet clone_nam_net(const NamNet& net);

}  // namespace brovane::dolvek
