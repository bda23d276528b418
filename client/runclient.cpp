#include "client/runclient.h"

#include <string.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "client/gamemain.h"
#include "gk/gamelog.h"
#include "gk/gkmalloc.h"
#include "gk/inifile.h"
#include "gk/runcontrol.h"
#include "gk/vfs.h"
#include "objectengine/parametertableloader.h"
#include "platform/files.h"
#include "platform/secret.h"

namespace {

constexpr int kMaxArgumentLines = 14;
constexpr int kLineBuffer = 256;  // 255 characters and the terminator
constexpr const char* kVersionFile = "kessaran.lfv";
constexpr const char* kArchives[] = {"media.qva",   "media2.qva",  "media3.qva",  "media4.qva",  "media5.qva",
                                     "media6.qva",  "media7.qva",  "media8.qva",  "media9.qva",  "media10.qva",
                                     "media11.qva", "media12.qva", "media13.qva", "media14.qva", "media15.qva",
                                     "media16.qva", "media17.qva", "media18.qva", "media19.qva", "media20.qva",
                                     "media21.qva", "media22.qva", "media23.qva", "demos.qva"};

// The argument vectors made from "args.txt": the options point into them for
// the whole run, so they are kept until the process ends.
struct ArgumentsFile {
  std::vector<std::unique_ptr<char, decltype(&std::free)>> strings;
  std::vector<char*> argv;
};

// The archives open before the run's log exists: their lines (why an archive
// is refused, that it is deleted) go to standard output, errors.log, and to
// standard error, where a player starting the program sees them; once only
// when the two are one file (a console run).
class ArchiveLog : public GameLog {
 public:
  ArchiveLog() : m_previous(g_game_log), m_echo(!plat::SameOpenFile(STDOUT_FILENO, STDERR_FILENO)) {
    g_game_log = this;
  }
  ~ArchiveLog() override {
    if (g_game_log == this) g_game_log = m_previous;
  }
  ArchiveLog(const ArchiveLog&) = delete;
  ArchiveLog& operator=(const ArchiveLog&) = delete;

  void Write(const char* text) override {
    GameLog::Write(text);
    if (m_echo) std::fputs(TerminalSafe(text).c_str(), stderr);
  }

 private:
  GameLog* m_previous;
  bool m_echo;
};

std::deque<ArgumentsFile>& KeptArguments() {
  static std::deque<ArgumentsFile> kept;
  return kept;
}

std::mutex& KeptArgumentsLock() {
  static std::mutex lock;
  return lock;
}

// The key of enciphered archive entries: config.ini [Kessaran] "ArchiveKey".
void ApplyArchiveKey() {
  char key[64];
  TheIniFuncs()->GetString("Kessaran", "ArchiveKey", "QXZeMo4t", key, sizeof key, "config.ini");
  VfsSetDefaultKey(key);
}

// Restores the allocator's previous handler when the run is over.
class NewHandlerScope {
 public:
  NewHandlerScope() : m_previous(std::set_new_handler(MyNewHandler)) {}
  ~NewHandlerScope() { std::set_new_handler(m_previous); }
  NewHandlerScope(const NewHandlerScope&) = delete;
  NewHandlerScope& operator=(const NewHandlerScope&) = delete;

 private:
  std::new_handler m_previous;
};

}  // namespace

void MyNewHandler() {
  std::printf("main:MyNewHandler says MEMORY EXCEPTION!\n");
  std::fflush(stdout);
  throw kFatalOutOfMemory;
}

bool ReadArgumentsFile(const char* programPath, int* argc, char*** argv) {
  // Regular files only: a pipe planted at the name would hold the start
  // in the open for good, a device could feed it without end.
  FILE* file = plat::OpenRegularFile("args.txt");
  if (!file) return false;
  // The file may give the password (-p): the stream reads through a buffer
  // of ours, wiped with the line buffer once the lines are kept, so that
  // the options' own strings are its only copies.
  char buffer[BUFSIZ];
  std::setvbuf(file, buffer, _IOFBF, sizeof buffer);
  ArgumentsFile args;
  auto keep = [&args](const char* text) {
    args.strings.emplace_back(gkstrdup(text), &std::free);
    args.argv.push_back(args.strings.back().get());
  };
  keep(programPath ? programPath : "");
  char line[kLineBuffer];
  for (int n = 0; n < kMaxArgumentLines && std::fgets(line, sizeof line, file); ++n) {
    // A line ends at its first control character: the line end, a carriage
    // return or a tab. Bytes from 128 up are ordinary characters.
    char* p = line;
    while (static_cast<unsigned char>(*p) >= 32) ++p;
    *p = '\0';
    keep(line);
  }
  std::fclose(file);
  explicit_bzero(buffer, sizeof buffer);
  explicit_bzero(line, sizeof line);
  plat::WipeSpentCopies();
  args.argv.push_back(nullptr);

  std::lock_guard<std::mutex> guard(KeptArgumentsLock());
  ArgumentsFile& kept = KeptArguments().emplace_back(std::move(args));
  *argc = static_cast<int>(kept.argv.size()) - 1;
  *argv = kept.argv.data();
  return true;
}

void ForgetArgumentsFilesForTests() {
  std::lock_guard<std::mutex> guard(KeptArgumentsLock());
  KeptArguments().clear();
}

int OpenArchives() {
  ArchiveLog log;
  // The archives and their version file lie in the install folder, also
  // while the run works in the per-user one.
  const std::string folder = VfsInstallFolder().empty() ? std::string(".") : VfsInstallFolder();
  const std::string versionFile = folder + "/" + kVersionFile;
  int first = 3;
  for (const char* name : kArchives) {
    const std::string path = folder + "/" + name;
    int result = OpenArchive(path.c_str());
    if (result == 2) {
      LogPrintf(&log, "%s is deleted, with %s, and opened again\n", path.c_str(), kVersionFile);
      plat::DeleteFile(path);
      plat::DeleteFile(versionFile);
      result = OpenArchive(path.c_str());
    }
    if (name == kArchives[0]) first = result;
  }
  return first;
}

int RunClient(int argc, char** argv, GameMainFunction game) {
  NewHandlerScope handler;
  if (!game) game = GameMain;
  int result = 0;
  try {
    // Inside the handler, so that running out of memory while copying the
    // file's lines also ends as the out-of-memory result.
    if (argc < 2) ReadArgumentsFile(argc > 0 && argv ? argv[0] : nullptr, &argc, &argv);
    ApplyArchiveKey();
    result = OpenArchives();
    std::printf("archive returned %d\n", result);
    std::fflush(stdout);
    if (result == 0 || result == 1 || result == 3) {
      result = game(argc, argv);
      CloseArchives();
    }
  } catch (int code) {
    if (code == kFatalOutOfMemory) {
      std::printf("Fatal Error: Out of memory.\n");
      result = kOutOfMemoryResult;
    } else {
      std::printf("Fatal Error: error #%d\n", code);
      result = code;
    }
    std::fflush(stdout);
  }
  DestroyParameterTableLoaders();
  return result;
}
