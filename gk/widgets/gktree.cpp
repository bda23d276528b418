/*
 * Keeps the tree as one flat vector in display order, where a node's depth says whose child it is:
 * its parent is the nearest earlier node with a smaller depth. Each node owns a row window with an
 * icon and a label, and RebuildRows hands the windows of visible nodes to the list box. Changes
 * only set m_rowsDirty, and drawing or input rebuilds through EnsureRows before using row numbers;
 * deletion rebuilds at once. Keys and mouse work through SelectNode and SetNodeExpanded, which
 * report to the owner by Notify. The owner may destroy the tree in such a call, so code that goes
 * on afterwards checks for it.
 */
#include "gk/widgets/gktree.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "gk/colorconv.h"
#include "gk/widgets/textureref.h"

namespace {

constexpr const char* kLeafImageName = "images/treeleaf.png";
constexpr const char* kExpandedImageName = "images/treebranchexpanded.png";
constexpr const char* kCollapsedImageName = "images/treebranchcollapsed.png";
// Rows and labels are as wide as any tree gets; the list box clips them.
constexpr float kRowWidth = 1000000;

// The node's index itself is stored in the row's data pointer, with nothing allocated; NodeOfRow
// turns it back.
void* RowData(int32_t node) { return reinterpret_cast<void*>(static_cast<intptr_t>(node)); }

}  // namespace

// ---- Held textures.

HeldTexture& HeldTexture::operator=(HeldTexture&& other) noexcept {
  if (this != &other) {
    // The former texture is let go first, then the other's hold is taken over as it is; emptying
    // the other keeps one hold from being given up twice. Without the self check this line would
    // drop the very texture to be kept.
    Set(nullptr);
    m_texture = other.m_texture;
    other.m_texture = nullptr;
  }
  return *this;
}

void HeldTexture::Set(SuperTexture* texture) { HoldTexture(m_texture, texture); }

void HeldTexture::Load(const char* name, int32_t flags) {
  SuperTexture* texture = LoadCachedTexture(name, flags);
  // This object takes its hold before the loader's is released, so the texture is held throughout.
  Set(texture);
  ReleaseCachedTexture(texture);
}

// ---- Construction.

GKTree::GKTree(CmdTarget* owner, GKWnd* parent) : GKListBox(owner, parent) {
  // Replaces the kind that the list box constructor has set.
  kind = WNDKIND_TREE;
  atomic = 1;
  if (LinearLighting()) {
    CopyColorToLinear(focusedColour, focusedColour);
    CopyColorToLinear(unfocusedColour, unfocusedColour);
  }
  // The default images have to be there before the first InsertNode, since MakeNode hands them to
  // the new node.
  m_leafImage.Load(kLeafImageName, kImageLoadFlags);
  m_expandedImage.Load(kExpandedImageName, kImageLoadFlags);
  m_collapsedImage.Load(kCollapsedImageName, kImageLoadFlags);
  // The root, a branch with an empty title at index 0. It is selected without telling the owner,
  // and DeleteNodes never removes it.
  InsertNode(0, "", false);
  SelectNode(0, false);
  columnSpacing = 0;
  m_layoutDirty = 1;
}

GKTree::~GKTree() {
  if (CaptureTarget == this) ReleaseCapture();
  DisableUpdates();
  // The rows refer to row windows owned by the nodes, so they go before the nodes do.
  ClearRows();
  m_nodes.clear();
}

// Builds a node whose row window is not yet in the list. Texture, title text and indentation of
// the parts are left to RefreshNode, which kRefresh asks for. m_indent serves as row height, icon
// size, font size and indentation step alike.
GKTreeNode GKTree::MakeNode(const char* title, bool leaf, int32_t depth) {
  GKTreeNode node;
  node.depth = depth;
  node.title = title ? title : "";
  if (leaf) {
    node.nodeFlags = GKTreeNode::kLeaf;
    node.image.Set(m_leafImage.Get());
  } else {
    node.nodeFlags = newBranchesExpanded ? GKTreeNode::kExpanded : 0;
    node.image.Set(m_collapsedImage.Get());
    node.expandedImage.Set(m_expandedImage.Get());
  }
  node.nodeFlags |= GKTreeNode::kRefresh;
  node.rowWindow = MakeWindow<GKWnd>(nullptr, nullptr, WNDKIND_WINDOW, WNDFLAG_SHOWN);
  node.rowWindow->SetSize(kRowWidth, m_indent);
  node.icon = MakeWindow<GKIcon>(nullptr, nullptr, node.rowWindow.get());
  node.icon->SetSize(m_indent, m_indent);
  const int32_t blend = kBlendModeAlpha;
  node.icon->SetProperty(WNDPROP_BLENDMODE, &blend);
  node.label = MakeWindow<GKLabel>(node.title.c_str(), nullptr, node.rowWindow.get());
  node.label->alignment = CTextDraw::kAlignLeft;
  node.label->SetProperty(WNDPROP_FONTSIZE, &m_indent);
  // A title stays on one line, as each row is just m_indent high.
  node.label->Text()->textFlags &= ~CTextDraw::kWordWrap;
  node.label->Text()->MarkForRebuild();
  node.label->SetSize(kRowWidth, m_indent);
  return node;
}

