#pragma once
// Stand-in for the definitions at session start: the object manager gets the
// class registry and the data script "lua/datagen/makeobjtable_direct.lua"
// runs; the item kinds, the scripts' zone class, the built-in item and the
// prototype building are not done yet. The definitions work replaces this
// header and definitions.cpp in place.

// 1 on success; 0 when the player asked to quit while prototypes were built.
// buildAll: build every prototype now (resource caching).
int LoadDefinitions(bool buildAll);
