#pragma once
// Emitters built out of other parts: the multi emitter runs a copy of
// another emitter definition after a delay, the event emitter runs a whole
// nested effect after a delay, and the trail emitter leaves a trail line
// behind the moving effect (the line outlives it and fades on its own).
#include <memory>
#include <optional>
#include <string>

#include "gk/fx/fxemitter.h"

class FXDefinition;
class FXEvent;
class FXMaterial;
class GKTrailLine;

// What the multi and event emitters share: the inner part's name, scale and
// delay, and the time run so far.
class FXDelayedEmitter : public FXEmitter {
 public:
  FXDelayedEmitter& operator=(const FXDelayedEmitter&) = delete;

  std::optional<std::string> m_eventName;  // "EventName"
  float m_scaleFactor = 1.0f;              // "Scale"
  float m_delay = 0;                       // "Delay", seconds
  float m_elapsed = 0;

 protected:
  explicit FXDelayedEmitter(const FXDefinition& definition);
  // The definition values; nothing run yet.
  FXDelayedEmitter(const FXDelayedEmitter& other);
  // Adds dt; true while the delay still runs.
  bool Waiting(float dt);
};

class FXMultiEmitter : public FXDelayedEmitter {
 public:
  explicit FXMultiEmitter(const FXDefinition& definition);

  // Makes the inner emitter: a copy of the named definition's prototype.
  void SetScale(float scale) override;
  // A copy without an inner emitter.
  FXEmitter* Clone() override { return new FXMultiEmitter(*this); }
  // 1 while waiting; then the inner emitter's answer (0 without one).
  int Update(float dt) override;
  void SetVelocity(const Float3& velocity) override;

  FXEmitter* Inner() const { return m_inner.get(); }

 private:
  FXMultiEmitter(const FXMultiEmitter& other) : FXDelayedEmitter(other) {}
  std::unique_ptr<FXEmitter> m_inner;
};

class FXEventEmitter : public FXDelayedEmitter {
 public:
  explicit FXEventEmitter(const FXDefinition& definition);
  ~FXEventEmitter() override;

  // Makes the nested event (inert for a name the database lacks).
  void SetScale(float scale) override;
  // A copy without a nested event.
  FXEmitter* Clone() override;
  // 1 while waiting; then 1 until the nested event finishes (0 without one).
  int Update(float dt) override;
  void SetVelocity(const Float3& velocity) override;

  FXEvent* Event() const { return m_event.get(); }

 private:
  FXEventEmitter(const FXEventEmitter& other);
  std::unique_ptr<FXEvent> m_event;
};

class FXTrailEmitter : public FXEmitter {
 public:
  // Without a material (the "Material" key names no effect material) the
  // emitter runs without a trail line.
  explicit FXTrailEmitter(const FXDefinition& definition);
  FXTrailEmitter& operator=(const FXTrailEmitter&) = delete;
  // Leaves its line to fade out: the registry keeps it without an owner.
  ~FXTrailEmitter() override;

  // Makes the trail line, registers it and posts it on the scene list.
  void SetScale(float scale) override;
  FXEmitter* Clone() override { return new FXTrailEmitter(*this); }
  // Always 1.
  int Update(float dt) override;

  // The line while it is still registered as this emitter's; null once it
  // has gone (a line whose every point aged off deletes itself).
  GKTrailLine* Line();

  FXMaterial* m_material = nullptr;  // shared, the factory's
  float m_scaleFactor = 1.0f;
  float m_sizeInitial = 1.0f;
  float m_sizePeak = 1.0f;
  float m_sizeFinal = 1.0f;
  float m_peakTime = 1.0f;
  float m_finalTime = 1.0f;
  float m_delay = 0;
  float m_interval = 1.0f;    // 1 / "PPS"
  unsigned m_pointCount = 1;  // trunc("PPS" x "FinalTime")
  float m_accumulator = 0;

 private:
  FXTrailEmitter(const FXTrailEmitter& other);
  // Registers the line as this emitter's and posts it.
  void Keep(GKTrailLine* line);
  // Hands the line to the registry without an owner.
  void LetGo();
  GKTrailLine* m_line = nullptr;
};
