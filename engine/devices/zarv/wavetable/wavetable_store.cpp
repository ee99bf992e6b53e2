/*
 * Turns a built-in table index into finished wavetables and previews and shares them between
 * callers. An index picks a generator row or a recipe row; its spectra, one per evenly spaced
 * position, are normalised and handed to build_wavetable or preview_of. The store keeps only weak
 * references to tables, so a table lives while some caller holds it and is built again if asked
 * for later. Simultaneous requests for one table share a single build. Previews, by contrast, are
 * kept for the life of the process.
 */
#include "engine/devices/zarv/wavetable/wavetable_store.hpp"

#include <algorithm>
#include <vector>

#include "engine/devices/zarv/wavetable/wavetable_generators.hpp"
#include "engine/devices/zarv/wavetable/wavetable_recipes.hpp"

namespace brovane::zarv {
namespace wavetable_store_detail {

// An index past the end gives the last built-in table rather than an error.
std::size_t builtin(std::size_t index) { return std::min(index, kBuiltinTableCount - 1); }

// Both ends are included: with 5 frames, frame 1 sits at 1/4 and frame 4 at 1. A single frame sits
// at 0, which avoids dividing by zero.
float position_of(std::size_t frame, std::size_t frames) {
  return frames > 1 ? static_cast<float>(frame) / static_cast<float>(frames - 1) : 0.0f;
}

// The spectra of `frames` positions of built-in table `index`.
std::vector<HarmonicSpectrum> spectra_of(std::size_t index, std::size_t frames) {
  std::vector<HarmonicSpectrum> spectra(frames);
  const std::size_t i = builtin(index);
  if (i < kGeneratedTableCount) {
    for (std::size_t f = 0; f < frames; ++f) spectra[f] = table_spectrum(index, position_of(f, frames));
    return spectra;
  }
  // A recipe's frames eight at a time, so that a kind that can runs them side by side:
  // table_spectrum's bits, frame by frame.
  const WavetableRecipe& row = WAVETABLE_RECIPES[i - kGeneratedTableCount];
  std::vector<HarmonicSpectrum> bins(8);
  for (std::size_t first = 0; first < frames; first += 8) {
    // The last batch may be short: 12 frames run as 8 and then 4.
    const std::size_t m = std::min<std::size_t>(8, frames - first);
    float positions[8];
    RecipeBins spans[8];
    for (std::size_t f = 0; f < m; ++f) {
      positions[f] = position_of(first + f, frames);
      // The bins still hold the previous batch's spectra, so they are cleared before each reuse.
      bins[f] = {};
      spans[f] = bins[f];
    }
    render_recipe_frames(row.kind, row.numbers, {positions, m}, {spans, m});
    for (std::size_t f = 0; f < m; ++f) spectra[first + f] = spectrum_to_frame(bins[f]);
  }
  return spectra;
}

}  // namespace wavetable_store_detail

using namespace wavetable_store_detail;

std::uint64_t builtin_table_frames(std::size_t index) {
  const std::size_t i = builtin(index);
  return i < kGeneratedTableCount ? WAVETABLE_DEFS[i].frames : WAVETABLE_RECIPES[i - kGeneratedTableCount].frames;
}

HarmonicSpectrum table_spectrum(std::size_t index, float t) {
  const std::size_t i = builtin(index);
  HarmonicSpectrum bins{};
  if (i >= kGeneratedTableCount) {
    const WavetableRecipe& row = WAVETABLE_RECIPES[i - kGeneratedTableCount];
    render_recipe(row.kind, row.numbers, t, bins);
  } else if (const WavetableDef& def = WAVETABLE_DEFS[i]; !def.time_domain) {
    def.spectral(t, bins.data(), bins.size());
  } else if (RecipeWorkspace& ws = recipe_thread_workspace(); ws.ready()) {
    // The generator writes every sample of the cycle.
    def.cycle(t, ws.cycle, kCycleLength, RecipePath::lanes8);
    cycle_spectrum(ws, bins);
  }
  return spectrum_to_frame(bins);
}

WavetablePtr build_builtin_table(std::size_t index, RecipeAllocate allocate) {
  try {
    const std::vector<HarmonicSpectrum> spectra = spectra_of(index, builtin_table_frames(index));
    return build_wavetable(spectra, allocate);
  } catch (...) {
    return nullptr;
  }
}

WavetablePreview builtin_table_preview(std::size_t index) {
  const std::uint64_t frames = builtin_table_frames(index);
  // Preview positions are spread anew over the whole table, not taken from its first frames.
  const std::size_t count = frames == 0 ? 1 : std::min<std::size_t>(frames, kCataloguePreviewFrames);
  try {
    return preview_of(spectra_of(index, count));
  } catch (...) {
    return {};
  }
}

WavetablePtr WavetableStore::get(std::size_t index) noexcept {
  const std::size_t i = builtin(index);
  std::shared_ptr<Build> build;
  bool builder = false;
  {
    std::lock_guard<std::mutex> hold(lock_);
    Slot& slot = slots_[i];
    if (WavetablePtr live = slot.table.lock()) return live;
    if (slot.build != nullptr) {
      build = slot.build;
      ++build->waiting;
    } else {
      try {
        slot.build = std::make_shared<Build>();
      } catch (...) {
        return nullptr;
      }
      build = slot.build;
      builder = true;
    }
  }
  if (!builder) {
    std::unique_lock<std::mutex> wait(build->lock);
    // The done flag covers spurious wake-ups and a build that finished before this wait began.
    build->finished.wait(wait, [&build] { return build->done; });
    return build->table;
  }
  // The build runs without the store's lock: other tables stay at hand meanwhile.
  WavetablePtr table;
  try {
    table = build_(i);
  } catch (...) {
    // A failure must still reach the steps below, or the waiting callers would never wake.
    table = nullptr;
  }
  {
    std::lock_guard<std::mutex> hold(lock_);
    // Table and build change under one hold of lock_, so a caller finds either the live table or
    // the running build and never starts a second beside it. After a failure both are empty and
    // the next request tries again.
    slots_[i].table = table;
    slots_[i].build.reset();
  }
  {
    std::lock_guard<std::mutex> hold(build->lock);
    build->table = table;
    build->done = true;
  }
  build->finished.notify_all();
  return table;
}

WavetablePtr WavetableStore::find(std::size_t index) noexcept {
  // Never waits for the lock: null can mean that the store is busy as well as that no live table
  // exists.
  std::unique_lock<std::mutex> hold(lock_, std::try_to_lock);
  if (!hold.owns_lock()) return nullptr;
  return slots_[builtin(index)].table.lock();
}

std::size_t WavetableStore::waiting(std::size_t index) const {
  std::lock_guard<std::mutex> hold(lock_);
  const Slot& slot = slots_[builtin(index)];
  return slot.build != nullptr ? slot.build->waiting : 0;
}

WavetableStore& wavetable_store() {
  // Never destroyed: instances on other threads may still ask during exit.
  static WavetableStore& store = *new WavetableStore([](std::size_t index) { return build_builtin_table(index); });
  return store;
}

WavetablePtr get_wavetable(std::size_t index) noexcept { return wavetable_store().get(index); }

WavetablePtr find_wavetable(std::size_t index) noexcept { return wavetable_store().find(index); }

WavetablePreviewPtr wavetable_catalogue(std::size_t index) {
  struct Previews {
    std::mutex lock;
    std::array<WavetablePreviewPtr, kBuiltinTableCount> slots;
  };
  static Previews& previews = *new Previews();
  const std::size_t i = builtin(index);
  // Held through the build so that a preview is made once; callers for other tables wait too.
  std::lock_guard<std::mutex> hold(previews.lock);
  if (previews.slots[i] != nullptr) return previews.slots[i];
  WavetablePreview preview = builtin_table_preview(i);
  // A failure is not kept, so a later call tries again.
  if (preview.frames == 0) return nullptr;
  try {
    previews.slots[i] = std::make_shared<const WavetablePreview>(std::move(preview));
  } catch (...) {
    return nullptr;
  }
  return previews.slots[i];
}

}  // namespace brovane::zarv
