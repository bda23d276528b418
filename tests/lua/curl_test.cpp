// The cURL module: handles, options, synchronous and multi transfers against
// a loopback server and file:// URLs.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "gk/event.h"
#include "platform/files.h"
#include "tests/lua/loopbackhttp.h"
#include "tests/lua/luatest.h"
#include "tests/support/commalocale.h"
#include "tests/support/stdoutcapture.h"
#include "tests/support/tempdir.h"

namespace {

using luatest::Eval;
using luatest::LoopbackHttpServer;
using luatest::RunChunk;
using luatest::ScriptState;

// The length is passed along, so a value may contain zero bytes. lua_setglobal pops the pushed
// text and the stack stays level.
void SetGlobal(lua_State* L, const char* name, const std::string& value) {
  lua_pushlstring(L, value.data(), value.size());
  lua_setglobal(L, name);
}

TEST(CurlModule, ValuesAndArgumentErrors) {
  ScriptState state;
  lua_State* L = state.get();
  ASSERT_EQ(RunChunk(L, "e = cURL.easy_init(); s = cURL.share_init(); m = cURL.multi_init()"), "");
  // The doubled backslash reaches Lua as \0, a zero byte in the middle of the text. It must come
  // out as %00 with the z after it, which shows that the length is used and not a terminator. The
  // getinfo rows read a handle that has made no transfer yet.
  luatest::ExpectEvals(L, {
                              {"cURL.unescape('a%20b%20c')", "a b c"},
                              {"e:unescape('a%20b')", "a b"},
                              {"e:escape('a b&\\0z')", "a%20b%26%00z"},
                              {"cURL.getdate('Sun, 06 Nov 1994 08:49:37 GMT')", "784111777"},
                              {"type(cURL.version())", "string"},
                              {"type(cURL.version_info().version_num)", "number"},
                              {"type(cURL.version_info().features.ssl)", "boolean"},
                              {"type(cURL.version_info().protocols[1])", "string"},
                              {"e:getinfo_content_type()", "nil"},
                              {"e:getinfo_response_code()", "0"},
                              {"getmetatable(e).__index == getmetatable(e)", "true"},
                              {"e:setopt_proxytype('SOCKS5')", "null"},
                              {"s:setopt_share('COOKIE')", "null"},
                              {"e:setopt_share(s)", "null"},
                              {"e:setopt_resume_from_large(-1)", "null"},
                          });
  // Option names are case-sensitive: 'http' and 'cookie' are refused although 'SOCKS5' and
  // 'COOKIE' are taken. e.perform() with a dot passes no handle. In the last row setting the URL
  // raises nothing; the unknown scheme is found only when the transfer starts.
  luatest::ExpectErrors(L, {
                               {"cURL.getdate('no date at all')", "fails to parse the date string"},
                               {"e:setopt_proxytype('http')", "Invalid proxytype: http"},
                               {"s:setopt_share('cookie')", "Invalid share type: cookie"},
                               {"e:post({f = {type = 'text/plain'}})", "Mandatory: \"file\""},
                               {"e:post({f = true})", "string expected, got boolean"},
                               {"e:setopt_httpheader(true)", "wrong argument (boolean): expected string or table"},
                               {"e.perform()", "CURL.easy expected, got no value"},
                               {"e:perform(5)", "table expected, got number"},
                               {"e:setopt_url()", "string expected, got no value"},
                               {"e:setopt_verbose('x')", "number expected, got string"},
                               {"e:setopt_share(e)", "CURL.shared expected, got userdata"},
                               {"m:add_handle(s)", "CURL.easy expected, got userdata"},
                               {"e:setopt_url('nope://x'); e:perform()", "nope"},
                           });
  // The handle stays usable after its errors.
  EXPECT_EQ(Eval(L, "e:escape('x y')"), "x%20y");
  // An empty multi handle performs once and ends.
  EXPECT_EQ(Eval(L, "(function() local n = 0 for _ in m:perform() do n = n + 1 end return n end)()"), "0");
}

TEST(CurlModule, SynchronousTransfersWithScriptCallbacks) {
  // The answers are used up in the order of the requests, one for each perform in the script
  // below. A transfer added to the script needs its answer at the same place in this list.
  LoopbackHttpServer server({LoopbackHttpServer::Ok("hello"), LoopbackHttpServer::Ok("again"),
                             LoopbackHttpServer::Ok("posted"), LoopbackHttpServer::Ok("uploaded"),
                             LoopbackHttpServer::Ok("form")});
  ScriptState state;
  lua_State* L = state.get();
  SetGlobal(L, "url", server.url("/get"));
  // Options stay on the handle from one transfer to the next, so one handle goes through GET,
  // HEAD, POST and PUT, and the script has to switch nobody off again itself. The read callback
  // gives "hel", then "lo", and the empty text ends the body, which makes the five bytes announced
  // by setopt_infilesize.
  ASSERT_EQ(RunChunk(L, R"(
    e = cURL.easy_init()
    e:setopt_url(url)
    e:setopt_httpheader({"X-One: 1", 2})
    e:setopt_httpheader("X-Two: 2")
    body, headers = "", ""
    e:perform({writefunction = function(s) body = body .. s end,
               headerfunction = function(s) headers = headers .. s end})
    code = e:getinfo_response_code()
    ctype = e:getinfo_content_type()
    -- The callbacks are gone again: a transfer without them leaves body alone.
    e:setopt_nobody(1)
    e:perform()
    e:setopt_nobody(0)
    e:post_raw("a=1&b=2")
    e:perform({writefunction = function() end})
    e:setopt_httpheader({})
    e:setopt_upload(1)
    e:setopt_infilesize(5)
    local parts = {"hel", "lo", ""}
    e:perform({writefunction = function() end, readfunction = function(n) return table.remove(parts, 1) end})
    f = cURL.easy_init()
    f:setopt_url(url)
    f:post({name = "value", [7] = 8, up = {file = "a.txt", type = "text/plain", data = "bytes"}})
    f:perform({writefunction = function() end})
  )"),
            "");
  EXPECT_EQ(Eval(L, "body"), "hello");
  EXPECT_EQ(Eval(L, "headers:match('^HTTP/1.1 200')"), "HTTP/1.1 200");
  EXPECT_EQ(Eval(L, "code"), "200");
  EXPECT_EQ(Eval(L, "ctype"), "text/plain");

  // The checks below index requests[0] to requests[4], so the test stops here if fewer arrived.
  ASSERT_TRUE(server.WaitForRequests(5));
  std::vector<std::string> requests = server.requests();
  EXPECT_NE(requests[0].find("X-Two: 2\r\n"), std::string::npos) << requests[0];
  // A second setopt_httpheader replaces the list of the first and does not add to it, so X-One
  // must be gone.
  EXPECT_EQ(requests[0].find("X-One"), std::string::npos) << requests[0];
  // rfind with position 0 can match only at the very start, which makes it a test for a prefix.
  EXPECT_EQ(requests[1].rfind("HEAD /get", 0), 0u) << requests[1];
  EXPECT_EQ(requests[2].rfind("POST /get", 0), 0u) << requests[2];
  EXPECT_NE(requests[2].find("\r\n\r\na=1&b=2"), std::string::npos) << requests[2];
  EXPECT_EQ(requests[3].rfind("PUT /get", 0), 0u) << requests[3];
  EXPECT_NE(requests[3].find("\r\n\r\nhello"), std::string::npos) << requests[3];
  // Lua walks a table in no fixed order, so the form parts may come in any sequence and each is
  // looked for on its own. The key 7 and the value 8 were numbers in the script and are sent as
  // text.
  for (const char* part : {"name=\"name\"\r\n\r\nvalue", "name=\"7\"\r\n\r\n8", "filename=\"a.txt\"",
                           "Content-Type: text/plain\r\n\r\nbytes"}) {
    EXPECT_NE(requests[4].find(part), std::string::npos) << part << "\n" << requests[4];
  }
}

// A number a script hands the module as bytes for the peer (an option's
// text, a raw body, what a read callback answers, a text to escape) goes
// with a point whatever locale the script has set, as form parts and
// header lists already did; a text the script made itself goes as it is.
TEST(CurlModule, NumbersGoToThePeerWithAPointWhateverLocaleTheScriptSets) {
  const std::string& comma = kestest::CommaLocaleName();
  if (comma.empty()) GTEST_SKIP() << "no locale with a decimal comma can be made on this machine";
  // os.setlocale changes the locale of the whole process, not of the Lua state, so the guard must
  // stand before the script runs.
  kestest::ProcessLocale restore;
  LoopbackHttpServer server({LoopbackHttpServer::Ok("posted"), LoopbackHttpServer::Ok("uploaded")});
  ScriptState state;
  lua_State* L = state.get();
  SetGlobal(L, "url", server.url("/n"));
  // The upload has one piece of each kind. The number 0.25 is turned into text by the module and
  // keeps its point; tostring(0.5) is made by Lua under the comma locale and goes out as "0,5".
  // Together they are the 4 + 3 = 7 bytes announced by setopt_infilesize.
  ASSERT_EQ(RunChunk(L, "assert(os.setlocale('" + comma + R"('))
    e = cURL.easy_init()
    e:setopt_url(url)
    e:setopt_useragent(1.5)
    e:post_raw(2.5)
    e:perform({writefunction = function() end})
    e:setopt_upload(1)
    e:setopt_infilesize(7)
    local parts = {0.25, tostring(0.5), ""}
    e:perform({writefunction = function() end, readfunction = function() return table.remove(parts, 1) end})
  )"),
            "");
  luatest::ExpectEvals(L, {{"e:escape(0.75)", "0.75"}, {"cURL.unescape(-1e-7)", "-1e-07"}});
  ASSERT_TRUE(server.WaitForRequests(2));
  const std::vector<std::string> requests = server.requests();
  EXPECT_NE(requests[0].find("User-Agent: 1.5\r\n"), std::string::npos) << requests[0];
  // The last seven bytes are the blank line's four and "2.5", so this also shows that nothing
  // follows the body. The upload is checked the same way with 4 + 7 = 11 bytes.
  EXPECT_EQ(requests[0].substr(requests[0].size() - 7), "\r\n\r\n2.5") << requests[0];
  EXPECT_EQ(requests[1].substr(requests[1].size() - 11), "\r\n\r\n0.250,5") << requests[1];
}

TEST(CurlModule, CallbackErrorsAndAbortsEndTheTransfer) {
  kestest::TempDir dir;
  ScriptState state;
  lua_State* L = state.get();
  SetGlobal(L, "url", "file://" + dir.write("data.txt", "file body"));
  ASSERT_EQ(RunChunk(L, "e = cURL.easy_init(); e:setopt_url(url); calls = 0"), "");
  // The rows run on one handle and build on each other: the second turns on upload and points the
  // URL at a new file, and the third relies on both. A read callback may return at most n bytes,
  // so n + 1 is the smallest answer that is too long. A number as the answer can end the transfer
  // as aborted.
  luatest::ExpectErrors(L, {
                               {"e:perform({writefunction = function() calls = calls + 1; error('boom') end})", "boom"},
                               {"e:setopt_upload(1); e:setopt_url(url .. '.out')"
                                " e:perform({readfunction = function(n) return string.rep('x', n + 1) end})",
                                "String returned from readfunction is too long"},
                               {"e:perform({readfunction = function() return 0x10000000 end})", "abort"},
                           });
  EXPECT_EQ(Eval(L, "calls"), "1");
  // The failed transfers left no script callback on the handle.
  ASSERT_EQ(RunChunk(L, "e:setopt_upload(0); e:setopt_url(url); e:setopt_nobody(1); e:perform()"), "");
  // The transfer before this one had no callbacks of its own. Had the failing writefunction still
  // been attached and called, calls would be 2 or the script would have raised "boom" again.
  EXPECT_EQ(Eval(L, "calls"), "1");
}

// The read-back of a file that a test lets a transfer write.
std::string ReadBack(const std::string& path) {
  // An absent file gives a text of its own, so the check for an empty upload cannot pass when no
  // file was made.
  std::optional<std::string> bytes = plat::ReadWholeFile(path);
  return bytes ? *bytes : "<missing>";
}

TEST(CurlModule, TransfersAfterCallbackTransfersDropTheirBodies) {
  kestest::TempDir dir;
  ScriptState state;
  lua_State* L = state.get();
  SetGlobal(L, "src", "file://" + dir.write("src.txt", "the body of the file"));
  SetGlobal(L, "dst", "file://" + dir.file("dst"));
  // libcurl writes a body to stdout when no write function is set. Capturing stdout shows whether
  // the body of a transfer without callbacks went there instead of being dropped.
  kestest::StdoutCapture capture;
  // The last upload has no read callback, and libcurl's default would read from stdin, so the test
  // could hang waiting for input. The module must end the body at once, which leaves dst2 present
  // but empty.
  ASSERT_EQ(RunChunk(L, R"(
    e = cURL.easy_init()
    e:setopt_url(src)
    body = ''
    e:perform({writefunction = function(s) body = body .. s end, headerfunction = function() end})
    e:perform()  -- a body with no script to take it
    e:setopt_upload(1)
    e:setopt_url(dst .. '1')
    local part = 'uploaded'
    e:perform({readfunction = function() local p = part part = '' return p end})
    e:setopt_url(dst .. '2')
    e:perform()  -- an upload with no script to give it
  )"),
            "");
  const std::string printed = capture.Take();
  EXPECT_EQ(Eval(L, "body"), "the body of the file");
  EXPECT_EQ(printed.find("the body"), std::string::npos) << printed;
  EXPECT_EQ(ReadBack(dir.file("dst1")), "uploaded");
  EXPECT_EQ(ReadBack(dir.file("dst2")), "");

  // Inside its own transfer the handle refuses another transfer and its
  // collection, and stays usable afterwards.
  luatest::ExpectErrors(L, {
                               {"e:setopt_upload(0) e:setopt_url(src) e:perform({writefunction = function() "
                                "e:perform() end})",
                                "the handle is busy with a transfer"},
                               {"e:perform({writefunction = function() e:__gc() end})", "busy with a transfer"},
                               {"e:perform({writefunction = function() e:setopt_url(dst) end})", "busy"},
                               {"e:perform({writefunction = function() e:post({a = 1}) end})", "busy"},
                           });
  ASSERT_EQ(RunChunk(L,
                     "info = 0 body = '' e:perform({writefunction = function(s) body = body .. s "
                     "info = e:getinfo_response_code() end})"),
            "");
  EXPECT_EQ(Eval(L, "body"), "the body of the file");
  EXPECT_EQ(Eval(L, "info"), "0");
}

TEST(CurlModule, MultiHandleCollectedBeforeItsEasyHandles) {
  kestest::TempDir dir;
  kestest::ScopedChdir cd{dir.path()};
  EventManager reactor;  // for the asynchronous request it refuses
  ScriptState state;
  lua_State* L = state.get();
  // The script value e is global and m is local to the chunk, so after m = nil the multi handle
  // can be collected while e lives on.
  SetGlobal(L, "src", "file://" + dir.write("src.txt", "multi body"));
  kestest::StdoutCapture capture;
  // Collecting m must detach e, or e would go on sending its data to a multi handle that is gone.
  // In the loop m2 is closed by hand after the first chunk and the iterator has to end there,
  // hence chunks is 1. Collecting m2 later runs __gc a second time, on a handle already closed.
  ASSERT_EQ(RunChunk(L, R"(
    local m = cURL.multi_init()
    e = cURL.easy_init()
    e:setopt_url(src)
    m:add_handle(e)
    m = nil
    collectgarbage() collectgarbage()
    e:perform()  -- no longer routed into the collected multi handle
    body = ''
    e:perform({writefunction = function(s) body = body .. s end})
    -- Added again to a new multi handle, which a script collects mid-loop.
    local m2 = cURL.multi_init()
    m2:add_handle(e)
    chunks = 0
    for bytes, kind, easy in m2:perform() do
      chunks = chunks + 1
      assert(easy == e)
      m2:__gc()
    end
    m2 = nil
    collectgarbage()
    again = ''
    e:perform({writefunction = function(s) again = again .. s end})
  )"),
            "");
  const std::string printed = capture.Take();
  EXPECT_EQ(printed.find("multi body"), std::string::npos) << printed;
  EXPECT_EQ(Eval(L, "body"), "multi body");
  EXPECT_EQ(Eval(L, "chunks"), "1");
  EXPECT_EQ(Eval(L, "again"), "multi body");
  // An easy handle that is added stays out of transfers of its own.
  luatest::ExpectErrors(L, {
                               {"m3 = cURL.multi_init() m3:add_handle(e) e:perform()", "already used in multi handle"},
                               {"e:perform_async({done = print, err = print})", "already used in multi handle"},
                           });
}

TEST(CurlModule, MultiIteratorYieldsChunksOfEachHandle) {
  // The transfers of a multi handle overlap, and the server answers in the order in which requests
  // reach it. Either handle may get "first", so the check on the bodies accepts both orders.
  LoopbackHttpServer server({LoopbackHttpServer::Ok("first"), LoopbackHttpServer::Ok("second")});
  ScriptState state;
  lua_State* L = state.get();
  SetGlobal(L, "url", server.url("/m"));
  // The iterator hands back the same userdata that was added, so easy works as a key into got. The
  // limit of 1000 rounds turns an iterator that never ends into a failed assertion.
  ASSERT_EQ(RunChunk(L, R"(
    m = cURL.multi_init()
    a, b = cURL.easy_init(), cURL.easy_init()
    a:setopt_url(url); b:setopt_url(url)
    m:add_handle(a); m:add_handle(b)
    got = {[a] = {data = "", header = ""}, [b] = {data = "", header = ""}}
    local n = 0
    for bytes, kind, easy in m:perform() do
      got[easy][kind] = got[easy][kind] .. bytes
      n = n + 1
      assert(n < 1000)
    end
    bodies = got[a].data .. "+" .. got[b].data
  )"),
            "");
  std::string bodies = Eval(L, "bodies");
  EXPECT_TRUE(bodies == "first+second" || bodies == "second+first") << bodies;
  EXPECT_EQ(Eval(L, "got[a].header:match('^HTTP/1.1 200')"), "HTTP/1.1 200");
  // The bodies differ in length, 5 and 6 bytes, so a header delivered to the wrong handle would
  // announce the wrong number here.
  EXPECT_EQ(Eval(L, "got[b].header:match('Content%-Length: (%d+)') == tostring(#got[b].data)"), "true");
}

}  // namespace
