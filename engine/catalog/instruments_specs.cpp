// Description rows of the small instruments: basic synth, drum kit and click.
#include "engine/catalog/spec_families.hpp"

namespace brovane::specs {
namespace {

// synth
constexpr std::string_view kSynthDescription =
    "16-voice subtractive synth. wave 0 saw, 1 square, 2 sine, 3 triangle.";

constexpr ParamSpec kSynthParams[] = {
    {"wave", "enum", "0 saw, 1 square, 2 sine, 3 triangle", 0, 3, 0},
    {"attack_ms", "ms", "amp attack", 0.5, 2000, 5},
    {"decay_ms", "ms", "amp decay", 1, 4000, 200},
    {"sustain", "", "amp sustain", 0, 1, 0.7},
    {"release_ms", "ms", "amp release", 1, 5000, 250},
    {"cutoff", "Hz", "filter cutoff", 60, 18000, 6000},
    {"resonance", "Q", "filter resonance", 0.3, 8, 0.8},
    {"gain_db", "dB", "output level", -36, 6, -12},
};

// drums
constexpr std::string_view kDrumsDescription =
    "Twelve synthesized drum pads on the General MIDI notes: kick 36, rim 37, snare 38, clap "
    "39, low tom 41, closed hat 42, mid tom 45, open hat 46, high tom 48, crash 49, ride 51, "
    "perc 56. kit 0 Studio, 1 Deep, 2 Electro, 3 Dusty. Program it with pattern_set.";

// The group levels split the twelve pads without overlap: 36 is the kick, 37 to 39 follow
// snare_db, 42 and 46 the hats, 41, 45 and 48 the toms, 49 and 51 the cymbals, 56 the perc. A new
// pad needs a place in one of these groups as well as in the description.
constexpr ParamSpec kDrumsParams[] = {
    {"kit", "enum",
     "0 Studio, 1 Deep (long low kick), 2 Electro (hard, bright), 3 Dusty (short, dark)", 0, 3, 0},
    {"tune_st", "st", "tune the whole kit", -12, 12, 0},
    {"decay", "", "decay time multiplier: under 1 tighter, over 1 longer", 0.3, 2.5, 1},
    {"tone", "", "darker (-) or brighter (+) noise and cymbals", -1, 1, 0},
    {"drive", "", "saturation on the kit", 0, 1, 0.15},
    {"kick_db", "dB", "kick level", -24, 12, 0},
    {"snare_db", "dB", "snare, clap and rim level", -24, 12, 0},
    {"hats_db", "dB", "closed and open hat level", -24, 12, 0},
    {"toms_db", "dB", "tom level", -24, 12, 0},
    {"cymbals_db", "dB", "crash and ride level", -24, 12, 0},
    {"perc_db", "dB", "perc level", -24, 12, 0},
    {"gain_db", "dB", "output level", -36, 6, -6},
};

// click
constexpr std::string_view kClickDescription =
    "The metronome as a track: a click on every beat of the session's tempo and meter maps (an "
    "eighth-note click in 17/8, the bar's first beat accented), with its own fader, mute, "
    "solo, inserts and output. Add one with click_track_add (its output defaults to the "
    "monitor, so it never lands in a mix); shape it with click_set (sound beep/wood/tick/bell, "
    "accent, subdivision); print it to audio with click_bounce.";

// Levels add up in dB: at the defaults a beat plays at -6 dB and the accented one at -6 + 6 = 0
// dB, before the fader. With subdivision 3 a 4/4 bar has 12 clicks: one accented, three plain
// beats and eight quieter ones.
constexpr ParamSpec kClickParams[] = {
    {"sound", "enum",
     "0 Beep (sine, like the transport metronome), 1 Wood (wood block), 2 Tick (short and "
     "bright, cuts through loud headphones), 3 Bell (low clang)", 0, 3, 0},
    {"accent", "bool", "1 = the first beat of every bar is louder and higher", 0, 1, 1},
    {"accent_db", "dB", "how much louder the first beat of the bar is", 0, 12, 6},
    {"subdivision", "",
     "clicks per beat: 1 beats only, 2 eighths in 4/4, 3 triplets, 4 sixteenths (subdivisions "
     "are quieter)", 1, 4, 1},
    {"level_db", "dB", "level of a beat click (the fader comes after this)", -36, 6, -6},
};

// Each row ties an id and display name to its text and parameter table; the closing flag is true
// for these instruments and false in the effect tables.
constexpr BuiltinSpec kInstrumentsSpecsSpecs[] = {
    {"synth", "Basic Synth", kSynthDescription, kSynthParams, true},
    {"drums", "Drum Kit", kDrumsDescription, kDrumsParams, true},
    {"click", "Click", kClickDescription, kClickParams, true},
};

}  // namespace

// The span points at static data, so callers may keep it for the life of the program.
std::span<const BuiltinSpec> instruments_specs() { return kInstrumentsSpecsSpecs; }

}  // namespace brovane::specs
