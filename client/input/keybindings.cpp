// Key bindings: binding and unbinding codes, the bind section of
// "wgaf.cfg" with the input settings of "config.ini", the console commands
// bind, print and load, and the scripts' look-ups.
#include <cmath>
#include <cstring>
#include <lua.hpp>
#include <string>

#include "client/base/commandfile.h"
#include "client/base/savedlines.h"
#include "client/input/bindingreport.h"
#include "client/input/ginput.h"
#include "client/input/inputcodes.h"
#include "client/input/inputmanager.h"
#include "client/input/joystickcontrols.h"
#include "gk/gamelog.h"
#include "gk/inifile.h"
#include "gk/vfs.h"
#include "lua/base/luanumbers.h"
#include "platform/cnames.h"

namespace {

// Ties input codes to commands and carries those ties from one run to the next. Ordinary codes get
// a record in m_binds, mouse and sensor axes a single command slot each, and joystick codes are
// handed on to the driver's records. A binding is tested when it is made for whether a script line
// can express it, so the later save can write it. Lines of the start-up script whose command is
// not registered wait in m_pendingBinds and are written back by the save. Scripts find bindings by
// command name through one shared search position.
constexpr float kPi = 3.14159f;
// Centre angles (radians) by index.
constexpr float kCenterAngles[6] = {0.0f, -0.523598f, -0.785398f, -1.047197f, -1.570795f, 0.0f};

// An empty slot or a command without a name matches nothing. The name itself must not be null.
bool SameName(const BaseEvent* command, const char* name) {
  return command && command->name && plat::CEqualNoCase(command->name, name);
}

// Compares all four top bits instead of testing one, so a code that also carries another device
// bit there is not taken for a keyboard code.
bool IsKeyboard(uint32_t code) { return (code & 0xF0000000u) == kKeyboardCode; }

// A keyboard code that is one character a bind line can carry back.
bool IsWritableCharacter(uint32_t code) {
  // Removing only the keyboard mark leaves any other high bits in place, and the 0xFF limit then
  // rejects them. A remainder of 0x60 passes; 0x1B is a control character and needs a key name.
  const uint32_t c = code & ~kKeyboardCode;
  return IsKeyboard(code) && c <= 0xFF && c >= 0x20 && c != 0x7F;
}

// The key of a binding as its bind line names it: the key name, else the
// character between the quotes it is not; false when no line can name it.
bool BindKeyText(const char* keyName, uint32_t code, std::string& key) {
  key.clear();
  if (keyName) {
    key = keyName;
    return true;
  }
  if (!IsWritableCharacter(code)) return false;
  const char character[2] = {static_cast<char>(code & 0xFF), 0};
  // AppendQuotedArgument hands back a reason on failure, so null means the character was appended.
  return AppendQuotedArgument(key, character) == nullptr;
}

// The key of a pending binding: a keyboard code by its character, any other
// by its name.
bool PendingKeyText(uint32_t code, std::string& key) {
  const char* name = GetInputCodeName(code);
  // Only a name of exactly one character goes through the quoting path. Longer names, and those of
  // other devices, are used as they stand.
  if (IsKeyboard(code) && name[0] && !name[1]) return BindKeyText(nullptr, code, key);
  key = name;
  return true;
}

// "bind <key> <command>": null, or why "wgaf.cfg" could not give the
// binding back through it.
const char* BindLine(const std::string& key, const char* command, std::string& line) {
  line = "bind " + key + " ";
  if (const char* why = AppendWordArgument(line, command)) return why;
  return CheckSavedLineLength(line);
}

// False, with the reason logged, when a binding of the key to the command
// could not be saved so that it reads back; the key keeps what it had.
bool BindingCanBeSaved(const char* keyName, uint32_t code, const char* command) {
  std::string key;
  std::string line;
  // A key without any text is still allowed: the binding works during this run, and SaveBindings
  // logs that it is not kept.
  if (!BindKeyText(keyName, code, key)) return true;  // never saved: said at the save
  const char* why = BindLine(key, command, line);
  if (!why) return true;
  LogPrintf(g_game_log, "bind: '%s' keeps its binding; wgaf.cfg could not keep the new one, as %s",
            LogName(GetInputCodeName(code)).c_str(), why);
  return false;
}

void WriteBindLine(FILE* file, const std::string& key, const char* command) {
  std::string line;
  if (const char* why = BindLine(key, command, line)) {
    // One binding that cannot be expressed is logged and skipped, and the rest of the save goes
    // on.
    LogPrintf(g_game_log, "wgaf.cfg: the binding of %s is not written, as %s", LogName(key).c_str(), why);
  } else {
    std::fprintf(file, "%s\n", line.c_str());
  }
}

// The command handlers, with the input manager as their fixed argument.
InputManager* Manager(intptr_t fixed) { return reinterpret_cast<InputManager*>(fixed); }

// Passes on three meanings through the text argument of Bind: with the key alone it is null and
// the binding is reported, an empty second argument removes the binding, and any other sets it.
void BindCommand(const CommandArgs& args, intptr_t fixed) {
  InputManager* input = Manager(fixed);
  if (args.empty()) {
    input->PrintBinds(3);
    return;
  }
  if (args.size() > 2) {
    LogPrintf(g_game_log, "%s", "Usage: bind <key> [command]");
    return;
  }
  const uint32_t code = ParseInputCode(args[0]);
  if (code == 0) return;
  input->Bind(code, args.size() == 2 ? args[1] : nullptr);
}

void PrintCommand(const CommandArgs& args, intptr_t fixed) {
  if (args.size() != 1) {
    LogPrintf(g_game_log, "%s", "Usage: print <category>");
    return;
  }
  // Text that is not a number converts to 0 and so prints category 0.
  Manager(fixed)->PrintBinds(static_cast<int>(std::strtol(args[0], nullptr, 10)));
}

void LoadCommand(const CommandArgs& args, intptr_t) {
  if (args.empty()) {
    LogPrintf(g_game_log, "%s", "Usage: load [script.txt] <script2.txt> ...");
    return;
  }
  // This does not set m_loadingBinds, so a bind to an unknown command in a script loaded from the
  // console is logged but not kept as pending.
  for (const char* name : args) ExecCommandFile(name);
}

// The search of FindNextBindForCommand.
struct BindSearch {
  char name[256] = {};
  // Counts list positions, not matches: it is the index of the first record the next call looks
  // at. Adding or removing records between calls therefore shifts what a running search sees.
  size_t recordsPassed = 0;
  int joystickMatches = 0;
  bool active = false;
  BindMatch answer{};
};
// There is one search for all callers, so starting a new one abandons the one in progress.
BindSearch Search;

}  // namespace

