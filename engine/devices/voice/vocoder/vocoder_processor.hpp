#pragma once
// The registry's vocoder: the processor slots around one Vocoder record. MIDI reaches it
// through the process context; process_notes copies it through.
#include "engine/devices/record_processor.hpp"
#include "engine/devices/voice/vocoder/vocoder.hpp"

namespace brovane {

struct VocoderDevice {
  using Record = Vocoder;
  static void prepare(Vocoder& v, float rate) { vocoder_set_sample_rate(v, rate); }
  static void set_params(Vocoder& v, const ParamMap& params) { vocoder_set_params(v, params); }
  static void process(Vocoder& v, std::span<float> l, std::span<float> r, const ProcessContext& c) {
    vocoder_process(v, l, r, c);
  }
  static void reset(Vocoder& v) { vocoder_reset(v); }
};

using VocoderProcessor = RecordProcessor<VocoderDevice>;

}  // namespace brovane
