-- The sample tree's interface script: shows the loading picture and the
-- login dialog (ko/login.lua), filled with the start-up options' user name
-- and password, whose button logs in; a refused login shows a message box.
-- Once logged in it reports what the server sends, shows the sector's 3-D
-- scene once the server names the sector with the in-flight screen over it
-- (ko/flight.lua: the HUD's radar, the console line and its answers) from
-- the cockpit of the player's own ship, which the server gives and the
-- player flies (ko/ship.lua), plays the sound of each shot the server tells
-- of (an explosion's object plays its own, where it happens), and ends the
-- run after a number of frames or seconds with a screenshot of the last
-- frame ("dump"). Three more screenshots beside the logs: "login.png" once
-- the login dialog is up, "flight.png" once the scene has been up a moment,
-- "explosion.png" once the explosion's fire has grown.
--   KO_SERVER        server address (default 127.0.0.1)
--   KO_QUIT_FRAMES   frames before quitting (0: no limit)
--   KO_QUIT_SECONDS  seconds from the first frame before quitting (default 10;
--                    0: no limit); with KO_AUTOLOGIN not before the login's
--                    verdict
--   KO_QUIT_OBJECTS  objects received before quitting (0: no limit)
--   KO_QUIT_NOTIFY   a server notification code that ends the run (none by default)
--   KO_QUIT_LINGER   seconds the run goes on after that notification (default 0),
--                    so that the sounds started before it are heard out
--   KO_HOLD_SCENE    1: once the scene has been shown for a few frames and
--                    the radar has found every ship, say so and wait for a
--                    line on standard input (a test looks at the window
--                    meanwhile); another number: that many frames at least.
--                    The line "end" ends the run.
--   KO_AUTOLOGIN     1: press the login dialog's button after a moment, and
--                    close the message box of a refused login and end the
--                    run (tools/run sets it)
--
-- What the loopback server sends beyond objects: game events whose first
-- byte (context 2) is their kind: 2 the player's owner id (a short,
-- context 0), 30 a sector event (a byte, context 0), 40 a chat line (sender
-- and text, context 5), 41 a weapon fired (the shooter's and the target's
-- serials, shorts, context 0), 42 an explosion (the serial of what blew up,
-- a short, context 0); server notifications whose data is a text
-- (context 5).

local login = dofile("ko/login.lua")
local flight = dofile("ko/flight.lua")
local playerShip = dofile("ko/ship.lua")

local server = os.getenv("KO_SERVER") or "127.0.0.1"
local quitFrames = tonumber(os.getenv("KO_QUIT_FRAMES") or "0") or 0
local quitSeconds = tonumber(os.getenv("KO_QUIT_SECONDS") or "10") or 10
local quitObjects = tonumber(os.getenv("KO_QUIT_OBJECTS") or "0") or 0
local quitNotify = tonumber(os.getenv("KO_QUIT_NOTIFY") or "")
local quitLinger = tonumber(os.getenv("KO_QUIT_LINGER") or "0") or 0
local holdText = os.getenv("KO_HOLD_SCENE") or ""
local holdScene = holdText == "1" and 5 or tonumber(holdText)
local autologin = os.getenv("KO_AUTOLOGIN") == "1"

local frames = 0
local started = nil -- the first frame's time: the start-up screens come before it
local quitting = nil -- the frame the run ends on
local quitAfter = 0 -- and the time it ends at the earliest
local objects = 0
local events = 0
local chats = 0
local sector = nil -- the sector the server put the player in
local sceneFrames = nil -- frames since the scene came up
local detectedFrame = nil -- the frame the radar had found every object by
local shots = 0 -- shots heard (the script plays each)
local explosions = 0 -- explosions heard (each object plays its own)
local explosionShot = nil -- when the explosion's screenshot is due: {frame, time}
-- The frame of the last screenshot: a screenshot shows the frame drawn last,
-- so two in one frame would be the same picture.
local lastShotFrame = -1
local loginFrames = nil -- frames since the login dialog came up
local loginProblem = nil -- a refused or failed login, {title, text}, until its message box shows
local messageFrames = nil -- frames since the message box came up
local refused = false -- the server refused the login: its close needs no box of its own
local loggedIn = false
local live = {} -- the server's objects now in the world, by "owner serial"
local liveDrawn = 0 -- of them, those the last frame drawn held
local shipGiven = nil -- the player's ship as the server gave it, until it is made

-- The scene's screenshot once it has settled, and the explosion's once its
-- fire has grown (in game time, and two frames at least, so that it has been
-- drawn whatever the frame rate).
local kFlightShotFrame = 10
local kExplosionShotFrames, kExplosionShotMs = 2, 400
-- The login dialog's screenshot, once it has been drawn; the automatic
-- press after it; the automatic close of a failed login's message box.
local kLoginShotFrame = 5
local kAutoLoginFrame = 10
local kMessageCloseFrame = 10
-- The radar shows a ship only once its detection sweep, one ship a frame,
-- has found it: a held scene waits for that, this many frames at most, and
-- then for the frames that show it (the window shows a frame once the next
-- is under way).
local kHoldPatienceFrames = 100
local kHoldShownFrames = 2

-- The log may be the player's terminal and much of what goes there came from
-- the server: control characters other than tab and the closing line end
-- (escapes, bells, the upper set's as UTF-8 encodes them, and a line end
-- inside the text, which would start a line that reads as one of ours) are
-- written as "?".
local function Printable(text)
  local closed = text:sub(-1) == "\n"
  if closed then text = text:sub(1, -2) end
  text = text:gsub("[%z\1-\8\10-\31\127]", "?"):gsub("\194[\128-\159]", "?")
  return closed and text .. "\n" or text
end

local function say(text)
  io.write(Printable("ko: " .. text .. "\n"))
  io.flush()
end

-- What the server sends is reported by kind, and held as the client holds
-- its own log lines: a server may send the same message without end and at
-- any rate it likes. In each minute the first few reports of a kind are
-- said whole (so that a run's world shows as it comes), the others only
-- counted; the counts are said when the minute is up, and at the end of the
-- run. The minute is the wall clock's, which no server moves.
local kReportsAMinute = 8
local kReportMinute = 60
local reportKinds = {} -- kind -> {said = whole reports, left = reports counted}
local reportOrder = {} -- the kinds in the order they first came
local reportMinuteFrom = nil -- when the minute began, nil before any report

-- Says how many reports of each kind were left out, and starts a new minute.
local function SayLeftOut()
  for _, kind in ipairs(reportOrder) do
    local left = reportKinds[kind].left
    if left > 0 then say("left out: " .. left .. " more " .. kind .. " reports") end
  end
  reportKinds, reportOrder, reportMinuteFrom = {}, {}, nil
end

local function SayLeftOutWhenDue()
  local now = os.time()
  -- A clock set back starts the minute afresh.
  if reportMinuteFrom and (now - reportMinuteFrom >= kReportMinute or now < reportMinuteFrom) then SayLeftOut() end
end

-- A report of what the server sent; text is a function, so that a report
-- counted costs no text.
local function report(kind, text)
  SayLeftOutWhenDue()
  reportMinuteFrom = reportMinuteFrom or os.time()
  local held = reportKinds[kind]
  if not held then
    held = {said = 0, left = 0}
    reportKinds[kind] = held
    reportOrder[#reportOrder + 1] = kind
  end
  if held.said < kReportsAMinute then
    held.said = held.said + 1
    say(text())
  else
    held.left = held.left + 1
  end
end

-- A text the server chose, cut to a length a report shows (never inside a
-- UTF-8 character).
local kShownText = 100
local function Shown(text)
  text = tostring(text)
  if #text <= kShownText then return text end
  local cut = kShownText
  while cut > 0 and text:byte(cut + 1) >= 0x80 and text:byte(cut + 1) < 0xC0 do cut = cut - 1 end
  return text:sub(1, cut) .. "..."
end

-- While the script runs, the client's log lines come here instead of its
-- standard output: keep them in the log, and in flight show them as the
-- console's answers.
function GameLog(text)
  text = tostring(text)
  -- Each logged text is a line of its own, whether it ends one or not.
  if text:sub(-1) ~= "\n" then text = text .. "\n" end
  io.write(Printable(text))
  io.flush()
  flight.Answer(text)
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
end

-- What the run drew and heard, said once, however it ends.
local countsSaid = false
local function SayCounts()
  if countsSaid then return end
  countsSaid = true
  SayLeftOut()
  say("frames drawn " .. frames)
  say("objects received " .. objects)
  say("sounds played " .. shots + explosions .. " (shots " .. shots .. ", explosions " .. explosions ..
      ", over the music)")
  say("game events received " .. events)
  say("chat lines received " .. chats)
end

local function EndRun()
  -- Nothing more will come: end the run.
  quitting = quitting or frames + 1
end

function ServerNotify(code, buffer)
  if code == 0 then
    report("login verdict", function() return "login verdict: ok" end)
    loggedIn = true
  elseif code == 35 then
    report("login text", function() return "login text: " .. Shown(NotifyText(buffer)) end)
  elseif code == 1 or code == 60 then
    local text = NotifyText(buffer)
    report("login verdict", function() return "login verdict: refused " .. Shown(text) end)
    -- The message box runs frames of its own: it shows from the frame, not
    -- from inside the network's delivery.
    loginProblem = {title = "Login refused", text = text ~= "" and text or "The server refused the login."}
    refused = true
  elseif code == 4 then
    local text = CloseText(buffer):gsub("\n$", "")
    report("session closed", function() return "session closed: " .. Shown(text) end)
    if loggedIn or refused or not login.Shown() then
      EndRun()
    else
      -- No answer to the login (the server is not there): the player is
      -- told why and may try again.
      loginProblem = {title = "Login failed", text = text ~= "" and text or "The connection to the server closed."}
    end
  else
    local text = NotifyText(buffer)
    report("ServerNotify",
        function() return "ServerNotify " .. tostring(code) .. " (" .. #text .. " characters): " .. text:sub(1, 40) end)
    if quitNotify and code == quitNotify then
      gknet.Disconnect()
      quitting = quitting or frames + 5
      quitAfter = os.time() + quitLinger
    end
  end
end

-- The radar shows no missile (class type 2) and no explosion (9).
local kExplosionType = 9
local kNoBlip = {[2] = true, [kExplosionType] = true}

function ObjectAdd(owner, serial, class)
  objects = objects + 1
  local classType = OManager.TypeToClassType(class)
  if not kNoBlip[classType] then live[owner .. " " .. serial] = true end
  if classType == kExplosionType then
    explosions = explosions + 1
    explosionShot = explosionShot or
        {frame = frames + kExplosionShotFrames, time = gkmisc.GetGameTime() + kExplosionShotMs}
  end
  report("ObjectAdd",
      function() return "ObjectAdd " .. tostring(owner) .. " " .. tostring(serial) .. " " .. tostring(class) end)
end

function UnknownObjectAdd(owner, serial, class)
  objects = objects + 1
  report("ObjectAdd", function()
    return "ObjectAdd " .. tostring(owner) .. " " .. tostring(serial) .. " " .. tostring(class) .. " (unknown class)"
  end)
end

function ObjectRemove(owner, serial)
  live[owner .. " " .. serial] = nil
  report("ObjectRemove", function() return "ObjectRemove " .. tostring(owner) .. " " .. tostring(serial) end)
end

function UnknownObjectRemove(owner, serial)
  report("ObjectRemove", function() return "ObjectRemove " .. tostring(owner) .. " " .. tostring(serial) end)
end

local function LiveObjects()
  local count = 0
  for _ in pairs(live) do count = count + 1 end
  return count
end

-- Whether the radar has found every object in the world (only ships can
-- stay unfound).
local function AllDetected()
  for key in pairs(live) do
    local owner, serial = key:match("^(%d+) (%d+)$")
    if radar.IsObjectOccluded(tonumber(owner), tonumber(serial)) then return false end
  end
  return true
end

local function ReadEvent(buffer, sender)
  buffer:BeginRead()
  local kind = buffer:GetUInt8(2)
  if kind == 2 then
    local id = buffer:GetUInt16(0)
    OE.SetID(id)
    report("local id", function() return "local id " .. tostring(OE.GetID()) end)
  elseif kind == 43 then
    local item = buffer:GetUInt16(0)
    shipGiven = {item = item, position = buffer:GetVector3f(22), orientation = buffer:GetUnitQuat4f(19)}
    report("ship item", function() return "the server gives the player ship item " .. tostring(item) end)
  elseif kind == 30 then
    events = events + 1
    report("GameEvent", function() return "GameEvent " .. tostring(kind) .. " from " .. tostring(sender) end)
    sector = sector or buffer:GetUInt8(0)
  elseif kind == 40 then
    chats = chats + 1
    local from = buffer:GetString(5) or ""
    local text = buffer:GetString(5) or ""
    report("chat", function() return "chat from " .. Shown(from) .. ": " .. Shown(text) end)
  elseif kind == 41 then
    events = events + 1
    local shooter = buffer:GetUInt16(0)
    local target = buffer:GetUInt16(0)
    report("weapon fired", function() return "weapon fired by " .. tostring(shooter) .. " at " .. tostring(target) end)
    Play("laser")
    shots = shots + 1
  elseif kind == 42 then
    events = events + 1
    local serial = buffer:GetUInt16(0)
    report("explosion", function() return "explosion of " .. tostring(serial) end)
  else
    events = events + 1
    report("GameEvent", function() return "GameEvent " .. tostring(kind) .. " from " .. tostring(sender) end)
  end
end

function GameEvent(buffer, sender)
  if not buffer then return end
  local ok, problem = pcall(ReadEvent, buffer, sender)
  if not ok then
    report("unreadable GameEvent",
        function() return "unreadable GameEvent from " .. tostring(sender) .. ": " .. Shown(problem) end)
  end
end

-- The player's own ship, as the server gave it: made and flown, the view
-- from its cockpit; false when there is none.
local function TakeShip()
  if not shipGiven then return false end
  local given = shipGiven
  shipGiven = nil
  local serial, problem = playerShip.Take(given.item, given.position, given.orientation)
  if not serial then
    say("no ship to fly: " .. tostring(problem))
    return false
  end
  say("flying the player's ship " .. tostring(serial))
  -- The cockpit (the first of the flight views "ViewToggle" cycles through),
  -- not yet taking the keyboard: the in-flight screen gives it.
  Game.SetCameraMode(1, false, false)
  return true
end

-- The sector's background and the flight's in-flight screen instead of the
-- loading picture: from the player's ship, or, without one, from a camera
-- at the origin.
local function ShowScene()
  gkinterface.InitializeLevelGfx(sector)
  if not TakeShip() then Game.SetCameraMode(8) end
  gkinterface.Draw3DScene(1)
  sceneFrames = 0
  say("scene of sector " .. tostring(sector) .. " shown")
  flight.Show(say)
  say("radar at " .. flight.RadarWhere())
  say("console line at " .. flight.ConsoleWhere())
  say("console answers at " .. flight.AnswersWhere())
end

-- The button's login; false when there is nothing to log in with.
local function LogIn(name, password)
  if name == "" or password == "" then
    say("no user name and password given (-u NAME -p PASSWORD)")
    return false
  end
  say("logging in as " .. name .. " to " .. server)
  gknet.Connect(server, name, password)
  return true
end

-- The login dialog's frames: its screenshot, its place for the log, and
-- the automatic press.
local function LoginFrame()
  if not login.Shown() or loggedIn then return end
  loginFrames = loginFrames + 1
  if loginFrames == kLoginShotFrame then
    gkinterface.GKProcessCommand("dump login.png")
    local dialogAt, buttonAt = login.Where()
    say("login dialog at " .. dialogAt .. ", button at " .. buttonAt)
  end
  if autologin and loginFrames == kAutoLoginFrame then login.Press() end
end

-- A refused or failed login's message box; inside it the frames go on
-- (OnIdle runs again, nested), and the automatic run closes it after a
-- moment.
local function LoginProblemFrame()
  if messageFrames then
    messageFrames = messageFrames + 1
    if autologin and messageFrames == kMessageCloseFrame then login.CloseMessage() end
    return
  end
  if not loginProblem then return end
  local problem = loginProblem
  loginProblem = nil
  messageFrames = 0
  say("message box: " .. problem.title)
  login.Failed(problem.title, problem.text)
  messageFrames = nil
  refused = false
  say("message box closed")
  -- The automatic run has nothing more to try.
  if autologin then EndRun() end
end

local function Frame()
  frames = frames + 1
  -- The counts are said in their minute even when the server has stopped.
  SayLeftOutWhenDue()
  started = started or os.time()
  -- While logging in, the loading picture and the login dialog.
  if frames == 1 then
    gkinterface.Draw3DScene(0)
    login.Show(LogIn)
    loginFrames = 0
  end
  if loggedIn then login.Close() end
  LoginFrame()
  if sector and not sceneFrames then ShowScene() end
  flight.Frame()
  if sceneFrames then
    sceneFrames = sceneFrames + 1
    if sceneFrames == kFlightShotFrame then
      gkinterface.GKProcessCommand("dump flight.png")
      lastShotFrame = frames
    end
    if holdScene and not detectedFrame and AllDetected() then detectedFrame = frames end
    if holdScene and sceneFrames >= holdScene and
        ((detectedFrame and frames >= detectedFrame + kHoldShownFrames) or
          sceneFrames == holdScene + kHoldPatienceFrames) then
      holdScene = nil
      say("holding the scene with " .. liveDrawn .. " objects")
      if io.read() == "end" then
        gknet.Disconnect()
        quitting = quitting or frames + 5
      end
    end
  end
  if explosionShot and frames >= explosionShot.frame and frames > lastShotFrame and
      gkmisc.GetGameTime() >= explosionShot.time then
    explosionShot = false
    gkinterface.GKProcessCommand("dump explosion.png")
    lastShotFrame = frames
  end
  LoginProblemFrame()
  if quitting then
    -- A scene to be held is held before the run ends.
    local holding = holdScene and sceneFrames
    if frames >= quitting and os.time() >= quitAfter and not holding and frames > lastShotFrame then
      -- The last frame drawn, as a picture beside the logs.
      gkinterface.GKProcessCommand("dump")
      SayCounts()
      Game.Quit()
    end
    return
  end
  -- The automatic run's seconds do not end it before its login has a
  -- verdict (a failed login ends it at once): on a loaded machine the login
  -- alone can take longer than the run, which would end without saying
  -- whether it logs in.
  local timed = quitSeconds > 0 and os.time() - started >= quitSeconds and (not autologin or loggedIn or refused)
  local due = (quitFrames > 0 and frames >= quitFrames) or timed or (quitObjects > 0 and objects >= quitObjects)
  if due then
    gknet.Disconnect()
    -- A few more frames let the close reach the server.
    quitting = frames + 5
  end
end

-- The run ends, however (the script's own end, the window closed, the
-- display gone): a session still open is closed, so that the server hears
-- of it at once.
function OnTerminate()
  if gknet.IsConnected() then
    say("closing the session")
    gknet.Disconnect()
  end
  -- A run the player ended (the window closed) is counted as well.
  SayCounts()
end

function OnIdle()
  Frame()
  -- The objects come and go between one frame's drawing and the next
  -- OnIdle: the next frame draws those there now.
  liveDrawn = LiveObjects()
end
