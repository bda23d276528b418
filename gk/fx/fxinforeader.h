#pragma once
// The reader of the effects definition files: blocks of lists, effects,
// typed definitions and backgrounds, registered into the database as each
// block ends. Reading stops at the first error; the error's context then
// names the readers it passed through, innermost last ("Effect/boom/
// FXEmitterPlanar/PPS"), then the line after the one where it stopped.
#include <memory>
#include <string>
#include <vector>

class FXInfo;
class FXDefinition;
class FXInfoList;
struct FXBackgroundBlock;
struct VfsFile;

class FXInfoReader {
 public:
  // The longest token or value; longer ones are errors.
  static constexpr size_t kMaxWord = 255;
  static constexpr size_t kMaxContext = 255;

  FXInfoReader(VfsFile* file, FXInfo& info) : m_file(file), m_info(info) {}
  FXInfoReader(const FXInfoReader&) = delete;
  FXInfoReader& operator=(const FXInfoReader&) = delete;

  // Reads to the end: true when there was no error.
  bool Run();
  // The error's context (empty without an error).
  const std::string& Context() const { return m_context; }

 private:
  struct Token {
    std::string text;
    bool cut = false;  // longer than kMaxWord; its text is the start
    bool Is(const char* word) const { return !cut && text == word; }
    bool End() const { return !cut && text.empty(); }
    // A usable name: read whole and not the end of the input.
    bool Name() const { return !cut && !text.empty(); }
  };

  Token Next();
  bool ReadEffect();
  bool ReadList();
  bool ReadRow(FXInfoList& list);
  bool ReadBackground();
  // "{ key = "value" ; ... }" of a background's "- name" block.
  bool ReadBlock(FXBackgroundBlock& block);
  // The definition after its type name; null after an error. A definition
  // at the top level must be named.
  std::unique_ptr<FXDefinition> ReadDefinition(const std::string& typeName, bool topLevel);
  // `= "value" ;` after a key.
  bool ReadParameter(const std::string& key, std::string& value);

  // The innermost reader's error: its name, then the next line.
  bool Fail(const std::string& name);
  // A definition with a parent whose quotes or brace are wrong: the type
  // name and a slash, with no line.
  bool FailBare(const std::string& typeName);
  // An enclosing reader's name before the context.
  bool Wrap(const std::string& name);
  // The first value of a repeated key is kept; the repeat is logged.
  static void WarnDuplicate(const std::string& owner, const std::string& key, const std::string& value);

  VfsFile* m_file;
  FXInfo& m_info;
  std::string m_context;
};
