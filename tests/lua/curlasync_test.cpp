// Compiled on its own: its helpers share names with other tests of the folder.
// Asynchronous transfers: requests on the worker thread, replies delivered
// to each request's own callbacks by the reactor's passes on the game thread.
#include <gtest/gtest.h>

#include "gk/event.h"
#include "lua/curleasy.h"
#include "tests/lua/loopbackhttp.h"
#include "tests/lua/luatest.h"
#include "tests/support/refusingport.h"
#include "tests/support/tempdir.h"

namespace {

using luatest::Eval;
using luatest::ExpectEvals;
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

// Runs reactor passes, as the frames do, until every reply is delivered.
// Before each pass the worker fills the reply ring (or runs out of work),
// so a pass always finds as much waiting as the ring holds.
void DeliverAll(EventManager& reactor) {
  // The loop normally ends when WaitForCurlReplies reports that nothing is left. The limit turns a
  // stream of replies that never stops into a failed expectation and not a hanging test.
  constexpr int kMaxPasses = 100000;
  int pass = 0;
  for (; pass < kMaxPasses && WaitForCurlReplies(31); ++pass) reactor.ProcessEvents();
  EXPECT_LT(pass, kMaxPasses) << "the replies never ended";
}

// The script's side of requests in flight: each named request keeps what
// its own callbacks were given.
const char* const kRequests = R"(
  got, handles = {}, {}
  function request(name, url, options)
    local r = {body = {}, headers = {}, done = 0, err = 0, order = 0}
    got[name] = r
    local e = cURL.easy_init()
    e:setopt_url(url)
    if options and options.buffersize then e:setopt_buffersize(options.buffersize) end
    e:perform_async({done = function() r.done = r.done + 1; completions = (completions or "") .. name .. ";" end,
                     err = function() r.err = r.err + 1; completions = (completions or "") .. name .. "!;" end,
                     write = function(s) r.body[#r.body + 1] = s end,
                     header = function(s) r.headers[#r.headers + 1] = s end,
                     putData = options and options.putData})
    handles[name] = e
    return e
  end
  function body(name) return table.concat(got[name].body) end
  function headers(name) return table.concat(got[name].headers) end
  function ends(name) return got[name].done .. " done, " .. got[name].err .. " err" end
)";

// A global string's bytes, or "(none)".
std::string GlobalBytes(lua_State* L, const std::string& expression) {
  // The expression goes through a global because the text is fetched with its length. An
  // expression that raises an error gives "(none)", which then fails the caller's comparison.
  if (RunChunk(L, "probe = " + expression) != "") return "(none)";
  lua_getglobal(L, "probe");
  size_t length = 0;
  const char* bytes = lua_tolstring(L, -1, &length);
  // The bytes are copied before the pop: the pointer belongs to the Lua value and may not be used
  // once that value has left the stack.
  std::string value = bytes ? std::string(bytes, length) : "(none)";
  lua_pop(L, 1);
  return value;
}

// Bytes no two pieces of which look alike: the position in the text, in
// decimal, after a letter that cycles.
std::string Numbered(size_t size) {
  std::string text;
  // The pieces run a0,b1,c2, and on to z25,a26, so a chunk that is lost, doubled or swapped
  // changes the text. The loop overshoots and resize cuts the last piece: Numbered(5) builds
  // "a0,b1," and returns "a0,b1".
  for (size_t i = 0; text.size() < size; ++i) text += static_cast<char>('a' + i % 26) + std::to_string(i) + ",";
  text.resize(size);
  return text;
}

TEST(CurlAsync, MissingCallbacksAreErrors) {
  // The reactor is declared before the state here and in the tests below, so it outlives the
  // state. Closing the state takes the module's poll out of the reactor, which has to exist until
  // then.
  EventManager reactor;
  ScriptState state;
  lua_State* L = state.get();
  // done is checked before err, so the call with neither reports done. These errors are raised at
  // the call itself, with no request started.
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
  // The first request registers one poll with the reactor. The count is still 1 after two more
  // requests, so the poll is shared and not added for each request.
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
  // The upload had no write callback, so its answer "stored" leaves no entry and "done" comes
  // first. The next request passes the write recorder as its header callback, which is why header
  // lines are logged with "write:" in front.
  EXPECT_EQ(Eval(L, "log[1]"), "done");
  EXPECT_EQ(Eval(L, "log[2]:match('^write:HTTP/1.1 200')"), "write:HTTP/1.1 200");
  EXPECT_EQ(Eval(L, "log[#log]"), "done");
  ASSERT_TRUE(server.WaitForRequests(3));
  std::vector<std::string> requests = server.requests();
  EXPECT_EQ(requests[1].rfind("PUT /a", 0), 0u) << requests[1];
  // putData was the number 42 and goes out as the text "42", hence a length of 2. The last six
  // bytes of the request are the blank line's four and these two.
  EXPECT_NE(requests[1].find("Content-Length: 2\r\n"), std::string::npos) << requests[1];
  EXPECT_EQ(requests[1].substr(requests[1].size() - 6), "\r\n\r\n42") << requests[1];
  // The handle carried an upload just before. The next request gives no putData, so it must
  // announce zero bytes and must not send the 42 again.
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
  kestest::RefusingPort refusing;
  ASSERT_NE(refusing.Port(), 0);
  SetGlobal(L, "url", "http://127.0.0.1:" + std::to_string(refusing.Port()) + "/");
  ASSERT_EQ(RunChunk(L, kRecorder), "");
  ASSERT_EQ(RunChunk(L, "e = cURL.easy_init(); e:setopt_url(url); e:perform_async(callbacks)"), "");
  DeliverAll(reactor);
  EXPECT_EQ(Eval(L, "table.concat(log, '|')"), "err");
  // The system error of the failed connection stays readable on the handle after the worker is
  // done with it.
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

TEST(CurlAsync, FailingCallbackIsReportedAndTheGameGoesOn) {
  EventManager reactor;
  kestest::TempDir dir;
  ScriptState state;
  lua_State* L = state.get();
  SetGlobal(L, "url", "file://" + dir.write("f.txt", "x"));
  // Both callbacks fail, and two reports show that the error in write did not keep done from being
  // called. Neither error comes out of the reactor's pass.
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
  // Waiting until the server has the request makes sure the worker is inside a transfer. Otherwise
  // the shutdown below might only meet a request still in the queue, which is a different path.
  ASSERT_TRUE(server.WaitForRequests(1));
  // While the worker uses the handle, the game thread may neither change, run nor collect it. Each
  // of these calls would touch a handle that another thread is working on.
  luatest::ExpectErrors(L, {
                               {"e:setopt_url(url)", "busy"},
                               {"e:perform()", "busy"},
                               {"e:__gc()", "busy"},
                           });
  // Returns only once the worker has ended.
  state.Shutdown();
  // A poll left behind would let a later pass deliver replies into a state that is closed.
  EXPECT_EQ(reactor.PollCount(), 0u);
}

TEST(CurlAsync, EveryChunkAndOneCompletionHoweverTheResponseArrives) {
  struct Case {
    const char* name;
    size_t bodySize;
    int headerLines;
    size_t piece;         // the server's writes; 0: the whole response at once
    const char* options;  // the script's request options
  };
  // Three rows are sized to overrun the reply ring. 60,000 bytes in reads of at most 1,024 need at
  // least 59 chunks where DeliverAll waits for 31, a million bytes need at least 977, and the
  // 1,000 header lines each make a reply. The row without buffersize sends the whole response at
  // once to try larger chunks.
  const Case cases[] = {
      {"60 KB in 1 KB writes", 60000, 0, 1000, "{buffersize = 1024}"},
      {"1,000,000 bytes at once", 1000000, 0, 0, "{}"},
      {"1,000,000 bytes in 1 KB reads", 1000000, 0, 4096, "{buffersize = 1024}"},
      {"1,000 header lines", 3000, 1000, 1000, "{buffersize = 1024}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string extraHeaders;
    for (int i = 0; i < c.headerLines; ++i)
      extraHeaders += "X-Line-" + std::to_string(i) + ": " + Numbered(40) + "\r\n";
    const std::string body = Numbered(c.bodySize);
    // The whole response is kept, so the header callbacks can be compared with the very bytes that
    // were sent.
    const std::string response = LoopbackHttpServer::Ok(body, extraHeaders);
    EventManager reactor;
    LoopbackHttpServer server({response}, c.piece);
    ScriptState state;
    lua_State* L = state.get();
    SetGlobal(L, "url", server.url("/body"));
    ASSERT_EQ(RunChunk(L, kRequests), "");
    ASSERT_EQ(RunChunk(L, std::string("request('a', url, ") + c.options + ")"), "");
    DeliverAll(reactor);
    EXPECT_EQ(Eval(L, "ends('a')"), "1 done, 0 err");
    const std::string got = GlobalBytes(L, "body('a')");
    EXPECT_EQ(got.size(), body.size());
    // Compared inside EXPECT_TRUE so that a failure does not print up to two million bytes; the
    // size check above already tells how much is lacking.
    EXPECT_TRUE(got == body) << "the body differs";
    const std::string heard = GlobalBytes(L, "headers('a')");
    // The 4 takes in the blank line that ends the headers, because libcurl passes that line to the
    // header callback too.
    const std::string sent = response.substr(0, response.find("\r\n\r\n") + 4);
    EXPECT_TRUE(heard == sent) << "the headers differ: " << heard.size() << " of " << sent.size() << " bytes";
  }
}

TEST(CurlAsync, RequestsInFlightEachGetTheirOwnReplyAndOneCompletion) {
  EventManager reactor;
  // The first request is made much larger than the second and the third fails to connect. If
  // replies were mixed up or delivered by speed, the small ones would overtake it.
  const std::string big = Numbered(300000);
  LoopbackHttpServer server({LoopbackHttpServer::Ok(big), LoopbackHttpServer::Ok("small!")}, 1000);
  ScriptState state;
  lua_State* L = state.get();
  SetGlobal(L, "big", server.url("/big.bin"));
  SetGlobal(L, "small", server.url("/small.txt"));
  kestest::RefusingPort refusing;
  ASSERT_NE(refusing.Port(), 0);
  SetGlobal(L, "closed", "http://127.0.0.1:" + std::to_string(refusing.Port()) + "/");
  ASSERT_EQ(RunChunk(L, kRequests), "");
  ASSERT_EQ(RunChunk(L, "request('a', big, {buffersize = 1024}); request('b', small); request('c', closed)"), "");
  DeliverAll(reactor);
  EXPECT_TRUE(GlobalBytes(L, "body('a')") == big) << GlobalBytes(L, "body('a')").size() << " bytes";
  // The completions come in the order of the requests, a before b before c, although c needs no
  // reply from any server. The "!" marks a call of err.
  ExpectEvals(L, {
                     {"ends('a')", "1 done, 0 err"},
                     {"body('b')", "small!"},
                     {"ends('b')", "1 done, 0 err"},
                     {"body('c')", ""},
                     {"ends('c')", "0 done, 1 err"},
                     {"completions", "a;b;c!;"},
                 });
  std::vector<std::string> requests = server.requests();
  // The request to the closed port does not reach this server, so it sees two.
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].rfind("GET /big.bin", 0), 0u) << requests[0];
  EXPECT_EQ(requests[1].rfind("GET /small.txt", 0), 0u) << requests[1];
}

TEST(CurlAsync, TransferCutShortAfterManyChunksCallsErrOnly) {
  EventManager reactor;
  const std::string part = Numbered(40000);
  // The header promises 100,000 bytes but only 40,000 follow before the connection closes. That
  // shortfall makes the transfer fail, yet the chunks that did arrive are still delivered to write
  // before err is called.
  LoopbackHttpServer server({"HTTP/1.1 200 OK\r\nContent-Length: 100000\r\nConnection: close\r\n\r\n" + part}, 1000);
  ScriptState state;
  lua_State* L = state.get();
  SetGlobal(L, "url", server.url("/cut"));
  ASSERT_EQ(RunChunk(L, kRequests), "");
  ASSERT_EQ(RunChunk(L, "request('a', url, {buffersize = 1024})"), "");
  DeliverAll(reactor);
  EXPECT_EQ(Eval(L, "ends('a')"), "0 done, 1 err");
  EXPECT_TRUE(GlobalBytes(L, "body('a')") == part) << GlobalBytes(L, "body('a')").size() << " bytes";
}

TEST(CurlAsync, MoreRequestsThanTheRingHoldsAreAllAnswered) {
  // 40 requests are more than the 31 replies waited for before a pass, so the script queues them
  // all before the first reply is delivered.
  constexpr int kCount = 40;
  std::vector<std::string> responses;
  for (int i = 1; i <= kCount; ++i) responses.push_back(LoopbackHttpServer::Ok("reply " + std::to_string(i)));
  EventManager reactor;
  LoopbackHttpServer server(responses);
  ScriptState state;
  lua_State* L = state.get();
  SetGlobal(L, "url", server.url("/n"));
  ASSERT_EQ(RunChunk(L, kRequests), "");
  ASSERT_EQ(RunChunk(L, "for i = 1, " + std::to_string(kCount) + " do request(i, url) end"), "");
  DeliverAll(reactor);
  for (int i = 1; i <= kCount; ++i) {
    const std::string n = std::to_string(i);
    // The names are Lua numbers here, so ends(1) looks up the same key that request(1, url)
    // stored. The worker sends the requests in the order they were started, so request n gets
    // "reply n".
    EXPECT_EQ(Eval(L, "ends(" + n + ")"), "1 done, 0 err") << n;
    EXPECT_EQ(Eval(L, "body(" + n + ")"), "reply " + n);
  }
}

TEST(CurlAsync, HandleReusedOrCollectedKeepsEachRequestsOwnCallbacks) {
  EventManager reactor;
  LoopbackHttpServer server(
      {LoopbackHttpServer::Ok("first"), LoopbackHttpServer::Ok("second"), LoopbackHttpServer::Ok("third")});
  ScriptState state;
  lua_State* L = state.get();
  SetGlobal(L, "url", server.url("/r"));
  ASSERT_EQ(RunChunk(L, kRequests), "");
  ASSERT_EQ(RunChunk(L, "e = request('first', url)"), "");
  // The worker has ended the transfer; its replies wait for a pass while the
  // handle, free again, takes the next request.
  ASSERT_TRUE(WaitForCurlReplies(31));
  // The second request brings new callbacks to the same handle. The replies already waiting must
  // go to the first request's callbacks, so each request has to keep its own set. For the third
  // request the script drops its last reference; the weak table lets the test watch the handle
  // without keeping it alive.
  ASSERT_EQ(RunChunk(L, R"(
    second = {body = "", done = 0}
    e:perform_async({done = function() second.done = second.done + 1 end, err = print,
                     write = function(s) second.body = second.body .. s end})
    -- A request whose handle the script lets go of.
    weak = setmetatable({request('third', url)}, {__mode = "v"})
    handles.third = nil
    collectgarbage(); collectgarbage()
  )"),
            "");
  // Two full collections have run and the handle is still there, so the module itself holds it
  // while its request is open. After delivery that hold must end, or every finished request would
  // leak a handle; the last check looks for this.
  EXPECT_EQ(Eval(L, "weak[1] ~= nil"), "true");
  DeliverAll(reactor);
  ExpectEvals(L, {
                     {"body('first')", "first"},
                     {"ends('first')", "1 done, 0 err"},
                     {"second.body", "second"},
                     {"second.done", "1"},
                     {"body('third')", "third"},
                     {"ends('third')", "1 done, 0 err"},
                 });
  ASSERT_EQ(RunChunk(L, "collectgarbage(); collectgarbage()"), "");
  EXPECT_EQ(Eval(L, "weak[1]"), "nil");
}

TEST(CurlAsync, RequestStartedFromTheLastOnesDoneOnTheSameHandle) {
  EventManager reactor;
  LoopbackHttpServer server({LoopbackHttpServer::Ok("one"), LoopbackHttpServer::Ok("two")});
  ScriptState state;
  lua_State* L = state.get();
  SetGlobal(L, "url", server.url("/chain"));
  // start(2) runs inside the done callback of the first request, so the handle must already be
  // free at that moment; otherwise perform_async would refuse it as busy. The wait in DeliverAll
  // then finds new work and the loop goes on to the second reply.
  ASSERT_EQ(RunChunk(L, R"(
    log = {}
    e = cURL.easy_init()
    e:setopt_url(url)
    local function start(n)
      e:perform_async({write = function(s) log[#log + 1] = n .. ":" .. s end,
                       err = function() log[#log + 1] = n .. ":err" end,
                       done = function()
                         log[#log + 1] = n .. ":done"
                         if n == 1 then start(2) end
                       end})
    end
    start(1)
  )"),
            "");
  DeliverAll(reactor);
  EXPECT_EQ(Eval(L, "table.concat(log, '|')"), "1:one|1:done|2:two|2:done");
}

TEST(CurlAsync, ShutdownWithTransfersInFlightEndsTheWorker) {
  EventManager reactor;
  // A million bytes read in pieces of 1,024 make at least 977 chunks. This test makes no reactor
  // pass, so the worker is sure to fill the reply ring and wait there.
  LoopbackHttpServer server({LoopbackHttpServer::Ok(Numbered(1000000))}, 4096);
  ScriptState state;
  lua_State* L = state.get();
  SetGlobal(L, "url", server.url("/big"));
  ASSERT_EQ(RunChunk(L, kRequests), "");
  ASSERT_EQ(RunChunk(L, "request('big', url, {buffersize = 1024})"), "");
  // The reply ring is full: the worker waits for room.
  ASSERT_TRUE(WaitForCurlReplies(31));
  // More requests than the request ring holds, each with an upload of its own.
  ASSERT_EQ(RunChunk(L, "for i = 1, 40 do request(i, url, {putData = 'upload ' .. i}) end"), "");
  // Returns only once the worker has ended; every handle is free to go.
  state.Shutdown();
  EXPECT_EQ(reactor.PollCount(), 0u);
  // Only the first request got as far as the server. The 40 queued behind it are dropped at
  // shutdown, not sent.
  EXPECT_EQ(server.requests().size(), 1u);
}

}  // namespace