// ---- Nodes.

int32_t GKTree::Resolve(int32_t index) const {
  if (index < 0) index = m_current;
  if (index < 0 || index >= NodeCount()) return -1;
  return index;
}

int32_t GKTree::NodeOfRow(int32_t row) const {
  if (row < 0 || row >= m_rowCount) return -1;
  const auto node = static_cast<int32_t>(reinterpret_cast<intptr_t>(m_rows[static_cast<size_t>(row)].data));
  return node >= 0 && node < NodeCount() ? node : -1;
}

// Inserts right after the given node: behind a leaf as its sibling, behind a branch as its first
// child. After a branch at index 3 with depth 1 the new node gets index 4 and depth 2. An index
// past the end means the last node.
int32_t GKTree::InsertNode(int32_t index, const char* title, bool leaf) {
  int32_t at = 0, depth = 0;
  if (!m_nodes.empty()) {
    if (index < 0) index = m_current;
    if (index < 0 || index >= NodeCount()) index = NodeCount() - 1;
    const GKTreeNode& after = Node(index);
    depth = after.IsLeaf() ? after.depth : after.depth + 1;
    at = index + 1;
  }
  m_nodes.insert(m_nodes.begin() + at, MakeNode(title, leaf, depth));
  // The current node keeps being the same node.
  if (m_current >= at) ++m_current;
  // Later nodes have moved up by one, so the indices stored in the rows are out of date until the
  // rebuild.
  m_rowsDirty = 1;
  return at;
}

void GKTree::PaintNode(int32_t index, const float colour[4]) {
  if (index < 0 || index >= NodeCount()) return;
  if (GKLabel* label = Node(index).label.get()) label->SetBackground(colour);
}

void GKTree::PaintCurrent() { PaintNode(m_current, FocusTarget == this ? focusedColour : unfocusedColour); }

bool GKTree::Notify(int32_t code, int32_t word) {
  // The weak pointer outlives the tree, so it can tell after the call whether the owner has
  // destroyed it. On false the caller must return without touching a member.
  const std::weak_ptr<int> life = m_life;
  CmdData data;
  data.words[0] = word;
  SendToOwner(code, data);
  return !life.expired();
}

// A negative index clears the selection and one past the end changes nothing. Returns false only
// when the owner destroyed the tree during a notice.
bool GKTree::SelectNode(int32_t index, bool notify) {
  if (index >= NodeCount()) return true;
  if (index < 0) index = -1;
  const int32_t former = m_current;
  if (former >= 0) {
    PaintNode(former, unselectedColour);
    // During this notice m_current is still the former node.
    if (notify && !Notify(WNDCMD_NODEDESELECT, former)) return false;
  }
  m_current = index;
  if (index >= 0) {
    PaintCurrent();
    // Row numbers hold only while the rows are up to date, and a node inside a collapsed branch
    // has row -1.
    if (!m_rowsDirty && Node(index).row >= 0) ScrollToCell(Node(index).row, 0);
  }
  return !notify || Notify(WNDCMD_NODESELECT, index);
}

void GKTree::SetNodeExpanded(int32_t index, int32_t expanded) {
  const int32_t i = Resolve(index);
  if (i < 0) return;
  GKTreeNode& node = Node(i);
  if (node.IsLeaf()) return;
  // A negative value flips the state, zero collapses and any other value expands.
  const bool want = expanded < 0 ? !node.IsExpanded() : expanded != 0;
  if (want == node.IsExpanded()) return;
  if (want)
    node.nodeFlags |= GKTreeNode::kExpanded;
  else
    node.nodeFlags &= ~GKTreeNode::kExpanded;
  node.icon->SetTexture(want ? node.expandedImage.Get() : node.image.Get());
  // Set before the notice, which comes last because the tree may be gone after it.
  m_rowsDirty = 1;
  Notify(want ? WNDCMD_NODEEXPAND : WNDCMD_NODECOLLAPSE, index);
}

