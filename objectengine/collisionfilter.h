#pragma once
// The pair filter of the collision pass: which candidate pairs of the octree
// are tested, and the proximity callbacks every candidate pair gets.
class Object;

// Collision categories 0 to 8 take part in the tables; 9 and above never
// collide.
constexpr int kCollidingCategories = 9;

// Whether a pair of objects of different owners may collide (either order
// allowing it is enough), and of the same owner (first object by row).
bool OtherOwnerCategoriesCollide(int first, int second);
bool SameOwnerCategoriesCollide(int first, int second);

// Neither an object and one of its ancestors, nor anything with category 9
// or more, a missing collision shape, or a veto of either object (B is asked
// only when A agreed). Each object that asked for them gets a proximity
// callback first unless the two are related.
bool ShouldCollide(Object* a, Object* b);
