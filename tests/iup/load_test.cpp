// Layout files read by IupLoad from a temporary directory: the elements,
// attribute lists and names a file makes, the scanner's strings, escapes
// and comments, control classes with their argument formats, and the first
// error's message.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "iup/icpi.h"
#include "iup/itypes.h"
#include "iup/iup.h"
#include "tests/iup/iupfixture.h"

namespace {

class Load : public iuptest::IupTest {
 protected:
  Load() {
    // An array rather than a pointer to a literal: mkdtemp writes the directory's real name over
    // the X's.
    char pattern[] = "/tmp/kes-led-XXXXXX";
    m_dir = mkdtemp(pattern);
  }
  ~Load() override { std::filesystem::remove_all(m_dir); }

  // Writes the text as f.led and loads it; the message, "" when none.
  std::string LoadText(const std::string& text) {
    const std::string path = Path();
    // The unnamed stream closes at the end of the statement, so the text is written out before the
    // load reads it. Binary mode keeps the bytes as they are, and each call replaces the file of
    // the call before.
    std::ofstream(path, std::ios::binary) << text;
    const char* message = IupLoad(path.c_str());
    return message ? message : "";
  }
  std::string Path() const { return m_dir + "/f.led"; }
  std::string Error(int line, const std::string& detail) const {
    return "led(" + Path() + "): bad input at line " + std::to_string(line) + " - " + detail + "\n";
  }

