#pragma once
// The narrow-phase test of one pair of objects: both poses and motions over
// the step go into a collision record, which the shape test fills with the
// time of impact and the contacts.
#include <vector>

#include "objectengine/collisionrecord.h"

class Object;
struct DealtPair;
struct workerdata;

// Fills the record from the two objects and tests their shapes. Refreshes
// the objects' stale rotation caches: game thread only.
void CollidePair(Object* a, Object* b, float stepSeconds, CollisionRecord& record);
// The same test without writing to the objects (a stale rotation is worked
// out into the record alone): what a physics worker runs while the game
// thread waits.
void CollidePairReadOnly(const Object* a, const Object* b, float stepSeconds, CollisionRecord& record);
// The test with a record of its own, answered at once; the response's result.
bool CollidePairInline(Object* a, Object* b, float stepSeconds);

// A physics worker's item: the dealt pair the item names, tested into the
// item's record.
void ProcessPhysicsItem(const std::vector<DealtPair>& pairs, float stepSeconds, const workerdata& item);
