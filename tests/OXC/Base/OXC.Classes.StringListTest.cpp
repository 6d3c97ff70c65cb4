/*
 * Exercises TOXCStringList with small in-memory lists: splitting and joining text, name=value
 * access, index handling, growth, streams, assignment and sorting. A typical test fills a list,
 * runs one operation and compares a copy of the texts with the expected ones. A recording
 * descendant turns update brackets and change reports into log characters, so the order of those
 * calls can be checked along with the items. Objects are number-like tags and interfaces are
 * reference counted, which shows whether the parts of an item stay together and whether references
 * are released. Logs are cleared after the setup steps, since filling a list writes to them too.
 */
#include "OXC/Base/OXC.Classes.StringList.h"

#include <gtest/gtest.h>

#include "TestLocale.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "OXC/Base/OXC.Threading.Sorting.h"
#include "OXC/Base/OXC.Utils.Strings.h"
#include "platform/rtl/System.Encoding.h"
#include "platform/rtl/System.Streams.h"
#include "platform/rtl/System.SysUtils.h"

#include "TestSupport.h"

namespace {

using TTexts = std::vector<UnicodeString>;

// Copies the texts into a vector, so that a single comparison checks count, order and content, and
// later changes to the list do not reach the copy.
TTexts TextsOf(const TOXCStringList& List) {
  TTexts R;
  for (Integer I = 0; I < List.Count(); ++I)
    R.push_back(List.GetString(I));
  return R;
}

// Appends without clearing first. Every Add opens its own bracket, so a recording list has to
// clear its Log after this call.
void Fill(TOXCStringList& List, const TTexts& Texts) {
  for (const auto& T : Texts)
    List.Add(T);
}

// A fixture object per item, so that tests can see that objects travel with their texts.
TObject* Tag(Integer I) {
  // The result is a number in pointer form and must not be dereferenced. Tag(0) is 0x1000, hence
  // distinct from nullptr, and Tag(3) is 0x1030. Values rise with the index, which the
  // custom-compare test relies on, and the parallel sort test reverses this formula, so both must
  // change together.
  return reinterpret_cast<TObject*>(static_cast<uintptr_t>(0x1000 + 16 * I));
}

// Records the hooks a descendant sees.
class TRecordingList : public TOXCStringList {
 public:
  using TOXCStringList::TOXCStringList;
  // Does not call the inherited method: the override only counts and logs. The characters appear
  // in call order, so nested updates read as nested brackets.
  void BeginUpdate() override {
    ++Depth;
    Log += u"[";
  }
  void EndUpdate() override {
    --Depth;
    Log += u"]";
  }
  // Number of brackets still open; it must be back at 0 once an operation has returned.
  Integer Depth = 0;
  // "[" is a begin, "]" an end and "c" a reported change, so one bracketed change reads "[c]".
  UnicodeString Log;

 protected:
  void Changed() override { Log += u"c"; }
};

// A platform string list: only what copying to and from it uses.
class TTestStrings : public TStrings {
 public:
  Integer Count() const override { return static_cast<Integer>(FItems.size()); }
  // The checked at() throws on a bad index, so a copy loop running too far fails the test instead
  // of reading outside the vector.
  UnicodeString Get(Integer Index) const override { return FItems.at(static_cast<size_t>(Index)).first; }
  TObject* GetObject(Integer Index) const override { return FItems.at(static_cast<size_t>(Index)).second; }
  void Clear() override {
    FItems.clear();
    Log += u"x";
  }
  // Does not log, so Log shows brackets and clears but not the items added between them.
  Integer AddObject(const UnicodeString& S, TObject* AObject) override {
    FItems.emplace_back(S, AObject);
    return Count() - 1;
  }
  // Only remembers the request; the vector grows by itself.
  void SetCapacity(Integer NewCapacity) override { CapacityAsked = NewCapacity; }

  std::vector<std::pair<UnicodeString, TObject*>> FItems;
  // -1 means that no capacity was asked for, which differs from a request for 0.
  Integer CapacityAsked = -1;
  UnicodeString Log;

