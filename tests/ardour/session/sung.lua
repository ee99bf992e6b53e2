ardour {
  ["type"] = "dsp",
  name = "Check Sung",
  category = "Instrument",
  license = "MIT",
  author = "Brovane tests",
  description = [[A steady 447.69 Hz sine (A4 30 cents sharp) at -6 dBFS on both channels, and
MIDI note 71 (B4) held over the first half second of the rolling transport.]]
}

function dsp_ioconfig () return { { audio_in = 2, audio_out = 2, midi_in = 0, midi_out = 1 } } end

local rate = 48000
local n = 0
local held = false

function dsp_init (r) rate = r end

function dsp_run (ins, outs, n_samples)
  local step = 2 * math.pi * 447.69 / rate
  local a = {}
  for s = 1, n_samples do a[s] = 0.5 * math.sin(step * ((n + s - 1) % (100 * rate))) end
  n = (n + n_samples) % (100 * rate)
  for c = 1, #outs do outs[c]:set_table(a, n_samples) end

  -- The note follows the session's position: held while rolling before 0.5 s, released
  -- at the first block from there.
  local want = Session:transport_rolling() and Session:transport_sample() < rate / 2
  if want ~= held then
    midiout[1] = { time = 1, data = { want and 0x90 or 0x80, 71, want and 100 or 0 } }
    held = want
  end
end
