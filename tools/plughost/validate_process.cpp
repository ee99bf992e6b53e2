// Checks of processing: activation, in and out of place, sample rates, block sizes,
// blocks beyond the activated maximum, reset and reactivation, hostile signals, notes
// and transports.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "tools/plughost/validate.hpp"

namespace brovane::plughost::validate {
namespace {

// Runs `body` on an instance activated at `rate` for 1 to `max_frames` frames.
template <class Body>
Outcome with_active(const CheckEnv& env, double rate, std::uint32_t max_frames, Body body) {
  // The body starts with the instance active, and a refused activation ends the check before it.
  // The session is passed on so that a body can make a second instance to compare with.
  return with_instance(env, [&](Session& session, CheckedPlugin& plugin) {
    if (auto why = activate_or_reason(plugin, rate, max_frames)) return Outcome::fail(*why);
    return body(session, plugin);
  });
}

std::string rate_text(double rate) { return number_text(rate) + " Hz"; }

// ---- activation ----

Outcome activation(const CheckEnv& env) {
  // Accepting twice passes. After a refusal the plug-in must refuse the other settings and a
  // second instance as well; only a consistent refusal reaches the vendor test at the end, which
  // decides between skip and failure.
  return with_instance(env, [&](Session& session, CheckedPlugin& plugin) {
    if (plugin.activate(kRate, 1, 1024)) {
      plugin.deactivate();
      // The second try uses the same settings after a deactivation, so it shows whether deactivate
      // gives back what activate took.
      if (!plugin.activate(kRate, 1, 1024)) return Outcome::fail("a second activation was refused");
      plugin.deactivate();
      return Outcome::pass("activates at 48000 Hz for 1 to 1024 frames, twice");
    }
    // Refused: a plug-in that cannot run must refuse every setting, every time.
    struct Try {
      double rate;
      std::uint32_t max;
    };
    // The settings spread over low and high rates and small and large blocks. The last one keeps
    // the refused rate of 48000 Hz and shrinks the block to a single frame.
    constexpr Try kTries[] = {{44100.0, 512}, {96000.0, 4096}, {8000.0, 64}, {192000.0, 16384}, {48000.0, 1}};
    for (const Try& t : kTries) {
      // One accepted setting is enough to fail, because the plug-in has then refused a setting
      // although it can run. It is deactivated before the result is returned.
      if (plugin.activate(t.rate, 1, t.max)) {
        plugin.deactivate();
        return Outcome::fail("refused 48000 Hz for 1 to 1024 frames, but activates at " + rate_text(t.rate) +
                             " for 1 to " + std::to_string(t.max));
      }
    }
    // A fresh instance is asked for the very setting the first one refused, to tell a property of
    // the plug-in from a state of that one instance.
    auto other = session.instance();
    if (auto* err = std::get_if<std::string>(&other)) return Outcome::fail(*err);
    CheckedPlugin& second = *std::get<std::unique_ptr<CheckedPlugin>>(other);
    if (second.activate(kRate, 1, 1024)) return Outcome::fail("refused by one instance, accepted by another");

    // Refused everywhere, by every instance: a device of our own vendor published before
    // its processor is built; from anyone else, a plug-in that cannot run.
    if (from_host_vendor(plugin)) return Outcome::skip(std::string(kNoProcessorReason));
    return Outcome::fail("activation is refused at every sample rate and block size tried");
  });
}

// ---- in and out of place ----

// The first sample where two outputs differ (bit for bit), or none.
std::optional<std::string> difference(const std::vector<float>& a, const std::vector<float>& b) {
  // Equal lengths come first because the loop reads b at the indexes of a.
  if (a.size() != b.size()) return "the outputs have different lengths";
  for (std::size_t i = 0; i < a.size(); ++i) {
    // Comparing the bytes treats 0.0 and -0.0 as different and two NaNs with the same bits as
    // equal, neither of which == would do. The message names b as the wrong side, so callers pass
    // the reference output first.
    if (std::memcmp(&a[i], &b[i], sizeof(float)) != 0) {
      return "sample " + std::to_string(i) + " is " + number_text(b[i]) + " instead of " + number_text(a[i]);
    }
  }
  return std::nullopt;
}

Outcome out_of_place(const CheckEnv& env) {
  return with_active(env, kRate, kBlock, [&](Session&, CheckedPlugin& plugin) {
    Rng rng = env.rng();
    // Noise through separate buffers is the plain case. in_place repeats it with shared buffers
    // and compares the samples.
    if (auto fault = run_blocks(plugin, rng, Signal::Noise, kBlock, 32)) return Outcome::fail(*fault);
    return Outcome::pass("32 blocks of noise, separate input and output buffers");
  });
}

Outcome in_place(const CheckEnv& env) {
  return with_active(env, kRate, kBlock, [&](Session& session, CheckedPlugin& plugin) {
    // Without an in-place pair on the main ports a host has no right to share the buffers, so
    // there is nothing to test.
    if (!plugin.ports().main_in_place) return Outcome::skip("the main ports are not an in-place pair");
    // Both runs seed their generator with this number. Equal seeds give equal noise, so a
    // difference in the output comes from the buffers and not from the input.
    const std::uint64_t seed_x = derive_seed(env.seed, "in-place-x");
    BlockPlan plan;
    plan.blocks = 32;
    plan.in_place = true;
    std::vector<float> shared, separate;
    Rng x1(seed_x);
    if (auto fault = run_plan(plugin, x1, plan, &shared)) return Outcome::fail(*fault);
    // The same input through a fresh instance with separate buffers: a plug-in that reads
    // an input sample after writing over it gives another output.
    auto other = session.instance();
    if (auto* err = std::get_if<std::string>(&other)) return Outcome::fail(*err);
    CheckedPlugin& reference = *std::get<std::unique_ptr<CheckedPlugin>>(other);
    if (auto why = activate_or_reason(reference, kRate, kBlock)) return Outcome::fail(*why);
    // The same plan is used again with only this switch changed, which keeps the number of blocks
    // and the rest of the run alike.
    plan.in_place = false;
    Rng x2(seed_x);
    if (auto fault = run_plan(reference, x2, plan, &separate)) return Outcome::fail("separate buffers: " + *fault);
    if (auto d = difference(separate, shared)) {
      return Outcome::fail("written over its input, the output differs from separate buffers': " + *d);
    }
    // The reference instance was made inside this check, so its problems are asked for here before
    // the pass is given.
    return with_problem_of(
        reference, Outcome::pass("32 blocks of noise written over the input, the same output as separate buffers"));
  });
}

// ---- sample rates and block sizes ----

Outcome sample_rates(const CheckEnv& env) {
  // One instance goes through all 16 rates, 12 blocks at each. It is deactivated after each rate
  // because a plug-in must be inactive when it is activated anew.
  return with_instance(env, [&](Session&, CheckedPlugin& plugin) {
    // The whole rates rise from 8000 to 384000 Hz. The fractional ones then drop back to about
    // 44100 Hz, so memory sized for a high rate is also used again at a lower one.
    constexpr double kRates[] = {8000.0,   11025.0,  16000.0,  22050.0, 32000.0,  44100.0,
                                 48000.0,  88200.0,  96000.0,  176400.0, 192000.0, 352800.0,
                                 384000.0, 44100.5, 47999.97, 96000.25};
    Rng rng = env.rng();
    for (double rate : kRates) {
      if (auto why = activate_or_reason(plugin, rate, kBlock)) return Outcome::fail(*why);
      if (auto fault = run_blocks(plugin, rng, Signal::Noise, kBlock, 12)) {
        return Outcome::fail("at " + rate_text(rate) + ": " + *fault);
      }
      plugin.deactivate();
    }
    return Outcome::pass(std::to_string(std::size(kRates)) + " rates from 8000 to 384000 Hz, fractional included");
  });
}

Outcome block_sizes(const CheckEnv& env) {
  return with_instance(env, [&](Session&, CheckedPlugin& plugin) {
    // Powers of two stand beside their neighbours, such as 511 and 512 or 1023, 1024 and 1025, and
    // beside odd sizes like 7 and 31. Code that assumes a multiple of some vector width meets a
    // remainder.
    constexpr std::uint32_t kMaxima[] = {1,   2,    3,    7,    16,   31,   64,   100,  256,  511,
                                         512, 1000, 1023, 1024, 1025, 2048, 4096, 8192, 16384};
    Rng rng = env.rng();
    for (std::uint32_t max : kMaxima) {
      if (auto why = activate_or_reason(plugin, kRate, max)) return Outcome::fail(*why);
      // Full blocks, random shorter ones, a single frame.
      std::vector<std::uint32_t> sizes = {max, max};
      // below(max) can give 0, so 1 is added and a block has 1 to max frames. With a maximum of 1
      // all the sizes are 1.
      for (int i = 0; i < 6; ++i) sizes.push_back(1 + rng.below(max));
      sizes.push_back(1);
      BlockPlan plan;
      plan.capacity = max;
      // The number of blocks is taken from the list, so frames_of stays within it: two full
      // blocks, six random ones and one single frame make 9.
      plan.blocks = static_cast<std::uint32_t>(sizes.size());
      plan.frames_of = [&sizes](std::uint32_t b) { return sizes[b]; };
      if (auto fault = run_plan(plugin, rng, plan)) {
        return Outcome::fail("activated for at most " + std::to_string(max) + " frames: " + *fault);
      }
      plugin.deactivate();
    }
    return Outcome::pass(std::to_string(std::size(kMaxima)) + " maximum block sizes from 1 to 16384");
  });
}

Outcome random_block_sizes(const CheckEnv& env) {
  constexpr std::uint32_t kMax = 4096;
  return with_active(env, kRate, kMax, [&](Session&, CheckedPlugin& plugin) {
    Rng rng = env.rng();
    // The sizes have a generator of their own, so the draws made for the noise do not shift the
    // sequence of block lengths.
    Rng sizes = env.rng();
    BlockPlan plan;
    plan.capacity = kMax;
    plan.blocks = 300;
    plan.frames_of = [&sizes, max = kMax](std::uint32_t) { return 1 + sizes.below(max); };
    if (auto fault = run_plan(plugin, rng, plan)) return Outcome::fail(*fault);
    return Outcome::pass("300 blocks of 1 to 4096 frames");
  });
}

Outcome oversized_block(const CheckEnv& env) {
  // Breaks the promise made at activation on purpose, once by a single frame and once by far: 257
  // and 4096 frames after activating for at most 256. Refusing is as good as handling, but a block
  // reported as handled must have sound output.
  constexpr std::uint32_t kActivated = 256;
  return with_active(env, kRate, kActivated, [&](Session&, CheckedPlugin& plugin) {
    Rng rng = env.rng();
    std::string how;
    for (std::uint32_t frames : {kActivated + 1, 4096u}) {
      // Buffers exactly as long as the block: a write past it faults on the guard page.
      const PortLayout layout = plugin.ports();
      AudioBuffers buffers(layout, frames);
      OutputEvents out;
      InputEvents none;
      // process is called directly here and not through a plan, so the check has to start and stop
      // processing itself.
      if (!plugin.start_processing()) return Outcome::fail("start_processing failed");
      buffers.fill(Signal::Noise, rng, frames);
      const clap_process_status status = plugin.process(buffers.record(frames, nullptr, none.clap(), out.clap()));
      // Stops before the status is looked at, so a refused block also leaves the plug-in ready for
      // the next start.
      plugin.stop_processing();
      // A refusal ends this size without looking at the buffers. The text collects what happened
      // to each size, for example "257 frames refused; 4096 frames handled".
      if (status == CLAP_PROCESS_ERROR) {
        how += (how.empty() ? "" : "; ") + std::to_string(frames) + " frames refused";
        continue;
      }
      if (auto fault = buffers.check(frames)) return Outcome::fail(std::to_string(frames) + " frames: " + *fault);
      if (auto fault = out.check(frames)) return Outcome::fail(*fault);
      how += (how.empty() ? "" : "; ") + std::to_string(frames) + " frames handled";
    }
    // The 256 in this text is written out, so it has to follow kActivated if that changes.
    return Outcome::pass("activated for at most 256 frames: " + how);
  });
}

// ---- reset and reactivation ----

// Events that leave voices sounding on a device with note input.
void held_notes(const PortLayout& layout, InputEvents& events) {
  if (layout.note_inputs == 0) return;
  // Four notes start at frame 0 and get no note off from here, so whatever ends them must come
  // from reset or deactivation.
  for (std::int16_t key : {48, 55, 60, 64}) events.note(CLAP_EVENT_NOTE_ON, 0, -1, 0, 0, key, 0.9);
}

Outcome reset(const CheckEnv& env) {
  // Runs noise from a fixed seed straight after activation, disturbs the processor, resets it and
  // runs the same noise again. Leftovers such as a delay line, an envelope or a running oscillator
  // phase would show as a differing sample.
  return with_active(env, kRate, kBlock, [&](Session&, CheckedPlugin& plugin) {
    const std::uint64_t seed_x = derive_seed(env.seed, "reset-x");
    std::vector<float> fresh, after_reset;
    Rng x1(seed_x);
    if (auto fault = run_blocks(plugin, x1, Signal::Noise, kBlock, 8, nullptr, &fresh)) return Outcome::fail(*fault);
    // Something else, with notes left sounding, then reset and the first input again.
    InputEvents notes;
    held_notes(plugin.ports(), notes);
    Rng y = env.rng();
    // Square waves and held notes fill the processor with something unlike the first run. Their
    // output is not kept, since only their after-effects matter.
    if (auto fault = run_blocks(plugin, y, Signal::Square, kBlock, 8, &notes)) return Outcome::fail(*fault);
    // The instance stays active through the reset, so the clearing cannot lean on a new
    // activation. reactivate covers that other way.
    plugin.reset();
    Rng x2(seed_x);
    if (auto fault = run_blocks(plugin, x2, Signal::Noise, kBlock, 8, nullptr, &after_reset)) {
      return Outcome::fail(*fault);
    }
    if (auto d = difference(fresh, after_reset)) {
      return Outcome::fail("after reset the output differs from a fresh activation's: " + *d);
    }
    return Outcome::pass("the output after reset equals a fresh activation's");
  });
}

Outcome reactivate(const CheckEnv& env) {
  // Follows the same pattern as reset, but clears by deactivating and activating. The detour
  // through another rate and block size would also expose coefficients or buffers kept from the
  // wrong setting.
  return with_active(env, kRate, kBlock, [&](Session&, CheckedPlugin& plugin) {
    const std::uint64_t seed_x = derive_seed(env.seed, "reactivate-x");
    std::vector<float> first, again;
    Rng x1(seed_x);
    if (auto fault = run_blocks(plugin, x1, Signal::Noise, kBlock, 8, nullptr, &first)) return Outcome::fail(*fault);
    plugin.deactivate();
    // Another rate and size in between.
    if (auto why = activate_or_reason(plugin, 96000.0, 2048)) return Outcome::fail(*why);
    InputEvents notes;
    held_notes(plugin.ports(), notes);
    Rng y = env.rng();
    // The blocks have the 2048 frames of the second activation, not kBlock, so the larger buffers
    // are really used.
    if (auto fault = run_blocks(plugin, y, Signal::Square, 2048, 4, &notes)) return Outcome::fail(*fault);
    plugin.deactivate();
    // Returning to the first rate and block size is what makes the two outputs comparable, because
    // both may shape the sound.
    if (auto why = activate_or_reason(plugin, kRate, kBlock)) return Outcome::fail(*why);
    Rng x2(seed_x);
    if (auto fault = run_blocks(plugin, x2, Signal::Noise, kBlock, 8, nullptr, &again)) return Outcome::fail(*fault);
    if (auto d = difference(first, again)) return Outcome::fail("after reactivation the output differs: " + *d);
    return Outcome::pass("deactivated, run at 96000 Hz, reactivated: the same output");
  });
}

// ---- signals ----

Outcome signals(const CheckEnv& env) {
  return with_active(env, kRate, kBlock, [&](Session&, CheckedPlugin& plugin) {
    Rng rng = env.rng();
    // Noise comes again at the end: after silence, squares and subnormals it must still pass,
    // which a processor left in a bad state by one of them may not. All six run on one activation
    // without a reset between them.
    constexpr Signal kSignals[] = {Signal::Noise, Signal::Silence, Signal::Square, Signal::Nyquist, Signal::Denormal,
                                   Signal::Noise};
    for (Signal s : kSignals) {
      // The 94 blocks go with kBlock and kRate to give the one second that the pass text names, so
      // a change to either calls for a new count.
      if (auto fault = run_blocks(plugin, rng, s, kBlock, 94)) return Outcome::fail(*fault);
    }
    return Outcome::pass("one second each of noise, silence, full-scale squares and subnormal input");
  });
}

// ---- notes ----

void random_note_events(Rng& rng, std::uint32_t frames, InputEvents& events) {
  // Adds 0 to 11 random picks. The last case adds two events for one pick, so a block holds at
  // most 22.
  const std::uint32_t n = rng.below(12);
  for (std::uint32_t i = 0; i < n; ++i) {
    const std::uint32_t time = rng.below(frames);
    const auto key = static_cast<std::int16_t>(rng.below(128));
    const auto channel = static_cast<std::int16_t>(rng.below(16));
    // Half of the notes carry no id of their own, since -1 stands for "unspecified", and the rest
    // draw from 0 to 999. Plug-ins have to match both kinds.
    const std::int32_t note_id = rng.chance(0.5) ? -1 : static_cast<std::int32_t>(rng.below(1000));
    // The eight results are equally likely. Two of them lead to a plain note on, so more notes
    // start than are ended one by one.
    switch (rng.below(8)) {
      case 0:
      case 1:  // note on, perhaps never ended
        events.note(CLAP_EVENT_NOTE_ON, time, note_id, 0, channel, key, rng.uniform());
        break;
      case 2:  // note off for a note that may never have started
        events.note(CLAP_EVENT_NOTE_OFF, time, note_id, 0, channel, key, rng.uniform());
        break;
      case 3:  // wildcard note off: every key, channel and note id
        events.note(CLAP_EVENT_NOTE_OFF, time, -1, -1, -1, -1, 0.0);
        break;
      case 4:  // choke with wildcards in some fields
        // Each field is a wildcard or not by its own draw, so all eight combinations of port,
        // channel and key can occur.
        events.note(CLAP_EVENT_NOTE_CHOKE, time, -1, rng.chance(0.5) ? -1 : 0, rng.chance(0.5) ? -1 : channel,
                    rng.chance(0.5) ? -1 : key, 0.0);
        break;
      case 5:  // velocity at its ends
        events.note(CLAP_EVENT_NOTE_ON, time, note_id, 0, channel, key, rng.chance(0.5) ? 0.0 : 1.0);
        break;
      case 6: {  // MIDI: notes, controllers, bend, program, pressure, and a clock byte
        static constexpr std::uint8_t kStatus[] = {0x80, 0x90, 0xA0, 0xB0, 0xC0, 0xD0, 0xE0, 0xF8};
        const std::uint8_t status = kStatus[rng.below(8)];
        // Channel messages carry the channel in the low four bits: 0x90 with channel 5 gives 0x95.
        // A status from 0xF0 up has no channel there and is sent unchanged, as other low bits
        // would make it a different message.
        const std::uint8_t s = status < 0xF0 ? static_cast<std::uint8_t>(status | rng.below(16)) : status;
        static constexpr std::uint8_t kControllers[] = {1, 7, 64, 120, 123};
        // Controller messages draw their number from the short list, other messages from 0 to 127.
        // The limit of 128 keeps the top bit clear, which MIDI requires of data bytes.
        const std::uint8_t d1 = (status == 0xB0) ? kControllers[rng.below(5)] : static_cast<std::uint8_t>(rng.below(128));
        events.midi(time, s, d1, static_cast<std::uint8_t>(rng.below(128)));
        break;
      }
      default:  // the same key on and off at one frame
        events.note(CLAP_EVENT_NOTE_ON, time, note_id, 0, channel, key, 0.5);
        events.note(CLAP_EVENT_NOTE_OFF, time, note_id, 0, channel, key, 0.5);
        break;
    }
  }
  // The times were drawn in random order, but CLAP wants an event list sorted by time, so this
  // step must follow the last event added.
  events.sort_by_time();
}

Outcome notes(const CheckEnv& env) {
  return with_active(env, kRate, kBlock, [&](Session&, CheckedPlugin& plugin) {
    // Plug-ins without a note input are skipped and not passed, because nothing would be tested.
    if (plugin.ports().note_inputs == 0) return Outcome::skip("the plug-in has no note input port");
    Rng rng = env.rng();
    // A second generator feeds the events, so the number of events in a block does not alter the
    // noise. Notes started in one block may still sound in later ones, and the 200 blocks let them
    // pile up.
    Rng events_rng = env.rng();
    BlockPlan plan;
    plan.blocks = 200;
    plan.prepare = [&](std::uint32_t, std::uint32_t frames, InputEvents& events, const clap_event_transport_t*&) {
      random_note_events(events_rng, frames, events);
    };
    if (auto fault = run_plan(plugin, rng, plan)) return Outcome::fail(*fault);
    return Outcome::pass("200 blocks of unmatched, wildcard and MIDI note events");
  });
}

// ---- transports ----

clap_event_transport_t random_transport(Rng& rng) {
  // The table holds tempi that break simple arithmetic: zero for a division, negative and tiny or
  // huge values, NaN and infinity. Half of the transports take one of these nine, the others a
  // tempo between 20 and 300.
  static constexpr double kTempi[] = {0.0, -120.0, 1e-9, 20.0, 120.0, 999.0, 1e9,
                                      std::numeric_limits<double>::quiet_NaN(),
                                      std::numeric_limits<double>::infinity()};
  clap_event_transport_t t{};
  t.header = {sizeof t, 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_TRANSPORT, 0};
  // The low eight bits cover the transport flags. They are drawn apart from the fields, so a wild
  // tempo may be marked as valid and a usable one as absent.
  t.flags = static_cast<std::uint32_t>(rng.next() & 0xFF);
  t.tempo = rng.chance(0.5) ? rng.range(20.0, 300.0) : kTempi[rng.below(std::size(kTempi))];
  t.tempo_inc = rng.chance(0.8) ? 0.0 : rng.range(-1.0, 1.0);
  // Turns a raw draw into a signed number, so positions can be negative or close to the ends of
  // the 64-bit range.
  auto any = [&] { return static_cast<std::int64_t>(rng.next()); };
  // CLAP stores positions as fixed-point numbers, so 0 to 3600 is multiplied by the factor of
  // 2^31: 1.5 becomes 3221225472. Beats use a factor of the same size, so this serves both
  // positions.
  auto plausible = [&] { return static_cast<std::int64_t>(rng.range(0.0, 3600.0) * CLAP_SECTIME_FACTOR); };
  t.song_pos_beats = rng.chance(0.3) ? any() : plausible();
  t.song_pos_seconds = rng.chance(0.3) ? any() : plausible();
  // Start and end are drawn independently, so a loop may end before it starts.
  t.loop_start_beats = any();
  t.loop_end_beats = any();
  t.loop_start_seconds = any();
  t.loop_end_seconds = any();
  t.bar_start = any();
  t.bar_number = static_cast<std::int32_t>(rng.next());
  t.tsig_num = static_cast<std::uint16_t>(rng.chance(0.2) ? 0 : rng.below(17));
  // The shift gives 1, 2, 4, 8, 16 or 32, the usual note values. One time in five the denominator
  // is 0, which a plug-in must not divide by.
  t.tsig_denom = static_cast<std::uint16_t>(rng.chance(0.2) ? 0 : 1u << rng.below(6));
  return t;
}

Outcome transports(const CheckEnv& env) {
  // Three stages follow each other on one activation: no transport at all, a random transport for
  // each block, then transport events inside the blocks as well.
  return with_active(env, kRate, kBlock, [&](Session&, CheckedPlugin& plugin) {
    Rng rng = env.rng();
    if (auto fault = run_blocks(plugin, rng, Signal::Noise, kBlock, 16)) {
      return Outcome::fail("without a transport: " + *fault);
    }
    Rng t_rng = env.rng();
    // Declared outside the callback because the plan receives a pointer to it. A transport local
    // to the callback would be gone before the block is processed.
    clap_event_transport_t block_transport{};
    BlockPlan plan;
    plan.blocks = 64;
    plan.prepare = [&](std::uint32_t, std::uint32_t, InputEvents&, const clap_event_transport_t*& transport) {
      block_transport = random_transport(t_rng);
      transport = &block_transport;
    };
    if (auto fault = run_plan(plugin, rng, plan)) return Outcome::fail("random transports: " + *fault);
    // Sample-accurate: transport events inside the block as well.
    plan.prepare = [&](std::uint32_t b, std::uint32_t frames, InputEvents& events,
                       const clap_event_transport_t*& transport) {
      block_transport = random_transport(t_rng);
      // Replaces the random flags, so that tempo, both timelines and the time signature are all
      // marked valid while playing. Even a NaN tempo now reaches the plug-in as one to be used.
      block_transport.flags = CLAP_TRANSPORT_HAS_TEMPO | CLAP_TRANSPORT_HAS_BEATS_TIMELINE |
                              CLAP_TRANSPORT_HAS_SECONDS_TIMELINE | CLAP_TRANSPORT_HAS_TIME_SIGNATURE |
                              CLAP_TRANSPORT_IS_PLAYING;
      transport = &block_transport;
      std::vector<std::uint32_t> times;
      for (int i = 0; i < 4; ++i) times.push_back(t_rng.below(frames));
      // Sorting the times first lets the events be added in the order CLAP asks for. Two of them
      // may fall on the same frame.
      std::sort(times.begin(), times.end());
      for (std::uint32_t time : times) {
        clap_event_transport_t e = random_transport(t_rng);
        e.header.time = time;
        // Blocks with an odd number force the playing flag on, the others keep the random one. The
        // flag can therefore flip several times within a block.
        e.flags |= (b % 2) ? CLAP_TRANSPORT_IS_PLAYING : 0;
        events.add(e);
      }
    };
    if (auto fault = run_plan(plugin, rng, plan)) return Outcome::fail("sample-accurate transports: " + *fault);
    return Outcome::pass("no transport, random transports, transport events inside blocks");
  });
}

// ---- ports ----

std::optional<std::string> audio_port_fault(const clap_plugin_t* raw, const clap_plugin_audio_ports_t& ext,
                                            CheckedPlugin& plugin) {
  // Index 0 holds the inputs and index 1 the outputs. Both lists must be complete before the pairs
  // are checked, because an in-place pair names a port of the other direction.
  std::vector<clap_audio_port_info_t> ports[2];
  for (const bool input : {true, false}) {
    const char* dir = input ? "input" : "output";
    std::uint32_t n = 0;
    plugin.on_main("audio_ports.count", [&] { n = ext.count(raw, input); });
    // The limit comes before the loop, so an absurd count does not lead to as many calls.
    if (n > 64) return "the plug-in counts " + std::to_string(n) + " audio " + dir + " ports";
    // Runs one step past the count: with 2 ports, indexes 0 and 1 must answer and index 2 must be
    // refused.
    for (std::uint32_t i = 0; i <= n; ++i) {
      clap_audio_port_info_t info{};
      // A marker for a plug-in that leaves the field unwritten: 12345 stays in place and then
      // fails the pair search below, unless a port really has that id.
      info.in_place_pair = 12345;
      bool ok = false;
      plugin.on_main("audio_ports.get", [&] { ok = ext.get(raw, i, input, &info); });
      if (i == n) {
        if (ok) return std::string("audio ") + dir + " port " + std::to_string(n) + " answers past the count";
        break;
      }
      if (!ok) return std::string("audio ") + dir + " port " + std::to_string(i) + " cannot be read";
      const std::string where = std::string("audio ") + dir + " port " + std::to_string(i);
      if (std::memchr(info.name, '\0', sizeof info.name) == nullptr) return where + " has an unterminated name";
      if (info.channel_count == 0) return where + " has no channels";
      // The port type may be null, so it is tested before strcmp reads it. A port without a type,
      // or with one other than mono and stereo, is free in its number of channels.
      if (info.port_type && std::strcmp(info.port_type, CLAP_PORT_MONO) == 0 && info.channel_count != 1) {
        return where + " is mono with " + std::to_string(info.channel_count) + " channels";
      }
      if (info.port_type && std::strcmp(info.port_type, CLAP_PORT_STEREO) == 0 && info.channel_count != 2) {
        return where + " is stereo with " + std::to_string(info.channel_count) + " channels";
      }
      if ((info.flags & CLAP_AUDIO_PORT_IS_MAIN) && i != 0) return where + " is a main port but not the first";
      // Ids must differ within one direction only. An input and an output may share an id, and
      // pairs still work because they are looked up on the other side.
      for (const auto& other : ports[input ? 0 : 1]) {
        if (other.id == info.id) return where + " repeats the id " + std::to_string(info.id);
      }
      ports[input ? 0 : 1].push_back(info);
    }
  }
  for (int d = 0; d < 2; ++d) {
    for (const auto& info : ports[d]) {
      if (info.in_place_pair == CLAP_INVALID_ID) continue;
      bool found = false;
      for (const auto& other : ports[1 - d]) {
        // The ids on the other side are known to be unique, so at most one port matches. An input
        // with 2 channels may pair with an output of 2 channels, but not with one of 1.
        if (other.id == info.in_place_pair) found = other.channel_count == info.channel_count;
      }
      if (!found) {
        return std::string("audio ") + (d == 0 ? "input" : "output") + " port " + std::to_string(info.id) +
               " names in-place pair " + std::to_string(info.in_place_pair) + ", no port of the same width";
      }
    }
  }
  return std::nullopt;
}

std::optional<std::string> note_port_fault(const clap_plugin_t* raw, const clap_plugin_note_ports_t& ext,
                                           CheckedPlugin& plugin) {
  // Follows the pattern of the audio ports: a limit on the count, one index past the end, and
  // unique ids for each direction. Note ports have no pairs, so one pass is enough.
  for (const bool input : {true, false}) {
    const char* dir = input ? "input" : "output";
    std::uint32_t n = 0;
    plugin.on_main("note_ports.count", [&] { n = ext.count(raw, input); });
    if (n > 64) return "the plug-in counts " + std::to_string(n) + " note " + dir + " ports";
    std::vector<clap_id> ids;
    for (std::uint32_t i = 0; i <= n; ++i) {
      clap_note_port_info_t info{};
      bool ok = false;
      plugin.on_main("note_ports.get", [&] { ok = ext.get(raw, i, input, &info); });
      const std::string where = std::string("note ") + dir + " port " + std::to_string(i);
      if (i == n) {
        if (ok) return where + " answers past the count";
        break;
      }
      if (!ok) return where + " cannot be read";
      if (std::memchr(info.name, '\0', sizeof info.name) == nullptr) return where + " has an unterminated name";
      if (info.supported_dialects == 0) return where + " supports no note dialect";
      // The preferred dialect must be a single bit out of the supported ones. With 3 supported, 2
      // passes; 4 shares no bit, and 3 fails because 3 & 2 is not 0. A preference of 0 fails the
      // first half.
      if ((info.preferred_dialect & info.supported_dialects) == 0 ||
          (info.preferred_dialect & (info.preferred_dialect - 1)) != 0) {
        return where + " prefers a dialect it does not support";
      }
      if (std::find(ids.begin(), ids.end(), info.id) != ids.end()) return where + " repeats the id " + std::to_string(info.id);
      ids.push_back(info.id);
    }
  }
  return std::nullopt;
}

Outcome port_layout(const CheckEnv& env) {
  // Asks the plug-in for its extension tables directly, so the port functions are tested on their
  // raw answers. A plug-in may have neither extension and still pass.
  return with_instance(env, [&](Session&, CheckedPlugin& plugin) {
    const clap_plugin_t* raw = plugin.raw();
    const clap_plugin_audio_ports_t* audio = nullptr;
    const clap_plugin_note_ports_t* notes = nullptr;
    plugin.on_main("get_extension", [&] {
      audio = static_cast<const clap_plugin_audio_ports_t*>(raw->get_extension(raw, CLAP_EXT_AUDIO_PORTS));
      notes = static_cast<const clap_plugin_note_ports_t*>(raw->get_extension(raw, CLAP_EXT_NOTE_PORTS));
    });
    // The function pointers are checked before the two fault finders call them, since a null one
    // would crash the host.
    if (audio && (!audio->count || !audio->get)) return Outcome::fail("the audio ports extension lacks a function");
    if (notes && (!notes->count || !notes->get)) return Outcome::fail("the note ports extension lacks a function");
    if (audio) {
      if (auto fault = audio_port_fault(raw, *audio, plugin)) return Outcome::fail(*fault);
    }
    if (notes) {
      if (auto fault = note_port_fault(raw, *notes, plugin)) return Outcome::fail(*fault);
    }
    // The layout is used only for the pass text, after the raw answers have held up.
    const PortLayout layout = plugin.ports();
    return Outcome::pass(std::to_string(layout.inputs.size()) + " audio input(s), " +
                         std::to_string(layout.outputs.size()) + " output(s), " + std::to_string(layout.note_inputs) +
                         " note input(s), " + std::to_string(layout.note_outputs) + " note output(s)");
  });
}

// process.activation asks only for an instance because judging a refusal is its own job. The other
// process checks need a plug-in that activates and would fail or lose their meaning without it.
constexpr Check kChecks[] = {
    {"ports.layout", Needs::Instance, port_layout},
    {"process.activation", Needs::Instance, activation},
    {"process.out-of-place", Needs::Activation, out_of_place},
    {"process.in-place", Needs::Activation, in_place},
    {"process.sample-rates", Needs::Activation, sample_rates},
    {"process.block-sizes", Needs::Activation, block_sizes},
    {"process.random-block-sizes", Needs::Activation, random_block_sizes},
    {"process.oversized-block", Needs::Activation, oversized_block},
    {"process.reset", Needs::Activation, reset},
    {"process.reactivate", Needs::Activation, reactivate},
    {"process.signals", Needs::Activation, signals},
    {"process.notes", Needs::Activation, notes},
    {"process.transports", Needs::Activation, transports},
};

}  // namespace

// The array belongs to this file's unnamed namespace, so it does not clash with the kChecks of the
// parameter checks. Its static storage keeps the span valid.
std::span<const Check> process_checks() { return kChecks; }

}  // namespace brovane::plughost::validate
