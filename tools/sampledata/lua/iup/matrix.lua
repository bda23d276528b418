-- iup.matrix{...}: a new matrix from a constructor table.
matrix = simplekind("matrix", Matrix)
