-- The login dialog: the pilot's name and password, filled from the start-up
-- options (-u, -p), the button that logs in and, under it, what the login
-- is doing; and the message box that tells of a refused or failed login. The script that loads this file (dofile) gets
-- the table below.
local login = {}

local dialog = nil
local nameField = nil
local passwordField = nil
local button = nil
local status = nil -- the line under the button
local onPress = nil -- function(name, password), the script's login: false when it did not start one

-- The button's caption colour: the font's glyphs are white, so the label
-- shows in exactly this colour.
login.captionColour = "255 208 64"

local function Rect(element)
  local h = iup.handleof(element)
  return string.format("%s %s %s %s", iup.GetAttribute(h, "X") or "0", iup.GetAttribute(h, "Y") or "0",
                       iup.GetAttribute(h, "W") or "0", iup.GetAttribute(h, "H") or "0")
end

-- Builds the dialog and shows it in the middle of the screen; press is
-- called with the name and password when the button is pressed.
function login.Show(press)
  onPress = press
  nameField = iup.text{VALUE = gkinterface.GetUsernameOption() or "", RASTERSIZE = "360x36"}
  -- A protected field: its VALUE never shows the password, only
  -- iup.RetrievePassword reads it back.
  passwordField = iup.text{PASSWORD = "YES", PROTECTED = "YES", RASTERSIZE = "360x36"}
  button = iup.button{
    TITLE = "Log in",
    RASTERSIZE = "180x44",
    FONT = "28",
    FGCOLOR = login.captionColour,
    action = function(self) login.Press() end,
  }
  status = iup.label{TITLE = "", RASTERSIZE = "360x28", ALIGNMENT = "ACENTER", FONT = "18"}
  dialog = iup.dialog{
    iup.vbox{
      iup.label{TITLE = "Pilot"},
      nameField,
      iup.label{TITLE = "Password"},
      passwordField,
      iup.hbox{iup.fill{}, button, iup.fill{}},
      status,
      MARGIN = "24x20",
      GAP = "10",
      FONT = "22",
    },
    TITLE = "Kessaran Online",
    -- Enter in either field presses the button.
    DEFAULTENTER = "ko_login",
    RESIZE = "NO",
    MENUBOX = "NO",
    MINBOX = "NO",
    MAXBOX = "NO",
  }
  iup.SetHandle("ko_login", button.handle)
  iup.ShowXY(dialog.handle, -1, -1)
  -- The password goes into the field once it is mapped (protected).
  passwordField.value = gkinterface.GetPasswordOption() or ""
  iup.SetFocus(button.handle)
end

function login.Shown() return dialog ~= nil end

-- Where the layout put the dialog and its button, on the virtual screen:
-- "x y w h" each.
function login.Where() return Rect(dialog), Rect(button) end

-- The button's work: the fields' name and password to the script's login;
-- once it has started, the button stays inactive until the verdict.
function login.Press()
  if not dialog or button.active == "NO" then return end
  local name = nameField.value or ""
  local password = iup.RetrievePassword(passwordField.handle) or ""
  if onPress(name, password) then
    button.active = "NO"
    status.title = "Connecting..."
  end
end

-- Logged in: the dialog goes.
function login.Close()
  if not dialog then return end
  iup.Destroy(dialog.handle)
  dialog, nameField, passwordField, button, status = nil, nil, nil, nil, nil
end

-- A refused or failed login: the message box with the reason, modal (the
-- frames go on inside it) until it is closed; then the button can be
-- pressed again.
function login.Failed(title, text)
  if status then status.title = "" end
  iup.Message(title, text)
  if button then button.active = "YES" end
end

-- Closes the message box as its Ok button would; false when none is up.
function login.CloseMessage()
  local ok = iup.GetHandle("IupMessageOkButton")
  if not ok then return false end
  iup.Hide(iup.GetDialog(ok))
  return true
end

return login
