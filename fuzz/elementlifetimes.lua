-- The driver of fuzz_elementlifetimes, run in the program's own script state
-- with the sample tree's toolkit scripts: an input's bytes pick calls of the
-- table iup over a pool of elements of every kind, as an interface script
-- makes them. Called with the rig's table (Frame, Check, Key, Command,
-- Move and Place for the player's pointer, Entered, which every callback
-- calls first, Fault for what the driver's own checks find, Button for
-- the player's left button, Pace for two clicks and keys through the
-- window's input and Hit for what the pointer meets, trace);
-- answers the function that runs one input.
--
-- An input is a list of steps, each four bytes: the call, then its operands
-- a, b and c (pool places, kinds, attribute names and values, handle names,
-- bodies); a few calls take more bytes behind them (a body's calls, a spelled
-- text). A body is a short list of calls that callbacks, timers, popups'
-- timers and coroutines run when they fire: the calls that make further
-- calls from inside the toolkit. After every call, at any depth, the pool
-- keeps only the elements iup.IsValid still answers for, so no call is ever
-- made on an element the toolkit says is gone; after every step the rig
-- checks the element tree and draws a frame, whose timers may run bodies.
--
-- The vocabulary is the binding's own, so that a function or an attribute
-- added later is spoken without a change here: "call" calls any function of
-- the table iup (every name the binding registered into it, rig.registered,
-- and every function the toolkit scripts put there) with arguments spelled
-- by the input (pool elements, handle names, numbers, texts, bodies), and
-- "name" sets any attribute that names another element (the toolkit's
-- table of them, rig.naming, and the names buttons pass to their images) to
-- a handle name bound to a pool element. The driver answers, beside the
-- function that runs an input, its vocabulary: {functions, attributes}.
local rig = ...

local kMaxPool = 24
local kMaxSteps = 64
local kMaxCalls = 400
local kMaxDepth = 3
local kMaxPopups = 2

local kinds = {"dialog", "vbox", "hbox", "zbox", "cbox", "sbox", "frame", "tabs", "radio", "button", "label",
  "text", "multiline", "list", "toggle", "canvas", "fill", "separator", "menu", "submenu", "item", "matrix", "tree",
  "progressbar", "radar", "joystick", "modelview", "navmap", "image"}
-- Kinds whose one child is the first of the constructor's array part, and
-- kinds that take several.
local oneChild = {dialog = true, frame = true, sbox = true, radio = true}
local manyChildren = {vbox = true, hbox = true, zbox = true, cbox = true, tabs = true, menu = true}

-- The names a matrix cell reads as elements are the binding's automatic
-- ones.
local handleNames = {"ko_h1", "ko_h2", "ko_h3", "ko_h4", "(iupluaauto 1)", "(iupluaauto 2)"}

-- Attribute names: the ones that name other elements (MENU, PARENTDIALOG,
-- VALUE of a zbox or tabs, DEFAULTENTER), list rows and control lists,
-- matrix and tree structure, sizes and places, and the controls' records.
-- Operands of zero pick the harmless first name and value, so that a run of
-- zero bytes does not always name another element.
local names = {"TITLE", "VALUE", "MENU", "PARENTDIALOG", "DEFAULTENTER", "DEFAULTESC", "VALUE_HANDLE", "CONTROL",
  "1", "2", "3", "APPEND", "INSERT", "DELLIN", "NUMLIN", "ADDLIN", "NUMCOL", "ADDCOL", "DELCOL", "1:1",
  "REPOPULATELIST", "DROPDOWN", "MULTIPLE", "VALUEPOS", "TABTITLE", "TABTYPE", "REPAINT", "ADDLEAF0", "ADDBRANCH0",
  "DELNODE0", "DIRECTION", "CX", "CY", "VISIBLE", "ACTIVE", "SIZE", "RASTERSIZE", "EXPAND", "FONT", "MARGIN", "GAP",
  "ALIGNMENT", "FULLSCREEN", "CENTERED", "RESIZE", "MENUBOX", "3DMODE", "POPUP3D", "ZORDER", "SHRINK", "BGCOLOR",
  "FGCOLOR", "TABSTOP", "STARTFOCUS", "TABS_DATA", "sbox_internal_data", "TREE_DATA", "MATRIX_DATA", "__cbox_box",
  "NATIVEPARENT", "WID", "CONID", "ORIENTATION", "ALPHA", "MINSIZE", "MAXSIZE", "CHILDREN", "SCROLLBAR"}

local values = {"YES", "NO", "", "0", "1", "2", "3", "-1", "ko_h1", "ko_h2", "ko_h3", "ko_h4", "2147483647",
  "-2147483648", "99999999999", "10x10", "200x120", "0x0", "-5x-5", "2147483647x2147483647", "1-3", "1-",
  "nan nan nan", "255 0 0", "TOP", "LEFT", "BOTTOM", "RIGHT", "ON", "OFF", "ACENTER", "HORIZONTAL", "VERTICAL",
  "row", "+", "SOUTH", "NORTH", "WEST", "EAST", "1e38", "10:10"}

-- Places for ShowXY and Popup: the named ones (centre, left, right, mouse)
-- and plain numbers, the ends of the range among them.
local places = {-1, -2, -3, -4, -5, 0, 120, 2000, -300, 2147483647}

-- Numbers a called function gets: places, counts, sizes and the ends of
-- the ranges.
local numbers = {0, 1, 2, 3, -1, 10, 100, 300, 0.5, -300, 2000, 2147483647, -2147483648, 1e300, -4, 16}

