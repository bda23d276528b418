/*
 * Finds, opens and reads Linux joystick nodes. List gives the candidate paths, Open turns one into
 * a non-blocking descriptor with its name, counts and axis codes, and ReadJoystickNode tells data
 * from nothing yet. The descriptor belongs to the caller, even when Open fails.
 */
#include "platform/joysticknodes.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/joystick.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/cnames.h"

namespace plat {

namespace {

constexpr const char* kNodeFolder = "/dev/input";

bool IsNodeName(const char* name) {
  // "js0" and "js12" pass; "js" alone and "js0x" do not.
  if (std::strncmp(name, "js", 2) != 0 || !name[2]) return false;
  for (const char* p = name + 2; *p; ++p) {
    if (!CIsDigit(*p)) return false;
  }
  return true;
}

class DeviceNodeOpener : public JoystickNodeOpener {
 public:
  std::vector<std::string> List() override {
    std::vector<std::string> paths;
    DIR* folder = ::opendir(kNodeFolder);
    if (!folder) return paths;
    while (dirent* entry = ::readdir(folder)) {
      if (IsNodeName(entry->d_name)) paths.push_back(std::string(kNodeFolder) + "/" + entry->d_name);
    }
    ::closedir(folder);
    // Directory order is not fixed. The sort is by text, so js10 comes before js2.
    std::sort(paths.begin(), paths.end());
    return paths;
  }

  bool Open(const std::string& path, JoystickNode& node) override {
    // Non-blocking matters because DrainNode reads until nothing is left, with the table locked.
    node.fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (node.fd < 0) return false;
    char name[128] = {};
    // One byte is held back so that the name stays zero-terminated.
    if (::ioctl(node.fd, JSIOCGNAME(sizeof name - 1), name) < 0) std::strcpy(name, "Joystick");
    node.name = name;
    uint8_t axes = 0, buttons = 0;
    if (::ioctl(node.fd, JSIOCGAXES, &axes) < 0 || ::ioctl(node.fd, JSIOCGBUTTONS, &buttons) < 0) return false;
    uint8_t map[ABS_CNT] = {};
    const bool mapped = ::ioctl(node.fd, JSIOCGAXMAP, map) >= 0;
    node.axes = std::min<int>(axes, ABS_CNT);
    node.buttons = buttons;
    node.axisCodes.clear();
    // Without a map, the axis index stands in for its code.
    for (int i = 0; i < node.axes; ++i) node.axisCodes.push_back(mapped ? map[i] : static_cast<uint8_t>(i));
    return true;
  }
};

}  // namespace

std::unique_ptr<JoystickNodeOpener> MakeDefaultJoystickNodeOpener() { return std::make_unique<DeviceNodeOpener>(); }

NodeRead ReadJoystickNode(int fd, void* buffer, size_t size) {
  NodeRead result;
  if (fd < 0) return result;
  ssize_t n;
  do {
    n = ::read(fd, buffer, size);
  } while (n < 0 && errno == EINTR);
  // End of file and other errors set neither field, which DrainNode takes as a lost device.
  if (n > 0) {
    result.bytes = n;
  } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
    result.wouldBlock = true;
  }
  return result;
}

void CloseJoystickNode(int fd) {
  if (fd >= 0) ::close(fd);
}

}  // namespace plat
