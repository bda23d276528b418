#pragma once
// The widget of the toolkit's "tree" control: a window holding the engine's
// tree widget, the same size as it, which takes the keyboard focus in its
// place. Node commands of the inner tree become the element's callbacks.
// Game thread only.
#include "gk/widgets/gktree.h"
#include "gk/widgets/gkwnd.h"
#include "iuplua5/kocontrol.h"

class GKiupTree;

// The tree element's record: made with its widget, freed with the element
// (the widget lets go of it first).
struct ControlLink : KoControlRecord {
  static constexpr char kKind[] = "tree";
  Ihandle* element = nullptr;
  GKiupTree* widget = nullptr;
  // The numeric answers of the attribute reads, one text per name, valid
  // until the same name is read again.
  char value[16] = {};
  char depth[16] = {};
  char parent[16] = {};
  char color[48] = {};
};

class GKiupTree : public GKWnd {
 public:
  explicit GKiupTree(ControlLink* link);
  ~GKiupTree() override;

  GKTree& Tree() { return m_tree; }
  // The element is going: no callback is raised from now on.
  void Detach() { m_link = nullptr; }

  // ---- Window slots.
  // The inner tree keeps the tab stop whatever the word says.
  void SetFlags(uint32_t word) override;
  void SetSize(float newWidth, float newHeight) override;
  void SetProperty(int32_t property, const void* value) override;
  int32_t GetProperty(int32_t property, void* out) override;

  // ---- CmdTarget slots.
  void HandleCommand(CmdId sender, int32_t code, const CmdData* data) override;
  CmdTarget* SetFocus() override;

 private:
  ControlLink* m_link;
  GKTree m_tree;
};
