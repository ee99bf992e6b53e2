#pragma once
// Glorn's tape delay (two read heads, wow, a darkening saturating loop) and spring
// (six all-pass diffusers into a cross-coupled two-line tank), between the voice's
// decimator and its output level.
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace brovane {

struct TapeDelay {
  std::vector<float> buffer;
  std::size_t write = 0;
  double wow_phase = 0.0;
  float rate = 0.0f;
  float delay_smooth = 0.0f;  // samples; 0 until first set
  float lp = 0.0f, hp = 0.0f;
};

struct SpringReverb {
  std::array<std::vector<float>, 6> allpass;
  std::array<std::size_t, 6> index{};
  std::vector<float> tank_a, tank_b;
  std::size_t ia = 0, ib = 0;
  float lp_a = 0.0f, lp_b = 0.0f;
  float rate = 0.0f;
};

// What the renderer fixes once per block.
struct GlornFxBlock {
  float delay_seconds = 0.25f;
  float tone_coef = 0.0f;   // exp(-2 pi tone / rate)
  float damp = 0.5f;        // spring low-pass
  float decay = 0.76f;      // spring tank gain
  bool delay_active = false;
  bool spring_active = false;
};

// Per-frame smoothed amounts.
struct GlornFxFrame {
  float delay_mix, delay_feedback, spring_mix;
};

void build_tape_delay(TapeDelay& d, float rate);
void glorn_build_delay_lines(SpringReverb& s, float rate);
void glorn_clear_fx(TapeDelay& d, SpringReverb& s);

// The block's delay time (tempo in BPM, finite and positive), tone and spring settings;
// `delay_mix_state` and `spring_mix_state` are the smoothed mixes at the block's start.
GlornFxBlock glorn_fx_block(const float* values, float tempo, float rate, float delay_mix_state,
                            float spring_mix_state);

// The delay alone over n frames (its buffer built): left and right from m, frame i with
// the amounts f[i]; and for one frame.
void tape_delay_run(TapeDelay& d, const GlornFxBlock& b, const GlornFxFrame* f, const float* m, std::size_t n,
                    float* left, float* right);
void tape_delay_frame(TapeDelay& d, const GlornFxBlock& b, const GlornFxFrame& f, float m, float& left,
                      float& right);

// The wow of n frames from their phases in [0, 1]: float(sin(2 pi phase)), the sine in
// double precision within an ulp or two of the library's (four double lanes at a time, or
// the plain loop).
void tape_wow_run(const double* phase, std::size_t n, float* out);
void tape_wow_run_scalar(const double* phase, std::size_t n, float* out);

// One all-pass diffuser over n samples x (in place) from its line at position `at`, with no
// wrap inside the run: old = line[k]; v = x + 0.62 old; line[k] = v; x = old - 0.62 v
// (eight lanes at a time, or the plain loop).
void spring_allpass_run(float* line, float* x, std::size_t n);
void spring_allpass_run_scalar(float* line, float* x, std::size_t n);

// The effects over n frames: the delay (when active) turns m into left and right, the
// spring adds to both; and for one frame.
void glorn_fx_run(TapeDelay& d, SpringReverb& s, const GlornFxBlock& b, const GlornFxFrame* f, const float* m,
                  std::size_t n, float* left, float* right);
void glorn_fx_frame(TapeDelay& d, SpringReverb& s, const GlornFxBlock& b, const GlornFxFrame& f, float m,
                    float& left, float& right);

}  // namespace brovane
