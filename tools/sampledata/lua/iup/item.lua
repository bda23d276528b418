-- iup.item{...}: a new item from a constructor table.
item = simplekind("item", Item)
