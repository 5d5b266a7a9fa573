-- For ardour7-lua (ardour-check.sh runs it): loads a factory preset into ZU Delay's LV2 and VST3
-- builds, each on a track of its own, the way Ardour's preset menu does, and bounces a burst of
-- noise through each; then loads it again into a bypassed instance of each. Prints what the check compares, a line each, fields apart by tabs:
--   preset   format, label          every preset Ardour lists
--   stage    what starts now        (the last one says where Ardour hung, if it does)
--   tempo    quarter notes a minute the tempo Ardour plays the bounce at
--   bounce   format, "in" or "out", left file, right file
--            what reached the plug-in, and what came out of it
--   bypass   format, before, after   Ardour's bypass of an instance on a track of its own ("on"
--                                    or "off"), before and after the preset loads there
local presetName = os.getenv ("ZU_PRESET")

-- Each line at once: a hang must leave everything before it in the file.
local function say (...)
  io.write (string.format (...), "\n")
  io.flush ()
end

dofile (os.getenv ("ZU_HOSTS_DIR") .. "/ardour-common.lua")

-- The input: a quarter of a second of Ardour's own white noise on each channel (its generator
-- starts from a fixed seed), bounced into a region. What reaches the plug-in is bounced too, so the
-- check need not know how Ardour plays a region (its fades, say).
local rate = Session:nominal_sample_rate ()
say ("stage\tmaking the noise to play")
local source = newTrack ("Noise")
local noise = ARDOUR.LuaAPI.new_luaproc (Session, "ACE Noise")
assert (not noise:isnil (), "Ardour has no ACE Noise")
source:add_processor_by_index (noise, 0, nil, true)
local burst = source:to_track ():bounce_range (0, rate // 4, ARDOUR.InterThreadInfo (), noise, true, "noise")
assert (not burst:isnil (), "the noise was not bounced")

local tempo = Temporal.TempoMap.read ():tempo_at (Temporal.timepos_t (0))
say ("tempo\t%.17g", tempo:quarter_notes_per_minute ())

local function render (format, id, kind)
  local route = newTrack (format)
  say ("stage\tinserting the %s build", format)
  local proc = ARDOUR.LuaAPI.new_plugin (Session, id, kind, "")
  assert (not proc:isnil (), "Ardour cannot insert the " .. format .. " build")
  route:add_processor_by_index (proc, 0, nil, true)
  local plug = proc:to_insert ():plugin (0)
  for pr in plug:get_info ():get_presets (false):iter () do
    say ("preset\t%s\t%s", format, pr.label)
  end
  local preset = plug:preset_by_label (presetName)
  assert (preset, "Ardour finds no preset \"" .. presetName .. "\" for the " .. format .. " build")
  say ("stage\tloading the preset \"%s\" into the %s build", presetName, format)
  assert (plug:load_preset (preset), "Ardour could not load \"" .. presetName .. "\" into the " .. format .. " build")

  -- Half a second of silence before the noise: the controls glide to the preset's values for at
  -- most 150 ms, and the noise must meet them where they end, as the renderer's do. Then three
  -- seconds in all, for the repeats.
  local track = route:to_track ()
  track:playlist ():add_region (ARDOUR.RegionFactory.clone_region (burst, false, false),
                                Temporal.timepos_t (rate // 2), 1, false, 0, 0, false)
  local function files (region)
    return region:source (0):to_filesource ():path (), region:source (1):to_filesource ():path ()
  end
  -- A bounce runs the track offline, from its playlist up to the plug-in (in) or through it (out),
  -- in blocks of 8192 samples, and writes 32-bit float WAV files, one per channel.
  for _, stage in ipairs ({ { "in", false }, { "out", true } }) do
    say ("stage\tbouncing the %s build's track (%s)", format, stage[1])
    local region = track:bounce_range (0, 3 * rate, ARDOUR.InterThreadInfo (), proc, stage[2], format .. "-" .. stage[1])
    assert (not region:isnil (), "the " .. format .. " track was not bounced")
    say ("bounce\t%s\t%s\t%s\t%s", format, stage[1], files (region))
  end
end

-- Ardour's own bypass switch is the plug-in's bypass (the LV2 build's enabled port, the VST3
-- build's bypass parameter). Turned on in an instance of its own, it must stay on when the preset
-- is chosen from Ardour's menu: a preset is a sound, and the bypass is the player's.
local function loadBypassed (format, id, kind)
  local route = newTrack (format .. " bypassed")
  say ("stage	inserting the %s build to bypass", format)
  local proc = ARDOUR.LuaAPI.new_plugin (Session, id, kind, "")
  assert (not proc:isnil (), "Ardour cannot insert the " .. format .. " build")
  route:add_processor_by_index (proc, 0, nil, true)
  local insert = proc:to_insert ()
  local plug = insert:plugin (0)
  insert:enable (false)
  -- A few periods for the switch to reach the plug-in, as a click would have long before a preset.
  ARDOUR.LuaAPI.usleep (300000)
  local before = insert:enabled () and "off" or "on"
  say ("stage	loading the preset \"%s\" into the bypassed %s build", presetName, format)
  assert (plug:load_preset (plug:preset_by_label (presetName)),
          "Ardour could not load \"" .. presetName .. "\" into the bypassed " .. format .. " build")
  ARDOUR.LuaAPI.usleep (300000)
  say ("bypass\t%s\t%s\t%s", format, before, insert:enabled () and "off" or "on")
end

render ("LV2", zuLv2Uri, ARDOUR.PluginType.LV2)
loadBypassed ("LV2", zuLv2Uri, ARDOUR.PluginType.LV2)

local vst3
for info in ARDOUR.LuaAPI.list_plugins ():iter () do
  if info.name == "ZU Delay" and info.type == ARDOUR.PluginType.VST3 then vst3 = info.unique_id end
end
assert (vst3, "Ardour does not know the VST3 build")
render ("VST3", vst3, ARDOUR.PluginType.VST3)
loadBypassed ("VST3", vst3, ARDOUR.PluginType.VST3)
say ("stage\tclosing the session")
close_session ()
