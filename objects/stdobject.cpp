/*
 * Builds an object's mesh object, collision shape, mass and settings from its class's parameters,
 * and copies them into clones. The constructor and LoadParameters share ReadParameters, which sets
 * the scale and mesh first, because ReadCollisionShape needs both, and works out the centre of
 * mass last from the chosen shape. Shape kind 0 means no collision, 1 the loaded model, 2 a line
 * swept over the last step and 3 the sphere option. Simulate and Predict run the base step first
 * and then bring the mesh object and the line up to date.
 */
#include "objects/stdobject.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "gk/fx/meshfx.h"
#include "gk/gamelog.h"
#include "gk/scene/gafman.h"
#include "gk/scene/gkmeshobject.h"
#include "gk/startupglobals.h"
#include "objectengine/makeprimfromobb.h"
#include "objectengine/objectmanager.h"
#include "platform/cnumbers.h"

namespace {

constexpr uint32_t kMissingModelMessage = 94;
// The MeshAddType that still loads a collision model when "NoOG" is given, and whose shape kind
// ends as 0.
constexpr uint32_t kFogVolumeList = 5;

// Any text but "false" turns an option on.
bool IsOn(const ParameterMap& params, const char* key) {
  // Only the exact text "false" or a missing key means off, so "0" turns the option on.
  const char* text = params.GetString(key, nullptr);
  return text && std::strcmp(text, "false") != 0;
}

// "x", "x y" (z = 1) or "x y z"; (1, 1, 1) without a number.
Float3 ParseScale(const char* text) {
  Float3 s{1, 1, 1};
  if (!text) return s;
  float a = 0, b = 0, c = 0;
  // "2" gives (2, 2, 2) and "2 3" gives (2, 3, 1); text that starts with no number keeps (1, 1,
  // 1).
  switch (plat::CScan(text, "%f %f %f", &a, &b, &c)) {
    case 1:
      s = {a, a, a};
      break;
    case 2:
      s = {a, b, 1};
      break;
    case 3:
      s = {a, b, c};
      break;
    default:
      break;
  }
  return s;
}

float Largest(const Float3& v) { return std::max(v.x, std::max(v.y, v.z)); }

int32_t ExplosionClassOf(const char* name) {
  const ObjectDef* definition = g_object_manager ? g_object_manager->FindDefByName(name) : nullptr;
  return definition ? static_cast<int32_t>(definition->classId) : kNoExplosionClass;
}

}  // namespace

StdObject::StdObject(const ParameterMap& params) : StdSndObject(params) {
  ReadParameters(params);
  SetMass(baseMass);
}

// The exploded state is not copied, so a clone starts unexploded even if its source has gone off.
StdObject::StdObject(const StdObject& prototype)
    : StdSndObject(prototype),
      randSeed(prototype.randSeed),
      explosionClassId(prototype.explosionClassId),
      fixedAnimationStart(prototype.fixedAnimationStart),
      radarBlip(prototype.radarBlip),
      selectable(prototype.selectable),
      occludeRadar(prototype.occludeRadar),
      jumpPreventionRange(prototype.jumpPreventionRange),
      keepAfterExplosion(prototype.keepAfterExplosion),
      skinIndex(prototype.skinIndex),
      meshAddType(prototype.meshAddType),
      hasMaterialSuffix(prototype.hasMaterialSuffix) {
  centreOfMass = prototype.centreOfMass;
  localInverseInertia = prototype.localInverseInertia;
  radius = prototype.radius;
  radiusSquared = prototype.radiusSquared;
  modelScale = prototype.modelScale;
  shapeKind = prototype.shapeKind;
  // The line is stretched to each object's own motion, so a clone needs its own model. Other
  // collision models are shared by pointer.
  if (shapeKind == 2) {
    MakeLineShape();
  } else {
    model = prototype.model;
  }
  if (prototype.mesh) mesh = dynamic_cast<GKMeshObject*>(prototype.mesh->Clone());
}

StdObject::~StdObject() { TakeDownMesh(); }

Object* StdObject::Clone() { return new StdObject(*this); }

void StdObject::MakeLineShape() {
  // An existing line model is used again, so model stays valid across repeated calls.
  if (!lineModel) lineModel = std::make_unique<LineModel>();
  model = &lineModel->model;
  shapeKind = 2;
}

void StdObject::LoadParameters(const ParameterMap& params) {
  StdSndObject::LoadParameters(params);
  // ReadParameters overwrites the mesh pointer without deleting the old object, so it has to be
  // taken down first.
  TakeDownMesh();
  ReadParameters(params);
  SetMass(baseMass);
  // Outside the world nothing is posted yet; AddedToWorld will place the new mesh object.
  if (!valid) return;
  PlaceMesh();
  // The radius may have changed: the object's cells in the octree with it.
  if (inOctree && g_object_engine) g_object_engine->m_Octree.UpdateObject(&octreeNode);
}

