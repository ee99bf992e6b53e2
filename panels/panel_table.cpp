// Adding a device's panel: its files under panels/devices/<family>/, a draw function
// taking an EffectPanelCall (or PanelSource::Own for a panel of its own), and one line
// below with its sizes and colours.
#include "panels/panel_table.hpp"

#include <array>

#include "panels/devices/colour/amp_panel.hpp"
#include "panels/devices/colour/bass_enhancer_panel.hpp"
#include "panels/devices/colour/retro_panel.hpp"
#include "panels/devices/colour/saturator_panel.hpp"
#include "panels/devices/colour/tube_eq_panel.hpp"
#include "panels/devices/dolvek/dolvek_panel.hpp"
#include "panels/devices/dynamics/buscomp_panel.hpp"
#include "panels/devices/dynamics/clipper_panel.hpp"
#include "panels/devices/dynamics/compressor_panel.hpp"
#include "panels/devices/dynamics/deesser_panel.hpp"
#include "panels/devices/dynamics/fet_panel.hpp"
#include "panels/devices/dynamics/gate_panel.hpp"
#include "panels/devices/dynamics/limiter_panel.hpp"
#include "panels/devices/dynamics/multiband_panel.hpp"
#include "panels/devices/dynamics/opto_panel.hpp"
#include "panels/devices/dynamics/transient_panel.hpp"
#include "panels/devices/eq/eq_panel.hpp"
#include "panels/devices/glorn/glorn_panel.hpp"
#include "panels/devices/instruments/drums_panel.hpp"
#include "panels/devices/instruments/synth_panel.hpp"
#include "panels/devices/snib/snib_panel.hpp"
#include "panels/devices/tamrisk/tamrisk_panel.hpp"
#include "panels/devices/thrumel/thrumel_panel.hpp"
#include "panels/devices/zarv/zarv_panel.hpp"
#include "panels/devices/modulation/chorus_panel.hpp"
#include "panels/devices/modulation/flanger_panel.hpp"
#include "panels/devices/modulation/imager_panel.hpp"
#include "panels/devices/modulation/phaser_panel.hpp"
#include "panels/devices/modulation/tremolo_panel.hpp"
#include "panels/devices/space/delay_panel.hpp"
#include "panels/devices/space/reverb_panel.hpp"
#include "panels/devices/voice/halftime_panel.hpp"
#include "panels/devices/voice/quile_panel.hpp"
#include "panels/devices/voice/resonance_panel.hpp"
#include "panels/devices/voice/rider_panel.hpp"
#include "panels/devices/voice/tune_panel.hpp"
#include "panels/devices/voice/voice_panel.hpp"
#include "panels/fx/generic_panel.hpp"

