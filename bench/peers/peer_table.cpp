/*
 * Builds the list of pairs to time, once, and hands it out as a read-only span. Two helpers write
 * the equalizer bells in the terms of each side, since the two differ in band numbering, parameter
 * names and gain units. Rows are filled by position in the field order of PeerRow, so reordering
 * its fields means changing the rows too.
 */
#include "bench/peers/peer_table.hpp"

#include <string>
#include <vector>

namespace brovane::peers {
namespace {

// Bells of +6 dB at q 1.2, 30 Hz x b^2 for band b (30 Hz .. 7.7 kHz over sixteen).
ParamMap our_bells(int count) {
  ParamMap p;
  for (int b = 1; b <= count; ++b) {
    const std::string k = "b" + std::to_string(b) + "_";
    p[k + "on"] = 1;
    p[k + "type"] = 0;
    // With 24 bands the top one is at 30 x 24 x 24 = 17280 Hz.
    p[k + "freq"] = 30.0 * b * b;
    p[k + "gain"] = 6.0;
    p[k + "q"] = 1.2;
  }
  return p;
}

// The same sixteen bells on LSP's filters 0 .. 15 (type 1 is a bell, gains are linear).
PeerControls lsp_bells() {
  PeerControls c;
  for (int b = 1; b <= 16; ++b) {
    // Filters count from 0 but the formula from 1: band 1 is filter 0 at 30 Hz, band 16 is filter
    // 15 at 7680 Hz.
    const std::string k = std::to_string(b - 1);
    c.values["ft_" + k] = 1.0f;
    c.values["f_" + k] = static_cast<float>(30.0 * b * b);
    // +6 dB as a linear factor: 10^(6/20) = 1.9952623.
    c.values["g_" + k] = 1.9952623f;
    c.values["q_" + k] = 1.2f;
  }
  return c;
}

// Built on the first call and kept until the program ends, so spans and references to rows stay
// valid. Names must be unique, as results are looked up by them. The 24-band row is set against
// the same sixteen peer bells, so its ratio compares unequal work.
const std::vector<PeerRow>& rows() {
  static const std::vector<PeerRow> table = {
      {"eq_bells16", "eq", our_bells(16), "http://lsp-plug.in/plugins/lv2/para_equalizer_x16_stereo",
       "LSP Parametric Equalizer x16 Stereo, 16 bells", lsp_bells()},
      {"eq_bells24", "eq", our_bells(24), "http://lsp-plug.in/plugins/lv2/para_equalizer_x16_stereo",
       "LSP Parametric Equalizer x16 Stereo, 16 bells", lsp_bells()},
      {"compressor",
       "compressor",
       {{"threshold_db", -24.0},
        {"ratio", 4.0},
        {"attack_ms", 5.0},
        {"release_ms", 80.0},
        {"makeup_db", 6.0}},
       "http://gareus.org/oss/lv2/darc#stereo",
       "x42 darc stereo, ratio 0.5",
       {{{"Ratio", 0.5f}}}},
      {"gate", "gate", {}, "http://calf.sourceforge.net/plugins/Gate", "Calf Gate", {}},
      {"limiter", "limiter", {}, "http://gareus.org/oss/lv2/dpl#stereo", "x42 dpl stereo", {}},
      // Three bands: band 0 and the bands that split points 2 and 4 enable, ratio 4.
      {"multiband",
       "multiband",
       {},
       "http://lsp-plug.in/plugins/lv2/mb_compressor_stereo",
       "LSP Multiband Compressor Stereo, 3 bands",
       {{{"mode", 0.0f},   // classic: IIR crossovers, as ours
         {"ife_l", 0.0f},  // no analysis graphs: no editor is open
         {"ofe_l", 0.0f},
         {"ife_r", 0.0f},
         {"ofe_r", 0.0f},
         {"cbe_2", 1.0f},
         {"sf_2", 200.0f},
         {"cbe_4", 1.0f},
         {"sf_4", 2000.0f},
         {"cbe_6", 0.0f},
         {"cr_0", 4.0f},
         {"cr_2", 4.0f},
         {"cr_4", 4.0f}}}},
      {"delay", "delay", {}, "http://calf.sourceforge.net/plugins/VintageDelay", "Calf Vintage Delay", {}},
      {"reverb_hall",
       "reverb",
       {{"algo", 2.0}},
       "https://github.com/michaelwillis/dragonfly-reverb",
       "Dragonfly Hall Reverb",
       {}},
      {"phaser", "phaser", {}, "http://calf.sourceforge.net/plugins/Phaser", "Calf Phaser", {}},
      {"flanger", "flanger", {}, "http://calf.sourceforge.net/plugins/Flanger", "Calf Flanger", {}},
      {"pulsator", "tremolo", {}, "http://calf.sourceforge.net/plugins/Pulsator", "Calf Pulsator", {}},
      {"vocoder", "vocoder", {}, "http://calf.sourceforge.net/plugins/Vocoder", "Calf Vocoder", {}},
      {"saturator", "saturator", {}, "http://calf.sourceforge.net/plugins/Saturator", "Calf Saturator", {}},
      {"tune_voiced", "tune", {}, "http://gareus.org/oss/lv2/fat1", "x42 fat1 (mono)", {}, Source::Saw, true},
  };
  return table;
}

}  // namespace

std::span<const PeerRow> peer_rows() { return rows(); }

}  // namespace brovane::peers
