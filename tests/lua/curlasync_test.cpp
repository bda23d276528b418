// Compiled on its own: its helpers share names with other tests of the folder.
// Asynchronous transfers: requests on the worker thread, replies delivered
// one per reactor pass on the game thread.
#include <gtest/gtest.h>

#include "gk/event.h"
#include "lua/curleasy.h"
#include "tests/lua/loopbackhttp.h"
#include "tests/lua/luatest.h"
#include "tests/support/tempdir.h"

namespace {

using luatest::Eval;
using luatest::LoopbackHttpServer;
using luatest::RunChunk;
using luatest::ScriptState;

// Records the callbacks of one request in the global table log.
const char* const kRecorder = R"(
  log = {}
  function record(name) return function(s) log[#log + 1] = s and (name .. ":" .. s) or name end end
  callbacks = {done = record("done"), err = record("err"), write = record("write")}
)";

void SetGlobal(lua_State* L, const char* name, const std::string& value) {
  lua_pushlstring(L, value.data(), value.size());
  lua_setglobal(L, name);
}

// Waits for the worker, then runs more reactor passes than the reply ring
// can hold replies (each pass delivers at most one).
void DeliverAll(EventManager& reactor) {
  WaitForCurlWorker();
  for (int pass = 0; pass < 40; ++pass) reactor.ProcessEvents();
}

TEST(CurlAsync, MissingCallbacksAreErrors) {
  EventManager reactor;
  ScriptState state;
  lua_State* L = state.get();
  luatest::ExpectErrors(L, {
                               {"cURL.easy_init():perform_async()", "missing done callback"},
                               {"cURL.easy_init():perform_async({err = print})", "missing done callback"},
                               {"cURL.easy_init():perform_async({done = print})", "missing err callback"},
                               {"cURL.easy_init():perform_async(7)", "table expected, got number"},
                           });
}

TEST(CurlAsync, TransfersDeliverChunksThenOneCompletion) {
  EventManager reactor;
  LoopbackHttpServer server(
      {LoopbackHttpServer::Ok("response body"), LoopbackHttpServer::Ok("stored"), LoopbackHttpServer::Ok("empty")});
  ScriptState state;
  lua_State* L = state.get();
  SetGlobal(L, "url", server.url("/a"));
  ASSERT_EQ(RunChunk(L, kRecorder), "");
  ASSERT_EQ(RunChunk(L, "e = cURL.easy_init(); e:setopt_url(url); e:perform_async(callbacks)"), "");
  EXPECT_EQ(reactor.PollCount(), 1u);
  DeliverAll(reactor);
  EXPECT_EQ(Eval(L, "table.concat(log, '|')"), "write:response body|done");
  EXPECT_EQ(Eval(L, "e:getinfo_response_code()"), "200");

  // An upload of a number's text, then a request that uploads nothing; the
  // worker is reused.
  ASSERT_EQ(RunChunk(L, "log = {}; e:perform_async({done = callbacks.done, err = callbacks.err, putData = 42})"), "");
  DeliverAll(reactor);
  ASSERT_EQ(RunChunk(L, "e:perform_async({done = callbacks.done, err = callbacks.err, header = callbacks.write})"), "");
  DeliverAll(reactor);
  EXPECT_EQ(reactor.PollCount(), 1u);
  EXPECT_EQ(Eval(L, "log[1]"), "done");
  EXPECT_EQ(Eval(L, "log[2]:match('^write:HTTP/1.1 200')"), "write:HTTP/1.1 200");
  EXPECT_EQ(Eval(L, "log[#log]"), "done");
  ASSERT_TRUE(server.WaitForRequests(3));
  std::vector<std::string> requests = server.requests();
  EXPECT_EQ(requests[1].rfind("PUT /a", 0), 0u) << requests[1];
  EXPECT_NE(requests[1].find("Content-Length: 2\r\n"), std::string::npos) << requests[1];
  EXPECT_EQ(requests[1].substr(requests[1].size() - 6), "\r\n\r\n42") << requests[1];
  EXPECT_NE(requests[2].find("Content-Length: 0\r\n"), std::string::npos) << requests[2];
  // The body is empty (the port in the Host line may itself contain "42").
  size_t bodyAt = requests[2].find("\r\n\r\n");
  ASSERT_NE(bodyAt, std::string::npos) << requests[2];
  EXPECT_EQ(requests[2].substr(bodyAt + 4), "") << requests[2];
}

TEST(CurlAsync, UnreachableHostCallsErrOnly) {
  EventManager reactor;
  ScriptState state;
  lua_State* L = state.get();
  SetGlobal(L, "url", "http://127.0.0.1:" + std::to_string(luatest::ClosedLoopbackPort()) + "/");
  ASSERT_EQ(RunChunk(L, kRecorder), "");
  ASSERT_EQ(RunChunk(L, "e = cURL.easy_init(); e:setopt_url(url); e:perform_async(callbacks)"), "");
  DeliverAll(reactor);
  EXPECT_EQ(Eval(L, "table.concat(log, '|')"), "err");
  EXPECT_NE(Eval(L, "e:getinfo_os_errno()"), "0");
}

TEST(CurlAsync, WorkerTransfersAfterSynchronousCallbackTransfers) {
  EventManager reactor;
  kestest::TempDir dir;
  ScriptState state;
  lua_State* L = state.get();
  SetGlobal(L, "src", "file://" + dir.write("src.txt", "worker body"));
  SetGlobal(L, "dst", "file://" + dir.file("dst.txt"));
  ASSERT_EQ(RunChunk(L, kRecorder), "");
  // The synchronous transfer's callbacks leave the handle; the worker then
  // transfers a body and an upload with no script callback of its own.
  ASSERT_EQ(RunChunk(L,
                     "e = cURL.easy_init(); e:setopt_url(src)\n"
                     "e:perform({writefunction = function() end, readfunction = function() return '' end})\n"
                     "e:perform_async({done = callbacks.done, err = callbacks.err})"),
            "");
  DeliverAll(reactor);
  ASSERT_EQ(RunChunk(L,
                     "e:setopt_upload(1); e:setopt_url(dst); e:perform_async({done = callbacks.done, err = "
                     "callbacks.err})"),
            "");
  DeliverAll(reactor);
  EXPECT_EQ(Eval(L, "table.concat(log, '|')"), "done|done");
  EXPECT_EQ(Eval(L, "io.open(dst:sub(8)):read('*a')"), "");
}

TEST(CurlAsync, ChunksFindingTheReplyRingFullAreLost) {
  EventManager reactor;
  kestest::TempDir dir;
  std::string data;
  for (int i = 0; i < 40; ++i) data += std::string(1024, static_cast<char>('A' + i % 26));
  ScriptState state;
  lua_State* L = state.get();
  SetGlobal(L, "url", "file://" + dir.write("big.bin", data));
  ASSERT_EQ(RunChunk(L, kRecorder), "");
  ASSERT_EQ(RunChunk(L,
                     "e = cURL.easy_init(); e:setopt_url(url); e:setopt_buffersize(1024);"
                     "e:perform_async(callbacks)"),
            "");
  DeliverAll(reactor);
  // 31 chunks fit; the rest and the completion were dropped.
  EXPECT_EQ(Eval(L, "#log"), "31");
  ASSERT_EQ(RunChunk(L, "got = {}; for i, s in ipairs(log) do got[i] = s:sub(7) end; got = table.concat(got)"), "");
  std::string got = Eval(L, "got");
  EXPECT_EQ(got, data.substr(0, got.size()));
  EXPECT_EQ(Eval(L, "log[#log]:sub(1, 6)"), "write:");
}

TEST(CurlAsync, FailingCallbackIsReportedAndTheGameGoesOn) {
  EventManager reactor;
  kestest::TempDir dir;
  ScriptState state;
  lua_State* L = state.get();
  SetGlobal(L, "url", "file://" + dir.write("f.txt", "x"));
  ASSERT_EQ(RunChunk(L,
                     "reported = 0; function logerror(s) reported = reported + 1 end\n"
                     "e = cURL.easy_init(); e:setopt_url(url)\n"
                     "e:perform_async({done = function() error('in done') end, err = print,"
                     " write = function() error('in write') end})"),
            "");
  DeliverAll(reactor);
  EXPECT_EQ(Eval(L, "reported"), "2");
}

TEST(CurlAsync, BusyHandleIsRefusedAndShutdownAbortsTheTransfer) {
  EventManager reactor;
  LoopbackHttpServer server({"HOLD"});
  ScriptState state;
  lua_State* L = state.get();
  SetGlobal(L, "url", server.url("/hold"));
  ASSERT_EQ(RunChunk(L, kRecorder), "");
  ASSERT_EQ(RunChunk(L, "e = cURL.easy_init(); e:setopt_url(url); e:perform_async(callbacks)"), "");
  ASSERT_TRUE(server.WaitForRequests(1));
  luatest::ExpectErrors(L, {
                               {"e:setopt_url(url)", "busy"},
                               {"e:perform()", "busy"},
                               {"e:__gc()", "busy"},
                           });
  // Returns only once the worker has ended.
  state.Shutdown();
  EXPECT_EQ(reactor.PollCount(), 0u);
}

}  // namespace
