#include "platform/audio/backend.h"

namespace plat::audio {
namespace {

// Takes the frames at the pump's pace and drops them.
class NullBackend : public Backend {
 public:
  const char* Name() const override { return "null"; }
  bool Write(const uint8_t*, uint32_t) override { return true; }
};

}  // namespace

std::unique_ptr<Backend> MakeNullBackend() { return std::make_unique<NullBackend>(); }

}  // namespace plat::audio
