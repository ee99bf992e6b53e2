/*
 * Turns a capture's config and weights into a network ready to play, or into a message that says
 * why it can't. build checks the weights, the architecture and the rate, then hands a WeightCursor
 * to the builder of that architecture, which checks sizes before it takes weights, takes them in
 * file order and makes sure none are missing or left over. settle then brings the network to its
 * state after silence, and the model keeps a copy of that. reset_nam_model copies the running
 * state back from it, so a reset needs no second pre-roll.
 */
#include "engine/devices/dolvek/nam/nam_model.hpp"

#include <algorithm>
#include <cmath>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "engine/json/writer.hpp"
#include "engine/numeric.hpp"
#include "engine/text/base64.hpp"

namespace brovane::dolvek {
namespace {

using Json = nlohmann::json;

// Shared by three checks in build: a base64 size that is unusable or too large, a failed decode,
// and a value that is not finite.
constexpr const char* kDamaged = "the capture's weights are damaged";
constexpr const char* kConvNet =
    "this is a NAM ConvNet capture; Dolvek plays WaveNet, LSTM and Linear captures (nearly every capture is a WaveNet)";
constexpr const char* kBadRate = "this capture's sample rate is unusable";
constexpr const char* kLinearMismatch = "this capture's Linear model does not match its weights";
constexpr const char* kParametric =
    "this capture takes extra control inputs (a parametric model); Dolvek plays single-input captures";
constexpr const char* kLstmSize = "this capture's LSTM has an unusable size";
constexpr const char* kNoLayers = "this capture's WaveNet has no layers";
constexpr const char* kHead = "this capture uses a WaveNet head Dolvek can't play yet (a newer NAM format)";
constexpr const char* kNewerLayout = "this capture uses a newer NAM WaveNet layout Dolvek can't play yet";
constexpr const char* kNoDilations = "WaveNet layer without dilations";
constexpr const char* kWaveNetSize = "this capture's WaveNet has an unusable size";
constexpr const char* kNoFit = "this capture's WaveNet arrays don't fit together";
constexpr const char* kNotMono = "this capture's WaveNet is not mono in, mono out";
constexpr const char* kFewerLong =
    "the capture has fewer weights than its architecture needs (a damaged or unsupported file)";
constexpr const char* kFewerShort = "the capture has fewer weights than its architecture needs";
constexpr const char* kMore = "the capture has more weights than its architecture uses (a damaged or unsupported file)";

// Also the answer when the key is present but holds something other than a non-negative integer,
// since unsigned_of reports both cases the same way.
std::string missing_key(std::string_view key) {
  return "this capture's layout is missing \"" + std::string(key) + "\" (a newer or unknown NAM format)";
}

// Gives null when obj is not an object, so unchecked JSON can be probed without a throw. A key
// whose value is JSON null still gives a pointer, so a caller that treats null as absent has to
// test is_null itself.
const Json* member(const Json& obj, std::string_view key) {
  if (!obj.is_object()) return nullptr;
  const auto it = obj.find(key);
  return it == obj.end() ? nullptr : &*it;
}

// A number written as a non-negative integer (values made in code may hold it signed).
std::optional<std::uint64_t> unsigned_of(const Json* v) {
  if (v == nullptr || !v->is_number_integer()) return std::nullopt;
  if (v->is_number_unsigned()) return v->get<std::uint64_t>();
  // Reached only for signed storage: 3 gives 3 and -1 gives nothing. A number written as 3.0 is a
  // float and was turned away above.
  const auto i = v->get<std::int64_t>();
  return i >= 0 ? std::optional<std::uint64_t>(static_cast<std::uint64_t>(i)) : std::nullopt;
}

// Only a literal true switches an option on; a missing key, null, 1 or "true" all read as off.
bool option(const Json& obj, std::string_view key) {
  const Json* v = member(obj, key);
  return v != nullptr && v->is_boolean() && v->get<bool>();
}

// A value that switches no option on: absent, null or false.
bool is_off(const Json& v) { return v.is_null() || (v.is_boolean() && !v.get<bool>()); }

// a x b, saturating.
std::uint64_t times(std::uint64_t a, std::uint64_t b) {
  // Dividing tests for overflow before the multiplication happens, and a zero is split off because
  // it can't be a divisor. A saturated product exceeds whatever the cursor has left, so an absurd
  // shape ends as a refusal.
  if (a != 0 && b > UINT64_MAX / a) return UINT64_MAX;
  return a * b;
}

// a + b, saturating.
std::uint64_t plus(std::uint64_t a, std::uint64_t b) { return b > UINT64_MAX - a ? UINT64_MAX : a + b; }

using Fail = std::optional<std::string>;

// Hands out the weights from front to back. The position only moves forward, so the order of the
// calls is the file layout itself, and swapping two of them would give each block the other's
// values. A call that fails moves nothing and leaves its output untouched.
class WeightCursor {
 public:
  explicit WeightCursor(std::vector<float> w) : w_(std::move(w)) {}
  std::size_t left() const { return w_.size() - pos_; }

