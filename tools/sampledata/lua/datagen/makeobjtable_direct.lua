-- The object classes of the sample tree's world. The loopback game server
-- names them by their class ids, which follow the order of definition here
-- (the server's agreement with this file, tools/testserver/worldstates.h):
--   0 ship_fighter, 1 ship_freighter, 2 station_outpost, 3 laser_bolt,
--   4 ship_explosion
-- The meshes are the sample tree's own (gaf/, written from
-- tools/sampledata/meshes); their nozzles and beacon carry the effects of
-- dat/effects.dat. Nothing here has a collision model ("NoOG"): the server
-- decides every hit.

-- The fields of a class drawn with one of the sample meshes, added to its
-- own.
local function WithMesh(mesh, fields)
  fields.MeshName = mesh
  fields.MeshFile = "gaf/" .. mesh .. ".dfs"
  fields.NoOG = "1"
  return fields
end

OManager.AddObjectDef(nil, "ship_fighter", "StdShipClass", "Ship", WithMesh("fighter", {
  Explosion = "ship_explosion",
  Mass = 120,
}))

OManager.AddObjectDef(nil, "ship_freighter", "StdShipClass", "Ship", WithMesh("freighter", {
  Explosion = "ship_explosion",
  Mass = 900,
}))

-- The radar shows it with the stations' own blip (type 11), never faded.
OManager.AddObjectDef(nil, "station_outpost", "StationObjectClass", "Fixed", WithMesh("outpost", {
  Rigid = 1,
  RadarBlip = 11,
}))

-- A bolt flies straight on the velocity the server gives it, its glow on it.
OManager.AddObjectDef(nil, "laser_bolt", "StdMissileClass", "Weapon", WithMesh("laserbolt", {
  EffectName = "laser_bolt",
  TimeOut = 3,
}))

-- What is left of a ship: the fireball and the bang, heard where it happens.
OManager.AddObjectDef(nil, "ship_explosion", "StdExplosionClass", "Generic", {
  ExplosionVisualType = "ship_explosion",
  SoundBegin = "explosion",
})
