-- iup.tree{...}: a new tree from a constructor table.
tree = simplekind("tree", Tree)
