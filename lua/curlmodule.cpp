// The script module cURL: easy, multi and share handles of libcurl, form
// posts, escaping, date parsing and version queries. Everything here runs on
// the game thread.
//
// Script callbacks run inside libcurl's C frames. A Lua error must never
// unwind through them, so each callback runs its Lua work under lua_cpcall,
// leaves a caught error on the stack and makes the library stop; the error is
// raised again once the library has returned.
#include <sys/select.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>

#include "lua/base/luanumbers.h"
#include "lua/base/luaregister.h"
#include "lua/curleasy.h"
#include "lua/scriptlibraries.h"

// A multi handle's record, in the block of its "CURL.multi" userdata.
struct CurlMulti {
  // Null once MultiGc has run or when curl_multi_init failed. MultiIterate and MultiGc test it
  // before they touch the queue table, which exists only alongside a live handle.
  CURLM* handle;
  lua_State* L;  // the thread running the iterator, which the chunks go to
  // Transfers still unfinished at the last curl_multi_perform. MultiInit starts it at 1, not 0, so
  // that the first iteration drives the library before a real count is known; at 0 MultiIterate
  // ends the loop once the queue is empty.
  int32_t running;
  int32_t count;
  bool failed;      // a chunk could not be queued; its error is on the stack
  bool performing;  // inside the library's perform, which may call scripts
};

// Routes the body or the headers of an easy handle added to a multi handle.
struct MultiStream {
  lua_State* L;
  // Its address is also the key under which the queue table holds the easy handle's userdata.
  CurlEasy* easy;
  CurlMulti* multi;
  // Goes into the chunk as its second element, "data" or "header", by which the script tells the
  // two apart.
  const char* kind;
};