namespace brovane {
namespace {

// The table stores plain function pointers of one signature, so these adapters pick out of the
// call what each panel takes. They can hold no state of their own; anything that must last from
// one draw to the next belongs in editor_state. This panel gets the pointer from musical.get(),
// whereas panel_context passes c.musical itself.
void draw_compressor(EffectPanelCall& c) {
  compressor_panel(c.editor, c.musical.get(), c.ui, c.rect, c.snapshot, c.tap);
}

// The values are matched by position, so their order must follow FxPanelContext. The context
// carries addresses taken from the call and the editor's time at this moment, which is why the
// adapters build a new one for each draw and pass it straight on instead of keeping it.
FxPanelContext panel_context(EffectPanelCall& c) {
  return FxPanelContext{c.editor.now(), &c.editor, c.musical, &c.editor_state, c.position_s, c.live};
}

// Passes the literal "plugin", the same word that OwnPanelCall names as the track argument of a
// panel's commands.
void draw_eq(EffectPanelCall& c) { eq_panel(panel_context(c), c.ui, c.rect, "plugin", c.snapshot, c.editor_state.view); }

// Takes the editor and the live value one by one instead of a context, so a field added to
// FxPanelContext does not reach this panel.
void draw_deesser(EffectPanelCall& c) {
  deesser_panel(c.editor, c.live, c.ui, c.rect, c.snapshot, c.editor_state.view);
}

// Hands over just the dimmed member of the snapshot. If the panel comes to need more of it, its
// signature and this call have to change together.
void draw_imager(EffectPanelCall& c) {
  imager_panel(c.editor, c.live, c.ui, c.rect, c.snapshot.dimmed, c.editor_state.view);
}

// Like the imager it sees only the dimmed member, but it takes the tap where the imager takes the
// editor state's view.
void draw_chorus(EffectPanelCall& c) { chorus_panel(c.editor, c.live, c.ui, c.rect, c.snapshot.dimmed, c.tap); }

// The common form for panels that draw from the view: context, ui, rectangle, snapshot, view. The
// saturator, retro, tube EQ, bass enhancer, clipper and resonance adapters pass the same five.
void draw_amp(EffectPanelCall& c) { amp_panel(panel_context(c), c.ui, c.rect, c.snapshot, c.editor_state.view); }

void draw_saturator(EffectPanelCall& c) {
  saturator_panel(panel_context(c), c.ui, c.rect, c.snapshot, c.editor_state.view);
}

void draw_retro(EffectPanelCall& c) { retro_panel(panel_context(c), c.ui, c.rect, c.snapshot, c.editor_state.view); }

void draw_tubeeq(EffectPanelCall& c) {
  tube_eq_panel(panel_context(c), c.ui, c.rect, c.snapshot, c.editor_state.view);
}

void draw_bassenh(EffectPanelCall& c) {
  bass_enhancer_panel(panel_context(c), c.ui, c.rect, c.snapshot, c.editor_state.view);
}

// Passes neither the live value nor a context, so the panel has just the editor, the dimmed member
// and the tap to work from.
void draw_transient(EffectPanelCall& c) { transient_panel(c.editor, c.ui, c.rect, c.snapshot.dimmed, c.tap); }

// The common form for panels that draw from the tap: the same as the view form, with c.tap in the
// last place. The limiter, bus compressor, phaser, flanger, tremolo, synth, halftime and generic
// adapters share it.
void draw_gate(EffectPanelCall& c) { gate_panel(panel_context(c), c.ui, c.rect, c.snapshot, c.tap); }

void draw_limiter(EffectPanelCall& c) { limiter_panel(panel_context(c), c.ui, c.rect, c.snapshot, c.tap); }

// Needs both sources: the tap, and from the view the spectra alone.
void draw_multiband(EffectPanelCall& c) {
  multiband_panel(panel_context(c), c.ui, c.rect, c.snapshot, c.tap, c.editor_state.view.spectra);
}

// Takes the editor and the live value directly, as the FET adapter does, but with the whole
// snapshot and the tap.
void draw_opto(EffectPanelCall& c) { opto_panel(c.editor, c.live, c.ui, c.rect, c.snapshot, c.tap); }

void draw_fet(EffectPanelCall& c) { fet_panel(c.editor, c.live, c.ui, c.rect, c.snapshot, c.tap); }

void draw_buscomp(EffectPanelCall& c) { buscomp_panel(panel_context(c), c.ui, c.rect, c.snapshot, c.tap); }

void draw_clipper(EffectPanelCall& c) {
  clipper_panel(panel_context(c), c.ui, c.rect, c.snapshot, c.editor_state.view);
}

void draw_phaser(EffectPanelCall& c) { phaser_panel(panel_context(c), c.ui, c.rect, c.snapshot, c.tap); }

void draw_flanger(EffectPanelCall& c) { flanger_panel(panel_context(c), c.ui, c.rect, c.snapshot, c.tap); }

void draw_tremolo(EffectPanelCall& c) { tremolo_panel(panel_context(c), c.ui, c.rect, c.snapshot, c.tap); }

void draw_synth(EffectPanelCall& c) { synth_panel(panel_context(c), c.ui, c.rect, c.snapshot, c.tap); }

// Combines the dimmed member with the view and passes no live value.
void draw_drums(EffectPanelCall& c) { drums_panel(c.editor, c.ui, c.rect, c.snapshot.dimmed, c.editor_state.view); }

// Stands in the "vocoder" row, whose source is PanelSource::None. A row can therefore have a draw
// function without being an Effect row, and code that reads the table must not take None to mean
// there is nothing to draw.
void draw_quile(EffectPanelCall& c) {
  // Made on the first draw and kept in editor_state, so later draws with the same state find the
  // panel as it was left. It has to come before the call below, which dereferences the pointer.
  if (!c.editor_state.quile) c.editor_state.quile = std::make_shared<QuilePanelState>();
  quile_panel(c.editor, c.ui, c.rect, c.tap, *c.editor_state.quile);
}

void draw_resonance(EffectPanelCall& c) {
  resonance_panel(panel_context(c), c.ui, c.rect, c.snapshot, c.editor_state.view);
}

void draw_halftime(EffectPanelCall& c) { halftime_panel(panel_context(c), c.ui, c.rect, c.snapshot, c.tap); }

// Serves seven rows, from "ott" to "distortion". It receives neither the row nor the device id as
// an argument, so whatever sets those devices apart has to come from the context, the snapshot or
// the tap. Delay, reverb, tune, voice and rider have no adapter here: their functions go into the
// table directly, as they already fit its signature.
void draw_generic(EffectPanelCall& c) { generic_fx_panel(panel_context(c), c.ui, c.rect, c.snapshot, c.tap); }

// Rows with this source leave the draw function null and end with the address of an OwnPanel,
// whose make_state, draw and close take its place. Callers must look at the source before they
// call draw.
constexpr PanelSource kOwn = PanelSource::Own;
// Each row with this source has a draw function and no OwnPanel.
constexpr PanelSource kFx = PanelSource::Effect;

// Both pairs are given by position. In each row of the table the first pair is larger than the
// second in both numbers, so a swap would compile and yet turn that relation round.
constexpr PanelSizes kFxSizes{{1040, 640}, {720, 480}};
// Shared by the synth and drums rows; a change here resizes both. The rows with an OwnPanel write
// their sizes out, because their second pairs all differ.
constexpr PanelSizes kWide{{1280, 800}, {900, 560}};

// The four colours run from dark to light, here and in the sets below. They share one type and are
// matched by position, so two in the wrong order would still compile. Two of the rows with an
// OwnPanel, "thrumel" and "tamrisk", use this set too, so a change reaches beyond the effect
// panels.
constexpr PanelColours kStandard{Rgba::hex(0x191B1E), Rgba::hex(0x2C3035), Rgba::hex(0x6E757F),
                                 Rgba::hex(0xD9DCE1)};
// This set and the three after it serve one row each, so they can be changed without touching
// another device.
constexpr PanelColours kDolvek{Rgba::hex(0x08090B), Rgba::hex(0x1A1D22), Rgba::hex(0x585F69),
                               Rgba::hex(0xE4E9EE)};
constexpr PanelColours kSnib{Rgba::hex(0x0B0D10), Rgba::hex(0x20252D), Rgba::hex(0x5A626E),
                             Rgba::hex(0xECEFF2)};
constexpr PanelColours kZarv{Rgba::hex(0x061116), Rgba::hex(0x152C35), Rgba::hex(0x517077),
                             Rgba::hex(0xDDEEEF)};
constexpr PanelColours kGlorn{Rgba::hex(0x0F0C0B), Rgba::hex(0x302721), Rgba::hex(0x6F6359),
                              Rgba::hex(0xF1E7DC)};

// clang-format off
constexpr std::array<DevicePanel, 44> kPanels = {{
    // device        lent    draw              sizes                           colours
    {"eq",           kFx,    draw_eq,          kFxSizes,                       kStandard},
    {"compressor",   kFx,    draw_compressor,  kFxSizes,                       kStandard},
    {"gate",         kFx,    draw_gate,        kFxSizes,                       kStandard},
    {"deesser",      kFx,    draw_deesser,     kFxSizes,                       kStandard},
    {"saturator",    kFx,    draw_saturator,   kFxSizes,                       kStandard},
    {"limiter",      kFx,    draw_limiter,     kFxSizes,                       kStandard},
    {"delay",        kFx,    draw_delay_panel, kFxSizes,                       kStandard},
    {"reverb",       kFx,    draw_reverb_panel, kFxSizes,                      kStandard},
    {"amp",          kFx,    draw_amp,         kFxSizes,                       kStandard},
    {"dolvek",       kOwn,   nullptr,          {{1280, 800}, {1160, 740}},     kDolvek,    false, &kDolvekOwnPanel},
    {"multiband",    kFx,    draw_multiband,   kFxSizes,                       kStandard},
    {"imager",       kFx,    draw_imager,      kFxSizes,                       kStandard},
    {"transient",    kFx,    draw_transient,   kFxSizes,                       kStandard},
    {"chorus",       kFx,    draw_chorus,      kFxSizes,                       kStandard},
    {"tune",         kFx,    draw_tune_panel,  kFxSizes,                       kStandard},
    {"synth",        kFx,    draw_synth,       kWide,                          kStandard},
    {"zarv",         kOwn,   nullptr,          {{1280, 800}, {1180, 760}},     kZarv,      false, &kZarvOwnPanel},
    {"drums",        kFx,    draw_drums,       kWide,                          kStandard},
    {"thrumel",      kOwn,   nullptr,          {{1280, 800}, {1240, 760}},     kStandard,  true,  &kThrumelOwnPanel},
    {"snib",         kOwn,   nullptr,          {{1280, 800}, {1140, 700}},     kSnib,      false, &kSnibOwnPanel},
    {"glorn",        kOwn,   nullptr,          {{1280, 800}, {1260, 760}},     kGlorn,     false, &kGlornOwnPanel},
    {"fet",          kFx,    draw_fet,         kFxSizes,                       kStandard},
    {"opto",         kFx,    draw_opto,        kFxSizes,                       kStandard},
    {"buscomp",      kFx,    draw_buscomp,     kFxSizes,                       kStandard},
    {"clipper",      kFx,    draw_clipper,     kFxSizes,                       kStandard},
    {"tubeeq",       kFx,    draw_tubeeq,      kFxSizes,                       kStandard},
    {"retro",        kFx,    draw_retro,       kFxSizes,                       kStandard},
    {"bassenh",      kFx,    draw_bassenh,     kFxSizes,                       kStandard},
    {"voice",        kFx,    draw_voice_panel, kFxSizes,                       kStandard},
    {"resonance",    kFx,    draw_resonance,   kFxSizes,                       kStandard},
    {"rider",        kFx,    draw_rider_panel, kFxSizes,                       kStandard},
    {"halftime",     kFx,    draw_halftime,    kFxSizes,                       kStandard},
    {"vocoder",      PanelSource::None, draw_quile, {{1040, 640}, {820, 500}}, kNeutralPanelColours},
    {"phaser",       kFx,    draw_phaser,      kFxSizes,                       kStandard},
    {"flanger",      kFx,    draw_flanger,     kFxSizes,                       kStandard},
    {"tremolo",      kFx,    draw_tremolo,     kFxSizes,                       kStandard},
    {"ott",          kFx,    draw_generic,     kFxSizes,                       kStandard},
    {"pump",         kFx,    draw_generic,     kFxSizes,                       kStandard},
    {"gater",        kFx,    draw_generic,     kFxSizes,                       kStandard},
    {"shimmer",      kFx,    draw_generic,     kFxSizes,                       kStandard},
    {"shifter",      kFx,    draw_generic,     kFxSizes,                       kStandard},
    {"autowah",      kFx,    draw_generic,     kFxSizes,                       kStandard},
    {"tamrisk",      kOwn,   nullptr,          {{1280, 800}, {1100, 700}},     kStandard,  false, &kTamriskOwnPanel},
    {"distortion",   kFx,    draw_generic,     kFxSizes,                       kStandard},
}};
// clang-format on

}  // namespace

// The span points at a constant array that lasts as long as the program, so callers may keep it.
// The array's length is written out as 44: a new row does not compile until that number is raised
// with it.
std::span<const DevicePanel> device_panels() { return kPanels; }

const DevicePanel* find_device_panel(std::string_view device_id) {
  // A plain scan in table order that compares the whole id, case included: "eq" is found and "EQ"
  // is not. If two rows had the same id, the first would win and the second could never be reached
  // from here.
  for (const DevicePanel& panel : kPanels) {
    if (panel.device_id == device_id) return &panel;
  }
  // Null is the one sign that an id has no row, so a caller that must tell unknown devices apart
  // needs this function and not device_panel.
  return nullptr;
}

const DevicePanel& device_panel(std::string_view device_id) {
  const DevicePanel* panel = find_device_panel(device_id);
  // Swaps a missing row for the shared kNoDevicePanel, so callers get a usable reference without a
  // null test. Either way it refers to lasting data and nothing has to be released.
  return panel ? *panel : kNoDevicePanel;
}

}  // namespace brovane
