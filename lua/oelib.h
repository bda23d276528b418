#pragma once
// The script table OE: the object engine as the scripts drive it. Each
// spatial query keeps its own result list for the life of the state, and
// the library's pause and frame-advance flags live beside them.
#include <cstddef>
#include <lua.hpp>
#include <vector>

class Object;

// The query functions that own a result list, in the order of their lists.
enum class OEQueryList {
  kSphereEmpty,
  kSphere,
  kCylinderEmpty,
  kCylinderEmptyExact,
  kCylinder,
  kPointInside,
  kCount
};

// The list of one query function in this state, or null before its first use.
const std::vector<Object*>* OEQueryListOf(lua_State* L, OEQueryList which);

// How many due steps one DoFrame runs at most; further lag is skipped.
constexpr int kMaxStepsPerFrame = 256;
// The most physics workers a script may ask for.
constexpr int kMaxScriptWorkers = 64;
// The capacity each result list keeps.
constexpr size_t kQueryListCapacity = 128;