 protected:
  void SetUpdateState(bool Updating) override { Log += Updating ? u"[" : u"]"; }
};

// A counted interface object whose references the tests can follow.
class TCounted : public TInterfacedObject {};

// Pins the user's locale to en_US, so that collation does not depend on the machine.
class StringListTest : public TEnglishLocaleTest {
 protected:
  void SetUp() override { TEnglishLocaleTest::SetUp(); }
  void TearDown() override { TEnglishLocaleTest::TearDown(); }
};

// ---------------------------------------------------------------------------------------------
// Text

TEST_F(StringListTest, SetTextSplitsAtEachKindOfLineBreak) {
  // Text is the input and Expected the items after the split; an empty Expected stands for an
  // empty list.
  struct TCase {
    const char16_t* Text;
    TTexts Expected;
  };
  // A break ends a line, so one at the very end adds no further item: "a\r\nb\r\n" gives two items
  // and "\r\n" gives one empty item. U+2028 absorbs a CR LF after it, but a CR before U+2028 is a
  // break of its own, which leaves an empty item between them.
  const TCase Cases[] = {
      {u"a\r\nb\r\n", {u"a", u"b"}},      {u"a\n\rb", {u"a", u"", u"b"}},   // LF CR is two breaks
      {u"a\u2028b", {u"a", u"b"}},        {u"a\u2028\r\nb", {u"a", u"b"}},  // U+2028 CR LF is one
      {u"a\r\u2028b", {u"a", u"", u"b"}}, {u"a\rb\nc", {u"a", u"b", u"c"}},
      {u"a\r\n\r\nb", {u"a", u"", u"b"}}, {u"\r\n", {u""}},
      {u"\u2028\u2028", {u"", u""}},      {u"tail", {u"tail"}},
      {u"a\r\nlast", {u"a", u"last"}},    {u"", {}},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(U8(C.Text));
    TOXCStringList List;
    // An item already in the list shows that SetText replaces the content; for the empty text the
    // list must end up empty.
    List.Add(u"old");
    List.SetText(C.Text);
    EXPECT_EQ(TextsOf(List), C.Expected);
  }
}

// Breaks come back normalized: "a\n\rb" is read as "a", "" and "b" and written as
// "a\r\n\r\nb\r\n". An empty list gives "", while a list with one empty item gives "\r\n", so the
// two stay distinguishable.
TEST_F(StringListTest, GetTextEndsEveryLineWithCRLF) {
  TOXCStringList List;
  EXPECT_EQ(List.GetText(), u"");
  List.SetText(u"a\r\nb\r\n");
  EXPECT_EQ(List.GetText(), u"a\r\nb\r\n");
  List.SetText(u"a\n\rb");
  EXPECT_EQ(List.GetText(), u"a\r\n\r\nb\r\n");
  List.SetText(u"\r\n");
  EXPECT_EQ(List.GetText(), u"\r\n");
}

TEST_F(StringListTest, GetDelimitedTextJoinsWithOptionalTrailingSeparator) {
  struct TCase {
    TTexts Items;
    const char16_t* Separator;
    bool Trailing;
    const char16_t* Expected;
  };
  // An empty list gets no separator even with Trailing set. An empty item still has its separators
  // around it: "a", "", "c" with "--" gives "a" + "--" + "" + "--" + "c" + "--", that is
  // "a----c--".
  const TCase Cases[] = {
      {{}, u",", false, u""},
      {{}, u",", true, u""},
      {{u"a"}, u"; ", true, u"a; "},
      {{u"a", u"b"}, u",", false, u"a,b"},
      {{u"a", u"", u"c"}, u"--", true, u"a----c--"},
      {{u"a", u"b"}, u"", true, u"ab"},
  };
  for (const TCase& C : Cases) {
    TOXCStringList List;
    Fill(List, C.Items);
    EXPECT_EQ(List.GetDelimitedText(C.Separator, C.Trailing), C.Expected) << U8(C.Expected);
  }
}

TEST_F(StringListTest, CreateFromTextSplitsOrKeepsOneItem) {
  TOXCStringList Split(u"a\r\nb", true);
  EXPECT_EQ(TextsOf(Split), (TTexts{u"a", u"b"}));
  EXPECT_TRUE(Split.IgnoreCase());
  EXPECT_EQ(Split.NameValueSeparator(), u"=");

  // Without splitting, the line break stays inside the single item and the block has room for
  // exactly that one. An empty text also makes one item here, whereas SetText with an empty text
  // makes none.
  TOXCStringList Whole(u"a\r\nb", false);
  EXPECT_EQ(TextsOf(Whole), (TTexts{u"a\r\nb"}));
  EXPECT_EQ(Whole.Capacity(), 1);
  TOXCStringList Empty(u"", false);
  EXPECT_EQ(TextsOf(Empty), (TTexts{u""}));
}

// ---------------------------------------------------------------------------------------------
// Name=value access

TEST_F(StringListTest, IndexOfNameSearchesFromTheLastItem) {
  TOXCStringList List;
  // Two lines match "x" when case is ignored, and the later one at index 1 wins. The "x" at index
  // 3 has no separator and so carries no name; otherwise it would be found first. "=empty name" is
  // found under the empty name.
  Fill(List, {u"x=1", u"X=2", u"xy=3", u"x", u"=empty name"});
  EXPECT_EQ(List.IndexOfName(u"x"), 1);
  EXPECT_EQ(List.GetValue(u"x"), u"2");
  EXPECT_EQ(List.GetValue(u"XY"), u"3");
  EXPECT_EQ(List.GetValue(u""), u"empty name");
  EXPECT_EQ(List.IndexOfName(u"z"), -1);
  EXPECT_EQ(List.GetValue(u"z"), u"");

  // With case respected, "x" and "X" are separate names, so the same search for "x" now moves on
  // to index 0.
  List.SetIgnoreCase(false);
  EXPECT_EQ(List.IndexOfName(u"x"), 0);
  EXPECT_EQ(List.GetValue(u"x"), u"1");
  EXPECT_EQ(List.IndexOfName(u"X"), 1);
  EXPECT_EQ(List.IndexOfName(u"Xy"), -1);
}

TEST_F(StringListTest, NamesAndValuesSplitAtTheFirstSeparator) {
  TOXCStringList List;
  // Only the first separator counts, so "a=b=c" has the value "b=c". A line without one has an
  // empty name and its whole text as value, and an index outside 0 to 3 gives two empty strings.
  Fill(List, {u"abc", u"a=b=c", u"=v", u"k="});
  struct TCase {
    Integer Index;
    const char16_t* Name;
    const char16_t* Value;
  };
  const TCase Cases[] = {
      {0, u"", u"abc"}, {1, u"a", u"b=c"}, {2, u"", u"v"}, {3, u"k", u""}, {-1, u"", u""}, {4, u"", u""},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Index);
    EXPECT_EQ(List.GetName(C.Index), C.Name);
    EXPECT_EQ(List.GetValueFromIndex(C.Index), C.Value);
  }
}

