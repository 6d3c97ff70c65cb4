/*
 * Checks the skin's member store, an ordered collection of memory streams looked up by exact name.
 * Each test fills a new store through Put, runs an operation and compares names, bytes and member
 * order, so a member that lands in the wrong place fails as surely as one with wrong bytes. The
 * first tests cover opening, removing and copying single members. The table-driven test at the end
 * covers folding portrait and landscape views into their device folder, then runs Optimize on the
 * result to show that it is stable.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "SkinFilesTestSupport.h"
#include "TestSupport.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Files.h"

namespace {

using namespace skinfiles_test;

// ---------------------------------------------------------------------------------------------
// Member operations

TEST(SkinFiles, OpenReadRewindsRaisesOrCreates) {
  TEKOSkinFiles Files;
  Put(Files, u"skin.xml", "<skin/>");
  TMemoryStream* Stream = Files.OpenRead(u"skin.xml");
  EXPECT_EQ(Stream->Position(), 0);
  EXPECT_EQ(TextOf(*Stream), "<skin/>");

  ExpectRaises<EEKONotFoundException>([&] { Files.OpenRead(u"x.png"); }, u"The x.png was not found");
  // Names compare exactly: neither case nor the separator is folded.
  ExpectRaises<EEKONotFoundException>([&] { Files.OpenRead(u"Skin.xml"); }, u"The Skin.xml was not found");
  // Neither failed lookup left an empty member behind. The separator follows the last name too.
  EXPECT_EQ(Files.ToString(), u"[skin.xml; ]");

  TMemoryStream* Created = Files.OpenRead(u"x.png", true);
  EXPECT_EQ(Created->Size(), 0);
  EXPECT_TRUE(Files.Contains(u"x.png"));
  // The same pointer shows that the created stream is the member itself, not a detached copy.
  EXPECT_EQ(Files.OpenRead(u"x.png"), Created);
}

TEST(SkinFiles, OpenWriteEmptiesAndKeepsThePlace) {
  TEKOSkinFiles Files;
  Put(Files, u"a", "first");
  Put(Files, u"b", "second");
  TMemoryStream* Stream = Files.OpenWrite(u"a");
  EXPECT_EQ(Stream->Size(), 0);  // gone even though nothing is written
  EXPECT_EQ(Stream->Position(), 0);
  // The emptied member is still first, so OpenWrite reuses the entry instead of removing and
  // adding it.
  EXPECT_EQ(ContentOf(Files), (TContent{{u"a", ""}, {u"b", "second"}}));

  // A removed and re-added member goes to the end.
  Files.Remove(u"a");
  Put(Files, u"a", "again");
  EXPECT_EQ(ContentOf(Files), (TContent{{u"b", "second"}, {u"a", "again"}}));
  EXPECT_EQ(Files.ToString(), u"[b; a; ]");
}

TEST(SkinFiles, ContainsRemoveAndText) {
  TEKOSkinFiles Files;
  EXPECT_EQ(Files.ToString(), u"[]");
  EXPECT_FALSE(Files.Contains(u""));
  Files.OpenWrite(u"");  // even an empty name made by hand is never contained
  EXPECT_FALSE(Files.Contains(u""));
  // Remove does accept the empty name, although Contains denies it; the zero count at the end
  // depends on this.
  Files.Remove(u"");
  Put(Files, u"views\\main.xml", "v");
  EXPECT_TRUE(Files.Contains(u"views\\main.xml"));
  EXPECT_FALSE(Files.Contains(u"views/main.xml"));
  Files.Remove(u"missing");  // ignored
  Files.Remove(u"views\\main.xml");
  EXPECT_FALSE(Files.Contains(u"views\\main.xml"));
  EXPECT_EQ(Files.Count(), 0);
  EXPECT_EQ(Files.ToString(), u"[]");
}

TEST(SkinFiles, CopyMakesAByteCopyFromTheStart) {
  TEKOSkinFiles Files;
  Put(Files, u"src", "payload");  // position left at the end
  Put(Files, u"dst", "older and longer");
  // A missing source is reported by the result, not by an exception, and must not create the
  // destination.
  EXPECT_FALSE(Files.Copy(u"missing", u"made"));
  EXPECT_FALSE(Files.Contains(u"made"));

  // The target's 16 bytes are replaced by 7, so its old tail has to be cut off.
  EXPECT_TRUE(Files.Copy(u"src", u"dst"));
  EXPECT_TRUE(Files.Copy(u"src", u"new"));
  // Emptying the destination before reading the source would lose the data here.
  EXPECT_TRUE(Files.Copy(u"src", u"src"));  // onto itself: the bytes stay
  EXPECT_EQ(ContentOf(Files), (TContent{{u"src", "payload"}, {u"dst", "payload"}, {u"new", "payload"}}));

  Files.OpenWrite(u"empty");
  EXPECT_TRUE(Files.Copy(u"empty", u"dst"));
  EXPECT_EQ(Files.OpenRead(u"dst")->Size(), 0);
}

// ---------------------------------------------------------------------------------------------
// Normalising the view folders

struct TNormalizeCase {
  const char* Name;
  // Both lists are in member order: Before is the order of insertion, After the order expected.
  TContent Before;
  TContent After;
};

// A portrait file is folded only if the same device has a landscape file of that name. Its bytes
// go to the device folder and the portrait member is removed; the landscape member goes too if its
// bytes are equal. With "tall" and "wide", phone\a.xml becomes "tall" and is appended after the
// landscape file, which stays.
const TNormalizeCase NormalizeCases[] = {
    {"an identical pair folds into the device folder",
     {{u"views\\phone\\portrait\\a.xml", "same"}, {u"views\\phone\\landscape\\a.xml", "same"}},
     {{u"views\\phone\\a.xml", "same"}}},
    {"a differing pair keeps the landscape file",
     {{u"views\\phone\\portrait\\a.xml", "tall"}, {u"views\\phone\\landscape\\a.xml", "wide"}},
     {{u"views\\phone\\landscape\\a.xml", "wide"}, {u"views\\phone\\a.xml", "tall"}}},
    {"a portrait file without a partner stays",
     {{u"views\\tablet\\portrait\\b.xml", "b"}},
     {{u"views\\tablet\\portrait\\b.xml", "b"}}},
    {"an existing general file is overwritten in its place",
     {{u"views\\carpc\\a.xml", "old"},
      {u"views\\carpc\\portrait\\a.xml", "new"},
      {u"views\\carpc\\landscape\\a.xml", "new"}},
     {{u"views\\carpc\\a.xml", "new"}}},
    {"each device on its own; the views folder itself and other members untouched",
     {{u"skin.xml", "s"},
      {u"views\\portrait\\a.xml", "x"},
      {u"views\\landscape\\a.xml", "x"},
      {u"views\\tablet\\portrait\\a.xml", "t"},
      {u"views\\phone\\landscape\\a.xml", "t"}},
     {{u"skin.xml", "s"},
      {u"views\\portrait\\a.xml", "x"},
      {u"views\\landscape\\a.xml", "x"},
      {u"views\\tablet\\portrait\\a.xml", "t"},
      {u"views\\phone\\landscape\\a.xml", "t"}}},
    {"only the folder part counts, deeper folders do not match",
     {{u"views\\phone\\portrait\\sub\\a.xml", "d"}, {u"views\\phone\\landscape\\sub\\a.xml", "d"}},
     {{u"views\\phone\\portrait\\sub\\a.xml", "d"}, {u"views\\phone\\landscape\\sub\\a.xml", "d"}}},
    {"two empty files are equal",
     {{u"views\\phone\\portrait\\e.xml", ""}, {u"views\\phone\\landscape\\e.xml", ""}},
     {{u"views\\phone\\e.xml", ""}}},
    // The folder matches without regard to case, but the partner and the removals use the exact
    // lower-case names: the mixed-case member is copied up and itself stays.
    {"a mixed-case portrait folder",
     {{u"views\\Phone\\Portrait\\a.xml", "m"}, {u"views\\phone\\landscape\\a.xml", "m"}},
     {{u"views\\Phone\\Portrait\\a.xml", "m"}, {u"views\\phone\\a.xml", "m"}}},
    {"a mixed-case folder without a lower-case partner",
     {{u"views\\PHONE\\portrait\\a.xml", "m"}, {u"views\\PHONE\\landscape\\a.xml", "m"}},
     {{u"views\\PHONE\\portrait\\a.xml", "m"}, {u"views\\PHONE\\landscape\\a.xml", "m"}}},
};

TEST(SkinFiles, NormalizeViewFolders) {
  for (const TNormalizeCase& Case : NormalizeCases) {
    SCOPED_TRACE(Case.Name);
    TEKOSkinFiles Files;
    for (const auto& [Name, Bytes] : Case.Before)
      Put(Files, Name, Bytes);
    Files.NormalizeViewFolders();
    EXPECT_EQ(ContentOf(Files), Case.After);
    // Folding is done once: a second run changes nothing.
    Files.Optimize();
    // After the first run a folded portrait file has no landscape partner or is gone itself, so no
    // pair is left to fold. The bytes, which are not XML, must also come through Optimize
    // unchanged.
    EXPECT_EQ(ContentOf(Files), Case.After);
  }
}

}  // namespace
