#pragma once
// What the toolkit tests share: a native table that records what the core
// asks of the widget side (no widgets, no display), captured assertion
// reports, and a fixture that opens the toolkit between made maps.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "gk/gkassert.h"
#include "iup/ihandle.h"
#include "iup/iup.h"
#include "iup/komaps.h"
#include "iup/konative.h"

namespace iuptest {

// A made-up widget pointer: never dereferenced by the core.
inline GKWnd* FakeWidget(uintptr_t n) { return reinterpret_cast<GKWnd*>(n * 16); }

class RecordingNative : public KoNative {
 public:
  // What was asked, one line per call, in order.
  std::vector<std::string> calls;
  // Attribute names the guard refuses.
  std::set<std::string> refused;
  // Answers of the getters, by attribute name.
  std::map<std::string, std::string> answers;
  std::map<std::string, std::string> defaults;
  std::map<std::string, std::string> globals;
  // The canvas natural size handed out.
  int canvasWidth = 0;
  int canvasHeight = 0;
  // Readable names of elements in the lines.
  std::map<const Ihandle*, std::string> labels;
  // Records the attribute sets too (off: most tests look at other calls).
  bool recordSets = false;

  std::vector<std::string> Take() { return std::exchange(calls, {}); }
  Ihandle* Label(Ihandle* e, const std::string& label) {
    labels[e] = label;
    return e;
  }
  std::string L(const Ihandle* e) const {
    if (!e) return "null";
    auto found = labels.find(e);
    return found == labels.end() ? "?" : found->second;
  }

  int CanSetAttribute(Ihandle*, const char* name) override { return refused.count(name) ? 0 : 1; }
  void SetAttribute(Ihandle* e, const char* name, const char* value) override {
    if (recordSets) calls.push_back("set " + L(e) + " " + name + "=" + (value ? value : "(null)"));
  }
  char* GetAttribute(Ihandle* e, const char* name) override {
    if (std::string(name) == "iuplua_object_table") calls.push_back("lua " + L(e));
    return Answer(answers, name);
  }
  char* GetDefaultAttribute(Ihandle*, const char* name) override { return Answer(defaults, name); }
  char* GetGlobal(const char* name) override { return Answer(globals, name); }
  int Map(Ihandle* e) override {
    calls.push_back("map " + L(e) + " under " + L(g_koMapping.dialog));
    return 7;
  }
  void CreateNative(Ihandle* e) override { calls.push_back("create " + L(e)); }
  // Snapshots what the destruction has done so far when it reaches the widget.
  void DestroyNative(Ihandle* e) override {
    calls.push_back("widget " + L(e) + (koIsLiveHandle(e) ? " live" : " gone") +
                    (IupGetName(e) ? " named" : " unnamed") + (Listed(e) ? " listed" : " unlisted"));
    e->native = nullptr;
  }
  void UnmapChildren(Ihandle* e) override { calls.push_back("unmap " + L(e)); }
  void RemoveHotkeysOf(Ihandle* dialog, Ihandle* button) override {
    calls.push_back("hotkeys " + L(dialog) + " " + L(button));
  }
  void NaturalSizeCanvas(Ihandle* e, int* w, int* h) override {
    calls.push_back("canvas size " + L(e));
    *w = canvasWidth;
    *h = canvasHeight;
  }
  void SetDefaultFontSize(float size) override { calls.push_back("font size " + std::to_string(size)); }

 private:
  static char* Answer(std::map<std::string, std::string>& table, const char* name) {
    auto found = table.find(name);
    return found == table.end() ? nullptr : found->second.data();
  }
  static bool Listed(const Ihandle* e);
};

// Collects the assertion reports (source and expression) while it lives.
class CapturedChecks {
 public:
  CapturedChecks() {
    m_old = SetAssertHook([this](const char* file, unsigned, const char* expression) {
      reports.push_back(std::string(file) + ": " + expression);
    });
  }
  ~CapturedChecks() { SetAssertHook(std::move(m_old)); }
  CapturedChecks(const CapturedChecks&) = delete;
  CapturedChecks& operator=(const CapturedChecks&) = delete;
  std::vector<std::string> Take() { return std::exchange(reports, {}); }

  std::vector<std::string> reports;

 private:
  GKAssertHook m_old;
};

// The toolkit open between made maps, with the recording native installed.
// Elements a test leaves behind are destroyed before the close.
class IupTest : public testing::Test {
 protected:
  IupTest();
  ~IupTest() override;

  RecordingNative native;
  CapturedChecks checks;
};

}  // namespace iuptest
