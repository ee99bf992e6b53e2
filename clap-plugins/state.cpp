// Saved state: writing the state object, reading it back with every check before
// anything changes, and applying a loaded state to the instance.
#include "clap-plugins/state.hpp"

#include <cmath>
#include <limits>
#include <memory>
#include <new>

#include "clap-plugins/desc.hpp"
#include "clap-plugins/instance.hpp"
#include "clap-plugins/slots.hpp"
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

const json::Record<Saved>& saved_record() {
  static const auto record =
      json::Record<Saved>("Saved")
          .required("format", &Saved::format)
          .required("version", &Saved::version)
          .required("plugin", &Saved::plugin)
          .optional("engine", &Saved::engine)
          .required("params", &Saved::params,
                    json::map<SavedParams>(ValueOrNull{}, json::DuplicateKeys::keep_last))
          .optional("state", &Saved::state);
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

bool CLAP_ABI state_save(const clap_plugin_t* plugin, const clap_ostream_t* stream) {
  try {
    const PluginInstance* instance = instance_of(plugin);
    if (!instance || !stream || !stream->write) return false;
    const std::string text = saved_state_text(*instance);
    if (text.empty()) return false;
    std::size_t done = 0;
    while (done < text.size()) {
      const std::size_t rest = text.size() - done;
      const std::int64_t taken = stream->write(stream, text.data() + done, rest);
      // A stream that claims more than it was given is broken: the save failed.
      if (taken < 1 || static_cast<std::uint64_t>(taken) > rest) return false;
      done += static_cast<std::size_t>(taken);
    }
    return true;
  } catch (...) {
    return false;
  }
}

bool CLAP_ABI state_load(const clap_plugin_t* plugin, const clap_istream_t* stream) {
  try {
    PluginInstance* instance = instance_of(plugin);
    if (!instance || !stream || !stream->read) return false;
    OrMessage<std::string> text = read_state_stream(stream);
    if (!text) return false;
    // The messages stay internal: a host only learns that the state was refused.
    return !load_state_text(*instance, text.value()).has_value();
  } catch (...) {
    return false;
  }
}

// Hands a processor built from the restored values and state to the audio thread, or
// leaves the rebuild for a later main-thread callback.
void send_rebuilt_processor(PluginInstance& instance) {
  if (!instance.rt || !instance.shared->active.load(std::memory_order_acquire)) {
    instance.rebuild_pending = false;  // the next activation builds from the restored values
    return;
  }
  bool sent = false;
  if (instance.slots_to_audio.has_room()) {
    try {
      sent = send_slot(instance, build_processor_slot(instance));
    } catch (...) {
      sent = false;  // out of memory while building: retried later
    }
  }
  if (!sent) {
    instance.rebuild_pending = true;
    host_request_callback(instance.host);
  }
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
  static const ObjectOnly<json::Record<Saved>> shape{saved_record()};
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

std::optional<std::string> load_state_text(PluginInstance& instance, std::string_view text) {
  OrMessage<Saved> parsed = parse_saved(text);
  if (!parsed) return parsed.message();
  Saved& saved = parsed.value();
  const std::string expected = plugin_clap_id(instance.row);
  if (saved.plugin != expected) return "state is for " + saved.plugin + ", not " + expected;

  // Everything is worked out before the first change, so a failure leaves the instance
  // as it was.
  const ClapParamList& list = instance.params;
  std::vector<double> values(list.params.size());
  for (std::size_t i = 0; i < list.params.size(); ++i) {
    const ClapParam& p = list.params[i];
    const auto found = saved.params.find(p.id);
    // Missing: the default, not the present value. Not finite (null): the default too.
    values[i] = found == saved.params.end() ? p.default_value : settled_param_value(list, i, found->second);
  }
  std::optional<std::string> state = std::move(saved.state);

  for (std::size_t i = 0; i < values.size(); ++i) instance.shared->set_value(i, values[i]);
  instance.pending_state = std::move(state);
  ++instance.state_generation;
  send_rebuilt_processor(instance);
  if (instance.host_params && instance.host_params->rescan) {
    instance.host_params->rescan(instance.host, CLAP_PARAM_RESCAN_VALUES);
  }
  return std::nullopt;
}

std::string saved_state_text(const PluginInstance& instance) {
  return write_saved_json(build_saved(plugin_clap_id(instance.row), param_pairs(instance), instance.pending_state));
}

const clap_plugin_state_t kStateExtension = {state_save, state_load};

}  // namespace brovane
