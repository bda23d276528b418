// Trees of elements as deep as the toolkit lets them grow: appending stops
// at the nesting limit whichever end the tree grows from, and a dialog over
// the deepest tree allowed is laid out, shown, refreshed and destroyed
// (each of them a walk that recurses through the tree).
#include <gtest/gtest.h>

#include "iup/itree.h"
#include "iup/iup.h"
#include "iup/koshow.h"
#include "tests/iup/enginefixture.h"

namespace {

using enginetest::EngineTest;

// The element and its descendants down the first-child line.
int Levels(const Ihandle* e) {
  int levels = 0;
  for (; e; e = e->firstchild) ++levels;
  return levels;
}

// A chain of vboxes around a button, built from the bottom up with at most
// `tries` boxes; the appends that were refused are counted.
Ihandle* ChainFromBelow(int tries, int* refused) {
  Ihandle* top = IupButton("deep", nullptr);
  *refused = 0;
  for (int i = 0; i < tries; ++i) {
    Ihandle* box = IupVbox(nullptr);
    if (IupAppend(box, top)) {
      top = box;
    } else {
      ++*refused;
      IupDestroy(box);
    }
  }
  return top;
}

using DeepTrees = EngineTest;

TEST_F(DeepTrees, AppendStopsAtTheNestingLimitFromEitherEnd) {
  int refused = 0;
  Ihandle* below = ChainFromBelow(1000, &refused);
  EXPECT_EQ(Levels(below), kIupMaxNesting);
  EXPECT_EQ(refused, 1000 - (kIupMaxNesting - 1));

  // From the top: each new box goes under the deepest one.
  Ihandle* root = IupVbox(nullptr);
  Ihandle* deepest = root;
  int appended = 0;
  for (int i = 0; i < 10000; ++i) {
    Ihandle* box = IupHbox(nullptr);
    if (!IupAppend(deepest, box)) {
      IupDestroy(box);
      break;
    }
    deepest = box;
    ++appended;
  }
  EXPECT_EQ(appended, kIupMaxNesting - 1);
  EXPECT_EQ(Levels(root), kIupMaxNesting);

  // A subtree as deep as the limit goes under no parent, and a creator
  // refuses it as a child without taking it.
  EXPECT_EQ(IupAppend(IupVbox(nullptr), below), nullptr);
  EXPECT_EQ(IupDialog(below), nullptr);
  EXPECT_EQ(below->parent, nullptr);
  // One level less fits under a dialog.
  Ihandle* inner = below->firstchild;
  IupDetach(inner);
  EXPECT_NE(IupDialog(inner), nullptr);
}

TEST_F(DeepTrees, TheDeepestDialogAllowedShowsAndGoes) {
  int refused = 0;
  Ihandle* chain = ChainFromBelow(kIupMaxNesting - 2, &refused);
  ASSERT_EQ(refused, 0);
  Ihandle* dialog = IupDialog(chain);
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(Levels(dialog), kIupMaxNesting);
  EXPECT_EQ(IupShow(dialog), 0);
  Ihandle* button = chain;
  while (button->firstchild) button = button->firstchild;
  EXPECT_NE(button->native, nullptr);
  IupSetAttribute(button, "RASTERSIZE", "50x20");
  IupRefresh(dialog);
  EXPECT_EQ(button->currentw, 50);
  koHide(dialog);
  IupDestroy(dialog);
}

}  // namespace
