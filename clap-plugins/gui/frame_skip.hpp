#pragma once
// Whether an editor tick needs a frame. A window editor runs its UI pass and paints
// only when something it shows may have changed: input, a resize or expose, parameter
// values, the instance's state, the meter tap, the transport, command replies and the
// status line, a text field holding the keyboard, or an animation in progress. After
// any change it keeps drawing for kSettleSeconds and at least kSettleFrames frames, so
// that what moves on its own after the last change (hover resolved a frame late,
// smoothed meters) comes to rest, also where one frame takes longer than that time.
#include <cstdint>

namespace brovane {

struct EditorState;
struct PluginInstance;

inline constexpr double kSettleSeconds = 1.0;
inline constexpr std::uint32_t kSettleFrames = 6;

struct FrameSkip {
  bool drawn = false;           // a frame has been painted
  std::uint64_t signature = 0;  // of what the last painted frame showed
  double changed_at = 0.0;      // editor clock of the last change seen
  bool animating = false;       // the last frame asked for another
  std::uint32_t frames_since_change = 0;
};

// Everything a panel shows that can change without input, folded into one number:
// parameter values, state generation, the meter tap's counters and levels, transport,
// replies filed, status line shown, dropped files, window size.
std::uint64_t shown_signature(const EditorState& state, const PluginInstance& instance,
                              int width, int height, double now);

// True when this tick must run the UI pass and paint; remembers the signature.
bool frame_needed(FrameSkip& skip, bool input_or_damage, bool always, std::uint64_t signature,
                  double now);

}  // namespace brovane
