// Checks of the parameters: the list itself, defaults held by a new instance, value
// texts, flush against process, foreign event spaces, random values, range ends and
// dense changes.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>

#include "tools/plughost/validate.hpp"

namespace brovane::plughost::validate {
namespace {

// The array size goes along because the name comes from the plug-in and may lack its terminator:
// info takes the name before it tests for the zero byte.
std::string name_of(const clap_param_info_t& info) { return bounded_text(info.name, sizeof info.name); }

// ---- the list ----

Outcome info(const CheckEnv& env) {
  // Stops at the first fault, so later tests can lean on earlier ones: the range is known to be
  // finite before the default is compared with it.
  return with_instance(env, [&](Session&, CheckedPlugin& plugin) {
    // Having no parameters extension is a valid answer. The return also guards the direct get_info
    // call further down, which goes through params().
    if (!plugin.params()) return Outcome::pass("the plug-in has no parameters extension");
    const auto infos = plugin.param_infos();
    std::set<clap_id> ids;
    for (const auto& p : infos) {
      const std::string name = name_of(p);
      // insert reports false in second when the id is already in the set. The set is used again
      // below to find an id that no parameter has.
      if (!ids.insert(p.id).second) return Outcome::fail("parameter id " + std::to_string(p.id) + " is listed twice");
      if (name.empty()) return Outcome::fail("parameter " + std::to_string(p.id) + " has no name");
      if (!std::isfinite(p.min_value) || !std::isfinite(p.max_value) || !std::isfinite(p.default_value)) {
        return Outcome::fail(name + " has a range or default that is not finite");
      }
      // Both ends count as inside, so a parameter with minimum, default and maximum all equal
      // passes. With a range of 0 to 1 and a default of 1.5, the second comparison fails and the
      // check ends here.
      if (!(p.min_value <= p.default_value && p.default_value <= p.max_value)) {
        return Outcome::fail(name + ": default " + number_text(p.default_value) + " outside " +
                             number_text(p.min_value) + " .. " + number_text(p.max_value));
      }
      if (p.flags & CLAP_PARAM_IS_STEPPED) {
        for (double end : {p.min_value, p.max_value, p.default_value}) {
          // A whole number equals its own rounding: 2.0 passes, while 2.5 rounds to 3 and fails.
          // The default is tested along with the two ends.
          if (end != std::round(end)) return Outcome::fail(name + " is stepped but its range or default " + number_text(end) + " is not whole");
        }
      }
      if ((p.flags & CLAP_PARAM_IS_ENUM) && !(p.flags & CLAP_PARAM_IS_STEPPED)) {
        return Outcome::fail(name + " is an enum but not stepped");
      }
      // memchr looks through the whole fixed array, so a text that fills it to the last byte
      // without a zero is caught. The message gives the id and not the name, since the name may be
      // the broken text.
      if (std::memchr(p.name, '\0', sizeof p.name) == nullptr || std::memchr(p.module, '\0', sizeof p.module) == nullptr) {
        return Outcome::fail("the name or module of parameter " + std::to_string(p.id) + " is not terminated");
      }
      const auto v = plugin.value(p.id);
      if (!v) return Outcome::fail("get_value of " + name + " fails");
      // Written as a negated "inside" test so that NaN fails too: each comparison with NaN is
      // false, and the negation turns that into a fault.
      if (!(*v >= p.min_value && *v <= p.max_value)) return Outcome::fail(name + " holds " + number_text(*v) + ", outside its range");
    }
    const std::uint32_t count = static_cast<std::uint32_t>(infos.size());
    clap_param_info_t extra{};
    // Valid indexes run from 0 to count - 1, so count is the first one past the end: with 3
    // parameters, index 3 must be refused.
    if (plugin.params()->get_info(plugin.raw(), count, &extra)) {
      return Outcome::fail("get_info(" + std::to_string(count) + ") answers past the end of the list");
    }
    // Finds the lowest id from 1 upwards that is not in the list. With ids 1, 2 and 5 the search
    // stops at 3.
    clap_id unused = 1;
    while (ids.count(unused)) ++unused;
    if (plugin.value(unused)) return Outcome::fail("get_value answers for id " + std::to_string(unused) + ", which no parameter has");
    return Outcome::pass(std::to_string(infos.size()) +
                         " parameters with unique ids, finite ranges, defaults inside, whole steps");
  });
}

Outcome defaults(const CheckEnv& env) {
  // Reads the values before sending the instance an event, so what it holds is what it was created
  // with.
  return with_instance(env, [&](Session&, CheckedPlugin& plugin) {
    const auto infos = plugin.param_infos();
    for (const auto& p : infos) {
      const auto v = plugin.value(p.id);
      // The comparison is exact, with no tolerance, and a NaN value counts as different. The test
      // of v comes first, so a failed read is reported as "nothing" and not dereferenced.
      if (!v || *v != p.default_value) {
        return Outcome::fail("a new instance holds " + (v ? number_text(*v) : std::string("nothing")) + " for " +
                             name_of(p) + ", not its default " + number_text(p.default_value));
      }
    }
    return Outcome::pass(std::to_string(infos.size()) + " defaults held by a new instance");
  });
}

// ---- texts ----

Outcome text_round_trip(const CheckEnv& env) {
  // Each value goes v -> t1 -> v1 -> t2 -> v2. The first step may round, so v1 need not equal v,
  // but after that the value must stay put. A display with two decimals turns 0.123 into "0.12"
  // and 0.12, and that must read back as exactly 0.12 again.
  return with_instance(env, [&](Session&, CheckedPlugin& plugin) {
    const auto infos = plugin.param_infos();
    std::size_t with_text = 0;
    // One probe at the default decides whether a parameter converts to text. None at all passes, a
    // mixture fails, and only when all of them do does the round trip start. An empty list also
    // ends at the zero count.
    for (const auto& p : infos) with_text += plugin.value_text(p.id, p.default_value) ? 1 : 0;
    if (with_text == 0) return Outcome::pass("no parameter converts values to text");
    if (with_text != infos.size()) {
      return Outcome::fail(std::to_string(with_text) + " of " + std::to_string(infos.size()) +
                           " parameters convert values to text: all or none should");
    }
    Rng rng = env.rng();
    std::size_t tried = 0;
    for (const auto& p : infos) {
      // Each parameter gets 15 values here: both ends, the default and 12 random ones. The edges
      // below are added when they fit. A continuous range of 0 to 1 takes 8 of the 16, which makes
      // 23 values.
      std::vector<double> values = {p.min_value, p.max_value, p.default_value};
      for (int i = 0; i < 12; ++i) values.push_back(random_value(p, rng));
      // Where displays commonly change unit or lose their last digit, and the ends
      // approached from inside.
      for (double edge : {-0.0, 0.0049, 0.005, 0.05, 0.95, 0.9999, 99.95, 999.949, 999.95, 999.96, 999.999,
                          1000.0, 9999.5, -999.96, std::nextafter(p.max_value, p.min_value),
                          std::nextafter(p.min_value, p.max_value)}) {
        // Stepped parameters take no edges, because most of these are not whole numbers. For the
        // others an edge outside the range is dropped, since the checks below expect values the
        // parameter can hold.
        if (edge >= p.min_value && edge <= p.max_value && !(p.flags & CLAP_PARAM_IS_STEPPED)) values.push_back(edge);
      }
      for (double v : values) {
        ++tried;
        const std::string where = name_of(p) + " at " + number_text(v);
        const auto t1 = plugin.value_text(p.id, v);
        if (!t1) return Outcome::fail(where + ": no text");
        const auto v1 = plugin.text_value(p.id, *t1);
        if (!v1) return Outcome::fail(where + ": its text \"" + *t1 + "\" does not read back");
        // The text may round, but not past an end of the range: a maximum of 0.996 shown as "1.00"
        // and read back as 1 fails here. NaN fails as well, through the negation.
        if (!(*v1 >= p.min_value && *v1 <= p.max_value)) {
          return Outcome::fail(where + ": \"" + *t1 + "\" reads back as " + number_text(*v1) + ", outside the range");
        }
        const auto t2 = plugin.value_text(p.id, *v1);
        if (!t2) return Outcome::fail(name_of(p) + " at " + number_text(*v1) + ": no text");
        const auto v2 = plugin.text_value(p.id, *t2);
        // The second reading must equal the first exactly. A text that drifts a little on each
        // pass would change a value each time a user confirms it unchanged.
        if (!v2 || *v2 != *v1) {
          return Outcome::fail(where + ": not stable: \"" + *t1 + "\" -> " + number_text(*v1) + " -> \"" + *t2 +
                               "\" -> " + (v2 ? number_text(*v2) : std::string("nothing")));
        }
      }
    }
    return Outcome::pass(std::to_string(tried) + " values to text and back, stable");
  });
}

// ---- flush and process ----

Outcome flush_equals_process(const CheckEnv& env) {
  // Opens the session itself because it compares three instances side by side. The variant in
  // opened owns the session and is declared before the instances, so the instances are destroyed
  // first.
  auto opened = Session::open(env.path);
  if (auto* err = std::get_if<std::string>(&opened)) return Outcome::fail(*err);
  Session& session = *std::get<std::unique_ptr<Session>>(opened);
  auto a_made = session.instance();
  auto b_made = session.instance();
  auto c_made = session.instance();
  // get_if looks for the error text in each result first. The std::get calls below would throw on
  // a result that holds an error.
  for (auto* made : {&a_made, &b_made, &c_made}) {
    if (auto* err = std::get_if<std::string>(made)) return Outcome::fail(*err);
  }
  CheckedPlugin& by_flush = *std::get<std::unique_ptr<CheckedPlugin>>(a_made);
  CheckedPlugin& by_process = *std::get<std::unique_ptr<CheckedPlugin>>(b_made);
  CheckedPlugin& by_active_flush = *std::get<std::unique_ptr<CheckedPlugin>>(c_made);
  const auto infos = by_flush.param_infos();
  if (infos.empty()) return Outcome::pass("the plug-in has no parameters");
  Rng rng = env.rng();
  // The instances are kept from round to round, so each round starts from the values the one
  // before left behind. A difference would therefore have to be caught in the round that causes
  // it.
  for (int round = 0; round < 5; ++round) {
    InputEvents events;
    random_values(infos, rng, events);
    OutputEvents out;
    // by_flush is never activated in this check, so this is the inactive flush. Its values are the
    // reference for the two other ways.
    by_flush.flush(events.clap(), out.clap());
    // The same event list now goes through one processed block. Activation and deactivation
    // enclose it, so the values are read and the state is saved while the instance is inactive, as
    // with by_flush.
    if (auto why = activate_or_reason(by_process, kRate, kBlock)) return Outcome::fail(*why);
    if (auto fault = run_blocks(by_process, rng, Signal::Noise, kBlock, 1, &events)) return Outcome::fail(*fault);
    by_process.deactivate();
    if (auto why = activate_or_reason(by_active_flush, kRate, kBlock)) return Outcome::fail(*why);
    // The output list is used a second time, so the events of the first flush are cleared before
    // it is handed out again.
    out.clear();
    // This instance is active but gets no process call, so the new values can reach it through
    // flush alone.
    by_active_flush.flush(events.clap(), out.clap());
    by_active_flush.deactivate();

    const auto flushed = values_of(by_flush, infos);
    if (auto d = first_value_difference(infos, flushed, values_of(by_process, infos))) {
      return Outcome::fail("set through process, " + *d + " (as set through flush)");
    }
    if (auto d = first_value_difference(infos, flushed, values_of(by_active_flush, infos))) {
      return Outcome::fail("set through flush while active, " + *d + " (as set through flush while inactive)");
    }
    const auto s1 = by_flush.save();
    const auto s2 = by_process.save();
    // States are compared only if both instances could save one, so a plug-in that saves none is
    // judged by its values. The comparison covers the whole saved state, not just the parameters.
    if (s1 && s2 && *s1 != *s2) return Outcome::fail("the states saved after flush and after process differ");
  }
  for (CheckedPlugin* p : {&by_flush, &by_process, &by_active_flush}) {
    if (const auto problem = p->problem()) return Outcome::fail(*problem);
  }
  return Outcome::pass("5 random sets: flush (inactive and active) and process give the same values and state");
}

Outcome wrong_namespace(const CheckEnv& env) {
  // Sends parameter events that carry a foreign event space. A plug-in that looks at the event
  // type but not at the space would take them for its own, and its values would move away from
  // those read before.
  return with_instance(env, [&](Session&, CheckedPlugin& plugin) {
    const auto infos = plugin.param_infos();
    if (infos.empty()) return Outcome::pass("the plug-in has no parameters");
    Rng rng = env.rng();
    const auto before = values_of(plugin, infos);
    InputEvents events;
    for (const auto& p : infos) {
      double v = random_value(p, rng);
      // A value equal to the default would hide a wrongly accepted event, so it is moved to an end
      // of the range. With a range of 0 to 10, a drawn 5 that is the default becomes 10, and a
      // drawn 10 that is the default becomes 0.
      if (v == p.default_value) v = v == p.max_value ? p.min_value : p.max_value;
      events.param(0, p.id, v, 0xB0B);
    }
    OutputEvents out;
    plugin.flush(events.clap(), out.clap());
    if (auto d = first_value_difference(infos, before, values_of(plugin, infos))) {
      return Outcome::fail("after a flush of events in another event space, " + *d);
    }
    std::string covered = "flush";
    // Refusing to activate is no fault here, unlike in the checks that call activate_or_reason.
    // The pass text then names only flush as covered, and this lets the check ask for no more than
    // an instance.
    if (plugin.activate(kRate, 1, kBlock)) {
      if (auto fault = run_blocks(plugin, rng, Signal::Noise, kBlock, 2, &events)) return Outcome::fail(*fault);
      if (auto d = first_value_difference(infos, before, values_of(plugin, infos))) {
        return Outcome::fail("after processing events in another event space, " + *d);
      }
      covered += " and process";
    }
    return Outcome::pass(std::to_string(infos.size()) + " values in event space 0xB0B change nothing (" + covered + ")");
  });
}

// ---- processing with values ----

Outcome fuzz(const CheckEnv& env) {
  // One activation serves all 50 sets, with no reset between them, so each set also meets whatever
  // the one before left in the processor.
  return with_instance(env, [&](Session&, CheckedPlugin& plugin) {
    if (auto why = activate_or_reason(plugin, kRate, kBlock)) return Outcome::fail(*why);
    const auto infos = plugin.param_infos();
    const bool notes = plugin.ports().note_inputs > 0;
    Rng rng = env.rng();
    for (int set = 0; set < 50; ++set) {
      BlockPlan plan;
      plan.blocks = 5;
      plan.prepare = [&](std::uint32_t b, std::uint32_t frames, InputEvents& events, const clap_event_transport_t*&) {
        // The values arrive with the first block only. The four blocks after it run on with them,
        // which gives slow effects of a setting time to show.
        if (b == 0) random_values(infos, rng, events);
        if (notes) {
          const auto key = static_cast<std::int16_t>(rng.below(128));
          // The note starts in the first half of the block and ends in the second half, so the off
          // cannot come before its on. The halving needs blocks of at least 2 frames.
          events.note(CLAP_EVENT_NOTE_ON, rng.below(frames / 2), -1, 0, 0, key, rng.uniform());
          events.note(CLAP_EVENT_NOTE_OFF, frames / 2 + rng.below(frames / 2), -1, 0, 0, key, 0.0);
        }
      };
      if (auto fault = run_plan(plugin, rng, plan)) return Outcome::fail("set " + std::to_string(set) + ": " + *fault);
    }
    return Outcome::pass(std::string("50 random sets of values, 5 blocks each") + (notes ? ", with notes" : ""));
  });
}

Outcome min_max(const CheckEnv& env) {
  // Makes 2 + 2n settings for n parameters and runs each with two signals for 3 blocks. Ten
  // parameters give 22 settings and 132 blocks.
  return with_instance(env, [&](Session&, CheckedPlugin& plugin) {
    if (auto why = activate_or_reason(plugin, kRate, kBlock)) return Outcome::fail(*why);
    const auto infos = plugin.param_infos();
    Rng rng = env.rng();
    // fill writes the events for one setting, and the result is empty on success or the fault with
    // the setting's name in front. Each fill names all the parameters, so nothing from the
    // previous setting lingers.
    auto run_with = [&](const std::string& what, auto&& fill) -> std::optional<std::string> {
      InputEvents events;
      fill(events);
      for (Signal s : {Signal::Noise, Signal::Square}) {
        if (auto fault = run_blocks(plugin, rng, s, kBlock, 3, &events)) return what + ": " + *fault;
      }
      return std::nullopt;
    };
    if (auto f = run_with("every parameter at its minimum", [&](InputEvents& e) {
          for (const auto& p : infos) e.param(0, p.id, p.min_value);
        }))
      return Outcome::fail(*f);
    if (auto f = run_with("every parameter at its maximum", [&](InputEvents& e) {
          for (const auto& p : infos) e.param(0, p.id, p.max_value);
        }))
      return Outcome::fail(*f);
    for (const auto& p : infos) {
      for (const bool at_max : {false, true}) {
        const std::string what = name_of(p) + " at its " + (at_max ? "maximum" : "minimum") + ", the rest at defaults";
        if (auto f = run_with(what, [&](InputEvents& e) {
              // The order matters: p gets two events at time 0, first its default with the rest
              // and then its end value. If they were swapped, the default would come last and the
              // end would go untested.
              for (const auto& q : infos) e.param(0, q.id, q.default_value);
              e.param(0, p.id, at_max ? p.max_value : p.min_value);
            }))
          return Outcome::fail(*f);
      }
    }
    return Outcome::pass("all at minimum, all at maximum, and each of " + std::to_string(infos.size()) +
                         " alone at both ends");
  });
}

// Feeds one instance a dense stream of changes while it processes, then gives a second instance
// only the last value of each parameter through flush. Both must end up holding the same values.
Outcome change_rates(const CheckEnv& env) {
  auto opened = Session::open(env.path);
  if (auto* err = std::get_if<std::string>(&opened)) return Outcome::fail(*err);
  Session& session = *std::get<std::unique_ptr<Session>>(opened);
  auto made = session.instance();
  auto ref_made = session.instance();
  if (auto* err = std::get_if<std::string>(&made)) return Outcome::fail(*err);
  if (auto* err = std::get_if<std::string>(&ref_made)) return Outcome::fail(*err);
  CheckedPlugin& plugin = *std::get<std::unique_ptr<CheckedPlugin>>(made);
  CheckedPlugin& reference = *std::get<std::unique_ptr<CheckedPlugin>>(ref_made);
  constexpr std::uint32_t kFrames = 4096;
  if (auto why = activate_or_reason(plugin, kRate, kFrames)) return Outcome::fail(*why);
  const auto infos = plugin.param_infos();
  if (infos.empty()) return Outcome::pass("the plug-in has no parameters");
  Rng rng = env.rng();
  for (std::uint32_t every : {10u, 100u, 1000u}) {
    // NaN marks a parameter not yet changed in this round. The list lives outside the plan, so
    // changes in later blocks overwrite earlier ones: 0.2 in block 1 and 0.7 in block 5 leave 0.7.
    std::vector<double> last(infos.size(), std::nan(""));
    BlockPlan plan;
    plan.capacity = kFrames;
    plan.blocks = 6;
    plan.prepare = [&](std::uint32_t, std::uint32_t frames, InputEvents& events, const clap_event_transport_t*&) {
      // A full block of 4096 frames gets 410 changes at a spacing of 10, 41 at 100 and 5 at 1000.
      // Each one picks a random parameter, and t only rises, so the changes are added in time
      // order.
      for (std::uint32_t t = 0; t < frames; t += every) {
        const std::size_t i = rng.below(static_cast<std::uint32_t>(infos.size()));
        last[i] = random_value(infos[i], rng);
        events.param(t, infos[i].id, last[i]);
      }
    };
    if (auto fault = run_plan(plugin, rng, plan)) {
      return Outcome::fail("a change every " + std::to_string(every) + " samples: " + *fault);
    }
    // What the last values settle to, as another instance stores them.
    InputEvents settle;
    for (std::size_t i = 0; i < infos.size(); ++i) {
      if (!std::isnan(last[i])) settle.param(0, infos[i].id, last[i]);
    }
    OutputEvents out;
    reference.flush(settle.clap(), out.clap());
    std::vector<double> expected = values_of(reference, infos);
    std::vector<double> got = values_of(plugin, infos);
    for (std::size_t i = 0; i < infos.size(); ++i) {
      // Copying the value that was read takes this parameter out of the comparison, because the
      // reference was sent nothing for it in this round.
      if (std::isnan(last[i])) expected[i] = got[i];  // not changed in this round
    }
    if (auto d = first_value_difference(infos, expected, got)) {
      return Outcome::fail("after a change every " + std::to_string(every) + " samples, " + *d);
    }
  }
  // Both instances can have a problem to report: the reference is asked here, the processing one
  // by with_problem_of.
  if (const auto problem = reference.problem()) return Outcome::fail(*problem);
  return with_problem_of(plugin, Outcome::pass("changes every 10, 100 and 1000 samples; the last values are held"));
}

// Needs::Activation marks the checks that fail when activation is refused. params.wrong-namespace
// can do without, since it falls back to flush alone.
constexpr Check kChecks[] = {
    {"params.info", Needs::Instance, info},
    {"params.defaults", Needs::Instance, defaults},
    {"params.text-round-trip", Needs::Instance, text_round_trip},
    {"params.flush-equals-process", Needs::Activation, flush_equals_process},
    {"params.wrong-namespace", Needs::Instance, wrong_namespace},
    {"params.fuzz", Needs::Activation, fuzz},
    {"params.min-max", Needs::Activation, min_max},
    {"params.change-rates", Needs::Activation, change_rates},
};

}  // namespace

// The span points into a constant array with static storage, so it stays valid after the return.
std::span<const Check> param_checks() { return kChecks; }

}  // namespace brovane::plughost::validate
