-- iup.cbox{child, child, ...; ...}: children placed at their own CX and CY.
function cbox(t)
  local children = {}
  for i = 1, #t do children[i] = handleof(t[i]) end
  return construct("cbox", Cboxv(children), t, #t + 1)
end
