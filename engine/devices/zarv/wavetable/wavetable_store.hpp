#pragma once
// The built-in wavetables (0 to 51 generated, 52 to 159 from recipes): their spectra, the
// process-wide store that shares each built table between every Zarv instance, and the
// process-wide previews the panels draw.
#include <array>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "engine/devices/zarv/wavetable/wavetable.hpp"
#include "engine/devices/zarv/wavetable/wavetable_names.hpp"

namespace brovane::zarv {

inline constexpr std::size_t kBuiltinTableCount = kGeneratedTableCount + kRecipeTableCount;
inline constexpr std::size_t kCataloguePreviewFrames = 48;

// Frame count of built-in table `index` (indices past the last count as the last).
std::uint64_t builtin_table_frames(std::size_t index);

// The normalised spectrum of built-in table `index` at position t (0 first frame, 1 last).
HarmonicSpectrum table_spectrum(std::size_t index, float t);

// Built-in table `index`, built anew (frame f at position f / (F - 1)); none when its
// memory cannot be had.
WavetablePtr build_builtin_table(std::size_t index, RecipeAllocate allocate = nullptr);

// The preview of built-in table `index`, built anew: at most 48 frames spread from
// position 0 to 1.
WavetablePreview builtin_table_preview(std::size_t index);

// Per built-in index a non-owning reference to the table last built for it. The lock is
// held only to read or set a slot: a request for a table being built waits for that build
// alone (the table is built once), every other request goes on.
class WavetableStore {
 public:
  using Builder = std::function<WavetablePtr(std::size_t index)>;

  explicit WavetableStore(Builder build) : build_(std::move(build)) {}

  // The live table of `index` (above the last: the last), or one built now; none when the
  // build could not get its memory.
  WavetablePtr get(std::size_t index) noexcept;
  // The live table of `index`, or none: never builds, never waits and allocates nothing
  // (none while another thread holds the store's lock). For the audio thread, which then
  // must not drop the last reference to a table itself.
  WavetablePtr find(std::size_t index) noexcept;
  // Requests waiting for the build of `index` under way (0 when none is).
  std::size_t waiting(std::size_t index) const;

 private:
  struct Build {
    std::mutex lock;
    std::condition_variable finished;
    bool done = false;
    WavetablePtr table;
    std::size_t waiting = 0;  // guarded by the store's lock
  };
  struct Slot {
    std::weak_ptr<const Wavetable> table;
    std::shared_ptr<Build> build;
  };

  Builder build_;
  mutable std::mutex lock_;
  std::array<Slot, kBuiltinTableCount> slots_;
};

// The process-wide store of the built-in tables (never destroyed).
WavetableStore& wavetable_store();
WavetablePtr get_wavetable(std::size_t index) noexcept;
WavetablePtr find_wavetable(std::size_t index) noexcept;

// The shared preview of built-in table `index`, built on first request and kept until the
// process ends; none only when its memory cannot be had.
WavetablePreviewPtr wavetable_catalogue(std::size_t index);

}  // namespace brovane::zarv
