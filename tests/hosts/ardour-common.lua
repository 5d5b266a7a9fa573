-- What both of ardour-check.sh's Lua scripts start with: the plug-in's LV2 URI, a new session
-- "zu" in ZU_SESSION_DIR on the check's JACK server, and a way to add stereo tracks to it.
-- Each script takes it with dofile (os.getenv ("ZU_HOSTS_DIR") .. "/ardour-common.lua").
zuLv2Uri = "https://velmora-audio.example/plugins/zu-delay"
sessionDir = os.getenv ("ZU_SESSION_DIR")

-- No automatic connections to the server's ports: the session needs none, and each is one more
-- request on Ardour's connection to the server from another of its threads.
ARDOUR.config ():set_auto_connect_standard_busses (false)
ARDOUR.config ():set_input_auto_connect (ARDOUR.AutoConnectOption.ManualConnect)
ARDOUR.config ():set_output_auto_connect (ARDOUR.AutoConnectOption.ManualConnect)
AudioEngine:set_backend ("JACK", "", "")
assert (create_session (sessionDir, "zu", 48000), "no session")

function newTrack (name)
  return Session:new_audio_track (2, 2, nil, 1, name, ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true):front ()
end
