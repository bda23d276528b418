-- The sample tree's interface script: shows the loading picture and logs in
-- with the start-up options' user name and password, reports the verdict and
-- what the server sends, shows the sector's 3-D scene once the server names
-- the sector, plays the sounds of the shot and the explosion the server
-- sends, and ends the run after a number of frames or seconds with a
-- screenshot of the last frame ("dump"). Two more screenshots beside the
-- logs: "flight.png" once the scene has been up a moment, "explosion.png"
-- a few frames after the explosion.
--   KO_SERVER        server address (default 127.0.0.1)
--   KO_QUIT_FRAMES   frames before quitting (0: no limit)
--   KO_QUIT_SECONDS  seconds from the first frame before quitting (default 10;
--                    0: no limit)
--   KO_QUIT_OBJECTS  objects received before quitting (0: no limit)
--   KO_QUIT_NOTIFY   a server notification code that ends the run (none by default)
--   KO_HOLD_SCENE    1: once the scene has been shown for a few frames, say
--                    so and wait for a line on standard input (a test looks
--                    at the window meanwhile)
--   KO_AUTOLOGIN     1: press the login dialog's button after a moment
--                    (tools/run sets it). There is no login dialog yet: the
--                    script logs in at once, as if the button were pressed.
--
-- What the loopback server sends beyond objects: game events whose first
-- byte (context 2) is their kind: 2 the player's owner id (a short,
-- context 0), 30 a sector event (a byte, context 0), 40 a chat line (sender
-- and text, context 5), 41 a weapon fired (the shooter's and the target's
-- serials, shorts, context 0), 42 an explosion (the serial of what blew up,
-- a short, context 0); server notifications whose data is a text
-- (context 5).

local server = os.getenv("KO_SERVER") or "127.0.0.1"
local quitFrames = tonumber(os.getenv("KO_QUIT_FRAMES") or "0") or 0
local quitSeconds = tonumber(os.getenv("KO_QUIT_SECONDS") or "10") or 10
local quitObjects = tonumber(os.getenv("KO_QUIT_OBJECTS") or "0") or 0
local quitNotify = tonumber(os.getenv("KO_QUIT_NOTIFY") or "")
local holdScene = os.getenv("KO_HOLD_SCENE") == "1"

local frames = 0
local started = nil -- the first frame's time: the start-up screens come before it
local connecting = false
local quitting = nil -- the frame the run ends on
local objects = 0
local events = 0
local chats = 0
local sector = nil -- the sector the server put the player in
local sceneFrames = nil -- frames since the scene came up
local sounds = 0 -- sounds the script started
local explosionShot = nil -- the frame the explosion's screenshot is taken on

-- The scene's screenshot once it has settled, and the explosion's a few
-- frames after it began.
local kFlightShotFrame = 10
local kExplosionShotDelay = 5

local function say(text)
  io.write("ko: " .. text .. "\n")
  io.flush()
end

-- While the script runs, the client's log lines come here instead of its
-- standard output: keep them in the log.
function GameLog(text)
  io.write(tostring(text))
  io.flush()
end

local function NotifyText(buffer)
  if not buffer then return "" end
  local ok, text = pcall(function() return buffer:GetString(5) end)
  if ok and text then return tostring(text) end
  return ""
end

-- The connection's own texts start with a 1 bit.
local function CloseText(buffer)
  if not buffer then return "" end
  local ok, text = pcall(function()
    buffer:GetBool()
    return buffer:GetString(5)
  end)
  if ok and text then return tostring(text) end
  return ""
end

local function Play(name)
  gksound.GKPlaySound(name)
  sounds = sounds + 1
end

local function EndRun()
  -- Nothing more will come: end the run.
  quitting = quitting or frames + 1
end