namespace {

// Registry key of a table that maps a multi handle's address to its queue table. A queue table
// holds the waiting chunks at 1, 2 and so on, the userdata of added easy handles under their
// addresses, and the stream records under theirs. The outer key is a bare address, so the table
// does not keep the multi handle itself from the collector.
constexpr const char* kQueuesKey = "_LUA_CURL";

// ---------------------------------------------------------------- helpers

void* CheckInstance(lua_State* L, int index, const char* className) { return LuaCheckInstance(L, index, className); }

// Why the handle cannot take a call of that kind now, or null.
const char* BusyText(CurlEasy* easy, CurlEasyUse use) {
  // An asynchronous request bars queries too, since the worker may be inside the library with this
  // handle. The acquire load pairs with the worker's release decrement: once the count reads 0,
  // the game thread sees what the transfer left behind.
  if (easy->asyncPending.load(std::memory_order_acquire) > 0) return "the handle is busy with an asynchronous transfer";
  // Queries pass this test, so a chunk callback may call getinfo or escape on the handle whose
  // transfer it serves. A handle added to a multi handle is closed to changes while that multi
  // handle performs, not between two iterations.
  if (use == CurlEasyUse::kChange && (easy->performing || (easy->multi && easy->multi->performing))) {
    return "the handle is busy with a transfer";
  }
  return nullptr;
}

// Claims the full count, because the library takes a different number for a write error and would
// end the transfer. For size 1 and count 512 it answers 512 and the bytes are dropped.
size_t DiscardBytes(char*, size_t size, size_t count, void*) { return size * count; }
// Zero bytes tell the library that the upload is at its end.
size_t ReadNothing(char*, size_t, size_t, void*) { return 0; }

// Prepares a setopt or getinfo call so that its error text is its own.
void ClearErrorBuffer(CurlEasy* easy) { easy->errorBuffer[0] = '\0'; }

// Returns normally for CURLE_OK and raises a Lua error otherwise, so a run of option calls stops
// at the first one that fails.
void CheckSetopt(lua_State* L, CurlEasy* easy, CURLcode code) {
  if (code != CURLE_OK) RaiseCurlEasyError(L, easy, code);
}

// Declared ahead because SetOpt uses SetShare, while both bodies need the full CurlShare, which is
// defined further down.
void ReleaseShareUser(CurlShare* share);
CURLcode SetShare(lua_State* L, CurlEasy* easy);

// ---------------------------------------------------------------- easy handle

struct InfoRow {
  const char* name;
  CURLINFO code;
};

// A row needs no type of its own: the library encodes the result type in the code, and GetInfo
// reads it from there. The closures made in RegisterCurlModule keep the rows' addresses, so the
// table must have static storage.
const InfoRow kInfoRows[] = {
    {"getinfo_effective_url", CURLINFO_EFFECTIVE_URL},
    {"getinfo_response_code", CURLINFO_RESPONSE_CODE},
    {"getinfo_http_connectcode", CURLINFO_HTTP_CONNECTCODE},
    {"getinfo_filetime", CURLINFO_FILETIME},
    {"getinfo_total_time", CURLINFO_TOTAL_TIME},
    {"getinfo_namelookup_time", CURLINFO_NAMELOOKUP_TIME},
    {"getinfo_connect_time", CURLINFO_CONNECT_TIME},
    {"getinfo_pretransfer", CURLINFO_PRETRANSFER_TIME},
    {"getinfo_starttransfer_time", CURLINFO_STARTTRANSFER_TIME},
    {"getinfo_redirect_time", CURLINFO_REDIRECT_TIME},
    {"getinfo_redirect_count", CURLINFO_REDIRECT_COUNT},
    {"getinfo_size_upload", CURLINFO_SIZE_UPLOAD},
    {"getinfo_size_download", CURLINFO_SIZE_DOWNLOAD},
    {"getinfo_speed_download", CURLINFO_SPEED_DOWNLOAD},
    {"getinfo_speed_upload", CURLINFO_SPEED_UPLOAD},
    {"getinfo_header_size", CURLINFO_HEADER_SIZE},
    {"getinfo_request_size", CURLINFO_REQUEST_SIZE},
    {"getinfo_ssl_verifyresult", CURLINFO_SSL_VERIFYRESULT},
    {"getinfo_ssl_engines", CURLINFO_SSL_ENGINES},
    {"getinfo_content_length_download", CURLINFO_CONTENT_LENGTH_DOWNLOAD},
    {"getinfo_content_length_upload", CURLINFO_CONTENT_LENGTH_UPLOAD},
    {"getinfo_content_type", CURLINFO_CONTENT_TYPE},
    {"getinfo_private", CURLINFO_PRIVATE},
    {"getinfo_httpauth_avail", CURLINFO_HTTPAUTH_AVAIL},
    {"getinfo_proxyauth_avail", CURLINFO_PROXYAUTH_AVAIL},
    {"getinfo_os_errno", CURLINFO_OS_ERRNO},
    {"getinfo_num_connects", CURLINFO_NUM_CONNECTS},
    {"getinfo_cookielist", CURLINFO_COOKIELIST},
    {"getinfo_lastsocket", CURLINFO_LASTSOCKET},
    {"getinfo_ftp_entry_path", CURLINFO_FTP_ENTRY_PATH},
};

// Serves all the getinfo methods. The row to read comes as a light userdata in the closure's first
// upvalue, and the use as a query lets script callbacks call it during a synchronous transfer.
int GetInfo(lua_State* L) {
  CurlEasy* easy = CheckCurlEasy(L, 1, CurlEasyUse::kQuery);
  const auto* row = static_cast<const InfoRow*>(lua_touserdata(L, lua_upvalueindex(1)));
  ClearErrorBuffer(easy);
  CURLcode code = CURLE_OK;
  // The mask keeps the type bits of the code. CURLINFO_RESPONSE_CODE is 0x200002, which masks to
  // 0x200000, CURLINFO_LONG. The variable passed on must have exactly that type, since the library
  // writes through the pointer without the compiler checking it.
  switch (row->code & CURLINFO_TYPEMASK) {
    case CURLINFO_STRING: {
      char* text = nullptr;
      code = curl_easy_getinfo(easy->handle, row->code, &text);
      if (code != CURLE_OK) break;
      // A value the transfer does not have, such as the content type of a reply that named none,
      // comes back as a null pointer with CURLE_OK. The script sees nil, not an error.
      if (text) {
        lua_pushstring(L, text);
      } else {
        lua_pushnil(L);
      }
      return 1;
    }
    case CURLINFO_LONG: {
      long value = 0;
      code = curl_easy_getinfo(easy->handle, row->code, &value);
      if (code != CURLE_OK) break;
      lua_pushnumber(L, static_cast<int32_t>(value));
      return 1;
    }
    case CURLINFO_DOUBLE: {
      double value = 0;
      code = curl_easy_getinfo(easy->handle, row->code, &value);
      if (code != CURLE_OK) break;
      lua_pushnumber(L, value);
      return 1;
    }
    case CURLINFO_SLIST: {
      curl_slist* list = nullptr;
      code = curl_easy_getinfo(easy->handle, row->code, &list);
      if (code != CURLE_OK) break;
      // The list queries in the table, cookies and SSL engines, hand their list over to the
      // caller, so it is freed here once its strings are copied into the Lua table. An empty list
      // gives an empty table.
      std::unique_ptr<curl_slist, void (*)(curl_slist*)> owned(list, curl_slist_free_all);
      lua_newtable(L);
      int i = 1;
      for (curl_slist* item = list; item; item = item->next) {
        lua_pushstring(L, item->data);
        lua_rawseti(L, -2, i++);
      }
      return 1;
    }
    default:
      break;
  }
  return RaiseCurlEasyError(L, easy, code);
}

// Tells SetOpt how to read the script's argument and which C type to hand to curl_easy_setopt.
// That function is variadic, so nothing converts the value: a row with the wrong type would have
// the library read an argument of another size or kind.
enum class OptType { Number, Large, String, StringList, ProxyType, Share };

struct OptRow {
  const char* name;
  CURLoption code;
  OptType type;
};

// The option methods in table order; ssl_verifypeer stands twice and the two
// key passwords share one option.
const OptRow kOptRows[] = {
    {"setopt_verbose", CURLOPT_VERBOSE, OptType::Number},
    {"setopt_header", CURLOPT_HEADER, OptType::Number},
    {"setopt_noprogrss", CURLOPT_NOPROGRESS, OptType::Number},
    {"setopt_nosignal", CURLOPT_NOSIGNAL, OptType::Number},
    {"setopt_autoreferer", CURLOPT_AUTOREFERER, OptType::Number},
    {"setopt_encoding", CURLOPT_ACCEPT_ENCODING, OptType::String},
    {"setopt_followlocation", CURLOPT_FOLLOWLOCATION, OptType::Number},
    {"setopt_unrestricted_AUTH", CURLOPT_UNRESTRICTED_AUTH, OptType::Number},
    {"setopt_maxredirs", CURLOPT_MAXREDIRS, OptType::Number},
    {"setopt_referer", CURLOPT_REFERER, OptType::String},
    {"setopt_useragent", CURLOPT_USERAGENT, OptType::String},
    {"setopt_httpheader", CURLOPT_HTTPHEADER, OptType::StringList},
    {"setopt_cookie", CURLOPT_COOKIE, OptType::String},
    {"setopt_cookiefile", CURLOPT_COOKIEFILE, OptType::String},
    {"setopt_cookiejar", CURLOPT_COOKIEJAR, OptType::String},
    {"setopt_cookiesession", CURLOPT_COOKIESESSION, OptType::Number},
    {"setopt_httpget", CURLOPT_HTTPGET, OptType::Number},
    {"setopt_ignore_content_length", CURLOPT_IGNORE_CONTENT_LENGTH, OptType::Number},
    {"setopt_transfertext", CURLOPT_TRANSFERTEXT, OptType::Number},
    {"setopt_crlf", CURLOPT_CRLF, OptType::Number},
    {"setopt_range", CURLOPT_RANGE, OptType::String},
    {"setopt_resume_from", CURLOPT_RESUME_FROM, OptType::Number},
    {"setopt_resume_from_large", CURLOPT_RESUME_FROM_LARGE, OptType::Large},
    {"setopt_customrequest", CURLOPT_CUSTOMREQUEST, OptType::String},
    {"setopt_filetime", CURLOPT_FILETIME, OptType::Number},
    {"setopt_nobody", CURLOPT_NOBODY, OptType::Number},
    {"setopt_infilesize", CURLOPT_INFILESIZE, OptType::Number},
    {"setopt_infilesize_large", CURLOPT_INFILESIZE_LARGE, OptType::Large},
    {"setopt_upload", CURLOPT_UPLOAD, OptType::Number},
    {"setopt_maxfilesize", CURLOPT_MAXFILESIZE, OptType::Number},
    {"setopt_maxfilesize_large", CURLOPT_MAXFILESIZE_LARGE, OptType::Large},
    {"setopt_timecondition", CURLOPT_TIMECONDITION, OptType::Number},
    {"setopt_timevalue", CURLOPT_TIMEVALUE, OptType::Number},
    {"setopt_url", CURLOPT_URL, OptType::String},
    {"setopt_proxy", CURLOPT_PROXY, OptType::String},
    {"setopt_proxyport", CURLOPT_PROXYPORT, OptType::Number},
    {"setopt_proxytype", CURLOPT_PROXYTYPE, OptType::ProxyType},
    {"setopt_httpproxytunnel", CURLOPT_HTTPPROXYTUNNEL, OptType::Number},
    {"setopt_interface", CURLOPT_INTERFACE, OptType::String},
    {"setopt_localport", CURLOPT_LOCALPORT, OptType::Number},
    {"setopt_localportrange", CURLOPT_LOCALPORTRANGE, OptType::Number},
    {"setopt_dns_cache_timeout", CURLOPT_DNS_CACHE_TIMEOUT, OptType::Number},
    {"setopt_dns_use_global_cache", CURLOPT_DNS_USE_GLOBAL_CACHE, OptType::Number},
    {"setopt_buffersize", CURLOPT_BUFFERSIZE, OptType::Number},
    {"setopt_port", CURLOPT_PORT, OptType::Number},
    {"setopt_timeout", CURLOPT_TIMEOUT, OptType::Number},
    {"setopt_connecttimeout", CURLOPT_CONNECTTIMEOUT, OptType::Number},
    {"setopt_TCP_nodelay", CURLOPT_TCP_NODELAY, OptType::Number},
    {"setopt_ssl_verifypeer", CURLOPT_SSL_VERIFYPEER, OptType::Number},
    {"setopt_sslcert", CURLOPT_SSLCERT, OptType::String},
    {"setopt_sslcerttype", CURLOPT_SSLCERTTYPE, OptType::String},
    {"setopt_sslcertpasswd", CURLOPT_KEYPASSWD, OptType::String},
    {"setopt_sslkey", CURLOPT_SSLKEY, OptType::String},
    {"setopt_sslkeytype", CURLOPT_SSLKEYTYPE, OptType::String},
    {"setopt_sslkeypasswd", CURLOPT_KEYPASSWD, OptType::String},
    {"setopt_sslengine", CURLOPT_SSLENGINE, OptType::String},
    {"setopt_sslengine_default", CURLOPT_SSLENGINE_DEFAULT, OptType::Number},
    {"setopt_ssl_verifypeer", CURLOPT_SSL_VERIFYPEER, OptType::Number},
    {"setopt_cainfo", CURLOPT_CAINFO, OptType::String},
    {"setopt_capath", CURLOPT_CAPATH, OptType::String},
    {"setopt_random_file", CURLOPT_RANDOM_FILE, OptType::String},
    {"setopt_egdsocket", CURLOPT_EGDSOCKET, OptType::String},
    {"setopt_ssl_verifyhost", CURLOPT_SSL_VERIFYHOST, OptType::Number},
    {"setopt_ssl_cipher_list", CURLOPT_SSL_CIPHER_LIST, OptType::String},
    {"setopt_share", CURLOPT_SHARE, OptType::Share},
};

// A string or number becomes a one-line list, an array its lines t[1], ...
// up to the first nil.
curl_slist* ReadStringList(lua_State* L, int index) {
  std::unique_ptr<curl_slist, void (*)(curl_slist*)> list(nullptr, curl_slist_free_all);
  auto append = [&](int at) {
    const char* text = NumberAsCText(L, at, nullptr);
    curl_slist* grown = curl_slist_append(list.get(), text);
    if (!grown) luaL_error(L, "%s", "out of memory");
    // curl_slist_append returns the head of the same list with one node more. The pointer lets go
    // before it takes the new head, as reset alone would free nodes that still belong to the list.
    // When the append fails, the old list stays owned.
    list.release();
    list.reset(grown);
  };
  int type = lua_type(L, index);
  if (type == LUA_TSTRING || type == LUA_TNUMBER) {
    append(index);
  } else if (type == LUA_TTABLE) {
    // For a table of two lines the loop appends at 1 and 2 and leaves at 3 with the nil still on
    // the stack, which the pop after the loop removes. An empty table leaves at 1 and yields a
    // null list, which clears the option.
    for (int i = 1;; ++i) {
      lua_rawgeti(L, index, i);
      if (lua_isnil(L, -1)) break;
      if (!lua_isstring(L, -1)) luaL_error(L, "wrong argument (%s): expected string or table", luaL_typename(L, -1));
      append(lua_gettop(L));
      lua_pop(L, 1);
    }
    lua_pop(L, 1);
  } else {
    luaL_error(L, "wrong argument (%s): expected string or table", luaL_typename(L, index));
  }
  return list.release();
}

// Serves all the setopt methods, with the row in the closure's first upvalue. The argument is
// checked before the library is called, so a wrong one leaves the option as it was. The string
// list is the exception: its old value is dropped first.
int SetOpt(lua_State* L) {
  CurlEasy* easy = CheckCurlEasy(L, 1);
  const auto* row = static_cast<const OptRow*>(lua_touserdata(L, lua_upvalueindex(1)));
  CURLcode code = CURLE_OK;
  switch (row->type) {
    case OptType::Number: {
      long value = static_cast<int32_t>(luaL_checkinteger(L, 2));
      ClearErrorBuffer(easy);
      code = curl_easy_setopt(easy->handle, row->code, value);
      break;
    }
    case OptType::Large: {
      auto value = static_cast<curl_off_t>(static_cast<uint32_t>(static_cast<int32_t>(luaL_checkinteger(L, 2))));
      ClearErrorBuffer(easy);
      code = curl_easy_setopt(easy->handle, row->code, value);
      break;
    }
    case OptType::String: {
      NumberAsCText(L, 2, nullptr);
      const char* value = luaL_checkstring(L, 2);
      ClearErrorBuffer(easy);
      // The library keeps a copy of a string option, so the Lua string need not outlive this call.
      code = curl_easy_setopt(easy->handle, row->code, value);
      break;
    }
    case OptType::StringList: {
      // The library does not copy a header list but keeps the pointer, so the easy handle owns the
      // list for as long as it is set. The old one comes off the library handle before the new
      // argument is read: when ReadStringList raises an error, the handle is left with no list,
      // not with a pointer to a freed one.
      curl_slist_free_all(easy->httpHeaders);
      easy->httpHeaders = nullptr;
      curl_easy_setopt(easy->handle, row->code, static_cast<curl_slist*>(nullptr));
      easy->httpHeaders = ReadStringList(L, 2);
      ClearErrorBuffer(easy);
      code = curl_easy_setopt(easy->handle, row->code, easy->httpHeaders);
      break;
    }
    case OptType::ProxyType: {
      const char* name = luaL_checkstring(L, 2);
      long type;
      // The names must match exactly, case included: "SOCKS5" is taken, while "socks5" raises the
      // error below and leaves the proxy type unchanged.
      if (strcmp(name, "HTTP") == 0) {
        type = CURLPROXY_HTTP;
      } else if (strcmp(name, "SOCKS4") == 0) {
        type = CURLPROXY_SOCKS4;
      } else if (strcmp(name, "SOCKS5") == 0) {
        type = CURLPROXY_SOCKS5;
      } else {
        return luaL_error(L, "Invalid proxytype: %s", name);
      }
      ClearErrorBuffer(easy);
      code = curl_easy_setopt(easy->handle, row->code, type);
      break;
    }
    case OptType::Share:
      code = SetShare(L, easy);
      break;
  }
  CheckSetopt(L, easy, code);
  return 0;
}

int EasyInit(lua_State* L) {
  void* block = lua_newuserdata(L, sizeof(CurlEasy));
  // The object is built before the metatable goes on, because from then on the collector may run
  // EasyGc on the block. When curl_easy_init fails afterwards, the destructor copes with the null
  // handle.
  auto* easy = new (block) CurlEasy();
  luaL_getmetatable(L, kCurlEasyClass);
  lua_setmetatable(L, -2);
  easy->handle = curl_easy_init();
  if (!easy->handle) return luaL_error(L, "%s", "something went wrong and you cannot use the other curl functions");
  // The buffer lies inside the userdata block, which Lua does not move, so the library can write
  // error texts there for as long as the handle lives.
  if (curl_easy_setopt(easy->handle, CURLOPT_ERRORBUFFER, easy->errorBuffer) != CURLE_OK) {
    return luaL_error(L, "%s", "cannot set error buffer");
  }
  return 1;
}

// Scripts can reach this as an ordinary method, since the class table is its own __index, so the
// argument may be anything. A value that is not an easy handle is left alone without an error.
int EasyGc(lua_State* L) {
  void* block = lua_touserdata(L, 1);
  if (!block || !lua_getmetatable(L, 1)) return 0;
  luaL_getmetatable(L, kCurlEasyClass);
  const bool ours = lua_rawequal(L, -1, -2);
  lua_pop(L, 2);
  if (!ours) return 0;
  // Only a script's own call can come here while a transfer has the handle.
  auto* easy = static_cast<CurlEasy*>(block);
  if (const char* busy = BusyText(easy, CurlEasyUse::kChange)) return luaL_error(L, "%s", busy);
  easy->~CurlEasy();
  // Without a metatable the userdata makes another run of EasyGc return at its first test, so the
  // object is not destroyed twice, once by a script's call and again by the collector.
  lua_pushnil(L);
  lua_setmetatable(L, 1);
  return 0;
}

// Takes over text, which the library allocated: lua_pushstring makes Lua's own copy and curl_free
// releases the original. A null, the library's answer when it fails, becomes nil.
int PushEscaped(lua_State* L, char* text) {
  if (!text) {
    lua_pushnil(L);
    return 1;
  }
  lua_pushstring(L, text);
  curl_free(text);
  return 1;
}

int Unescape(lua_State* L) {
  size_t length = 0;
  NumberAsCText(L, 1, nullptr);
  const char* text = luaL_checklstring(L, 1, &length);
  return PushEscaped(L, curl_unescape(text, static_cast<int>(length)));
}

int EasyEscape(lua_State* L) {
  CurlEasy* easy = CheckCurlEasy(L, 1, CurlEasyUse::kQuery);
  size_t length = 0;
  NumberAsCText(L, 2, nullptr);
  const char* text = luaL_checklstring(L, 2, &length);
  return PushEscaped(L, curl_easy_escape(easy->handle, text, static_cast<int>(length)));
}

int EasyUnescape(lua_State* L) {
  CheckCurlEasy(L, 1, CurlEasyUse::kQuery);
  // Dropping the handle moves the text from index 2 to index 1, where Unescape expects it, being
  // the module's own function as well.
  lua_remove(L, 1);
  return Unescape(L);
}

// ---- synchronous perform

struct SyncTransfer {
  lua_State* L;
  int options;  // registry reference of the options table
  bool failed = false;
  // The current callback's bytes, and for reads the room and the result.
  const char* bytes = nullptr;
  // For a write, the size of the chunk; for a read, the room at out, which the script's string may
  // fill but not exceed.
  size_t length = 0;
  char* out = nullptr;
  // The number of bytes CallReadFunction put at out, or CURL_READFUNC_ABORT.
  size_t result = 0;
  // Name of the options field that CallChunkFunction looks up and calls.
  const char* field = nullptr;
};

// Runs under lua_cpcall, which passes t as a light userdata at index 1. The function is fetched
// from the options table for each chunk, so one that the script replaces during the transfer takes
// over from the next chunk. Its results are dropped; a script stops the transfer by raising an
// error.
int CallChunkFunction(lua_State* L) {
  auto* t = static_cast<SyncTransfer*>(lua_touserdata(L, 1));
  lua_rawgeti(L, LUA_REGISTRYINDEX, t->options);
  lua_getfield(L, -1, t->field);
  lua_pushlstring(L, t->bytes, t->length);
  lua_call(L, 1, 0);
  return 0;
}

// The function is given the room in bytes and answers with a string. With room for 16384, a string
// of 5 bytes is copied to out and the result is 5, an empty one gives 0 and ends the upload, and
// one of 16385 bytes raises the error below.
int CallReadFunction(lua_State* L) {
  auto* t = static_cast<SyncTransfer*>(lua_touserdata(L, 1));
  lua_rawgeti(L, LUA_REGISTRYINDEX, t->options);
  lua_getfield(L, -1, "readfunction");
  lua_pushnumber(L, static_cast<lua_Number>(t->length));
  lua_call(L, 1, 1);
  // Tested before the value is turned into text, since the number would otherwise be uploaded as
  // its own digits. The type test keeps a string of those digits as plain data.
  if (lua_type(L, -1) == LUA_TNUMBER && lua_tonumber(L, -1) == CURL_READFUNC_ABORT) {
    t->result = CURL_READFUNC_ABORT;
    return 0;
  }
  size_t length = 0;
  const char* text = NumberAsCText(L, -1, &length);
  if (length > t->length) luaL_error(L, "String returned from readfunction is too long (%d)", static_cast<int>(length));
  if (length) memcpy(t->out, text, length);
  t->result = length;
  return 0;
}

// Runs one script callback; a caught error stays on the stack and the
// transfer is marked failed.
bool RunCallback(SyncTransfer* t, lua_CFunction f) {
  // Once a callback has failed, no further one runs: it would work on a stack whose top is the
  // error value that EasyPerform raises after the library returns.
  if (t->failed) return false;
  if (lua_cpcall(t->L, f, t) != 0) {
    t->failed = true;
    return false;
  }
  return true;
}

// Shared by body and headers, which differ in the options field to call. After a failed callback
// it answers 0, and for a chunk that has bytes the library takes that as a write error and ends
// the transfer.
size_t SyncWrite(char* ptr, size_t size, size_t count, void* data, const char* field) {
  auto* t = static_cast<SyncTransfer*>(data);
  t->bytes = ptr;
  t->length = size * count;
  t->field = field;
  return RunCallback(t, CallChunkFunction) ? size * count : 0;
}

size_t SyncBody(char* ptr, size_t size, size_t count, void* data) {
  return SyncWrite(ptr, size, count, data, "writefunction");
}
size_t SyncHeader(char* ptr, size_t size, size_t count, void* data) {
  return SyncWrite(ptr, size, count, data, "headerfunction");
}
// A failed callback answers with the abort value and not with 0, which the library would take for
// the regular end of the upload and so complete a request with part of its data.
size_t SyncRead(char* ptr, size_t size, size_t count, void* data) {
  auto* t = static_cast<SyncTransfer*>(data);
  t->out = ptr;
  t->length = size * count;
  t->result = 0;
  return RunCallback(t, CallReadFunction) ? t->result : CURL_READFUNC_ABORT;
}

// Decides at the start of a transfer which callbacks go on the handle. A field that is missing or
// is not a function counts as not given, and the handle's setting for it stays untouched.
bool HasFunction(lua_State* L, int options, const char* field) {
  lua_getfield(L, options, field);
  bool is = lua_isfunction(L, -1);
  lua_pop(L, 1);
  return is;
}

// The options argument: a table, or an empty one for none or nil.
int OptionsArgument(lua_State* L, int index) {
  if (lua_isnoneornil(L, index)) {
    // Cutting the stack just below index makes the new table land exactly at index, whether the
    // argument was missing or an explicit nil.
    lua_settop(L, index - 1);
    lua_newtable(L);
  } else {
    luaL_checktype(L, index, LUA_TTABLE);
  }
  return index;
}

int EasyPerform(lua_State* L) {
  CurlEasy* easy = CheckCurlEasy(L, 1);
  if (easy->multi) {
    // The library refuses it; the multi handle's routing stays as it is.
    return luaL_error(L, "%s", "easy handle already used in multi handle");
  }
  OptionsArgument(L, 2);
  lua_settop(L, 2);
  luaL_checkstack(L, 8, "perform");
  // The callbacks run in frames of their own and find the options there.
  lua_pushvalue(L, 2);
  SyncTransfer t{L, luaL_ref(L, LUA_REGISTRYINDEX)};
  CURL* h = easy->handle;
  const bool write = HasFunction(L, 2, "writefunction");
  const bool header = HasFunction(L, 2, "headerfunction");
  const bool read = HasFunction(L, 2, "readfunction");
  ClearErrorBuffer(easy);
  // The callbacks come off the handle on every way out, errors included,
  // and the handle is free for its scripts again.
  struct Removal {
    CurlEasy* easy;
    bool write, header, read;
    ~Removal() {
      RestCurlCallbacks(easy, write, header, read);
      easy->performing = false;
    }
  } removal{easy, false, false, false};
  // From here until removal's destructor clears it, BusyText refuses changes to this handle,
  // including those its own callbacks try.
  easy->performing = true;
  struct Unref {
    lua_State* L;
    int ref;
    ~Unref() { luaL_unref(L, LUA_REGISTRYINDEX, ref); }
  } unref{L, t.options};
  if (write) {
    // Marked before the options are set, so that a failure between the two still takes the pointer
    // to t off the handle. t lives in this call's frame, and a pointer left behind would be used
    // by the handle's next transfer.
    removal.write = true;
    CheckSetopt(L, easy, curl_easy_setopt(h, CURLOPT_WRITEDATA, &t));
    CheckSetopt(L, easy, curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, SyncBody));
  }
  if (header) {
    removal.header = true;
    CheckSetopt(L, easy, curl_easy_setopt(h, CURLOPT_HEADERDATA, &t));
    CheckSetopt(L, easy, curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, SyncHeader));
  }
  if (read) {
    removal.read = true;
    CheckSetopt(L, easy, curl_easy_setopt(h, CURLOPT_READDATA, &t));
    CheckSetopt(L, easy, curl_easy_setopt(h, CURLOPT_READFUNCTION, SyncRead));
  }
  ClearErrorBuffer(easy);
  CURLcode code = curl_easy_perform(h);
  // A failed callback also makes the library return an error code, but one that speaks of a write
  // or an abort. The script's own error comes first because it names the cause.
  if (t.failed) lua_error(L);  // the callback's own error, left on top
  if (code != CURLE_OK) RaiseCurlEasyError(L, easy, code);
  return 0;
}