void RegisterBindCommands(InputManager* input) {
  // The pointer travels as an integer and Manager casts it back in each handler, so the input
  // manager must outlive the use of these commands.
  const intptr_t self = reinterpret_cast<intptr_t>(input);
  LinkCommand(new CommandFunc("bind", BindCommand, self));
  LinkCommand(new CommandFunc("print", PrintCommand, self));
  LinkCommand(new CommandFunc("load", LoadCommand, self));
}

std::list<BindRecord*>::iterator InputManager::FindRecord(uint32_t code) {
  for (auto it = m_binds.begin(); it != m_binds.end(); ++it) {
    if ((*it)->code == code) return it;
  }
  return m_binds.end();
}

void InputManager::NotePending(const char* text, uint32_t code) {
  // Only the script run by LoadBindings leaves pending entries; at other times an unknown command
  // is just logged by the caller.
  if (!m_loadingBinds) return;
  std::string key;
  std::string line;
  const char* why = PendingKeyText(code, key) ? BindLine(key, text, line) : "its key has no name";
  if (why) {
    LogPrintf(g_game_log, "bind: '%s' to '%s' is not kept for the next run; wgaf.cfg could not keep it, as %s",
              LogName(GetInputCodeName(code)).c_str(), LogName(text).c_str(), why);
    return;
  }
  // The key's last line wins, as it would at the next start.
  ForgetPending(code);
  m_pendingBinds.emplace_back(text, code);
}

