/*
 * Draws the whole device panel once per frame. glorn_panel first updates the held peak, then asks
 * glorn_panel_layout for the arrangement, draws the header and finally the one body the layout
 * chose. Parameters are read from the editor on the spot and clicks write straight back through
 * it, while GlornPanelState carries what must outlast a frame, such as the open browser and the
 * held level. The small compact strips are drawn here; the larger sections come from other units.
 */
#include "panels/devices/glorn/glorn_panel.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include <nlohmann/json.hpp>

#include "engine/devices/glorn/glorn_presets.hpp"
#include "engine/dsp/tap.hpp"
#include "engine/numeric.hpp"
#include "panels/devices/glorn/glorn_controls.hpp"
#include "panels/devices/glorn/glorn_filter.hpp"
#include "panels/devices/glorn/glorn_layout.hpp"
#include "panels/devices/glorn/glorn_painters.hpp"
#include "panels/devices/glorn/glorn_seq.hpp"
#include "panels/icons/glorn_mark.hpp"
#include "panels/kit/finite_value.hpp"
#include "panels/kit/text.hpp"
#include "panels/widgets/colour_mix.hpp"

namespace brovane {

namespace {

using namespace glorn_ui;

constexpr std::string_view kGlornVoicings[] = {"Mono", "Duo"};
// Indexed by the octave parameter. The limit of 4 passed to glorn_rounded_index in glorn_osc_strip
// must stay the last index of this table.
constexpr std::string_view kGlornFootageNumbers[] = {"32", "16", "8", "4", "2"};

// Returns a pointer into `bank`, so it is good only as long as the bank's storage. The first match
// wins, and null means the name belongs to no factory preset.
const GlornPreset* glorn_factory_named(std::span<const GlornPreset> bank, std::string_view name) {
  for (const GlornPreset& p : bank) {
    if (p.name == name) return &p;
  }
  return nullptr;
}

// Clamps before the cast, since converting an out-of-range double to int is undefined. NaN and
// infinities give 0, so the result can index a table whose last entry is `hi`.
int glorn_rounded_index(double v, int hi) {
  if (!std::isfinite(v)) return 0;
  return static_cast<int>(std::clamp(round_half_away(v), 0.0, static_cast<double>(hi)));
}

void glorn_frame_strip(Painter& p, const Rect& r) {
  p.rect_filled(r, 7.0f, kSectionFill);
  p.rect_stroke(r, 7.0f, Stroke{1.0f, kOutline}, StrokeAlign::Inside);
}

void glorn_osc_strip(EditorSurface& editor, Ui& ui, const Rect& r, const GlornLive& live) {
  Painter& p = ui.painter();
  glorn_frame_strip(p, r);
  // The 16 is two side margins of 6 and two gaps of 2. In a strip 260 wide each cell is about
  // 81.3, and the third one ends 6 short of the right edge.
  const float w = (r.width() - 16.0f) / 3.0f;
  for (int n = 1; n <= 3; ++n) {
    const float x = r.left + 6.0f + static_cast<float>(n - 1) * (w + 2.0f);
    const Rect cell{x, r.top + 6.0f, x + w, r.bottom - 6.0f};
    p.rect_filled(cell, 5.0f, kWell);
    const std::string osc = "osc" + std::to_string(n) + "_";
    // The large limit only keeps the cast in range; it is not the number of waves. The modulo on a
    // click brings the index back among the real ones.
    const int wave = glorn_rounded_index(editor.get_param(osc + "wave"), 1000000);
    const double mix = editor.get_param("mix_osc" + std::to_string(n));
    const int footage = glorn_rounded_index(editor.get_param(osc + "octave"), 4);
    Rgba colour = glorn_osc_colour(n);
    // Written as a negated comparison so that a NaN mix also counts as silent and fades the wave.
    if (!(mix > 0.0)) colour = move_toward(colour, kBackground, 0.6f);
    const bool animate = live.live() && mix > 0.0 && live.slot(8) > 0.5f;
    paint_wave_thumbnail(p, {cell.left + 5.0f, cell.top + 14.0f, cell.right - 5.0f, cell.bottom - 4.0f},
                         glorn_wave_mix(wave, editor.get_param(osc + "shape")), colour, animate);
    label_at(p, cell.left + 6.0f, cell.top + 9.0f, Align2::left_centre(),
             std::to_string(n) + "  " + std::string(kGlornFootageNumbers[footage]) + "'", move_toward(colour, kText, 0.3f));
    const Response resp = ui.interact(cell, ui.make_id("qb_nw", n - 1), Sense::clicks());
    if (resp.hovered) ui.tooltip("Click for the next wave");
    // Oscillator 3 wraps after six waves, the others after seven: from index 5 oscillator 3 goes
    // to 0, while oscillator 1 goes to 6 and only then to 0.
    if (resp.clicked) glorn_write_param(editor, osc + "wave", static_cast<double>((wave + 1) % (n == 3 ? 6 : 7)));
  }
}

// A picture of the sixteen steps in which only the switch takes input. Step notes are shown here
// but edited in the full pattern section.
void glorn_pattern_strip(EditorSurface& editor, Ui& ui, const Rect& r, const PanelSnapshot& snapshot,
                         const GlornLive& live) {
  Painter& p = ui.painter();
  glorn_frame_strip(p, r);
  const bool seq_on = editor.get_param("seq_on") > 0.5, arp_on = editor.get_param("arp_on") > 0.5;
  label_at(p, r.left + 10.0f, r.top + 12.0f, Align2::left_centre(),
           seq_on ? "SEQUENCE" : arp_on ? "ARPEGGIO" : "PATTERN OFF", seq_on || arp_on ? kAmber : kCaption);
  // The switch belongs to the arpeggio only when that is on by itself. With both on it turns the
  // sequence off first, and the next frame's switch then serves the arpeggio; with both off it
  // starts the sequence.
  glorn_lamp_switch(editor, ui, {r.right - 62.0f, r.top + 4.0f, r.right - 6.0f, r.top + 22.0f}, snapshot,
                    arp_on && !seq_on ? "arp_on" : "seq_on", "ON", kAmber);
  const float a0 = r.left + 8.0f, a1 = r.right - 8.0f, t = r.top + 26.0f, b = r.bottom - 8.0f;
  // `yb` is the line for note 0 and also where the ring of an off step sits. With 100 pixels
  // between `t` and `b` it lies 30 above `b`.
  const float d = (a1 - a0) / 16.0f, yb = b - 0.3f * (b - t);
  const double length_value = editor.get_param("seq_length");
  const int length = std::isfinite(length_value) ? static_cast<int>(std::clamp(round_half_away(length_value), 1.0, 16.0)) : 1;
  // Clamped as a float before the cast. The value 16 is let through but equals no step index, so
  // like -1 it highlights nothing.
  const int playing = live.slot(16) > 0.5f ? static_cast<int>(std::trunc(std::clamp(live.slot(5), -1.0f, 16.0f))) : -1;
  for (int i = 0; i < 16; ++i) {
    const float xi = a0 + (static_cast<float>(i) + 0.5f) * d;
    const std::string step = "seq_s" + std::to_string(i + 1) + "_";
    if (i == playing) p.rect_filled({xi - d / 2.0f + 1.0f, t, xi + d / 2.0f - 1.0f, b}, 3.0f, at_alpha(kAmber, 35));
    // Colour tells whether a step can sound: steps past the length, and every step while the
    // sequence is off, are drawn inactive even if their own switch is set.
    const Rgba colour = seq_on && i < length ? (editor.get_param(step + "accent") > 0.5 ? kAccent : kAmber) : kInactive;
    if (editor.get_param(step + "on") > 0.5) {
      const float y = yb - static_cast<float>(editor.get_param(step + "note") / 24.0) * (yb - t - 4.0f);
      const float w = std::max(d - 4.0f, 3.0f);
      p.rect_filled({xi - w / 2.0f, y - 2.0f, xi + w / 2.0f, y + 2.0f}, 2.0f, i == playing ? kWhite : colour);
    } else {
      p.circle_stroke({xi, yb}, 2.5f, Stroke{1.0f, colour});
    }
  }
}

// Places items from both ends: the title, step buttons, preset field and category run rightwards,
// each from the measured edge of what precedes it, and the meter, CPU figure and voicing run
// leftwards from the right edge. A change of width on one side can therefore make them meet in the
// middle, which the layout's show flags are there to limit.
void glorn_header(EditorSurface& editor, Ui& ui, const Rect& rect, std::string_view salt, const PanelSnapshot& snapshot,
                  GlornPanelState& state, const GlornLive& live, const GlornPanelLayout& layout) {
  Painter& p = ui.painter();
  const float left = rect.left, top = rect.top, right = rect.right, W = right - left - 20.0f, cy = top + 27.0f;
  paint_glorn_mark(ui, p, {left + 10.0f, top + 11.0f, left + 42.0f, top + 43.0f});
  const Rect title = draw_weighted_text(p, left + 52.0f, cy, Align2::left_centre(), "G L O R N", 13.0f, 600.0f, kText);
  const float xt = title.right;
  const std::string name = glorn_preset_in_use(snapshot.state_text);
  const std::span<const GlornPreset> bank = state.browser.factory;

  for (int i = 0; i < 2; ++i) {
    const float x = xt + 18.0f + 26.0f * static_cast<float>(i);
    const Rect r{x, top + 14.0f, x + 24.0f, top + 40.0f};
    const Response resp = ui.interact(r, ui.make_id("qb_step", i), Sense::clicks());
    p.rect_filled(r, 4.0f, resp.hovered ? kHeaderBand : kSectionFill);
    text_at(p, r.center(), Align2::centre_centre(), i == 0 ? "\u2039" : "\u203a", 15.0f, resp.hovered ? kText : kDim);
    if (resp.hovered) ui.tooltip(i == 0 ? "Previous preset" : "Next preset");
    if (resp.clicked) {
      // Steps run through the factory bank only. A user preset's name is not found there, so both
      // buttons then load the first factory preset; an empty bank gives no target and the click
      // does nothing.
      if (const auto target = glorn_step_target(bank, name, i == 1)) {
        editor.run_command("glorn_patch", nlohmann::json{{"track", std::string(salt)},
                                                          {"preset", bank[*target].name},
                                                          {"from", "panel"}});
      }
    }
  }

  // The field takes 26% of the usable width up to 250: at W = 760 it is 197.6 wide, and from about
  // W = 962 it stays at 250.
  const float x0 = xt + 72.0f, x1 = x0 + std::min(0.26f * W, 250.0f);
  const Rect field{x0, top + 14.0f, x1, top + 40.0f};
  const Response resp = ui.interact(field, ui.make_id("qb_preset"), Sense::clicks());
  p.rect_filled(field, 5.0f, state.browser_open ? kOpen : resp.hovered ? kHeaderBand : kWell);
  p.rect_stroke(field, 5.0f, Stroke{1.0f, state.browser_open ? kAccent : kOutline}, StrokeAlign::Inside);
  // The last 22 pixels are kept for the triangle. A field too narrow to leave any room for text
  // gets no label rather than an inverted rectangle.
  if (x1 - 22.0f > x0 + 10.0f) label_elided(p, {x0 + 10.0f, field.top, x1 - 22.0f, field.bottom}, name, 13.0f, kText);
  const Vec2 tri[3] = {{x1 - 16.0f, cy - 2.0f}, {x1 - 8.0f, cy - 2.0f}, {x1 - 12.0f, cy + 3.0f}};
  p.closed_path(tri, kDim, Stroke{});
  if (resp.hovered) ui.tooltip("Browse presets: categories, tags, search, favourites");
  if (resp.clicked) {
    state.browser_open = !state.browser_open;
    if (state.browser_open) state.browser.listed = false;  // list the user presets again
  }
  // Category and description come from the bank entry, so they appear only while the preset in use
  // is a factory one.
  if (const GlornPreset* preset = glorn_factory_named(bank, name); preset != nullptr && layout.show_category) {
    const Rect cat = label_at(p, x1 + 12.0f, cy, Align2::left_centre(), preset->category, kAccent);
    if (layout.show_description) {
      const Rect about{cat.right + 10.0f, top + 10.0f, right - 440.0f, top + 44.0f};
      // A long category name can use up the space before the right-hand items; the description is
      // then dropped.
      if (about.width() > 1.0f) label_elided(p, about, preset->about, 11.0f, kDim);
    }
  }

  // Meter and CPU figure.
  const Rect well{right - 80.0f, cy - 4.0f, right - 10.0f, cy + 4.0f};
  p.rect_filled(well, 3.0f, kWell);
  // Maps -48..0 dB to 0..1. A hold of 0.5 is about -6 dB, giving 0.875 and a bar 61 of 70 pixels
  // long. The floor of 1e-7 keeps the logarithm finite at silence.
  const float l = std::clamp((20.0f * std::log10(std::max(state.level_hold, 1e-7f)) + 48.0f) / 48.0f, 0.0f, 1.0f);
  if (l > 0.0f) p.rect_filled({well.left, well.top, well.left + 70.0f * l, well.bottom}, 3.0f, glorn_meter_colour(state.level_hold));
  char cpu[32];
  // Slot 0 is a fraction, so 0.031 prints as "3.1%".
  std::snprintf(cpu, sizeof cpu, "%.1f%%", static_cast<double>(live.slot(0)) * 100.0);
  const Rect cpu_rect = mono_text(p, {right - 92.0f, cy}, Align2::right_centre(), cpu, 10.0f, kDim);
  // Placed from the measured left edge of the figure, so that a longer number pushes the label,
  // and the voicing switch after it, to the left instead of running under them.
  const Rect cpu_label = label_at(p, cpu_rect.left - 5.0f, cy, Align2::right_centre(), "CPU", kCaption);
  if (layout.show_voicing) {
    const float s = cpu_label.left - 134.0f;
    glorn_segmented(editor, ui, {s, top + 16.0f, s + 120.0f, top + 38.0f}, snapshot, "voicing", kGlornVoicings, kAccent);
    for (int i = 0; i < 2; ++i) {
      const Vec2 at{s - 22.0f + 10.0f * static_cast<float>(i), cy};
      // Lamp i lights when the slot exceeds i: a value of 1 lights the first lamp, 2 lights both.
      if (live.slot(15) > static_cast<float>(i)) {
        p.circle_filled(at, 6.0f, at_alpha(kAccent, 63));
        p.circle_filled(at, 3.0f, kOrange);
      } else {
        p.circle_filled(at, 3.0f, kInactive);
      }
    }
  }
}

}  // namespace

std::string glorn_preset_in_use(const std::optional<std::string>& state_text) {
  if (!state_text) return "Init";
  // The last argument turns exceptions off. Text that is not JSON yields a discarded value, which
  // is not an object and so falls to "Init" below.
  const nlohmann::json j = nlohmann::json::parse(*state_text, nullptr, false);
  if (!j.is_object()) return "Init";
  const auto it = j.find("preset");
  if (it == j.end() || !it->is_string()) return "Init";
  return it->get<std::string>();
}

std::optional<std::size_t> glorn_step_target(std::span<const GlornPreset> bank, std::string_view name, bool next) {
  const std::size_t n = bank.size();
  if (n == 0) return std::nullopt;
  for (std::size_t i = 0; i < n; ++i) {
    // Adding n before subtracting 1 keeps the unsigned index from wrapping below zero: with n = 3
    // and i = 0, previous is (0 + 3 - 1) % 3 = 2.
    if (bank[i].name == name) return next ? (i + 1) % n : (i + n - 1) % n;
  }
  return 0;
}

// Above 0.7 the bar is plain red; below, it blends on the same -48..0 dB scale as the bar's
// length. A hold of 0.5 gives l of about 0.875 and the colour (247, 177, 85). Expects a finite
// hold, which glorn_panel ensures.
Rgba glorn_meter_colour(float hold) {
  if (hold > 0.7f) return kRed;
  const float l = std::clamp((20.0f * std::log10(std::max(hold, 1e-7f)) + 48.0f) / 48.0f, 0.0f, 1.0f);
  auto ch = [](float v) { return static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L)); };
  return {ch(255.0f - 9.0f * l), ch(92.0f + 97.0f * l), ch(53.0f + 37.0f * l), 255};
}

