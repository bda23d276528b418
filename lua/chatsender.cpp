/*
 * Builds chat messages and hands them to the event client, refusing those that come too soon after
 * the last. SendChatMessage checks the type, asks PassesFloodControl, then writes the fields in a
 * fixed order and sends. The times of the last sends are one static record shared by all callers,
 * and a time is recorded at the check, before the message is built.
 */
#include "lua/chatsender.h"

#include "client/base/eventbaseclient.h"
#include "gk/gameclock.h"
#include "gk/gamelog.h"
#include "wgafnet/msgbuf.h"

namespace {

constexpr int kChannelSlots = 10;
constexpr int32_t kChannelInterval = 30000;
// Milliseconds, indexed by chat type: type 7 waits 30 seconds and type 8 a minute.
constexpr int32_t kTypeInterval[kChatTypeCount] = {0, 333, 333, 333, 333, 333, 333, 30000, 60000, 333, 333, 0};
// Fresh times lie an hour back, so nothing is refused at first.
constexpr uint32_t kFreshAge = 3600000;

constexpr uint32_t kToServerAndLocal = 0xC0000000u;

// The message code of a chat message and the coding contexts of its fields.
constexpr uint32_t kChatEventCode = 2;
constexpr int kCodeContext = 2;
constexpr int kTypeContext = 17;
constexpr int kTextContext = 5;
constexpr int kChannelContext = 0;

struct FloodTimes {
  bool initialised = false;
  uint32_t type[kChatTypeCount] = {};
  uint32_t channel[kChannelSlots] = {};
};

FloodTimes& Times() {
  static FloodTimes times;
  return times;
}

// Whether a message may go now; records the time of one that may.
bool PassesFloodControl(int type, uint32_t channel, uint32_t now) {
  FloodTimes& times = Times();
  if (!times.initialised) {
    // Unsigned subtraction wraps, so the difference taken later is right even when the clock reads
    // less than an hour.
    for (uint32_t& t : times.type) t = now - kFreshAge;
    for (uint32_t& t : times.channel) t = now - kFreshAge;
    times.initialised = true;
    return true;  // neither checked nor recorded
  }
  uint32_t* last = &times.type[type];
  int32_t interval = kTypeInterval[type];
  // Channel 2 uses slot 1 and channel 10 slot 9, the last one. Other channels share the time and
  // the shorter interval of type 4.
  if (type == 4 && channel >= 2 && channel <= 10) {
    last = &times.channel[channel - 1];
    interval = kChannelInterval;
  }
  // Stays correct when the clock wraps: from 4294967000 to 200 is 496 ms.
  const int32_t elapsed = static_cast<int32_t>(now - *last);
  if (elapsed < interval) {
    LogPrintf(g_game_log,
              "\x7f"
              "ffffff"
              "You must wait %1.2g seconds before sending this type of message.",
              (interval - elapsed) / 1000.0);
    return false;
  }
  *last = now;
  return true;
}

}  // namespace

bool SendChatMessage(uint32_t destination, int type, const char* text, const char* second, uint32_t channel) {
  // This must come before the flood check, which indexes its arrays by type.
  if (type < 0 || type >= kChatTypeCount) {
    LogPrintf(g_game_log, "chat: refused a message of unknown type %d\n", type);
    return false;
  }
  if (!PassesFloodControl(type, channel, static_cast<uint32_t>(GetGameTimeMs()))) return false;

  EventBuf message;
  message.PutByte(kChatEventCode, kCodeContext);
  message.PutByte(static_cast<uint32_t>(type), kTypeContext);
  message.PutString(text, kTextContext);
  if (type == 1 && second) message.PutString(second, kTextContext);
  if ((destination == kToServerAndLocal && type == 9) || (destination == 0 && type == 4) || type == 10) {
    message.PutInt(channel, kChannelContext);
  }
  message.FinishWrite();
  if (!TheEventClient) return false;
  TheEventClient->SendGameEvent(message, destination, 0);
  return true;
}

// The old times stay in the arrays until the next checked message overwrites them.
void ResetChatTimes() { Times().initialised = false; }
