-- iup.radar{...}: a new radar from a constructor table.
radar = simplekind("radar", Radar)