// The tests run in order, and the first that holds wins: open browser, body height, width, then
// height again. The body is 20 narrower and 62 shorter than `rect`, so 1280x778 gives Full,
// 1000x380 ThreeColumns and 700x380 CompactSide. For Browser and Full the rectangles a, b and c
// stay unset.
GlornPanelLayout glorn_panel_layout(const Rect& rect, bool browser_open) {
  GlornPanelLayout l;
  const float W = rect.width() - 20.0f;
  l.show_category = W >= 760.0f;
  l.show_voicing = W >= 760.0f;
  l.show_description = W > 1100.0f;
  l.body = {rect.left + 10.0f, rect.top + 52.0f, rect.right - 10.0f, rect.bottom - 10.0f};
  const Rect& B = l.body;
  const float H = B.height();
  if (browser_open) {
    l.kind = GlornBody::Browser;
  } else if (H >= 390.0f) {
    l.kind = GlornBody::Full;
  } else if (W >= 900.0f) {
    l.kind = GlornBody::ThreeColumns;
    // The outer columns are sized first and the filter gets the rest. At W = 980 the oscillators
    // take 240 (raised from 235.2), the pattern 294, and the filter 430 after two gaps of 8.
    const float o = std::clamp(0.24f * W, 240.0f, 330.0f), s = std::clamp(0.3f * W, 260.0f, 460.0f);
    l.a = {B.left, B.top, B.left + o, B.bottom};
    l.b = {B.left + o + 8.0f, B.top, B.right - s - 8.0f, B.bottom};
    l.c = {B.right - s, B.top, B.right, B.bottom};
  } else if (H >= 360.0f) {
    l.kind = GlornBody::CompactStacked;
    l.a = {B.left, B.top, B.right, B.top + 0.6f * H};
    const float st = l.a.bottom + 8.0f, ow = std::min(0.42f * W, 260.0f);
    l.b = {B.left, st, B.left + ow, B.bottom};
    l.c = {B.left + ow + 8.0f, st, B.right, B.bottom};
  } else {
    l.kind = GlornBody::CompactSide;
    l.a = {B.left, B.top, B.left + 0.56f * W, B.bottom};
    const float sx = l.a.right + 8.0f;
    // The 8 pixel gap is taken off before the split. With H = 318 the oscillator strip is 139.5
    // high and the pattern strip gets the remaining 170.5.
    l.b = {sx, B.top, B.right, B.top + 0.45f * (H - 8.0f)};
    l.c = {sx, l.b.bottom + 8.0f, B.right, B.bottom};
  }
  return l;
}

