/*
 * Sets up the chord processor, connects it to the code that auditions chords, and carries settings
 * in and note displays out. The constructor joins a meter tap and a command ring in one shared
 * entry and registers it; callers look the entry up by its tap and push commands, which the player
 * takes at the start of a block. New plans from parameters or messages go through
 * apply_chord_plan, which keeps the arpeggiator's clock in step with them. At the end of each
 * block the sounding notes, active chords and held keys are written to the tap as bit masks.
 */
#include "engine/devices/tamrisk/proc/tamrisk_processor.hpp"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "engine/dsp/tap.hpp"

namespace brovane::tamrisk {
namespace {

// The mutex guards the list only; each entry has its own for its command ring.
struct Registry {
  std::mutex mutex;
  std::vector<std::shared_ptr<TamriskInstanceEntry>> entries;
};

Registry& registry() {
  // Lives for the whole process: commands may look an instance up at exit.
  static Registry& r = *new Registry();
  return r;
}

bool is_release(const AuditionCommand& c) {
  return c.kind == AuditionKind::StopAll ||
         ((c.kind == AuditionKind::PlaySlot || c.kind == AuditionKind::PlayChord) && !c.on);
}

}  // namespace

bool push_audition(TamriskInstanceEntry& entry, const AuditionCommand& command) {
  std::lock_guard lock(entry.mutex);
  const std::size_t room = entry.producer.free_space();
  // The last places in the ring are kept for commands that end sound, so a flood of note starts
  // can't block the release that must follow.
  if (room == 0 || (!is_release(command) && room <= kAuditionReleasePlaces)) return false;
  return !entry.producer.push(command).has_value();
}

void register_tamrisk_instance(std::shared_ptr<TamriskInstanceEntry> entry) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  // Entries hold their tap weakly, so those of destroyed processors are cleared here, at the next
  // registration.
  std::erase_if(r.entries, [](const auto& e) { return e->tap.expired(); });
  r.entries.push_back(std::move(entry));
}

std::shared_ptr<TamriskInstanceEntry> find_tamrisk_instance(const MeterTap& tap) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  for (const auto& e : r.entries) {
    // Locking before comparing rules out a dead tap whose address has been used again.
    if (const std::shared_ptr<MeterTap> live = e->tap.lock(); live && live.get() == &tap) return e;
  }
  return nullptr;
}

void apply_chord_plan(TamriskProcessor& p, const ChordPlan& plan) {
  // Compared before the plan is overwritten. Other changes leave a running arpeggio's clock alone.
  const bool retime = plan.arp != p.plan.arp || std::fabs(plan.arp_rate - p.plan.arp_rate) > 1e-9;
  const std::size_t n = std::min<std::uint64_t>(plan.count, ChordPlan::kChords);
  // The old chords are saved because the assignment replaces the whole plan. With a count of 7,
  // chords 0-6 come from the new plan and those from 7 on are put back.
  const auto chords = p.plan.chords;
  const auto kinds = p.plan.kinds;
  p.plan = plan;
  std::copy(chords.begin() + static_cast<std::ptrdiff_t>(n), chords.end(), p.plan.chords.begin() + static_cast<std::ptrdiff_t>(n));
  std::copy(kinds.begin() + static_cast<std::ptrdiff_t>(n), kinds.end(), p.plan.kinds.begin() + static_cast<std::ptrdiff_t>(n));
  if (retime) {
    // The arpeggiator times its next step afresh, from this block.
    p.arp_running = false;
    p.arp_start = p.block_start;
  }
}

TamriskProcessor::TamriskProcessor() {
  tap = meter_tap_new(0, 0).tap;
  auto [producer, consumer] = new_ring<AuditionCommand>(kAuditionRingPlaces);
  auditions = std::move(consumer);
  entry = std::make_shared<TamriskInstanceEntry>();
  entry->tap = tap;
  entry->producer = std::move(producer);
  register_tamrisk_instance(entry);
  // The state must be read first, as the plan is built from it.
  state = read_tamrisk_state(tamrisk_default_state_text());
  apply_chord_plan(*this, build_chord_plan({}, state));
}

TamriskProcessor::~TamriskProcessor() = default;

void TamriskProcessor::prepare(float rate, std::uint32_t) {
  // Not a finite number (NaN, infinity) or too slow: 1000 Hz, so delays stay finite.
  sample_rate = std::isfinite(rate) ? std::max(rate, 1000.0f) : 1000.0f;
  tap->sample_rate.store(sample_rate, std::memory_order_relaxed);
}

void TamriskProcessor::set_params(const ParamMap& params) { apply_chord_plan(*this, build_chord_plan(params, state)); }

// Changes only the state; the playing plan stays until the next set_params or plan message.
void TamriskProcessor::load_state(std::optional<std::string_view> text) { state = parse_tamrisk_state(text); }

bool TamriskProcessor::message(ProcessorMessage& value) {
  auto* m = dynamic_cast<ChordPlanMessage*>(&value);
  if (m == nullptr) return false;
  apply_chord_plan(*this, m->plan);
  // Swapped, not assigned: the old texts go back with the message.
  if (m->state) std::swap(state, *m->state);
  return true;
}

void TamriskProcessor::reset() {
  for (std::size_t k = 0; k < out_count.size(); ++k) {
    // Counts become waiting offs before they are cleared, as no output list is open here. An on
    // still waiting for the same note is cancelled instead.
    if (out_count[k] != 0) spill({0, static_cast<std::uint8_t>(k), 0, 255, false});
  }
  out_count.fill(0);
  keys.fill(KeyEntry{});
  queue_len = 0;
  prog_len = 0;
  prog_playing = false;
  arp_running = false;
  prev_voicing = Voicing{};
}

void TamriskProcessor::publish_board() {
  MeterTap& t = *tap;
  for (std::size_t k = 0; k < 8; ++k) {
    std::uint32_t mask = 0;
    // Sixteen notes per level, since a float holds a 16-bit mask exactly: note 60 is bit 12 of
    // level 3.
    for (std::size_t b = 0; b < 16; ++b) mask |= static_cast<std::uint32_t>(out_count[16 * k + b] != 0) << b;
    t.set_level(k, static_cast<float>(mask));
  }
  // One walk over the holders: the chords they play, and which input keys hold something.
  std::uint32_t chords_on = 0;
  std::array<std::uint32_t, 8> held{};
  for (std::size_t i = 0; i < keys.size(); ++i) {
    const KeyEntry& e = keys[i];
    if (!e.active) continue;
    if (e.chord >= 0) chords_on |= 1u << e.chord;
    if (i < 128) held[i / 16] |= 1u << (i % 16);
  }
  // Chord bits are split in twelves: chord 13 is bit 1 of level 9.
  t.set_level(8, static_cast<float>(chords_on & 0xFFFu));
  t.set_level(9, static_cast<float>(chords_on >> 12));
  // Shifted by one so 0 can mean no chord yet; chord 0 is published as 1.
  t.set_level(10, last_chord == kNoChord ? 0.0f : static_cast<float>(last_chord + 1));
  for (std::size_t k = 0; k < 8; ++k) t.set_level(13 + k, static_cast<float>(held[k]));
}

std::unique_ptr<Processor> new_tamrisk_processor() { return std::make_unique<TamriskProcessor>(); }

}  // namespace brovane::tamrisk
