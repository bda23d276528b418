#pragma once
// The object model's two string maps, made when the program's objects are
// made and freed when the game shuts down. Nothing fills them yet.
#include <map>
#include <string>

struct ObjectStringMaps {
  std::map<std::string, std::string> first;
  std::map<std::string, std::string> second;
};

// The maps while they exist; null before InitStringMaps and after FreeStringMaps.
extern ObjectStringMaps* g_object_string_maps;

// Makes the two empty maps (nothing when they exist already).
void InitStringMaps();
// Frees them; safe to call again.
void FreeStringMaps();
