/*
 * Joins constant per-device data with the kind held in the engine's device table and serves the
 * result as one fixed list. The constant rows exist at compile time; the complete rows are made on
 * the first call that needs them and then shared by all callers. Both arrays keep the same order,
 * so an index found in one is valid in the other. Lookup by id reads the constant rows alone,
 * while the sidechain questions go back to the device table through the id of the row they are
 * given.
 */
#include "clap-plugins/plugin_table.hpp"

#include <array>

#include "engine/devices/device_table.hpp"

namespace brovane {
namespace {

// Feature words per row, in the order hosts receive them (after the kind word).
constexpr std::string_view k_zarv[] = {"synthesizer", "stereo"};
constexpr std::string_view k_glorn[] = {"synthesizer", "mono", "stereo"};
constexpr std::string_view k_thrumel[] = {"drum-machine", "sampler", "drum", "stereo"};
constexpr std::string_view k_snib[] = {"sampler", "stereo"};
constexpr std::string_view k_sampled[] = {"sampler", "stereo"};
constexpr std::string_view k_synth[] = {"synthesizer", "stereo"};
constexpr std::string_view k_drums[] = {"drum-machine", "drum", "stereo"};
constexpr std::string_view k_vocoder[] = {"vocoder", "filter", "stereo"};
// The only list without "stereo".
constexpr std::string_view k_tamrisk[] = {"chords", "utility"};
constexpr std::string_view k_tune[] = {"pitch-correction", "pitch-shifter", "stereo"};
constexpr std::string_view k_dolvek[] = {"distortion", "stereo"};
constexpr std::string_view k_voice[] = {"pitch-shifter", "stereo"};
constexpr std::string_view k_resonance[] = {"equalizer", "mixing", "stereo"};
constexpr std::string_view k_rider[] = {"mixing", "utility", "stereo"};
constexpr std::string_view k_halftime[] = {"glitch", "stereo"};
constexpr std::string_view k_eq[] = {"equalizer", "mixing", "stereo"};
constexpr std::string_view k_compressor[] = {"compressor", "mixing", "stereo"};
constexpr std::string_view k_gate[] = {"gate", "expander", "stereo"};
constexpr std::string_view k_deesser[] = {"de-esser", "mixing", "stereo"};
constexpr std::string_view k_limiter[] = {"limiter", "mastering", "stereo"};
constexpr std::string_view k_multiband[] = {"compressor", "mastering", "stereo"};
constexpr std::string_view k_fet[] = {"compressor", "mixing", "stereo"};
constexpr std::string_view k_opto[] = {"compressor", "mixing", "stereo"};
constexpr std::string_view k_buscomp[] = {"compressor", "mastering", "stereo"};
constexpr std::string_view k_clipper[] = {"limiter", "distortion", "stereo"};
constexpr std::string_view k_transient[] = {"transient-shaper", "stereo"};
constexpr std::string_view k_imager[] = {"utility", "mixing", "stereo"};
constexpr std::string_view k_tubeeq[] = {"equalizer", "mixing", "stereo"};
constexpr std::string_view k_bassenh[] = {"mixing", "stereo"};
constexpr std::string_view k_saturator[] = {"distortion", "stereo"};
constexpr std::string_view k_retro[] = {"distortion", "lo-fi", "stereo"};
constexpr std::string_view k_amp[] = {"distortion", "stereo"};
constexpr std::string_view k_delay[] = {"delay", "stereo"};
constexpr std::string_view k_reverb[] = {"reverb", "stereo"};
constexpr std::string_view k_chorus[] = {"chorus", "stereo"};
constexpr std::string_view k_phaser[] = {"phaser", "stereo"};
constexpr std::string_view k_flanger[] = {"flanger", "stereo"};
constexpr std::string_view k_tremolo[] = {"tremolo", "stereo"};
constexpr std::string_view k_shimmer[] = {"reverb", "pitch-shifter", "stereo"};
constexpr std::string_view k_ott[] = {"compressor", "stereo"};
constexpr std::string_view k_distortion[] = {"distortion", "stereo"};
constexpr std::string_view k_shifter[] = {"frequency-shifter", "stereo"};
constexpr std::string_view k_gater[] = {"glitch", "stereo"};
constexpr std::string_view k_autowah[] = {"filter", "stereo"};
constexpr std::string_view k_pump[] = {"compressor", "stereo"};

// A row as far as it can be written as a constant: everything in PluginRow except the kind, which
// rows() adds from the device table.
struct PluginData {
  std::string_view id;
  std::string_view code;
  // A view, not a copy. The word arrays above have static storage, so the span stays valid for the
  // whole run, including in the PluginRow it is copied to.
  std::span<const std::string_view> features;
  std::string_view vst3_category;
};

// The position here is the row index used elsewhere, counted from 0, so "gate" is 17; inserting or
// moving a row shifts the index of those after it. The array size is fixed: one row too many fails
// to compile, but one too few compiles and leaves a last row with an empty id, so kPluginRowCount
// must change together with the rows. The code is the AUv2 subtype, part of how a host identifies
// the plug-in, so changing one makes it a different plug-in to AUv2 hosts.
constexpr std::array<PluginData, kPluginRowCount> kRows = {{
    {"zarv", "Zarv", k_zarv, "Instrument|Synth"},
    {"glorn", "Glrn", k_glorn, "Instrument|Synth"},
    {"thrumel", "Thml", k_thrumel, "Instrument|Drum"},
    {"snib", "Snib", k_snib, "Instrument|Sampler"},
    {"sampled", "Smpl", k_sampled, "Instrument|Sampler"},
    {"synth", "Bsyn", k_synth, "Instrument|Synth"},
    {"drums", "Drum", k_drums, "Instrument|Drum"},
    {"vocoder", "Quil", k_vocoder, "Fx|Modulation"},
    {"tamrisk", "Tmrk", k_tamrisk, "Fx|Tools"},
    {"tune", "Tune", k_tune, "Fx|Pitch Shift"},
    {"dolvek", "Dvek", k_dolvek, "Fx|Distortion"},
    {"voice", "Voic", k_voice, "Fx|Pitch Shift"},
    {"resonance", "Rsnc", k_resonance, "Fx|EQ"},
    {"rider", "Ridr", k_rider, "Fx|Dynamics"},
    {"halftime", "HTim", k_halftime, "Fx|Modulation"},
    {"eq", "Pequ", k_eq, "Fx|EQ"},
    {"compressor", "Comp", k_compressor, "Fx|Dynamics"},
    {"gate", "Gate", k_gate, "Fx|Dynamics"},
    {"deesser", "DeEs", k_deesser, "Fx|Dynamics"},
    {"limiter", "Limt", k_limiter, "Fx|Dynamics"},
    {"multiband", "MbCp", k_multiband, "Fx|Dynamics"},
    {"fet", "FetC", k_fet, "Fx|Dynamics"},
    {"opto", "Opto", k_opto, "Fx|Dynamics"},
    {"buscomp", "BusC", k_buscomp, "Fx|Dynamics"},
    {"clipper", "Clip", k_clipper, "Fx|Dynamics"},
    {"transient", "Trns", k_transient, "Fx|Dynamics"},
    {"imager", "Imgr", k_imager, "Fx|Spatial"},
    {"tubeeq", "TbEQ", k_tubeeq, "Fx|EQ"},
    {"bassenh", "BsEn", k_bassenh, "Fx|Restoration"},
    {"saturator", "Satu", k_saturator, "Fx|Distortion"},
    {"retro", "Retr", k_retro, "Fx|Distortion"},
    {"amp", "Ampl", k_amp, "Fx|Distortion"},
    {"delay", "Dlay", k_delay, "Fx|Delay"},
    {"reverb", "Rvrb", k_reverb, "Fx|Reverb"},
    {"chorus", "Chrs", k_chorus, "Fx|Modulation"},
    {"phaser", "Phsr", k_phaser, "Fx|Modulation"},
    {"flanger", "Flng", k_flanger, "Fx|Modulation"},
    {"tremolo", "Trem", k_tremolo, "Fx|Modulation"},
    {"shimmer", "Shmr", k_shimmer, "Fx|Reverb"},
    {"ott", "MbSq", k_ott, "Fx|Dynamics"},
    {"distortion", "Dist", k_distortion, "Fx|Distortion"},
    {"shifter", "FShf", k_shifter, "Fx|Modulation"},
    {"gater", "Gatr", k_gater, "Fx|Modulation"},
    {"autowah", "AWah", k_autowah, "Fx|Filter"},
    {"pump", "Pump", k_pump, "Fx|Dynamics"},
}};

// The rows with each device's kind from the device table; built once, never destroyed.
const std::array<PluginRow, kPluginRowCount>& rows() {
  // A function-local static is initialized once even when several threads arrive together. The
  // array is allocated and deliberately not freed, so spans and row references taken from it
  // remain usable while other static objects are destroyed at exit.
  static const std::array<PluginRow, kPluginRowCount>& made = *[] {
    auto* out = new std::array<PluginRow, kPluginRowCount>;
    // Copies position by position, which is what keeps the indices of kRows and of the finished
    // rows equal. Both arrays have kPluginRowCount elements, so no row is left without a kind.
    for (std::size_t i = 0; i < kRows.size(); ++i) {
      const PluginData& d = kRows[i];
      (*out)[i] = PluginRow{d.id, d.code, d.features, d.vst3_category, device_traits(d.id).kind};
    }
    return out;
  }();
  return made;
}

}  // namespace

// Each call views the same array, so a pointer or reference to a row stays good between calls.
std::span<const PluginRow, kPluginRowCount> plugin_table() { return rows(); }

// Searches kRows instead of rows(), so a lookup does not cause the full table to be built. The
// comparison is exact, including case: "gate" gives 17 and "Gate" gives none. An empty id matches
// no row.
std::optional<std::size_t> find_plugin_row(std::string_view id) {
  for (std::size_t i = 0; i < kRows.size(); ++i) {
    if (kRows[i].id == id) return i;
  }
  return std::nullopt;
}

// The switch has no default, so a compiler can warn when a new kind is not handled. The return
// after it serves only values outside the enumerators.
std::string_view kind_feature(PluginKind kind) {
  switch (kind) {
    case PluginKind::Instrument:
      return "instrument";
    case PluginKind::AudioEffect:
      return "audio-effect";
    case PluginKind::NoteEffect:
      return "note-effect";
  }
  return "audio-effect";
}

// The kind is tested first, so an instrument or note effect reports None whatever its traits say
// about a sidechain.
SidechainPort sidechain_port(const PluginRow& row) {
  return row.kind == PluginKind::AudioEffect ? device_traits(row.id).sidechain : SidechainPort::None;
}

// Derived from sidechain_port so that the yes-or-no answer and the port type cannot disagree.
bool takes_sidechain(const PluginRow& row) { return sidechain_port(row) != SidechainPort::None; }

}  // namespace brovane
