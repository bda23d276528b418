-- iup.dialog{child; TITLE = ...}: a dialog around its one child.
function dialog(t)
  return construct("dialog", Dialog(handleof(t[1])), t, 2)
end
