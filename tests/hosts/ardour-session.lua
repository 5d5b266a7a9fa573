-- For ardour7-lua (ardour-check.sh runs it): builds a session with ZU Delay on a track, reads
-- its controls, sets some, automates one and plays it, saves, reopens and reads them again.
-- Prints a line per control and stage: stage, name, value, minimum, maximum, choice names.

local function controls (proc)
  local plug = proc:to_insert ():plugin (0)
  local list = {}
  local n = 0
  for j = 0, plug:parameter_count () - 1 do
    if plug:parameter_is_control (j) and plug:parameter_is_input (j) then
      local descriptor = ARDOUR.ParameterDescriptor () -- kept alive while its choices are read
      local _, pd = plug:get_parameter_descriptor (j, descriptor)
      -- The choice names in the order of their values, without the spaces some end in.
      local byValue = {}
      for label, value in pairs (ARDOUR.LuaAPI.desc_scale_points (pd[2])) do
        byValue[#byValue + 1] = { value = value, label = label:gsub ("%s+$", "") }
      end
      table.sort (byValue, function (a, b) return a.value < b.value end)
      local points = {}
      for _, p in ipairs (byValue) do points[#points + 1] = p.label end
      list[#list + 1] = { n = n, port = j, label = plug:parameter_label (j),
                          value = ARDOUR.LuaAPI.get_processor_param (proc, n, true),
                          lower = pd[2].lower, upper = pd[2].upper, points = table.concat (points, "|") }
      n = n + 1
    end
  end
  return list
end

local function show (stage, proc)
  for _, c in ipairs (controls (proc)) do
    io.write (string.format ("%s\t%s\t%g\t%g\t%g\t%s\n", stage, c.label, c.value, c.lower, c.upper, c.points))
  end
end

local function echoPlugin ()
  local route = Session:route_by_name ("Echo")
  return route:nth_plugin (0)
end

dofile (os.getenv ("ZU_HOSTS_DIR") .. "/ardour-common.lua")
local track = newTrack ("Echo")
local proc = ARDOUR.LuaAPI.new_plugin (Session, zuLv2Uri, ARDOUR.PluginType.LV2, "")
assert (not proc:isnil (), "no plug-in")
track:add_processor_by_index (proc, 0, nil, true)
show ("inserted", proc)

-- Values a user sets in the generic controls: time mode Free, 480 ms, Wide, 70 % mix.
for n, v in pairs ({ [0] = 0, [1] = 480, [7] = 70, [8] = 2 }) do
  assert (ARDOUR.LuaAPI.set_processor_param (proc, n, v), "cannot set control " .. n)
end
-- Feedback automated from 10 % to 90 % over ten seconds, played back: long enough that a stop
-- requested late on a busy machine still lands inside the ramp.
local al, cl, pd = ARDOUR.LuaAPI.plugin_automation (proc, 3)
assert (not al:isnil (), "feedback cannot be automated")
cl:add (Temporal.timepos_t (0), 10, false, true)
cl:add (Temporal.timepos_t (480000), 90, false, true)
local ac = proc:to_automatable ():automation_control (Evoral.Parameter (ARDOUR.AutomationType.PluginAutomation, 0, 8), false)
ac:set_automation_state (ARDOUR.AutoState.Play)
print (string.format ("automation\tFeedback\t%d points", cl:size ()))

-- Waits until `ready` says yes, looking every 10 ms for at most `seconds` (a busy machine can
-- start the transport late or miss periods); says whether it did.
local function waitUntil (ready, seconds)
  for _ = 1, seconds * 100 do
    if ready () then return true end
    ARDOUR.LuaAPI.usleep (10000)
  end
  return ready ()
end

local function feedback () return ARDOUR.LuaAPI.get_processor_param (proc, 3, true) end
local function rolling () return Session:transport_rolling () end

-- Rolls from the start. A request that comes while the session is still settling after the
-- insertion can be dropped, so it is made again each second until the transport rolls.
Session:request_locate (0, false, ARDOUR.LocateTransportDisposition.MustStop, ARDOUR.TransportRequestSource.TRS_UI)
waitUntil (function () return not rolling () and Session:transport_sample () == 0 end, 5)
local before = feedback ()
local rolled = false
for _ = 1, 20 do
  -- An engine the server has dropped never rolls: the check then starts again on a new server.
  if not AudioEngine:running () then break end
  Session:request_roll (ARDOUR.TransportRequestSource.TRS_UI)
  rolled = waitUntil (rolling, 1)
  if rolled then break end
end
-- Plays until the transport has passed 0.1 s and the automation has moved feedback off the value
-- it had before and into its ramp; then stops and waits until the transport has stopped.
local moved = rolled and waitUntil (function ()
  local value = feedback ()
  return Session:transport_sample () > 4800 and value ~= before and value > 10 and value < 90
end, 20)
Session:request_stop (false, false, ARDOUR.TransportRequestSource.TRS_UI)
local stopped = waitUntil (function () return not rolling () end, 20)
print (string.format ("played\tFeedback\t%g\t%s\t%s, %s at sample %d", feedback (),
                      moved and "moved" or "did not move", rolled and "rolled" or "never rolled",
                      stopped and "stopped" or "still rolling", Session:transport_sample ()))
ac:set_automation_state (ARDOUR.AutoState.Off)
ARDOUR.LuaAPI.set_processor_param (proc, 3, 35)
show ("set", proc)

Session:save_state ("", false, false, false, false, false)
close_session ()

assert (load_session (sessionDir, "zu"), "cannot reopen")
show ("reopened", echoPlugin ())
local _, cl2 = ARDOUR.LuaAPI.plugin_automation (echoPlugin (), 3)
print (string.format ("reopened-automation\tFeedback\t%d points", cl2:size ()))
close_session ()