void InputManager::ForgetPending(uint32_t code) {
  m_pendingBinds.remove_if([code](const auto& pending) { return pending.second == code; });
}

bool InputManager::HasPending(uint32_t code) const {
  for (const auto& pending : m_pendingBinds) {
    if (pending.second == code) return true;
  }
  return false;
}

// Returns 0 for a non-joystick code only when the new binding could not be saved, in which case
// the old one stays. Reporting, removing and even an unknown command return 1; joystick codes
// return whatever BindJoystick does.
int InputManager::Bind(uint32_t code, const char* text) {
  if (code & kJoystickCode) return BindJoystick(code, text);
  // BindMouseAxis returns 0 for a mouse code that is not an axis, and such a code then falls
  // through to the ordinary records below. The sensor test works the same way.
  if ((code & kMouseCode) && BindMouseAxis(code, text)) return 1;
  if ((code & kSensorCode) && BindSensorAxis(code, text)) return 1;
  if (!text) {
    BindRecord* record = FindBind(code);
    ReportBinding(record ? record->press : nullptr);
    return 1;
  }
  if (!*text) {
    Unbind(code);
    ForgetPending(code);
    return 1;
  }
  auto existing = FindRecord(code);
  BaseEvent* press = FindCommand(text);
  if (!press) {
    LogPrintf(g_game_log, "bind: no such command '%s'", LogName(text).c_str());
    NotePending(text, code);
    // An unknown command still takes away the old binding, so the code ends up unbound, unlike the
    // refusal further down that leaves it alone.
    if (existing != m_binds.end()) {
      delete *existing;
      m_binds.erase(existing);
    }
    return 1;
  }
  const KeyName* name = FindKeyNameByCode(code);
  if (!BindingCanBeSaved(name ? name->name : nullptr, code, press->name)) return 0;
  // Reusing the existing record keeps at most one per code, which FindRecord relies on when it
  // stops at the first match.
  BindRecord* record = existing != m_binds.end() ? *existing : m_binds.emplace_back(new BindRecord);
  record->press = press;
  record->release = ReleaseCommandFor(press);
  record->keyName = name ? name->name : nullptr;
  record->code = code;
  // A binding to a command this run lacks, kept from the bind script, is
  // superseded: written after this one, it would undo it at the next start.
  ForgetPending(code);
  return 1;
}

namespace {

// The shared part of the axis slots: report, clear or set. True when the
// slot now holds what the text asked for (cleared or set).
bool BindSlot(BaseEvent*& slot, const char* text, InputManager& input, uint32_t code,
              void (InputManager::*pending)(const char*, uint32_t)) {
  if (!text) {
    ReportBinding(slot);
    return false;
  }
  if (!*text) {
    slot = nullptr;
    return true;
  }
  BaseEvent* command = FindCommand(text);
  if (!command) {
    slot = nullptr;
    LogPrintf(g_game_log, "bind: no such command '%s'", LogName(text).c_str());
    (input.*pending)(text, code);
    // False keeps the caller from calling ForgetPending, which would drop the entry just noted.
    return false;
  }
  const KeyName* name = FindKeyNameByCode(code);
  if (!BindingCanBeSaved(name ? name->name : nullptr, code, command->name)) return false;
  slot = command;
  return true;
}

}  // namespace

int InputManager::BindMouseAxis(uint32_t code, const char* text) {
  BaseEvent** slot = code == kMouseXCode ? &m_mouseXCommand : code == kMouseYCode ? &m_mouseYCommand : nullptr;
  if (!slot) return 0;
  if (BindSlot(*slot, text, *this, code, &InputManager::NotePending)) ForgetPending(code);
  return 1;
}

int InputManager::BindSensorAxis(uint32_t code, const char* text) {
  if (code < kAccelXCode || code > kAccelZCode) return 0;
  // The code's distance from kAccelXCode is the array index, so the sensor codes must stay
  // consecutive, in the order X, Y, Z that SaveBindings writes.
  if (BindSlot(m_accelCommands[code - kAccelXCode], text, *this, code, &InputManager::NotePending)) ForgetPending(code);
  return 1;
}

