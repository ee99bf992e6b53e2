/*
 * Folds everything an editor window can show into 64-bit signatures and uses them to decide
 * whether a tick has to run the UI pass. The first signature, taken from the instance and editor
 * state before drawing, goes to frame_needed. The second, taken from the finished draw data, goes
 * to frame_painted, which records whether the picture still moves, and the next frame_needed reads
 * that. The memory between ticks is the caller's FrameSkip.
 */
#include "clap-plugins/gui/frame_skip.hpp"

#include <imgui.h>

#include <bit>
#include <cstring>

#include "clap-plugins/gui/editor_state.hpp"
#include "clap-plugins/gui/frame.hpp"
#include "clap-plugins/instance.hpp"
#include "engine/dsp/tap.hpp"

namespace brovane {
namespace {

// The result depends on the order of the adds, so two signatures compare only if the same code
// folded them. The multiplication carries changes upwards only; the shift afterwards brings the
// high bits back down.
class Fold {
 public:
  void add(std::uint64_t v) {
    h_ ^= v;
    h_ *= 0x100000001b3ull;
    h_ ^= h_ >> 29;
  }
  // Bits are compared, not values: a NaN that stays the same counts as unchanged, while 0.0 and
  // -0.0 differ.
  void add(double v) { add(std::bit_cast<std::uint64_t>(v)); }
  void add(float v) { add(static_cast<std::uint64_t>(std::bit_cast<std::uint32_t>(v))); }
  // Raw bytes, eight at a time.
  void add_bytes(const void* data, std::size_t size) {
    const auto* p = static_cast<const unsigned char*>(data);
    std::uint64_t word = 0;
    for (; size >= 8; size -= 8, p += 8) {
      std::memcpy(&word, p, 8);
      add(word);
    }
    // Zero to seven bytes remain. Their count goes into the top byte, so a tail of three bytes
    // adds 3 << 56 and differs from a longer tail padded with zeros.
    word = 0;
    std::memcpy(&word, p, size);
    add(word ^ size << 56);
  }
  std::uint64_t value() const { return h_; }

 private:
  std::uint64_t h_ = 0xcbf29ce484222325ull;
};

}  // namespace

std::uint64_t shown_signature(const EditorState& state, const PluginInstance& instance,
                              int width, int height, double now) {
  Fold f;
  f.add(static_cast<std::uint64_t>(width) << 32 | static_cast<std::uint32_t>(height));
  f.add(instance.state_generation);
  const SharedState& shared = *instance.shared;
  for (std::size_t i = 0; i < instance.params.params.size(); ++i) f.add(shared.value(i));
  f.add(shared.tempo.load(std::memory_order_relaxed));
  f.add(shared.position_seconds.load(std::memory_order_relaxed));
  f.add(static_cast<std::uint64_t>(shared.flags.load(std::memory_order_relaxed)));
  f.add(static_cast<std::uint64_t>(shared.latency.load(std::memory_order_relaxed)));
  f.add(static_cast<std::uint64_t>(shared.active.load(std::memory_order_relaxed)));
  if (const MeterTap* tap = shared.meter_tap.address()) {
    // The address counts too, so a newly published tap is noticed even if its counters match the
    // old one's.
    f.add(static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(tap)));
    for (std::size_t i = 0; i < tap->lane_count(); ++i) f.add(tap->lane(i).write_count());
    for (std::size_t i = 0; i < kLevelSlots; ++i) f.add(tap->level(i));
    f.add(tap->lane_rate.load(std::memory_order_relaxed));
    f.add(tap->sample_rate.load(std::memory_order_relaxed));
  }
  f.add(static_cast<std::uint64_t>(state.replies.size()));
  // Only the yes or no is folded, never the clock itself, which would change on each tick. With
  // status_at 10.0 the term is 1 until just before 16.0 and then 0, one change that gets the
  // expired text cleared.
  f.add(static_cast<std::uint64_t>(state.status && now - state.status_at < kStatusSeconds));
  if (state.status) f.add(state.status_at);
  f.add(static_cast<std::uint64_t>(state.dropped_files.has_value()));
  f.add(static_cast<std::uint64_t>(state.files_dragged_over));
  f.add(static_cast<std::uint64_t>(state.dialog != nullptr));
  f.add(static_cast<std::uint64_t>(state.file_request.has_value()));
  return f.value();
}

std::uint64_t picture_signature(const ImDrawData* draw_data) {
  Fold f;
  if (draw_data == nullptr) return f.value();
  f.add(draw_data->DisplaySize.x);
  f.add(draw_data->DisplaySize.y);
  f.add(draw_data->FramebufferScale.x);
  f.add(draw_data->FramebufferScale.y);
  for (int i = 0; i < draw_data->CmdListsCount; ++i) {
    const ImDrawList& list = *draw_data->CmdLists[i];
    f.add_bytes(list.VtxBuffer.Data, static_cast<std::size_t>(list.VtxBuffer.Size) * sizeof(ImDrawVert));
    f.add_bytes(list.IdxBuffer.Data, static_cast<std::size_t>(list.IdxBuffer.Size) * sizeof(ImDrawIdx));
    for (const ImDrawCmd& cmd : list.CmdBuffer) {
      f.add(cmd.ClipRect.x);
      f.add(cmd.ClipRect.y);
      f.add(cmd.ClipRect.z);
      f.add(cmd.ClipRect.w);
      f.add(static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(cmd.TextureId)));
      f.add(static_cast<std::uint64_t>(cmd.VtxOffset) << 32 | cmd.IdxOffset);
      // The low bit is kept free for the callback: 6 elements give 12 without one and 13 with one.
      f.add(static_cast<std::uint64_t>(cmd.ElemCount) << 1 | (cmd.UserCallback != nullptr));
    }
  }
  return f.value();
}

// A change sets the count to 0, and the following ticks raise it to 6, giving six frames before
// the ticks go quiet. A moving picture keeps frames coming without restarting the count, which
// stops at kSettleFrames and so cannot overflow.
bool frame_needed(FrameSkip& skip, bool input_or_damage, bool always, std::uint64_t signature) {
  if (!skip.drawn || input_or_damage || skip.animating || signature != skip.signature) {
    skip.frames_since_change = 0;
  }
  skip.signature = signature;
  const bool needed = always || skip.moving || skip.frames_since_change < kSettleFrames;
  if (needed && skip.frames_since_change < kSettleFrames) ++skip.frames_since_change;
  return needed;
}

void frame_painted(FrameSkip& skip, std::uint64_t picture) {
  // Must come before the two assignments below, as it compares with the previous frame. The first
  // picture has no predecessor and does not count as moving.
  skip.moving = skip.drawn && picture != skip.picture;
  skip.picture = picture;
  skip.drawn = true;
}

}  // namespace brovane