void glorn_panel(EditorSurface& editor, Ui& ui, const Rect& rect, std::string_view salt, PanelSnapshot& snapshot,
                 float& level_hold, GlornPanelState& state) {
  Painter& p = ui.painter();
  p.rect_filled(rect, 0.0f, kBackground);
  const MeterTap* tap = editor.meter_tap();
  const GlornLive live{tap};
  float peak = 0.0f;
  // The peak slot is taken back to 0 so that the next frame sees only newer peaks; the tap
  // is the processor's shared, mutable record, lent to panels read-only.
  if (tap != nullptr) peak = finite_or_zero(const_cast<MeterTap*>(tap)->exchange_level(1, 0.0f));
  // The fall is per drawn frame, not per second: a single peak of 1.0 reads about 0.28 after ten
  // frames.
  const float decayed = level_hold * 0.88f;
  // std::max with a NaN first argument returns that NaN, so without this test one bad value would
  // stay in the hold for good. The next line catches infinities, which would never decay either.
  level_hold = std::isnan(decayed) ? peak : std::max(decayed, peak);
  if (!std::isfinite(level_hold)) level_hold = 0.0f;
  // The header reads the hold from the state. `level_hold` may be that same field, as in
  // draw_glorn_own, or a separate variable, as in the scene.
  state.level_hold = level_hold;

  // Taken before the header is drawn, so a click on the preset field changes the body from the
  // next frame on, not halfway through this one.
  const GlornPanelLayout l = glorn_panel_layout(rect, state.browser_open);
  glorn_header(editor, ui, rect, salt, snapshot, state, live, l);
  switch (l.kind) {
    case GlornBody::Browser:
      glorn_preset_browser(editor, ui, l.body, salt, state.browser, state.browser_open,
                           glorn_preset_in_use(snapshot.state_text));
      break;
    case GlornBody::Full: glorn_control_section(editor, ui, l.body, snapshot, state, live); break;
    case GlornBody::ThreeColumns:
      glorn_osc_section(editor, ui, l.a, snapshot, live);
      glorn_filter_section(editor, ui, l.b, snapshot, state, live, false);
      // Set before the section is drawn, so while the sequence is on this column opens on the
      // sequencer in every frame.
      if (editor.get_param("seq_on") > 0.5) state.show_sequencer = true;
      glorn_seq_section(editor, ui, l.c, snapshot, state, live);
      break;
    case GlornBody::CompactStacked:
    case GlornBody::CompactSide:
      glorn_filter_section(editor, ui, l.a, snapshot, state, live, false);
      glorn_osc_strip(editor, ui, l.b, live);
      glorn_pattern_strip(editor, ui, l.c, snapshot, live);
      break;
  }
  // Asks for another frame every time, as the meter's fall and the live lamps advance only when
  // the panel is drawn.
  ui.request_repaint();
}

namespace {

std::unique_ptr<OwnPanelState> make_glorn_state() { return std::make_unique<GlornPanelState>(); }

// The host hands over the state by its base type. A state of another type draws nothing. The
// call's track serves as the salt and so reaches the preset command as its "track".
void draw_glorn_own(OwnPanelCall& call) {
  if (auto* state = dynamic_cast<GlornPanelState*>(&call.state)) {
    glorn_panel(call.editor, call.ui, call.rect, call.track, call.snapshot, state->level_hold, *state);
  }
}

}  // namespace

// A namespace-scope const is internal to its unit by default; the extern declaration in the header
// is what lets others link to it.
const OwnPanel kGlornOwnPanel{make_glorn_state, draw_glorn_own, nullptr};

}  // namespace brovane
