/*
 * Prepares the kit data a panel draws from and supplies its text, plots, buttons and kit status.
 * panel_kit_view caches the parsed state, kit and settings and rebuilds them when an input changes
 * or the view gets old. Waveforms pass through plot_columns, fold_columns and plot_folded in that
 * order, which plot_curve does in one call. When a state's kit cannot be resolved, kit_status_line
 * works out its id and reports how its install stands.
 */
#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <numbers>

#include "engine/devices/device_services.hpp"
#include "engine/devices/thrumel/kit/kit_cache.hpp"
#include "engine/devices/thrumel/library/kit_library.hpp"
#include "engine/devices/thrumel/mod/kit_request.hpp"
#include "engine/text/unicode.hpp"
#include "panels/devices/thrumel/thrumel_panel.hpp"
#include "panels/kit/graph.hpp"
#include "panels/icons/icons.hpp"
#include "panels/kit/text.hpp"
#include "panels/kit/value_text.hpp"
#include "panels/widgets/buttons.hpp"

namespace brovane {

namespace {

// Index of the solo value within a pad's control values. It must match the order of those
// controls, and a value above 0.5 counts as on.
constexpr std::size_t kSoloRow = 18;

// With sign set, values that are not negative get a "+", while negative ones get their minus from
// the formatting itself: 3 with one decimal gives "+3.0".
std::string tmv_fixed(double v, int decimals, bool sign) {
  char buf[64];
  std::snprintf(buf, sizeof buf, sign ? (v < 0.0 ? "%.*f" : "+%.*f") : "%.*f", decimals, v);
  return buf;
}

}  // namespace

Rect tm_label(Painter& p, float x, float y, Align2 align, std::string_view text, float size, Rgba colour) {
  // Returns a zero-width rect at the anchor, so a caller that places its next label from the right
  // edge still gets a usable position.
  if (text.empty()) return {x, y, x, y};
  TextRun run;
  run.text = text;
  run.size = size;
  run.colour = colour;
  return p.text({x, y}, align, run);
}

bool panel_kit_view(PanelKitView& view, const PanelSnapshot& snapshot, double rate, double now) {
  // Uses the library's current generation, so a change of that number forces a rebuild.
  return panel_kit_view(view, snapshot, rate, now, kit_library_generation().load());
}

// Returns true when the view was rebuilt and false when it was left untouched.
bool panel_kit_view(PanelKitView& view, const PanelSnapshot& snapshot, double rate, double now,
                    std::uint64_t generation) {
  // All four conditions must hold to keep the view. The three-second limit has the kit resolved
  // and its manifest read again even when the other inputs stay equal. Rates less than 0.5 apart
  // count as the same.
  if (snapshot.state_text == view.state_text && std::fabs(rate - view.rate) < 0.5 && now - view.built_at < 3.0 &&
      generation == view.library_generation) {
    return false;
  }
  // Built apart and moved in at the end, so no kit, settings or solo flag from the previous state
  // can linger in the view.
  PanelKitView next;
  next.state = thrumel::thrumel_state_from_json(snapshot.state_text ? std::optional<std::string_view>(*snapshot.state_text)
                                                                    : std::nullopt);
  next.state_text = snapshot.state_text;
  // If the folder is not found or its manifest cannot be read, kit stays empty, and the settings
  // and solo scan below are skipped.
  if (const auto folder = thrumel::resolve_state_kit(next.state)) {
    json::Result<thrumel::Manifest> read = thrumel::read_kit_manifest(*folder);
    if (read.ok()) next.kit = thrumel::edit_kit_pads(read.value(), next.state.samples);
  }
  if (const auto request = thrumel::build_kit_request(next.state, rate)) next.kit_identity = thrumel::kit_identity(*request);
  if (next.kit) {
    next.settings = thrumel::resolve_thrumel_settings(next.state, *next.kit);
    for (const thrumel::PadDef& pad : next.kit->pads) {
      // A pad without resolved settings starts from the defaults. The state's own edits are
      // applied on top before solo is tested, and one soloed pad is enough to stop.
      const auto found = next.settings.pads.find(pad.note);
      const thrumel::PadValues& base = found != next.settings.pads.end() ? found->second : thrumel::pad_defaults();
      if (thrumel::apply_state_pad_edits(base, next.state, pad.note)[kSoloRow] > 0.5) {
        next.any_solo = true;
        break;
      }
    }
  }
  next.rate = rate;
  // Stamped even when no kit was found, so a failed lookup is tried again after three seconds and
  // not on each call.
  next.built_at = now;
  next.library_generation = generation;
  view = std::move(next);
  return true;
}

// A few controls have special words for certain values and are handled by index first. The others,
// and values that break out of the switch, are formatted by unit. An index out of range gives an
// empty string.
std::string format_pad_value(std::size_t index, double x) {
  if (index >= thrumel::kPadControlCount) return {};
  const std::string_view unit = thrumel::PAD_CONTROLS[index].unit;
  switch (index) {
    case 1:
      // Values within 0.005 of zero read as centre. Otherwise the side comes from the sign: -0.25
      // gives "L25".
      if (std::fabs(x) < 0.005) return "C";
      return (x < 0.0 ? "L" : "R") + tmv_fixed(std::fabs(x) * 100.0, 0, false);
    case 7:
      if (x >= 9999.5) return "full";
      break;
    case 10:
      if (x >= 19990.0) return "off";
      break;
    case 11:
      if (x <= 20.5) return "off";
      break;
    case 16: {
      const long long n = std::llround(x);
      if (n == -1) return "kit";
      if (n == 0) return "none";
      return std::to_string(n);
    }
    default:
      break;
  }
  // Values that would round to zero are caught first, so neither "+0.0 dB" nor "-0.0 dB" appears.
  if (unit == "dB") return std::fabs(x) < 0.05 ? "0.0 dB" : tmv_fixed(x, 1, true) + " dB";
  if (unit == "st") {
    if (std::fabs(x) < 0.05) return "0 st";
    // The decimal is dropped within 0.01 of a whole number: 7.004 gives "+7 st" and 7.5 gives
    // "+7.5 st".
    return tmv_fixed(x, std::fabs(x - std::round(x)) < 0.01 ? 0 : 1, true) + " st";
  }
  if (unit == "ct") return tmv_fixed(x, 0, true) + " ct";
  if (unit == "Q") return "Q " + tmv_fixed(x, 1, false);
  if (unit == ":1") return x <= 1.001 ? "off" : tmv_fixed(x, 1, false) + ":1";
  if (unit == "enum") {
    static constexpr std::array<std::string_view, 4> kSat = {"soft", "tape", "tube", "hard"};
    const double r = std::round(x);
    // The range is tested before the cast, so negative, too large or NaN values give an empty
    // string and never index the table.
    return r >= 0.0 && r < 4.0 ? std::string(kSat[static_cast<std::size_t>(r)]) : std::string();
  }
  if (unit == "ms") {
    // Precision falls as times grow: 12.34 gives "12.3 ms", 250 gives "250 ms" and 1500 gives
    // "1.50 s".
    if (x >= 1000.0) return tmv_fixed(x / 1000.0, 2, false) + " s";
    if (x >= 100.0) return tmv_fixed(x, 0, false) + " ms";
    return tmv_fixed(x, 1, false) + " ms";
  }
  if (unit == "Hz") return format_hz(x);
  // Any other unit is taken as a fraction: 0.5 gives "50 %".
  return tmv_fixed(x * 100.0, 0, false) + " %";
}

// Gives one column per whole unit of width, from 2 to 1600, or 0 when there is nothing to plot. A
// width of 320.7 gives 320. The minimum of two matters because the later steps divide by columns -
// 1.
std::size_t plot_columns(const Rect& r, std::size_t count) {
  if (count < 2 || !(r.height() > 0.0f) || !(r.width() >= 0.0f)) return 0;
  const std::size_t columns = static_cast<std::size_t>(std::floor(r.width()));
  return columns < 3 ? 2 : std::min<std::size_t>(columns, 1600);
}

// Reduces overview pairs of lowest and highest value to one pair per column. Pass at least two
// columns. An empty overview only resizes out and writes no values.
void fold_columns(std::span<const std::pair<float, float>> overview, bool reversed, std::size_t columns,
                  std::vector<std::pair<float, float>>& out) {
  const std::size_t count = overview.size();
  out.resize(columns);
  if (count == 0) return;
  for (std::size_t j = 0; j < columns; ++j) {
    const double t = static_cast<double>(j) / static_cast<double>(columns - 1);
    const std::size_t first = std::min(static_cast<std::size_t>(t * static_cast<double>(count)), count - 1);
    std::size_t end = std::min(static_cast<std::size_t>(std::ceil(static_cast<double>(j + 1) /
                                                                  static_cast<double>(columns) * static_cast<double>(count))),
                               count);
    if (end <= first) end = first + 1;
    // Both extremes start at zero, so a column always touches the centre line: a lone entry of 0.2
    // to 0.5 becomes 0 to 0.5.
    float top = 0.0f, bottom = 0.0f;
    for (std::size_t i = first; i < end; ++i) {
      // Reversing mirrors the index and leaves the overview itself unchanged.
      const auto& e = overview[reversed ? count - 1 - i : i];
      top = std::max(top, e.second);
      bottom = std::min(bottom, e.first);
    }
    out[j] = {bottom, top};
  }
}

// Kept apart from folding so that one folded overview can be drawn again with another gain, shape
// or colour. The shape receives the position from 0 to 1 and multiplies the gain; an empty one
// counts as 1.
void plot_folded(Painter& p, const Rect& r, std::span<const std::pair<float, float>> folded, float gain,
                 const std::function<float(float)>& shape, Rgba colour) {
  const std::size_t columns = folded.size();
  if (columns < 2) return;
  const float width = r.width();
  // Full scale uses 94 percent of the half height, so a rect 100 high gives 47 each way from the
  // centre.
  const float h = r.height() * 0.5f * 0.94f, y0 = (r.top + r.bottom) * 0.5f;
  // Kept between frames: a frame draws several of these curves.
  thread_local std::vector<Vec2> upper, lower;
  upper.resize(columns);
  lower.resize(columns);
  for (std::size_t j = 0; j < columns; ++j) {
    const double t = static_cast<double>(j) / static_cast<double>(columns - 1);
    const auto [bottom, top] = folded[j];
    const float g = (shape ? shape(static_cast<float>(t)) : 1.0f) * gain;
    const float x = r.left + width * static_cast<float>(t);
    // Screen y grows downwards, so positive values are subtracted. Clipping at 1 here and at -1
    // below keeps a high gain inside the rect.
    upper[j] = {x, y0 - std::min(top * g, 1.0f) * h};
    lower[j] = {x, y0 - std::max(bottom * g, -1.0f) * h};
  }
  // The four-cornered shapes between neighbouring columns, as one strip.
  fill_between_curves(p, upper, lower, Rgba::from_straight(colour.r, colour.g, colour.b, 89));
  p.polyline(upper, Stroke{1.0f, colour});
  p.polyline(lower, Stroke{1.0f, colour});
}

// Returns the number of columns drawn, or 0 if the rect or overview was too small to plot.
std::size_t plot_curve(Painter& p, const Rect& r, std::span<const std::pair<float, float>> overview, float gain,
                       bool reversed, const std::function<float(float)>& shape, Rgba colour) {
  const std::size_t columns = plot_columns(r, overview.size());
  if (columns == 0) return 0;
  thread_local std::vector<std::pair<float, float>> folded;
  fold_columns(overview, reversed, columns, folded);
  plot_folded(p, r, folded, gain, shape, colour);
  return columns;
}

Rect section_frame(Painter& p, const Rect& r, std::string_view caption) {
  p.rect_filled(r, 3.0f, tml::kSection);
  p.rect_stroke(r, 3.0f, Stroke{1.0f, tml::kOutline}, StrokeAlign::Inside);
  if (!caption.empty()) draw_small_caps(p, r.left + 10.0f, r.top + 12.5f, Align2::left_centre(), caption, tml::kDim);
  // The area left for content. The top 24 units stay reserved even without a caption: a 200 by 100
  // frame at the origin returns 8, 24 to 192, 94.
  return {r.left + 8.0f, r.top + 24.0f, r.right - 8.0f, r.bottom - 6.0f};
}

namespace {

Response tmv_button(Ui& ui, const Rect& r, WidgetId id, std::string_view label, std::uint8_t icon, std::uint8_t variant,
                    bool enabled) {
  // A disabled button senses hovering but not clicks.
  const Response resp = ui.interact(r, id, enabled ? Sense::clicks() : Sense::hover());
  const Rgba text = wx_button(ui, r, resp, static_cast<ButtonVariant>(std::min<std::uint8_t>(variant, 3)), enabled);
  Painter& p = ui.painter();
  const float size = r.height() >= 34.0f ? 12.5f : 11.5f;
  const float weight = variant == 0 ? 600.0f : 510.0f;
  const float mid = (r.top + r.bottom) * 0.5f, centre = (r.left + r.right) * 0.5f;
  const float tw = measure_text(p, label, size);
  if (icon == kNoIcon) {
    draw_weighted_text(p, centre - tw * 0.5f, mid, Align2::left_centre(), label, size, weight, text);
  } else {
    // Icon and label are centred as one block, with 20 units set aside before the text: a label 60
    // wide makes a block of 80.
    const float left = centre - (tw + 20.0f) * 0.5f;
    paint_icon(p, {left - 1.0f, mid - 8.0f, left + 15.0f, mid + 8.0f}, static_cast<Icon>(icon), text);
    draw_weighted_text(p, left + 20.0f, mid, Align2::left_centre(), label, size, weight, text);
  }
  return resp;
}

}  // namespace

Response icon_text_button(Ui& ui, const Rect& r, std::string_view key, std::string_view label, std::uint8_t icon,
                          std::uint8_t variant, bool enabled) {
  return tmv_button(ui, r, ui.make_id("btn", key), label, icon, variant, enabled);
}

// The second key tells apart buttons that share the first one, as with the action button that
// kit_browser keys by kit id.
Response icon_text_button(Ui& ui, const Rect& r, std::string_view key, std::string_view key2, std::string_view label,
                          std::uint8_t icon, std::uint8_t variant, bool enabled) {
  return tmv_button(ui, r, ui.make_id("btn", key, key2), label, icon, variant, enabled);
}

// Appends points first to last, both included, without clearing out. Index 0 is the left edge and
// 240 the right, so a curve can be built in separate stretches.
void envelope_curve_points(const Rect& r, const EnvelopeCurve& e, int first, int last, std::vector<Vec2>& out) {
  for (int i = first; i <= last; ++i) {
    const double g = static_cast<double>(i) / 240.0;
    double level = 0.0;
    if (g >= e.lead_in) {
      const double t = (g - e.lead_in) * e.a / e.b;
      // A zero attack jumps straight to full level, which also avoids dividing by zero.
      level = e.attack_ms <= 0.0 ? 1.0 : std::min(t / e.attack_ms, 1.0);
      const double m = t - e.attack_ms - e.hold_ms;
      // exp(-6.9078) is about 0.001, so the level falls to a thousandth once decay_ms has passed
      // after the hold. An infinite decay keeps the level where it is.
      if (m > 0.0 && std::isfinite(e.decay_ms)) level *= std::exp(-6.9078 * m / e.decay_ms);
    }
    if (!std::isfinite(level)) level = 0.0;
    // Full level lies on the top edge and zero level 47 percent of the height below it.
    out.push_back({r.left + static_cast<float>(g) * r.width(), r.top + r.height() * static_cast<float>(1.0 - level) * 0.47f});
  }
}

void eq_curve_points(const Rect& r, const EqCurve& eq, std::vector<Vec2>& out) {
  const double span = static_cast<double>(eq.x1) - static_cast<double>(eq.x0);
  // Rejects values that would make the divisions, the power or the frequency step below
  // meaningless. Nothing is appended then.
  if (eq.points <= 0 || span == 0.0 || !(eq.fmin > 0.0) || !(eq.fmax > 0.0) || !(eq.rate > 0.0) || eq.scale_db == 0.0) {
    return;
  }
  const float width = r.width();
  const float mid = (r.top + r.bottom) * 0.5f, half = r.height() * 0.5f - 6.0f;
  for (int i = 0; i < eq.points; ++i) {
    const float x = r.left + 2.0f + (width - 4.0f) * static_cast<float>(i) / static_cast<float>(eq.points);
    // Frequency is spaced logarithmically: halfway between x0 and x1, a range of 20 to 20000 gives
    // about 632. As x is a drawing position, x0 and x1 must use the same coordinates as r.
    const double f = eq.fmin * std::pow(eq.fmax / eq.fmin, (x - eq.x0) / span);
    const double w = 2.0 * std::numbers::pi * f / eq.rate;
    const std::complex<double> z1 = std::polar(1.0, -w), z2 = std::polar(1.0, -2.0 * w);
    double response = 0.0;
    for (const auto& c : eq.sections) {
      // Evaluates each second-order section at this frequency. The first three coefficients form
      // the numerator, the last two the denominator, whose leading term is 1.
      const std::complex<double> n = c[0] + c[1] * z1 + c[2] * z2;
      const std::complex<double> d = 1.0 + c[3] * z1 + c[4] * z2;
      // std::norm is a squared magnitude, hence 10 and not 20. Sections in series add up in
      // decibels, and the floor of 1e-12 stops a perfect null from giving minus infinity.
      response += 10.0 * std::log10(std::max(std::norm(n) / std::norm(d), 1e-12));
    }
    if (!std::isfinite(response)) response = 0.0;
    // scale_db is the level that reaches the full half height, and range_db limits the response
    // before scaling. With a half height of 50 and a scale of 12, +6 dB is drawn 25 above the
    // middle.
    const double y = mid - half * std::clamp(response, -eq.range_db, eq.range_db) / eq.scale_db;
    out.push_back({x, static_cast<float>(y)});
  }
}

// Appends to out without clearing it: the leading labels, then one for each number from first to
// last, both included. No numbers are added when first is above last.
void choke_group_labels(std::span<const std::string> leading, int first, int last, std::vector<std::string>& out) {
  out.insert(out.end(), leading.begin(), leading.end());
  for (int n = first; n <= last; ++n) out.push_back("Group " + std::to_string(n));
}

// --- Kit status ---

std::optional<std::string> status_kit_id(const thrumel::State& state) {
  // A stored id takes precedence over one derived from the kit path.
  if (state.kit_id) return *state.kit_id;
  if (!state.kit) return std::nullopt;
  std::filesystem::path path(*state.kit);
  std::string last = path.filename().string();
  // A path ending in a slash has an empty file name, so "kits/dusty/" falls back to its parent and
  // still gives "dusty".
  if (last.empty()) last = path.parent_path().filename().string();
  if (last.empty() || !is_valid_utf8(last)) return std::nullopt;
  return last;
}

KitStatus kit_status_of(std::string_view kit_id, const std::optional<thrumel::InstallProgress>& row) {
  KitStatus s;
  s.kit_id = std::string(kit_id);
  s.starter = kit_id == thrumel::kStarterKitId;
  // Without a progress row the kit counts as waiting, and its name is made from the id.
  if (!row) {
    s.stage = "waiting";
    s.name = thrumel::id_to_words(kit_id);
    return s;
  }
  s.name = row->name.empty() ? thrumel::id_to_words(kit_id) : row->name;
  s.detail = row->error;
  // The error text is copied before this return, so an unavailable kit keeps its reason, while the
  // byte counts stay at their defaults.
  if (row->missing) {
    s.stage = "unavailable";
    return s;
  }
  s.stage = row->stage;
  s.bytes_done = row->bytes;
  s.bytes_total = row->total;
  return s;
}

std::optional<KitStatus> kit_status_line(const thrumel::State& state) {
  // A kit that resolves has nothing to report. An empty result therefore means either that the kit
  // was found or that the state names none that can be identified.
  if (thrumel::resolve_state_kit(state)) return std::nullopt;
  const std::optional<std::string> id = status_kit_id(state);
  if (!id) return std::nullopt;
  return kit_status_of(*id, thrumel::install_progress_of(*id));
}

}  // namespace brovane
