#pragma once
// A positioned sound: a scene node that carries one sound instance. Posting
// registers it on the scene's sound list, which keeps it (one reference)
// until its sound ends or it is unposted; the creator holds the first
// reference and may drop it at once after posting a one-shot sound. Once a
// frame the list is walked: each sound's volume follows its distance to the
// listener, its pan the listener's right axis and its pitch the Doppler
// shift; sounds out of hearing are silenced (looping ones paused, others
// stopped). Game thread only; the parameter changes reach the audio thread
// without the sound lock.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "gk/gkvector.h"
#include "gk/scene/gk3dobject.h"
#include "gk/sound/soundhandle.h"

class Object;

class GK3DSoundObject : public GK3DObject {
 public:
  // Instance parameters, as the sound sources number them.
  static constexpr int kVolume = kSoundVolume;
  static constexpr int kFrequency = kSoundRate;
  static constexpr int kPlayState = kSoundState;  // 0 stops
  static constexpr int kFadeOut = kSoundFadeOut;

  // A node for a new instance of the named sound; an unknown name (or no
  // running sound system) gives a node without a source, which plays
  // nothing and never stays on the sound list.
  explicit GK3DSoundObject(const char* soundName);
  GK3DSoundObject(const GK3DSoundObject&) = delete;
  GK3DSoundObject& operator=(const GK3DSoundObject&) = delete;

  // Blocks from the calling thread's pool, refilled 23 at a time.
  static void* operator new(size_t size);
  static void operator delete(void* block, size_t size);

  GKObject* Clone() override { return nullptr; }
  // Volume, pan and pitch from the listener, and the hearing test.
  void Update(float dt) override;
  // Registers the node (a looping sound waits paused on its channel) and
  // updates it once; the list number is not used.
  void Post(int list) override;
  // Unregisters the node and stops its sound.
  void Unpost(int list) override;

  // The instance the node carries: count 1, Doppler on, silenced until the
  // first update hears it.
  void SetSound(const SoundHandle& sound);
  // Drops a reference and answers the new count; the node is deleted at 0.
  int32_t Release();
  void AddRef() { ++m_refcount; }
  // A sound whose state is not 0.
  bool IsPlaying() const;
  bool HasSource() const { return m_sound.Get() != nullptr; }

  // The instance's parameters (0 without a source).
  void SetParameter(int id, float value);
  float GetParameter(int id) const;

  int32_t m_refcount = 1;
  SoundHandle m_sound;
  uint8_t m_doppler = 1;
  uint8_t m_silenced = 1;
  // The name the node was made for, for the lists' readers.
  std::string m_soundName;

 private:
  // Deleted through Release; a node deleted with references left reports
  // it and leaves the sound list first.
  ~GK3DSoundObject() override;
};

// Nodes made on the calling thread less nodes deleted on it.
int64_t GK3DSoundObjectsInUseOnThisThread();

// The scene's sound list; each entry holds one reference.
std::vector<GK3DSoundObject*>& Registered3DSounds();
// Appends the node with a reference of the list's.
void Register3DSound(GK3DSoundObject* node);
// Removes the node's first entry and drops the list's reference; a node not
// on the list is ignored.
void Unregister3DSound(GK3DSoundObject* node);
// Empties the sound list, dropping its references.
void Clear3DSounds();
// Once a frame after the camera is placed: moves and updates each node whose
// sound plays, and drops the others from the list.
void Update3DSounds(float dt);

// Objects of the world belong to the object model, above the sound system:
// the layer that knows how an object gives its scene node registers that
// here at start-up (null for an object without one). One registration slot.
using ObjectSceneNode = GK3DObject* (*)(Object* object);
void SetObjectSceneNode(ObjectSceneNode query);

// Where an object of the world is: its scene node's position carried
// through each ancestor (scaled when the ancestor is, rotated, offset);
// (0, 0, 0) for an object without a node, and (with a logged error) while
// no scene-node query is registered.
Float3 ObjectWorldPosition(Object* object);
