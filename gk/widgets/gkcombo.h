#pragma once
// The toolkit's drop-down list: a choice without the left arrow, showing
// the current item and a down arrow, that opens a stay-on-top modal dialog
// holding a text list of the items. The toolkit layer makes it under its
// current mapping parent window (CurrentMappingParent).
#include <cstdint>
#include <memory>

#include "gk/widgets/gdialog.h"
#include "gk/widgets/gkchoice.h"
#include "gk/widgets/gktextlistbox.h"
#include "gk/widgets/windowdisposal.h"

class GKCombo;

// The open list's dialog: it hands pointer and key input to its text list
// and tells the combo what was chosen or that the list should close.
class GComboDialog : public GDialog {
 public:
  // mode bits.
  static constexpr uint32_t kHoverSelection = 0x1;
  static constexpr uint32_t kKeyboard = 0x2;
  static constexpr uint32_t kSynthetic = 0x4;

  explicit GComboDialog(GKCombo* combo);
  ~GComboDialog() override;

  GKTextListbox* List() const { return m_list.get(); }

  int32_t GetProperty(int32_t property, void* out) override;
  void HandleCommand(CmdId sender, int32_t code, const CmdData* data) override;
  int HandleKey(int32_t key, int32_t pressed, int32_t mods) override;
  int HandleMouseMove(float px, float py, int32_t mods) override;
  int HandleMouseButton(int32_t code, float px, float py, int32_t mods) override;
  void OnKillFocus() override;

  float pointer[2] = {0, 0};
  uint32_t mode = 0;

 private:
  void TellCombo(int32_t code, int32_t word0);
  // A left release at the point, given to the text list as if clicked.
  void SyntheticClick(float px, float py);

  GKCombo* m_combo;
  WindowPtr<GKTextListbox> m_list;
  // Set while input is handed to the text list: the focus it takes stays
  // inside the open list.
  bool m_passing = false;
  // Set while a navigation key is handed to the text list.
  bool m_navigating = false;
};

class GKCombo : public GKChoice {
 public:
  static constexpr int32_t kMaxRows = 10;
  static constexpr const char* kDownImage = "images/int_button_down.tga";
  static constexpr const char* kClickSound = "androidclick";

  GKCombo(CmdTarget* owner, GKWnd* parent);
  ~GKCombo() override;

  void OpenDropDown();
  void CloseDropDown();
  bool DropDownOpen() const { return m_dropDown->IsShown(); }
  GComboDialog* DropDown() const { return m_dropDown.get(); }

  // ---- Window slots.
  void Draw(GKGL* gl) override;
  void SetProperty(int32_t property, const void* value) override;

  // ---- CmdTarget slots.
  void HandleCommand(CmdId sender, int32_t code, const CmdData* data) override;
  int HandleKey(int32_t key, int32_t pressed, int32_t mods) override;
  int HandleMouseButton(int32_t code, float px, float py, int32_t mods) override;

  int32_t maxRows = kMaxRows;
  float borderColor[4] = {1, 1, 1, 1};
  float focusedBorderColor[4] = {0.1f, 0.94f, 0.96f, 1};

 private:
  WindowPtr<GComboDialog> m_dropDown;
  bool m_closing = false;
};
