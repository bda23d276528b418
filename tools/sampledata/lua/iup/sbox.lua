-- iup.sbox{child; ...}: a split box around its one child.
function sbox(t)
  return construct("sbox", Sbox(handleof(t[1])), t, 2)
end
