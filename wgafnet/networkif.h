#pragma once
// Stand-in for the network client's interfaces: only what the scripts'
// network library calls. The game-protocol client implements them; its own
// work completes this header in place.
#include <cstdint>

class EncodeBuffer;

class NetworkIF {
 public:
  virtual ~NetworkIF() = default;
  // Starts the connection and login; the protocol byte goes into the login
  // message.
  virtual int32_t Connect(const char* server, const char* loginName, const char* password, uint8_t protocol) = 0;
  virtual bool IsLoggedIn() = 0;
  // 8 the transport's maximum segment size, 9 IPv6 support.
  virtual int32_t SetOption(int32_t code, int32_t value) = 0;
  // Queues a server request; body may be null.
  virtual void SendServerRequest(uint32_t number, const EncodeBuffer* body) = 0;
  // Transport statistics by number.
  virtual uint32_t GetStat(int32_t which) = 0;
};

class WGAFClientIF : public NetworkIF {
 public:
  // The text equals the password given to Connect (first 64 characters).
  virtual bool CheckPassword(const char* text) = 0;
  // Sends the reason to the server when connected, then closes.
  virtual void Disconnect(uint32_t reason) = 0;
};

// The session's network client, published while it exists; null otherwise.
inline WGAFClientIF* TheNetworkClient = nullptr;
