// The descent of two trees keeps exactly what testing every pair of their
// triangles keeps: the same time of impact and the same contacts, for tori
// that graze, rest in each other and slide, cross, turn, and meet at times
// that differ along the ring, so that pairs met first are not the earliest.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "gk/gkmatrix.h"
#include "objectengine/collisionshape.h"
#include "tests/objectengine/obbfixture.h"

using namespace obbtest;

namespace {

// A torus about the z axis: radius 4 round the ring, 1.5 round the tube.
ModelPtr Torus(int around, int tube) {
  std::vector<Float3> verts;
  for (int i = 0; i < around; ++i)
    for (int j = 0; j < tube; ++j) {
      const double u = 2 * M_PI * i / around, v = 2 * M_PI * j / tube;
      const double w = 4 + 1.5 * std::cos(v);
      verts.push_back({float(w * std::cos(u)), float(w * std::sin(u)), float(1.5 * std::sin(v))});
    }
  std::vector<std::array<uint16_t, 3>> faces;
  auto at = [&](int i, int j) { return uint16_t((i % around) * tube + (j % tube)); };
  for (int i = 0; i < around; ++i)
    for (int j = 0; j < tube; ++j) {
      faces.push_back({at(i, j), at(i + 1, j), at(i + 1, j + 1)});
      faces.push_back({at(i, j), at(i + 1, j + 1), at(i, j + 1)});
    }
  return Read(SpatialTreeOver(std::move(verts), std::move(faces)));
}

Matrix3 Turn(float x, float y, float z, float angle) {
  const float len = std::sqrt(x * x + y * y + z * z), s = std::sin(angle / 2) / len;
  Matrix3 m;
  QuatToMatrix3(m, Quat{x * s, y * s, z * s, std::cos(angle / 2)});
  return m;
}

// The contacts as comparable byte strings, in a fixed order.
std::vector<std::string> Sorted(const ContactList& list) {
  std::vector<std::string> out;
  for (size_t i = 0; i < list.Size(); ++i) {
    std::string bytes(sizeof(Contact), '\0');
    std::memcpy(bytes.data(), &list[i], sizeof(Contact));
    out.push_back(bytes);
  }
  std::sort(out.begin(), out.end());
  return out;
}

struct Case {
  const char* name;
  Float3 at;  // B's position; A stands at the origin
  Matrix3 rotation;
  Float3 move, turn;          // B's motion over the step
  Float3 moveA, turnA;        // A's
  bool meets;
};

TEST(CollideTrees, TheDescentKeepsWhatEveryPairOfTrianglesKeeps) {
  const ModelPtr torus = Torus(24, 12);
  const OBBModel& model = *torus;
  CollisionShape shape;
  shape.kind = kShapeTree;
  shape.model = const_cast<OBBModel*>(&model);
  const Matrix3 still = Matrix3::Identity();
  const Case cases[] = {
      {"grazing", {0.5f, 0, 3.2f}, still, {0, 0, -0.25f}, {}, {}, {}, true},
      {"resting and sliding", {0.5f, 0, 2.95f}, still, {0, 0.6f, 0}, {}, {}, {}, true},
      {"grazing while turning", {0.5f, 0, 3.2f}, still, {0, 0, -0.25f}, {0.03f, 0.05f, 0.08f}, {}, {}, true},
      {"sliding while turning", {0.5f, 0, 2.95f}, still, {0, 0.6f, 0}, {0.02f, -0.04f, 0.05f}, {}, {}, true},
      {"crossing at the start", {1.5f, 0, 0.4f}, Turn(0, 0, 1, 0.3f), {0.1f, 0, 0}, {}, {}, {}, false},
      // Tilted as it comes down: the ring meets first on one side, and the
      // descent reaches pairs that touch later before it reaches those.
      {"tilted, meeting along the ring", {0.3f, 0.2f, 3.5f}, Turn(1, 0.3f, 0, 0.12f), {0, 0, -0.6f}, {}, {}, {},
       true},
      {"both moving, A turning", {0.5f, 0, 3.3f}, Turn(0, 1, 0, 0.05f), {0, 0.1f, -0.3f}, {}, {0.05f, 0, 0.05f},
       {0.02f, 0.01f, -0.03f}, true},
      {"passing by", {0, 11.2f, 0.5f}, still, {0.5f, 0, 0}, {0, 0, 0.1f}, {}, {}, false},
  };
  for (const Case& c : cases) {
    CollisionRecord start;
    start.pose[0].displacement = c.moveA;
    start.pose[0].angularDisplacement = c.turnA;
    start.pose[1].position = c.at;
    start.pose[1].rotation = c.rotation;
    start.pose[1].displacement = c.move;
    start.pose[1].angularDisplacement = c.turn;
    CollisionRecord tree = start;
    CollideShapes(shape, shape, tree);
    CollisionRecord pairs = start;
    for (uint32_t i = 0; i < model.numfaces; ++i)
      for (uint32_t j = 0; j < model.numfaces; ++j) TriTriSwept(model.faces[i], model.faces[j], pairs);
    EXPECT_EQ(tree.timeOfImpact, pairs.timeOfImpact) << c.name;
    EXPECT_EQ(Sorted(tree.contacts), Sorted(pairs.contacts)) << c.name;
    EXPECT_EQ(!pairs.contacts.Empty(), c.meets) << c.name << ": the case does not test what it says";
  }
}

}  // namespace
