#include "gk/sound/gk3dsoundobject.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>

#include "gk/gamelog.h"
#include "gk/gkassert.h"
#include "gk/gkfreelist.h"
#include "gk/gkmalloc.h"
#include "gk/sound/soundsettings.h"
#include "gk/sound/soundupdate.h"
#include "gk/supervisor/supervisor.h"

namespace {

// The one slot of the object model's scene-node query, filled at start-up.
ObjectSceneNode g_object_scene_node = nullptr;

// Below this level (of 255) a sound is out of hearing.
constexpr float kHearingLevel = 10.0f;
constexpr float kMaxLevel = 255.0f;

// The nodes' blocks: a free list per thread, refilled from one allocation
// cut into 23 blocks and never given back; a block freed on another thread
// joins that thread's list. The pass-through build takes each block from
// the heap, so the memory checkers see it.
class SoundNodePool {
 public:
  static constexpr size_t kBlocksPerRefill = 23;

  static void* Allocate() {
    ++s_inUse;
    if constexpr (kGKPoolPassthrough) return gkmalloc(kBlockSize);
    if (!s_head) Refill();
    Free* block = s_head;
    s_head = block->next;
    return block;
  }
  static void Release(void* block) {
    if (!block) return;
    --s_inUse;
    if constexpr (kGKPoolPassthrough) {
      std::free(block);
    } else {
      s_head = ::new (block) Free{s_head};
    }
  }
  static int64_t InUseOnThisThread() { return s_inUse; }

 private:
  struct Free {
    Free* next;
  };
  static constexpr size_t kBlockSize =
      (sizeof(GK3DSoundObject) + alignof(GK3DSoundObject) - 1) / alignof(GK3DSoundObject) * alignof(GK3DSoundObject);
  static_assert(kBlockSize >= sizeof(Free) && alignof(GK3DSoundObject) <= alignof(std::max_align_t));

  static void Refill() {
    char* chunk = static_cast<char*>(gkmalloc(kBlocksPerRefill * kBlockSize));
    for (size_t i = kBlocksPerRefill; i-- > 0;) s_head = ::new (chunk + i * kBlockSize) Free{s_head};
  }

  static inline thread_local Free* s_head = nullptr;
  static inline thread_local int64_t s_inUse = 0;
};

struct Listener {
  Float3 position{0, 0, 0};
  Float3 velocity{0, 0, 0};
  Float3 right{1, 0, 0};
};

// The camera as the client shell copied it into the render core.
Listener CurrentListener() {
  Listener l;
  if (!g_supervisor) return l;
  l.position = g_supervisor->m_listenerPosition;
  l.velocity = g_supervisor->m_listenerVelocity;
  const Matrix3& m = g_supervisor->m_listenerOrientation;
  l.right = {m.m[0][0], m.m[0][1], m.m[0][2]};
  return l;
}

// Whether the station's menu mutes this sound now.
bool MutedInStation(GKSoundSource* source) {
  return g_station_menu_audio != 0 && source->GetParam(kSoundMutedInStation) == 1.0f;
}

}  // namespace

std::vector<GK3DSoundObject*>& Registered3DSounds() {
  static std::vector<GK3DSoundObject*> sounds;
  return sounds;
}

GK3DSoundObject::GK3DSoundObject(const char* soundName) : m_soundName(soundName ? soundName : "") {
  SetSound(CreateSound(soundName));
}

GK3DSoundObject::~GK3DSoundObject() {
  if (m_refcount != 0) {
    GKAssertReport("gk3dsoundobject", 57, "m_refcount==0");
    // The list must not keep a pointer to a deleted node.
    auto& sounds = Registered3DSounds();
    sounds.erase(std::remove(sounds.begin(), sounds.end(), this), sounds.end());
  }
}

void* GK3DSoundObject::operator new(size_t size) {
  if (size != sizeof(GK3DSoundObject)) return ::operator new(size);
  return SoundNodePool::Allocate();
}

void GK3DSoundObject::operator delete(void* block, size_t size) {
  if (size != sizeof(GK3DSoundObject))
    ::operator delete(block);
  else
    SoundNodePool::Release(block);
}

void GK3DSoundObject::SetSound(const SoundHandle& sound) {
  m_refcount = 1;
  m_sound = sound;
  m_doppler = 1;
  m_silenced = 1;
}

int32_t GK3DSoundObject::Release() {
  const int32_t left = --m_refcount;
  if (left == 0) delete this;
  return left;
}

bool GK3DSoundObject::IsPlaying() const {
  GKSoundSource* source = m_sound.Get();
  return source && source->GetParam(kSoundState) != 0.0f;
}

void GK3DSoundObject::SetParameter(int id, float value) {
  if (GKSoundSource* source = m_sound.Get()) source->SetParam(id, value);
}

