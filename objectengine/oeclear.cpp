// Clearing the engine, and the report of what a clear leaves behind.
#include <cstdarg>
#include <cstdio>
#include <string>

#include "gk/gamelog.h"
#include "objectengine/oe.h"
#include "objects/object.h"
#include "wgafnet/clientif.h"
#include "wgafnet/msgbuf.h"

namespace {

constexpr uint8_t kLeftoverRequest = 48;
constexpr int kStringContext = 5;
constexpr int32_t kReportBytes = 4096;

void AppendLine(std::string& text, const char* format, ...) GK_PRINTF_FORMAT(2, 3);
// Text is cut at 127 characters a call, so a longer line would also lose its newline.
void AppendLine(std::string& text, const char* format, ...) {
  char line[128];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof(line), format, args);
  va_end(args);
  text += line;
}

void AppendObject(std::string& text, const Object* object) {
  AppendLine(text, "%u:%u(%u:%u)\n", object->Owner(), object->Serial(), static_cast<uint32_t>(object->classId),
             static_cast<uint32_t>(object->category));
}

void AppendTable(std::string& text, const char* name, const ObjectHashTable& table) {
  if (table.Size() == 0) return;
  AppendLine(text, "%s.size=%u\n", name, table.Size());
  for (const ObjectNode* node = table.First(); node; node = node->next) AppendObject(text, node->value);
}

void AppendSet(std::string& text, const char* name, const ObjectSet& set) {
  if (set.empty()) return;
  AppendLine(text, "%s.size=%u\n", name, static_cast<uint32_t>(set.size()));
  for (const Object* object : set) AppendObject(text, object);
}

}  // namespace

// The helpers write nothing for an empty container, so an empty result means both tables and both
// step sets are empty. The sets are reported separately because they are separate containers that
// AddObject and RemoveObject keep in line with the tables.
std::string ObjectEngine::LeftoverReport() const {
  std::string text;
  AppendTable(text, "local_objects", local_objects);
  AppendTable(text, "remote_objects", remote_objects);
  AppendSet(text, "m_UpdateSet_local", m_UpdateSet_local);
  AppendSet(text, "m_UpdateSet_remote", m_UpdateSet_remote);
  return text;
}

void ObjectEngine::Clear() {
  {
    std::lock_guard<std::recursive_mutex> hold(m_Lock);
    // Besides emptying the queue, this sets m_DeferRemoves to 0. With it still set, RemoveObject
    // would only queue the key, First() would keep returning the same node and the loops below
    // would not end.
    ProcessDeferredRemoves(false);
    while (ObjectNode* node = local_objects.First()) RemoveObject(node->key, true);
    while (ObjectNode* node = remote_objects.First()) RemoveObject(node->key, true);
    // Waiting children are in neither table, so the loops above do not reach them; each still
    // holds the reference AddPendingChild took.
    ClearPendingChildren();
  }
  const std::string text = LeftoverReport();
  if (!text.empty() && m_Network) {
    if (g_game_log) g_game_log->Write(text.c_str());
    // A long report makes the buffer grow rather than lose the text.
    EventBuf report;
    report.Grow(kReportBytes);
    report.PutString(text.c_str(), kStringContext);
    report.FinishWrite();
    report.StartRead();
    m_Network->SendServerRequest(kLeftoverRequest, &report);
  }
  // Reset last, because RemoveObject tells the server only about objects whose owner is still the
  // local one.
  m_LocalOwner = 0;
}
