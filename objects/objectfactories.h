#pragma once
// The sixteen class families' factories: each is the class definition of
// one family, with its collision category, and builds its family's object
// from the definition's parameters as the class prototype. Defining a class
// again rebuilds nothing: every live object of the class, the prototype
// included, reloads the new parameters.
#include "objectengine/objectdef.h"

class StdObjectFactory : public ObjectDef {
 public:
  StdObjectFactory() { category = 0; }
  void BuildPrototype() override;
};

class StdShipFactory : public ObjectDef {
 public:
  StdShipFactory() { category = 1; }
  void BuildPrototype() override;
};

class StdMissileFactory : public ObjectDef {
 public:
  StdMissileFactory() { category = 2; }
  void BuildPrototype() override;
};

// Torpedoes are missiles of their own collision category.
class StdTorpedoFactory : public ObjectDef {
 public:
  StdTorpedoFactory() { category = 8; }
  void BuildPrototype() override;
};

class UberMissileFactory : public ObjectDef {
 public:
  UberMissileFactory() { category = 3; }
  void BuildPrototype() override;
};

class SafeZoneObjectFactory : public ObjectDef {
 public:
  SafeZoneObjectFactory() { category = 14; }
  void BuildPrototype() override;
};

class StdMineFactory : public ObjectDef {
 public:
  StdMineFactory() { category = 4; }
  void BuildPrototype() override;
};

class WeaponMineFactory : public ObjectDef {
 public:
  WeaponMineFactory() { category = 5; }
  void BuildPrototype() override;
};

class StdExplosionFactory : public ObjectDef {
 public:
  StdExplosionFactory() { category = 9; }
  void BuildPrototype() override;
};

class BeamFactory : public ObjectDef {
 public:
  BeamFactory() { category = 7; }
  void BuildPrototype() override;
};

class BeamFenceFactory : public ObjectDef {
 public:
  BeamFenceFactory() { category = 14; }
  void BuildPrototype() override;
};

class SpawnZoneObjectFactory : public ObjectDef {
 public:
  SpawnZoneObjectFactory() { category = 15; }
  void BuildPrototype() override;
};

class PowerUpFactory : public ObjectDef {
 public:
  PowerUpFactory() { category = 6; }
  void BuildPrototype() override;
};

class StationObjectFactory : public ObjectDef {
 public:
  StationObjectFactory() { category = 0; }
  void BuildPrototype() override;
};

class NavPointObjectFactory : public ObjectDef {
 public:
  NavPointObjectFactory() { category = 13; }
  void BuildPrototype() override;
};

class NGonFactory : public ObjectDef {
 public:
  NGonFactory() { category = 14; }
  void BuildPrototype() override;
};
