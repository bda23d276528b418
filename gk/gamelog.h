#pragma once
// The console log: one stamped line per event on standard output, written
// through the current sink, and the numbered messages of the message table.
#include <cstddef>
#include <cstdint>
#include <string>

#define GK_PRINTF_FORMAT(fmtIndex, firstArg) __attribute__((format(printf, fmtIndex, firstArg)))

class GameLog {
 public:
  virtual ~GameLog() = default;
  // Writes "[<local date and time>] <text>" to standard output and flushes;
  // the text as TerminalSafe gives it, with a line end when it has none.
  virtual void Write(const char* text);
};

// The current sink (swapped for the scripts' sink while the Lua state lives)
// and the level threshold: a line is written when its level is not above it.
extern GameLog* g_game_log;
extern int32_t g_log_verbosity;

// Sees the text of every line the log functions below write, before its
// sink does (fuzz rigs and tests count lines with it); null for none.
// Returns the hook it replaces.
using LogLineHook = void (*)(const char* text);
LogLineHook SetLogLineHook(LogLineHook hook);

// The message table in use and its entry count; the start-up code installs
// the default table before anything logs by number.
void InstallMessageTable(const char* const* table, uint32_t count);

void LogPrintf(GameLog* sink, const char* format, ...) GK_PRINTF_FORMAT(2, 3);
void LogPrintfLevel(GameLog* sink, int level, const char* format, ...) GK_PRINTF_FORMAT(3, 4);
// Formats table entry id; ids past the table write "(null)", null entries nothing.
void LogMessage(GameLog* sink, uint32_t id, ...);
void LogMessageLevel(GameLog* sink, int level, uint32_t id, ...);
// The format of entry id: "(null)" past the table, null for a null entry.
const char* MessageText(uint32_t id);

// The text with every control character but tab and the text's closing line
// end (escapes, bells, carriage returns, line ends inside it, and the upper
// set's as UTF-8 encodes them) replaced by '?': lines carry text the server
// sent, standard output may be the player's terminal, and a line end inside
// such a text would start a line that reads as the client's own. Line ends
// before the text are left out. Empty for null.
std::string TerminalSafe(const char* text);

// The longest name a log line quotes whole. Names come from scripts, files
// and the server, so a longer one is cut after this many bytes (never inside
// a UTF-8 character) and ends in "…": no request makes a line of any length.
inline constexpr size_t kLogNameLength = 256;
// The name as log lines quote it; "" for null.
std::string LogName(const char* name);
inline std::string LogName(const std::string& name) { return LogName(name.c_str()); }

// Appends formatted text to a disk file; does nothing when it cannot be opened.
void AppendToFile(const char* path, const char* format, ...) GK_PRINTF_FORMAT(2, 3);

// The stamp's text: the local date and time in the "%c" form, or empty.
void FormatLocalStamp(char* dest, unsigned size);
