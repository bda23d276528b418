#include "fuzz/support/fuzzsupport.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "gk/gamelog.h"
#include "gk/gimage.h"
#include "gk/gkassert.h"
#include "gk/vfs.h"
#include "gk/vfsregistry.h"
#include "platform/clock.h"

namespace kesfuzz {
namespace {

// The console log of a fuzz run: every line is dropped.
class SilentLog : public GameLog {
 public:
  void Write(const char*) override {}
};

std::string& ScratchFolder() {
  static std::string folder;
  return folder;
}

// Whether no run holds the folder's lock (see TakeScratchFolder).
bool Unheld(const std::filesystem::path& folder) {
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  const bool unheld = flock(fd, LOCK_EX | LOCK_NB) == 0;
  close(fd);
  return unheld;
}

// Scratch folders are named "kesfuzz.<process id>.XXXXXX". A run that
// crashed or was killed never removed its own; the next run removes any whose
// process is gone and whose lock no run holds: a run in another process
// namespace (a container, a neighbour's sandbox) sharing the folder has
// process ids this one cannot see, but its lock shows.
void RemoveAbandonedScratchFolders(const std::filesystem::path& base) {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(base, error)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("kesfuzz.", 0) != 0) continue;
    const long pid = std::strtol(name.c_str() + 8, nullptr, 10);
    if (pid > 0 && kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH && Unheld(entry.path()))
      std::filesystem::remove_all(entry.path(), error);
  }
}

// Holds the folder's lock for the rest of the process: the descriptor stays
// open until the process ends, however it ends.
void TakeScratchFolder(const std::string& folder) {
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
  if (fd >= 0) flock(fd, LOCK_EX | LOCK_NB);
}

void RemoveScratchFolder() {
  std::error_code ignored;
  if (!ScratchFolder().empty()) std::filesystem::remove_all(ScratchFolder(), ignored);
}

}  // namespace

void Init(int* argc, char*** argv) {
  static bool done = false;
  if (done) return;
  done = true;
  // libFuzzer reads its arguments after this returns; flags start with '-'.
  for (int i = 1; argc && argv && i < *argc; ++i) {
    const char* arg = (*argv)[i];
    if (arg[0] == '-' || arg[0] == '/') continue;
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(arg, error);
    if (!error) (*argv)[i] = strdup(absolute.c_str());  // kept for the process's life
  }
  // Memory-backed when the machine has it: the targets that rewrite files
  // sync them, which on a disk would cost more than the input.
  std::error_code error;
  const std::filesystem::path base = std::filesystem::is_directory("/dev/shm", error) && access("/dev/shm", W_OK) == 0
                                         ? std::filesystem::path("/dev/shm")
                                         : std::filesystem::temp_directory_path();
  RemoveAbandonedScratchFolders(base);
  // Made under a name the clean-up of other runs passes over, locked, and
  // only then given its own (the lock goes with the folder): between the
  // making and the lock another namespace's run, which cannot see this
  // process, would take it for abandoned.
  const std::string id = std::to_string(getpid()) + ".XXXXXX";
  std::string fresh = (base / ("kesfuzz-new." + id)).string();
  bool made = mkdtemp(fresh.data()) != nullptr;
  std::string pattern;
  if (made) {
    TakeScratchFolder(fresh);
    pattern = (base / "kesfuzz.").string() + fresh.substr(fresh.size() - id.size());
    made = std::rename(fresh.c_str(), pattern.c_str()) == 0 && chdir(pattern.c_str()) == 0;
  }
  if (!made) {
    std::fprintf(stderr, "fuzz: cannot make a scratch folder\n");
    std::abort();
  }
  ScratchFolder() = pattern;
  std::atexit(RemoveScratchFolder);
  const std::string config = "[Kessaran]\nMaxLoginCost=" + std::to_string(kFuzzLoginCost) + "\n";
  WriteDiskFile("config.ini", Bytes(config), config.size());
  // The readers report malformed input through the assertion report and
  // then refuse it, so a report is no fault here; it is kept quiet.
  SetAssertHook([](const char*, unsigned, const char*) {});
  static SilentLog silent;
  g_game_log = &silent;
  SetImageSideLimitForTests(kFuzzImageSide);
  plat::FreezeClock(0x10000u);
}

namespace {

struct SkippedInputs {
  long count = 0;
  const char* reasons[8] = {};  // the reasons said so far (the callers' literals)
};

SkippedInputs& Skipped() {
  static SkippedInputs skipped;
  return skipped;
}

void SaySkippedInputs() {
  std::fprintf(stderr, "fuzz: %ld input(s) skipped, the machine's resources being held elsewhere\n", Skipped().count);
}

}  // namespace

int SkipInput(const char* why) {
  SkippedInputs& skipped = Skipped();
  if (skipped.count++ == 0) std::atexit(SaySkippedInputs);
  for (const char*& said : skipped.reasons) {
    if (said == why) break;
    if (said) continue;
    said = why;
    std::fprintf(stderr, "fuzz: input skipped: %s (held by another program; not a fault of the target)\n", why);
    break;
  }
  return -1;
}

void ResetFileLayer() {
  CloseArchives();
  vfsregistry::Clear();
}

MemoryFile::MemoryFile(const char* name, const uint8_t* data, size_t size) : m_name(name) {
  static const uint8_t kNothing = 0;
  VfsAddMemoryFile(name, size ? data : &kNothing, size);
}

MemoryFile::~MemoryFile() { VfsRemoveFile(m_name.c_str()); }

bool WriteDiskFile(const char* name, const uint8_t* data, size_t size) {
  FILE* f = std::fopen(name, "wb");
  if (!f) return false;
  const bool ok = (size == 0 || std::fwrite(data, 1, size, f) == size);
  return std::fclose(f) == 0 && ok;
}

uint8_t Input::U8() { return m_at < m_size ? m_data[m_at++] : 0; }

uint16_t Input::U16() {
  const uint16_t low = U8();
  return static_cast<uint16_t>(low | (U8() << 8));
}

uint32_t Input::U32() {
  const uint32_t low = U16();
  return low | (static_cast<uint32_t>(U16()) << 16);
}

float Input::F32() {
  const uint32_t bits = U32();
  float f = 0;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

std::string_view Input::Take(size_t n) {
  if (n > Remaining()) n = Remaining();
  std::string_view piece(reinterpret_cast<const char*>(m_data + m_at), n);
  m_at += n;
  return piece;
}

}  // namespace kesfuzz
