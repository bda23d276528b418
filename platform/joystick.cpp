/*
 * Serves one locked table of controllers to three kinds of reader and turns each device's own
 * state into a common position report. Devices enter through PlugVirtualJoystick, or through
 * RefreshJoystickNodes, which compares the opener's paths with the table; AddDevice gives both
 * their ids. Virtual devices answer from the state last set, unless a scripted failure comes
 * first, while nodes are drained and decoded when polled. The public functions take the lock
 * before they touch the table and the helpers expect it held, so a helper must not call a public
 * function. A device object can outlive its table entry.
 */
#include "platform/joystick.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <mutex>

#include "platform/clock.h"
#include "platform/joysticknodes.h"
#include "platform/jsevents.h"

namespace plat {

namespace {

constexpr uint32_t kNodeRescanMs = 1000;
// Bounds one drain of a node, so a device that never stops talking cannot
// hold a poll.
constexpr int kMaxReadsPerDrain = 64;

// The index is the button's bit in a position report: 0x1000 is entry 0 and sets bit 0, 0x0001 is
// entry 4 and sets bit 4.
constexpr uint16_t kPadMasks[kMaxPadButtons] = {0x1000, 0x2000, 0x4000, 0x8000, 0x0001, 0x0002, 0x0004,
                                                0x0008, 0x0010, 0x0020, 0x0040, 0x0080, 0x0100, 0x0200};

struct Failure {
  uint32_t code = 0;
  int times = 0;
};

struct Device {
  JoystickInfo info;
  // Set when the entry leaves the table, for TableDevice objects that still hold this one.
  bool gone = false;
  // Virtual devices keep the state of their own shape.
  PadState pad;
  JoyPositionEx position;
  DirectJoyState direct;
  Failure failures[static_cast<int>(JoystickCall::kCount)];
  int counts[static_cast<int>(JoystickCall::kCount)] = {};
  // Kept here and not in TableDevice, so objects opened on the same entry share it: an Unacquire
  // through one affects the others.
  bool acquired = false;
  // Nodes.
  std::string path;
  int fd = -1;
  // Set by DrainNode when reading fails; the entry stays listed until a scan removes it.
  bool lost = false;
  // Present on nodes only, and used as the test for one: null means a virtual device.
  std::unique_ptr<JoystickEventDecoder> decoder;

  Device() = default;
  // A copy would close the same descriptor twice.
  Device(const Device&) = delete;
  Device& operator=(const Device&) = delete;
  ~Device() { CloseJoystickNode(fd); }

