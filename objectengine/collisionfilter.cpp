/*
 * Decides whether a candidate pair goes on to the shape test: kinship is checked first, then
 * categories, shapes and finally each object's own veto. Two fixed tables answer the category
 * question, one for pairs with different owners and one for pairs that share an owner. Proximity
 * callbacks are made on the way, so asking about a pair runs object code and is no pure query.
 */
#include "objectengine/collisionfilter.h"

#include "objects/object.h"

namespace {

constexpr int kN = kCollidingCategories;

constexpr uint8_t kOtherOwner[kN][kN] = {
    {0, 0, 0, 0, 0, 0, 0, 0, 0}, {1, 1, 1, 0, 0, 0, 0, 1, 1}, {1, 1, 0, 1, 1, 1, 0, 1, 1},
    {1, 1, 1, 0, 1, 1, 0, 1, 1}, {0, 1, 1, 1, 0, 1, 0, 1, 1}, {0, 1, 1, 1, 1, 0, 0, 1, 1},
    {0, 1, 0, 0, 0, 0, 0, 0, 0}, {1, 1, 0, 1, 1, 1, 0, 0, 1}, {1, 1, 1, 1, 1, 1, 0, 1, 0},
};

// Read by row alone and not symmetric: [1][0] is 1 while [0][1] is 0, so swapping the two objects
// can change the answer.
constexpr uint8_t kSameOwner[kN][kN] = {
    {0, 0, 0, 0, 0, 0, 0, 0, 0}, {1, 1, 1, 0, 0, 0, 0, 1, 0}, {1, 0, 0, 1, 1, 1, 0, 0, 1},
    {1, 0, 1, 0, 1, 1, 0, 1, 1}, {0, 0, 1, 1, 0, 0, 0, 1, 1}, {0, 0, 1, 1, 0, 0, 0, 1, 1},
    {0, 1, 0, 0, 0, 0, 0, 0, 0}, {1, 0, 0, 1, 1, 1, 0, 0, 1}, {1, 0, 1, 1, 1, 1, 0, 1, 0},
};

bool Colliding(int category) { return category >= 0 && category < kN; }

// Parent chains are short; the bound only guards against a broken one.
constexpr int kMaxDepth = 1024;

bool IsAncestor(const Object* ancestor, const Object* of) {
  int depth = 0;
  for (const Object* up = of->parent; up && depth < kMaxDepth; up = up->parent, ++depth) {
    if (up == ancestor) return true;
  }
  return false;
}

}  // namespace

bool OtherOwnerCategoriesCollide(int first, int second) {
  return Colliding(first) && Colliding(second) && (kOtherOwner[first][second] || kOtherOwner[second][first]);
}

bool SameOwnerCategoriesCollide(int first, int second) {
  return Colliding(first) && Colliding(second) && kSameOwner[first][second];
}

bool ShouldCollide(Object* a, Object* b) {
  if (IsAncestor(a, b) || IsAncestor(b, a)) return false;
  // Measured once before either callback, so both are told the same distance even if the first one
  // moves an object.
  const float d2 = LengthSquared(a->position - b->position);
  if (a->proximity) a->OnProximity(b, d2);
  if (b->proximity) b->OnProximity(a, d2);
  if (!Colliding(a->category) || !Colliding(b->category)) return false;
  const bool allowed = a->Owner() == b->Owner() ? SameOwnerCategoriesCollide(a->category, b->category)
                                                : OtherOwnerCategoriesCollide(a->category, b->category);
  if (!allowed) return false;
  if (a->shapeKind == 0 || b->shapeKind == 0) return false;
  return a->AcceptCollision(b) && b->AcceptCollision(a);
}
