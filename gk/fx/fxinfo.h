#pragma once
// Stand-in for the effects definition database, which the effects subsystem
// replaces with the real one: it holds nothing and reads no file yet.

struct FXEffectInfo;

class FXInfo {
 public:
  // Parses a definitions file into the database; 0 on failure. No file is
  // read yet, so nothing is ever loaded.
  int LoadFile(const char* /*name*/) { return 0; }
  // True once a file was loaded.
  bool IsLoaded() const { return m_loaded != 0; }
  // The effect ("Explosion", "Exhaust" or "Effect" entry) of that exact
  // name, or null. The database is empty, so there is none.
  const FXEffectInfo* FindEffect(const char* /*name*/) const { return nullptr; }
  // Frees and empties every table.
  void Clear() { m_loaded = 0; }

 private:
  int m_loaded = 0;
};

// The one database while the global engine objects live; null otherwise.
inline FXInfo* g_fxinfo = nullptr;