TEST_F(StringListTest, SetValueReplacesTheNamedLineOrAppends) {
  TOXCStringList List;
  Fill(List, {u"a=1", u"b=2"});
  // "B" finds "b=2" ignoring case, and the whole line is rewritten, so the name takes the new
  // spelling: "B=20".
  List.SetValue(u"B", u"20");
  List.SetValue(u"c", u"3");
  // An empty value keeps the line as "a=" instead of removing it, so the name can still be found
  // afterwards.
  List.SetValue(u"a", u"");
  EXPECT_EQ(TextsOf(List), (TTexts{u"a=", u"B=20", u"c=3"}));
  EXPECT_EQ(List.GetValue(u"a"), u"");
  EXPECT_EQ(List.IndexOfName(u"a"), 0);
}

TEST_F(StringListTest, LongerSeparatorReadsBackWhatWasWritten) {
  TOXCStringList List;
  // The separator is matched as a whole: "key:=value" splits after "key", while "a=b" holds no
  // ":=" and is therefore all value.
  List.SetNameValueSeparator(u":=");
  List.SetValue(u"key", u"value");
  List.Add(u"a=b");
  EXPECT_EQ(List.GetString(0), u"key:=value");
  EXPECT_EQ(List.GetValue(u"key"), u"value");
  EXPECT_EQ(List.GetName(0), u"key");
  EXPECT_EQ(List.GetName(1), u"");
  EXPECT_EQ(List.GetValueFromIndex(1), u"a=b");

  // An empty separator is never found.
  List.SetNameValueSeparator(u"");
  EXPECT_EQ(List.GetName(0), u"");
  EXPECT_EQ(List.GetValueFromIndex(0), u"key:=value");
}

// ---------------------------------------------------------------------------------------------
// Items

TEST_F(StringListTest, IndexErrorsChangeNothingAndRaiseNothing) {
  TRecordingList List;
  List.AddObject(u"a", Tag(0));
  List.AddObject(u"b", Tag(1));
  List.Log.clear();

  // Insert accepts Count itself as an index, meaning append, so 3 is the first bad index for two
  // items. Put needs an existing item and already rejects 2.
  List.Insert(-1, u"x", nullptr, nullptr);
  List.Insert(3, u"x", nullptr, nullptr);
  List.Put(-1, u"x");
  List.Put(2, u"x");
  EXPECT_EQ(TextsOf(List), (TTexts{u"a", u"b"}));
  EXPECT_EQ(List.Log, u"");

  EXPECT_EQ(List.GetString(2), u"");
  EXPECT_EQ(List.GetString(-1), u"");
  EXPECT_EQ(List.GetObject(2), nullptr);
  EXPECT_EQ(List.GetObject(-1), nullptr);
  EXPECT_FALSE(List.GetItemInterface(5));

  struct TCase {
    Integer Index, N;
    bool Done;
  };
  // A range must have at least one item and lie wholly inside the list; it is not cut to fit, so
  // {1, 2} on two items deletes nothing. With the largest Integer as N, Index + N would overflow,
  // and the range must still be refused.
  const TCase Ranges[] = {
      {0, 0, false}, {-1, 1, false}, {2, 1, false},
      {1, 2, false}, {0, -1, false}, {1, std::numeric_limits<Integer>::max(), false},
  };
  for (const TCase& C : Ranges)
    EXPECT_EQ(List.DeleteRange(C.Index, C.N), C.Done) << C.Index << "," << C.N;
  EXPECT_EQ(List.Count(), 2);
  EXPECT_EQ(List.Log, u"");
  List.Delete(5);
  EXPECT_EQ(List.Count(), 2);
}

