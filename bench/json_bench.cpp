// Reading and writing a 1 MiB JSON document with the engine's JSON layer.
#include <string>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include "engine/json/document.hpp"
#include "engine/json/writer.hpp"

namespace {

// Items are appended until the text reaches 1 MiB, so it overshoots by less than one item. Each
// has an escape, a negative fraction, a nested array and a boolean for the parser to work through.
std::string mixed_document() {
  std::string text = "{\"items\":[";
  for (int i = 0; text.size() < (1u << 20); ++i) {
    text += "{\"id\":" + std::to_string(i) + ",\"name\":\"item \\u00e9" + std::to_string(i) +
            "\",\"gain_db\":-3.25,\"tags\":[\"a\",\"b\"],\"on\":true},";
  }
  // The last character is the comma after the final item; turning it into the bracket closes the
  // array without a trailing comma.
  text.back() = ']';
  text += '}';
  return text;
}

void BM_JsonParse1MiB(benchmark::State& state) {
  const std::string text = mixed_document();
  for (auto _ : state) {
    auto r = brovane::json::parse(text);
    benchmark::DoNotOptimize(r);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_JsonParse1MiB);

// One object with about 100000 keys: the duplicate-key check must stay linear.
void BM_JsonParseWideObject1MiB(benchmark::State& state) {
  std::string text = "{";
  for (int i = 0; text.size() < (1u << 20); ++i) {
    // The keys k0, k1, k2 and so on never repeat, and i % 7 keeps each value to one digit.
    text += "\"k" + std::to_string(i) + "\":" + std::to_string(i % 7) + ",";
  }
  text.back() = '}';
  for (auto _ : state) {
    auto r = brovane::json::parse(text);
    benchmark::DoNotOptimize(r);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_JsonParseWideObject1MiB);

void BM_JsonDump1MiB(benchmark::State& state) {
  // Parsed once before the loop, so only dump is timed.
  const auto doc = brovane::json::parse(mixed_document());
  for (auto _ : state) {
    std::string out = brovane::json::dump(*doc);
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_JsonDump1MiB);

}  // namespace
