/*
 * Starts the socket layer and writes socket errors to a log on disk. StartWinsock deletes the old
 * log before it starts anything, so it has to run ahead of the first logged error or that line is
 * lost. Both log writers open the file for append, write one stamped line and close it again, and
 * they drop the line when the file cannot be opened. The wording comes from a fixed table of error
 * numbers.
 */
#include "gk/wsastartup.h"

#include <cstdio>
#include <ctime>

#include "platform/files.h"
#include "platform/msgbox.h"
#include "platform/sockets.h"

namespace {

constexpr const char* kLogName = "winsock.log";
constexpr const char* kErrorCaption = "WinSock Error";

struct ErrorText {
  int code;
  const char* text;
};

constexpr ErrorText kErrorTexts[] = {
    {10013, "WSAEACCES: An attempt was made to access a socket in a way forbidden by its access permissions."},
    {10014, "WSAEFAULT: The lpWSAData is not a valid pointer."},
    {10022, "WSAEINVAL: The timeout value is not valid, or all three descriptor parameters were NULL."},
    {10024, "WSAEMFILE: No more socket descriptors are available."},
    {10035, "WSAEWOULDBLOCK: Uh yeah. this operation would block."},
    {10036, "WSAEINPROGRESS: A blocking Windows Sockets 1.1 operation is in progress."},
    {10038, "WSAENOTSOCK: One of the descriptor sets contains an entry that is not a socket."},
    {10040, "WSAEMSGSIZE: The message was too large to fit into the specified buffer and was truncated."},
    {10041, "WSAEPROTOTYPE: The specified protocol is the wrong type for this socket."},
    {10043, "WSAEPROTONOSUPPORT: The specified protocol is not supported."},
    {10044, "WSAESOCKTNOSUPPORT: The specified socket type is not supported in this address family."},
    {10047, "WSAEAFNOSUPPORT: The specified address family is not supported."},
    {10050, "WSAENETDOWN: The network subsystem has failed."},
    {10054, "WSAECONNRESET: The connection was reset by the remote side."},
    {10055, "WSAENOBUFS: No buffer space is available. The socket cannot be created."},
    {10060, "WSAETIMEDOUT: Attempt to connect timed out without establishing a connection."},
    {10061, "Connection refused."},
    {10067,
     "WSAEPROCLIM: Limit on the number of tasks supported by the Windows Sockets implementation has been reached."},
    {10091, "WSASYSNOTREADY: Indicates that the underlying network subsystem is not ready for network communication."},
    {10092,
     "WSAVERNOTSUPPORTED: The version of Windows Sockets support requested is not provided by this particular "
     "Windows Sockets implementation."},
    {10093, "WSANOTINITIALISED: A successful WSAStartup must occur before using this function."},
};

}  // namespace

const char* WinsockErrorText(int code) {
  // A plain scan by number, so the order of the table does not matter. 10061 gives "Connection
  // refused."; 10037 has no entry and gives null, which makes LogWinsockError print the number
  // instead.
  for (const ErrorText& e : kErrorTexts) {
    if (e.code == code) return e.text;
  }
  return nullptr;
}

namespace {

// Taken as an array reference so that sizeof gives 128, not a pointer's size. strftime returns 0
// when the text does not fit and leaves the buffer unspecified, hence the reset to an empty
// string. The trailing space belongs to the stamp, so a line without one starts directly with the
// module.
void Stamp(char (&stamp)[128]) {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  if (!localtime_r(&now, &local) || std::strftime(stamp, sizeof(stamp), "[%c] ", &local) == 0) stamp[0] = '\0';
}

}  // namespace

void LogWinsockRepeats(int line, const char* module, uint32_t count) {
  FILE* f = plat::OpenFileToWrite(kLogName, plat::WriteMode::kAppend);
  if (!f) return;
  char stamp[128] = {};
  Stamp(stamp);
  std::fprintf(f, "%s%s:(%d): %u more errors after the first\n", stamp, module ? module : "", line, count);
  plat::CloseAppendedLog(f, kLogName);
}

void LogWinsockError(int code, int line, const char* module) {
  FILE* f = plat::OpenFileToWrite(kLogName, plat::WriteMode::kAppend);
  if (!f) return;
  char stamp[128] = {};
  Stamp(stamp);
  // Passing null to %s is undefined, so a missing module prints as nothing.
  if (!module) module = "";
  if (const char* text = WinsockErrorText(code)) {
    std::fprintf(f, "%s%s:(%d): %s\n", stamp, module, line, text);
  } else {
    std::fprintf(f, "%s%s:(%d): unknown error %d\n", stamp, module, line, code);
  }
  plat::CloseAppendedLog(f, kLogName);
}

int StartWinsock() {
  plat::DeleteFile(kLogName);
  plat::SocketsInfo info;
  int error = plat::StartSockets(plat::SocketsVersion{2, 0}, &info);
  if (error != 0) {
    plat::ShowMessageBox("Can't start Windows Sockets", kErrorCaption);
    LogWinsockError(error, 36, "wsastartup");
    return 0;
  }
  // The start succeeded here, so this path must stop the sockets again, unlike the failed start
  // above. Only exactly 2.0 passes: 1.1 or 2.2 in info.version returns 0, with a message box but
  // no log line.
  if (info.version.major != 2 || info.version.minor != 0) {
    char text[128];
    std::snprintf(text, sizeof(text), "Looking for version %d.%d but found %d.%d", 2, 0, info.highVersion.major,
                  info.highVersion.minor);
    plat::ShowMessageBox(text, kErrorCaption);
    plat::StopSockets();
    return 0;
  }
  return 1;
}
