// Collision models (".obb") read from a memory file, then walked the way the
// collision code walks them: a segment test, a ray cast, a nearest-point
// query and the distance of the model to itself.
#include <memory>

#include "fuzz/support/fuzzsupport.h"
#include "gk/vfs.h"
#include "objectengine/modelqueries.h"
#include "objectengine/obbmodel.h"

namespace {

struct ModelFree {
  void operator()(OBBModel* m) const { FreeOBBModel(m); }
};

void OnHit(const Contact&, const Float3*, void*) {}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  kesfuzz::Init(argc, argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kesfuzz::MemoryFile file("fuzz.obb", data, size);
  VfsFile* f = VfsOpen("fuzz.obb", "rb", nullptr);
  if (!f) return 0;
  std::unique_ptr<OBBModel, ModelFree> model(ReadOBBModel(f));
  VfsClose(f);
  if (!model) return 0;
  const Float3 at{0, 0, 0}, scale{1, 1, 1}, start{-5, 0.25f, 0.5f}, end{5, -0.25f, 0.5f};
  const Matrix3 rotation = Matrix3::Identity();
  OBBModel::IntersectSegment(model.get(), at, rotation, scale, start, end, 0.5f);
  RayCastObject(model.get(), at, rotation, scale, start, end, OnHit, nullptr);
  DistanceToObjectModel(model.get(), at, rotation, scale, Float3{0.5f, 0.5f, 0.5f}, nullptr, nullptr, 100.0f);
  PoseBlock pose{};
  pose.scale = scale;
  ModelDistance(model.get(), model.get(), pose, pose, nullptr, nullptr);
  return 0;
}
