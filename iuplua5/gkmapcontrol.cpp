/*
 * Builds a pannable, zoomable star map out of child widgets and turns their input into commands
 * for the owner. LoadMap runs a Lua script, and Build makes icons, lines, labels and buttons from
 * the result, recorded with their map coordinates in m_elements; route widgets go to m_route.
 * Panning, zooming and resizing end in Relayout, which clamps the view and has Place compute
 * screen positions. Items are known by key: m_itemMap leads from key to index, m_buttonKeys from
 * button id back to key. m_buttons and m_linkLines are plain pointers to windows owned by
 * m_elements, so they are emptied together.
 */
#include "iuplua5/gkmapcontrol.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "gk/gamelog.h"
#include "gk/widgets/gk2dline.h"
#include "gk/widgets/gkbutton.h"
#include "gk/widgets/gkicon.h"
#include "gk/widgets/gklabel.h"
#include "gk/widgets/windowdisposal.h"
#include "iuplua5/kocontrol.h"
#include "lua/base/luaload.h"
#include "lua/base/luapcall.h"

namespace {

// Map units covered by one repeat of a line's texture: a link 320 units long gets a repeat of 0.5.
constexpr float kLinkTextureLength = 640.0f;
constexpr float kLinkColour[4] = {0.02f, 0.6f, 0.9f, 1.0f};
constexpr float kRouteLinkColour[4] = {0, 1, 0.3f, 1};
constexpr float kRouteColour[4] = {0, 1, 0, 1};
constexpr float kGridColour[4] = {0.4f, 0.4f, 0.4f, 1};
constexpr float kWhite[4] = {1, 1, 1, 1};
// Used both for the grid's cells per side and as the key distance of an up or down move, so the
// two change together.
constexpr int32_t kCells = 16;
// Set on the map itself and on its item buttons for a sector map only; the long press it enables
// reaches the owner as kCmdDoubleClick.
constexpr uint32_t kSectorFlag = WNDFLAG_LONGPRESS;
constexpr int64_t kMaxKey = 0xFFFFFFFFll;
// Mouse bits of the map's own handling.
constexpr int32_t kPanButton = MOUSE_RIGHT;
constexpr int32_t kZoomButton = MOUSE_MIDDLE;
constexpr int32_t kDefaultButton = MOUSE_LEFT;

struct ReadRequest {
  int32_t kind;
  MapScript* out;
  bool read;
};

// Reads the script's result (argument 1) under a protected call: a field of
// the wrong type is reported, not raised into the caller.
int ReadProtected(lua_State* L) {
  // The request lives on LoadMap's stack, which is sound because the closure is called before
  // LoadMap returns. If the read raises an error, read keeps its initial false.
  auto* request = static_cast<ReadRequest*>(lua_touserdata(L, lua_upvalueindex(1)));
  request->read = ReadMapScript(L, 1, request->kind, request->out);
  return 0;
}

void SetButtonColours(GKButton* button, const float background[4], const float over[4]) {
  button->SetProperty(WNDPROP_BGCOLOR, background);
  button->SetProperty(WNDPROP_FIXEDBGCOLOR, over);
  button->mouseOverColouring = 1;
}

void SetButtonOver(GKButton* button, const float over[4]) {
  button->SetProperty(WNDPROP_FIXEDBGCOLOR, over);
  button->mouseOverColouring = 1;
}

float Length(float dx, float dy) { return std::sqrt(dx * dx + dy * dy); }

}  // namespace

GKMapControl::GKMapControl(CmdTarget* ownerTarget, GKWnd* parentWindow) : GDialog(ownerTarget, parentWindow) {
  Show(true);
}

GKMapControl::~GKMapControl() {
  Clear();
  ClearRoute();
  if (CaptureTarget == this) ReleaseCapture();
}

// Universe keys are plain item indices, which lets link and system numbers serve as keys too. A
// sector key is cut to 32 bits: system 3 with id 5 gives 3 * 256 + 5 = 773.
int64_t GKMapControl::KeyOf(size_t index) const {
  if (mapKind == kMapUniverse) return static_cast<int64_t>(index);
  return (static_cast<int64_t>(system) * 256 + m_items[index].id) & kMaxKey;
}

