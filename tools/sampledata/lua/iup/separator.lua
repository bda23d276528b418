-- iup.separator{...}: a new separator from a constructor table.
separator = simplekind("separator", Separator)
