#pragma once
// What an object collides with: a tree of boxes over its triangles, a tree of
// segments (a line), or a plain sphere.
#include <cstdint>

#include "objectengine/collisionrecord.h"
#include "objectengine/collisionshapedata.h"
#include "objectengine/nodetransform.h"
#include "objectengine/obbmodel.h"

// Whether the two shapes meet during the step; contacts and the time of
// impact are left in the record. A tree against a sphere swaps the record's
// pose blocks when the sphere comes first.
void CollideShapes(const CollisionShape& a, const CollisionShape& b, CollisionRecord& record);
// False when CollideShapes on these shapes and poses would find nothing:
// the bounding test it starts with keeps them apart (or it has no test for
// the two kinds). Lets a pair be passed over without a record.
bool ShapesMayMeet(const CollisionShape& a, const CollisionShape& b, const PoseBlock& poseA, const PoseBlock& poseB);
void CollideTreesSwept(const OBBModel& a, const OBBModel& b, CollisionRecord& record);
void CollideTreesStatic(const OBBModel& a, const OBBModel& b, CollisionRecord& record);
// The sphere's centre is the second pose's position. Touching at the start
// gives one contact and time 0; a sphere that moves against the tree (or a
// tree that turns) is followed along its path, and its first touch within
// the step gives the one contact and the time of impact.
void CollideTreeSphere(const OBBModel& model, float radius, CollisionRecord& record);

// The leaf tests on one triangle of each model, placed by the record's two
// pose blocks: the continuous test over the step (lowering the record's time
// of impact) and the static crossing test.
void TriTriSwept(const OBBFace& a, const OBBFace& b, CollisionRecord& record);
void TriTriStatic(const OBBFace& a, const OBBFace& b, CollisionRecord& record);

// The pruning tests: true when the two bodies are certainly apart.
bool BoxBoxStatic(const OBBNode& a, const OBBNode& b, const NodeTransform& xa, const NodeTransform& xb);
bool BoxBoxSwept(const OBBNode& a, const OBBNode& b, const NodeTransform& xa, const NodeTransform& xb);
bool BoxSphereApart(const OBBNode& node, const Float3& centre, float radius, const NodeTransform& xf);
