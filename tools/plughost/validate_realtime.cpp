// Real-time safety: no heap allocation, free or blocking lock inside the plug-in's
// audio-thread calls after activation, at every block size.
#include <algorithm>

#include "tools/plughost/validate.hpp"

namespace brovane::plughost::validate {
namespace {

// Joins the counts that are not zero, so 2 allocations and 1 lock read "2 allocation(s), 1
// lock(s)".
std::string counts_text(const RtCounts& c) {
  std::string s;
  auto part = [&](std::uint64_t n, const char* what) {
    if (n == 0) return;
    s += (s.empty() ? "" : ", ") + std::to_string(n) + " " + what;
  };
  part(c.allocations, "allocation(s)");
  part(c.frees, "free(s)");
  part(c.locks, "lock(s)");
  // first_lock may be null, and building a std::string from null is undefined, hence the test.
  if (c.first_lock) s += std::string(" (first: ") + c.first_lock + ")";
  return s;
}

// One instance is activated once per maximum size and put through five runs of the same plan, with
// a flush, a reset, a state load and two render mode switches between them. The counts are read
// once at the end of each size, so a failure names the size but not the run.
Outcome no_alloc_or_lock(const CheckEnv& env) {
  return with_instance(env, [&](Session&, CheckedPlugin& plugin) {
    constexpr std::uint32_t kMaxima[] = {1, 16, 64, 256, 512, 1024, 4096, 16384};
    const auto infos = plugin.param_infos();
    const PortLayout layout = plugin.ports();
    Rng rng = env.rng();
    for (std::uint32_t max : kMaxima) {
      // Whatever was counted up to the end of activation is thrown away by the take that follows,
      // so only later audio-thread calls are judged.
      if (auto why = activate_or_reason(plugin, kRate, max)) return Outcome::fail(*why);
      (void)plugin.take_audio_counts();
      // Parameter changes, notes and a playing transport in every block.
      clap_event_transport_t transport{};
      transport.header = {sizeof transport, 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_TRANSPORT, 0};
      transport.flags = CLAP_TRANSPORT_HAS_TEMPO | CLAP_TRANSPORT_HAS_BEATS_TIMELINE |
                        CLAP_TRANSPORT_HAS_SECONDS_TIMELINE | CLAP_TRANSPORT_HAS_TIME_SIGNATURE |
                        CLAP_TRANSPORT_IS_PLAYING;
      transport.tempo = 128.0;
      transport.tsig_num = 4;
      transport.tsig_denom = 4;
      // Outlives the single runs: the song position keeps rising through all five runs of one
      // maximum size and starts again at 0 for the next.
      std::uint64_t played = 0;
      BlockPlan plan;
      plan.capacity = max;
      // Aims at 32768 frames per run, held between 8 and 2048 blocks: a maximum of 1 gives 2048
      // blocks, 256 gives 128, and 16384 would give 2 but is raised to 8.
      plan.blocks = std::max<std::uint32_t>(8, std::min<std::uint32_t>(2048, 32768 / max));
      plan.prepare = [&](std::uint32_t, std::uint32_t frames, InputEvents& events,
                         const clap_event_transport_t*& t) {
        // Multiplies before dividing, so the integer division drops only the last fraction of a
        // fixed-point unit.
        transport.song_pos_seconds = static_cast<std::int64_t>(played * CLAP_SECTIME_FACTOR / 48000);
        // At 128 beats a minute and 48000 frames a second, 22500 frames make one beat. The 128 has
        // to stay equal to transport.tempo.
        transport.song_pos_beats = static_cast<std::int64_t>(played * CLAP_BEATTIME_FACTOR * 128 / (48000 * 60));
        played += frames;
        t = &transport;
        std::vector<std::pair<std::uint32_t, std::size_t>> changes;
        for (int i = 0; i < 2 && !infos.empty(); ++i) changes.emplace_back(rng.below(frames), rng.below(static_cast<std::uint32_t>(infos.size())));
        // CLAP wants the events of a block in time order, and the two random times can come out
        // either way round.
        std::sort(changes.begin(), changes.end());
        for (const auto& [time, index] : changes) events.param(time, infos[index].id, random_value(infos[index], rng));
        if (layout.note_inputs > 0 && rng.chance(0.3)) {
          const auto key = static_cast<std::int16_t>(36 + rng.below(48));
          // Placed on the last frame, so it can follow the sorted changes without breaking the
          // time order. Keys run from 36 to 83.
          events.note(rng.chance(0.5) ? CLAP_EVENT_NOTE_ON : CLAP_EVENT_NOTE_OFF, frames - 1, -1, 0, 0, key, 0.8);
        }
      };
      if (auto fault = run_plan(plugin, rng, plan)) return Outcome::fail(*fault);
      // A flush and a reset while active, then more blocks.
      InputEvents flushed;
      random_values(infos, rng, flushed);
      OutputEvents out;
      plugin.flush(flushed.clap(), out.clap());
      plugin.reset();
      if (auto fault = run_plan(plugin, rng, plan)) return Outcome::fail(*fault);
      // A state loaded and the render mode switched on the main thread while active: the
      // audio thread takes over whatever the plug-in rebuilt.
      if (const auto saved = plugin.save()) {
        // Only a load that fails is an error here; a plug-in that returns no saved state goes on
        // to the next run.
        if (!plugin.load(*saved)) return Outcome::fail("the active instance refused its own state");
      }
      if (auto fault = run_plan(plugin, rng, plan)) return Outcome::fail(*fault);
      for (const clap_plugin_render_mode mode : {CLAP_RENDER_OFFLINE, CLAP_RENDER_REALTIME}) {
        plugin.set_render_mode(mode);
        if (auto fault = run_plan(plugin, rng, plan)) return Outcome::fail(*fault);
      }
      const RtCounts c = plugin.take_audio_counts();
      if (!c.clean()) {
        return Outcome::fail("activated for at most " + std::to_string(max) + " frames: " + counts_text(c) +
                             " inside audio-thread calls");
      }
      // Needed before the next round activates the same instance with another maximum size.
      plugin.deactivate();
    }
    return Outcome::pass(std::string("8 maximum block sizes from 1 to 16384 frames; ") +
                         (rt_watch_counts_malloc() ? "malloc, operator new and locks counted"
                                                   : "operator new and locks counted (sanitizer build)"));
  });
}

constexpr Check kChecks[] = {
    {"realtime.no-alloc-or-lock", Needs::Activation, no_alloc_or_lock},
};

}  // namespace

std::span<const Check> realtime_checks() { return kChecks; }

}  // namespace brovane::plughost::validate
