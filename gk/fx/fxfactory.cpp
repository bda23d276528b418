/*
 * Turns definitions into prototypes through creator functions looked up by type id, and keeps them
 * in maps by name. The Create methods build an object and pass it to a Keep method, which takes
 * ownership and gives back a plain pointer. CloneEmitter and CloneEffectEmitter build a prototype
 * on first use and return copies that belong to the caller, while groups are shared by everyone
 * who finds them. Prototypes live until FreeAll, even after another has taken their name.
 */
#include "gk/fx/fxfactory.h"

#include <utility>

#include "gk/fx/fxshared.h"

namespace {

// The scene post list the prototype groups draw from.
constexpr int kScenePostList = 0;

// Keeps the object under its name (or, without one, aside); an object it
// replaces is kept aside.
template <class T>
T* Keep(std::map<std::string, std::unique_ptr<T>>& table, std::vector<std::unique_ptr<T>>& aside,
        std::unique_ptr<T> object, const char* name) {
  // Read now, because the unique_ptr is empty once it has been moved into the table or the aside
  // list.
  T* kept = object.get();
  if (!name) {
    aside.push_back(std::move(object));
    return kept;
  }
  std::unique_ptr<T>& slot = table[name];
  // The old object must move out before the slot is assigned, or the assignment would delete it
  // while others hold it. Registering "smoke" twice leaves the second in the table and the first
  // in aside, both alive.
  if (slot) aside.push_back(std::move(slot));
  slot = std::move(object);
  return kept;
}

}  // namespace

FXFactory::FXFactory() { RegisterEffectKinds(*this); }

// Left to themselves, the members would be destroyed in reverse order of declaration, materials
// before the groups that hold them. FreeAll sets the order instead.
FXFactory::~FXFactory() { FreeAll(); }

// Registering a type again replaces its creator, for later builds only; groups already made stay
// as they are. Removing a kind that was not registered also returns true.
bool FXFactory::RegisterParticleGroupKind(int32_t type, FXParticleGroupCreator create) {
  if (!IsFXParticleGroupType(type)) return false;
  if (create)
    m_groupKinds[type] = create;
  else
    m_groupKinds.erase(type);
  return true;
}

bool FXFactory::RegisterEmitterKind(int32_t type, FXEmitterCreator create) {
  if (!IsFXEmitterType(type)) return false;
  if (create)
    m_emitterKinds[type] = create;
  else
    m_emitterKinds.erase(type);
  return true;
}

FXParticleGroup* FXFactory::FindParticleGroup(const char* name) const { return FindEntry(m_groups, name); }
FXEmitter* FXFactory::FindEmitter(const char* name) const { return FindEntry(m_emitters, name); }
FXMaterial* FXFactory::FindMaterial(const char* name) const { return FindEntry(m_materials, name); }

FXParticleGroup* FXFactory::KeepGroup(std::unique_ptr<FXParticleGroup> group, const char* name) {
  // Set before the group can receive particles, so that what they carry is counted on the
  // factory's budget from the first one. The group gets the address of a member, so the factory
  // must stay where it is.
  group->ShareBuilds(&m_carriedBuilds);
  return Keep(m_groups, m_oldGroups, std::move(group), name);
}

FXEmitter* FXFactory::KeepEmitter(std::unique_ptr<FXEmitter> emitter, const char* name) {
  return Keep(m_emitters, m_oldEmitters, std::move(emitter), name);
}

FXMaterial* FXFactory::KeepMaterial(std::unique_ptr<FXMaterial> material, const char* name) {
  return Keep(m_materials, m_oldMaterials, std::move(material), name);
}

FXParticleGroup* FXFactory::CreateParticleGroup(const FXDefinition* definition, const char* name) {
  if (!definition) return nullptr;
  auto kind = m_groupKinds.find(definition->Type());
  if (kind == m_groupKinds.end()) return nullptr;
  std::unique_ptr<FXParticleGroup> made(kind->second(*definition));
  if (!made) return nullptr;
  // Kept before it is prepared and posted, so the group already has an owner, and can be found if
  // it has a name, while those calls run.
  FXParticleGroup* group = KeepGroup(std::move(made), name);
  group->Prepare();
  group->Post(kScenePostList);
  return group;
}

std::unique_ptr<FXEmitter> FXFactory::BuildEmitter(const FXDefinition* definition) const {
  if (!definition) return nullptr;
  auto kind = m_emitterKinds.find(definition->Type());
  if (kind == m_emitterKinds.end()) return nullptr;
  return std::unique_ptr<FXEmitter>(kind->second(*definition));
}

