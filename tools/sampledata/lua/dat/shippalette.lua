-- The colours ships are painted in: the palette the ship skins' colour
-- numbers index, each a gvector of red, green and blue from 0 to 1.
ShipPalette = {
  gvector(0.80, 0.16, 0.12),
  gvector(0.16, 0.36, 0.78),
  gvector(0.20, 0.64, 0.28),
  gvector(0.86, 0.72, 0.18),
  gvector(0.62, 0.62, 0.66),
  gvector(0.48, 0.22, 0.62),
  gvector(0.14, 0.60, 0.64),
  gvector(0.90, 0.46, 0.12),
}
