/*
 * Types Ctrl-C, character code 3, into a focused edit on a temporary supervisor.
 */
#include "tests/drivers64/rastermill/editclipboard.h"

#include "gk/supervisor/supervisor.h"
#include "gk/widgets/gkedit.h"

namespace rmtest {

int32_t CopyFromEditWithCtrlC(GKGL* driver, const char* text) {
  Supervisor supervisor;
  supervisor.SetGraphicsDriver(driver);
  int32_t answer = 0;
  {
    GKEdit edit;
    edit.SetText(text);
    edit.SetFocus();
    answer = edit.HandleChar(3);
  }
  // The edit is already destroyed, so the global focus must not keep pointing at it.
  FocusTarget = nullptr;
  supervisor.SetGraphicsDriver(nullptr);
  return answer;
}

}  // namespace rmtest
