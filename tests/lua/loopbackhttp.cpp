/*
 * Plays a list of canned responses to HTTP clients on the loopback address, one connection for
 * each response, on a thread of its own. The constructor has the port before it starts the thread,
 * so url can be asked for at once. The thread stores each request under m_lock and signals
 * m_changed, which wakes WaitForRequests.
 */
#include "tests/lua/loopbackhttp.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace luatest {

namespace {

int ListenOnLoopback(uint16_t* port) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t length = sizeof addr;
  // The address was bound with port 0, which lets the system choose a free port; this reads back
  // the choice.
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &length);
  *port = ntohs(addr.sin_port);
  return fd;
}

// Reads one request: headers, then as many body bytes as Content-Length says.
std::string ReadRequest(int fd) {
  std::string request;
  char buf[4096];
  size_t bodyStart = std::string::npos;
  size_t wanted = 0;
  for (;;) {
    // Checked before recv, since the body may have come with the headers. With bodyStart 120 and a
    // length of 30, reading stops at 150 bytes.
    if (bodyStart != std::string::npos && request.size() >= bodyStart + wanted) break;
    ssize_t n = recv(fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    request.append(buf, static_cast<size_t>(n));
    if (bodyStart == std::string::npos) {
      size_t end = request.find("\r\n\r\n");
      if (end == std::string::npos) continue;
      bodyStart = end + 4;
      // A client that sent this header may hold back its body until it gets the interim answer.
      if (request.find("Expect: 100-continue") < end) {
        static const char kContinue[] = "HTTP/1.1 100 Continue\r\n\r\n";
        send(fd, kContinue, sizeof kContinue - 1, MSG_NOSIGNAL);
      }
      size_t at = request.find("Content-Length: ");
      if (at != std::string::npos && at < end) wanted = strtoul(request.c_str() + at + 16, nullptr, 10);
    }
  }
  return request;
}

}  // namespace

LoopbackHttpServer::LoopbackHttpServer(std::vector<std::string> responses, size_t piece)
    : m_responses(std::move(responses)), m_piece(piece) {
  m_listen = ListenOnLoopback(&m_port);
  listen(m_listen, 8);
  m_thread = std::thread([this] { Serve(); });
}

LoopbackHttpServer::~LoopbackHttpServer() {
  // Wakes a blocked accept.
  shutdown(m_listen, SHUT_RDWR);
  // Waits until the client being served has closed its connection; the socket is closed only after
  // the thread has stopped using it.
  m_thread.join();
  close(m_listen);
}

std::string LoopbackHttpServer::url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(m_port) + path;
}

std::string LoopbackHttpServer::Ok(const std::string& body, const std::string& extraHeaders) {
  return "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\nConnection: close\r\n" + extraHeaders + "\r\n" + body;
}

bool LoopbackHttpServer::WaitForRequests(size_t n) {
  std::unique_lock<std::mutex> lock(m_lock);
  // The end of the thread also ends the wait, so too few requests give false instead of blocking
  // forever.
  m_changed.wait(lock, [&] { return m_requests.size() >= n || m_ended; });
  return m_requests.size() >= n;
}

std::vector<std::string> LoopbackHttpServer::requests() {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_requests;
}

void LoopbackHttpServer::Serve() {
  for (const std::string& response : m_responses) {
    int fd = accept(m_listen, nullptr, nullptr);
    if (fd < 0) break;
    std::string request = ReadRequest(fd);
    {
      std::lock_guard<std::mutex> lock(m_lock);
      m_requests.push_back(request);
    }
    m_changed.notify_all();
    // Sends nothing and keeps the connection open until the client closes it.
    if (response == "HOLD") {
      char c;
      while (recv(fd, &c, 1, 0) > 0) {
      }
    } else {
      const size_t piece = m_piece ? m_piece : response.size();
      for (size_t at = 0; at < response.size();) {
        ssize_t n = send(fd, response.data() + at, std::min(piece, response.size() - at), MSG_NOSIGNAL);
        if (n <= 0) break;  // the client has gone
        at += static_cast<size_t>(n);
      }
      // Ends the sending side, then reads until the client closes. Closing with unread data could
      // reset the connection and cost the client part of the response.
      shutdown(fd, SHUT_WR);
      char c;
      while (recv(fd, &c, 1, 0) > 0) {
      }
    }
    close(fd);
  }
  std::lock_guard<std::mutex> lock(m_lock);
  m_ended = true;
  m_changed.notify_all();
}

}  // namespace luatest
