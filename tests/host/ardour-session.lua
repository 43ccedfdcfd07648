-- One step of the Ardour check (ardour-check.sh), run by Ardour's headless Lua session tool
-- (ardour7-lua) on its dummy audio back end. The step and its settings come from the environment:
--   ORB_STEP     latency | save | reload | render | measure
--   ORB_SESSION  the session folder (its last path element is the session's name)
--   ORB_RATE     the session's sample rate (latency, save, render)
--   ORB_LATENCY  the latency the plug-in must report (latency)
--   ORB_BYPASS   "1" to switch the plug-in's own Bypass on (render)
--   ORB_INPUTS   the track's input channels: 2 (default, a stereo track) or 1 (a mono track)
--   ORB_WAV      the stereo 32-bit float WAV file Ardour exported (measure), checked after the
--                plug-in's start (ORB_SKIP seconds): every sample finite, no clipping, signal
--                present, and the side signal (L - R) / 2 against the mid signal (L + R) / 2 above
--                ORB_MIN_SIDE or below ORB_MAX_SIDE (in dB)
-- A failed check prints a line starting "FAIL:" and ends the tool with exit code 1.

local PLUGIN = "vq Orbisan Light"

local function fail(message)
    print("FAIL: " .. message)
    os.exit(1)
end

local function check(condition, message)
    if not condition then fail(message) end
end

local step = os.getenv("ORB_STEP") or ""

-- Measuring needs no session.
if step == "measure" then
    local path = os.getenv("ORB_WAV") or fail("ORB_WAV is not set")
    local file = io.open(path, "rb") or fail("no file " .. path)
    local bytes = file:read("a")
    file:close()

    check(bytes:sub(1, 4) == "RIFF" and bytes:sub(9, 12) == "WAVE", path .. " is not a WAV file")

    -- Walk the chunks for "fmt " and "data".
    local pos, format, channels, rate, bits, data, dataSize = 13
    while pos + 8 <= #bytes do
        local id, size = bytes:sub(pos, pos + 3), string.unpack("<I4", bytes, pos + 4)
        if id == "fmt " then
            format, channels, rate = string.unpack("<I2I2I4", bytes, pos + 8)
            bits = string.unpack("<I2", bytes, pos + 22)
        elseif id == "data" then
            data, dataSize = pos + 8, size
        end
        pos = pos + 8 + size + (size % 2)
    end
    check(format == 3 and bits == 32 and channels == 2, "the export is not stereo 32-bit float")
    check(data, "the export has no audio")

    local frames = dataSize // 8
    local first = math.floor(tonumber(os.getenv("ORB_SKIP") or "0") * rate)
    check(frames > first + rate // 2, "the export is too short: " .. frames .. " frames")

    local mid2, side2, peak = 0.0, 0.0, 0.0
    for i = first, frames - 1 do
        local l, r = string.unpack("<ff", bytes, data + 8 * i)
        check(l == l and r == r and math.abs(l) < math.huge and math.abs(r) < math.huge,
              "sample " .. i .. " is not finite")
        peak = math.max(peak, math.abs(l), math.abs(r))
        mid2 = mid2 + (l + r) * (l + r) / 4
        side2 = side2 + (l - r) * (l - r) / 4
    end
    local n = frames - first
    local midDb = 10 * math.log(mid2 / n + 1e-30, 10)
    local sideDb = 10 * math.log(side2 / n + 1e-30, 10) - midDb
    print(string.format("%s: %d frames at %d Hz, peak %.3f, mid %.1f dBFS, side %.1f dB against mid",
                        path:match("[^/]+$"), frames, rate, peak, midDb, sideDb))
    check(peak < 1.0, "the output clips")
    check(midDb > -60, "the output is silent")
    local minSide, maxSide = tonumber(os.getenv("ORB_MIN_SIDE")), tonumber(os.getenv("ORB_MAX_SIDE"))
    check(not minSide or sideDb > minSide, string.format("side %.1f dB against mid: not widened", sideDb))
    check(not maxSide or sideDb < maxSide, string.format("side %.1f dB against mid: bypass does not give the dry signal", sideDb))
    os.exit(0)
end

local dir = os.getenv("ORB_SESSION") or fail("ORB_SESSION is not set")
local name = dir:match("([^/]+)/*$")
local rate = tonumber(os.getenv("ORB_RATE") or "48000")
local inputs = tonumber(os.getenv("ORB_INPUTS") or "2")

AudioEngine:set_backend("None (Dummy)", "", "")

local function new_session()
    check(create_session(dir, name, rate), "Ardour could not create a session at " .. rate .. " Hz")
    check(Session:nominal_sample_rate() == rate, "the session runs at " .. Session:nominal_sample_rate() .. " Hz")
    local tracks = Session:new_audio_track(inputs, 2, nil, 1, "Widened", ARDOUR.PresentationInfo.max_order,
                                           ARDOUR.TrackMode.Normal, true)
    check(tracks:size() == 1, "Ardour could not add a track with " .. inputs .. " inputs")
    return tracks:front()
end

local function insert_plugin(track, index)
    local plugin = ARDOUR.LuaAPI.new_plugin(Session, PLUGIN, ARDOUR.PluginType.VST3, "")
    check(not plugin:isnil(), "Ardour did not load \"" .. PLUGIN .. "\"")
    check(track:add_processor_by_index(plugin, index, nil, true) == 0, "Ardour could not insert the plug-in")
    return plugin
end

local function param(plugin, index)
    return (ARDOUR.LuaAPI.get_processor_param(plugin, index, true))
end

-- Parameter values as Ardour shows them: Mix and Delay in percent, the two switches 0 or 1.
local SAVED = { 25.0, 80.0, 1.0, 0.0 }

if step == "latency" then
    local track = new_session()
    local plugin = insert_plugin(track, 0)
    local want = tonumber(os.getenv("ORB_LATENCY"))
    local got = plugin:to_insert():signal_latency()
    print(string.format("%d Hz: latency %d samples", rate, got))
    check(got == want, string.format("the plug-in reports %d samples of latency at %d Hz, not %d", got, rate, want))
    close_session()

elseif step == "save" then
    local track = new_session()
    local plugin = insert_plugin(track, 0)
    for i = 1, 3 do
        ARDOUR.LuaAPI.set_processor_param(plugin, i - 1, SAVED[i])
    end
    -- A change reaches the processor with its next processing call; let the engine run some.
    os.execute("sleep 1")
    for i = 1, 4 do
        check(param(plugin, i - 1) == SAVED[i], "parameter " .. (i - 1) .. " reads " .. param(plugin, i - 1))
    end
    check(Session:save_state("", false, false, false, false, false) == 0, "Ardour could not save the session")
    close_session()

elseif step == "reload" then
    check(load_session(dir, name), "Ardour could not load the saved session")
    local route = Session:route_by_name("Widened")
    check(not route:isnil(), "the saved session has no track \"Widened\"")
    local plugin = route:nth_plugin(0)
    check(not plugin:isnil() and plugin:display_name() == PLUGIN, "the reloaded track has no \"" .. PLUGIN .. "\"")
    for i = 1, 4 do
        local got = param(plugin, i - 1)
        print(string.format("reloaded parameter %d: %g", i - 1, got))
        check(math.abs(got - SAVED[i]) < 1e-6, string.format("parameter %d came back as %g, not %g", i - 1, got, SAVED[i]))
    end
    close_session()

elseif step == "render" then
    -- A 1 kHz sine, the same on both channels (no side signal), into the plug-in.
    local track = new_session()
    local sine = ARDOUR.LuaAPI.new_luaproc(Session, "SinGen")
    check(not sine:isnil(), "Ardour has no \"SinGen\" generator")
    check(track:add_processor_by_index(sine, 0, nil, true) == 0, "Ardour could not insert the generator")
    local plugin = insert_plugin(track, 1)
    local insert = plugin:to_insert()
    local ins, outs = insert:input_streams():n_audio(), insert:output_streams():n_audio()
    print(string.format("a track with %d inputs: the plug-in takes %d channels and gives %d", inputs, ins, outs))
    check(ins == inputs and outs == 2, "Ardour runs the plug-in with " .. ins .. " in and " .. outs .. " out")
    if os.getenv("ORB_BYPASS") == "1" then
        ARDOUR.LuaAPI.set_processor_param(plugin, 3, 1.0)
        os.execute("sleep 1")
    end
    check(Session:save_state("", false, false, false, false, false) == 0, "Ardour could not save the session")
    close_session()

else
    fail("unknown step \"" .. step .. "\"")
end
