// The validator against a fixture plug-in: clean, it passes every check; with each
// deliberate fault switched on, the check made for that fault fails with a reason that
// names it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/validate/validate_run.hpp"

namespace brovane::testing {
namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// Runs the validator as a command on a fixture plug-in and reads back its exit code, its line for
// each check and its summary. A table pairs faults with checks; the test that walks it switches on
// one fault at a time, runs only the paired check and looks for a given piece of text in the
// failure. Other tests cover the clean fixture, a fault that only one of two checks sees,
// repeatable reports, bare file names and usage errors. Exit codes tell the outcomes apart: 0 for
// passed, 1 for a failed check, 2 for bad arguments.
constexpr bool kMallocCounted = false;  // the sanitizer owns malloc in this tree
// The sanitizer's own handler reports a fault on a guard page and exits.
constexpr const char* kGuardPageFault = "ended without a result";
#else
// With no sanitizer in the way, the row that needs malloc counted runs, and a write to a guard
// page is reported by its signal.
constexpr bool kMallocCounted = true;
constexpr const char* kGuardPageFault = "crashed with signal 11 (SIGSEGV)";
#endif

using ::testing::HasSubstr;

// The lower bound on the line count keeps the loop from passing over an empty or short report. The
// summary must count every line as passed, so a skipped check fails this test as well.
TEST(ValidatorOnFixture, TheCleanFixturePassesEveryCheck) {
  const ValidateRun r = run_validate(BROVANE_VALIDATOR_FIXTURE, "");
  EXPECT_EQ(r.exit_code, 0) << r.output;
  ASSERT_GT(r.lines.size(), 30u) << r.output;
  for (const auto& [name, line] : r.lines) EXPECT_EQ(line.verdict, "pass") << name << ": " << line.reason;
  EXPECT_EQ(r.summary, std::to_string(r.lines.size()) + " passed, 0 failed");
}

// One row of the fault table, filled by position. The defaults let most rows give three values,
// but a row that sets a later field must spell out those before it: the malloc row repeats the
// file and an empty extra to reach its flag.
struct FaultCase {
  const char* fault;
  const char* check;
  const char* reason;  // a part of the failure's reason
  const char* file = BROVANE_VALIDATOR_FIXTURE;
  const char* extra = "";
  bool needs_malloc_counted = false;
};

// Rows with an empty fault name switch nothing on; their fault is built into the separate file
// they name. Some reasons hold numbers tied to the run: frames of a 512-frame block go from 0 to
// 511, so an event at frame 512 is the first one too late, and the hang row's "3 s" must match its
// own timeout option.
const FaultCase kFaults[] = {
    // library and descriptors
    {"slow-scan", "library.scan-time", "not under 100.0 ms"},
    {"", "library.exported-symbols", "1 unintended export(s): fixture_debug_hook", BROVANE_VALIDATOR_FIXTURE_EXPORTS},
    {"", "library.rtld-now", "undefined symbol: fixture_missing_function", BROVANE_VALIDATOR_FIXTURE_UNRESOLVED},
    {"unknown-factory", "library.factory-unknown-id", "get_factory(\"clap.plugin-factory.nonexistent\") gave a factory"},
    {"id-prefix", "library.create-id-trailing-garbage", "create_plugin(\"org.example.validator-fixturex\") made a plug-in"},
    {"instance-descriptor", "library.descriptor-consistency", "the name differs"},
    {"no-category", "descriptor.main-category", "has no main category"},
    {"duplicate-feature", "descriptor.duplicate-features", "lists \"stereo\" twice"},
    // ports
    {"pair-missing", "ports.layout", "names in-place pair 7, no port of the same width"},
    // activation and processing
    {"cannot-activate", "process.activation", "refused at every sample rate and block size"},
    {"refuse-high-rates", "process.sample-rates", "activation at 352800 Hz"},
    {"in-place-cross", "process.in-place", "written over its input, the output differs from separate buffers'"},
    {"write-past-block", "process.block-sizes", "was written outside the block's"},
    {"write-past-end", "process.oversized-block", kGuardPageFault},
    {"output-event-late", "process.out-of-place", "output event 0 at frame 512 of a 512-frame block"},
    {"denormal-output", "process.signals", "holds a subnormal value"},
    {"reset-noop", "process.reset", "after reset the output differs"},
    {"activate-keeps-state", "process.reactivate", "after reactivation the output differs"},
    {"wildcard-note", "process.notes", "holds NaN"},
    {"transport-nan", "process.transports", "random transports: output port 0 channel 0 holds NaN"},
    {"hang-in-process", "process.out-of-place", "no result after 3 s", BROVANE_VALIDATOR_FIXTURE, "--timeout 3"},
    // real time
    {"alloc-in-process", "realtime.no-alloc-or-lock", "allocation(s), "},
    {"malloc-in-process", "realtime.no-alloc-or-lock", "allocation(s), ", BROVANE_VALIDATOR_FIXTURE, "", true},
    {"lock-in-process", "realtime.no-alloc-or-lock", "lock(s) (first: pthread_mutex_lock)"},
    {"lock-in-flush", "realtime.no-alloc-or-lock", "lock(s) (first: pthread_mutex_lock)"},
    // parameters
    {"stepped-fraction", "params.info", "Mode is stepped but its range or default 2.5 is not whole"},
    {"bad-default", "params.defaults", "holds -6 for Gain, not its default 0"},
    {"text-drift", "params.text-round-trip", "not stable"},
    {"text-partial", "params.text-round-trip", "1 of 2 parameters convert values to text"},
    {"flush-ignored", "params.flush-equals-process", "set through process, parameter"},
    {"any-namespace", "params.wrong-namespace", "after a flush of events in another event space"},
    {"nan-on-max", "params.min-max", "every parameter at its maximum"},
    {"event-limit", "params.change-rates", "after a change every 10 samples"},
    // state
    {"accept-empty", "state.invalid", "an empty state was loaded"},
    {"reset-on-refusal", "state.invalid", "after refusing an empty state, parameter Gain"},
    {"state-counter", "state.reproducible", "saving the loaded state again gives other bytes"},
    {"single-read", "state.buffered-streams", "refused the saved state read 23 bytes at a time"},
    // threads and locale
    {"rescan-on-audio", "threads.host-calls", "params.rescan on the audio thread"},
    {"host-call-in-create", "threads.host-calls", "request_callback inside create_plugin"},
    {"locale-in-activate", "threads.locale", "the C locale changed"},
    {"uselocale-in-process", "process.out-of-place", "the thread's locale changed (uselocale) during process"},
};

TEST(ValidatorOnFixture, EachDeliberateFaultFailsItsCheck) {
  for (const FaultCase& c : kFaults) {
    SCOPED_TRACE(std::string(c.fault) + " -> " + c.check);
    // Leaves out this row only; the rest of the table still runs.
    if (c.needs_malloc_counted && !kMallocCounted) continue;
    // The hang row, for example, gives "--only process.out-of-place --timeout 3", with the fault
    // passed apart from the arguments.
    const ValidateRun r = run_validate(c.file, std::string("--only ") + c.check + " " + c.extra, c.fault);
    EXPECT_EQ(r.exit_code, 1) << r.output;
    const auto line = r.line(c.check);
    // The line is dereferenced below, so a missing one ends the whole test here, not just this
    // row.
    ASSERT_TRUE(line.has_value()) << r.output;
    EXPECT_EQ(line->verdict, "FAIL") << r.output;
    EXPECT_THAT(line->reason, HasSubstr(c.reason)) << r.output;
    // One failure and no passes also shows that the filter picked exactly the one check.
    EXPECT_EQ(r.summary, "0 passed, 1 failed") << r.output;
  }
}

// Both checks run in one command with the same fault on, so the pass and the failure can't come
// from different setups.
TEST(ValidatorOnFixture, OnlyTheLocaleCheckSeesALocaleSetToItsOwnValue) {
  // Setting LC_NUMERIC to "C" changes nothing while the host runs in the C locale: only
  // the check that runs under another locale catches it.
  const ValidateRun r = run_validate(BROVANE_VALIDATOR_FIXTURE, "--only process.out-of-place,threads.locale",
                                     "locale-in-activate");
  ASSERT_TRUE(r.line("process.out-of-place").has_value()) << r.output;
  EXPECT_EQ(r.line("process.out-of-place")->verdict, "pass");
  EXPECT_EQ(r.line("threads.locale")->verdict, "FAIL");
}

TEST(ValidatorOnFixture, TheSameSeedGivesTheSameReport) {
  const std::string args = "--seed 7 --only process.notes,params.text-round-trip,state.reproducible,params.fuzz";
  const ValidateRun a = run_validate(BROVANE_VALIDATOR_FIXTURE, args);
  const ValidateRun b = run_validate(BROVANE_VALIDATOR_FIXTURE, args);
  EXPECT_EQ(a.exit_code, 0) << a.output;
  // Reports are compared as whole text, so nothing these checks print may change between runs,
  // such as a measured time or an address.
  EXPECT_EQ(a.output, b.output);
  // A fault that random events find is found again, at the same place, with the same seed.
  const ValidateRun c = run_validate(BROVANE_VALIDATOR_FIXTURE, "--seed 7 --only process.notes", "wildcard-note");
  const ValidateRun d = run_validate(BROVANE_VALIDATOR_FIXTURE, "--seed 7 --only process.notes", "wildcard-note");
  EXPECT_EQ(c.exit_code, 1);
  EXPECT_EQ(c.output, d.output);
}

TEST(ValidatorOnFixture, ABareFileNameIsTheFileInTheCurrentFolder) {
  // The loader would search its library folders for a name without a slash.
  const std::filesystem::path file(BROVANE_VALIDATOR_FIXTURE);
  // The name goes in without its folder, and that folder is passed as the last argument to serve
  // as the current one. The filter entries end in a dot and pick whole groups of checks by prefix.
  const ValidateRun r = run_validate(file.filename().string(), "--only library.,ports.", "", file.parent_path().string());
  EXPECT_EQ(r.exit_code, 0) << r.output;
  // The count covers both groups, so adding or removing a library or ports check changes it.
  EXPECT_EQ(r.summary, "7 passed, 0 failed") << r.output;
}

TEST(ValidatorOnFixture, UsageErrorsExitWithTwo) {
  struct Case {
    const char* args;
  };
  // In order: a check name that doesn't exist, an option without its value, a value out of range
  // and an unknown option.
  const Case cases[] = {{"--only no.such-check"}, {"--seed"}, {"--timeout 0"}, {"--bogus"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    EXPECT_EQ(run_validate(BROVANE_VALIDATOR_FIXTURE, c.args).exit_code, 2);
  }
}

}  // namespace
}  // namespace brovane::testing
