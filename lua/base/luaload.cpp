#include "lua/base/luaload.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "gk/vfs.h"

namespace {

constexpr size_t kBlockSize = 512;
constexpr const char* kPackagePath = "./?.lua;./?/init.lua";

// Where a chunk's bytes come from: the file layer (an archive entry, else
// the disk file), or standard input for a chunk loaded without a name.
class ChunkSource {
 public:
  // Opens a name; false (errno kept) when it cannot be opened.
  bool Open(const char* name) {
    if (!name) return true;
    m_file = VfsOpen(name, "rb", nullptr);
    return m_file != nullptr;
  }
  ~ChunkSource() { VfsClose(m_file); }
  size_t Read(char* dest, size_t count) {
    return m_file ? VfsRead(dest, count, m_file) : std::fread(dest, 1, count, stdin);
  }

 private:
  VfsFile* m_file = nullptr;
};

bool SourceExists(const char* name) { return VfsExists(name) != 0; }

// Feeds lua_load in blocks, after a prelude that looked at the first bytes.
class ChunkReader {
 public:
  explicit ChunkReader(ChunkSource& source) : m_source(source) {}

  // Skips a first line starting with '#', keeping its line break so line
  // numbers stay right; a precompiled chunk after it gets no extra byte.
  void Prelude() {
    int c = Getc();
    if (c == '#') {
      m_extraLine = true;
      while ((c = Getc()) != EOF && c != '\n') {
      }
      if (c == '\n') c = Getc();
    }
    if (c == LUA_SIGNATURE[0]) m_extraLine = false;
    if (c != EOF) --m_pos;
  }

  static const char* Read(lua_State*, void* data, size_t* size) {
    auto* self = static_cast<ChunkReader*>(data);
    if (self->m_extraLine) {
      self->m_extraLine = false;
      *size = 1;
      return "\n";
    }
    if (self->m_pos == self->m_len && !self->Refill()) {
      *size = 0;
      return nullptr;
    }
    *size = self->m_len - self->m_pos;
    const char* block = self->m_buffer + self->m_pos;
    self->m_pos = self->m_len;
    return block;
  }

 private:
  bool Refill() {
    m_pos = 0;
    m_len = m_source.Read(m_buffer, kBlockSize);
    return m_len > 0;
  }
  int Getc() {
    if (m_pos == m_len && !Refill()) return EOF;
    return static_cast<unsigned char>(m_buffer[m_pos++]);
  }

  ChunkSource& m_source;
  char m_buffer[kBlockSize];
  size_t m_pos = 0, m_len = 0;
  bool m_extraLine = false;
};

int LoadFileFunction(lua_State* L) {
  const char* name = luaL_optstring(L, 1, nullptr);
  if (LuaLoadFile(L, name) == 0) return 1;
  lua_pushnil(L);
  lua_insert(L, -2);
  return 2;
}

int DoFileFunction(lua_State* L) {
  const char* name = luaL_optstring(L, 1, nullptr);
  const int n = lua_gettop(L);
  if (LuaLoadFile(L, name) != 0) lua_error(L);
  lua_call(L, 0, LUA_MULTRET);
  return lua_gettop(L) - n;
}

// The searcher for Lua modules: tries each template of package.path (the
// package table is upvalue 1) and asks the file layer whether the candidate
// exists. A leading "./" is dropped first, since archive entries are named
// without it.
int SearchLuaModule(lua_State* L) {
  const char* module = luaL_checkstring(L, 1);
  const char* name = luaL_gsub(L, module, ".", "/");
  lua_getfield(L, lua_upvalueindex(1), "path");
  const char* path = lua_tostring(L, -1);
  if (!path) luaL_error(L, "'package.path' must be a string");
  std::string notFound;
  for (const char* p = path; *p;) {
    const char* end = std::strchr(p, ';');
    if (!end) end = p + std::strlen(p);
    if (end != p) {
      lua_pushlstring(L, p, static_cast<size_t>(end - p));
      const char* candidate = luaL_gsub(L, lua_tostring(L, -1), "?", name);
      const char* lookup = std::strncmp(candidate, "./", 2) == 0 ? candidate + 2 : candidate;
      if (SourceExists(lookup)) {
        if (LuaLoadFile(L, lookup) != 0) {
          luaL_error(L, "error loading module '%s' from file '%s':\n\t%s", module, lookup, lua_tostring(L, -1));
        }
        return 1;
      }
      notFound += "\n\tno file '";
      notFound += candidate;
      notFound += "'";
      lua_pop(L, 2);
    }
    p = *end ? end + 1 : end;
  }
  lua_pushlstring(L, notFound.data(), notFound.size());
  return 1;
}

}  // namespace

int LuaLoadFile(lua_State* L, const char* name) {
  const std::string chunkName = name ? std::string("@") + name : std::string("=stdin");
  ChunkSource source;
  errno = 0;
  if (!source.Open(name)) {
    const int err = errno ? errno : ENOENT;
    lua_pushfstring(L, "cannot %s %s: %s", "open", name ? name : "stdin", std::strerror(err));
    return LUA_ERRFILE;
  }
  ChunkReader reader(source);
  reader.Prelude();
  return lua_load(L, ChunkReader::Read, &reader, chunkName.c_str());
}

void InstallArchiveLoader(lua_State* L) {
  lua_register(L, "loadfile", LoadFileFunction);
  lua_register(L, "dofile", DoFileFunction);

  lua_getglobal(L, "package");
  lua_pushstring(L, kPackagePath);
  lua_setfield(L, -2, "path");
  lua_getfield(L, -1, "loaders");
  lua_pushvalue(L, -2);
  lua_pushcclosure(L, SearchLuaModule, 1);
  lua_rawseti(L, -2, 2);
  lua_pop(L, 2);
}
