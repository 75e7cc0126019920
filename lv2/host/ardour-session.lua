-- Run by ardour7-lua from ardour-run.sh, with the JACK server and the sequencer already running:
--   ardour7-lua ardour-session.lua SESSION_DIR TYPE PLUGIN_ID SECONDS MIDI_SOURCE_PORT
-- Makes a new session with one MIDI track, puts the plugin (TYPE is Ardour's plugin type name, as
-- LV2 or VST3; PLUGIN_ID its URI or id) on it as its instrument, feeds the track from the
-- sequencer's port, watches the track's meter while the engine runs, saves the session, then
-- opens it again and looks for the plugin. Every finding is a line "ardour-run: ..."; a missing
-- step is "ardour-run: FAILED ..." and the exit status is 1.
local dir, type_name, id, seconds, source = arg[1], arg[2], arg[3], tonumber(arg[4]), arg[5]
local name = "vandra-check"

local function fail(text)
  print("ardour-run: FAILED " .. text)
  if Session then close_session() end
  os.exit(1)
end

local plugin_type = ARDOUR.PluginType[type_name]
if not dir or not plugin_type or not id or not seconds or not source then
  fail("usage: SESSION_DIR TYPE PLUGIN_ID SECONDS MIDI_SOURCE_PORT (TYPE as LV2 or VST3)")
end

AudioEngine:set_backend("JACK", "", "")
if AudioEngine:start(false) ~= 0 or not AudioEngine:running() then fail("the JACK engine did not start") end

local session = create_session(dir, name, 48000)
if not session then fail("no new session in " .. dir) end

-- The plugin by its id, as the plugin list of Ardour's mixer finds it.
local listed = false
for info in ARDOUR.LuaAPI.list_plugins():iter() do
  if info.unique_id == id and info.type == plugin_type then
    listed = true
    print("ardour-run: Ardour lists " .. type_name .. " plugin \"" .. info.name .. "\" (" .. id .. ")")
  end
end
if not listed then fail("Ardour does not list the " .. type_name .. " plugin " .. id) end

local tracks = session:new_midi_track(ARDOUR.ChanCount(ARDOUR.DataType("midi"), 1),
  ARDOUR.ChanCount(ARDOUR.DataType("audio"), 2), true, ARDOUR.PluginInfo(), nil, nil, 1, "Drums",
  ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true, false)
if tracks:size() ~= 1 then fail("no MIDI track") end
local track = tracks:front()

local processor = ARDOUR.LuaAPI.new_plugin(session, id, plugin_type, "")
if processor:isnil() then fail("Ardour cannot load the plugin " .. id) end
if track:add_processor_by_index(processor, 0, nil, true) ~= 0 then fail("the plugin does not go onto the track") end
local insert = processor:to_insert()
local plugin = insert:plugin(0)
print(string.format("ardour-run: loaded \"%s\" on MIDI track \"%s\": %d parameters, %d MIDI in, %d of its %d audio outputs on the track, active: %s",
  plugin:name(), track:name(), plugin:parameter_count(), insert:input_streams():n_midi(),
  insert:output_streams():n_audio(), insert:natural_output_streams():n_audio(), tostring(processor:active())))
if not processor:active() then fail("the plugin is not active") end

-- Notes from the sequencer into the track, and the track listening to its input.
if track:input():midi(0):connect(source) ~= 0 then fail("cannot connect " .. source .. " to the track") end
track:monitoring_control():set_value(ARDOUR.MonitorChoice.MonitorInput, PBD.GroupControlDisposition.NoGroup)

-- The meter after the plugin: its first channel is the track's MIDI, then left and right.
local meter = track:peak_meter()
local loudest = -math.huge
for _ = 1, seconds * 20 do
  ARDOUR.LuaAPI.usleep(50000)
  for channel = 1, 2 do loudest = math.max(loudest, meter:meter_level(channel, ARDOUR.MeterType.MeterPeak)) end
end
print(string.format("ardour-run: the engine ran %d s at %d Hz with notes coming in: the track's loudest peak %.1f dBFS",
  seconds, session:nominal_sample_rate(), loudest))
if loudest < -40 then fail("the track is silent") end

session:save_state("", false, false, false, false, false)
-- The session's objects go before the session: Lua's references would outlive it otherwise.
session, tracks, track, processor, insert, plugin, meter = nil, nil, nil, nil, nil, nil, nil
collectgarbage()
close_session()

-- The saved session, opened again: the plugin comes back on its track.
local again = load_session(dir, name)
if not again then fail("the saved session does not open") end
local found = false
for route in again:get_routes():iter() do
  local i = 0
  while not route:nth_plugin(i):isnil() do
    local back = route:nth_plugin(i):to_insert():plugin(0)
    if back:get_info().unique_id == id then found = true end
    i = i + 1
  end
end
print("ardour-run: the saved session opened again with the plugin on its track: " .. (found and "yes" or "no"))
again = nil
collectgarbage()
close_session()
if not found then fail("the plugin is missing from the saved session") end
