/*
 * Translates between input names and numeric codes in both directions. A joystick code packs its
 * parts into one number: the control in the low byte, the hat number in bits 8-11, the device in
 * bits 12-15 and the joystick tag in the top four bits. Parsing takes the control part from the
 * table and ORs the device in, while naming unpacks the fields arithmetically without the table,
 * so the two must be changed together. Other codes go through the key name lookups, with single
 * characters handled directly.
 */
#include "client/input/inputcodes.h"

#include <cstdio>
#include <cstring>

#include "client/input/inputmanager.h"
#include "platform/cnames.h"

// Each name must start with "JOY", because the parser skips three characters before comparing, and
// each code must leave bits 12-15 clear for the device number. Row order does not matter to the
// parser, which searches by name.
const JoystickControl JoystickControlTable[kJoystickControlCount] = {
    {"JOYBUTTON0", "+Shoot2", "FlyModeToggle", 0x40000000},
    {"JOYBUTTON1", "+Shoot1", "Activate", 0x40000001},
    {"JOYBUTTON2", "+Shoot3", "missionchat", 0x40000002},
    {"JOYBUTTON3", "+Turbo", "say_channel", 0x40000003},
    {"JOYBUTTON4", "", "+Shoot2", 0x40000004},
    {"JOYBUTTON5", "", "+Shoot1", 0x40000005},
    {"JOYBUTTON6", "+Accelerate", "Quit", 0x40000006},
    {"JOYBUTTON7", "+Decelerate", "+zoom", 0x40000007},
    {"JOYBUTTON8", "", "+Turbo", 0x40000008},
    {"JOYBUTTON9", "", "+Brakes", 0x40000009},
    {"JOYBUTTON10", "", "", 0x4000000A},
    {"JOYBUTTON11", "", "", 0x4000000B},
    {"JOYBUTTON12", "", "", 0x4000000C},
    {"JOYBUTTON13", "", "", 0x4000000D},
    {"JOYBUTTON14", "", "", 0x4000000E},
    {"JOYBUTTON15", "", "", 0x4000000F},
    {"JOYBUTTON16", "", "", 0x40000010},
    {"JOYBUTTON17", "", "", 0x40000011},
    {"JOYBUTTON18", "", "", 0x40000012},
    {"JOYBUTTON19", "", "", 0x40000013},
    {"JOYBUTTON20", "", "", 0x40000014},
    {"JOYBUTTON21", "", "", 0x40000015},
    {"JOYBUTTON22", "", "", 0x40000016},
    {"JOYBUTTON23", "", "", 0x40000017},
    {"JOYBUTTON24", "", "", 0x40000018},
    {"JOYBUTTON25", "", "", 0x40000019},
    {"JOYBUTTON26", "", "", 0x4000001A},
    {"JOYBUTTON27", "", "", 0x4000001B},
    {"JOYBUTTON28", "", "", 0x4000001C},
    {"JOYBUTTON29", "", "", 0x4000001D},
    {"JOYBUTTON30", "", "", 0x4000001E},
    {"JOYBUTTON31", "", "", 0x4000001F},
    {"JOYX", "Turn", "StrafeLR", 0x40000064},
    {"JOYY", "Pitch", "AccelTouch", 0x40000065},
    {"JOYZ", "Throttle", "Roll", 0x40000066},
    {"JOYRZ", "", "Pitch", 0x40000069},
    {"JOYRU", "Throttle", "+RotateCW", 0x4000006A},
    {"JOYRV", "", "+RotateCCW", 0x4000006B},
    {"JOYRX", "", "Turn", 0x40000067},
    {"JOYRY", "", "Pitch", 0x40000068},
    {"JOYAXISA", "", "", 0x40000070},
    {"JOYAXISB", "", "", 0x40000071},
    {"JOYAXISC", "", "", 0x40000072},
    {"JOYAXISD", "", "", 0x40000073},
    {"JOYAXISE", "", "", 0x40000074},
    {"JOYAXISF", "", "", 0x40000075},
    {"JOYAXISG", "", "", 0x40000076},
    {"JOYAXISH", "", "", 0x40000077},
    {"JOYAXISI", "", "", 0x40000078},
    {"JOYAXISJ", "", "", 0x40000079},
    {"JOYPOV0UP", "", "+StrafeUp", 0x4000006C},
    {"JOYPOV0RIGHT", "", "RadarNextFront", 0x4000006D},
    {"JOYPOV0DOWN", "", "+StrafeDown", 0x4000006E},
    {"JOYPOV0LEFT", "", "RadarNextNearestEnemy", 0x4000006F},
    {"JOYPOV1UP", "", "", 0x4000016C},
    {"JOYPOV1RIGHT", "", "", 0x4000016D},
    {"JOYPOV1DOWN", "", "", 0x4000016E},
    {"JOYPOV1LEFT", "", "", 0x4000016F},
    {"JOYPOV2UP", "", "", 0x4000026C},
    {"JOYPOV2RIGHT", "", "", 0x4000026D},
    {"JOYPOV2DOWN", "", "", 0x4000026E},
    {"JOYPOV2LEFT", "", "", 0x4000026F},
    {"JOYPOV3UP", "", "", 0x4000036C},
    {"JOYPOV3RIGHT", "", "", 0x4000036D},
    {"JOYPOV3DOWN", "", "", 0x4000036E},
    {"JOYPOV3LEFT", "", "", 0x4000036F},
    {"JOYPOV4UP", "", "", 0x4000046C},
    {"JOYPOV4RIGHT", "", "", 0x4000046D},
    {"JOYPOV4DOWN", "", "", 0x4000046E},
    {"JOYPOV4LEFT", "", "", 0x4000046F},
};

