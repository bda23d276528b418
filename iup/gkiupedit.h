#pragma once
// The widget of a toolkit "text" or "multiline" element: an engine text
// entry that hands keys and typed characters to the element's ACTION (which
// may refuse them or close the dialog), clicks to the scripts' handlers
// iup.editclickhandler and iup.dblclickhandler, and keeps a protected text
// from every reader but iup.RetrievePassword.
#include <cstdint>
#include <string>

#include "gk/widgets/gkedit.h"

struct Ihandle;

class GKiupEdit : public GKEdit {
 public:
  // What a protected edit shows every reader of its text while it has one.
  static constexpr const char* kProtectedText = "...";

  GKiupEdit(CmdTarget* owner, GKWnd* parent) : GKEdit(owner, parent) {}

  // WNDPROP_TEXT of a protected edit is kProtectedText, or "" while empty.
  int32_t GetProperty(int32_t property, void* out) override;

  int HandleKey(int32_t key, int32_t pressed, int32_t mods) override;
  int HandleChar(int32_t code) override;
  int HandleMouseButton(int32_t code, float px, float py, int32_t mods) override;

  // Set by PROTECTED YES; the mapping never clears it.
  uint8_t protectedText = 0;

 private:
  // The text ACTION is given: the real one, or kProtectedText.
  const char* ActionText() const;
  // Puts a saved text and caret back after ACTION refused a change.
  void Restore(const std::string& text, int32_t caret);
  // Calls iup.editclickhandler(object, code): -2 when it answers -2 or
  // nothing, -4 otherwise and when there is no such function.
  static int CallClickHandler(Ihandle* element, int32_t code);
  // Calls iup.dblclickhandler(object): its answer as a callback result, 1
  // when there is no such function.
  static int CallDoubleClickHandler(Ihandle* element);
};