// Clears the live binding only. Bind drops the pending entry itself when it is given an empty
// text.
void InputManager::Unbind(uint32_t code) {
  if (code & kJoystickCode) {
    UnbindJoystickControl(code);
    return;
  }
  if (code == kMouseXCode) {
    m_mouseXCommand = nullptr;
  } else if (code == kMouseYCode) {
    m_mouseYCommand = nullptr;
  } else if (code >= kAccelXCode && code <= kAccelZCode) {
    m_accelCommands[code - kAccelXCode] = nullptr;
  } else {
    auto it = FindRecord(code);
    if (it != m_binds.end()) {
      delete *it;
      m_binds.erase(it);
    }
  }
}

void UnbindCommand(const char* name) {
  InputManager* input = TheInputManager;
  if (!input || !name) return;
  for (auto it = input->m_binds.begin(); it != input->m_binds.end();) {
    if (SameName((*it)->press, name)) {
      delete *it;
      // erase returns the following record, so the iterator advances only in the other branch;
      // advancing here too would skip one.
      it = input->m_binds.erase(it);
    } else {
      ++it;
    }
  }
  for (BaseEvent** slot : {&input->m_mouseXCommand, &input->m_mouseYCommand, &input->m_accelCommands[0],
                           &input->m_accelCommands[1], &input->m_accelCommands[2]}) {
    if (SameName(*slot, name)) *slot = nullptr;
  }
  ForEachJoystickBinding([name](BaseEvent*& press, BaseEvent** release) {
    if (!SameName(press, name)) return;
    press = nullptr;
    if (release) *release = nullptr;
  });
}

void InputManager::ClearAllBinds() {
  // The list holds plain pointers, so the records must be deleted before it is cleared.
  for (BindRecord* record : m_binds) delete record;
  m_binds.clear();
  // Kept, they would come back at the next start over what replaces them.
  m_pendingBinds.clear();
  m_mouseXCommand = m_mouseYCommand = nullptr;
  for (BaseEvent*& slot : m_accelCommands) slot = nullptr;
  ForEachJoystickBinding([](BaseEvent*& press, BaseEvent** release) {
    press = nullptr;
    if (release) *release = nullptr;
  });
}

// A name starts a search and null continues it. For a command on two keys and one joystick button,
// successive calls give the first key, the second key, the button and then null. Mouse and sensor
// axis slots are not searched. The result points to shared storage that the next match overwrites.
const BindMatch* FindNextBindForCommand(const char* name) {
  InputManager* input = TheInputManager;
  if (name) {
    std::strncpy(Search.name, name, sizeof Search.name - 1);
    // strncpy adds no terminator when the name fills the space; names are cut to 255 characters.
    Search.name[sizeof Search.name - 1] = '\0';
    Search.recordsPassed = 0;
    Search.joystickMatches = 0;
    Search.active = true;
  }
  if (!input || !Search.active) return nullptr;
  size_t index = 0;
  for (const BindRecord* record : input->m_binds) {
    if (index++ < Search.recordsPassed) continue;
    // With a match at index 1 this stores 2, so the next call skips records 0 and 1 and resumes at
    // index 2.
    Search.recordsPassed = index;
    if (SameName(record->press, Search.name)) {
      Search.answer = BindMatch{record->keyName, record->code};
      return &Search.answer;
    }
  }
  Search.recordsPassed = index;
  uint32_t code = 0;
  if (FindJoystickBindForCommand(Search.name, Search.joystickMatches, code)) {
    ++Search.joystickMatches;
    Search.answer = BindMatch{nullptr, code};
    return &Search.answer;
  }
  // Further calls with null keep returning null until a name starts a new search.
  Search.active = false;
  return nullptr;
}

