ardour {
  ["type"] = "dsp",
  name = "Check Key",
  category = "Instrument",
  license = "MIT",
  author = "Brovane tests",
  description = [[A 100 Hz square at 0 dBFS on both channels.]]
}

function dsp_ioconfig () return { { audio_in = 2, audio_out = 2 } } end

local rate = 48000
local n = 0

function dsp_init (r) rate = r end

function dsp_run (ins, outs, n_samples)
  local period = rate / 100
  local a = {}
  for s = 1, n_samples do a[s] = ((n + s - 1) % period) < period / 2 and 1 or -1 end
  n = (n + n_samples) % rate
  for c = 1, #outs do outs[c]:set_table(a, n_samples) end
end
