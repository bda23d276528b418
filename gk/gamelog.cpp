#include "gk/gamelog.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "platform/files.h"

GameLog* g_game_log = nullptr;
int32_t g_log_verbosity = 0;

namespace {

const char* const* g_message_table = nullptr;
uint32_t g_message_count = 0;

constexpr size_t kFormatBuffer = 65536;

std::atomic<LogLineHook> g_line_hook{nullptr};

void WriteTo(GameLog* sink, const char* text) {
  if (LogLineHook hook = g_line_hook.load(std::memory_order_acquire)) hook(text);
  if (sink) sink->Write(text);
}

// Formats into the caller's buffer; vsnprintf cuts at 65535 and terminates.
void FormatV(char (&buf)[kFormatBuffer], const char* format, va_list args) {
  std::vsnprintf(buf, kFormatBuffer, format, args);
}

}  // namespace

void FormatLocalStamp(char* dest, unsigned size) {
  if (!dest || size == 0) return;
  dest[0] = '\0';
  std::time_t now = std::time(nullptr);
  std::tm local{};
  if (!localtime_r(&now, &local)) return;
  if (std::strftime(dest, size, "%c", &local) == 0) dest[0] = '\0';
}

std::string TerminalSafe(const char* text) {
  std::string out;
  if (!text) return out;
  const auto* at = reinterpret_cast<const unsigned char*>(text);
  // Line ends before the text add nothing to a line of its own (the
  // message table's start on a fresh line so).
  while (*at == '\n') ++at;
  for (; *at; ++at) {
    const unsigned char c = *at;
    // A line end inside the text would start a line the log's reader takes
    // for one of the client's own; only the text's last one ends its line.
    const bool endsText = c == '\n' && at[1] == '\0';
    if ((c < 0x20 && c != '\t' && !endsText) || c == 0x7F) {
      out += '?';
    } else if (c == 0xC2 && at[1] >= 0x80 && at[1] <= 0x9F) {
      // A control character of the upper set (U+0080 to U+009F, CSI among
      // them) as a UTF-8 terminal reads it.
      out += '?';
      ++at;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

void GameLog::Write(const char* text) {
  char stamp[1024];
  FormatLocalStamp(stamp, sizeof(stamp));
  std::string line = TerminalSafe(text);
  // Each write is a line of its own (it starts with its stamp): a text that
  // does not end its line would run into the next one.
  if (line.empty() || line.back() != '\n') line += '\n';
  std::printf("[%s] %s", stamp, line.c_str());
  std::fflush(stdout);
}

std::string LogName(const char* name) {
  if (!name) return "";
  const size_t length = strnlen(name, kLogNameLength + 1);
  if (length <= kLogNameLength) return std::string(name, length);
  // Back to the start of the character the cut would split.
  size_t cut = kLogNameLength;
  for (int step = 0; step < 3 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80; ++step) --cut;
  return std::string(name, cut) + "\xE2\x80\xA6";
}

LogLineHook SetLogLineHook(LogLineHook hook) { return g_line_hook.exchange(hook, std::memory_order_acq_rel); }

void InstallMessageTable(const char* const* table, uint32_t count) {
  g_message_table = table;
  g_message_count = table ? count : 0;
}

// Formats on the caller's stack and hands the text to the sink.
static void LogV(GameLog* sink, const char* format, va_list args) GK_PRINTF_FORMAT(2, 0);
static void LogV(GameLog* sink, const char* format, va_list args) {
  char buf[kFormatBuffer];
  FormatV(buf, format, args);
  WriteTo(sink, buf);
}

void LogPrintf(GameLog* sink, const char* format, ...) {
  va_list args;
  va_start(args, format);
  LogV(sink, format, args);
  va_end(args);
}

void LogPrintfLevel(GameLog* sink, int level, const char* format, ...) {
  if (level > g_log_verbosity) return;
  va_list args;
  va_start(args, format);
  LogV(sink, format, args);
  va_end(args);
}

const char* MessageText(uint32_t id) {
  if (id >= g_message_count) return "(null)";
  return g_message_table[id];
}

// The table's texts are formats chosen by id at run time; the compiler cannot
// check them against the arguments, and the callers pass what each id names.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"

void LogMessage(GameLog* sink, uint32_t id, ...) {
  const char* format = MessageText(id);
  if (!format) return;
  va_list args;
  va_start(args, id);
  LogV(sink, format, args);
  va_end(args);
}

void LogMessageLevel(GameLog* sink, int level, uint32_t id, ...) {
  if (level > g_log_verbosity) return;
  const char* format = MessageText(id);
  if (!format) return;
  va_list args;
  va_start(args, id);
  LogV(sink, format, args);
  va_end(args);
}

#pragma GCC diagnostic pop

void AppendToFile(const char* path, const char* format, ...) {
  if (!path) return;
  FILE* f = plat::OpenFileToWrite(path, plat::WriteMode::kAppend);
  if (!f) return;
  va_list args;
  va_start(args, format);
  std::vfprintf(f, format, args);
  va_end(args);
  plat::CloseAppendedLog(f, path);
}
