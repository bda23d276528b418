#pragma once
// Stand-in for the effect prototype factory: there are no particle groups or
// emitters yet, and its effect materials are bare: a name and a
// SuperMaterial whose flags come from the definition's "Flags" value. The
// effects subsystem replaces this header.
#include <cstdlib>
#include <map>
#include <memory>
#include <string>

#include "gk/fx/fxinfo.h"
#include "gk/fx/fxmaterial.h"
#include "gk/gkmalloc.h"
#include "gk/standins.h"

class FXFactory {
 public:
  FXFactory() { NoteStandInCall("FXFactory::FXFactory"); }
  FXFactory(const FXFactory&) = delete;
  FXFactory& operator=(const FXFactory&) = delete;
  // Every prototype group, emitter and effect material goes with it.
  ~FXFactory() { NoteStandInCall("FXFactory::~FXFactory"); }

  // Removes every live particle of every prototype particle group.
  static void ClearAllParticles() { NoteStandInCall("FXFactory::ClearAllParticles"); }
  // Releases and re-reads every effect material after the graphics device
  // was recreated. There are none yet.
  static void ReloadMaterials() { NoteStandInCall("FXFactory::ReloadMaterials"); }
  // Creates the prototype of every effect definition of the database. There
  // are no effect definitions yet.
  void CreateAll() { NoteStandInCall("FXFactory::CreateAll"); }

  // The effect material already made under that exact name, or null.
  FXMaterial* FindMaterial(const char* name) const {
    if (!name) return nullptr;
    auto found = m_materials.find(name);
    return found != m_materials.end() ? found->second.get() : nullptr;
  }
  // Makes and keeps the effect material of an "FXMat" definition of that
  // name; null when there is no such definition. An existing one is returned.
  FXMaterial* CreateMaterial(const char* name) {
    if (FXMaterial* existing = FindMaterial(name)) return existing;
    const FXDefinition* d = g_fxinfo && name ? g_fxinfo->FindDefinition(name) : nullptr;
    if (!d || d->kind != "FXMat") return nullptr;
    auto* mat = new SuperMaterial;
    mat->name = gkstrdup(name);
    if (const char* flags = d->Get("Flags")) mat->flags = static_cast<uint32_t>(std::strtoul(flags, nullptr, 0));
    auto& slot = m_materials[name];
    slot = std::make_unique<FXMaterial>(name, mat);
    return slot.get();
  }
  // FindMaterial, else CreateMaterial.
  FXMaterial* GetMaterial(const char* name) {
    FXMaterial* found = FindMaterial(name);
    return found ? found : CreateMaterial(name);
  }
  // Keeps an effect material made elsewhere under its name (tests).
  FXMaterial* AddMaterial(std::unique_ptr<FXMaterial> material) {
    auto& slot = m_materials[material->GetName()];
    slot = std::move(material);
    return slot.get();
  }

 private:
  std::map<std::string, std::unique_ptr<FXMaterial>> m_materials;
};

// The one factory while the global engine objects live; null otherwise.
inline FXFactory* g_fxfactory = nullptr;
