#pragma once
// The game's definitions at session start: the kinds of inventory items, the
// object classes, items and add-ons the data script makes, the scripts' zone
// class and the built-in item; with resource caching every prototype is
// built up front; and the ship damage classes always get theirs.

// The fixed type id of the built-in item "generalitem".
inline constexpr unsigned kGeneralItemTypeId = 0x95988f8f;

// 1 on success; 0 when the player asked to quit while prototypes were built.
// buildAll: build every prototype now (resource caching).
int LoadDefinitions(bool buildAll);
