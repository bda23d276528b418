// perform_async of the cURL module: transfers on a worker thread, their
// chunks and completions delivered to the script's callbacks on the game
// thread, one per reactor pass.
#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <string>

#include "lua/base/luamainthread.h"
#include "lua/base/luapcall.h"
#include "lua/curleasy.h"
#include "lua/threadedrpc.h"
#include "platform/sync.h"

namespace {

// Owned by the request; the worker reads it during the transfer and frees it.
struct UploadCopy {
  std::string bytes;
  size_t offset = 0;
};

struct LuaCurlRequest {
  CurlEasy* easy = nullptr;
  UploadCopy* upload = nullptr;
};

enum ReplyKind : int32_t { kBodyChunk = 0, kHeaderChunk = 1, kFinished = 2, kFailed = 3 };

struct LuaCurlReply {
  int32_t kind = kFinished;
  std::string bytes;
  CurlEasy* easy = nullptr;  // completions: the handle whose request ended
};

using CurlWorker = ThreadedRPC<LuaCurlRequest, LuaCurlReply, 32>;

// Game-thread state of the module: one set of callbacks for the request in
// flight, and the anchors that keep queued handles from the collector.
struct AsyncModule {
  lua_State* L = nullptr;
  int done = LUA_NOREF;
  int err = LUA_NOREF;
  int write = LUA_NOREF;
  int header = LUA_NOREF;
  std::multimap<CurlEasy*, int> anchors;
};

plat::Mutex g_worker_lock;
CurlWorker* g_worker = nullptr;  // published under g_worker_lock
AsyncModule g_module;
// Set while the worker is being stopped: the transfer it performs ends at
// the library's next progress report, and queued ones are not started.
std::atomic<bool> g_abort{false};

void Release(lua_State* L, int& ref) {
  if (ref != LUA_NOREF) luaL_unref(L, LUA_REGISTRYINDEX, ref);
  ref = LUA_NOREF;
}

// ---- worker thread

// The worker whose thread this is; none on every other thread.
thread_local CurlWorker* t_worker = nullptr;

size_t WorkerChunk(char* ptr, size_t size, size_t count, int32_t kind) {
  // A handle that kept these callbacks may be performed on the game thread
  // later; its bytes are taken and dropped there.
  if (t_worker) t_worker->PushReply(LuaCurlReply{kind, std::string(ptr, size * count)});
  return size * count;
}
size_t WorkerBody(char* ptr, size_t size, size_t count, void*) { return WorkerChunk(ptr, size, count, kBodyChunk); }
size_t WorkerHeader(char* ptr, size_t size, size_t count, void*) { return WorkerChunk(ptr, size, count, kHeaderChunk); }

size_t WorkerRead(char* ptr, size_t size, size_t count, void* data) {
  auto* upload = static_cast<UploadCopy*>(data);
  if (!upload) return 0;
  size_t n = std::min(size * count, upload->bytes.size() - upload->offset);
  upload->bytes.copy(ptr, n, upload->offset);
  upload->offset += n;
  return n;
}

int AbortCheck(void*, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return g_abort.load(std::memory_order_acquire) ? 1 : 0;
}

bool PerformRequest(CurlWorker& worker, const LuaCurlRequest& request, LuaCurlReply& out) {
  t_worker = &worker;
  CURL* h = request.easy->handle;
  CURLcode code = CURLE_ABORTED_BY_CALLBACK;
  if (!g_abort.load(std::memory_order_acquire)) {
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, AbortCheck);
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    code = curl_easy_perform(h);
  }
  if (request.upload) curl_easy_setopt(h, CURLOPT_READDATA, static_cast<void*>(nullptr));
  delete request.upload;
  out = LuaCurlReply{code == CURLE_OK ? kFinished : kFailed, std::string(), request.easy};
  request.easy->asyncPending.fetch_sub(1, std::memory_order_release);
  return true;
}

// ---- game thread

void CallBack(lua_State* L, int ref, const std::string* bytes) {
  lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
  if (bytes) lua_pushlstring(L, bytes->data(), bytes->size());
  // A failing callback is reported and the game goes on.
  LuaPCall(L, bytes ? 1 : 0, 0, false);
}

void DeliverReply(LuaCurlReply& reply) {
  lua_State* L = g_module.L;
  if (!L) return;
  if (reply.kind == kBodyChunk || reply.kind == kHeaderChunk) {
    int ref = reply.kind == kBodyChunk ? g_module.write : g_module.header;
    if (ref != LUA_NOREF) CallBack(L, ref, &reply.bytes);
    return;
  }
  auto anchor = g_module.anchors.find(reply.easy);
  if (anchor != g_module.anchors.end()) {
    luaL_unref(L, LUA_REGISTRYINDEX, anchor->second);
    g_module.anchors.erase(anchor);
  }
  const bool finished = reply.kind == kFinished;
  int call = finished ? g_module.done : g_module.err;
  if (call == LUA_NOREF) return;
  lua_rawgeti(L, LUA_REGISTRYINDEX, call);
  int function = luaL_ref(L, LUA_REGISTRYINDEX);
  if (finished) {
    Release(L, g_module.done);
    Release(L, g_module.err);
  } else {
    Release(L, g_module.err);
    Release(L, g_module.done);
  }
  Release(L, g_module.write);
  Release(L, g_module.header);
  CallBack(L, function, nullptr);
  luaL_unref(L, LUA_REGISTRYINDEX, function);
}

void IgnoreOverflow() {}

