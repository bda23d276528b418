#pragma once
// The engine's tree: a list box whose rows are the nodes of a hierarchy kept
// as one flat array in display order (a node's descendants follow it, one
// level deeper or more). Each node shows as one row: an icon indented by its
// depth and a title label. Branches expand and collapse; one node is the
// current one; keys, clicks, drags and long presses become commands for the
// owner. The rows follow the nodes lazily: node changes only mark them, and
// they are rebuilt before the next draw (or before input needs them).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gk/widgets/gkicon.h"
#include "gk/widgets/gklabel.h"
#include "gk/widgets/gklistbox.h"
#include "gk/widgets/windowdisposal.h"

struct SuperTexture;

// One reference on a texture of the render core's cache, given back when
// the holder goes or takes another.
class HeldTexture {
 public:
  HeldTexture() = default;
  HeldTexture(HeldTexture&& other) noexcept : m_texture(other.m_texture) { other.m_texture = nullptr; }
  HeldTexture& operator=(HeldTexture&& other) noexcept;
  HeldTexture(const HeldTexture&) = delete;
  HeldTexture& operator=(const HeldTexture&) = delete;
  ~HeldTexture() { Set(nullptr); }

  // Takes a reference on the new texture and gives back the former one.
  void Set(SuperTexture* texture);
  // Loads the named texture (none for a null or empty name).
  void Load(const char* name, int32_t flags);
  SuperTexture* Get() const { return m_texture; }
  explicit operator bool() const { return m_texture != nullptr; }

 private:
  SuperTexture* m_texture = nullptr;
};

struct GKTreeNode {
  static constexpr uint32_t kLeaf = 0x1;
  static constexpr uint32_t kMarked = 0x2;
  static constexpr uint32_t kExpanded = 0x4;
  static constexpr uint32_t kRefresh = 0x8;

  bool IsLeaf() const { return (nodeFlags & kLeaf) != 0; }
  bool IsExpanded() const { return (nodeFlags & kExpanded) != 0; }
  bool IsMarked() const { return (nodeFlags & kMarked) != 0; }

  int32_t depth = 0;
  uint32_t nodeFlags = 0;
  int32_t row = -1;  // its list row, -1 while hidden
  HeldTexture image;          // a leaf's image, or a branch's collapsed one
  HeldTexture expandedImage;  // a branch's expanded image
  // The row window is the row's cell and the parent of the icon and label.
  WindowPtr<GKWnd> rowWindow;
  WindowPtr<GKIcon> icon;
  WindowPtr<GKLabel> label;
  std::string title;
  // Kept for the toolkit's tree control, which reads and writes them; the
  // tree itself does not use them.
  float colour[4] = {1, 1, 1, 1};  // a negative red: no colour
  void* userData = nullptr;
  uint8_t depthChanged = 0;
};

class GKTree : public GKListBox {
 public:
  static constexpr float kDefaultIndent = 16;
  // A press must run this long (seconds) to become a long press.
  static constexpr float kLongPressTime = 1.0f;
  static constexpr int32_t kImageLoadFlags = static_cast<int32_t>(0xe8000110u);
  static constexpr int32_t kKeyF4 = 0xF73;

  // Node parts (HitNodePart).
  enum NodePart : int32_t { kPartNone = 0, kPartBranchIcon = 1, kPartBranchLabel = 2, kPartLeafIcon = 3, kPartLeafLabel = 4 };

  GKTree(CmdTarget* owner = nullptr, GKWnd* parent = nullptr);
  ~GKTree() override;

