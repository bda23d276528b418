#pragma once
// A placed effect: one running instance of an effect of the definitions
// database, a scene node that owns a copy of each of the effect's emitters,
// moves them with its world position and orientation, passes scale, delay,
// mode, intensity and velocity down to them, switches itself off below the
// effect's quality level, and notices when all of them have finished.
// Owners read the finished flag to delete it.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gk/fx/fxemitter.h"
#include "gk/fx/fxinfo.h"
#include "gk/scene/gk3dobject.h"

class FXEvent : public GK3DObject {
 public:
  // The effect of that name with its emitters; for a name the database
  // lacks (or none), an inert event, finished at once. nesting: how deep
  // inside other emitters the event runs (its emitters get it).
  FXEvent(const char* effectName, float scale, float delay, int32_t nesting = 0);
  // Deletes the emitters, then the node and its children.
  ~FXEvent() override;

  // A new event of the same effect, transform and children, with fresh
  // copies of the emitters: running, not finished.
  GKObject* Clone() override;
  // One frame: the emitters follow the world transform and run.
  void Update(float dt) override;
  void Draw(GKGL* /*gl*/) override {}
  // Mode 1 on posting, -1 on unposting.
  void Post(int list) override;
  void Unpost(int list) override;
  void Detach() override {}

  // ---- slots 10 to 12 ----
  // +1 shown, -1 hidden; stored and passed to every emitter.
  virtual void SetMode(int mode);
  virtual void SetIntensity(float intensity);
  // Passed to every emitter; nothing is stored.
  virtual void SetVelocity(const Float3& velocity);

  bool IsFinished() const { return m_finished; }

  // The effect's name, as given.
  std::string m_effectName;
  std::vector<std::unique_ptr<FXEmitter>> m_emitters;
  float m_delay;
  float m_scale;
  int32_t m_mode = 1;
  float m_intensity = 1.0f;
  int32_t m_qualityShutoff = 0;
  bool m_switchedOff = false;
  bool m_finished = false;
  int32_t m_nesting = 0;

 private:
  FXEvent(const FXEvent& other);
  void Append(FXEmitter* emitter);
  // The emitters the event's build made, its nested parts' included.
  size_t m_built = 0;
};