int32_t GKTree::GetParentNode(int32_t index) const {
  const int32_t i = Resolve(index);
  if (i <= 0) return -1;
  const int32_t depth = Node(i).depth;
  // Walks back to the nearest shallower node: with depths 0, 1, 2, 2 the parent of node 3 is node
  // 1. The root has none and gives -1.
  for (int32_t p = i - 1; p >= 0; --p)
    if (Node(p).depth < depth) return p;
  return -1;
}

void GKTree::SetNodeTitle(int32_t index, const char* title) {
  const int32_t i = Resolve(index);
  if (i < 0) return;
  Node(i).title = title ? title : "";
  // The label takes the new text in RefreshNode, when the node next gets a row.
  Node(i).nodeFlags |= GKTreeNode::kRefresh;
  m_rowsDirty = 1;
}

const char* GKTree::GetNodeTitle(int32_t index) const {
  const int32_t i = Resolve(index);
  // Points into the node's own string, so it does not outlast a change of title or the insertion
  // or deletion of nodes.
  return i < 0 ? nullptr : Node(i).title.c_str();
}

void GKTree::SetNodeImage(int32_t index, const char* name) {
  const int32_t i = Resolve(index);
  if (i < 0) return;
  Node(i).image.Load(name, kImageLoadFlags);
  Node(i).nodeFlags |= GKTreeNode::kRefresh;
  m_rowsDirty = 1;
}

void GKTree::SetNodeExpandedImage(int32_t index, const char* name) {
  const int32_t i = Resolve(index);
  if (i < 0) return;
  Node(i).expandedImage.Load(name, kImageLoadFlags);
  Node(i).nodeFlags |= GKTreeNode::kRefresh;
  m_rowsDirty = 1;
}

// The index just past the node and everything below it: with depths 0, 1, 2, 2, 1 the subtree of
// node 1 ends at 4. For a leaf it is the next index. The index must be valid.
int32_t GKTree::SubtreeEnd(int32_t index) const {
  const int32_t depth = Node(index).depth;
  int32_t end = index + 1;
  while (end < NodeCount() && Node(end).depth > depth) ++end;
  return end;
}

// Erases a single entry, not its children, and keeps m_current meaningful. The rows must already
// be cleared, since the node's window goes with it.
void GKTree::DeleteOne(int32_t index) {
  const int32_t depth = Node(index).depth;
  // Read before the erase, after which this index belongs to the next node.
  const bool branch = !Node(index).IsLeaf();
  m_nodes.erase(m_nodes.begin() + index);
  if (m_current > index) {
    // The current node lies further on and has moved down by one.
    --m_current;
  } else if (m_current == index) {
    if (index < NodeCount() && Node(index).depth == depth) {
      // The next node, now at this index, takes its place.
    } else if (branch) {
      // Goes back to the previous sibling or, failing that, the parent. With depths 0, 1, 2, 1 and
      // node 1 current, its child of depth 2 now stands at index 1, so the root becomes current.
      int32_t p = index - 1;
      while (p > 0 && Node(p).depth > depth) --p;
      m_current = p;
    } else {
      // A leaf that is last among its siblings gives way to the node just before it.
      m_current = index - 1;
    }
  }
  if (m_current >= NodeCount()) m_current = NodeCount() - 1;
}

// Mode 0 deletes what lies below a branch, 1 the node with its subtree, 2 all marked nodes with
// their subtrees, and 3 everything but the root. Returns 0 when the mode, the node or a leaf in
// mode 0 rules it out, else 1. The current node may change without a notice to the owner.
int32_t GKTree::DeleteNodes(int32_t index, int32_t mode) {
  int32_t from = 0, to = 0;
  switch (mode) {
    case 0:
    case 1: {
      const int32_t i = Resolve(index);
      if (i < 0) return 0;
      if (mode == 0 && Node(i).IsLeaf()) return 0;
      // The root itself is never deleted: mode 1 on it deletes nothing.
      from = mode == 0 ? i + 1 : i;
      to = i == 0 && mode == 1 ? i : SubtreeEnd(i);
      break;
    }
    case 2:
    case 3:
      break;
    default:
      return 0;
  }
  // The rows name the row windows about to go.
  ClearRows();
  if (mode == 2) {
    for (int32_t i = 1; i < NodeCount();) {
      if (!Node(i).IsMarked()) {
        ++i;
        continue;
      }
      // The count is taken once at the start; i stays put because each erase brings the next node
      // of the subtree to it.
      for (int32_t n = SubtreeEnd(i) - i; n > 0; --n) DeleteOne(i);
      i = 1;
    }
  } else {
    if (mode == 3) from = 1, to = NodeCount();
    // Deletes at the same index every time, as the nodes behind move down to it.
    for (int32_t n = to - from; n > 0; --n) DeleteOne(from);
  }
  PaintCurrent();
  RebuildRows();
  return 1;
}

