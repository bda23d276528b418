/*
 * Offers a pressed key to the list element's K_ANY before the engine list box gets it, and deletes
 * a row when the widget in one of its cells goes.
 */
#include "iup/gkiuplist.h"

#include "iup/elementref.h"
#include "iup/iup.h"
#include "iup/komap.h"
#include "iup/komaps.h"

int GKiupList::HandleKey(int32_t key, int32_t pressed, int32_t mods) {
  const void* widgetKey = koWidgetKey(this);
  // A key the list box's scroll bar passed back up was offered already.
  Ihandle* element = pressed && !PassingKey() ? koFindElement(widgetKey) : nullptr;
  if (Icallback anyKey = element ? koGetCallback(element, "K_ANY") : nullptr) {
    const Ivalue args[] = {Ivalue::Int(key)};
    const ElementRef shown(element);
    const int result = anyKey(element, std::span<const Ivalue>(args));
    if (result == IUP_IGNORE) return 0;
    if (result != IUP_CONTINUE) return result;
    // The callback may have destroyed the list, so the key ends here without touching it.
    if (!shown || koFindElement(widgetKey) != element) return 1;
  }
  return GKListBox::HandleKey(key, pressed, mods);
}

void GKiupList::LoseCell(GKWnd* window) {
  // Going from the last row up, a deletion does not shift the rows still to be visited.
  for (int32_t row = RowCount() - 1; row >= 0; --row)
    for (int32_t column = 0; column < ColumnCount(); ++column)
      if (Cell(row, column) == window) {
        DeleteRow(row);
        break;
      }
}