// ---- forms

const char* FormErrorText(CURLFORMcode code) {
  switch (code) {
    case CURL_FORMADD_MEMORY:
      return "out of memory";
    case CURL_FORMADD_OPTION_TWICE:
      return "option given twice";
    case CURL_FORMADD_NULL:
      return "null pointer given";
    case CURL_FORMADD_UNKNOWN_OPTION:
      return "unknown option";
    case CURL_FORMADD_INCOMPLETE:
      return "incomplete part";
    case CURL_FORMADD_ILLEGAL_ARRAY:
      return "illegal array";
    case CURL_FORMADD_DISABLED:
      return "forms disabled";
    default:
      return "unknown error";
  }
}

// Owns a form while EasyPost puts it together and frees it when an error ends that work midway.
// curl_formadd moves both pointers, first to the head and last to the tail. After a success
// EasyPost sets first to null, and the destructor then has nothing to free.
struct FormBuilder {
  curl_httppost* first = nullptr;
  curl_httppost* last = nullptr;
  std::vector<std::string> buffers;
  ~FormBuilder() { curl_formfree(first); }
};

// Adds one part from a table with the fields file, type and data, of which file is required. With
// file "a.txt" and data "hi" the part carries those 2 bytes under the name a.txt; without data the
// library reads the file a.txt itself during the transfer. Without type the library chooses the
// content type.
void AddFilePart(lua_State* L, FormBuilder& form, const char* name, int part) {
  lua_getfield(L, part, "file");
  const char* file = lua_tostring(L, -1);
  if (!file) luaL_error(L, "%s", "Mandatory: \"file\"");
  lua_getfield(L, part, "type");
  const char* type = lua_tostring(L, -1);
  lua_getfield(L, part, "data");
  size_t length = 0;
  const char* data = lua_tolstring(L, -1, &length);
  CURLFORMcode code;
  if (data) {
    // The form points into its bytes until the transfer, so it keeps a copy.
    form.buffers.emplace_back(data, length);
    const std::string& bytes = form.buffers.back();
    if (type) {
      code = curl_formadd(&form.first, &form.last, CURLFORM_COPYNAME, name, CURLFORM_BUFFER, file, CURLFORM_BUFFERPTR,
                          bytes.data(), CURLFORM_BUFFERLENGTH, static_cast<long>(bytes.size()), CURLFORM_CONTENTTYPE,
                          type, CURLFORM_END);
    } else {
      code = curl_formadd(&form.first, &form.last, CURLFORM_COPYNAME, name, CURLFORM_BUFFER, file, CURLFORM_BUFFERPTR,
                          bytes.data(), CURLFORM_BUFFERLENGTH, static_cast<long>(bytes.size()), CURLFORM_END);
    }
  } else if (type) {
    code = curl_formadd(&form.first, &form.last, CURLFORM_COPYNAME, name, CURLFORM_FILE, file, CURLFORM_CONTENTTYPE,
                        type, CURLFORM_END);
  } else {
    code = curl_formadd(&form.first, &form.last, CURLFORM_COPYNAME, name, CURLFORM_FILE, file, CURLFORM_END);
  }
  if (code != CURL_FORMADD_OK) luaL_error(L, "cannot add form: %s", FormErrorText(code));
  // Popped only now: until curl_formadd has taken its copies of the file name and type, their
  // places on the stack keep the Lua strings from the collector.
  lua_pop(L, 3);
}