const MapItem* GKMapControl::FindItem(int64_t key) const {
  auto it = m_itemMap.find(key);
  return it == m_itemMap.end() ? nullptr : &m_items[it->second];
}

GKButton* GKMapControl::ItemButton(int64_t key) const {
  auto it = m_itemMap.find(key);
  return it == m_itemMap.end() ? nullptr : m_buttons[it->second];
}

// The focus is examined first, since the focused window may be one of the children dropped below.
// The route's widgets are not touched; callers follow with ClearRoute, whose loop over the link
// lines then finds none.
bool GKMapControl::Clear() {
  const auto* focus = dynamic_cast<GKWnd*>(FocusTarget);
  const bool focusInside = focus && focus != this && Contains(focus);
  EndHover();
  m_linkLines.clear();
  m_buttons.clear();
  m_buttonKeys.clear();
  m_elements.clear();
  m_items.clear();
  m_itemMap.clear();
  m_links.clear();
  m_box[0] = m_box[1] = m_box[2] = m_box[3] = 0;
  currentId = -1;
  hoveredKey = -1;
  return focusInside;
}

// Takes ownership of the window. The parent test keeps a widget that already belongs to the map
// from being added a second time. It is placed at once for the current pan and zoom, which is what
// route widgets rely on, as no Relayout follows them.
GKWnd* GKMapControl::Add(std::vector<Element>& list, GKWnd* raw, float px, float py, float w, float h,
                         float fontHeight) {
  if (raw->parent != this) AddChild(raw);
  list.push_back({WindowPtr<GKWnd>(raw), {px, py}, {w, h}, fontHeight});
  Place(list.back());
  return raw;
}

// The old content is gone before the script runs, so a failed load leaves an empty map with the
// new kind and system. A result that ReadMapScript turns down without an error gives -1 with no
// log line.
int GKMapControl::LoadMap(int32_t kind, const char* file, int32_t mapSystem, lua_State* state) {
  // The script may destroy the map's element: the map then stays allocated
  // until this load is over (declared first, the scope ends last).
  const WindowDispatchScope scope;
  const bool focusInside = Clear();
  ClearRoute();
  mapKind = kind;
  system = mapSystem;
  lua_State* L = state ? state : LuaState;
  MapScript script;
  ReadRequest request{kind, &script, false};
  // Stays -1 when there is no Lua state or no file name, which leads to the same failure path as a
  // script error.
  int status = -1;
  if (L && file) {
    const int top = lua_gettop(L);
    lua_checkstack(L, LUA_MINSTACK);
    status = LuaLoadFile(L, file);
    if (status == 0) status = LuaPCall(L, 0, 1, false);
    if (status == 0) {
      lua_pushlightuserdata(L, &request);
      lua_pushcclosure(L, ReadProtected, 1);
      // Moves the reader below the script's result, giving the function and argument order the
      // protected call expects.
      lua_insert(L, -2);
      status = LuaPCall(L, 1, 0, false);
    }
    // Drops whatever a success or a failure left behind, so the caller's Lua stack is as it was.
    lua_settop(L, top);
  }
  if (status != 0) {
    LogPrintf(g_game_log, "Unable to load map(%u,%s)!\n", static_cast<unsigned>(kind), file ? file : "(null)");
    return -1;
  }
  if (!request.read) return -1;
  Build(script);
  // Focus lost with the old buttons goes to the item with the lowest key of the new sector map; a
  // universe map does not take it back here.
  if (focusInside && mapKind != kMapUniverse && !m_itemMap.empty()) SelectKey(m_itemMap.begin()->first);
  return 1;
}

void GKMapControl::ShowScript(int32_t kind, int32_t mapSystem, const MapScript& script) {
  Clear();
  ClearRoute();
  mapKind = kind;
  system = mapSystem;
  Build(script);
}