  // Counts a call and answers its scripted failure, 0 when there is none.
  uint32_t Call(JoystickCall call) {
    const int i = static_cast<int>(call);
    // Counted before the failure check, so failed calls count too. With times at 2, two calls
    // answer the code and the third gets 0.
    ++counts[i];
    if (failures[i].times <= 0) return 0;
    --failures[i].times;
    return failures[i].code;
  }
};

struct Table {
  std::mutex lock;
  std::map<int, std::shared_ptr<Device>> devices;  // by position id
  uint64_t generation = 0;
  std::unique_ptr<JoystickNodeOpener> opener;
  // Needed beside lastScan: with that still 0, a clock reading under 1000 would hold back the
  // first scan.
  bool scanned = false;
  uint32_t lastScan = 0;
};

Table& TheTable() {
  // Never deleted, so the table still works for code that runs while static objects are destroyed.
  static auto* table = new Table();
  return *table;
}

int FreePositionId(const Table& table) {
  // The lowest free id wins, so ids are reused: with 0, 1 and 2 taken, unplugging 0 makes the next
  // device 0.
  for (int id = 0; id < kMaxJoysticks; ++id) {
    if (!table.devices.count(id)) return id;
  }
  return -1;
}

int FreePadUser(const Table& table) {
  for (int user = 0; user < kMaxPads; ++user) {
    bool used = false;
    for (const auto& [id, device] : table.devices) used = used || device->info.padUser == user;
    if (!used) return user;
  }
  return -1;
}

std::shared_ptr<Device> Find(Table& table, int positionId) {
  auto it = table.devices.find(positionId);
  return it == table.devices.end() ? nullptr : it->second;
}

uint32_t Scaled(int value, int lo, int hi) {
  // The product needs 64 bits: a full stick range gives 65535 * 65535. Division truncates, so 0 in
  // -1000..1000 becomes 1000 * 65535 / 2000 = 32767.
  const int64_t v = std::clamp(value, lo, hi);
  return static_cast<uint32_t>((v - lo) * 65535 / (hi - lo));
}

uint32_t PadPov(uint16_t buttons) {
  const bool up = buttons & 1, down = buttons & 2, left = buttons & 4, right = buttons & 8;
  // Diagonals come first, or a single direction would answer for them. Opposites do not cancel: up
  // with down reads as up, left with right as right.
  if (up && right) return 4500;
  if (down && right) return 13500;
  if (down && left) return 22500;
  if (up && left) return 31500;
  if (up) return 0;
  if (right) return 9000;
  if (down) return 18000;
  if (left) return 27000;
  return 0xFFFF;
}

// Reads what a node has delivered since the last poll; false when it is gone.
bool DrainNode(Device& device) {
  if (device.lost) return false;
  uint8_t buffer[512];
  for (int i = 0; i < kMaxReadsPerDrain; ++i) {
    const NodeRead read = ReadJoystickNode(device.fd, buffer, sizeof buffer);
    if (read.bytes > 0) {
      device.decoder->Feed(buffer, static_cast<size_t>(read.bytes));
      continue;
    }
    if (read.wouldBlock) return true;
    // Neither data nor would-block means end of file or an error. The flag makes later polls fail
    // without reading again.
    device.lost = true;
    return false;
  }
  // The cap was reached after at most 64 reads of 512 bytes; what is left waits for the next poll.
  return true;
}

// The position report of any device.
uint32_t PositionOf(Device& device, JoyPositionEx& out) {
  if (device.gone) return kJoyUnplugged;
  // Nodes bypass Call(), so scripted failures and call counts do not apply to their position
  // reports.
  if (device.decoder) {
    if (!DrainNode(device)) return kJoyUnplugged;
    out = device.decoder->Position();
    return 0;
  }
  if (const uint32_t failure = device.Call(JoystickCall::kPosition)) return failure;
  switch (device.info.api) {
    case JoystickApi::kPosition:
      out = device.position;
      break;
    case JoystickApi::kPad: {
      const PadState& p = device.pad;
      out = JoyPositionEx{};
      out.x = Scaled(p.thumbLX, -32768, 32767);
      // Flips the axis without leaving the range: 32767 becomes -32768 and reports 0, -32768
      // becomes 32767 and reports 65535. A plain negation would turn -32768 into 32768, one past
      // the end.
      out.y = Scaled(-p.thumbLY - 1, -32768, 32767);
      out.z = Scaled(p.thumbRX, -32768, 32767);
      out.r = Scaled(-p.thumbRY - 1, -32768, 32767);
      out.u = Scaled(p.leftTrigger, 0, 255);
      out.v = Scaled(p.rightTrigger, 0, 255);
      for (int j = 0; j < kMaxPadButtons; ++j) {
        if (p.buttons & kPadMasks[j]) out.buttons |= 1u << j;
      }
      // The direction bits show up twice, as this angle and as button bits 4 to 7 above.
      out.pov = PadPov(p.buttons);
      break;
    }
    case JoystickApi::kDevice: {
      const DirectJoyState& d = device.direct;
      out = JoyPositionEx{};
      out.x = Scaled(d.x, -1000, 1000);
      out.y = Scaled(d.y, -1000, 1000);
      out.z = Scaled(d.z, -1000, 1000);
      // Here r, u and v come from rz, rx and ry; the sliders and the other three hats have no
      // place in the report.
      out.r = Scaled(d.rz, -1000, 1000);
      out.u = Scaled(d.rx, -1000, 1000);
      out.v = Scaled(d.ry, -1000, 1000);
      for (int j = 0; j < kMaxJoystickButtons; ++j) {
        // Only the top bit of the byte marks a button as down.
        if (d.buttons[j] & 0x80) out.buttons |= 1u << j;
      }
      out.pov = d.pov[0];
      break;
    }
  }
  return 0;
}

class TableDevice : public DirectInputDevice {
 public:
  explicit TableDevice(std::shared_ptr<Device> device) : m_device(std::move(device)) {}