// The standard argument error, about a key or value inside the fields table.
void PartTypeError(lua_State* L, int index) {
  luaL_argerror(L, 2, lua_pushfstring(L, "%s expected, got %s", "string", luaL_typename(L, index)));
}

int EasyPost(lua_State* L) {
  CurlEasy* easy = CheckCurlEasy(L, 1);
  luaL_checktype(L, 2, LUA_TTABLE);
  lua_settop(L, 2);
  FormBuilder form;
  lua_pushnil(L);
  while (lua_next(L, 2)) {
    // Key at 3, value at 4; a copy of the key is what gets formatted.
    lua_pushvalue(L, 3);
    if (!lua_isstring(L, 5)) PartTypeError(L, 5);
    // lua_next finds its place by the key it gave out, so the original at index 3 must stay as it
    // is. A number key changed into a string there would no longer be found in the table.
    const char* name = NumberAsCText(L, 5, nullptr);
    if (lua_istable(L, 4)) {
      AddFilePart(L, form, name, 4);
    } else {
      if (!lua_isstring(L, 4)) PartTypeError(L, 4);
      size_t length = 0;
      const char* value = NumberAsCText(L, 4, &length);
      // The explicit length keeps zero bytes inside the value; without it the library would
      // measure the text and stop at the first one. Name and value are both copied, so the Lua
      // strings may go afterwards.
      CURLFORMcode code = curl_formadd(&form.first, &form.last, CURLFORM_COPYNAME, name, CURLFORM_COPYCONTENTS, value,
                                       CURLFORM_CONTENTSLENGTH, static_cast<long>(length), CURLFORM_END);
      if (code != CURL_FORMADD_OK) luaL_error(L, "cannot add form: %s", FormErrorText(code));
    }
    // Leaves the options table at 2 and the key at 3, which the next lua_next takes off the stack
    // to find its successor.
    lua_settop(L, 3);
  }
  // The library handle is given the new form before the old one is freed, so it does not refer to
  // a freed form in between.
  curl_easy_setopt(easy->handle, CURLOPT_HTTPPOST, form.first);
  curl_formfree(easy->form);
  easy->form = form.first;
  easy->formBuffers = std::move(form.buffers);
  // The easy handle owns the form now; without this the builder's destructor would free it as
  // well.
  form.first = nullptr;
  return 0;
}

