-- The in-flight screen: the HUD's radar in the lower right corner, the
-- console line in the lower left one and, above it, the console's last
-- answers, fading; over the sector's scene. The keyboard goes to the flight
-- controls (the key bindings of wgaf.cfg) until the player opens the console
-- line (the command "ConsoleToggle", bound to Enter and the grave accent);
-- running the line (Enter), dropping it (Escape) or a click on the scene
-- gives it back. The script that loads this file (dofile) gets the table
-- below.
local flight = {}

local hud = nil -- the radar's dialog
local radarControl = nil
local console = nil -- the console line's dialog
local line = nil
local output = nil -- the answers' dialog
local answers = {} -- its labels, top to bottom
local labelled = {} -- what each label shows now: {text, alpha}
local report = nil -- function(text), the script's log

-- The answers shown: text and the time each came, oldest first.
local shown = {}
-- The console line takes the keyboard at the next frame: the key that asked
-- for it (the grave accent) still brings its character, which must not land
-- in the line.
local consoleDue = false
local consoleHasKeys = false
-- The typed characters reach the line once the drawing side has switched
-- them on, a frame or two after the line took the keyboard: the log says
-- the line has the keyboard from then on.
local kCharactersFrames = 2
local consoleReportDue = nil

-- The virtual screen the toolkit lays out on, and the corners' margin.
local kScreenWidth, kScreenHeight, kMargin = 1920, 1080, 24
local kRadarSize = 300
local kLineHeight = 36
-- The answers: how many lines, how tall each, and how long one stays (it
-- fades over the last part of that time).
local kAnswerLines, kAnswerHeight, kAnswerWidth = 5, 30, 1100
local kAnswerSeconds, kAnswerFadeSeconds = 10, 4
local kAnswerColour, kAnswerFont = "230 236 160", "20"

local function Say(text) if report then report(text) end end

-- The flight controls get the keyboard (and the pointer, captured).
function flight.ToControls()
  consoleDue = false
  consoleReportDue = nil
  if not line then return end
  Game.SetInputMode(true)
  if consoleHasKeys then Say("keyboard to the flight controls") end
  consoleHasKeys = false
end

-- The console line gets the keyboard (at the next frame).
function flight.ToConsole()
  if line then consoleDue = true end
end

local function RunConsoleLine()
  local command = line.value or ""
  line.value = ""
  if command ~= "" then
    report("console: " .. command)
    gkinterface.GKProcessCommand(command)
  end
  -- Enter sends the line and gives the keyboard back.
  flight.ToControls()
end

-- A line the client logged: shown as one of the console's answers.
function flight.Answer(text)
  if not output then return end
  text = tostring(text):gsub("%s+$", "")
  if text == "" then return end
  table.insert(shown, {text = text, time = gkmisc.GetGameTime()})
  while #shown > kAnswerLines do table.remove(shown, 1) end
end

