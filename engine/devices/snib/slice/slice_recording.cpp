/*
 * Turns mono samples into a list of slices with bounds in seconds and an optional pitch. A pitch
 * track is measured first, then one of three cutters proposes sample ranges, and a common stage
 * drops short or weak ones, limits their number, moves the starts and reads each pitch from the
 * track. Asking for notes falls back to transients when the track holds too few. The thresholds on
 * loudness are relative to the recording's own peak, so quiet and loud recordings are cut alike.
 */
#include "engine/devices/snib/slice/slice_recording.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "engine/analysis/onsets.hpp"
#include "engine/numeric.hpp"

namespace brovane::snib {
namespace {

using analysis::seconds_to_count;
using Cut = std::pair<std::size_t, std::size_t>;  // [start, end) in samples

// The floor of 0.000001 keeps the peak above zero for silence, so the relative thresholds stay
// positive and silent cuts, with an RMS of 0, are dropped.
float slice_peak(std::span<const float> x) {
  float peak = 0.000001f;
  for (float v : x) {
    const float a = std::fabs(v);
    if (a > peak) peak = a;  // NaN never wins
  }
  return peak;
}

float slice_rms(std::span<const float> x, const Cut& c) {
  float sum = 0.0f;
  for (std::size_t i = c.first; i < c.second; ++i) sum += x[i] * x[i];
  return c.second > c.first ? std::sqrt(sum / static_cast<float>(c.second - c.first)) : 0.0f;
}

std::vector<Cut> cut_transients(std::span<const float> x, float rate, float peak) {
  std::vector<std::uint64_t> onsets = analysis::detect_onsets(x, rate, 1.0f);
  // Below 21334 Hz an onset can come out before the one found ahead of it.
  std::sort(onsets.begin(), onsets.end());
  // Equal onsets would make a cut of zero length, and the loop below needs them ascending since
  // each onset bounds the one before it.
  onsets.erase(std::unique(onsets.begin(), onsets.end()), onsets.end());
  const std::uint64_t lead = seconds_to_count(0.05f, rate);
  // When the first onset lies more than 50 ms in, or there is none, the sound ahead of it would be
  // lost. The first sample above 3 percent of the peak then becomes an extra onset; the search
  // stops before the first one, so the order holds.
  if (onsets.empty() || onsets.front() > lead) {
    const std::size_t limit = onsets.empty() ? x.size() : static_cast<std::size_t>(onsets.front());
    for (std::size_t i = 0; i < limit; ++i) {
      if (std::fabs(x[i]) > 0.03f * peak) {
        onsets.insert(onsets.begin(), i);
        break;
      }
    }
  }
  std::vector<Cut> cuts;
  const float quiet = 0.0056f * peak;
  for (std::size_t j = 0; j < onsets.size(); ++j) {
    const auto start = static_cast<std::size_t>(onsets[j]);
    const std::size_t bound = j + 1 < onsets.size() ? static_cast<std::size_t>(onsets[j + 1]) : x.size();
    // The fallback for a cut with no sample above the quiet level: 512 samples, or up to the next
    // onset if that is nearer.
    std::size_t end = std::min(start + 512, bound);
    // Searches backwards for the last sample above the quiet level, about 45 dB under the peak,
    // and trims the silence after it. With start 1000, bound 9000 and the last loud sample at
    // 5000, the cut ends at 5512.
    for (std::size_t i = bound; i > start; --i) {
      if (std::fabs(x[i - 1]) > quiet) {
        end = std::min(i - 1 + 512, bound);
        break;
      }
    }
    if (start < end) cuts.emplace_back(start, end);
  }
  return cuts;
}

std::vector<Cut> cut_notes(std::span<const float> x, float rate, const analysis::PitchTrack& track, bool& too_few) {
  const auto notes = analysis::pitch_track_to_notes(track, rate);
  // Under 3 notes the empty result is not an answer in itself: too_few tells slice_with to cut at
  // transients instead.
  too_few = notes.size() < 3;
  std::vector<Cut> cuts;
  if (too_few) return cuts;
  const std::vector<std::uint64_t> onsets = analysis::detect_onsets(x, rate, 1.0f);
  const std::uint64_t a = seconds_to_count(0.02f, rate), b = seconds_to_count(0.03f, rate);
  const std::uint64_t k = seconds_to_count(0.12f, rate), t = seconds_to_count(0.05f, rate);
  std::uint64_t previous_end = 0;
  for (const auto& n : notes) {
    std::optional<std::uint64_t> candidate;
    for (std::uint64_t o : onsets) {
      // Takes the last listed onset from 120 ms before the note to 20 ms after it, so the cut
      // begins at the attack and not where the pitch settles. Adding k to the onset avoids
      // subtracting below zero in unsigned numbers.
      if (o + k >= n.start && o <= n.start + a) candidate = o;
    }
    // Without an onset the cut starts 30 ms early: at 48000 Hz a note at 48000 starts at about
    // 46560.
    std::uint64_t start = candidate ? *candidate : (n.start > b ? n.start - b : 0);
    // The 50 ms tail of the previous cut may reach into this note; starting no earlier than its
    // end keeps the cuts from overlapping.
    start = std::max(start, previous_end);
    const std::uint64_t end = std::min<std::uint64_t>(n.end + t, x.size());
    if (start >= end) continue;
    cuts.emplace_back(static_cast<std::size_t>(start), static_cast<std::size_t>(end));
    previous_end = end;
  }
  return cuts;
}

std::vector<Cut> cut_grid(std::size_t count, float rate, const SliceHow& how) {
  const double beats = std::isnan(how.beats) ? 0.0625 : std::max(how.beats, 0.0625);
  const double bpm = std::isnan(how.bpm) ? 20.0 : std::max(how.bpm, 20.0);
  // A quarter beat at 120 BPM lasts 0.125 s, which is 6000 samples at 48000 Hz.
  const double product = static_cast<double>(rate) * (beats * 60.0 / bpm);
  std::size_t step = product > 0.0 ? saturating_cast<std::size_t>(std::trunc(product)) : 0;
  // At least 30 ms, and never 0 whatever the rate.
  step = std::max<std::size_t>({step, static_cast<std::size_t>(seconds_to_count(0.03f, rate)), 1});
  std::vector<Cut> cuts;
  // Comparing the remainder with the step avoids overflow in at + step when the step is saturated;
  // the last cut takes whatever is left.
  for (std::size_t at = 0; at < count; at += step) cuts.emplace_back(at, count - at > step ? at + step : count);
  return cuts;
}

std::vector<Slice> slice_with(std::span<const float> x, float rate, const SliceHow& how, std::size_t max,
                              const analysis::PitchTrack& track) {
  const float peak = slice_peak(x);
  std::vector<Cut> cuts;
  if (how.kind == SliceHow::Kind::notes) {
    bool too_few = false;
    cuts = cut_notes(x, rate, track, too_few);
    // The fallback asks for transients, so this calls itself at most once, and the track is reused
    // instead of measured again.
    if (too_few) return slice_with(x, rate, SliceHow{SliceHow::Kind::transients}, max, track);
  } else if (how.kind == SliceHow::Kind::transients) {
    cuts = cut_transients(x, rate, peak);
  } else {
    cuts = cut_grid(x.size(), rate, how);
  }
  const std::uint64_t shortest = seconds_to_count(0.06f, rate);
  std::vector<Cut> kept;
  for (const Cut& c : cuts) {
    // A cut must be longer than 60 ms and have an RMS above 1 percent of the peak; a NaN RMS fails
    // the comparison and drops the cut.
    if (c.second - c.first > shortest && slice_rms(x, c) > 0.01f * peak) kept.push_back(c);
  }
  if (kept.size() > max) {
    std::vector<std::pair<float, std::size_t>> strength;
    for (std::size_t i = 0; i < kept.size(); ++i) {
      const Cut& c = kept[i];
      // RMS times the root of the length is the root of the cut's energy, so length counts too:
      // 0.1 over 40000 samples scores 20 and beats 0.3 over 2500, which scores 15.
      strength.emplace_back(slice_rms(x, c) * std::sqrt(static_cast<float>(c.second - c.first)), i);
    }
    // The stable sort lets the earlier of two equally strong cuts win.
    std::stable_sort(strength.begin(), strength.end(), [](const auto& p, const auto& q) { return p.first > q.first; });
    std::vector<std::size_t> chosen;
    for (std::size_t i = 0; i < max; ++i) chosen.push_back(strength[i].second);
    // The chosen indices are sorted again because the result must be in time order, not in order
    // of strength.
    std::sort(chosen.begin(), chosen.end());
    std::vector<Cut> strongest;
    for (std::size_t i : chosen) strongest.push_back(kept[i]);
    kept = std::move(strongest);
  }
  const auto z = static_cast<std::size_t>(seconds_to_count(0.002f, rate));
  std::vector<Slice> out;
  for (const Cut& c : kept) {
    // Only the start moves, by at most 2 ms, and kept cuts are longer than 60 ms, so it stays
    // ahead of the end.
    const std::size_t start = snap_to_zero_crossing(x, c.first, z);
    Slice s;
    s.s = static_cast<double>(start) / static_cast<double>(rate);
    s.e = static_cast<double>(c.second) / static_cast<double>(rate);
    s.pitch = slice_sung_pitch(track, start, c.second);
    out.push_back(std::move(s));
  }
  return out;
}

}  // namespace

std::vector<Slice> slice_recording(std::span<const float> samples, float rate, const SliceHow& how,
                                   std::size_t max_slices, unsigned workers) {
  const std::size_t max = std::clamp<std::size_t>(max_slices, 1, 48);
  // Written as a negated comparison so a NaN rate is refused along with zero and negative ones;
  // the rate is a divisor later.
  if (samples.empty() || !(rate > 0.0f)) return {};
  return slice_with(samples, rate, how, max, analysis::detect_pitch_track(samples, rate, workers));
}

std::size_t snap_to_zero_crossing(std::span<const float> x, std::size_t p, std::size_t w) {
  // The search starts at 1 at the earliest, because the test reads the sample before i.
  const std::size_t lo = std::max<std::size_t>(p > w ? p - w : 0, 1);
  const std::size_t hi = std::min(p + w, x.size());
  std::size_t best = p;
  std::size_t best_distance = SIZE_MAX;
  for (std::size_t i = lo; i < hi; ++i) {
    if (!(x[i - 1] <= 0.0f && x[i] > 0.0f)) continue;
    const std::size_t distance = i > p ? i - p : p - i;
    if (distance < best_distance) {
      best_distance = distance;
      best = i;
    }
  }
  return best;
}

std::optional<float> slice_sung_pitch(const analysis::PitchTrack& track, std::size_t start, std::size_t end) {
  const std::size_t hop = track.hop == 0 ? analysis::kPitchHop : track.hop;
  const std::size_t first = start / hop;
  // Both bounds round down: with a hop of 256, samples 1000 to 3000 cover frames 3 to 10. The
  // track may also end before the slice does.
  const std::size_t last = std::min(end / hop, track.frequencies.size());
  if (first >= last) return std::nullopt;
  std::vector<float> midi;
  for (std::size_t i = first; i < last; ++i) {
    if (track.frequencies[i] > 0.0f) midi.push_back(analysis::midi_of_hz(track.frequencies[i]));
  }
  const std::size_t covered = last - first;
  // The 30 percent test stays in whole numbers: of 20 covered frames at least 6 must be voiced.
  if (midi.size() < 3 || 10 * midi.size() < 3 * covered) return std::nullopt;
  std::sort(midi.begin(), midi.end());
  // For an even count this is the upper of the two middle values, so the result is a pitch that
  // was measured and not an average.
  return midi[midi.size() / 2];
}

}  // namespace brovane::snib
