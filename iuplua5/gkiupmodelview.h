#pragma once
// The widget of the toolkit's "modelview" control: the single-object view,
// turning slowly about its tilted axis from the start, linked back to its
// element. Game thread only.
#include "gk/widgets/gksingleobjectview.h"
#include "iuplua5/kocontrol.h"

class GKiupModelView;

// The model view element's record: made with its widget, freed with the
// element (the widget lets go of it first).
struct ModelViewLink : KoControlRecord {
  static constexpr char kKind[] = "modelview";
  static constexpr char kRecordName[] = "DATA";
  Ihandle* element = nullptr;
  GKiupModelView* widget = nullptr;
};

class GKiupModelView : public GKSingleObjectView {
 public:
  explicit GKiupModelView(ModelViewLink* link) : m_link(link) { mode = kModeTurn; }
  ModelViewLink* Link() const { return m_link; }
  // The element is going.
  void Detach() { m_link = nullptr; }

 private:
  ModelViewLink* m_link;
};
