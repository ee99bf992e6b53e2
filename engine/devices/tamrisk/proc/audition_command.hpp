#pragma once
// The audition ring's record and the process-wide list of running chord tools through
// which the editor's "tamrisk_audition" reaches one instance's ring.
#include <cstdint>
#include <memory>
#include <mutex>

#include "engine/devices/tamrisk/theory/chords.hpp"
#include "engine/spsc_ring.hpp"

namespace brovane {
struct MeterTap;
}

namespace brovane::tamrisk {

enum class AuditionKind : std::uint8_t { PlaySlot = 0, PlayChord = 1, AddStep = 2, StartProgression = 3, StopAll = 4 };

struct AuditionCommand {
  AuditionKind kind = AuditionKind::StopAll;
  std::uint8_t slot = 0;
  std::uint8_t velocity = 100;
  bool on = true;
  float start = 0;   // beats
  float length = 0;  // beats
  ChordTones tones{};
};

inline constexpr std::size_t kAuditionRingPlaces = 256;
// The last places wait for releases and stop-all only, so a flood of presses never
// leaves a chord sounding.
inline constexpr std::size_t kAuditionReleasePlaces = 32;

struct TamriskInstanceEntry {
  std::weak_ptr<MeterTap> tap;
  std::mutex mutex;
  RingProducer<AuditionCommand> producer;
};

// Appends under the entry's mutex when there is room (a press leaves the release places
// free); a command that finds no room is lost. Answers whether it was taken.
bool push_audition(TamriskInstanceEntry& entry, const AuditionCommand& command);

// Adds a running instance, dropping entries whose processor is gone.
void register_tamrisk_instance(std::shared_ptr<TamriskInstanceEntry> entry);

// The entry whose processor publishes this very tap; none when it is gone.
std::shared_ptr<TamriskInstanceEntry> find_tamrisk_instance(const MeterTap& tap);

}  // namespace brovane::tamrisk