 private:
  std::string m_dir;
};

TEST_F(Load, ExampleMakesBindsAndSetsAttributes) {
  const std::string text =
      "# a small dialog\n"
      "dlg = dialog[TITLE=\"Hello, you\", SIZE=HALFxTHIRD](\n"
      "  vbox(label(\"Name:\"),\n"
      "       ok = button(\"Ok\", do_ok)))\n"
      "ok\n";
  // The bare ok on the last line refers to the element bound above it and is no error.
  ASSERT_EQ(LoadText(text), "");
  Ihandle* dlg = IupGetHandle("dlg");
  Ihandle* ok = IupGetHandle("ok");
  ASSERT_TRUE(dlg && ok);
  EXPECT_EQ(dlg->type, DIALOG_);
  EXPECT_STREQ(IupGetAttribute(dlg, "TITLE"), "Hello, you");
  EXPECT_STREQ(IupGetAttribute(dlg, "SIZE"), "HALFxTHIRD");
  Ihandle* box = dlg->firstchild;
  ASSERT_TRUE(box);
  EXPECT_EQ(box->type, VBOX_);
  ASSERT_TRUE(box->firstchild);
  EXPECT_EQ(box->firstchild->type, LABEL_);
  EXPECT_STREQ(IupGetAttribute(box->firstchild, "TITLE"), "Name:");
  // The name was bound in the middle of the tree, and it reaches the very element that sits beside
  // the label.
  EXPECT_EQ(box->firstchild->brother, ok);
  EXPECT_EQ(ok->type, BUTTON_);
  EXPECT_STREQ(IupGetAttribute(ok, "TITLE"), "Ok");
  EXPECT_STREQ(IupGetAttribute(ok, "ACTION"), "do_ok");
}

TEST_F(Load, ScannerStringsEscapesAndTypes) {
  const std::string text =
      "a = LABEL('its')\n"
      "b = label(\"one\\ntwo \\q\")\n"
      "k = label(\"a\\\")\n"
      "% a comment \\n c = label(\"not read\")\n"
      "c = color(1, 2, 300)\n"
      "d = image(2, 2, 1, 2, 3, 255)\n"
      "e = hotkeys(\"K_a\", f1, \"K_b\", f2)\n"
      "f = hbox(fill(), canvas(draw), list(pick), text(typed), multiline(typed))\n"
      "g = menu(item(\"Open\", open), separator(), submenu(\"More\", menu(item(\"x\", y))))\n"
      "h = radio(vbox(toggle(\"t\", t)))\n"
      "i = frame(zbox(user()))\n"
      "j = hb\\ox(label(\"z\"))\n";
  ASSERT_EQ(LoadText(text), "");
  EXPECT_STREQ(IupGetAttribute(IupGetHandle("a"), "TITLE"), "its");
  // The escaped n becomes a newline, and a backslash before a q simply drops out.
  EXPECT_STREQ(IupGetAttribute(IupGetHandle("b"), "TITLE"), "one\ntwo q");
  // The backslash does not protect the quote: the string still ends there, and the backslash
  // itself is dropped.
  EXPECT_STREQ(IupGetAttribute(IupGetHandle("k"), "TITLE"), "a");
  EXPECT_EQ(IupGetHandle("c")->type, COLOR_);
  EXPECT_STREQ(IupGetAttribute(IupGetHandle("c"), "0 0 255"), "300");
  Ihandle* image = IupGetHandle("d");
  ASSERT_TRUE(image->data);
  // The two sizes are not part of the data; the four numbers after them become one byte each.
  EXPECT_EQ(std::memcmp(image->data, "\x01\x02\x03\xff", 4), 0);
  EXPECT_EQ(IupGetHandle("e")->type, KEYACTION_);
  // The vectors compare pointers, not texts, so an element has to carry the shared type constant
  // itself.
  std::vector<const char*> types;
  for (Ihandle* c = IupGetHandle("f")->firstchild; c; c = c->brother) types.push_back(c->type);
  EXPECT_EQ(types, (std::vector<const char*>{FILL_, CANVAS_, LIST_, TEXT_, MULTILINE_}));
  Ihandle* menu = IupGetHandle("g");
  ASSERT_TRUE(menu->firstchild && menu->firstchild->brother && menu->firstchild->brother->brother);
  EXPECT_EQ(menu->firstchild->brother->brother->type, SUBMENU_);
  EXPECT_EQ(IupGetHandle("h")->firstchild->firstchild->type, TOGGLE_);
  EXPECT_EQ(IupGetHandle("i")->firstchild->firstchild->type, USER_);
  EXPECT_EQ(IupGetHandle("j")->type, HBOX_) << "a backslash in a word takes the next byte";
}

TEST_F(Load, FirstErrorEndsTheLoad) {
  struct Case {
    std::string text;
    int line;
    std::string detail;
  };
  const Case cases[] = {
      {"x", 1, "symbol 'x' not defined"},
      {"hbox()", 1, "expected identifier but found )"},
      {"# one\n% two\ndialog(\n  label(\"a\")", 4, "expected ) but found end of file"},
      {"label[TITLE=\"]\"", 1, "missing ']'"},
      {"label(\"a\") ]", 1, "expected identifier but found ]"},
      {"button(\"a\" b)", 1, "expected , but found identifier"},
      {"label(\"a\")\nlabel(abc)", 2, "expected string but found identifier"},
      {"label \"a\"", 1, "expected ( but found string"},
      {"v = vbox(label(\"a\"), = )", 1, "expected identifier but found ="},
      {"dialog(label(\"a\")\x1a)", 1, "expected ) but found end of file"},
      {"image(4097, 1, 0)", 1, "image too large"},
      {"image(-1, 1)", 1, "image too large"},
      {"image(2, 2, 1, 2, 3)", 1, "expected , but found )"},
      {"color(1, 2)", 1, "expected , but found )"},
      {"hbox(\x0e)", 1, "expected identifier but found "},
      {"hbox(\x01)", 1, "expected identifier but found ("},
      {std::string(300, 'n'), 1, ("symbol '" + std::string(300, 'n') + "' not defined").substr(0, 255)},
  };
  for (const Case& c : cases) EXPECT_EQ(LoadText(c.text), Error(c.line, c.detail)) << c.text;

  const std::string missing = Path() + ".none";
  EXPECT_EQ(std::string(IupLoad(missing.c_str())),
            "led(" + missing + "): bad input at line 0 - cannot open file " + missing + "\n");
}

// Nesting stops where a tree of elements stops: 256 levels. A file nested
// far deeper (about 50 KB of parentheses) gets the message, not a parser
// recursing through the whole stack.
TEST_F(Load, NestingDeeperThanATreeMayGrowIsAnError) {
  // Makes a tree of exactly that many levels: one vbox fewer than asked for, with the label as the
  // innermost.
  const auto nested = [](int levels) {
    std::string text;
    for (int i = 1; i < levels; ++i) text += "vbox(";
    return text + "label(\"x\")" + std::string(static_cast<size_t>(levels - 1), ')');
  };
  // 254 boxes, the label and the dialog around them make 256, the deepest tree that loads.
  ASSERT_EQ(LoadText("top = dialog(" + nested(255) + ")"), "");
  Ihandle* top = IupGetHandle("top");
  int levels = 0;
  for (Ihandle* e = top; e; e = e->firstchild) ++levels;
  EXPECT_EQ(levels, 256);
  // The limit counts elements, whatever the outermost one is: 256 load without a dialog too, and
  // one more fails.
  EXPECT_EQ(LoadText(nested(256)), "");
  const std::string tooDeep = Error(1, "elements nested deeper than 256 levels");
  EXPECT_EQ(LoadText(nested(257)), tooDeep);
  EXPECT_EQ(LoadText(nested(10000)), tooDeep);
  // Names bound in a chain are no nesting: each names the one element.
  std::string names;
  for (int i = 0; i < 10000; ++i) names += "n" + std::to_string(i) + " = ";
  ASSERT_EQ(LoadText(names + "label(\"x\")"), "");
  EXPECT_NE(IupGetHandle("n0"), nullptr);
  EXPECT_EQ(IupGetHandle("n0"), IupGetHandle("n9999"));
}

TEST_F(Load, ElementsMadeBeforeAnErrorStayAndReusedChildrenAreRefused) {
  EXPECT_EQ(LoadText("a = label(\"a\")\nb = hbox(a)\nc = vbox(a, label(\"b\"))\nd = dialog(a)\ne = fill(1)"),
            Error(5, "expected ) but found identifier"));
  Ihandle* a = IupGetHandle("a");
  ASSERT_TRUE(a && IupGetHandle("b") && IupGetHandle("c") && IupGetHandle("d"));
  EXPECT_EQ(a->parent, IupGetHandle("b"));
  EXPECT_EQ(IupGetHandle("c")->firstchild->type, LABEL_);
  EXPECT_STREQ(IupGetAttribute(IupGetHandle("c")->firstchild, "TITLE"), "b");
  EXPECT_EQ(IupGetHandle("d")->firstchild, nullptr);
}

// The arguments the test class's creator was given: elements by type,
// strings by text.
std::vector<std::string> g_classArguments;

// The array ends with a null. Its first slot is an element; the later slots are strings passed
// through the same pointer type.
Ihandle* RecordArguments(Iclass*, Ihandle** args) {
  g_classArguments.clear();
  for (int i = 0; args[i]; ++i) {
    if (i == 0) {
      g_classArguments.push_back(std::string("element ") + args[i]->type);
    } else {
      char* text = reinterpret_cast<char*>(args[i]);
      g_classArguments.push_back(text);
      // The strings belong to the creator, which has to free them once it has copied them.
      std::free(text);
    }
  }
  return IupCanvas(nullptr);
}

// The same for a format of names only: here the first slot is a string too.
Ihandle* TakeNames(Iclass*, Ihandle** args) {
  g_classArguments.clear();
  for (int i = 0; args[i]; ++i) {
    char* text = reinterpret_cast<char*>(args[i]);
    g_classArguments.push_back(text);
    std::free(text);
  }
  return IupCanvas(nullptr);
}

TEST_F(Load, ControlClassesReadTheirFormat) {
  // The file may write a class's name in any case.
  Iclass* box = iupCpiCreateNewClass("titledbox", "cS");
  ASSERT_EQ(iupCpiSetClassMethod(box, "CREATE", &RecordArguments), 0);
  Iclass* pair = iupCpiCreateNewClass("pair", "nn");
  ASSERT_EQ(iupCpiSetClassMethod(pair, "CREATE", &TakeNames), 0);
  // A class without a format or a creator can still be written in a file, with empty parentheses.
  iupCpiCreateNewClass("plain", nullptr);

  ASSERT_EQ(LoadText("t = TitledBox[RASTERSIZE=10x10](label(\"a\"), \"one\", 'two', \"three\")"), "");
  // The format "cS" let one element through first and then all three strings, whichever quotes
  // they were written in.
  EXPECT_EQ(g_classArguments, (std::vector<std::string>{"element label", "one", "two", "three"}));
  Ihandle* t = IupGetHandle("t");
  ASSERT_TRUE(t);
  // The creator returned an ordinary canvas, yet the element carries the class it was made
  // through.
  EXPECT_EQ(t->iclass, box);
  EXPECT_STREQ(IupGetAttribute(t, "RASTERSIZE"), "10x10");

  ASSERT_EQ(LoadText("p = PAIR(left, right) q = plain()"), "");
  EXPECT_EQ(g_classArguments, (std::vector<std::string>{"left", "right"}));
  EXPECT_EQ(IupGetHandle("q")->iclass, iupCpiGetClass("plain"));

  // A failed argument list frees the strings read so far (the leak checker
  // watches) and makes nothing.
  g_classArguments.clear();
  // The string "one" has already been read when the bare x fails the list.
  EXPECT_EQ(LoadText("titledbox(label(\"a\"), \"one\", x)"), Error(1, "expected string but found identifier"));
  EXPECT_EQ(LoadText("pair(left right)"), Error(1, "expected , but found identifier"));
  EXPECT_TRUE(g_classArguments.empty());
}

}  // namespace
