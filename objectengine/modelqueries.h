#pragma once
// Questions the game logic asks of one object's collision model, or of two,
// outside the collision pass. They change nothing and run on the caller's thread.
#include "gk/gkmatrix.h"
#include "gk/gkvector.h"
#include "objectengine/collisionrecord.h"
#include "objectengine/contact.h"
#include "objectengine/obbmodel.h"

using RayCastCallback = void (*)(const Contact& contact, const Float3* normal, void* user);

// 1.0 when the segment crosses no triangle of the model, else 0.0; the
// callback hears of every crossing, in the tree's order, before the return.
float RayCastObject(const OBBModel* model, const Float3& position, const Matrix3& rotation, const Float3& scale,
                    const Float3& start, const Float3& end, RayCastCallback callback, void* user);

// The squared distance from the point to the model's nearest triangle, looked
// for only below limit (a squared distance; the limit comes back when nothing
// is nearer, the outputs then untouched). The normal is the triangle's, in
// model space. Either output may be null.
float DistanceToObjectModel(const OBBModel* model, const Float3& position, const Matrix3& rotation, const Float3& scale,
                            const Float3& point, Float3* closest, Float3* normal, float limit);

// The squared distance between two placed models (only position, rotation
// and scale of the poses are used); either output may be null.
float ModelDistance(const OBBModel* a, const OBBModel* b, const PoseBlock& poseA, const PoseBlock& poseB,
                    Float3* closestA, Float3* closestB);
