#pragma once
// The narrow-phase test of one pair of objects: both poses and motions over
// the step go into a collision record, which the shape test fills with the
// time of impact and the contacts.
#include "objectengine/collisionrecord.h"

class Object;

// Fills the record from the two objects and tests their shapes. Refreshes
// the objects' stale rotation caches: game thread only.
void CollidePair(Object* a, Object* b, float stepSeconds, CollisionRecord& record);
// The same test without writing to the objects (a stale rotation is worked
// out into the record alone).
void CollidePairReadOnly(const Object* a, const Object* b, float stepSeconds, CollisionRecord& record);
// The test with a record of its own, answered at once; the response's result.
bool CollidePairInline(Object* a, Object* b, float stepSeconds);
// The same in a record the caller keeps between pairs, so that the contact
// array's memory serves every pair (the record's earlier contents do not
// matter).
bool CollidePairInline(Object* a, Object* b, float stepSeconds, CollisionRecord& record);

// Dealing pairs to a physics worker: the game thread copies what a test
// reads of an object into a DealtObject when it first deals a pair of it
// (DealObject), the worker tests from the two copies alone
// (TestDealtPair), and once the pass has run every callback the game
// thread checks that each copy still holds (DealtObjectIsCurrent): a
// callback that came after the deal may have moved the object, and its
// pairs are then tested again from the objects as they are. The results
// are bit for bit those of CollidePairReadOnly at that point.
void DealObject(const Object* object, float stepSeconds, DealtObject& dealt);
void TestDealtPair(CollisionRecord& record);
// False when TestDealtPair on the two copies would find nothing (their
// bounding test keeps them apart): such a pair is not dealt.
bool DealtPairMayMeet(const DealtObject& a, const DealtObject& b);
bool DealtObjectIsCurrent(float stepSeconds, const DealtObject& dealt);