int EasyPostRaw(lua_State* L) {
  CurlEasy* easy = CheckCurlEasy(L, 1);
  size_t length = 0;
  NumberAsCText(L, 2, nullptr);
  const char* body = luaL_checklstring(L, 2, &length);
  ClearErrorBuffer(easy);
  // The size must be set first, because CURLOPT_COPYPOSTFIELDS copies that many bytes at once. A
  // body of two letters, a zero byte and two more letters is sent as 5 bytes; without the size the
  // library would measure the text and take 2.
  CheckSetopt(L, easy, curl_easy_setopt(easy->handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(length)));
  CheckSetopt(L, easy, curl_easy_setopt(easy->handle, CURLOPT_COPYPOSTFIELDS, body));
  return 0;
}

// ---------------------------------------------------------------- multi handle

CurlMulti* CheckMulti(lua_State* L, int index) {
  return static_cast<CurlMulti*>(CheckInstance(L, index, kCurlMultiClass));
}

// Pushes the multi handle's queue table.
void PushQueue(lua_State* L, CurlMulti* multi) {
  lua_getfield(L, LUA_REGISTRYINDEX, kQueuesKey);
  lua_pushlightuserdata(L, multi);
  // Yields nil when the multi handle has no queue table, as after DetachEasyHandles has removed
  // it.
  lua_rawget(L, -2);
  lua_remove(L, -2);
}

// Appends one chunk, a table of the bytes, the kind and the easy handle, to the queue of the
// stream's multi handle. It runs under lua_cpcall because its allocations and the call of
// table.insert can raise errors, which must not cross the library's frames.
int QueueChunk(lua_State* L) {
  auto* args = static_cast<std::pair<MultiStream*, std::string_view>*>(lua_touserdata(L, 1));
  MultiStream* stream = args->first;
  lua_getglobal(L, "table");
  lua_getfield(L, -1, "insert");
  PushQueue(L, stream->multi);
  lua_createtable(L, 3, 0);
  lua_pushlstring(L, args->second.data(), args->second.size());
  lua_rawseti(L, -2, 1);
  lua_pushstring(L, stream->kind);
  lua_rawseti(L, -2, 2);
  // The stream knows the easy handle by address. This lookup turns the address back into the
  // userdata that MultiAddHandle stored, which is what the script gets as the third value.
  PushQueue(L, stream->multi);
  lua_pushlightuserdata(L, stream->easy);
  lua_rawget(L, -2);
  lua_remove(L, -2);
  lua_rawseti(L, -2, 3);
  lua_call(L, 2, 0);
  return 0;
}

