-- iup.multiline{...}: a new multiline from a constructor table.
multiline = simplekind("multiline", MultiLine)