// Expects content and route to be cleared already, as both callers do. Links are pairs of item
// indices that must lie within m_items, because the positions are read without a range check.
void GKMapControl::Build(const MapScript& script) {
  m_items = script.items;
  m_links = script.links;
  std::copy(script.box, script.box + 4, m_box);
  m_buttons.assign(m_items.size(), nullptr);
  if (script.hasBackground) {
    auto icon = new GKIcon(script.background.c_str(), this, nullptr);
    icon->SetColor(script.backgroundColour.x, script.backgroundColour.y, script.backgroundColour.z, 1);
    if (script.hasBlend) icon->SetProperty(WNDPROP_BLENDMODE, &script.blend);
    Add(m_elements, icon, script.backgroundPos[0], script.backgroundPos[1], script.backgroundSize[0],
        script.backgroundSize[1]);
  }
  for (size_t i = 0; i + 1 < m_links.size(); i += 2) {
    const Float3& a = m_items[static_cast<size_t>(m_links[i])].position;
    const Float3& b = m_items[static_cast<size_t>(m_links[i + 1])].position;
    auto line = new GK2DLine(true, this, nullptr);
    line->textureRepeat = Length(b.x - a.x, b.y - a.y) / kLinkTextureLength;
    line->halfWidth = 1.0f;
    // One line per pair, in order: line n belongs to m_links[2n] and m_links[2n + 1]. SetRoute and
    // ClearRoute depend on this.
    m_linkLines.push_back(static_cast<GK2DLine*>(Add(m_elements, line, a.x, a.y, b.x - a.x, b.y - a.y)));
  }
  const float fontHeight = script.fontHeight * kLabelFontUnits;
  for (size_t i = 0; i < m_items.size(); ++i) BuildItem(i, fontHeight);
  if (mapKind == kMapSector) {
    flags |= kSectorFlag;
    // The grid is built from the script's own box; only afterwards does the box grow by two units
    // to the right and below, so the cells keep their size while Fit and the pan limits get the
    // margin.
    BuildGrid();
    m_box[2] += 2;
    m_box[3] += 2;
  } else {
    flags &= ~kSectorFlag;
  }
  Fit();
}

// Makes the item's widgets and enters its button in the three lookup tables. Items with equal ids
// share a key: m_itemMap then leads to the later one, while both buttons still report that key.
void GKMapControl::BuildItem(size_t index, float fontHeight) {
  MapItem& item = m_items[index];
  const Float3& p = item.position;
  const int64_t key = KeyOf(index);
  if (item.hasIcon) {
    auto icon = new GKIcon(item.icon.c_str(), this, nullptr);
    icon->SetColor(kWhite[0], kWhite[1], kWhite[2], kWhite[3]);
    icon->SetProperty(WNDPROP_BLENDMODE, &kBlendModeAlpha);
    const int32_t style = 0;
    icon->SetProperty(WNDPROP_STYLE, &style);
    Add(m_elements, icon, p.x - 10, p.y - 10, 20, 20);
  }
  GKButton* button = nullptr;
  float side = 20;
  if (mapKind == kMapUniverse) {
    auto label = new GKLabel(item.label.c_str(), this, nullptr);
    // The width is a generous guess of one font height per byte of text, at least one: 5
    // characters at height 12 give 60 units, centred on the label's place.
    const float width = fontHeight * static_cast<float>(std::max<size_t>(item.label.size(), 1));
    // A label's place is its text's top: the item's place and offset, raised
    // by 0.4 of the font height.
    const float lx = p.x + item.labelOffset.x, ly = p.y + item.labelOffset.y - 0.4f * fontHeight;
    Add(m_elements, label, lx - width / 2, ly, width, fontHeight, fontHeight);
    button = new GKButton(nullptr, this, nullptr, "images/nav_selection.png");
    const int32_t style = 128;
    button->SetProperty(WNDPROP_STYLE, &style);
    static constexpr float kGreen[4] = {0, 1, 0, 1}, kClear[4] = {0, 0, 0, 0};
    SetButtonColours(button, kGreen, kClear);
    side = 30;
  } else {
    // A plain square in the item's colours: no image.
    button = new GKButton(nullptr, this, nullptr, nullptr);
    button->SetImage(nullptr, GKButton::kNormal);
    button->Frame().SetImage(nullptr);
    const int32_t style = 0;
    button->SetProperty(WNDPROP_STYLE, &style);
    button->SetFlags(button->flags | kSectorFlag);
    SetButtonColours(button, item.colour, item.highlight);
  }
  const float noOffset[3] = {0, 0, 0};
  button->SetProperty(WNDPROP_HIGHLIGHTOFFSET3D, noOffset);
  button->SetProperty(WNDPROP_BLENDMODE, &kBlendModeAlpha);
  const int32_t noSlices = 0;
  button->SetProperty(WNDPROP_SEGMENTED, &noSlices);
  button->mouseOverColouring = 1;
  m_buttons[index] = button;
  m_buttonKeys[button->id] = key;
  m_itemMap[key] = index;
  Add(m_elements, button, p.x - side / 2, p.y - side / 2, side, side);
}

