/*
 * Runs one create, list or extract command on a resource archive and answers with a process exit
 * code. RunCommandLine copies the arguments into an Args cursor, takes the command word and hands
 * the cursor on, so each command consumes its own arguments from left to right. Create feeds files
 * to an ArchiveWriter and writes the archive at the end, while List and Extract first read the
 * directory through ReadListing. Extract then reads the entry through the shared file layer, which
 * it opens and closes in order. Results go to out, complaints to err.
 */
#include "tools/qvacli.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gk/archiveformat.h"
#include "gk/vfs.h"
#include "gk/vfsregistry.h"
#include "platform/cnames.h"
#include "platform/files.h"
#include "tools/archivewriter.h"

namespace qva {
namespace {

constexpr int kOk = 0, kFailed = 1, kUsage = 2;

const char kUsageText[] =
    "usage: qva create [-k KEY] ARCHIVE [-c stored|lzss|lzhuf|lz4] [-e|-p] [-n NAME] FILE...\n"
    "       qva list ARCHIVE\n"
    "       qva extract [-k KEY] ARCHIVE NAME [OUTPUT]\n";

struct Args {
  std::vector<std::string> items;
  size_t next = 0;
  bool Done() const { return next >= items.size(); }
  // Take does not check the range, so callers test Done() first; past the end it would index
  // outside items.
  const std::string& Take() { return items[next++]; }
};

int Usage(FILE* err) {
  std::fputs(kUsageText, err);
  return kUsage;
}

// Reads "-k KEY" when it comes next; false for a missing or misfit key.
bool TakeKey(Args& a, std::optional<std::string>* key, FILE* err) {
  // Without a leading -k nothing is consumed and key stays empty, which Create and Extract later
  // pass on as a null key.
  if (a.Done() || a.items[a.next] != "-k") return true;
  a.next++;
  if (a.Done() || a.items[a.next].size() != 8) {
    std::fputs("qva: the key must be 8 characters\n", err);
    return false;
  }
  *key = a.Take();
  return true;
}

// Reads "[-k KEY] ARCHIVE": kOk, or the exit code of a usage error.
int TakeKeyAndArchive(Args& a, std::optional<std::string>* key, std::string* archive, FILE* err) {
  if (!TakeKey(a, key, err)) return kUsage;
  if (a.Done()) return Usage(err);
  *archive = a.Take();
  return kOk;
}

// Backslashes are turned first so that a leading ".\" is also recognised and dropped. The loop
// strips repeats: ".\.\art\a.png" becomes "././art/a.png" and then "art/a.png".
std::string EntryName(std::string path) {
  for (char& c : path)
    if (c == '\\') c = '/';
  while (path.rfind("./", 0) == 0) path.erase(0, 2);
  return path;
}

int Create(Args& a, FILE* out, FILE* err) {
  std::optional<std::string> key;
  std::string archive;
  // kOk is 0, so only an error code enters this branch.
  if (int code = TakeKeyAndArchive(a, &key, &archive, err)) return code;
  ArchiveWriter writer(key ? key->c_str() : nullptr);
  // codec and encipher stay in force until changed, while nextName serves one file and is then
  // cleared. With "-c lz4 a -n x b c" all three files use lz4, b is stored as x, and c goes by its
  // own path again.
  uint32_t codec = kCodecStored;
  bool encipher = false;
  std::string nextName;
  size_t files = 0;
  while (!a.Done()) {
    const std::string arg = a.Take();
    if (arg == "-c" || arg == "-n") {
      if (a.Done()) return Usage(err);
      const std::string value = a.Take();
      if (arg == "-n") {
        nextName = value;
        continue;
      }
      int c = CodecFromName(value);
      if (c < 0) {
        std::fprintf(err, "qva: unknown codec %s\n", value.c_str());
        return kUsage;
      }
      codec = static_cast<uint32_t>(c);
    } else if (arg == "-e" || arg == "-p") {
      encipher = arg == "-e";
    } else {
      std::optional<std::string> data = plat::ReadWholeFile(arg);
      if (!data) {
        std::fprintf(err, "qva: cannot read %s\n", arg.c_str());
        return kFailed;
      }
      std::string error;
      if (!writer.Add(nextName.empty() ? EntryName(arg) : nextName, *data, codec, encipher, &error)) {
        std::fprintf(err, "qva: %s\n", error.c_str());
        return kFailed;
      }
      nextName.clear();
      ++files;
    }
  }
  std::string error;
  // The writer is given the archive's path only here, so a bad option or an unreadable file has
  // already returned before that path is touched.
  if (!writer.Write(archive, &error)) {
    std::fprintf(err, "qva: %s\n", error.c_str());
    return kFailed;
  }
  std::fprintf(out, "%s: %zu entries\n", archive.c_str(), files);
  return kOk;
}

// unique_ptr calls its deleter only for a non-null pointer, so a failed open never reaches fclose.
struct CloseFile {
  void operator()(FILE* f) const { std::fclose(f); }
};

bool ReadListing(const std::string& archive, std::vector<ArchiveRecord>* records, FILE* err) {
  std::unique_ptr<FILE, CloseFile> f(plat::OpenFile(archive, "rb"));
  if (!f) {
    std::fprintf(err, "qva: cannot open %s\n", archive.c_str());
    return false;
  }
  // Serves two ends: the reason when reading fails, and a warning when it succeeds but the text is
  // not empty. A warning does not stop the command.
  std::string message;
  if (!ReadArchiveDirectory(f.get(), records, &message)) {
    std::fprintf(err, "qva: %s is not a valid archive: %s\n", archive.c_str(), message.c_str());
    return false;
  }
  if (!message.empty()) std::fprintf(err, "qva: %s: %s\n", archive.c_str(), message.c_str());
  return true;
}

int List(Args& a, FILE* out, FILE* err) {
  if (a.Done()) return Usage(err);
  const std::string archive = a.Take();
  if (!a.Done()) return Usage(err);
  std::vector<ArchiveRecord> records;
  if (!ReadListing(archive, &records, err)) return kFailed;
  for (const ArchiveRecord& r : records) {
    std::fprintf(out, "%10u %10u %-6s%s %s\n", r.size, r.storedSize, CodecName(r.flags),
                 (r.flags & kEntryEnciphered) ? "+bf" : "   ", r.name.c_str());
  }
  return kOk;
}

int Extract(Args& a, FILE* out, FILE* err) {
  std::optional<std::string> key;
  std::string archive;
  if (int code = TakeKeyAndArchive(a, &key, &archive, err)) return code;
  if (a.Done()) return Usage(err);
  const std::string name = a.Take();
  const std::string output = a.Done() ? "-" : a.Take();
  if (!a.Done()) return Usage(err);

  std::vector<ArchiveRecord> records;
  if (!ReadListing(archive, &records, err)) return kFailed;
  bool held = false;
  for (const ArchiveRecord& r : records) held = held || plat::CEqualNoCase(r.name, name);
  // The listing decides first whether the name is held; when it is not, || skips OpenArchive
  // altogether.
  if (!held || OpenArchive(archive.c_str()) > 1) {
    std::fprintf(err, "qva: %s holds no entry %s\n", archive.c_str(), name.c_str());
    return kFailed;
  }
  // Read through the program's own file layer, exactly as the client would.
  VfsFile* f = VfsOpen(name.c_str(), "rb", key ? key->c_str() : nullptr);
  std::string data;
  size_t size = 0;
  if (f) {
    size = static_cast<size_t>(VfsSize(f));
    data.resize(size);
    // The buffer shrinks to the bytes that arrived, while size keeps the expected length for the
    // comparison below.
    data.resize(VfsRead(data.data(), data.size(), f));
    VfsClose(f);
  }
  // Closed before the failure returns below, so an in-process caller is not left with the archive
  // open. f itself is already closed and from here on only tested for null.
  CloseArchives();
  if (!f) {
    std::fprintf(err, "qva: cannot read %s\n", name.c_str());
    return kFailed;
  }
  // The client loads a short entry as far as it goes; the tool owes its
  // caller the whole entry or a failure.
  if (data.size() != size) {
    std::fprintf(err, "qva: %s is damaged: %zu of its %zu bytes could be read\n", name.c_str(), data.size(), size);
    return kFailed;
  }
  // An empty entry succeeds, since 0 bytes written equals its size of 0.
  if (output == "-") return std::fwrite(data.data(), 1, data.size(), out) == data.size() ? kOk : kFailed;
  const bool ok = plat::WriteToolOutput(output, data);
  if (!ok) std::fprintf(err, "qva: cannot write %s: %s\n", output.c_str(), std::strerror(errno));
  return ok ? kOk : kFailed;
}

}  // namespace

int RunCommandLine(int argc, const char* const* argv, FILE* out, FILE* err) {
  Args a;
  for (int i = 1; i < argc; ++i) a.items.emplace_back(argv[i]);
  if (a.Done()) return Usage(err);
  const std::string command = a.Take();
  if (command == "create") return Create(a, out, err);
  if (command == "list") return List(a, out, err);
  if (command == "extract") return Extract(a, out, err);
  return Usage(err);
}

}  // namespace qva
