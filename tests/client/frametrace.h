#pragma once
// One list of what a frame reached: the recording driver's calls by slot
// name, in the order they ran.
#include <string>
#include <vector>

#include "gk/widgets/dialoglists.h"
#include "gk/widgets/gdialog.h"
#include "tests/support/recordinggkgl/recordinggkgl.h"

class FrameTrace {
 public:
  explicit FrameTrace(kestest::RecordingGKGL& driver) : m_driver(driver), m_seen(driver.Calls().size()) {}
  FrameTrace(const FrameTrace&) = delete;
  FrameTrace& operator=(const FrameTrace&) = delete;

  // The list since the last Clear, without the driver slots every frame makes
  // whatever its steps: view set-up, option reads, driver commands and the
  // effect binds of the scene passes (checked with those).
  std::vector<std::string> Kept() {
    Sync();
    std::vector<std::string> kept;
    for (const std::string& name : m_lines) {
      if (name == "SetLookAt" || name == "SetFieldOfView" || name == "GetModeList" || name == "GetOption" ||
          name == "DriverCommand" || name.rfind("Bind", 0) == 0)
        continue;
      kept.push_back(name);
    }
    return kept;
  }
  // A new list starts here.
  void Clear() {
    Sync();
    m_lines.clear();
  }

 private:
  void Sync() {
    const std::vector<std::string> calls = m_driver.Calls();
    for (; m_seen < calls.size(); ++m_seen) m_lines.push_back(calls[m_seen].substr(0, calls[m_seen].find('(')));
  }

  kestest::RecordingGKGL& m_driver;
  size_t m_seen;
  std::vector<std::string> m_lines;
};

// A shown dialog on top of the z-order while it lives, drawn with a draw
// offset: where a frame draws its dialogs, the trace shows "GetViewport",
// "SetViewport", "SetViewport".
class TracedDialog : public GDialog {
 public:
  TracedDialog() : GDialog(nullptr, nullptr) {
    Show(true);
    offsetX = 1;
    AddDialog(this, 1);
  }
};