FXEmitter* FXFactory::CreateEmitter(const FXDefinition* definition, const char* name) {
  std::unique_ptr<FXEmitter> made = BuildEmitter(definition);
  return made ? KeepEmitter(std::move(made), name) : nullptr;
}

FXMaterial* FXFactory::CreateMaterial(const FXDefinition* definition, const char* name) {
  if (!definition || definition->Type() != kFXMat) return nullptr;
  return KeepMaterial(std::make_unique<FXMaterial>(definition), name);
}

FXEmitter* FXFactory::CloneEmitter(const FXDefinition* definition) {
  if (!definition || !definition->Name()) return nullptr;
  // The name decides, not the definition passed in: a prototype already registered under it is
  // copied even if the definition has changed since. CreateEmitter or CreateAll must replace the
  // prototype for new values to show.
  FXEmitter* prototype = FindEmitter(definition->Name());
  if (!prototype) prototype = CreateEmitter(definition, definition->Name());
  return prototype ? prototype->Clone() : nullptr;
}

FXMaterial* FXFactory::GetMaterial(const FXDefinition* definition) {
  if (!definition || !definition->Name()) return nullptr;
  if (FXMaterial* found = FindMaterial(definition->Name())) return found->Clone();
  return CreateMaterial(definition, definition->Name());
}

FXEmitter* FXFactory::CloneEffectEmitter(const FXEffectInfo* effect, int index) {
  const FXDefinition* definition = effect ? effect->Definition(index) : nullptr;
  // Parts of other types give null here, which FXEvent relies on to go on and read a settings
  // definition.
  if (!definition || !IsFXEmitterType(definition->Type())) return nullptr;
  if (definition->Name()) return CloneEmitter(definition);
  // The third part of "boom", when unnamed, is kept under {"boom", 2}.
  std::pair<std::string, int> key{effect->Name(), index};
  auto found = m_effectEmitters.find(key);
  if (found == m_effectEmitters.end()) {
    // BuildEmitter is used because CreateEmitter without a name would put the prototype in the
    // aside list, where no lookup finds it. A failed build stores nothing, so the next call tries
    // again.
    std::unique_ptr<FXEmitter> made = BuildEmitter(definition);
    if (!made) return nullptr;
    found = m_effectEmitters.emplace(std::move(key), std::move(made)).first;
  }
  return found->second->Clone();
}

FXEmitter* FXFactory::FindEffectEmitter(const char* effect, int index) const {
  if (!effect) return nullptr;
  const auto found = m_effectEmitters.find({effect, index});
  return found != m_effectEmitters.end() ? found->second.get() : nullptr;
}

// A second call moves the former prototypes to the aside lists, so pointers to them stay valid but
// their memory is held until FreeAll. Prototypes of unnamed effect parts are not rebuilt.
void FXFactory::CreateAll() {
  if (!g_fxinfo) return;
  for (const auto& [name, definition] : g_fxinfo->Definitions()) {
    // Each builds only what the type calls for.
    CreateParticleGroup(definition.get(), name.c_str());
    CreateEmitter(definition.get(), name.c_str());
    CreateMaterial(definition.get(), name.c_str());
  }
}

void FXFactory::ClearAllParticles() {
  for (auto& [name, group] : m_groups) group->ClearParticles();
  // Emitters may still hold and feed groups that were replaced or made without a name, so these
  // are emptied too.
  for (std::unique_ptr<FXParticleGroup>& group : m_oldGroups) group->ClearParticles();
}

// The objects themselves stay in place, so groups that hold a material keep a valid pointer across
// the reload.
void FXFactory::ReloadMaterials() {
  for (auto& [name, material] : m_materials) {
    material->Release();
    const FXDefinition* definition = g_fxinfo ? g_fxinfo->FindDefinition(name.c_str()) : nullptr;
    if (definition) material->LoadTechniques(definition);
  }
}

// Pointers to prototypes, groups and materials are invalid after this. Emitter copies belong to
// their callers and may still point to groups, so they must not be run afterwards. The registered
// kinds stay, and the factory can build again.
void FXFactory::FreeAll() {
  // Emitters hold groups, groups hold materials.
  m_emitters.clear();
  m_effectEmitters.clear();
  m_oldEmitters.clear();
  m_groups.clear();
  m_oldGroups.clear();
  m_materials.clear();
  m_oldMaterials.clear();
}
