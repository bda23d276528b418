-- iup.label{...}: a new label from a constructor table.
label = simplekind("label", Label)
