/*
 * Builds fixed panel states for pictures and draws one per call, picked by the meter level in slot
 * 47. The current parameters go into a PanelSnapshot, then the scene number decides the path: 1
 * and 2 paint only the no-kit body and return, 3 to 7 parse a sample manifest and prepare a
 * finished view, and other numbers go straight to the panel with just the kit list. The kit state
 * travels twice, as JSON in the snapshot and resolved in the panel state, so both have to come
 * from the same State.
 */
#include "panels/devices/thrumel/thrumel_scene.hpp"

#include <string>

#include "engine/builtin_spec.hpp"
#include "engine/devices/device_services.hpp"
#include "engine/dsp/tap.hpp"
#include "panels/devices/thrumel/thrumel_panel.hpp"

namespace brovane {

namespace {

// The entries differ in the keys they carry: only Oak Room has a credit and a license, and Dust
// Loops has no tags but a user flag.
constexpr const char* kSceneKits = R"({"installed": [
  {"id": "oak-room", "name": "Oak Room", "category": "acoustic", "tags": ["live", "warm"], "about": "A maple kit in a wooden room.",
   "pads": 14, "disk_mb": 61, "credit": "Recorded by Ann Vale", "license": "CC BY 4.0"},
  {"id": "tin-box", "name": "Tin Box", "category": "electronic", "tags": ["analog"], "about": "A small analog drum machine.",
   "pads": 16, "disk_mb": 9},
  {"id": "dust-loops", "name": "Dust Loops", "category": "lofi", "about": "Tape-worn hits.", "pads": 12, "disk_mb": 14, "user": true}],
 "downloadable": [], "installing": []})";

// Used by scene 3 alone: two mics, and pads without the layers and files that tms_manifest writes.
constexpr const char* kSceneManifest = R"({"id": "oak-room", "name": "Oak Room", "category": "acoustic",
  "about": "A maple kit in a wooden room.", "mics": ["close", "room"],
  "pads": [{"note": 36, "name": "Kick"}, {"note": 38, "name": "Snare"}, {"note": 42, "name": "Hat"}],
  "mixes": [{"name": "Studio", "about": "Glued and bright.", "bus": {"glue": 0.45, "room": 0.3}}, {"name": "Dry"}]})";

// A kit of `pads` pads from note 36 on, two layers each (the second with two hits).
std::string tms_manifest(int pads) {
  constexpr const char* kNames[] = {"Kick", "Kick Sub", "Snare", "Rim", "Clap", "Tom Low", "Hat Closed", "Tom Mid",
                                    "Hat Pedal", "Tom High", "Hat Open", "Crash", "Ride", "Ride Bell", "Tambourine",
                                    "Splash", "Cowbell", "China"};
  std::string list;
  for (int i = 0; i < pads; ++i) {
    // Names repeat after 18 pads, and so do the file names built from them, while group and choke
    // follow i itself: pad 18 would be called Kick but sit in perc.
    const std::string n = kNames[i % 18];
    // For i = 2 this writes note 38, Snare, group snare, with Snare-soft.wav for velocities 1 to
    // 70 and Snare-a.wav and Snare-b.wav for 71 to 127. The three hats (i = 6, 8 and 10) share
    // choke 1.
    list += std::string(i == 0 ? "" : ",") + "{\"note\": " + std::to_string(36 + i) + ", \"name\": \"" + n +
            "\", \"group\": \"" + (i < 2 ? "kick" : i < 5 ? "snare" : "perc") + "\"" +
            (i == 6 || i == 8 || i == 10 ? ", \"choke\": 1" : "") +
            ", \"layers\": [{\"vel\": [1, 70], \"rr\": [{\"files\": {\"close\": \"" + n + "-soft.wav\"}}]}, "
            "{\"vel\": [71, 127], \"rr\": [{\"files\": {\"close\": \"" + n + "-a.wav\"}}, {\"files\": "
            "{\"close\": \"" + n + "-b.wav\"}}]}]}";
  }
  return "{\"id\": \"oak-room\", \"name\": \"Oak Room\", \"category\": \"acoustic\", \"about\": \"A maple kit "
         "in a wooden room.\", \"mics\": [\"close\"], \"pads\": [" + list +
         "], \"mixes\": [{\"name\": \"Studio\", \"about\": \"Glued and bright.\", \"bus\": {\"glue\": 0.45}}]}";
}

