// The joystick table: virtual devices through the modules' functions, the
// device object's acquire rules, node event records and pipe-fed nodes.
#include "platform/joystick.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "platform/jsevents.h"
#include "platform/module.h"

namespace {

// The joystick table outlives a single test, so it is emptied on both sides: leftover devices
// would change the list sizes and pad user numbers the tests expect.
class JoystickTable : public testing::Test {
 protected:
  void SetUp() override { plat::ResetJoysticks(); }
  void TearDown() override { plat::ResetJoysticks(); }
};

// Builds one 8-byte Linux joystick event: a time of zero in bytes 0 to 3, the value in host byte
// order in 4 and 5, then type and number. Record(32767, 2, 0) on a little-endian host gives 00 00
// 00 00 FF 7F 02 00.
std::vector<uint8_t> Record(int16_t value, uint8_t type, uint8_t number) {
  std::vector<uint8_t> bytes(8, 0);
  std::memcpy(&bytes[4], &value, 2);
  bytes[6] = type;
  bytes[7] = number;
  return bytes;
}

TEST_F(JoystickTable, ModulesAnswerFromVirtualDevicesAndUnplugEndsThem) {
  plat::ModuleHandle pads = plat::LoadModule("XInput1_4.dll");
  plat::ModuleHandle positions = plat::LoadModule("winmm.dll");
  ASSERT_NE(pads, nullptr);
  ASSERT_NE(positions, nullptr);
  auto getState = reinterpret_cast<plat::PadGetStateFn>(plat::FindModuleSymbol(pads, "XInputGetState"));
  auto getPosEx = reinterpret_cast<plat::JoyGetPosExFn>(plat::FindModuleSymbol(positions, "joyGetPosEx"));
  auto getPos = reinterpret_cast<plat::JoyGetPosFn>(plat::FindModuleSymbol(positions, "joyGetPos"));
  ASSERT_TRUE(getState && getPosEx && getPos);

  // The counter's starting value is not known here, so the test compares a difference: two plugs
  // move it by two.
  const uint64_t before = plat::JoystickTableGeneration();
  const int stick = plat::PlugVirtualJoystick({"Stick", plat::JoystickApi::kPosition, 0, {0, 1}, 40, 9});
  const int pad = plat::PlugVirtualJoystick({"Pad", plat::JoystickApi::kPad, 0, {0, 1, 3, 4, 6, 7}, 20, 2});
  EXPECT_EQ(plat::JoystickTableGeneration(), before + 2);
  const std::vector<plat::JoystickInfo> list = plat::ListJoysticks();
  ASSERT_EQ(list.size(), 2u);
  // Counts are capped: 32 buttons, 4 hats; a pad has 14 buttons and no hats.
  EXPECT_EQ(list[0].buttons, 32);
  EXPECT_EQ(list[0].hats, 4);
  EXPECT_EQ(list[1].buttons, 14);
  EXPECT_EQ(list[1].hats, 0);
  // The first pad becomes user 0, the index getState takes below; the position functions take the
  // device id instead.
  EXPECT_EQ(list[1].padUser, 0);

  plat::JoyPositionEx position;
  position.x = 0;
  position.buttons = 5;
  plat::SetVirtualJoystickState(stick, position);
  plat::JoyPositionEx read;
  ASSERT_EQ(getPosEx(static_cast<uint32_t>(stick), &read), 0u);
  EXPECT_EQ(read.x, 0u);
  EXPECT_EQ(read.buttons, 5u);
  plat::JoyPosition small;
  ASSERT_EQ(getPos(static_cast<uint32_t>(stick), &small), 0u);
  EXPECT_EQ(small.buttons, 5u);

  plat::PadState state;
  state.thumbLX = 1234;
  plat::SetVirtualJoystickState(pad, state);
  plat::PadState got;
  ASSERT_EQ(getState(0, &got), 0u);
  EXPECT_EQ(got.thumbLX, 1234);
  EXPECT_EQ(getState(1, &got), plat::kPadNotConnected);

  // An injected failure is used up by one call: the next read returns 7 and the one after it
  // succeeds again.
  plat::FailVirtualJoystickCall(pad, plat::JoystickCall::kPadRead, 7);
  EXPECT_EQ(getState(0, &got), 7u);
  EXPECT_EQ(getState(0, &got), 0u);

  EXPECT_TRUE(plat::UnplugVirtualJoystick(pad));
  EXPECT_EQ(getState(0, &got), plat::kPadNotConnected);
  EXPECT_EQ(getPosEx(static_cast<uint32_t>(pad), &read), plat::kJoyUnplugged);
  // The stick is still plugged, so the wrong size is what makes this call fail, not a missing
  // device.
  read.size = 10;
  EXPECT_EQ(getPosEx(static_cast<uint32_t>(stick), &read), plat::kJoyBadParameter);
  plat::FreeModule(pads);
  plat::FreeModule(positions);
}

// Poll and GetDeviceState are refused until Acquire, work afterwards, and Poll reports lost input
// once the entry is unplugged. The object itself can still be called until Release, while a new
// open by the same id gives null.
TEST_F(JoystickTable, DeviceObjectNeedsAcquiringAndOutlivesItsEntry) {
  const int id = plat::PlugVirtualJoystick({"Wheel", plat::JoystickApi::kDevice, 0, {0, 1, 2}, 8, 1});
  plat::DirectInputDevice* device = plat::OpenJoystickDevice(id);
  ASSERT_NE(device, nullptr);
  plat::DirectJoyState state;
  state.x = 500;
  plat::SetVirtualJoystickState(id, state);
  plat::DirectJoyState read;
  EXPECT_EQ(device->Poll(), plat::kDeviceNotAcquired);
  EXPECT_EQ(device->GetDeviceState(sizeof read, &read), plat::kDeviceNotAcquired);
  EXPECT_EQ(device->Acquire(), plat::kDeviceOk);
  EXPECT_EQ(device->Poll(), plat::kDeviceOk);
  EXPECT_EQ(device->GetDeviceState(sizeof read, &read), plat::kDeviceOk);
  EXPECT_EQ(read.x, 500);
  EXPECT_EQ(device->GetDeviceState(4, &read), plat::kDeviceBadParameter);
  // Counted before the second Acquire below, which is made after the unplug.
  EXPECT_EQ(plat::VirtualJoystickCallCount(id, plat::JoystickCall::kDeviceAcquire), 1);
  plat::UnplugVirtualJoystick(id);
  EXPECT_EQ(device->Poll(), plat::kDeviceInputLost);
  EXPECT_EQ(device->Acquire(), plat::kDeviceInputLost);
  device->Release();
  EXPECT_EQ(plat::OpenJoystickDevice(id), nullptr);
}

TEST(JoystickEvents, RecordsDriveThePositionReport) {
  // X, Y, a throttle, the first hat pair, a second hat pair (ignored).
  plat::JoystickEventDecoder decoder({0x00, 0x01, 0x06, 0x10, 0x11, 0x12}, 3);
  struct Row {
    int16_t value;
    uint8_t type, number;
    uint32_t plat::JoyPositionEx::*field;
    uint32_t expected;
  };
  // One decoder takes all rows, so state carries over and their order matters. Number indexes the
  // code list, so 3 and 4 are the first hat's axes. Axis values gain 32768: -32767 becomes 1.
  // Button 2 sets bit 2, giving 4; button 7 is past the three declared, so 4 stays. The hat goes
  // up (0), up and right (4500), right (9000), then centred (0xFFFF). Type 0x82 is an axis event
  // with the initial-state bit 0x80.
  const Row rows[] = {
      {32767, 2, 0, &plat::JoyPositionEx::x, 65535},  {-32767, 2, 1, &plat::JoyPositionEx::y, 1},
      {-32768, 0x82, 2, &plat::JoyPositionEx::z, 0},  {1, 1, 2, &plat::JoyPositionEx::buttons, 4},
      {1, 1, 7, &plat::JoyPositionEx::buttons, 4},    {-32767, 2, 4, &plat::JoyPositionEx::pov, 0},
      {32767, 2, 3, &plat::JoyPositionEx::pov, 4500}, {0, 2, 4, &plat::JoyPositionEx::pov, 9000},
      {0, 2, 3, &plat::JoyPositionEx::pov, 0xFFFF},   {5, 2, 5, &plat::JoyPositionEx::pov, 0xFFFF},
      {5, 2, 200, &plat::JoyPositionEx::pov, 0xFFFF},
  };
  for (const Row& row : rows) {
    const std::vector<uint8_t> bytes = Record(row.value, row.type, row.number);
    // Split over two feeds: the partial record waits.
    decoder.Feed(bytes.data(), 3);
    decoder.Feed(bytes.data() + 3, 5);
    EXPECT_EQ(decoder.Position().*(row.field), row.expected) << row.value << " " << int(row.number);
  }
  EXPECT_EQ(plat::JoystickSlotAxisId(plat::AssignJoystickSlots({0x05, 0x03, 0x04})[0]), 5);
}

// Nodes made of pipes, with the name and counts the ioctls would give.
class PipeNodes : public plat::JoystickNodeOpener {
 public:
  // Both pointers are borrowed: the test keeps the path list and the descriptor, so it can empty
  // the list or write to the node after handing the opener over.
  explicit PipeNodes(std::vector<std::string>* present, int* writeEnd) : m_present(present), m_writeEnd(writeEnd) {}
  std::vector<std::string> List() override { return *m_present; }
  bool Open(const std::string&, plat::JoystickNode& node) override {
    int fds[2];
    // Non-blocking, so reading a drained pipe returns at once rather than waiting for another
    // event.
    if (::pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0) return false;
    node.fd = fds[0];
    *m_writeEnd = fds[1];
    node.name = "Pipe Pad";
    node.axes = 3;
    node.buttons = 4;
    node.axisCodes = {0x00, 0x01, 0x05};
    return true;
  }

