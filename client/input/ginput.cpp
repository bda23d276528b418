// The joystick driver: its device table, built from the platform's joystick
// table when discovery is on, and the settings form.
#include "client/input/ginput.h"

#include <algorithm>
#include <cstdio>

#include "gk/inifile.h"
#include "platform/files.h"

namespace {

// Keeps the joystick table and answers questions about it. The constructor loads the system
// modules whose entry points the poll methods call; Enumerate reads the setting and builds one
// Record per listed joystick, and Release drops them. The other methods reach a device through
// GetDevice or a pointer it gave out, and such pointers end with the next rebuild or Release.
// DeviceChanged compares the platform table's generation with the one Enumerate noted.
constexpr const char* kErrorLog = "dinput.log";
const char* const kAxisNames[18] = {"X",     "Y",     "Z",     "RX",    "RY",    "RZ",    "RU",    "RV",    "AXISA",
                                    "AXISB", "AXISC", "AXISD", "AXISE", "AXISF", "AXISG", "AXISH", "AXISI", "AXISJ"};

}  // namespace

// A device record with what it owns.
struct GDInput::Record {
  // The device holds plain pointers to the name, axes and hats below, so they must live as long as
  // it does. A copy would point into the first record and release its device object twice, hence
  // the deleted copies.
  JoystickDevice device;
  std::string name;
  std::vector<std::unique_ptr<GDJoystickAxis>> axes;
  std::vector<std::unique_ptr<JoystickHat>> hats;

  Record() = default;
  Record(const Record&) = delete;
  Record& operator=(const Record&) = delete;
  // The object is null when none was opened or when a failed poll already gave it up.
  ~Record() {
    if (device.directInput) {
      device.directInput->Unacquire();
      device.directInput->Release();
    }
  }
};

GDJoystickAxis::GDJoystickAxis(int axisId) { id = axisId; }

const char* GDJoystickAxis::GetName() { return id >= 0 && id < 18 ? kAxisNames[id] : "AXIS"; }

void GDJoystickAxis::SetDeadZone(int min, int max) {
  m_deadMin = min;
  m_deadMax = max;
  m_hasDeadZone = true;
}

// The outputs are written in either case; the answer tells whether a dead zone was ever set, which
// 0 and 0 alone could not.
bool GDJoystickAxis::GetDeadZone(int& min, int& max) {
  min = m_deadMin;
  max = m_deadMax;
  return m_hasDeadZone;
}

void GDJoystickAxis::SetSaturation(int min, int max) {
  m_satMin = min;
  m_satMax = max;
  m_hasSaturation = true;
}

bool GDJoystickAxis::GetSaturation(int& min, int& max) {
  min = m_satMin;
  max = m_satMax;
  return m_hasSaturation;
}

void GDJoystickAxis::SetCenter(int value) {
  m_center = value;
  m_hasCenter = true;
}

bool GDJoystickAxis::GetCenter(int& value) {
  value = m_center;
  return m_hasCenter;
}

GDInput::GDInput() {
  // COM start-up has no counterpart here.
  // The log is appended to through the resolver, which may find it in
  // another case; the one it finds goes.
  plat::DeleteFile(kErrorLog);
  // A module that does not load is passed over, and the poll methods test each entry point before
  // calling it. A pad without XInputGetState is read through the position reports.
  m_xinput = plat::LoadModule("xinput1_4.dll");
  if (m_xinput) {
    m_xinputGetState = reinterpret_cast<plat::PadGetStateFn>(plat::FindModuleSymbol(m_xinput, "XInputGetState"));
  }
  m_winmm = plat::LoadModule("winmm.dll");
  if (m_winmm) {
    m_joyGetPosEx = reinterpret_cast<plat::JoyGetPosExFn>(plat::FindModuleSymbol(m_winmm, "joyGetPosEx"));
    m_joyGetPos = reinterpret_cast<plat::JoyGetPosFn>(plat::FindModuleSymbol(m_winmm, "joyGetPos"));
  }
}

GDInput::~GDInput() {
  // The records go first, so their device objects are released while the modules are still loaded.
  m_devices.clear();
  if (m_xinput) plat::FreeModule(m_xinput);
  if (m_winmm) plat::FreeModule(m_winmm);
}

int GDInput::Enumerate() {
  GKIniFuncs* ini = TheIniFuncs();
  // Discovery is off unless the setting is non-zero. That still counts as success, and no devices
  // are looked for.
  m_discovery = ini && ini->GetInt("Kessaran", "joystickdiscovery", 0, "config.ini") != 0;
  if (!m_discovery) return 1;
  // Enumerating twice builds the table once.
  m_devices.clear();
  plat::RefreshJoystickNodes();
  // Noted after the refresh, which can raise the generation; noted before it, DeviceChanged would
  // report a change this table already contains.
  m_generation = plat::JoystickTableGeneration();
  for (const plat::JoystickInfo& info : plat::ListJoysticks()) {
    if (m_devices.size() >= static_cast<size_t>(plat::kMaxJoysticks)) break;
    auto record = std::make_unique<Record>();
    JoystickDevice& device = record->device;
    record->name = info.name;
    device.name = record->name.c_str();
    device.enabled = 1;
    device.connected = 1;
    const bool pad = info.api == plat::JoystickApi::kPad;
    for (int id : info.axisIds) {
      if (device.axisCount >= kJoystickAxes) break;
      auto& axis = record->axes.emplace_back(std::make_unique<GDJoystickAxis>(id));
      device.axes[device.axisCount++] = axis.get();
    }
    // A pad is held to the size of the key table that PollXInput indexes, other devices to the
    // button array. A negative count becomes 0.
    device.buttonCount = std::clamp(info.buttons, 0, pad ? plat::kMaxPadButtons : kJoystickButtons);
    for (int h = 0; h < std::clamp(info.hats, 0, kJoystickHats); ++h) {
      device.hats[h] = record->hats.emplace_back(std::make_unique<JoystickHat>()).get();
      device.hatCount = h + 1;
    }
    device.xinputUser = info.padUser;
    // The same id opens the device object below, so a device that loses the object can still be
    // read by its position reports.
    device.winmmId = info.positionId;
    device.kind = pad ? kXInputKind : info.kind;
    if (info.api == plat::JoystickApi::kDevice) device.directInput = plat::OpenJoystickDevice(info.positionId);
    m_devices.push_back(std::move(record));
  }
  return 1;
}

