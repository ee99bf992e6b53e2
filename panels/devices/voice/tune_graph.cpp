/*
 * Draws the pitch graph and the cents card of the tuning panel from one TuneFrame. For the graph,
 * tune_graph_range first moves the visible pitch window, and the resulting Plot then places the
 * note rows, second marks, target blocks and curves. For the card, tune_cents_step decides whether
 * a note is shown and eases its cents. Both steps change the TunePanelState by the frame's time
 * step, so they belong once in a frame. In the lanes a pitch of 1 or less means that no pitch is
 * present.
 */
#include "panels/devices/voice/tune_graph.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/numeric.hpp"
#include "panels/kit/graph.hpp"
#include "panels/kit/number_text.hpp"
#include "panels/kit/text.hpp"
#include "panels/widgets/colour_mix.hpp"

namespace brovane {

namespace {

constexpr Rgba kWell = Rgba::hex(0x0d0e10);
constexpr Rgba kRowOn = Rgba::hex(0x16181c);
constexpr Rgba kRowBypass = Rgba::hex(0x121316);
constexpr Rgba kHatch = Rgba::hex(0x25282d);
constexpr Rgba kTuneGraphSeparator = Rgba::hex(0x1a1c20);
constexpr Rgba kBlackKey = Rgba::hex(0x151619);
constexpr Rgba kWhiteKey = Rgba::hex(0x2a2d32);
constexpr Rgba kBlackName = Rgba::hex(0x9aa0a9);
constexpr Rgba kWhiteName = Rgba::hex(0x9aa0a8);
constexpr Rgba kSung = Rgba::hex(0x8a94a3);
constexpr Rgba kBand = Rgba::hex(0xe06a4a);
constexpr Rgba kFrameInner = Rgba::hex(0x0a0b0c);
constexpr Rgba kFrameOuter = Rgba::hex(0x26292e);
constexpr Rgba kTuneGraphSecondary = Rgba::hex(0x9aa0a9);
constexpr Rgba kTuneGraphWhite = Rgba::hex(0xffffff);
constexpr Rgba kGreen = Rgba::hex(0x58b98a);
constexpr Rgba kYellow = Rgba::hex(0xd8c24a);
constexpr Rgba kRed = Rgba::hex(0xe06a4a);

int saturating_int(double v) { return saturating_cast<int>(v); }

// The smallest pitch window in semitones, so a steady note does not zoom the graph in without
// limit.
float min_span(bool wide) { return wide ? 14.0f : 11.0f; }

void text(Painter& p, Vec2 at, Align2 align, std::string_view s, FontFamily family, float size, Rgba colour) {
  TextRun run;
  run.text = s;
  run.family = family;
  run.size = size;
  run.colour = colour;
  p.text(at, align, run);
}

// The plot's geometry: x of a lane index and y of a pitch.
struct Plot {
  float pl = 0.0f, pr = 0.0f, pt = 0.0f, pb = 0.0f;
  // The pitch at the bottom edge and the pixels per semitone.
  float low = 0.0f, pxps = 0.0f;
  std::size_t n = 0;
  // Index 0, the oldest value, lands on the left edge and n - 1 on the right. The divisor falls
  // back to 1 so that a lone value does not divide by zero.
  float x(std::size_t i) const {
    return pl + (pr - pl) * static_cast<float>(i) / static_cast<float>(n > 1 ? n - 1 : 1);
  }
  // With low at 55 and 20 px per semitone, pitch 60 lies 100 px above the bottom edge.
  float y(float v) const { return pb - (v - low) * pxps; }
};

// Calls body(first, last) for every maximal run of indices where pred holds.
template <typename Pred, typename Body>
void for_runs(std::size_t n, Pred pred, Body body) {
  // Both ends passed to body are inclusive: flags 0 1 1 0 1 give the calls (1, 2) and (4, 4).
  std::size_t i = 0;
  while (i < n) {
    if (!pred(i)) {
      ++i;
      continue;
    }
    std::size_t j = i;
    while (j + 1 < n && pred(j + 1)) ++j;
    body(i, j);
    i = j + 1;
  }
}

// Paints one row per semitone with its key in the left gutter, working up from the lowest visible
// note.
void draw_rows(Painter& p, const TuneFrame& f, const Plot& plot, const TuneGraphRange& range) {
  if (!(range.pxps > 0.0f) || !std::isfinite(range.pxps)) return;
  const Rect& g = f.layout.graph;
  const double first = std::floor(static_cast<double>(range.low));
  // A window from 52.3 to 66.3 gives 67 - 52 + 1 = 16 rows, so rows cut by either edge are
  // included. The sums stay in double, which keeps extreme pitches from overflowing an int.
  const double count_wanted = std::ceil(static_cast<double>(range.high)) - first + 1.0;
  // Never more rows than the plot has pixels in height, which bounds the loop however wide the
  // window is.
  const double limit = std::floor(static_cast<double>(plot.pb - plot.pt));
  const double count = std::min(count_wanted, limit);
  // Written as a negated test so that a NaN count also returns.
  if (!(count >= 1.0)) return;
  const Rgba root_fill = mix_over(f.accent, kWell, 0.1f);
  const auto rows = static_cast<std::size_t>(count);
  for (std::size_t r = 0; r < rows; ++r) {
    const double k = first + static_cast<double>(r);
    // The second fmod brings negative notes into 0..11: -1 becomes 11, and 60 becomes 0.
    const int q = static_cast<int>(std::fmod(std::fmod(k, 12.0) + 12.0, 12.0));
    const NoteState m = f.mask[static_cast<std::size_t>(q)];
    const float kf = static_cast<float>(k);
    // A row is centred on its note and reaches half a semitone to both sides, so a pitch sung
    // exactly on the note runs through its middle.
    const float top = plot.pb - (kf + 0.5f - range.low) * range.pxps;
    const float bottom = plot.pb - (kf - 0.5f - range.low) * range.pxps;
    const bool root = q == f.key.key;
    Rgba fill = kWell;
    if (m == NoteState::Bypass) fill = kRowBypass;
    // The root gets the accent tint just when its note is on; a bypassed root keeps the bypass
    // fill.
    if (m == NoteState::On) fill = root ? root_fill : kRowOn;
    p.rect_filled({g.left + 1.0f, top, plot.pr, bottom}, 0.0f, fill);
    if (m == NoteState::Bypass) {
      const float h = bottom - top;
      // Each stroke moves right by the row's height while it rises by the same amount, giving 45
      // degree hatching. Strokes that run past the right edge are left to the painter's clip.
      for (float x = plot.pl + 1.0f; x < plot.pr; x += 9.0f) {
        p.line_segment({x, bottom}, {x + h, top}, Stroke{1.0f, kHatch});
      }
    }
    const float sep = std::round(bottom) + 0.5f;
    p.line_segment({plot.pl, sep}, {plot.pr, sep}, Stroke{1.0f, kTuneGraphSeparator});
    p.rect_filled({g.left + 1.0f, top + 0.5f, plot.pl - 2.0f, bottom - 0.5f}, 0.0f,
                  tune_is_black_key(q) ? kBlackKey : kWhiteKey);
    const float middle = (top + bottom) / 2.0f;
    // Names are left out for notes that are off, for rows under 9 px and for rows too close to the
    // header, where the text would not fit or would be covered.
    if (m != NoteState::Off && range.pxps >= 9.0f && middle > g.top + 26.0f) {
      const Rgba colour = root ? f.accent : tune_is_black_key(q) ? kBlackName : kWhiteName;
      text(p, {plot.pl - 5.0f, middle}, Align2::right_centre(), tune_note_text(saturating_int(k)), FontFamily::Monospace,
           std::clamp(0.72f * range.pxps, 7.5f, 9.5f), colour);
    }
  }
}

// Marks whole seconds back from the newest value at the right edge. With 480 values at 120 a
// second the lanes hold 4 s and the marks are at 1, 2 and 3 s.
void draw_seconds(Painter& p, const TuneFrame& f, const Plot& plot) {
  // A rate of 1 or less, such as the default 0, is replaced by 120 to keep the division below
  // meaningful.
  const float rate = f.reading.rate > 1.0f ? f.reading.rate : 120.0f;
  const float secs = static_cast<float>(plot.n) / rate;
  const float last = std::ceil(secs);
  // Stopping short of the rounded-up length keeps a mark off the left edge when the length is a
  // whole number. Empty lanes give a length of 0, so the loop does not run and nothing is divided
  // by it.
  for (int l = 1; static_cast<float>(l) < last; ++l) {
    const float x = std::round(plot.pr - static_cast<float>(l) / secs * (plot.pr - plot.pl)) + 0.5f;
    p.line_segment({x, plot.pt}, {x, plot.pb}, Stroke{1.0f, kTuneGraphSeparator});
    std::string label = "-";
    append_integer(label, l);
    label += "s";
    mono_text(p, {x + 3.0f, plot.pb - 6.0f}, Align2::left_centre(), label, 8.0f, kTuneGrey);
  }
}

// Draws each stretch of constant target as a translucent block one semitone high, less 1 px at top
// and bottom, with a line through its middle.
void draw_targets(Painter& p, const TuneFrame& f, const Plot& plot) {
  const std::span<const float> target = f.reading.target;
  const Rgba fill = at_alpha(f.accent, 33);
  const Rgba mid = at_alpha(f.accent, 89);
  for_runs(target.size(), [&](std::size_t i) { return target[i] > 1.0f; },
           [&](std::size_t first, std::size_t last) {
             std::size_t j0 = first;
             while (j0 <= last) {
               // Later values are compared with the first of the block, not with their neighbour,
               // so a slow drift also starts a new block once it exceeds 0.01 semitone.
               const float v = target[j0];
               std::size_t j1 = j0;
               while (j1 + 1 <= last && std::fabs(target[j1 + 1] - v) <= 0.01f) ++j1;
               const float x0 = plot.x(j0);
               // A block made of a single value has no width of its own, so it gets 1 px.
               const float x1 = std::max(x0 + 1.0f, plot.x(j1));
               const float top = plot.pb - (v + 0.5f - plot.low) * plot.pxps + 1.0f;
               const float bottom = plot.pb - (v - 0.5f - plot.low) * plot.pxps - 1.0f;
               p.rect_filled({x0, top, x1, bottom}, 2.0f, fill);
               const float ym = (top + bottom) / 2.0f;
               p.line_segment({x0, ym}, {x1, ym}, Stroke{1.0f, mid});
               j0 = j1 + 1;
             }
           });
}

// Fills the gap between sung and tuned pitch first, then draws both curves over it. The tuned lane
// is read with the sung lane's indices and must be at least as long.
void draw_lines(Painter& p, const TuneFrame& f, const Plot& plot) {
  const std::span<const float> sung = f.reading.sung;
  const std::span<const float> tuned = f.reading.tuned;
  std::vector<Vec2> a, b;
  a.reserve(sung.size());
  b.reserve(sung.size());
  for_runs(sung.size(), [&](std::size_t i) { return sung[i] > 1.0f && tuned[i] > 1.0f; },
           [&](std::size_t first, std::size_t last) {
             // One point spans no area, so there is nothing to fill.
             if (last == first) return;
             a.clear();
             b.clear();
             for (std::size_t i = first; i <= last; ++i) {
               a.push_back({plot.x(i), plot.y(sung[i])});
               b.push_back({plot.x(i), plot.y(tuned[i])});
             }
             fill_between_curves(p, a, b, at_alpha(kBand, 56));
           });
  // Drawing run by run breaks the curve at pauses instead of joining notes across them. The point
  // buffer is reused from the fill above.
  const auto line = [&](std::span<const float> v, float width, Rgba colour) {
    for_runs(v.size(), [&](std::size_t i) { return v[i] > 1.0f; }, [&](std::size_t first, std::size_t last) {
      a.clear();
      for (std::size_t i = first; i <= last; ++i) a.push_back({plot.x(i), plot.y(v[i])});
      p.polyline(a, Stroke{width, colour});
    });
  };
  line(sung, 1.2f, kSung);
  line(tuned, f.layout.wide ? 2.2f : 1.8f, f.accent);
  // The dot marks the current pitch and is shown just while the newest value has one. It sits 3 px
  // inside the right edge.
  if (!tuned.empty() && tuned.back() > 1.0f) {
    const Vec2 at{plot.pr - 3.0f, plot.y(tuned.back())};
    p.circle_filled(at, 4.0f, kTuneGraphWhite);
    p.circle_stroke(at, 6.5f, Stroke{1.0f, at_alpha(f.accent, 178)});
  }
}

// Painted after the rows and curves, with an opaque strip that covers whatever reaches up behind
// it.
void draw_header(Painter& p, const TuneFrame& f) {
  const Rect& g = f.layout.graph;
  p.rect_filled({g.left, g.top, g.right, g.top + 20.0f}, 0.0f, kWell);
  p.line_segment({g.left, g.top + 20.5f}, {g.right, g.top + 20.5f}, Stroke{1.0f, kHatch});
  label_at(p, g.left + 8.0f, g.top + 10.0f, Align2::left_centre(), "PITCH", kTuneGrey);
  const TextTag legend[] = {{"TARGET", at_alpha(f.accent, 114)}, {"TUNED", f.accent}, {"SUNG", kSung}};
  float x = g.right - 8.0f;
  // The legend is placed from right to left, so it reads SUNG, TUNED, TARGET on screen. Each
  // label's returned rect fixes its colour swatch and the start of the next entry.
  for (const TextTag& e : legend) {
    const Rect name = label_at(p, x, g.top + 10.0f, Align2::right_centre(), e.text, kTuneGraphSecondary);
    p.rect_filled({name.left - 11.0f, g.top + 8.0f, name.left - 4.0f, g.top + 12.0f}, 1.0f, e.colour);
    x = name.left - 20.0f;
  }
}

void outline_pair(Painter& p, const Rect& inner, const Rect& outer) {
  p.rect_stroke(inner, 4.0f, Stroke{1.0f, kFrameInner}, StrokeAlign::Centre);
  p.rect_stroke(outer, 5.0f, Stroke{1.0f, kFrameOuter}, StrokeAlign::Centre);
}

}  // namespace


// Finds the pitch window that holds both lanes and eases the kept window towards it. When no pitch
// is visible the last window stays, so the graph stands still through pauses.
TuneGraphRange tune_graph_range(TunePanelState& state, std::span<const float> sung, std::span<const float> tuned,
                                int key_root, bool wide, float dt, float plot_height) {
  float hi = 0.0f, lo = 0.0f;
  bool any = false;
  for (std::span<const float> lane : {sung, tuned}) {
    for (float v : lane) {
      if (!(v > 1.0f) || !std::isfinite(v)) continue;
      hi = any ? std::max(hi, v) : v;
      lo = any ? std::min(lo, v) : v;
      any = true;
    }
  }
  if (any) {
    // Halving before adding keeps the sum of two very large values from overflowing.
    float c = 0.5f * hi + 0.5f * lo;
    // Pitches from 60 to 67 need 7 + 5 = 12 semitones, which the wide layout raises to 14 and the
    // narrow one keeps.
    float s = std::max(hi - lo + 5.0f, min_span(wide));
    // A span of 0 means no window has been set yet; the first one is then taken at once, without
    // easing.
    if (state.graph_span > 0.0f) {
      // At a step of 0.016 s the window covers 4 % of the remaining distance. The step is held to
      // 0.1 s, so a long stall moves it by a quarter at most.
      const float rate = std::min(2.5f * tune_step_dt(dt), 1.0f);
      c = state.graph_center + (c - state.graph_center) * rate;
      s = state.graph_span + (s - state.graph_span) * rate;
    }
    // A result that is not finite is dropped, since once stored it would spoil the easing in later
    // frames.
    if (std::isfinite(c) && std::isfinite(s)) {
      state.graph_center = c;
      state.graph_span = s;
    }
  } else if (!(state.graph_span > 0.0f)) {
    // Before any pitch has arrived the window centres on the key's root in the octave from 60, so
    // a root of 2 gives 62.
    state.graph_center = static_cast<float>(key_root + 60);
    state.graph_span = min_span(wide);
  }
  TuneGraphRange r;
  r.low = state.graph_center - state.graph_span / 2.0f;
  r.high = state.graph_center + state.graph_span / 2.0f;
  r.pxps = plot_height / (r.high - r.low);
  // Zero tells draw_rows to paint nothing.
  if (!std::isfinite(r.pxps)) r.pxps = 0.0f;
  return r;
}

// Updates the shown note, cents and shift, and returns whether the card should show them. After
// the voice stops the last reading stays for 0.45 s, so short gaps do not make the card flicker.
bool tune_cents_step(TunePanelState& state, const TuneReading& reading, float dt) {
  if (reading.voiced) {
    // Without a target the nearest semitone serves as the reference; a sung 60.2 then reads 20
    // cents above 60.
    const float note = reading.target_now > 1.0f ? reading.target_now : std::round(reading.sung_now);
    state.shown_note = note;
    float c = (reading.sung_now - note) * 100.0f;
    // Easing applies while an earlier reading is still held. After a longer pause the new value is
    // taken directly instead of sliding over from an old note.
    if (state.hold_s > 0.0f) c = state.shown_cents + (c - state.shown_cents) * std::min(14.0f * tune_step_dt(dt), 1.0f);
    state.shown_cents = std::isfinite(c) ? c : 0.0f;
    state.shown_moved = reading.moved;
    state.hold_s = 0.45f;
    return note > 1.0f;
  }
  state.hold_s = std::max(state.hold_s - tune_step_dt(dt), 0.0f);
  return state.hold_s > 0.0f && state.shown_note > 1.0f;
}

// Both limits belong to the better colour: 10 cents is green, 25 is yellow and -30 is red.
Rgba tune_cents_colour(float cents) {
  const float a = std::fabs(cents);
  if (a <= 10.0f) return kGreen;
  if (a <= 25.0f) return kYellow;
  return kRed;
}

void draw_tune_graph(Painter& p, const TuneFrame& f, TunePanelState& state) {
  const Rect& g = f.layout.graph;
  const float lc = f.layout.wide ? 38.0f : 30.0f;
  Plot plot;
  plot.pl = g.left + lc;
  plot.pr = g.right - 1.0f;
  plot.pt = g.top + 21.0f;
  plot.pb = g.bottom - 1.0f;
  plot.n = f.reading.sung.size();
  // Runs before the test for an empty graph, so the window keeps following the voice while the
  // graph is hidden.
  const TuneGraphRange range =
      tune_graph_range(state, f.reading.sung, f.reading.tuned, f.key.key, f.layout.wide, f.dt, plot.pb - plot.pt);
  plot.low = range.low;
  plot.pxps = range.pxps;
  if (g.is_empty()) return;

  p.rect_filled(g, 4.0f, kWell);
  Painter inside = p.with_clip(g.shrink(1.0f));
  draw_rows(inside, f, plot, range);
  draw_seconds(inside, f, plot);
  // Curves need at least two values and a plot with some area. The tighter clip keeps them out of
  // the key gutter and the header.
  if (plot.pr > plot.pl && plot.pb > plot.pt && plot.n > 1) {
    Painter in_plot = inside.with_clip({plot.pl, plot.pt, plot.pr, plot.pb});
    draw_targets(in_plot, f, plot);
    draw_lines(in_plot, f, plot);
  }
  draw_header(inside, f);
  // Drawn with the unclipped painter because the outer outline lies 1 px beyond the graph.
  outline_pair(p, g, g.expand(1.0f));
}

void draw_tune_cents_card(Painter& p, const TuneFrame& f, TunePanelState& state, bool mix_mode, double lookahead_ms,
                          bool live) {
  // Runs before the test for an empty card so that the hold time keeps counting down while the
  // card is hidden.
  const bool show = tune_cents_step(state, f.reading, f.dt);
  const Rect& c = f.layout.card;
  if (c.is_empty()) return;
  const float cl = c.left, r = c.right, t = c.top, yb = c.bottom;
  const float cx = (cl + r) / 2.0f;
  const float ny = t + 20.0f + (yb - t - 20.0f) * 0.36f;
  // A card of 200 by 200 px gives an 80 px note name; the limits are 34 and 120 px.
  const float fs = std::clamp(std::min((r - cl) * 0.4f, (yb - t) * 0.4f), 34.0f, 120.0f);

  p.rect_filled(c, 4.0f, kWell);
  label_at(p, cl + 8.0f, t + 10.0f, Align2::left_centre(), "NOTE", kTuneGrey);
  std::string mode = mix_mode ? "MIX \u00b7 " : "LIVE \u00b7 ";
  append_fixed(mode, lookahead_ms, 1);
  mode += " ms";
  mono_text(p, {r - 8.0f, t + 10.0f}, Align2::right_centre(), mode, 9.0f, mix_mode ? kTuneGraphSecondary : kGreen);

  if (show) {
    text(p, {cx, ny}, Align2::centre_centre(), tune_note_text(tune_round(state.shown_note)), FontFamily::Proportional,
         fs, kTuneGraphWhite);
    const Rgba k = tune_cents_colour(state.shown_cents);
    std::string cents;
    // Anything under half a cent would round to 0, so words replace a signed zero.
    if (std::fabs(state.shown_cents) < 0.5f) {
      cents = "in tune";
    } else {
      append_fixed_signed(cents, state.shown_cents, 0);
      cents += " cents";
    }
    const float fc = std::clamp(0.36f * fs, 15.0f, 40.0f);
    // Offset by parts of both font sizes so the cents stay below the note name as the card grows:
    // sizes 80 and 28.8 put them about 61 px lower.
    text(p, {cx, ny + 0.62f * fs + 0.4f * fc}, Align2::centre_centre(), cents, FontFamily::Monospace, fc, k);
    // The bar's ends stand for 50 cents, matching the labels beneath, so 25 cents gives 0.5.
    bipolar_bar(p, {cl + 10.0f, yb - 26.0f, r - 10.0f, yb - 18.0f}, state.shown_cents / 50.0f, k, k);
    mono_text(p, {cl + 10.0f, yb - 10.0f}, Align2::left_centre(), "-50", 8.0f, kTuneGrey);
    mono_text(p, {r - 10.0f, yb - 10.0f}, Align2::right_centre(), "+50", 8.0f, kTuneGrey);
    std::string moved;
    if (std::fabs(state.shown_moved) < 0.5f) {
      moved = "as sung";
    } else {
      moved = "moved ";
      append_fixed_signed(moved, state.shown_moved, 0);
    }
    mono_text(p, {cx, yb - 10.0f}, Align2::centre_centre(), moved, 8.5f, kTuneGraphSecondary);
  } else {
    text(p, {cx, ny}, Align2::centre_centre(), "\u2013", FontFamily::Proportional, fs, kTuneGrey);
    text(p, {cx, yb - 18.0f}, Align2::centre_centre(), live ? "no pitch" : "waiting for a voice",
         FontFamily::Proportional, 10.0f, kTuneGrey);
  }
  p.rect_stroke(c, 4.0f, Stroke{1.0f, kFrameInner}, StrokeAlign::Centre);
  const Rect& g = f.layout.graph;
  // The outer frame starts at the graph's top, not the card's, so it encloses the whole column
  // down to the card's bottom.
  p.rect_stroke({cl - 1.0f, g.top - 1.0f, r + 1.0f, yb + 1.0f}, 5.0f, Stroke{1.0f, kFrameOuter}, StrokeAlign::Centre);
}

}  // namespace brovane
