// The slicer's recording: attached from the process-wide cache at once, loaded on a
// detached thread of its own and adopted by the audio thread, or loaded synchronously for
// offline rendering.
#include <cmath>
#include <system_error>
#include <thread>

#include "engine/devices/snib/snib_engine.hpp"
#include "engine/devices/snib/state/snib_state.hpp"
#include "engine/dsp/tap.hpp"

namespace brovane::snib {
namespace {

// Seconds from a state text: hostile values (negative, not finite) count as 0, so a
// pending mark is always below 0.
double snib_seconds(double s) { return std::isfinite(s) && s > 0.0 ? s : 0.0; }

void snib_convert_pending(SnibEngine& e, float rate) {
  const double r = rate;
  for (std::size_t i = 0; i < e.slice_count; ++i) {
    PlaySlice& s = e.slices[i];
    if (s.start < 0.0) {
      s.start = (-1.0 - s.start) * r;
      s.end = (-1.0 - s.end) * r;
    }
  }
}

bool snib_start_loader(SnibEngine& e, std::function<void()> body) {
  if (e.start_loader) return e.start_loader(std::move(body));
  try {
    std::thread(std::move(body)).detach();
    return true;
  } catch (const std::system_error&) {
    return false;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

}  // namespace

SharedRecording recording_cache_find(const std::string& path) { return find_cached_pcm(path); }

void snib_load_state(SnibEngine& e, std::optional<std::string_view> text) {
  const State state = parse_snib_state(text);
  if (state.source != e.source) {
    e.source = state.source;
    // Loaders of the earlier source keep the old inbox, where nobody looks any more.
    e.inbox->slot.store(nullptr);
    e.inbox = std::make_shared<RecordingInbox>();
    e.recording.reset();
    if (e.source) {
      if (SharedRecording cached = recording_cache_find(*e.source)) {
        e.recording = std::move(cached);
      } else if (e.offline) {
        auto loaded = load_pcm_file(*e.source);
        if (loaded) e.recording = std::move(loaded).value();
      } else {
        e.tap->set_level(kTapLoading, 1.0f);
        const bool started = snib_start_loader(
            e, [path = *e.source, inbox = e.inbox, tap = e.tap] { snib_loader_thread(path, inbox, tap); });
        if (!started) e.tap->set_level(kTapLoading, 0.0f);
      }
    }
  }
  const std::size_t count = std::min(state.slices.size(), kMaxSlices);
  float rate = 0.0f;
  if (state.source) {
    if (SharedRecording cached = recording_cache_find(*state.source)) rate = cached->buffer.sample_rate;
  }
  if (e.recording && e.recording->path == state.source && rate <= 0.0f) rate = e.recording->buffer.sample_rate;
  for (std::size_t i = 0; i < count; ++i) {
    const Slice& in = state.slices[i];
    PlaySlice& out = e.slices[i];
    out.pitch = in.pitch;
    out.gain = static_cast<float>(std::pow(10.0, static_cast<double>(in.gain_db) / 20.0));
    out.tune = in.tune;
    out.reverse = in.rev;
    const double s = snib_seconds(in.s), end = snib_seconds(in.e);
    if (rate > 0.0f) {
      out.start = s * rate;
      out.end = end * rate;
    } else {
      out.start = -1.0 - s;
      out.end = -1.0 - end;
    }
  }
  e.slice_count = count;
  e.tap->set_level(kTapSliceCount, static_cast<float>(count));
}

void snib_loader_thread(const std::string& path, const std::shared_ptr<RecordingInbox>& inbox,
                        const std::shared_ptr<MeterTap>& tap) {
  auto loaded = load_pcm_file(path);
  if (loaded) inbox->slot.store(std::move(loaded).value());
  tap->set_level(kTapLoading, 0.0f);
}

void snib_adopt_recording(SnibEngine& e) {
  if (e.recording) return;
  SharedRecording ready = e.inbox->slot.load();
  // Only the recording of the present source is taken up.
  if (!ready || !e.source || ready->path != *e.source) return;
  snib_convert_pending(e, ready->buffer.sample_rate);
  e.recording = std::move(ready);
}

void snib_set_offline(SnibEngine& e, bool offline) {
  e.offline = offline;
  if (!offline || e.recording || !e.source) return;
  auto loaded = load_pcm_file(*e.source);
  if (!loaded) return;
  snib_convert_pending(e, loaded.value()->buffer.sample_rate);
  e.recording = std::move(loaded).value();
}

}  // namespace brovane::snib
