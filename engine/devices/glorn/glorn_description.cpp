/*
 * Reads a parameter map and builds a JSON summary of the sound in readable phrases, leaving out
 * sections that have no effect. Small helpers fetch a value or its default and format it with a
 * unit, and the line builders join those pieces. describe_glorn_patch gathers the sections in a
 * sorted map, then moves them into the ordered result. The parameter map is only read, and a
 * parameter it lacks is described by its default.
 */
#include "engine/devices/glorn/glorn_description.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <map>
#include <vector>

#include "engine/devices/glorn/glorn_params.hpp"
#include "engine/devices/glorn/glorn_step_text.hpp"

namespace brovane {
namespace {

// The name must be in the parameter table, because the row is dereferenced without a test. Callers
// here use fixed names or build them from small loop numbers.
double glorn_described(const ParamMap& params, std::string_view name) {
  const std::size_t row = *glorn_param_row(name);
  return param_or(params, name, GLORN_PARAMS[row].default_value);
}

bool glorn_described_on(const ParamMap& params, std::string_view name) { return glorn_described(params, name) > 0.5; }

// Rounds the stored value to an option index. Negative values and NaN fail the test below and
// become 0; an index past the last option, or a parameter without options, gives "?".
std::string glorn_option(const ParamMap& params, std::string_view name) {
  const std::size_t row = *glorn_param_row(name);
  double index = std::round(glorn_described(params, name));
  if (!(index >= 0)) index = 0;
  const std::span<const std::string_view> options = glorn_enum_names(row).value_or(std::span<const std::string_view>{});
  if (index >= static_cast<double>(options.size())) return "?";
  return std::string(options[static_cast<std::size_t>(index)]);
}

// The format must take exactly one double. snprintf cuts off text beyond 63 characters, so a huge
// value is shortened rather than overrunning the buffer.
std::string glorn_printed(const char* format, double value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, format, value);
  return buffer;
}

std::string glorn_fixed2(double v) { return glorn_printed("%.2f", v); }
std::string glorn_signed2(double v) { return glorn_printed("%+.2f", v); }

// Gives the fewest digits that read back as the same double: 2.0 becomes "2" and 0.1 stays "0.1".
// Such text is far shorter than 64 characters, so the error code is not consulted.
std::string glorn_shortest(double v) {
  char buffer[64];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, v).ptr;
  return std::string(buffer, end);
}

// The unit is chosen before rounding: 320 gives "320 ms", 1500 gives "1.50 s", and 999.6 still
// gives "1000 ms".
std::string glorn_time_text(double ms) {
  return ms >= 1000 ? glorn_fixed2(ms / 1000) + " s" : glorn_printed("%.0f", ms) + " ms";
}

std::string glorn_frequency_text(double hz) {
  return hz >= 1000 ? glorn_fixed2(hz / 1000) + " kHz" : glorn_printed("%.0f", hz) + " Hz";
}

// JSON has no NaN or infinity, so those become an explicit null.
nlohmann::ordered_json glorn_number_or_null(double v) {
  return std::isfinite(v) ? nlohmann::ordered_json(v) : nlohmann::ordered_json(nullptr);
}

// Builds one oscillator's line for n from 1 to 3. Wave, octave and level are written for every
// oscillator, while the tuning offsets and switches appear only when they change something.
std::string glorn_oscillator_line(const ParamMap& params, int n) {
  const std::string osc = "osc" + std::to_string(n);
  std::string line = osc + " " + glorn_option(params, osc + "_wave") + " " + glorn_option(params, osc + "_octave") + "'";
  // Shape is mentioned only from the fourth wave option (index 3) upward.
  if (glorn_described(params, osc + "_wave") >= 3) line += " shape " + glorn_fixed2(glorn_described(params, osc + "_shape"));
  if (const double semi = glorn_described(params, osc + "_semi"); semi != 0) {
    // The shortest form prints a minus but no plus, so the plus is added by hand: 7 becomes "+7
    // st" and -5 becomes "-5 st".
    line += " " + std::string(semi > 0 ? "+" : "") + glorn_shortest(semi) + " st";
  }
  if (const double fine = glorn_described(params, osc + "_fine"); fine != 0) line += " " + glorn_printed("%+.0f", fine) + " ct";
  if (n == 2 && glorn_described_on(params, "osc2_sync")) line += ", hard-synced to osc1";
  if (n == 3) {
    if (glorn_described_on(params, "osc3_lfo")) line += ", low range (modulator)";
    if (glorn_described(params, "osc3_keytrack") < 0.5) line += ", keyboard off";
  }
  return line + ", level " + glorn_fixed2(glorn_described(params, "mix_osc" + std::to_string(n)));
}

}  // namespace