void InputManager::PrintBinds(int category) {
  // Category 0 prints commands and bindings, 3 only bindings, and any other value only commands.
  if (category != 0 && category != 3) {
    ListCommands(category);
    return;
  }
  if (category == 0) ListCommands(0);
  for (const BindRecord* record : m_binds) {
    if (!record->keyName && IsKeyboard(record->code)) {
      LogPrintf(g_game_log, "'%c'  %s", static_cast<char>(record->code & 0xFF), NameOr(record->press, ""));
    } else {
      LogPrintf(g_game_log, "%s  %s", record->keyName ? record->keyName : GetInputCodeName(record->code),
                NameOr(record->press, ""));
    }
  }
}

int InputManager::LoadBindings() {
  const char* file = "dat/wgaf.cfg.master";
  // Opened merely to see whether it exists; the name is then passed to ExecCommandFile.
  if (VfsFile* found = VfsOpen("wgaf.cfg", "rb", nullptr)) {
    VfsClose(found);
    file = "wgaf.cfg";
  }
  // The flag covers the script alone, so the fallback bindings below and later console input are
  // never noted as pending.
  m_loadingBinds = 1;
  const int result = ExecCommandFile(file);
  m_loadingBinds = 0;
  if (result == 0) {
    Bind(0x10000060, "ConsoleToggle");
    Bind(0x1000001B, "Quit");
  }
  LoadJoystickSections(kSettingsFile);

  GKIniFuncs* ini = TheIniFuncs();
  const struct {
    const char* section;
    const char* key;
  } inverts[5] = {{"Mouse", "xaxisinvert"},
                  {"Mouse", "yaxisinvert"},
                  {"Accel", "xaxisinvert"},
                  {"Accel", "yaxisinvert"},
                  {"Accel", "zaxisinvert"}};
  m_invertFlags = 0;
  for (int bit = 0; bit < 5; ++bit) {
    // The table position is the bit number that SaveBindings reads back: inverting mouse Y and
    // sensor Z gives bits 1 and 4, which is 18.
    if (ini->GetInt(inverts[bit].section, inverts[bit].key, 0, kSettingsFile)) m_invertFlags |= 1 << bit;
  }
  // The file holds twice the value in use: 6 becomes 3.0, and the save writes 6 again.
  m_mouseSensitivity = static_cast<float>(ini->GetInt("Mouse", "sensitivity", 6, kSettingsFile)) * 0.5f;
  m_accelSensitivity = static_cast<float>(ini->GetInt("Accel", "sensitivity", 100, kSettingsFile)) / 100.0f;
  // As unsigned, a negative index becomes huge, so the single test below sends it to the default 2
  // as well.
  const unsigned angle = static_cast<unsigned>(ini->GetInt("Accel", "centerangle", 2, kSettingsFile));
  m_accelCenterAngle = angle >= 6 ? 2 : static_cast<int>(angle);
  // The default follows the chosen preset in whole degrees: index 2 is -0.785398 radians, or about
  // -45 degrees, and adding 0.5 before floor rounds it to -45.
  const int customDefault = static_cast<int>(std::floor(kCenterAngles[m_accelCenterAngle] * 180.0f / kPi + 0.5f));
  m_accelCenterAngleCustom =
      static_cast<float>(ini->GetInt("Accel", "centerangleCustom", customDefault, kSettingsFile)) * kPi / 180.0f;
  SetMouseLook(ini->GetInt("Mouse", "mlook", 1, kSettingsFile) != 0);
  return result;
}

