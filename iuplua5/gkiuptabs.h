#pragma once
// The widget of the toolkit's "tabs" control: the strip of tab buttons along
// one side of the control's rectangle. A click on a tab switches the page.
// Game thread only.
#include <cstdint>
#include <vector>

#include "gk/widgets/gktabcontrol.h"
#include "gk/widgets/gkwnd.h"
#include "iuplua5/kocontrol.h"

class GKiupTabs;

// The tabs element's record. It keeps no pointer to the zbox or the pages:
// a script may detach or destroy them, so they are read from the live tree
// each time.
struct TabsData : KoControlRecord {
  static constexpr char kKind[] = "tabs";
  Ihandle* element = nullptr;
  int32_t tabCount = 0;
  int32_t current = 0;
  int32_t pageX = 0, pageY = 0;
  int32_t pageWidth = 0, pageHeight = 0;
  int32_t width = 0, height = 0;
  int32_t thickness = 0;
  // 1 top, 2 left, 3 bottom, 4 right.
  int32_t side = 1;
  GKiupTabs* widget = nullptr;
  // The tab colour FGCOLOR asked for before the strip existed.
  bool tabColourSet = false;
  float tabColour[4] = {0, 0, 0, 1};

  // The inner zbox: the element's first child when that is a zbox, else
  // null.
  Ihandle* Zbox() const;
  // The pages: the zbox's children in order.
  std::vector<Ihandle*> Pages() const;
  // The page at the index, null out of range.
  Ihandle* Page(int32_t index) const;
};

class GKiupTabs : public GKWnd {
 public:
  static constexpr float kStripHeight = 32;

  GKiupTabs(CmdTarget* owner, GKWnd* parent, TabsData* record);
  ~GKiupTabs() override;

  GKTabControl& Strip() { return m_strip; }
  // The element is going or has a new strip: no callback is raised from now
  // on.
  void Detach() { m_record = nullptr; }
  // Lays the strip along its side of the widget's rectangle.
  void LayoutStrip();
  // The widget and its strip take the side; the strip restyles and lines up
  // its buttons when its own side changes.
  void ApplySide(int32_t newSide);

  // ---- Window slots.
  void SetPosition(float newX, float newY) override;
  void SetSize(float newWidth, float newHeight) override;

  // ---- CmdTarget slots.
  void HandleCommand(CmdId sender, int32_t code, const CmdData* data) override;

  float stripHeight = kStripHeight;
  float tabColour[4] = {1, 1, 1, 1};
  int32_t thickness = 0;
  int32_t side = 1;

 private:
  GKTabControl m_strip;
  TabsData* m_record;
};

// Shows the record's current page and marks its tab. False when showing the
// page ran a script that destroyed the tabs (the record is gone then).
bool koTabsSelectCurrent(TabsData* record);