size_t MultiWrite(char* ptr, size_t size, size_t count, void* data) {
  auto* stream = static_cast<MultiStream*>(data);
  // After one chunk has failed, the others of the same perform are refused too, whichever easy
  // handle they belong to. The error value thus stays on top of the stack until MultiIterate
  // raises it.
  if (stream->multi->failed) return 0;
  std::pair<MultiStream*, std::string_view> args{stream, std::string_view(ptr, size * count)};
  if (lua_cpcall(stream->multi->L, QueueChunk, &args) != 0) {
    stream->multi->failed = true;
    return 0;
  }
  return size * count;
}

int MultiInit(lua_State* L) {
  auto* multi = static_cast<CurlMulti*>(lua_newuserdata(L, sizeof(CurlMulti)));
  *multi = CurlMulti{nullptr, L, 1, 0, false, false};
  luaL_getmetatable(L, kCurlMultiClass);
  lua_setmetatable(L, -2);
  // The metatable is already on the block, so after a failure here the collector still runs
  // MultiGc, which finds the null handle and returns.
  multi->handle = curl_multi_init();
  if (!multi->handle) return luaL_error(L, "%s", "something went wrong and you cannot use the other curl functions");
  lua_getfield(L, LUA_REGISTRYINDEX, kQueuesKey);
  // Made here and not when the first easy handle is added, because MultiIterate takes from the
  // queue even when nothing was added.
  lua_pushlightuserdata(L, multi);
  lua_newtable(L);
  lua_rawset(L, -3);
  lua_pop(L, 1);
  return 1;
}

int MultiAddHandle(lua_State* L) {
  CurlMulti* multi = CheckMulti(L, 1);
  CurlEasy* easy = CheckCurlEasy(L, 2);
  // The library refuses an easy handle that is already in a multi handle. The error comes before
  // anything below is changed, so that handle's routing stays as it was.
  CURLMcode code = curl_multi_add_handle(multi->handle, easy->handle);
  if (code != CURLM_OK) return luaL_error(L, "cannot add handle: %s", curl_multi_strerror(code));
  PushQueue(L, multi);
  // Anchors the easy handle: while it stands in the queue table the collector leaves it alone,
  // even when the script has dropped its own reference during the transfer.
  lua_pushlightuserdata(L, easy);
  lua_pushvalue(L, 2);
  lua_rawset(L, -3);
  ++multi->count;
  // The stream records live in the queue table, beside the handle they serve.
  MultiStream* streams[2];
  const char* kinds[2] = {"data", "header"};
  for (int i = 0; i < 2; ++i) {
    streams[i] = static_cast<MultiStream*>(lua_newuserdata(L, sizeof(MultiStream)));
    *streams[i] = MultiStream{L, easy, multi, kinds[i]};
    // The record is on the stack before its key, so the key is moved beneath it, as lua_rawset
    // wants the key first. Address keys do not mix with the chunks, which table.insert puts at
    // integer keys.
    lua_pushlightuserdata(L, streams[i]);
    lua_insert(L, -2);
    lua_rawset(L, -3);
  }
  lua_pop(L, 1);
  easy->multi = multi;
  easy->multiStreams[0] = streams[0];
  easy->multiStreams[1] = streams[1];
  ClearErrorBuffer(easy);
  CheckSetopt(L, easy, curl_easy_setopt(easy->handle, CURLOPT_WRITEDATA, streams[0]));
  CheckSetopt(L, easy, curl_easy_setopt(easy->handle, CURLOPT_WRITEFUNCTION, MultiWrite));
  // No header function is set here. When a handle has a header target but no header function, the
  // library passes the headers to the write function with that target, so MultiWrite receives
  // streams[1] and marks the chunk "header".
  CheckSetopt(L, easy, curl_easy_setopt(easy->handle, CURLOPT_HEADERDATA, streams[1]));
  return 0;
}

// Takes queue[1] off the queue; true with the chunk on top.
bool TakeChunk(lua_State* L, CurlMulti* multi) {
  lua_getglobal(L, "table");
  lua_getfield(L, -1, "remove");
  PushQueue(L, multi);
  lua_pushinteger(L, 1);
  // table.remove moves the remaining chunks down by one, so they come out in the order they
  // arrived. For an empty queue it returns nothing, and lua_call fills the one expected result
  // with nil.
  lua_call(L, 2, 1);
  lua_remove(L, -2);
  if (lua_isnil(L, -1)) {
    lua_pop(L, 1);
    return false;
  }
  return true;
}

// Waits for any of the multi handle's sockets, never longer than the library
// asks for, so a transfer that has no socket yet is still driven on.
void WaitForSockets(lua_State* L, CurlMulti* multi) {
  fd_set readSet, writeSet, errorSet;
  FD_ZERO(&readSet);
  FD_ZERO(&writeSet);
  FD_ZERO(&errorSet);
  int maxFd = -1;
  CURLMcode code = curl_multi_fdset(multi->handle, &readSet, &writeSet, &errorSet, &maxFd);
  if (code != CURLM_OK) luaL_error(L, "curl_multi_fdset: %s", curl_multi_strerror(code));
  long timeoutMs = -1;
  curl_multi_timeout(multi->handle, &timeoutMs);
  // A negative value means that the library has no timer running. The wait is then 100 ms when
  // there is no socket to watch and 1000 ms when there is. A wait of 1500 ms becomes 1 second and
  // 500000 microseconds in the timeval below.
  if (timeoutMs < 0) timeoutMs = maxFd < 0 ? 100 : 1000;
  timeval timeout{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
  if (select(maxFd + 1, &readSet, &writeSet, &errorSet, &timeout) < 0) {
    luaL_error(L, "select: %s", strerror(errno));
  }
}

// One step of the script's for loop. Waiting chunks are handed out before the library is driven
// again, so those that arrived with the end of the last transfer are still delivered. Returning no
// values gives the loop a nil and ends it.
int MultiIterate(lua_State* L) {
  CurlMulti* multi = CheckMulti(L, lua_upvalueindex(1));
  if (!multi->handle) return 0;  // collected by a script's own call
  bool taken = TakeChunk(L, multi);
  while (!taken) {
    // Clears the arguments that the for loop passes and whatever the last round left, so the stack
    // does not grow with each round of waiting.
    lua_settop(L, 0);
    if (multi->running == 0) return 0;
    // The iterator may run on another coroutine than the one that created the multi handle. The
    // callbacks must leave a caught error on this very stack, since lua_error below raises what is
    // on top of it.
    multi->L = L;
    int running = 0;
    CURLMcode code;
    {
      // The chunk callbacks run script code, which must not change or free
      // the handles the library is working on.
      struct Performing {
        CurlMulti* multi;
        ~Performing() { multi->performing = false; }
      } performing{multi};
      multi->performing = true;
      do {
        code = curl_multi_perform(multi->handle, &running);
      } while (code == CURLM_CALL_MULTI_PERFORM);
    }
    // Tested before code, because a refused chunk fails its own transfer while curl_multi_perform
    // can still answer CURLM_OK. The flag is reset before the raise, so a script that catches the
    // error can go on iterating.
    if (multi->failed) {
      multi->failed = false;
      lua_error(L);
    }
    if (code != CURLM_OK) return luaL_error(L, "cannot perform: %s", curl_multi_strerror(code));
    multi->running = running;
    taken = TakeChunk(L, multi);
    // Waits only when there is no chunk to hand over, so one that has arrived is not held back by
    // the select.
    if (!taken && multi->running) WaitForSockets(L, multi);
  }
  // The chunk is on top at first, and each value pushed moves it one place down, hence -1, -2 and
  // -3. The script gets the bytes, the kind and the easy handle.
  lua_rawgeti(L, -1, 1);
  lua_rawgeti(L, -2, 2);
  lua_rawgeti(L, -3, 3);
  return 3;
}

// Transfers nothing itself: it returns an iterator for a for loop, and the steps of that loop do
// the work. The closure holds the userdata as its upvalue, which keeps the multi handle from the
// collector while the loop runs.
int MultiPerform(lua_State* L) {
  CheckMulti(L, 1);
  lua_settop(L, 1);
  lua_pushcclosure(L, MultiIterate, 1);
  return 1;
}

// Lets go of every easy handle still added: out of the library's multi
// handle, and no longer routed through this record, which is about to go.
// A handle already collected (when the state closes, in any order) has
// left the multi handle in its own cleanup.
void DetachEasyHandles(lua_State* L, CurlMulti* multi) {
  PushQueue(L, multi);
  const int queue = lua_gettop(L);
  if (lua_istable(L, queue)) {
    luaL_getmetatable(L, kCurlEasyClass);
    const int easyMeta = lua_gettop(L);
    lua_pushnil(L);
    while (lua_next(L, queue)) {
      // The table also holds chunk tables and stream records. The records are userdata without a
      // metatable, so the second test passes them over, as it does an easy handle that was already
      // destroyed. For a match, the value is at easyMeta + 2 with its metatable above it.
      if (lua_type(L, -1) == LUA_TUSERDATA && lua_getmetatable(L, -1) && lua_rawequal(L, -1, easyMeta)) {
        auto* easy = static_cast<CurlEasy*>(lua_touserdata(L, easyMeta + 2));
        if (easy->multi == multi) {
          curl_multi_remove_handle(multi->handle, easy->handle);
          easy->multi = nullptr;
          easy->multiStreams[0] = easy->multiStreams[1] = nullptr;
          // The handle's targets still point at the stream records, which the collector may take
          // once the queue table is gone. It must have other settings before it is used for a
          // transfer of its own.
          RestCurlCallbacks(easy, true, true, false);
        }
      }
      lua_settop(L, easyMeta + 1);  // the key, for the next step
    }
  }
  lua_settop(L, queue - 1);
  // The anchors and stream records go with the queue table.
  lua_getfield(L, LUA_REGISTRYINDEX, kQueuesKey);
  if (lua_istable(L, -1)) {
    lua_pushlightuserdata(L, multi);
    lua_pushnil(L);
    lua_rawset(L, -3);
  }
  lua_pop(L, 1);
}

int MultiGc(lua_State* L) {
  CurlMulti* multi = CheckMulti(L, 1);
  // A chunk callback can reach this through the script's own __gc call, and cleaning up would free
  // the handle beneath the running curl_multi_perform.
  if (multi->performing) return luaL_error(L, "%s", "the multi handle is busy with a transfer");
  if (!multi->handle) return 0;
  // The easy handles leave first, while the library's multi handle still exists to be taken out
  // of.
  DetachEasyHandles(L, multi);
  curl_multi_cleanup(multi->handle);
  // Makes a second run return early, and ends an iterator that still holds the userdata.
  multi->handle = nullptr;
  return 0;
}

// ---------------------------------------------------------------- share handle

// Easy handles of one share may run on the game thread and on the transfer
// worker, so the shared data is locked. The record outlives its userdata
// while easy handles still use it, whatever order the collector takes.
}  // namespace

