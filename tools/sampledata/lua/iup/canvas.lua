-- iup.canvas{...}: a new canvas from a constructor table.
canvas = simplekind("canvas", Canvas)
