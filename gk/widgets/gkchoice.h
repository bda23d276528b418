#pragma once
// A value selector: a label between a left and a right arrow button that
// step through a list of strings. The drop-down list hides the left arrow
// and opens a list instead.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gk/widgets/gk2dline.h"
#include "gk/widgets/gkbutton.h"
#include "gk/widgets/gklabel.h"
#include "gk/widgets/gkwnd.h"
#include "gk/widgets/windowdisposal.h"

class GKChoice : public GKWnd {
 public:
  static constexpr const char* kEmptyText = "(empty)";

  GKChoice(CmdTarget* owner = nullptr, GKWnd* parent = nullptr);
  GKChoice(const GKChoice&) = delete;
  GKChoice& operator=(const GKChoice&) = delete;
  ~GKChoice() override;

  // The index of the new item.
  int32_t AddItem(const char* text);
  // Indices outside the items are ignored.
  void RemoveItem(int32_t index);
  void RemoveAllItems();
  // Brings current within the items, enables the arrows that can step and
  // shows the current item.
  void ShowCurrent();
  void Layout();
  void SetBorderColor(const float rgba[4]);

  int32_t ItemCount() const { return static_cast<int32_t>(items.size()); }
  GKButton* LeftButton() const { return m_left.get(); }
  GKButton* RightButton() const { return m_right.get(); }
  GKLabel* Label() const { return m_label.get(); }
  GK2DLine* BorderLine(int i) const { return m_lines[static_cast<size_t>(i)].get(); }

  // ---- Window slots.
  void SetPosition(float newX, float newY) override;
  void SetSize(float newWidth, float newHeight) override;
  void SetProperty(int32_t property, const void* value) override;
  int32_t GetProperty(int32_t property, void* out) override;
  void OnMouseEnter() override;
  void OnMouseLeave() override;

  // ---- CmdTarget slots.
  void HandleCommand(CmdId sender, int32_t code, const CmdData* data) override;
  int HandleMouseButton(int32_t code, float px, float py, int32_t mods) override;

  std::vector<std::string> items;
  int32_t current = -1;

 protected:
  WindowPtr<GKButton> m_left;
  WindowPtr<GKButton> m_right;
  WindowPtr<GKLabel> m_label;
  std::array<WindowPtr<GK2DLine>, 4> m_lines;
};
