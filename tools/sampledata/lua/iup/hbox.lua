-- iup.hbox{...}: a new hbox from a constructor table.
hbox = simplekind("hbox", Hbox)
