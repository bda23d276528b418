#pragma once
// The description text of a mesh node that marks a ship's port, exhaust or
// damage effect: either a bare decimal number (the node's type), or pairs
// of a key, an "=" and a value separated by ";", such as
//   Type = 5 ; Name = sparks ; Index = 6
// Keys, "=" and values are separate tokens: "Type=5" is one token that
// names no key, and in "Type =5;" the "=" token swallows the 5, so the
// value is the token after it.
#include <cstddef>
#include <cstdint>

#include "gk/gkvector.h"

struct NodeDescription {
  // The text began with a decimal digit: only the type was read.
  bool numeric = false;
  int32_t type = -1;   // -1: no "Type"
  int32_t index = -1;  // "Index"; a value below 1 reads as 0
  float scale = 1.0f;  // "Scale" or "Size"
  Float3 velocity;
  Float3 angularVelocity;
  char name[256] = {};  // "Name", cut at 255 characters
};

// The longest description read; the rest of a longer text is ignored.
constexpr size_t kNodeDescriptionMax = 1023;

// The node type of a damage effect, shown where the node sits.
constexpr int32_t kDamageEffectNode = 5;

// Reads the text (null reads as empty); never reads past the text's end or
// its first 1023 characters.
NodeDescription ParseNodeDescription(const char* text);
