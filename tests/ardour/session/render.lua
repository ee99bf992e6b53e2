-- The saved project opened again in a new process, changed for one render
-- ($BROVANE_ARDOUR_CASE) and exported; "saved" renders it as it was saved and prints the
-- compressor's values; "tune" renders the pitch correction instead.
dofile(os.getenv("BROVANE_ARDOUR_SCRIPTS") .. "/common.lua")
assert(load_session(session_dir, "check"), "the project did not open")
local case = os.getenv("BROVANE_ARDOUR_CASE")
local master = Session:master_out()
local tone, comp = nil, nil
local i = 0
while true do
  local proc = master:nth_plugin(i)
  if proc:isnil() then break end
  local id = proc:to_plugininsert():plugin(0):unique_id()
  if id == compressor_class then comp = proc elseif proc:display_name() == "Check Tone" then tone = proc end
  i = i + 1
end
assert(comp, "the compressor is gone")
assert(tone, "the tone generator is gone")
local p = parameters(comp)

if case == "saved" then
  for _, name in ipairs({ "Threshold", "Ratio", "Knee", "Attack", "Release", "Makeup", "External Sidechain" }) do
    print("value", name, (p.get(name)))
  end
elseif case == "automation" then
  -- A tone far below the threshold, keyed by itself: only the makeup moves it.
  ARDOUR.LuaAPI.set_processor_param(tone, 0, -40)
  p.set("External Sidechain", 0)
  local makeup = comp:to_automatable():automation_control(
    Evoral.Parameter(ARDOUR.AutomationType.PluginAutomation, 0, p.index["Makeup"]), false)
  assert(not makeup:isnil(), "no makeup control")
  makeup:set_automation_state(ARDOUR.AutoState.Play)
elseif case == "sidechain_unconnected" then
  local key = Session:route_by_name("key")
  assert(not key:isnil(), "no key bus")
  key:nth_send(0):to_send():output():disconnect_all(nil)
elseif case == "sidechain_off" then
  p.set("External Sidechain", 0)
elseif case == "tune" then
  -- The pitch correction in place of the tone and the compressor, fed a sung tone and the
  -- note it is to be steered to.
  assert(master:remove_processor(comp, nil, true) == 0, "the compressor stays")
  assert(master:remove_processor(tone, nil, true) == 0, "the tone stays")
  local sung = ARDOUR.LuaAPI.new_plugin(Session, "Check Sung", ARDOUR.PluginType.Lua, "")
  assert(not sung:isnil(), "no sung tone")
  master:add_processor_by_index(sung, 0, nil, true)
  local tuner = ARDOUR.LuaAPI.new_plugin(Session, tune_class, ARDOUR.PluginType.VST3, "")
  assert(not tuner:isnil(), "Ardour did not instantiate the pitch correction")
  assert(master:add_processor_by_index(tuner, 1, nil, true) == 0, "the pitch correction does not fit")
  local insert = tuner:to_plugininsert()
  print("notes in", insert:plugin(0):get_info().n_inputs:n_midi())
  parameters(tuner).set("Midi Target", 1)
  ARDOUR.LuaAPI.usleep(100000)
else
  error("no such case: " .. tostring(case))
end
export(case)
finish("rendered")
