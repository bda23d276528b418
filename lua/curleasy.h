#pragma once
// The easy handle of the script module cURL, shared by the synchronous
// calls and the asynchronous transfers.
#define CURL_DISABLE_DEPRECATION 1
#include <curl/curl.h>

#include <atomic>
#include <cstdint>
#include <lua.hpp>
#include <string>
#include <vector>

constexpr const char* kCurlEasyClass = "CURL.easy";
constexpr const char* kCurlMultiClass = "CURL.multi";
constexpr const char* kCurlShareClass = "CURL.shared";

struct CurlShare;
struct CurlMulti;
struct MultiStream;

// Lives in the block of a "CURL.easy" userdata.
struct CurlEasy {
  CURL* handle = nullptr;
  char errorBuffer[CURL_ERROR_SIZE + 1] = {};
  curl_slist* httpHeaders = nullptr;
  // The form set by post and the bytes its memory parts point into.
  curl_httppost* form = nullptr;
  std::vector<std::string> formBuffers;
  // The share handle set on it, kept alive while it is.
  CurlShare* share = nullptr;
  // Requests queued for or running on the transfer worker; while any is,
  // the game thread leaves the library handle alone.
  std::atomic<int32_t> asyncPending{0};
  // An asynchronous request set up an upload on the handle.
  bool asyncUpload = false;
  // A synchronous perform runs on it; its script callbacks may call into it.
  bool performing = false;
  // The multi handle it was added to, with the records that route its body
  // and headers there; none once the multi handle is gone.
  CurlMulti* multi = nullptr;
  MultiStream* multiStreams[2] = {};

  ~CurlEasy();
};

// What a call on the handle may do to it.
enum class CurlEasyUse {
  kChange,  // sets options, transfers or frees it
  kQuery,   // reads from it only (getinfo, escaping)
};

// Argument index as a usable easy handle: the class check, then an error
// while the worker owns the handle, or, for a change, while a transfer runs
// on it (its own synchronous perform, or its multi handle's).
CurlEasy* CheckCurlEasy(lua_State* L, int index, CurlEasyUse use = CurlEasyUse::kChange);

// Puts the handle's body, header and read settings back at rest after a
// transfer that had its own callbacks there: the multi handle's routing when
// it has one, else a body and headers that are dropped and an upload that is
// empty. Never a null target, which the library would write to.
void RestCurlCallbacks(CurlEasy* easy, bool body, bool header, bool read);

// Raises the handle's error text, or the library's text for code when the
// handle has none.
int RaiseCurlEasyError(lua_State* L, CurlEasy* easy, CURLcode code);

// Notes the state's main thread, which the asynchronous callbacks run on.
void RegisterCurlAsync(lua_State* L);

// perform_async of an easy handle.
int CurlPerformAsync(lua_State* L);

// Waits until at least `replies` replies of the worker wait for a reactor
// pass (at most what its ring holds), or until it has performed every
// request handed to it. True when a pass then has replies to deliver or
// requests to hand over; false when nothing is left. Tests and fuzz
// targets use it to pace their passes; the game never waits.
bool WaitForCurlReplies(uint32_t replies = 1);

// Stops the transfer worker that serves this state, aborting its transfer.
void ShutdownCurlAsync(lua_State* L);
