/*
 * Reads a NAM file into a Capture and describes captures in words. load_nam_file fetches the bytes
 * under a size cap and hands them to read_nam_capture, which walks the JSON once with a cursor,
 * collects the fields it knows in a Top, and only then judges them. Syntax faults stop the walk at
 * once, while faults of content are noted and reported after the whole text has proved to be valid
 * JSON. A capture is returned only after a model has been built from it.
 */
#include "engine/devices/dolvek/nam/nam_file.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <vector>

#include "engine/devices/dolvek/nam/nam_model.hpp"
#include "engine/json/cursor.hpp"
#include "engine/json/document.hpp"
#include "engine/json/record.hpp"
#include "engine/text/unicode.hpp"
#include "platform/files.hpp"

namespace brovane::dolvek {
namespace {

using Json = nlohmann::json;

// What became of the weights, kept apart from JSON faults so that the walk can go on. Only ok
// leads to a capture.
enum class Weights : std::uint8_t { absent, not_array, not_numbers, too_big, too_many, ok };

// The fields as found. One that is missing or has the wrong type keeps its starting value, which
// read_nam_capture turns into a failure or a default.
struct Top {
  std::optional<std::string> architecture;
  bool has_config = false;
  Json config;
  Weights weights = Weights::absent;
  std::vector<float> numbers;
  Json metadata;
  std::optional<double> sample_rate;
  std::string version;
};

// The "weights" array straight into floats; every element is still read, so the text is
// checked as JSON to its end.
bool read_weights(json::Cursor& c, Top& top) {
  if (c.peek() != '[') {
    // Not a syntax fault, so the value is skipped and the walk continues; the caller later reports
    // it like missing weights.
    top.weights = Weights::not_array;
    return c.skip_value();
  }
  if (!c.enter()) return false;
  top.weights = Weights::ok;
  // Each number takes at least two bytes of text ("0,"), so this is the most there can be.
  top.numbers.clear();
  // The cap keeps a large file from reserving more than 2097152 floats, 8 MiB.
  top.numbers.reserve(std::min(c.text().size() / 2 + 1, kMaxCaptureWeights));
  bool first = true;
  bool more = false;
  for (;;) {
    if (!c.next_element(first, more)) return false;
    if (!more) break;
    const int ch = c.peek();
    // A JSON number starts with a minus or a digit, so the first character settles it; strings,
    // nulls and nested values are skipped whole.
    if (ch != '-' && (ch < '0' || ch > '9')) {
      if (!c.skip_value()) return false;
      // Set whatever was found before, so a non-number outranks the other two faults: [1e39, null]
      // ends as not_numbers, not too_big.
      top.weights = Weights::not_numbers;
      continue;
    }
    json::Number n;
    if (!c.parse_number(n)) return false;
    // After a fault, numbers are parsed for their syntax but no longer stored, so the first of
    // too_big and too_many stands.
    if (top.weights != Weights::ok) continue;
    const double v = n.as_double();
    const float f = json::detail::to_f32(v);
    if (std::isinf(f)) {
      top.weights = Weights::too_big;
    } else if (top.numbers.size() >= kMaxCaptureWeights) {
      top.weights = Weights::too_many;
    } else {
      top.numbers.push_back(f);
    }
  }
  return c.end_array();
}

bool read_top(json::Cursor& c, Top& top) {
  // Valid JSON that is no object passes with nothing filled in, so [] is reported as having no
  // "architecture".
  if (c.peek() != '{') return c.skip_value();
  if (!c.enter()) return false;
  std::set<std::string, std::less<>> seen;
  std::string key;
  bool first = true;
  bool more = false;
  for (;;) {
    if (!c.next_key(first, more)) return false;
    if (!more) break;
    if (!c.parse_string(key)) return false;
    // Covers unknown keys too. Without it a later duplicate would quietly replace an earlier
    // value.
    if (!seen.insert(key).second) return c.fail("duplicate field `" + key + "`");
    if (!c.colon()) return false;
    // The type is part of the condition, so an "architecture" of 5 falls through to skip_value and
    // counts as missing. sample_rate and version work the same way.
    if (key == "architecture" && c.peek() == '"') {
      std::string s;
      if (!c.parse_string(s)) return false;
      top.architecture = std::move(s);
    } else if (key == "config") {
      // Records presence, whatever the value; a config of null passes this stage.
      top.has_config = true;
      if (!json::read_value(c, top.config, json::DuplicateKeys::reject)) return false;
    } else if (key == "weights") {
      if (!read_weights(c, top)) return false;
    } else if (key == "metadata") {
      if (!json::read_value(c, top.metadata, json::DuplicateKeys::reject)) return false;
    } else if (key == "sample_rate" && (c.peek() == '-' || (c.peek() >= '0' && c.peek() <= '9'))) {
      json::Number n;
      if (!c.parse_number(n)) return false;
      top.sample_rate = n.as_double();
    } else if (key == "version" && c.peek() == '"') {
      if (!c.parse_string(top.version)) return false;
    } else if (!c.skip_value()) {
      return false;
    }
  }
  return c.end_object();
}

std::string trimmed(const Json& obj, std::string_view key) {
  // Metadata starts as null, so a file without it gives empty texts here, as do missing keys and
  // values that are not strings.
  if (!obj.is_object()) return {};
  const auto it = obj.find(key);
  if (it == obj.end() || !it->is_string()) return {};
  return std::string(trim_unicode_whitespace(it->get_ref<const std::string&>()));
}

// The last component of the path (after the last '/'), when it is valid text.
std::string_view file_name(std::string_view path) {
  const auto slash = path.find_last_of('/');
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  // An empty result makes the caller fall back to a fixed name. Otherwise the view points into
  // path and lives no longer than it.
  if (name == "." || name == ".." || !is_valid_utf8(name)) return {};
  return name;
}

std::string stem(std::string_view name) {
  const auto dot = name.find_last_of('.');
  // A leading dot is no extension: ".nam" stays whole, while "lead.v2.nam" gives "lead.v2".
  if (dot == std::string_view::npos || dot == 0) return std::string(name);
  return std::string(name.substr(0, dot));
}

// A config number that counts: a non-negative integer without fraction or exponent.
std::uint64_t count_of(const Json& obj, std::string_view key) {
  if (!obj.is_object()) return 0;
  const auto it = obj.find(key);
  // True for signed and unsigned integers alike and false for floats, so 16.0 counts as 0. The
  // sign is dealt with below, where -1 also becomes 0.
  if (it == obj.end() || !it->is_number_integer()) return 0;
  if (it->is_number_unsigned()) return it->get<std::uint64_t>();
  const auto i = it->get<std::int64_t>();
  return i >= 0 ? static_cast<std::uint64_t>(i) : 0;
}

}  // namespace

OrMessage<Capture> read_nam_capture(std::string_view text, std::string_view path) {
  using R = OrMessage<Capture>;
  try {
    json::Options options;
    options.max_depth = kMaxCaptureDepth;
    options.max_bytes = kMaxCaptureFileBytes;
    Top top;
    // Checked before any parsing starts, so an oversized text is turned away without being walked.
    const json::Error too_big = json::size_fault(text.size(), options.max_bytes);
    if (!too_big.message.empty()) return R::failure("not a NAM capture (the file is not valid JSON: " + too_big.text() + ")");
    json::Cursor c(text, options);
    // end_document makes text after the top-level value a fault as well.
    if (!read_top(c, top) || !c.end_document()) {
      return R::failure("not a NAM capture (the file is not valid JSON: " + c.error().text() + ")");
    }
    if (!top.architecture) return R::failure("not a NAM capture: no \"architecture\"");
    if (!top.has_config) return R::failure("not a NAM capture: no \"config\"");
    switch (top.weights) {
      case Weights::absent:
      case Weights::not_array: return R::failure("not a NAM capture: no \"weights\"");
      case Weights::not_numbers: return R::failure("not a NAM capture: weights are not numbers");
      case Weights::too_big:
        return R::failure("not a NAM capture: \"weights\" holds a number beyond the 32-bit float range");
      // The number is written out here and has to change together with kMaxCaptureWeights.
      case Weights::too_many: return R::failure("not a NAM capture: \"weights\" holds more than 2097152 numbers");
      case Weights::ok: break;
    }
    const std::string_view name = file_name(path);
    Capture cap;
    const std::string make = trimmed(top.metadata, "gear_make");
    const std::string model = trimmed(top.metadata, "gear_model");
    // Joined with a space when both are there; otherwise whichever is present, or empty when
    // neither is.
    cap.gear = make.empty() ? model : model.empty() ? make : make + " " + model;
    cap.name = trimmed(top.metadata, "name");
    // The metadata name comes first, then the file name without its extension, then the fixed
    // text, so the name is not left empty just because metadata is missing.
    if (cap.name.empty()) cap.name = name.empty() ? "NAM capture" : stem(name);
    cap.file = std::string(name);
    cap.architecture = std::move(*top.architecture);
    cap.config = std::move(top.config);
    cap.weights = encode_capture_weights(top.numbers);
    top.numbers = {};
    // A missing or out-of-range rate is replaced, not refused.
    cap.sample_rate = top.sample_rate && *top.sample_rate >= kMinCaptureRate && *top.sample_rate <= kMaxCaptureRate
                          ? *top.sample_rate
                          : 48000.0;
    cap.version = std::move(top.version);
    cap.gear_type = trimmed(top.metadata, "gear_type");
    cap.tone_type = trimmed(top.metadata, "tone_type");
    cap.modeled_by = trimmed(top.metadata, "modeled_by");
    if (top.metadata.is_object()) {
      const auto it = top.metadata.find("loudness");
      if (it != top.metadata.end() && it->is_number()) {
        const double v = it->get<double>();
        if (std::isfinite(v)) cap.loudness = v;
      }
    }
    // The model itself is dropped at the end of the call. Building it here makes an unusable
    // capture fail at load, with the builder's own message.
    auto built = build_nam_model(cap);
    if (!built) return R::failure(built.message());
    return R::success(std::move(cap));
  } catch (const std::bad_alloc&) {
    // Only running out of memory is turned into a message; other exceptions pass on to the caller.
    return R::failure("not enough memory to read this capture");
  }
}

OrMessage<Capture> load_nam_file(const std::filesystem::path& path, std::string_view shown) {
  const platform::FileRead file = platform::read_file_capped(path, kMaxCaptureFileBytes);
  switch (file.fault) {
    case platform::FileRead::Fault::unreadable:
      return OrMessage<Capture>::failure("can't read " + std::string(shown) + ": " + file.reason);
    case platform::FileRead::Fault::too_big:
      return OrMessage<Capture>::failure("that file is far too big for a NAM capture");
    case platform::FileRead::Fault::none: break;
  }
  // The shown text, not the real path, supplies the capture's file and its fallback name.
  return read_nam_capture(file.bytes, shown);
}

bool capture_has_cab(const Capture& capture) {
  // Lowered first, so "Amp_Cab" matches. "cab" may stand anywhere in the text, while the other two
  // must be the whole of it.
  const std::string lower = to_lower_full(capture.gear_type);
  return lower.find("cab") != std::string::npos || lower == "studio" || lower == "full_rig";
}

std::string describe_nam_model(const Capture& capture) {
  const std::string& arch = capture.architecture;
  const Json& cfg = capture.config;
  if (arch == "LSTM") {
    // One layer of 16 reads "LSTM, 1 x 16 hidden"; a count that is missing or not a whole number
    // shows as 0.
    return "LSTM, " + std::to_string(count_of(cfg, "num_layers")) + " x " + std::to_string(count_of(cfg, "hidden_size")) +
           " hidden";
  }
  if (arch == "Linear") return "Linear, " + std::to_string(count_of(cfg, "receptive_field")) + " taps";
  if (arch != "WaveNet") return arch;
  // Static, so that the pointer below has an empty array to point at when the config has no usable
  // layers.
  static const Json kNoArrays = Json::array();
  const Json* layers = &kNoArrays;
  if (cfg.is_object()) {
    const auto it = cfg.find("layers");
    if (it != cfg.end() && it->is_array()) layers = &*it;
  }
  // The first layer array alone decides the channel count and, through it, the label.
  const std::uint64_t channels = layers->empty() ? 0 : count_of((*layers)[0], "channels");
  std::string counts;
  for (std::size_t i = 0; i < layers->size(); ++i) {
    const Json& a = (*layers)[i];
    std::size_t n = 0;
    if (a.is_object()) {
      const auto it = a.find("dilations");
      if (it != a.end() && it->is_array()) n = it->size();
    }
    if (i > 0) counts += " + ";
    // Counts the dilations of each array: two arrays of ten at 16 channels read "WaveNet
    // (standard), 16 channels, 10 + 10 layers".
    counts += std::to_string(n);
  }
  const char* label = channels == 16 ? " (standard)" : channels == 12 ? " (lite)" : channels == 8 ? " (feather)"
                      : channels == 4 ? " (nano)" : "";
  return "WaveNet" + std::string(label) + ", " + std::to_string(channels) + " channels, " + counts + " layers";
}

}  // namespace brovane::dolvek
