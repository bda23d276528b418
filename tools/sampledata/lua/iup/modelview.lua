-- iup.modelview{...}: a new modelview from a constructor table.
modelview = simplekind("modelview", Modelview)