TEST_F(StringListTest, InsertAndDeleteKeepTextsObjectsAndInterfacesTogether) {
  auto* Object = CreateObject<TCounted>();
  // This reference keeps the object alive for the whole test and accounts for the count of 1
  // expected once the list is gone.
  TIntfPtr<IInterface> Counted = Object;
  {
    TOXCStringList List;
    EXPECT_EQ(List.Add(u"a"), 0);
    EXPECT_EQ(List.AddObject(u"c", Tag(2)), 1);
    EXPECT_EQ(List.AddItem(u"d", Tag(3), Counted), 2);
    List.Insert(1, u"b", Tag(1), nullptr);
    // Index 4 equals Count at this point, so this insert appends.
    List.Insert(4, u"e", nullptr, nullptr);
    EXPECT_EQ(TextsOf(List), (TTexts{u"a", u"b", u"c", u"d", u"e"}));
    EXPECT_EQ(List.GetObject(1), Tag(1));
    EXPECT_EQ(List.GetObject(3), Tag(3));
    EXPECT_EQ(List.GetItemInterface(3), Counted);
    // One reference is held by Counted and one by the item "d".
    EXPECT_EQ(Object->RefCount(), 2);

    // Removes "b" and "c". "d" moves from index 3 to 1 and must bring its object and interface
    // along without changing the reference count.
    EXPECT_TRUE(List.DeleteRange(1, 2));
    EXPECT_EQ(TextsOf(List), (TTexts{u"a", u"d", u"e"}));
    EXPECT_EQ(List.GetObject(1), Tag(3));
    EXPECT_EQ(Object->RefCount(), 2);

    // Inserting a text of the list itself while the block grows.
    for (Integer I = 0; I < 20; ++I)
      List.Insert(0, List.Items()[List.Count() - 1].Text, nullptr, nullptr);
    // Inserting at the front leaves "e" last, so each pass passed in a text stored in the very
    // block that may be moved. The text has to survive that move.
    EXPECT_EQ(List.GetString(0), u"e");

    // "d" stood at index 1 and the 20 inserts in front of it moved it to 21. Remove returns the
    // index where the item was, or -1 when there is none.
    EXPECT_EQ(List.Remove(u"D"), 21);  // ignoring case by default
    EXPECT_EQ(Object->RefCount(), 1);
    EXPECT_EQ(List.Remove(u"zz"), -1);

    List.AddItem(u"again", nullptr, Counted);
    EXPECT_EQ(Object->RefCount(), 2);
  }
  // The list released its reference when it died.
  EXPECT_EQ(Object->RefCount(), 1);
}

TEST_F(StringListTest, ChangesAreBracketedAndReported) {
  TRecordingList List;
  List.Add(u"a");
  EXPECT_EQ(List.Log, u"[c]");
  List.Log.clear();
  // Put reports its change without a bracket, unlike Add and DeleteRange.
  List.Put(0, u"b");
  EXPECT_EQ(List.Log, u"c");
  List.Log.clear();
  List.DeleteRange(0, 1);
  EXPECT_EQ(List.Log, u"[c]");
  List.Log.clear();
  List.SetText(u"x\ny");
  EXPECT_EQ(List.Log, u"[[][c][c]]");  // SetText, Clear of an empty list, two adds
  List.Log.clear();
  List.Clear();
  // Clearing a filled list shows a second bracket around the change inside Clear's own; for an
  // empty list only "[]" is logged, as in the SetText log above.
  EXPECT_EQ(List.Log, u"[[c]]");
  EXPECT_EQ(List.Depth, 0);

  // Reached through the update-lock interface too.
  IOXCUpdateLock* Lock = Supports<IOXCUpdateLock>(static_cast<TObject*>(&List));
  ASSERT_NE(Lock, nullptr);
  // The calls through the interface must reach the overrides of the recording class, which Depth
  // makes visible.
  Lock->BeginUpdate();
  EXPECT_EQ(List.Depth, 1);
  Lock->EndUpdate();
  EXPECT_EQ(List.Depth, 0);
}

