// The standard object's mesh object: placing it when the object enters the
// world, keeping it in step with the object, and taking it down.
#include "gk/scene/gkmeshobject.h"
#include "objects/stdobject.h"
#include "platform/crt.h"

namespace {

// The seconds by which a mesh's animation runs ahead: up to 5.
constexpr float kAnimationSpread = 5.0f;

}  // namespace

void StdObject::PlaceMesh() {
  if (mesh) {
    if (parent) {
      mesh->m_pos = localOffset;
      mesh->m_orient = localOrientation;
    } else {
      mesh->m_pos = previousPosition;
      mesh->m_orient = previousOrientation;
    }
    mesh->SetVelocity({});
    mesh->SetAngularVelocity({});

    float offset = 0;
    if (!fixedAnimationStart) {
      // Objects of one seed start their animations together; the seed
      // defaults to one of the object's own.
      plat::CrtSrand(randSeed ? randSeed : uint32_t{Owner()} * 256 + Serial());
      plat::CrtRand();
      plat::CrtRand();
      const int r = plat::CrtRand();
      offset = static_cast<float>(r) * kAnimationSpread / static_cast<float>(plat::kCrtRandMax);
      mesh->Move(offset);
      mesh->Update(offset);
    }
    mesh->m_lastmove = EngineNowMs();

    if (parent) {
      GK3DObject* parentNode = nullptr;
      if (parent->Do(kCmdGetMeshObject, &parentNode) && parentNode && mesh->m_parent != parentNode) {
        if (mesh->m_parent) mesh->m_parent->RemoveChild(mesh);
        parentNode->AddChild(mesh);
      }
      if (!dynamic) mesh->SetAngularVelocity(previousAngularVelocity);
    } else {
      if (mesh->m_post == -1) mesh->Post(static_cast<int>(meshAddType));
      mesh->SetVelocity(previousVelocity);
      mesh->SetAngularVelocity(previousAngularVelocity);
    }
    // Posting starts a mesh object's clock again: the offset is set last.
    mesh->m_animtime = offset;
  }
  if (shapeKind == 2) UpdateLineShape();
}

void StdObject::SyncMesh() {
  if (!mesh) return;
  const bool local = IsLocalObject(*this);
  if (parent) {
    mesh->m_pos = localOffset;
    mesh->m_orient = localOrientation;
    if (!dynamic) mesh->SetAngularVelocity(local ? previousAngularVelocity : angularVelocity);
    if (!parent->valid && mesh->m_parent) mesh->m_parent->RemoveChild(mesh);
  } else {
    if (mesh->m_parent) mesh->m_parent->RemoveChild(mesh);
    mesh->m_pos = previousPosition;
    mesh->m_orient = previousOrientation;
    mesh->SetVelocity(local ? previousVelocity : velocity);
    mesh->SetAngularVelocity(local ? previousAngularVelocity : angularVelocity);
  }
  mesh->m_lastmove = EngineNowMs();
}

void StdObject::TakeDownMesh() {
  if (!mesh) return;
  if (mesh->m_parent) mesh->m_parent->RemoveChild(mesh);
  if (mesh->m_post != -1) mesh->Unpost(mesh->m_post);
  // The mesh objects of attached objects hang from this one; they are
  // theirs, not this mesh object's to delete.
  for (const auto& [order, link] : m_children) {
    auto* child = dynamic_cast<StdObject*>(link.child);
    if (child && child->mesh && child->mesh->m_parent == mesh) mesh->RemoveChild(child->mesh);
  }
  delete mesh;
  mesh = nullptr;
}
