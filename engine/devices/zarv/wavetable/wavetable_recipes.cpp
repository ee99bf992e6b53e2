/*
 * Holds the settings of built-in tables 52 to 159 as constant data and joins each row with its
 * name at compile time. The rows carry no name: a row's place in the array decides both its table
 * index and the name it gets, so the rows and the name list must change together. What remains at
 * run time is one constant array, which the table store indexes by table number minus 52. The
 * store hands a row's kind and numbers to the recipe renderer and uses its frame count to choose
 * the positions to render.
 */
#include "engine/devices/zarv/wavetable/wavetable_recipes.hpp"

namespace brovane::zarv {
namespace {

// The form in which a row is typed, which differs from WavetableRecipe: it has no name, and the
// description comes last. The rows below are positional initialisers, so reordering these fields
// means reordering the values in all 108 rows. Three of the fields share one type, so a category
// and a kind swapped in a row still compile. The views point at string literals, which live as
// long as the program, so copies of them never dangle.
struct RecipeRow {
  // Groups tables by sound and takes no part in rendering, since the store passes only kind and
  // numbers to the renderer. Five of the words (sync, vocal, fm, growl, organ) also serve as
  // kinds, yet the two fields are independent: rows 85 and 86 are in the growl category but are
  // rendered as "morph" and "fold".
  std::string_view category;
  // Decides how the six numbers are read, so changing it means choosing the numbers anew. It is
  // plain text, so the compiler accepts a misspelt word. One kind can serve several categories:
  // "fold" appears under analog, digital and growl.
  std::string_view kind;
  // The store spreads this many positions evenly over 0 to 1, both ends included: 16 frames sit
  // 1/15 apart and 64 sit 1/63 apart. The counts used here are multiples of the eight recipe
  // frames the store renders at a time, so a full build has no short batch. Memory grows with the
  // count: 64 frames take 21 x 64 x 2049 = 2753856 samples, about 11 MB, and 16 frames a quarter
  // of that. Keep it within kTableMaxFrames, as build_wavetable uses no more spectra than that.
  std::uint64_t frames;
  // Like settings sit in different places from kind to kind. The number of partials comes first in
  // an additive row (200 in row 34) but second in a walk or metal row (24 in row 41, 60 in row
  // 90). Where a sync row's description names a range of ratios, the second and third numbers hold
  // it: 2 and 16 in row 10. Choices are stored as floats too: the four chip rows differ in their
  // numbers only by the first, 0 to 3. Values may be fractional or negative, such as 1.5 in row 25
  // and -2.5 in row 70.
  std::array<float, 6> numbers;
  // Text for people, which rendering does not read. It often quotes the row's own numbers, so a
  // change to them can make it untrue: row 22 says "from 8 bits down to 2" and its numbers hold 8
  // and 2. Edit the two together.
  std::string_view description;
};

// Row r becomes table 52 + r, so row 0 is table 52 and row 107 is table 159, the last before the
// user tables. The trailing comments give r and the name, but nothing checks them. Inserting or
// removing a row shifts the table index and name of the rows after it. Too many rows fail to
// compile, but too few do not: the missing ones become rows at the end with empty words and zero
// frames. The double braces stand for the std::array and the plain array inside it.
constexpr std::array<RecipeRow, kRecipeTableCount> kRecipeRows = {{
    {"analog", "additive", 16, {64.0f, 1.2f, 2.0f, 0.0f, 0.0f, 0.0f},
     "three saws an octave apart fading in from the bottom"},  // 0 Soft Saw Stack
    {"analog", "morph", 16, {2.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f},
     "triangle sharpening into a saw"},  // 1 Triangle Saw
    {"analog", "morph", 16, {4.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f},
     "narrow pulse filling out into a saw: nasal to full"},  // 2 Pulse Saw
    {"analog", "morph", 16, {1.0f, 2.0f, 0.0f, 0.0f, 0.0f, 0.0f},
     "square softening to a triangle"},  // 3 Square Tri
    {"analog", "fold", 32, {0.0f, 1.0f, 9.0f, 0.0f, 2.0f, 0.0f},
     "sine driven into soft clipping: sine to rounded square"},  // 4 Warm Clip
    {"analog", "fold", 32, {2.0f, 1.0f, 5.0f, 0.5f, 2.0f, 0.0f},
     "saw pushed through an asymmetric clipper: gains bite and even harmonics"},  // 5 Diode Saw
    {"analog", "morph", 16, {6.0f, 5.0f, 0.0f, 0.0f, 0.0f, 0.0f},
     "soft saw at 0 opening past a normal saw into an edgy, fizzy one"},  // 6 Bright Saw
    {"analog", "additive", 32, {80.0f, 1.0f, 0.0f, 3.0f, 0.0f, 0.0f},
     "odd and even harmonics trade places: hollow to nasal and back"},  // 7 Hollow Morph
    {"sync", "sync", 64, {0.0f, 1.0f, 9.0f, 1.0f, 0.0f, 0.0f},
     "saw sync with a soft window: smooth vocal sweep, no buzz"},  // 8 Soft Sync Saw
    {"sync", "sync", 64, {3.0f, 1.0f, 10.0f, 0.4f, 0.0f, 0.0f},
     "synced triangle: woody and flute-like at the bottom, whistling at the top"},  // 9 Triangle Sync
    {"sync", "sync", 64, {0.0f, 2.0f, 16.0f, 0.0f, 0.0f, 0.0f},
     "saw sync from ratio 2 to 16: tearing, aggressive lead sweep"},  // 10 Deep Sync
    {"sync", "sync", 64, {1.0f, 1.0f, 7.0f, 0.7f, 0.0f, 0.0f},
     "synced square with soft edges: hollow resonant sweep"},  // 11 Square Sync Soft
    {"sync", "sync", 64, {2.0f, 1.0f, 20.0f, 1.0f, 0.0f, 0.0f},
     "windowed sine sweeping to ratio 20: pure formant whistle"},  // 12 Sine Sync Wide
    {"sync", "sync", 32, {0.0f, 1.0f, 2.5f, 0.0f, 0.0f, 0.0f},
     "saw sync between ratios 1 and 2.5: thick, detuned-sounding edge for bass"},  // 13 Half Sync
    {"sync", "sync", 64, {1.0f, 3.0f, 12.0f, 1.0f, 0.0f, 0.0f},
     "square sync 3 to 12 with soft window: talking sweep"},  // 14 Sync Formant
    {"digital", "fold", 64, {0.0f, 1.0f, 9.0f, 0.0f, 1.0f, 0.0f},
     "sine through a sine folder, drive 1 to 9: glassy to screaming"},  // 15 Sine Fold
    {"digital", "fold", 64, {1.0f, 1.0f, 7.0f, 0.0f, 3.0f, 0.0f},
     "triangle wrapped around itself: clean to ripping saw stacks"},  // 16 Triangle Wrap
    {"digital", "fold", 64, {0.0f, 1.0f, 6.0f, 0.9f, 0.0f, 0.0f},
     "sine folded off-centre: growing even harmonics, vocal honk"},  // 17 Asym Fold
    {"digital", "fold", 64, {2.0f, 1.0f, 8.0f, 0.0f, 0.0f, 0.0f},
     "saw through a triangle folder: dense, buzzing, metallic"},  // 18 Saw Fold
    {"digital", "pd", 32, {0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f},
     "phase distortion from cosine to a sharp saw-like edge"},  // 19 Phase Knee
    {"digital", "pd", 64, {1.0f, 1.0f, 14.0f, 0.0f, 0.0f, 0.0f},
     "phase-distortion resonance sweep: the windowed whistle of 80s digital synths"},  // 20 Resonant PD
    {"digital", "pd", 32, {2.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f},
     "two-cycle phase distortion: hollow octave to hard pulse"},  // 21 Double Knee
    {"digital", "crush", 32, {0.0f, 8.0f, 2.0f, 256.0f, 256.0f, 0.0f},
     "saw from 8 bits down to 2"},  // 22 Crushed Saw
    {"digital", "crush", 32, {3.0f, 12.0f, 12.0f, 64.0f, 4.0f, 0.0f},
     "sine held at fewer and fewer points per cycle: 64 steps to 4"},  // 23 Downsampled Sine
    {"digital", "crush", 32, {2.0f, 6.0f, 2.0f, 48.0f, 8.0f, 0.0f},
     "triangle losing both bits and sample rate"},  // 24 Lofi Triangle
    {"digital", "crush", 16, {3.0f, 5.0f, 1.5f, 32.0f, 6.0f, 0.0f},
     "square with a staircase creeping in"},  // 25 Crushed Square
    {"digital", "morph", 64, {0.0f, 3.0f, 1.0f, 1.0f, 0.0f, 0.0f},
     "a saw whose partials slide up the series: detuned-bell shimmer from a harmonic wave"},  // 26 Partial Shift
    {"digital", "morph", 32, {1.0f, 5.0f, 3.0f, 1.0f, 0.0f, 0.0f},
     "square with its spectrum stretched upward"},  // 27 Stretch
    {"spectral", "additive", 64, {48.0f, 0.3f, 0.0f, 1.0f, 0.0f, 0.0f},
     "a band of partials sliding up from the fundamental to the 48th"},  // 28 Window Sweep
    {"spectral", "additive", 64, {64.0f, 0.9f, 0.0f, 2.0f, 0.0f, 0.0f},
     "emphasis rotating through the series: endless phaser-like motion"},  // 29 Rotating Partials
    {"spectral", "additive", 32, {60.0f, 0.8f, 3.0f, 0.0f, 0.0f, 0.0f},
     "only prime harmonics, added in order: hollow, bell-edged, unusual"},  // 30 Prime Partials
    {"spectral", "additive", 64, {32.0f, 0.9f, 0.0f, 4.0f, 3.0f, 0.0f},
     "each of 32 partials swells and fades on its own"},  // 31 Breathing Partials
    {"spectral", "additive", 64, {60.0f, 0.4f, 1.0f, 1.0f, 0.0f, 0.0f},
     "sliding band of odd partials: clarinet to glassy reed"},  // 32 Odd Window
    {"spectral", "additive", 32, {48.0f, 0.7f, 4.0f, 0.0f, 0.0f, 0.0f},
     "partials at thirds and fourths stacking up: organ-like chord inside one note"},  // 33 Thirds Build
    {"spectral", "additive", 64, {200.0f, 0.6f, 0.0f, 4.0f, 9.0f, 0.0f},
     "200 high partials breathing independently: airy, glittering"},  // 34 Shimmer Partials
    {"spectral", "morph", 32, {0.0f, 7.0f, 2.0f, 1.0f, 0.0f, 0.0f},
     "saw blurring into a noise-like smear of itself"},  // 35 Smear
    {"spectral", "morph", 32, {1.0f, 7.0f, 2.0f, 1.5f, 0.0f, 0.0f},
     "square dissolving: hollow tone into hiss"},  // 36 Square Smear
    {"spectral", "comb", 64, {0.0f, 24.0f, 3.0f, 2.0f, 0.0f, 0.0f},
     "saw through a comb whose teeth close in: flanger frozen in the wave"},  // 37 Comb Sweep
    {"spectral", "comb", 64, {5.0f, 40.0f, 4.0f, 8.0f, 0.0f, 0.0f},
     "bright saw through a very sharp comb: ringing, resonator-like"},  // 38 Sharp Comb
    {"spectral", "comb", 64, {1.0f, 6.0f, 30.0f, 1.5f, 0.0f, 0.0f},
     "square through a slow comb"},  // 39 Hollow Comb
    {"spectral", "additive", 32, {128.0f, 0.2f, 2.0f, 1.0f, 0.0f, 0.0f},
     "octave partials lit one after another"},  // 40 Octave Window
    {"evolving", "walk", 64, {1.0f, 24.0f, 1.3f, 1.0f, 0.0f, 0.0f},
     "slow random walk through 24 warm partials: a pad that never sits still"},  // 41 Drift A
    {"evolving", "walk", 64, {7.0f, 60.0f, 1.0f, 1.6f, 0.0f, 0.0f},
     "random walk, brighter and busier"},  // 42 Drift B
    {"evolving", "walk", 64, {13.0f, 12.0f, 1.5f, 0.8f, 0.0f, 0.0f},
     "dark random walk of the first dozen partials"},  // 43 Drift C
    {"evolving", "walk", 64, {21.0f, 120.0f, 0.6f, 2.0f, 0.0f, 0.0f},
     "random walk with a flat tilt: glittering, glassy clouds"},  // 44 Glass Drift
    {"evolving", "additive", 64, {24.0f, 1.4f, 0.0f, 2.0f, 0.0f, 0.0f},
     "emphasis rolling slowly through soft partials"},  // 45 Slow Zarv
    {"evolving", "band", 64, {4.0f, 60.0f, 14.0f, 5.0f, 0.3f, 0.0f},
     "a wide band of scattered partials sweeping upward"},  // 46 Aurora
    {"evolving", "additive", 64, {96.0f, 0.5f, 2.0f, 4.0f, 5.0f, 0.0f},
     "high partials breathing over a sine: a built-in shimmer"},  // 47 Halo
    {"evolving", "morph", 64, {6.0f, 7.0f, 0.0f, 0.0f, 0.0f, 0.0f},
     "soft saw into scattered-phase saw: clear to diffuse"},  // 48 Morning
    {"evolving", "walk", 64, {33.0f, 40.0f, 1.8f, 0.5f, 0.0f, 0.0f},
     "very slow walk, steep tilt: sub-heavy movement for drones"},  // 49 Deep Drift
    {"evolving", "comb", 64, {7.0f, 9.0f, 31.0f, 1.2f, 0.0f, 0.0f},
     "scattered saw through a moving comb"},  // 50 Cloud Comb
    {"vocal", "vocal", 64, {0.0f, 82.0f, 10.0f, 0.5f, 0.0f, 0.0f},
     "a-e-i-o-u from a deep voice"},  // 51 Bass Vowels
    {"vocal", "vocal", 64, {0.0f, 220.0f, 7.0f, 0.9f, 0.0f, 0.0f},
     "a-e-i-o-u from a higher, softer voice"},  // 52 Alto Vowels
    {"vocal", "vocal", 48, {1.0f, 130.0f, 9.0f, 0.7f, 0.0f, 0.0f},
     "a-o-u: opening to closing mouth"},  // 53 Ah Oh Oo
    {"vocal", "vocal", 48, {2.0f, 150.0f, 9.0f, 0.6f, 0.0f, 0.0f},
     "i-e-a: bright to open"},  // 54 Ee Eh Ah
    {"vocal", "vocal", 64, {3.0f, 90.0f, 14.0f, 0.4f, 0.0f, 0.0f},
     "u-i-u: the yoy of a talking bass"},  // 55 Yoy
    {"vocal", "vocal", 64, {5.0f, 100.0f, 12.0f, 0.5f, 0.0f, 0.0f},
     "u-a-u: wow"},  // 56 Wow
    {"vocal", "vocal", 64, {6.0f, 110.0f, 16.0f, 0.45f, 0.0f, 0.0f},
     "i-e-a-o with sharp formants"},  // 57 Yeah
    {"vocal", "vocal", 48, {7.0f, 190.0f, 5.0f, 1.0f, 0.8f, 0.0f},
     "airy a-i with scattered phases: a breathy choir"},  // 58 Breath Choir
    {"vocal", "vocal", 64, {8.0f, 120.0f, 11.0f, 0.55f, 0.0f, 0.0f},
     "o-i-o-a: a little phrase"},  // 59 Oh Ee Oh Ah
    {"vocal", "vocal", 64, {9.0f, 105.0f, 13.0f, 0.5f, 0.0f, 0.0f},
     "e-u-a-i-o: jumps between distant vowels"},  // 60 Vowel Scramble
    {"vocal", "vocal", 48, {4.0f, 300.0f, 8.0f, 0.8f, 0.1f, 0.0f},
     "a-o-e from a high voice: few, strong partials"},  // 61 Soprano
    {"vocal", "vocal", 48, {0.0f, 140.0f, 4.0f, 0.3f, 1.0f, 0.0f},
     "a-e-i-o-u almost all breath"},  // 62 Whisper Vowels
    {"fm", "fm", 64, {1.0f, 1.0f, 5.0f, 3.0f, 1.5f, 0.0f},
     "two modulators in series: sine to dense, clangorous buzz"},  // 63 FM 1:3 Stack
    {"fm", "fm", 64, {1.0f, 4.0f, 7.0f, 0.0f, 0.0f, 0.0f},
     "modulator two octaves up: bright, hollow, organ to glass"},  // 64 FM 4:1
    {"fm", "fm", 64, {1.0f, 5.0f, 6.0f, 0.0f, 0.0f, 0.0f},
     "modulator at the fifth harmonic: nasal reed to bell"},  // 65 FM 5:1
    {"fm", "fm", 64, {3.0f, 2.0f, 6.0f, 0.0f, 0.0f, 0.0f},
     "carrier 3, modulator 2: sub-harmonic growl with a clear fifth"},  // 66 FM 3:2
    {"fm", "fm", 32, {1.0f, 1.0f, 4.0f, 0.0f, 0.0f, 0.8f},
     "1:1 with a little feedback: brassy, opens like a horn"},  // 67 FM Brass
    {"fm", "fm", 64, {3.0f, 7.0f, 4.0f, 11.0f, 1.2f, 0.0f},
     "carrier 3, modulator 7 with a second at 11: struck metal"},  // 68 FM Clang
    {"fm", "fm", 64, {4.0f, 1.0f, 9.0f, 0.0f, 0.0f, 0.0f},
     "carrier 4 over modulator 1: a low buzz under a high tone"},  // 69 FM Sub Buzz
    {"fm", "fm", 64, {1.0f, 2.0f, -2.5f, 5.0f, 3.0f, 0.0f},
     "fixed 1:2 with the inner modulator sweeping: motion inside a steady tone"},  // 70 FM Inner Sweep
    {"fm", "fm", 64, {1.0f, 1.0f, 1.5f, 0.0f, 0.0f, 1.6f},
     "1:1 feedback pair: clean sine to a full analog-like saw to noise"},  // 71 FM Feedback Saw
    {"fm", "fm", 64, {1.0f, 9.0f, 3.0f, 0.0f, 0.0f, 0.0f},
     "carrier 1, modulator 9: glass harmonica to icy clusters"},  // 72 FM Glass
    {"fm", "fm", 32, {2.0f, 7.0f, 1.6f, 0.0f, 0.0f, 0.0f},
     "carrier 1, modulator 3.5-like pair 2:7 kept low: marimba and log drum"},  // 73 FM Wood
    {"fm", "fm", 64, {1.0f, 2.0f, 6.0f, 3.0f, 2.5f, 0.6f},
     "three-deep stack with feedback: a wall of moving mids"},  // 74 FM Roar
    {"growl", "growl", 64, {0.0f, 1.5f, 0.3f, 0.0f, 0.0f, 0.0f},
     "two formants crossing, folded: the standard talking growl"},  // 75 Growl A
    {"growl", "growl", 64, {1.0f, 2.0f, 0.3f, 0.0f, 0.0f, 0.0f},
     "low formant bobbing while a high one rises: yai"},  // 76 Growl B
    {"growl", "growl", 64, {2.0f, 2.5f, 0.3f, 0.0f, 0.0f, 0.0f},
     "accelerating low formant under a wobbling mid: snarl"},  // 77 Growl C
    {"growl", "growl", 64, {3.0f, 1.2f, 0.4f, 0.0f, 0.0f, 0.0f},
     "wide scissor of formants: screech down to throat"},  // 78 Growl D
    {"growl", "growl", 64, {4.0f, 2.2f, 0.3f, 0.0f, 0.0f, 0.0f},
     "two cycles of mid wobble inside one sweep: chattering"},  // 79 Growl E
    {"growl", "growl", 64, {5.0f, 3.0f, 0.3f, 0.0f, 0.0f, 0.0f},
     "twin formants rising together: a thick tearing sweep"},  // 80 Growl F
    {"growl", "growl", 64, {6.0f, 1.8f, 0.4f, 0.0f, 0.0f, 0.0f},
     "formants pulling apart: closed to wide open"},  // 81 Growl G
    {"growl", "growl", 64, {7.0f, 2.6f, 0.3f, 0.0f, 0.0f, 0.0f},
     "low formant swelling in the middle, high one falling: wow-ow"},  // 82 Growl H
    {"growl", "growl", 32, {0.0f, 0.6f, 0.9f, 0.0f, 0.0f, 0.0f},
     "gentle fold with a strong fundamental: growl that keeps its sub"},  // 83 Sub Growl
    {"growl", "growl", 64, {5.0f, 5.0f, 0.2f, 0.0f, 0.0f, 0.0f},
     "heavily folded twin formants: harsh, shredding top for dubstep"},  // 84 Shred
    {"growl", "morph", 32, {0.0f, 7.0f, 2.0f, 0.4f, 0.0f, 0.0f},
     "saw into its own smear: the beating of a reese captured in one wave"},  // 85 Reese Spectrum
    {"growl", "fold", 32, {0.0f, 1.0f, 14.0f, 0.0f, 2.0f, 0.0f},
     "sine clipped into a square: a sub that cuts through"},  // 86 Hard Sub
    {"metallic", "metal", 32, {3.0f, 12.0f, 2.0f, 40.0f, 2.0f, 0.0f},
     "12 scattered partials growing brighter: dark bronze bell"},  // 87 Bronze
    {"metallic", "metal", 32, {9.0f, 9.0f, 6.0f, 90.0f, 1.5f, 0.0f},
     "high, sparse chime partials"},  // 88 Chime
    {"metallic", "metal", 48, {17.0f, 30.0f, 2.0f, 60.0f, 3.0f, 0.0f},
     "dense low cluster: gong and tam-tam"},  // 89 Gong
    {"metallic", "metal", 48, {23.0f, 60.0f, 20.0f, 600.0f, 2.0f, 0.0f},
     "60 partials high in the series: cymbal wash when played high"},  // 90 Cymbal Wash
    {"metallic", "metal", 32, {31.0f, 7.0f, 3.0f, 30.0f, 1.0f, 0.0f},
     "few strong mid partials: anvil, pipe, struck steel"},  // 91 Anvil
    {"metallic", "metal", 32, {41.0f, 20.0f, 12.0f, 200.0f, 2.5f, 0.0f},
     "thin, rattling upper partials"},  // 92 Tin
    {"metallic", "metal", 32, {55.0f, 4.0f, 2.0f, 14.0f, 0.5f, 0.0f},
     "three or four pure partials beating slowly"},  // 93 Singing Bowl
    {"metallic", "metal", 48, {63.0f, 45.0f, 2.0f, 300.0f, 4.0f, 0.0f},
     "plate-like dense spectrum opening from the bottom"},  // 94 Steel Plate
    {"organ", "organ", 16, {0.0f, 4.0f, 0.0f, 0.0f, 0.0f, 0.0f},
     "single drawbar to all nine"},  // 95 Flute to Full
    {"organ", "organ", 16, {2.0f, 3.0f, 0.6f, 0.0f, 0.0f, 0.0f},
     "first three drawbars into the classic jazz registration with click"},  // 96 Jazz Organ
    {"organ", "organ", 16, {1.0f, 5.0f, 0.0f, 0.0f, 0.0f, 0.0f},
     "octave pair to a hollow, odd registration"},  // 97 Hollow Organ
    {"organ", "organ", 16, {6.0f, 4.0f, 0.3f, 0.0f, 0.0f, 0.0f},
     "gospel registration to full"},  // 98 Gospel Organ
    {"organ", "organ", 16, {4.0f, 7.0f, 0.0f, 0.0f, 0.0f, 0.0f},
     "full to a wide theatre registration"},  // 99 Theatre Organ
    {"noise", "band", 48, {3.0f, 30.0f, 4.0f, 2.0f, 0.0f, 0.0f},
     "narrow noise band rising through the low partials: wind, breath"},  // 100 Low Band
    {"noise", "band", 48, {40.0f, 400.0f, 40.0f, 8.0f, 0.0f, 0.0f},
     "noise band from the mids to the very top: hiss sweep"},  // 101 High Band
    {"noise", "band", 32, {150.0f, 300.0f, 120.0f, 4.0f, 0.2f, 0.0f},
     "wide band of scattered partials: steady pitched hiss"},  // 102 Wide Hiss
    {"noise", "band", 32, {2.0f, 10.0f, 6.0f, 6.0f, 0.5f, 0.0f},
     "scattered low partials: rumble and thunder"},  // 103 Rumble
    {"chiptune", "chip", 16, {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f},
     "pulse duty 50, 25, 12.5, 6.25 %: the four console pulse widths"},  // 104 Duty Steps
    {"chiptune", "chip", 16, {1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f},
     "16-step console triangle down to 4 steps"},  // 105 Stepped Triangle
    {"chiptune", "chip", 32, {2.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f},
     "pulse with octave pulses stacked on: fake chords from one channel"},  // 106 Octave Pulse
    {"chiptune", "chip", 16, {3.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f},
     "periodic shift-register patterns: tonal noise channel"},  // 107 Shift Register
}};

// Each row takes its name from the one list of table names, by position.
constexpr std::array<WavetableRecipe, kRecipeTableCount> build_recipes() {
  // The loop overwrites each of the 108 entries, so these empty starting values never reach the
  // caller.
  std::array<WavetableRecipe, kRecipeTableCount> out{};
  // The bound is the recipe count, not the length of the name list, which has 163 entries. The
  // highest name read is at 52 + 107 = 159, so the three user names at 160 to 162 are never given
  // to a recipe.
  for (std::size_t r = 0; r < kRecipeTableCount; ++r) {
    const RecipeRow& row = kRecipeRows[r];
    // Filled by position in WavetableRecipe's field order, where the description comes before the
    // kind, the reverse of the row's order. Name, category, description and kind are all string
    // views, so a wrong order here would compile and could send a description to the renderer as
    // the kind. Row 22 shows the join: it takes kWavetableNames[74], "Crushed Saw", then
    // "digital", its description, "crush", 32 frames and its six numbers. Only the views are
    // copied, not the text.
    out[r] = {kWavetableNames[kGeneratedTableCount + r], row.category, row.description, row.kind,
              row.frames, row.numbers};
  }
  return out;
}

}  // namespace

// Being constexpr, this makes the compiler run build_recipes, so an index past the end of either
// list is a compile error, and the array is ready before any start-up code runs, even for static
// initialisers in other files. A constexpr variable is normally private to its file; the extern
// declaration in the header, seen first, gives this one external linkage. Without that include,
// other files that use the array would fail to link.
constexpr std::array<WavetableRecipe, kRecipeTableCount> WAVETABLE_RECIPES = build_recipes();

// Covers all 163 tables, not just the recipes, so its index is a table index: table_names()[52 +
// r] equals WAVETABLE_RECIPES[r].name. The last three entries have no row in the array above. The
// span views constant data and stays valid for the whole run.
std::span<const std::string_view> table_names() { return wavetable_names(); }

}  // namespace brovane::zarv
