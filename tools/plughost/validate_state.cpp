// Checks of the saved state: refusals of what is not a state, reproducible saves, and
// streams that move a few bytes at a time.
#include <cmath>

#include "tools/plughost/validate.hpp"

namespace brovane::plughost::validate {
namespace {

// Random values reach the instance through process when it activates, else through
// flush. Says which.
std::string randomise(CheckedPlugin& plugin, const std::vector<clap_param_info_t>& infos, Rng& rng) {
  InputEvents events;
  random_values(infos, rng, events);
  // Processing is tried first because it is the route a running host uses. If activation or a
  // block fails, the same events go through flush instead, after the instance has been
  // deactivated, and the caller gets the route as text for its report.
  if (plugin.activate(kRate, 1, kBlock)) {
    const auto fault = run_blocks(plugin, rng, Signal::Noise, kBlock, 2, &events);
    plugin.deactivate();
    if (!fault) return "process";
  }
  OutputEvents out;
  plugin.flush(events.clap(), out.clap());
  return "flush";
}

// Offers five broken states to one instance and compares its parameter values with the ones held
// before, after each refusal. The good state is loaded last to show that the refusals left the
// instance able to load.
Outcome invalid(const CheckEnv& env) {
  return with_instance(env, [&](Session&, CheckedPlugin& plugin) {
    if (!plugin.state()) return Outcome::skip("the plug-in has no state extension");
    const auto infos = plugin.param_infos();
    Rng rng = env.rng();
    // Values that differ from the defaults, so that a partial load would show.
    randomise(plugin, infos, rng);
    // Read after randomise, so it is the reference for every comparison below.
    const auto before = values_of(plugin, infos);
    const auto good = plugin.save();
    if (!good) return Outcome::fail("the state could not be saved");

    // Filled from the check's seeded generator, so a failure on these bytes comes back with the
    // same seed.
    std::string random_bytes(std::size_t{1} << 20, '\0');
    for (char& c : random_bytes) c = static_cast<char>(rng.next() & 0xFF);
    struct Case {
      const char* what;
      std::string bytes;
      bool failing_stream;
    };
    const Case kCases[] = {
        {"an empty state", "", false},
        {"1 MiB of random bytes", random_bytes, false},
        {"the first half of a saved state", good->substr(0, good->size() / 2), false},
        {"a saved state with a NUL byte after it", *good + std::string(1, '\0'), false},
        {"a stream that fails every read", *good, true},
    };
    for (const Case& c : kCases) {
      // The bytes come in one go here; only the last case sets the failing stream, and there the
      // bytes themselves are good, so the refusal must come from the read error.
      if (plugin.load(c.bytes, 0, c.failing_stream)) return Outcome::fail(std::string(c.what) + " was loaded");
      // Compared after each case rather than once at the end, so the message names the state that
      // did the damage.
      if (auto d = first_value_difference(infos, before, values_of(plugin, infos))) {
        return Outcome::fail("after refusing " + std::string(c.what) + ", " + *d);
      }
    }
    if (!plugin.load(*good)) return Outcome::fail("the plug-in's own state was refused after the invalid ones");
    return Outcome::pass(std::to_string(std::size(kCases)) + " invalid states refused, nothing changed");
  });
}

// Saves a randomised instance (in pieces of `write_piece`), loads it into a new one (read
// in pieces of `read_piece`) and compares values and a second save.
Outcome reproduce(const CheckEnv& env, std::size_t write_piece, std::size_t read_piece) {
  // Opens the session itself instead of using with_instance because it needs two instances. They
  // are declared after the session and so are destroyed before it.
  auto opened = Session::open(env.path);
  if (auto* err = std::get_if<std::string>(&opened)) return Outcome::fail(*err);
  Session& session = *std::get<std::unique_ptr<Session>>(opened);
  auto a_made = session.instance();
  if (auto* err = std::get_if<std::string>(&a_made)) return Outcome::fail(*err);
  CheckedPlugin& a = *std::get<std::unique_ptr<CheckedPlugin>>(a_made);
  if (!a.state()) return Outcome::skip("the plug-in has no state extension");
  const auto infos = a.param_infos();
  Rng rng = env.rng();
  // Without random values the new instance could match simply by holding the same defaults.
  const std::string via = randomise(a, infos, rng);
  const auto whole = a.save();
  if (!whole) return Outcome::fail("the state could not be saved");
  // With a write_piece of 0 the whole save is used; otherwise the piecewise save replaces it, but
  // only after matching it byte for byte.
  std::optional<std::string> saved = whole;
  if (write_piece > 0) {
    saved = a.save(write_piece);
    if (!saved) return Outcome::fail("the state could not be saved in pieces of " + std::to_string(write_piece) + " bytes");
    if (*saved != *whole) return Outcome::fail("a state written " + std::to_string(write_piece) + " bytes at a time differs");
  }

  auto b_made = session.instance();
  if (auto* err = std::get_if<std::string>(&b_made)) return Outcome::fail(*err);
  CheckedPlugin& b = *std::get<std::unique_ptr<CheckedPlugin>>(b_made);
  if (!b.load(*saved, read_piece)) {
    return Outcome::fail("a new instance refused the saved state" +
                         (read_piece ? " read " + std::to_string(read_piece) + " bytes at a time" : std::string()));
  }
  // Compares the values both instances report, which catches a load that returns success but drops
  // a parameter.
  if (auto d = first_value_difference(infos, values_of(a, infos), values_of(b, infos))) {
    return Outcome::fail("after loading into a new instance, " + *d);
  }
  // Uses the same piece size as the first save, so that a difference in bytes comes from the
  // loaded state and not from another way of writing.
  const auto again = b.save(write_piece);
  if (!again) return Outcome::fail("the loaded instance could not save");
  if (*again != *saved) return Outcome::fail("saving the loaded state again gives other bytes");
  // Asked last, so a failed comparison above is reported ahead of any problem an instance has
  // noted.
  for (CheckedPlugin* p : {&a, &b}) {
    if (const auto problem = p->problem()) return Outcome::fail(*problem);
  }
  return Outcome::pass(std::to_string(saved->size()) + " bytes (values set through " + via +
                       "): same values in a new instance, the same bytes saved again");
}

Outcome reproducible(const CheckEnv& env) { return reproduce(env, 0, 0); }

// Runs reproduce with writer and reader sizes that differ, then swapped, then one byte at a time,
// the smallest piece a stream can move. Every pair opens a new session.
Outcome pieces(const CheckEnv& env) {
  for (const auto& [w, r] : {std::pair<std::size_t, std::size_t>{17, 23}, {23, 17}, {1, 1}}) {
    Outcome o = reproduce(env, w, r);
    // A skip also ends the loop here and keeps its verdict; only the reason gets the piece sizes
    // put in front.
    if (o.verdict != Verdict::Pass) {
      o.reason = "written " + std::to_string(w) + " and read " + std::to_string(r) + " bytes at a time: " + o.reason;
      return o;
    }
  }
  return Outcome::pass("written and read in pieces of 17, 23 and 1 bytes");
}

constexpr Check kChecks[] = {
    {"state.invalid", Needs::Instance, invalid},
    {"state.reproducible", Needs::Instance, reproducible},
    {"state.buffered-streams", Needs::Instance, pieces},
};

}  // namespace

std::span<const Check> state_checks() { return kChecks; }

}  // namespace brovane::plughost::validate