void StdObject::ReadParameters(const ParameterMap& params) {
  explosionClassId = ExplosionClassOf(params.GetString("Explosion", "StdExplosion"));
  radarBlip = params.GetInt("RadarBlip", -1);
  const char* unselectable = params.GetString("UnSelectable", nullptr);
  selectable = unselectable && std::strcmp(unselectable, "true") == 0 ? 0 : 1;
  occludeRadar = params.GetInt("OccludeRadar", 3);
  jumpPreventionRange = params.GetFloat("JumpPreventionRange", 3000.0f);
  meshAddType = params.GetUInt("MeshAddType", 0);

  const char* meshName = params.GetString("MeshName", nullptr);
  const char* meshFile = params.GetString("MeshFile", nullptr);
  const char* suffix = params.GetString("ReplacementMaterialSuffix", nullptr);
  const char* scaleText = params.GetString("Scale", nullptr);
  hasMaterialSuffix = suffix ? 1 : 0;
  // Set before the collision shape is read, which multiplies its radius by it.
  scale = ParseScale(scaleText);
  if (meshName && meshFile) {
    mesh = LoadMeshObject(meshName, meshFile, static_cast<uint32_t>(params.GetInt("UseLOD", 0)));
    if (mesh) {
      if (suffix) mesh->ReinstanceMeshes(suffix);
      if (scaleText) {
        mesh->m_scale = scale;
        // The flag is set only when the class gives a "Scale", so other meshes stay marked as
        // unscaled.
        mesh->m_flags |= GK3DObject::kScaled;
      }
      AttachMeshEffects(mesh);
      mesh->m_pos = position;
      mesh->m_orient = orientation;
      Float4 colour{1, 1, 1, 1};
      ParseVec4(colour, params.GetString("SecondaryColor", nullptr));
      mesh->m_secondarycolor[0] = colour.x;
      mesh->m_secondarycolor[1] = colour.y;
      mesh->m_secondarycolor[2] = colour.z;
      mesh->m_secondarycolor[3] = colour.w;
    }
  }

  ReadCollisionShape(params, meshName);

  // The flag is the reverse of the parameter: "Rigid" 1 gives dynamic 0.
  dynamic = params.GetInt("Rigid", 0) == 0 ? 1 : 0;
  randSeed = params.GetUInt("RandSeed", 0);
  baseMass = params.GetFloat("Mass", 0.0f);
  // The model's own centre is used only for kinds 1 and 2 with a positive volume; spheres and
  // objects without a shape take "CoM".
  if ((shapeKind == 1 || shapeKind == 2) && model && model->volume > 0) {
    centreOfMass = model->centre;
  } else {
    Float3 given;
    ParseVec3(given, params.GetString("CoM", nullptr));
    centreOfMass = given;
  }
  // Both sources are in unscaled model units: (0, 0, 2) under a scale of "1 1 3" becomes (0, 0,
  // 6).
  centreOfMass = {centreOfMass.x * scale.x, centreOfMass.y * scale.y, centreOfMass.z * scale.z};
}

void StdObject::ReadCollisionShape(const ParameterMap& params, const char* meshName) {
  if (IsOn(params, "UseOBBLine")) {
    MakeLineShape();
    // A starting value; UpdateLineShape replaces it once there is a previous position.
    radius = kLineShapeRadius;
    radiusSquared = kLineShapeRadius * kLineShapeRadius;
    return;
  }
  // The line model goes only once nothing points into it.
  shapeKind = 0;
  model = nullptr;
  lineModel.reset();
  const bool noModel = params.GetString("NoOG", nullptr) != nullptr;
  // Leaves the object without a collision shape; radius and modelScale keep the values they had.
  if (!meshName || (noModel && meshAddType != kFogVolumeList)) return;
  OBBModel* found = LoadOBBModel(meshName);
  if (!found) {
    LogMessage(g_game_log, kMissingModelMessage, LogName(meshName).c_str());
    return;
  }
  // Draws the collision model in place of the normal mesh, which is deleted because this object
  // owns it.
  if (g_show_collision_models) {
    if (GKMeshObject* shown = NewMeshObject(MakePrimFromOBB(found), nullptr, nullptr)) {
      shown->m_scale = scale;
      shown->m_flags |= GK3DObject::kScaled;
      shown->m_pos = position;
      shown->m_orient = orientation;
      delete mesh;
      mesh = shown;
    }
  }
  model = found;
  modelScale = scale;
  // The largest axis keeps the scaled model inside the sphere: scale (1, 2, 4) and a model radius
  // of 10 give 40.
  radius = Largest(scale) * found->radius;
  radiusSquared = radius * radius;
  shapeKind = IsOn(params, "UseOBBSphere") ? 3 : 1;
  if (mesh && shapeKind == 1) mesh->m_volumeshape = found;
  if (meshAddType == kFogVolumeList && mesh) {
    // A fog volume: the render core tests the mesh's shape; nothing collides.
    modelScale = mesh->m_scale;
    radius = Largest(mesh->m_scale) * found->radius;
    radiusSquared = radius * radius;
    shapeKind = 0;
  }
}

void StdObject::AddedToWorld() {
  StdSndObject::AddedToWorld();
  PlaceMesh();
}

// The mesh object is detached or unposted but not deleted, so the object can be placed again when
// it next enters the world.
void StdObject::RemovedFromWorld() {
  if (mesh) {
    if (mesh->m_parent) {
      mesh->m_parent->RemoveChild(mesh);
    } else if (mesh->m_post != -1) {
      mesh->Unpost(mesh->m_post);
    }
  }
  StdSndObject::RemovedFromWorld();
}

void StdObject::Simulate() {
  StdSndObject::Simulate();
  SyncMesh();
  if (shapeKind == 2) UpdateLineShape();
}

void StdObject::Predict() {
  StdSndObject::Predict();
  SyncMesh();
  if (shapeKind == 2) UpdateLineShape();
}

void StdObject::UpdateLineShape() {
  // The line needs two positions, so it keeps its shape until a previous state exists.
  if (shapeKind != 2 || !previousValid || !lineModel) return;
  const float d = std::sqrt(LengthSquared(position - previousPosition));
  lineModel->Stretch(d);
  // The radius is the whole length, enough to reach the far end from either one: a step from (0,
  // 0, 0) to (3, 0, 4) gives 5.
  radius = d;
  radiusSquared = d * d;
}
