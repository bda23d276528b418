-- iup.image{rows...; colors = {...}}: an image of one colour index per
-- pixel, rows top to bottom.
function image(t)
  local rows = {}
  for i = 1, #t do rows[i] = t[i] end
  local h = Image(rows, t.colors)
  local rest = {}
  for key, value in pairs(t) do
    if type(key) == "string" and key ~= "colors" then rest[key] = value end
  end
  return construct("image", h, rest, 1 + #t)
end
