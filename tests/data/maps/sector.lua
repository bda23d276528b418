-- A sector map: objects at the ids given (id = row x 16 + column), in a
-- system whose number the load gives. Ids 0, 5 and 44 lie on row 0 and 2.
return {
  {
    {position = gvector(0, 0, 0), color = gvector(0, 0, 1), id = 0, desc = "gate"},
    {position = gvector(5, 0, 0), color = gvector(1, 1, 1), id = 5, desc = "station"},
    {position = gvector(12, 2, 0), color = gvector(1, 1, 1), id = 44, desc = "field"},
    {position = gvector(15, 15, 0), color = gvector(1, 1, 1), id = 255},
  },
  {1, 2},
}
