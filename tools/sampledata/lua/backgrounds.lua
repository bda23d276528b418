-- The scenery of the sample tree's sectors (every sector looks the same):
-- a lit, turning planet with a thin atmosphere ahead of a camera at the
-- origin looking along +z, the stars around it, and specks of dust drifting
-- in a box about the camera (the effect "sector_dust" of dat/effects.dat).
-- The client sets arg to the sector's id.
return {
  {type = "AmbientLight", color = gvector(0.05, 0.05, 0.07)},
  -- The sun, behind the camera, above and to the left.
  {type = "Light", position = gvector(-0.55, 0.45, -0.7), color = gvector(1, 0.96, 0.9)},
  {type = "Starfield", numstars = 2500, radius = 15000},
  {type = "Sphere", texture = "textures/sample_planet.png", size = 1500, position = gvector(0, 0, 3400),
   orientation = quaternion(0, 0, 0, 1), angvel = gvector(0, 0.02, 0), numlatitude = 48, numlongitude = 96,
   atmosphere = 3, atmospherecolor = gvector(0.35, 0.55, 1)},
  {type = "Debris", name = "sector_dust", numdebris = 64, distance = gvector(160, 160, 160)},
}
