// The vocoder's output for a fixed input under several settings, bit for bit. Any change
// of the output shows here; when it is meant, BROVANE_GOLDEN=1 prints the new tables.
#include <gtest/gtest.h>

#include "engine/devices/voice/vocoder/vocoder_processor.hpp"
#include "tests/devices/golden_render.hpp"
#include "tests/support/golden.hpp"

namespace brovane {
namespace {

golden::Stereo render(const golden::Case& c) {
  VocoderProcessor p;
  return device_test::render_golden(p, c);
}

const golden::Case kCases[] = {
    {"defaults", {}, false, {}},
    {"held chord, saw, 12 bands",
     {{"notes", 1.0}, {"wave", 0.0}, {"bands", 12.0}, {"tilt_db", -6.0}},
     false,
     {}},
    {"sidechain carrier, clarity 1",
     {{"carrier", 1.0}, {"clarity", 1.0}, {"width", 1.0}},
     true,
     {}},
    {"follow, pulse, formant up",
     {{"notes", 0.0}, {"wave", 2.0}, {"formant", 7.0}, {"snap", 0.0}, {"octave", -1.0}},
     false,
     {}},
    {"chord, square, consonants and breath, half mix",
     {{"notes", 1.0}, {"wave", 1.0}, {"consonants", 1.0}, {"noise", 0.5}, {"mix", 0.5},
      {"output_db", -6.0}},
     false,
     {}},
};

TEST(VocoderGolden, OutputMatchesTables) { golden::check("vocoder", kCases, render); }

}  // namespace
}  // namespace brovane
