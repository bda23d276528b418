#pragma once
// The Linux joystick API's device nodes: listing, opening with the ioctl
// queries, and non-blocking reads.
#include <cstddef>
#include <memory>

#include "platform/joystick.h"

namespace plat {

// The opener that reads /dev/input/js*.
std::unique_ptr<JoystickNodeOpener> MakeDefaultJoystickNodeOpener();

struct NodeRead {
  long bytes = 0;           // > 0: bytes read
  bool wouldBlock = false;  // nothing waiting now (else: the node is gone)
};
NodeRead ReadJoystickNode(int fd, void* buffer, size_t size);
void CloseJoystickNode(int fd);

}  // namespace plat
