#pragma once
// The record list an object answers command 22 with: its extra nodes
// (named places on the object, such as docking points), each with an
// optional name and descriptive text. The object owns the list and its
// entries; a reader copies what it needs before the object can change.
#include <vector>

#include "gk/gkquat.h"
#include "gk/gkvector.h"

struct ExtraNode {
  const char* name = nullptr;
  Float3 position;
  Quat orientation;
  const char* info = nullptr;
};

// Command 22 writes a pointer to the object's list into the data.
using ExtraNodeList = std::vector<ExtraNode*>;
