/*
 * Renders an instrument panel with real meter data but no running audio engine. The first draw for
 * a device plays a fixed set of notes through a new processor, block by block, and keeps the
 * resulting tap in a static. Later draws reuse that tap until the editor shows another device, and
 * pass it through the view state into fx_panel.
 */
#include "panels/devices/instruments/instrument_scenes.hpp"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/builtin_spec.hpp"
#include "engine/devices/device_table.hpp"
#include "engine/dsp/tap.hpp"
#include "engine/panel_snapshot.hpp"
#include "engine/param_map.hpp"
#include "engine/processor.hpp"
#include "panels/fx/fx_panel.hpp"

namespace brovane {

namespace {

constexpr double kInstrumentScenesRate = 48000.0;
constexpr std::uint32_t kInstrumentScenesBlock = 256;

struct Hit {
  double at_s;
  std::uint8_t note;
};

// A C major chord held from the start, or drum hits whose ages spread the glows.
std::vector<Hit> notes_for(std::string_view device) {
  // Times are in seconds. The run ends near 0.645 s, so the ages go from about 0.6 s for note 49
  // down to about 5 ms for note 56.
  if (device == "drums") {
    return {{0.05, 49}, {0.30, 46}, {0.42, 38}, {0.50, 41}, {0.56, 39}, {0.60, 36}, {0.63, 42}, {0.64, 56}};
  }
  return {{0.0, 48}, {0.0, 60}, {0.0, 64}, {0.0, 67}};
}

std::shared_ptr<MeterTap> offline_instrument_tap(EditorSurface& editor) {
  const std::string_view id = editor.plugin_id();
  const DeviceEntry* entry = find_device(id);
  if (entry == nullptr || entry->create == nullptr) return nullptr;
  ParamMap params;
  // The run uses the editor's current values, so the sound matches the knobs in the picture.
  if (const BuiltinSpec* spec = find_builtin_spec(id)) {
    for (const ParamSpec& row : spec->params) params.insert_or_assign(std::string(row.id), editor.get_param(row.id));
  }
  std::unique_ptr<Processor> processor = entry->create();
  processor->prepare(static_cast<float>(kInstrumentScenesRate), kInstrumentScenesBlock);
  processor->set_params(params);
  const std::vector<Hit> hits = notes_for(id);
  std::vector<float> left(kInstrumentScenesBlock), right(kInstrumentScenesBlock);
  std::vector<MidiEvent> events;
  // Rounded down to whole blocks: 31200 / 256 gives 121, or 30976 frames. A hit at or after that
  // frame would never be played; the one at 0.64 s is frame 30720, the start of the last block.
  const auto blocks = static_cast<std::uint64_t>(0.65 * kInstrumentScenesRate / kInstrumentScenesBlock);
  for (std::uint64_t b = 0; b < blocks; ++b) {
    events.clear();
    const std::uint64_t first = b * kInstrumentScenesBlock;
    for (const Hit& h : hits) {
      const auto frame = static_cast<std::uint64_t>(h.at_s * kInstrumentScenesRate);
      if (frame >= first && frame < first + kInstrumentScenesBlock) {
        // The event carries its offset inside the block. Only note-ons (0x90) are sent, so the
        // chord stays held to the end.
        events.push_back({static_cast<std::uint32_t>(frame - first), 0x90, h.note, 110});
      }
    }
    ProcessContext context;
    context.events = events;
    context.position = first;
    // Clears the previous block's output, which process would otherwise be handed in the same
    // buffers.
    std::fill(left.begin(), left.end(), 0.0f);
    std::fill(right.begin(), right.end(), 0.0f);
    processor->process(left.data(), right.data(), kInstrumentScenesBlock, context);
  }
  // The processor is destroyed on return; the shared pointer keeps the tap alive for the panel.
  return processor->meter_tap();
}

}  // namespace

void draw_instrument_run_scene(EditorSurface& editor, Ui& ui, const Rect& r) {
  ui.painter().rect_filled(r, 0.0f, Rgba::hex(0x191b1e));
  // Released on purpose to live until the program ends, so the view state carries over between
  // draws.
  static FxViewState& state = *fx_view_state_new().release();
  static std::shared_ptr<MeterTap> tap;
  static std::string tap_device;
  // Only a change of device, or a missing tap, starts a new run; a parameter edit alone keeps the
  // earlier one.
  if (!tap || tap_device != editor.plugin_id()) {
    tap = offline_instrument_tap(editor);
    tap_device = std::string(editor.plugin_id());
  }
  std::shared_ptr<const FxContext> musical = fx_view_refresh(state, kInstrumentScenesRate, 120.0, tap);
  PanelSnapshot snapshot;
  snapshot.plugin_id = std::string(editor.plugin_id());
  snapshot.device_id = snapshot.plugin_id;
  fx_panel(editor, ui, r, "plugin", snapshot, state.view, state, 0.65, true, std::move(musical));
  // The view drops its reference after drawing; the static keeps the run's tap and the next call
  // passes it in again.
  state.view.meter_tap.reset();
}

}  // namespace brovane
