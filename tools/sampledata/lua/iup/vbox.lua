-- iup.vbox{...}: a new vbox from a constructor table.
vbox = simplekind("vbox", Vbox)
