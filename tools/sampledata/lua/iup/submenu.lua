-- iup.submenu{menu; TITLE = ...}: a submenu opening the menu.
function submenu(t)
  return construct("submenu", Submenu(nil, handleof(t[1])), t, 2)
end