TEST_F(StringListTest, CapacityGrowsByTheListsRule) {
  TOXCStringList List;
  std::vector<Integer> Seen;
  // Collects each new capacity once. The steps are 4, 8 and 12, then 28, 44, 60 and 76 by adding
  // 16, then 76 + 19 = 95 and 95 + 23 = 118, the quarter being rounded down.
  for (Integer I = 0; I < 100; ++I) {
    List.Add(IntToStr(I));
    if (Seen.empty() || Seen.back() != List.Capacity()) Seen.push_back(List.Capacity());
  }
  // +4 up to 8, +16 from 9 to 64, then a quarter more.
  EXPECT_EQ(Seen, (std::vector<Integer>{4, 8, 12, 28, 44, 60, 76, 95, 118}));

  const TOXCStringListItem* Block = List.Items();
  List.SetCapacity(118);
  EXPECT_EQ(List.Items(), Block);  // unchanged: not reallocated
  List.SetCapacity(10);
  EXPECT_EQ(List.Capacity(), 100);  // never below the count
  // The argument is the room wanted beyond the count: 100 items and 5 more need 105. Asking for 2
  // needs only 102, so the capacity stays.
  List.EnsureCapacity(5);
  EXPECT_EQ(List.Capacity(), 105);
  List.EnsureCapacity(2);
  EXPECT_EQ(List.Capacity(), 105);
  EXPECT_EQ(List.GetString(99), u"99");

  // Clear gives the block back as well, so Items is nil afterwards and pointers taken from it
  // earlier are no longer valid.
  List.Clear();
  EXPECT_EQ(List.Count(), 0);
  EXPECT_EQ(List.Capacity(), 0);
  EXPECT_EQ(List.Items(), nullptr);
}

TEST_F(StringListTest, IndexOfUsesTheLocaleComparisonWithTheCaseRule) {
  TOXCStringList List;
  Fill(List, {u"Alpha", u"beta", u"ALPHA"});
  // Searches from the front, so index 0 wins over the equal text at 2. IndexOfName works the other
  // way round.
  EXPECT_EQ(List.IndexOf(u"alpha"), 0);
  EXPECT_EQ(List.IndexOf(u"gamma"), -1);
  List.SetIgnoreCase(false);
  EXPECT_EQ(List.IndexOf(u"alpha"), -1);
  EXPECT_EQ(List.IndexOf(u"ALPHA"), 2);
}

TEST_F(StringListTest, RemoveDuplicatesKeepsTheLastOccurrence) {
  {
    TRecordingList List;
    Fill(List, {u"a", u"B", u"A", u"b"});
    List.Log.clear();
    List.RemoveDuplicates();
    EXPECT_EQ(TextsOf(List), (TTexts{u"A", u"b"}));
    // Two items went, but the change is reported once for the whole call.
    EXPECT_EQ(List.Log, u"[c]");
  }
  {
    TOXCStringList List;
    Fill(List, {u"a", u"B", u"A", u"b"});
    List.SetIgnoreCase(false);
    List.RemoveDuplicates();
    EXPECT_EQ(TextsOf(List), (TTexts{u"a", u"B", u"A", u"b"}));
  }
  {
    TRecordingList List;
    // The tags tell equal texts apart: the last "x" carries 3, the last "y" 4 and "z" 5. The
    // survivors keep the order of these last occurrences.
    List.AddObject(u"x", Tag(0));
    List.AddObject(u"y", Tag(1));
    List.AddObject(u"x", Tag(2));
    List.AddObject(u"x", Tag(3));
    List.AddObject(u"y", Tag(4));
    List.AddObject(u"z", Tag(5));
    List.RemoveDuplicates();
    ASSERT_EQ(TextsOf(List), (TTexts{u"x", u"y", u"z"}));
    EXPECT_EQ(List.GetObject(0), Tag(3));
    EXPECT_EQ(List.GetObject(1), Tag(4));
    EXPECT_EQ(List.GetObject(2), Tag(5));
    List.Log.clear();
    List.RemoveDuplicates();  // nothing left to remove: no change reported
    EXPECT_EQ(List.Log, u"[]");
  }
}

TEST_F(StringListTest, AddStringsCopiesEveryPartAlsoFromItself) {
  auto* Object = CreateObject<TCounted>();
  TIntfPtr<IInterface> Counted = Object;
  TOXCStringList Source;
  Source.AddItem(u"a", Tag(1), Counted);
  Source.Add(u"b");
  TOXCStringList Target;
  Target.Add(u"first");
  Target.AddStrings(&Source);
  EXPECT_EQ(TextsOf(Target), (TTexts{u"first", u"a", u"b"}));
  EXPECT_EQ(Target.GetObject(1), Tag(1));
  EXPECT_EQ(Target.GetItemInterface(1), Counted);

  // Adding a list to itself must stop at the count it had at the start, giving four items from
  // two, although the list grows during the copy.
  Source.AddStrings(&Source);
  EXPECT_EQ(TextsOf(Source), (TTexts{u"a", u"b", u"a", u"b"}));
  EXPECT_EQ(Source.GetItemInterface(2), Counted);
  // The references are held by Counted, by the copy in Target and by items 0 and 2 of Source.
  EXPECT_EQ(Object->RefCount(), 4);
}

