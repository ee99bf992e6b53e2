/*
 * Turns a parameter map into readable text and a JSON reply. Values are read with `patch_value`,
 * formatted by the param_text helpers and appended to one string that the section writers take by
 * reference. `describe_patch` first collects the used modulation rows, because that list decides
 * which of envelopes 2 to 4, the LFOs and the macros get text, and it also feeds the mods line and
 * the JSON records. Effect units go by row name instead of row number, through a small table of
 * patterns. The smaller public functions reuse the same pieces, so their wording matches the
 * summary.
 */
#include "engine/devices/zarv/library/patch_description.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "engine/devices/zarv/library/param_text.hpp"
#include "engine/numeric.hpp"

namespace brovane::zarv {
namespace {

// Global rows by position.
constexpr std::size_t kLevelRow = 0, kVoicesRow = 1, kModeRow = 2, kGlideRow = 3, kGlideLegatoRow = 4,
                      kPitchRow = 6, kVelocityAmpRow = 8, kRoutingRow = 9, kBalanceRow = 10, kMacroRow = 11;
// First row of each block, which is its on switch. Offsets in `describe_patch` count from here:
// sub uses up to +5 (row 78), just before noise starts at 79.
constexpr std::size_t kSubFirstRow = 73, kNoiseFirstRow = 79;
// A position in the modulation source list, not a parameter row: macro m (0..3) is source 15 + m,
// while its value sits in row `kMacroRow` + m.
constexpr std::size_t kFirstMacroSource = 15;

// Indexed by the stored mode. `describe_patch` compares against the text "poly" to decide on the
// voice count, so a new spelling must change there too.
constexpr std::array<std::string_view, 3> kModeNames = {"poly", "mono", "legato"};

// Writes the summary into one growing buffer.
struct Summary {
  // Borrowed, not copied: the map must outlive the summary.
  const ParamMap& patch;
  std::string text;

