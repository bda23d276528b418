-- iup.fill{...}: a new fill from a constructor table.
fill = simplekind("fill", Fill)
