/*
 * Paints six stage cards side by side and a strip below with a noise chooser and seven knobs. Each
 * card scales its stage's amount by the master amount and uses the result for its colours and its
 * picture. Pictures come from the point builders through the curve cache, except the live pitch
 * trace and the decaying bars, which are made on each frame. The meter tap adds live marks and may
 * be null. Parameters shared by the cards are read once before the loop, so a new choice in the
 * strip reaches the cards on the next frame.
 */
#include "panels/devices/colour/retro_panel.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/dsp/tap.hpp"
#include "engine/numeric.hpp"
#include "panels/devices/colour/colour_curves.hpp"
#include "panels/devices/colour/curve_cache.hpp"
#include "panels/editor_surface.hpp"
#include "panels/fx/knob_formatters.hpp"
#include "panels/fx/dynamics/fx_shared.hpp"
#include "panels/kit/frames.hpp"
#include "panels/kit/number_text.hpp"
#include "panels/kit/text.hpp"
#include "panels/kit/value_text.hpp"
#include "panels/widgets/choices.hpp"
#include "panels/widgets/colour_mix.hpp"
#include "panels/widgets/param_knob.hpp"
#include "panels/widgets/sample_curves.hpp"

namespace brovane {
namespace {

constexpr Rgba kPictureFill = Rgba::premultiplied(11, 11, 13, 153);
constexpr Rgba kDropout = Rgba::hex(0xe06a4a);
constexpr Rgba kWarm = Rgba::hex(0xe3a545);
constexpr std::size_t kTraceValues = 160;
// The same 30 that retro_wobble_curve takes as its default norm for the picture of the idle stage.
constexpr float kTraceCents = 30.0f;

constexpr std::array<std::string_view, 4> kNoiseTypes = {"Vinyl crackle", "Tape hiss", "Hum 50 Hz", "Hum 60 Hz"};
constexpr std::array<std::string_view, 4> kNoiseShort = {"VINYL", "HISS", "HUM 50", "HUM 60"};

float retro_panel_finite_or(float v, float fallback) { return std::isfinite(v) ? v : fallback; }

struct StripKnob {
  std::string_view id, label;
  bool warm;
  std::string (*text)(double);
};
// A null text function leaves the knob's formatter empty. The count of seven is also written into
// the slot width at the end of retro_panel.
constexpr std::array<StripKnob, 7> kStrip = {{
    {"wobble_rate_hz", "WOW", false, nullptr},
    {"bits", "BITS", false, retro_bits_text},
    {"rate_hz", "RATE", false, nullptr},
    {"tone", "TONE", true, retro_tone_text},
    {"magnitude", "MASTER", true, knob_text_percent},
    {"mix", "MIX", true, knob_text_percent},
    {"output_db", "OUTPUT", true, nullptr},
}};

std::string fixed(double v, int decimals) {
  std::string s;
  append_fixed(s, v, decimals);
  return s;
}

}  // namespace

// Six cards with five gaps of 6: a width of 630 gives cards of 100, starting 106 apart. The cards
// are filled in even when `room` is false, and may then be inside out, so the caller has to test
// it first.
std::array<RetroCard, 6> retro_cards(const Rect& panel, bool& room) {
  Painter none;
  const PanelLayout f = fx_panel_layout(none, panel, 1);
  const Rect& g = f.graph;
  const float cw = (g.width() - 30.0f) / 6.0f;
  // Limited by the card as well, so on narrow cards the knob shrinks: a card of 100 allows 42.
  const float kd = std::min(f.knob_size, 0.42f * cw);
  room = cw > 0.0f && g.height() > 0.0f;
  std::array<RetroCard, 6> cards{};
  for (std::size_t k = 0; k < cards.size(); ++k) {
    const float xl = g.left + static_cast<float>(k) * (cw + 6.0f);
    cards[k].card = {xl, g.top, xl + cw, g.bottom};
    // The 40 points below leave 10 between picture and knob and 30 under the knob, where
    // retro_panel centres it.
    cards[k].picture = {xl + 6.0f, g.top + 24.0f, xl + cw - 6.0f, g.bottom - kd - 40.0f};
    cards[k].knob = kd;
  }
  return cards;
}

// Always 0..3, so it can index the name lists. NaN and negative values fail the first test, and
// large ones are caught before the cast to int, which couldn't hold them.
int retro_noise_type(double v) {
  const double r = round_half_away(v);
  if (!(r > 0.0)) return 0;
  return r >= 3.0 ? 3 : static_cast<int>(r);
}

std::string retro_bits_text(double v) { return fixed(v, 0) + " bit"; }
// A band of 0.02 on each side of zero reads as flat; -0.35 reads "dark 35".
std::string retro_tone_text(double v) {
  if (v < -0.02) return "dark " + fixed(-100.0 * v, 0);
  if (v > 0.02) return "thin " + fixed(100.0 * v, 0);
  return "flat";
}

void retro_panel(const FxPanelContext& ctx, Ui& ui, const Rect& rect, const PanelSnapshot& snapshot,
                 EditorViewState& view) {
  if (rect.is_empty() || ctx.ctx == nullptr) return;
  EditorSurface& editor = *ctx.ctx;
  Painter& p = ui.painter();
  const auto param = [&](std::string_view id) { return static_cast<float>(editor.get_param(id)); };
  const float magnitude = param("magnitude");
  const int noise_type = retro_noise_type(editor.get_param("noise_type"));
  const float rate = param("wobble_rate_hz");
  const float bits = param("bits");
  const float rate_hz = param("rate_hz");
  const MeterTap* tap = view.meter_tap.get();

  // Laid out from the same rectangle as the cards, so the strip lines up with them.
  const PanelLayout frame = fx_panel_layout(p, rect, 1);
  bool room = false;
  const std::array<RetroCard, 6> cards = retro_cards(rect, room);
  for (std::size_t k = 0; room && k < cards.size(); ++k) {
    const RetroStage& stage = kRetroStages[k];
    const Rect& card = cards[k].card;
    const Rect& v = cards[k].picture;
    // An amount of 0.5 with the master at 0.8 gives 0.4. The master at 0 makes all six cards idle,
    // whatever their own amounts.
    const float eff = param(stage.amount_id) * magnitude;
    const bool active = eff > 0.001f && !snapshot.dimmed;
    const Rgba e = active ? stage.colour : fx_colour::kCaption;
    const Rgba u = at_alpha(e, active ? 242 : 127);
    paint_graph_bg(p, card);
    Painter c = p.with_clip(card.shrink(1.0f));
    if (active) c.rect_filled({card.left, card.top, card.right, card.top + 3.0f}, 0.0f, at_alpha(stage.colour, 216));
    label_at(c, card.left + 8.0f, card.top + 13.0f, Align2::left_centre(), stage.title,
             active ? stage.colour : fx_colour::kSecondary);

    // A card too short for a picture still gets its title and its knob.
    if (v.height() > 12.0f && v.width() > 0.0f) {
      c.rect_filled(v, 2.0f, kPictureFill);
      const float cy = (v.top + v.bottom) / 2.0f;
      // One key serves all the cards and holds the inputs of every builder, so a change of bits
      // also rebuilds pictures that don't use them. The position is included because the stored
      // points are screen points.
      const std::uint64_t key = curve_key_hash({static_cast<float>(k), eff, static_cast<float>(noise_type), rate, bits,
                                                rate_hz, v.left, v.top, v.width(), v.height()});
      // Numbers 20 to 25, one entry per card in this scope.
      const std::uint64_t id = id_hash_str_u8(snapshot.scope, static_cast<std::uint8_t>(20 + k));
      auto centre_line = [&] { c.line_segment({v.left, cy}, {v.right, cy}, Stroke{1.0f, fx_colour::kStrongGrid}); };
      switch (k) {
        case 0: {
          const auto pts = cached_curve(id, key, [&] { return retro_noise_curve(v, eff, noise_type); });
          c.polyline(pts, Stroke{1.0f, at_alpha(e, active ? 229 : 102)});
          // The dot shows that noise is really sounding, not just turned up; a non-finite level
          // counts as none.
          if (active && tap != nullptr && retro_panel_finite_or(tap->level(2), 0.0f) > 1e-5f) {
            c.circle_filled({card.right - 10.0f, card.top + 13.0f}, 3.5f, stage.colour);
          }
          break;
        }
        case 1: {
          centre_line();
          // Three cases: live values when the stage is active and there is a tap, the formula
          // picture when it is idle, and just the centre line when it is active without a tap.
          if (active && tap != nullptr) {
            std::vector<float> values = tap_read_last(tap->lane(0), kTraceValues);
            // Cleans the local list, not the tap, so one bad value can't spoil the line.
            for (float& x : values) x = retro_panel_finite_or(x, 0.0f);
            c.polyline(sample_points_bipolar(v, values, kTraceCents), Stroke{1.5f, u});
            std::string cents;
            append_fixed_signed(cents, retro_panel_finite_or(tap->level(0), 0.0f), 0);
            mono_text(c, {v.right - 3.0f, v.bottom - 7.0f}, Align2::right_centre(), cents + " ct", 8.5f,
                      fx_colour::kSecondary);
          } else if (!active) {
            const auto pts = cached_curve(id, key, [&] { return retro_wobble_curve(v, eff, rate); });
            c.polyline(pts, Stroke{1.5f, u});
          }
          mono_text(c, {v.left + 3.0f, v.top + 7.0f}, Align2::left_centre(), fixed(rate, 1) + " Hz", 8.5f,
                    fx_colour::kCaption);
          break;
        }
        case 2: {
          c.line_segment({v.left, v.bottom}, {v.right, v.top}, Stroke{1.0f, fx_colour::kStrongGrid});
          const auto pts = cached_curve(id, key, [&] { return retro_distort_curve(v, eff); });
          c.polyline(pts, Stroke{1.5f, u});
          break;
        }
        case 3: {
          const auto pts = cached_curve(id, key, [&] { return retro_digital_curve(v, eff, bits, rate_hz); });
          c.polyline(pts, Stroke{1.5f, u});
          mono_text(c, {v.left + 3.0f, v.top + 7.0f}, Align2::left_centre(), retro_bits_text(bits), 8.5f,
                    fx_colour::kCaption);
          mono_text(c, {v.right - 3.0f, v.bottom - 7.0f}, Align2::right_centre(), format_hz(rate_hz), 8.5f,
                    fx_colour::kCaption);
          break;
        }
        case 4: {
          const float bw = v.width() / 16.0f;
          // Bars shrink by a constant ratio: the ninth is about 0.08 of the first. The first is a
          // quarter of the room at eff 0 and all of it from eff 1 on.
          const float scale = (std::min(eff, 1.0f) * 0.75f + 0.25f) * (v.height() - 6.0f);
          // Each bar is 2 points narrower than its slot, so slots of 2 or less would leave nothing
          // to draw.
          if (bw > 2.0f) {
            for (int i = 0; i < 16; ++i) {
              const float h = scale * std::exp(-static_cast<float>(i) / 3.2f);
              const float left = v.left + static_cast<float>(i) * bw + 1.0f;
              c.rect_filled({left, v.bottom - 2.0f - h, left + bw - 2.0f, v.bottom - 2.0f}, 1.0f,
                            at_alpha(e, i == 0 ? 229 : 140));
            }
          }
          break;
        }
        default: {
          centre_line();
          const auto pts = cached_curve(id, key, [&] { return retro_magnetic_curve(v, eff); });
          c.polyline(pts, Stroke{1.5f, u});
          // How far the level is below 1: 0.7 gives a mark over 0.3 of the height, hanging from
          // the top. A missing tap or a non-finite level counts as 1, no mark; levels above 1 go
          // negative and fail the 0.02 test.
          const float g = std::min(1.0f - retro_panel_finite_or(tap != nullptr ? tap->level(1) : 1.0f, 1.0f), 1.0f);
          if (active && tap != nullptr && g > 0.02f && v.height() > 4.0f) {
            c.rect_filled({v.right - 6.0f, v.top + 2.0f, v.right - 2.0f, v.top + 2.0f + (v.height() - 4.0f) * g}, 1.0f,
                          kDropout);
          }
          break;
        }
      }
    }
    // Outside the picture test, so the amount stays adjustable on short cards. The first card's
    // knob is labelled with the chosen noise type.
    const float kd = cards[k].knob;
    if (kd > 0.0f) {
      param_knob(editor, ui, (card.left + card.right) / 2.0f, card.bottom - kd / 2.0f - 30.0f, kd, stage.amount_id,
                 k == 0 ? kNoiseShort[static_cast<std::size_t>(noise_type)] : std::string_view("AMOUNT"), stage.colour,
                 knob_text_percent);
    }
    paint_well(p, card);
  }

  // Knob strip.
  const Rect& ks = frame.band;
  if (ks.is_empty()) return;
  const float d = frame.knob_size;
  // 96 by 22 points, centred 10 + d / 2 below the top of the strip.
  const Rect chooser{ks.left + 10.0f, ks.top - 1.0f + d / 2.0f, ks.left + 106.0f, ks.top + 21.0f + d / 2.0f};
  if (const auto i = dropdown_select(ui, chooser, ui.make_id("rnoise"), kNoiseTypes,
                                     static_cast<std::size_t>(noise_type))) {
    // The index is stored as a whole number, which retro_noise_type reads back unchanged.
    edit_param(editor, "noise_type", static_cast<double>(*i), false);
  }
  label_at(p, ks.left + 11.0f, chooser.top - 8.0f, Align2::left_centre(), "NOISE TYPE", fx_colour::kCaption);
  // Leaves 8 points after the chooser. A strip that ends before this has no knobs, so the slot
  // width below is positive.
  const float xa = ks.left + 114.0f;
  if (ks.right <= xa) return;
  // Knobs sit in the middle of equal slots: 700 points give slots of 100 and the first centre at
  // 50.
  const float slot = (ks.right - xa) / 7.0f;
  for (std::size_t i = 0; i < kStrip.size(); ++i) {
    const StripKnob& s = kStrip[i];
    // Stays empty for entries without a text function; a null pointer is not assigned to it.
    ValueFormatter text;
    if (s.text != nullptr) text = s.text;
    param_knob(editor, ui, xa + (static_cast<float>(i) + 0.5f) * slot, ks.top + 10.0f + 0.4f * d, 0.8f * d, s.id,
               s.label, s.warm ? kWarm : fx_colour::kSecondary, text);
  }
}

}  // namespace brovane
