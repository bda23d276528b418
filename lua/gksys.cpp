// The table gksys: the scripts' file access on disk, in the file layer's
// memory files and archives, and in the named logs. Opening what the script
// names is this library's job; names without text do nothing, and file
// system failures are not reported.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "gk/enumeratefiles.h"
#include "gk/gamelog.h"
#include "gk/namedlog.h"
#include "gk/vfs.h"
#include "gk/vfscloser.h"
#include "lua/base/luaregister.h"
#include "lua/looseargs.h"
#include "lua/scriptlibraries.h"
#include "platform/files.h"

namespace {

// Larger files are not read into one script string.
constexpr int64_t kMaxReadFileSize = int64_t{256} << 20;

class DirectoryCollector : public EnumerateFilesCallbackIF {
 public:
  void OnFile(const char* name, int, const char*) override { files.emplace_back(name); }
  void OnDirectory(const char* name, int, const char*) override { directories.emplace_back(name); }
  std::vector<std::string> directories;
  std::vector<std::string> files;
};

void PushArray(lua_State* L, const std::vector<std::string>& names) {
  lua_createtable(L, static_cast<int>(names.size()), 0);
  for (size_t i = 0; i < names.size(); ++i) {
    lua_pushlstring(L, names[i].data(), names[i].size());
    lua_rawseti(L, -2, static_cast<int>(i + 1));
  }
}

int GKDir(lua_State* L) {
  const char* directory = lua_gettop(L) > 0 ? ArgText(L, lua_gettop(L)) : nullptr;
  const std::string path = directory ? directory : ".";
  DirectoryCollector found;
  EnumerateFiles(path.c_str(), &found);
  PushArray(L, found.directories);
  PushArray(L, found.files);
  return 2;
}

int IsExist(lua_State* L) {
  const char* name = ArgText(L, 1);
  lua_pushboolean(L, name && *name && plat::ResolvePath(name).has_value());
  return 1;
}

int IsExistInMedia(lua_State* L) {
  const char* name = ArgText(L, 1);
  lua_pushboolean(L, name && VfsExists(name));
  return 1;
}

int MakeDir(lua_State* L) {
  if (const char* name = ArgText(L, 1); name && *name) plat::CreateDirectory(name);
  return 0;
}

int RenameFile(lua_State* L) {
  const char* from = ArgText(L, 1);
  const char* to = ArgText(L, 2);
  if (!from || !to || !*to) return 0;
  if (auto source = plat::ResolvePath(from)) {
    // Only nothing or a regular file at the new name gives way: a script
    // never puts a file where a device, a pipe, a link or a folder stood.
    if (!plat::RenameOverRegularFile(*source, to)) {
      LogPrintf(g_game_log, "RenameFile: cannot rename %s to %s (%s)\n", LogName(from).c_str(), LogName(to).c_str(),
                std::strerror(errno));
    }
  }
  return 0;
}

int RemoveFile(lua_State* L) {
  if (const char* name = ArgText(L, 1); name && *name) plat::DeleteFile(name);
  return 0;
}

int RemoveFileInMedia(lua_State* L) {
  if (const char* name = ArgText(L, 1)) VfsRemoveFile(name);
  return 0;
}

int InsertAsFileInMedia(lua_State* L) {
  const char* name = ArgText(L, 1);
  size_t size = 0;
  const char* data = luaL_checklstring(L, 2, &size);
  if (name && *name) VfsAddMemoryFile(name, data, size);
  return 0;
}

int SaveAsFile(lua_State* L) {
  const char* name = ArgText(L, 1);
  size_t size = 0;
  const char* data = luaL_checklstring(L, 2, &size);
  if (!name || !*name) return 0;
  // Written beside the target and renamed over it, so a failed write never
  // leaves half a file; only nothing or a regular file at the name gives way.
  if (!plat::ReplaceRegularFile(name, [&](FILE* f) { return std::fwrite(data, 1, size, f) == size; })) {
    LogPrintf(g_game_log, "SaveAsFile: cannot write %s (%s); it was not changed.\n", LogName(name).c_str(),
              std::strerror(errno));
  }
  return 0;
}

int EscapeString(lua_State* L) {
  size_t size = 0;
  const char* text = luaL_checklstring(L, 1, &size);
  std::string out;
  out.reserve(size * 2);
  for (size_t i = 0; i < size; ++i) {
    const char c = text[i];
    switch (c) {
      case '\0':
        out += "\\0";
        break;
      case '\n':
        out += "\\\n";
        break;
      case 26:
        out += "\\Z";
        break;
      case '"':
      case '\'':
      case '\\':
        out += '\\';
        out += c;
        break;
      default:
        out += c;
    }
  }
  lua_pushlstring(L, out.data(), out.size());
  return 1;
}

int ReadFile(lua_State* L) {
  const char* name = ArgText(L, 1);
  if (!name) return 0;
  std::unique_ptr<VfsFile, VfsCloser> file(VfsOpen(name, "rb", nullptr));
  if (!file) {
    std::optional<std::string> log = GetNamedLogText(name);
    if (!log) return 0;
    lua_pushlstring(L, log->data(), log->size());
    return 1;
  }
  const int64_t size = VfsSize(file.get());
  if (size < 0 || size > kMaxReadFileSize) {
    LogPrintf(g_game_log, "ReadFile: %s is too large to read\n", name);
    return 0;
  }
  VfsSeek(file.get(), 0, SEEK_SET);
  std::string data(static_cast<size_t>(size), '\0');
  const size_t got = size ? VfsRead(data.data(), data.size(), file.get()) : 0;
  file.reset();
  lua_pushlstring(L, data.data(), got);
  return 1;
}

const luaL_Reg kGkSysFunctions[] = {
    {"GKDir", GKDir},
    {"IsExist", IsExist},
    {"IsExistInMedia", IsExistInMedia},
    {"MakeDir", MakeDir},
    {"RenameFile", RenameFile},
    {"RemoveFile", RemoveFile},
    {"RemoveFileInMedia", RemoveFileInMedia},
    {"InsertAsFileInMedia", InsertAsFileInMedia},
    {"SaveAsFile", SaveAsFile},
    {"EscapeString", EscapeString},
    {"ReadFile", ReadFile},
    {nullptr, nullptr},
};

}  // namespace

void RegisterGkSysLibrary(lua_State* L) { LuaRegisterLibrary(L, "gksys", kGkSysFunctions); }
