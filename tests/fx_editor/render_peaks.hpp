#pragma once
// What the effect editors' end-to-end tests add to the editor drive: audio rendered
// through the plug-in from any signal, the same audio through the device's processor
// alone, and the host's record of one gesture.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/builtin_spec.hpp"
#include "engine/devices/device_table.hpp"
#include "tests/fx_editor/editor_drive.hpp"

namespace brovane::testing {

// The peak over the last half of `seconds` of the signal through the plug-in.
inline float plugin_peak(const clap_plugin_t* plugin, const Signal& signal, double seconds) {
  return signal_peak(plugin, signal, seconds, seconds / 2.0);
}

// The same peak from the device's processor alone, its defaults with one change.
inline float processor_peak(std::string_view device, std::string_view param, double value, const Signal& signal,
                            double seconds) {
  constexpr std::uint32_t kBlock = 512;
  const std::unique_ptr<Processor> proc = create_builtin_processor(device);
  if (proc == nullptr) return 0.0f;
  proc->prepare(48000.0f, kBlock);
  ParamMap map;
  for (const ParamSpec& row : find_builtin_spec(device)->params) map[std::string(row.id)] = row.default_value;
  map[std::string(param)] = value;
  proc->set_params(map);
  const auto blocks = static_cast<std::size_t>(seconds * 48000.0 / kBlock);
  std::vector<float> l(kBlock), r(kBlock);
  float peak = 0.0f;
  std::uint64_t n = 0;
  for (std::size_t b = 0; b < blocks; ++b) {
    for (std::uint32_t i = 0; i < kBlock; ++i, ++n) l[i] = r[i] = signal(n);
    proc->process(l.data(), r.data(), kBlock, ProcessContext{});
    if (b >= blocks / 2) {
      for (std::uint32_t i = 0; i < kBlock; ++i) peak = std::max({peak, std::fabs(l[i]), std::fabs(r[i])});
    }
  }
  return peak;
}

// The host's events from `from` on: kinds in order, and the last value per parameter.
struct HostRecord {
  std::vector<std::uint16_t> kinds;
  std::vector<std::pair<clap_id, double>> values;
  std::vector<clap_id> gesture_params;
};
inline HostRecord host_record(const GuiHost& host, std::size_t from) {
  HostRecord r;
  for (std::size_t i = from; i < host.flushed.size(); ++i) {
    const clap_event_header_t& e = host.flushed.header(i);
    r.kinds.push_back(e.type);
    if (e.type == CLAP_EVENT_PARAM_VALUE) {
      const auto& v = host.flushed.as<clap_event_param_value_t>(i);
      r.values.emplace_back(v.param_id, v.value);
    } else if (e.type == CLAP_EVENT_PARAM_GESTURE_BEGIN || e.type == CLAP_EVENT_PARAM_GESTURE_END) {
      r.gesture_params.push_back(host.flushed.as<clap_event_param_gesture_t>(i).param_id);
    }
  }
  return r;
}

}  // namespace brovane::testing
