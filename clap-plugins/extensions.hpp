#pragma once
// The plug-in extensions every instance answers get_extension with: audio ports, note
// ports, latency, tail, render and parameters.
#include "platform/clap/clap.h"

namespace brovane {

extern const clap_plugin_audio_ports_t kAudioPortsExtension;
extern const clap_plugin_note_ports_t kNotePortsExtension;
extern const clap_plugin_latency_t kLatencyExtension;
extern const clap_plugin_tail_t kTailExtension;
extern const clap_plugin_render_t kRenderExtension;
extern const clap_plugin_params_t kParamsExtension;

// The tail a host is told: none for the note effect, infinite for every other device.
inline constexpr std::uint32_t kInfiniteTail = 2147483647;

}  // namespace brovane
