-- The player's own ship. The server gives it (a game event naming the
-- items' ids and where the ship starts); the script makes it from the item
-- definitions of lua/datagen/makeobjtable_direct.lua: a fighter, its engine
-- on the engine port and its laser on the gun port, puts the fighter in the
-- world as the player's object and flies it (Game.SetControlledShip). The
-- client asks the script for items by id and walks the items a container
-- holds: the functions below answer from the items made here. The script
-- that loads this file (dofile) gets the table below.
local ship = {}

local items = {} -- by id
local order = {} -- the ids, in the order the items were made
local walk = nil -- the walk of GetFirstInventoryItem / GetNextInventoryItem
local flown = nil -- the fighter's item

-- The ship's ports (the fighter's mesh and class): the engine's first, the
-- power cell's next, then the gun.
local kEnginePort, kGunPort = 0, 2
-- How far the ship's sensors reach (the radar's range): in clear space, in
-- a storm and in fog.
local kSensorRange, kStormRange, kFogRange = 5000, 500, 500

function FindInventoryItem(id) return items[id] end

local function NextInWalk()
  while walk and walk.at <= #order do
    local item = items[order[walk.at]]
    walk.at = walk.at + 1
    if not walk.container or item:GetContainer() == walk.container then return item end
  end
  walk = nil
  return nil
end

-- The items a container holds (every item without one), one at a time.
function GetFirstInventoryItem(container)
  walk = {at = 1, container = container}
  return NextInWalk()
end

function GetNextInventoryItem() return NextInWalk() end

-- A new item of the named definition under that id; nil when there is no
-- such definition.
local function Make(name, id)
  local kind = InvManager.InventoryItemToType(name)
  if not kind then return nil end
  local item = InventoryItem()
  item:Create(kind)
  item:SetID(id)
  items[id] = item
  table.insert(order, id)
  return item
end

-- Makes the fighter (item id), its engine (id + 1) and its laser (id + 2)
-- and flies it from position (a gvector) turned by orientation (a
-- quaternion); answers the ship object's serial, or nil and the reason.
function ship.Take(id, position, orientation)
  if flown then return nil, "the player has a ship already" end
  local fighter = Make("sample_fighter", id)
  local engine = Make("sample_engine", id + 1)
  local laser = Make("sample_laser", id + 2)
  if not (fighter and engine and laser) then return nil, "the sample's item definitions are missing" end
  local serial = fighter:CreateShip(position, orientation, gvector(0, 0, 0))
  if not serial then return nil, "the fighter's class makes no ship" end
  fighter:ConnectItemToPort(engine, kEnginePort)
  fighter:ConnectItemToPort(laser, kGunPort)
  Game.SetControlledShip(fighter, kSensorRange, kStormRange, kFogRange)
  flown = fighter
  return serial
end

return ship
