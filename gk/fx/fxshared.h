#pragma once
// Small things several effect sources share: the scene list and pass option
// the particles draw by, the additive material flags, and two helpers.
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>

// The scene post list the effects' parts go to.
inline constexpr int32_t kSceneList = 0;
// The driver option that names the pass being drawn (0 the main pass).
inline constexpr int32_t kOptionScenePass = 25;
// The material flags of an additive (glowing) effect material.
inline constexpr uint32_t kAdditiveMaterialFlags = 7;

// The entry of the name, or null for no name or no such entry.
template <class Entry>
Entry* FindEntry(const std::map<std::string, std::unique_ptr<Entry>>& table, const char* name) {
  if (!name) return nullptr;
  auto found = table.find(name);
  return found != table.end() ? found->second.get() : nullptr;
}

inline void Copy4(float* to, const float* from) { std::memcpy(to, from, 4 * sizeof(float)); }
