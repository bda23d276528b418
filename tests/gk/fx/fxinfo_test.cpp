// The effects definition database: the file grammar, hoisting of named
// parts, parents, duplicate keys, lists and backgrounds, the error report
// with its context, the sticky error, replacement across files, and the
// scripts' entries.
#include "gk/fx/fxinfo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/gk/fx/fxtest.h"

namespace fxtest {
namespace {

using Words = std::vector<std::string>;

// Flattens database entries into plain values so that one comparison can cover a whole list or a
// missing key. Both helpers read the fixture's own info, so tests that make a database of their
// own query it directly.
class FXInfoTest : public FXTest {
 protected:
  // The words of every row of a list.
  std::vector<Words> Rows(const char* name) {
    std::vector<Words> rows;
    // An unknown list and a list without rows both come back empty; a test that must tell them
    // apart asks FindList itself.
    FXInfoList* list = info.FindList(name);
    if (!list) return rows;
    // Count() has to bound the loop: asking GetRow for a row past the end appends one, which would
    // change the list under test.
    for (int i = 0; i < list->Count(); ++i) rows.push_back(list->GetRow(i)->m_words);
    return rows;
  }
  // "(none)" stands for an unknown definition as well as for a key it lacks. A key set to an empty
  // value gives "" instead, so the two can be told apart.
  std::string Value(const char* definition, const char* key) {
    const FXDefinition* d = info.FindDefinition(definition);
    const char* value = d ? d->Get(key) : nullptr;
    return value ? value : "(none)";
  }
};

TEST_F(FXInfoTest, NamedPartsOfAnEffectBecomeDefinitionsAndTheRestKeepTheirOrder) {
  EXPECT_EQ(Load("# effects\n"
                 "Effect \"e\" { FXMat \"m\" { A = \"1\" ; } FXEmitterPlanar { PPS = \"10\" ; }\n"
                 "  FXEmitterExplosion { Scale = \"my value.5\" ; } }\n"),
            1);
  EXPECT_TRUE(info.IsLoaded());
  const FXDefinition* m = info.FindDefinition("m");
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->Type(), kFXMat);
  EXPECT_STREQ(m->Get("A"), "1");
  const FXEffectInfo* e = info.FindEffect("e");
  ASSERT_NE(e, nullptr);
  // Three parts were written, but "m" has a name and moved to the definitions, so the two unnamed
  // ones close up to indexes 0 and 1.
  ASSERT_EQ(e->Count(), 2);
  EXPECT_EQ(e->Definition(0)->Type(), kFXEmitterPlanar);
  // A part without a name answers null here, not an empty string.
  EXPECT_EQ(e->Definition(0)->Name(), nullptr);
  EXPECT_STREQ(e->Definition(0)->Get("PPS"), "10");
  EXPECT_EQ(e->Definition(1)->Type(), kFXEmitterExplosion);
  EXPECT_STREQ(e->Definition(1)->Get("Scale"), "my value.5");  // blanks kept
  EXPECT_EQ(e->Definition(2), nullptr);
  EXPECT_EQ(log.text, "");
}

TEST_F(FXInfoTest, TypeNamesHaveTheirIds) {
  // The match is exact: another case or a trailing blank gives -1, as do an empty and a null name.
  // The ids have gaps, so they cannot be taken from a name's place in this table.
  const std::pair<const char*, int32_t> names[] = {
      {"FXMat", 1},          {"FXPGroupSprite", 2},      {"FXPGroupSphere", 3},       {"FXPGroupTexturedLine", 4},
      {"FXPGroupMeshObject", 5}, {"FXPGroupEmitter", 6},  {"FXPGroupCylinder", 7},     {"FXPGroupPlane", 8},
      {"FXEmitterExplosion", 10}, {"FXEmitterMultiEvent", 11}, {"FXEmitterPlanar", 12}, {"FXEmitterEvent", 13},
      {"FXEmitterTrail", 14}, {"FXContinuousTrail", 20}, {"FXContinuousFlare", 21}, {"FXContinuousTexLine", 22},
      {"fxmat", -1},         {"FXMat ", -1},             {"", -1},                    {nullptr, -1},
  };
  for (const auto& [name, id] : names) EXPECT_EQ(FXTypeFromName(name), id) << (name ? name : "null");
}

TEST_F(FXInfoTest, AParentLendsItsKeysAndRepeatsKeepTheFirstValueOnlyWithoutOne) {
  // "b" starts from the keys of "a": X is overridden, Y is set to 3 and then to 4, and Z stays 9.
  // "c" has no parent, so its second X is turned away and the first value stays.
  ASSERT_EQ(Load("FXMat \"a\" { X = \"1\" ; Z = \"9\" ; }\n"
                 "FXMat \"b\" : \"a\" { X = \"2\" ; Y = \"3\" ; Y = \"4\" ; }\n"
                 "FXMat \"c\" { X = \"1\" ; X = \"2\" ; }\n"
                 "FXMat \"d\" { E = \"\" ; }\n"),
            1);
  EXPECT_EQ(Value("b", "X"), "2");
  EXPECT_EQ(Value("b", "Y"), "4");  // over a parent a repeat is set again
  EXPECT_EQ(Value("b", "Z"), "9");
  EXPECT_EQ(Value("a", "X"), "1");  // the parent is untouched
  EXPECT_EQ(Value("c", "X"), "1");
  EXPECT_EQ(Value("d", "E"), "");
  // The one line is for "c"; neither the override of X nor the repeated Y in "b" warns. A warning
  // also leaves the load successful.
  EXPECT_EQ(log.text, "Warning in effects.dat\nc/Duplicate parameter 'X' = '2'\n");
  EXPECT_TRUE(info.IsLoaded());
}

TEST_F(FXInfoTest, ListRowsAreTheWordsBetweenTheQuotes) {
  ASSERT_EQ(Load("TextureList \"t\" { - \"a.dds b.dds\" ; - \"\" ; }\n"
                 "InfoList \"i\" { - \"shaders/x.cg 1, z\" ; }\n"
                 "ObjectList \"o\" { }\n"),
            1);
  // An empty pair of quotes still makes a row, one without words, so "t" has two rows.
  EXPECT_EQ(Rows("t"), (std::vector<Words>{{"a.dds", "b.dds"}, {}}));
  // Blanks separate words and a comma is a word of its own, so "1, z" gives three words.
  EXPECT_EQ(Rows("i"), (std::vector<Words>{{"shaders/x.cg", "1", ",", "z"}}));
  ASSERT_NE(info.FindList("o"), nullptr);
  EXPECT_EQ(info.FindList("o")->Count(), 0);
  // Reading past the end appends one empty row.
  FXInfoList* o = info.FindList("o");
  // Index 3 of an empty list adds a single row, not the four it would take to reach that index.
  EXPECT_EQ(o->GetRow(3)->Count(), 0);
  EXPECT_EQ(o->Count(), 1);
}

TEST_F(FXInfoTest, BackgroundsKeepRepeatedKeysAndTheirBlocksWarn) {
  ASSERT_EQ(Load("Background \"sky\" { a = \"1\" ; a = \"2\" ; - stars { n = \"5\" ; n = \"6\" ; } b = \"3\" ; }\n"), 1);
  const FXBackgroundInfo* sky = info.FindBackground("sky");
  ASSERT_NE(sky, nullptr);
  // The background keeps its pairs in file order, repeats included, and "b" still belongs to it
  // although it follows the block.
  EXPECT_EQ(sky->m_parameters,
            (std::vector<std::pair<std::string, std::string>>{{"a", "1"}, {"a", "2"}, {"b", "3"}}));
  ASSERT_EQ(sky->m_blocks.size(), 1u);
  EXPECT_EQ(sky->m_blocks[0]->m_name, "stars");
  // Inside a block the first value wins, unlike in the background around it. The warning below
  // names the block, not "sky".
  EXPECT_EQ(sky->m_blocks[0]->m_parameters.at("n"), "5");
  EXPECT_EQ(log.text, "Warning in effects.dat\nstars/Duplicate parameter 'n' = '6'\n");
}

TEST_F(FXInfoTest, AParseErrorReportsWhereItStoppedAndEmptiesTheDatabase) {
  // Too long to be taken as a word; the last three cases use it as a value, as a top-level name
  // and as the name of a part.
  const std::string longWord(300, 'w');
  struct Case {
    std::string text;
    std::string context;  // after message 76
  };
  // The context is the path of what was being read, then the next line of the file. In the first
  // case the 10 has no quotes, so the path ends at PPS and the MinSpeed line follows, not the rest
  // of the PPS line. Without a next line that part is empty, and a carriage return is dropped.
  const Case cases[] = {
      {"Effect \"boom\" {\n  FXEmitterPlanar {\n    PPS = 10 ; Scale = \"2\" ;\n    MinSpeed = \"3\" ;\n  }\n}\n",
       "Effect/boom/FXEmitterPlanar/PPS\n    MinSpeed = \"3\" ;\n"},
      {"FXBogus \"x\" { }\nnext line\n", "FXBogus/FXBogus\nnext line\n"},
      {"TextureList \"t\" { - \"a\" \"b\" ; }\nafter\n", "TextureList/t/string\nafter\n"},
      {"TextureList \"t\" { - a ; }\r\nafter\r\nmore\n", "TextureList/t/string\nafter\n"},
      {"FXMat \"c\" { X = \"a,b\" ; }\n", "FXMat/c/X\n\n"},
      {"FXMat \"c\" { X = \"1\" ;\n", "FXMat/c\n\n"},  // the end inside the block
      {"FXMat { X = \"1\" ; }\nnext\n", "FXMat/FXMat\nnext\n"},  // a top-level definition needs a name
      {"FXMat \"b\" : \"nobody\" { }\nnext\n", "FXMat/b\nnext\n"},  // the parent must come first
      {"FXMat \"a\" { }\nFXMat \"b\" : \"a\" ( }\n", "FXMat/FXMat/"},
      {"FXMat \"c\" { X = \"" + longWord + "\" ; }\n", "FXMat/c/X\n\n"},
      {"FXMat \"" + longWord + "\" { }\n", "FXMat/FXMat\n\n"},
      {"Effect \"e\" { FXMat \"" + longWord + "\" { } }\n", "Effect/e/FXMat\n\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 60));
    // Each case needs its own database, because a parse error sticks and would stop the later
    // cases from being read.
    FXInfo fresh;
    // Put in before the load to show that an error also throws out what was there earlier, not
    // just the entries of the bad file.
    fresh.AddList("earlier");
    log.text.clear();
    File("bad.dat", c.text);
    EXPECT_EQ(fresh.LoadFile("bad.dat"), 0);
    // The heading says effects.dat although the file read is bad.dat.
    EXPECT_EQ(log.text, "Error in effects.dat file:\n" + c.context);
    EXPECT_EQ(fresh.FindList("earlier"), nullptr);
    EXPECT_FALSE(fresh.IsLoaded());
    EXPECT_TRUE(fresh.HadParseError());
    // Nothing more is read in this database, not even a good file.
    log.text.clear();
    File("good.dat", "FXMat \"g\" { }\n");
    EXPECT_EQ(fresh.LoadFile("good.dat"), 0);
    // In a database without an error a missing file logs a line of its own, so the empty log below
    // shows that the call returned before trying to open it.
    EXPECT_EQ(fresh.LoadFile("missing.dat"), 0);
    EXPECT_EQ(fresh.FindDefinition("g"), nullptr);
    EXPECT_EQ(log.text, "");  // not even opened
  }
}

TEST_F(FXInfoTest, ALongContextIsCut) {
  const std::string name(200, 'n');
  const std::string line(70, 'l');
  // The value has no quotes, so the parse stops at the key of 100 letters, with the long path
  // already gathered.
  File("bad.dat", "Effect \"" + name + "\" { FXEmitterPlanar { " + std::string(100, 'k') + " = 1 ;\n" + line + "\n");
  EXPECT_EQ(info.LoadFile("bad.dat"), 0);
  const std::string prefix = "Error in effects.dat file:\n";
  // Searching backwards from position 0 can match just at the start, so this checks that the text
  // begins with the prefix before it is cut off.
  ASSERT_EQ(log.text.rfind(prefix, 0), 0u);
  const std::string context = log.text.substr(prefix.size());
  // Uncut, the path alone would be 7 + 200 + 1 for the effect, 15 + 1 for the part and 100 for the
  // key: 324 characters, before the next line is added.
  EXPECT_EQ(context.size(), 255u);
  EXPECT_EQ(context.substr(0, 208), "Effect/" + name + "/");
}

TEST_F(FXInfoTest, LaterFilesAddAndReplaceEntriesOfTheSameKindAndName) {
  ASSERT_EQ(Load("Effect \"e\" { FXMat { A = \"1\" ; } }\nFXMat \"m\" { A = \"1\" ; }\nInfoList \"l\" { - \"x\" ; }\n",
                 "one.dat"),
            1);
  // Taken before the second load, to show below that replacing an entry does not free the old one.
  const FXEffectInfo* before = info.FindEffect("e");
  const FXDefinition* oldDefinition = info.FindDefinition("m");
  ASSERT_EQ(Load("Effect \"e\" { FXMat { A = \"2\" ; } FXMat { } }\nFXMat \"m\" { B = \"1\" ; }\n", "two.dat"), 1);
  // Replacement is whole, not a merge: the effect has just the two parts of the second file, and
  // "m" has lost its A. The list "l" is not in that file and stays.
  EXPECT_EQ(info.FindEffect("e")->Count(), 2);
  EXPECT_EQ(Value("m", "A"), "(none)");
  EXPECT_EQ(Value("m", "B"), "1");
  EXPECT_EQ(Rows("l"), std::vector<Words>{{"x"}});
  // Whoever still holds a replaced entry holds a live one until Clear.
  EXPECT_STREQ(before->Definition(0)->Get("A"), "1");
  EXPECT_STREQ(oldDefinition->Get("A"), "1");
  // The two pointers held from before are not read past this call.
  info.Clear();
  EXPECT_FALSE(info.IsLoaded());
  EXPECT_EQ(info.FindEffect("e"), nullptr);
  EXPECT_TRUE(info.Definitions().empty());
}

TEST_F(FXInfoTest, AFileThatCannotBeOpenedChangesNothing) {
  ASSERT_EQ(Load("FXMat \"m\" { }\n"), 1);
  EXPECT_EQ(info.LoadFile("nowhere/missing.dat"), 0);
  EXPECT_EQ(log.text, "\nFXInfo: Error opening 'nowhere/missing.dat'.\n");
  // Unlike a parse error, a failed open keeps the entries and does not stick, so later loads still
  // work.
  EXPECT_NE(info.FindDefinition("m"), nullptr);
  EXPECT_FALSE(info.HadParseError());
  log.text.clear();
  // A null path stands for dat/effects.dat, as the message shows; once that file exists, the same
  // call succeeds.
  EXPECT_EQ(info.LoadFile(nullptr), 0);
  EXPECT_EQ(log.text, "\nFXInfo: Error opening 'dat/effects.dat'.\n");
  File("dat/effects.dat", "# nothing but a comment\n\n");
  FXInfo fresh;
  EXPECT_EQ(fresh.LoadFile(nullptr), 1);
  // A file with nothing but comments counts as loaded, so IsLoaded does not mean that there are
  // entries.
  EXPECT_TRUE(fresh.IsLoaded());
  EXPECT_EQ(fresh.Parse(nullptr), 0);
}

TEST_F(FXInfoTest, ScriptEntriesBuildEffectsListsAndDefinitions) {
  // As AddFXEffect calls it: once without a value, then once per value.
  info.AddScriptEntry("Effect", "fx", "ignored", nullptr);
  ASSERT_NE(info.FindEffect("fx"), nullptr);
  EXPECT_EQ(info.FindEffect("fx")->Count(), 0);
  // The effect has no part yet, so setting a key makes one, of type FXMat. The next call without a
  // value starts another, which is why Glow ends up in part 1 and not beside Texture.
  info.AddScriptEntry("Effect", "fx", "Texture", "a.png");  // a settings part made for it
  info.AddScriptEntry("Effect", "fx", "ignored", nullptr);  // a new part
  info.AddScriptEntry("Effect", "fx", "Glow", "0.5");
  const FXEffectInfo* fx = info.FindEffect("fx");
  ASSERT_EQ(fx->Count(), 2);
  EXPECT_EQ(fx->Definition(0)->Type(), kFXMat);
  EXPECT_STREQ(fx->Definition(0)->Get("Texture"), "a.png");
  EXPECT_STREQ(fx->Definition(1)->Get("Glow"), "0.5");

  info.AddScriptEntry("TextureList", "frames", nullptr, nullptr);
  info.AddScriptEntry("TextureList", "frames", nullptr, nullptr);  // no row to add
  info.AddScriptEntry("TextureList", "frames", "ignored", "one.png two.png");
  // Another list type with the same name adds to the same list, so both rows appear under
  // "frames". The semicolon is a word of its own, so "x;y" gives three.
  info.AddScriptEntry("ObjectList", "frames", nullptr, "x;y");
  EXPECT_EQ(Rows("frames"), (std::vector<Words>{{"one.png", "two.png"}, {"x", ";", "y"}}));

  info.AddScriptEntry("FXMat", "base", nullptr, nullptr);
  info.AddScriptEntry("FXMat", "base", "Blend", "oneone");
  // Without a value, the key names the parent. Its keys are copied, so the Glow set next on "copy"
  // does not reach "base".
  info.AddScriptEntry("FXMat", "copy", "base", nullptr);
  info.AddScriptEntry("FXMat", "copy", "Glow", "2");
  EXPECT_EQ(Value("copy", "Blend"), "oneone");
  EXPECT_EQ(Value("copy", "Glow"), "2");
  EXPECT_EQ(Value("base", "Glow"), "(none)");
  EXPECT_EQ(info.FindDefinition("copy")->Type(), kFXMat);
  EXPECT_EQ(log.text, "");

  // What cannot be built is left out, with a line at verbosity 1.
  const int32_t verbosity = g_log_verbosity;
  g_log_verbosity = 1;
  info.AddScriptEntry("FXNothing", "n1", nullptr, nullptr);
  info.AddScriptEntry("FXMat", "n2", "nobody", nullptr);
  info.AddScriptEntry("FXMat", nullptr, nullptr, nullptr);
  info.AddScriptEntry(nullptr, "n3", nullptr, nullptr);
  g_log_verbosity = verbosity;
  EXPECT_EQ(info.FindDefinition("n1"), nullptr);
  EXPECT_EQ(info.FindDefinition("n2"), nullptr);
  EXPECT_EQ(info.FindDefinition("n3"), nullptr);
  // The log was empty before these calls, so the four lines are one for each: an unknown type, an
  // unknown parent, no name and no type.
  EXPECT_EQ(std::count(log.text.begin(), log.text.end(), '\n'), 4);
}

}  // namespace
}  // namespace fxtest
