-- The toolkit binding's script for the tests: it runs with the table iup as
-- its globals, so what it defines lands in iup. Every callback is recorded
-- in iup.calls as one line, "<name> <object> <values...>", and then handed to
-- the object's field of the callback's name when there is one.

iup.calls = {}
iup.errors = {}

-- What _ERRORMESSAGE answers (nil unless a test sets it).
iup.erroranswer = nil

local function describe(v)
  if v == nil then return "nil" end
  if type(v) == "string" then return "'" .. v .. "'" end
  if type(v) == "number" then return tostring(v) end
  if type(v) == "table" then return v.label or "table" end
  if type(v) == "userdata" then
    return iup.IsValid(v) and "handle" or "userdata"
  end
  return tostring(v)
end
iup.describe = describe

function iup.callbackhandler(name, object, ...)
  local line = name .. " " .. describe(object)
  for i = 1, select("#", ...) do
    line = line .. " " .. describe((select(i, ...)))
  end
  table.insert(iup.calls, line)
  local f = object and object[name]
  if f then return f(object, ...) end
end

function iup._ERRORMESSAGE(message)
  table.insert(iup.errors, tostring(message))
  return iup.erroranswer
end

_TRACEBACK = debug.traceback

iup.iupluaNewClass("iup handle")
iup.iupluaSetMethod("iup handle", "__tostring", function(h) return "iup handle" end)