CurlWorker* EnsureWorker(lua_State* L) {
  std::lock_guard<plat::Mutex> lock(g_worker_lock);
  if (g_worker) return g_worker;
  EventManager* reactor = g_event_manager.load(std::memory_order_acquire);
  if (!reactor) luaL_error(L, "%s", "no event reactor for asynchronous transfers");
  g_abort.store(false, std::memory_order_release);
  g_worker = new CurlWorker(PerformRequest, DeliverReply, IgnoreOverflow);
  reactor->AddPollEvent(g_worker);
  // Callbacks never run on a coroutine that may be gone by the time they
  // are delivered.
  g_module.L = LuaMainThread(L);
  return g_worker;
}

// Keeps a registry reference to the function field, or none.
int RefFunction(lua_State* L, int options, const char* field) {
  lua_getfield(L, options, field);
  if (!lua_isfunction(L, -1)) {
    lua_pop(L, 1);
    return LUA_NOREF;
  }
  return luaL_ref(L, LUA_REGISTRYINDEX);
}

// Keeps the script's chunk function, when it gave one, and puts the worker's
// callback on the handle for it.
void TakeChunkCallback(lua_State* L, CurlEasy* easy, const char* field, int& slot, CURLoption option,
                       curl_write_callback callback) {
  Release(L, slot);
  slot = RefFunction(L, 2, field);
  if (slot == LUA_NOREF) return;
  easy->errorBuffer[0] = '\0';
  CURLcode code = curl_easy_setopt(easy->handle, option, callback);
  if (code != CURLE_OK) RaiseCurlEasyError(L, easy, code);
}

}  // namespace

int CurlPerformAsync(lua_State* L) {
  CurlWorker* worker = EnsureWorker(L);
  CurlEasy* easy = CheckCurlEasy(L, 1);
  // The worker would set options on a handle that the game thread's multi
  // handle drives; the library refuses the transfer anyway.
  if (easy->multi) return luaL_error(L, "%s", "easy handle already used in multi handle");
  if (lua_isnoneornil(L, 2)) {
    lua_settop(L, 1);
    lua_newtable(L);
  } else {
    luaL_checktype(L, 2, LUA_TTABLE);
  }
  lua_settop(L, 2);
  Release(L, g_module.done);
  g_module.done = RefFunction(L, 2, "done");
  if (g_module.done == LUA_NOREF) return luaL_error(L, "%s", "missing done callback");
  Release(L, g_module.err);
  g_module.err = RefFunction(L, 2, "err");
  if (g_module.err == LUA_NOREF) return luaL_error(L, "%s", "missing err callback");

  TakeChunkCallback(L, easy, "write", g_module.write, CURLOPT_WRITEFUNCTION, WorkerBody);
  TakeChunkCallback(L, easy, "header", g_module.header, CURLOPT_HEADERFUNCTION, WorkerHeader);

  CURL* h = easy->handle;
  LuaCurlRequest request{easy, nullptr};
  lua_getfield(L, 2, "putData");
  if (lua_isstring(L, -1)) {
    size_t length = 0;
    const char* bytes = lua_tolstring(L, -1, &length);
    request.upload = new UploadCopy{std::string(bytes, length)};
    curl_easy_setopt(h, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(h, CURLOPT_READFUNCTION, WorkerRead);
    curl_easy_setopt(h, CURLOPT_READDATA, request.upload);
    curl_easy_setopt(h, CURLOPT_INFILESIZE, static_cast<long>(length));
    easy->asyncUpload = true;
  } else if (easy->asyncUpload) {
    // The earlier upload's size would have the peer wait for bytes that
    // never come: this request declares an empty body.
    curl_easy_setopt(h, CURLOPT_INFILESIZE, 0L);
  }
  lua_pop(L, 1);

  // The handle stays referenced until its completion is delivered.
  lua_pushvalue(L, 1);
  int anchor = luaL_ref(L, LUA_REGISTRYINDEX);
  easy->asyncPending.fetch_add(1, std::memory_order_acq_rel);
  if (!worker->Queue(request)) {
    easy->asyncPending.fetch_sub(1, std::memory_order_acq_rel);
    luaL_unref(L, LUA_REGISTRYINDEX, anchor);
    if (request.upload) curl_easy_setopt(h, CURLOPT_READDATA, static_cast<void*>(nullptr));
    delete request.upload;
    return 0;
  }
  g_module.anchors.emplace(easy, anchor);
  return 0;
}

void RegisterCurlAsync(lua_State* L) {
  LuaMainThread(L);  // registration runs on the main thread: remember it
}

void WaitForCurlWorker() {
  CurlWorker* worker;
  {
    std::lock_guard<plat::Mutex> lock(g_worker_lock);
    worker = g_worker;
  }
  if (worker) worker->WaitDone();
}

void ShutdownCurlAsync(lua_State* L) {
  CurlWorker* worker;
  {
    std::lock_guard<plat::Mutex> lock(g_worker_lock);
    if (!g_worker || g_module.L != LuaMainThread(L)) return;
    worker = g_worker;
    g_worker = nullptr;
  }
  g_abort.store(true, std::memory_order_release);
  worker->Stop();
  // Requests the worker never took: their uploads are still ours.
  uint32_t r = worker->inRead.load(std::memory_order_acquire);
  while (r != worker->inWrite.load(std::memory_order_acquire)) {
    delete worker->inRing[r].upload;
    worker->inRing[r].easy->asyncPending.fetch_sub(1, std::memory_order_acq_rel);
    r = (r + 1) & worker->inMask;
  }
  delete worker;
  g_abort.store(false, std::memory_order_release);
  for (int* ref : {&g_module.done, &g_module.err, &g_module.write, &g_module.header}) Release(L, *ref);
  for (auto& anchor : g_module.anchors) luaL_unref(L, LUA_REGISTRYINDEX, anchor.second);
  g_module = AsyncModule();
}
