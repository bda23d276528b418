// Loading meshes by name from their files, level-of-detail lists and the
// mesh-object factories over them.
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

#include "gk/gamelog.h"
#include "gk/scene/gafman.h"
#include "gk/scene/loadgafgl2.h"
#include "gk/scene/loadgafpack.h"
#include "gk/scene/pmeshobject.h"
#include "gk/vfs.h"
#include "platform/cnames.h"
#include "platform/cnumbers.h"

namespace {

// Loads and objects nest through lists and attachments; a chain deeper than
// this is taken for a loop in the data.
constexpr int kMaxNesting = 8;
constexpr int kLineLimit = 255;

// What is being loaded right now (the game thread's loading chain), and
// what the load under way has done. A load is one request from outside
// (a mesh object, a mesh or a list) with everything it leads to: the
// depth bound alone lets a few kilobytes fan out into millions of objects
// or list reads, so the whole load's work is counted and held to limits
// far above any real model, and a lookup that found nothing is not made
// again while the load lasts.
struct LoadState {
  int entries = 0;                   // public loaders on the stack
  std::vector<std::string> lists;    // ".lod" files being read
  std::vector<std::string> objects;  // mesh objects being built
  std::unordered_set<std::string> missing;  // "<file>\n<name>" lookups that gave nothing
  std::unordered_set<std::string> registered;  // mesh files read into the registry, by FileKey
  std::unordered_set<const GKMesh*> counted;  // meshes whose attachment records are in work
  MeshLoadWork work;
  bool objectsTold = false, listsTold = false, filesTold = false;
  bool loopTold = false, depthTold = false;
  bool bytesTold = false;
};
LoadState& Load() {
  static LoadState load;
  return load;
}
MeshLoadWork g_last_work;

// Opens a load when none is under way; the outermost one's end files its
// counts as the last load's and forgets its lookups.
class LoadScope {
 public:
  LoadScope() {
    LoadState& load = Load();
    if (load.entries++ > 0) return;
    load.missing.clear();
    load.registered.clear();
    load.counted.clear();
    load.work = MeshLoadWork();
    load.objectsTold = load.listsTold = load.filesTold = false;
    load.loopTold = load.depthTold = false;
    load.bytesTold = false;
  }
  ~LoadScope() {
    LoadState& load = Load();
    if (--load.entries > 0) return;
    g_last_work = load.work;
    load.missing.clear();
    load.registered.clear();
    load.counted.clear();
  }
  LoadScope(const LoadScope&) = delete;
  LoadScope& operator=(const LoadScope&) = delete;
};

// Whether a count of the load has room for one more; at its limit, false
// with one notice for the load.
bool Room(size_t count, size_t limit, bool& told, const char* what, const std::string& file) {
  if (count < limit) return true;
  if (!told) {
    LogPrintf(g_game_log, "Notice: loading '%s' would pass %zu %s in one load; the rest is not loaded.\n",
              LogName(file).c_str(), limit, what);
    told = true;
  }
  return false;
}
bool Take(size_t& count, size_t limit, bool& told, const char* what, const std::string& file) {
  if (!Room(count, limit, told, what, file)) return false;
  ++count;
  return true;
}

bool RoomForObject(const std::string& file) {
  LoadState& load = Load();
  if (!Room(load.work.objects, kMeshLoadObjectLimit, load.objectsTold, "objects", file)) return false;
  const size_t perRecord = kMeshLoadObjectsPerAttachment * (1 + load.work.attachments);
  if (load.work.objects < perRecord) return true;
  if (!load.objectsTold) {
    LogPrintf(g_game_log,
              "Notice: loading '%s' would pass %zu objects, %zu for the top mesh and for each of the %zu attachment "
              "records its meshes hold; the rest is not loaded.\n",
              LogName(file).c_str(), perRecord, kMeshLoadObjectsPerAttachment, load.work.attachments);
    load.objectsTold = true;
  }
  return false;
}
// Adds a mesh's sub-mesh attachment records to the load's, once a mesh
// however often the load uses it.
void CountAttachments(const GKMesh& mesh) {
  LoadState& load = Load();
  if (!load.counted.insert(&mesh).second) return;
  for (const auto& attachment : mesh.m_attachments)
    if (attachment && attachment->type == kMeshAttachmentSubMesh) ++load.work.attachments;
}
// Whether the load may read one more list or file; its bytes are counted
// once it is read (CountBytes).
bool RoomForBytes(const std::string& file) {
  LoadState& load = Load();
  return Room(load.work.bytesRead, kMeshLoadByteLimit, load.bytesTold, "bytes of lists and mesh files", file);
}
void CountBytes(size_t bytes) { Load().work.bytesRead += bytes; }
bool TakeListRead(const std::string& file) {
  LoadState& load = Load();
  return RoomForBytes(file) && Take(load.work.listReads, kMeshLoadListReadLimit, load.listsTold, "list reads", file);
}
bool TakeFileRead(const std::string& file) {
  LoadState& load = Load();
  return RoomForBytes(file) &&
         Take(load.work.fileReads, kMeshLoadFileReadLimit, load.filesTold, "mesh file reads", file);
}
bool Stopped() { return Load().objectsTold; }

// Pops its entry when the load returns.
class ChainEntry {
 public:
  ChainEntry(std::vector<std::string>& list, std::string entry) : m_list(list) { m_list.push_back(std::move(entry)); }
  ~ChainEntry() { m_list.pop_back(); }
  ChainEntry(const ChainEntry&) = delete;
  ChainEntry& operator=(const ChainEntry&) = delete;

