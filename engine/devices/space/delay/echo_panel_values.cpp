/*
 * Works out a delay time in seconds and a level step in dB per repeat, then follows one of two
 * walks. The space style places one mark per playback head on each pass through the loop and sorts
 * the result by time. The other styles add up alternating gaps and give each repeat its sides.
 * Both walks end at the horizon or once the level falls below -70 dB.
 */
#include "engine/devices/space/delay/echo_panel_values.hpp"

#include <algorithm>
#include <cmath>

#include "engine/devices/space/delay/echo_styles.hpp"
#include "engine/devices/space/host_tempo.hpp"

namespace brovane {

std::vector<EchoMark> echo_panel_values(const ParamMap& params, double tempo_bpm,
                                        double horizon_s) {
  std::vector<EchoMark> marks;
  const auto sync = params.find("sync");
  const double t = sync != params.end() && sync->second > 0.0
                       ? sync->second * 60.0 / usable_tempo(tempo_bpm)
                       : param_or(params, "time_ms", 350.0) * 0.001;
  // The floor keeps log10 finite: zero feedback gives -120 dB per step, so only repeat 0 passes
  // the -70 dB cut.
  const double step_db = 20.0 * std::log10(std::max(param_or(params, "feedback", 0.35), 0.000001));
  const std::uint32_t style = echo_choice(param_or(params, "style", 0.0), 4);
  const bool ping_pong =
      style == kEchoPingPong || (style != kEchoSpace && param_or(params, "ping_pong", 0.0) > 0.5);

  if (style == kEchoSpace) {
    const EchoHeadSet& set = kEchoHeadSets[echo_choice(param_or(params, "heads", 6.0), 6)];
    // The heads share the power equally: three heads play at 1 / sqrt(3) each, about -4.8 dB.
    const double head_db = 20.0 * std::log10(1.0 / std::sqrt(static_cast<double>(set.count)));
    const double loop = static_cast<double>(set.largest) * t;
    for (std::uint32_t k = 0;; ++k) {
      if (horizon_s < static_cast<double>(k) * loop) break;
      const double level = static_cast<double>(k) * step_db + head_db;
      if (level < -70.0) break;
      for (std::uint32_t h = 0; h < set.count; ++h) {
        const double time = static_cast<double>(set.heads[h]) * t + static_cast<double>(k) * loop;
        if (time <= horizon_s) {
          marks.push_back({time, static_cast<float>(level), k, true, true});
        }
      }
      // A loop of no length would repeat forever at the same time.
      if (!(loop > 0.0)) break;
    }
    std::stable_sort(marks.begin(), marks.end(),
                     [](const EchoMark& a, const EchoMark& b) { return a.time_s < b.time_s; });
    return marks;
  }

  // A feel of 20 makes the gaps 1.2 t and 0.8 t in turn, so a pair still spans 2 t.
  const double o = param_or(params, "feel", 0.0) / 100.0;
  double s = 0.0;
  // The cap ends the walk when feedback near 1 and a tiny delay would reach neither the level cut
  // nor the horizon.
  for (std::uint32_t j = 0; j < 256; ++j) {
    const double level = static_cast<double>(j) * step_db;
    if (level < -70.0) break;
    s += (j % 2 == 0 ? 1.0 + o : 1.0 - o) * t;
    if (s > horizon_s) break;
    const bool even = j % 2 == 0;
    marks.push_back({s, static_cast<float>(level), j, even || !ping_pong, !even || !ping_pong});
  }
  return marks;
}

}  // namespace brovane
