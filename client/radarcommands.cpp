/*
 * Bodies of the radar's console commands, which take their variant from the fixed value passed
 * with each call.
 */
#include "client/radarcommands.h"

#include <cstdlib>

#include "iuplua5/radarblips.h"
#include "iuplua5/radarhud.h"

void RadarSwitchCommand(const CommandArgs& args, intptr_t fixed) {
  const auto how = static_cast<RadarBlipSwitch>(fixed);
  for (const char* arg : args) {
    // Anything that is no number in range is no blip type.
    char* end = nullptr;
    const long value = std::strtol(arg, &end, 10);
    // Only the start must be a number: "12abc" is read as 12, while "0" and "abc" are skipped.
    if (end == arg || value < 1 || value >= kRadarBlipTypeCount) continue;
    SwitchRadarBlipType(static_cast<int32_t>(value), how);
  }
}

void RadarTargetCommand(const CommandArgs&, intptr_t fixed) {
  RunRadarTargetCommand(reinterpret_cast<const char*>(fixed));
}
