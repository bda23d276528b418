-- The in-flight screen: the HUD's radar in the lower right corner and the
-- console line in the lower left one, over the sector's scene. The script
-- that loads this file (dofile) gets the table below.
local flight = {}

local hud = nil -- the radar's dialog
local radarControl = nil
local console = nil -- the console line's dialog
local line = nil
local report = nil -- function(text), the script's log

-- The virtual screen the toolkit lays out on, and the corners' margin.
local kScreenWidth, kScreenHeight, kMargin = 1920, 1080, 24
local kRadarSize = 300

local function RunConsoleLine()
  local command = line.value or ""
  line.value = ""
  if command == "" then return end
  report("console: " .. command)
  gkinterface.GKProcessCommand(command)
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

  line = iup.text{RASTERSIZE = "640x36"}
  local run = iup.button{TITLE = "Run", RASTERSIZE = "90x36", action = function(self) RunConsoleLine() end}
  iup.SetHandle("ko_console_run", run.handle)
  -- Enter in the line presses the button.
  console = iup.dialog{
    iup.hbox{line, run, GAP = "6"},
    BORDER = "NO",
    MENUBOX = "NO",
    RESIZE = "NO",
    BGCOLOR = "0 0 0",
    DEFAULTENTER = "ko_console_run",
  }
  iup.ShowXY(console.handle, kMargin, kScreenHeight - 36 - kMargin)
end

local function Rect(element) return string.format("%s %s %s %s", element.x, element.y, element.w, element.h) end

-- Where the radar control and the console line lie on the virtual screen:
-- "x y w h" each.
function flight.RadarWhere() return Rect(radarControl) end
function flight.ConsoleWhere() return Rect(line) end

return flight