struct CurlShare {
  CURLSH* handle = nullptr;
  // One lock for each kind of shared data, indexed by the library's own constants, so that work on
  // cookies does not wait for work on DNS entries.
  std::mutex locks[CURL_LOCK_DATA_LAST];
  // Easy handles that have this share set. It is counted up in SetShare and down in
  // ReleaseShareUser, both on the game thread, so a plain integer is enough.
  int32_t users = 0;
  // The userdata is gone while users remain; ReleaseShareUser then deletes the record when the
  // last of them leaves.
  bool collected = false;

  ~CurlShare() {
    if (handle) curl_share_cleanup(handle);
  }
};

namespace {

// The kind of access is ignored: a request for shared reading also takes the lock exclusively.
void LockShare(CURL*, curl_lock_data data, curl_lock_access, void* user) {
  static_cast<CurlShare*>(user)->locks[data].lock();
}
void UnlockShare(CURL*, curl_lock_data data, void* user) { static_cast<CurlShare*>(user)->locks[data].unlock(); }

void ReleaseShareUser(CurlShare* share) {
  // A count of 0 alone does not free the record, as the script may still hold the userdata and set
  // the share on another handle.
  if (--share->users == 0 && share->collected) delete share;
}

CurlShare* CheckShare(lua_State* L, int index) {
  CurlShare* share = *static_cast<CurlShare**>(CheckInstance(L, index, kCurlShareClass));
  if (!share) luaL_error(L, "%s", "the share handle is gone");
  return share;
}

CURLcode SetShare(lua_State* L, CurlEasy* easy) {
  CurlShare* share = CheckShare(L, 2);
  ClearErrorBuffer(easy);
  CURLcode code = curl_easy_setopt(easy->handle, CURLOPT_SHARE, share->handle);
  if (code == CURLE_OK) {
    // Counts change only after the library has accepted the new share, and the old one is let go
    // last, when the handle no longer uses it. Setting the same share again takes its count from 1
    // to 2 and back to 1.
    ++share->users;
    if (easy->share) ReleaseShareUser(easy->share);
    easy->share = share;
  }
  return code;
}

int ShareInit(lua_State* L) {
  // The userdata holds just a pointer, so the record can outlive it. The pointer stays null until
  // the library's share exists, and ShareGc therefore finds nothing to free when the creation
  // fails.
  auto* slot = static_cast<CurlShare**>(lua_newuserdata(L, sizeof(CurlShare*)));
  *slot = nullptr;
  luaL_getmetatable(L, kCurlShareClass);
  lua_setmetatable(L, -2);
  auto* share = new (std::nothrow) CurlShare();
  if (share) share->handle = curl_share_init();
  if (!share || !share->handle) {
    delete share;
    return luaL_error(L, "%s", "something went wrong and you cannot use the other curl functions");
  }
  *slot = share;
  curl_share_setopt(share->handle, CURLSHOPT_USERDATA, share);
  curl_share_setopt(share->handle, CURLSHOPT_LOCKFUNC, LockShare);
  curl_share_setopt(share->handle, CURLSHOPT_UNLOCKFUNC, UnlockShare);
  return 1;
}

int ShareSetopt(lua_State* L) {
  CurlShare* share = CheckShare(L, 1);
  const char* name = luaL_checkstring(L, 2);
  long data;
  if (strcmp(name, "COOKIE") == 0) {
    data = CURL_LOCK_DATA_COOKIE;
  } else if (strcmp(name, "DNS") == 0) {
    data = CURL_LOCK_DATA_DNS;
  } else {
    return luaL_error(L, "Invalid share type: %s", name);
  }
  // Each call adds one kind of data to the share. The library refuses the change while an easy
  // handle is using the share, so scripts must make it before setopt_share on the handle.
  CURLSHcode code = curl_share_setopt(share->handle, CURLSHOPT_SHARE, data);
  if (code != CURLSHE_OK) return luaL_error(L, "%s", curl_share_strerror(code));
  return 0;
}

int ShareGc(lua_State* L) {
  auto* slot = static_cast<CurlShare**>(CheckInstance(L, 1, kCurlShareClass));
  CurlShare* share = *slot;
  *slot = nullptr;
  if (!share) return 0;
  if (share->users > 0) {
    share->collected = true;  // the last easy handle lets it go
    return 0;
  }
  // Cleaned up here and not left to the destructor so that the result can be reported. With the
  // pointer set to null, the destructor does not clean up a second time, and the code is kept
  // because the record is deleted before the error is raised.
  CURLSHcode code = curl_share_cleanup(share->handle);
  share->handle = nullptr;
  delete share;
  if (code != CURLSHE_OK) return luaL_error(L, "%s", curl_share_strerror(code));
  return 0;
}

// ---------------------------------------------------------------- module

int GetDate(lua_State* L) {
  const char* text = luaL_checkstring(L, 1);
  time_t when = curl_getdate(text, nullptr);
  if (when == -1) return luaL_error(L, "%s", "fails to parse the date string");
  lua_pushnumber(L, static_cast<lua_Number>(when));
  return 1;
}

int Version(lua_State* L) {
  const char* text = curl_version();
  if (text) {
    lua_pushstring(L, text);
  } else {
    lua_pushnil(L);
  }
  return 1;
}

void SetStringField(lua_State* L, const char* name, const char* value) {
  if (value) {
    lua_pushstring(L, value);
  } else {
    lua_pushnil(L);
  }
  lua_setfield(L, -2, name);
}

int VersionInfo(lua_State* L) {
  const curl_version_info_data* info = curl_version_info(CURLVERSION_FOURTH);
  lua_newtable(L);
  SetStringField(L, "version", info->version);
  lua_pushnumber(L, info->version_num);
  lua_setfield(L, -2, "version_num");
  SetStringField(L, "host", info->host);
  static const struct {
    const char* name;
    int bit;
  } kFeatures[] = {{"ipv6", 1},     {"kerberos4", 2},     {"ssl", 4},    {"libz", 8},
                   {"ntlm", 16},    {"gssnegotiate", 32}, {"debug", 64}, {"asynchdns", 128},
                   {"spnego", 256}, {"largefile", 512},   {"idn", 1024}};
  lua_newtable(L);
  for (const auto& feature : kFeatures) {
    // The bits are tested one by one: a features value of 5, which is 1 + 4, gives true for ipv6
    // and ssl and false for the rest. A missing feature is thus false in the table, not nil.
    lua_pushboolean(L, (info->features & feature.bit) != 0);
    lua_setfield(L, -2, feature.name);
  }
  lua_setfield(L, -2, "features");
  SetStringField(L, "ssl_version", info->ssl_version);
  SetStringField(L, "libz_version", info->libz_version);
  lua_newtable(L);
  int i = 1;
  // The library ends the array with a null pointer; the names go to 1, 2 and so on.
  for (const char* const* protocol = info->protocols; protocol && *protocol; ++protocol) {
    lua_pushstring(L, *protocol);
    lua_rawseti(L, -2, i++);
  }
  lua_setfield(L, -2, "protocols");
  // age tells how far the library's structure reaches: the ares fields exist from 1 and libidn
  // from 2. For a lower age they must not be read, and the script's table lacks those keys.
  if (info->age >= 1) {
    SetStringField(L, "ares", info->ares);
    lua_pushnumber(L, info->ares_num);
    lua_setfield(L, -2, "ares_num");
  }
  if (info->age >= 2) SetStringField(L, "libidn", info->libidn);
  return 1;
}

// Makes the class table serve as both metatable and method table, and leaves it on the stack.
// RegisterCurlModule adds the option and info methods to the easy class there and pops the three
// tables together.
void NewClass(lua_State* L, const char* name, const luaL_Reg* methods) {
  luaL_newmetatable(L, name);
  luaL_register(L, nullptr, methods);
  lua_pushvalue(L, -1);
  lua_setfield(L, -2, "__index");
}

const luaL_Reg kEasyMethods[] = {
    {"escape", EasyEscape}, {"unescape", EasyUnescape}, {"perform", EasyPerform}, {"perform_async", CurlPerformAsync},
    {"post", EasyPost},     {"post_raw", EasyPostRaw},  {"__gc", EasyGc},         {nullptr, nullptr},
};
const luaL_Reg kMultiMethods[] = {
    {"add_handle", MultiAddHandle}, {"perform", MultiPerform}, {"__gc", MultiGc}, {nullptr, nullptr}};
const luaL_Reg kShareMethods[] = {{"setopt_share", ShareSetopt}, {"__gc", ShareGc}, {nullptr, nullptr}};
const luaL_Reg kModuleFunctions[] = {
    {"easy_init", EasyInit}, {"multi_init", MultiInit}, {"share_init", ShareInit},     {"getdate", GetDate},
    {"unescape", Unescape},  {"version", Version},      {"version_info", VersionInfo}, {nullptr, nullptr},
};

}  // namespace