  uint32_t Poll() override {
    std::lock_guard<std::mutex> guard(TheTable().lock);
    if (m_device->gone) return kDeviceInputLost;
    // A scripted failure outranks the acquire check, so it is answered even on a device that was
    // not acquired.
    if (const uint32_t failure = m_device->Call(JoystickCall::kDevicePoll)) return failure;
    return m_device->acquired ? kDeviceOk : kDeviceNotAcquired;
  }
  uint32_t Acquire() override {
    std::lock_guard<std::mutex> guard(TheTable().lock);
    if (m_device->gone) return kDeviceInputLost;
    if (const uint32_t failure = m_device->Call(JoystickCall::kDeviceAcquire)) return failure;
    m_device->acquired = true;
    return kDeviceOk;
  }
  uint32_t Unacquire() override {
    std::lock_guard<std::mutex> guard(TheTable().lock);
    m_device->acquired = false;
    return kDeviceOk;
  }
  uint32_t GetDeviceState(uint32_t size, void* data) override {
    std::lock_guard<std::mutex> guard(TheTable().lock);
    // The size must match exactly because the copy below writes a whole DirectJoyState. A call
    // rejected here is not counted and uses up no scripted failure.
    if (!data || size != sizeof(DirectJoyState)) return kDeviceBadParameter;
    if (m_device->gone) return kDeviceInputLost;
    if (const uint32_t failure = m_device->Call(JoystickCall::kDeviceState)) return failure;
    if (!m_device->acquired) return kDeviceNotAcquired;
    std::memcpy(data, &m_device->direct, sizeof(DirectJoyState));
    return kDeviceOk;
  }
  uint32_t RunControlPanel(void*, uint32_t) override { return kDeviceOk; }
  uint32_t Release() override {
    // The count starts at 1 for the opener and nothing here raises it, so one Release deletes the
    // object. The Device itself lives on while the table holds it.
    const int left = --m_references;
    if (left == 0) delete this;
    return static_cast<uint32_t>(left);
  }