  // Every operation takes a negative index as the current node; nothing is
  // done (or null, -1 or 0 answered) when there is none or the index is
  // past the last node.
  int32_t InsertNode(int32_t index, const char* title, bool leaf);
  // -1 (any negative) clears the current node. False when a notified
  // owner destroyed the tree: the caller must not touch it again.
  bool SelectNode(int32_t index, bool notify);
  // 1 expands, 0 collapses, negative toggles.
  void SetNodeExpanded(int32_t index, int32_t expanded);
  int32_t GetParentNode(int32_t index) const;
  void SetNodeTitle(int32_t index, const char* title);
  const char* GetNodeTitle(int32_t index) const;
  void SetNodeImage(int32_t index, const char* name);
  void SetNodeExpandedImage(int32_t index, const char* name);
  // 0 the node's descendants, 1 the node and its descendants, 2 every marked
  // node with its descendants, 3 every node but the root. The root is never
  // deleted. 1 after a deletion run, 0 when nothing was asked.
  int32_t DeleteNodes(int32_t index, int32_t mode);
  void SetFontSize(float height);
  // The image nodes made from now on start with: a leaf's, a collapsed
  // branch's or an expanded branch's. None for a null or empty name.
  enum DefaultImage : int32_t { kLeafImage = 0, kCollapsedImage = 1, kExpandedImage = 2 };
  void SetDefaultImage(DefaultImage which, const char* name);
  int32_t HitNodePart(int32_t index, float px, float py);

  int32_t NodeCount() const { return static_cast<int32_t>(m_nodes.size()); }
  GKTreeNode& Node(int32_t index) { return m_nodes[static_cast<size_t>(index)]; }
  const GKTreeNode& Node(int32_t index) const { return m_nodes[static_cast<size_t>(index)]; }
  int32_t Current() const { return m_current; }
  float Indent() const { return m_indent; }
  bool RowsDirty() const { return m_rowsDirty != 0; }
  // The node shown by a list row, -1 for none.
  int32_t NodeOfRow(int32_t row) const;
  // Re-lays the rows now when a node change marked them.
  void EnsureRows();
  // Clears the rows and appends the row of every visible node, keeping the
  // vertical scroll.
  void RebuildRows();
  // Asks for a rebuild before the next draw.
  void MarkRowsDirty() { m_rowsDirty = 1; }

  // ---- Slots.
  void Update(float dt) override;
  void Draw(GKGL* gl) override;
  void OnMouseLeave() override;
  int HandleKey(int32_t key, int32_t pressed, int32_t mods) override;
  int HandleMouseMove(float px, float py, int32_t mods) override;
  int HandleMouseButton(int32_t code, float px, float py, int32_t mods) override;
  CmdTarget* SetFocus() override;
  void OnKillFocus() override;

  float focusedColour[4] = {0, 0.67f, 0.7f, 1};
  float unfocusedColour[4] = {0.5f, 0.5f, 0.5f, 1};
  float unselectedColour[4] = {0, 0, 0, 0};
  uint8_t newBranchesExpanded = 1;
  // Up and Down at the ends, and the arrows that find nothing to do, go on
  // to the list box.
  uint8_t passNavigation = 1;

 private:
  static constexpr uint8_t kDragStarted = 0x1;
  static constexpr uint8_t kLongPressFired = 0x2;

  // The node an index names (negative: the current one), or -1.
  int32_t Resolve(int32_t index) const;
  GKTreeNode MakeNode(const char* title, bool leaf, int32_t depth);
  void RefreshNode(GKTreeNode& node);
  void PaintNode(int32_t index, const float colour[4]);
  void PaintCurrent();
  // One past the last descendant of the node.
  int32_t SubtreeEnd(int32_t index) const;
  // Deletes the node alone, moving the current node as a deletion does.
  void DeleteOne(int32_t index);
  // False when the owner destroyed the tree while it was told.
  bool Notify(int32_t code, int32_t word);
  // The node under the press point becomes current and is reported as
  // dragged.
  void StartDrag();
  int PassKey(int32_t key, int32_t pressed, int32_t mods);

  std::vector<GKTreeNode> m_nodes;
  float m_indent = kDefaultIndent;
  int32_t m_current = -1;
  uint8_t m_rowsDirty = 0;
  uint8_t m_pressBits = 0;
  float m_longPressTimer = 0;
  HeldTexture m_leafImage;
  HeldTexture m_expandedImage;
  HeldTexture m_collapsedImage;
  // Goes with the tree: an owner's callback may destroy the tree while it
  // notifies, and a weak reference taken before tells the tree's own code
  // afterwards not to touch it.
  std::shared_ptr<int> m_life = std::make_shared<int>(0);
};
