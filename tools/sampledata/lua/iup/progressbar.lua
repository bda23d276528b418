-- iup.progressbar{...}: a new progressbar from a constructor table.
progressbar = simplekind("progressbar", Progressbar)
