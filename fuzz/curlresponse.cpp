// The bytes of a transfer's response as the scripts' cURL module hands them
// to their callbacks: the input is the body of a file:// URL in the target's
// scratch folder, fetched by a synchronous transfer (body and header
// callbacks, a read of what is left), a multi handle's chunk iteration and an
// asynchronous request on the worker thread whose chunks the reactor
// delivers. Nothing leaves the machine: the only URL is that file.
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "fuzz/support/fuzzsupport.h"
#include "lua/curleasy.h"
#include "fuzz/support/scriptsockets.h"

namespace {

// A bound on the reactor passes after the asynchronous request: each pass
// the loop runs has at least one reply to deliver.
constexpr int kMaxPasses = 1 << 20;

kesfuzz::ScriptSockets g_script;

constexpr const char* kScript = R"(
  function fetch(url, first)
    local sizes, heard = 0, 0
    local e = cURL.easy_init()
    e:setopt_url(url)
    if first % 2 == 1 then e:setopt_header(1) end
    e:perform({writefunction = function(s) sizes = sizes + #s end,
               headerfunction = function(s) heard = heard + #s end})
    e:getinfo_size_download()
    e:perform()
    local m = cURL.multi_init()
    local f = cURL.easy_init()
    f:setopt_url(url)
    m:add_handle(f)
    for chunk, kind in m:perform() do sizes = sizes + #chunk end
    async = {}
    local a = cURL.easy_init()
    a:setopt_url(url)
    a:perform_async({done = function() async.done = true end, err = function(e) async.err = e end,
                     write = function(s) async[#async + 1] = #s end})
    return sizes + heard
  end
)";

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  kesfuzz::Init(argc, argv);
  g_script.Start(RegisterCurlModule, kScript);
  return 0;
}

// Input: the first byte chooses whether the headers come with the body; the
// rest is the file's bytes.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kesfuzz::Input in(data, size);
  const uint8_t first = in.U8();
  const std::string_view body = in.Take(in.Remaining());
  if (!kesfuzz::WriteDiskFile("response.bin", reinterpret_cast<const uint8_t*>(body.data()), body.size())) std::abort();
  char here[4096];
  if (!getcwd(here, sizeof here)) std::abort();
  lua_State* L = g_script.L();
  lua_getglobal(L, "fetch");
  lua_pushstring(L, (std::string("file://") + here + "/response.bin").c_str());
  lua_pushnumber(L, first);
  lua_pcall(L, 2, 0, 0);
  lua_settop(L, 0);
  for (int pass = 0; pass < kMaxPasses && WaitForCurlReplies(31); ++pass) g_script.Reactor().ProcessEvents();
  lua_gc(L, LUA_GCCOLLECT, 0);
  return 0;
}