// Draws 17 lines each way for 16 cells. A box 160 units square has cells of 10 units and text 6
// high; the letters A to P stand one cell above the box and the numbers 1 to 16 one cell to its
// left, both outside it.
void GKMapControl::BuildGrid() {
  const float w = m_box[2] - m_box[0], h = m_box[3] - m_box[1];
  const float cw = w / kCells, ch = h / kCells;
  for (int i = 0; i <= kCells; ++i) {
    auto across = new GK2DLine(false, this, nullptr);
    std::copy(kGridColour, kGridColour + 4, across->colour);
    Add(m_elements, across, m_box[0], m_box[1] + ch * static_cast<float>(i), w, 0);
    auto down = new GK2DLine(false, this, nullptr);
    std::copy(kGridColour, kGridColour + 4, down->colour);
    Add(m_elements, down, m_box[0] + cw * static_cast<float>(i), m_box[1], 0, h);
  }
  const float textHeight = std::min(cw, ch) * 0.6f;
  for (int i = 0; i < kCells; ++i) {
    const char letter[2] = {static_cast<char>('A' + i), '\0'};
    Add(m_elements, new GKLabel(letter, this, nullptr), m_box[0] + cw * static_cast<float>(i),
        m_box[1] - ch, cw, ch, textHeight);
    char number[8];
    std::snprintf(number, sizeof number, "%u", static_cast<unsigned>(i + 1));
    Add(m_elements, new GKLabel(number, this, nullptr), m_box[0] - cw,
        m_box[1] + ch * static_cast<float>(i), cw, ch, textHeight);
  }
}

// Puts the box's centre in the middle of the widget and takes the smaller ratio so that both sides
// fit: a 400 x 200 box in an 800 x 600 widget gives min(2, 3) = 2. An empty box gets the largest
// zoom. Relayout may still clamp the result.
void GKMapControl::Fit() {
  fitCentre[0] = (m_box[0] + m_box[2]) / 2;
  fitCentre[1] = (m_box[1] + m_box[3]) / 2;
  pan[0] = -fitCentre[0];
  pan[1] = -fitCentre[1];
  const float bw = m_box[2] - m_box[0], bh = m_box[3] - m_box[1];
  zoom = bw > 0 && bh > 0 ? std::min(width / bw, height / bh) : kMaxZoom;
  // A map loaded before its first layout fits once it has a size.
  m_fitPending = width <= 0 || height <= 0;
  Relayout();
}

// Call after any change of zoom, pan, size or position; callers may leave zoom and pan out of
// range, as they are corrected here. The zoom is clamped first because the pan limits are derived
// from it.
void GKMapControl::Relayout() {
  zoom = std::clamp(zoom, kMinZoom, kMaxZoom);
  const float half[2] = {width / 2 / zoom, height / 2 / zoom};
  for (int axis = 0; axis < 2; ++axis) {
    // With a box from 0 to 1000 and 400 pixels at zoom 1, half is 200 and the pan stays between
    // -800 and -200. An axis on which the box is smaller than the view is centred and cannot be
    // panned.
    const float low = m_box[axis], high = m_box[axis + 2];
    if (high - low < 2 * half[axis]) {
      pan[axis] = -fitCentre[axis];
      continue;
    }
    // The box covers the view: its edges stay outside.
    pan[axis] = std::min(pan[axis], -half[axis] - low);
    pan[axis] = std::max(pan[axis], half[axis] - high);
  }
  for (Element& e : m_elements) Place(e);
  for (Element& e : m_route) Place(e);
}

// Both edges are rounded down and the size is their difference, rather than a rounded size, so
// elements meeting at a map edge also meet on screen. Sizes may be negative: a line running left
// or up has its end before its start.
void GKMapControl::Place(Element& e) {
  const float cx = x + width / 2, cy = y + height / 2;
  const float px = std::floor((e.pos[0] + pan[0]) * zoom + cx);
  const float py = std::floor((e.pos[1] + pan[1]) * zoom + cy);
  const float ex = std::floor((e.pos[0] + e.size[0] + pan[0]) * zoom + cx);
  const float ey = std::floor((e.pos[1] + e.size[1] + pan[1]) * zoom + cy);
  e.window->SetPosition(px, py);
  e.window->SetSize(ex - px, ey - py);
  if (e.fontHeight > 0) {
    const float scaled = e.fontHeight * zoom;
    e.window->SetProperty(WNDPROP_FONTSIZE, &scaled);
  }
}

