#include "client/base/programobjects.h"

#include <cstdint>

#include "client/base/sessioncvars.h"
#include "gk/inifile.h"
#include "gk/namedlog.h"
#include "gk/sound/soundsettings.h"
#include "gk/vfslibfuncs.h"

namespace {

struct ProgramObject {
  const char* name;
  void (*make)();
};

// In the order of creation. Objects of subsystems that are not part of the
// program yet join the list at their place when their owners arrive.
constexpr ProgramObject kProgramObjects[] = {
    {"GKIniFuncs", [] { TheIniFuncs(); }},
    {"GKLogFuncs", [] { TheLogFuncs(); }},
    {"named logs", [] { InitNamedLogs(); }},
    {"GKvfslibFuncs", [] { TheVfslibFuncs(); }},
    // The mix-ahead cvar's default length in samples at 44100 Hz, truncated.
    {"audio buffer length",
     [] { g_sound_settings.mixAheadSamples = static_cast<int32_t>(SessionCVarValues{}.snd_mixahead * 44100.0f); }},
    {"level-of-detail table", [] { SceneLODTable(); }},
};

ProgramObjectObserver g_observer = nullptr;

class ProgramObjects {
 public:
  ProgramObjects() {
    for (const ProgramObject& object : kProgramObjects) {
      object.make();
      m_made.emplace_back(object.name);
    }
  }
  ~ProgramObjects() {
    for (auto it = m_made.rbegin(); it != m_made.rend(); ++it) {
      if (g_observer) g_observer(it->c_str());
    }
  }
  ProgramObjects(const ProgramObjects&) = delete;
  ProgramObjects& operator=(const ProgramObjects&) = delete;

  const std::vector<std::string>& made() const { return m_made; }

 private:
  std::vector<std::string> m_made;
};

const ProgramObjects& TheProgramObjects() {
  static const ProgramObjects objects;
  return objects;
}

// Before main: static initialisation of this file makes the list.
[[maybe_unused]] const ProgramObjects& g_made_before_entry = TheProgramObjects();

}  // namespace

void MakeProgramObjects() { TheProgramObjects(); }

std::vector<std::string> ProgramObjectsMade() { return TheProgramObjects().made(); }

void SetProgramObjectObserver(ProgramObjectObserver observer) { g_observer = observer; }
