#pragma once
// A light gathered for an object this frame, with the key it was sorted by.
class GKLight;

struct GatheredLight {
  GKLight* light;
  float key;
};
