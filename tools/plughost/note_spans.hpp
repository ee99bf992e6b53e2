#pragma once
// Held notes given on the command line (--note KEY:VELOCITY:ON:OFF, seconds) and their
// starts and ends as frames in time order, for the CLAP and the VST3 renders alike.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "tools/plughost/read_number.hpp"

namespace brovane::plughost {

struct NoteSpan {
  int key = 60;
  int velocity = 100;
  double on_s = 0.0, off_s = 1.0;
};

inline constexpr const char* kNoteSyntax =
    "--note takes KEY:VELOCITY:ON:OFF (key 0..127, velocity 1..127, seconds ON < OFF), not ";

// KEY:VELOCITY:ON:OFF, or nothing when a part is missing or out of range.
inline std::optional<NoteSpan> read_note(const std::string& text) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == ':') {
      parts.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  if (parts.size() != 4) return std::nullopt;
  const auto key = read_number<int>(parts[0]);
  const auto velocity = read_number<int>(parts[1]);
  const auto on = read_number<double>(parts[2]);
  const auto off = read_number<double>(parts[3]);
  if (!key || !velocity || !on || !off) return std::nullopt;
  if (*key < 0 || *key > 127 || *velocity < 1 || *velocity > 127 || !(*on >= 0.0) || !(*off > *on)) return std::nullopt;
  return NoteSpan{*key, *velocity, *on, *off};
}

// A note's start (velocity 1..127) or end (velocity 0) at a frame of the render.
struct NoteEdge {
  std::size_t frame;
  int key;
  int velocity;
  bool on() const { return velocity > 0; }
};

// Every start and end of `spans` at `rate`, in time order (a start before an end at the
// same frame only when given first).
inline std::vector<NoteEdge> note_edges(const std::vector<NoteSpan>& spans, int rate) {
  std::vector<NoteEdge> edges;
  for (const NoteSpan& k : spans) {
    edges.push_back({static_cast<std::size_t>(std::llround(k.on_s * rate)), k.key, k.velocity});
    edges.push_back({static_cast<std::size_t>(std::llround(k.off_s * rate)), k.key, 0});
  }
  std::stable_sort(edges.begin(), edges.end(), [](const NoteEdge& a, const NoteEdge& b) { return a.frame < b.frame; });
  return edges;
}

}  // namespace brovane::plughost
