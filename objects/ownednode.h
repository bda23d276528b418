#pragma once
// A scene node an object owns while it may hang in the scene: deleting it
// first takes it out of its parent's child list and off its post list, so
// the scene never keeps a pointer to it, and its parent (which deletes the
// children it still has) never deletes it a second time.
#include <memory>

#include "gk/scene/gk3dobject.h"

struct SceneNodeDeleter {
  void operator()(GK3DObject* node) const {
    if (!node) return;
    if (node->m_parent) node->m_parent->RemoveChild(node);
    if (node->m_post != -1) node->Unpost(node->m_post);
    delete node;
  }
};

template <class T>
using OwnedNode = std::unique_ptr<T, SceneNodeDeleter>;
