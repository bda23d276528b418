#pragma once
// Files and paths.
//
// Every disk lookup that stands in for a Windows path goes through one
// resolver: the exact path, then the path with '\' read as '/', then each
// component matched without regard to letter case.
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace plat {

// The disk path of an existing file or directory, or nothing.
std::optional<std::string> ResolvePath(const std::string& path);

// The path to create or overwrite: the existing entry when one matches,
// otherwise the resolved parent folder plus the last component as given.
std::string ResolvePathForWrite(const std::string& path);

// fopen through the resolver. Modes that create ("w", "a") are
// OpenFileToWrite's replace and append: they write beside an existing match
// or create the name as given, never through a link; their read-write forms
// ("w+", "a+") are refused with EINVAL. The reading modes ("r", "rb") are
// OpenRegularFile: a pipe, a device or a folder at the name reads as absent.
FILE* OpenFile(const std::string& path, const char* mode);

// How OpenFileToWrite treats what is already at the name.
enum class WriteMode {
  kReplace,    // empties it, or creates it
  kAppend,     // writes at its end, or creates it
  kCreateNew,  // creates it; any entry at the name fails with EEXIST
};

// Opens a file the program writes (a log, a screenshot, a recording),
// through the resolver, for binary writing. It never follows a symbolic link
// at the name and writes only into a regular file: anyone who may write the
// game's folder could otherwise plant a link there and have the player's
// client overwrite or create a file of the link's choosing. A link, a pipe,
// a device or a folder at the name is refused: null, errno ELOOP (a link) or
// EINVAL, and one line on standard output, the run's log. With kCreateNew an
// existing entry answers null with EEXIST, silently unless it is a link (a
// dangling one too). A new file gets mode 0666 less the umask.
FILE* OpenFileToWrite(const std::string& path, WriteMode mode);

// Closes a stream OpenFileToWrite opened to append to a log the program keeps
// beside its own (winsock.log, dinput.log, waverror.log): false when what
// was written could not all reach the file (a full disk), which is said in
// one line on standard output, the run's log.
bool CloseAppendedLog(FILE* stream, const std::string& path);

// Whether the two descriptors are open on the same file (standard output
// and standard error both the terminal, say); false when either is closed.
bool SameOpenFile(int first, int second);

// Opens an existing regular file for binary reading through the resolver;
// null for a missing name and for anything that is not a regular file (a
// folder, a pipe, a device, a socket): opening a pipe waits for a writer and
// a device may never end, so reading one would stall the caller.
FILE* OpenRegularFile(const std::string& path);

bool FileExists(const std::string& path);
bool IsDirectory(const std::string& path);
// 0 when the file was deleted, -1 otherwise.
int DeleteFile(const std::string& path);
bool CreateDirectory(const std::string& path);
// Reads a whole regular file; nothing when it cannot be opened or read, or
// is not a regular file.
std::optional<std::string> ReadWholeFile(const std::string& path);

// Writes a file as a whole: the writer fills a temporary file beside the
// target, which is flushed, synced and renamed over the target only when the
// writer and every write succeeded. On any failure the old file is untouched.
// Temporary files beside it that a process which no longer runs left (its
// write ended by a signal or a crash) are removed first.
bool ReplaceFile(const std::string& path, const std::function<bool(FILE*)>& writer);

// ReplaceFile for a file the program makes whole at a name the player gives
// (a screenshot, a scene dump), with OpenFileToWrite's refusals: a link, a
// pipe, a device or a folder at the name is neither replaced nor written
// through (false, errno ELOOP for a link or EINVAL, and the same one line on
// standard output). On any other failure errno says why and whatever stood
// at the name is untouched.
bool ReplaceRegularFile(const std::string& path, const std::function<bool(FILE*)>& writer);

// Whether a file made whole may take the name: true when nothing or a
// regular file stands there; otherwise ReplaceRegularFile's refusal (false,
// errno ELOOP for a link or EINVAL, and its one line on standard output).
bool MayReplace(const std::string& path);

// Renames a file made whole elsewhere (a recording's part file) to a name,
// with ReplaceRegularFile's refusals: only nothing or a regular file at the
// name gives way. On a refusal or a failure the file stays where it was and
// errno says why.
bool RenameOverRegularFile(const std::string& from, const std::string& to);

// Writes a file a data tool makes at a path its user names. Nothing or a
// regular file at the name: made whole beside it and renamed into place, as
// ReplaceFile does, and so is a regular file a link leads to (the link
// stays). Anything else is never replaced: what opens for writing as it
// stands (a device, a pipe, a link to one such as /dev/stdout) is written
// into; what does not (a folder, a socket, a dangling link) is refused, with
// errno as the open left it.
bool WriteToolOutput(const std::string& path, const std::function<bool(FILE*)>& writer);
// The same for bytes made beforehand.
bool WriteToolOutput(const std::string& path, std::string_view bytes);

struct DirEntry {
  std::string name;
  bool isDirectory = false;
};
// Lists a directory the way a find-first/find-next search for "*.*" does:
// every entry including "." and "..". Nothing when the folder cannot be read.
std::optional<std::vector<DirEntry>> ListDirectory(const std::string& path);

}  // namespace plat