// Children are placed in the same coordinates as the map's own x and y, so moving the map means
// placing them again.
void GKMapControl::SetPosition(float newX, float newY) {
  GDialog::SetPosition(newX, newY);
  Relayout();
}

void GKMapControl::SetSize(float newWidth, float newHeight) {
  GKWnd::SetSize(newWidth, newHeight);
  if (m_fitPending)
    Fit();
  else
    Relayout();
}

// ---- Selection and colours.

void GKMapControl::SendKey(int32_t code, int64_t key, int32_t word1) const {
  // The key is sent as 32 bits: keys from 2147483648 up arrive as negative numbers, and -1 stands
  // for no item.
  CmdData data;
  data.words[0] = static_cast<int32_t>(key);
  data.words[1] = word1;
  SendToOwner(code, data);
}

// Without an item nothing changes, selected included, which lets MoveSelection probe keys one
// after another until one succeeds.
bool GKMapControl::SelectKey(int64_t key) {
  GKButton* button = ItemButton(key);
  if (!button) return false;
  selected = key;
  button->SetFocus();
  SendKey(kCmdHover, key);
  return true;
}

// Answers true for each key it knows, even when no item was found, so HandleKey does not pass it
// on. Tab has step 0 and just focuses the selected item again.
bool GKMapControl::MoveSelection(int32_t key) {
  int64_t step = 0;
  switch (key) {
    case KEY_LEFT:
    case KEY_PAD_LEFT:
      step = -1;
      break;
    case KEY_UP:
    case KEY_PAD_UP:
      step = -kCells;
      break;
    case KEY_RIGHT:
    case KEY_PAD_RIGHT:
      step = 1;
      break;
    case KEY_DOWN:
    case KEY_PAD_DOWN:
      step = kCells;
      break;
    case KEY_TAB:
      break;
    default:
      return false;
  }
  const int64_t s = selected;
  if (mapKind == kMapUniverse) {
    // One step over the keys 0 to 29, wrapping; kept even without an item.
    constexpr int64_t kLastSystem = 29;
    // Only the sign of the step counts here, so up acts like left and down like right.
    if (step < 0) selected = s <= 0 ? kLastSystem : s - 1;
    if (step > 0) selected = s == kLastSystem ? 0 : s + 1;
    SelectKey(selected);
    return true;
  }
  if (step == 0) {
    SelectKey(s);
    return true;
  }
  // The nearest item ahead wins, up to 15 steps away. Moving right from 773 tries 774 to 788; the
  // search does not stop at the end of a grid row.
  for (int64_t i = 1; i < kCells; ++i)
    if (SelectKey(s + i * step)) return true;
  // From the other side of the window back towards s; a left or up search
  // whose 16th step would leave the keys ends here.
  if (step < 0 && s < -step * kCells) return true;
  // Wraps round by starting at the far end: for the same move it tries 758 first and 772 last.
  for (int64_t i = kCells - 1; i >= 1; --i)
    if (SelectKey(s - i * step)) return true;
  // Nothing else lies in that direction, so the focus goes back to the item it came from, if there
  // is one.
  SelectKey(s);
  return true;
}

void GKMapControl::SetCurrent(int64_t key) {
  currentId = key;
  Refresh();
}

