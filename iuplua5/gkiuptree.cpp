/*
 * Wraps a tree in a window of its own: flags, size, properties and focus are handed down to the
 * tree, and the commands it sends back are raised as callbacks on the linked element. Without a
 * link those commands are dropped.
 */
#include "iuplua5/gkiuptree.h"

#include "iup/konativefont.h"

GKiupTree::GKiupTree(ControlLink* link)
    : GKWnd(nullptr, nullptr, WNDKIND_TREE, WNDFLAG_SHOWN), m_link(link), m_tree(this, this) {
  m_tree.SetFontSize(koDefaultFontSize());
  // The tab stop belongs to the inner tree and not to the wrapper, so the pair is not two stops.
  flags = m_tree.flags & ~WNDFLAG_TABSTOP;
  m_tree.flags |= WNDFLAG_TABSTOP;
}

GKiupTree::~GKiupTree() = default;

void GKiupTree::SetFlags(uint32_t word) {
  flags = word;
  // The tree keeps its tab stop whatever flags the caller passes.
  m_tree.SetFlags(word | WNDFLAG_TABSTOP);
}

void GKiupTree::SetSize(float newWidth, float newHeight) {
  GKWnd::SetSize(newWidth, newHeight);
  m_tree.SetSize(newWidth, newHeight);
}

void GKiupTree::SetProperty(int32_t property, const void* value) { m_tree.SetProperty(property, value); }

int32_t GKiupTree::GetProperty(int32_t property, void* out) {
  // This one property is answered by the window itself; the others are read from the tree.
  if (property == WNDPROP_WANTPAN) return GKWnd::GetProperty(property, out);
  return m_tree.GetProperty(property, out);
}

CmdTarget* GKiupTree::SetFocus() { return m_tree.SetFocus(); }

void GKiupTree::HandleCommand(CmdId sender, int32_t code, const CmdData* data) {
  if (koControlPassOn(this, code, data)) return;
  if (sender != m_tree.id || !m_link) return;
  Ihandle* e = m_link->element;
  const int32_t node = data ? data->words[0] : -1;
  // Selection and rename callbacks report the tree's current node, the others the node carried by
  // the command, or -1 without data.
  const int32_t current = m_tree.Current();
  switch (code) {
    case WNDCMD_NODEDESELECT:
      koControlRaise(e, "SELECTION_CB", {Ivalue::Int(current), Ivalue::Int(0)});
      return;
    case WNDCMD_NODESELECT:
      koControlRaise(e, "SELECTION_CB", {Ivalue::Int(current), Ivalue::Int(1)});
      return;
    case WNDCMD_NODERIGHTCLICK:
      koControlRaise(e, "RIGHTCLICK_CB", {Ivalue::Int(node)});
      return;
    case WNDCMD_NODEACTIVATE:
      koControlRaise(e, "RENAMENODE_CB", {Ivalue::Int(current), Ivalue::String(m_tree.GetNodeTitle(current))});
      return;
    case WNDCMD_NODEEXPAND:
      koControlRaise(e, "BRANCHOPEN_CB", {Ivalue::Int(node)});
      return;
    case WNDCMD_NODECOLLAPSE:
      koControlRaise(e, "BRANCHCLOSE_CB", {Ivalue::Int(node)});
      return;
    case WNDCMD_ROWDRAG:
      koControlRaise(e, "BEGINDRAG_CB", {Ivalue::Int(node)});
      return;
    default:
      return;
  }
}
