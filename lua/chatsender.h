#pragma once
// The one sender of chat messages, with the client's flood control: each
// chat type, and each numbered channel of type 4, has a minimum interval
// between two sends; a message sent too early is refused with a line to the
// player. The times are game-clock milliseconds and live for the process.
#include <cstdint>

constexpr int kChatTypeCount = 12;

// Sends a chat message to destination, or refuses it. second may be null.
// Returns true when the message was handed to the session.
bool SendChatMessage(uint32_t destination, int type, const char* text, const char* second, uint32_t channel);

// The next chat message starts the times afresh (and is not checked).
void ResetChatTimes();