// Puts the marks of the current and the clicked item back on their buttons after other colour
// changes. The clicked one comes last, so on a sector map it wins when both are the same item.
void GKMapControl::Refresh() {
  if (mapKind == kMapSector) {
    if (auto it = m_itemMap.find(currentId); it != m_itemMap.end()) {
      MapItem& item = m_items[it->second];
      const float b = item.colour[2];
      const float colour[4] = {0, 1, b, 1};
      // The green replaces the item's stored colours too, so SetClicked restores green when this
      // item stops being clicked. The blue part is kept, and the clicked colour below takes it
      // over.
      std::copy(colour, colour + 4, item.colour);
      std::copy(colour, colour + 4, item.highlight);
      const float background[4] = {0, 1, b, 0.8f}, over[4] = {0, 1, 0, 0.6f};
      SetButtonColours(m_buttons[it->second], background, over);
    }
    if (auto it = m_itemMap.find(clickedId); it != m_itemMap.end()) {
      const float background[4] = {1, 1, m_items[it->second].colour[2], 0.8f}, over[4] = {1, 1, 0, 0.6f};
      SetButtonColours(m_buttons[it->second], background, over);
    }
    return;
  }
  static constexpr float kClickedOver[4] = {1, 1, 0, 1}, kCurrentOver[4] = {1, 0, 0, 1};
  if (currentId != clickedId)
    if (GKButton* current = ItemButton(currentId)) SetButtonOver(current, kCurrentOver);
  if (GKButton* clicked = ItemButton(clickedId)) SetButtonOver(clicked, kClickedOver);
}

// clickedId outlives Clear, so it may name no item of the present map; the lookups then pass over
// it. The old item gets its stored colours back before clickedId changes, and Refresh, which reads
// the new value, runs last.
void GKMapControl::SetClicked(int64_t key) {
  if (key == clickedId) return;
  if (mapKind == kMapSector) {
    if (clickedId != currentId)
      if (auto it = m_itemMap.find(clickedId); it != m_itemMap.end())
        SetButtonColours(m_buttons[it->second], m_items[it->second].colour, m_items[it->second].highlight);
    clickedId = key;
    if (key != currentId)
      if (GKButton* button = ItemButton(key)) {
        const float background[4] = {1, 1, 0, 0.8f}, over[4] = {1, 1, 0, 0.6f};
        SetButtonColours(button, background, over);
      }
  } else {
    if (auto it = m_itemMap.find(clickedId); it != m_itemMap.end())
      SetButtonOver(m_buttons[it->second], m_items[it->second].highlight);
    clickedId = key;
    static constexpr float kClickedOver[4] = {1, 1, 0, 1};
    if (GKButton* button = ItemButton(key)) SetButtonOver(button, kClickedOver);
  }
  Refresh();
}

// Stores the colours as well as showing them, so they return once the item is no longer clicked.
// Refresh then repaints the marks: on a sector map the current item keeps only the new blue.
void GKMapControl::SetItemColor(int64_t key, const float rgb[3]) {
  auto it = m_itemMap.find(key);
  if (it == m_itemMap.end()) return;
  MapItem& item = m_items[it->second];
  const float colour[4] = {rgb[0], rgb[1], rgb[2], 0.6f}, highlight[4] = {rgb[0], rgb[1], rgb[2], 0.25f};
  std::copy(colour, colour + 4, item.colour);
  std::copy(highlight, highlight + 4, item.highlight);
  SetButtonColours(m_buttons[it->second], item.colour, item.highlight);
  Refresh();
}

// ---- Routes.

GK2DLine* GKMapControl::RouteLine(const Float3& from, const Float3& to, float lineWidth, float* offset) {
  auto line = new GK2DLine(true, this, nullptr);
  std::copy(kRouteColour, kRouteColour + 4, line->colour);
  line->halfWidth = lineWidth / 2;
  line->SetTexture(kRouteTexture);
  // The offset runs on from line to line so that the pattern continues along the route. A line of
  // 160 units has repeat 0.25; ten times that is 2.5, so an offset of 0 becomes -0.5 and the
  // scroll, brought into 0 to 1, is 0.5. A second such line gets offset -1 and scroll 0.
  const float repeat = Length(to.x - from.x, to.y - from.y) / kLinkTextureLength;
  line->textureRepeat = repeat;
  *offset -= (repeat * 10) - std::floor(repeat * 10);
  line->textureScroll = *offset - std::floor(*offset);
  return static_cast<GK2DLine*>(Add(m_route, line, from.x, from.y, to.x - from.x, to.y - from.y));
}

