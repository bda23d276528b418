-- The object classes, add-ons and inventory items of the sample tree's world. The loopback game server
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

-- Its mesh's node "gun" is the one weapon port (a small one, type 0),
-- which the player's own fighter arms.
OManager.AddObjectDef(nil, "ship_fighter", "StdShipClass", "Ship", WithMesh("fighter", {
  Explosion = "ship_explosion",
  Mass = 120,
  ActivePorts = "Gun=gun,0|",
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

-- The player's own fighter (ko/ship.lua makes it when the server gives it):
-- an engine and a laser firing the bolts above. The laser's shots are the
-- player's objects, which the server hears of.
-- Thrust and braking in units of force (the fighter with its equipment
-- weighs some 120); turns of up to 0.8 radians a second (the spin constant
-- over the damper's default of 4000, which lets the turn follow the
-- controls at once).
OManager.AddAddonDef("sample_engine", {
  Type = 3,
  ThrustConst = 1200,
  MaxSpeed = 40,
  TurboThrustConst = 1800,
  TurboMaxSpeed = 70,
  BrakeConst = 1200,
  SpinConst = 3200,
})
OManager.AddAddonDef("sample_laser", {
  Type = 0,
  ObjectType = "laser_bolt",
  Velocity = 120,
  Delay = 0.3,
})
InvManager.AddObjectDef(nil, "sample_fighter", "ship", "1", {ship = "ship_fighter", Name = "Fighter"})
InvManager.AddObjectDef(nil, "sample_engine", "addon", "2", {AddOn = "sample_engine", Name = "Engine"})
InvManager.AddObjectDef(nil, "sample_laser", "addon", "2", {AddOn = "sample_laser", Name = "Laser"})
