// The navigation map widget: map scripts read into items, links and a
// background, the fit and the limits of pan and zoom, the keyboard search
// over sector and universe keys, the commands to the owner, the colours of
// clicked, current and coloured items, and routes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <tuple>
#include <string>
#include <vector>

#include "gk/widgets/gk2dline.h"
#include "gk/widgets/gkbutton.h"
#include "gk/widgets/gklabel.h"
#include "gk/widgets/windowdisposal.h"
#include "iuplua5/gkmapcontrol.h"
#include "tests/iuplua5/mapfixture.h"
#include "tests/support/capturedlog.h"

namespace {

using maptest::CommandLog;
using maptest::MapTest;
using testing::ElementsAre;
using testing::HasSubstr;

// Gives each test a 512 x 512 map at the origin, so the view's centre is (256, 256), with an owner
// that records the commands it is sent. The tests call owner.Take() to drop what earlier steps
// sent before they check a new action.
class MapControl : public MapTest {
 protected:
  void SetUp() override {
    MapTest::SetUp();
    map = std::make_unique<GKMapControl>(&owner, nullptr);
    map->SetPosition(0, 0);
    map->SetSize(512, 512);
  }
  void TearDown() override {
    // The map goes first, while the base fixture it was built on is still set up.
    map.reset();
    MapTest::TearDown();
  }
  // A sector map script of items with these ids, at (column, row) of the id.
  void WriteSector(const std::string& name, const std::vector<int>& ids) {
    // Writes one item for each id on a grid 16 wide: id 34 lands in column 2, row 2. The closing
    // braces end the item list and the returned table, so the script gives no links.
    std::string text = "return {{";
    for (int id : ids)
      text += "{position = gvector(" + std::to_string(id % 16) + ", " + std::to_string(id / 16) +
              ", 0), color = gvector(1, 1, 1), id = " + std::to_string(id) + "},";
    Write(name, text + "}}");
  }
  // The centre of the item's button on the screen.
  std::pair<float, float> ButtonCentre(int64_t key) const {
    // The key must be that of a loaded item, as the button is used without a null check.
    GKButton* b = map->ItemButton(key);
    return {b->x + b->width / 2, b->y + b->height / 2};
  }