void GKTree::SetFontSize(float height) {
  m_indent = height;
  for (GKTreeNode& node : m_nodes) {
    node.label->SetProperty(WNDPROP_FONTSIZE, &height);
    node.label->SetSize(kRowWidth, height);
    node.icon->SetSize(height, height);
    node.rowWindow->SetSize(kRowWidth, height);
    // The indentation is a multiple of m_indent, so the parts have to be placed again as well.
    node.nodeFlags |= GKTreeNode::kRefresh;
  }
  m_rowsDirty = 1;
}

void GKTree::SetDefaultImage(DefaultImage which, const char* name) {
  // Affects only nodes made later; existing ones hold their own textures.
  HeldTexture& held = which == kLeafImage ? m_leafImage : which == kCollapsedImage ? m_collapsedImage : m_expandedImage;
  held.Load(name, kImageLoadFlags);
}

int32_t GKTree::HitNodePart(int32_t index, float px, float py) {
  const int32_t i = Resolve(index);
  if (i < 0) return kPartNone;
  GKTreeNode& node = Node(i);
  const bool leaf = node.IsLeaf();
  // The icon is tested before the label, so it wins where the two overlap.
  if (node.icon->HitTest(px, py)) return leaf ? kPartLeafIcon : kPartBranchIcon;
  if (node.label->HitTest(px, py)) return leaf ? kPartLeafLabel : kPartBranchLabel;
  return kPartNone;
}

// ---- Rows.

void GKTree::RefreshNode(GKTreeNode& node) {
  node.nodeFlags &= ~GKTreeNode::kRefresh;
  GKIcon* icon = node.icon.get();
  icon->SetTexture(node.IsExpanded() ? node.expandedImage.Get() : node.image.Get());
  icon->Show(node.image || node.expandedImage);
  // The property takes the address of a string pointer, hence the local variable.
  const char* title = node.title.c_str();
  node.label->SetProperty(WNDPROP_LABEL, &title);
  const GKWnd* row = node.rowWindow.get();
  // With m_indent at 16, a node of depth 2 has its icon 32 right of the row's edge and its label
  // at 48, or at 32 if it has no image.
  const float indentX = row->x + static_cast<float>(node.depth) * m_indent;
  icon->SetPosition(indentX, row->y);
  node.label->SetPosition(indentX + (node.image ? m_indent : 0), row->y);
}

void GKTree::RebuildRows() {
  // Kept and set again after the new layout, so that opening or closing a branch does not make the
  // view jump.
  const float scroll = m_vScroll;
  ClearRows();
  int32_t hiddenBelow = INT32_MAX;  // nodes deeper than this lie in a collapsed branch
  for (int32_t i = 0; i < NodeCount(); ++i) {
    GKTreeNode& node = Node(i);
    // With depths 0, 1, 2, 3, 1 and node 1 collapsed, nodes 2 and 3 are deeper than 1 and get no
    // row; node 4 is not, so it is shown and sets the limit anew.
    if (node.depth > hiddenBelow) {
      node.row = -1;
      if (node.rowWindow->parent) node.rowWindow->parent->RemoveChild(node.rowWindow.get());
      continue;
    }
    // Only a collapsed branch sets a limit; any other visible node lifts it.
    hiddenBelow = !node.IsLeaf() && !node.IsExpanded() ? node.depth : INT32_MAX;
    if (node.nodeFlags & GKTreeNode::kRefresh) RefreshNode(node);
    node.row = InsertRow(node.rowWindow.get(), m_rowCount);
    // Ties the row back to its node for NodeOfRow.
    m_rows[static_cast<size_t>(node.row)].data = RowData(i);
  }
  m_rowsDirty = 0;
  LayoutRows();
  SetVScroll(scroll);
}

