-- iup.toggle{...}: a new toggle from a constructor table.
toggle = simplekind("toggle", Toggle)