  // Declared before the map so that it is destroyed after it; the map holds a pointer to its
  // owner.
  CommandLog owner;
  std::unique_ptr<GKMapControl> map;
};

TEST_F(MapControl, AUniverseScriptGivesCentredItemsLinksAndBackground) {
  ASSERT_EQ(map->LoadMap(kMapUniverse, "maps/universe.lua", 0), 1);
  ASSERT_EQ(map->ItemCount(), 4u);
  // Script positions x 20, the box (-10 .. 210 on both axes) centred.
  struct Expected {
    float x, y;
    const char* label;
    const char* desc;
  };
  const Expected expected[] = {{-100, -100, "Kessar", "home"},
                               {100, -100, "Vyre", "(no desc)"},
                               {100, 100, "A very long sys", "(no desc)"},
                               {-100, 100, "7", "(no desc)"}};
  for (int key = 0; key < 4; ++key) {
    const MapItem* item = map->FindItem(key);
    ASSERT_NE(item, nullptr) << key;
    EXPECT_FLOAT_EQ(item->position.x, expected[key].x) << key;
    EXPECT_FLOAT_EQ(item->position.y, expected[key].y) << key;
    EXPECT_EQ(item->label, expected[key].label) << key;
    EXPECT_EQ(item->desc, expected[key].desc) << key;
    EXPECT_EQ(item->highlight[3], 0.0f) << key;
  }
  EXPECT_EQ(map->FindItem(1)->colour[0], 1.0f);
  EXPECT_EQ(map->FindItem(1)->colour[3], 1.0f);
  EXPECT_TRUE(map->FindItem(1)->hasIcon);
  EXPECT_EQ(map->FindItem(0)->faction, 1.0f);
  // Links are a flat list of item keys, two to a link: 0-1, 1-2 and 2-3. That is why three lines
  // are expected below.
  EXPECT_THAT(map->Links(), ElementsAre(0, 1, 1, 2, 2, 3));
  EXPECT_EQ(map->LinkLines().size(), 3u);
  // The outermost items at -100 and 100 with a margin of 10 on every side.
  EXPECT_THAT(std::vector<float>(map->Box(), map->Box() + 4), ElementsAre(-110, -110, 110, 110));
  EXPECT_EQ(map->FindItem(4), nullptr);
}

TEST_F(MapControl, BackgroundNamesAndBlendModes) {
  EXPECT_EQ(MapBackgroundName("space"), "space.png");
  EXPECT_EQ(MapBackgroundName("x.jpg"), "x.jpg");
  // The extension added to a bare name depends on this global: .png while it is set, .dds while it
  // is null. It is put back before the remaining checks.
  g_fxinfo = nullptr;
  EXPECT_EQ(MapBackgroundName("space"), "space.dds");
  g_fxinfo = &info;
  // Names match by exact case: "ONE" falls to 0 like an empty or a null name.
  const std::pair<const char*, int32_t> modes[] = {{"one", 3},      {"srcalpha", 33}, {"premultiplied", 8193},
                                                   {"oneone", 1025}, {"destcolor", 65}, {"ONE", 0}, {"", 0}};
  for (const auto& [name, mode] : modes) EXPECT_EQ(MapBlendMode(name), mode) << name;
  EXPECT_EQ(MapBlendMode(nullptr), 0);
}

TEST_F(MapControl, OneItemFitsAtTheLargestZoomCentred) {
  Write("maps/one.lua", "return {{{position = gvector(0, 0, 0)}}}");
  ASSERT_EQ(map->LoadMap(kMapUniverse, "maps/one.lua", 0), 1);
  // The box round a single item at the origin is only 20 units wide, so 512 / 20 = 25.6 would fit;
  // the limit of 4 applies.
  EXPECT_EQ(map->zoom, 4.0f);
  auto [cx, cy] = ButtonCentre(0);
  EXPECT_EQ(cx, 256.0f);
  EXPECT_EQ(cy, 256.0f);
  EXPECT_EQ(map->ItemButton(0)->width, 120.0f);
  // The box grows from the origin: an item at (60, 80) map units gives the
  // box 0 .. 70 by 0 .. 90, whose centre lies at the view's centre.
  Write("maps/one.lua", "return {{{position = gvector(3, 4, 0)}}}");
  ASSERT_EQ(map->LoadMap(kMapUniverse, "maps/one.lua", 0), 1);
  EXPECT_EQ(map->zoom, 4.0f);
  std::tie(cx, cy) = ButtonCentre(0);
  // Item (60, 80) less the box's centre (35, 45) is (25, 35) map units, which zoom 4 turns into
  // 100 and 140 pixels from the view's centre.
  EXPECT_EQ(cx, 256.0f + 25 * 4);
  EXPECT_EQ(cy, 256.0f + 35 * 4);
}

TEST_F(MapControl, AUniverseLabelsTopIsRaisedFromItsItemBy04OfTheFontHeight) {
  ASSERT_EQ(map->LoadMap(kMapUniverse, "maps/universe.lua", 0), 1);
  // "fontsize" 0.1: 24 map units; "A very long sys" has the offset (0, 20).
  const float fontUnits = 0.1f * GKMapControl::kLabelFontUnits;
  struct Item {
    int64_t key;
    const char* label;
    float offsetY;
  };
  // The zoom is written directly, without the mouse handlers, so Relayout has to run before
  // positions are read.
  for (const float zoom : {0.5f, 1.0f, 2.5f, 4.0f}) {
    map->zoom = zoom;
    map->Relayout();
    for (const Item& item : {Item{0, "Kessar", 0}, Item{2, "A very long sys", 20}}) {
      const GKLabel* label = nullptr;
      // The label is found by its text among the map's children, which works only while no other
      // label shows the same text.
      for (GKWnd* w = map->firstChild; w; w = w->nextSibling) {
        const auto* l = dynamic_cast<const GKLabel*>(w);
        if (l && l->Text() && l->Text()->text == item.label) label = l;
      }
      ASSERT_NE(label, nullptr) << item.label;
      // At zoom 2.5 the font is 24 units high and the raise is 9.6 units. Kessar's top is
      // therefore expected 24 pixels above the centre, and the label with offset 20 at (20 - 9.6)
      // x 2.5 = 26 below it.
      const float centreY = ButtonCentre(item.key).second;
      // Places are floored to whole units: a unit either way.
      EXPECT_NEAR(label->y - centreY, (item.offsetY - 0.4f * fontUnits) * zoom, 1.5f)
          << item.label << " at zoom " << zoom;
      EXPECT_NEAR(label->height, fontUnits * zoom, 1.0f);
    }
  }
}

TEST_F(MapControl, ZoomAndPanStayWithinTheirLimits) {
  ASSERT_EQ(map->LoadMap(kMapUniverse, "maps/universe.lua", 0), 1);
  const float fitted = map->zoom;
  // The box is 220 units across, so the whole map fits at about 2.33.
  EXPECT_NEAR(fitted, 512.0f / 220, 1e-4);
  // A zoom drag to the left stops at 0.5, to the right at 4.
  EXPECT_EQ(map->HandleMouseButton(MOUSE_MIDDLE | MOUSE_PRESSED, 300, 300, 0), 1);
  EXPECT_EQ(map->dragMode, GKMapControl::kZoomDrag);
  // 102.4 pixels to the left take 0.1 off the zoom, a rate of 1/1024 a pixel.
  map->HandleMouseMove(300 - 102.4f, 300, 0);
  EXPECT_NEAR(map->zoom, fitted - 0.1f, 1e-4);
  map->HandleMouseMove(-5000, 300, 0);
  // At 0.5 the view spans 1024 map units, far more than the box of 220.
  EXPECT_EQ(map->zoom, 0.5f);
  // Smaller than the view: centred whatever the pan.
  EXPECT_EQ(map->pan[0], 0.0f);
  map->HandleMouseMove(9000, 300, 0);
  EXPECT_EQ(map->zoom, 4.0f);
  map->HandleMouseButton(MOUSE_MIDDLE, 9000, 300, 0);
  EXPECT_EQ(map->dragMode, GKMapControl::kIdle);
  // Panning at zoom 4 (a view of 128 map units): the box's edges stay outside.
  map->HandleMouseButton(MOUSE_RIGHT | MOUSE_PRESSED, 0, 0, 0);
  map->HandleMouseMove(10000, -10000, 0);
  // Half the view is 64 units and half the box is 110, so the pan may go 46 units either way. The
  // huge drag hits the limit on both axes, with opposite signs.
  EXPECT_EQ(map->pan[0], -64.0f + 110.0f);
  EXPECT_EQ(map->pan[1], 64.0f - 110.0f);
  map->HandleMouseButton(MOUSE_RIGHT, 0, 0, 0);
  map->HandleMouseButton(MOUSE_WHEELDOWN, 0, 0, 0);
  // One notch of the wheel is 0.1. The two notches up that follow would give 4.1 and are held at
  // 4.
  EXPECT_NEAR(map->zoom, 3.9f, 1e-5);
  map->HandleMouseButton(MOUSE_WHEELUP, 0, 0, 0);
  map->HandleMouseButton(MOUSE_WHEELUP, 0, 0, 0);
  EXPECT_EQ(map->zoom, 4.0f);
  // Locked: no panning or zooming.
  map->dragMode = GKMapControl::kLocked;
  map->HandleMouseButton(MOUSE_WHEELDOWN, 0, 0, 0);
  map->HandleMouseButton(MOUSE_MIDDLE | MOUSE_PRESSED, 0, 0, 0);
  map->HandleMouseMove(-500, 0, 0);
  EXPECT_EQ(map->zoom, 4.0f);
  // The middle press did not replace the locked mode with a zoom drag, so the move after it had
  // nothing to act on.
  EXPECT_EQ(map->dragMode, GKMapControl::kLocked);
}

TEST_F(MapControl, ScriptsThatGiveNoMapLeaveItEmpty) {
  struct Case {
    const char* script;  // null: no file
    const char* logged;
  };
  // The first three cases fail with a log line. In the last three the script runs but returns no
  // list of items, which is also answered with -1 but logs nothing.
  const Case cases[] = {
      {"error('broken')", "Unable to load map(1,maps/u.lua)!\n"},
      {nullptr, "Unable to load map(1,maps/u.lua)!\n"},
      {"return {{{position = {1, 2}}}}", "Unable to load map(1,maps/u.lua)!\n"},
      {"return 5", ""},
      {"return {5}", ""},
      {"return {'items'}", ""},
  };
  for (const Case& c : cases) {
    // A good map is loaded before each case, so the checks below show that a failed load clears
    // what was there before.
    ASSERT_EQ(map->LoadMap(kMapUniverse, "maps/universe.lua", 0), 1);
    Write("maps/u.lua", c.script ? c.script : "");
    kestest::CapturedLog log;
    const char* file = c.script ? "maps/u.lua" : "maps/missing.lua";
    // Keeps anything the load prints out of the test's own output. The text is fetched and dropped
    // after the call, which also ends the capture.
    testing::internal::CaptureStdout();
    EXPECT_EQ(map->LoadMap(kMapUniverse, file, 0), -1) << (c.script ? c.script : "missing");
    testing::internal::GetCapturedStdout();
    if (c.script)
      EXPECT_EQ(log.text, c.logged) << c.script;
    else
      EXPECT_EQ(log.text, "Unable to load map(1,maps/missing.lua)!\n");
    EXPECT_EQ(map->ItemCount(), 0u);
    EXPECT_EQ(map->firstChild, nullptr);
    // Every way of failing has to leave the Lua stack balanced.
    EXPECT_EQ(lua_gettop(L), 0);
  }
}

TEST_F(MapControl, LinksAreReadInPairsOfValidItems) {
  struct Case {
    const char* links;
    std::vector<int32_t> pairs;
    bool logged;
  };
  // Script indices start at 1 and the stored ones at 0, so {1, 2, '3', 4} gives 0-1 and 2-3.
  // Numeric strings count and fractions are cut: 1.9 and 2.2 read as 1 and 2. A pair with an index
  // outside 1 to 4, or a last index without a partner, is logged and skipped, while the other
  // pairs are kept.
  const Case cases[] = {
      {"{1, 2, '3', 4}", {0, 1, 2, 3}, false},
      {"{1, 9, 2, 3}", {1, 2}, true},
      {"{0, 1, 3, 4}", {2, 3}, true},
      {"{1, 2, 3}", {0, 1}, true},
      {"'not a list'", {}, false},
      {"{1.9, 2.2, 'x', 1}", {0, 1}, true},
  };
  // The first map shown makes the selection mark, whose image this test
  // lacks and which is reported once: before the cases, whose logs are the
  // links' alone.
  Write("maps/l.lua", "local p = gvector(0, 0, 0) return {{{}, {}, {}, {}}, {}}");
  ASSERT_EQ(map->LoadMap(kMapUniverse, "maps/l.lua", 0), 1);
  for (const Case& c : cases) {
    Write("maps/l.lua", std::string("local p = gvector(0, 0, 0) return {{{}, {}, {}, {}}, ") + c.links + "}");
    kestest::CapturedLog log;
    ASSERT_EQ(map->LoadMap(kMapUniverse, "maps/l.lua", 0), 1) << c.links;
    EXPECT_EQ(map->Links(), c.pairs) << c.links;
    EXPECT_EQ(map->LinkLines().size(), c.pairs.size() / 2) << c.links;
    // Only whether something was logged is compared, not the wording.
    EXPECT_EQ(!log.text.empty(), c.logged) << c.links << ": " << log.text;
  }
}

TEST_F(MapControl, SectorKeysSearchTheGrid) {
  struct Case {
    int system;
    std::vector<int> ids;
    int start;  // an id of the system
    int32_t key;
    int expected;  // the id selected afterwards
    bool hover;    // whether an item was selected (hover to the owner)
  };
  // From 34 to the right, ids 35 to 49 are empty; the search resumes at 34 - 15 = 19 and finds 20.
  // From 0 to the left in system 1 it comes down from 15 and finds 5. Up and down stay in the
  // column: 3 and 83 are both in column 3, five rows apart.
  const Case cases[] = {
      {1, {0, 5, 20, 34, 240}, 0, KEY_RIGHT, 5, true},
      {1, {0, 5, 20, 34, 240}, 5, KEY_PAD_RIGHT, 20, true},  // s + 15
      {1, {0, 5, 20, 34, 240}, 34, KEY_RIGHT, 20, true},     // back from s - 15
      {1, {0, 5, 20, 34, 240}, 240, KEY_RIGHT, 240, true},   // nothing either side: s again
      {1, {0, 5, 20, 34, 240}, 0, KEY_LEFT, 5, true},        // from s + 15 down
      {1, {0, 5, 20, 34, 240}, 20, KEY_UP, 20, true},
      {1, {3, 243}, 3, KEY_UP, 243, true},                  // 256 + 3 may restart
      {0, {3, 243}, 3, KEY_UP, 3, false},                   // system 0 never wraps
      {0, {3, 83}, 83, KEY_PAD_UP, 3, true},
      {0, {3, 83}, 3, KEY_DOWN, 83, true},
      {0, {3, 83}, 3, KEY_TAB, 3, true},
      {0, {2, 12}, 2, KEY_LEFT, 2, false},                  // s < 16: no restart
  };
  for (const Case& c : cases) {
    WriteSector("maps/s.lua", c.ids);
    ASSERT_EQ(map->LoadMap(kMapSector, "maps/s.lua", c.system), 1);
    // An item's key is system x 256 + id, so id 5 of system 1 is 261.
    const int64_t base = static_cast<int64_t>(c.system) * 256;
    // Set directly, which moves neither the focus nor the hover; the command expected below can
    // then come only from the key press.
    map->selected = base + c.start;
    owner.Take();
    // The key counts as handled even when the selection stays where it was.
    EXPECT_EQ(map->HandleKey(c.key, 1, 0), 1);
    const std::string where = std::to_string(c.system) + ":" + std::to_string(c.start) + " key " + std::to_string(c.key);
    EXPECT_EQ(map->selected, base + c.expected) << where;
    if (c.hover)
      EXPECT_THAT(owner.Take(), ElementsAre("65519 " + std::to_string(base + c.expected))) << where;
    else
      EXPECT_TRUE(owner.Take().empty()) << where;
  }
}

TEST_F(MapControl, UniverseKeysStepOverTheThirtySystems) {
  ASSERT_EQ(map->LoadMap(kMapUniverse, "maps/universe.lua", 0), 1);
  // The keys run over 0 to 29 although this map has only items 0 to 3, so the selection can rest
  // on a system without an item.
  map->selected = 0;
  owner.Take();
  map->HandleKey(KEY_LEFT, 1, 0);
  EXPECT_EQ(map->selected, 29);
  EXPECT_TRUE(owner.Take().empty());  // no item 29
  map->HandleKey(KEY_TAB, 1, 0);
  EXPECT_EQ(map->selected, 29);
  map->HandleKey(KEY_PAD_RIGHT, 1, 0);
  EXPECT_EQ(map->selected, 0);
  EXPECT_THAT(owner.Take(), ElementsAre("65519 0"));
  // The focus follows the selection only to a system that has an item, as here after the wrap from
  // 29 to 0.
  EXPECT_EQ(FocusTarget, map->ItemButton(0));
  map->HandleKey(KEY_DOWN, 1, 0);
  EXPECT_EQ(FocusTarget, map->ItemButton(1));
  // Only 29 wraps: a key past it moves on, the way back comes down to 29.
  const std::pair<int64_t, int64_t> steps[] = {{35, 36}, {28, 29}, {29, 0}};
  for (const auto& [from, to] : steps) {
    map->selected = from;
    map->HandleKey(KEY_RIGHT, 1, 0);
    EXPECT_EQ(map->selected, to) << from;
  }
  map->selected = 35;
  map->HandleKey(KEY_LEFT, 1, 0);
  EXPECT_EQ(map->selected, 34);
}

TEST_F(MapControl, TheConfirmKeySelectsTheHoveredItem) {
  ASSERT_EQ(map->LoadMap(kMapSector, "maps/sector.lua", 1), 1);
  // Entering the button makes 300 the hovered item; the commands this sends are dropped so that
  // the confirm key's own can be seen alone.
  map->ItemButton(300)->OnMouseEnter();
  owner.Take();
  EXPECT_EQ(map->HandleKey(KEY_PAD_X, 1, 0), 1);
  EXPECT_EQ(map->selected, 300);
  EXPECT_EQ(FocusTarget, map->ItemButton(300));
  EXPECT_THAT(owner.Take(), ElementsAre("65519 300"));
  // Hovering nothing with an item: the key 0, which this system lacks, is
  // still the selection; the focus and the owner hear nothing of it.
  map->hoveredKey = 7;
  EXPECT_EQ(map->HandleKey(KEY_PAD_X, 1, 0), 1);
  EXPECT_EQ(map->selected, 0);
  // The focus is still where the first confirm put it.
  EXPECT_EQ(FocusTarget, map->ItemButton(300));
  EXPECT_TRUE(owner.Take().empty());
}

TEST_F(MapControl, ItemsReportClicksAndThePointer) {
  ASSERT_EQ(map->LoadMap(kMapSector, "maps/sector.lua", 1), 1);
  owner.Take();
  GKButton* field = map->ItemButton(300);
  ASSERT_NE(field, nullptr);
  field->OnMouseEnter();
  field->OnMouseLeave();
  map->HandleCommand(field->id, WNDCMD_CLICK, nullptr);
  CmdData pad;
  // The long press carries the pad key in its first word, and the record of that command ends in a
  // third number, unlike the click's.
  pad.words[0] = KEY_PAD_A;
  map->HandleCommand(map->ItemButton(256)->id, WNDCMD_LONGPRESS, &pad);
  map->HandleCommand(12345, WNDCMD_CLICK, nullptr);  // no item's
  EXPECT_THAT(owner.Take(), ElementsAre("65519 300", "65518 300", "65517 300", "1000 300", "1001 256 8032"));
  // The long press selects and marks its item just as a click does, so 256 replaces the 300
  // clicked before it.
  EXPECT_EQ(map->selected, 256);
  EXPECT_EQ(map->clickedId, 256);
  // With this flag set, the first leave sends "160 0" as well as the end of the hover. The second
  // leave finds it cleared and sends only "65517 -1".
  map->mouseOver = 1;
  map->OnMouseLeave();
  map->OnMouseLeave();
  EXPECT_THAT(owner.Take(), ElementsAre("160 0", "65517 -1", "65517 -1"));
}

TEST_F(MapControl, ClickedCurrentAndColouredItems) {
  ASSERT_EQ(map->LoadMap(kMapSector, "maps/sector.lua", 1), 1);
  GKButton* station = map->ItemButton(261);
  GKButton* field = map->ItemButton(300);
  EXPECT_EQ(station->Frame().Texture(), nullptr);
  EXPECT_EQ(station->flags & WNDFLAG_LONGPRESS, WNDFLAG_LONGPRESS);
  // The resting look of a sector item: its own colour at alpha 0.4, with a dim highlight. The
  // checks below compare the clicked, current and recoloured looks with it.
  EXPECT_THAT(std::vector<float>(station->normalFrameColor, station->normalFrameColor + 4), ElementsAre(1, 1, 1, 0.4f));
  EXPECT_THAT(std::vector<float>(station->highlightFrameColor, station->highlightFrameColor + 4),
              ElementsAre(0.4f, 0.4f, 0.4f, 0));
  map->SetClicked(261);
  EXPECT_THAT(std::vector<float>(station->normalFrameColor, station->normalFrameColor + 4), ElementsAre(1, 1, 1, 0.8f));
  EXPECT_THAT(std::vector<float>(station->highlightFrameColor, station->highlightFrameColor + 4),
              ElementsAre(1, 1, 0, 0.6f));
  map->SetCurrent(300);
  // Being current changes the frame's hue as well as its alpha, and the item's stored colour along
  // with it.
  EXPECT_THAT(std::vector<float>(field->normalFrameColor, field->normalFrameColor + 4), ElementsAre(0, 1, 1, 0.8f));
  EXPECT_THAT(std::vector<float>(field->highlightFrameColor, field->highlightFrameColor + 4), ElementsAre(0, 1, 0, 0.6f));
  EXPECT_EQ(map->FindItem(300)->colour[1], 1.0f);
  // A new click gives the former item its own colours back.
  map->SetClicked(256);
  EXPECT_THAT(std::vector<float>(station->normalFrameColor, station->normalFrameColor + 4), ElementsAre(1, 1, 1, 0.4f));
  const float red[3] = {1, 0, 0};
  map->SetItemColor(261, red);
  // A colour set by the caller replaces the resting look and uses alphas of its own, 0.6 and 0.25.
  EXPECT_THAT(std::vector<float>(station->normalFrameColor, station->normalFrameColor + 4), ElementsAre(1, 0, 0, 0.6f));
  EXPECT_THAT(std::vector<float>(station->highlightFrameColor, station->highlightFrameColor + 4),
              ElementsAre(1, 0, 0, 0.25f));
  EXPECT_EQ(station->mouseOverColouring, 1);

  // This load replaces the sector map and its buttons, so station and field must not be used from
  // here on; the checks fetch each button again.
  ASSERT_EQ(map->LoadMap(kMapUniverse, "maps/universe.lua", 0), 1);
  map->SetCurrent(2);
  EXPECT_THAT(std::vector<float>(map->ItemButton(2)->highlightFrameColor, map->ItemButton(2)->highlightFrameColor + 4),
              ElementsAre(1, 0, 0, 1));
  map->SetClicked(1);
  EXPECT_THAT(std::vector<float>(map->ItemButton(1)->highlightFrameColor, map->ItemButton(1)->highlightFrameColor + 4),
              ElementsAre(1, 1, 0, 1));
  map->SetClicked(3);
  // Clicking 3 takes the mark off 1, whose highlight becomes fully transparent again.
  EXPECT_THAT(std::vector<float>(map->ItemButton(1)->highlightFrameColor, map->ItemButton(1)->highlightFrameColor + 4),
              ElementsAre(0, 0, 0, 0));
}

TEST_F(MapControl, UniverseRoutesLightLinksUpToTheFirstUnlinkedPair) {
  ASSERT_EQ(map->LoadMap(kMapUniverse, "maps/universe.lua", 0), 1);
  // A lit link has full green; an unlit one has 0.6, as the check after the last ClearRoute shows.
  const auto green = [&](size_t link) { return map->LinkLines()[link]->colour[1] == 1.0f; };
  struct Case {
    std::vector<int64_t> keys;  // system x 256 + 1
    std::vector<bool> lit;
  };
  // The keys stand for systems: 1, 257, 513, 769 and 1025 are systems 0 to 4. In the second case
  // 0-1 lights up, 1-4 has no link and ends the route, and so 513 is never reached.
  const Case cases[] = {
      {{1, 257, 513, 769}, {true, true, true}},
      {{1, 257, 1025, 513}, {true, false, false}},  // system 4 has no link
      {{1, 769}, {false, false, false}},            // 0 and 3 are not linked
      {{769, 513, 513, 257}, {false, true, true}},  // either direction, same system skipped
      {{}, {false, false, false}},
  };
  for (const Case& c : cases) {
    // Without this the links lit by the former case would still be green.
    map->ClearRoute();
    map->SetRoute(c.keys.data(), c.keys.size());
    for (size_t link = 0; link < 3; ++link) EXPECT_EQ(green(link), c.lit[link]) << link;
    // A universe route recolours the links that are there and adds no widgets, unlike a sector
    // route.
    EXPECT_EQ(map->RouteElementCount(), 0u);
  }
  map->ClearRoute();
  for (GK2DLine* line : map->LinkLines()) {
    EXPECT_THAT(std::vector<float>(line->colour, line->colour + 4), ElementsAre(0.02f, 0.6f, 0.9f, 1));
    EXPECT_EQ(line->Texture(), nullptr);
  }
}

TEST_F(MapControl, SectorRoutesDrawTheirOwnLinesAndBlips) {
  ASSERT_EQ(map->LoadMap(kMapSector, "maps/sector.lua", 1), 1);
  // 256-261 and 261-300 are drawn and 261-261 has no length. 5 and 6 belong to system 0, and 999
  // is no item of this map. The blips are those of 256, 261 and 300.
  const int64_t keys[] = {256, 261, 261, 300, 5, 6, 300, 999};
  map->SetRoute(keys, 8);
  // Two segments and three blips; a pair from another system or to no item
  // draws nothing.
  EXPECT_EQ(map->RouteElementCount(), 5u);
  map->ClearRoute();
  EXPECT_EQ(map->RouteElementCount(), 0u);
}

TEST_F(MapControl, ALoadWithTheFocusInsideSelectsTheFirstItem) {
  ASSERT_EQ(map->LoadMap(kMapSector, "maps/sector.lua", 1), 1);
  // The focus must be on a child of the map when the next load starts, as that is what makes the
  // load select an item.
  map->ItemButton(300)->SetFocus();
  owner.Take();
  ASSERT_EQ(map->LoadMap(kMapSector, "maps/sector.lua", 2), 1);
  // 512 is id 0 of system 2.
  EXPECT_EQ(FocusTarget, map->ItemButton(512));
  EXPECT_EQ(map->selected, 512);
  // Contains, because the load may send other commands too.
  EXPECT_THAT(owner.Take(), testing::Contains("65519 512"));
  // The map's own focus goes to its first item when it has links.
  FocusTarget = nullptr;
  map->SetFocus();
  EXPECT_EQ(FocusTarget, map->ItemButton(512));
}

// The click's handler runs inside the button it was made on, and the reload it triggers removes
// that very button. Disposal has to wait until the button's own code has returned.
TEST_F(MapControl, ACallbackMayReloadTheMapWhileAnItemIsClicked) {
  ASSERT_EQ(map->LoadMap(kMapSector, "maps/sector.lua", 1), 1);
  struct Reloader : CmdTarget {
    GKMapControl* map = nullptr;
    void HandleCommand(CmdId, int32_t code, const CmdData*) override {
      if (code == GKMapControl::kCmdClick) map->LoadMap(kMapUniverse, "maps/universe.lua", 0);
    }
  } reloader;
  reloader.map = map.get();
  map->owner = &reloader;
  {
    // Holds back the disposal of removed windows until the block ends, so station stays valid
    // through the rest of its release handler.
    WindowDispatchScope scope;
    GKButton* station = map->ItemButton(261);
    // A press and a release one pixel inside the button make the click; the reload happens during
    // the release.
    station->HandleMouseButton(MOUSE_LEFT | MOUSE_PRESSED, station->x + 1, station->y + 1, 0);
    station->HandleMouseButton(MOUSE_LEFT, station->x + 1, station->y + 1, 0);
    EXPECT_EQ(map->mapKind, kMapUniverse);
  }
  // Leaving the scope has disposed of everything that was waiting.
  EXPECT_EQ(PendingWindowDisposals(), 0u);
  EXPECT_EQ(map->ItemCount(), 4u);
  // The reloader is local to this test and the map outlives it, so the recording owner is put back
  // before it goes.
  map->owner = &owner;
}

}  // namespace
