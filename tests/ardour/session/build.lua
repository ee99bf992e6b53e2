-- A fresh session whose master bus runs a tone through the compressor: one plain render,
-- then the project is set up for the other renders (makeup automation, a key bus feeding
-- the sidechain, sidechain settings) and saved.
dofile(os.getenv("BROVANE_ARDOUR_SCRIPTS") .. "/common.lua")
assert(create_session(session_dir, "check", 48000), "no session")

local master = Session:master_out()
local tone = ARDOUR.LuaAPI.new_plugin(Session, "Check Tone", ARDOUR.PluginType.Lua, "")
assert(not tone:isnil(), "no tone generator")
master:add_processor_by_index(tone, 0, nil, true)
local comp = ARDOUR.LuaAPI.new_plugin(Session, compressor_class, ARDOUR.PluginType.VST3, "")
assert(not comp:isnil(), "Ardour did not instantiate the class")
master:add_processor_by_index(comp, 1, nil, true)
local p = parameters(comp)
print("parameters", p.count)

export("plain")

-- Makeup automation, left off until a render plays it: 0 dB, then +6 dB from 0.5 s.
local al = ARDOUR.LuaAPI.plugin_automation(comp, p.index["Makeup"])
assert(not al:isnil(), "no makeup automation")
-- The editor's way in: plain adds merge the flat run into one ramp. The list keeps beat
-- time (1/1920 beat, 12.5 samples at 120 BPM): the step rises over 24 samples.
for _, point in ipairs({ { 0, 0 }, { 23976, 0 }, { 24000, 6 }, { 48000, 6 } }) do
  al:editor_add(Temporal.timepos_t(point[1]), point[2], false)
end

-- The key: a bus whose 100 Hz square reaches only the compressor's sidechain.
local key = Session:new_audio_route(2, 2, nil, 1, "key", ARDOUR.PresentationInfo.Flag.AudioBus,
                                    ARDOUR.PresentationInfo.max_order):front()
key:output():disconnect_all(nil)
local square = ARDOUR.LuaAPI.new_plugin(Session, "Check Key", ARDOUR.PluginType.Lua, "")
assert(not square:isnil(), "no key generator")
key:add_processor_by_index(square, 0, nil, true)
assert(master:add_sidechain(comp), "no sidechain")
local sidechain = comp:to_plugininsert():sidechain_input()
local send = ARDOUR.LuaAPI.new_send(Session, key, key:amp())
assert(not send:isnil(), "no send")
local send_out = send:to_send():output()
for i = 0, 1 do assert(send_out:nth(i):connect(sidechain:nth(i):name()) == 0, "key not connected") end

p.set("Threshold", -30) p.set("Ratio", 20) p.set("Knee", 0) p.set("Attack", 0.1) p.set("Release", 10)
p.set("External Sidechain", 1)
-- The values reach the instance with the next blocks, as from a host's controls.
ARDOUR.LuaAPI.usleep(300000)
assert(Session:save_state("", false, false, false, false, false) == 0, "not saved")
finish("built")
