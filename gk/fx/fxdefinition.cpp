/*
 * Turns type names into ids and adds, finds and moves the rows, parameters and definitions of the
 * effects database. Rows and definitions are held through unique_ptr, so pointers returned here
 * stay valid while the owning vectors grow.
 */
#include "gk/fx/fxdefinition.h"

#include <cstring>

namespace {

struct TypeName {
  const char* name;
  int32_t id;
};

constexpr TypeName kTypeNames[] = {
    {"FXMat", kFXMat},
    {"FXPGroupSprite", kFXPGroupSprite},
    {"FXPGroupSphere", kFXPGroupSphere},
    {"FXPGroupTexturedLine", kFXPGroupTexturedLine},
    {"FXPGroupMeshObject", kFXPGroupMeshObject},
    {"FXPGroupEmitter", kFXPGroupEmitter},
    {"FXPGroupCylinder", kFXPGroupCylinder},
    {"FXPGroupPlane", kFXPGroupPlane},
    {"FXEmitterExplosion", kFXEmitterExplosion},
    {"FXEmitterMultiEvent", kFXEmitterMultiEvent},
    {"FXEmitterPlanar", kFXEmitterPlanar},
    {"FXEmitterEvent", kFXEmitterEvent},
    {"FXEmitterTrail", kFXEmitterTrail},
    {"FXContinuousTrail", kFXContinuousTrail},
    {"FXContinuousFlare", kFXContinuousFlare},
    {"FXContinuousTexLine", kFXContinuousTexLine},
};

}  // namespace

int32_t FXTypeFromName(const char* name) {
  if (!name) return kFXTypeUnknown;
  for (const TypeName& t : kTypeNames)
    if (std::strcmp(t.name, name) == 0) return t.id;
  return kFXTypeUnknown;
}

bool IsFXParticleGroupType(int32_t type) { return type >= kFXPGroupSprite && type <= kFXPGroupPlane; }

// Both range tests rely on the numbering: 1, 9 and 15 to 19 belong to neither kind, and neither
// does the unknown id, -1.
bool IsFXEmitterType(int32_t type) {
  return (type >= kFXEmitterExplosion && type <= kFXEmitterTrail) ||
         (type >= kFXContinuousTrail && type <= kFXContinuousTexLine);
}

void FXInfoList::AppendRow(std::vector<std::string> words) {
  AddEmptyRow()->m_words = std::move(words);
}

FXStringList* FXInfoList::AddEmptyRow() {
  m_rows.push_back(std::make_unique<FXStringList>());
  return m_rows.back().get();
}

// A negative index appends too, and each miss adds another row: with 3 rows, GetRow(7) returns a
// new row 3.
FXStringList* FXInfoList::GetRow(int i) {
  if (i >= 0 && i < Count()) return m_rows[static_cast<size_t>(i)].get();
  return AddEmptyRow();
}

const char* FXDefinition::Get(const char* key) const {
  if (!key) return nullptr;
  auto found = m_parameters.find(key);
  return found != m_parameters.end() ? found->second.c_str() : nullptr;
}

// Replacing a value can invalidate the pointer an earlier Get returned for that key.
void FXDefinition::SetParameter(const char* key, const char* value) {
  if (!key || !value) return;
  m_parameters[key] = value;
}

FXDefinition* FXEffectInfo::Append(std::unique_ptr<FXDefinition> definition) {
  m_definitions.push_back(std::move(definition));
  return m_definitions.back().get();
}

// The unnamed definitions are renumbered: in the order named, unnamed, named, unnamed, those at 1
// and 3 move to 0 and 1, which become their emitter indices.
std::vector<std::unique_ptr<FXDefinition>> FXEffectInfo::TakeNamed() {
  std::vector<std::unique_ptr<FXDefinition>> named;
  std::vector<std::unique_ptr<FXDefinition>> unnamed;
  for (std::unique_ptr<FXDefinition>& d : m_definitions) (d->Name() ? named : unnamed).push_back(std::move(d));
  m_definitions = std::move(unnamed);
  return named;
}