  Fail take(std::uint64_t n, std::vector<float>& out) {
    // Comparing n with what is left, rather than adding it to pos_, keeps a huge n from wrapping
    // around and passing.
    if (n > left()) return kFewerLong;
    out.assign(w_.begin() + static_cast<std::ptrdiff_t>(pos_), w_.begin() + static_cast<std::ptrdiff_t>(pos_ + n));
    pos_ += n;
    return std::nullopt;
  }
  // rows x cols values written row by row, stored input-major.
  Fail take_matrix(std::uint64_t rows, std::uint64_t cols, std::vector<float>& out) {
    // With 2 rows and 3 columns, the value at r = 1, c = 0 sits at offset 3 in the file and lands
    // in out[0 * 2 + 1] = out[1], so the values belonging to one input end up side by side.
    const std::uint64_t n = times(rows, cols);
    if (n > left()) return kFewerLong;
    out.resize(n);
    for (std::uint64_t r = 0; r < rows; ++r) {
      for (std::uint64_t c = 0; c < cols; ++c) out[c * rows + r] = w_[pos_ + r * cols + c];
    }
    pos_ += n;
    return std::nullopt;
  }
  // The one value left at the end, or the message.
  OrMessage<float> last() {
    // This doubles as the check on the total count, so it has to come after the other takes:
    // nothing left means the weights ran out, and more than one left means the architecture does
    // not account for them.
    if (left() == 0) return OrMessage<float>::failure(kFewerShort);
    if (left() > 1) return OrMessage<float>::failure(kMore);
    return OrMessage<float>::success(w_[pos_++]);
  }