 private:
  std::vector<std::string>* m_present;
  int* m_writeEnd;
};

TEST_F(JoystickTable, PipeFedNodeIsShownAsPositionReportsAndLeavesWhenClosed) {
  std::vector<std::string> present = {"/dev/input/js0"};
  int writeEnd = -1;
  plat::SetJoystickNodeOpener(std::make_unique<PipeNodes>(&present, &writeEnd));
  plat::RefreshJoystickNodes();
  const std::vector<plat::JoystickInfo> list = plat::ListJoysticks();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].name, "Pipe Pad");
  EXPECT_EQ(list[0].axisIds, (std::vector<int>{0, 1, 5}));
  EXPECT_EQ(list[0].buttons, 4);
  ASSERT_GE(writeEnd, 0);

  // Both records go into the pipe together and the first position read takes in both: x rises to
  // 65535, and button 1 sets bit 1, which is 2.
  std::vector<uint8_t> bytes = Record(32767, 2, 0);
  const std::vector<uint8_t> press = Record(1, 1, 1);
  bytes.insert(bytes.end(), press.begin(), press.end());
  ASSERT_EQ(::write(writeEnd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  plat::JoyPositionEx read;
  ASSERT_EQ(plat::JoyGetPosEx(static_cast<uint32_t>(list[0].positionId), &read), 0u);
  EXPECT_EQ(read.x, 65535u);
  EXPECT_EQ(read.buttons, 2u);
  // Nothing new: the same report.
  ASSERT_EQ(plat::JoyGetPosEx(static_cast<uint32_t>(list[0].positionId), &read), 0u);
  EXPECT_EQ(read.x, 65535u);

  ::close(writeEnd);
  // With the write end closed, the drained pipe reads as end of file, unlike an empty open one,
  // and the node counts as unplugged.
  EXPECT_EQ(plat::JoyGetPosEx(static_cast<uint32_t>(list[0].positionId), &read), plat::kJoyUnplugged);
  // Taken after the failed read, so the step of one belongs to the refresh that drops the entry.
  const uint64_t before = plat::JoystickTableGeneration();
  present.clear();
  plat::RefreshJoystickNodes(true);
  EXPECT_TRUE(plat::ListJoysticks().empty());
  EXPECT_EQ(plat::JoystickTableGeneration(), before + 1);
}

}  // namespace