// Has to run before anything reads a node's row, m_rowCount or RowAt after a change.
void GKTree::EnsureRows() {
  if (m_rowsDirty) RebuildRows();
}

// ---- Slots.

void GKTree::Draw(GKGL* gl) {
  if (!IsShownWithParents(this)) return;
  EnsureRows();
  GKListBox::Draw(gl);
}

void GKTree::OnMouseLeave() { GKWnd::OnMouseLeave(); }

void GKTree::Update(float dt) {
  // On the update list only while a long press runs.
  if (!m_enableupdates) return;
  m_longPressTimer -= dt;
  if (m_longPressTimer > 0 || (m_pressBits & kDragStarted)) return;
  // kDragStarted stops the press from starting a second drag, and kLongPressFired makes
  // HandleMouseButton swallow the release that follows.
  m_pressBits |= kDragStarted | kLongPressFired;
  StartDrag();
}

void GKTree::StartDrag() {
  // The press is over for the tree before the owner hears of the drag, which it may answer by
  // destroying the tree.
  if (CaptureTarget == this) ReleaseCapture();
  DisableUpdates();
  EnsureRows();
  // Looks under the point of the press, not where the pointer has got to, so the node that was
  // grabbed is the one dragged.
  const int32_t node = NodeOfRow(RowAt(m_pressPoint[0], m_pressPoint[1]));
  if (node < 0) return;
  // The owner learns of the selection before the drag; on false the tree is gone.
  if (node != m_current && !SelectNode(node, true)) return;
  Notify(WNDCMD_ROWDRAG, node);
}

CmdTarget* GKTree::SetFocus() {
  // Painted before the base call, since that tells the owner, which may destroy the tree.
  PaintNode(m_current, focusedColour);
  return GKListBox::SetFocus();
}

void GKTree::OnKillFocus() {
  // Stops the timer of a long press still running.
  DisableUpdates();
  PaintNode(m_current, unfocusedColour);
}

int GKTree::PassKey(int32_t key, int32_t pressed, int32_t mods) {
  // With passNavigation off the key is reported as not handled.
  return passNavigation ? GKListBox::HandleKey(key, pressed, mods) : 0;
}

int GKTree::HandleKey(int32_t key, int32_t pressed, int32_t mods) {
  if (!pressed) return GKListBox::HandleKey(key, pressed, mods);
  switch (key) {
    case KEY_BACKSPACE: {
      if (m_current < 0) return 1;
      const int32_t depth = Node(m_current).depth;
      // For the root the search finds nothing and the root is selected again.
      int32_t parent = 0;
      for (int32_t p = m_current - 1; p >= 0; --p)
        if (Node(p).depth == depth - 1) {
          parent = p;
          break;
        }
      SelectNode(parent, true);
      return 1;
    }
    case KEY_ENTER:
    case KEY_RIGHT:
    case KEY_PAD_RIGHT:
    case KEY_PAD_A:
    case KEY_PAD_ENTER: {
      if (m_current >= 0) {
        const GKTreeNode& node = Node(m_current);
        // The first press opens a collapsed branch, the next one steps to its first child. A leaf
        // or an empty open branch has no deeper node after it, so the key is passed on.
        if (!node.IsLeaf() && !node.IsExpanded()) {
          SetNodeExpanded(m_current, 1);
          return 1;
        }
        const int32_t next = m_current + 1;
        if (next < NodeCount() && Node(next).depth == node.depth + 1) {
          SelectNode(next, true);
          return 1;
        }
      }
      return PassKey(key, pressed, mods);
    }
    case KEY_LEFT:
    case KEY_PAD_LEFT:
    case KEY_PAD_B: {
      if (m_current >= 0) {
        const GKTreeNode& node = Node(m_current);
        // The counterpart of Right: an open branch closes first, then the selection climbs to the
        // parent. On a closed root there is no parent and the key is passed on.
        if (!node.IsLeaf() && node.IsExpanded()) {
          SetNodeExpanded(m_current, 0);
          return 1;
        }
        const int32_t parent = GetParentNode(m_current);
        if (parent >= 0) {
          SelectNode(parent, true);
          return 1;
        }
      }
      return PassKey(key, pressed, mods);
    }
    case KEY_UP:
    case KEY_PAD_UP: {
      if (m_current <= 0) return PassKey(key, pressed, mods);
      // Neighbours are found by row, so nodes in collapsed branches are skipped, which needs
      // current row numbers.
      EnsureRows();
      const int32_t row = Node(m_current).row;
      const int32_t above = row > 0 ? NodeOfRow(row - 1) : -1;
      // A current node hidden in a collapsed branch has row -1, and Up then goes to the root.
      SelectNode(above >= 0 ? above : 0, true);
      return 1;
    }
    case KEY_DOWN:
    case KEY_PAD_DOWN: {
      if (m_current < 0) return PassKey(key, pressed, mods);
      EnsureRows();
      const int32_t row = Node(m_current).row + 1;
      const int32_t below = NodeOfRow(row);
      // Past the last row below is -1. For a hidden current node row comes to 0, whose node is the
      // root, so the key is passed on there too.
      if (row >= m_rowCount || below <= 0) return PassKey(key, pressed, mods);
      SelectNode(below, true);
      return 1;
    }
    case KEY_HOME:
      SelectNode(0, true);
      return 1;
    case KEY_END:
      SelectNode(NodeCount() - 1, true);
      return 1;
    case kKeyF4:
      if (m_current >= 0) Notify(WNDCMD_NODEACTIVATE, m_current);
      return 1;
    default:
      return GKListBox::HandleKey(key, pressed, mods);
  }
}

