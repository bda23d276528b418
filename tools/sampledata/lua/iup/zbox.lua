-- iup.zbox{...}: a new zbox from a constructor table.
zbox = simplekind("zbox", Zbox)
