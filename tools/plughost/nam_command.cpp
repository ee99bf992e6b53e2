// plughost nam: a Neural Amp Modeler capture file read as the amp matcher loads one, what
// it holds as JSON, and optionally raw mono audio run through its model at the model's
// own rate, from its settled state.
#include <chrono>
#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/devices/dolvek/nam/nam_file.hpp"
#include "engine/devices/dolvek/nam/nam_model.hpp"
#include "engine/json/writer.hpp"
#include "tools/plughost/commands.hpp"
#include "tools/plughost/read_number.hpp"

namespace brovane::plughost {
namespace {

using namespace brovane::dolvek;

constexpr const char* kUsage = "usage: plughost nam FILE.nam [--in MONO.f32 --out MONO.f32] [--block N]\n";

// The file is taken as bare 32-bit floats in the machine's own byte order, with no header. fread
// counts whole elements, so a 10-byte file gives 2 floats and its last 2 bytes are left out. An
// empty file gives an empty vector, not a failure.
std::optional<std::vector<float>> read_floats(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return std::nullopt;
  std::vector<float> out;
  float buf[4096];
  std::size_t n = 0;
  while ((n = std::fread(buf, sizeof(float), 4096, f)) > 0) out.insert(out.end(), buf, buf + n);
  // fread returns 0 both at the end of the file and on an error, so the stream is asked which it
  // was before fclose ends it.
  const bool ok = !std::ferror(f);
  std::fclose(f);
  if (!ok) return std::nullopt;
  return out;
}

bool write_floats(const std::string& path, const std::vector<float>& v) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(v.data(), sizeof(float), v.size(), f) == v.size();
  // fclose comes first in the test so that the file is closed even after a short write. Its result
  // counts too, since buffered data may only reach the disk there.
  return std::fclose(f) == 0 && ok;
}

// The model over the input: one step a sample, or the block entry in blocks of `block`.
void run_model(NamModel& m, const std::vector<float>& in, std::vector<float>& out, std::size_t block) {
  // `block` 0 stands for one step a sample. Otherwise the last block takes what is left: 1000
  // samples in blocks of 512 run as 512 and then 488. The model keeps its state between steps, so
  // the samples must go through in order.
  for (std::size_t at = 0; at < in.size();) {
    const std::size_t n = block == 0 ? 1 : std::min(block, in.size() - at);
    if (auto* w = std::get_if<NamWaveNet>(&m.net)) {
      if (block == 0) out[at] = run_wavenet(*w, in[at]);
      else run_wavenet_block(*w, in.data() + at, out.data() + at, n);
    } else if (auto* l = std::get_if<NamLstm>(&m.net)) {
      if (block == 0) out[at] = nam_lstm_step(*l, in[at]);
      else nam_lstm_block(*l, in.data() + at, out.data() + at, n);
    } else if (auto* r = std::get_if<NamLinear>(&m.net)) {
      if (block == 0) out[at] = nam_linear_step(*r, in[at]);
      else nam_linear_block(*r, in.data() + at, out.data() + at, n);
    }
    at += n;
  }
}

// A capture or audio file that fails is reported as JSON on standard output with exit code 1,
// while usage mistakes go to standard error with exit code 2.
int fail(const std::string& message) {
  std::cout << json::dump(nlohmann::ordered_json{{"error", message}}) << "\n";
  return 1;
}

}  // namespace

int run_nam(std::span<const std::string> args) {
  if (args.empty()) {
    std::cerr << kUsage;
    return 2;
  }
  const std::string& file = args[0];
  std::string in_path, out_path;
  std::size_t block = 0;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Each option takes a value, so this is checked before the option's name is looked at.
    if (i + 1 >= args.size()) {
      std::cerr << "plughost nam: " << a << " needs a value\n" << kUsage;
      return 2;
    }
    const std::string& v = args[++i];
    if (a == "--in") {
      in_path = v;
    } else if (a == "--out") {
      out_path = v;
    } else if (a == "--block") {
      const auto n = read_number<std::size_t>(v);
      // 0 is refused because run_model reads it as the per-sample mode, which is chosen by leaving
      // --block out.
      if (!n || *n == 0 || *n > 65536) {
        std::cerr << "plughost nam: bad value for --block: " << v << "\n" << kUsage;
        return 2;
      }
      block = *n;
    } else {
      std::cerr << "plughost nam: unknown option " << a << "\n" << kUsage;
      return 2;
    }
  }
  if (in_path.empty() != out_path.empty()) {
    std::cerr << "plughost nam: --in and --out go together\n" << kUsage;
    return 2;
  }

  auto capture = load_nam_file(file, file);
  if (!capture) return fail(capture.message());
  const Capture& c = capture.value();
  auto built = build_nam_model(c);
  if (!built) return fail(built.message());
  NamModel& model = built.value();
  nlohmann::ordered_json out{{"name", c.name},
                             {"file", c.file},
                             {"architecture", c.architecture},
                             {"sample_rate", c.sample_rate},
                             {"describe", describe_nam_model(c)},
                             {"has_cab", capture_has_cab(c)},
                             {"weights", decode_capture_weights(c).value_or(std::vector<float>{}).size()},
                             {"preroll", nam_preroll_steps(model.net, c.sample_rate)}};
  if (!in_path.empty()) {
    const auto input = read_floats(in_path);
    if (!input) return fail("can't read " + in_path);
    // Sized in full here because run_model writes by index and never grows it.
    std::vector<float> output(input->size());
    // The clock covers the model run alone, without reading or writing files.
    const auto start = std::chrono::steady_clock::now();
    run_model(model, *input, output, block);
    const double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
    if (!write_floats(out_path, output)) return fail("can't write " + out_path);
    // 48000 samples in 4.8 ms give 4800000 / 48000 = 100 ns each. Empty input reports 0 instead of
    // dividing by zero.
    out["ns_per_sample"] = input->empty() ? 0.0 : ns / static_cast<double>(input->size());
  }
  std::cout << json::dump(out) << "\n";
  return 0;
}

}  // namespace brovane::plughost
