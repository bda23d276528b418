-- A universe of four systems on a square, joined in a chain: 1-2, 2-3,
-- 3-4 (script positions are multiplied by 20 and centred on the box).
return {
  {
    {position = gvector(0, 0, 0), color = gvector(1, 1, 1), label = "Kessar", desc = "home", id = 0, faction = 1},
    {position = gvector(10, 0, 0), color = gvector(1, 0, 0), label = "Vyre", icon = "images/star.png"},
    {position = gvector(10, 10, 0), label = "A very long system name", label_offset = gvector(0, 1, 0)},
    {position = gvector(0, 10, 0), label = 7, desc = {}},
  },
  {1, 2, 2, 3, 3, 4},
  bg = "space",
  bgblend = "oneone",
  bgcolor = gvector(0.5, 0.5, 0.5),
  fontsize = gvector(0, 0.1, 0),
}