float GK3DSoundObject::GetParameter(int id) const {
  GKSoundSource* source = m_sound.Get();
  return source ? source->GetParam(id) : 0.0f;
}

void GK3DSoundObject::Post(int /*list*/) {
  GKSoundSource* source = m_sound.Get();
  if (!source) return;
  Register3DSound(this);
  // A loop waits on its channel, silent, until the update hears it.
  if (source->GetParam(kSoundLoops) != 0.0f) SoundPause(m_sound);
  Update(0.0f);
}

void GK3DSoundObject::Unpost(int /*list*/) {
  if (!m_sound.Get()) return;
  // Unregistering may drop the last reference and delete the node: keep
  // the instance to stop it.
  const SoundHandle sound = m_sound;
  Unregister3DSound(this);
  if (sound->GetParam(kSoundState) != 0.0f) sound->SetParam(kSoundState, 0.0f);
}

void GK3DSoundObject::Update(float dt) {
  GKSoundSource* source = m_sound.Get();
  if (!source) return;
  for (GK3DObject* child = m_child; child; child = child->m_sibling) child->Update(dt);

  const float bias = source->GetParam(kSoundBiasDist);
  const Listener listener = CurrentListener();
  // The node's own position, not carried through its parents.
  const Float3 d = m_pos - listener.position;
  const float r2 = std::max(LengthSquared(d), 1.0f);
  const float level = std::min(10.0f * bias * bias / r2, kMaxLevel);
  const bool outOfHearing = !(level >= kHearingLevel) || MutedInStation(source);

  bool resume = false;
  if (!m_silenced) {
    if (outOfHearing) {
      m_silenced = 1;
      source->SetParam(kSoundVolume, 0.0f);
      if (source->GetParam(kSoundLoops) != 0.0f) {
        if (IsPlaying()) SoundPause(m_sound);
      } else {
        SoundStop(m_sound);
      }
      return;
    }
  } else {
    if (outOfHearing) return;
    m_silenced = 0;
    resume = true;
  }

  const Float3 toward = d * (1.0f / std::sqrt(r2));
  const float speedOfSound = g_sound_settings.speedOfSound.load(std::memory_order_relaxed);
  // Without a speed of sound there is no shift to compute.
  if (m_doppler && speedOfSound > 0.0f) {
    const float pitch = 1.0f - Dot(m_velocity - listener.velocity, toward) / speedOfSound;
    source->SetParam(kSoundPitch, std::max(pitch, 0.0f));
  }
  source->SetParam(kSoundVolume, level / kMaxLevel);
  source->SetParam(kSoundPan, Dot(toward, listener.right));
  if (resume) SoundPlay(m_sound);
}

void Register3DSound(GK3DSoundObject* node) {
  if (!node) return;
  Registered3DSounds().push_back(node);
  node->AddRef();
}

void Unregister3DSound(GK3DSoundObject* node) {
  auto& sounds = Registered3DSounds();
  auto found = std::find(sounds.begin(), sounds.end(), node);
  if (found == sounds.end()) return;
  sounds.erase(found);
  node->Release();
}

void Clear3DSounds() {
  std::vector<GK3DSoundObject*> sounds;
  sounds.swap(Registered3DSounds());
  for (GK3DSoundObject* node : sounds) node->Release();
}

void Update3DSounds(float dt) {
  auto& sounds = Registered3DSounds();
  // Bounded by the list as it was: an update does not lengthen it, and a
  // node that went is not visited again.
  for (size_t i = 0; i < sounds.size();) {
    GK3DSoundObject* node = sounds[i];
    if (node->IsPlaying()) {
      node->Move(dt);
      node->Update(dt);
      ++i;
    } else {
      sounds.erase(sounds.begin() + static_cast<std::ptrdiff_t>(i));
      node->Release();
    }
  }
}

void SetObjectSceneNode(ObjectSceneNode query) { g_object_scene_node = query; }

Float3 ObjectWorldPosition(Object* object) {
  if (!object) return {0, 0, 0};
  if (!g_object_scene_node) {
    LogPrintf(g_game_log, "An object's position is not known: no scene-node query was registered\n");
    return {0, 0, 0};
  }
  const GK3DObject* node = g_object_scene_node(object);
  if (!node) return {0, 0, 0};
  Float3 p = node->m_pos;
  for (const GK3DObject* a = node->m_parent; a; a = a->m_parent) {
    if (a->m_flags & GK3DObject::kScaled) p = {p.x * a->m_scale.x, p.y * a->m_scale.y, p.z * a->m_scale.z};
    p = a->m_orient.Rotate(p) + a->m_pos;
  }
  return p;
}

int64_t GK3DSoundObjectsInUseOnThisThread() { return SoundNodePool::InUseOnThisThread(); }
