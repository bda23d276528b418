#pragma once
// Shared fixture pieces of the client tests: a console log that keeps its
// lines, and a command list that starts and ends empty with recording
// commands on demand.
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "client/base/commands.h"
#include "gk/gamelog.h"

namespace clienttest {

class CapturedLog : public GameLog {
 public:
  CapturedLog() : m_previous(g_game_log) { g_game_log = this; }
  ~CapturedLog() override { g_game_log = m_previous; }
  CapturedLog(const CapturedLog&) = delete;
  CapturedLog& operator=(const CapturedLog&) = delete;
  void Write(const char* text) override { lines.emplace_back(text ? text : ""); }

  std::vector<std::string> lines;

 private:
  GameLog* m_previous;
};

class CommandTest : public testing::Test {
 protected:
  void SetUp() override {
    DeleteCommandList();
    CommandDepth = 0;
    CommandQuietMode = 0;
  }
  void TearDown() override { DeleteCommandList(); }

  // A handler command that appends "label:a1|a2|..." to calls.
  void AddRecorded(const char* name, const char* label = nullptr) {
    Target& target = m_targets.emplace_back(Target{label ? label : name, &calls});
    LinkCommand(new CommandFunc(name, Record, reinterpret_cast<intptr_t>(&target)));
  }

  CapturedLog log;
  std::vector<std::string> calls;

 private:
  struct Target {
    std::string label;
    std::vector<std::string>* out;
  };
  static void Record(const CommandArgs& args, intptr_t fixed) {
    auto* target = reinterpret_cast<Target*>(fixed);
    std::string text = target->label + ":";
    for (size_t i = 0; i < args.size(); ++i) {
      if (i) text += '|';
      text += args[i];
    }
    target->out->push_back(text);
  }
  std::deque<Target> m_targets;
};

}  // namespace clienttest
