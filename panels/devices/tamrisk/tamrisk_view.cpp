/*
 * Turns parameters, state text and the processor's meter values into what the chord panel draws,
 * and supplies the drawing and input helpers its views share. A snapshot is hashed first, and the
 * costly chord map is rebuilt when that hash differs from the stored one. Meter values are
 * unpacked separately into note, key and slot flags. Mouse auditions keep their state in
 * TamriskPanelState: widgets report through key_audition during the frame, and
 * release_unclaimed_audition must run after them to end a hold whose widget was not drawn.
 */
#include "panels/devices/tamrisk/tamrisk_view.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cctype>
#include <cstring>

#include <nlohmann/json.hpp>

#include "engine/devices/tamrisk/library/chord_map.hpp"
#include "engine/devices/tamrisk/library/tamrisk_state.hpp"
#include "engine/devices/tamrisk/readers.hpp"
#include "engine/devices/tamrisk/theory/notes.hpp"
#include "engine/dsp/tap.hpp"
#include "engine/numeric.hpp"
#include "panels/kit/text.hpp"

namespace brovane {

namespace {

constexpr std::uint64_t kViewFnvOffset = 0xcbf29ce484222325ull;
constexpr std::uint64_t kViewFnvPrime = 0x100000001b3ull;

// The running hash is passed in and out through h, so several calls give the same result as one
// call over the joined bytes.
void view_hash_bytes(std::uint64_t& h, const void* data, std::size_t n) {
  const auto* b = static_cast<const unsigned char*>(data);
  for (std::size_t i = 0; i < n; ++i) {
    h ^= b[i];
    h *= kViewFnvPrime;
  }
}

double view_param(const PanelSnapshot& snapshot, std::string_view id, double absent) {
  const auto it = snapshot.params.find(id);
  return it == snapshot.params.end() ? absent : it->second;
}

// A velocity goes out with the start of a chord; the stop carries just track, slot and the off
// flag.
void view_send_audition(EditorSurface& editor, std::string_view track, std::uint8_t slot, bool on) {
  nlohmann::json args = nlohmann::json::object();
  args["track"] = std::string(track);
  args["slot"] = slot;
  args["on"] = on;
  if (on) args["velocity"] = 100;
  editor.run_command("tamrisk_audition", args);
}

}  // namespace

bool LiveFlags::any_sounding() const {
  return std::any_of(sounding.begin(), sounding.end(), [](bool b) { return b; });
}

std::uint64_t snapshot_hash(const PanelSnapshot& snapshot) {
  std::uint64_t h = kViewFnvOffset;
  for (const auto& [id, value] : snapshot.params) {
    view_hash_bytes(h, id.data(), id.size());
    // The zero byte marks where an id ends, so its last characters can't run together with the
    // value bytes that follow.
    const unsigned char sep = 0;
    view_hash_bytes(h, &sep, 1);
    // -0 and 0 are one value; every NaN is one value.
    const double v = std::isnan(value) ? std::numeric_limits<double>::quiet_NaN() : value == 0.0 ? 0.0 : value;
    const std::uint64_t bits = std::bit_cast<std::uint64_t>(v);
    view_hash_bytes(h, &bits, sizeof bits);
  }
  // Hashing the presence flag keeps a missing state text apart from an empty one, which would
  // otherwise add no bytes in either case.
  const unsigned char has_text = snapshot.state_text ? 1 : 0;
  view_hash_bytes(h, &has_text, 1);
  if (snapshot.state_text) view_hash_bytes(h, snapshot.state_text->data(), snapshot.state_text->size());
  return h;
}

bool refresh_set_view(SetView& view, const PanelSnapshot& snapshot) {
  const std::uint64_t hash = snapshot_hash(snapshot);
  // The row check makes a fresh view build even if the snapshot happened to hash to 0, the value a
  // new SetView starts with.
  if (hash == view.hash && !view.rows.empty()) return false;
  const tamrisk::TamriskState state = tamrisk::read_tamrisk_state(snapshot.state_text);
  const tamrisk::ChordMap map = tamrisk::build_chord_map(snapshot.params, state);
  const double base = view_param(snapshot, "base_note", 48.0);
  // The clamp comes before the narrowing to a byte: a base note of 300 becomes 255, where a bare
  // cast would wrap it to 44.
  const auto base_note =
      static_cast<std::uint8_t>(std::clamp<std::int64_t>(saturating_cast<std::int64_t>(round_half_away(base)), 0, 255));
  const bool pads = view_param(snapshot, "layout", 0.0) > 0.5;
  tamrisk::Voicing previous;
  view.rows = tamrisk::chord_map_rows(map, previous, base_note, pads);
  view.base_note = base_note;
  view.layout_pads = pads;
  // Without a set the texts are cleared, so those of the set shown before don't linger beside the
  // new rows.
  if (map.set != nullptr) {
    view.name = map.set->name;
    view.genre = map.set->genre;
    view.about = map.set->about;
    // Moods are appended below, so the old string has to be emptied first.
    view.moods.clear();
    for (std::size_t i = 0; i < map.set->moods.size(); ++i) {
      if (i > 0) view.moods += " \u00b7 ";
      view.moods += map.set->moods[i];
    }
  } else {
    view.name.clear();
    view.genre.clear();
    view.about.clear();
    view.moods.clear();
  }
  view.slug = tamrisk::name_slug(view.name);
  view.scale = map.key.scale;
  view.tonic_pc = static_cast<std::uint8_t>(map.key.tonic.pitch_class());
  // Stored last, once rows and texts match it; an exception on the way here leaves the old hash,
  // and the next call tries again.
  view.hash = hash;
  return true;
}

std::uint32_t live_unsigned(float value) {
  if (!(value > 0.0f)) return 0;  // negative and NaN
  // 4294967296 is 2^32. Converting a float at or above it to 32 bits is undefined in C++, so such
  // values saturate.
  if (value >= 4294967296.0f) return 0xffffffffu;
  return static_cast<std::uint32_t>(value);
}

// Values 0 to 7 hold the sounding notes and 13 to 20 the keys, sixteen flags each. Note 60 is 3 *
// 16 + 12, so it is bit 12 of value 3, and its key is bit 12 of value 16. A short array leaves the
// remaining flags off.
LiveFlags decode_live_values(const float* values, std::size_t count) {
  const auto at = [&](std::size_t i) { return i < count ? live_unsigned(values[i]) : 0u; };
  LiveFlags f;
  for (std::size_t k = 0; k < 8; ++k) {
    const std::uint32_t notes = at(k);
    const std::uint32_t keys = at(13 + k);
    for (std::size_t j = 0; j < 16; ++j) {
      f.sounding[16 * k + j] = (notes >> j) & 1u;
      f.keys[16 * k + j] = (keys >> j) & 1u;
    }
  }
  // Slots come twelve to a value: slot 13 is bit 1 of value 9. The masks drop higher bits, which
  // would otherwise spill from value 8 into the upper twelve slots.
  const std::uint32_t slots = (at(8) & 0xfffu) | ((at(9) & 0xfffu) << 12);
  for (std::size_t j = 0; j < kTamriskSlots; ++j) f.slots[j] = (slots >> j) & 1u;
  return f;
}

LiveFlags decode_live_values(const MeterTap& tap) {
  std::array<float, 21> values{};
  for (std::size_t i = 0; i < values.size(); ++i) values[i] = tap.level(i);
  return decode_live_values(values.data(), values.size());
}

Rect section_card(Painter& p, const Rect& r, std::string_view title, Rgba accent) {
  if (r.width() > 0.0f && r.height() > 0.0f) {
    p.rect_filled(r, 5.0f, tmk::kCard);
    p.rect_stroke(r, 5.0f, Stroke{1.0f, tmk::kOutline}, StrokeAlign::Inside);
    if (!title.empty() && r.width() > 20.0f && r.height() > 17.0f) {
      p.rect_filled({r.left + 9.0f, r.top + 8.0f, r.left + 12.0f, r.top + 17.0f}, 1.0f, accent);
      label_at(p, r.left + 17.0f, r.top + 12.5f, Align2::left_centre(), title, tmk::kSecondary);
    }
  }
  // The content area is returned even when nothing was painted. A card of 0, 0, 200, 100 gives 8,
  // 24, 192, 94; one less than 30 high gives a bottom above its top, so callers must check the
  // size.
  return {r.left + 8.0f, r.top + 24.0f, r.right - 8.0f, r.bottom - 6.0f};
}

Rect tmk_label(Painter& p, float x, float y, Align2 align, std::string_view text, float size, Rgba colour) {
  TextRun run;
  run.text = text;
  run.size = size;
  run.colour = colour;
  return p.text({x, y}, align, run);
}

void label_fit(Painter& p, float x, float y, Align2 align, std::string_view text, float start_size,
               float min_size, float max_width, Rgba colour) {
  if (text.empty() || !(max_width > 1.0f) || p.fonts() == nullptr) return;
  TextRun run;
  run.text = text;
  run.colour = colour;
  run.size = start_size;
  // Laid out once per size tried; the last layout is the one painted when it fits.
  Galley g = layout_text(*p.fonts(), run);
  // Shrinks in half-point steps: from 12 with a minimum of 10 it tries 12, 11.5, 11, 10.5 and 10,
  // stopping at the first that fits.
  while (run.size > min_size && g.size.x > max_width) {
    run.size -= 0.5f;
    g = layout_text(*p.fonts(), run);
  }
  if (g.size.x <= max_width) {
    p.galley(anchor_block({x, y}, align, g.size), g, colour);
    return;
  }
  // Eliding needs a box instead of an anchor point. With x at 100 and a width of 60, end alignment
  // gives 40 to 100 and centre alignment 70 to 130.
  const float left = align.h == Align::Start ? x : align.h == Align::End ? x - max_width : x - max_width / 2.0f;
  const float h = 4.0f + run.size;
  label_elided(p, {left, y - h / 2.0f, left + max_width, y + h / 2.0f}, text, run.size, colour);
}

std::string note_label(int note) {
  // A negative note is read as 0, because its remainder would be negative and turn into a huge
  // index into the name table.
  const int n = std::max(note, 0);
  std::string out(tamrisk::PITCH_CLASS_NAMES[static_cast<std::size_t>(n % 12)]);
  out += std::to_string(n / 12 - 1);
  return out;
}

Response filter_chip(Ui& ui, const Rect& r, WidgetId id, std::string_view text, bool selected, Rgba selected_fill) {
  const Response resp = ui.interact(r, id, Sense::clicks());
  Painter& p = ui.painter();
  p.rect_filled(r, 8.0f, selected ? selected_fill : resp.hovered ? tmk::kHovered : tmk::kControl);
  tmk_label(p, r.center().x, r.center().y, Align2::centre_centre(), text, 10.0f, selected ? tmk::kText : tmk::kSecondary);
  return resp;
}

float filter_chip_width(Painter& p, std::string_view text) { return measure_text(p, text, 10.0f) + 14.0f; }

void scroll_list(Ui& ui, const Rect& area, float content, float& scroll) {
  // The wheel is applied before the limits, so a list that got shorter is pulled back in the same
  // frame. Content of 500 in an area 200 high allows 0 to 300, and a NaN or infinite offset
  // restarts at 0.
  if (const auto ptr = ui.pointer(); ptr && area.contains(*ptr)) scroll -= ui.scroll_delta();
  const float most = std::max(0.0f, content - area.height());
  scroll = std::isfinite(scroll) ? std::clamp(scroll, 0.0f, most) : 0.0f;
}

bool has_words(std::string_view text) {
  // The cast matters for UTF-8 text: std::isspace is undefined for negative char values other than
  // EOF.
  return std::any_of(text.begin(), text.end(), [](char c) { return !std::isspace(static_cast<unsigned char>(c)); });
}

// Called for a widget in each frame it is drawn. The first pressed frame sends the start, later
// ones merely claim the hold, and the first frame without the press sends the stop.
void key_audition(EditorSurface& editor, const Response& response, std::string_view track,
                  TamriskPanelState& state, std::uint8_t slot) {
  if (response.pressed && response.press_origin) {
    if (state.held && state.held->widget == response.id) {
      state.held_claimed = true;
      return;
    }
    // A press on another widget takes over: the old slot is stopped before the new one starts, so
    // one audition at most is held.
    if (state.held) {
      const std::uint8_t old = state.held->slot;
      state.held.reset();
      view_send_audition(editor, track, old, false);
    }
    state.held = HeldAudition{slot, response.id};
    state.held_claimed = true;
    view_send_audition(editor, track, slot, true);
    return;
  }
  if (state.held && state.held->widget == response.id) {
    const std::uint8_t old = state.held->slot;
    state.held.reset();
    view_send_audition(editor, track, old, false);
  }
}

void release_unclaimed_audition(EditorSurface& editor, std::string_view track, TamriskPanelState& state) {
  if (state.held && !state.held_claimed) release_held_audition(editor, track, state);
  // Cleared for the next frame, in which the held widget has to claim again. Running this before
  // the widgets would release a hold that is still pressed.
  state.held_claimed = false;
}

void release_held_audition(EditorSurface& editor, std::string_view track, TamriskPanelState& state) {
  if (!state.held) return;
  const std::uint8_t old = state.held->slot;
  // Emptying the hold makes a second call do nothing, so the stop is sent once.
  state.held.reset();
  view_send_audition(editor, track, old, false);
}

}  // namespace brovane
