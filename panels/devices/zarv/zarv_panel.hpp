#pragma once
// The wavetable synthesizer's editor panel: its state between frames, the per-frame live
// record, the root frame (replies, state cache, meter tap, backdrop, header, view
// dispatch, drag ghost, frame timing) and the header's small painters.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/devices/zarv/library/zarv_state.hpp"
#include "engine/devices/zarv/wavetable/wavetable.hpp"
#include "engine/devices/zarv/zarv_params.hpp"
#include "panels/devices/zarv/browser/zarv_library.hpp"
#include "panels/kit/layer_cache.hpp"
#include "panels/own_panel.hpp"

namespace brovane {

enum class ZarvView : std::uint8_t { Synth = 0, Mod = 1, Fx = 2, Presets = 3 };

// The frame-timing samples and whether BROVANE_ZARV_TIMING asked for them.
struct ZarvFrameTiming {
  enum class Switch : std::uint8_t { Unread, On, Off };
  std::vector<float> samples;
  Switch on = Switch::Unread;
};

struct ZarvPanelState : OwnPanelState {
  // The oscillator whose table is being chosen; every view change here clears it.
  std::optional<std::uint8_t> picker_target;
  std::optional<std::uint8_t> fx_open_unit;
  std::optional<std::uint8_t> fx_dragged_unit;
  // A modulation source being dragged from a chip; origin (0, 0) means none.
  bool source_drag = false;
  std::uint8_t drag_source = 0;
  Vec2 drag_origin{};
  // The preset browser's model (favourites and recent list included) and fields.
  ZarvBrowserState browser;
  bool favourites_requested = false;
  bool audition_playing = false;
  bool audition_pending = false;
  // The plug-in state cache.
  std::string state_track;
  std::uint64_t state_fingerprint = 0;
  std::uint64_t state_generation = 0;
  std::string preset_name;
  zarv::UserTableSlots user_tables;
  // Each custom table's preview key (see zarv_user_table_key), made when the state text is read.
  std::array<std::string, zarv::kUserTableCount> user_table_keys;
  // Custom tables' previews by key; emptied before a 14th is stored.
  std::unordered_map<std::string, zarv::WavetablePreviewPtr> table_previews;
  // The peak of the preview each oscillator display last showed.
  struct PreviewPeak {
    zarv::WavetablePreviewPtr preview;
    float peak = 1.0f;
  };
  std::array<PreviewPeak, 3> preview_peaks;
  // The still parts of the views' pictures, with their built and reused counters.
  LayerCache layers;
  ZarvFrameTiming timing;
  float matrix_scroll = 0.0f;
  ZarvView view = ZarvView::Synth;
  ZarvView previous_view = ZarvView::Synth;
  float picker_scroll = 0.0f;
  std::uint8_t filter_tab = 0;
  std::uint8_t envelope_tab = 0;
  std::uint8_t lfo_tab = 0;
  // The output meter's held peaks (left, right).
  std::array<float, 2> peaks{};
};

// A layer's id in the panel's cache: the salt text and a number hashed.
std::uint64_t zarv_layer_id(std::string_view salt, std::uint64_t number);

inline constexpr std::size_t kZarvSourceCount = 23;

// What the views read of the processor and the patch in one frame.
struct ZarvLive {
  std::array<zarv::ActiveModRow, zarv::kModSlotCount> row_store{};
  std::size_t row_count = 0;
  std::array<float, kZarvSourceCount> sources{};
  float voices = 0.0f;
  float cpu = 0.0f;
  double clock = 0.0;
  bool live = true;
  std::span<const zarv::ActiveModRow> rows() const { return {row_store.data(), row_count}; }
};

// The header's fixed geometry for a panel rect.
struct ZarvHeaderLayout {
  bool compact = false;
  bool wide = false;
  float margin = 0, height = 0;
  float top = 0, cy = 0, bottom = 0, left = 0, right = 0;
  Rect mark;
  float mode_width = 0, views_max = 0;
  float separator_y = 0;  // the pixel-centred separator row
  Rect content;
};
ZarvHeaderLayout zarv_header_layout(const Rect& panel);
// The preset box's width from the x after the step buttons.
float zarv_preset_box_width(const ZarvHeaderLayout& g, float x);

// One frame of the panel.
void zarv_panel(EditorSurface& editor, Ui& ui, const Rect& rect, std::string_view track, PanelSnapshot& snapshot,
                ZarvPanelState& state, std::uint64_t generation);

// Brings the preset name and custom tables up to date with the lent state text.
void refresh_zarv_state_cache(ZarvPanelState& state, std::string_view track, const std::optional<std::string>& text,
                              std::uint64_t generation);
// Reads the meter tap (taking the peaks) and the macros into the live record and the peak memory.
void read_zarv_live(EditorSurface& editor, const PanelSnapshot& snapshot, ZarvPanelState& state, ZarvLive& live);
// The favourite names of a "sound_list" reply.
std::vector<std::string> collect_favourite_names(const nlohmann::ordered_json& reply);
void request_zarv_favourites(EditorSurface& editor, ZarvPanelState& state);
void toggle_zarv_favourite(EditorSurface& editor, ZarvPanelState& state, std::string_view name, bool on);
// The factory preset a step button loads from the loaded one's index (none: not a
// factory preset, which loads the first); none when the list is empty.
std::optional<std::size_t> zarv_step_index(std::optional<std::size_t> loaded, std::size_t count, bool back);
// Enters or leaves the preset browser.
void enter_zarv_presets(ZarvPanelState& state);
void leave_zarv_presets(EditorSurface& editor, ZarvPanelState& state);

std::string zarv_source_label(std::size_t source);
// The source's command name ("lfo1"); numbers above 22 are taken as 22.
std::string_view zarv_source_name(std::size_t source);
// The source's colour by number.
Rgba zarv_source_colour(std::size_t source);
// The ten points of the star, clockwise from straight above.
std::array<Vec2, 10> favourite_star_points(Vec2 centre, float radius);
void paint_favourite_star(Painter& p, Vec2 centre, float radius, bool filled, Rgba colour);
void paint_panel_backdrop(Painter& p, const Rect& rect);
std::uint64_t state_text_fingerprint(const std::optional<std::string>& text);
// Adds one frame; returns the report line when this frame completed 240 samples.
std::optional<std::string> record_frame_timing(ZarvFrameTiming& timing, float ms, std::uint64_t built,
                                               std::uint64_t reused);
// The output meter's fill fraction and colour of a held peak.
float zarv_meter_fraction(float peak);
Rgba zarv_meter_colour(float peak);

// The mark: three 23-point waves under a moon in a round badge.
std::array<Vec2, 23> zarv_mark_points(Vec2 centre, float half_width, float base_y, std::size_t wave, float time,
                                      float radius);
void paint_zarv_mark(Painter& p, const Rect& square, float time);
// The embedded 512 x 512 image, decoded once per context under "zarv-mark-texture"; the
// vector form (its waves moving with `time`) when the image does not decode.
void load_zarv_mark(Ui& ui, Painter& p, const Rect& square, float time);
// The same from other image bytes (for the decoding's failures).
void load_zarv_mark_from(Ui& ui, Painter& p, const Rect& square, float time, std::string_view png);
// The mark's PNG, embedded by the build from zarv_mark.png.
std::string_view embedded_zarv_mark_png();
// How many times any context decoded a Zarv mark image.
std::uint64_t zarv_mark_decodes();

// The editor's entry for the panel.
extern const OwnPanel kZarvOwnPanel;

}  // namespace brovane
