-- iup.progressbar{...}: a new progressbar from a constructor table. The
-- bar draws every part in one colour until a part is given its own, which
-- makes it look full at any value: the filled part and the rest get
-- colours of their own here unless the table names them.
local kPartColours = {LOWERCOLOR = "232 160 48", UPPERCOLOR = "36 48 64"}

-- Whether the constructor table names the attribute, in any case.
local function names(t, attribute)
  for key in pairs(t or {}) do
    if type(key) == "string" and attributename(key) == attribute then return true end
  end
  return false
end

function progressbar(t)
  local object = construct("progressbar", Progressbar(), t)
  for key, colour in pairs(kPartColours) do
    if not names(t, key) then object[key] = colour end
  end
  return object
end
