#pragma once
// The collision model of an object whose shape is the line it swept in its
// last step (a fast shot): one box node holding one triangle whose corners
// are two points, the first used twice, so the triangle is a segment. The
// object stretches it along its local −Z axis every step.
#include "objectengine/obbmodel.h"

struct LineModel {
  // A segment of length 0 at the origin in a box of half extents 0.01;
  // model radius 25.
  LineModel();
  LineModel(const LineModel&) = delete;
  LineModel& operator=(const LineModel&) = delete;

  // The segment from the origin to (0, 0, −length); the radius becomes the length.
  void Stretch(float length);
  // The segment from the origin to (0, 0, length), ahead of the object (a
  // beam's reach); the radius becomes the length.
  void Extend(float length);

  OBBModel model;
  OBBNode node;
  OBBFace face;
  Float3 verts[2];
};

// The radius of a new swept-line shape.
constexpr float kLineShapeRadius = 25.0f;