int InputManager::SaveBindings(FILE* file) {
  SaveJoystickSections();
  GKIniFuncs* ini = TheIniFuncs();
  ini->WriteInt("Mouse", "xaxisinvert", (m_invertFlags >> 0) & 1, kSettingsFile);
  ini->WriteInt("Mouse", "yaxisinvert", (m_invertFlags >> 1) & 1, kSettingsFile);
  ini->WriteInt("Accel", "xaxisinvert", (m_invertFlags >> 2) & 1, kSettingsFile);
  ini->WriteInt("Accel", "yaxisinvert", (m_invertFlags >> 3) & 1, kSettingsFile);
  ini->WriteInt("Accel", "zaxisinvert", (m_invertFlags >> 4) & 1, kSettingsFile);
  // Saturating: a value out of the file's range must not become garbage.
  ini->WriteInt("Mouse", "sensitivity", ClampToInt32(m_mouseSensitivity * 2.0f), kSettingsFile);
  ini->WriteInt("Accel", "sensitivity", ClampToInt32(m_accelSensitivity * 100.0f), kSettingsFile);
  ini->WriteInt("Accel", "centerangle", m_accelCenterAngle, kSettingsFile);
  ini->WriteInt("Accel", "centerangleCustom", ClampToInt32(std::floor(m_accelCenterAngleCustom * 180.0f / kPi + 0.5f)),
                kSettingsFile);
  ini->WriteInt("Mouse", "mlook", m_mouseLook ? 1 : 0, kSettingsFile);
  // Without a file only the settings are stored, and the result is 0.
  if (!file) return 0;

  std::string key;
  for (const BindRecord* record : m_binds) {
    if (!record->press) continue;
    if (BindKeyText(record->keyName, record->code, key)) {
      WriteBindLine(file, key, record->press->name);
    } else {
      // No bind line names it: writing its low byte would bind another key.
      LogPrintf(g_game_log, "bind: code 0x%x has no name to save; its binding to '%s' is not kept", record->code,
                record->press->name);
    }
  }
  const struct {
    const char* name;
    const BaseEvent* command;
  } slots[5] = {{"MOUSEX", m_mouseXCommand},
                {"MOUSEY", m_mouseYCommand},
                {"ACCELX", m_accelCommands[0]},
                {"ACCELY", m_accelCommands[1]},
                {"ACCELZ", m_accelCommands[2]}};
  for (const auto& slot : slots) {
    if (slot.command) WriteBindLine(file, slot.name, slot.command->name);
  }
  // Bind drops a pending entry once its code gets a live binding, so these last lines do not undo
  // the ones above.
  for (const auto& [text, code] : m_pendingBinds) {
    if (PendingKeyText(code, key)) WriteBindLine(file, key, text.c_str());
  }
  // Flushing brings out write errors still hidden in the buffer. On failure the pending entries
  // stay, so another save can still write them.
  if (std::fflush(file) != 0 || std::ferror(file)) return 0;
  m_pendingBinds.clear();
  return 1;
}

int InputManager::LoadDefaults() {
  // The script only adds or replaces bindings, so those it does not mention must be removed first.
  ClearAllBinds();
  ExecCommandFile("dat/wgaf.cfg.master");
  LoadJoystickSections("dat/joyprofiles.ini");
  SetMouseLook(true);
  m_invertFlags = 0;
  // These match what LoadBindings computes when the settings are absent: 6 * 0.5, 100 / 100,
  // preset 2 and -45 degrees in radians.
  m_mouseSensitivity = 3.0f;
  m_accelSensitivity = 1.0f;
  m_accelCenterAngle = 2;
  m_accelCenterAngleCustom = -0.7853975f;
  return 1;
}

int LuaGetBindForCommand(lua_State* L) {
  // Testing the type keeps a number from being taken as a name; an argument that is not a string
  // continues the running search.
  const char* name = lua_type(L, 1) == LUA_TSTRING ? lua_tostring(L, 1) : nullptr;
  const BindMatch* match = FindNextBindForCommand(name);
  if (!match) return 0;
  lua_pushnumber(L, static_cast<lua_Number>(match->code));
  return 1;
}

int LuaGetCommandForBind(lua_State* L) {
  InputManager* input = TheInputManager;
  if (!input || !lua_isnumber(L, 1)) return 0;
  const lua_Number value = lua_tonumber(L, 1);
  // Only a value a code can hold: anything else would convert undefined.
  if (!(value >= 0 && value <= 4294967295.0)) return 0;
  const BindRecord* record = input->FindBind(static_cast<uint32_t>(value));
  if (!record || !record->press) return 0;
  lua_pushstring(L, record->press->name);
  return 1;
}
