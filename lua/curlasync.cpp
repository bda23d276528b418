// perform_async of the cURL module: transfers on a worker thread, their
// chunks and completions delivered to each request's own callbacks on the
// game thread, every waiting reply at each reactor pass.
#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <new>
#include <string>

#include "lua/base/luamainthread.h"
#include "lua/base/luanumbers.h"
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
  // The request's own number: its replies carry it back to its callbacks.
  uint32_t id = 0;
  // The script asked for the body, the headers.
  bool body = false;
  bool header = false;
};

enum ReplyKind : int32_t { kBodyChunk = 0, kHeaderChunk = 1, kFinished = 2, kFailed = 3 };

struct LuaCurlReply {
  int32_t kind = kFinished;
  std::string bytes;
  uint32_t id = 0;
};

using CurlWorker = ThreadedRPC<LuaCurlRequest, LuaCurlReply, 32>;

// Game-thread state of one request, from perform_async until its completion
// is delivered: its callbacks, and the anchor that keeps its handle from the
// collector meanwhile. Keyed by the request's number rather than the handle:
// a handle whose transfer has ended may start the next one before the first
// one's completion is delivered.
struct AsyncRequest {
  int done = LUA_NOREF;
  int err = LUA_NOREF;
  int write = LUA_NOREF;
  int header = LUA_NOREF;
  int anchor = LUA_NOREF;
};

struct AsyncModule {
  lua_State* L = nullptr;
  uint32_t lastId = 0;
  std::map<uint32_t, AsyncRequest> requests;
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

void ReleaseAll(lua_State* L, AsyncRequest& request) {
  for (int* ref : {&request.done, &request.err, &request.write, &request.header, &request.anchor}) Release(L, *ref);
}

// ---- worker thread

// The worker whose thread this is and the request it performs; none on
// every other thread.
thread_local CurlWorker* t_worker = nullptr;
thread_local const LuaCurlRequest* t_request = nullptr;

size_t WorkerChunk(char* ptr, size_t size, size_t count, int32_t kind) {
  const size_t n = size * count;
  // A handle that kept these callbacks may be performed on the game thread
  // later, or by a request that wants no chunks of this kind: the bytes are
  // dropped, as a transfer without the callback would drop them.
  if (!t_worker || !t_request || !(kind == kBodyChunk ? t_request->body : t_request->header)) return n;
  try {
    if (t_worker->PushReply(LuaCurlReply{kind, std::string(ptr, n), t_request->id})) return n;
  } catch (const std::bad_alloc&) {
  }
  // A chunk that cannot be kept fails the transfer: the script must never
  // take a body with a hole in it for a whole one.
  return CURL_WRITEFUNC_ERROR;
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
  t_request = &request;
  CURL* h = request.easy->handle;
  CURLcode code = CURLE_ABORTED_BY_CALLBACK;
  if (!g_abort.load(std::memory_order_acquire)) {
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, AbortCheck);
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    code = curl_easy_perform(h);
  }
  t_request = nullptr;
  if (request.upload) curl_easy_setopt(h, CURLOPT_READDATA, static_cast<void*>(nullptr));
  delete request.upload;
  out = LuaCurlReply{code == CURLE_OK ? kFinished : kFailed, std::string(), request.id};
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
  auto found = g_module.requests.find(reply.id);
  if (found == g_module.requests.end()) return;
  if (reply.kind == kBodyChunk || reply.kind == kHeaderChunk) {
    const int ref = reply.kind == kBodyChunk ? found->second.write : found->second.header;
    if (ref != LUA_NOREF) CallBack(L, ref, &reply.bytes);
    return;
  }
  // The request is over before its callback runs, which may start another.
  AsyncRequest request = found->second;
  g_module.requests.erase(found);
  Release(L, request.anchor);
  const bool finished = reply.kind == kFinished;
  lua_rawgeti(L, LUA_REGISTRYINDEX, finished ? request.done : request.err);
  int function = luaL_ref(L, LUA_REGISTRYINDEX);
  if (finished) {
    Release(L, request.done);
    Release(L, request.err);
  } else {
    Release(L, request.err);
    Release(L, request.done);
  }
  Release(L, request.write);
  Release(L, request.header);
  CallBack(L, function, nullptr);
  luaL_unref(L, LUA_REGISTRYINDEX, function);
}

