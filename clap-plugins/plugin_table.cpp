#include "clap-plugins/plugin_table.hpp"

#include <array>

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

constexpr std::array<PluginRow, kPluginRowCount> kRows = {{
    {"zarv", "Zarv", k_zarv, "Instrument|Synth", PluginKind::Instrument},
    {"glorn", "Glrn", k_glorn, "Instrument|Synth", PluginKind::Instrument},
    {"thrumel", "Thml", k_thrumel, "Instrument|Drum", PluginKind::Instrument},
    {"snib", "Snib", k_snib, "Instrument|Sampler", PluginKind::Instrument},
    {"sampled", "Smpl", k_sampled, "Instrument|Sampler", PluginKind::Instrument},
    {"synth", "Bsyn", k_synth, "Instrument|Synth", PluginKind::Instrument},
    {"drums", "Drum", k_drums, "Instrument|Drum", PluginKind::Instrument},
    {"vocoder", "Quil", k_vocoder, "Fx|Modulation", PluginKind::AudioEffect},
    {"tamrisk", "Tmrk", k_tamrisk, "Fx|Tools", PluginKind::NoteEffect},
    {"tune", "Tune", k_tune, "Fx|Pitch Shift", PluginKind::AudioEffect},
    {"dolvek", "Dvek", k_dolvek, "Fx|Distortion", PluginKind::AudioEffect},
    {"voice", "Voic", k_voice, "Fx|Pitch Shift", PluginKind::AudioEffect},
    {"resonance", "Rsnc", k_resonance, "Fx|EQ", PluginKind::AudioEffect},
    {"rider", "Ridr", k_rider, "Fx|Dynamics", PluginKind::AudioEffect},
    {"halftime", "HTim", k_halftime, "Fx|Modulation", PluginKind::AudioEffect},
    {"eq", "Pequ", k_eq, "Fx|EQ", PluginKind::AudioEffect},
    {"compressor", "Comp", k_compressor, "Fx|Dynamics", PluginKind::AudioEffect},
    {"gate", "Gate", k_gate, "Fx|Dynamics", PluginKind::AudioEffect},
    {"deesser", "DeEs", k_deesser, "Fx|Dynamics", PluginKind::AudioEffect},
    {"limiter", "Limt", k_limiter, "Fx|Dynamics", PluginKind::AudioEffect},
    {"multiband", "MbCp", k_multiband, "Fx|Dynamics", PluginKind::AudioEffect},
    {"fet", "FetC", k_fet, "Fx|Dynamics", PluginKind::AudioEffect},
    {"opto", "Opto", k_opto, "Fx|Dynamics", PluginKind::AudioEffect},
    {"buscomp", "BusC", k_buscomp, "Fx|Dynamics", PluginKind::AudioEffect},
    {"clipper", "Clip", k_clipper, "Fx|Dynamics", PluginKind::AudioEffect},
    {"transient", "Trns", k_transient, "Fx|Dynamics", PluginKind::AudioEffect},
    {"imager", "Imgr", k_imager, "Fx|Spatial", PluginKind::AudioEffect},
    {"tubeeq", "TbEQ", k_tubeeq, "Fx|EQ", PluginKind::AudioEffect},
    {"bassenh", "BsEn", k_bassenh, "Fx|Restoration", PluginKind::AudioEffect},
    {"saturator", "Satu", k_saturator, "Fx|Distortion", PluginKind::AudioEffect},
    {"retro", "Retr", k_retro, "Fx|Distortion", PluginKind::AudioEffect},
    {"amp", "Ampl", k_amp, "Fx|Distortion", PluginKind::AudioEffect},
    {"delay", "Dlay", k_delay, "Fx|Delay", PluginKind::AudioEffect},
    {"reverb", "Rvrb", k_reverb, "Fx|Reverb", PluginKind::AudioEffect},
    {"chorus", "Chrs", k_chorus, "Fx|Modulation", PluginKind::AudioEffect},
    {"phaser", "Phsr", k_phaser, "Fx|Modulation", PluginKind::AudioEffect},
    {"flanger", "Flng", k_flanger, "Fx|Modulation", PluginKind::AudioEffect},
    {"tremolo", "Trem", k_tremolo, "Fx|Modulation", PluginKind::AudioEffect},
    {"shimmer", "Shmr", k_shimmer, "Fx|Reverb", PluginKind::AudioEffect},
    {"ott", "MbSq", k_ott, "Fx|Dynamics", PluginKind::AudioEffect},
    {"distortion", "Dist", k_distortion, "Fx|Distortion", PluginKind::AudioEffect},
    {"shifter", "FShf", k_shifter, "Fx|Modulation", PluginKind::AudioEffect},
    {"gater", "Gatr", k_gater, "Fx|Modulation", PluginKind::AudioEffect},
    {"autowah", "AWah", k_autowah, "Fx|Filter", PluginKind::AudioEffect},
    {"pump", "Pump", k_pump, "Fx|Dynamics", PluginKind::AudioEffect},
}};

constexpr std::string_view kSidechainDevices[] = {"gate",      "pump",      "buscomp",
                                                  "vocoder",   "multiband", "compressor"};

}  // namespace

std::span<const PluginRow, kPluginRowCount> plugin_table() { return kRows; }

std::optional<std::size_t> find_plugin_row(std::string_view id) {
  for (std::size_t i = 0; i < kRows.size(); ++i) {
    if (kRows[i].id == id) return i;
  }
  return std::nullopt;
}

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

bool takes_sidechain(const PluginRow& row) {
  if (row.kind != PluginKind::AudioEffect) return false;
  for (std::string_view id : kSidechainDevices) {
    if (row.id == id) return true;
  }
  return false;
}

}  // namespace brovane
