#pragma once
// The pitch correction's control law, run by the shifter once per output period: picks
// the target note (the nearest allowed pitch class, or the held MIDI notes), keeps or
// flattens the singer's vibrato, moves the shift toward the target at the retune speed
// and adds transpose and an added vibrato.
#include <array>
#include <cstdint>

#include "engine/devices/voice/key_scale.hpp"
#include "engine/devices/voice/shifter/pitch_shifter.hpp"
#include "engine/devices/voice/tune/held_notes.hpp"

namespace brovane {

struct CorrectionSettings {
  NoteMask note_mask{NoteState::On, NoteState::Off, NoteState::On, NoteState::Off,
                     NoteState::On, NoteState::On,  NoteState::Off, NoteState::On,
                     NoteState::Off, NoteState::On, NoteState::Off, NoteState::On};
  float speed_ms = 20.0f;
  float humanize = 0.3f;
  float vibrato_keep = 1.0f;
  float vib_depth = 0.0f;  // cents
  float vib_rate_hz = 5.5f;
  float vib_delay_ms = 350.0f;
  float amount = 1.0f;
  float tolerance = 0.0f;    // semitones
  float transpose = 0.0f;    // semitones
  float grid_offset = 0.0f;  // semitones
  float formant_ratio = 1.0f;
  float range_low = 24.0f;
  float range_high = 108.0f;
  bool formant_follow = false;
  bool midi_target = false;
};

class CorrectionLaw final : public ShiftController {
 public:
  CorrectionSettings settings;
  const HeldNotes* held = nullptr;

  // Control state.
  bool has_target = false;
  std::int32_t target = 0;  // a whole note on the tuning grid
  float shift = 0.0f;       // semitones
  float note_time = 0.0f;   // seconds
  float slow_pitch = 0.0f;
  float trend = 0.0f;
  float vibrato_part = 0.0f;
  float vib_phase = 0.0f;  // cycles
  std::array<float, 3> pitch_history{};
  float sung = 0.0f;          // MIDI pitch
  float target_pitch = 0.0f;  // MIDI pitch, 0 when left as sung
  float total_shift = 0.0f;   // semitones
  bool within_tolerance = false;

  // Everything but the settings back to a new law's state.
  void clear();

  void restart() override;
  ShiftAnswer correct(float sung_pitch, float dt) override;
};

}  // namespace brovane
