#pragma once
// The cubic smoothstep x^2 (3 - 2x) of the voice devices' fades and windows.
namespace brovane {

inline float smoothstep(float x) { return x * x * (3.0f - 2.0f * x); }

}  // namespace brovane
