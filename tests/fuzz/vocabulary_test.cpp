// The element-lifetime search (fuzz_elementlifetimes) speaks the whole
// script interface of the toolkit: every function the binding registers into
// the table iup, every function the toolkit scripts put there, and every
// attribute the toolkit reads as the handle name of another element. The
// target, started with KES_FUZZ_VOCABULARY, writes what the binding
// registered as it opened, what the table iup then held, the toolkit's table
// of naming attributes and the driver's vocabulary; the test holds the
// vocabulary to the rest, then runs inputs that call every function and set
// every naming attribute, and reads in the target's trace that each was
// reached.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "kes_testpaths.h"
#include "tests/support/childprogram.h"
#include "tests/support/tempdir.h"

namespace {

// What the search leaves out on purpose, with the reason. Empty today:
// every function of iup is safe to call with any arguments from a script,
// so the search calls them all; a name added here must say why.
const std::map<std::string, std::string> kUnspokenFunctions = {};
const std::map<std::string, std::string> kUnspokenAttributes = {};

struct Vocabulary {
  std::set<std::string> registered, table, naming, functions, attributes;
  std::map<std::string, int> steps;
};

std::string WholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Runs the target in the folder with the environment and arguments; answers
// its wait status, its standard error in *said.
int RunLifetimesTarget(const kestest::TempDir& dir, std::vector<std::pair<std::string, std::string>> environment,
                       const std::vector<std::string>& inputs, std::string* said) {
  kestest::ChildProgram target;
  target.arguments = {KES_FUZZ_ELEMENTLIFETIMES};
  for (const std::string& input : inputs) target.arguments.push_back(input);
  target.outputPath = dir.file("out.txt");
  target.errorPath = dir.file("err.txt");
  target.environment = std::move(environment);
  const pid_t child = kestest::StartChildProgram(dir.path(), target);
  int status = -1;
  if (child > 0) waitpid(child, &status, 0);
  *said = WholeFile(dir.file("err.txt"));
  return status;
}

class ElementLifetimesVocabulary : public testing::Test {
 protected:
  void SetUp() override {
    std::string said;
    const int status = RunLifetimesTarget(m_dir, {{"KES_FUZZ_VOCABULARY", m_dir.file("vocabulary.txt")}}, {}, &said);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << said;
    std::istringstream lines(WholeFile(m_dir.file("vocabulary.txt")));
    std::string kind, name;
    while (lines >> kind >> name) {
      if (kind == "registered") m_v.registered.insert(name);
      if (kind == "iup") m_v.table.insert(name);
      if (kind == "naming") m_v.naming.insert(name);
      if (kind == "function") m_v.functions.insert(name);
      if (kind == "attribute") m_v.attributes.insert(name);
      if (kind == "step") lines >> m_v.steps[name];
    }
  }

  // The lines of the target's trace that start with the prefix, the word
  // after it each.
  std::set<std::string> Traced(const std::vector<std::string>& inputs, const std::string& prefix) {
    std::vector<std::string> paths;
    for (size_t i = 0; i < inputs.size(); ++i) paths.push_back(m_dir.write("input" + std::to_string(i), inputs[i]));
    std::string said;
    const int status = RunLifetimesTarget(m_dir, {{"KES_FUZZ_TRACE", "1"}}, paths, &said);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << said.substr(said.size() > 4000 ? said.size() - 4000 : 0);
    std::set<std::string> words;
    std::istringstream lines(said);
    for (std::string line; std::getline(lines, line);) {
      if (line.rfind(prefix, 0) != 0) continue;
      std::istringstream rest(line.substr(prefix.size()));
      std::string word;
      if (rest >> word) words.insert(word);
    }
    return words;
  }

  char Step(const std::string& call) {
    EXPECT_EQ(m_v.steps.count(call), 1u) << "the driver has no step " << call;
    return static_cast<char>(m_v.steps[call]);
  }

  kestest::TempDir m_dir;
  Vocabulary m_v;
};

// Names of the set not in the vocabulary, less the listed exclusions; and
// exclusions that are no longer needed.
std::vector<std::string> Unspoken(const std::set<std::string>& names, const std::set<std::string>& vocabulary,
                                  const std::map<std::string, std::string>& unspoken) {
  std::vector<std::string> missing;
  for (const std::string& name : names)
    if (!vocabulary.count(name) && !unspoken.count(name)) missing.push_back(name);
  for (const auto& [name, reason] : unspoken)
    if (vocabulary.count(name) || !names.count(name)) missing.push_back(name + " (listed as unspoken: " + reason + ")");
  return missing;
}

TEST_F(ElementLifetimesVocabulary, HoldsEveryFunctionOfIupAndEveryAttributeThatNamesAnElement) {
  // The binding registered its functions, and the toolkit scripts added
  // theirs: a run where either did not happen would prove nothing.
  EXPECT_GT(m_v.registered.count("SetOwner") + m_v.registered.count("Animate") + m_v.registered.count("Popup"), 2u);
  EXPECT_GT(m_v.table.count("dialog") + m_v.table.count("button"), 1u);
  EXPECT_GT(m_v.naming.count("PARENTDIALOG") + m_v.naming.count("MENU"), 1u);
  std::set<std::string> functions = m_v.registered;
  functions.insert(m_v.table.begin(), m_v.table.end());
  EXPECT_EQ(Unspoken(functions, m_v.functions, kUnspokenFunctions), std::vector<std::string>{})
      << "functions of iup the search does not call";
  EXPECT_EQ(Unspoken(m_v.naming, m_v.attributes, kUnspokenAttributes), std::vector<std::string>{})
      << "attributes naming an element the search does not set";
}

// Spoken, not only listed: an input of steps "call" with every place of
// the vocabulary calls every function, and one of steps "name" on a dialog
// sets every naming attribute.
TEST_F(ElementLifetimesVocabulary, ItsStepsReachEveryFunctionAndEveryNamingAttribute) {
  ASSERT_FALSE(m_v.functions.empty());
  // 64 steps at most per input; the place is the step's first operand plus
  // 256 times its third.
  std::vector<std::string> inputs;
  for (size_t place = 0; place < m_v.functions.size(); ++place) {
    if (place % 64 == 0) inputs.emplace_back();
    inputs.back() += std::string{Step("call"), static_cast<char>(place % 256), '\0', static_cast<char>(place / 256)};
  }
  const std::set<std::string> called = Traced(inputs, "  call ");
  std::vector<std::string> uncalled;
  for (const std::string& name : m_v.functions)
    if (!called.count(name)) uncalled.push_back(name);
  EXPECT_EQ(uncalled, std::vector<std::string>{}) << "listed but never called";

  // A dialog made bare (kind 0 of the driver's list), then every naming
  // attribute set on it, naming it: a step for each place of the
  // attributes the driver speaks (those that name an element are among
  // them), as many as an input holds behind the first.
  std::string naming = {Step("make"), '\0', '\x80', '\x80'};
  const size_t places = std::min<size_t>(m_v.attributes.size(), 63);
  for (size_t place = 0; place < places; ++place)
    naming += std::string{Step("name"), '\xf8', static_cast<char>(place), '\xf8', '\0'};
  const std::set<std::string> set = Traced({naming}, "  name ");
  std::vector<std::string> unset;
  for (const std::string& name : m_v.naming)
    if (!set.count(name)) unset.push_back(name);
  EXPECT_EQ(unset, std::vector<std::string>{}) << "naming attributes never set";
}

}  // namespace