int GDInput::Release() {
  // Pointers from GetDevice and GetName, and the names in a settings form, are dangling after
  // this. The modules stay loaded, so Enumerate may follow.
  m_devices.clear();
  return 1;
}

int GDInput::GetCount() { return static_cast<int>(m_devices.size()); }

const char* GDInput::GetName(int index) {
  JoystickDevice* device = GetDevice(index);
  return device ? device->name : nullptr;
}

JoystickDevice* GDInput::GetDevice(int index) {
  if (index < 0 || static_cast<size_t>(index) >= m_devices.size()) return nullptr;
  return &m_devices[static_cast<size_t>(index)]->device;
}

void GDInput::RunControlPanel(JoystickDevice* device) {
  if (device && device->connected && device->enabled && device->directInput)
    device->directInput->RunControlPanel(nullptr, 0);
}

int GDInput::GetButtonKey(JoystickDevice* device, int button) {
  static const int kTableA[12] = {0xF63, 0xF60, 0xF61, 0xF64, 0xF66, 0xF67, 0, 0, 0x1B, 0xF6C, 0xF6A, 0xF6B};
  static const int kTableB[12] = {0xF60, 0xF61, 0xF63, 0xF64, 0xF66, 0xF67, 0x1B, 0xF6C, 0xF6A, 0xF6B, 0, 0};
  if (!device || !device->connected || !device->enabled || button < 0 || button > 31) return 0;
  if (button >= 12) return 0;
  // Kinds 1 and 2 number their buttons differently: button 8 is 0x1B there and 0xF6A on other
  // kinds. A 0 in a table means the button has no key.
  return device->kind == 1 || device->kind == 2 ? kTableA[button] : kTableB[button];
}

const JoystickSettingsForm* GDInput::GetSettingsForm() {
  // One form is reused, so the returned pointer shows the latest call's contents. It covers the
  // first device only.
  m_form = JoystickSettingsForm{};
  JoystickDevice* device = GetDevice(0);
  if (!device) {
    m_form.entries[0].name = "No joysticks";
    m_form.count = 1;
    return &m_form;
  }
  m_form.entries[0] = JoystickSettingsEntry{device->name, {"Disabled", "Enabled"}, 2, device->enabled};
  m_form.count = 1;
  for (int a = 0; a < device->axisCount && a < kJoystickAxes; ++a) {
    JoystickAxis* axis = device->axes[a];
    // Skipped axes take no entry: with ids 0, 14 and 5, entries 1 and 2 are the first and third
    // axis. SetSettingsForm has to skip the same ones, or values reach the wrong axis.
    if (!axis || axis->id > 13) continue;
    m_form.entries[m_form.count++] = JoystickSettingsEntry{axis->GetName(), {"normal", "inverted"}, 2, axis->invert};
  }
  return &m_form;
}

void GDInput::SetSettingsForm(const JoystickSettingsForm& form) {
  JoystickDevice* device = GetDevice(0);
  if (!device || form.count < 1) return;
  // A 0 here makes Poll turn the device away until it is enabled again.
  device->enabled = form.entries[0].value;
  int entry = 1;
  for (int a = 0; a < device->axisCount && a < kJoystickAxes && entry < form.count; ++a) {
    JoystickAxis* axis = device->axes[a];
    if (!axis || axis->id > 13) continue;
    axis->invert = form.entries[entry++].value != 0;
  }
}

bool GDInput::DeviceChanged() {
  if (!m_discovery) return false;
  plat::RefreshJoystickNodes();
  // The noted generation is not updated here, so the answer stays true until Enumerate runs again.
  return plat::JoystickTableGeneration() != m_generation;
}

int HatFlagsFromAngle(uint32_t angle) {
  // Angles are hundredths of a degree clockwise from up. The centred value must be tested first,
  // or 65535 would fall through to 9, up and left. Anything between two main directions sets both
  // bits: 4500 gives 3, up and right.
  if ((angle & 0xFFFF) == 0xFFFF) return 0;
  if (angle == 0) return 1;
  if (angle < 9000) return 3;
  if (angle == 9000) return 2;
  if (angle < 18000) return 6;
  if (angle == 18000) return 4;
  if (angle < 27000) return 12;
  if (angle == 27000) return 8;
  return 9;
}

namespace {
// Its constructor runs during static initialisation, before main, so it must not rely on the
// game's own start-up; the setting is read later, in Enumerate.
GDInput g_driver;
}  // namespace

GInput* g_joystick_driver = &g_driver;
