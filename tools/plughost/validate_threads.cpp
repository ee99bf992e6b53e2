// Checks of threads and locale over a whole lifecycle: every host call made on the
// thread CLAP names, the plug-in's calls back recorded by the host ("clap.thread-check"),
// and the process locale compared around every call.
#include <clocale>
#include <locale>

#include "tools/plughost/validate.hpp"

namespace brovane::plughost::validate {
namespace {

// Creation, parameters, state, activation, processing with changes, main-thread
// callbacks, flush and reset while active, deactivation and destruction: whatever the
// instance supports. The first failure of a step, or none.
std::optional<std::string> lifecycle(Session& session, CheckedPlugin& plugin, Rng& rng) {
  const auto infos = plugin.param_infos();
  for (const auto& p : infos) {
    (void)plugin.value(p.id);
    if (const auto t = plugin.value_text(p.id, p.default_value)) (void)plugin.text_value(p.id, *t);
  }
  InputEvents events;
  random_values(infos, rng, events);
  OutputEvents out;
  plugin.flush(events.clap(), out.clap());
  if (const auto saved = plugin.save()) {
    auto other = session.instance();
    if (auto* err = std::get_if<std::string>(&other)) return *err;
    CheckedPlugin& second = *std::get<std::unique_ptr<CheckedPlugin>>(other);
    if (!second.load(*saved)) return std::string("a new instance refused the saved state");
    if (second.activate(kRate, 1, kBlock)) {
      if (!second.load(*saved)) return std::string("an active instance refused the saved state");
    }
    if (const auto p = second.problem()) return *p;
  }
  plugin.ports();
  if (plugin.activate(kRate, 1, kBlock)) {
    BlockPlan plan;
    plan.blocks = 32;
    plan.prepare = [&](std::uint32_t, std::uint32_t frames, InputEvents& e, const clap_event_transport_t*&) {
      if (!infos.empty()) {
        const auto& p = infos[rng.below(static_cast<std::uint32_t>(infos.size()))];
        e.param(rng.below(frames), p.id, random_value(p, rng));
      }
    };
    if (auto fault = run_plan(plugin, rng, plan)) return fault;
    out.clear();
    plugin.flush(events.clap(), out.clap());
    plugin.reset();
    if (const auto saved = plugin.save()) {
      if (!plugin.load(*saved)) return std::string("the active instance refused its own state");
    }
    if (auto fault = run_plan(plugin, rng, plan)) return fault;
    plugin.deactivate();
  }
  plugin.serve_main_thread();
  return std::nullopt;
}

Outcome host_calls(const CheckEnv& env) {
  return with_instance(env, [&](Session& session, CheckedPlugin& plugin) {
    Rng rng = env.rng();
    if (auto fault = lifecycle(session, plugin, rng)) return Outcome::fail(*fault);
    const auto v = plugin.host().violations();
    if (!v.empty()) return Outcome::fail("the plug-in called " + v.front());
    return Outcome::pass("a whole lifecycle: audio-thread calls on the audio thread, no main-thread host "
                         "function called from another thread");
  });
}

Outcome locale_kept(const CheckEnv& env) {
  // A locale other than the default, as a host in another country runs with; the plug-in
  // must leave it as it is.
  const char* wanted = std::setlocale(LC_ALL, "C.UTF-8");
  std::string set = wanted ? wanted : std::string("C");
  try {
    std::locale::global(std::locale(set.c_str()));
  } catch (const std::exception&) {
    // Only the C locale exists here; the comparison still runs.
  }
  return with_instance(env, [&](Session& session, CheckedPlugin& plugin) {
    Rng rng = env.rng();
    if (auto fault = lifecycle(session, plugin, rng)) return Outcome::fail(*fault);
    return Outcome::pass("the C, thread and C++ locales (\"" + set + "\") unchanged around every call");
  });
}

constexpr Check kChecks[] = {
    {"threads.host-calls", Needs::Instance, host_calls},
    {"threads.locale", Needs::Instance, locale_kept},
};

}  // namespace

std::span<const Check> thread_checks() { return kChecks; }

}  // namespace brovane::plughost::validate