 private:
  std::vector<float> w_;
  std::size_t pos_ = 0;
};

std::optional<NamActivation> activation_named(std::string_view name) {
  // Names are compared exactly, case included, which is why LeakyHardtanh is listed in two
  // spellings.
  static constexpr std::pair<std::string_view, NamActivation> kNames[] = {
      {"Tanh", NamActivation::Tanh},           {"Fasttanh", NamActivation::Tanh},
      {"Hardtanh", NamActivation::Hardtanh},   {"ReLU", NamActivation::ReLU},
      {"LeakyReLU", NamActivation::LeakyReLU}, {"PReLU", NamActivation::LeakyReLU},
      {"Sigmoid", NamActivation::Sigmoid},     {"SiLU", NamActivation::SiLU},
      {"LeakyHardtanh", NamActivation::LeakyHardtanh}, {"LeakyHardTanh", NamActivation::LeakyHardtanh},
  };
  for (const auto& [n, kind] : kNames) {
    if (n == name) return kind;
  }
  return std::nullopt;
}

OrMessage<NamActivation> read_activation(const Json& array) {
  const Json* v = member(array, "activation");
  // A missing key becomes JSON null here, so the message at the end can still print a value.
  const Json value = v ? *v : Json();
  const Json* name = nullptr;
  if (value.is_string()) {
    name = &value;
  } else if (value.is_object() && value.size() == 1) {
    // An object counts only with a single entry: one holding just a type of "ReLU" reads like the
    // plain string, while one that carries further parameters is refused rather than played
    // without them.
    name = member(value, "type");
    if (name == nullptr) name = member(value, "name");
  }
  if (name != nullptr && name->is_string()) {
    if (const auto kind = activation_named(name->get_ref<const std::string&>())) {
      return OrMessage<NamActivation>::success(*kind);
    }
  }
  return OrMessage<NamActivation>::failure("this capture uses an activation Dolvek can't play yet (" + json::dump(value) +
                                           ")");
}

// The smallest power of two above the span (k - 1) * d, so that a frame index can wrap with a
// mask. For k = 3 and d = 512 the span is 1024 and the ring 2048, because the current frame needs
// room besides the 1024 before it. k must be at least 1, or k - 1 wraps.
std::uint64_t ring_frames(std::uint64_t k, std::uint64_t d) {
  const std::uint64_t reach = (k - 1) * d;
  std::uint64_t p = 1;
  while (p <= reach) p <<= 1;
  return p;
}

OrMessage<NamNet> build_linear(const Json& config, WeightCursor& w) {
  const auto rf = unsigned_of(member(config, "receptive_field"));
  if (!rf) return OrMessage<NamNet>::failure(missing_key("receptive_field"));
  const bool has_bias = option(config, "bias");
  // The exact count is settled here, so the take and the value() below go unchecked. With a
  // receptive field of 4 and a bias there must be 5 values: four are taken and last() finds
  // exactly one.
  if (*rf == 0 || *rf > 65536 || w.left() != *rf + (has_bias ? 1 : 0)) {
    return OrMessage<NamNet>::failure(kLinearMismatch);
  }
  NamLinear lin;
  w.take(*rf, lin.weights);
  if (has_bias) lin.bias = w.last().value();
  lin.history.assign(2 * *rf, 0.0f);
  return OrMessage<NamNet>::success(std::move(lin));
}

OrMessage<NamNet> build_lstm(const Json& config, WeightCursor& w, double rate) {
  const auto layers = unsigned_of(member(config, "num_layers"));
  if (!layers) return OrMessage<NamNet>::failure(missing_key("num_layers"));
  const auto input = unsigned_of(member(config, "input_size"));
  if (!input) return OrMessage<NamNet>::failure(missing_key("input_size"));
  const auto hidden = unsigned_of(member(config, "hidden_size"));
  if (!hidden) return OrMessage<NamNet>::failure(missing_key("hidden_size"));
  if (*input != 1) return OrMessage<NamNet>::failure(kParametric);
  if (*layers < 1 || *layers > 8 || *hidden < 1 || *hidden > 512) return OrMessage<NamNet>::failure(kLstmSize);
  const std::uint64_t h = *hidden;
  // One step costs h for the head and 4 * h * (input + h) per layer. A single layer of 16 costs 16
  // + 4 * 16 * 17 = 1104, and the 24000 pre-roll steps at 48000 Hz make 26496000, far below the
  // limit of 2147483648.
  std::uint64_t per_step = h;
  for (std::uint64_t l = 0; l < *layers; ++l) per_step += 4 * h * ((l == 0 ? 1 : h) + h);
  // Keep this equal to the LSTM case of nam_preroll_steps, or the limit is tested for a different
  // number of steps than settle runs.
  const auto steps = saturating_cast<std::uint64_t>(rate * 0.5);
  if (times(per_step, steps) > kMaxPrerollMultiplyAdds) return OrMessage<NamNet>::failure(kLstmSize);

  NamLstm lstm;
  lstm.layers.resize(*layers);
  for (std::uint64_t l = 0; l < *layers; ++l) {
    NamLstmLayer& layer = lstm.layers[l];
    const std::uint64_t in = l == 0 ? 1 : h;
    layer.input_size = in;
    layer.hidden_size = h;
    // Each layer is stored as its matrix, 4h biases, the initial hidden values and the initial
    // cell. A later take runs only while f is empty, so the first failure is the one reported.
    Fail f = w.take_matrix(4 * h, in + h, layer.weights);
    if (!f) f = w.take(4 * h, layer.bias);
    if (!f) f = w.take(h, layer.initial_hidden);
    if (!f) f = w.take(h, layer.initial_cell);
    if (f) return OrMessage<NamNet>::failure(*f);
    layer.state.assign(in + h, 0.0f);
    // state is the layer's input followed by its hidden values, matching the in + h columns of the
    // matrix, so the hidden part starts at offset in. settle restores the same layout.
    std::copy(layer.initial_hidden.begin(), layer.initial_hidden.end(), layer.state.begin() + static_cast<std::ptrdiff_t>(in));
    layer.cell = layer.initial_cell;
    layer.gates.assign(4 * h, 0.0f);
  }
  if (Fail f = w.take(h, lstm.head_weights)) return OrMessage<NamNet>::failure(*f);
  auto bias = w.last();
  if (!bias) return OrMessage<NamNet>::failure(bias.message());
  lstm.head_bias = bias.value();
  return OrMessage<NamNet>::success(std::move(lstm));
}

// Keys an array may carry. One outside the list is tolerated only while its value is off, so an
// unknown feature that is switched on refuses the capture instead of being silently ignored.
constexpr std::string_view kArrayKeys[] = {"input_size", "condition_size", "head_size", "channels",  "kernel_size",
                                           "dilations",  "activation",     "gated",     "gating_mode", "head_bias"};
// head_scale is let through, but its value is not read: the scale used is the last of the weights.
constexpr std::string_view kConfigKeys[] = {"layers", "head", "head_scale"};

template <std::size_t N>
bool known(std::string_view key, const std::string_view (&keys)[N]) {
  return std::find(std::begin(keys), std::end(keys), key) != std::end(keys);
}

OrMessage<NamNet> build_wavenet(const Json& config, WeightCursor& w) {
  using R = OrMessage<NamNet>;
  if (!config.is_object() || config.empty()) return R::failure(kNoLayers);
  if (const Json* head = member(config, "head"); head && !head->is_null()) return R::failure(kHead);
  for (const auto& [key, value] : config.items()) {
    if (!known(key, kConfigKeys) && !is_off(value)) return R::failure(kNewerLayout);
  }
  const Json* layers = member(config, "layers");
  if (layers == nullptr || !layers->is_array()) return R::failure(kNoLayers);

  NamWaveNet net;
  std::uint64_t width = 1;
  std::uint64_t reach = 0;
  std::uint64_t ring_values = 0;
  std::uint64_t per_step = 0;  // multiply-adds of one step, mix-in included
  for (std::size_t a = 0; a < layers->size(); ++a) {
    if (a >= kMaxWaveNetArrays) return R::failure(kWaveNetSize);
    const Json& cfg = (*layers)[a];
    // Being present is enough to refuse here, even with a null value, unlike the config's own head
    // above.
    if (member(cfg, "head") || member(cfg, "film")) return R::failure(kNewerLayout);
    if (const Json* mode = member(cfg, "gating_mode");
        mode && !(mode->is_string() && (*mode == "gated" || *mode == "none"))) {
      return R::failure(kNewerLayout);
    }
    // An entry that is not an object skips this loop and is refused below, where input_size is
    // reported as missing.
    if (cfg.is_object()) {
      for (const auto& [key, value] : cfg.items()) {
        if (!known(key, kArrayKeys) && !is_off(value)) return R::failure(kNewerLayout);
      }
    }
    std::uint64_t sizes[5];
    constexpr std::string_view kSizeKeys[] = {"input_size", "condition_size", "head_size", "channels", "kernel_size"};
    for (int i = 0; i < 5; ++i) {
      const auto v = unsigned_of(member(cfg, kSizeKeys[i]));
      if (!v) return R::failure(missing_key(kSizeKeys[i]));
      sizes[i] = *v;
      // Index 1 is condition_size. Only the audio sample may condition the layers, which is also
      // why mixin is taken as a matrix with one column.
      if (i == 1 && *v != 1) return R::failure(kParametric);
    }
    const std::uint64_t in = sizes[0], hd = sizes[2], c = sizes[3], k = sizes[4];
    const Json* dil = member(cfg, "dilations");
    if (dil == nullptr || !dil->is_array()) return R::failure(kNoDilations);
    std::vector<std::uint64_t> dilations;
    // An entry that is not a non-negative integer becomes 0, which the range check below refuses.
    for (const Json& d : *dil) dilations.push_back(unsigned_of(&d).value_or(0));
    const Json* gated_v = member(cfg, "gated");
    const Json* mode = member(cfg, "gating_mode");
    const bool gated = (gated_v && gated_v->is_boolean() && gated_v->get<bool>()) || (mode && *mode == "gated");
    // A gated layer's convolution gives two values per channel, so its taps, bias and mix-in have
    // 2c rows, while conv1x1 stays c by c.
    const std::uint64_t cout = gated ? 2 * c : c;
    // Beyond the per-layer limits: the rings, the receptive field and the pre-roll's
    // multiply-adds so far (they only grow, so refusing here is refusing at the end).
    bool bad = c == 0 || k == 0 || dilations.empty() || c > 256 || k > 64 || dilations.size() > kMaxWaveNetLayers;
    for (const std::uint64_t d : dilations) bad = bad || d == 0 || d > 65536;
    // The sums need the ranges checked first: k = 0 would wrap k - 1, and ring_frames would never
    // end for a span of 2^63 or more.
    if (!bad) {
      per_step = plus(plus(per_step, times(c, in)), times(hd, c));
      for (const std::uint64_t d : dilations) {
        // With kernel 3 and dilations 1, 2, 4 up to 512, reach grows by 2 * 1023 = 2046, and with
        // 16 channels the rings hold 4 * 1023 * 16 = 65472 values.
        reach += (k - 1) * d;
        ring_values += ring_frames(k, d) * c;
        // Convolution, mix-in and conv1x1 in turn: 16 ungated channels with kernel 3 cost 768 + 16
        // + 256 = 1040.
        per_step += cout * c * k + cout + c * c;
      }
      bad = reach + 1 > kMaxReceptiveField || ring_values > kMaxWaveNetRingValues ||
            times(reach + 1, per_step) > kMaxPrerollMultiplyAdds;
    }
    if (bad) return R::failure(kWaveNetSize);
    auto act = read_activation(cfg);
    if (!act) return R::failure(act.message());
    const bool head_bias = option(cfg, "head_bias");
    if (a >= 1) {
      const NamLayerArray& prev = net.layer_arrays.back();
      // Two widths have to meet. After an array with 16 channels and a head size of 8, the next
      // one needs an input size of 16 and 8 channels.
      if (c != prev.head_size || in != prev.channels) return R::failure(kNoFit);
    }

    NamLayerArray arr;
    arr.channels = c;
    arr.input_size = in;
    arr.head_size = hd;
    arr.gated = gated;
    arr.activation = act.value();
    if (Fail f = w.take_matrix(c, in, arr.rechannel)) return R::failure(*f);
    for (const std::uint64_t d : dilations) {
      NamLayer layer;
      std::vector<float> block;
      if (Fail f = w.take(times(times(cout, c), k), block)) return R::failure(*f);
      layer.taps.assign(k, std::vector<float>(cout * c));
      for (std::uint64_t o = 0; o < cout; ++o) {
        for (std::uint64_t i = 0; i < c; ++i) {
          // The file keeps the k taps of one output and input pair together; here each tap gets
          // its own input-major matrix. With c = cout = 2 and k = 3, output 1, input 0, tap 2
          // moves from block[(1 * 2 + 0) * 3 + 2] = block[8] to taps[2][1].
          for (std::uint64_t t = 0; t < k; ++t) layer.taps[t][i * cout + o] = block[(o * c + i) * k + t];
        }
      }
      Fail f = w.take(cout, layer.conv_bias);
      if (!f) f = w.take_matrix(cout, 1, layer.mixin);
      if (!f) f = w.take_matrix(c, c, layer.conv1x1);
      if (!f) f = w.take(c, layer.conv1x1_bias);
      if (f) return R::failure(*f);
      layer.kernel_size = k;
      layer.dilation = d;
      const std::uint64_t frames = ring_frames(k, d);
      layer.history.assign(frames * c, 0.0f);
      // Works as a mask only because frames is a power of two: 2048 frames give 2047.
      layer.history_mask = frames - 1;
      arr.layers.push_back(std::move(layer));
    }
    if (Fail f = w.take_matrix(hd, c, arr.head_rechannel)) return R::failure(*f);
    if (head_bias) {
      if (Fail f = w.take(hd, arr.head_rechannel_bias)) return R::failure(*f);
    } else {
      // Zeros keep the bias at hd entries either way, without using up a weight.
      arr.head_rechannel_bias.assign(hd, 0.0f);
    }
    // The work buffers below serve all the arrays, so they are sized for the widest row found in
    // any of them, gated output included.
    width = std::max({width, cout, hd, in, c});
    net.layer_arrays.push_back(std::move(arr));
  }
  // An empty list of layers ends here too, before front() and back() are reached.
  if (net.layer_arrays.empty() || net.layer_arrays.front().input_size != 1 || net.layer_arrays.back().head_size != 1) {
    return R::failure(kNotMono);
  }
  auto scale = w.last();
  if (!scale) return R::failure(scale.message());
  net.head_scale = scale.value();
  // reach counts the past samples that still matter; the extra one is the current sample.
  net.receptive_field = 1 + reach;
  for (auto* v : {&net.layer_input, &net.layer_output, &net.conv_out, &net.head_sum, &net.head_out, &net.array_input}) {
    v->assign(width * kNamTile, 0.0f);
  }
  return R::success(std::move(net));
}

// Clears the running state first, so the result depends on the weights and not on earlier audio,
// then feeds silence. Biases can keep a WaveNet or an LSTM away from zero even in silence, so
// zeroed state alone would start with a transient. A Linear network needs no steps, since a
// history of zeros is just what silence leaves.
void settle(NamNet& net, double rate) {
  if (auto* wn = std::get_if<NamWaveNet>(&net)) {
    for (auto& a : wn->layer_arrays) {
      for (auto& l : a.layers) std::fill(l.history.begin(), l.history.end(), 0.0f);
    }
    wn->sample_index = 0;
    for (std::uint64_t i = nam_preroll_steps(net, rate); i > 0; --i) run_wavenet_silent(*wn);
  } else if (auto* lstm = std::get_if<NamLstm>(&net)) {
    for (auto& l : lstm->layers) {
      std::fill(l.state.begin(), l.state.end(), 0.0f);
      std::copy(l.initial_hidden.begin(), l.initial_hidden.end(), l.state.begin() + static_cast<std::ptrdiff_t>(l.input_size));
      l.cell = l.initial_cell;
    }
    for (std::uint64_t i = nam_preroll_steps(net, rate); i > 0; --i) nam_lstm_step(*lstm, 0.0f);
  } else if (auto* lin = std::get_if<NamLinear>(&net)) {
    std::fill(lin->history.begin(), lin->history.end(), 0.0f);
    lin->position = 0;
  }
}

OrMessage<NamModel> build(const Capture& capture) {
  using R = OrMessage<NamModel>;
  const auto size = base64_decoded_size(capture.weights);
  // Measured on the base64 text, so an oversized capture is refused before it is decoded. Four
  // bytes make one weight.
  if (!size || *size / 4 > kMaxCaptureWeights) return R::failure(kDamaged);
  auto weights = decode_capture_weights(capture);
  if (!weights) return R::failure(kDamaged);
  for (const float v : *weights) {
    // A NaN or an infinity would spread into the output and, in an LSTM, stay in the state carried
    // from step to step.
    if (!std::isfinite(v)) return R::failure(kDamaged);
  }
  const std::string& arch = capture.architecture;
  const bool linear = arch == "Linear", lstm = arch == "LSTM", wavenet = arch == "WaveNet";
  if (arch == "ConvNet") return R::failure(kConvNet);
  if (!linear && !lstm && !wavenet) {
    return R::failure("this capture's architecture (" + arch + ") is not one Dolvek can play yet");
  }
  const double rate = capture.sample_rate;
  // Written as a negated range so that a NaN rate, for which both comparisons are false, is
  // refused as well.
  if (!(rate >= kMinCaptureRate && rate <= kMaxCaptureRate)) return R::failure(kBadRate);

  WeightCursor cursor(std::move(*weights));
  OrMessage<NamNet> net = linear ? build_linear(capture.config, cursor)
                          : lstm ? build_lstm(capture.config, cursor, rate)
                                 : build_wavenet(capture.config, cursor);
  if (!net) return R::failure(net.message());
  NamModel model{std::move(net.value()), std::nullopt, static_cast<float>(rate)};
  settle(model.net, rate);
  // Copied before any audio has run, since this is the state that reset_nam_model goes back to.
  model.settled = clone_nam_net(model.net);
  return R::success(std::move(model));
}

}  // namespace

// Turns exceptions into messages, so a caller has only the result to look at. bad_alloc is caught
// first to keep its own wording; the catch-all would otherwise cover it.
OrMessage<NamModel> build_nam_model(const Capture& capture) {
  try {
    return build(capture);
  } catch (const std::bad_alloc&) {
    return OrMessage<NamModel>::failure("not enough memory to build this capture");
  } catch (...) {
    return OrMessage<NamModel>::failure("this capture could not be built");
  }
}

// For an LSTM this depends on the rate, 24000 steps at 48000 Hz; for a WaveNet the rate plays no
// part.
std::uint64_t nam_preroll_steps(const NamNet& net, double sample_rate) {
  if (const auto* wn = std::get_if<NamWaveNet>(&net)) return wn->receptive_field;
  if (std::holds_alternative<NamLstm>(net)) return saturating_cast<std::uint64_t>(sample_rate * 0.5);
  return 0;
}

void reset_nam_model(NamModel& model) {
  if (model.settled) copy_nam_state(model.net, *model.settled);
}

void copy_nam_state(NamNet& dst, const NamNet& src) {
  if (dst.index() != src.index()) return;
  if (auto* d = std::get_if<NamWaveNet>(&dst)) {
    const auto& s = std::get<NamWaveNet>(src);
    const std::size_t na = std::min(d->layer_arrays.size(), s.layer_arrays.size());
    for (std::size_t a = 0; a < na; ++a) {
      auto& dl = d->layer_arrays[a].layers;
      const auto& sl = s.layer_arrays[a].layers;
      const std::size_t nl = std::min(dl.size(), sl.size());
      for (std::size_t l = 0; l < nl; ++l) {
        // Lengths match for two copies of one build. Otherwise the ring is skipped, as copying
        // could write past its end.
        if (dl[l].history.size() == sl[l].history.size()) {
          std::copy(sl[l].history.begin(), sl[l].history.end(), dl[l].history.begin());
        }
      }
    }
    d->sample_index = s.sample_index;
  } else if (auto* d = std::get_if<NamLstm>(&dst)) {
    const auto& s = std::get<NamLstm>(src);
    const std::size_t n = std::min(d->layers.size(), s.layers.size());
    for (std::size_t l = 0; l < n; ++l) {
      if (d->layers[l].state.size() == s.layers[l].state.size()) {
        std::copy(s.layers[l].state.begin(), s.layers[l].state.end(), d->layers[l].state.begin());
      }
      if (d->layers[l].cell.size() == s.layers[l].cell.size()) {
        std::copy(s.layers[l].cell.begin(), s.layers[l].cell.end(), d->layers[l].cell.begin());
      }
    }
  } else if (auto* d = std::get_if<NamLinear>(&dst)) {
    const auto& s = std::get<NamLinear>(src);
    if (d->history.size() == s.history.size()) {
      std::copy(s.history.begin(), s.history.end(), d->history.begin());
      // The position refers to the history, so it moves only together with it.
      d->position = s.position;
    }
  }
}

// A deep copy, weights included, because the buffers are vectors held by value. It allocates,
// whereas copy_nam_state writes into buffers that already exist.
NamNet clone_nam_net(const NamNet& net) { return net; }

}  // namespace brovane::dolvek
