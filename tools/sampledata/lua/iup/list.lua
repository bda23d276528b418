-- iup.list{...}: a new list from a constructor table.
list = simplekind("list", List)