-- The functions "call" speaks (see the top), in the order of their names.
-- None is left out.
local functionNames = {}
do
  local seen = {}
  local function note(name)
    if not seen[name] then
      seen[name] = true
      functionNames[#functionNames + 1] = name
    end
  end
  for _, name in ipairs(rig.registered) do note(name) end
  for name, value in pairs(iup) do
    if type(name) == "string" and type(value) == "function" then note(name) end
  end
  table.sort(functionNames)
end

-- The attributes "name" speaks: the toolkit's table of those that name an
-- element ("L:C" for a matrix cell), and the image names of a button,
-- which its widget loads by name.
local namingAttributes = {}
do
  local seen = {}
  for _, list in ipairs({rig.naming, {"IMAGE", "IMPRESS", "IMINACTIVE", "VALUE_HANDLE"}}) do
    for _, name in ipairs(list) do
      if not seen[name] then
        seen[name] = true
        namingAttributes[#namingAttributes + 1] = name
      end
    end
  end
end

-- What a callback answers: nothing, DEFAULT, CLOSE, IGNORE, CONTINUE, junk.
local answers = {false, -2, -3, -1, -4, "junk", 1, 0}

-- The registered callback names by kind ("button" -> {"action", ...}), from
-- the binding's own handler table.
local callbacks, allCallbacks = {}, {}
for _, name in ipairs(rig.callbacks) do
  local kind, callback = name:match("^([^_]+)_(.+)$")
  if kind then
    callbacks[kind] = callbacks[kind] or {}
    table.insert(callbacks[kind], callback)
    table.insert(allCallbacks, name)
  end
end

local opNames = {}
local ops = {}
local pool, bodies, timers, routines = {}, {}, {}, {}
local calls, depth, popups = 0, 0, 0
-- How many resets the input has made (a step's or a callback's): a reset
-- ends every box at once.
local resets = 0
local function resetAll()
  resets = resets + 1
  ResetIup()
end
local input, at = "", 0

local tracing = rig.trace
local function trace(...)
  local parts = {}
  for i = 1, select("#", ...) do parts[i] = tostring((select(i, ...))) end
  io.stderr:write(string.rep("  ", depth), table.concat(parts, " "), "\n")
end

local function valid(h) return h ~= nil and iup.IsValid(h) end

-- The pool's place of an element, nil when it is not there.
local function placeOf(h)
  for i = 1, #pool do if pool[i] == h then return i end end
end

local function describe(h)
  if not valid(h) then return "nil" end
  return "#" .. tostring(placeOf(h)) .. ":" .. tostring(iup.GetType(h))
end

-- Keeps only the elements the toolkit still answers for.
local function prune()
  local kept = {}
  for i = 1, #pool do if valid(pool[i]) then kept[#kept + 1] = pool[i] end end
  pool = kept
end

local function add(h)
  if not valid(h) or placeOf(h) then return end
  if #pool >= kMaxPool then table.remove(pool, 1) end
  pool[#pool + 1] = h
end

-- A pool element: operands from 0xf8 up count back from the newest (0xf8
-- the newest, 0xf9 the one before, ...), so that a run of steps means the
-- same wherever it stands in an input; smaller ones are places modulo the
-- pool's size.
local kNewest = 0xf8
local function pick(x)
  if #pool == 0 then return nil end
  local h
  if x >= kNewest then
    h = pool[#pool - (x - kNewest)]
  else
    h = pool[x % #pool + 1]
  end
  if valid(h) then return h end
end

local function byte()
  at = at + 1
  return input:byte(at) or 0
end

local function text(length)
  local piece = input:sub(at + 1, at + length)
  at = at + #piece
  return piece
end

-- The calls defined before the dialogs' pages and moves (below) take every
-- first byte modulo their count, as they did before those were added, so
-- that the inputs kept in the corpus mean what they meant; the calls added
-- since take the bytes of their own places. After a "narrow" step, a first
-- byte that picks a call outside the input's theme picks one of the
-- theme's instead (see themes below), so that the input dwells on one kind
-- of lifetime.
local kFirstCalls = 30
local theme = nil
local function opIndex(op)
  local index
  if op >= kFirstCalls and op < #ops then
    index = op + 1
  else
    index = op % kFirstCalls + 1
  end
  if theme and not theme.has[index] then index = theme[op % #theme + 1] end
  return index
end

local function call(op, a, b, c, extra)
  calls = calls + 1
  if calls > kMaxCalls then return end
  local index = opIndex(op)
  if tracing then trace("call", opNames[index], a, b, c, extra and string.format("%q", extra) or "") end
  local ok, message = pcall(ops[index], a, b, c, extra)
  if not ok and tracing then trace("  error", message) end
  prune()
end

local function runBody(which)
  if depth >= kMaxDepth or #bodies == 0 then return end
  local body = bodies[which % #bodies + 1]
  depth = depth + 1
  for i = 1, #body, 4 do call(body[i], body[i + 1], body[i + 2], body[i + 3]) end
  depth = depth - 1
end

local function define(name, f)
  ops[#ops + 1] = f
  opNames[#ops] = name
end

local function make(kind, first, second)
  if kind == "image" then return iup.image{{1, 2}, {2, 1}; colors = {"255 0 0", "0 0 255"}} end
  -- A kind that needs a child gets a fresh one when the input names none.
  if kind == "submenu" then return iup.submenu{first or iup.menu{}; title = "submenu"} end
  if oneChild[kind] then return iup[kind]{first or iup.vbox{}} end
  if manyChildren[kind] then
    local t = {}
    if first then t[#t + 1] = first end
    if second then t[#t + 1] = second end
    return iup[kind](t)
  end
  return iup[kind]{}
end

-- A child given to a constructor: a pool element, or none (b or c from 0x80
-- to 0xf7).
local function child(x) if x < 0x80 or x >= kNewest then return pick(x) end end

define("make", function(a, b, c)
  local kind = kinds[a % #kinds + 1]
  local first, second = child(b), child(c)
  if tracing then trace("  make", kind, describe(first), describe(second)) end
  local object = make(kind, first, second)
  if object then add(object.handle) end
end)

define("append", function(a, b)
  local parent, element = pick(a), pick(b)
  if tracing then trace("  append", describe(parent), describe(element)) end
  if parent and element then iup.Append(parent, element) end
end)

define("detach", function(a)
  local h = pick(a)
  if tracing then trace("  detach", describe(h)) end
  if h then iup.Detach(h) end
end)

define("destroy", function(a)
  local h = pick(a)
  if tracing then trace("  destroy", describe(h)) end
  if h then iup.Destroy(h) end
end)

define("map", function(a)
  local h = pick(a)
  if tracing then trace("  map", describe(h)) end
  if h then iup.Map(h) end
end)

define("show", function(a, b, c)
  local h = pick(a)
  if tracing then trace("  show", describe(h), b % 2 == 0 and "Show" or "ShowXY") end
  if not h then return end
  if b % 2 == 0 then
    iup.Show(h)
  else
    iup.ShowXY(h, places[b % #places + 1], places[c % #places + 1])
  end
end)

define("hide", function(a)
  local h = pick(a)
  if tracing then trace("  hide", describe(h)) end
  if h then iup.Hide(h) end
end)

-- A modal popup of a pool dialog (or a new one), ended by a timer that runs
-- a body and then hides it.
define("popup", function(a, b, c)
  if popups >= kMaxPopups or depth >= kMaxDepth then return end
  local d = pick(a)
  if not d or iup.GetType(d) ~= "dialog" then
    d = iup.dialog{iup.vbox{iup.button{title = "modal"}}; title = "modal"}.handle
    add(d)
  end
  if tracing then trace("  popup", describe(d)) end
  local timer = Timer()
  timers[#timers + 1] = timer
  timer:SetTimeout(16 * (1 + b % 6), function()
    if tracing then trace("popup timer") end
    runBody(c)
    if valid(d) then iup.Hide(d) end
  end)
  popups = popups + 1
  local ok, message = pcall(iup.Popup, d, places[b % #places + 1], places[c % #places + 1])
  popups = popups - 1
  if not ok then error(message, 0) end
end)

-- Rarer than the other calls (one in eight of its steps), since it ends
-- everything the input has built.
define("reset", function(a)
  if a % 8 ~= 0 then return end
  if tracing then trace("  ResetIup") end
  resetAll()
end)

define("set", function(a, b, c)
  local h = pick(a)
  local name, value = names[b % #names + 1], values[c % #values + 1]
  if tracing then trace("  set", describe(h), name, value) end
  if h then iup.SetAttribute(h, name, value) end
end)

-- A value spelled by the input: c % 32 bytes behind the step.
define("setvalue", function(a, b, c, extra)
  local h = pick(a)
  local name = names[b % #names + 1]
  if tracing then trace("  set", describe(h), name) end
  if h then iup.SetAttribute(h, name, extra) end
end)

-- A name spelled by the input: b % 32 bytes behind the step.
define("setname", function(a, b, c, extra)
  local h = pick(a)
  if tracing then trace("  set", describe(h), extra, values[c % #values + 1]) end
  if h and extra ~= "" then iup.SetAttribute(h, extra, values[c % #values + 1]) end
end)

define("setattributes", function(a, b, c)
  local h = pick(a)
  local list = names[b % #names + 1] .. "=" .. values[c % #values + 1] .. "," .. names[c % #names + 1] .. "=\"" ..
    values[b % #values + 1] .. "\""
  if tracing then trace("  setattributes", describe(h), list) end
  if h then iup.SetAttributes(h, list) end
end)

define("get", function(a, b)
  local h = pick(a)
  if tracing then trace("  get", describe(h), names[b % #names + 1]) end
  if not h then return end
  local v = iup.GetAttribute(h, names[b % #names + 1])
  if type(v) == "string" then local _ = #v end
  if b % 8 == 0 then iup.GetAttributes(h) end
end)

define("sethandle", function(a, b, c)
  local h = pick(a)
  local name = handleNames[b % #handleNames + 1]
  if tracing then trace("  sethandle", name, describe(h)) end
  if h then iup.SetHandle(name, h) end
end)

-- A callback of the element's kind (or any registered one) that runs a
-- body and answers what c says.
define("callback", function(a, b, c)
  local h = pick(a)
  if not h then return end
  local kind = iup.GetType(h)
  local own = callbacks[kind]
  local name, registered
  if own and b < 192 then
    name = own[b % #own + 1]
    registered = kind .. "_" .. name
  else
    registered = allCallbacks[b % #allCallbacks + 1]
    name = registered:match("^[^_]+_(.+)$")
  end
  local object = iup.iupGetTable(h)
  if type(object) ~= "table" then
    object = {handle = h}
    iup.iupSetTable(h, object)
  end
  local answer = answers[math.floor(c / 32) % #answers + 1]
  if tracing then trace("  callback", describe(h), name, registered, "body", c, "answer", tostring(answer)) end
  rawset(object, name, function()
    rig.Entered()
    if tracing then trace("callback", name) end
    runBody(c)
    if answer then return answer end
  end)
  iup.SetAttribute(h, string.upper(name), registered)
end)

define("timer", function(a, b)
  if tracing then trace("  timer", 16 * (1 + a % 16), "body", b) end
  local timer = Timer()
  timers[#timers + 1] = timer
  timer:SetTimeout(16 * (1 + a % 16), function()
    if tracing then trace("timer") end
    runBody(b)
  end)
end)

-- Another element reached from a pool element: a child, a brother, the
-- parent, the dialog or a named one; it joins the pool. This is how the
-- inner elements the controls make themselves (a tabs' zbox, a split box's
-- bar) are reached.
define("reach", function(a, b, c)
  local h = pick(a)
  local how = b % 7
  local found
  if how == 5 then
    found = iup.GetHandle(handleNames[c % #handleNames + 1])
  elseif how == 6 then
    found = iup.GetFocus()
  elseif h then
    if how == 0 then found = iup.GetNextChild(h, nil)
    elseif how == 1 then found = iup.GetNextChild(h, pick(c))
    elseif how == 2 then found = iup.GetBrother(h)
    elseif how == 3 then found = iup.GetParent(h)
    else found = iup.GetDialog(h) end
  end
  if tracing then trace("  reach", describe(h), how, "->", found and iup.GetType(found) or "nil") end
  if found then add(found) end
end)

define("focus", function(a, b)
  local h = pick(a)
  local how = b % 4
  if tracing then trace("  focus", describe(h), how) end
  if not h then return end
  if how == 0 then iup.SetFocus(h)
  elseif how == 1 then iup.Refresh(h)
  elseif how == 2 then iup.NextField(h)
  else iup.PreviousField(h) end
end)

-- A body of a % 4 + 1 calls, four bytes each, behind the step.
define("body", function() end)

define("frames", function(a)
  if tracing then trace("  frames", a % 4 + 1) end
  rig.Frame(a % 4 + 1)
end)

define("coroutine", function(a)
  if #bodies == 0 or depth >= kMaxDepth then return end
  local body = bodies[a % #bodies + 1]
  if tracing then trace("  coroutine", a % #bodies + 1) end
  local routine = coroutine.create(function()
    for i = 1, #body, 4 do
      call(body[i], body[i + 1], body[i + 2], body[i + 3])
      coroutine.yield()
    end
  end)
  routines[#routines + 1] = routine
  depth = depth + 1
  local ok, message = coroutine.resume(routine)
  depth = depth - 1
  if not ok and tracing then trace("  error", message) end
end)

define("resume", function(a)
  if #routines == 0 or depth >= kMaxDepth then return end
  local routine = routines[a % #routines + 1]
  if coroutine.status(routine) ~= "suspended" then return end
  if tracing then trace("  resume") end
  depth = depth + 1
  coroutine.resume(routine)
  depth = depth - 1
end)

define("rows", function(a, b)
  local h = pick(a)
  if tracing then trace("  rows", describe(h), b % 8) end
  if not h then return end
  for i = 1, b % 8 do iup.SetAttribute(h, "APPEND", "row " .. i) end
  if b >= 128 then iup.SetAttribute(h, "DELLIN", "1-" .. (b % 8)) end
end)

-- Input the way a player gives it: a key to the element's widget, or a
-- command from its widget to its dialog's window (a click, a list choice).
define("key", function(a, b)
  local h = pick(a)
  if tracing then trace("  key", describe(h), b) end
  if h then rig.Key(h, b) end
end)

define("command", function(a, b, c)
  local h = pick(a)
  if tracing then trace("  command", describe(h), b, c) end
  if h then rig.Command(h, b, c) end
end)

define("collect", function()
  if tracing then trace("  collect") end
  collectgarbage("collect")
end)

-- An attribute that names another element set to a handle name: the
-- attribute b picks, on element a, naming element c. The byte behind the
-- step (d) picks the handle name, bound to c unless d is 0x80 or more (a
-- name left as it was: stale, moved, or never bound), the cell of a matrix
-- ("L:C", lines and columns 1 to 3, which the matrix is given) and, with
-- 0x40, the namer's dialog shown afterwards, which reads the name.
define("name", function(a, b, c, extra)
  local namer, named = pick(a), pick(c)
  local d = extra and extra:byte(1) or 0
  local listed = namingAttributes[b % #namingAttributes + 1]
  local attribute = listed
  local handleName = handleNames[d % #handleNames + 1]
  if not namer then return end
  if d < 0x80 and named then iup.SetHandle(handleName, named) end
  if listed == "L:C" then
    attribute = (math.floor(d / 8) % 3 + 1) .. ":" .. (math.floor(d / 32) % 3 + 1)
    if iup.GetType(namer) == "matrix" then
      if (tonumber(iup.GetAttribute(namer, "NUMLIN")) or 0) < 3 then iup.SetAttribute(namer, "NUMLIN", "3") end
      if (tonumber(iup.GetAttribute(namer, "NUMCOL")) or 0) < 3 then iup.SetAttribute(namer, "NUMCOL", "3") end
    end
  end
  if tracing then trace("  name", listed, describe(namer), attribute, handleName, d < 0x80 and describe(named) or "unbound") end
  if not valid(namer) then return end
  iup.SetAttribute(namer, attribute, handleName)
  if d % 0x80 >= 0x40 and valid(namer) then
    local dialog = iup.GetDialog(namer)
    if dialog then iup.Show(dialog) end
  end
end)

-- Element a owned by element b, a itself among them, so owners may form
-- cycles; with c odd, a is then given a value of many lines, which
-- scrolls an edit.
define("owner", function(a, b, c)
  local h, owner = pick(a), pick(b)
  if tracing then trace("  owner", describe(h), describe(owner), c % 2) end
  if not (h and owner) then return end
  iup.SetOwner(h, owner)
  if c % 2 == 1 and valid(h) then iup.SetAttribute(h, "VALUE", "1\n2\n3\n4\n5\n6\n7\n8") end
end)

-- One argument of "call", from one byte: the low three bits say what, the
-- rest which.
local function argument(x)
  local what, v = x % 8, math.floor(x / 8)
  if what == 0 then return pick(v >= 24 and kNewest + v - 24 or v)
  elseif what == 1 then
    -- A constructor's table: up to two children, and from 16 up an
    -- attribute that names an element, set to a handle name.
    local h, other = pick(v), pick(v + 1)
    local t = {h, other; title = "t" .. v}
    if v >= 16 then t[string.lower(namingAttributes[v % #namingAttributes + 1])] = handleNames[v % #handleNames + 1] end
    return t
  elseif what == 2 then return numbers[v % #numbers + 1]
  elseif what == 3 then return values[v % #values + 1]
  elseif what == 4 then return handleNames[v % #handleNames + 1]
  elseif what == 5 then
    local which = v % 4
    if which == 0 then return nil elseif which == 1 then return true elseif which == 2 then return false end
    return function(...)
      if tracing then trace("function argument called") end
      runBody(v)
    end
  elseif what == 6 then
    if v % 2 == 0 then return {"a", "b", "c"} end
    return {1, 0, v % 2}
  end
  local all = #names + #namingAttributes
  local i = v % all + 1
  return i <= #names and names[i] or namingAttributes[i - #names]
end

-- Any function of the table iup (a + 256 c picks it by name order) with
-- b % 12 arguments, one byte each behind the step; the elements it answers
-- join the pool.
define("call", function(a, b, c, extra)
  local name = functionNames[(a + 256 * c) % #functionNames + 1]
  local f = iup[name]
  local args, count = {}, extra and #extra or 0
  for i = 1, count do args[i] = argument(extra:byte(i)) end
  if tracing then
    local shown = {}
    for i = 1, count do shown[i] = type(args[i]) == "userdata" and describe(args[i]) or tostring(args[i]) end
    trace("  call", name, table.concat(shown, ", "))
  end
  if type(f) ~= "function" then return end
  local results = {f(unpack(args, 1, count))}
  for i = 1, #results do
    local r = results[i]
    if type(r) == "table" then r = rawget(r, "handle") end
    if type(r) == "userdata" and valid(r) then add(r) end
  end
end)

-- The steps below were added after the first kFirstCalls (see opIndex).
assert(#ops == kFirstCalls, "the calls before the pages and moves are " .. kFirstCalls)

-- What a callback set by the steps below ends when it runs, chosen by a
-- number (% 7): a pool element (the number / 7 % 32: a place, from 28 up the
-- newest and the three before it, as the pool stands then), the element's
-- dialog, what holds that dialog, the dialog above it, what holds that one,
-- the dialog above that, or everything (ResetIup). For a page's text: the
-- page, the tabs' zbox, the dialog holding the tabs, the box a move put it
-- in, the dialog around that box.
local function ending(h, which)
  local how = which % 7
  if how == 6 then resetAll() return end
  local target
  if how == 0 then
    local place = math.floor(which / 7) % 32
    target = pick(place >= 28 and kNewest + place - 28 or place)
  else
    local chain = {}
    local dialog = valid(h) and iup.GetDialog(h) or nil
    while dialog and #chain < 5 do
      chain[#chain + 1] = dialog
      local holder = iup.GetParent(dialog)
      if not holder then break end
      chain[#chain + 1] = holder
      dialog = iup.GetDialog(holder)
    end
    target = chain[how]
  end
  if valid(target) then iup.Destroy(target) end
end

-- The callback of that name (lower case) on the element, through a handler
-- the binding registered for it (the element's kind's own, else any kind's
-- of that name), running f; false when no handler has that name.
local function setCallback(h, name, f)
  local kind = iup.GetType(h)
  local registered
  for _, own in ipairs(callbacks[kind] or {}) do
    if own == name then registered = kind .. "_" .. name end
  end
  if not registered then
    for _, any in ipairs(allCallbacks) do
      if any:match("^[^_]+_(.+)$") == name then registered = any break end
    end
  end
  if not registered then return false end
  local object = iup.iupGetTable(h)
  if type(object) ~= "table" then
    object = {handle = h}
    iup.iupSetTable(h, object)
  end
  rawset(object, name, function(...)
    rig.Entered()
    return f(...)
  end)
  iup.SetAttribute(h, string.upper(name), registered)
  return true
end

-- A dialog holding tabs (b even) or a zbox (b odd) whose pages are dialogs,
-- one or two (b & 2), each with a text: what a box maps again when a shown
-- dialog moves into it. The dialog is shown unless c & 1, and the first
-- page's text takes the focus unless c & 2; then that text gets (c / 4 %
-- 3) no callback, a KILLFOCUS_CB or a GETFOCUS_CB that ends something
-- (c / 12, see ending) the first time it runs. With b from 0x80 the dialog
-- is then put into a new box (b / 4 % 3: a vbox, a zbox showing it, a
-- control list) of a new dialog, neither mapped yet. The texts, the pages,
-- the tabs or zbox, the dialog, and the new dialog and box join the pool in
-- that order (the newest last).
define("pages", function(a, b, c)
  local texts, pages = {}, {}
  for i = 1, math.floor(b / 2) % 2 + 1 do
    texts[i] = iup.text{value = "page " .. i}
    pages[i] = iup.dialog{texts[i]; title = "page " .. i}
  end
  local holder
  if b % 2 == 0 then
    holder = iup.tabs(pages)
  else
    holder = iup.zbox(pages)
    local name = handleNames[a % 4 + 1]
    iup.SetHandle(name, pages[1].handle)
    holder.value = name
  end
  local d = iup.dialog{iup.vbox{holder, iup.label{title = "after"}}; title = "pages", rastersize = "300x200"}
  for i = 1, #pages do add(texts[i].handle) add(pages[i].handle) end
  add(holder.handle)
  add(d.handle)
  local t = texts[1].handle
  local callback = ({false, "killfocus_cb", "getfocus_cb"})[math.floor(c / 4) % 3 + 1]
  if tracing then
    trace("  pages", b % 2 == 0 and "tabs" or "zbox", #pages, describe(d.handle), c % 4, callback, math.floor(c / 12) % 7)
  end
  if c % 2 == 0 then iup.ShowXY(d.handle, places[a % #places + 1], places[b % #places + 1]) end
  if c % 4 < 2 and valid(t) then iup.SetFocus(t) end
  if callback and valid(t) then
    local fired = false
    setCallback(t, callback, function()
      if fired then return end
      fired = true
      if tracing then trace("pages", callback, math.floor(c / 12) % 7) end
      ending(t, math.floor(c / 12))
    end)
  end
  if b >= 0x80 and valid(d.handle) then
    local kind = math.floor(b / 4) % 3
    local box
    if kind == 0 then box = iup.vbox{iup.label{title = "x"}}
    elseif kind == 1 then box = iup.zbox{iup.label{title = "x"}}
    else box = iup.list{control = "YES"} end
    local around = iup.dialog{box; title = "around", rastersize = "400x300"}
    add(around.handle)
    add(box.handle)
    if iup.Append(box.handle, d.handle) and kind == 1 then
      local name = handleNames[(a + 1) % 4 + 1]
      iup.SetHandle(name, d.handle)
      box.value = name
    end
  end
end)

-- A shown dialog, say, put into a box that is not mapped yet: the root of
-- element a's tree (with b from 0x80, element a itself, detached first).
-- The box is a vbox, a zbox showing it or a control list (b % 3), made in a
-- new dialog, or (b & 4) put into the first box of the dialog of pool
-- element c / 4. Then (c % 4) the new box (in a shown dialog) or the new
-- dialog is mapped, the dialog around it shown, refreshed, or nothing.
define("movein", function(a, b, c)
  local h = pick(a)
  if not h then return end
  if b >= 0x80 then
    iup.Detach(h)
  else
    while iup.GetParent(h) do h = iup.GetParent(h) end
  end
  local kind = b % 3
  local box
  if kind == 0 then box = iup.vbox{iup.label{title = "x"}}
  elseif kind == 1 then box = iup.zbox{iup.label{title = "x"}}
  else box = iup.list{control = "YES"} end
  local around, inside
  if math.floor(b / 4) % 2 == 1 then
    local host = pick(math.floor(c / 4))
    local dialog = host and iup.GetDialog(host)
    local first = dialog and iup.GetNextChild(dialog, nil)
    if first and iup.Append(first, box.handle) then around, inside = dialog, true end
  end
  if not around then around = iup.dialog{box; title = "around", rastersize = "400x300"}.handle end
  add(around)
  add(box.handle)
  if not valid(h) then return end
  local appended = iup.Append(box.handle, h) ~= nil
  if tracing then trace("  movein", describe(h), describe(box.handle), inside and "shown" or "new", appended, c % 4) end
  if not appended then return end
  if kind == 1 then
    local name = handleNames[c % 4 + 1]
    iup.SetHandle(name, h)
    box.value = name
  end
  local how = c % 4
  if how == 0 then iup.Map(inside and box.handle or around)
  elseif how == 1 then iup.ShowXY(around, 400, 10)
  elseif how == 2 then iup.Refresh(around) end
end)

-- A callback on element a that, when it runs, ends something (c, see
-- ending): b % 4 picks GETFOCUS_CB, KILLFOCUS_CB, MAP_CB or SHOW_CB, which
-- the toolkit's walks raise; with b & 0x40, b % 64 picks any the binding
-- registered for the element's kind instead. Once, unless b is from 0x80.
define("focusend", function(a, b, c)
  local h = pick(a)
  if not h then return end
  local name = ({"getfocus_cb", "killfocus_cb", "map_cb", "show_cb"})[b % 4 + 1]
  local own = callbacks[iup.GetType(h)]
  if math.floor(b / 0x40) % 2 == 1 and own then name = own[b % 0x40 % #own + 1] end
  local fired = false
  if tracing then trace("  focusend", describe(h), name, c % 7) end
  setCallback(h, name, function()
    if fired and b < 0x80 then return end
    fired = true
    if tracing then trace("focusend", name, c % 7) end
    ending(h, c)
  end)
end)

-- A menu with an item and a submenu, held by pool element a (appended; a
-- new vbox when a refuses it), and another menu with an item, both popped
-- up so that their widgets exist; then the submenu's widget given another
-- owner (b % 4): the other menu, its item, a label of a shown dialog, or
-- pool element c. With b from 0x80 the other menu is then given the
-- submenu as its owner too. The holder, the other menu, its item, the menu
-- and the submenu join the pool in that order.
define("menuowner", function(a, b, c)
  local sub = iup.submenu{iup.menu{iup.item{title = "in"}}; title = "sub"}
  local m = iup.menu{iup.item{title = "it"}, sub}
  local item = iup.item{title = "o"}
  local other = iup.menu{item}
  local holder = pick(a)
  if not (holder and iup.Append(holder, m.handle)) then
    holder = iup.vbox{}.handle
    iup.Append(holder, m.handle)
  end
  add(holder) add(other.handle) add(item.handle) add(m.handle) add(sub.handle)
  iup.Popup(m.handle, 100, 100)
  iup.Popup(other.handle, 300, 100)
  local how, owner = b % 4
  if how == 0 then owner = other.handle
  elseif how == 1 then owner = item.handle
  elseif how == 2 then
    local label = iup.label{title = "owner"}
    local d = iup.dialog{iup.vbox{label}; title = "owner"}
    iup.ShowXY(d.handle, 10, 10)
    add(d.handle)
    owner = label.handle
  else owner = pick(c) end
  if tracing then trace("  menuowner", describe(holder), how, describe(owner)) end
  if valid(owner) and valid(sub.handle) then iup.SetOwner(sub.handle, owner) end
  if b >= 0x80 and valid(other.handle) and valid(sub.handle) then iup.SetOwner(other.handle, sub.handle) end
end)

-- The pointer onto element h's widget, from beside it, so that the move
-- there starts a hover: the widget under the middle of h's becomes the
-- hovered one. False when h has no widget.
local function pointAt(h)
  local x, y, w, height = rig.Place(h)
  if not x then return false end
  rig.Move(x - 3, y + height / 2)
  rig.Move(x + w / 2, y + height / 2)
  return true
end

-- Element h moved the ways the toolkit moves a widget under the pointer
-- (how % 6), by c: its position box placing its children again after its
-- CY changed (REFRESH of the cbox holding it, or of h when it is one);
-- scrolled into view (iup.ForceControlVisible); scrolled back
-- (iup.EndForceControlVisible); animated down at once, or over 16 to 128 ms
-- with one to four frames drawn after; its dialog shown at another place.
local function move(h, how, c)
  how = how % 6
  if tracing then trace("  move", describe(h), how, c) end
  if how == 0 then
    local box = h
    if iup.GetType(h) ~= "cbox" then
      iup.SetAttribute(h, "CY", tostring(c))
      box = iup.GetParent(h)
    end
    if box and valid(box) and iup.GetType(box) == "cbox" then iup.SetAttribute(box, "REFRESH", "YES") end
  elseif how == 1 then
    iup.ForceControlVisible(h, c * 4, c * 4 + 300)
  elseif how == 2 then
    iup.EndForceControlVisible(h)
  elseif how == 3 or how == 4 then
    local x = tonumber(iup.GetAttribute(h, "X")) or 0
    local y = tonumber(iup.GetAttribute(h, "Y")) or 0
    iup.Animate(h, nil, nil, nil, nil, x, y + c + 40, nil, nil, how == 3 and 0 or 16 * (c % 8 + 1))
    if how == 4 then rig.Frame(c % 4 + 1) end
  else
    local dialog = iup.GetDialog(h)
    if dialog then iup.ShowXY(dialog, places[c % #places + 1], places[math.floor(c / 16) % #places + 1]) end
  end
end

-- What a callback set by the steps below ends (which % 6): the element's
-- dialog, what holds the element (its box), the element itself, the child
-- after it, a pool element (which / 6 % 32 as in ending), or everything.
local function endAround(h, which)
  local how = which % 6
  if how == 5 then resetAll() return end
  local target
  if not valid(h) then return end
  if how == 0 then target = iup.GetDialog(h)
  elseif how == 1 then target = iup.GetParent(h)
  elseif how == 2 then target = h
  elseif how == 3 then target = iup.GetBrother(h)
  else
    local place = math.floor(which / 6) % 32
    target = pick(place >= 28 and kNewest + place - 28 or place)
  end
  if valid(target) then iup.Destroy(target) end
end

-- The player's pointer: onto pool element a's widget (from beside it), or,
-- with b from 0x80, to a place of the screen ((b - 0x80) * 15, c * 4).
define("pointer", function(a, b, c)
  if b >= 0x80 then
    if tracing then trace("  pointer at", (b - 0x80) * 15, c * 4) end
    rig.Move((b - 0x80) * 15, c * 4)
    return
  end
  local h = pick(a)
  if tracing then trace("  pointer onto", describe(h)) end
  if h then pointAt(h) end
end)

-- Pool element a moved under the pointer (b, see move), by c.
define("mover", function(a, b, c)
  local h = pick(a)
  if h then move(h, b, c) end
end)

-- A callback on element a that, when it runs, ends something (c, see
-- endAround): b % 4 picks LEAVEWINDOW_CB, ENTERWINDOW_CB, KILLFOCUS_CB or
-- GETFOCUS_CB, what the pointer, a move and the focus raise. Once, unless b
-- is from 0x80.
define("hoverend", function(a, b, c)
  local h = pick(a)
  if not h then return end
  local name = ({"leavewindow_cb", "enterwindow_cb", "killfocus_cb", "getfocus_cb"})[b % 4 + 1]
  local fired = false
  if tracing then trace("  hoverend", describe(h), name, c % 6) end
  setCallback(h, name, function()
    if fired and b < 0x80 then return end
    fired = true
    if tracing then trace("hoverend", name, c % 6) end
    endAround(h, c)
  end)
end)

-- A sliding panel under the pointer whose callbacks close it: a dialog
-- holding a box (b & 1: a cbox, the buttons appended at their CX and CY;
-- else a vbox) with three buttons, then a text; the pointer on the first
-- button. The callback that ends something (c % 3): the button's
-- LEAVEWINDOW_CB, or a leave that takes the focus from the text to the
-- third button (the text's KILLFOCUS_CB ends it) or from there to the text
-- (its GETFOCUS_CB); what it ends: c / 3 (see endAround, on the first
-- button). Then the button is moved (b / 2, see move) by c. The buttons,
-- the text, the box and the dialog join the pool in that order.
define("hover", function(a, b, c)
  local cbox = b % 2 == 1
  local box = cbox and iup.cbox{rastersize = "500x300"} or iup.vbox{}
  local b1 = iup.button{title = "one", rastersize = "300x80", cx = 20, cy = 20}
  local b2 = iup.button{title = "two", cx = 20, cy = 150}
  local b3 = iup.button{title = "three", cx = 20, cy = 200}
  local t = iup.text{value = "text"}
  local d = iup.dialog{iup.vbox{box, t}; title = "hover", rastersize = "600x500"}
  for _, button in ipairs{b1, b2, b3} do iup.Append(box.handle, button.handle) end
  for _, o in ipairs{b1, b2, b3, t, box, d} do add(o.handle) end
  iup.ShowXY(d.handle, places[a % #places + 1], places[math.floor(a / 16) % #places + 1])
  if cbox then iup.SetAttribute(box.handle, "REFRESH", "YES") end
  iup.Refresh(d.handle)
  local how, moved = c % 3, math.floor(b / 2) % 6
  if tracing then trace("  hover", cbox and "cbox" or "vbox", how, math.floor(c / 3) % 6, moved) end
  if how == 1 then iup.SetFocus(t.handle) elseif how == 2 then iup.SetFocus(b3.handle) end
  -- Scrolled back needs a scroll first, before the hover.
  if moved == 2 and valid(b1.handle) then iup.ForceControlVisible(b1.handle, 600, 700) end
  if not (valid(b1.handle) and pointAt(b1.handle)) then return end
  local armed = true
  local function ends()
    if not armed then return end
    armed = false
    if tracing then trace("hover ends", math.floor(c / 3) % 6) end
    endAround(b1.handle, math.floor(c / 3))
  end
  if how == 0 then
    setCallback(b1.handle, "leavewindow_cb", ends)
  else
    setCallback(t.handle, how == 1 and "killfocus_cb" or "getfocus_cb", ends)
    setCallback(b1.handle, "leavewindow_cb", function()
      if not armed then return end
      local to = how == 1 and b3.handle or t.handle
      if valid(to) then iup.SetFocus(to) end
    end)
  end
  if valid(b1.handle) then move(b1.handle, moved, c) end
end)

-- The themes an input may keep to, by the steps they speak: the trees a
-- mapping walks, moved and mapped again while their callbacks end them; the
-- player's pointer over widgets the toolkit moves; popups, menus, owners and
-- names.
local themeSteps = {
  {"make", "append", "detach", "destroy", "map", "show", "hide", "focus", "frames", "reset", "set", "callback",
   "pages", "movein", "focusend"},
  {"make", "append", "destroy", "show", "hide", "set", "frames", "reset", "focus", "callback", "key", "pointer",
   "mover", "hoverend", "hover", "pace"},
  {"make", "append", "destroy", "show", "popup", "frames", "reset", "callback", "owner", "name", "menuowner",
   "command", "key", "showend", "dragbox"},
}
local themes = {}

-- The rest of the input (bodies included) keeps to theme a % 3 (see
-- themeSteps); a later "narrow" step of the theme's own cannot be spoken.
define("narrow", function(a)
  theme = themes[a % #themes + 1]
  if tracing then trace("  narrow", a % #themes + 1) end
end)

-- The wizard: a box of its own (no other step reaches it) whose timer, a
-- callback inside the box's loop, runs a body, hides the box (or destroys
-- it) and pops up the next box: a dialog of its own, a message, an alarm, a
-- text entry or a list, which a timer of its own answers (hides or
-- destroys). The next box returns only once answered, and the first only
-- after the next; a reset ends them all at once. One wizard at a time: the
-- predefined boxes of two would share their buttons' names, and one's
-- answer would end the other's box.
local nextButtons = {"IupMessageOkButton", "IupAlarmButton1", "IupGetTextOkButton", "IupListOkButton"}
local wizards = 0
define("wizard", function(a, b, c)
  if popups >= kMaxPopups or depth >= kMaxDepth or wizards > 0 then return end
  local first = iup.dialog{iup.vbox{iup.button{title = "first"}}; title = "first"}.handle
  local kind = a % 5
  local ended, nextDone, returned, resetsBefore = false, false, false, resets
  if tracing then trace("  wizard", kind, b, c) end
  local opener = Timer()
  timers[#timers + 1] = opener
  opener:SetTimeout(16 * (1 + b % 5), function()
    if tracing then trace("wizard opener") end
    -- This wizard's box went before (a reset, or a step that ended it): a
    -- later wizard's boxes are not this one's.
    if resets ~= resetsBefore or returned then return end
    ended = true
    if valid(first) then if c % 2 == 0 then iup.Hide(first) else iup.Destroy(first) end end
    runBody(c)
    local nextBox, answered = nil, false
    local answer = Timer()
    timers[#timers + 1] = answer
    answer:SetTimeout(16 * (1 + math.floor(b / 8) % 5), function()
      if tracing then trace("wizard answer") end
      answered = true
      local h = nextBox
      if not h and kind > 0 then
        local button = iup.GetHandle(nextButtons[kind])
        h = button and iup.GetDialog(button)
      end
      if valid(h) then if c % 4 < 2 then iup.Hide(h) else iup.Destroy(h) end end
    end)
    popups = popups + 1
    if kind == 0 then
      nextBox = iup.dialog{iup.vbox{iup.button{title = "next"}}; title = "next"}.handle
      pcall(iup.Popup, nextBox, places[b % #places + 1], places[c % #places + 1])
      if valid(nextBox) then iup.Destroy(nextBox) end
    elseif kind == 1 then pcall(iup.Message, "next", "the next step")
    elseif kind == 2 then pcall(iup.Alarm, "next", "go on?", "yes", "no")
    elseif kind == 3 then pcall(iup.GetText, "next", "text")
    else pcall(iup.ListDialog, 1, "next", 2, {"a", "b"}, 1, 4, 2) end
    popups = popups - 1
    if not answered and resets == resetsBefore then rig.Fault("the next box returned before it was answered") end
    nextDone = true
  end)
  popups = popups + 1
  wizards = wizards + 1
  local ok, message = pcall(iup.Popup, first, 100, 100)
  returned = true
  wizards = wizards - 1
  popups = popups - 1
  if ended and not nextDone and resets == resetsBefore then rig.Fault("a box returned before the box it opened") end
  if valid(first) then iup.Destroy(first) end
  if not ok then error(message, 0) end
end)

-- Churn under a box: a box of its own waits while a timer makes a dialog
-- with a few controls, shows it and destroys the one before, a few times,
-- then hides the box.
define("churnbox", function(a, b)
  if popups >= kMaxPopups or depth >= kMaxDepth then return end
  local box = iup.dialog{iup.label{title = "waiting"}; title = "waiting"}.handle
  if tracing then trace("  churnbox", a % 6 + 1) end
  local rounds, before = 0, nil
  local churn = Timer()
  timers[#timers + 1] = churn
  local function turn()
    rounds = rounds + 1
    local d = iup.dialog{iup.vbox{iup.label{title = "churn"}, iup.button{title = "b"}, iup.list{["1"] = "a"}}}.handle
    iup.ShowXY(d, 10 * rounds, 10)
    if valid(before) then iup.Destroy(before) end
    before = d
    if rounds > a % 6 then
      if valid(before) then iup.Destroy(before) end
      if b % 2 == 1 then runBody(b) end
      if valid(box) then iup.Hide(box) end
    else
      churn:SetTimeout(16, turn)
    end
  end
  churn:SetTimeout(16, turn)
  popups = popups + 1
  local ok, message = pcall(iup.Popup, box, -1, -1)
  popups = popups - 1
  if valid(before) then iup.Destroy(before) end
  if valid(box) then iup.Destroy(box) end
  if not ok then error(message, 0) end
end)

-- A popup whose showing ends its dialog: a callback the showing raises
-- (a % 4: the dialog's SHOW_CB, its text's GETFOCUS_CB, its MAP_CB, or the
-- KILLFOCUS_CB of a text in another dialog that held the keyboard) runs a
-- body when c is odd, then hides the dialog (b % 3 == 0), destroys it (1),
-- or hides it and shows it again (2), once. The popup returns at once
-- unless the showing left its dialog shown (a MAP_CB's hide is undone by
-- the showing); a timer ends it then.
define("showend", function(a, b, c)
  if popups >= kMaxPopups or depth >= kMaxDepth then return end
  local callback = ({"show_cb", "getfocus_cb", "map_cb", "killfocus_cb"})[a % 4 + 1]
  local how = b % 3
  local t = iup.text{value = "showend"}
  local d = iup.dialog{iup.vbox{t}; title = "showend"}.handle
  add(t.handle)
  add(d)
  local holder = callback == "getfocus_cb" and t.handle or d
  if callback == "killfocus_cb" then
    local k = iup.text{value = "holder"}
    local kd = iup.dialog{iup.vbox{k}; title = "holder"}.handle
    add(k.handle)
    add(kd)
    iup.ShowXY(kd, 0, 0)
    iup.SetFocus(k.handle)
    holder = k.handle
  end
  if tracing then trace("  showend", callback, how, c % 2) end
  local fired = false
  setCallback(holder, callback, function()
    if fired then return end
    fired = true
    if tracing then trace("showend", callback, how) end
    if c % 2 == 1 then runBody(c) end
    if not valid(d) then return end
    if how == 1 then iup.Destroy(d) else iup.Hide(d) end
    if how == 2 and valid(d) then iup.Show(d) end
  end)
  local timer = Timer()
  timers[#timers + 1] = timer
  timer:SetTimeout(16 * (1 + c % 4), function() if valid(d) then iup.Hide(d) end end)
  popups = popups + 1
  local ok, message = pcall(iup.Popup, d, places[c % #places + 1], places[math.floor(c / 16) % #places + 1])
  popups = popups - 1
  if valid(d) then iup.Destroy(d) end
  if not ok then error(message, 0) end
end)

-- The drags begun since the input started, counted by the function the
-- scripts call (put back in the table iup by every reset): an end's result
-- is the one drag's only while no other has begun.
local dragsBegun, countingDrags = 0, nil
local function countDrags()
  if iup.DoDragDrop == countingDrags then return end
  local begin = iup.DoDragDrop
  countingDrags = function(...)
    dragsBegun = dragsBegun + 1
    return begin(...)
  end
  iup.DoDragDrop = countingDrags
end

-- A box popped from a drag's callback, which the player answers with a
-- click on its button: a dialog with a source and a target button, shown;
-- the player presses on the source, moves onto the target (the source's
-- BEGINDRAG_CB starts the drag) and lets go there, where the source's
-- QUERYCONTINUEDRAG_CB answers a drop (b % 2 == 0, the target's DROP_CB
-- answering b / 2 % 4 + 1) or a cancel. The box opens (a % 4) from the
-- target's DROP_CB, from its DRAGLEAVE_CB at the cancel, from the
-- source's DRAGRESULT_CB, or from the source's QUERYCONTINUEDRAG_CB at the
-- release, before it answers; a timer in the box's loop clicks its button
-- (running a body first when c is odd). The box's first click answers it
-- (when the box's button is what the pointer meets then: a box the body
-- opened over it takes the click), and the source hears the drag's end once
-- (the drop's answer by the effect rule, 1 for a cancel), after a box the
-- end's callbacks opened, unless another drag began meanwhile. None of the
-- step's elements joins the pool.
define("dragbox", function(a, b, c)
  if popups >= kMaxPopups or depth >= kMaxDepth then return end
  local from = ({"drop_cb", "dragleave_cb", "dragresult_cb", "querycontinuedrag_cb"})[a % 4 + 1]
  local drop = b % 2 == 0
  local answer = math.floor(b / 2) % 4 + 1
  local okClicks, results, boxes, returned, aimed = 0, {}, 0, false, false
  local ending, resetsBefore, drags = false, resets, nil
  countDrags()
  local ok = iup.button{title = "ok", rastersize = "120x40"}
  local box = iup.dialog{iup.vbox{ok}; title = "dragbox"}.handle
  local source = iup.button{title = "source", rastersize = "120x40"}
  local target = iup.button{title = "target", rastersize = "120x40"}
  local host = iup.dialog{iup.hbox{source, target}; title = "drag", rastersize = "400x120"}.handle
  -- Only this drag's: neither the drag's nor the box's answers are another's.
  local function alone() return resets == resetsBefore and dragsBegun == drags end
  if tracing then trace("  dragbox", from, drop and "drop" or "cancel", answer, c % 2) end
  setCallback(ok.handle, "action", function()
    okClicks = okClicks + 1
    if valid(box) then iup.Hide(box) end
  end)
  local function openBox()
    if boxes > 0 then return end
    boxes = boxes + 1
    local clicker = Timer()
    timers[#timers + 1] = clicker
    clicker:SetTimeout(16, function()
      if c % 2 == 1 then runBody(c) end
      if not valid(ok.handle) then return end
      local x, y, w, h = rig.Place(ok.handle)
      if not x then return end
      x, y = x + w / 2, y + h / 2
      rig.Move(x, y)
      aimed = rig.Hit(ok.handle, x, y)
      rig.Button(x, y, true)
      rig.Button(x, y, false)
    end)
    popups = popups + 1
    pcall(iup.Popup, box, 600, 300)
    popups = popups - 1
    returned = true
    if aimed and valid(ok.handle) and okClicks ~= 1 and alone() then
      rig.Fault("a box popped from a drag's callback did not take its first click (" .. okClicks .. ")")
    end
  end
  setCallback(source.handle, "begindrag_cb", function()
    iup.DoDragDrop("payload", source.handle, 3)
    drags = dragsBegun
  end)
  setCallback(source.handle, "querycontinuedrag_cb", function(self, escape, keys)
    if math.floor(keys) % 2 == 1 then return 1 end
    ending = true
    if from == "querycontinuedrag_cb" then openBox() end
    return drop and 2 or 3
  end)
  setCallback(source.handle, "dragresult_cb", function(self, result)
    results[#results + 1] = result
    if boxes > 0 and not returned and alone() then
      rig.Fault("the drag's source heard its end while the box its end opened still waited")
    end
    if from == "dragresult_cb" then openBox() end
  end)
  setCallback(target.handle, "drop_cb", function()
    if from == "drop_cb" then openBox() end
    return answer
  end)
  setCallback(target.handle, "dragleave_cb", function()
    if from == "dragleave_cb" and ending then openBox() end
  end)
  iup.ShowXY(host, 100, 100)
  local sx, sy, sw, sh = rig.Place(source.handle)
  local tx, ty, tw, th = rig.Place(target.handle)
  if not (sx and tx) then return end
  sx, sy, tx, ty = sx + sw / 2, sy + sh / 2, tx + tw / 2, ty + th / 2
  rig.Move(sx, sy)
  rig.Button(sx, sy, true)
  rig.Move((sx + tx) / 2, (sy + ty) / 2)
  rig.Move(tx, ty)
  rig.Button(tx, ty, false)
  -- The effect rule: an answer that shares no bit with the allowed
  -- effects (3) counts as 1.
  local expected = (drop and answer <= 3) and answer or 1
  if tracing then trace("  dragbox ended", ending, "boxes", boxes, "clicks", okClicks, "heard", table.concat(results, ",")) end
  if ending and alone() and valid(source.handle) then
    if #results ~= 1 or results[1] ~= expected then
      rig.Fault("the drag's source heard " .. table.concat(results, ",") .. " where the end answered " .. expected)
    end
  end
  if valid(host) then iup.Destroy(host) end
  if valid(box) then iup.Destroy(box) end
end)

-- The player's two clicks at a person's pace, through the window's input
-- as the game takes it: on pool element a's widget, then on pool element
-- b's (or, b from 0x80 to 0xf7, a spot 0-3 units beside the first: a
-- double click), 100-450 ms later (c % 8), or both waiting for one frame
-- (c from 0x80), with two keys typed right behind. The rig holds a press
-- far from the last button event to never be a double click, and the keys
-- to reach what the second click left holding the keyboard (a text it
-- focused among them), after it.
define("pace", function(a, b, c)
  local h1 = pick(a)
  if not h1 then return end
  local x1, y1, w1, h1h = rig.Place(h1)
  if not x1 then return end
  x1, y1 = x1 + w1 / 2, y1 + h1h / 2
  local x2, y2
  if b >= 0x80 and b < kNewest then
    x2, y2 = x1 + b % 4, y1 + math.floor(b / 4) % 4
  else
    local h2 = pick(b)
    if not h2 then return end
    local x, y, w, h = rig.Place(h2)
    if not x then return end
    x2, y2 = x + w / 2, y + h / 2
  end
  local gap, hold = 100 + (c % 8) * 50, c >= 0x80
  if tracing then trace("  pace", describe(h1), x2, y2, gap, hold) end
  rig.Pace(x1, y1, x2, y2, gap, hold)
end)

-- The themes' steps by place, once every step is defined.
do
  local placeOf = {}
  for i = 1, #opNames do placeOf[opNames[i]] = i end
  for t, steps in ipairs(themeSteps) do
    local list = {has = {}}
    for _, name in ipairs(steps) do
      list[#list + 1] = assert(placeOf[name], name)
      list.has[placeOf[name]] = true
    end
    themes[t] = list
  end
end

local bodyOp, setValueOp, setNameOp, nameOp, callOp
for i = 1, #opNames do
  if opNames[i] == "body" then bodyOp = i end
  if opNames[i] == "setvalue" then setValueOp = i end
  if opNames[i] == "setname" then setNameOp = i end
  if opNames[i] == "name" then nameOp = i end
  if opNames[i] == "call" then callOp = i end
end

-- What the driver speaks: the functions "call" reaches and every attribute
-- it sets; and the first bytes of the steps "make", "name" and "call".
local vocabulary = {functions = functionNames, attributes = {}, steps = {}}
for i = 1, #opNames do vocabulary.steps[opNames[i]] = i - 1 end
for _, list in ipairs({names, namingAttributes}) do
  for _, name in ipairs(list) do table.insert(vocabulary.attributes, name) end
end

-- Runs one input from a fresh pool.
local function run(bytes)
  input, at = bytes, 0
  pool, bodies, timers, routines = {}, {}, {}, {}
  calls, depth, popups, resets, wizards = 0, 0, 0, 0, 0
  theme = nil
  for step = 1, kMaxSteps do
    if at >= #input then break end
    local op, a, b, c = byte(), byte(), byte(), byte()
    local index = opIndex(op)
    if index == bodyOp then
      local body = {}
      for i = 1, 4 * (a % 4 + 1) do body[i] = byte() end
      bodies[#bodies + 1] = body
      if tracing then trace("body", #bodies, table.concat(body, " ")) end
    else
      local extra
      if index == setValueOp then extra = text(c % 32) end
      if index == setNameOp then extra = text(b % 32) end
      if index == nameOp then extra = text(1) end
      if index == callOp then extra = text(b % 12) end
      call(op, a, b, c, extra)
      rig.Check()
      rig.Frame(1)
      prune()
      rig.Check()
    end
  end
  timers, routines = {}, {}
end

return run, vocabulary
