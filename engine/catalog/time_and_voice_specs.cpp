// Spec rows of the time, modulation and voice devices: echo, reverb, the basic synth,
// pitch correction, drum kit, metronome click, the four vocal devices, the vocoder and
// the three modulation effects. Every array is constant-initialised.
#include "engine/catalog/spec_families.hpp"

namespace brovane::specs {
namespace {

// delay
constexpr std::string_view kDelayDescription =
    "Styled stereo echo: style 0 digital (clean), 1 tape (saturation, wow and flutter, repeats "
    "that darken), 2 analog (dark, a little lo-fi), 3 space echo (three playback heads, pick "
    "them with heads), 4 ping-pong. sync > 0 locks time to tempo in beats (0.25 = 1/16, 0.5 = "
    "1/8, 0.75 = dotted 1/8, 1 = 1/4, 1.5 = dotted 1/4, 1/3 = 1/8 triplet). feel swings the "
    "repeats, low_cut/high_cut and saturation sit inside the feedback loop, wobble adds wow "
    "and flutter, duck turns the repeats down while the dry signal plays (the classic vocal "
    "throw), width spreads them.";

// Each row ends with lowest, highest and default value, and the array has no written bound, so its
// length follows the rows. Whole numbers such as 2000 are allowed in the floating-point fields
// because they are constants that convert exactly. sync wins over time_ms when above 0: 0.75 at
// 120 BPM is 0.75 x 500 = 375 ms. feedback stops at 0.95, since a plain loop at 1 would never die
// away. heads is a list position, not a bit mask: 2 means head 3 alone, and 6 means all three.
constexpr ParamSpec kDelayParams[] = {
    {"time_ms", "ms", "delay time when sync is 0", 1, 2000, 350},
    {"sync", "beats",
     "tempo-synced time in beats; 0 = free. 0.25 = 1/16, 0.5 = 1/8, 0.75 = dotted 1/8, 1 = "
     "1/4, 1.5 = dotted 1/4, 1/3 = 1/8 triplet, 2/3 = 1/4 triplet", 0, 4, 0},
    {"feedback", "",
     "how much of each repeat comes round again: more = more repeats", 0, 0.95, 0.35},
    {"ping_pong", "bool",
     "repeats alternate left and right (any style except space echo)", 0, 1, 0},
    {"low_cut", "Hz", "high-pass inside the loop: each repeat thinner", 20, 2000, 150},
    {"high_cut", "Hz", "low-pass inside the loop: each repeat darker", 500, 20000, 7000},
    {"mix", "", "dry/wet (use 1.0 on a send bus)", 0, 1, 0.25},
    {"style", "enum", "0 digital, 1 tape, 2 analog, 3 space echo, 4 ping-pong", 0, 4, 0},
    {"feel", "%",
     "swing between repeat pairs: + lays the second back (33 = triplet swing), - pushes it",
     -50, 50, 0},
    {"saturation", "",
     "drive inside the loop: repeats thicken and compress, and high feedback stays under "
     "control", 0, 1, 0},
    {"wobble", "", "wow and flutter: slow and fast pitch drift on the repeats", 0, 1, 0},
    {"duck", "",
     "repeats duck while the dry signal plays and come back in the gaps (1 = up to 24 dB)",
     0, 1, 0},
    {"width", "", "stereo width of the repeats: 0 mono, 1 as is, 2 extra wide", 0, 2, 1},
    {"heads", "enum",
     "space echo playback heads: 0 '1', 1 '2', 2 '3', 3 '1+2', 4 '2+3', 5 '1+3', 6 '1+2+3' "
     "(multiples of the time)", 0, 6, 6},
};

// reverb
constexpr std::string_view kReverbDescription =
    "Algorithmic reverb: algo 1 plate (vocals, snares), 2 hall (big and smooth), 3 room "
    "(tight, drums), 4 chamber (dense and warm), 5 space (huge, slowly evolving tails up to "
    "100 s, for pads and ambient washes), 0 classic (the original). decay_s is the time to "
    "fall 60 dB; size sets the room's dimensions; predelay_ms (or predelay_sync in beats) "
    "keeps the dry sound clear; damping darkens the tail over time, high_cut/low_cut shape it; "
    "mod_depth/mod_rate keep long tails moving; early balances reflections against the tail; "
    "duck lets it bloom in the gaps.";

// Several rows count only in certain states. decay_s is ignored when algo is 0, where size sets
// the decay instead; the default algo is 1, so the 1.8 s default is in force. predelay_ms applies
// only while predelay_sync is 0; with sync at 0.125 and 120 BPM the gap is 0.125 x 500 = 62.5 ms
// whatever predelay_ms says. high_cut has the same number, 20000, as its top and its default, and
// that value means off, so lowering the top would also take away the way to switch it off.
constexpr ParamSpec kReverbParams[] = {
    {"size", "",
     "room dimensions: bigger spaces have sparser, later echoes (in classic it also sets the "
     "decay)", 0, 1, 0.6},
    {"damping", "", "how much faster the highs die than the lows", 0, 1, 0.4},
    {"predelay_ms", "ms",
     "gap before the reverb starts, keeps the dry sound clear (when predelay_sync is 0)",
     0, 500, 20},
    {"low_cut", "Hz", "high-pass on the reverb: keeps the low end clean", 20, 1000, 200},
    {"width", "", "stereo width of the reverb", 0, 1, 1},
    {"mix", "", "dry/wet (use 1.0 on a send bus)", 0, 1, 0.2},
    {"algo", "enum",
     "0 classic (the original), 1 plate, 2 hall, 3 room, 4 chamber, 5 space (huge, evolving, "
     "very long)", 0, 5, 1},
    {"decay_s", "s",
     "time for the tail to fall 60 dB (not used by classic, where size sets it)", 0.1, 100, 1.8},
    {"predelay_sync", "beats",
     "pre-delay locked to the tempo in beats (0.25 = 1/16, 0.125 = 1/32); 0 = use predelay_ms",
     0, 1, 0},
    {"high_cut", "Hz",
     "low-pass on the reverb: darker, further away; 20 kHz = off", 1000, 20000, 20000},
    {"mod_depth", "",
     "movement in the tail: smooths metallic ringing, chorus-like when high", 0, 1, 0.3},
    {"mod_rate", "Hz", "speed of that movement", 0.05, 5, 0.6},
    {"early", "",
     "early reflections against the tail: 0 tail only, 0.5 both, 1 reflections only", 0, 1, 0.5},
    {"duck", "",
     "reverb ducks while the dry signal plays and blooms in the gaps (1 = up to 24 dB)", 0, 1, 0},
};

// synth
constexpr std::string_view kSynthDescription =
    "16-voice subtractive synth. wave 0 saw, 1 square, 2 sine, 3 triangle.";

// The wave numbers belong to this synth alone: 0 is saw here, but sine in tremolo's shape row, and
// the vocoder's list has pulse at 2 where this one has sine. They are repeated in the description
// above, so a change goes in both places. The lower bounds of the three time rows stay above zero,
// 0.5 ms for attack and 1 ms for decay and release, so a stage of no length can't be asked for
// within the range. The default gain_db of -12 is about a quarter of full amplitude.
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

// tune
constexpr std::string_view kTuneDescription =
    "Real-time pitch correction for a lead vocal or any monophonic line, to sing through while "
    "tracking or to leave on in the mix. Finds the sung note, moves it to the nearest note of "
    "the key (follows the project key unless told otherwise) at speed_ms, and keeps the "
    "formants so the voice does not change character. Breaths, consonants and anything within "
    "`tolerance` pass untouched. mode live adds no latency; mode mix looks ahead 10-20 ms for "
    "cleaner note starts. hard_tune is the robotic stepped effect. key, scale, mode, voice and "
    "the note_* switches can be set by name. Put it first in the chain, before compression. "
    "Use vocal_tune to set it up in one step; for fixing individual notes of a recorded take "
    "use audio_tune instead.";

// The twelve custom-scale switches, C to B, share one help line.
constexpr std::string_view kNoteStateHelp =
    "custom scale: 0 off (never a target), 1 on (a target), 2 bypass (sung near this note it "
    "is left exactly as sung)";

// follow_project starts at 1, so key and scale do nothing until it is turned off, and the note_*
// rows count only with scale 13. All twelve start at 1, so an untouched custom scale accepts every
// semitone. hard_tune overrides speed_ms, humanize, amount and vibrato. A voice at 450 Hz aiming
// for A at 440 is about 39 cents sharp: a tolerance of 40 leaves it as sung, the default 0
// corrects it. fine moves the voice, detune moves the grid of targets. The reference range, 415 to
// 466 Hz, reaches about a semitone either side of 440.
constexpr ParamSpec kTuneParams[] = {
    {"mode", "enum",
     "0 live: no added latency, for tracking through it. 1 mix: looks ahead 10-20 ms for "
     "cleaner note starts", 0, 1, 0},
    {"voice", "enum",
     "pitch range the detector searches: 0 low (bass/baritone 60-440 Hz), 1 mid (alto/tenor "
     "90-720 Hz), 2 high (soprano 140-1200 Hz), 3 instrument (60-1200 Hz)", 0, 3, 1},
    {"follow_project", "bool",
     "use the project's key and scale; off = use key and scale below", 0, 1, 1},
    {"key", "enum", "root note 0-11 (C=0 … B=11), or by name (\"A\", \"Bb\", \"F#\")", 0, 11, 0},
    {"scale", "enum",
     "0 major, 1 minor, 2 chromatic, 3 dorian, 4 phrygian, 5 lydian, 6 mixolydian, 7 locrian, "
     "8 major_pentatonic, 9 minor_pentatonic, 10 blues, 11 harmonic_minor, 12 melodic_minor, "
     "13 custom (the note_* switches); settable by name", 0, 13, 0},
    {"speed_ms", "ms",
     "retune speed: 0 = instant and robotic, 10-30 tight, 50-120 natural, 400 barely steering",
     0, 400, 20},
    {"humanize", "",
     "slows the correction on notes that are held, so sustained notes keep their life while "
     "short notes are still caught", 0, 1, 0.3},
    {"vibrato", "",
     "how much of the singer's own vibrato survives: 1 keep, 0.5 reduce, 0 flatten", 0, 1, 1},
    {"amount", "", "how far each note is moved toward its target: 1 = all the way", 0, 1, 1},
    {"tolerance", "cents",
     "notes sung this close to their target are left exactly as sung", 0, 50, 0},
    {"transpose", "st",
     "shift the whole voice in semitones (formants stay unless formant_follow)", -12, 12, 0},
    {"fine", "cents", "fine transpose", -100, 100, 0},
    {"reference_hz", "Hz", "tuning reference: the frequency of A4", 415, 466, 440},
    {"formant", "st",
     "formant shift (throat length): negative = bigger, darker voice; positive = smaller, "
     "brighter", -12, 12, 0},
    {"formant_follow", "bool",
     "formants move with the pitch correction (like speeding a tape up) instead of staying put",
     0, 1, 0},
    {"vib_depth", "cents", "added vibrato depth; 0 = none", 0, 100, 0},
    {"vib_rate_hz", "Hz", "added vibrato rate", 3, 9, 5.5},
    {"vib_delay_ms", "ms",
     "how long a note is held before the added vibrato comes in", 0, 2000, 350},
    {"mix", "", "dry/wet", 0, 1, 1},
    {"output_db", "dB", "output trim", -24, 12, 0},
    {"hard_tune", "bool",
     "the hard-tuned effect in one switch: speed 0, humanize 0, amount 100 %, vibrato "
     "flattened, whatever the knobs say", 0, 1, 0},
    {"midi_target", "bool",
     "MIDI notes arriving on the track (live, or from the track named with vocal_tune "
     "midi_from) are the only targets while held, in whichever octave is nearest; with no note "
     "held the scale applies", 0, 1, 0},
    {"range_low", "note",
     "lowest note (MIDI number) that is corrected; below it the voice passes as sung", 24, 108, 24},
    {"range_high", "note", "highest note (MIDI number) that is corrected", 24, 108, 108},
    {"note_c", "enum", kNoteStateHelp, 0, 2, 1},
    {"note_cs", "enum", kNoteStateHelp, 0, 2, 1},
    {"note_d", "enum", kNoteStateHelp, 0, 2, 1},
    {"note_ds", "enum", kNoteStateHelp, 0, 2, 1},
    {"note_e", "enum", kNoteStateHelp, 0, 2, 1},
    {"note_f", "enum", kNoteStateHelp, 0, 2, 1},
    {"note_fs", "enum", kNoteStateHelp, 0, 2, 1},
    {"note_g", "enum", kNoteStateHelp, 0, 2, 1},
    {"note_gs", "enum", kNoteStateHelp, 0, 2, 1},
    {"note_a", "enum", kNoteStateHelp, 0, 2, 1},
    {"note_as", "enum", kNoteStateHelp, 0, 2, 1},
    {"note_b", "enum", kNoteStateHelp, 0, 2, 1},
    {"detune", "cents",
     "offset of the whole target grid from the reference, for a track that was recorded sharp "
     "or flat", -100, 100, 0},
};

// drums
constexpr std::string_view kDrumsDescription =
    "Twelve synthesized drum pads on the General MIDI notes: kick 36, rim 37, snare 38, clap "
    "39, low tom 41, closed hat 42, mid tom 45, open hat 46, high tom 48, crash 49, ride 51, "
    "perc 56. kit 0 Studio, 1 Deep, 2 Electro, 3 Dusty. Program it with pattern_set.";

// The six group levels between drive and gain_db cover the twelve pads once each: kick 1, snare
// with clap and rim 3, hats 2, toms 3, crash and ride 2, perc 1. A new pad therefore needs a place
// in one of these groups, or a row of its own, and a MIDI note in the description. Neutral is not
// zero everywhere: decay is a multiplier, so 1 leaves the times alone and 0.5 halves them, and
// drive starts at 0.15, so a fresh kit already has a little saturation.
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

// The levels build on each other: a beat click plays at level_db, and the first beat of the bar is
// accent_db above it, so the defaults give -6 + 6 = 0 dB on the downbeat. Setting accent_db to 0
// is not the same as accent 0, because the accent also raises the pitch. subdivision counts clicks
// per beat of the meter, not per quarter note: in 17/8 the beat is an eighth, so 2 gives
// sixteenths and 34 clicks in a bar.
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

// voice
constexpr std::string_view kVoiceDescription =
    "Real-time pitch and formant shifting for vocal character: deeper or higher voices, "
    "chipmunk, gender flips, an octave-down double, a monotone robot. pitch moves the voice in "
    "semitones, formant changes the size of the throat independently (deeper/darker or "
    "smaller/brighter without changing the note), quantize keeps the shifted voice on the key, "
    "robot flattens every note onto robot_note, drive adds grit, mix blends with the original "
    "(0.5 for a double). Zero latency in live mode. Put it early in the chain, after any "
    "tuning.";

// quantize decides whether the next three rows matter: while it is 0 the key is not used, and with
// it on, key and scale count only once follow_project is off. scale numbers match the Vocal Tune
// list but stop at 12, because this device has no note_* switches for a custom scale. robot_note
// names a pitch class, and the octave comes from the voice: a shifted voice at MIDI note 50 lies
// between A at 45 and A at 57, and goes to 45. Rows stand in a different order from kTuneParams
// (mode is first there and near the end here), so positions can't be shared.
constexpr ParamSpec kVoiceParams[] = {
    {"pitch", "st",
     "pitch shift in semitones (fractions allowed): -12 an octave down, +12 an octave up",
     -12, 12, 0},
    {"formant", "st",
     "formant shift (throat size), independent of pitch: negative = bigger, darker, more male; "
     "positive = smaller, brighter, more female/childlike", -12, 12, 0},
    {"quantize", "bool",
     "snap the shifted voice to the nearest note of the key, so a shifted part stays in tune",
     0, 1, 0},
    {"follow_project", "bool",
     "quantize to the project's key and scale; off = key and scale below", 0, 1, 1},
    {"key", "enum",
     "root note 0-11 (C=0 … B=11) for quantize when not following the project; settable by "
     "name (\"A\", \"Bb\")", 0, 11, 0},
    {"scale", "enum",
     "scale for quantize when not following the project: 0 major, 1 minor, 2 chromatic, 3 "
     "dorian … 12 melodic_minor (the Vocal Tune scales); settable by name", 0, 12, 0},
    {"robot", "bool",
     "robot: flatten every note onto robot_note (nearest octave to the shifted voice), "
     "stepped, no vibrato", 0, 1, 0},
    {"robot_note", "enum",
     "the one note robot mode sings, 0-11 (C=0 … A=9 … B=11); settable by name", 0, 11, 9},
    {"drive_db", "dB", "saturation after the shift for grit and character; 0 = clean", 0, 24, 0},
    {"mix", "",
     "dry/wet: 1 = only the shifted voice; 0.5 blends it with the original (doubles)", 0, 1, 1},
    {"output_db", "dB", "output trim", -24, 12, 0},
    {"mode", "enum",
     "0 live: no latency, sing through it. 1 mix: 10-20 ms look-ahead for cleaner note starts",
     0, 1, 0},
    {"voice", "enum",
     "pitch range the detector searches: 0 low (60-440 Hz), 1 mid (90-720 Hz), 2 high "
     "(140-1200 Hz), 3 instrument; set it to the singer's register if the shift jumps an octave",
     0, 3, 1},
};

// resonance
constexpr std::string_view kResonanceDescription =
    "Dynamic resonance suppressor: finds the frequencies that ring or stick out of the sound "
    "moment to moment (harsh 2-5 kHz on a vocal, boxy room modes, cymbal fizz, whistling "
    "guitar) and pulls only those down, leaving the rest of the tone alone. depth_db is the "
    "most it cuts, sharpness how narrow, selectivity how much a peak must stick out, "
    "low_hz/high_hz the range it works in, delta plays what it removes. Use it where a static "
    "EQ cut would dull the sound: \"it's harsh at 3k\" is depth 5-8 with focus 2-6 kHz. "
    "Latency: one frame (about 21 ms at 48 kHz), compensated.";

// low_hz and high_hz are the "focus" the description speaks of, so its example for a harsh 3 kHz
// means low_hz 2000, high_hz 6000 and depth_db 5 to 8. depth_db is a ceiling and not a fixed cut:
// the default 6 lets a ringing frequency fall to about half its amplitude at most, and 0 leaves
// nothing to cut. selectivity decides whether a peak is touched at all, sharpness only how wide
// the cut is once it is. With delta on, the output is the removed part, so it is meant for setting
// up and should be off again for the mix.
constexpr ParamSpec kResonanceParams[] = {
    {"depth_db", "dB",
     "how much a resonance is pulled down at most: 3 subtle, 6 clear, 10+ heavy", 0, 24, 6},
    {"sharpness", "",
     "how narrow each cut is: high = surgical notches on the ringing frequency only, low = "
     "wider, smoother dips", 0, 1, 0.6},
    {"selectivity", "",
     "how far a peak has to stick out of the smoothed spectrum before it is touched: low = "
     "acts on more, high = only the worst", 0, 1, 0.5},
    {"low_hz", "Hz", "bottom of the focus range: nothing below is reduced", 20, 20000, 200},
    {"high_hz", "Hz", "top of the focus range: nothing above is reduced", 20, 20000, 16000},
    {"attack_ms", "ms", "how fast a cut comes in when a resonance appears", 1, 100, 5},
    {"release_ms", "ms", "how fast it lets go", 10, 1000, 120},
    {"stereo", "enum",
     "0 stereo (linked), 1 mid/side (each on its own), 2 mid only, 3 side only; settable by "
     "name", 0, 3, 0},
    {"delta", "bool", "listen to what is being removed (to set it up), not the result", 0, 1, 0},
    {"mix", "", "how much of the processing is applied", 0, 1, 1},
    {"output_db", "dB", "output trim", -12, 12, 0},
};

// rider
constexpr std::string_view kRiderDescription =
    "Rides the vocal's gain toward a target level in real time, before compression, like an "
    "engineer riding the fader: quiet words come up, loud ones come down, at most range_db "
    "either way, at speed_ms. Breaths and silence (below gate_db) are never boosted. No "
    "latency. Put it before the compressor. rider_write renders the rides into the track's "
    "volume automation (and bypasses the device) so they can be seen and edited.";

// target_db, range_db and gate_db work together. With the defaults, a phrase at -14 dB is turned
// down by 4 to reach -18. One at -27 would need 9 dB, but range_db holds the boost at 6, so it
// ends at -21. One at -55 lies under the gate of -50 and is not boosted, which keeps breaths and
// room noise from being pulled up between words. A range_db of 0 leaves no riding at all.
// voice_only changes only what is measured; the 80 Hz high-pass is not described as part of the
// sound that passes through.
constexpr ParamSpec kRiderParams[] = {
    {"target_db", "dB",
     "the level the voice is ridden toward (RMS dBFS; about where it sits in the mix before "
     "compression)", -40, -6, -18},
    {"range_db", "dB", "the most it will boost or cut", 0, 18, 6},
    {"speed_ms", "ms",
     "how quickly it rides: 50-150 follows words, 200-400 follows phrases, 1000+ only slow "
     "drifts", 20, 2000, 250},
    {"gate_db", "dB",
     "below this the input is breath, noise or silence: never boosted", -80, -20, -50},
    {"output_db", "dB", "output trim", -12, 12, 0},
    {"voice_only", "bool",
     "measure through an 80 Hz high-pass so rumble and pops do not count", 0, 1, 1},
};

// halftime
constexpr std::string_view kHalftimeDescription =
    "Tempo-synced rhythm effect on whatever plays through it: halftime (the window plays at "
    "half speed, an octave down: the half-time drop), stutter (the first slice repeats, 1/4 to "
    "1/32), reverse (slices played backwards) and tape stop (slows to a halt). length_beats is "
    "the synced window (4 = a bar), slice_beats the stutter/reverse slice. pattern picks which "
    "of every eight windows are hit, or automate active per bar: \"halftime the last bar\" is "
    "length 4 with pattern \".......x\" (or active automated on for that bar only). No "
    "latency. On a bus or the master it does the whole mix.";

// pattern is a bit mask, with bit 0 for the first window: 136 is 8 + 128, bits 3 and 7, so the 4th
// and 8th windows. The string form reads from left to right starting at that same first window, so
// "...x...x" is 136 and ".......x" is 128, the reverse of how binary digits are written. 0 selects
// no window. Eight windows of the default 4 beats make a cycle of 32 beats, or 8 bars of 4/4.
// slice_beats matters only to stutter and reverse; at 0.25 a 4-beat window holds 16 slices.
constexpr ParamSpec kHalftimeParams[] = {
    {"mode", "enum",
     "0 halftime (half speed, an octave down), 1 stutter (repeat the first slice), 2 reverse "
     "(each slice played backwards), 3 tape stop (slows to a halt); settable by name", 0, 3, 0},
    {"length_beats", "beats",
     "the window, synced to the beat grid: 4 = one bar of 4/4, 2 = half a bar, 1 = a beat",
     0.25, 8, 4},
    {"slice_beats", "beats",
     "stutter / reverse slice: 1 = 1/4 note, 0.5 = 1/8, 0.25 = 1/16, 0.125 = 1/32",
     0.0625, 2, 0.25},
    {"active", "bool",
     "effect on; automate it per bar to throw the effect in only where wanted", 0, 1, 1},
    {"pattern", "steps",
     "which of every eight windows are affected, one bit per window (bit 0 = the first): 255 "
     "all, 128 only the 8th, 136 the 4th and 8th; or a string like \"...x...x\"", 0, 255, 255},
    {"mix", "", "dry/wet while the effect is on", 0, 1, 1},
    {"smooth_ms", "ms", "crossfade at every jump, so slices do not click", 1, 20, 4},
};

// vocoder
constexpr std::string_view kVocoderDescription =
    "Vocoder with its own synth: the track's voice shapes a carrier so the carrier speaks the "
    "words. Put it on the vocal track. notes: harmony (what the vocoder command sets up: "
    "chords from the project key that move only when the melody leaves them, steady on any "
    "voice), follow (the carrier takes every sung note onto the key and stacks a chord on it: "
    "for clean, tuned leads), chord (one held chord on root), midi (notes from another track: "
    "the vocoder command's midi_from, or played live). carrier sidechain uses another track (a "
    "pad, a guitar) as the carrier instead: route it with fx_sidechain. 8-32 bands, formant "
    "shift, clarity (carrier levelling), consonants (noise on S/T/K), freeze, gate, width. No "
    "latency, so it can be sung through live. The vocoder command sets all of this up in one "
    "step.";

// Enum help here lists names without numbers; the value is the place in the list, counted from 0.
// The defaults of 3 therefore mean harmony for notes, triad for chord and super for wave, and
// reordering the words would misstate the values. Which rows count depends on notes: chord is used
// by follow and chord, root by chord, snap by follow, so none of the three acts at the default
// harmony. low_hz ends at 500 and high_hz begins at 2000, so the band range can't turn upside
// down. scale keeps the Vocal Tune order, without custom.
constexpr ParamSpec kVocoderParams[] = {
    {"carrier", "enum",
     "what speaks: synth (the built-in one) or sidechain (another track, set with "
     "fx_sidechain; falls back to the synth while nothing is routed)", 0, 1, 0},
    {"notes", "enum",
     "where the synth's notes come from: follow (the voice's own pitch, on the key), chord "
     "(one held chord on root), midi (played live, or another track's notes via midi_from), "
     "harmony (chords from the key that change only when the sung note leaves the chord: "
     "steady under any voice)", 0, 3, 3},
    {"chord", "enum",
     "what is stacked on each note in follow and chord: unison, octave, fifth, triad, seventh, "
     "open. Triads and sevenths are built from the key's own notes", 0, 5, 3},
    {"root", "note", "the note the held chord sits on (notes = chord)", 24, 84, 48},
    {"octave", "oct", "moves the carrier up or down whole octaves", -2, 2, 0},
    {"snap", "",
     "follow: 1 lands every sung note on the key (the robot), 0 glides exactly with the voice",
     0, 1, 1},
    {"glide_ms", "ms", "how fast the carrier moves between notes", 1, 500, 25},
    {"follow_project", "bool", "use the project's key and scale", 0, 1, 1},
    {"key", "enum", "root of the scale, C = 0 (when not following the project)", 0, 11, 0},
    {"scale", "enum",
     "major, minor, chromatic, dorian, phrygian, lydian, mixolydian, locrian, "
     "major_pentatonic, minor_pentatonic, blues, harmonic_minor, melodic_minor", 0, 12, 0},
    {"wave", "enum",
     "synth wave: saw, square, pulse (narrow, reedy, the most readable), super (five detuned "
     "saws)", 0, 3, 3},
    {"detune", "", "spread of the unison voices", 0, 1, 0.3},
    {"noise", "",
     "breath: crossfades the synth toward noise; 1 is a pure whisper with no notes in it",
     0, 1, 0.04},
    {"bands", "bands",
     "how many bands: 8-12 is the vintage robot, 20 and up reads like speech", 8, 32, 20},
    {"low_hz", "Hz", "bottom of the band range", 50, 500, 90},
    {"high_hz", "Hz", "top of the band range", 2000, 16000, 9000},
    {"formant", "st",
     "slides the voice's shape up (smaller, younger) or down (bigger, darker) without changing "
     "the notes", -12, 12, 0},
    {"sharpness", "", "how narrow each band is: low is smooth and blurred, high rings", 0, 1, 0.5},
    {"clarity", "",
     "levels the carrier band by band so the words come through whatever the carrier is; 0 "
     "keeps the carrier's own tone", 0, 1, 0.6},
    {"consonants", "", "noise takes over from the carrier on S, T, K and breaths", 0, 1, 0.6},
    {"attack_ms", "ms", "how fast the bands open", 0.5, 100, 3},
    {"release_ms", "ms", "how fast they close; long smears the words into a pad", 5, 2000, 60},
    {"freeze", "bool", "hold the vowel that is sounding now", 0, 1, 0},
    {"gate_db", "dB",
     "voice level under which the carrier shuts (keeps spill and room noise from playing it)",
     -90, -20, -60},
    {"tilt_db", "dB", "tone: darker below 0, brighter above", -12, 12, 0},
    {"width", "", "spreads neighbouring bands left and right", 0, 1, 0.35},
    {"mix", "", "dry voice to vocoded", 0, 1, 1},
    {"output_db", "dB", "output level", -24, 24, 0},
};

// phaser
constexpr std::string_view kPhaserDescription =
    "Stereo phaser: 2-12 all-pass stages swept by an LFO, free (rate_hz) or locked to the song "
    "(sync in beats per cycle). feedback sharpens the notches, center_hz sets where they "
    "sweep, spread offsets the right side for width. Slow and subtle on keys and guitars, deep "
    "on pads and drums.";

// sync is the length of a cycle while rate_hz is a speed, so they run in opposite directions: sync
// 4 at 120 BPM is a 2 s cycle, or 0.5 Hz, and a larger sync sweeps more slowly. At full depth the
// sweep reaches 2.5 octaves either side of center_hz, so from the default 800 Hz it runs from
// about 141 to 4525 Hz. feedback stays within 0.9 either way, short of 1, where a loop would ring
// without end. mix starts at 0.5 because notches come from dry and wet cancelling, which is most
// complete when both are equally loud.
constexpr ParamSpec kPhaserParams[] = {
    {"stages", "stages",
     "all-pass stages: 2 is subtle, 4-6 the classic swirl, 8-12 deep and vocal", 2, 12, 6},
    {"rate_hz", "Hz", "sweep rate when sync is 0", 0.02, 10, 0.4},
    {"sync", "beats",
     "sweep cycle locked to the song in beats (1 = a quarter note, 4 = a bar); 0 = free", 0, 16, 0},
    {"depth", "", "how far the notches sweep (up to ±2.5 octaves)", 0, 1, 0.7},
    {"feedback", "", "resonance: sharper, ringing notches; negative moves them", -0.9, 0.9, 0.3},
    {"center_hz", "Hz", "middle of the sweep", 100, 4000, 800},
    {"spread", "deg", "right channel's sweep offset; 0 = mono, 180 = opposite", 0, 180, 90},
    {"mix", "", "dry/wet; 0.5 gives the deepest notches", 0, 1, 0.5},
};

// flanger
constexpr std::string_view kFlangerDescription =
    "Flanger: a 0.1-10 ms delay swept by an LFO (free or synced), with positive or negative "
    "feedback. through_zero gives the deep tape-style cancellation (10 ms latency, "
    "compensated). The jet sweep on drums, guitars and risers.";

// delay_ms is the top of the sweep, and depth moves it downward from there. The longest delay sets
// how low the comb reaches: with dry and wet added, the first notch lies at half of one over the
// delay, so 2.5 ms gives 200 Hz and 10 ms gives 50 Hz. through_zero has to hold the dry signal
// back so that the swept copy can pass it, which is why this switch costs 10 ms of latency and the
// other settings don't. Unlike the phaser, spread starts at 0, so both channels sweep together
// until it is raised.
constexpr ParamSpec kFlangerParams[] = {
    {"delay_ms", "ms", "longest delay of the sweep (sets how low the comb reaches)", 0.1, 10, 2.5},
    {"rate_hz", "Hz", "sweep rate when sync is 0", 0.02, 10, 0.25},
    {"sync", "beats", "sweep cycle locked to the song in beats; 0 = free", 0, 16, 0},
    {"depth", "", "how far the delay sweeps down from delay_ms", 0, 1, 0.8},
    {"feedback", "", "resonance; positive is metallic, negative hollow", -0.95, 0.95, 0.5},
    {"through_zero", "bool",
     "tape-style flanging: the sweep passes through zero for the deep cancellation (adds 10 ms "
     "of latency, compensated)", 0, 1, 0},
    {"spread", "deg", "right channel's sweep offset; 0 = mono jet, 90 = wide", 0, 180, 0},
    {"mix", "", "dry/wet; 0.5 gives the deepest comb", 0, 1, 0.5},
};

// tremolo
constexpr std::string_view kTremoloDescription =
    "Tremolo and auto-pan: the level rises and falls with an LFO, free (rate_hz) or locked to "
    "the song (sync in beats per cycle). shape 0 sine, 1 triangle, 2 square, 3 saw (falling); "
    "depth sets how far the level dips (1 = down to silence) and smooth_ms rounds the corners "
    "of the square and saw so they do not click. phase offsets the right side: 0 is a plain "
    "tremolo, 180 an auto-pan. A square at 1/16 (sync 0.25) cuts a pad into a rhythm. No "
    "latency; mix blends with the dry signal.";

// shape has its own order, with sine first; the synth's wave row starts with saw, so numbers must
// not be copied between the two. The default rate of 4 Hz is a 250 ms cycle, an eighth note at 120
// BPM, and sync 0.25 at that tempo gives 125 ms, or 8 Hz. Taken as a share of the level, the
// default depth of 0.6 dips to 0.4, about 8 dB down. phase ends at 180 because there the two sides
// are exactly opposite, one loudest as the other is quietest. smooth_ms is for the square and saw,
// whose jumps would click.
constexpr ParamSpec kTremoloParams[] = {
    {"rate_hz", "Hz", "speed when sync is 0", 0.05, 20, 4},
    {"sync", "beats",
     "cycle locked to the song in beats (0.5 = 1/8, 0.25 = 1/16); 0 = free", 0, 16, 0},
    {"depth", "", "how far the level dips; 1 = all the way to silence", 0, 1, 0.6},
    {"shape", "enum", "0 sine, 1 triangle, 2 square, 3 saw (falling)", 0, 3, 0},
    {"phase", "deg", "right channel's offset; 0 = tremolo, 180 = auto-pan", 0, 180, 0},
    {"smooth_ms", "ms", "rounds the corners of the square and saw so they do not click", 0, 20, 2},
    {"mix", "", "dry/wet", 0, 1, 1},
};

// Each row joins an id, a display name, the description and the parameter table defined above. Ids
// and names differ on purpose of the data: "tune" shows as "Vocal Tune". Descriptions share one
// type, as do the parameter arrays, so a row that pairs the wrong two still compiles; the matching
// name stems are the only guide. The last flag is true for synth, drums and click, which make
// sound of their own, and false for the devices that work on incoming audio. A new device needs
// all three parts, and its row is what makes the other two visible outside this file.
constexpr BuiltinSpec kSpecs[] = {
    {"delay", "Delay", kDelayDescription, kDelayParams, false},
    {"reverb", "Reverb", kReverbDescription, kReverbParams, false},
    {"synth", "Basic Synth", kSynthDescription, kSynthParams, true},
    {"tune", "Vocal Tune", kTuneDescription, kTuneParams, false},
    {"drums", "Drum Kit", kDrumsDescription, kDrumsParams, true},
    {"click", "Click", kClickDescription, kClickParams, true},
    {"voice", "Voice Shifter", kVoiceDescription, kVoiceParams, false},
    {"resonance", "Resonance Suppressor", kResonanceDescription, kResonanceParams, false},
    {"rider", "Vocal Rider", kRiderDescription, kRiderParams, false},
    {"halftime", "Halftime / Stutter", kHalftimeDescription, kHalftimeParams, false},
    {"vocoder", "Quile", kVocoderDescription, kVocoderParams, false},
    {"phaser", "Phaser", kPhaserDescription, kPhaserParams, false},
    {"flanger", "Flanger", kFlangerDescription, kFlangerParams, false},
    {"tremolo", "Tremolo / Auto-pan", kTremoloDescription, kTremoloParams, false},
};

}  // namespace

// The span's length is taken from the array type, now 14 rows, so adding a device above is enough.
// It points straight at constant data that lasts as long as the program, so callers may keep the
// span or references to its rows, but can't change them through it. Row order here carries no
// numbering of its own; callers that need a certain device should look for its id and not count on
// a position.
std::span<const BuiltinSpec> time_and_voice_specs() { return kSpecs; }

}  // namespace brovane::specs