// ---------------------------------------------------------------------------------------------
// Streams

TEST_F(StringListTest, SaveToStreamWritesUTF16LEWithMarkByDefault) {
  TOXCStringList List;
  // The second text holds a character beyond U+FFFF, which UTF-16 stores as a surrogate pair, so
  // the bytes also show that pairs are written whole.
  Fill(List, {u"a", u"\u00E9\U0001F600"});
  TMemoryStream Stream;
  List.SaveToStream(&Stream);
  EXPECT_EQ(BytesOf(Stream), Concat({0xFF, 0xFE}, Utf16LE(u"a\r\n\u00E9\U0001F600\r\n")));

  // Saving leaves the position at the end and loading starts at the current position, so without
  // this step nothing would be read.
  Stream.SetPosition(0);
  TOXCStringList Loaded;
  Loaded.Add(u"old");
  Loaded.LoadFromStream(&Stream);
  EXPECT_EQ(TextsOf(Loaded), TextsOf(List));
}

TEST_F(StringListTest, StreamsCarryTheEncodingsMark) {
  struct TCase {
    const char* Name;
    TEncoding* Encoding;
    TBytes Mark;
  };
  const TCase Cases[] = {
      {"UTF-8", TEncoding::UTF8(), {0xEF, 0xBB, 0xBF}},
      {"UTF-16 BE", TEncoding::BigEndianUnicode(), {0xFE, 0xFF}},
      {"UTF-16 LE", TEncoding::Unicode(), {0xFF, 0xFE}},
      {"ASCII", TEncoding::ASCII(), {}},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TOXCStringList List;
    Fill(List, {u"one", u"two=2"});
    TMemoryStream Stream;
    List.SaveToStream(&Stream, C.Encoding);
    EXPECT_EQ(BytesOf(Stream), Concat(C.Mark, C.Encoding->GetBytes(UnicodeString(u"one\r\ntwo=2\r\n"))));
    // The mark decides, whatever default the reader gives.
    Stream.SetPosition(0);
    TOXCStringList Loaded;
    // ASCII writes no mark, so its reader must be told the encoding. The marked streams are given
    // ANSI on purpose, a default that the mark has to override.
    Loaded.LoadFromStream(&Stream, C.Mark.empty() ? C.Encoding : TEncoding::ANSI());
    EXPECT_EQ(TextsOf(Loaded), TextsOf(List));
  }
}

TEST_F(StringListTest, LoadFromStreamReadsTheRestInTheDefaultEncoding) {
  // UTF-8 without a mark, after a header that the caller has already read.
  TBytesStream Stream(
      Concat({'H', 'D', 'R'}, TEncoding::UTF8()->GetBytes(UnicodeString(u"\u00E9t\u00E9\nx"))));
  // Loading starts here, behind the three header bytes, which must not show up in the first item.
  Stream.SetPosition(3);
  TOXCStringList List;
  List.LoadFromStream(&Stream, TEncoding::UTF8());
  EXPECT_EQ(TextsOf(List), (TTexts{u"\u00E9t\u00E9", u"x"}));

  // Nothing left to read, or no stream at all: the list ends up empty.
  List.LoadFromStream(&Stream, TEncoding::UTF8());
  EXPECT_EQ(List.Count(), 0);
  // Puts an item back, so that the emptying by the nil stream can be seen. Saving to nil raises an
  // error instead.
  List.Add(u"x");
  List.LoadFromStream(nullptr);
  EXPECT_EQ(List.Count(), 0);
  EXPECT_THROW(List.SaveToStream(nullptr), EArgumentNilException);
}

// ---------------------------------------------------------------------------------------------
// Assignment

