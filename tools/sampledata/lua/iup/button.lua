-- iup.button{...}: a new button from a constructor table.
button = simplekind("button", Button)