CurlWorker* EnsureWorker(lua_State* L) {
  std::lock_guard<plat::Mutex> lock(g_worker_lock);
  if (g_worker) return g_worker;
  EventManager* reactor = g_event_manager.load(std::memory_order_acquire);
  if (!reactor) luaL_error(L, "%s", "no event reactor for asynchronous transfers");
  g_abort.store(false, std::memory_order_release);
  g_worker = new CurlWorker(PerformRequest, DeliverReply);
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
  slot = RefFunction(L, 2, field);
  if (slot == LUA_NOREF) return;
  easy->errorBuffer[0] = '\0';
  CURLcode code = curl_easy_setopt(easy->handle, option, callback);
  if (code != CURLE_OK) RaiseCurlEasyError(L, easy, code);
}

// The references a request takes while perform_async sets it up; an error
// raised before the request is queued lets them go.
struct RequestSetup {
  lua_State* L;
  AsyncRequest refs;
  bool kept = false;
  ~RequestSetup() {
    if (!kept) ReleaseAll(L, refs);
  }
};

uint32_t NextRequestId() {
  do {
    ++g_module.lastId;
  } while (g_module.lastId == 0 || g_module.requests.count(g_module.lastId) != 0);
  return g_module.lastId;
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
  RequestSetup setup{L, {}};
  AsyncRequest& refs = setup.refs;
  refs.done = RefFunction(L, 2, "done");
  if (refs.done == LUA_NOREF) return luaL_error(L, "%s", "missing done callback");
  refs.err = RefFunction(L, 2, "err");
  if (refs.err == LUA_NOREF) return luaL_error(L, "%s", "missing err callback");

  TakeChunkCallback(L, easy, "write", refs.write, CURLOPT_WRITEFUNCTION, WorkerBody);
  TakeChunkCallback(L, easy, "header", refs.header, CURLOPT_HEADERFUNCTION, WorkerHeader);

  CURL* h = easy->handle;
  LuaCurlRequest request;
  request.easy = easy;
  request.body = refs.write != LUA_NOREF;
  request.header = refs.header != LUA_NOREF;
  lua_getfield(L, 2, "putData");
  if (lua_isstring(L, -1)) {
    size_t length = 0;
    const char* bytes = NumberAsCText(L, -1, &length);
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
  refs.anchor = luaL_ref(L, LUA_REGISTRYINDEX);
  request.id = NextRequestId();
  g_module.requests.emplace(request.id, refs);
  setup.kept = true;
  easy->asyncPending.fetch_add(1, std::memory_order_acq_rel);
  worker->Queue(request);
  return 0;
}

void RegisterCurlAsync(lua_State* L) {
  LuaMainThread(L);  // registration runs on the main thread: remember it
}

bool WaitForCurlReplies(uint32_t replies) {
  CurlWorker* worker;
  {
    std::lock_guard<plat::Mutex> lock(g_worker_lock);
    worker = g_worker;
  }
  return worker && worker->WaitForReplies(replies);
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
  for (LuaCurlRequest& request : worker->TakeUnperformed()) {
    if (request.upload) curl_easy_setopt(request.easy->handle, CURLOPT_READDATA, static_cast<void*>(nullptr));
    delete request.upload;
    request.easy->asyncPending.fetch_sub(1, std::memory_order_acq_rel);
  }
  delete worker;
  g_abort.store(false, std::memory_order_release);
  for (auto& entry : g_module.requests) ReleaseAll(L, entry.second);
  g_module = AsyncModule();
}