  double v(std::size_t row) const { return patch_value(patch, row); }
  // Returns the summary, as its siblings do, so that calls chain and the text comes out in call
  // order.
  Summary& lit(std::string_view s) {
    text += s;
    return *this;
  }
  Summary& value_text(std::size_t row) {
    append_param_value(text, row, v(row));
    return *this;
  }
  // A bare number without the row's unit, unlike `value_text`: 12.34 gives "12.3" and 0.12345
  // gives "0.123".
  Summary& rounded(std::size_t row) {
    append_plain_number(text, display_rounded(v(row)));
    return *this;
  }
  Summary& signed_plain(double x) {
    // Tests the sign bit rather than x >= 0, because the plain number of negative zero already
    // starts with a minus and would otherwise read "+-0".
    if (!std::signbit(x)) text += '+';
    append_plain_number(text, x);
    return *this;
  }
  // Casting a double outside the int64 range directly would be undefined behaviour, hence the
  // saturating conversion.
  Summary& integer(double x) { return lit(std::to_string(saturating_cast<std::int64_t>(x))); }
  Summary& number(std::size_t n) { return lit(std::to_string(n)); }
  void end_line() { text += '\n'; }
};

// The choices of the first slot's row name the sources of all slots, and the via entries too. An
// index past the list gives "?" instead of reading beyond it.
std::string_view source_name(std::size_t index) {
  const auto names = enum_choices(kModSlotFirstRow);
  return names && index < names->size() ? (*names)[index] : std::string_view("?");
}

// A source named only as via counts as used, so it still gets its line in the summary.
bool source_used(const std::vector<ActiveModRow>& rows, std::size_t source) {
  return std::any_of(rows.begin(), rows.end(), [&](const ActiveModRow& r) { return r.source == source || r.via == source; });
}

// `env` counts from 1; 0 would wrap the unsigned subtraction. Hold is the second row of the block
// but is written last, and only when above zero. No line end is added, because the caller appends
// the velocity figure to envelope 1.
void envelope_text(Summary& s, std::size_t env) {
  const std::size_t b = kEnvFirstRow + (env - 1) * kEnvRowCount;
  s.lit("A ").value_text(b).lit(" D ").value_text(b + 2).lit(" S ").rounded(b + 3).lit(" R ").value_text(b + 4);
  if (s.v(b + 1) > 0) s.lit(" hold ").value_text(b + 1);
}

// `n` counts from 1. An oscillator that is off writes nothing, not even an empty line; optional
// parts are left out while they hold their neutral value.
void oscillator_line(Summary& s, std::size_t n) {
  const std::size_t b = kOscFirstRow + (n - 1) * kOscRowCount;
  if (!(s.v(b) > 0.5)) return;
  s.lit("osc").number(n).lit(": ").value_text(b + 1).lit(" pos ").rounded(b + 2);
  if (s.v(b + 3) != 0) s.lit(", ").signed_plain(s.v(b + 3)).lit(" oct");
  if (s.v(b + 4) != 0) s.lit(", ").signed_plain(s.v(b + 4)).lit(" st");
  if (s.v(b + 5) != 0) s.lit(", ").signed_plain(s.v(b + 5)).lit(" ct");
  if (s.v(b + 10) > 1) {
    s.lit(", unison ").integer(s.v(b + 10)).lit(" detune ").rounded(b + 11).lit(" blend ").rounded(b + 12);
    s.lit(" width ").rounded(b + 13);
  }
  if (s.v(b + 14) > 0) {
    s.lit(", warp ").value_text(b + 14).lit(" ").rounded(b + 15);
    // Rounded before comparing, so a stored 5.6 counts as warp 6. Only warps 6 and 7 name the
    // choice in row b + 16.
    const double warp = round_half_away(s.v(b + 14));
    if (warp == 6 || warp == 7) s.lit(" from ").value_text(b + 16);
  }
  s.lit(", level ").rounded(b + 6);
  if (s.v(b + 7) != 0) s.lit(", pan ").rounded(b + 7);
  if (s.v(b + 9) < 0.5) s.lit(", fixed phase");
  s.lit(" -> ").value_text(b + 17);
  s.end_line();
}

void filter_line(Summary& s, std::size_t n) {
  const std::size_t b = kFilterFirstRow + (n - 1) * kFilterRowCount;
  if (!(s.v(b) > 0.5)) return;
  s.lit("filter").number(n).lit(": ").value_text(b + 1).lit(" ").value_text(b + 2).lit(" res ").rounded(b + 3);
  if (s.v(b + 4) > 0) s.lit(" drive ").rounded(b + 4);
  if (s.v(b + 5) != 0) s.lit(" keytrack ").rounded(b + 5);
  // Types from 8 up show morph even at zero; lower types show it only when it is set. Type 8 with
  // morph 0 prints " morph 0", type 3 prints nothing.
  if (s.v(b + 1) >= 8 || s.v(b + 6) != 0) s.lit(" morph ").rounded(b + 6);
  if (s.v(b + 7) < 1) s.lit(" mix ").rounded(b + 7);
  s.end_line();
}

// There is no on switch to test here; the caller leaves out LFOs that no modulation row uses.
void lfo_line(Summary& s, std::size_t n) {
  const std::size_t b = kLfoFirstRow + (n - 1) * kLfoRowCount;
  // A value above zero in row b + 2 takes the place of the one in row b + 1, so just one of them
  // is printed.
  s.lit("lfo").number(n).lit(": ").value_text(b).lit(" ").value_text(s.v(b + 2) > 0 ? b + 2 : b + 1);
  if (s.v(b + 3) <= 0.5) s.lit(" free");
  if (s.v(b + 4) > 0.5) s.lit(" per-voice");
  if (s.v(b + 6) > 0) s.lit(" fade-in ").value_text(b + 6);
  // Shape 7 alone lists its steps, starting at row b + 9: a stored count of 4 prints rows b + 9 to
  // b + 12, and a count of 1 still prints two.
  if (round_half_away(s.v(b)) == 7) {
    // Only steps 2..16 exist, whatever the stored count says.
    const std::int64_t k = std::clamp<std::int64_t>(saturating_cast<std::int64_t>(s.v(b + 8)), 2, 16);
    s.lit(" [");
    for (std::int64_t i = 0; i < k; ++i) {
      if (i) s.lit(" ");
      s.rounded(b + 9 + static_cast<std::size_t>(i));
    }
    s.lit("]");
  }
  s.end_line();
}

// Writes the full row id, where the macro text uses short labels. A via of 0 stands for none.
void mod_row_text(Summary& s, const ActiveModRow& r) {
  s.lit(source_name(r.source)).lit(" -> ").lit(param_rows()[r.dst_row].id).lit(" ");
  s.lit(format_mod_depth(r.dst_row, r.amount));
  if (r.via != 0) s.lit(" via ").lit(source_name(r.via));
}

// `m` counts from 0 but the text counts from 1: m = 0 reads row 11 and prints "macro1". The
// targets come from the collected rows, so the slots are not scanned again.
void macro_item(std::string& out, const ParamMap& patch, const std::vector<ActiveModRow>& used, std::size_t m) {
  out += "macro";
  out += std::to_string(m + 1);
  out += " = ";
  append_plain_number(out, display_rounded(patch_value(patch, kMacroRow + m)));
  out += " (";
  out += macro_label_of(used, m);
  out += ')';
}

// Entries left out of an initializer are empty views, and the first empty row name ends the
// pattern. A piece with no row after it would therefore not be printed.
struct UnitText {
  std::string_view unit;
  // Literal pieces and row names, alternating: pieces[0], row 0, pieces[1], row 1 ...
  std::array<std::string_view, 7> pieces;
  std::array<std::string_view, 6> rows;
};

// Units whose line is a fixed pattern of value texts (comp and delay are written by hand).
constexpr UnitText kUnitTexts[] = {
    {"dist", {"dist ", " ", " mix "}, {"fx_dist_type", "fx_dist_drive_db", "fx_dist_mix"}},
    {"filter", {"filter ", " ", " res "}, {"fx_filter_type", "fx_filter_cutoff", "fx_filter_res"}},
    {"chorus", {"chorus ", " depth ", " mix "}, {"fx_chorus_rate_hz", "fx_chorus_depth_ms", "fx_chorus_mix"}},
    {"phaser", {"phaser ", " mix "}, {"fx_phaser_rate_hz", "fx_phaser_mix"}},
    {"flanger", {"flanger ", " fb ", " mix "}, {"fx_flanger_rate_hz", "fx_flanger_feedback", "fx_flanger_mix"}},
    {"eq",
     {"eq low ", " @ ", ", mid ", " @ ", ", high ", " @ "},
     {"fx_eq_low_db", "fx_eq_low_hz", "fx_eq_mid_db", "fx_eq_mid_hz", "fx_eq_high_db", "fx_eq_high_hz"}},
    {"reverb", {"reverb size ", " mix "}, {"fx_reverb_size", "fx_reverb_mix"}},
    {"shimmer", {"shimmer decay ", " ", " mix "}, {"fx_shimmer_decay_s", "fx_shimmer_pitch", "fx_shimmer_mix"}},
    {"dimension",
     {"dimension amount ", " rate ", " mix "},
     {"fx_dimension_amount", "fx_dimension_rate_hz", "fx_dimension_mix"}},
    {"shifter",
     {"shifter ", " ", " fb ", " mix "},
     {"fx_shifter_mode", "fx_shifter_hz", "fx_shifter_feedback", "fx_shifter_mix"}},
    {"resonator",
     {"resonator ", " tune ", " decay ", " mix "},
     {"fx_resonator_chord", "fx_resonator_tune", "fx_resonator_decay", "fx_resonator_mix"}},
    {"gate", {"gate ", " ", " depth "}, {"fx_gate_rate", "fx_gate_pattern", "fx_gate_depth"}},
    {"tape", {"tape stop "}, {"fx_tape_stop"}},
    {"wah",
     {"wah ", " ", " ", " range ", " mix "},
     {"fx_wah_type", "fx_wah_direction", "fx_wah_low_hz", "fx_wah_range", "fx_wah_mix"}},
    {"pump", {"pump ", " ", " depth "}, {"fx_pump_rate", "fx_pump_shape", "fx_pump_depth"}},
};

// An unknown name adds nothing, so a misspelt name in the table shows up only as a gap between two
// pieces.
void append_value_text(std::string& out, const ParamMap& patch, std::string_view name) {
  const std::optional<std::size_t> row = param_index(name);
  if (row) append_param_value(out, *row, patch_value(patch, *row));
}

double named_value(const ParamMap& patch, std::string_view name) {
  const std::optional<std::size_t> row = param_index(name);
  return row ? patch_value(patch, *row) : 0.0;
}

// Indexes `FX_UNITS` without a check, so `unit` must be in range. The on switch is not looked at;
// that is left to the caller.
void append_fx_summary(std::string& out, const ParamMap& patch, std::size_t unit) {
  const std::string_view word = FX_UNITS[unit];
  if (word == "comp") {
    if (named_value(patch, "fx_comp_mode") > 0.5) {
      out += "multiband comp amount ";
      append_value_text(out, patch, "fx_comp_amount");
      out += " mix ";
      append_value_text(out, patch, "fx_comp_mix");
    } else {
      out += "comp ";
      append_value_text(out, patch, "fx_comp_threshold_db");
      out += ' ';
      append_value_text(out, patch, "fx_comp_ratio");
      out += ":1";
    }
    return;
  }
  if (word == "delay") {
    out += "delay ";
    // A sync choice above zero replaces the time in milliseconds, because only one of the two is
    // shown.
    append_value_text(out, patch, named_value(patch, "fx_delay_sync") > 0 ? "fx_delay_sync" : "fx_delay_time_ms");
    out += " fb ";
    append_value_text(out, patch, "fx_delay_feedback");
    if (named_value(patch, "fx_delay_ping_pong") > 0.5) out += " ping-pong";
    out += " mix ";
    append_value_text(out, patch, "fx_delay_mix");
    return;
  }
  for (const UnitText& t : kUnitTexts) {
    if (t.unit != word) continue;
    // For reverb this writes "reverb size ", the size, " mix " and the mix, then stops at the
    // empty third name. Eq fills all six rows, so there the size test ends the loop.
    for (std::size_t i = 0; i < t.rows.size() && !t.rows[i].empty(); ++i) {
      out += t.pieces[i];
      append_value_text(out, patch, t.rows[i]);
    }
    return;
  }
}

}  // namespace

// Unused slots leave no gap, so a position in the result is not a slot number; use the `slot`
// field for that.
std::vector<ActiveModRow> collect_mod_rows(const ParamMap& patch) {
  std::vector<ActiveModRow> rows;
  for (std::size_t slot = 0; slot < kModSlotCount; ++slot) {
    if (auto r = active_mod_row(patch, slot)) rows.push_back(*r);
  }
  return rows;
}

// An out-of-range unit gives an empty string.
std::string fx_summary_line(const ParamMap& patch, std::size_t unit) {
  std::string out;
  if (unit < kFxUnitCount) append_fx_summary(out, patch, unit);
  return out;
}

// An LFO number outside 1..4 gives an empty list, and `count` is capped at 16. Unlike `lfo_line`,
// this neither checks the shape nor raises a small count to 2.
std::vector<std::string> lfo_step_texts(const ParamMap& patch, std::size_t lfo, std::size_t count) {
  std::vector<std::string> texts;
  if (lfo < 1 || lfo > 4) return texts;
  const std::size_t first = kLfoFirstRow + (lfo - 1) * kLfoRowCount + 9;
  for (std::size_t i = 0; i < count && i < 16; ++i) texts.push_back(display_round(patch_value(patch, first + i)));
  return texts;
}

// All used rows go to `macro_item`, not just those of the macro, since it picks out the targets
// itself.
std::vector<std::string> macro_lines(const ParamMap& patch) {
  const std::vector<ActiveModRow> rows = collect_mod_rows(patch);
  std::vector<std::string> lines;
  for (std::size_t m = 0; m < 4; ++m) {
    if (!source_used(rows, kFirstMacroSource + m)) continue;
    std::string line;
    macro_item(line, patch, rows, m);
    lines.push_back(std::move(line));
  }
  return lines;
}

nlohmann::json describe_patch(const ParamMap& patch, std::optional<std::string_view> preset) {
  const std::vector<ActiveModRow> used = collect_mod_rows(patch);
  Summary s{patch, {}};
  s.text.reserve(1024);

  // Header.
  if (preset) s.lit("\"").lit(*preset).lit("\": ");
  // A mode outside 0..2 prints "?" instead of indexing past the names, and then no voice count
  // follows.
  const std::int64_t mode = saturating_cast<std::int64_t>(s.v(kModeRow));
  const std::string_view mode_name = mode >= 0 && mode < 3 ? kModeNames[static_cast<std::size_t>(mode)] : "?";
  s.lit(mode_name);
  if (mode_name == "poly") s.lit(" ").integer(s.v(kVoicesRow)).lit(" voices");
  if (s.v(kGlideRow) > 0) {
    s.lit(", glide ").value_text(kGlideRow);
    if (s.v(kGlideLegatoRow) > 0.5) s.lit(" (legato only)");
  }
  s.lit(", level ").value_text(kLevelRow);
  if (s.v(kPitchRow) != 0) s.lit(", pitch ").value_text(kPitchRow);
  s.end_line();

  for (std::size_t n = 1; n <= 3; ++n) oscillator_line(s, n);
  if (s.v(kSubFirstRow) > 0.5) {
    s.lit("sub: ").value_text(kSubFirstRow + 1).lit(" ");
    append_plain_number(s.text, s.v(kSubFirstRow + 2));
    s.lit(" oct, level ").rounded(kSubFirstRow + 3).lit(" -> ").value_text(kSubFirstRow + 5).end_line();
  }
  if (s.v(kNoiseFirstRow) > 0.5) {
    s.lit("noise: ").value_text(kNoiseFirstRow + 1).lit(" level ").rounded(kNoiseFirstRow + 2);
    s.lit(" color ").rounded(kNoiseFirstRow + 5).lit(" -> ").value_text(kNoiseFirstRow + 6).end_line();
  }
  for (std::size_t n = 1; n <= 2; ++n) filter_line(s, n);
  // Routing and balance appear only when both filters are on. The second switch lies one filter
  // block after the first.
  if (s.v(kFilterFirstRow) > 0.5 && s.v(kFilterFirstRow + kFilterRowCount) > 0.5) {
    s.lit("filters: ").value_text(kRoutingRow).lit(", balance ").rounded(kBalanceRow).end_line();
  }
  s.lit("env1 (amp): ");
  envelope_text(s, 1);
  s.lit(", velocity->level ").rounded(kVelocityAmpRow).end_line();
  // Envelope n is source n, so the loop number serves directly. Envelope 1 is printed above
  // whether or not a row uses it.
  for (std::size_t n = 2; n <= 4; ++n) {
    if (!source_used(used, n)) continue;
    s.lit("env").number(n).lit(": ");
    envelope_text(s, n);
    s.end_line();
  }
  for (std::size_t n = 1; n <= 4; ++n) {
    // LFO n is source n + 4, which makes LFOs 1..4 sources 5..8.
    if (source_used(used, n + 4)) lfo_line(s, n);
  }
  if (!used.empty()) {
    s.lit("mods: ");
    for (std::size_t i = 0; i < used.size(); ++i) {
      if (i) s.lit("; ");
      mod_row_text(s, used[i]);
    }
    s.end_line();
  }
  // Picks the heading or the comma, and afterwards tells whether a line was begun that needs
  // ending.
  bool first_macro = true;
  for (std::size_t m = 0; m < 4; ++m) {
    if (!source_used(used, kFirstMacroSource + m)) continue;
    s.lit(first_macro ? "macros: " : ", ");
    first_macro = false;
    macro_item(s.text, patch, used, m);
  }
  if (!first_macro) s.end_line();
  s.lit("fx: ");
  bool any_unit = false;
  // Follows the chain order of the patch, so " > " reads in that order. This last line gets no
  // newline.
  for (std::uint8_t unit : fx_chain_order(patch)) {
    if (!fx_unit_enabled(patch, unit)) continue;
    if (any_unit) s.lit(" > ");
    any_unit = true;
    append_fx_summary(s.text, patch, unit);
  }
  if (!any_unit) s.lit("none");

  nlohmann::json mods = nlohmann::json::array();
  for (const ActiveModRow& r : used) {
    nlohmann::json record = nlohmann::json::object();
    const double amount = display_rounded(r.amount);
    // JSON has no form for infinity or NaN, so such an amount becomes null.
    record["amount"] = std::isfinite(amount) ? nlohmann::json(amount) : nlohmann::json(nullptr);
    record["from"] = source_name(r.source);
    record["slot"] = static_cast<std::uint64_t>(r.slot + 1);
    record["to"] = param_rows()[r.dst_row].id;
    // The key is absent when there is no via, whereas "preset" below is always present and may be
    // null.
    if (r.via != 0) record["via"] = source_name(r.via);
    mods.push_back(std::move(record));
  }
  nlohmann::json reply = nlohmann::json::object();
  // Each slot yields at most one row, so the unsigned subtraction cannot wrap.
  reply["free_mod_slots"] = static_cast<std::uint64_t>(kModSlotCount - used.size());
  reply["mods"] = std::move(mods);
  reply["preset"] = preset ? nlohmann::json(std::string(*preset)) : nlohmann::json(nullptr);
  // Moves the buffer out, so nothing may write to the summary after this.
  reply["summary"] = std::move(s.text);
  return reply;
}

}  // namespace brovane::zarv
