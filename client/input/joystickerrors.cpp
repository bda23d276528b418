// Compiled on its own: its helpers share names with other files of the folder.
// The error reports of the joystick driver's device calls.
#include <cstdio>
#include <ctime>

#include "client/input/ginput.h"
#include "platform/debugger.h"
#include "platform/files.h"

namespace {

// Turns a joystick error number into readable text and reports it to the debugger output and, when
// the log can be opened, to a dated line appended to that log. LogJoystickError builds a source
// prefix, looks the code up in a constant table and sends the chosen text to both outputs. One
// code stands for several errors and is handled outside the table, and a code found nowhere is
// reported by its number.
constexpr const char* kErrorLog = "dinput.log";
// Three DirectInput errors share this value, so a table with one text per code cannot hold them.
// LogJoystickError spells out the alternatives itself and would override an entry for it in
// kErrors.
constexpr uint32_t kReadOnly = 0x80070005;

struct ErrorText {
  uint32_t code;
  const char* text;
};

// Small driver codes and HRESULT values share this table, compared as unsigned because many lie
// above the range of a signed int. Order does not matter while the codes are unique; with a
// repeated code the later entry would win, because the search runs to the end.
const ErrorText kErrors[] = {
    {6, " Error (MMSYSERR_NODRIVER): The joystick driver is not present."},
    {11, " Error (MMSYSERR_INVALPARAM): An invalid parameter was passed."},
    {165, " Error (JOYERR_PARMS): An invalid parameter was passed."},
    {166, " Error (JOYERR_NOCANDO)."},
    {167, " Error (JOYERR_UNPLUGGED)."},
    {0x8000000A, " Error (E_PENDING): Data is not yet available."},
    {0x80004001, " Error (DIERR_UNSUPPORTED): The function called is not supported at this time."},
    {0x80004002, " Error (DIERR_NOINTERFACE): The specified interface is not supported by the object."},
    {0x80004005, " Error (DIERR_GENERIC): An undetermined error occured inside the DirectInput subsystem."},
    {0x80040110, " Error (DIERR_NOAGGREGATION): This object does not support aggregation."},
    {0x80040154,
     " Error (DIERR_DEVICENOTREG): The device or device instance or effect is not registered with DirectInput."},
    {0x80040200,
     " Error (DIERR_INSUFFICIENTPRIVS): Unable to IDirectInputJoyConfig_Acquire because the user does not have "
     "sufficient privileges to change the joystick configuration."},
    {0x80040201, " Error (DIERR_DEVICEFULL): The device is full."},
    {0x80040202, " Error (DIERR_MOREDATA): Not all the requested information fit into the buffer."},
    {0x80040203, " Error (DIERR_NOTDOWNLOADED): The effect is not downloaded."},
    {0x80040204,
     " Error (DIERR_HASEFFECTS): The device cannot be reinitialized because there are still effects attached to "
     "it."},
    {0x80040205,
     " Error (DIERR_NOTEXCLUSIVEACQUIRED): The operation cannot be performed unless the device is acquired in "
     "DISCL_EXCLUSIVE mode."},
    {0x80040206,
     " Error (DIERR_INCOMPLETEEFFECT): The effect could not be downloaded because essential information is "
     "missing."},
    {0x80040207,
     " Error (DIERR_NOTBUFFERED): Attempted to read buffered device data from a device that is not buffered."},
    {0x80040208,
     " Error (DIERR_EFFECTPLAYING): An attempt was made to modify parameters of an effect while it is playing."},
    {0x80070002, " Error (DIERR_OBJECTNOTFOUND): The requested object does not exist."},
    {0x80070006, " Error (E_HANDLE): Invalid handle."},
    {0x8007000C, " Error (DIERR_NOTACQUIRED): The operation cannot be performed unless the device is acquired."},
    {0x8007000E,
     " Error (DIERR_OUTOFMEMORY): The DInput subsystem couldn't allocate sufficient memory to complete the "
     "caller's request."},
    {0x80070015, " Error (DIERR_NOTINITIALIZED): This object has not been initialized."},
    {0x8007001E, " Error (DIERR_INPUTLOST): Access to the device has been lost.  It must be re-acquired."},
    {0x80070057,
     " Error (DIERR_INVALIDPARAM): An invalid parameter was passed to the returning function, or the object was "
     "not in a state that admitted the function to be called."},
    {0x80070077,
     " Error (DIERR_BADDRIVERVER): The object could not be created due to an incompatible driver version or "
     "mismatched or incomplete driver components."},
    {0x800700AA, " Error (DIERR_ACQUIRED): The operation cannot be performed while the device is acquired."},
    {0x8007047E, " Error (DIERR_OLDDIRECTINPUTVERSION): The application requires a newer version of DirectInput."},
    {0x80070481,
     " Error (DIERR_BETADIRECTINPUTVERSION): The application was written for an unsupported prerelease version "
     "of DirectInput."},
    {0x800704DF, " Error (DIERR_ALREADYINITIALIZED): This object is already initialized."},
};

}  // namespace

void LogJoystickError(uint32_t code, int line) {
  // The longest int takes 11 characters, so the prefix needs at most 23 plus the terminator.
  char prefix[64];
  std::snprintf(prefix, sizeof prefix, "%s(%d) : ", "gdinput", line);
  plat::DebugOutput("\n");
  plat::DebugOutput(prefix);

  // Opened before the text is chosen: date and prefix go in first, and the message later completes
  // the same line. A null file drops only the log half of the report.
  FILE* file = plat::OpenFileToWrite(kErrorLog, plat::WriteMode::kAppend);
  if (file) {
    char stamp[128] = {};
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::strftime(stamp, sizeof stamp, "[%c] ", &local);
    std::fputs(stamp, file);
    std::fputs(prefix, file);
  }

  // Declared at function level because message may point into it until the last write below.
  char unknown[96];
  const char* message = nullptr;
  for (const ErrorText& entry : kErrors) {
    if (entry.code == code) message = entry.text;
  }
  if (code == kReadOnly) {
    plat::DebugOutput(
        " Error (DIERR_OTHERAPPHASPRIO): Another app has a higher priority level, preventing this call from "
        "succeeding.\n");
    plat::DebugOutput(
        " or Error (DIERR_HANDLEEXISTS): The device already has an event notification associated with it.\n");
    // The first two alternatives go straight to the debugger; this one takes the shared path
    // below, which serves both outputs.
    message = " or Error (DIERR_READONLY): The specified property cannot be changed.";
  }
  if (!message) {
    // Code 0x1234, for example, ends the text with "Error code 0x1234.".
    std::snprintf(unknown, sizeof unknown, " Error (Unknown): Unknown error. Error code 0x%x.", code);
    message = unknown;
  }
  plat::DebugOutput(message);
  plat::DebugOutput("\n");
  if (file) {
    std::fprintf(file, "%s\n", message);
    plat::CloseAppendedLog(file, kErrorLog);
  }
}