// Adds to what is shown; an earlier route stays until ClearRoute. The universe map reads the keys
// as a chain, each with its successor, while a sector map reads separate pairs of start and end.
void GKMapControl::SetRoute(const int64_t* keys, size_t count) {
  float offset = 0;
  if (mapKind == kMapUniverse) {
    for (size_t i = 0; i + 1 < count; ++i) {
      // Gets the system from a sector key, counting ids from 1: keys 257 to 512 all give system 1.
      // Steps within one system need no link.
      const int64_t a = (keys[i] - 1) / 256, b = (keys[i + 1] - 1) / 256;
      if (a == b) continue;
      size_t link = 0;
      for (; link + 1 < m_links.size(); link += 2)
        if ((m_links[link] == a && m_links[link + 1] == b) || (m_links[link] == b && m_links[link + 1] == a)) break;
      // Two systems without a link end the drawing here, with the links found so far left lit.
      if (link + 1 >= m_links.size()) return;
      GK2DLine* line = m_linkLines[link / 2];
      Element& element = *std::find_if(m_elements.begin(), m_elements.end(),
                                       [line](const Element& e) { return e.window.get() == line; });
      // Turned to point in the direction of travel.
      const Float3& from = m_items[static_cast<size_t>(a)].position;
      const Float3& to = m_items[static_cast<size_t>(b)].position;
      element.pos[0] = from.x;
      element.pos[1] = from.y;
      element.size[0] = to.x - from.x;
      element.size[1] = to.y - from.y;
      std::copy(kRouteLinkColour, kRouteLinkColour + 4, line->colour);
      line->halfWidth = 1.5f;
      line->SetTexture(kRouteTexture);
      const float repeat = line->textureRepeat;
      offset -= (repeat * 10) - std::floor(repeat * 10);
      line->textureScroll = offset - std::floor(offset);
      Place(element);
    }
    return;
  }
  bool first = true;
  for (size_t i = 0; i + 1 < count; i += 2) {
    // Legs in other systems, or with an end that is no item of this map, are skipped.
    if (keys[i] / 256 != system) continue;
    const MapItem* from = FindItem(keys[i]);
    const MapItem* to = FindItem(keys[i + 1]);
    if (!from || !to) continue;
    RouteLine(from->position, to->position, 2.5f, &offset);
    // The start gets a blip only on the first leg drawn; later legs mark just their end.
    for (const MapItem* at : {first ? from : nullptr, to}) {
      if (!at) continue;
      auto blip = new GKIcon("images/hud_radar_blip.gtx", this, nullptr);
      blip->SetColor(kRouteColour[0], kRouteColour[1], kRouteColour[2], kRouteColour[3]);
      blip->SetProperty(WNDPROP_BLENDMODE, &kBlendModeAlpha);
      Add(m_route, blip, at->position.x - 5, at->position.y - 5, 10, 10);
    }
    first = false;
  }
}

// Removes the route's own widgets and undoes what SetRoute did to the links, including their
// turned direction. m_links must still match m_linkLines here, as Clear ensures by emptying both.
void GKMapControl::ClearRoute() {
  m_route.clear();
  for (size_t i = 0; i < m_linkLines.size(); ++i) {
    GK2DLine* line = m_linkLines[i];
    std::copy(kLinkColour, kLinkColour + 4, line->colour);
    line->halfWidth = 1.0f;
    line->SetTexture(nullptr);
    // Back in the link's own direction.
    const Float3& a = m_items[static_cast<size_t>(m_links[2 * i])].position;
    const Float3& b = m_items[static_cast<size_t>(m_links[2 * i + 1])].position;
    for (Element& e : m_elements) {
      if (e.window.get() != line) continue;
      e.pos[0] = a.x;
      e.pos[1] = a.y;
      e.size[0] = b.x - a.x;
      e.size[1] = b.y - a.y;
      Place(e);
    }
  }
}

// ---- Input.

int GKMapControl::HandleKey(int32_t key, int32_t pressed, int32_t mods) {
  if (!pressed) return GDialog::HandleKey(key, pressed, mods);
  switch (key) {
    case KEY_ESCAPE:
    case KEY_PAD_B:
      return parent ? parent->HandleKey(key, pressed, mods) : 0;
    case KEY_SHOULDERLEFT:
    case KEY_SHOULDERRIGHT:
    case KEY_PAD_L1:
    case KEY_PAD_R1:
      return GDialog::HandleKey(key, pressed, mods);
    case KEY_PAD_X:
      if (mapKind != kMapSector) break;
      // The base class handles the press before the selection changes. hoveredKey is not reset
      // when the mouse leaves an item, so this picks the last one hovered.
      GDialog::HandleKey(key, pressed, mods);
      {
        // The hovered key, else the key 0, is the selection even when no
        // item has it (nothing then takes the focus).
        const int64_t chosen = FindItem(hoveredKey) ? hoveredKey : 0;
        if (!SelectKey(chosen)) selected = chosen;
      }
      return 1;
    default:
      break;
  }
  if (MoveSelection(key)) return 1;
  return GDialog::HandleKey(key, pressed, mods);
}

