-- iup.frame{child; TITLE = ...}: a frame around its one child.
function frame(t)
  return construct("frame", Frame(handleof(t[1])), t, 2)
end