TEST_F(StringListTest, AssignToPlatformStringsCopiesTextsAndObjects) {
  TOXCStringList List;
  List.AddObject(u"a", Tag(1));
  List.Add(u"b");
  TTestStrings Strings;
  // The old item has to be gone after the copy. The expected log "[x]" shows the clear happening
  // inside one update of the target.
  Strings.AddObject(u"stale", nullptr);
  Strings.Log.clear();
  List.AssignTo(&Strings);
  ASSERT_EQ(Strings.Count(), 2);
  EXPECT_EQ(Strings.FItems[0], std::make_pair(UnicodeString(u"a"), Tag(1)));
  EXPECT_EQ(Strings.FItems[1], std::make_pair(UnicodeString(u"b"), static_cast<TObject*>(nullptr)));
  EXPECT_EQ(Strings.CapacityAsked, 2);
  EXPECT_EQ(Strings.Log, u"[x]");

  // The platform's own Assign hands over to AssignTo.
  TTestStrings Other;
  Other.Assign(&List);
  EXPECT_EQ(Other.Count(), 2);

  // AssignTo writes to platform strings. Another TOXCStringList is not one and ends in a
  // conversion error here; copying between two of these lists goes through Assign.
  TOXCStringList NotStrings;
  try {
    List.AssignTo(&NotStrings);
    FAIL() << "no error";
  } catch (const EConvertError& E) {
    EXPECT_EQ(E.Message(), u"Cannot assign a TOXCStringList to a TOXCStringList");
  }
}

TEST_F(StringListTest, AssignTakesStringListsAndPlatformStringsOnly) {
  TIntfPtr<IInterface> Counted = CreateObject<TCounted>();
  TOXCStringList Source;
  Source.AddItem(u"s", Tag(7), Counted);

  TRecordingList List;
  List.Add(u"old");
  List.Log.clear();
  List.Assign(&Source);
  EXPECT_EQ(TextsOf(List), (TTexts{u"s"}));
  EXPECT_EQ(List.GetObject(0), Tag(7));
  EXPECT_EQ(List.GetItemInterface(0), Counted);
  EXPECT_EQ(List.Depth, 0);
  // Only the two ends of the log are checked, so the test does not depend on how many inner
  // brackets the copying makes.
  EXPECT_EQ(List.Log.front(), u'[');
  EXPECT_EQ(List.Log.back(), u']');

  TTestStrings Strings;
  Strings.AddObject(u"p", Tag(8));
  Strings.AddObject(u"q", nullptr);
  List.Assign(&Strings);
  EXPECT_EQ(TextsOf(List), (TTexts{u"p", u"q"}));
  EXPECT_EQ(List.GetObject(0), Tag(8));
  // Platform strings have no interface per item, so the one held before must not linger at index
  // 0.
  EXPECT_FALSE(List.GetItemInterface(0));

  // Itself, nil and other persistent objects leave the list as it is.
  List.Assign(&List);
  List.Assign(nullptr);
  TPersistent Plain;
  List.Assign(&Plain);
  EXPECT_EQ(TextsOf(List), (TTexts{u"p", u"q"}));
}

// ---------------------------------------------------------------------------------------------
// Sorting

TEST_F(StringListTest, SortIsCaseSensitiveWhateverIgnoreCaseSays) {
  TOXCStringList List;
  ASSERT_TRUE(List.IgnoreCase());
  Fill(List, {u"B", u"b", u"A", u"a", u"\u00E9", u"e"});
  List.Sort();
  // The locale's order: lower case first within a letter, accents after the base letter.
  EXPECT_EQ(TextsOf(List), (TTexts{u"a", u"A", u"b", u"B", u"e", u"\u00E9"}));
}

TEST_F(StringListTest, SortLogicalComparesNumbersByValue) {
  TOXCStringList List;
  // Compared by characters, "item10" would come before "item2"; by value, 2 < 3 < 10. The capital
  // in "Item3" must not affect the order, and the empty text goes first.
  Fill(List, {u"item10", u"Item3", u"item2", u""});
  List.SortLogical();
  EXPECT_EQ(TextsOf(List), (TTexts{u"", u"item2", u"Item3", u"item10"}));

  // Past 1,000 items the parallel path runs.
  TOXCStringList Many;
  std::vector<Integer> Numbers(1500);
  for (Integer I = 0; I < 1500; ++I)
    Numbers[I] = I;
  std::shuffle(Numbers.begin(), Numbers.end(), std::mt19937(7));
  // Odd numbers get "File" and even ones "file". The numbers must still come out as 0, 1, 2 and so
  // on, which fails if case is weighed before the number.
  for (Integer N : Numbers)
    Many.AddObject((N % 2 ? u"File" : u"file") + IntToStr(N), Tag(N));
  Many.SortLogical();
  for (Integer I = 0; I < 1500; ++I) {
    ASSERT_EQ(oxLowerCase(Many.GetString(I)), u"file" + IntToStr(I));
    ASSERT_EQ(Many.GetObject(I), Tag(I));
  }
}

