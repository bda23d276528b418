-- iup.radio{child}: a radio group around its one child.
function radio(t)
  return construct("radio", Radio(handleof(t[1])), t, 2)
end
