#pragma once
// A positioned sound: a scene node that carries one sound instance. Posting
// registers it on the scene's sound list, which keeps it (one reference)
// until it ends or is unposted; the creator holds the first reference and
// may drop it at once after posting a one-shot sound.
//
// Stand-in until the sound system is built: there is no sound table and no
// mixer. Every name makes a node; posting marks it playing (channel
// parameter 4 = 1), parameters set on it are kept for tests to read, and the
// sound list is a plain list that only Unpost and Clear3DSounds shorten.
// The sound-system work replaces this header in place.
#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "gk/gkassert.h"
#include "gk/scene/gk3dobject.h"

class GK3DSoundObject;

// The scene's sound list; each entry holds one reference.
inline std::vector<GK3DSoundObject*>& Registered3DSounds() {
  static std::vector<GK3DSoundObject*> sounds;
  return sounds;
}

class GK3DSoundObject : public GK3DObject {
 public:
  // Channel parameters.
  static constexpr int kFrequency = 2;
  static constexpr int kPlayState = 4;  // 0 stops
  static constexpr int kFadeOut = 6;

  explicit GK3DSoundObject(const char* soundName) : m_soundName(soundName ? soundName : "") {}
  GK3DSoundObject(const GK3DSoundObject&) = delete;
  GK3DSoundObject& operator=(const GK3DSoundObject&) = delete;

  GKObject* Clone() override { return nullptr; }
  // Registers the node and starts its sound; the list number is not used.
  void Post(int list) override;
  // Stops the sound when it plays and unregisters the node.
  void Unpost(int list) override;

  // Drops a reference and answers the new count; the node is deleted at 0.
  int32_t Release() {
    const int32_t left = --m_refcount;
    if (left == 0) delete this;
    return left;
  }
  void AddRef() { ++m_refcount; }

  void SetParameter(int id, float value) { m_parameters[id] = value; }
  float GetParameter(int id) const {
    auto found = m_parameters.find(id);
    return found == m_parameters.end() ? 0.0f : found->second;
  }
  bool IsPlaying() const { return GetParameter(kPlayState) != 0; }

  std::string m_soundName;
  int32_t m_refcount = 1;  // the creator's reference
  std::map<int, float> m_parameters;

 private:
  ~GK3DSoundObject() override {
    if (m_refcount != 0) GKAssertReport("gk3dsoundobject", 57, "m_refcount==0");
  }
};

// Appends the node to the sound list with a reference of the list's.
inline void Register3DSound(GK3DSoundObject* node) {
  if (!node) return;
  node->AddRef();
  Registered3DSounds().push_back(node);
}
// Removes the node's first entry and drops the list's reference; a node not
// on the list is ignored.
inline void Unregister3DSound(GK3DSoundObject* node) {
  auto& sounds = Registered3DSounds();
  auto found = std::find(sounds.begin(), sounds.end(), node);
  if (found == sounds.end()) return;
  sounds.erase(found);
  node->Release();
}
// Empties the sound list, dropping its references.
inline void Clear3DSounds() {
  std::vector<GK3DSoundObject*> sounds;
  sounds.swap(Registered3DSounds());
  for (GK3DSoundObject* node : sounds) node->Release();
}

inline void GK3DSoundObject::Post(int /*list*/) {
  Register3DSound(this);
  SetParameter(kPlayState, 1);
}

inline void GK3DSoundObject::Unpost(int /*list*/) {
  if (IsPlaying()) SetParameter(kPlayState, 0);
  Unregister3DSound(this);
}
