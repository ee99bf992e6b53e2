/*
 * Derives everything a delay or reverb view needs from an area, a parameter map and a tempo. Each
 * function computes times first, then the window and the rectangles, and finally hashes the source
 * values into the stamp the cache compares. Derived fields are left out of the stamp because they
 * follow from what is hashed, so a new source of variation has to be added to it. The result
 * points at the caller's parameter map, which must outlive it.
 */
#include "panels/devices/space/space_picture_inputs.hpp"

#include <algorithm>
#include <bit>
#include <cmath>

#include "engine/builtin_spec.hpp"
#include "engine/devices/space/host_tempo.hpp"
#include "engine/devices/space/reverb/reverb_readers.hpp"
#include "panels/devices/space/nice_value.hpp"
#include "panels/ui/id.hpp"

namespace brovane {
namespace {

// Hashes raw bits in call order, so reordering the add calls changes the stamp.
struct Stamp {
  IdHasher h;
  void add(double v) { h.write_u64_le(std::bit_cast<std::uint64_t>(v)); }
  void add(const Rect& r) {
    for (float v : {r.left, r.top, r.right, r.bottom}) h.write_u32_le(std::bit_cast<std::uint32_t>(v));
  }
  void add(Rgba c) { h.write_u32_le(static_cast<std::uint32_t>(c.r << 24 | c.g << 16 | c.b << 8 | c.a)); }
};

// Every row value of a device, the map's or the row's default, into the stamp.
void add_rows(Stamp& s, std::string_view device, const ParamMap& params) {
  // Falling back to the default gives a missing parameter the same stamp as one set to its
  // default, which is right because both draw alike.
  if (const BuiltinSpec* spec = find_builtin_spec(device)) {
    for (const ParamSpec& row : spec->params) s.add(param_or(params, row.id, row.default_value));
  }
}

}  // namespace

DelayViewInput delay_picture_input(std::uint64_t id, const Rect& area, const ParamMap& params, double tempo_bpm,
                                   bool grey, float pixels_per_point) {
  DelayViewInput in;
  in.id = id;
  in.params = &params;
  if (const BuiltinSpec* spec = find_builtin_spec("delay")) {
    for (std::size_t i = 0; i < spec->params.size() && i < in.values.size(); ++i) {
      in.values[i] = param_or(params, spec->params[i].id, spec->params[i].default_value);
    }
  }
  in.style = static_cast<int>(std::clamp(std::round(in.values[kDelayStyle]), 0.0, 4.0));
  in.tempo_bpm = usable_tempo(tempo_bpm);
  in.seconds_per_beat = 60.0 / in.tempo_bpm;
  const double sync = in.values[kDelaySync];
  // A sync above 0 is a length in beats and overrides the milliseconds: 0.5 beats at 120 BPM is
  // 0.25 s.
  in.delay_s = sync > 0.0 ? sync * in.seconds_per_beat : in.values[kDelayTimeMs] * 0.001;
  const double bar_s = 4.0 * in.seconds_per_beat;
  // At 120 BPM a bar of four beats lasts 2 s. A delay of 0.5 s needs 3 s, which rounds up to 2
  // bars and a 4 s horizon. Very short delays still ask for at least 1 s.
  in.bars = static_cast<int>(std::clamp(std::ceil(std::max(6.0 * in.delay_s, 1.0) / bar_s), 1.0, 16.0));
  in.horizon_s = in.bars * bar_s;
  in.view = area;
  in.axis = {area.left + 16.0f, area.top + 18.0f, area.right - 16.0f, area.bottom - 6.0f};
  in.grid_top = in.axis.top;
  in.centre_y = std::round((in.axis.top + in.axis.bottom) * 0.5f);
  // Held at 0 so that a very low area gives flat bars instead of negative heights.
  in.half_height = std::max((in.axis.bottom - in.axis.top) * 0.5f - 4.0f, 0.0f);
  in.accent = grey ? kGreyAccent : kDelayAccent;
  in.pixels_per_point = pixels_per_point;
  Stamp s;
  for (double v : in.values) s.add(v);
  s.add(in.tempo_bpm);
  s.add(area);
  // The grey flag stands in for the accent, which depends on nothing else.
  s.add(grey ? 1.0 : 0.0);
  in.stamp = s.h.finish();
  return in;
}

ReverbViewInput reverb_picture_input(std::uint64_t id, const Rect& area, const ParamMap& params, double tempo_bpm,
                                     bool grey, float pixels_per_point) {
  ReverbViewInput in;
  in.id = id;
  in.params = &params;
  in.low_decay_s = reverb_display_decay(params, 48000.0, 250.0);
  in.high_decay_s = reverb_display_decay(params, 48000.0, 6000.0);
  in.predelay_s = reverb_predelay_seconds(params, std::max(usable_tempo(tempo_bpm), 20.0));
  // Leaves about 15 percent beyond the low decay: 1.8 s with 0.02 s of pre-delay asks for 2.09 s
  // before rounding by nice_value.
  in.span_s = nice_value(1.15 * in.low_decay_s + in.predelay_s);
  in.frame = area;
  in.plot = {area.left + 10.0f, area.top + 30.0f, area.right - 34.0f, area.bottom - 16.0f};
  in.accent = grey ? kGreyAccent : kReverbAccent;
  in.pixels_per_point = pixels_per_point;
  Stamp s;
  // The decays, pre-delay and span are computed from these rows and the tempo, so hashing the
  // sources covers them.
  add_rows(s, "reverb", params);
  s.add(usable_tempo(tempo_bpm));
  s.add(area);
  s.add(grey ? 1.0 : 0.0);
  in.stamp = s.h.finish();
  return in;
}

}  // namespace brovane
