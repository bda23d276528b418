#pragma once
// Stand-in for the effect trail lines: none exist yet. The effects subsystem
// replaces this header.
#include <map>
#include <string>

#include "gk/standins.h"

class GKTrailLine {
 public:
  // Deletes every live trail line and empties the trail registry.
  static void DestroyAll() { NoteStandInCall("GKTrailLine::DestroyAll"); }
};

// The registry of trail lines by name; nothing enters it yet.
class TrailLineRegistry {
 public:
  TrailLineRegistry() { NoteStandInCall("TrailLineRegistry::TrailLineRegistry"); }
  TrailLineRegistry(const TrailLineRegistry&) = delete;
  TrailLineRegistry& operator=(const TrailLineRegistry&) = delete;
  ~TrailLineRegistry() { NoteStandInCall("TrailLineRegistry::~TrailLineRegistry"); }

  std::map<std::string, GKTrailLine*> m_lines;
};

// The registry while the global engine objects live; null otherwise.
inline TrailLineRegistry* g_trail_line_registry = nullptr;
