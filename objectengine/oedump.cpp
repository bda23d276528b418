// The scene snapshot that a demo recording starts with.
#include <cstdio>
#include <vector>

#include "objectengine/objectstate.h"
#include "objectengine/oe.h"
#include "objects/object.h"

namespace {

// The low byte goes first whatever the host's byte order, and bits above 16 are dropped: 0x1234
// becomes 34 12.
void Put16(std::vector<uint8_t>& out, uint32_t value) {
  out.push_back(static_cast<uint8_t>(value));
  out.push_back(static_cast<uint8_t>(value >> 8));
}

void Put32(std::vector<uint8_t>& out, uint32_t value) {
  Put16(out, value & 0xFFFF);
  Put16(out, value >> 16);
}

// u16 owner, u16 serial, u32 class id, u32 state length in bits, the state's bytes.
void PutObject(std::vector<uint8_t>& out, Object& object, EventBuf& state) {
  WriteObjectState(object, state);
  Put16(out, object.Owner());
  Put16(out, object.Serial());
  Put32(out, static_cast<uint32_t>(object.classId));
  const int32_t bits = state.BitLength();
  Put32(out, static_cast<uint32_t>(bits));
  // Rounds up so that a partly filled last byte is kept: 13 bits give (13 + 7) / 8 = 2 bytes.
  const int32_t bytes = (bits + 7) / 8;
  out.insert(out.end(), state.m_buf, state.m_buf + bytes);
}

// The count goes before the objects, so an empty table still takes four bytes.
void PutTable(std::vector<uint8_t>& out, const ObjectHashTable& table, EventBuf& state) {
  Put32(out, table.Size());
  for (ObjectNode* node = table.First(); node; node = node->next) PutObject(out, *node->value, state);
}

}  // namespace

void ObjectEngine::DumpScene(FILE* file) {
  if (!file) return;
  std::vector<uint8_t> out;
  EventBuf state;
  // The local owner comes first, then the remote table, then the local one; with both tables empty
  // the snapshot is 2 + 4 + 4 = 10 bytes.
  Put16(out, m_LocalOwner);
  PutTable(out, remote_objects, state);
  PutTable(out, local_objects, state);
  std::fwrite(out.data(), 1, out.size(), file);
}
