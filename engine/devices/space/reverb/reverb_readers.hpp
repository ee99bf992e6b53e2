#pragma once
// What the reverb panel draws, read from a parameter map alone (never from a running
// reverb): the tail's onset, the early reflections, the pre-delay and the decay time at
// a frequency. "algo" is read as the reverb reads it (rounded, 0..5, 0 when missing).
#include <utility>
#include <vector>

#include "engine/param_map.hpp"

namespace brovane {

// Seconds from the pre-delay to the first tail arrival: 0.03 for classic.
double reverb_tail_onset(const ParamMap& params);

// (time in seconds after the pre-delay, level in dB) of each audible reflection, in the
// row's order; none for classic and plate.
std::vector<std::pair<double, double>> reverb_reflection_marks(const ParamMap& params);

// The pre-delay in seconds: predelay_sync beats at max(tempo, 1) when above 0 (a
// non-finite tempo counts as 120), else predelay_ms.
double reverb_predelay_seconds(const ParamMap& params, double tempo_bpm);

// Seconds to fall 60 dB at `frequency` for the map's algorithm, size, damping and decay.
double reverb_display_decay(const ParamMap& params, double sample_rate, double frequency);

}  // namespace brovane