-- Places the answers on their labels, the newest at the bottom, each as
-- bright as its age allows; a label is touched only when that changes.
local function ShowAnswers()
  local now = gkmisc.GetGameTime()
  while shown[1] and now - shown[1].time > kAnswerSeconds * 1000 do table.remove(shown, 1) end
  for i, label in ipairs(answers) do
    local answer = shown[#shown - (kAnswerLines - i)]
    local text, alpha = "", 255
    if answer then
      local left = (kAnswerSeconds * 1000 - (now - answer.time)) / (kAnswerFadeSeconds * 1000)
      text, alpha = answer.text, math.floor(255 * math.max(0, math.min(1, left)))
    end
    local was = labelled[i]
    if was.text ~= text then label.title = text end
    if was.alpha ~= alpha then label.alpha = tostring(alpha) end
    labelled[i] = {text = text, alpha = alpha}
  end
end

-- Once per frame, from the script's frame.
function flight.Frame()
  if consoleDue then
    consoleDue = false
    iup.SetFocus(line.handle)
    if not consoleHasKeys then consoleReportDue = kCharactersFrames end
    consoleHasKeys = true
  elseif consoleReportDue then
    consoleReportDue = consoleReportDue - 1
    if consoleReportDue == 0 then
      consoleReportDue = nil
      Say("keyboard to the console line")
    end
  end
  if output then ShowAnswers() end
end

-- The scripts' console command (bound to Enter and the grave accent).
function OpenConsole() flight.ToConsole() end

-- A click that no window took lands on the scene: it gives the keyboard
-- back to the flight controls.
function OnMouseButton(flags)
  local left, pressed = 8, 1
  if line and consoleHasKeys and flags % 2 == pressed and math.floor(flags / left) % 2 == 1 then
    flight.ToControls()
  end
end

-- Shows the screen; say reports what it does.
function flight.Show(say)
  report = say
  -- What lies ahead, each blip as far from the middle as it lies to the
  -- side of the view.
  radarControl = iup.radar{
    TYPE = "FRONT",
    IMAGE = "images/hud_radar_face.png",
    RASTERSIZE = kRadarSize .. "x" .. kRadarSize,
    BLIPSCALE = "2",
    -- Ships (friends 4, others 5, enemies 22 and 23) at twice their
    -- default size: at the default they show as a pixel or two.
    BLIPSIZE4 = "12",
    BLIPSIZE5 = "12",
    BLIPSIZE22 = "12",
    BLIPSIZE23 = "12",
    -- The player's own shots and friends' mines (type 2, small and dark
    -- blue by default) larger and lighter.
    BLIPSIZE2 = "7",
    BLIPCOLOR2 = "64 160 255",
  }
  hud = iup.dialog{radarControl, BORDER = "NO", MENUBOX = "NO", RESIZE = "NO", BGCOLOR = "0 0 0"}
  iup.ShowXY(hud.handle, kScreenWidth - kRadarSize - kMargin, kScreenHeight - kRadarSize - kMargin)
  radar.ShowRadar()
  -- The HUD's aim mark: a ring, added to the scene (its black adds nothing).
  radar.SetAimDirIcon("images/hud_aim.png")
  radar.SetAimDirIconSize(40)
  radar.SetAimDirIconColor(1, 1, 1, 1, "+")

  -- The answers, above the console line, on no background of their own: a
  -- background blended by its alpha (the "*"), which is 0.
  local rows = {GAP = "0"}
  for i = 1, kAnswerLines do
    answers[i] = iup.label{
      TITLE = "",
      RASTERSIZE = kAnswerWidth .. "x" .. kAnswerHeight,
      FGCOLOR = kAnswerColour,
      FONT = kAnswerFont,
    }
    labelled[i] = {text = "", alpha = 255}
    rows[i] = answers[i]
  end
  output = iup.dialog{iup.vbox(rows), BORDER = "NO", MENUBOX = "NO", RESIZE = "NO", BGCOLOR = "0 0 0 0 *"}
  iup.ShowXY(output.handle, kMargin, kScreenHeight - kLineHeight - kMargin - kAnswerLines * kAnswerHeight - 8)

  line = iup.text{RASTERSIZE = "640x" .. kLineHeight}
  local run = iup.button{TITLE = "Run", RASTERSIZE = "90x" .. kLineHeight, action = function(self) RunConsoleLine() end}
  iup.SetHandle("ko_console_run", run.handle)
  -- Escape in the line presses a button that is never shown: the line is
  -- dropped and the keyboard goes back to the flight controls.
  local leave = iup.button{
    TITLE = "",
    RASTERSIZE = "1x1",
    VISIBLE = "NO",
    action = function(self)
      line.value = ""
      flight.ToControls()
    end,
  }
  iup.SetHandle("ko_console_leave", leave.handle)
  -- Enter in the line presses the "Run" button.
  console = iup.dialog{
    iup.hbox{line, run, leave, GAP = "6"},
    BORDER = "NO",
    MENUBOX = "NO",
    RESIZE = "NO",
    BGCOLOR = "0 0 0",
    DEFAULTENTER = "ko_console_run",
    DEFAULTESC = "ko_console_leave",
  }
  iup.ShowXY(console.handle, kMargin, kScreenHeight - kLineHeight - kMargin)
  flight.ToControls()
  say("keyboard to the flight controls")
end

local function Rect(element) return string.format("%s %s %s %s", element.x, element.y, element.w, element.h) end

-- Where the radar control, the console line and the answers lie on the
-- virtual screen: "x y w h" each.
function flight.RadarWhere() return Rect(radarControl) end
function flight.ConsoleWhere() return Rect(line) end
function flight.AnswersWhere() return Rect(output) end

return flight
