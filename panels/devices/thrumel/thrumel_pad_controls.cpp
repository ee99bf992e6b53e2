// The pad editor's controls card: its grid, the first row (pitch, amp, filter, send) and
// the second (envelope, one-shot or gated, reverse, mute, solo, choke group).
#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "panels/devices/thrumel/thrumel_panel.hpp"
#include "panels/kit/text.hpp"
#include "panels/widgets/choices.hpp"

namespace brovane {

namespace {

// PAD_CONTROLS rows read here.
enum TpcRow : std::size_t { kTpcRelease = 8, kTpcGated = 9, kTpcReverse = 15, kTpcChoke = 16, kTpcMute = 17, kTpcSolo = 18 };

// The span only points at the knob list, so the list has to outlive the section; the lists below
// are constants with static storage.
struct TpcSection {
  std::string_view title;
  std::span<const PadKnobSpec> knobs;
};

// The numbers are rows of PAD_CONTROLS, and the order here is the order on screen from left to
// right.
constexpr PadKnobSpec kPitch[] = {{2, "TUNE"}, {3, "FINE"}};
constexpr PadKnobSpec kAmp[] = {{0, "LEVEL"}, {1, "PAN"}, {14, "VELOCITY"}};
constexpr PadKnobSpec kFilter[] = {{11, "LOW CUT"}, {10, "HIGH CUT"}, {12, "RES"}};
constexpr PadKnobSpec kSend[] = {{19, "ROOM"}};
// RELEASE has to stay last: in one-shot mode the row shows only the first four.
constexpr PadKnobSpec kEnvelope[] = {{4, "START"}, {5, "ATTACK"}, {6, "HOLD"}, {7, "DECAY"}, {kTpcRelease, "RELEASE"}};
// The sections hold 2 + 3 + 3 + 1 = 9 knobs, which is the nine columns pad_controls_grid divides
// by. Adding a knob or a section means changing that division too.
constexpr std::array<TpcSection, 4> kFirstRow = {{{"PITCH", kPitch}, {"AMP", kAmp}, {"FILTER", kFilter}, {"SEND", kSend}}};
// The position is the value of the gated control: 0 for one-shot and 1 for gated.
constexpr std::string_view kPlays[] = {"One-shot", "Gated"};

void tpc_rule(Painter& p, Vec2 a, Vec2 b) { p.line_segment(a, b, Stroke{1.0f, tml::kOutline}); }

}  // namespace

PadControlsGrid pad_controls_grid(const Rect& editor_rect, float layers_bottom) {
  PadControlsGrid g;
  g.card = {editor_rect.left, layers_bottom + 8.0f, editor_rect.right, editor_rect.bottom};
  g.left = editor_rect.left + 8.0f;
  g.right = editor_rect.right - 8.0f;
  g.top = g.card.top + 8.0f;
  g.bottom = editor_rect.bottom;
  const float h = (g.bottom - 6.0f) - g.top;
  // Nine knob columns and three gaps of 12 between the sections: a width of 756 gives (756 - 36) /
  // 9 = 80.
  g.column = (g.width() - 36.0f) / 9.0f;
  // The height is split into three rows, but a row never gets lower than 78, so in a short editor
  // the rows run past the card's bottom instead of shrinking.
  g.row = std::max((h - 16.0f) / 3.0f, 78.0f);
  // The 52 leaves room for title, caption and value. A row of 78 gives a knob of 26, and one of
  // 100 stops at the limit of 40.
  g.knob = std::clamp(g.row - 52.0f, 24.0f, 40.0f);
  // Moves the knobs down by 40 % of the height left over: with a row of 100 and a knob of 40 that
  // is 16 * 0.4 = 6.4.
  g.offset = std::max(g.row - g.knob - 44.0f, 0.0f) * 0.4f;
  return g;
}

// Entry 0 is the kit's own choice, entry 1 is none and entries 2 to 9 are groups 1 to 8, the order
// choke_choice_index relies on. A kit group of 0 is written as 100, as in pad_group_text_into.
// Filling in place reuses the strings already there.
void choke_choice_labels_into(std::vector<std::string>& out, const thrumel::PadDef& pad) {
  out.resize(10);
  out[0] = !pad.choke ? std::string("Kit (none)") : "Kit (" + std::to_string(*pad.choke == 0 ? 100 : *pad.choke) + ")";
  out[1] = "None";
  for (int n = 1; n <= 8; ++n) out[static_cast<std::size_t>(n) + 1] = std::to_string(n);
}

std::vector<std::string> choke_choice_labels(const thrumel::PadDef& pad) {
  std::vector<std::string> out;
  choke_choice_labels_into(out, pad);
  return out;
}

// The entry is the stored value plus one: -1 for the kit gives 0, 0 for none gives 1, and 8 gives
// 9. The clamp keeps the result inside the ten entries, and a value that is not finite falls back
// to the kit entry.
std::size_t choke_choice_index(double choke) {
  if (!std::isfinite(choke)) return 0;
  return static_cast<std::size_t>(std::clamp(std::round(choke) + 1.0, 0.0, 9.0));
}

void pad_controls_card(EditorSurface& editor, Ui& ui, ThrumelPanelState& state, const PadControlsGrid& grid,
                       std::string_view track, const thrumel::PadDef& pad, const thrumel::PadValues& v) {
  Painter& p = ui.painter();
  if (!(grid.card.width() > 0.0f) || !(grid.card.height() > 0.0f)) return;
  p.rect_filled(grid.card, 3.0f, tml::kSection);
  p.rect_stroke(grid.card, 3.0f, Stroke{1.0f, tml::kOutline}, StrokeAlign::Inside);
  const float left = grid.left, right = grid.right, top = grid.top, c = grid.column, r = grid.row, d = grid.knob;
  if (!(c > 0.0f)) return;
  const std::uint8_t note = pad.note;

  float x = left;
  for (std::size_t s = 0; s < kFirstRow.size(); ++s) {
    const TpcSection& section = kFirstRow[s];
    const float n = static_cast<float>(section.knobs.size());
    // The divider stands in the middle of the 12 wide gap before each section but the first.
    if (s > 0) tpc_rule(p, {x - 6.0f, top + 4.0f}, {x - 6.0f, top + r - 4.0f});
    draw_small_caps(p, x + 2.0f, top + 5.5f, Align2::left_centre(), section.title, tml::kDim);
    pad_knob_row(editor, ui, state, {x, top + 14.0f + grid.offset, x + n * c}, d, track, note, section.knobs,
                 tml::kAccent);
    x += n * c + 12.0f;
  }
  tpc_rule(p, {left, top + r}, {right, top + r});

  const float t2 = grid.second_top();
  const bool gated = v[kTpcGated] > 0.5;
  draw_small_caps(p, left + 2.0f, t2 + 5.5f, Align2::left_centre(), "ENVELOPE", tml::kDim);
  // The row keeps the width of five columns in both modes, so what stands to its right does not
  // move when RELEASE appears; four knobs are spread and centred in the same space.
  pad_knob_row(editor, ui, state, {left, t2 + 14.0f + grid.offset, left + 5.0f * c}, d, track, note,
               std::span(kEnvelope).first(gated ? 5 : 4), tml::kAccent);
  tpc_rule(p, {left + 5.0f * c + 9.0f, t2 + 2.0f}, {left + 5.0f * c + 9.0f, t2 + r - 6.0f});
  const float px = left + 5.0f * c + 18.0f;
  draw_small_caps(p, px - 6.0f, t2 + 5.5f, Align2::left_centre(), "PLAYS", tml::kDim);
  // The space right of the envelope, at most 420 wide, is split into two halves with a gap of 8:
  // the mode choice on the left and the three toggles on the right. At the limit a half is 206
  // wide.
  const float g = (std::min(right - px, 420.0f) - 8.0f) * 0.5f;
  if (g > 0.0f) {
    if (const auto k = segmented_row(ui, {px, t2 + 16.0f, px + g, t2 + 38.0f}, ui.make_id("tm_mode", note), kPlays,
                                     gated ? 1 : 0, tml::kAccent)) {
      send_pad_set(editor, track, note, kTpcGated, static_cast<double>(*k), std::nullopt);
    }
    const float tw = (g - 12.0f) / 3.0f;
    if (tw > 0.0f) {
      struct Toggle {
        std::size_t control;
        std::string_view label;
        Rgba accent;
      };
      const Toggle toggles[] = {{kTpcReverse, "Rev", tml::kAccent},
                                {kTpcMute, "Mute", tml::kMuteAccent},
                                {kTpcSolo, "Solo", Rgba::hex(0xd9b83c)}};
      float tx = px + g + 8.0f;
      for (const Toggle& t : toggles) {
        pad_toggle(editor, ui, state, {tx, t2 + 16.0f, tx + tw, t2 + 38.0f}, track, note, t.control, t.label, t.accent);
        tx += tw + 6.0f;
      }
    }
    label_at(p, px, t2 + 58.0f, Align2::left_centre(), "CHOKE GROUP", tml::kDim);
    const Rect chooser{px + 86.0f, t2 + 48.0f, px + 1.4f * g, t2 + 68.0f};
    if (chooser.width() > 0.0f) {
      thread_local std::vector<std::string> labels;  // kept: filled in place, no allocation once sized
      choke_choice_labels_into(labels, pad);
      std::array<std::string_view, 10> items{};
      // These views point into labels, so they hold only until the list is next filled.
      for (std::size_t i = 0; i < items.size(); ++i) items[i] = labels[i];
      if (const auto k = dropdown_select(ui, chooser, ui.make_id("tm_choke", note), items,
                                         choke_choice_index(v[kTpcChoke]))) {
        // The reverse of choke_choice_index: entry 0 sends -1 for the kit, entry 1 sends 0 for
        // none, and entry 5 sends group 4.
        send_pad_set(editor, track, note, kTpcChoke, static_cast<double>(*k) - 1.0, std::nullopt);
      }
    }
  }
  tpc_rule(p, {left, t2 + r}, {right, t2 + r});
  pad_dynamics_row(editor, ui, state, grid, track, note, v);
}

}  // namespace brovane
