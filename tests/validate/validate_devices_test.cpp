// The validator against the built plug-in files: the compressor runs every check and
// passes; an effect that listens to notes runs the note checks over its audio and passes;
// a device whose processor is not built yet passes what needs no activation, and every
// check that needs an active instance is skipped for that reason, not failed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/devices/device_table.hpp"
#include "engine/processor.hpp"
#include "tests/validate/built_plugin_files.hpp"
#include "tests/validate/validate_run.hpp"

namespace brovane::testing {
namespace {

const char* const kNoProcessor = "the device cannot be activated (no processor yet)";

// Checks that need an active instance.
const char* const kActivationChecks[] = {
    "process.out-of-place",    "process.in-place",       "process.sample-rates", "process.block-sizes",
    "process.random-block-sizes", "process.oversized-block", "process.reset",      "process.reactivate",
    "process.signals",         "process.notes",          "process.transports",   "realtime.no-alloc-or-lock",
    "params.flush-equals-process", "params.fuzz",        "params.min-max",       "params.change-rates"};

TEST(ValidatorOnDevices, TheCompressorPassesEveryCheckItCanRun) {
  const ValidateRun r = run_validate(BROVANE_COMPRESSOR_CLAP, "");
  EXPECT_EQ(r.exit_code, 0) << r.output;
  ASSERT_GT(r.lines.size(), 30u) << r.output;
  for (const auto& [name, line] : r.lines) {
    if (name == "process.notes") {
      // The compressor offers no note port (an audio effect with a sidechain).
      EXPECT_EQ(line.verdict, "skip");
      EXPECT_EQ(line.reason, "the plug-in has no note input port");
      continue;
    }
    EXPECT_EQ(line.verdict, "pass") << name << ": " << line.reason;
  }
  EXPECT_EQ(r.summary, std::to_string(r.lines.size() - 1) + " passed, 0 failed");
  EXPECT_EQ(r.line("params.defaults")->reason, "11 defaults held by a new instance");
}

TEST(ValidatorOnDevices, EffectsThatListenToNotesRunTheNoteChecks) {
  std::size_t found = 0;
  for (const BuiltFile& f : built_plugin_files()) {
    const DeviceTraits& traits = device_traits(f.device);
    if (traits.kind != DeviceKind::AudioEffect || !traits.note_input || !create_builtin_processor(f.device)) continue;
    SCOPED_TRACE(f.device);
    ++found;
    // The checks that send notes over the audio: held through a reset, random and MIDI
    // note events, and notes under random parameter sets (CTest runs the whole battery).
    const ValidateRun r = run_validate(f.path, "--only ports.layout,process.notes,process.reset,params.fuzz");
    EXPECT_EQ(r.exit_code, 0) << r.output;
    ASSERT_EQ(r.lines.size(), 4u) << r.output;
    for (const auto& [name, line] : r.lines) EXPECT_EQ(line.verdict, "pass") << name << ": " << line.reason;
    EXPECT_NE(r.line("ports.layout")->reason.find(" output(s), 1 note input(s), 0 note output(s)"), std::string::npos)
        << r.line("ports.layout")->reason;
    EXPECT_EQ(r.line("process.notes")->reason, "200 blocks of unmatched, wildcard and MIDI note events");
    EXPECT_EQ(r.line("params.fuzz")->reason, "50 random sets of values, 5 blocks each, with notes");
  }
  if (found == 0) GTEST_SKIP() << "this tree builds no effect that listens to notes";
}

// The built files of devices the engine builds no processor for.
std::vector<BuiltFile> unbuilt_devices() {
  std::vector<BuiltFile> out;
  for (const BuiltFile& f : built_plugin_files()) {
    if (!create_builtin_processor(f.device)) out.push_back(f);
  }
  return out;
}

TEST(ValidatorOnDevices, DevicesWithoutProcessorsSkipWhatNeedsActivation) {
  const auto devices = unbuilt_devices();
  if (devices.empty()) GTEST_SKIP() << "this tree builds no device without a processor";
  for (const BuiltFile& d : devices) {
    SCOPED_TRACE(d.device);
    const ValidateRun r = run_validate(d.path, "");
    EXPECT_EQ(r.exit_code, 0) << r.output;
    ASSERT_TRUE(r.line("process.activation").has_value()) << r.output;
    EXPECT_EQ(r.line("process.activation")->verdict, "skip");
    EXPECT_EQ(r.line("process.activation")->reason, kNoProcessor);
    std::size_t skipped = 0;
    for (const char* name : kActivationChecks) {
      const auto line = r.line(name);
      ASSERT_TRUE(line.has_value()) << name;
      EXPECT_EQ(line->verdict, "skip") << name;
      EXPECT_EQ(line->reason, kNoProcessor) << name;
      ++skipped;
    }
    // Everything else runs and passes: library, descriptors, parameters through flush,
    // state, threads and locale.
    for (const auto& [name, line] : r.lines) {
      if (line.verdict == "skip") continue;
      EXPECT_EQ(line.verdict, "pass") << name << ": " << line.reason;
    }
    for (const char* name : {"state.reproducible", "state.invalid", "params.wrong-namespace", "threads.host-calls"}) {
      EXPECT_EQ(r.line(name)->verdict, "pass") << name;
    }
    EXPECT_EQ(r.summary, std::to_string(r.lines.size() - skipped - 1) + " passed, 0 failed");
  }
}

}  // namespace
}  // namespace brovane::testing