 private:
  std::shared_ptr<Device> m_device;
  std::atomic<int> m_references{1};
};

int AddDevice(Table& table, std::shared_ptr<Device> device) {
  const int id = FreePositionId(table);
  if (id < 0) return -1;
  if (device->info.api == JoystickApi::kPad) {
    device->info.padUser = FreePadUser(table);
    // Both limits are checked before the table changes: a fifth pad is refused even when position
    // ids are free.
    if (device->info.padUser < 0) return -1;
  }
  device->info.positionId = id;
  table.devices[id] = std::move(device);
  ++table.generation;
  return id;
}

void RemoveDevice(Table& table, int id) {
  auto it = table.devices.find(id);
  if (it == table.devices.end()) return;
  // Marked before the erase, since a TableDevice may keep the Device alive and would otherwise go
  // on reporting its last state.
  it->second->gone = true;
  table.devices.erase(it);
  ++table.generation;
}

std::shared_ptr<Device> DeviceOfNode(JoystickNode& node, const std::string& path) {
  auto device = std::make_shared<Device>();
  device->path = path;
  device->fd = node.fd;
  // Ownership moves to the Device, whose destructor closes the descriptor.
  node.fd = -1;
  if (node.axisCodes.size() > static_cast<size_t>(std::max(node.axes, 0))) node.axisCodes.resize(node.axes);
  device->decoder = std::make_unique<JoystickEventDecoder>(node.axisCodes, node.buttons);
  JoystickInfo& info = device->info;
  info.name = node.name.empty() ? "Joystick" : node.name;
  info.api = JoystickApi::kPosition;
  bool hat = false;
  for (JoystickSlot slot : AssignJoystickSlots(node.axisCodes)) {
    const int id = JoystickSlotAxisId(slot);
    if (id >= 0 && info.axisIds.size() < static_cast<size_t>(kMaxJoystickAxes)) info.axisIds.push_back(id);
    // One axis of the pair is enough, and both together still count as one hat.
    hat = hat || slot == JoystickSlot::kHatX || slot == JoystickSlot::kHatY;
  }
  info.buttons = std::clamp(node.buttons, 0, kMaxJoystickButtons);
  info.hats = hat ? 1 : 0;
  return device;
}

}  // namespace

std::vector<JoystickInfo> ListJoysticks() {
  Table& table = TheTable();
  std::lock_guard<std::mutex> guard(table.lock);
  std::vector<JoystickInfo> out;
  for (const auto& [id, device] : table.devices) out.push_back(device->info);
  return out;
}

uint64_t JoystickTableGeneration() {
  Table& table = TheTable();
  std::lock_guard<std::mutex> guard(table.lock);
  return table.generation;
}

DirectInputDevice* OpenJoystickDevice(int positionId) {
  Table& table = TheTable();
  std::lock_guard<std::mutex> guard(table.lock);
  std::shared_ptr<Device> device = Find(table, positionId);
  if (!device || device->info.api != JoystickApi::kDevice) return nullptr;
  return new TableDevice(device);
}

uint32_t PadGetState(uint32_t user, PadState* state) {
  Table& table = TheTable();
  std::lock_guard<std::mutex> guard(table.lock);
  if (!state) return kDeviceBadParameter;
  for (auto& [id, device] : table.devices) {
    if (device->info.padUser != static_cast<int>(user)) continue;
    if (const uint32_t failure = device->Call(JoystickCall::kPadRead)) return failure;
    *state = device->pad;
    return 0;
  }
  return kPadNotConnected;
}

uint32_t JoyGetPosEx(uint32_t id, JoyPositionEx* info) {
  if (!info || info->size != sizeof(JoyPositionEx)) return kJoyBadParameter;
  Table& table = TheTable();
  std::lock_guard<std::mutex> guard(table.lock);
  // An id of 16 or more is a bad parameter, while an unused id below that counts as unplugged.
  if (id >= static_cast<uint32_t>(kMaxJoysticks)) return kJoyBadParameter;
  std::shared_ptr<Device> device = Find(table, static_cast<int>(id));
  if (!device) return kJoyUnplugged;
  // PositionOf may overwrite the whole struct, so the caller's flags are set aside and put back.
  const uint32_t flags = info->flags;
  const uint32_t result = PositionOf(*device, *info);
  info->size = sizeof(JoyPositionEx);
  info->flags = flags;
  return result;
}

uint32_t JoyGetPos(uint32_t id, JoyPosition* info) {
  if (!info) return kJoyBadParameter;
  JoyPositionEx full;
  // The default size of 52 passes the check there. That function takes the lock, so it must not be
  // held here.
  const uint32_t result = JoyGetPosEx(id, &full);
  if (result) return result;
  *info = JoyPosition{full.x, full.y, full.z, full.buttons & 0xF};
  return 0;
}

int PlugVirtualJoystick(const VirtualJoystickDesc& desc) {
  auto device = std::make_shared<Device>();
  JoystickInfo& info = device->info;
  info.name = desc.name;
  info.api = desc.api;
  info.kind = desc.kind;
  for (int id : desc.axisIds) {
    // Ids out of range are dropped, not clamped: {0, 20, 3} becomes {0, 3}. Repeated ids are kept.
    if (id >= 0 && id < kMaxJoystickAxes && info.axisIds.size() < static_cast<size_t>(kMaxJoystickAxes))
      info.axisIds.push_back(id);
  }
  info.buttons = std::clamp(desc.buttons, 0, desc.api == JoystickApi::kPad ? kMaxPadButtons : kMaxJoystickButtons);
  info.hats = desc.api == JoystickApi::kPad ? 0 : std::clamp(desc.hats, 0, kMaxJoystickHats);
  Table& table = TheTable();
  std::lock_guard<std::mutex> guard(table.lock);
  return AddDevice(table, std::move(device));
}

bool UnplugVirtualJoystick(int positionId) {
  Table& table = TheTable();
  std::lock_guard<std::mutex> guard(table.lock);
  std::shared_ptr<Device> device = Find(table, positionId);
  // Nodes cannot be unplugged here; they leave through a scan, a new opener or a reset.
  if (!device || device->decoder) return false;
  RemoveDevice(table, positionId);
  return true;
}

// Stored whatever the entry's api, but PositionOf reads the member that fits the api, so a state
// of another shape does not show in the position report.
void SetVirtualJoystickState(int positionId, const PadState& state) {
  Table& table = TheTable();
  std::lock_guard<std::mutex> guard(table.lock);
  if (auto device = Find(table, positionId)) device->pad = state;
}

void SetVirtualJoystickState(int positionId, const JoyPositionEx& state) {
  Table& table = TheTable();
  std::lock_guard<std::mutex> guard(table.lock);
  if (auto device = Find(table, positionId)) device->position = state;
}

void SetVirtualJoystickState(int positionId, const DirectJoyState& state) {
  Table& table = TheTable();
  std::lock_guard<std::mutex> guard(table.lock);
  if (auto device = Find(table, positionId)) device->direct = state;
}

void FailVirtualJoystickCall(int positionId, JoystickCall call, uint32_t code, int times) {
  Table& table = TheTable();
  std::lock_guard<std::mutex> guard(table.lock);
  // This value is the length of the failures array, one past its last index.
  if (call == JoystickCall::kCount) return;
  // A new script replaces the old one, and a times of 0 cancels it.
  if (auto device = Find(table, positionId)) device->failures[static_cast<int>(call)] = Failure{code, times};
}

int VirtualJoystickCallCount(int positionId, JoystickCall call) {
  Table& table = TheTable();
  std::lock_guard<std::mutex> guard(table.lock);
  auto device = Find(table, positionId);
  return device && call != JoystickCall::kCount ? device->counts[static_cast<int>(call)] : 0;
}

void ResetJoysticks() {
  Table& table = TheTable();
  std::lock_guard<std::mutex> guard(table.lock);
  for (auto& [id, device] : table.devices) device->gone = true;
  // One step for the whole clear, however many devices leave; clearing an empty table is no
  // change.
  if (!table.devices.empty()) ++table.generation;
  table.devices.clear();
  table.opener.reset();
  table.scanned = false;
}

void SetJoystickNodeOpener(std::unique_ptr<JoystickNodeOpener> opener) {
  Table& table = TheTable();
  std::lock_guard<std::mutex> guard(table.lock);
  // Ids are gathered first because RemoveDevice erases from the map this loop walks.
  std::vector<int> nodes;
  for (const auto& [id, device] : table.devices) {
    if (device->decoder) nodes.push_back(id);
  }
  for (int id : nodes) RemoveDevice(table, id);
  table.opener = std::move(opener);
  table.scanned = false;
}

void RefreshJoystickNodes(bool force) {
  Table& table = TheTable();
  std::lock_guard<std::mutex> guard(table.lock);
  const uint32_t now = TickCount();
  // Unsigned subtraction survives a wrap of the clock: from 0xFFFFFF00 to 200 is 456 ms, still too
  // soon.
  if (!force && table.scanned && now - table.lastScan < kNodeRescanMs) return;
  table.scanned = true;
  table.lastScan = now;
  if (!table.opener) table.opener = MakeDefaultJoystickNodeOpener();
  // The opener runs with the table locked, so its methods must not call the joystick functions
  // that take this lock.
  const std::vector<std::string> paths = table.opener->List();
  std::vector<int> leaving;
  for (const auto& [id, device] : table.devices) {
    if (!device->decoder) continue;
    // A lost node leaves even if its path is still listed; the loop below can then reopen it in
    // the same scan.
    if (device->lost || std::find(paths.begin(), paths.end(), device->path) == paths.end()) leaving.push_back(id);
  }
  // Removal comes before opening, so the freed ids can serve new nodes at once.
  for (int id : leaving) RemoveDevice(table, id);
  for (const std::string& path : paths) {
    bool open = false;
    for (const auto& [id, device] : table.devices) open = open || (device->decoder && device->path == path);
    // Checking for room first avoids opening a node that AddDevice would refuse.
    if (open || FreePositionId(table) < 0) continue;
    JoystickNode node;
    if (!table.opener->Open(path, node)) {
      // Open can fail after it has set the descriptor, so it is closed here; -1 is ignored.
      CloseJoystickNode(node.fd);
      continue;
    }
    AddDevice(table, DeviceOfNode(node, path));
  }
}

}  // namespace plat
