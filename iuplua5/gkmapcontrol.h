#pragma once
// The navigation map widget: the universe map (star systems and the jump
// links between them) or a sector map of one system (a 16 x 16 grid with the
// system's objects), built from a map script. The player pans and zooms with
// the mouse, moves a highlight with the keys or a gamepad and clicks items;
// a plotted route lights links or draws its own lines. Its commands go to
// its owner (the navmap widget). Every child is one of the map's own
// widgets, placed at its map position for the current pan and zoom. Game
// thread only.
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "gk/widgets/gdialog.h"
#include "gk/widgets/windowdisposal.h"
#include "iuplua5/mapscript.h"

class GKButton;
class GK2DLine;

class GKMapControl : public GDialog {
 public:
  // Commands to the owner (data word 0: the item key; a click's word 1: the
  // key code that clicked, 0 for the mouse).
  static constexpr int32_t kCmdClick = 1000;
  static constexpr int32_t kCmdDoubleClick = 1001;
  static constexpr int32_t kCmdHover = 65519;
  static constexpr int32_t kCmdEnterItem = 65518;
  static constexpr int32_t kCmdLeaveItem = 65517;
  enum DragMode : int32_t { kIdle = 0, kPan = 1, kZoomDrag = 2, kLocked = 10 };
  static constexpr float kMinZoom = 0.5f;
  static constexpr float kMaxZoom = 4.0f;
  // Label font heights are fractions of this many map units.
  static constexpr float kLabelFontUnits = 240.0f;
  static constexpr const char* kRouteTexture = "textures/x_gradient_01.jpg";

  GKMapControl(CmdTarget* owner, GKWnd* parent);
  ~GKMapControl() override;

  // Replaces the content with the map script's: 1, or -1 (content cleared,
  // "Unable to load map(<kind>,<file>)!" logged) when the script cannot be
  // run or does not answer a table whose first element is a table.
  // The script runs in the given state, the one Lua state when null.
  int LoadMap(int32_t kind, const char* file, int32_t system, lua_State* state = nullptr);
  // Replaces the content with a map already read (what LoadMap does after
  // running the script).
  void ShowScript(int32_t kind, int32_t system, const MapScript& script);
  // Every widget and record goes; answers whether the keyboard focus was
  // inside the map. The clicked key is kept.
  bool Clear();
  void SetRoute(const int64_t* keys, size_t count);
  void ClearRoute();
  void SetCurrent(int64_t key);
  void SetClicked(int64_t key);
  // The item's colour (r, g, b of rgb) with alpha 0.6, its highlight with
  // 0.25, on its button.
  void SetItemColor(int64_t key, const float rgb[3]);
  const MapItem* FindItem(int64_t key) const;
  GKButton* ItemButton(int64_t key) const;
  size_t ItemCount() const { return m_items.size(); }
  const std::vector<int32_t>& Links() const { return m_links; }
  // The link lines in link order, and the route's own widgets.
  const std::vector<GK2DLine*>& LinkLines() const { return m_linkLines; }
  size_t RouteElementCount() const { return m_route.size(); }
  const float* Box() const { return m_box; }
  // The item's key: its index on the universe map, system x 256 + id on a
  // sector map.
  int64_t KeyOf(size_t index) const;
  // Clamps the zoom and the pan and places every widget.
  void Relayout();

  // ---- Window slots.
  void SetPosition(float newX, float newY) override;
  void SetSize(float newWidth, float newHeight) override;
  int HandleKey(int32_t key, int32_t pressed, int32_t mods) override;
  int HandleMouseMove(float px, float py, int32_t mods) override;
  int HandleMouseButton(int32_t code, float px, float py, int32_t mods) override;
  void OnMouseLeave() override;

  // ---- CmdTarget slots.
  void HandleCommand(CmdId sender, int32_t code, const CmdData* data) override;
  CmdTarget* SetFocus() override;

  float zoom = 1.0f;
  float pan[2] = {0, 0};
  float fitCentre[2] = {0, 0};
  int32_t dragMode = kIdle;
  int32_t mapKind = kMapUniverse;
  int32_t system = 0;
  int64_t currentId = -1;
  int64_t clickedId = -1;
  int64_t selected = 0;
  int64_t hoveredKey = -1;

 private:
  // The map's widgets may be dropped while one of them is still handling
  // input (a click whose callback loads another map): they are disposed.
  struct Element {
    WindowPtr<GKWnd> window;
    float pos[2];
    float size[2];
    // The font height in map units of a text, 0 for none.
    float fontHeight;
  };

  GKWnd* Add(std::vector<Element>& list, GKWnd* window, float x, float y, float w, float h,
             float fontHeight = 0);
  void Place(Element& element);
  void Build(const MapScript& script);
  void BuildItem(size_t index, float fontHeight);
  void BuildGrid();
  void Fit();
  // The selection moved by a key; false when the key does not move it.
  bool MoveSelection(int32_t key);
  // Focus to the item's button and hover to the owner; false without item.
  bool SelectKey(int64_t key);
  void Refresh();
  void SendKey(int32_t code, int64_t key, int32_t word1 = 0) const;
  GK2DLine* RouteLine(const Float3& from, const Float3& to, float width, float* offset);

  std::vector<MapItem> m_items;
  std::vector<GKButton*> m_buttons;
  std::map<int64_t, size_t> m_itemMap;
  std::map<CmdId, int64_t> m_buttonKeys;
  std::vector<int32_t> m_links;
  std::vector<Element> m_elements;
  std::vector<Element> m_route;
  std::vector<GK2DLine*> m_linkLines;
  float m_box[4] = {0, 0, 0, 0};
  float m_last[2] = {0, 0};
  bool m_fitPending = false;
};