namespace {

constexpr uint32_t kMaxJoystickDevice = 15;
constexpr int kMaxDeviceDigits = 31;

// Indexed by control minus 100, so the order follows the codes and not the table rows: JOYRX is
// 0x67, or 103, giving index 3.
const char* const kJoystickAxisNames[8] = {"X", "Y", "Z", "RX", "RY", "RZ", "RU", "RV"};
const char* const kHatDirections[4] = {"UP", "RIGHT", "DOWN", "LEFT"};

// Room for "JOY15POV15RIGHT" and the like.
char NameBuffer[32];

}  // namespace

// The digits are optional: "JOYX" means device 0. "JOY1BUTTON3" leaves "BUTTON3" to match code
// 0x40000003, and device 1 shifted by 12 makes it 0x40001003. Matching is case-sensitive.
uint32_t ParseJoystickCode(const char* text) {
  if (!text || std::strncmp(text, "JOY", 3) != 0) return 0;
  const char* p = text + 3;
  uint32_t device = 0;
  int digits = 0;
  while (plat::CIsDigit(*p)) {
    if (++digits > kMaxDeviceDigits) return 0;
    // Past 15 the number only needs to stay out of range.
    if (device <= kMaxJoystickDevice) device = device * 10 + static_cast<uint32_t>(*p - '0');
    ++p;
  }
  // The device field is four bits: a larger number would wrap onto another
  // device.
  if (*p == '\0' || device > kMaxJoystickDevice) return 0;
  for (const JoystickControl& control : JoystickControlTable) {
    if (std::strcmp(control.name + 3, p) == 0) return control.code | (device << 12);
  }
  return 0;
}

uint32_t ParseInputCode(const char* text) {
  if (!text || !*text) return 0;
  // Comes before the name lookup, so a single character is always its own key. The unsigned cast
  // keeps a byte above 127 from sign-extending over the upper bits.
  if (text[1] == '\0') return kKeyboardCode | static_cast<unsigned char>(text[0]);
  // A name with this prefix never reaches the key names, even when the joystick parser rejects it.
  if (std::strncmp(text, "JOY", 3) == 0) return ParseJoystickCode(text);
  const KeyName* entry = FindKeyName(text);
  return entry ? entry->code : 0;
}

// Joystick and single-character results share one static buffer, so copy a name before asking for
// another. The device number is always written, even for device 0.
const char* GetInputCodeName(uint32_t code) {
  if ((code & 0xF0000000u) == kJoystickCode) {
    const unsigned device = (code >> 12) & 15;
    const unsigned control = code & 0xFF;
    const unsigned hat = (code >> 8) & 15;
    if (control <= 31) {
      std::snprintf(NameBuffer, sizeof NameBuffer, "JOY%uBUTTON%u", device, control);
    } else if (control >= 100 && control <= 107) {
      std::snprintf(NameBuffer, sizeof NameBuffer, "JOY%u%s", device, kJoystickAxisNames[control - 100]);
    } else if (control >= 108 && control <= 111) {
      // 0x4000216E gives device 2, hat 1 and control 110, hence "JOY2POV1DOWN". Hats above 4 are
      // named too, but have no table row to parse back to.
      std::snprintf(NameBuffer, sizeof NameBuffer, "JOY%uPOV%u%s", device, hat, kHatDirections[control - 108]);
    } else if (control >= 112 && control <= 121) {
      std::snprintf(NameBuffer, sizeof NameBuffer, "JOY%uAXIS%c", device, static_cast<char>('A' + control - 112));
    } else {
      // Controls 32-99 and above 121 have no name; this placeholder parses back as 0.
      std::snprintf(NameBuffer, sizeof NameBuffer, "JOY%u???", device);
    }
    return NameBuffer;
  }
  if (const KeyName* entry = FindKeyNameByCode(code)) return entry->name;
  // Only the low byte survives here, so named keys must be looked up first. A zero low byte yields
  // an empty string.
  NameBuffer[0] = static_cast<char>(code & 0xFF);
  NameBuffer[1] = '\0';
  return NameBuffer;
}
