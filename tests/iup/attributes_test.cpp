// Attributes: storing and forwarding, the native guard, reading with
// inheritance and defaults, the list forms, booleans and integers, global
// attributes and the function registry.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "gk/gamelog.h"
#include "iup/iattrib.h"
#include "iup/icpi.h"
#include "iup/istr.h"
#include "iup/itable.h"
#include "iup/iup.h"
#include "tests/iup/iupfixture.h"

namespace {

using iuptest::FakeWidget;
using Strings = std::vector<std::string>;

class Attributes : public iuptest::IupTest {
 protected:
  // Reads the element's own table directly, past the native layer, the inheritance and the
  // defaults that IupGetAttribute also consults; null when the name is not stored.
  const char* Own(Ihandle* e, const char* name) { return static_cast<const char*>(iupTableGet(e->env, name)); }
};

TEST_F(Attributes, SetKeepsThePointerStoreCopiesAndNullRemoves) {
  Ihandle* e = native.Label(IupLabel(nullptr), "label");
  // Switched on after the element is made, so that only the sets made by the test are recorded.
  native.recordSets = true;
  char title[] = "Ok";
  IupSetAttribute(e, "TITLE", title);
  // Compares addresses, not texts: the caller's buffer itself is stored, so it must live as long
  // as the attribute does. The stored copy below has the same text at another address.
  EXPECT_EQ(Own(e, "TITLE"), title);
  IupStoreAttribute(e, "VALUE", title);
  EXPECT_NE(Own(e, "VALUE"), title);
  EXPECT_STREQ(Own(e, "VALUE"), "Ok");
  IupSetAttribute(e, "TITLE", nullptr);
  EXPECT_EQ(Own(e, "TITLE"), nullptr);
  EXPECT_EQ(native.Take(), (Strings{"set label TITLE=Ok", "set label VALUE=Ok", "set label TITLE=(null)"}));

  // No fixed buffer: a long formatted text arrives whole.
  const std::string longText(40000, 'z');
  IupSetfAttribute(e, "LONG", "%s-%d", longText.c_str(), 7);
  EXPECT_EQ(std::string(Own(e, "LONG")), longText + "-7");

  // A null element or name is ignored by the setters and answered with null by the getter.
  IupSetAttribute(nullptr, "A", "1");
  IupSetAttribute(e, nullptr, "1");
  IupStoreAttribute(nullptr, "A", "1");
  IupSetfAttribute(nullptr, "A", "%d", 1);
  EXPECT_EQ(IupGetAttribute(nullptr, "A"), nullptr);
  EXPECT_EQ(IupGetAttribute(e, nullptr), nullptr);
}

TEST_F(Attributes, AMappedElementsRefusedNameChangesNothing) {
  Ihandle* button = native.Label(IupButton("Go", "go_cb"), "button");
  native.refused = {"ACTION"};
  native.recordSets = true;
  // Not mapped: the guard is not asked.
  IupSetAttribute(button, "ACTION", "first_cb");
  EXPECT_STREQ(Own(button, "ACTION"), "first_cb");
  // Any native pointer makes the element count as mapped, and from here on the guard is asked.
  button->native = FakeWidget(1);
  IupStoreAttribute(button, "ACTION", "second_cb");
  IupSetAttribute(button, "ACTION", "third_cb");
  // Neither the copying nor the plain set got through, and the record below shows that the refused
  // values were not forwarded either.
  EXPECT_STREQ(Own(button, "ACTION"), "first_cb");
  IupSetAttribute(button, "TITLE", "Stop");
  EXPECT_EQ(native.Take(), (Strings{"set button ACTION=first_cb", "set button TITLE=Stop"}));
  // Removing is not guarded.
  IupSetAttribute(button, "ACTION", nullptr);
  EXPECT_EQ(Own(button, "ACTION"), nullptr);
  // The fake pointer is taken off again so that nothing afterwards treats the element as mapped.
  button->native = nullptr;
}

TEST_F(Attributes, ClassElementsSetAndReadThroughTheirMethods) {
  // Static because the lambdas are turned into plain function pointers and so cannot capture;
  // cleared because it would keep its lines if the test ran again.
  static Strings seen;
  seen.clear();
  Iclass* control = iupCpiCreateNewClass("gauge", nullptr);
  iupCpiSetClassMethod(control, "SETATTR", IclassSetAttrFn{[](Ihandle*, const char* name, const char* value) {
                         seen.push_back(std::string(name) + "=" + (value ? value : "(null)"));
                       }});
  // Null means no answer, and the lookup goes on to the element's stored attributes.
  iupCpiSetClassMethod(control, "GETATTR", IclassGetAttrFn{[](Ihandle*, const char* name) -> char* {
                         return std::string(name) == "COMPUTED" ? const_cast<char*>("42") : nullptr;
                       }});
  iupCpiSetClassMethod(control, "GETDEFAULTATTR", IclassGetAttrFn{[](Ihandle*, const char* name) -> char* {
                         return std::string(name) == "COLOR" ? const_cast<char*>("0 0 0") : nullptr;
                       }});
  Ihandle* e = IupCreatev("gauge", nullptr);
  ASSERT_NE(e, nullptr);
  native.recordSets = true;
  // A rival answer that must lose: for an element of a registered class the class's method is
  // asked instead of the native layer.
  native.answers["COMPUTED"] = "native";
  IupSetAttribute(e, "VALUE", "3");
  IupSetAttributes(e, "A=1,B");
  EXPECT_EQ(seen, (Strings{"VALUE=3", "A=1", "B=(null)"}));
  EXPECT_EQ(native.Take(), Strings{});
  EXPECT_STREQ(IupGetAttribute(e, "COMPUTED"), "42");
  EXPECT_STREQ(IupGetAttribute(e, "VALUE"), "3");
  EXPECT_STREQ(IupGetAttribute(e, "COLOR"), "0 0 0");
  // The class's default counts only while nothing is stored under the name.
  IupSetAttribute(e, "COLOR", "1 2 3");
  EXPECT_STREQ(IupGetAttribute(e, "COLOR"), "1 2 3");
  // A class without the methods: nothing forwarded, nothing answered.
  iupCpiSetClassMethod(control, "SETATTR", nullptr);
  iupCpiSetClassMethod(control, "GETDEFAULTATTR", nullptr);
  // The count taken before the set shows that nothing was forwarded after the method was removed,
  // while the value is still stored.
  const size_t forwarded = seen.size();
  IupSetAttribute(e, "QUIET", "1");
  EXPECT_EQ(seen.size(), forwarded);
  EXPECT_STREQ(IupGetAttribute(e, "QUIET"), "1");
  EXPECT_EQ(IupGetAttribute(e, "BORDER"), nullptr);
}

TEST_F(Attributes, BuiltInElementsAskTheNativeLayerFirstAndForItsDefaultLast) {
  Ihandle* e = IupLabel("x");
  native.answers["RASTERSIZE"] = "10x20";
  native.defaults["BORDER"] = "YES";
  native.defaults["TITLE"] = "default";
  // Stored, but hidden on reading: the native layer's own answer of 10x20 comes before the table.
  // Its default comes last, so the stored title x wins over "default".
  IupSetAttribute(e, "RASTERSIZE", "1x1");
  EXPECT_STREQ(IupGetAttribute(e, "RASTERSIZE"), "10x20");
  EXPECT_STREQ(IupGetAttribute(e, "BORDER"), "YES");
  EXPECT_STREQ(IupGetAttribute(e, "TITLE"), "x");
  EXPECT_EQ(IupGetAttribute(e, "NOTHING"), nullptr);
}

TEST_F(Attributes, FontAndVisibleAreInheritedOtherNamesAreNot) {
  // Three levels, so that a value set on the outer box has to be found two steps up.
  Ihandle* child = IupLabel("c");
  Ihandle* inner = IupHbox(child, nullptr);
  Ihandle* box = IupVbox(inner, nullptr);
  IupSetAttribute(box, "FONT", "12");
  IupSetAttribute(box, "visible", "NO");
  IupSetAttribute(box, "TITLE", "box");
  EXPECT_STREQ(IupGetAttribute(child, "FONT"), "12");
  EXPECT_STREQ(IupGetAttribute(child, "VISIBLE"), nullptr);  // names are case-sensitive keys
  // Whether a name is inherited is decided without regard to case, but the lookup on each ancestor
  // needs the exact spelling it was set with.
  EXPECT_STREQ(IupGetAttribute(child, "visible"), "NO");
  EXPECT_STREQ(IupGetAttribute(child, "TITLE"), "c");
  EXPECT_EQ(IupGetAttribute(inner, "TITLE"), nullptr);
  // The nearest ancestor wins: 14 on the inner box hides 12 on the outer one.
  IupSetAttribute(inner, "FONT", "14");
  EXPECT_STREQ(iupGetInheritedAttribute(child, "FONT"), "14");

  // Pointer attributes hold an address instead of text, so code that lists or copies values must
  // not read them as strings. Both questions ignore case, and a null name is neither kind.
  const struct {
    const char* name;
    int inheritable;
    int pointer;
  } names[] = {{"FONT", 1, 0},
               {"Visible", 1, 0},
               {"TITLE", 0, 0},
               {"wid", 0, 1},
               {"CONID", 0, 1},
               {"HFONT", 0, 1},
               {"NATIVEPARENT", 0, 1},
               {"PREVIEWDC", 0, 1},
               {"HINSTANCE", 0, 1},
               {"IUPLUA_OBJECT_TABLE", 0, 1},
               {"lua5_state_context", 0, 1},
               {"cached_texture", 0, 1},
               {"WIN_LASTTOGGLE", 0, 1},
               {"LastFocus_IupWin", 0, 1},
               {nullptr, 0, 0}};
  for (const auto& n : names) {
    EXPECT_EQ(iupIsInheritable(n.name), n.inheritable) << (n.name ? n.name : "null");
    EXPECT_EQ(iupIsPointerAttribute(n.name), n.pointer) << (n.name ? n.name : "null");
  }
}

TEST_F(Attributes, IntegersAndBooleans) {
  Ihandle* e = IupLabel(nullptr);
  // The integer reading knows YES and ON only in capitals, the boolean reading in any case, so
  // "Yes" gives 0 and 1. A number is read up to the first other character, and one out of range
  // stops at the limit of int. The boolean is -1 for anything that is neither a yes nor a no,
  // numbers included.
  const struct {
    const char* value;
    int integer;
    int boolean;
  } cases[] = {{"12abc", 12, -1},
               {"Yes", 0, 1},
               {"YES", 1, 1},
               {"ON", 1, 1},
               {"on", 0, 1},
               {"NO", 0, 0},
               {"off", 0, 0},
               {"maybe", 0, -1},
               {" -7", -7, -1},
               {"+3", 3, -1},
               {"", 0, -1},
               {"99999999999", 2147483647, -1},
               {"-99999999999", -2147483647 - 1, -1},
               {nullptr, 0, -1}};
  for (const auto& c : cases) {
    IupSetAttribute(e, "V", c.value);
    EXPECT_EQ(IupGetInt(e, "V"), c.integer) << (c.value ? c.value : "null");
    EXPECT_EQ(iupGetBoolean(e, "V"), c.boolean) << (c.value ? c.value : "null");
  }
}

TEST_F(Attributes, GetAttributesListsOwnAttributesInIterationOrder) {
  Ihandle* e = IupLabel(nullptr);
  // Removes anything the constructor may have stored under these names, so that exactly the two
  // attributes set below are listed.
  IupSetAttribute(e, "TITLE", nullptr);
  IupSetAttribute(e, "ALIGNMENT", nullptr);
  int widget = 0;
  IupSetAttribute(e, "TITLE", "Ok");
  IupSetAttribute(e, "WID", reinterpret_cast<const char*>(&widget));
  char pointer[32];
  // The printed form of a pointer differs between platforms, so the expected text is made with the
  // same format instead of being written out.
  std::snprintf(pointer, sizeof pointer, "%p", static_cast<void*>(&widget));
  ASSERT_EQ(pointer[0], '0');
  // The order is the table's.
  Strings expected;
  for (const void* k = iupTableFirst(e->env); k; k = iupTableNext(e->env))
    expected.push_back(std::string(static_cast<const char*>(k)) == "TITLE" ? "TITLE=\"Ok\""
                                                                           : "WID=\"" + std::string(pointer) + "\"");
  ASSERT_EQ(expected.size(), 2u);
  EXPECT_EQ(std::string(IupGetAttributes(e)), expected[0] + "," + expected[1]);

  // No fixed buffer: a long value is listed whole.
  const std::string longText(20000, 'q');
  IupStoreAttribute(e, "TITLE", longText.c_str());
  EXPECT_NE(std::string(IupGetAttributes(e)).find("TITLE=\"" + longText + "\""), std::string::npos);
  IupSetAttribute(e, "TITLE", nullptr);
  IupSetAttribute(e, "WID", nullptr);
  // An element without attributes gives an empty text, a null element gives null.
  EXPECT_STREQ(IupGetAttributes(e), "");
  EXPECT_EQ(IupGetAttributes(nullptr), nullptr);
}

TEST_F(Attributes, SetAttributesParsesPairsQuotesAndEmptyPairs) {
  // Empty pairs and pairs without a name are skipped; a name without a value is forwarded with
  // null. Blanks and control characters separate tokens, and the last token on each side of the
  // equals sign counts, so "A B=1" sets B and "A=1 2" gives 2. Quotes protect commas, blanks and
  // equals signs, and an unclosed one runs to the end of the text. Bytes above 127 are ordinary
  // characters.
  const struct {
    const char* text;
    Strings forwarded;
  } cases[] = {
      {"A=1,,B", {"A=1", "B=(null)"}},
      {"FONT=12, ACTIVE=NO", {"FONT=12", "ACTIVE=NO"}},
      {"TITLE=\"a, b = c\"", {"TITLE=a, b = c"}},
      {"TITLE=\"open", {"TITLE=open"}},
      {"\"\"=x,=y, Z=", {"Z=(null)"}},
      {"A B=1", {"B=1"}},
      {"A=1 2", {"A=2"}},
      {"\tX\n=\r\"\xff\"\x01,Y=caf\xc3\xa9", {"X=\xff", "Y=caf\xc3\xa9"}},
      {"", {}},
      {",,,", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Ihandle* e = native.Label(IupCanvas(nullptr), "e");
    native.Take();
    // Recording is on only around the call, so making and destroying the element leaves no lines
    // in the comparison.
    native.recordSets = true;
    IupSetAttributes(e, c.text);
    native.recordSets = false;
    Strings expected;
    for (const std::string& f : c.forwarded) expected.push_back("set e " + f);
    EXPECT_EQ(native.Take(), expected);
    IupDestroy(e);
  }

  Ihandle* e = IupCanvas(nullptr);
  IupSetAttributes(e, "A=1,,B");
  EXPECT_STREQ(Own(e, "A"), "1");
  // The null for B was forwarded to the setter but made no entry in the table.
  EXPECT_EQ(Own(e, "B"), nullptr);
  // A pair without a value leaves the stored one; tokens keep 255 characters.
  const std::string longName(300, 'N');
  // The name of 300 characters is cut, so its value is found under the first 255.
  IupSetAttributes(e, ("A," + longName + "=v").c_str());
  EXPECT_STREQ(Own(e, "A"), "1");
  EXPECT_STREQ(Own(e, std::string(255, 'N').c_str()), "v");
  // The native guard is not asked.
  native.refused = {"A"};
  e->native = FakeWidget(1);
  IupSetAttributes(e, "A=2");
  EXPECT_STREQ(Own(e, "A"), "2");
  e->native = nullptr;
  IupSetAttributes(nullptr, "A=1");
  IupSetAttributes(e, nullptr);
}

TEST_F(Attributes, SetAttributesFromASetterKeepsTheOuterList) {
  // Static for the setter below, which as a plain function pointer cannot capture it.
  static Ihandle* target;
  Iclass* control = iupCpiCreateNewClass("nested", nullptr);
  // The setter starts a second parse while the outer list is only half read. If the parser kept
  // its place in shared storage, the inner call would overwrite it and AFTER would be lost.
  iupCpiSetClassMethod(control, "SETATTR", IclassSetAttrFn{[](Ihandle*, const char* name, const char*) {
                         if (std::string(name) == "OUTER") IupSetAttributes(target, "INNER1=x,INNER2=y");
                       }});
  Ihandle* e = IupCreatev("nested", nullptr);
  target = IupLabel(nullptr);
  IupSetAttributes(e, "OUTER=1,AFTER=2");
  EXPECT_STREQ(Own(e, "AFTER"), "2");
  EXPECT_STREQ(Own(target, "INNER2"), "y");
}

TEST_F(Attributes, GlobalsAskTheNativeLayerFirst) {
  IupSetGlobal("PARENTDIALOG", "main");
  EXPECT_STREQ(IupGetGlobal("PARENTDIALOG"), "main");
  char text[] = "copied";
  IupStoreGlobal("STORED", text);
  // Changing the buffer after the call shows that the global holds a copy.
  text[0] = 'X';
  EXPECT_STREQ(IupGetGlobal("STORED"), "copied");
  IupStoreGlobal("STORED", nullptr);
  EXPECT_EQ(IupGetGlobal("STORED"), nullptr);
  native.globals["SCREENSIZE"] = "1920x1080";
  // The set is accepted, but reading still gives the native layer's answer.
  IupSetGlobal("SCREENSIZE", "1x1");
  EXPECT_STREQ(IupGetGlobal("SCREENSIZE"), "1920x1080");
  // Storing a null value is a normal removal and reports nothing; only the three null keys below
  // are reported, and each of those calls still returns.
  EXPECT_EQ(checks.Take(), Strings{});
  IupSetGlobal(nullptr, "x");
  IupStoreGlobal(nullptr, "x");
  EXPECT_EQ(IupGetGlobal(nullptr), nullptr);
  EXPECT_EQ(checks.Take(), (Strings{"ienv: key != NULL", "ienv: key != NULL", "ienv: key != NULL"}));
}

int FirstCallback(Ihandle*, std::span<const Ivalue>) { return 1; }
int DefaultCallback(Ihandle*, std::span<const Ivalue>) { return 2; }
// Adds the integers in one pass and writes the sum to the output arguments in a second, so an
// output standing before some of the integers still gets the whole sum. Other kinds are skipped.
int SumCallback(Ihandle*, std::span<const Ivalue> args) {
  int sum = 0;
  for (const Ivalue& a : args)
    if (a.kind == Ivalue::Kind::kInt) sum += a.i;
  for (const Ivalue& a : args)
    if (a.kind == Ivalue::Kind::kOutInt) *a.out = static_cast<uint32_t>(sum);
  return sum;
}

TEST_F(Attributes, TheFunctionRegistryFallsBackToTheDefaultExceptForIdle) {
  EXPECT_EQ(IupGetFunction("no_such"), nullptr);
  // Setting answers with the function registered before, null for the first one.
  EXPECT_EQ(IupSetFunction("first", FirstCallback), nullptr);
  EXPECT_EQ(IupSetFunction("first", SumCallback), FirstCallback);
  EXPECT_EQ(IupGetFunction("first"), SumCallback);
  IupSetFunction("iup-default", DefaultCallback);
  EXPECT_EQ(IupGetFunction("no_such"), DefaultCallback);
  // The idle function must be set by name: with the default standing in, merely asking for it
  // would find an idle handler nobody registered.
  EXPECT_EQ(IupGetFunction("iup-idle"), nullptr);
  IupSetFunction("iup-idle", FirstCallback);
  EXPECT_EQ(IupGetFunction("iup-idle"), FirstCallback);
  // Null removes the entry and still answers with the old function; after that the name falls back
  // to the default again.
  EXPECT_EQ(IupSetFunction("first", nullptr), SumCallback);
  EXPECT_EQ(IupGetFunction("first"), DefaultCallback);
  EXPECT_EQ(IupGetFunction(nullptr), nullptr);

  // One call shape for every callback.
  uint32_t out = 0;
  // The string is passed over, so the sum is 3 + 4 = 7, both returned and written to out.
  const Ivalue args[] = {Ivalue::Int(3), Ivalue::String("x"), Ivalue::Int(4), Ivalue::OutInt(&out)};
  EXPECT_EQ(SumCallback(nullptr, args), 7);
  EXPECT_EQ(out, 7u);
}

TEST(IupStrings, EqualNoCaseAndCutAt) {
  const struct {
    const char* a;
    const char* b;
    bool equal;
  } cases[] = {{"Font", "FONT", true}, {"font", "fonts", false}, {"", "", true},
               {"a", nullptr, false},  {"[", "{", false},        {"ÄB", "Äb", true}};
  // The result is zero for equal texts, as with strcmp. The brackets differ by the same bit as a
  // capital and its small letter, so they show that only letters are folded.
  for (const auto& c : cases) EXPECT_EQ(iupStrEqualNoCase(c.a, c.b) == 0, c.equal) << c.a;
  const char* same = "x";
  EXPECT_EQ(iupStrEqualNoCase(same, same), 0);

  const char* cursor = "name:value";
  // The piece is a newly allocated copy that the caller frees, and the cursor moves past the
  // separator.
  char* piece = iupStrCutAt(&cursor, ':');
  EXPECT_STREQ(piece, "name");
  EXPECT_STREQ(cursor, "value");
  std::free(piece);
  // Without the separator the answer is null and the cursor stays, so the caller can still use the
  // rest.
  EXPECT_EQ(iupStrCutAt(&cursor, ':'), nullptr);
  EXPECT_STREQ(cursor, "value");
  // A separator at the very start gives an empty piece, not null; it is allocated as well and has
  // to be freed.
  piece = iupStrCutAt(&cursor, 'v');
  EXPECT_STREQ(piece, "");
  EXPECT_STREQ(cursor, "alue");
  std::free(piece);
}

}  // namespace
