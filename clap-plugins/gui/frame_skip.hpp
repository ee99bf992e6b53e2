#pragma once
// Whether an editor tick needs a frame. A window editor runs its UI pass and paints
// only when something it shows may have changed: input, a resize or expose, parameter
// values, the instance's state, the meter tap, the transport, command replies and the
// status line, a text field holding the keyboard, or an animation in progress. After
// any change it paints at least kSettleFrames frames (hover is resolved a frame late),
// and goes on painting while each picture differs from the one before, so that what
// moves on its own after the last change (smoothed meters, fades) comes to rest,
// however long the frames take.
#include <cstdint>

struct ImDrawData;

namespace brovane {

struct EditorState;
struct PluginInstance;

inline constexpr std::uint32_t kSettleFrames = 6;

struct FrameSkip {
  bool drawn = false;           // a frame has been painted
  std::uint64_t signature = 0;  // of what the panel showed at the last tick
  std::uint64_t picture = 0;    // of the last painted frame's draw data
  bool moving = false;          // the last painted picture differed from the one before
  bool animating = false;       // the last frame asked for another
  std::uint32_t frames_since_change = 0;
};

// Everything a panel shows that can change without input, folded into one number:
// parameter values, state generation, the meter tap's counters and levels, transport,
// replies filed, status line shown, dropped files, window size.
std::uint64_t shown_signature(const EditorState& state, const PluginInstance& instance,
                              int width, int height, double now);

// What a frame draws (vertices, indices, commands, display size), folded into one
// number.
std::uint64_t picture_signature(const ImDrawData* draw_data);

// True when this tick must run the UI pass and paint; remembers the signature.
bool frame_needed(FrameSkip& skip, bool input_or_damage, bool always, std::uint64_t signature);

// Records a painted frame's picture.
void frame_painted(FrameSkip& skip, std::uint64_t picture);

}  // namespace brovane