// Pointer distances are divided by the zoom to get map units: 10 pixels at zoom 2 pan by 5. In a
// zoom drag, 512 pixels to the right add 0.5.
int GKMapControl::HandleMouseMove(float px, float py, int32_t mods) {
  if (dragMode == kPan || dragMode == kZoomDrag) {
    const float dx = px - m_last[0], dy = py - m_last[1];
    m_last[0] = px;
    m_last[1] = py;
    if (dragMode == kPan) {
      pan[0] += dx / zoom;
      pan[1] += dy / zoom;
    } else {
      zoom += dx / 1024;
    }
    Relayout();
    return 1;
  }
  return GDialog::HandleMouseMove(px, py, mods);
}

// The left button goes to the base class in every mode, which is how item buttons get their
// clicks. During a drag, further presses are swallowed and the release of any other button ends
// it.
int GKMapControl::HandleMouseButton(int32_t code, float px, float py, int32_t mods) {
  if (dragMode == kLocked || (code & kDefaultButton)) return GDialog::HandleMouseButton(code, px, py, mods);
  const bool press = (code & MOUSE_PRESSED) != 0;
  if (dragMode == kIdle) {
    if (code & MOUSE_WHEELUP) {
      zoom += 0.1f;
      Relayout();
      return 1;
    }
    if (code & MOUSE_WHEELDOWN) {
      zoom -= 0.1f;
      Relayout();
      return 1;
    }
    if (!press) return GDialog::HandleMouseButton(code, px, py, mods);
    m_last[0] = px;
    m_last[1] = py;
    if (code & kPanButton)
      dragMode = kPan;
    else if (code & kZoomButton)
      dragMode = kZoomDrag;
    // The drag goes on over the item buttons.
    SetCapture();
    return 1;
  }
  if (!press) {
    dragMode = kIdle;
    // Capture may have passed to another window meanwhile, so it is released only when still held
    // by the map.
    if (CaptureTarget == this) ReleaseCapture();
  }
  return 1;
}

// mouseOver is cleared before the owner hears of it. The item command with key -1 is sent even if
// the mouse was not marked as inside.
void GKMapControl::OnMouseLeave() {
  const bool wasInside = mouseOver != 0;
  mouseOver = 0;
  if (wasInside) SendToOwner(WNDCMD_MOUSELEAVE);
  SendKey(kCmdLeaveItem, -1);
}

// A map with links and items hands the focus on to its lowest key. The former target is read
// beforehand because SelectKey changes it.
CmdTarget* GKMapControl::SetFocus() {
  if (m_links.empty() || m_itemMap.empty()) return GDialog::SetFocus();
  CmdTarget* former = FocusTarget;
  SelectKey(m_itemMap.begin()->first);
  return former;
}

void GKMapControl::HandleCommand(CmdId sender, int32_t code, const CmdData* data) {
  if (koControlPassOn(this, code, data)) return;
  auto it = m_buttonKeys.find(sender);
  if (it == m_buttonKeys.end()) return;
  // Copied out of the table because a callback of the owner may load another map, which empties
  // m_buttonKeys.
  const int64_t key = it->second;
  switch (code) {
    case WNDCMD_CLICK:
    case WNDCMD_LONGPRESS:
      // The map's own state is complete before the owner is told, and nothing of the map is
      // touched after the click is sent.
      selected = key;
      SetClicked(key);
      SendKey(code == WNDCMD_CLICK ? kCmdClick : kCmdDoubleClick, key, data ? data->words[0] : 0);
      return;
    case WNDCMD_MOUSEENTER:
      hoveredKey = key;
      SendKey(kCmdHover, key);
      SendKey(kCmdEnterItem, key);
      return;
    case WNDCMD_MOUSELEAVE:
      SendKey(kCmdLeaveItem, key);
      return;
    default:
      return;
  }
}
