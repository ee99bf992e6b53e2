-- Loads the compressor's VST3 class in a fresh session on Ardour's dummy back end and
-- prints what Ardour sees of it; the last line is "ardour-check: ok" only when all holds.
AudioEngine:set_backend("None (Dummy)", "", "")
AudioEngine:set_sample_rate(48000)
AudioEngine:start(false)
assert(AudioEngine:running(), "the dummy back end does not run")
local dir = os.getenv("ARDOUR_CHECK_SESSION")
local s = create_session(dir, "check", 48000)
assert(s, "no session")
local p = ARDOUR.LuaAPI.new_plugin(Session, "E39869A466BB585880290D58BAF79524", ARDOUR.PluginType.VST3, "")
assert(not p:isnil(), "Ardour did not instantiate the class")
local plugin = p:to_plugininsert():plugin(0)
print("name", plugin:name(), "parameters", plugin:parameter_count())
local names = {}
for i = 0, plugin:parameter_count() - 1 do names[#names + 1] = plugin:parameter_label(i) end
print(table.concat(names, ", "))
assert(plugin:parameter_count() == 11, "expected 11 parameters")
close_session()
print("ardour-check: ok")
