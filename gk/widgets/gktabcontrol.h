#pragma once
// A row or column of tab buttons followed by a filler image that takes the
// rest of the control; one tab is current. The toolkit's "tabs" control
// embeds one and learns of clicks through WNDCMD_TABSELECT.
#include <cstdint>

#include "gk/widgets/gkbutton.h"
#include "gk/widgets/gksegmentedicon.h"
#include "gk/widgets/gkwnd.h"

class GKTabControl : public GKWnd {
 public:
  static constexpr const char* kFillerImage = "images/new/int_tabbox_ur.tga";
  static constexpr const char* kTabOffImage = "images/new/int_tab_off.tga";
  static constexpr const char* kTabOnImage = "images/new/int_tab_on.tga";
  // Room beside a tab's caption, and the height of a tab in a column.
  static constexpr float kCaptionRoom = 20;
  static constexpr float kColumnTabHeight = 32;
  // The filler's sender id.
  static constexpr CmdId kFillerId = static_cast<CmdId>(-1);

  // Without owner and parent: its owner attaches it.
  GKTabControl();
  // Every child goes with it.
  ~GKTabControl() override;

  // A new tab button after the others; its index.
  int32_t AddTab(const char* title);
  // The first child whose sender id is id, then the size again.
  void RemoveTab(CmdId id);
  // Tab index on, every other off; nothing outside the tabs.
  void SelectTab(int32_t index);
  // Normal and highlight caption colours of one tab, or of every tab for a
  // negative index; nothing past the last tab.
  void SetTabColor(int32_t index, const float rgba[4]);
  void SetFontSize(float height);
  // The index-th tab button, or null.
  GKButton* Tab(int32_t index);
  int32_t TabCount();
  GKSegmentedIcon* Filler() const { return m_filler; }

  // ---- Window slots.
  void SetSize(float newWidth, float newHeight) override;
  void SetProperty(int32_t property, const void* value) override;
  int32_t GetProperty(int32_t property, void* out) override;

  // ---- CmdTarget slots.
  void HandleCommand(CmdId sender, int32_t code, const CmdData* data) override;
  int HandleMouseButton(int32_t code, float px, float py, int32_t mods) override;

  int32_t currentTab = 0;
  int32_t tabStyle = 0;
  int32_t tabBlendMode = 3;
  // Until the owner sets one, the toolkit's default font size.
  float tabFontHeight = 16;
  // Odd: a row; even: a column (the owner writes it, then re-applies style,
  // blend mode and size).
  int32_t orientation = 1;

 private:
  bool IsTab(const GKWnd* child) const { return child != m_filler && child->kind == WNDKIND_BUTTON; }
  // The style bits that turn a tab's images for the orientation.
  int32_t TabStyleBits() const;

  GKSegmentedIcon* m_filler = nullptr;
};
