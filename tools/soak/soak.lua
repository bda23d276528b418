-- The toolkit's soak: KS_SECS seconds of random hostile toolkit calls from the scripts (seed KS_SEED), KS_OPS
-- of them a frame, with the player's real pointer over widgets the toolkit moves (a cbox placing its children
-- again, scrolling into view and back, animations at once and over frames, a dialog shown elsewhere) and hover,
-- leave and focus callbacks that end the dialog, the box, the element, the child after it, or the whole
-- toolkit; popups whose own showing hides or destroys their dialog, and boxes popped from a drag's end that the
-- real pointer answers. Run by tools/soak/run, which moves the pointer and presses and lets go of its left button
-- as the "T: DO n move x y", "T: DO n down" and "T: DO n up" lines ask.
-- GEN_ATTRS and GEN_CBS name every attribute the toolkit's setters, getters and controls read, and every
-- callback it raises.
local GEN_ATTRS = {"3DALIGNMENT","3DANCHOROFFSET","3DHIGHTLIGHTOFFSET","3DMODE","3DORIENTATION","3DPOSITION","3DSCALE","ACTION","ACTIONLOCKED","ACTIVE","ADDBRANCH","ADDEXPANDED","ADDITIVE","ADDLEAF","ALIGNMENT","ALL","ALPHA","APPEND","BEGINDRAG_CB","BEGINPAN_CB","BGCOLOR","BLENDMODE","BORDER","BORDERCOLOR","BOTTOM","BOXCOLOR","BUTTON_CB","CANVASLINES","CARET","CENTERED","CENTERUV","COLOR","CONID","CONTROL","CURSOR","CURSORPOS","DELNODE","DEPTH","DIRECTION","DISABLEDTEXTCOLOR","DRAWCENTER","DRAWSIZE","DROPDOWN","DX","DY","EDITBOX","EXPAND","FGCOLOR","FILTER","FOCUSEDBORDERCOLOR","FONT","FULLSCREEN","GAP","GLOWBORDER","GROUPSTOP","H","HEIGHT","HOTKEY","IMAGE","IMAGEBRANCHCOLLAPSED","IMAGEBRANCHEXPANDED","IMAGEEXPANDED","IMAGELEAF","IMDISABLED","IMINACTIVE","IMMARGIN","IMMOUSEOVER","IMPRESS","IMPRESSED","INDENT","INSERT","KIND","LINEDOWN","LINEUP","MARGIN","MARGINX","MARGINY","MAX","MAXBOX","MENU","MENUBOX","MIN","MINBOX","MOUSECLICKSOUND","MOUSEOVERBOXCOLOR","MOUSEOVERCOLOR","MULTIPLE","NAME","NC","NONE","PAGEDOWN","PAGEUP","PARENT","PARENTDIALOG","PASSWORD","POPUP3D","POSX","POSY","PREMULTIPLIED","PROTECTED","RASTERSIZE","READONLY","REPAINT","REPOPULATELIST","RESIZE","ROTATION","SCREENDEPTH","SCREENSIZE","SCROLL","SCROLLBAR","SCROLLBARSIZE","SCROLLBARSTYLE","SCROLLBARWIDTH","SEGMENTED","SELCOLOR","SELECTEDTEXT","SELECTION","SETTOP","SHOW","SHRINK","SIZE","SLIDE","STARTFOCUS","STATE","TABSTOP","TABTYPE","TEXTWIDTH","TITLE","TOP","TOPMOST","TOUCHHOVER","UNDERLINETEXTCOLOR","UNFOCUSEDSELCOLOR","UV","VALUE","VERTICAL","VISIBLE","VISIBLE_ITEMS","W","WANTSLONGPRESS","WANTTAB","WID","WIDTH","WIN_LASTTOGGLE","WORDWRAP","WORDWRAPINDENT","X","XMAX","XMIN","Y","YMAX","YMIN","sortOrder",}
local GEN_CBS = {"ACTION","ACTION_CB","ANIM_CB","BEGINDRAG_CB","BEGINPAN_CB","BGCOLOR_CB","BRANCHCLOSE_CB","BRANCHOPEN_CB","BUTTON_CB","CARET_CB","CLICK_CB","CLOSE_CB","DRAGENTER_CB","DRAGLEAVE_CB","DRAGOVER_CB","DRAGRESULT_CB","DRAW_CB","DROPCHECK_CB","DROPFILES_CB","DROPSELECT_CB","DROP_CB","EDITION_CB","EDIT_CB","ENDPAN_CB","ENTERITEM_CB","ENTERWINDOW_CB","EXECUTELEAF_CB","FGCOLOR_CB","GETFOCUS_CB","GIVEFEEDBACK_CB","HELP_CB","HIDE_CB","HIGHLIGHT_CB","KEYPRESS_CB","KILLFOCUS_CB","K_ANY","LEAVEITEM_CB","LEAVEWINDOW_CB","MAP_CB","MENUCLOSE_CB","MOTION_CB","MOUSEMOVE_CB","MOUSEOVER_CB","OPEN_CB","QUERYCONTINUEDRAG_CB","RENAMENODE_CB","RENAME_CB","RESIZE_CB","RIGHTCLICK_CB","SCROLL_CB","SELECTION_CB","SHOWRENAME_CB","SHOW_CB","TABCHANGE_CB","TRACKPAN_CB","TRAYCLICK_CB","VALUE_CB","VALUE_EDIT_CB","WHEEL_CB","WOM_CB",}
-- As ko/ko.lua: every 10 s one "SOAK" line with frames, the slowest frame, frames over 100 ms, Lua KB, live elements,
-- the pace trials judged and asked, and the program's resident memory.
-- Each op is logged to ops.log before it runs ("OP n ...") so a crash names the last one.
local secs = tonumber(os.getenv("KS_SECS") or "600") or 600
local seed = tonumber(os.getenv("KS_SEED") or "1") or 1
local perFrame = tonumber(os.getenv("KS_OPS") or "12") or 12
local trace = os.getenv("KS_TRACE") == "1"
math.randomseed(seed)
local R = math.random
function GameLog(s) end
local opslog = trace and io.open("ops.log", "w") or nil
local function say(s) io.write("K: " .. tostring(s) .. "\n") io.flush() end
local live = {} -- objects
local shown
-- The soak's own timers, held until they have surely run: a Timer nobody holds may be collected before it fires.
-- After 10 s of game time (past every timeout and re-arming here) each is let go and killed: a timer's
-- callback lives as long as the timer, and one that names its own timer (to re-arm it) would keep both for good.
-- So the list holds what the last 10 s made, and the soak's memory is not what grows over a long run.
local timers = {}
local kTimerKept = 10000
local function keep(t)
  local now = gkmisc.GetGameTime()
  timers[#timers + 1] = {t = t, at = now}
  if #timers > 64 and now - timers[1].at > kTimerKept then
    local j = 0
    for i = 1, #timers do
      local e = timers[i]
      if now - e.at <= kTimerKept then j = j + 1 timers[j] = e else pcall(e.t.Kill, e.t) end
    end
    for i = #timers, j + 1, -1 do timers[i] = nil end
  end
end
local dialogs = {}
local cos = {}
local nop = 0
local depth = 0
local kinds = {"button", "label", "text", "multiline", "list", "toggle", "canvas", "tree", "matrix", "tabs", "sbox",
  "cbox", "zbox", "vbox", "hbox", "frame", "fill", "progressbar", "radar", "navmap", "modelview", "joystick", "dialog", "menu", "image", "radio"}
if os.getenv("KS_KINDS") then kinds = {} for k in os.getenv("KS_KINDS"):gmatch("[^,]+") do kinds[#kinds + 1] = k end end
local attrs = {"TITLE", "VALUE", "SIZE", "RASTERSIZE", "ACTIVE", "VISIBLE", "FGCOLOR", "BGCOLOR", "FONT", "EXPAND",
  "ALIGNMENT", "MARGIN", "GAP", "1", "2", "3", "APPEND", "INSERT", "DROPDOWN", "MULTIPLE", "READONLY", "PASSWORD",
  "NUMCOL", "NUMLIN", "ADDLIN", "DELLIN", "ADDCOL", "DELCOL", "1:1", "2:3", "ADDLEAF0", "ADDBRANCH0", "DELNODE0",
  "VALUEPOS", "CARET", "SELECTION", "SCROLLTOP", "POSX", "POSY", "CX", "CY", "VALUE_HANDLE", "TABTITLE0", "DEFAULTENTER",
  "DEFAULTESC", "PARENTDIALOG", "MENUBOX", "RESIZE", "3DMODE", "3DPOSITION", "3DSCALE", "POPUP3D", "ALPHA",
  "IMAGE", "VISIBLE_ITEMS", "MARK_MODE", "MARKED", "REPOPULATELIST", "CANVASLINES", "UV", "BLENDMODE", "SEGMENTED",
  "NC", "TABSTOP", "DATA", "CONID", "WID", "NATIVEPARENT", "TREE_DATA", "TABS_DATA", "MATRIX_DATA", "sbox_internal_data",
  "__cbox_box", "HIGHLIGHTOFFSET3D", "NUMCOL_VISIBLE", "NUMLIN_VISIBLE", "VSCROLLVISIBILITY", "FULLSCREEN",
  "CENTERED", "SHRINK", "DEPTH1", "NAME1", "CLIENTSIZE", "ZORDER", "TIP", "MAXSIZE", "MINSIZE", "ORIENTATION"}
local cbs = {"ACTION", "K_ANY", "GETFOCUS_CB", "KILLFOCUS_CB", "ENTERWINDOW_CB", "LEAVEWINDOW_CB", "SHOW_CB", "MAP_CB",
  "CLOSE_CB", "HIDE_CB", "SELECTION_CB", "TABCHANGE_CB", "BUTTON_CB", "MOTION_CB", "CARET_CB", "SCROLL_CB",
  "ENTERITEM_CB", "CLICK_CB", "EDITION_CB", "BGCOLOR_CB", "VALUE_CB", "DRAW_CB", "BRANCHOPEN_CB", "RENAME_CB"}
local function rstr()
  local c = R(1, 16)
  if c == 1 then return string.rep("W", R(1, 20000)) end
  if c == 2 then return tostring(R(-2147483647, 2147483647)) end
  if c == 3 then return "99999999999" end
  if c == 4 then return "" end
  if c == 5 then return "YES" end
  if c == 6 then return "NO" end
  if c == 7 then return R(0, 255) .. " " .. R(0, 255) .. " " .. R(0, 255) end
  if c == 8 then return R(-100, 3000) .. "x" .. R(-100, 3000) end
  if c == 9 then return "nan nan nan" end
  if c == 10 then return "1e38 -1e38 1e38" end
  if c == 11 then return tostring(R(-5, 60)) end
  if c == 12 then return "-1" end
  if c == 13 then return "1-" .. R(1, 300) end
  if c == 14 then return "\255\0\1%s%n" end
  if c == 15 then return string.char(R(32, 126), R(32, 126), R(32, 126)) end
  return "ko_h" .. R(1, 8)
end
local function pick(t) if #t == 0 then return nil end return t[R(1, #t)] end
local nextId = 0
local function tag(o, k) if o and type(o) == "table" then nextId = nextId + 1 rawset(o, "_id", k .. "#" .. nextId) end return o end
local function id(o) return (o and type(o) == "table" and rawget(o, "_id")) or "?" end
function LOG(...) if opslog then local t = {...} for i = 1, #t do t[i] = tostring(t[i]) end opslog:write("  ", table.concat(t, " "), "\n") opslog:flush() end end
local function valid(o) return o and o.handle and iup.IsValid(o.handle) end
local function prune()
  local j = 0
  for i = 1, #live do if valid(live[i]) then j = j + 1 live[j] = live[i] end end
  for i = #live, j + 1, -1 do live[i] = nil end
  j = 0
  for i = 1, #dialogs do if valid(dialogs[i]) then j = j + 1 dialogs[j] = dialogs[i] end end
  for i = #dialogs, j + 1, -1 do dialogs[i] = nil end
  if shown then j = 0 for i = 1, #shown do if valid(shown[i]) then j = j + 1 shown[j] = shown[i] end end for i = #shown, j + 1, -1 do shown[i] = nil end end
end
local op
local function cbfun(name)
  return function(self, ...)
    if depth > 3 then return end
    depth = depth + 1
    for i = 1, R(0, 3) do pcall(op) end
    depth = depth - 1
    local a = R(1, 10)
    if a == 1 then return iup.CLOSE end
    if a == 2 then return iup.IGNORE end
    if a == 3 then return "junk" end
  end
end
local function make()
  local k = pick(kinds)
  local o
  if k == "dialog" then
    local child = pick(live)
    local ch = (child and valid(child) and R(1, 2) == 1) and child or iup.vbox{iup.button{title = "b"}}
    local ok
    ok, o = pcall(iup.dialog, {ch; title = rstr():sub(1, 40), rastersize = R(50, 900) .. "x" .. R(50, 700)})
    if ok and o then tag(o, "dialog") LOG("made", id(o), "child", id(ch)) dialogs[#dialogs + 1] = o else o = nil end
  elseif k == "menu" then
    local ok
    ok, o = pcall(function() return iup.menu{iup.item{title = "it"}, iup.submenu{iup.menu{iup.item{title = "in"}}; title = "sub"}, iup.separator{}} end)
    if not ok then o = nil else tag(o, k) LOG("made", id(o)) end
  elseif k == "image" then
    local ok
    ok, o = pcall(function() return iup.image{{1, 2, 1}, {2, 1, 2}; colors = {"255 0 0", "0 0 255"}} end)
    if not ok then o = nil else tag(o, k) LOG("made", id(o)) end
  elseif k == "radio" then
    local ok
    ok, o = pcall(function() return iup.radio{iup.vbox{iup.toggle{title = "t1"}, iup.toggle{title = "t2"}}} end)
    if not ok then o = nil else tag(o, k) LOG("made", id(o)) end
  elseif k == "sbox" or k == "cbox" or k == "zbox" or k == "vbox" or k == "hbox" or k == "frame" or k == "tabs" then
    local ok
    ok, o = pcall(iup[k], {iup.button{title = "c"}, iup.label{title = "l"}})
    if not ok then o = nil else tag(o, k) LOG("made", id(o)) end
  else
    local ok
    ok, o = pcall(iup[k], {})
    if not ok then o = nil else tag(o, k) LOG("made", id(o)) end
  end
  if o then
    live[#live + 1] = o
    if R(1, 3) == 1 then
      local n = pick(cbs)
      rawset(o, n:lower(), cbfun(n))
      pcall(iup.SetAttribute, o.handle, n, k .. "_" .. n:lower())
    end
  end
end
local function userdataValue()
  local c = R(1, 5)
  if c == 1 then return gvector(1.1, 2.2, 3.3) end
  if c == 2 then return EventBuffer("abc") end
  if c == 3 then return newproxy(true) end
  local o = pick(live)
  if valid(o) then return iup.GetAttributeData(o.handle, pick(attrs)) end
  return nil
end
local coFun = function()
  for i = 1, 5 do
    pcall(op)
    coroutine.yield(i)
  end
end
local ops = {
  function() make() end,
  function() make() end,
  function() local p, c = pick(live), pick(live) if valid(p) and valid(c) and p ~= c then LOG("append", id(p), id(c)) iup.Append(p.handle, c.handle) end end,
  function() local d = pick(dialogs) if valid(d) then LOG("showxy", id(d)) iup.ShowXY(d.handle, R(-300, 2200), R(-300, 1300)) end end,
  function() local d = pick(dialogs) if valid(d) then LOG("show", id(d)) iup.Show(d.handle) end end,
  function() local d = pick(dialogs) if valid(d) then LOG("hide", id(d)) iup.Hide(d.handle) end end,
  function() local o = pick(live) if valid(o) then LOG("destroy", id(o)) iup.Destroy(o.handle) end end,
  function() local o = pick(live) if valid(o) then LOG("detach", id(o)) iup.Detach(o.handle) end end,
  function() local o = pick(live) if valid(o) then local a, v = pick(attrs), rstr() LOG("set", id(o), a, v:sub(1, 30)) iup.SetAttribute(o.handle, a, v) end end,
  function() local o = pick(live) if valid(o) then local a, v = pick(attrs), rstr() LOG("set", id(o), a, v:sub(1, 30)) iup.SetAttribute(o.handle, a, v) end end,
  function() local o = pick(live) if valid(o) then iup.SetAttribute(o.handle, pick(attrs), userdataValue()) end end,
  function() local o = pick(live) if valid(o) then local v = iup.GetAttribute(o.handle, pick(attrs)) if type(v) == "string" then local _ = #v end end end,
  function() local o = pick(live) if valid(o) then local v = iup.GetAttributes(o.handle) end end,
  function() local o = pick(live) if valid(o) then iup.SetFocus(o.handle) end end,
  function() local o = pick(live) if valid(o) then iup.Refresh(o.handle) end end,
  function() local o = pick(live) if valid(o) then LOG("map", id(o)) iup.Map(o.handle) end end,
  function() local o = pick(live) if valid(o) then local n = "ko_h" .. R(1, 8) LOG("sethandle", n, id(o)) iup.SetHandle(n, o.handle) end end,
  function() local o = pick(live) if valid(o) then local a, v = pick(attrs):lower(), rstr() LOG("field", id(o), a, v:sub(1, 30)) o[a] = v end end,
  function() local o = pick(live) if valid(o) then local n = pick(cbs) rawset(o, n:lower(), cbfun(n)) iup.SetAttribute(o.handle, n, "list_" .. n:lower()) end end,
  function() local t = Timer() t:SetTimeout(R(0, 300), function() pcall(op) end) end,
  function() if R(1, 40) == 1 then LOG("ResetIup") ResetIup() prune() end end,
  function() cos[#cos + 1] = coroutine.create(coFun) end,
  function() local c = pick(cos) if c and coroutine.status(c) == "suspended" then coroutine.resume(c) end end,
  function() if #cos > 20 then cos = {} end collectgarbage("step", 100) end,
  function() local o = pick(live) if valid(o) then for i = 1, R(1, 30) do iup.SetAttribute(o.handle, "APPEND", "row") end end end,
  function() local o = pick(live) if valid(o) then iup.SetAttribute(o.handle, "DELLIN", "1-" .. R(1, 50)) iup.SetAttribute(o.handle, "NUMLIN", tostring(R(0, 200))) end end,
  function()
    if depth == 0 and R(1, 60) == 1 then
      local d = iup.dialog{iup.label{title = "modal"}; title = "m"}
      local t = Timer() t:SetTimeout(R(50, 400), function() pcall(op) if valid(d) then iup.Hide(d.handle) end end)
      depth = depth + 1
      iup.Popup(d.handle, R(0, 1000), R(0, 600))
      depth = depth - 1
      if valid(d) then iup.Destroy(d.handle) end
    end
  end,
  function() local d = pick(dialogs) if valid(d) then d["3dmode"] = tostring(R(0, 3)) d["3dposition"] = rstr() d["3dscale"] = rstr() end end,
  function() local o = pick(live) if valid(o) then local a = pick(attrs) .. "=" .. rstr():sub(1, 50) .. "," .. pick(attrs) .. "=\"" .. rstr():sub(1, 20) .. "\"" LOG("setattributes", id(o), a) iup.SetAttributes(o.handle, a) end end,
}

-- ==== extensions over soak.lua ====
local nameAttrs = {"MENU", "PARENTDIALOG", "DEFAULTENTER", "DEFAULTESC", "STARTFOCUS", "IMAGE", "IMPRESS", "IMINACTIVE",
  "VALUE", "VALUE_HANDLE", "TABTITLE", "1", "2"}
local bound = {}
local function bind(o)
  local n = (R(1, 4) == 1) and ("(iupluaauto " .. R(1, 6) .. ")") or ("ko_n" .. R(1, 12))
  LOG("bind", n, id(o))
  iup.SetHandle(n, o.handle)
  bound[#bound + 1] = n
  if #bound > 40 then table.remove(bound, 1) end
  return n
end
local function anyName()
  if #bound > 0 and R(1, 4) > 1 then return pick(bound) end
  local o = pick(live)
  if valid(o) then return bind(o) end
  return "ko_n" .. R(1, 12)
end
local function ofKind(k)
  local t = {}
  for i = 1, #live do local o = live[i] if valid(o) and iup.GetType(o.handle) == k then t[#t + 1] = o end end
  return pick(t)
end
shown = {}
local function showd(d)
  if valid(d) then LOG("showxy", id(d)) iup.ShowXY(d.handle, R(0, 1500), R(0, 800)) shown[#shown + 1] = d if #shown > 30 then table.remove(shown, 1) end end
end
local quiet = false
local function closeTop(how)
  -- what a timer does to close whatever modal box is up: the dialog that holds the focus or the message's button
  if quiet then return end
  local f = iup.GetFocus()
  local d = f and iup.GetDialog(f)
  local ok = iup.GetHandle("IupMessageOkButton")
  if not d and ok then d = iup.GetDialog(ok) end
  if not d then return end
  LOG("closeTop", how, iup.GetType(d))
  if how == 1 then iup.Hide(d)
  elseif how == 2 then iup.Destroy(d)
  elseif how == 3 then iup.Destroy(d) for i = 1, R(1, 4) do make() end
  else ResetIup() end
end
local modalDepth = 0
local noCell = os.getenv("KS_NOCELL") == "1"
local noOwner = os.getenv("KS_NOOWNER") == "1"
local function modal()
  if modalDepth >= 2 or quiet then return end
  local t = Timer()
  local how = R(1, 8)
  if how > 4 then how = 1 end
  t:SetTimeout(R(20, 300), function() pcall(op) closeTop(how) end)
  local k = R(1, 6)
  modalDepth = modalDepth + 1
  LOG("modal", k, how)
  if k == 1 then iup.Message("msg", "text " .. R(1, 100))
  elseif k == 2 then iup.Alarm("alarm", "text", "a", "b", "c")
  elseif k == 3 then iup.GetText("get", "value")
  elseif k == 4 then iup.ListDialog(1, "list", 3, {"a", "b", "c"}, 1, 1, 3)
  elseif k == 5 then local m = ofKind("menu") if valid(m) then LOG("popupmenu", id(m)) iup.Popup(m.handle, R(0, 900), R(0, 500)) end
  else local d = pick(dialogs) if valid(d) then LOG("popup", id(d)) iup.Popup(d.handle, R(-1, 900), R(-1, 500)) end end
  modalDepth = modalDepth - 1
  LOG("modal out", k)
  t = nil
end
local xops = {
  -- an attribute that names another element
  function() local o = pick(live) if valid(o) then local a, n = pick(nameAttrs), anyName() LOG("setname", id(o), a, n) iup.SetAttribute(o.handle, a, n) if R(1, 2) == 1 then local d = iup.GetDialog(o.handle) if d then LOG("refresh", id(o)) iup.Refresh(d) end end end end,
  -- a dialog given a fresh menu by name, then shown
  function() local d = pick(dialogs) if valid(d) then local m = ofKind("menu") if not valid(m) or R(1, 2) == 1 then make() m = ofKind("menu") end if valid(m) then local n = bind(m) LOG("menu", id(d), n) iup.SetAttribute(d.handle, "MENU", n) showd(d) end end end,
  -- a dialog given a parent dialog by name, then shown
  function() if noParent then return end local d, p = pick(dialogs), pick(dialogs) if valid(d) and valid(p) then local n = bind(p) LOG("parentdialog", id(d), n) iup.SetAttribute(d.handle, "PARENTDIALOG", n) if R(1, 2) == 1 then showd(p) end showd(d) end end,
  -- an image by name on a label, button, toggle or list
  function() local img = ofKind("image") local o = pick(live) if valid(img) and valid(o) then local n = bind(img) local a = pick({"IMAGE", "IMPRESS", "IMINACTIVE"}) LOG("image", id(o), a, n) iup.SetAttribute(o.handle, a, n) local d = iup.GetDialog(o.handle) if d then iup.Refresh(d) end end end,
  -- a matrix cell naming another element
  function() if noCell then return end local m = ofKind("matrix") local o = pick(live) if valid(m) and valid(o) and m ~= o then
      iup.SetAttribute(m.handle, "NUMCOL", "3") iup.SetAttribute(m.handle, "NUMLIN", "3")
      local n = "(iupluaauto " .. R(1, 6) .. ")" LOG("bind", n, id(o)) iup.SetHandle(n, o.handle)
      local c = R(0, 3) .. ":" .. R(0, 3) LOG("cell", id(m), c, n) iup.SetAttribute(m.handle, c, R(1, 4) == 1 and "text" or n) end end,
  -- moving an element between shown dialogs
  function() local o = pick(live) local d2 = pick(shown) if valid(o) and valid(d2) then
      local boxes = {}
      for i = 1, #live do local b = live[i] if valid(b) and b ~= o and iup.GetDialog(b.handle) == d2.handle then local t = iup.GetType(b.handle) if t == "vbox" or t == "hbox" or t == "zbox" or t == "cbox" or t == "list" or t == "tabs" or t == "frame" or t == "sbox" then boxes[#boxes + 1] = b end end end
      local b = pick(boxes) or d2
      local from = iup.GetDialog(o.handle)
      LOG("move", id(o), "to", id(b)) iup.Detach(o.handle) iup.Append(b.handle, o.handle)
      if R(1, 2) == 1 then iup.Map(o.handle) end
      iup.Refresh(b.handle) if from and iup.IsValid(from) then iup.Refresh(from) end end end,
  -- modal boxes and popups from here (a callback, a timer or a frame)
  function() if R(1, 6) == 1 then modal() end end,
  function() local t = Timer() t:SetTimeout(R(1, 200), function() if R(1, 3) == 1 then modal() else pcall(op) end end) keep(t) end,
  -- callbacks that destroy what raised them, or its dialog, or reset
  function() local o = pick(live) if valid(o) then local n = pick(cbs) local how = R(1, 4)
      rawset(o, n:lower(), function(self) LOG("selfkill", id(o), n, how) if how == 1 then iup.Destroy(self.handle) elseif how == 2 then local d = iup.GetDialog(self.handle) if d then iup.Destroy(d) end elseif how == 3 then if R(1, 10) == 1 then ResetIup() end else modal() end return R(-4, 1) end)
      iup.SetAttribute(o.handle, n, "list_" .. n:lower()) end end,
  -- a timer that destroys its own dialog (made in a callback of an element in it)
  function() local o = pick(live) if valid(o) then local d = iup.GetDialog(o.handle) if d then local t = Timer() LOG("timerkill", id(o)) t:SetTimeout(R(1, 100), function() if iup.IsValid(d) then LOG("timerkill fires") iup.Destroy(d) make() make() end end) keep(t) end end end,
  -- destroying an element another names by attribute, then using the namer
  function() local n = pick(bound) if n then local o = iup.GetHandle(n) if o then LOG("destroynamed", n) iup.Destroy(o) for i = 1, #dialogs do local d = dialogs[i] if valid(d) and R(1, 3) == 1 then iup.Refresh(d.handle) end end end end end,
  -- owner, capture, animation, scroll into view, drag
  function() if noOwner then return end local a, b = pick(live), pick(live) if valid(a) and valid(b) then LOG("setowner", id(a), id(b)) iup.SetOwner(a.handle, b.handle) end end,
  function() local a = pick(live) if valid(a) then LOG("capture", id(a)) iup.SetCapture(a.handle) if R(1, 2) == 1 then iup.ReleaseCapture(a.handle) end end end,
  function() local a = pick(live) if valid(a) then LOG("animate", id(a)) iup.Animate(a.handle, R(0, 500), R(0, 500), R(10, 300), R(10, 300), R(0, 500), R(0, 500), R(10, 300), R(10, 300), R(0, 400), R(0, 3)) end end,
  function() local a = pick(live) if valid(a) then LOG("forcevisible", id(a)) iup.ForceControlVisible(a.handle, R(0, 500), R(0, 900)) if R(1, 2) == 1 then iup.EndForceControlVisible(a.handle) end end end,
  function() local a = pick(live) if valid(a) then LOG("drag", id(a)) iup.DoDragDrop({}, a.handle, 1) if R(1, 2) == 1 then iup.CancelDragDrop() end end end,
  function() local a = pick(live) if valid(a) then LOG("nextfield", id(a)) iup.NextField(a.handle) end end,
  -- renaming: the name of a dialog's MENU / a zbox VALUE moved to another element
  function() local n = pick(bound) local o = pick(live) if n and valid(o) then LOG("rename", n, id(o)) iup.SetHandle(n, o.handle) end end,
}
if os.getenv("KS_NOIMAGE") == "1" then
  for i = #kinds, 1, -1 do if kinds[i] == "image" then table.remove(kinds, i) end end
  for i = #nameAttrs, 1, -1 do if nameAttrs[i]:match("^IM") then table.remove(nameAttrs, i) end end
end
local noParent = os.getenv("KS_NOPARENT") == "1"
if noParent then for i = #nameAttrs, 1, -1 do if nameAttrs[i] == "PARENTDIALOG" then table.remove(nameAttrs, i) end end
  for i = #attrs, 1, -1 do if attrs[i] == "PARENTDIALOG" then table.remove(attrs, i) end end end
local kXW = tonumber(os.getenv("KS_XWEIGHT") or "1") or 1
for w = 1, kXW do for i = 1, #xops do ops[#ops + 1] = xops[i] end end
-- ==== chained boxes and churn under a waiting box ====
-- The wizard: a box of its own whose timer (a callback inside the box's loop) hides or destroys it, runs a few ops,
-- and pops up the next box (a dialog of its own, a message, an alarm, a text entry or a list), which a timer of its
-- own hides or destroys. Every box waits for its own ending: none returns before a single frame ran while it was up
-- (a box that takes another box's leave returns at once), and the first returns only after the box it opened.
-- Each breach is one "K: FAIL" line, which fails the run.
local frameNo = 0
local fails = 0
-- A reset ends every box at once, even before its first frame: the checks stand aside for a box that met one.
local resets = 0
local resetIup = ResetIup
ResetIup = function(...)
  -- Not while a drag waits for the real pointer: the reset would forget it.
  if quiet then return end
  resets = resets + 1
  return resetIup(...)
end
-- Once the soak has asked to quit, every loop ends at once: no box is checked then.
local quitting = false
local function fail(s) if quitting then return end fails = fails + 1 say("FAIL " .. s) end
local nextButtons = {"IupMessageOkButton", "IupAlarmButton1", "IupGetTextOkButton", "IupListOkButton"}
local function endBox(h, destroy)
  if h and iup.IsValid(h) then if destroy then iup.Destroy(h) else iup.Hide(h) end end
end
local wizards = 0
local function wizard()
  if wizards > 0 or modalDepth >= 2 then return end
  local first = iup.dialog{iup.button{title = "first"}; title = "wizard", rastersize = "300x120"}
  local kind, ended, nextDone = R(0, 4), false, false
  LOG("wizard", kind)
  local t = Timer()
  t:SetTimeout(R(20, 300), function()
    ended = true
    endBox(first.handle, R(1, 3) == 1)
    for i = 1, R(0, 3) do pcall(op) end
    local nextBox
    local t2 = Timer()
    t2:SetTimeout(R(20, 300), function()
      local h = nextBox and nextBox.handle
      if not h and kind > 0 then local b = iup.GetHandle(nextButtons[kind]) h = b and iup.GetDialog(b) end
      endBox(h, R(1, 3) == 1)
    end)
    keep(t2)
    local opened, resetsBefore = frameNo, resets
    modalDepth = modalDepth + 1
    if kind == 0 then
      nextBox = iup.dialog{iup.button{title = "next"}; title = "next", rastersize = "300x120"}
      iup.Popup(nextBox.handle, R(0, 1200), R(0, 600))
      if iup.IsValid(nextBox.handle) then iup.Destroy(nextBox.handle) end
    elseif kind == 1 then iup.Message("next", "the next step")
    elseif kind == 2 then iup.Alarm("next", "go on?", "yes", "no", "later")
    elseif kind == 3 then iup.GetText("next", "text")
    else iup.ListDialog(1, "next", 3, {"a", "b", "c"}, 1, 5, 3) end
    modalDepth = modalDepth - 1
    if frameNo == opened and resets == resetsBefore then
      fail("the next box (" .. kind .. ") returned before a frame ran while it was up")
    end
    nextDone = true
  end)
  keep(t)
  wizards = wizards + 1
  modalDepth = modalDepth + 1
  local opened, resetsBefore = frameNo, resets
  iup.Popup(first.handle, R(0, 1200), R(0, 600))
  modalDepth = modalDepth - 1
  wizards = wizards - 1
  if resets == resetsBefore then
    if frameNo == opened then fail("a box returned before a frame ran while it was up") end
    if ended and not nextDone then fail("a box returned before the box it opened") end
  end
  if iup.IsValid(first.handle) then iup.Destroy(first.handle) end
  LOG("wizard out", kind)
end
-- Churn under a waiting box: a box of its own waits while a timer makes a dialog of a few controls each frame, shows
-- it and destroys the one before, for up to a few seconds; then the box is hidden.
local function churnBox()
  if modalDepth >= 2 then return end
  local box = iup.dialog{iup.label{title = "waiting"}; title = "waiting", rastersize = "300x120"}
  local until_, before = gkmisc.GetGameTime() + R(200, 3000), nil
  LOG("churnbox")
  local t = Timer()
  local function turn()
    local d = iup.dialog{iup.vbox{iup.label{title = "churn"}, iup.button{title = "b"}, iup.text{value = "t"},
      iup.list{["1"] = "a", ["2"] = "b"}}; title = "churn"}
    iup.ShowXY(d.handle, R(0, 1500), R(0, 800))
    if before and iup.IsValid(before.handle) then iup.Destroy(before.handle) end
    before = d
    if R(1, 20) == 1 then pcall(op) end
    if gkmisc.GetGameTime() >= until_ then
      if iup.IsValid(d.handle) then iup.Destroy(d.handle) end
      endBox(box.handle, R(1, 4) == 1)
    else
      t:SetTimeout(0, turn)
    end
  end
  t:SetTimeout(0, turn)
  keep(t)
  modalDepth = modalDepth + 1
  iup.Popup(box.handle, R(0, 1200), R(0, 600))
  modalDepth = modalDepth - 1
  if before and iup.IsValid(before.handle) then iup.Destroy(before.handle) end
  if iup.IsValid(box.handle) then iup.Destroy(box.handle) end
  LOG("churnbox out")
end
-- ==== popups ended by their own showing, boxes popped from a drag's end ====
-- A popup whose showing ends its dialog: the dialog's SHOW_CB, its text's GETFOCUS_CB, its MAP_CB or the
-- KILLFOCUS_CB of a text in another dialog that held the keyboard runs a few ops and hides the dialog, destroys it, or hides it and shows it again. A popup whose dialog the showing left
-- hidden or gone returns in the frame that popped it; one left waiting on a hidden dialog is a breach (its timer,
-- which ends a popup left shown, finds it so and ends it by destroying the dialog).
local function showEnd()
  if modalDepth >= 2 then return end
  local callback, how = pick{"SHOW_CB", "GETFOCUS_CB", "MAP_CB", "KILLFOCUS_CB"}, R(1, 3)
  local t = iup.text{value = "showend"}
  local d = iup.dialog{iup.vbox{t}; title = "showend", rastersize = "300x120"}
  local holder = callback == "GETFOCUS_CB" and t or d
  local keeper = nil
  if callback == "KILLFOCUS_CB" then
    holder = iup.text{value = "holder"}
    keeper = iup.dialog{iup.vbox{holder}; title = "holder", rastersize = "300x120"}
    iup.ShowXY(keeper.handle, R(0, 1200), R(0, 600))
    iup.SetFocus(holder.handle)
  end
  local fired, running, ended, endedAt, returned = false, false, false, nil, false
  -- The frame the popup is shown in: the step acts only from a callback of the showing (a holder's focus may
  -- also go later, in the popup's loop).
  local popFrame = nil
  LOG("showend", callback, how)
  rawset(holder, callback:lower(), function()
    if fired or popFrame ~= frameNo then return end
    fired, running = true, true
    local ok, e = pcall(function()
      for i = 1, R(0, 2) do pcall(op) end
      -- A hide before the dialog is shown (from its MAP_CB, or a focus callback as it is activated) hides
      -- nothing: the showing goes on to show it.
      local wasShown = valid(d) and iup.GetAttribute(d.handle, "VISIBLE") == "YES"
      if valid(d) then
        if how == 2 then iup.Destroy(d.handle) else iup.Hide(d.handle) end
        if how == 3 and valid(d) then iup.Show(d.handle) end
      end
      -- The ops above may run frames of boxes of their own: what counts is what runs after.
      ended = not valid(d) or (wasShown and iup.GetAttribute(d.handle, "VISIBLE") == "NO")
      endedAt = frameNo
      LOG("showend ended", callback, how, wasShown, ended)
    end)
    running = false
    if not ok then error(e, 0) end
  end)
  iup.SetAttribute(holder.handle, callback, iup.GetType(holder.handle) .. "_" .. callback:lower())
  local resetsBefore = resets
  local tm = Timer()
  -- A dialog found hidden may have been hidden in this very frame (by another op's timer): its popup ends at
  -- the loop's next turn. Only one still waiting a few frames later waits for a hide that has happened.
  local hiddenAt, myDepth = nil, modalDepth + 1
  local function failsafe()
    if returned or not valid(d) then return end
    -- The callback's own ops may run loops of their own (a box), whose timers fire while the dialog's showing,
    -- which the callback is part of, has not ended: the dialog is not shown yet, and its popup not waiting.
    -- A box popped inside this popup's loop runs loops of its own, and this popup returns only after them:
    -- its dialog hidden meanwhile (by an op inside) ends it then.
    if running or modalDepth > myDepth then tm:SetTimeout(50, failsafe) return end
    if iup.GetAttribute(d.handle, "VISIBLE") ~= "NO" then
      endBox(d.handle, R(1, 2) == 1)
    elseif not hiddenAt or frameNo < hiddenAt + 3 then
      hiddenAt = hiddenAt or frameNo
      tm:SetTimeout(50, failsafe)
    else
      if resets == resetsBefore then fail("a popup waits on after its dialog hid while it was shown") end
      iup.Destroy(d.handle)
    end
  end
  tm:SetTimeout(R(50, 500), failsafe)
  keep(tm)
  modalDepth = modalDepth + 1
  popFrame = frameNo
  iup.Popup(d.handle, R(0, 1200), R(0, 600))
  modalDepth = modalDepth - 1
  returned = true
  if ended and frameNo ~= endedAt and resets == resetsBefore then
    fail("a popup whose dialog its " .. callback .. " ended returned only " .. (frameNo - endedAt) .. " frames later")
  end
  if valid(d) then iup.Destroy(d.handle) end
  if keeper and valid(keeper) then iup.Destroy(keeper.handle) end
  LOG("showend out", callback, how)
end
-- A box popped from a drag's end: a host dialog with a source and a target button; the script starts a drag from
-- the source, and the real pointer moves onto the target and presses and lets go there, where the source's
-- QUERYCONTINUEDRAG_CB answers a drop (or now and then a cancel). The target's DROP_CB (or its DRAGLEAVE_CB at the
-- cancel, or the source's DRAGRESULT_CB) pops a box whose button the real pointer clicks; a timer ends the box
-- should the click not come. The source hears the drag's end once, with the end's answer, and never while a box
-- its end popped still waits. A drag the pointer never ends is cancelled, and the host destroyed, later.
local acts = 0
local function pointerDo(what)
  acts = acts + 1
  io.write("T: DO " .. acts .. " " .. what .. "\n") io.flush()
end
local function centreOf(h)
  local x, y = tonumber(iup.GetAttribute(h, "X")), tonumber(iup.GetAttribute(h, "Y"))
  local w, hh = tonumber(iup.GetAttribute(h, "W")), tonumber(iup.GetAttribute(h, "H"))
  if not (x and y and w and hh) then return nil end
  return math.floor(x + w / 2), math.floor(y + hh / 2)
end
-- One drag at a time, for a few seconds at most: a drag the pointer never ends (its release went elsewhere, a
-- reset forgot it) is cancelled then; the timer is kept here, where no other op lets go of it. While the drag
-- waits for the real pointer, and then its box for the click, no other op runs, from a frame, a timer or a
-- callback (a reset would forget the drag, another op's pointer would take the click): the soak is quiet until
-- the box returns or the drag is over.
local dragUntil, dragCleanup = 0, nil
local function dragBox()
  if modalDepth >= 2 or gkmisc.GetGameTime() < dragUntil then return end
  local from = pick{"drop_cb", "dragleave_cb", "dragresult_cb"}
  local drop, answer = R(1, 4) > 1, R(1, 4)
  local source = iup.button{title = "source", rastersize = "160x60"}
  local target = iup.button{title = "target", rastersize = "160x60"}
  -- Both stay on top of the soak's other dialogs, where the pointer finds them.
  local host = iup.dialog{iup.hbox{source, target}; title = "drag", rastersize = "420x120", topmost = "YES"}
  local ok = iup.button{title = "ok", rastersize = "160x60"}
  local box = iup.dialog{iup.vbox{ok}; title = "dragbox", rastersize = "220x120", topmost = "YES"}
  local ending, waiting, boxes, results, dropped, clicked, resetsBefore = false, false, 0, {}, false, 0, resets
  LOG("dragbox", from, drop, answer)
  local function openBox()
    if boxes > 0 or modalDepth >= 2 or not valid(box) then return end
    boxes = boxes + 1
    local x, y
    local click = Timer()
    click:SetTimeout(R(30, 200), function()
      if valid(ok) then x, y = centreOf(ok.handle) end
      if x then pointerDo("move " .. x .. " " .. y) pointerDo("down") pointerDo("up") end
    end)
    local late = Timer()
    late:SetTimeout(R(2000, 4000), function() endBox(box.handle, R(1, 4) == 1) end)
    keep(click) keep(late)
    waiting = true
    modalDepth = modalDepth + 1
    iup.Popup(box.handle, R(0, 1200), R(0, 600))
    modalDepth = modalDepth - 1
    waiting = false
    quiet = false
    LOG("dragbox box returned", from, clicked)
  end
  rawset(ok, "action", function() clicked = clicked + 1 if valid(box) then iup.Hide(box.handle) end end)
  iup.SetAttribute(ok.handle, "ACTION", "button_action")
  rawset(source, "querycontinuedrag_cb", function(self, escape, keys)
    LOG("dragbox query", keys)
    if math.floor(keys) % 2 == 1 then return 1 end
    ending = true
    return drop and 2 or 3
  end)
  rawset(source, "dragresult_cb", function(self, result)
    results[#results + 1] = result
    if waiting and resets == resetsBefore then fail("the drag's source heard its end while the box its end opened waited") end
    -- The end's answer: a cancel's 1, or what this target's DROP_CB answered by the effect rule; a release
    -- elsewhere (the pointer moved on meanwhile) drops on whatever lies there, which answers as it will.
    local expected = not drop and 1 or dropped and (answer <= 3 and answer or 1) or nil
    if resets == resetsBefore and (#results > 1 or (expected and result ~= expected)) then
      fail("the drag's source heard " .. table.concat(results, ",") .. " where its end answered " .. tostring(expected))
    end
    LOG("dragbox end", from, drop, answer, dropped, boxes, result)
    if from == "dragresult_cb" then openBox() end
    if boxes == 0 or not waiting then quiet = false end
  end)
  rawset(target, "drop_cb", function()
    dropped = true
    if from == "drop_cb" then openBox() end
    return answer
  end)
  rawset(target, "dragleave_cb", function() if from == "dragleave_cb" and ending then openBox() end end)
  for _, n in ipairs{"querycontinuedrag_cb", "dragresult_cb"} do iup.SetAttribute(source.handle, n:upper(), "button_" .. n) end
  for _, n in ipairs{"drop_cb", "dragleave_cb"} do iup.SetAttribute(target.handle, n:upper(), "button_" .. n) end
  iup.ShowXY(host.handle, R(0, 1400), R(0, 900))
  local tx, ty
  if valid(target) then tx, ty = centreOf(target.handle) end
  if not tx then
    LOG("dragbox no target")
    if valid(host) then iup.Destroy(host.handle) end
    return
  end
  local lasts = R(3000, 6000)
  dragUntil = gkmisc.GetGameTime() + lasts
  dragCleanup = Timer()
  dragCleanup:SetTimeout(lasts, function()
    quiet = false
    if #results == 0 then iup.CancelDragDrop() end
    if valid(host) then iup.Destroy(host.handle) end
    if valid(box) then iup.Destroy(box.handle) end
  end)
  iup.DoDragDrop("payload", source.handle, 3)
  quiet = true
  LOG("dragbox begun", tx, ty)
  pointerDo("move " .. tx .. " " .. ty) pointerDo("down") pointerDo("up")
end
-- A player's two clicks at a person's pace on different targets: the real pointer clicks one text (the keyboard
-- goes there first), then a button, then, 100-450 ms later, another text, where it types "abc"; or it clicks one
-- list row and 100-450 ms later the next. The second press is a click of its own where it lands: the text is
-- never handed a double click and holds every key typed, the first one included, and the row is selected, never
-- activated. The soak is quiet meanwhile, as for a drag; what another callback does to the dialog, the focus or
-- the toolkit (a reset) leaves the trial unjudged.
local pace = {asked = 0, judged = 0, text = nil, doubles = 0}
local function paceDoubleClick(object)
  if pace.text and object and object.handle == pace.text.handle then pace.doubles = pace.doubles + 1 end
  return 1
end
local function paceClicks()
  if modalDepth > 0 or quiet or gkmisc.GetGameTime() < dragUntil then return end
  -- Set again each time: a reset of the toolkit gives the table iup anew.
  iup.dblclickhandler = paceDoubleClick
  local gap, onList = R(100, 450), R(1, 2) == 1
  local focus, clicks, states, resetsBefore = 0, 0, {}, resets
  local button = iup.button{title = "pace", rastersize = "160x50", action = function() clicks = clicks + 1 end}
  local other = iup.text{value = "", rastersize = "220x40"}
  local text = iup.text{value = "", rastersize = "220x40", getfocus_cb = function() focus = focus + 1 end}
  local list = iup.list{["1"] = "alpha", ["2"] = "beta", ["3"] = "gamma", rastersize = "220x100",
    action = function(self, t, item, state) if state ~= 0 then states[#states + 1] = item .. ":" .. state end end}
  local host = iup.dialog{iup.vbox{button, other, text, list}; title = "pace", rastersize = "300x320", topmost = "YES"}
  iup.ShowXY(host.handle, R(0, 1400), R(0, 700))
  local ox, oy, bx, by, tx, ty
  if valid(other) then ox, oy = centreOf(other.handle) end
  if valid(button) then bx, by = centreOf(button.handle) end
  if valid(text) then tx, ty = centreOf(text.handle) end
  local lx, ly = valid(list) and tonumber(iup.GetAttribute(list.handle, "X")), valid(list) and tonumber(iup.GetAttribute(list.handle, "Y"))
  if not (ox and bx and tx and lx and ly) then
    if valid(host) then iup.Destroy(host.handle) end
    return
  end
  lx = math.floor(lx + 100)
  pace.asked, pace.text, pace.doubles = pace.asked + 1, text, 0
  LOG("pace", onList and "list" or "text", gap)
  -- Quiet for the judge's look and its second look.
  dragUntil = gkmisc.GetGameTime() + 9000
  quiet = true
  pointerDo("move " .. ox .. " " .. oy) pointerDo("down") pointerDo("up") pointerDo("wait 600")
  if onList then
    pointerDo("move " .. lx .. " " .. math.floor(ly + 12)) pointerDo("down") pointerDo("up")
    pointerDo("wait " .. gap)
    pointerDo("move " .. lx .. " " .. math.floor(ly + 36)) pointerDo("down") pointerDo("up")
  else
    pointerDo("move " .. bx .. " " .. by) pointerDo("down") pointerDo("up")
    pointerDo("wait " .. gap)
    pointerDo("move " .. tx .. " " .. ty) pointerDo("down") pointerDo("up") pointerDo("type abc")
  end
  local judge = Timer()
  local lookedAgain = false
  judge:SetTimeout(4000, function()
    -- On a busy machine the clicks may have come and the keys not yet: one
    -- more look before anything is judged.
    if not onList and not lookedAgain and focus > 0 and valid(text) and text.value == "" then
      lookedAgain = true
      judge:SetTimeout(4000)
      return
    end
    quiet = false
    pace.text = nil
    local untouched = resets == resetsBefore and valid(host) and valid(text) and valid(list)
    if untouched then
      local heard = table.concat(states, " ")
      if onList and heard:find(":2") then
        fail("a list row clicked " .. gap .. " ms after the row above it was activated (" .. heard .. ")")
      elseif not onList and pace.doubles > 0 then
        fail("a text clicked " .. gap .. " ms after a button was handed a double click")
      elseif not onList and focus > 0 and iup.GetFocus() == text.handle and text.value ~= "abc" then
        fail("the keys typed after the click that focused a text reached it as '" .. tostring(text.value) .. "'")
      end
      if (onList and heard ~= "") or (not onList and focus > 0) then pace.judged = pace.judged + 1 end
    end
    LOG("pace judged", untouched, focus, clicks, table.concat(states, " "), valid(text) and text.value or "-")
    if valid(host) then iup.Destroy(host.handle) end
  end)
  keep(judge)
end
local kWW = tonumber(os.getenv("KS_WWEIGHT") or "1") or 1
for w = 1, kWW do
  ops[#ops + 1] = function() if R(1, 8) == 1 then wizard() end end
  ops[#ops + 1] = function() if R(1, 16) == 1 then churnBox() end end
  ops[#ops + 1] = function() if R(1, 8) == 1 then showEnd() end end
  ops[#ops + 1] = function() if R(1, 4) == 1 then dragBox() end end
  ops[#ops + 1] = function() if R(1, 4) == 1 then paceClicks() end end
end
-- ==== the widened vocabulary and its ops ====
-- Vocabulary: every attribute name the toolkit's setter/getter tables and the controls' setters read, every
-- callback name the binding's handler table and the toolkit raise (generated from the sources above), and
-- every function of the table iup as the binding and the toolkit scripts registered it (read at run time).
for _, a in ipairs(GEN_ATTRS) do attrs[#attrs + 1] = a end
for _, c in ipairs(GEN_CBS) do cbs[#cbs + 1] = c end
local iupFuncs = {}
for k, v in pairs(iup) do if type(k) == "string" and type(v) == "function" then iupFuncs[#iupFuncs + 1] = k end end
table.sort(iupFuncs)
say("vocabulary: " .. #iupFuncs .. " functions, " .. #attrs .. " attributes, " .. #cbs .. " callbacks")
local callDepth = 0
local function anyArg()
  local c = R(1, 13)
  if c <= 3 then local o = pick(live) return valid(o) and o.handle or nil end
  if c == 4 then local o = pick(live) return valid(o) and o or nil end
  if c == 5 then return anyName() end
  if c == 6 then return R(-5, 3000) end
  if c == 7 then return rstr() end
  if c == 8 then return pick(attrs) end
  if c == 9 then return {R(1, 3), R(1, 3), "a"} end
  if c == 10 then return function() if depth < 3 then depth = depth + 1 pcall(op) depth = depth - 1 end end end
  if c == 11 then return nil end
  if c == 12 then local o = pick(dialogs) return valid(o) and o.handle or nil end
  return pick(cbs)
end
local function closer(ms)
  local t = Timer()
  t:SetTimeout(ms or R(20, 300), function() pcall(op) closeTop(R(1, 8) > 5 and R(2, 4) or 1) end)
  keep(t)
end
-- references kept across ResetIup: old handles and object tables used after it
local stale = {}
local function keepStale(o) if o then stale[#stale + 1] = o if #stale > 40 then table.remove(stale, 1) end end end
local function mapKillerBuild()
  -- A dialog D (shown) with tabs whose page is a dialog P holding a text: D put into a new dialog X (in its box,
  -- a control list, a zbox or a frame) and X shown, mapped, or mapped as another dialog's PARENTDIALOG: the
  -- tabs' new mapping sets its zbox VALUE, which shows P and gives its text the focus inside X's mapping.
  local how = R(1, 7)
  local X, D, A, P
  local armed = false
  local function killer(self)
    if not armed then return end
    if R(1, 3) > 1 then armed = false end
    LOG("mapkill", how)
    if how == 1 then if valid(X) then iup.Destroy(X.handle) end
    elseif how == 2 then if valid(D) then iup.Destroy(D.handle) end
    elseif how == 3 then if R(1, 3) == 1 then ResetIup() prune() end
    elseif how == 4 then if valid(A) then iup.Destroy(A.handle) end
    elseif how == 5 then local o = pick(live) if valid(o) then iup.Destroy(o.handle) end
    elseif how == 6 then if valid(P) then iup.Destroy(P.handle) end
    else if R(1, 2) == 1 then modal() else for i = 1, R(1, 4) do pcall(op) end end end
    return R(-4, 1)
  end
  local kcb = pick({"getfocus_cb", "killfocus_cb", "map_cb", "show_cb"})
  local t = iup.text{value = "p", getfocus_cb = killer, killfocus_cb = R(1, 2) == 1 and killer or nil}
  P = iup.dialog{R(1, 2) == 1 and t or iup.vbox{iup.label{title = "pl"}, t}; title = "P", map_cb = R(1, 3) == 1 and killer or nil,
    show_cb = R(1, 3) == 1 and killer or nil}
  local pages = {P}
  if R(1, 2) == 1 then pages[2] = iup.vbox{iup.button{title = "pg2", getfocus_cb = killer}} end
  local tabs = iup.tabs(pages)
  D = iup.dialog{iup.vbox{tabs, iup.label{title = "after"}}; title = "D", rastersize = "300x200",
    map_cb = R(1, 4) == 1 and killer or nil, show_cb = R(1, 4) == 1 and killer or nil}
  tag(D, "mkD") tag(P, "mkP") tag(tabs, "mktabs") tag(t, "mktext")
  for _, o in ipairs{D, P, tabs, t} do live[#live + 1] = o end
  dialogs[#dialogs + 1] = D
  iup.ShowXY(D.handle, R(0, 900), R(0, 500))
  if R(1, 2) == 1 then local o = pick(live) if valid(o) then iup.SetFocus(o.handle) end end
  local holderKind = R(1, 5)
  local holder
  if holderKind == 1 then holder = iup.vbox{iup.label{title = "x"}}
  elseif holderKind == 2 then holder = iup.list{control = "YES"}
  elseif holderKind == 3 then holder = iup.zbox{iup.label{title = "z"}}
  elseif holderKind == 4 then holder = iup.frame{iup.vbox{}}
  else holder = iup.tabs{iup.vbox{iup.label{title = "t"}}} end
  X = iup.dialog{holder; title = "X", rastersize = "400x300", map_cb = R(1, 4) == 1 and killer or nil,
    show_cb = R(1, 4) == 1 and killer or nil}
  tag(X, "mkX") live[#live + 1] = X dialogs[#dialogs + 1] = X
  local box = holder.handle
  if holderKind == 4 then box = iup.GetNextChild(holder.handle, nil) end
  if holderKind == 5 then box = iup.GetNextChild(holder.handle, nil) end
  LOG("mapkill build", how, kcb, holderKind)
  if not (valid(D) and box and iup.IsValid(box)) then return end
  if os.getenv("KS_NOREMAP") ~= "1" and R(1, 2) == 1 then
    -- X shown first, then an unmapped box holding D put into it and mapped: D's tree is mapped again
    iup.ShowXY(X.handle, R(0, 900), R(0, 500))
    if not (valid(D) and iup.IsValid(box)) then return end
    local nb = iup.vbox{} tag(nb, "mknb") live[#live + 1] = nb
    iup.Append(box, nb.handle) iup.Append(nb.handle, D.handle)
    armed = true
    local tr = R(1, 5)
    LOG("mapkill remap", tr)
    if tr == 1 then iup.Map(nb.handle) elseif tr == 2 then iup.Map(X.handle) elseif tr == 3 then iup.Refresh(X.handle)
    elseif tr == 4 then iup.ShowXY(X.handle, 10, 10) else X.visible = "YES" end
    if R(1, 2) == 1 then armed = false end
    return
  end
  iup.Append(box, D.handle)
  armed = true
  local trig = R(1, 5)
  LOG("mapkill trigger", trig)
  if trig == 1 then iup.ShowXY(X.handle, R(0, 900), R(0, 500))
  elseif trig == 2 then iup.Map(X.handle) iup.Refresh(X.handle)
  elseif trig == 3 then iup.SetHandle("mk_x", X.handle)
    A = iup.dialog{iup.label{title = "a"}; title = "A", parentdialog = "mk_x", map_cb = R(1, 3) == 1 and killer or nil}
    tag(A, "mkA") live[#live + 1] = A dialogs[#dialogs + 1] = A
    iup.ShowXY(A.handle, R(0, 900), R(0, 500))
  elseif trig == 4 then
    if holderKind == 2 then iup.SetAttribute(holder.handle, "1", "x") end
    iup.ShowXY(X.handle, R(0, 900), R(0, 500))
    if valid(X) then iup.Hide(X.handle) end
    if valid(X) then iup.ShowXY(X.handle, 10, 10) end
  else
    X.visible = "YES"
  end
  if R(1, 2) == 1 then armed = false end
end
local function menuOps()
  -- menus and items whose ACTION destroys themselves, their menu or dialog; a popup menu destroyed, its items
  -- destroyed or moved to another menu while it is shown (timers); menus moved between dialogs' MENU names
  local function act(self)
    local h = R(1, 6)
    LOG("itemaction", h)
    if h == 1 then iup.Destroy(self.handle)
    elseif h == 2 then local p = iup.GetParent(self.handle) if p then iup.Destroy(p) end
    elseif h == 3 then local d = iup.GetDialog(self.handle) if d then iup.Destroy(d) end
    elseif h == 4 then if R(1, 4) == 1 then ResetIup() end
    elseif h == 5 then modal()
    else iup.Detach(self.handle) end
    return R(-4, 1)
  end
  local it1 = iup.item{title = "a", action = act}
  local it2 = iup.item{title = "b", action = act}
  local sub = iup.submenu{iup.menu{iup.item{title = "in", action = act}}; title = "s"}
  local m = iup.menu{it1, sub, iup.separator{}, it2}
  tag(m, "ymenu") tag(it1, "yitem") tag(it2, "yitem") tag(sub, "ysub")
  for _, o in ipairs{m, it1, it2, sub} do live[#live + 1] = o end
  local w = R(1, 4)
  LOG("menuops", w)
  if w == 1 then
    local t = Timer()
    t:SetTimeout(R(1, 200), function()
      local h = R(1, 6)
      LOG("popupmenu timer", h)
      if h == 1 and valid(m) then iup.Destroy(m.handle)
      elseif h == 2 and valid(it1) then iup.Destroy(it1.handle)
      elseif h == 3 and valid(it2) then iup.Detach(it2.handle) local m2 = ofKind("menu") if valid(m2) and m2 ~= m then iup.Append(m2.handle, it2.handle) end
      elseif h == 4 and valid(sub) then iup.Destroy(sub.handle)
      elseif h == 5 then if R(1, 3) == 1 then ResetIup() end
      else local d = pick(dialogs) if valid(d) and valid(m) then iup.SetHandle("ymenu", m.handle) iup.SetAttribute(d.handle, "MENU", "ymenu") showd(d) end end
    end)
    keep(t)
    iup.Popup(m.handle, R(0, 900), R(0, 500))
  elseif w == 2 then
    local d = pick(dialogs)
    if valid(d) then iup.SetHandle("ymenu2", m.handle) iup.SetAttribute(d.handle, "MENU", "ymenu2") showd(d)
      local t = Timer() t:SetTimeout(R(1, 200), function() if valid(it1) then LOG("reparent item") iup.Detach(it1.handle) local o = pick(live) if valid(o) then iup.Append(o.handle, it1.handle) end end if valid(m) and R(1, 2) == 1 then iup.Destroy(m.handle) end end)
      keep(t) end
  elseif w == 3 then
    -- a menu re-parented: detached from its dialog's name and appended into another menu or box
    local o = pick(live) if valid(o) and valid(m) then LOG("menu into", id(o)) iup.Append(o.handle, m.handle) local d = iup.GetDialog(o.handle) if d then iup.Refresh(d) end end
  else
    local d = pick(dialogs) if valid(d) then local n = bind(m) iup.SetAttribute(d.handle, "MENU", n) showd(d) if R(1, 2) == 1 and valid(d) then iup.Destroy(d.handle) end end
  end
end
local yops = {
  -- any function of the table iup with random arguments
  function() if callDepth >= 2 then return end local name = pick(iupFuncs) local n = R(0, 5) local args = {} for i = 1, n do args[i] = anyArg() end
    LOG("callany", name, n) if modalDepth < 2 then closer() end local f = iup[name]
    callDepth = callDepth + 1 modalDepth = modalDepth + 1
    local ok, r = pcall(f, unpack(args, 1, n))
    callDepth = callDepth - 1 modalDepth = modalDepth - 1
    if ok and type(r) == "userdata" and iup.IsValid(r) then local t = iup.iupGetTable and iup.iupGetTable(r) if type(t) == "table" and t.handle then live[#live + 1] = t end end end,
  function() if callDepth >= 2 then return end local name = pick(iupFuncs) local o = pick(live) if valid(o) then LOG("callany1", name, id(o)) closer()
    callDepth = callDepth + 1 modalDepth = modalDepth + 1 pcall(iup[name], o.handle, anyArg(), anyArg()) callDepth = callDepth - 1 modalDepth = modalDepth - 1 end end,
  -- a script during a mapping
  function() if depth < 2 and modalDepth < 2 and os.getenv("KS_NOMAPKILL") ~= "1" then mapKillerBuild() end end,
  function() if depth < 2 and modalDepth < 2 and os.getenv("KS_NOMAPKILL") ~= "1" then mapKillerBuild() end end,
  -- menus
  function() if depth < 3 then menuOps() end end,
  -- FONT over children whose callbacks destroy siblings
  function() local b = pick(live) if valid(b) then
      for c in function(_, prev) return iup.GetNextChild(b.handle, prev) end, nil, nil do
        local ct = iup.iupGetTable and iup.iupGetTable(c)
        if type(ct) == "table" then for _, n in ipairs{"GETFOCUS_CB", "KILLFOCUS_CB", "CARET_CB", "ACTION", "MAP_CB", "SHOW_CB", "RESIZE_CB"} do
          rawset(ct, n:lower(), function() LOG("fontkill", n) local s = iup.GetBrother(c) if s then iup.Destroy(s) end local p = iup.GetParent(c) if p and R(1, 4) == 1 then iup.Destroy(p) end end)
          pcall(iup.SetAttribute, c, n, "font_" .. n:lower()) end end
      end
      LOG("font", id(b)) iup.SetAttribute(b.handle, "FONT", pick({"12", "+4", "30:Arial", "-2", "8", "x"})) end end,
  -- drag and drop of elements with drop/drag callbacks that destroy the source or target
  function() local a, b = pick(live), pick(live) if valid(a) then
      for _, n in ipairs{"begindrag_cb", "dragenter_cb", "dragleave_cb", "dragover_cb", "drop_cb", "dragresult_cb", "givefeedback_cb", "querycontinuedrag_cb"} do
        rawset(a, n, function() LOG("dragkill", n) local h = R(1, 4) if h == 1 then iup.Destroy(a.handle) elseif h == 2 and valid(b) then iup.Destroy(b.handle) elseif h == 3 then local d = iup.GetDialog(a.handle) if d then iup.Destroy(d) end end return R(-4, 1) end)
        pcall(iup.SetAttribute, a.handle, n:upper(), "drag_" .. n) end
      LOG("dodrag", id(a), id(b)) iup.DoDragDrop({"text", "x"}, a.handle, R(0, 3)) if R(1, 2) == 1 then iup.CancelDragDrop() end
      local t = Timer() t:SetTimeout(R(1, 100), function() if R(1, 2) == 1 then iup.CancelDragDrop() end if valid(a) and R(1, 2) == 1 then iup.Destroy(a.handle) end end)
      keep(t) end end,
  -- references kept across ResetIup
  function() local o = pick(live) keepStale(o) if R(1, 30) == 1 then LOG("ResetIup stale") ResetIup() prune() end end,
  function() local o = pick(stale) if o then LOG("stale use") pcall(iup.SetAttribute, o.handle, pick(attrs), rstr()) pcall(iup.GetAttribute, o.handle, pick(attrs))
      pcall(iup.Destroy, o.handle) pcall(iup.Append, o.handle, o.handle) pcall(iup.ShowXY, o.handle, 1, 1) pcall(function() o.value = "x" o.title = "t" local _ = o.value end) end end,
  -- timers that fire inside timers, rebuild and destroy; a timer cancelled from its own callback
  function() local t = Timer() local n = 0 local function tick() n = n + 1 pcall(op) if n < R(1, 5) then t:SetTimeout(R(0, 50), tick) end end t:SetTimeout(R(0, 50), tick) keep(t) end,
  -- modal boxes closed every way, nested
  function() if R(1, 3) == 1 then modal() end end,
}
-- ==== the pointer over widgets that move ====
-- A real pointer (the X driver performs "T: DO n move x y" lines, virtual 1920x1080 coordinates, without the
-- script waiting for it) over widgets the toolkit moves: a cbox placing its children again (REFRESH), a
-- control scrolled into view and back, an animation at once or over frames, a shown dialog shown elsewhere;
-- hover, leave and focus callbacks that end the dialog, the box, the element, the child after it, or reset.
local function pointerTo(x, y)
  LOG("pointer", x, y)
  pointerDo("move " .. math.floor(x) .. " " .. math.floor(y))
end
local function pointAt(h)
  local x, y = tonumber(iup.GetAttribute(h, "X")), tonumber(iup.GetAttribute(h, "Y"))
  if not (x and y) then return false end
  local w, hh = tonumber(iup.GetAttribute(h, "W")) or 20, tonumber(iup.GetAttribute(h, "H")) or 20
  pointerTo(x + math.min(w, 300) / 2, y + math.min(hh, 200) / 2)
  return true
end
local function endAround(h, how)
  LOG("endaround", how)
  if how == 6 then if R(1, 3) == 1 then ResetIup() prune() end return end
  if not (h and iup.IsValid(h)) then return end
  local target
  if how == 1 then target = iup.GetDialog(h)
  elseif how == 2 then target = iup.GetParent(h)
  elseif how == 3 then target = h
  elseif how == 4 then target = iup.GetBrother(h)
  else local o = pick(live) target = valid(o) and o.handle or nil end
  if target and iup.IsValid(target) then iup.Destroy(target) end
end
local function moveIt(h, how)
  if not (h and iup.IsValid(h)) then return end
  LOG("move", iup.GetType(h), how)
  if how == 1 then
    local box = h
    if iup.GetType(h) ~= "cbox" then iup.SetAttribute(h, "CY", tostring(R(0, 400))) box = iup.GetParent(h) end
    if box and iup.GetType(box) == "cbox" then iup.SetAttribute(box, "REFRESH", "YES") end
  elseif how == 2 then iup.ForceControlVisible(h, R(0, 800), R(300, 1000))
  elseif how == 3 then iup.EndForceControlVisible(h)
  elseif how == 4 or how == 5 then
    local x, y = tonumber(iup.GetAttribute(h, "X")) or 0, tonumber(iup.GetAttribute(h, "Y")) or 0
    iup.Animate(h, nil, nil, nil, nil, x + R(-200, 200), y + R(-200, 300), nil, nil, how == 4 and 0 or R(16, 600), R(0, 2))
  else local d = iup.GetDialog(h) if d then iup.ShowXY(d, R(0, 1500), R(0, 800)) end end
end
local hoverCbs = {"LEAVEWINDOW_CB", "ENTERWINDOW_CB", "KILLFOCUS_CB", "GETFOCUS_CB"}
local function hoverEnd(o)
  local n = pick(hoverCbs)
  local how = R(1, 6 + 1)
  local once = R(1, 2) == 1
  local fired = false
  rawset(o, n:lower(), function(self)
    if fired and once then return end
    fired = true
    LOG("hoverend", id(o), n, how)
    endAround(self.handle, how)
  end)
  pcall(iup.SetAttribute, o.handle, n, iup.GetType(o.handle) .. "_" .. n:lower())
end
local panels = {}
local zops = {
  -- a sliding panel under the pointer whose callbacks close it
  function()
    if #panels > 6 then return end
    local cbox = R(1, 2) == 1
    local box = cbox and iup.cbox{rastersize = "500x300"} or iup.vbox{}
    local b1 = iup.button{title = "one", rastersize = "300x80", cx = 20, cy = 20}
    local b2 = iup.button{title = "two", cx = 20, cy = 150}
    local b3 = iup.button{title = "three", cx = 20, cy = 200}
    local t = iup.text{value = "text"}
    local d = iup.dialog{iup.vbox{box, t}; title = "panel", rastersize = "600x500"}
    for _, b in ipairs{b1, b2, b3} do iup.Append(box.handle, b.handle) end
    tag(d, "panel") tag(box, cbox and "pcbox" or "pvbox") tag(b1, "pb1") tag(b2, "pb2") tag(b3, "pb3") tag(t, "ptext")
    for _, o in ipairs{b1, b2, b3, t, box, d} do live[#live + 1] = o end
    dialogs[#dialogs + 1] = d
    LOG("panel", id(d), cbox)
    iup.ShowXY(d.handle, R(0, 1200), R(0, 500))
    if cbox and valid(box) then iup.SetAttribute(box.handle, "REFRESH", "YES") end
    if valid(d) then iup.Refresh(d.handle) end
    local f = R(1, 3)
    if f == 2 and valid(t) then iup.SetFocus(t.handle) elseif f == 3 and valid(b3) then iup.SetFocus(b3.handle) end
    local how, mover = R(1, 7), R(1, 6)
    if mover == 3 and valid(b1) then iup.ForceControlVisible(b1.handle, 600, 700) end
    if not (valid(b1) and pointAt(b1.handle)) then return end
    local armed = true
    local function ends(self)
      if not armed then return end
      armed = false
      LOG("panel ends", how)
      endAround(b1.handle, how)
    end
    if f == 1 then rawset(b1, "leavewindow_cb", ends) iup.SetAttribute(b1.handle, "LEAVEWINDOW_CB", "button_leavewindow_cb")
    else
      rawset(t, f == 2 and "killfocus_cb" or "getfocus_cb", ends)
      iup.SetAttribute(t.handle, f == 2 and "KILLFOCUS_CB" or "GETFOCUS_CB", f == 2 and "text_killfocus_cb" or "text_getfocus_cb")
      rawset(b1, "leavewindow_cb", function() if armed and valid(f == 2 and b3 or t) then iup.SetFocus((f == 2 and b3 or t).handle) end end)
      iup.SetAttribute(b1.handle, "LEAVEWINDOW_CB", "button_leavewindow_cb")
    end
    -- The move once the real pointer has arrived there (the driver polls every 0.2 s).
    local tm = Timer()
    tm:SetTimeout(R(300, 900), function() if valid(b1) then moveIt(b1.handle, mover) end end)
    keep(tm)
    panels[#panels + 1] = d
    local j = 0 for i = 1, #panels do if valid(panels[i]) then j = j + 1 panels[j] = panels[i] end end
    for i = #panels, j + 1, -1 do panels[i] = nil end
  end,
  -- the pointer onto any element, or anywhere
  function() local o = pick(live) if valid(o) and R(1, 4) > 1 then pointAt(o.handle) else pointerTo(R(0, 1919), R(0, 1079)) end end,
  -- any element moved by the toolkit, now or once the pointer is there
  function() local o = pick(live) if valid(o) then moveIt(o.handle, R(1, 6)) end end,
  function() local o = pick(live) if valid(o) then pointAt(o.handle) local tm = Timer() local how = R(1, 6)
      tm:SetTimeout(R(200, 700), function() if valid(o) then moveIt(o.handle, how) end end)
      keep(tm) end end,
  -- hover, leave and focus callbacks that end what is around their element
  function() local o = pick(live) if valid(o) then hoverEnd(o) end end,
  -- an animation left running under the pointer
  function() local o = pick(live) if valid(o) then pointAt(o.handle) moveIt(o.handle, 5) end end,
}
local kZW = tonumber(os.getenv("KS_ZWEIGHT") or "3") or 3
for w = 1, kZW do for i = 1, #zops do ops[#ops + 1] = zops[i] end end
local kYW = tonumber(os.getenv("KS_YWEIGHT") or "2") or 2
for w = 1, kYW do for i = 1, #yops do ops[#ops + 1] = yops[i] end end
op = function()
  if quiet then return end
  nop = nop + 1
  local i = R(1, #ops)
  if opslog then opslog:write("OP ", nop, " ", i, " depth ", depth, "\n") opslog:flush() end
  return ops[i]()
end
-- The program's resident memory, as the system counts it (0 where it cannot be read).
local function residentKB()
  local f = io.open("/proc/self/status")
  if not f then return 0 end
  local text = f:read("*a") or ""
  f:close()
  return tonumber(text:match("VmRSS:%s*(%d+)")) or 0
end
local frame, t0, last, winMax, winSlow, winFrames, lastReport = 0, nil, nil, 0, 0, 0, nil
local errs = 0
function OnIdle()
  frame = frame + 1
  frameNo = frameNo + 1
  local now = gkmisc.GetGameTime()
  t0 = t0 or os.time()
  if last then
    local gap = now - last
    if gap > winMax then winMax = gap end
    if gap > 100 then winSlow = winSlow + 1 end
  end
  last = now
  winFrames = winFrames + 1
  lastReport = lastReport or os.time()
  -- A drag's quiet never outlasts the drag's own time.
  if quiet and gkmisc.GetGameTime() > dragUntil + 1000 then quiet = false end
  for i = 1, perFrame do
    local ok = pcall(op)
    if not ok then errs = errs + 1 end
  end
  if #live > 300 or #dialogs > 40 then
    prune()
    while #live > 150 do local o = table.remove(live, 1) if valid(o) then pcall(iup.Destroy, o.handle) end end
    while #dialogs > 20 do local o = table.remove(dialogs, 1) if valid(o) then pcall(iup.Destroy, o.handle) end end
  end
  if frame % 50 == 0 then prune() end
  if os.time() - lastReport >= 10 then
    lastReport = os.time()
    say(string.format("SOAK t %d frames %d ops %d errs %d maxframe %d slow %d luakb %d live %d dialogs %d cos %d pace %d/%d rsskb %d",
      os.time() - t0, winFrames, nop, errs, winMax, winSlow, collectgarbage("count"), #live, #dialogs, #cos,
      pace.judged, pace.asked, residentKB()))
    winMax, winSlow, winFrames = 0, 0, 0
    last = gkmisc.GetGameTime()
  end
  if os.time() - t0 >= secs then
    say("SOAK END ops " .. nop .. " fails " .. fails)
    quitting = true
    Game.Quit()
  end
end