TEST_F(StringListTest, ParallelSortKeepsEveryItemWithItsParts) {
  auto* Object = CreateObject<TCounted>();
  TIntfPtr<IInterface> Counted = Object;
  TOXCStringList List;
  std::mt19937 Random(42);
  const Integer N = 5000;
  // The 5000 texts draw on 3000 numbers, so duplicates are certain. Every tenth item holds the
  // interface, 500 in all.
  for (Integer I = 0; I < N; ++I) {
    // Texts long enough to live on the heap, and some duplicates.
    UnicodeString Text = u"entry " + IntToStr(static_cast<Integer>(Random() % 3000)) + u" of the list";
    List.AddItem(Text, Tag(I), I % 10 == 0 ? Counted : nullptr);
  }
  std::vector<std::pair<UnicodeString, TObject*>> Before;
  for (Integer I = 0; I < N; ++I)
    Before.emplace_back(List.GetString(I), List.GetObject(I));

  // Both passes work on the same list, so the single-threaded one starts from items that are
  // already sorted.
  for (bool Multithreaded : {true, false}) {
    SCOPED_TRACE(Multithreaded);
    List.Sort([](const TOXCStringListItem& A,
                 const TOXCStringListItem& B) { return oxCompareStrings(A.Text, B.Text, false); },
              Multithreaded);
    std::vector<std::pair<UnicodeString, TObject*>> After;
    Integer WithInterface = 0;
    for (Integer I = 0; I < N; ++I) {
      if (I > 0) {
        ASSERT_LE(oxCompareStrings(List.GetString(I - 1), List.GetString(I), false), 0) << I;
      }
      After.emplace_back(List.GetString(I), List.GetObject(I));
      // Turns the tag back into the original index: 0x1030 gives 3. That index tells whether the
      // item was added with the interface, wherever it stands now.
      const auto Index = static_cast<Integer>((reinterpret_cast<uintptr_t>(List.GetObject(I)) - 0x1000) / 16);
      EXPECT_EQ(static_cast<bool>(List.GetItemInterface(I)), Index % 10 == 0);
      WithInterface += List.GetItemInterface(I) ? 1 : 0;
    }
    EXPECT_EQ(WithInterface, N / 10);
    // Items with equal texts may end up in either order, so both sides are sorted as text and
    // object pairs. The comparison then shows that no pair was lost, doubled or mixed.
    auto Sorted = Before;
    std::sort(Sorted.begin(), Sorted.end());
    std::sort(After.begin(), After.end());
    EXPECT_EQ(After, Sorted);
  }
  // One reference from Counted and 500 from the items: moving items about in two sorts must
  // neither leak nor drop one.
  EXPECT_EQ(Object->RefCount(), 1 + N / 10);
}

TEST_F(StringListTest, SortWithCustomCompareAndItsErrors) {
  TRecordingList List;
  // The tags fall as the texts rise, "0" with Tag(4) down to "4" with Tag(0), so ordering by
  // object turns the texts round.
  for (Integer I = 0; I < 5; ++I)
    List.AddObject(IntToStr(I), Tag(4 - I));
  List.Log.clear();
  List.Sort(
      [](const TOXCStringListItem& A, const TOXCStringListItem& B) {
        return A.Object < B.Object ? -1 : A.Object > B.Object ? 1 : 0;
      },
      false);
  EXPECT_EQ(TextsOf(List), (TTexts{u"4", u"3", u"2", u"1", u"0"}));
  EXPECT_EQ(List.Log, u"[c]");

  // A nil compare is an error as soon as there are items to sort, while the empty list further
  // down returns before it matters.
  EXPECT_THROW(List.Sort(nullptr, false), EArgumentNilException);

  // A failing compare on the calling thread reaches the caller; the bracket is closed and the
  // items are still all there.
  List.Log.clear();
  EXPECT_THROW(List.Sort([](const TOXCStringListItem&,
                            const TOXCStringListItem&) -> Integer { throw EConvertError(u"bad"); },
                         false),
               EConvertError);
  // No "c" appears: a sort that was broken off closes its bracket but reports no change.
  EXPECT_EQ(List.Log, u"[]");
  // The order after a failed sort is left open, so the texts are sorted here and only their
  // presence is compared.
  TTexts Texts = TextsOf(List);
  std::sort(Texts.begin(), Texts.end());
  EXPECT_EQ(Texts, (TTexts{u"0", u"1", u"2", u"3", u"4"}));

  TRecordingList Empty;
  Empty.Sort(nullptr, true);  // nothing to sort: nothing happens
  EXPECT_EQ(Empty.Log, u"");
  // Called directly, the sorter raises an error for a nil list even though the compare is valid.
  EXPECT_THROW(TOXCMultithreadedStringListSorter::Sort(
                   nullptr, [](auto&, auto&) { return 0; }, true),
               EArgumentNilException);
}

}  // namespace