CurlEasy::~CurlEasy() {
  // The library handle goes first, since it still refers to the share, the header list and the
  // form freed below. This also takes it out of a multi handle it was added to. A share can be
  // cleaned up only once no easy handle uses it.
  if (handle) curl_easy_cleanup(handle);
  if (share) ReleaseShareUser(share);
  curl_slist_free_all(httpHeaders);
  curl_formfree(form);
}

CurlEasy* CheckCurlEasy(lua_State* L, int index, CurlEasyUse use) {
  auto* easy = static_cast<CurlEasy*>(CheckInstance(L, index, kCurlEasyClass));
  if (const char* busy = BusyText(easy, use)) luaL_error(L, "%s", busy);
  return easy;
}

void RestCurlCallbacks(CurlEasy* easy, bool body, bool header, bool read) {
  CURL* h = easy->handle;
  if (!h) return;
  if (body) {
    // A null function would bring back the library's own writer, which takes the target for a
    // FILE. DiscardBytes ignores its target, so a null one will do here.
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, DiscardBytes);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, static_cast<void*>(nullptr));
  }
  if (header) {
    // Without a function or a target the library delivers no headers.
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, static_cast<curl_write_callback>(nullptr));
    curl_easy_setopt(h, CURLOPT_HEADERDATA, static_cast<void*>(nullptr));
  }
  if (read) {
    // For the same reason as with the body, the reader is a function that ignores its target, in
    // place of the library's default, which would read from a FILE.
    curl_easy_setopt(h, CURLOPT_READFUNCTION, ReadNothing);
    curl_easy_setopt(h, CURLOPT_READDATA, static_cast<void*>(nullptr));
  }
}

int RaiseCurlEasyError(lua_State* L, CurlEasy* easy, CURLcode code) {
  // The buffer's text names the details, such as the host, where curl_easy_strerror has a general
  // sentence. Callers empty the buffer before the library call, or a text from an earlier failure
  // would be reported for this one.
  return luaL_error(L, "%s", easy->errorBuffer[0] ? easy->errorBuffer : curl_easy_strerror(code));
}

void RegisterCurlModule(lua_State* L) {
  NewClass(L, kCurlEasyClass, kEasyMethods);
  for (const InfoRow& row : kInfoRows) {
    // The row's address becomes the closure's upvalue, which is how one C function serves many
    // method names.
    lua_pushlightuserdata(L, const_cast<InfoRow*>(&row));
    lua_pushcclosure(L, GetInfo, 1);
    lua_setfield(L, -2, row.name);
  }
  // For a name that stands twice in the table, the later row replaces the earlier method; for
  // ssl_verifypeer both rows set the same option.
  for (const OptRow& row : kOptRows) {
    lua_pushlightuserdata(L, const_cast<OptRow*>(&row));
    lua_pushcclosure(L, SetOpt, 1);
    lua_setfield(L, -2, row.name);
  }
  NewClass(L, kCurlShareClass, kShareMethods);
  NewClass(L, kCurlMultiClass, kMultiMethods);
  lua_pop(L, 3);
  // Must be in the registry before a script creates a multi handle, because MultiInit stores its
  // queue table in it.
  lua_newtable(L);
  lua_setfield(L, LUA_REGISTRYINDEX, kQueuesKey);
  RegisterCurlAsync(L);
  for (const luaL_Reg* f = kModuleFunctions; f->name; ++f) NoteLuaRegistration("cURL", f->name);
  luaL_register(L, "cURL", kModuleFunctions);
  lua_pop(L, 1);
  CURLcode code = curl_global_init(CURL_GLOBAL_ALL);
  if (code != CURLE_OK) luaL_error(L, "curl_global_init: %s", curl_easy_strerror(code));
}