 private:
  std::vector<std::string>& m_list;
};

bool InChain(const std::vector<std::string>& list, const std::string& entry) {
  for (const std::string& e : list)
    if (e == entry) return true;
  return false;
}

struct LODRecord {
  std::string name, file;
  float threshold = 0;
  int32_t detailA = 0, detailB = 0;
};

// The list's records; false when it cannot be opened.
bool ReadLODList(const char* file, std::vector<LODRecord>& records) {
  if (!TakeListRead(file)) return false;
  VfsFile* f = VfsOpen(file, "rb", nullptr);
  if (!f) return false;
  char line[3][kLineLimit + 1];
  for (;;) {
    bool ended = false;
    for (auto& l : line) {
      l[0] = '\0';
      if (!VfsGets(l, kLineLimit, f)) ended = true;
    }
    if (ended && (!line[0][0] || !line[1][0])) break;
    LODRecord r;
    r.name = line[0];
    r.file = line[1];
    float threshold = 0;
    int a = 0, b = 0;
    const int values = plat::CScan(line[2], "%f %d/%d", &threshold, &a, &b);
    r.threshold = values >= 1 ? threshold : 0;
    if (values >= 2) {
      r.detailA = a;
      r.detailB = values >= 3 ? b : 0;
    }
    records.push_back(std::move(r));
    if (ended) break;
  }
  const int64_t read = VfsTell(f);
  CountBytes(read > 0 ? static_cast<size_t>(read) : 0);
  VfsClose(f);
  return true;
}

GKMeshObject* LoadLODMeshObject(const char* lodfile, std::string* firstFile) {
  std::vector<LODRecord> records;
  if (!lodfile || !ReadLODList(lodfile, records)) return nullptr;
  GKMeshObject* object = nullptr;
  for (const LODRecord& r : records) {
    GKMesh* mesh = GetMesh(r.file.c_str(), r.name.c_str());
    if (!mesh) {
      LogPrintf(g_game_log, "Notice: '%s' in '%s' referenced by '%s' not found.\n", LogName(r.name).c_str(),
                LogName(r.file).c_str(), LogName(lodfile).c_str());
      continue;
    }
    if (!object) {
      object = mesh->m_progressive ? new PMeshObject : new GKMeshObject;
      if (firstFile) *firstFile = r.file;
    }
    object->AddLOD(mesh, r.threshold, r.detailB, r.detailA);
  }
  if (!object) return new GKMeshObject;
  // The progressive mesh is the first entry's, bound once the entries are in.
  if (auto* progressive = dynamic_cast<PMeshObject*>(object)) progressive->BindFirstEntry();
  return object;
}

// With the extension (from the last '.') replaced by the suffix; false
// without a '.'.
bool Variant(const std::string& file, const char* suffix, std::string& out) {
  const size_t dot = file.rfind('.');
  if (dot == std::string::npos) return false;
  out = file.substr(0, dot) + suffix;
  return true;
}

}  // namespace

GKMeshObject* NewMeshObject(GKMesh* mesh, GKMesh* lod1, GKMesh* lod2) {
  if (!mesh) {
    if (lod1) lod1->Release();
    if (lod2) lod2->Release();
    return nullptr;
  }
  if (mesh->m_progressive) return new PMeshObject(mesh, lod1, lod2);
  return new GKMeshObject(mesh, lod1, lod2);
}

GKMesh* LoadLODList(const char* file, MeshLoaderCallback callback) {
  if (!file) return nullptr;
  const LoadScope scope;
  if (InChain(Load().lists, file) || Load().lists.size() >= kMaxNesting) {
    LogPrintf(g_game_log, "Notice: level-of-detail list '%s' reached again; not loaded.\n", LogName(file).c_str());
    return nullptr;
  }
  ChainEntry entry(Load().lists, file);
  std::vector<LODRecord> records;
  if (!ReadLODList(file, records)) return nullptr;
  GKMesh* first = nullptr;
  for (size_t i = 0; i < records.size(); ++i) {
    GKMesh* mesh = GetMesh(records[i].file.c_str(), records[i].name.c_str(), callback);
    if (i == 0) first = mesh;
    // The registry keeps the mesh; a caller's reference comes from GetMesh.
    if (mesh) mesh->Release();
  }
  return first;
}