// The snare tuned for a tight gated hit: a low shelf cut, a boxy bell taken out, air
// added, compressed 4:1 with a little punch and tape.
void tms_gated_snare(thrumel::State& st) {
  // Pads are keyed by note, not by position: 38 is the Snare in both manifests and the note that
  // scenes 6 and 7 select.
  auto& snare = st.pads[38];
  for (const auto& [key, v] : std::initializer_list<std::pair<const char*, double>>{
           {"gated", 1.0}, {"release_ms", 220.0}, {"decay_ms", 400.0}, {"hold_ms", 30.0}, {"eq_low_hz", 120.0},
           {"eq_low_db", -4.0}, {"eq_mid1_hz", 550.0}, {"eq_mid1_db", -6.5}, {"eq_mid1_q", 2.2},
           {"eq_mid2_hz", 3200.0}, {"eq_mid2_db", 3.0}, {"eq_high_hz", 9000.0}, {"eq_high_db", 5.5},
           {"comp_threshold_db", -22.0}, {"comp_ratio", 4.0}, {"comp_attack_ms", 3.0}, {"comp_release_ms", 90.0},
           {"comp_makeup_db", 4.0}, {"trans_attack_db", 3.5}, {"sat_type", 1.0}, {"drive", 0.25}}) {
    snare[key] = v;
  }
}

}  // namespace

void draw_thrumel_scene(EditorSurface& editor, Ui& ui, const Rect& r) {
  PanelSnapshot snapshot;
  snapshot.plugin_id = "thrumel";
  snapshot.device_id = "thrumel";
  if (const BuiltinSpec* spec = find_builtin_spec("thrumel")) {
    for (const ParamSpec& row : spec->params) snapshot.params[std::string(row.id)] = editor.get_param(row.id);
  }
  // The level is cut down to a whole number, and without a meter tap the scene is 0, the browser.
  const int which = editor.meter_tap() != nullptr ? static_cast<int>(editor.meter_tap()->level(47)) : 0;
  ThrumelPanelState state;
  // The parse throws on malformed JSON and nothing here catches it, so edits to kSceneKits must
  // keep it well formed.
  state.kits_reply = nlohmann::ordered_json::parse(kSceneKits);
  if (which == 1 || which == 2) {
    KitStatus s;
    s.kit_id = "boom-room";
    s.name = "Boom Room";
    s.starter = true;
    s.stage = which == 1 ? "failed" : "downloading";
    if (which == 1) s.detail = "could not connect to the kit library";
    // The download stands at 5 MiB of 20 MiB, a quarter done; the failed card has both counts at
    // 0.
    s.bytes_done = which == 2 ? 5u << 20 : 0;
    s.bytes_total = which == 2 ? 20u << 20 : 0;
    // The early return below bypasses thrumel_panel, so the background has to be filled here
    // first.
    ui.painter().rect_filled(r, 0.0f, tml::kPanelFill);
    const Rect body{r.left + 8.0f, r.top + 44.0f, r.right - 8.0f, r.bottom - 8.0f};
    thrumel_no_kit_body(editor, ui, state, body, "plugin", body.width() >= kThrumelWideWidth, s);
    return;
  }
  if (which >= 3 && which <= 7) {
    thrumel::State st;
    st.kit_id = "oak-room";
    // The gated snare and the Raw flag must be set before the state is turned into JSON, or the
    // snapshot text would lack them and disagree with the view's copy of st.
    if (which >= 6) tms_gated_snare(st);
    st.raw = which == 7;
    snapshot.state_text = thrumel::thrumel_state_to_json(st);
    json::Result<thrumel::Manifest> m =
        thrumel::parse_kit_manifest(which == 3 ? std::string(kSceneManifest) : tms_manifest(which == 5 ? 17 : 12));
    // Note 40 is the fifth pad, Clap; a click time of now makes it the lit one.
    if (which == 4) state.pad_clicked_at[40] = editor.now();
    if (which == 5) state.bank = 1;
    if (which >= 6) {
      state.selected_note = 38;
      state.pad_level[38] = 4.5f;  // the compressor's reduction just now
    }
    // If the manifest does not parse, the view keeps its defaults and the panel is still drawn
    // from the snapshot.
    if (m.ok()) {
      // The view as a rebuild would leave it, so the frame keeps it.
      state.view.state = st;
      state.view.state_text = snapshot.state_text;
      state.view.kit = m.value();
      state.view.settings = thrumel::resolve_thrumel_settings(st, m.value());
      state.view.rate = 48000.0;
      state.view.built_at = editor.now();
      state.view.library_generation = kit_library_generation().load();
    }
  }
  thrumel_panel(editor, ui, r, "plugin", snapshot, state);
}

}  // namespace brovane