int GKTree::HandleMouseButton(int32_t code, float px, float py, int32_t mods) {
  if (code & MOUSE_LEFT) {
    // Any left button event ends the capture and with it a long press still being timed.
    if (CaptureTarget == this) {
      ReleaseCapture();
      DisableUpdates();
    }
    // The release that ends a long press is part of it.
    if (m_pressBits & kLongPressFired) {
      m_pressBits &= ~kLongPressFired;
      return 1;
    }
  }
  const std::weak_ptr<int> life = m_life;
  SetFocus();  // tells the owner, which may destroy the tree
  if (life.expired()) return 1;
  // The wheel scrolls without touching the selection.
  if (code & (MOUSE_WHEELUP | MOUSE_WHEELDOWN)) return GKListBox::HandleMouseButton(code, px, py, mods);
  EnsureRows();
  const int32_t row = RowAt(px, py);
  // A click below or beside the rows clears the selection; the list box still gets the event
  // afterwards.
  if (row == -1 && !SelectNode(-1, true)) return 1;
  const int32_t n = NodeOfRow(row);
  if (n < 0) return GKListBox::HandleMouseButton(code, px, py, mods);

  const bool pressed = (code & MOUSE_PRESSED) != 0;
  // The second press of a double click takes no capture, so it cannot start a drag.
  if ((code & MOUSE_LEFT) && pressed && (code & kDoubleClick)) {
    switch (HitNodePart(n, px, py)) {
      case kPartBranchIcon:
        // On a branch the icon opens and closes it, while its label activates it like a leaf.
        SetNodeExpanded(n, -1);
        break;
      case kPartBranchLabel:
      case kPartLeafIcon:
      case kPartLeafLabel:
        Notify(WNDCMD_NODEACTIVATE, n);
        break;
      default:
        break;
    }
  } else if ((code & MOUSE_LEFT) && pressed) {
    // Clears the bits of the former press, so that a new drag can start; the point is kept for
    // measuring the movement and for StartDrag.
    m_pressBits = 0;
    m_pressPoint[0] = px;
    m_pressPoint[1] = py;
    SetCapture();
    if (flags & WNDFLAG_LONGPRESS) {
      m_longPressTimer = kLongPressTime;
      EnableUpdates();
    }
    // Comes last, as the owner may destroy the tree in the notice.
    if (n != m_current) SelectNode(n, true);
  } else if ((code & MOUSE_RIGHT) && !pressed) {
    Notify(WNDCMD_NODERIGHTCLICK, n);
  }
  return 1;
}

int GKTree::HandleMouseMove(float px, float py, int32_t mods) {
  if (CaptureTarget == this && !(m_pressBits & kDragStarted)) {
    // Either axis alone is enough. Up to that distance the movement counts as part of the click,
    // and a long press goes on being timed.
    if (std::fabs(px - m_pressPoint[0]) > kDragDistance || std::fabs(py - m_pressPoint[1]) > kDragDistance) {
      m_pressBits |= kDragStarted;
      StartDrag();
      return 1;
    }
    return 0;
  }
  return GKListBox::HandleMouseMove(px, py, mods);
}