function ServerNotify(code, buffer)
  if code == 0 then
    say("login verdict: ok")
  elseif code == 35 then
    say("login text: " .. NotifyText(buffer))
  elseif code == 1 or code == 60 then
    say("login verdict: refused " .. NotifyText(buffer))
    EndRun()
  elseif code == 4 then
    say("session closed: " .. CloseText(buffer):gsub("\n$", ""))
    EndRun()
  else
    local text = NotifyText(buffer)
    say("ServerNotify " .. tostring(code) .. " (" .. #text .. " characters): " .. text:sub(1, 40))
    if quitNotify and code == quitNotify then
      gknet.Disconnect()
      quitting = quitting or frames + 5
    end
  end
end

function ObjectAdd(owner, serial, class)
  objects = objects + 1
  say("ObjectAdd " .. tostring(owner) .. " " .. tostring(serial) .. " " .. tostring(class))
end

function UnknownObjectAdd(owner, serial, class)
  objects = objects + 1
  say("ObjectAdd " .. tostring(owner) .. " " .. tostring(serial) .. " " .. tostring(class) .. " (unknown class)")
end

function ObjectRemove(owner, serial)
  say("ObjectRemove " .. tostring(owner) .. " " .. tostring(serial))
end

UnknownObjectRemove = ObjectRemove

local function ReadEvent(buffer, sender)
  buffer:BeginRead()
  local kind = buffer:GetUInt8(2)
  if kind == 2 then
    local id = buffer:GetUInt16(0)
    OE.SetID(id)
    say("local id " .. tostring(OE.GetID()))
  elseif kind == 30 then
    events = events + 1
    say("GameEvent " .. tostring(kind) .. " from " .. tostring(sender))
    sector = sector or buffer:GetUInt8(0)
  elseif kind == 40 then
    chats = chats + 1
    local from = buffer:GetString(5) or ""
    local text = buffer:GetString(5) or ""
    say("chat from " .. from .. ": " .. text)
  elseif kind == 41 then
    events = events + 1
    local shooter = buffer:GetUInt16(0)
    local target = buffer:GetUInt16(0)
    say("weapon fired by " .. tostring(shooter) .. " at " .. tostring(target))
    Play("laser")
  elseif kind == 42 then
    events = events + 1
    say("explosion of " .. tostring(buffer:GetUInt16(0)))
    Play("explosion")
    explosionShot = explosionShot or frames + kExplosionShotDelay
  else
    events = events + 1
    say("GameEvent " .. tostring(kind) .. " from " .. tostring(sender))
  end
end

function GameEvent(buffer, sender)
  if not buffer then return end
  local ok, problem = pcall(ReadEvent, buffer, sender)
  if not ok then say("unreadable GameEvent from " .. tostring(sender) .. ": " .. tostring(problem)) end
end

-- The sector's background around the camera at the origin, instead of the
-- loading picture.
local function ShowScene()
  gkinterface.InitializeLevelGfx(sector)
  Game.SetCameraMode(8)
  gkinterface.Draw3DScene(1)
  sceneFrames = 0
  say("scene of sector " .. tostring(sector) .. " shown")
end

function OnIdle()
  frames = frames + 1
  started = started or os.time()
  -- While logging in, the loading picture.
  if frames == 1 then gkinterface.Draw3DScene(0) end
  if sector and not sceneFrames then ShowScene() end
  if sceneFrames then
    sceneFrames = sceneFrames + 1
    if sceneFrames == kFlightShotFrame then gkinterface.GKProcessCommand("dump flight.png") end
    if holdScene and sceneFrames == 5 then
      say("holding the scene")
      io.read()
    end
  end
  if explosionShot and frames >= explosionShot then
    explosionShot = false
    gkinterface.GKProcessCommand("dump explosion.png")
  end
  -- Here the login dialog will come up, filled from the start-up options;
  -- its button (pressed after a moment when KO_AUTOLOGIN is 1) logs in, and
  -- a refused login shows the message box. Once logged in, the in-flight
  -- screen (the HUD and its radar) and the console line replace it. Until the
  -- toolkit's Lua table exists, the script logs in at once.
  if not connecting then
    connecting = true
    local name = gkinterface.GetUsernameOption()
    local password = gkinterface.GetPasswordOption()
    if name and password then
      say("logging in as " .. name .. " to " .. server)
      gknet.Connect(server, name, password)
    else
      say("no user name and password given (-u NAME -p PASSWORD)")
    end
  end
  if quitting then
    if frames >= quitting then
      -- The last frame drawn, as a picture beside the logs.
      gkinterface.GKProcessCommand("dump")
      say("frames drawn " .. frames)
      say("objects received " .. objects)
      say("sounds played " .. sounds)
      say("game events received " .. events)
      say("chat lines received " .. chats)
      Game.Quit()
    end
    return
  end
  local due = (quitFrames > 0 and frames >= quitFrames) or (quitSeconds > 0 and os.time() - started >= quitSeconds) or
      (quitObjects > 0 and objects >= quitObjects)
  if due then
    gknet.Disconnect()
    -- A few more frames let the close reach the server.
    quitting = frames + 5
  end
end