// Index 0 selects the filter envelope, and every other index reads the amp envelope.
std::string describe_glorn_envelope(const ParamMap& params, std::size_t envelope) {
  const std::string env = envelope == 0 ? "fenv_" : "aenv_";
  std::string line = "A " + glorn_time_text(glorn_described(params, env + "attack_ms")) + " D " +
                     glorn_time_text(glorn_described(params, env + "decay_ms")) + " S " +
                     glorn_fixed2(glorn_described(params, env + "sustain")) + " R " +
                     glorn_time_text(glorn_described(params, env + "release_ms"));
  if (glorn_described_on(params, env + "loop")) line += ", looping";
  if (const double velocity = glorn_described(params, env + "velocity"); velocity > 0) {
    line += ", velocity " + glorn_fixed2(velocity);
  }
  return line;
}

nlohmann::ordered_json describe_glorn_patch(const ParamMap& params, std::optional<std::string_view> preset) {
  using Json = nlohmann::ordered_json;
  // The map sorts the keys, so sections can be filled below in whatever order suits the code.
  std::map<std::string, Json> out;  // written in name order
  const auto value = [&](std::string_view name) { return glorn_described(params, name); };
  out["instrument"] = "Glorn";
  out["preset"] = preset ? Json(std::string(*preset)) : Json(nullptr);

  Json oscillators = Json::array();
  for (int n = 1; n <= 3; ++n) oscillators.push_back(glorn_oscillator_line(params, n));
  out["oscillators"] = std::move(oscillators);

  Json mixer = Json::array();
  // Sources at level zero are skipped, so with all three silent the mixer is an empty array rather
  // than a missing key.
  if (value("mix_sub") > 0) {
    mixer.push_back("sub " + glorn_option(params, "sub_octave") + " oct " + glorn_option(params, "sub_wave") + " " +
                    glorn_fixed2(value("mix_sub")));
  }
  if (value("mix_noise") > 0) mixer.push_back(glorn_option(params, "noise_type") + " noise " + glorn_fixed2(value("mix_noise")));
  if (value("feedback") > 0) mixer.push_back("feedback (overdrive loop) " + glorn_fixed2(value("feedback")));
  out["mixer"] = std::move(mixer);

  out["filter"] = "ladder " + glorn_option(params, "slope") + " dB, cutoff " + glorn_frequency_text(value("cutoff")) +
                  ", resonance " + glorn_fixed2(value("resonance")) +
                  (value("resonance") >= 0.89 ? " (self-oscillating)" : "") + ", drive " +
                  glorn_fixed2(value("drive")) + ", keytrack " + glorn_option(params, "keytrack") + ", envelope " +
                  glorn_signed2(value("env_amount")) + (glorn_described_on(params, "bass_comp") ? ", bass kept" : "");
  out["filter_env"] = describe_glorn_envelope(params, 0);
  out["amp_env"] = describe_glorn_envelope(params, 1);

  Json mods = Json::array();
  // Filled by the modulation loop and read by the LFO loop, so the modulation rows must be walked
  // first.
  bool lfo_used[2] = {false, false};
  for (int r = 1; r <= 6; ++r) {
    const std::string row = "mod" + std::to_string(r);
    const double source = value(row + "_src");
    const double destination = value(row + "_dst");
    const double amount = value(row + "_amount");
    // A row counts only with a source, a destination and a nonzero amount. Written as a negation,
    // the test also skips a NaN source or destination.
    if (!(source > 0 && destination > 0 && amount != 0)) continue;
    // Sources 1 and 2 are the LFOs. The cast drops fractions, so 1.5 still marks lfo1.
    if (source >= 1 && source <= 2) lfo_used[static_cast<int>(source - 1) == 0 ? 0 : 1] = true;
    const double target = std::trunc(destination);
    std::string amount_text;
    // The amount is shown in the destination's own unit: 0.5 reads "+12.00 st" for destinations 1
    // and 2, "+2.50 oct" for 3, and "+0.50" elsewhere.
    if (target == 1 || target == 2) {
      amount_text = glorn_signed2(amount * 24) + " st";
    } else if (target == 3) {
      amount_text = glorn_signed2(amount * 5) + " oct";
    } else {
      amount_text = glorn_signed2(amount);
    }
    mods.push_back(glorn_option(params, row + "_src") + " -> " + glorn_option(params, row + "_dst") + " " + amount_text +
                   (glorn_described_on(params, row + "_wheel") ? " x mod wheel" : ""));
  }
  out["mods"] = std::move(mods);

  Json lfos = Json::array();
  for (int l = 1; l <= 2; ++l) {
    // An LFO that no active row uses is left out, whatever its own settings are.
    if (!lfo_used[l - 1]) continue;
    const std::string lfo = "lfo" + std::to_string(l);
    const std::string rate =
        value(lfo + "_sync") > 0 ? glorn_option(params, lfo + "_sync") : glorn_fixed2(value(lfo + "_rate")) + " Hz";
    lfos.push_back(lfo + " " + glorn_option(params, lfo + "_shape") + " " + rate +
                   (glorn_described_on(params, lfo + "_retrig") ? ", restarts per note" : ""));
  }
  out["lfos"] = std::move(lfos);

  out["glide"] = value("glide_ms") > 0 ? glorn_time_text(value("glide_ms")) + " " + glorn_option(params, "glide_curve") +
                                             ", " + glorn_option(params, "glide_mode")
                                       : std::string("off");
  // Note priority and envelope triggering are given for mono only; the duo text instead says which
  // oscillators each note plays.
  out["voicing"] = value("voicing") > 0.5 ? std::string("duo (two notes: low on osc1/osc3/sub, high on osc2)")
                                          : "mono, " + glorn_option(params, "priority") + " note priority, envelopes " +
                                                glorn_option(params, "env_trigger");

  Json output = Json::array();
  if (value("out_drive") > 0) output.push_back("output drive " + glorn_fixed2(value("out_drive")));
  if (glorn_described_on(params, "delay_on")) {
    const std::string time =
        value("delay_sync") > 0 ? glorn_option(params, "delay_sync") : glorn_time_text(value("delay_ms"));
    output.push_back("tape delay " + time + " feedback " + glorn_fixed2(value("delay_feedback")) + " mix " +
                     glorn_fixed2(value("delay_mix")));
  }
  if (glorn_described_on(params, "spring_on")) {
    output.push_back("spring decay " + glorn_fixed2(value("spring_decay")) + " mix " + glorn_fixed2(value("spring_mix")));
  }
  out["output"] = std::move(output);

  out["level_db"] = glorn_number_or_null(value("level_db"));
  out["age"] = glorn_number_or_null(value("age"));

  // The arp and seq keys are absent when switched off, unlike the lists above, which stay present
  // but empty.
  if (glorn_described_on(params, "arp_on")) {
    out["arp"] = glorn_option(params, "arp_mode") + " " + glorn_shortest(value("arp_octaves")) + " oct, " +
                 glorn_option(params, "arp_rate") + " gate " + glorn_fixed2(value("arp_gate")) +
                 (value("arp_swing") > 0 ? " swing " + glorn_fixed2(value("arp_swing")) : "") +
                 (glorn_described_on(params, "arp_latch") ? ", latched" : "");
  }
  if (glorn_described_on(params, "seq_on")) {
    out["seq"] = glorn_shortest(value("seq_length")) + " steps of " + glorn_option(params, "seq_rate") + ", gate " +
                 glorn_fixed2(value("seq_gate")) + ": " + format_step_pattern(params);
  }

  Json changed = Json::object();
  std::map<std::string_view, Json> sorted;
  // Walking the table means map entries with unknown names are not reported. Missing entries count
  // as unchanged, non-finite ones appear as null, and a difference of up to 1e-9 is treated as
  // rounding noise.
  for (const ParamSpec& row : GLORN_PARAMS) {
    const auto it = params.find(row.id);
    if (it == params.end()) continue;
    if (!std::isfinite(it->second)) {
      sorted.emplace(row.id, nullptr);
    } else if (std::fabs(it->second - row.default_value) > 1e-9) {
      sorted.emplace(row.id, it->second);
    }
  }
  for (auto& [name, v] : sorted) changed[std::string(name)] = std::move(v);
  out["changed"] = std::move(changed);

  // ordered_json keeps insertion order, so copying from the sorted map puts the keys in name
  // order.
  Json object = Json::object();
  for (auto& [key, v] : out) object[key] = std::move(v);
  return object;
}

}  // namespace brovane
