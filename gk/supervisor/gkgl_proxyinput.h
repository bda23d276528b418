#pragma once
// Window input on its way from the window thread (the real driver's
// callbacks) to the game thread (GKGL::ProcessInput on the main proxy).
//
// Two process-wide queues, one for key and character events and one for
// mouse events and pointer motion, each of 256 entries of which at most 255
// wait at a time. Each has exactly one writer, the thread that owns the
// window, and one reader, the game thread; no lock is taken: an entry is
// stored before the index that publishes it (release), and read before the
// index that frees it (release), each side loading the other's index with
// acquire.
#include <cstdint>

// The real driver's input callbacks while a proxy is bound to it (the user
// data is not used). A full key queue drops the event with a message on
// standard output; a full mouse queue drops it silently.
void QueueCharEvent(int32_t code, void* user);
void QueueKeyEvent(int32_t key, int32_t pressed, int32_t modifiers, void* user);
void QueueMotionEvent(float x, float y, float third, float fourth, int32_t flags, void* user);
void QueueMouseEvent(int32_t code, float x, float y, float third, float fourth, int32_t modifiers, void* user);
// Empties both queues (every proxy does so when it is made).
void ResetInputQueues();

// One key-queue entry.
struct KeyQueueEntry {
  int32_t key;
  int32_t character;  // a byte value
  int32_t kind;       // 0 released, 1 pressed, 2 character
  int32_t modifiers;
};
static_assert(sizeof(KeyQueueEntry) == 16);

// One mouse-queue entry; code 0 is pointer motion, whose second field holds
// the motion flags.
struct MouseQueueEntry {
  uint32_t code;
  uint32_t modifiers;
  float x;
  float y;
  float third;
  float fourth;
};
static_assert(sizeof(MouseQueueEntry) == 24);

// The reader's side, for the main proxy: takes the oldest entry; false when
// the queue is empty.
bool TakeKeyEvent(KeyQueueEntry* out);
bool TakeMouseEvent(MouseQueueEntry* out);
