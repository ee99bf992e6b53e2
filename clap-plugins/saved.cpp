// The saved state object: writing it, and reading it (from a text or a host stream) with
// every check, before anything of an instance is touched. No instance is needed here, so
// the fuzz targets build this file alone with the JSON layer.
#include <cmath>
#include <limits>
#include <memory>
#include <new>

#include "clap-plugins/state.hpp"
#include "engine/json/json.hpp"

namespace brovane {
namespace {

// A parameter value: a number, or null for a value that was not finite when saved (read
// back as NaN, which loads as the parameter's default).
struct ValueOrNull {
  using value_type = double;

  bool read(json::Cursor& c, double& out) const {
    if (c.peek() == 'n') {
      if (!c.parse_null()) return false;
      out = std::numeric_limits<double>::quiet_NaN();
      return true;
    }
    return json::Float<double>{}.read(c, out);
  }
  void write(json::Writer& w, const double& v) const { w.f64(v); }  // null when not finite
};

// The state is an object; the record reader's array form is not a state.
template <json::Shape S>
struct ObjectOnly {
  using value_type = typename S::value_type;
  S inner;

  bool read(json::Cursor& c, value_type& out) const {
    if (c.peek() != '{') return c.fail_invalid_type(inner.expected());
    return inner.read(c, out);
  }
  void write(json::Writer& w, const value_type& v) const { inner.write(w, v); }
};

// Never destroyed, like every process-wide store: a host may save or load on its way out.
const json::Record<Saved>& saved_record() {
  static const auto& record =
      *new json::Record<Saved>(json::Record<Saved>("Saved")
          .required("format", &Saved::format)
          .required("version", &Saved::version)
          .required("plugin", &Saved::plugin)
          .optional("engine", &Saved::engine)
          .required("params", &Saved::params,
                    json::map<SavedParams>(ValueOrNull{}, json::DuplicateKeys::keep_last))
          .optional("state", &Saved::state));
  return record;
}

json::Options reading_options() {
  json::Options o;
  o.max_depth = kStateMaxDepth;
  o.max_bytes = kStateMaxBytes;
  // A number beyond the 64-bit range is not finite: its parameter takes the default.
  o.overflow_to_infinity = true;
  o.duplicate_keys = json::DuplicateKeys::reject;
  return o;
}

std::string decimal(std::uint64_t v) {
  std::string s;
  json::append_u64(s, v);
  return s;
}

}  // namespace

Saved build_saved(std::string plugin_id, const std::vector<std::pair<std::string, double>>& params,
                  std::optional<std::string> state) {
  Saved s;
  s.format = std::string(STATE_FORMAT);
  s.version = STATE_VERSION;
  s.plugin = std::move(plugin_id);
  s.engine = std::string(ENGINE_VERSION);
  for (const auto& [id, value] : params) s.params.insert_or_assign(id, value);
  s.state = std::move(state);
  return s;
}

std::string write_saved_json(const Saved& saved) {
  return json::write(saved_record(), saved, json::Style::compact);
}

OrMessage<Saved> parse_saved(std::string_view text) {
  static const auto& shape = *new ObjectOnly<json::Record<Saved>>{saved_record()};
  json::Result<Saved> read = json::read(text, shape, reading_options());
  if (!read) return OrMessage<Saved>::failure("not an Brovane plugin state: " + read.error().text());
  Saved saved = std::move(read).value();
  if (saved.format != STATE_FORMAT) {
    return OrMessage<Saved>::failure("unknown state format '" + saved.format + "'");
  }
  if (saved.version > STATE_VERSION) {
    return OrMessage<Saved>::failure("state version " + decimal(saved.version) +
                                     " is newer than this plugin (" + decimal(STATE_VERSION) + ")");
  }
  return OrMessage<Saved>::success(std::move(saved));
}

OrMessage<std::string> read_state_stream(const clap_istream_t* stream, std::size_t max_bytes) {
  if (!stream || !stream->read) return OrMessage<std::string>::failure("the state stream cannot be read");
  json::CappedText text(max_bytes);
  const auto piece = std::make_unique<char[]>(kStateReadPiece);
  for (;;) {
    const std::int64_t n = stream->read(stream, piece.get(), kStateReadPiece);
    if (n == 0) break;
    if (n < 0) return OrMessage<std::string>::failure("the state stream reported a read error");
    if (static_cast<std::uint64_t>(n) > kStateReadPiece) {
      return OrMessage<std::string>::failure("the state stream gave more bytes than were asked for");
    }
    const auto size = static_cast<std::size_t>(n);
    if (size > max_bytes - text.size()) {
      return OrMessage<std::string>::failure("the state is longer than " + decimal(max_bytes) + " bytes");
    }
    if (!text.append(std::string_view(piece.get(), size))) {
      return OrMessage<std::string>::failure("out of memory");
    }
  }
  return OrMessage<std::string>::success(text.take());
}

}  // namespace brovane
