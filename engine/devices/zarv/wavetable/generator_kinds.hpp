/*
 * Declares two families of wave generators that share one calling idea: t picks a position along a
 * table, and the call produces the single cycle found there. The spectral family describes the
 * cycle by harmonics and accumulates into complex bins, so the caller must hand over bins that
 * already hold a defined value, zero for a wave on its own. The time-domain family overwrites its
 * sample buffer and takes a RecipePath, which it hands to the vector fill loop. The formulas are
 * written for t from 0 to 1; few of them clamp it.
 */
#pragma once
// The generators of the generated tables (their rows are in wavetable_generators.cpp).
#include <complex>
#include <cstddef>

#include "engine/devices/zarv/wavetable/recipe_render.hpp"

namespace brovane::zarv::generators {

// Spectral: add into bins [1, count).
void basic_shapes(float t, std::complex<float>* bins, std::size_t count);
void saw(float t, std::complex<float>* bins, std::size_t count);
void square_pwm(float t, std::complex<float>* bins, std::size_t count);
// At t = 0 the overtones are negligible rather than exactly zero, since harmonic 2 still gets
// exp(-45) / 2.
void sine_to_saw(float t, std::complex<float>* bins, std::size_t count);
void saw_to_square(float t, std::complex<float>* bins, std::size_t count);
void double_saw(float t, std::complex<float>* bins, std::size_t count);
void acid_blend(float t, std::complex<float>* bins, std::size_t count);
void brass(float t, std::complex<float>* bins, std::size_t count);
void strings(float t, std::complex<float>* bins, std::size_t count);
void harmonic_sweep(float t, std::complex<float>* bins, std::size_t count);
void resonant_sweep(float t, std::complex<float>* bins, std::size_t count);
void odd_build(float t, std::complex<float>* bins, std::size_t count);
void even_build(float t, std::complex<float>* bins, std::size_t count);
// Touches only the bins 1, 2, 4 and so on up to 64, so with 64 bins or fewer the last octave is
// dropped.
void octaves(float t, std::complex<float>* bins, std::size_t count);
void fifths_stack(float t, std::complex<float>* bins, std::size_t count);
void spectral_comb(float t, std::complex<float>* bins, std::size_t count);
void harmonic_build(float t, std::complex<float>* bins, std::size_t count);
void bright_tilt(float t, std::complex<float>* bins, std::size_t count);
void soft_pad(float t, std::complex<float>* bins, std::size_t count);
void vowels(float t, std::complex<float>* bins, std::size_t count);
void formant_sweep(float t, std::complex<float>* bins, std::size_t count);
void choir(float t, std::complex<float>* bins, std::size_t count);
void throat(float t, std::complex<float>* bins, std::size_t count);
void talk(float t, std::complex<float>* bins, std::size_t count);
void whisper(float t, std::complex<float>* bins, std::size_t count);
void drawbar_organ(float t, std::complex<float>* bins, std::size_t count);
void pipe_organ(float t, std::complex<float>* bins, std::size_t count);
void bell_partials(float t, std::complex<float>* bins, std::size_t count);
void glass(float t, std::complex<float>* bins, std::size_t count);
void tine(float t, std::complex<float>* bins, std::size_t count);
void mallet(float t, std::complex<float>* bins, std::size_t count);
// The random phases are seeded by the harmonic number alone, so they stay put while t changes the
// tilt. The same seeds serve whisper.
void spectral_noise(float t, std::complex<float>* bins, std::size_t count);
void metal_clusters(float t, std::complex<float>* bins, std::size_t count);

// Time domain: write samples [0, count) with one cycle.
void triangle_fold(float t, float* samples, std::size_t count, RecipePath path);
void saw_sync_sweep(float t, float* samples, std::size_t count, RecipePath path);
// The reset ratio runs through fractions between whole numbers, so the wave is faded out before
// the cycle ends.
void square_sync_sweep(float t, float* samples, std::size_t count, RecipePath path);
void sine_sync_sweep(float t, float* samples, std::size_t count, RecipePath path);
void rounded_analog(float t, float* samples, std::size_t count, RecipePath path);
void bit_crush(float t, float* samples, std::size_t count, RecipePath path);
void stairs(float t, float* samples, std::size_t count, RecipePath path);
void digital_grit(float t, float* samples, std::size_t count, RecipePath path);
void shaper(float t, float* samples, std::size_t count, RecipePath path);
void wavefolder(float t, float* samples, std::size_t count, RecipePath path);
void rectified(float t, float* samples, std::size_t count, RecipePath path);
void fm_1_1(float t, float* samples, std::size_t count, RecipePath path);
void fm_2_1(float t, float* samples, std::size_t count, RecipePath path);
void fm_3_1(float t, float* samples, std::size_t count, RecipePath path);
void fm_1_2(float t, float* samples, std::size_t count, RecipePath path);
void fm_bell(float t, float* samples, std::size_t count, RecipePath path);
// Takes path only to match the family's signature: each sample depends on the two before it, so
// the work is scalar on either path.
void fm_feedback(float t, float* samples, std::size_t count, RecipePath path);
void fm_keys(float t, float* samples, std::size_t count, RecipePath path);
void fm_growl(float t, float* samples, std::size_t count, RecipePath path);

}  // namespace brovane::zarv::generators
