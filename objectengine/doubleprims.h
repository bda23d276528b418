#pragma once
// The closest-point and crossing routines in double precision, for callers
// that have already made their coordinates relative to a nearby origin (one
// of the triangles' vertices, or the object's position).
#include "objectengine/double3.h"

// Exact closest points of two segments, parallel and degenerate ones included.
double ExactSegmentSegment(const Double3& p0, const Double3& p1, const Double3& q0, const Double3& q1, double& s,
                           double& t);
// The closest point is P + s (Q - P) + t (R - P).
double PointTriangleSqrDistance(const Double3& point, const DoubleTriangle& tri, Double3& closest, double& s,
                                double& t);
double SegmentTriangleSqrDistance(const Double3& p0, const Double3& p1, const DoubleTriangle& tri, double& u, double& s,
                                  double& t);
// params: s and t on A, then s and t on B.
double TriangleTriangleSqrDistance(const DoubleTriangle& a, const DoubleTriangle& b, double params[4]);

// Whether the segment reaches the triangle's plane from one side to the
// other (or touches it) at a point inside the triangle, boundaries included
// within rounding. u is the parameter along the segment, s and t the
// point's coordinates in the triangle. A segment lying in the plane does not
// cross it.
bool SegmentCrossesTriangle(const Double3& p0, const Double3& p1, const DoubleTriangle& tri, double& u, double& s,
                            double& t);

// The coordinates (s, t) of a point of the triangle's plane, from signed
// areas; false for a triangle without area.
bool PlaneCoordinates(const Double3& point, const DoubleTriangle& tri, double& s, double& t);
