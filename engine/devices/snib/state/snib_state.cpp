/*
 * Turns the slicer's state into compact JSON and reads it back. The reader is driven by two record
 * shapes, the slice shape nested inside the state shape, while the writer spells out the same keys
 * by hand, so a new field has to be added to both sides. The lenient reader wraps the strict one
 * and replaces a refusal with an empty state.
 */
#include "engine/devices/snib/state/snib_state.hpp"

#include "engine/json/record.hpp"
#include "engine/json/writer.hpp"

namespace brovane::snib {
namespace {

// A saved project's state text is untrusted: texts beyond this are refused unread.
constexpr std::size_t kMaxSnibStateBytes = std::size_t{8} << 20;

const json::Record<Slice>& snib_slice_shape() {
  // Built on the first call and never deleted, so no destructor at program exit can take it from a
  // caller still reading.
  static const auto& shape = *new json::Record<Slice>(json::Record<Slice>("Slice")
                                                          .required("s", &Slice::s)
                                                          .required("e", &Slice::e)
                                                          .optional("pitch", &Slice::pitch)
                                                          .optional("gain_db", &Slice::gain_db)
                                                          .optional("tune", &Slice::tune)
                                                          .optional("rev", &Slice::rev)
                                                          .optional("name", &Slice::name));
  return shape;
}

const json::Record<State>& snib_state_shape() {
  static const auto& shape =
      *new json::Record<State>(json::Record<State>("State")
                                   .optional("source", &State::source)
                                   .optional("from", &State::from)
                                   .optional("how", &State::how)
                                   .optional("slices", &State::slices, json::list(json::ref(snib_slice_shape()))));
  return shape;
}

}  // namespace

std::string write_snib_state(const State& state) {
  json::Writer w(json::Style::compact);
  w.begin_object();
  w.key("source");
  if (state.source) {
    w.string(*state.source);
  } else {
    // The source key is written even when there is no recording, as null.
    w.null();
  }
  w.key("from");
  w.string(state.from);
  w.key("how");
  w.string(state.how);
  w.key("slices");
  w.begin_array();
  for (const Slice& s : state.slices) {
    w.begin_object();
    w.key("s");
    w.f64(s.s);
    w.key("e");
    w.f64(s.e);
    if (s.pitch) {
      w.key("pitch");
      w.f32(*s.pitch);
    }
    // A gain of exactly 0 is the field's default, so leaving the key out still reads back as the
    // same slice.
    if (s.gain_db != 0.0f) {
      w.key("gain_db");
      w.f32(s.gain_db);
    }
    if (s.tune != 0.0f) {
      w.key("tune");
      w.f32(s.tune);
    }
    if (s.rev) {
      w.key("rev");
      w.boolean(true);
    }
    if (!s.name.empty()) {
      w.key("name");
      w.string(s.name);
    }
    w.end_object();
  }
  w.end_array();
  w.end_object();
  // A writer that ran into trouble gives an empty string, not half a document.
  return w.ok() ? w.take() : std::string();
}

json::Result<State> read_snib_state(std::string_view text) {
  json::Options options;
  options.max_bytes = kMaxSnibStateBytes;
  return json::read(text, snib_state_shape(), options);
}

State parse_snib_state(std::optional<std::string_view> text) {
  // A missing text and a refused one end alike here; callers that need the reason use the strict
  // reader.
  if (!text) return State{};
  json::Result<State> read = read_snib_state(*text);
  if (!read) return State{};
  return std::move(read).value();
}

}  // namespace brovane::snib
