#pragma once
// A modelled drum hit for showing what the shaper's two amounts do: a 4 ms rise into a
// two-stage decay, the attack amount over its first 30 ms and the sustain amount from
// 30 ms (full at 80 ms). Pure functions of the time in seconds and the amounts in dB.
namespace brovane {

// Where the attack weight ends: the boundary of the two regions (30 ms).
inline constexpr float kTransientHitAttackEnd = 0.03f;

// (1 - e^(-t / 4 ms)) (0.62 e^(-t / 18 ms) + 0.38 e^(-t / 160 ms)).
float transient_hit_envelope(float t);
// 10^((wa(t) attack + ws(t) sustain) / 20), with wa = 1 - t / 30 ms and
// ws = (t - 30 ms) / 50 ms, each held to 0 .. 1.
float transient_hit_gain(float t, float attack_db, float sustain_db);
// The scale that keeps a boosted attack inside the plot: max(10^(max(attack, 0) / 20), 1)
// x 0.8 x 1.12.
float transient_hit_normaliser(float attack_db);

}  // namespace brovane
