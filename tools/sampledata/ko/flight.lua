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
    -- Friends and stations as large and bright as the others.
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

-- Where the radar control lies on the virtual screen: "x y w h".
function flight.RadarWhere()
  return string.format("%s %s %s %s", radarControl.x, radarControl.y, radarControl.w, radarControl.h)
end

return flight