namespace {

// A file's name as the loose-file and archive lookups take it: any case,
// either slash, repeated slashes and "./" steps all lead to the same file.
// Letters fold as ASCII, whatever locale a script set.
std::string FileKey(const char* file) {
  std::string key;
  for (const char* c = file; *c; ++c) {
    const char ch = *c == '\\' ? '/' : plat::CLower(*c);
    if (ch == '/' && (key.empty() || key.back() == '/')) continue;
    key += ch;
    if (key.size() >= 2 && key.compare(key.size() - 2, 2, "./") == 0 &&
        (key.size() == 2 || key[key.size() - 3] == '/'))
      key.resize(key.size() - 2);
  }
  return key;
}

}  // namespace

GKMesh* GetMesh(const char* file, const char* name, MeshLoaderCallback callback) {
  if (name)
    if (GKMesh* found = FindRegisteredMesh(name)) return found;
  if (!file) return nullptr;
  const LoadScope scope;
  // A file gives the same answer while the load lasts.
  std::string lookup = std::string(file) + '\n' + (name ? name : "");
  if (Load().missing.count(lookup)) return nullptr;
  GKMesh* mesh = nullptr;
  size_t bytes = 0;
  if (std::strstr(file, ".gaf")) {
    if (TakeFileRead(file)) mesh = LoadGAFPack(name, file, 0, callback, &bytes);
  } else if (std::strstr(file, ".lod")) {
    mesh = LoadLODList(file, callback);
  } else {
    // A mesh file read into the registry has given it every mesh it holds:
    // a name it lacked then is lacked by it for the rest of the load, and
    // reading it again for each such name cost the whole file (its
    // materials' texture lookups among it) every time.
    const bool registers = !callback || callback == RegisterOrReleaseMesh;
    std::string key = FileKey(file);
    if ((!registers || !Load().registered.count(key)) && TakeFileRead(file)) {
      mesh = LoadGKMeshes(name, file, 0, callback, &bytes);
      if (registers && bytes > 0) Load().registered.insert(std::move(key));
    }
  }
  CountBytes(bytes);
  if (!mesh) Load().missing.insert(std::move(lookup));
  return mesh ? mesh->AddRef() : nullptr;
}

GKMeshObject* LoadLODMeshObject(const char* lodfile) {
  const LoadScope scope;
  GKMeshObject* object = LoadLODMeshObject(lodfile, nullptr);
  if (object) ++Load().work.objects;
  return object;
}

GKMeshObject* LoadMeshObject(const char* name, const char* file, uint32_t lodFlags) {
  if (!file) return nullptr;
  const LoadScope scope;
  const std::string key = std::string(file) + '\n' + (name ? name : "");
  // Each cut is told once a load: a model repeats its attachments, and a
  // line for every one cut would fill the log for each object loading it.
  LoadState& load = Load();
  if (InChain(load.objects, key)) {
    if (!load.loopTold)
      LogPrintf(g_game_log,
                "Notice: mesh '%s' in '%s' attaches itself; attachments of a mesh under itself are skipped.\n",
                LogName(name).c_str(), LogName(file).c_str());
    load.loopTold = true;
    return nullptr;
  }
  if (load.objects.size() >= kMaxNesting) {
    if (!load.depthTold)
      LogPrintf(g_game_log,
                "Notice: mesh '%s' in '%s' lies past the depth of %d nested meshes; attachments that deep are not "
                "loaded.\n",
                LogName(name).c_str(), LogName(file).c_str(), kMaxNesting);
    load.depthTold = true;
    return nullptr;
  }
  if (!RoomForObject(file)) return nullptr;
  ChainEntry entry(Load().objects, key);
  GKMeshObject* object = nullptr;
  std::string childFile = file;
  if (std::strstr(file, ".lod")) {
    object = LoadLODMeshObject(file, &childFile);
    if (!object) return nullptr;
  } else {
    GKMesh* mesh = GetMesh(file, name);
    GKMesh* lod1 = nullptr;
    GKMesh* lod2 = nullptr;
    std::string variant;
    const std::string base = name ? name : "";
    if (mesh && lodFlags) {
      if ((lodFlags & 1) && Variant(file, "_lod1.dfs", variant)) lod1 = GetMesh(variant.c_str(), (base + "_lod1").c_str());
      if ((lodFlags & 2) && Variant(file, "_lod2.dfs", variant)) lod2 = GetMesh(variant.c_str(), (base + "_lod2").c_str());
    }
    object = NewMeshObject(mesh, lod1, lod2);
    if (!object) return nullptr;
  }
  ++Load().work.objects;
  object->SetName(name);
  GKMesh* first = object->FirstMesh();
  if (!first) return object;
  CountAttachments(*first);
  for (const auto& attachment : first->m_attachments) {
    if (Stopped()) break;
    if (attachment->type != kMeshAttachmentSubMesh) continue;
    GKMeshObject* child = LoadMeshObject(attachment->name.c_str(), childFile.c_str(), lodFlags);
    if (!child) continue;
    child->m_pos = attachment->position;
    child->m_orient = attachment->orientation;
    object->AddChild(child);
  }
  return object;
}

MeshLoadWork LastMeshLoadWork() { return g_last_work; }
