// Element types, their creators, creation by name and control classes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "iup/icpi.h"
#include "iup/idlglist.h"
#include "iup/itable.h"
#include "iup/itypes.h"
#include "iup/iup.h"
#include "tests/iup/iupfixture.h"
#include "tests/support/capturedlog.h"

namespace {

using iuptest::FakeWidget;
using Strings = std::vector<std::string>;

// Fixture for element creation and class tests. The members checks and native come from the base
// fixture. Take() on either hands over what was recorded since the previous Take(), so each
// expectation covers only the calls made in between.
class Classes : public iuptest::IupTest {
 protected:
  // Starts at firstchild and follows the brother links, so the vector is in sibling order and is
  // empty for a childless element.
  static std::vector<Ihandle*> Children(Ihandle* parent) {
    std::vector<Ihandle*> children;
    for (Ihandle* c = parent->firstchild; c; c = c->brother) children.push_back(c);
    return children;
  }
  // Reads the element's own table instead of calling IupGetAttribute, so the tests see exactly
  // what the creator stored. A missing entry becomes "(none)" because a std::string cannot be
  // built from a null pointer.
  static std::string Own(Ihandle* e, const char* name) {
    const char* v = static_cast<const char*>(iupTableGet(e->env, name));
    return v ? v : "(none)";
  }
};

TEST_F(Classes, CreatorsSetTheirTypeAndAttributes) {
  // "(none)" in a column means that the creator must leave that attribute unset, which differs
  // from storing an empty string.
  const struct {
    Ihandle* e;
    const char* type;
    const char* title;
    const char* action;
    const char* alignment;
  } cases[] = {
      {IupButton("Ok", "ok_cb"), BUTTON_, "Ok", "ok_cb", "(none)"},
      {IupToggle("On", "on_cb"), TOGGLE_, "On", "on_cb", "(none)"},
      {IupItem("Quit", "quit_cb"), ITEM_, "Quit", "quit_cb", "(none)"},
      {IupCanvas("draw_cb"), CANVAS_, "(none)", "draw_cb", "(none)"},
      {IupList("pick_cb"), LIST_, "(none)", "pick_cb", "(none)"},
      {IupText("edit_cb"), TEXT_, "(none)", "edit_cb", "ALEFT"},
      {IupMultiLine("edit_cb"), MULTILINE_, "(none)", "edit_cb", "ALEFT"},
      {IupLabel("Name"), LABEL_, "Name", "(none)", "ALEFT"},
      {IupHbox(nullptr), HBOX_, "(none)", "(none)", "ATOP"},
      {IupVbox(nullptr), VBOX_, "(none)", "(none)", "ALEFT"},
      {IupZbox(nullptr), ZBOX_, "(none)", "(none)", "NE"},
      {IupMenu(nullptr), MENU_, "(none)", "(none)", "(none)"},
      {IupSubmenu("File", nullptr), SUBMENU_, "File", "(none)", "(none)"},
      {IupDialog(nullptr), DIALOG_, "(none)", "(none)", "(none)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    ASSERT_NE(c.e, nullptr);
    // Both sides are C strings, so EXPECT_EQ compares addresses: the element has to point at the
    // type constant itself, not at equal text.
    EXPECT_EQ(c.e->type, c.type);
    EXPECT_EQ(Own(c.e, "TITLE"), c.title);
    EXPECT_EQ(Own(c.e, "ACTION"), c.action);
    EXPECT_EQ(Own(c.e, "ALIGNMENT"), c.alignment);
    // Elements from the built-in creators carry no class; iclass is set only for those made
    // through a registered one.
    EXPECT_EQ(c.e->iclass, nullptr);
  }
  // Titles and actions are copies.
  char title[] = "Copy";
  // The title sits in a local array, so a stored address equal to it would dangle once the test
  // returns.
  Ihandle* b = IupButton(title, nullptr);
  EXPECT_NE(iupTableGet(b->env, "TITLE"), title);

  Ihandle* color = IupColor(255, 128, 0);
  EXPECT_EQ(color->type, COLOR_);
  // Each component is stored under a key that spells the pure colour, so the 128 of IupColor(255,
  // 128, 0) is found under "0 255 0".
  EXPECT_EQ(Own(color, "255 0 0"), "255");
  EXPECT_EQ(Own(color, "0 255 0"), "128");
  EXPECT_EQ(Own(color, "0 0 255"), "0");
}

TEST_F(Classes, ImagesKeepACopyOfTheirPixelsWithinALimit) {
  const unsigned char pixels[6] = {1, 2, 3, 4, 5, 6};
  Ihandle* image = IupImage(3, 2, pixels);
  EXPECT_EQ(image->type, IMAGE_);
  EXPECT_EQ(Own(image, "WIDTH"), "3");
  EXPECT_EQ(Own(image, "HEIGHT"), "2");
  ASSERT_NE(image->data, nullptr);
  // A different address with the same six bytes proves the copy. The size is one byte per pixel, 3
  // * 2 = 6.
  EXPECT_NE(image->data, pixels);
  EXPECT_EQ(std::vector<unsigned char>(static_cast<unsigned char*>(image->data),
                                       static_cast<unsigned char*>(image->data) + 6),
            std::vector<unsigned char>(pixels, pixels + 6));
  IupDestroy(image);  // frees the copy

  kestest::CapturedLog log;
  // 100000 * 100000 is 10,000,000,000 pixels, more than a 32-bit int can hold. The pixels must be
  // refused before anything is read, because the array passed has only six bytes. The element is
  // still made and keeps its sizes; only data stays null.
  Ihandle* huge = IupImage(100000, 100000, pixels);
  EXPECT_EQ(huge->data, nullptr);
  EXPECT_EQ(Own(huge, "WIDTH"), "100000");
  EXPECT_NE(log.text.find("too large"), std::string::npos);
  // Without pixels the result is an image whose data is null, not a null element.
  EXPECT_EQ(IupImage(2, 2, nullptr)->data, nullptr);
}

TEST_F(Classes, BoxesAndDialogsTakeTheirChildrenAndRefuseParentedOnes) {
  Ihandle* a = IupLabel("a");
  Ihandle* b = IupLabel("b");
  Ihandle* box = IupVbox(a, b, nullptr);
  EXPECT_EQ(Children(box), (std::vector<Ihandle*>{a, b}));

  kestest::CapturedLog log;
  Ihandle* c = IupLabel("c");
  // b has a parent: the new hbox is abandoned, c is free again and alive.
  EXPECT_EQ(IupHbox(c, b, nullptr), nullptr);
  EXPECT_NE(log.text.find("already has a parent"), std::string::npos);
  EXPECT_EQ(c->parent, nullptr);
  // Abandoning the half-built box must not destroy the children it had already taken, since the
  // caller still holds c.
  EXPECT_TRUE(koIsLiveHandle(c));
  // The refusal leaves b where it was, in the first box and in the same order.
  EXPECT_EQ(Children(box), (std::vector<Ihandle*>{a, b}));
  EXPECT_EQ(IupMenu(a, nullptr), nullptr);
  EXPECT_EQ(IupSubmenu("s", a), nullptr);

  // The count is taken first to show that a refused dialog leaves no entry behind in the dialog
  // list.
  const int listed = iupDlgListCount();
  EXPECT_EQ(IupDialog(a), nullptr);
  EXPECT_EQ(iupDlgListCount(), listed);
  Ihandle* dialog = IupDialog(c);
  EXPECT_EQ(Children(dialog), std::vector<Ihandle*>{c});
  // A new dialog goes to the front of the list.
  EXPECT_EQ(iupDlgListFirst(), dialog);
  EXPECT_EQ(IupGetParent(c), dialog);
}

TEST_F(Classes, CreateByNameIgnoresCaseAndTakesTheChildrenItsTypeTakes) {
  Ihandle* l1 = IupLabel("1");
  Ihandle* l2 = IupLabel("2");
  // Child arrays end with a null pointer, as the variadic creators' argument lists do.
  Ihandle* two[] = {l1, l2, nullptr};
  Ihandle* hbox = IupCreatev("HBox", two);
  ASSERT_NE(hbox, nullptr);
  EXPECT_EQ(hbox->type, HBOX_);
  EXPECT_EQ(Children(hbox), (std::vector<Ihandle*>{l1, l2}));
  // Creation by name gives the box the same default alignment as IupHbox does.
  EXPECT_STREQ(IupGetAttribute(hbox, "ALIGNMENT"), "ATOP");

  const int listed = iupDlgListCount();
  Ihandle* dialog = IupCreatev("dialog", nullptr);
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->firstchild, nullptr);
  EXPECT_EQ(iupDlgListCount(), listed + 1);
  EXPECT_EQ(iupDlgListFirst(), dialog);

  Ihandle* l3 = IupLabel("3");
  Ihandle* one[] = {l3, nullptr};
  // A frame made by name ignores the children passed. So l3 is still free afterwards, and the
  // radio can take it from the same array; had the frame kept it, it would already have a parent.
  Ihandle* frame = IupCreatev("FRAME", one);
  EXPECT_EQ(frame->type, FRAME_);
  EXPECT_EQ(frame->firstchild, nullptr);
  Ihandle* radio = IupCreatev("radio", one);
  EXPECT_EQ(Children(radio), std::vector<Ihandle*>{l3});

  const struct {
    const char* name;
    const char* type;
  } bare[] = {{"canvas", CANVAS_},   {"Button", BUTTON_},       {"toggle", TOGGLE_},      {"label", LABEL_},
              {"list", LIST_},       {"multiline", MULTILINE_}, {"text", TEXT_},          {"item", ITEM_},
              {"submenu", SUBMENU_}, {"vbox", VBOX_},           {"zbox", ZBOX_},          {"menu", MENU_},
              {"user", USER_},       {"fill", FILL_},           {"separator", SEPARATOR_}};
  for (const auto& t : bare) {
    Ihandle* e = IupCreatev(t.name, nullptr);
    ASSERT_NE(e, nullptr) << t.name;
    EXPECT_EQ(e->type, t.type) << t.name;
    EXPECT_EQ(e->firstchild, nullptr) << t.name;
  }
  // Images cannot be made by name. This and the unknown type return null without tripping a check,
  // as the empty Take() at the end of the test confirms.
  EXPECT_EQ(IupCreatev("image", nullptr), nullptr);
  EXPECT_EQ(IupCreatev("no such type", nullptr), nullptr);

  Ihandle* l4 = IupLabel("4");
  Ihandle* viaList = IupCreate("vbox", l4, nullptr);
  EXPECT_EQ(Children(viaList), std::vector<Ihandle*>{l4});
  EXPECT_EQ(IupCreate("vbox", nullptr)->firstchild, nullptr);
  EXPECT_EQ(checks.Take(), Strings{});
}

// The limit applies when an element is created, not when a class is registered: all three names
// register. 28 letters pass silently, 29 trip the check but still give an element, and 30 trip it
// and give null. As 29 letters already fail size < 30, size there is more than the letter count.
TEST_F(Classes, TypeNamesOf29CharactersAreReportedAndOf30Refused) {
  const std::string n28(28, 'a'), n29(29, 'b'), n30(30, 'c');
  ASSERT_NE(iupCpiCreateNewClass(n28.c_str(), nullptr), nullptr);
  ASSERT_NE(iupCpiCreateNewClass(n29.c_str(), nullptr), nullptr);
  ASSERT_NE(iupCpiCreateNewClass(n30.c_str(), nullptr), nullptr);
  EXPECT_NE(IupCreatev(n28.c_str(), nullptr), nullptr);
  EXPECT_EQ(checks.Take(), Strings{});
  EXPECT_NE(IupCreatev(n29.c_str(), nullptr), nullptr);
  EXPECT_EQ(checks.Take(), Strings{"icreate: size < 30 && size > 0"});
  EXPECT_EQ(IupCreatev(n30.c_str(), nullptr), nullptr);
  EXPECT_EQ(checks.Take(), Strings{"icreate: size < 30 && size > 0"});
  EXPECT_EQ(IupCreatev(nullptr, nullptr), nullptr);
  EXPECT_EQ(checks.Take(), Strings{"icreate: name"});
}

// A CREATE method for the tests: a canvas that takes at most the first child. It accepts a null
// array as well as an empty list, and leaves setting iclass to its caller.
Ihandle* MakeGauge(Iclass*, Ihandle** children) {
  Ihandle* e = IupCanvas(nullptr);
  if (children && children[0]) IupAppend(e, children[0]);
  return e;
}

TEST_F(Classes, AClassIsRegisteredOnceAndMakesItsElements) {
  Iclass* gauge = iupCpiCreateNewClass("gauge", "c");
  ASSERT_NE(gauge, nullptr);
  EXPECT_STREQ(gauge->name, "gauge");
  EXPECT_STREQ(gauge->format, "c");
  // Registering a name twice returns null and keeps the first class. This is silent, whereas the
  // null name below trips a check.
  EXPECT_EQ(iupCpiCreateNewClass("gauge", nullptr), nullptr);
  EXPECT_EQ(iupCpiGetClass("gauge"), gauge);
  EXPECT_EQ(iupCpiCreateNewClass(nullptr, nullptr), nullptr);
  EXPECT_EQ(checks.Take(), Strings{"icpi: name != NULL"});

  // The default CREATE: a canvas with an empty ACTION.
  Ihandle* plain = IupCreatev("Gauge", nullptr);
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(plain->iclass, gauge);
  // The element's type stays CANVAS_ while IupGetType answers with the class name, so code that
  // branches on type treats it as a canvas.
  EXPECT_EQ(plain->type, CANVAS_);
  EXPECT_STREQ(IupGetType(plain), "gauge");
  EXPECT_STREQ(IupGetAttribute(plain, "ACTION"), "");

  EXPECT_EQ(iupCpiSetClassMethod(gauge, "CREATE", MakeGauge), 0);
  Ihandle* child = IupLabel("c");
  Ihandle* children[] = {child, nullptr};
  Ihandle* made = IupCreatev("gauge", children);
  EXPECT_EQ(made->firstchild, child);
  // Clearing CREATE does not bring the default back: the class can then make no element at all.
  iupCpiSetClassMethod(gauge, "CREATE", nullptr);
  EXPECT_EQ(IupCreatev("gauge", nullptr), nullptr);

  // A mixed-case class is found by the text format under its lower-cased
  // name; creation by name looks for the lower-cased name too.
  Iclass* mixed = iupCpiCreateNewClass("NavMap", nullptr);
  EXPECT_EQ(iupLexGetClass("navmap"), mixed);
  EXPECT_EQ(iupLexGetClass("gauge"), gauge);
  // Even the exact spelling fails, because the request is lower-cased to "navmap" while the class
  // is registered as "NavMap".
  EXPECT_EQ(IupCreatev("NavMap", nullptr), nullptr);
}

TEST_F(Classes, MethodsAreSetByTheirExactNameAndSignature) {
  Iclass* c = iupCpiCreateNewClass("methods", nullptr);
  // The typed constants turn the lambdas into function pointers of one exact signature, which is
  // what iupCpiSetClassMethod matches against the method name.
  const IclassSetAttrFn setattr = [](Ihandle*, const char*, const char*) {};
  const IclassIntIntFn twoInts = [](Ihandle*, int, int) { return 0; };
  // 0 means that the method was stored and 1 that it was refused. Names are case-sensitive, and a
  // refusal leaves the slot as it was.
  EXPECT_EQ(iupCpiSetClassMethod(c, "setattr", setattr), 1);
  EXPECT_NE(c->setattr, setattr);
  EXPECT_EQ(iupCpiSetClassMethod(c, "SETATTR", setattr), 0);
  EXPECT_EQ(c->setattr, setattr);
  EXPECT_EQ(iupCpiSetClassMethod(c, "POPUP", twoInts), 0);
  EXPECT_EQ(c->popup, twoInts);
  EXPECT_EQ(iupCpiSetClassMethod(c, "SETCURRENTSIZE", twoInts), 0);
  // A function of another method's signature is refused.
  EXPECT_EQ(iupCpiSetClassMethod(c, "GETATTR", twoInts), 1);
  // Null is accepted as a function only for a known method, where it clears the slot.
  EXPECT_EQ(iupCpiSetClassMethod(c, "NOSUCH", nullptr), 1);
  EXPECT_EQ(iupCpiSetClassMethod(c, "MAP", nullptr), 0);
  EXPECT_EQ(c->map, nullptr);
  EXPECT_EQ(checks.Take(), Strings{});
  EXPECT_EQ(iupCpiSetClassMethod(nullptr, "SETATTR", setattr), 1);
  EXPECT_EQ(iupCpiSetClassMethod(c, nullptr, setattr), 1);
  EXPECT_EQ(checks.Take(), (Strings{"icpi: iupCpiclass != NULL", "icpi: method != NULL"}));
}

TEST_F(Classes, DefaultSizesGoThroughTheCanvasNaturalSize) {
  Iclass* c = iupCpiCreateNewClass("sized", nullptr);
  iupCpiSetClassMethod(c, "CREATE", MakeGauge);
  Ihandle* e = native.Label(IupCreatev("sized", nullptr), "sized");
  // Drops whatever creation recorded, so that the next Take() shows only the size query.
  native.Take();
  native.canvasWidth = 33;
  native.canvasHeight = 44;
  iupCpiSetNaturalSize(e);
  EXPECT_EQ(native.Take(), Strings{"canvas size sized"});
  EXPECT_EQ(e->naturalw, 33);
  EXPECT_EQ(e->naturalh, 44);

  // Current size: the given one along expanding directions only.
  e->expand = 0x80;
  c->setcurrentsize(e, 100, 200);
  EXPECT_EQ(e->currentw, 100);
  EXPECT_EQ(e->currenth, 44);
  e->expand = 0x10;
  c->setcurrentsize(e, 100, 200);
  EXPECT_EQ(e->currentw, 33);
  EXPECT_EQ(e->currenth, 200);
  c->setposition(e, 5, 6);
  EXPECT_EQ(e->x, 5);
  EXPECT_EQ(e->y, 6);

  // Without GETSIZE the natural size stays; without SETNATURALSIZE it is 0.
  iupCpiSetClassMethod(c, "GETSIZE", nullptr);
  EXPECT_EQ(iupCpiSetNaturalSize(e), 0);
  iupCpiSetClassMethod(c, "SETNATURALSIZE", nullptr);
  EXPECT_EQ(iupCpiSetNaturalSize(e), 0);
  // With either method missing the native canvas is not asked for its size.
  EXPECT_EQ(native.Take(), Strings{});
}

TEST_F(Classes, MappingUsesTheClassOrTheNativeLayerUnderTheParent) {
  Ihandle* dialog = native.Label(IupDialog(nullptr), "dialog");
  // A made-up widget pointer stands in for a mapped dialog. It is cleared at the end of the test
  // so that nothing later uses it as a real widget.
  dialog->native = FakeWidget(1);
  Ihandle* label = native.Label(IupLabel("x"), "label");
  g_koMapping = {nullptr, FakeWidget(5)};
  EXPECT_EQ(iupCpiMap(label, dialog), 7);
  EXPECT_EQ(native.Take(), Strings{"map label under dialog"});
  EXPECT_EQ(label->parent, dialog);  // recorded, not linked
  EXPECT_EQ(dialog->firstchild, nullptr);
  EXPECT_EQ(g_koMapping.dialog, nullptr);
  EXPECT_EQ(g_koMapping.parentWindow, FakeWidget(5));
  // The dialog does not list the label, so the one-way parent link is removed before anything
  // follows it.
  label->parent = nullptr;

  // The default MAP creates the widget; without MAP the answer is non-zero.
  Iclass* c = iupCpiCreateNewClass("mapped", nullptr);
  Ihandle* e = native.Label(IupCreatev("mapped", nullptr), "mapped");
  EXPECT_EQ(iupCpiMap(e, nullptr), 0);
  EXPECT_EQ(native.Take(), Strings{"create mapped"});
  iupCpiSetClassMethod(c, "MAP", nullptr);
  EXPECT_NE(iupCpiMap(e, nullptr), 0);
  // A parent inside the element's own subtree is not recorded.
  Ihandle* inner = IupLabel("inner");
  Ihandle* box = IupVbox(inner, nullptr);
  // Recording inner as the parent of box would close a loop, box to inner to box, and a walk up
  // the parents would never end.
  iupCpiMap(box, inner);
  EXPECT_EQ(box->parent, nullptr);
  g_koMapping = {nullptr, nullptr};
  dialog->native = nullptr;
}

TEST_F(Classes, ClassElementsOutlivingTheCloseLetGoOfTheirClass) {
  iupCpiCreateNewClass("lingering", nullptr);
  Ihandle* e = IupCreatev("lingering", nullptr);
  ASSERT_NE(e->iclass, nullptr);
  // Closing frees the classes while e is still alive, so its iclass has to be cleared or it would
  // dangle. IupGetType then falls back to the underlying type.
  IupClose();
  EXPECT_EQ(e->iclass, nullptr);
  EXPECT_STREQ(IupGetType(e), "canvas");
  IupDestroy(e);
  // Leaves the toolkit open again, as it was when the test body began.
  IupOpen();
}

}  // namespace
