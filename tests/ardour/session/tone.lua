ardour {
  ["type"] = "dsp",
  name = "Check Tone",
  category = "Instrument",
  license = "MIT",
  author = "Brovane tests",
  description = [[A 1 kHz sine on both channels at the level given, from phase 0.]]
}

function dsp_ioconfig () return { { audio_in = 2, audio_out = 2 } } end

function dsp_params ()
  return { { ["type"] = "input", name = "Level", min = -90, max = 0, default = -12, unit = "dB" } }
end

local rate = 48000
local n = 0

function dsp_init (r) rate = r end

function dsp_run (ins, outs, n_samples)
  local amplitude = 10 ^ (CtrlPorts:array()[1] / 20)
  local a = {}
  for s = 1, n_samples do
    a[s] = amplitude * math.sin(2 * math.pi * 1000 * ((n + s - 1) % rate) / rate)
  end
  n = (n + n_samples) % rate
  for c = 1, #outs do outs[c]:set_table(a, n_samples) end
end
