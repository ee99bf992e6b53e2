/*
 * Turns a State into JSON text and back, stores single user edits in it, and lays those edits over
 * a set of control values. Reading goes through StateText, because JSON object keys are text while
 * pads are keyed by number. Both setters use store_value and then drop a pad or microphone left
 * with no edits, so a State whose edits were all taken back this way can equal the default one
 * again and be written as no text.
 */
#include "engine/devices/thrumel/state/state.hpp"

#include <algorithm>
#include <cmath>
#include <span>

#include "engine/json/writer.hpp"

namespace brovane::thrumel {
namespace state_detail {

// The text form, with the pad notes as the texts they are written as.
struct StateText {
  std::optional<std::string> kit;
  std::optional<std::string> kit_id;
  NestedValueMap pads;
  NestedValueMap mics;
  std::vector<Assign> samples;
  std::optional<std::string> mix;
  bool raw = false;
};

// Built on the first call, which C++ guards against races for a local static, and not destroyed at
// exit, so other static destructors can still use it.
const json::Record<StateText>& state_shape() {
  static const auto& shape = *new json::Record<StateText>(json::Record<StateText>("State")
                                                               .optional("kit", &StateText::kit)
                                                               .optional("kit_id", &StateText::kit_id)
                                                               .optional("pads", &StateText::pads)
                                                               .optional("mics", &StateText::mics)
                                                               .optional("samples", &StateText::samples)
                                                               .optional("mix", &StateText::mix)
                                                               .optional("raw", &StateText::raw));
  return shape;
}

// "0" to "255" with no sign and no leading zero.
std::optional<std::uint8_t> note_key(std::string_view key) {
  // A lone "0" passes but "036" and "+36" do not, so two spellings cannot land on the same pad.
  if (key.empty() || key.front() == '+' || (key.size() > 1 && key.front() == '0')) return std::nullopt;
  return byte_number(key);
}

double round_half_away(double v) { return std::round(v); }

// Limiting and rounding come before the comparison with `base`, so the value as it would be stored
// decides. For a stepped control from 0 to 10 with base 3, 3.4 becomes 3 and erases the edit,
// while 12 is kept as 10. Callers must keep NaN out, as it would be stored.
void store_value(std::map<std::string, double>& edits, const ParamSpec& row, double value, double base) {
  double v = std::clamp(value, row.min, row.max);
  if (is_stepped_unit(row.unit)) v = round_half_away(v);
  if (std::fabs(v - base) < 1e-9) {
    edits.erase(std::string(row.id));
  } else {
    edits.insert_or_assign(std::string(row.id), v);
  }
}

// Works on its own copy of `values`. Row i describes values[i], so `rows` needs at least N
// entries; an edit whose id matches no row changes nothing.
template <std::size_t N>
std::array<double, N> laid_over(std::array<double, N> values, const ValueMap& edits,
                                std::span<const ParamSpec> rows) {
  for (const auto& [key, v] : edits) {
    for (std::size_t i = 0; i < N; ++i) {
      if (rows[i].id == key) values[i] = v;
    }
  }
  return values;
}

void write_value_map(json::Writer& w, const ValueMap& m) {
  w.begin_object();
  for (const auto& [k, v] : m) {
    w.key(k);
    w.f64(v);
  }
  w.end_object();
}

}  // namespace state_detail

State thrumel_state_from_json(std::optional<std::string_view> text) {
  if (!text) return State{};
  json::Options options;
  options.max_bytes = kMaxStateBytes;
  json::Result<state_detail::StateText> read = json::read(*text, state_detail::state_shape(), options);
  if (!read) return State{};
  State s;
  for (auto& [key, edits] : read->pads) {
    const auto note = state_detail::note_key(key);
    // One bad pad key discards the whole text, including pads already moved over.
    if (!note) return State{};
    s.pads.insert_or_assign(*note, std::move(edits));
  }
  s.kit = std::move(read->kit);
  s.kit_id = std::move(read->kit_id);
  s.mics = std::move(read->mics);
  s.samples = std::move(read->samples);
  s.mix = std::move(read->mix);
  s.raw = read->raw;
  return s;
}

std::optional<std::string> thrumel_state_to_json(const State& s) {
  // The reader turns absent text back into State{}, so nothing is lost here.
  if (s == State{}) return std::nullopt;
  json::Writer w(json::Style::compact);
  w.begin_object();
  w.key("kit");
  json::shape_of<std::optional<std::string>>().write(w, s.kit);
  w.key("kit_id");
  json::shape_of<std::optional<std::string>>().write(w, s.kit_id);
  w.key("pads");
  w.begin_object();
  for (const auto& [note, edits] : s.pads) {
    w.key(std::to_string(note));
    state_detail::write_value_map(w, edits);
  }
  w.end_object();
  w.key("mics");
  w.begin_object();
  for (const auto& [mic, edits] : s.mics) {
    w.key(mic);
    state_detail::write_value_map(w, edits);
  }
  w.end_object();
  w.key("samples");
  w.begin_array();
  for (const Assign& a : s.samples) write_assign(w, a);
  w.end_array();
  if (s.mix) {
    w.key("mix");
    w.string(*s.mix);
  }
  if (s.raw) {
    w.key("raw");
    w.boolean(true);
  }
  w.end_object();
  if (!w.ok()) return std::nullopt;
  return w.take();
}

void set_pad_value(State& s, std::uint8_t note, std::size_t index, double value, double base) {
  // Must come before the lookup below, since operator[] would leave an empty pad entry behind for
  // a refused value.
  if (index >= kPadControlCount || !std::isfinite(value)) return;
  auto& edits = s.pads[note];
  state_detail::store_value(edits, PAD_CONTROLS[index], value, base);
  if (edits.empty()) s.pads.erase(note);
}

void set_mic_value(State& s, std::string_view mic, std::size_t index, double value, double base) {
  if (index >= kMicControlCount || !std::isfinite(value)) return;
  const std::string name(mic);
  auto& edits = s.mics[name];
  state_detail::store_value(edits, MIC_CONTROLS[index], value, base);
  // Also removes the entry operator[] just made when an unedited microphone is set to its base.
  // `edits` dangles after this.
  if (edits.empty()) s.mics.erase(name);
}

PadValues apply_state_pad_edits(const PadValues& values, const State& s, std::uint8_t note) {
  const auto it = s.pads.find(note);
  if (it == s.pads.end()) return values;
  return state_detail::laid_over(values, it->second, PAD_CONTROLS);
}

MicValues apply_state_mic_edits(const MicValues& values, const State& s, std::string_view mic) {
  const auto it = s.mics.find(std::string(mic));
  if (it == s.mics.end()) return values;
  return state_detail::laid_over(values, it->second, MIC_CONTROLS);
}

}  // namespace brovane::thrumel
