#pragma once
// A tiny HTTP server on 127.0.0.1 for the transfer tests: each connection
// gets its whole request read (headers, a 100 Continue when the client
// expects one, and a Content-Length body) and the
// next canned response, then is closed. A response "HOLD" keeps the
// connection open, without answering, until the client closes it. With a
// piece size, each response goes out in writes of at most that many bytes,
// as a slow network hands them over.
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace luatest {

class LoopbackHttpServer {
 public:
  explicit LoopbackHttpServer(std::vector<std::string> responses, size_t piece = 0);
  ~LoopbackHttpServer();
  LoopbackHttpServer(const LoopbackHttpServer&) = delete;
  LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

  uint16_t port() const { return m_port; }
  std::string url(const std::string& path = "/") const;
  // Blocks until n requests have been read; false when the server gave up.
  bool WaitForRequests(size_t n);
  std::vector<std::string> requests();

  // A 200 response carrying the body, after the extra header lines (each
  // ending in CRLF).
  static std::string Ok(const std::string& body, const std::string& extraHeaders = "");

 private:
  void Serve();

  int m_listen = -1;
  uint16_t m_port = 0;
  std::vector<std::string> m_responses;
  size_t m_piece = 0;
  std::mutex m_lock;
  std::condition_variable m_changed;
  std::vector<std::string> m_requests;
  bool m_ended = false;
  std::thread m_thread;
};

}  // namespace luatest
