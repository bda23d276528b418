// One mesh load over a mesh file, level-of-detail lists and a mesh pack
// that the input makes: meshes attaching meshes (fanned out at will), lists
// naming meshes, lists and the pack's meshes, a pack of many materials.
// Whatever they hold, the load's work stays within its limits (the bytes it
// reads among them: at most its budget and one more file), its objects
// within a few for each attachment record the file holds, its count of
// objects is the tree it gives, and no mesh file is read twice in one load
// for names it lacks.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/support/fuzzsupport.h"
#include "fuzz/support/reach.h"
#include "gk/scene/gafman.h"
#include "gk/scene/gkmeshobject.h"
#include "gk/supervisor/supervisor.h"
#include "platform/cnames.h"
#include "tests/support/capturedlog.h"
#include "tests/support/gafpackwriter.h"
#include "tools/gafgl2writer.h"

namespace {

// The mesh file holds at most this many meshes and attachments in all.
constexpr size_t kMeshes = 64;
constexpr size_t kAttachments = 1024;
// The pack holds at most this many materials.
constexpr long kPackMaterials = 16384;
constexpr char kLists[] = "abcdefgh";  // "a.lod" ... "h.lod"

std::vector<std::string_view> Split(std::string_view text, char at) {
  std::vector<std::string_view> parts;
  for (size_t start = 0;;) {
    const size_t end = text.find(at, start);
    parts.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
}

// The mesh file of the description: a line a mesh, its name and then its
// attachments, "name*n" standing for n of them (at most 255); `records`
// is the number of attachments written.
std::string MeshFile(std::string_view description, std::string& first, size_t& records) {
  gafgl2::GafGl2Writer w;
  size_t meshes = 0, attachments = 0;
  for (std::string_view line : Split(description, '\n')) {
    std::vector<std::string> words;
    for (std::string_view word : Split(line, ' '))
      if (!word.empty()) words.emplace_back(word);
    if (words.empty() || meshes == kMeshes) continue;
    ++meshes;
    if (first.empty()) first = words[0];
    w.Begin("GOBJ").FixedName(words[0]);
    for (size_t i = 1; i < words.size(); ++i) {
      std::string name = words[i];
      long count = 1;
      if (const size_t star = name.rfind('*'); star != std::string::npos) {
        count = std::strtol(name.c_str() + star + 1, nullptr, 10);
        count = count < 0 ? 0 : count > 255 ? 255 : count;
        name.resize(star);
      }
      for (long n = 0; n < count && attachments < kAttachments; ++n, ++attachments)
        w.Attachment(name, {static_cast<float>(n), 0, 0, 0, 0, 0, 1}, 1);
    }
    w.Triangles("PRI2", "", {0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2}).End();
  }
  records = attachments;
  return w.Finish();
}

// The pack "p.gaf" of the description: a "GAF Test2" pack of no mesh whose
// materials are its words, "name*n" standing for n of them named name0,
// name1, ... (at most 4,096 a word), "+n" for n KiB of words after them that
// start no record (at most 1 MiB in all).
std::string Pack(std::string_view description) {
  std::vector<kestest::GafPackMaterial> materials;
  long padding = 0;
  for (std::string_view line : Split(description, '\n')) {
    for (std::string_view word : Split(line, ' ')) {
      if (word.empty()) continue;
      std::string name(word);
      if (name[0] == '+') {
        padding = std::min(padding + std::max(std::strtol(name.c_str() + 1, nullptr, 10), 0L), 1024L);
        continue;
      }
      long count = 0;
      if (const size_t star = name.rfind('*'); star != std::string::npos) {
        count = std::strtol(name.c_str() + star + 1, nullptr, 10);
        count = count < 0 ? 0 : count > 4096 ? 4096 : count;
        name.resize(star);
      }
      if (!count) materials.push_back({{}, 0, 0, name, ""});
      for (long n = 0; n < count && static_cast<long>(materials.size()) < kPackMaterials; ++n)
        materials.push_back({{}, 0, 0, name + std::to_string(n), ""});
    }
  }
  kestest::GafPackWriter w("GAF Test2");
  w.Materials(materials);
  return w.Bytes() + std::string(static_cast<size_t>(padding) * 1024, '\0');
}

size_t CountTree(GK3DObject* o) {
  size_t n = 1;
  for (GK3DObject* c = o->m_child; c; c = c->m_sibling) n += CountTree(c);
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  kesfuzz::Init(argc, argv);
  new Supervisor;  // published as g_supervisor; no driver
  return 0;
}

// Input: a byte (bits 0-1 the "UseLOD" flags; bit 2 loads the first list,
// "a.lod", rather than the mesh file "m.dfs"), then NUL-separated parts: the
// mesh file's description, the texts of "a.lod" to "h.lod", then the pack's
// description.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kesfuzz::ReachSpan reach;
  kesfuzz::Input in(data, size);
  const uint8_t mode = in.U8();
  const std::vector<std::string_view> parts = Split(in.Rest(), '\0');
  std::string first;
  size_t records = 0;
  const std::string meshFile = MeshFile(parts[0], first, records);
  kesfuzz::MemoryFile meshes("m.dfs", meshFile);
  std::vector<std::unique_ptr<kesfuzz::MemoryFile>> lists;
  size_t largest = meshFile.size();
  for (size_t i = 1; i < parts.size() && i <= sizeof kLists - 1; ++i) {
    const std::string name = std::string(1, kLists[i - 1]) + ".lod";
    lists.push_back(std::make_unique<kesfuzz::MemoryFile>(name.c_str(), parts[i]));
    largest = std::max(largest, parts[i].size());
  }
  std::unique_ptr<kesfuzz::MemoryFile> packFile;
  if (parts.size() > sizeof kLists) {
    const std::string pack = Pack(parts[sizeof kLists]);
    packFile = std::make_unique<kesfuzz::MemoryFile>("p.gaf", pack);
    largest = std::max(largest, pack.size());
  }
  {
    kestest::CapturedLog log;
    GKMeshObject* object = LoadMeshObject(first.empty() ? "m" : first.c_str(), mode & 4 ? "a.lod" : "m.dfs", mode & 3);
    const MeshLoadWork work = LastMeshLoadWork();
    // The reader's lines on standard output end before a verdict's starts.
    std::fflush(stdout);
    if (work.objects > kMeshLoadObjectLimit || work.listReads > kMeshLoadListReadLimit ||
        work.fileReads > kMeshLoadFileReadLimit) {
      kesfuzz::Fault("meshloads: one load built %zu objects and read %zu lists and %zu mesh files", work.objects,
                     work.listReads, work.fileReads);
    }
    // Only the mesh file's meshes attach others: the pack's attach none.
    if (work.objects > kMeshLoadObjectsPerAttachment * (1 + records))
      kesfuzz::Fault("meshloads: one load built %zu objects of a file of %zu attachment records", work.objects,
                     records);
    if (work.bytesRead > kMeshLoadByteLimit + largest) {
      kesfuzz::Fault("meshloads: one load read %zu bytes in %zu lists and %zu mesh files of at most %zu bytes each",
                     work.bytesRead, work.listReads, work.fileReads, largest);
    }
    const size_t built = object ? CountTree(object) : 0;
    if (built != work.objects) kesfuzz::Fault("meshloads: a tree of %zu objects counted as %zu", built, work.objects);
    if (object) {
      for (const LODEntry& e : object->m_lods)
        if (!e.mesh) kesfuzz::Fault("meshloads: an entry without a mesh");
      delete object;
    }
    // A mesh file read once gave the load all it holds: it is not read
    // again for a name it lacks, under any spelling of its name.
    std::set<std::string> missing;
    for (std::string_view line : Split(log.text, '\n')) {
      if (line.rfind("Error: Couldn't find ", 0) != 0) continue;
      const size_t at = line.rfind(" in file ");
      std::string file(at == std::string_view::npos ? line : line.substr(at + 9));
      for (char& c : file) c = c == '\\' ? '/' : plat::CLower(c);
      if (!missing.insert(file).second)
        kesfuzz::Fault("meshloads: read again for a name it lacks: %.*s", static_cast<int>(line.size()), line.data());
    }
  }
  FreeAllMeshes();
  return 0;
}
