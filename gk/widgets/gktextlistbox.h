#pragma once
// A list of text rows with single or multiple selection, built on the list
// box: each row holds one label. Selected rows take the selection colour
// while the list holds the focus and the unfocused one otherwise.
#include <cstdint>
#include <memory>
#include <vector>

#include "gk/widgets/gklabel.h"
#include "gk/widgets/gklistbox.h"
#include "gk/widgets/gkwnd.h"
#include "gk/widgets/windowdisposal.h"

class GKTextListbox : public GKWnd {
 public:
  // listStyle bits.
  static constexpr int32_t kMultiple = 0x1;
  static constexpr int32_t kWrap = 0x2;
  static constexpr int32_t kIndent = 0x4;
  // Item state bits.
  static constexpr uint32_t kSelected = 0x1;
  static constexpr uint32_t kHover = 0x2;
  static constexpr int32_t kPageRows = 10;

  struct Item {
    WindowPtr<GKLabel> label;
    uint32_t state = 0;
  };

  GKTextListbox(int32_t style = 0, CmdTarget* owner = nullptr, GKWnd* parent = nullptr);
  GKTextListbox(const GKTextListbox&) = delete;
  GKTextListbox& operator=(const GKTextListbox&) = delete;
  ~GKTextListbox() override;

  // The index of the new last row.
  int32_t AddItem(const char* text);
  // Rows outside the list are ignored; the remaining row count.
  int32_t RemoveItem(int32_t index);
  void RemoveAllItems();
  // The first selected row, -1 for none.
  int32_t GetSelected() const;
  // That row selected, all others not, and scrolled to (-1 clears all).
  void Select(int32_t row);
  // Multiple selection: one row's selection (-1 clears all).
  void SetItemSelected(int32_t row, bool on);
  WindowPtr<GKLabel> MakeItem(const char* text);
  void SetItemText(Item& item, const char* text);
  void SetItemHighlight(Item& item, uint32_t state);
  // Marks one row as under the pointer (-1 clears all); draws nothing.
  void SetHoverItem(int32_t row);
  // Selects (single) or flips (multiple) the row and tells the owner.
  void Notify(int32_t row, int32_t code);

  int32_t ItemCount() const { return static_cast<int32_t>(m_items.size()); }
  const Item& ItemAt(int32_t row) const { return m_items[static_cast<size_t>(row)]; }
  Item& ItemAt(int32_t row) { return m_items[static_cast<size_t>(row)]; }
  GKListBox* Box() const { return m_box.get(); }
  bool Multiple() const { return (listStyle & kMultiple) != 0; }

  // ---- Window slots.
  void SetFlags(uint32_t word) override;
  void SetPosition(float newX, float newY) override;
  void SetSize(float newWidth, float newHeight) override;
  void SetProperty(int32_t property, const void* value) override;
  int32_t GetProperty(int32_t property, void* out) override;

  // ---- CmdTarget slots.
  void HandleCommand(CmdId sender, int32_t code, const CmdData* data) override;
  int HandleKey(int32_t key, int32_t pressed, int32_t mods) override;
  int HandleMouseMove(float px, float py, int32_t mods) override;
  int HandleMouseButton(int32_t code, float px, float py, int32_t mods) override;
  CmdTarget* SetFocus() override;
  void OnKillFocus() override;

  int32_t listStyle = 0;
  bool passEndKeys = true;
  float textColor[4] = {1, 1, 1, 1};
  float selectionColor[4] = {0.1f, 0.4f, 0.8f, 1};
  float selectionColorUnfocused[4] = {0.3f, 0.3f, 0.3f, 1};

 private:
  float RowWidth() const;
  float RowHeight() const { return m_box->fontSize; }
  void FitLabel(GKLabel& label);
  void Highlight(Item& item);
  void HighlightAll();

  std::vector<Item> m_items;
  WindowPtr<GKListBox> m_box;
};
