#pragma once
// The effect prototype factory: turns typed definitions of the database into
// live prototypes under exact names (particle groups, emitters, effect
// materials) and hands out emitter copies and shared materials. The kinds of
// groups and emitters are registered with it by type id. It owns everything
// it made: an object whose name is registered again stays alive (others may
// hold it) until FreeAll.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "gk/fx/fxemitter.h"
#include "gk/fx/fxinfo.h"
#include "gk/fx/fxmaterial.h"
#include "gk/fx/fxparticlegroup.h"

class FXFactory;

// Builds one object of a kind from its definition.
using FXParticleGroupCreator = FXParticleGroup* (*)(const FXDefinition& definition);
using FXEmitterCreator = FXEmitter* (*)(const FXDefinition& definition);

// Registers the group and emitter kinds the program has with a new factory.
void RegisterEffectKinds(FXFactory& factory);

class FXFactory {
 public:
  // An empty factory that knows the program's kinds.
  FXFactory();
  FXFactory(const FXFactory&) = delete;
  FXFactory& operator=(const FXFactory&) = delete;
  ~FXFactory();

  // The kind built for a type id; false (nothing registered) for an id that
  // is not a particle group type (2 to 8), or not an emitter type (10 to 14,
  // 20 to 22). A null creator removes the kind.
  bool RegisterParticleGroupKind(int32_t type, FXParticleGroupCreator create);
  bool RegisterEmitterKind(int32_t type, FXEmitterCreator create);

  // The object registered under that exact name, or null.
  FXParticleGroup* FindParticleGroup(const char* name) const;
  FXEmitter* FindEmitter(const char* name) const;
  FXMaterial* FindMaterial(const char* name) const;

  // A new group of the definition's kind, registered under the name when
  // one is given, prepared and posted on the scene list. Null for a null
  // definition or one of no registered group kind.
  FXParticleGroup* CreateParticleGroup(const FXDefinition* definition, const char* name);
  // A new emitter of the definition's kind, registered under the name when
  // one is given; null as above.
  FXEmitter* CreateEmitter(const FXDefinition* definition, const char* name);
  // A new effect material of a type-1 definition, registered under the
  // name when one is given; null for any other.
  FXMaterial* CreateMaterial(const FXDefinition* definition, const char* name);

  // A copy of the prototype emitter of a named definition (made and
  // registered on first use); the caller owns it. Null for a null or
  // unnamed definition, or one that builds no emitter.
  FXEmitter* CloneEmitter(const FXDefinition* definition);
  // The shared material of a named definition, made and registered on first
  // use; nobody but the factory frees it.
  FXMaterial* GetMaterial(const FXDefinition* definition);
  // A copy of the emitter of part index of an effect: a named part uses its
  // own prototype, an unnamed one the prototype kept for the effect's name
  // and the index (made on first use). The caller owns it; null for a part
  // that is no emitter.
  FXEmitter* CloneEffectEmitter(const FXEffectInfo* effect, int index);
  // The prototype of an effect's unnamed emitter, or null before its first
  // use. These are kept apart from the named prototypes, so that no name
  // of a definition ("boom0") can stand for one, nor two effects ("a1" and
  // "a" with index 10) share one.
  FXEmitter* FindEffectEmitter(const char* effect, int index) const;

  // Builds the prototypes of every named definition of the database, in name
  // order, replacing those registered under the same names.
  void CreateAll();
  // Empties every prototype group; the groups stay registered.
  void ClearAllParticles();
  // Rebuilds every registered material in place from the definition of its
  // name (after the graphics device was made again). A material whose
  // definition is gone stays released.
  void ReloadMaterials();
  // Deletes every object the factory made.
  void FreeAll();

  size_t ParticleGroupCount() const { return m_groups.size(); }
  // The named emitter prototypes and those of effects' unnamed emitters.
  size_t EmitterCount() const { return m_emitters.size() + m_effectEmitters.size(); }
  size_t MaterialCount() const { return m_materials.size(); }

 private:
  FXParticleGroup* KeepGroup(std::unique_ptr<FXParticleGroup> group, const char* name);
  // A new emitter of the definition's kind, kept nowhere yet; null as for
  // CreateEmitter.
  std::unique_ptr<FXEmitter> BuildEmitter(const FXDefinition* definition) const;
  FXEmitter* KeepEmitter(std::unique_ptr<FXEmitter> emitter, const char* name);
  FXMaterial* KeepMaterial(std::unique_ptr<FXMaterial> material, const char* name);

  std::map<int32_t, FXParticleGroupCreator> m_groupKinds;
  // What the particles of all its groups carry (emitters, meshes' effects)
  // is built from one budget: a group per definition, each with a budget
  // of its own, would let a file of many small group definitions make that
  // budget as many times over. Declared before the groups, which give
  // back to it as they go.
  FXBuildShare m_carriedBuilds{kFXMaxCarriedEmitters};
  std::map<int32_t, FXEmitterCreator> m_emitterKinds;
  std::map<std::string, std::unique_ptr<FXParticleGroup>> m_groups;
  std::map<std::string, std::unique_ptr<FXEmitter>> m_emitters;
  std::map<std::pair<std::string, int>, std::unique_ptr<FXEmitter>> m_effectEmitters;
  std::map<std::string, std::unique_ptr<FXMaterial>> m_materials;
  // Objects no name reaches any more (replaced, or made without a name):
  // still owned, since others may hold them.
  std::vector<std::unique_ptr<FXParticleGroup>> m_oldGroups;
  std::vector<std::unique_ptr<FXEmitter>> m_oldEmitters;
  std::vector<std::unique_ptr<FXMaterial>> m_oldMaterials;
};

// The one factory while the global engine objects live; null otherwise.
inline FXFactory* g_fxfactory = nullptr;
