/*
 * Serializes one object into a caller's buffer, enlarging a buffer smaller than kObjectStateBytes
 * before writing starts.
 */
#include "objectengine/objectstate.h"

#include "objects/object.h"

void WriteObjectState(Object& object, EventBuf& buffer) {
  if (buffer.m_size < kObjectStateBytes) buffer.Grow(kObjectStateBytes);
  buffer.StartWrite();
  object.WriteState(&buffer);
  buffer.FinishWrite();
  buffer.StartRead();
}
