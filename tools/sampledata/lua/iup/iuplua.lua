-- The toolkit binding's Lua side. It runs with the table iup as its
-- globals, so every name it defines lands in iup.

-- Every toolkit callback arrives here with its short name ("action",
-- "k_any", ...) and the element's Lua object; the object's function of that
-- name answers it.
function callbackhandler(name, object, ...)
  local f = object and rawget(object, name)
  if f then return f(object, ...) end
end

-- Two handles of one element are equal.
iupluaSetMethod("iup handle", "__eq", iupluaCompareIhandle)

-- Errors of the scripts' callbacks.
function _ERRORMESSAGE(message)
  print("iup: " .. tostring(message))
end

-- The attribute a field names: the field's name with the letters a-z in
-- capitals, byte by byte. string.upper would follow the locale a script
-- set (under Turkish "action" would become "ACTiON", which names nothing);
-- a range of bytes in a pattern does not.
local kCapitals = {}
for byte = string.byte("a"), string.byte("z") do kCapitals[string.char(byte)] = string.char(byte - 32) end
function attributename(key)
  return (string.gsub(key, "[a-z]", kCapitals))
end

-- The Lua object of an element: its handle in .handle, its callbacks as
-- functions, and every other field read from and written to the element's
-- attributes (names in capitals).
local objectmeta = {}
function objectmeta.__index(object, key)
  if type(key) == "string" then return GetAttribute(rawget(object, "handle"), attributename(key)) end
end
function objectmeta.__newindex(object, key, value)
  if type(value) == "function" or type(key) ~= "string" then
    rawset(object, key, value)
  else
    SetAttribute(rawget(object, "handle"), attributename(key), value)
  end
end

-- The handle of an object or a handle.
function handleof(value)
  if type(value) == "table" then return rawget(value, "handle") end
  return value
end

-- Builds the object of a new element from a constructor table: string keys
-- set attributes, functions become callbacks through the kind's handlers
-- ("<kind>_<name>"), and the array part from index first on is appended as
-- children.
function construct(kind, handle, t, first)
  if not handle then return nil end
  local object = setmetatable({handle = handle}, objectmeta)
  iupSetTable(handle, object)
  for key, value in pairs(t or {}) do
    if type(key) == "string" then
      if type(value) == "function" then
        rawset(object, key, value)
        SetAttribute(handle, attributename(key), kind .. "_" .. key)
      else
        SetAttribute(handle, attributename(key), value)
      end
    end
  end
  for i = first or 1, #(t or {}) do
    Append(handle, handleof(t[i]))
  end
  return object
end

-- A constructor of a kind whose creator takes no arguments.
function simplekind(kind, creator)
  return function(t) return construct(kind, creator(), t) end
end
