-- iup.menu{...}: a new menu from a constructor table.
menu = simplekind("menu", Menu)
