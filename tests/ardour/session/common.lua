-- What the session scripts share: the dummy engine, an export of the first second of the
-- master bus as 32-bit float WAV, and a plug-in's parameters by name.
AudioEngine:set_backend("None (Dummy)", "", "")
AudioEngine:set_sample_rate(48000)
AudioEngine:start(false)
assert(AudioEngine:running(), "the dummy back end does not run")

session_dir = os.getenv("BROVANE_ARDOUR_SESSION")
local out = os.getenv("BROVANE_ARDOUR_OUT")
compressor_class = "E39869A466BB585880290D58BAF79524"
tune_class = "A6992A49001D1E5A813BFBE2FF1F8858"

-- One export per process: Ardour 7.3 corrupts its heap now and then when one session
-- exports more than once.
function export(name)
  local exporter = Session:simple_export()
  assert(exporter:set_preset("0b0c8f52-6a55-4c77-8f3e-5f1f6d1c2a01"), "no export preset")
  exporter:set_folder(out)
  exporter:set_range(0, 48000)
  exporter:set_name(name)
  assert(exporter:run_export(), "export " .. name)
  print("exported", name)
end

function parameters(proc)
  local plugin = proc:to_plugininsert():plugin(0)
  local index = {}
  for i = 0, plugin:parameter_count() - 1 do index[plugin:parameter_label(i)] = i end
  local p = { index = index, count = plugin:parameter_count() }
  function p.set(name, v) assert(ARDOUR.LuaAPI.set_processor_param(proc, index[name], v), name) end
  function p.get(name) return ARDOUR.LuaAPI.get_processor_param(proc, index[name], true) end
  return p
end

-- Ends the run once its work is saved and printed, without Ardour's session teardown,
-- which in 7.3 crashes now and then after an export.
function finish(word)
  print(word)
  io.stdout:flush()
  os.exit(0, false)
end
