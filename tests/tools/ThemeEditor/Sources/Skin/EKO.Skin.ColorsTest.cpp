/*
 * Checks how a skin colour, which is unset, a literal ARGB number or a name to look up, is parsed,
 * saved, resolved, compared and reported, and how a palette keeps such colours under names. Tables
 * of cases drive most tests: a fresh colour is set up, put through one operation and compared with
 * the row. References resolve through one process-wide active palette, not through the palette
 * that holds the colour, so tests that resolve names install one with a scope object and must
 * leave none behind. The palette tests then cover lookup, merging, XML, events and ownership.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "SkinColorsTestSupport.h"
#include "platform/rtl/System.TypInfo.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Colors.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Startup.h"

namespace {

using TKind = TEKOSkinColor::TKind;

// ---------------------------------------------------------------------------------------------
struct TParseCase {
  const char16_t* Text;
  // Four values in each row, the size of the vector handed to the parser, because that size
  // decides how many tokens are taken.
  std::vector<Integer> Expected;
};

// The text is cut at single spaces, and the slots are filled by position. So " 5 6 7 8" gives 0
// for the empty first token, then 5, 6 and 7, and the 8 finds no slot left.
TEST(EKOParseIntegers, TokenByTokenUpToTheNextSpace) {
  const TParseCase Cases[] = {
      {u"1 2 3 4", {1, 2, 3, 4}},   {u"-7 12", {-7, 12, 0, 0}},  // missing tokens are 0
      {u"1 x 3 4", {1, 0, 3, 4}},                                // a token that is no number is 0
      {u"1  3 4", {1, 0, 3, 4}},                                 // two blanks: an empty token between them
      {u" 5 6 7 8", {0, 5, 6, 7}},                               // a leading blank is an empty first token
      {u"1,2 3 4 5", {0, 3, 4, 5}},                              // commas do not separate
      {u"", {0, 0, 0, 0}},          {u"9 8 7 6 5 4", {9, 8, 7, 6}},  // more tokens than wanted
  };
  for (const TParseCase& Case : Cases) {
    // The UTF-16 text is narrowed character by character through the iterator pair, which is
    // enough because the rows are plain ASCII.
    SCOPED_TRACE(testing::Message() << std::string(
                     Case.Text, Case.Text + std::char_traits<char16_t>::length(Case.Text)));
    // The slots start at -99, a value found in no row, so a slot the parser left untouched would
    // show up instead of passing for a 0.
    std::vector<Integer> Values(4, -99);
    EKOParseIntegers(Case.Text, Values);
    EXPECT_EQ(Values, Case.Expected);
  }
}

// ---------------------------------------------------------------------------------------------
struct TReadCase {
  const char16_t* Value;  // nullptr: no attribute
  // As with Value, nullptr leaves the attribute out, and the opacity is then expected to be 255.
  const char16_t* Opacity;
  TKind Kind;
  // The expected raw number, which is 0 for a reference or an unset colour because neither has a
  // number of its own.
  TAlphaColor Number;
  const char16_t* Name;
  Integer ExpectedOpacity;
  // Emptiness depends on content and not on kind: a reference with no name and the number 0 are
  // both empty, while "255 x 2 3" is not.
  Boolean Empty;
};

// The four numbers are alpha, red, green and blue. "255 40 134 220" becomes FF, 28, 86 and DC,
// hence 0xFF2886DC. For 300, which is 0x12C, only 0x2C is kept. The opacity is treated
// differently: it is clamped to 0..255, so 999 gives 255, and text that is no number gives 0.
TEST(SkinColorAttributes, ReadNeverFailsOnBadText) {
  const TReadCase Cases[] = {
      {u"255 40 134 220", nullptr, TKind::Number, 0xFF2886DC, u"", 255, false},
      {u"@accent", nullptr, TKind::Reference, 0, u"accent", 255, false},
      {u"@accent", u"128", TKind::Reference, 0, u"accent", 128, false},
      {nullptr, nullptr, TKind::Unset, 0, u"", 255, true},
      {u"", nullptr, TKind::Number, 0, u"", 255, true},
      {u"@", nullptr, TKind::Reference, 0, u"", 255, true},
      {u"0 0 0 0", nullptr, TKind::Number, 0, u"", 255, true},
      {u"255 x 2 3", nullptr, TKind::Number, 0xFF000203, u"", 255, false},
      {u"1 2", nullptr, TKind::Number, 0x01020000, u"", 255, false},
      {u"300 1 2 3", nullptr, TKind::Number, 0x2C010203, u"", 255, false},  // low 8 bits of each
      {u"255 1 2 3", u"999", TKind::Number, 0xFF010203, u"", 255, false},   // clamped
      {u"255 1 2 3", u"-4", TKind::Number, 0xFF010203, u"", 0, false},
      {u"@a", u"half", TKind::Reference, 0, u"a", 0, false},
      {u" @a", nullptr, TKind::Number, 0, u"", 255, true},  // the at sign must come first
  };
  for (const TReadCase& Case : Cases) {
    SCOPED_TRACE(testing::Message() << (Case.Value ? UTF8Encode(Case.Value) : "(none)") << " / "
                                    << (Case.Opacity ? UTF8Encode(Case.Opacity) : "(none)"));
    // The opacity sits in a sibling attribute named after the colour's own attribute plus
    // "_opacity", so a colour stored under "c" also looks at "c_opacity".
    TOXCXMLNode Node;
    if (Case.Value) Node.Attributes()->Add(u"c", Case.Value);
    if (Case.Opacity) Node.Attributes()->Add(u"c_opacity", Case.Opacity);
    TEKOSkinColor Color;
    // White and opacity 7 appear in no row, so a field that reading failed to reset would be
    // caught, also in the row where both attributes are absent.
    Color.SetColor(0xFFFFFFFF);  // reading replaces whatever was there
    Color.SetOpacity(7);
    Color.LoadFromXML(&Node, u"c");
    EXPECT_EQ(Color.Kind(), Case.Kind);
    EXPECT_EQ(Color.Color(), Case.Number);
    EXPECT_EQ(Color.ReferenceName(), Case.Name);
    EXPECT_EQ(Color.Opacity(), Case.ExpectedOpacity);
    EXPECT_EQ(Color.IsEmpty(), Case.Empty);
  }
}

struct TWriteCase {
  const char* Title;
  // Takes precedence over Reference. With both empty the colour stays as constructed, which is the
  // unset case.
  std::optional<TAlphaColor> Number;
  const char16_t* Reference;  // used when Number is empty; nullptr: unset
  Integer Opacity;
  // Passed on as the last argument of SaveToXML: true leaves an empty colour out altogether, false
  // writes it as "0 0 0 0".
  Boolean Skip;
  const char16_t* Value;  // nullptr: not written
  const char16_t* OpacityText;
};

// The opacity is written only for a named reference below 255. A number at opacity 100 loses it on
// saving, and a reference without a name is saved like an empty colour, so its 128 is dropped too.
TEST(SkinColorAttributes, WrittenAsTheTableSays) {
  const TWriteCase Cases[] = {
      {"argb", 0xFF2886DC, nullptr, 255, true, u"255 40 134 220", nullptr},
      {"argb below full opacity", 0xFF2886DC, nullptr, 100, true, u"255 40 134 220", nullptr},
      {"Default keeps an opaque alpha", oxAlphaColorDefault, nullptr, 255, true, u"255 1 2 3", nullptr},
      {"None skipped", 0u, nullptr, 255, true, nullptr, nullptr},
      {"None kept", 0u, nullptr, 255, false, u"0 0 0 0", nullptr},
      {"reference", std::nullopt, u"accent", 255, true, u"@accent", nullptr},
      {"reference below full opacity", std::nullopt, u"accent", 128, true, u"@accent", u"128"},
      {"reference without name", std::nullopt, u"", 128, false, u"0 0 0 0", nullptr},
      {"reference without name skipped", std::nullopt, u"", 255, true, nullptr, nullptr},
      {"unset skipped", std::nullopt, nullptr, 255, true, nullptr, nullptr},
      {"unset kept", std::nullopt, nullptr, 255, false, u"0 0 0 0", nullptr},
  };
  for (const TWriteCase& Case : Cases) {
    SCOPED_TRACE(Case.Title);
    TEKOSkinColor Color;
    // There is deliberately no final else: a row with neither a number nor a reference has to
    // reach SaveToXML unset.
    if (Case.Number)
      Color.SetColor(*Case.Number);
    else if (Case.Reference)
      Color.SetReference(Case.Reference);
    Color.SetOpacity(Case.Opacity);
    TOXCXMLNode Node;
    Color.SaveToXML(&Node, u"c", Case.Skip);
    // Presence is checked apart from the text, since an attribute left out and one written with
    // the wrong value are different failures.
    EXPECT_EQ(Node.Attributes()->Contains(u"c"), Case.Value != nullptr);
    if (Case.Value) {
      EXPECT_EQ(Node.Attributes()->GetValue(u"c"), Case.Value);
    }
    EXPECT_EQ(Node.Attributes()->Contains(u"c_opacity"), Case.OpacityText != nullptr);
    if (Case.OpacityText) {
      EXPECT_EQ(Node.Attributes()->GetValue(u"c_opacity"), Case.OpacityText);
    }
    // The total count catches an attribute written under an unexpected name, which the two
    // Contains checks would not notice.
    EXPECT_EQ(Node.Attributes()->Count(), (Case.Value ? 1 : 0) + (Case.OpacityText ? 1 : 0));
  }
}

// Holds for these two colours because nothing they carry is lost on saving. A number with an
// opacity below 255 would come back with 255 and so compare unequal, and an unset colour would
// come back as the number 0.
TEST(SkinColorAttributes, WhatIsWrittenReadsBackEqual) {
  TEKOSkinColor Reference;
  Reference.SetReference(u"accent");
  Reference.SetOpacity(128);
  TEKOSkinColor Number;
  Number.SetColor(0x80FF0010);
  // Both colours live on the stack for the whole loop, so the list can hold plain pointers to
  // them.
  for (TEKOSkinColor* Color : {&Reference, &Number}) {
    TOXCXMLNode Node;
    Color->SaveToXML(&Node, u"value", false);
    TEKOSkinColor Back;
    Back.LoadFromXML(&Node, u"value");
    EXPECT_TRUE(Back.Equals(Color)) << UTF8Encode(Color->ToString());
  }
}

// ---------------------------------------------------------------------------------------------
struct TResolveCase {
  const char* Title;
  const char16_t* Reference;  // nullptr: the number below
  TAlphaColor Number;
  // Matters for references only; the row with a literal number at opacity 100 expects that number
  // back unchanged.
  Integer Opacity;
  TAlphaColor Expected;
};

// Opacity scales the alpha of the colour found: 0xFF at 128 gives 255 * 128 / 255 = 128, or 0x80.
// Each link of a chain scales again, so "link", itself at 128, asked for at 128 gives 128 * 128 /
// 255, about 64, or 0x40. Missing names and loops end in 0, fully transparent, and must not
// recurse forever.
TEST(SkinColorResolve, NumbersAndReferencesThroughTheActivePalette) {
  // Declared before the scope that installs it, so that at the end of the test the scope is undone
  // first and the active pointer never refers to a destroyed palette.
  TTestColorPalette Palette;
  Palette.Set(u"accent", 0xFF102030);
  Palette.Set(u"ghost", 0x00405060);
  Palette.Set(u"default", oxAlphaColorDefault);
  Palette.SetReference(u"link", u"accent", 128);
  Palette.SetReference(u"a", u"b");
  Palette.SetReference(u"b", u"a");
  Palette.SetReference(u"self", u"self");
  Palette.SetReference(u"toLoop", u"a");
  TActivePaletteScope Scope(&Palette);

  const TResolveCase Cases[] = {
      {"number", nullptr, 0xFF2886DC, 255, 0xFF2886DC},
      {"number keeps its alpha below full opacity", nullptr, 0xFF2886DC, 100, 0xFF2886DC},
      {"reference", u"accent", 0, 255, 0xFF102030},
      {"reference at 128", u"accent", 0, 128, 0x80102030},
      {"reference at 1", u"accent", 0, 1, 0x01102030},
      {"reference at 0", u"accent", 0, 0, 0x00102030},
      {"transparent colour stays transparent", u"ghost", 0, 128, 0x00405060},
      {"Default counts as opaque", u"default", 0, 128, 0x80010203},
      {"Default at full opacity is Default", u"default", 0, 255, oxAlphaColorDefault},
      {"missing name", u"nothing", 0, 255, 0},
      {"empty name", u"", 0, 255, 0},
      {"chain with its own opacity", u"link", 0, 255, 0x80102030},
      {"chain scaled twice", u"link", 0, 128, 0x40102030},
      {"two colours referring to each other", u"a", 0, 255, 0},
      {"a colour referring to itself", u"self", 0, 255, 0},
      {"a chain that runs into a loop", u"toLoop", 0, 255, 0},
  };
  for (const TResolveCase& Case : Cases) {
    SCOPED_TRACE(Case.Title);
    TEKOSkinColor Color;
    if (Case.Reference)
      Color.SetReference(Case.Reference);
    else
      Color.SetColor(Case.Number);
    Color.SetOpacity(Case.Opacity);
    // The resolved value is compared whole, so a change to red, green or blue while scaling the
    // alpha would fail as well.
    EXPECT_EQ(Color.Resolve(), Case.Expected);
  }
  // A loop that was met leaves nothing behind: the next resolution starts afresh.
  TEKOSkinColor Accent;
  Accent.SetReference(u"accent");
  EXPECT_EQ(Accent.Resolve(), 0xFF102030u);
}

// Relies on the tests that ran before it having restored the active palette. The assert stops the
// test at once if one is still installed, because the following results would then mean nothing.
TEST(SkinColorResolve, WithoutPaletteAReferenceIsTransparent) {
  ASSERT_EQ(ActiveColorPalette(), nullptr);
  TEKOSkinColor Color;
  Color.SetReference(u"accent");
  EXPECT_EQ(Color.Resolve(), 0u);
  Color.SetOpacity(100);
  EXPECT_EQ(Color.Resolve(), 0u);
  // A literal number needs no lookup, so it resolves even without a palette, and the opacity of
  // 100 set for the reference leaves its alpha at FF.
  Color.SetColor(0xFF000001);
  EXPECT_EQ(Color.Resolve(), 0xFF000001u);
}

// The colour stores only the name and looks it up on each Resolve, so the same object follows
// whichever palette is active at that moment: green within the inner scope, blue again after it.
TEST(SkinColorResolve, APalettePutInForAWhileGivesWayToThePreviousOne) {
  TTestColorPalette Outer, Inner;
  Outer.Set(u"accent", 0xFF0000FF);
  Inner.Set(u"accent", 0xFF00FF00);
  TEKOSkinColor Color;
  Color.SetReference(u"accent");
  {
    TActivePaletteScope OuterScope(&Outer);
    {
      TActivePaletteScope InnerScope(&Inner);
      EXPECT_EQ(Color.Resolve(), 0xFF00FF00u);
    }
    EXPECT_EQ(Color.Resolve(), 0xFF0000FFu);
  }
  // The outer scope found no palette when it was entered, so leaving it has to bring back nullptr.
  EXPECT_EQ(ActiveColorPalette(), nullptr);
}

// Installs the palette directly, without a scope, because clearing the pointer is the job of
// FinalizeSkinModel here. The model is initialized again at the end so that later tests in the
// same process find it ready.
TEST(SkinColorResolve, FinalizingTheModelClearsThePalette) {
  TTestColorPalette Palette;
  SetActiveColorPalette(&Palette);
  FinalizeSkinModel();
  EXPECT_EQ(ActiveColorPalette(), nullptr);
  InitializeSkinModel();
}

// ---------------------------------------------------------------------------------------------
TEST(SkinColor, TextForms) {
  // The percentage is the opacity over 255, rounded: 128 gives 50.2 and shows as 50%, and 1 gives
  // 0.4 and shows as 0%. The suffix depends on the raw value being below 255, so 254 still shows
  // one although it rounds to 100%.
  struct TCase {
    const char16_t* Reference;
    TAlphaColor Number;
    Integer Opacity;
    const char16_t* Expected;
  };
  const TCase Cases[] = {
      {u"accent", 0, 128, u"accent.50%"},
      {u"accent", 0, 255, u"accent"},
      {u"accent", 0, 0, u"accent.0%"},
      {u"accent", 0, 254, u"accent.100%"},  // 99.6 rounds up
      {u"accent", 0, 1, u"accent.0%"},
      {nullptr, 0xFF2886DC, 255, u"FF2886DC"},
      {nullptr, 0xFF2886DC, 100, u"FF2886DC"},  // a number shows no opacity
      {nullptr, 0, 255, u"None"},
      {nullptr, oxAlphaColorDefault, 255, u"Default"},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(UTF8Encode(Case.Expected));
    TEKOSkinColor Color;
    if (Case.Reference)
      Color.SetReference(Case.Reference);
    else
      Color.SetColor(Case.Number);
    Color.SetOpacity(Case.Opacity);
    EXPECT_EQ(Color.ToString(), Case.Expected);
  }
}

// Since the values are compared as text, the number 123 equals the name "123", and an unset colour
// equals an empty name. An unset colour differs from 0, however, because "" is not "0". Both
// directions are checked, so the comparison has to be symmetric.
TEST(SkinColor, EqualsComparesOpacityAndTheValueAsText) {
  auto Make = [](const Variant& Value, Integer Opacity) {
    TOwned<TEKOSkinColor> Color = MakeOwned<TEKOSkinColor>();
    Color->SetValue(Value);
    Color->SetOpacity(Opacity);
    return Color;
  };
  struct TCase {
    const char* Title;
    Variant A, B;
    Integer OpacityA, OpacityB;
    Boolean Equal;
  };
  const TCase Cases[] = {
      {"same number", Variant(-1), Variant(-1), 255, 255, true},
      {"other opacity", Variant(5), Variant(5), 255, 254, false},
      {"same name", Variant(u"accent"), Variant(u"accent"), 10, 10, true},
      {"names compare exactly", Variant(u"accent"), Variant(u"Accent"), 255, 255, false},
      {"a number and its decimal text", Variant(123), Variant(u"123"), 255, 255, true},
      {"unset and an empty name", Variant(), Variant(u""), 255, 255, true},
      {"unset and 0", Variant(), Variant(0), 255, 255, false},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Title);
    auto A = Make(Case.A, Case.OpacityA);
    auto B = Make(Case.B, Case.OpacityB);
    EXPECT_EQ(A->Equals(B.get()), Case.Equal);
    EXPECT_EQ(B->Equals(A.get()), Case.Equal);
  }
  TEKOSkinColor Color;
  // A missing colour is a valid argument and equals nothing, not even a colour that is still
  // unset.
  EXPECT_FALSE(Color.Equals(nullptr));
}

// The type of the variant picks the kind: a number, text or empty. ARGB values with a high alpha
// do not fit a signed 32-bit integer, so they travel as negative numbers, and the bits have to
// survive the way in and out.
TEST(SkinColor, ValueVariantSetsTheKind) {
  TEKOSkinColor Color;
  EXPECT_EQ(Color.Kind(), TKind::Unset);
  EXPECT_TRUE(VarIsEmpty(Color.Value()));
  Color.SetValue(Variant(static_cast<Integer>(0xFF2886DC)));
  EXPECT_EQ(Color.Kind(), TKind::Number);
  EXPECT_EQ(Color.Color(), 0xFF2886DCu);
  EXPECT_EQ(static_cast<Integer>(Color.Value()), static_cast<Integer>(0xFF2886DC));
  Color.SetValue(Variant(static_cast<Int64>(0xFF000001)));  // the low 32 bits of a wider number
  EXPECT_EQ(Color.Color(), 0xFF000001u);
  Color.SetValue(Variant(u"accent"));
  EXPECT_TRUE(Color.IsReference());
  EXPECT_EQ(VarToStr(Color.Value()), u"accent");
  Color.SetValue(Variant());
  EXPECT_EQ(Color.Kind(), TKind::Unset);
  // Going back to unset must also drop the old name, or it would linger behind a kind that no
  // longer uses it.
  EXPECT_EQ(Color.ReferenceName(), u"");
}

TEST(SkinColor, OpacityClampedAndEveryChangeReported) {
  std::vector<Integer> Seen;
  // The handler records the opacity at the time of the call, which shows that the new value is
  // already stored, and already clamped, when the event fires.
  TEKOSkinColor Color([&](TEKOSkinColor* Sender) { Seen.push_back(Sender->Opacity()); });
  Color.SetOpacity(300);
  Color.SetOpacity(-1);
  Color.SetOpacity(128);
  Color.SetValue(Variant(u"accent"));
  TEKOSkinColor Other;
  Other.SetOpacity(9);
  Color.Assign(&Other);
  // Five entries for five changes: 300 clamped to 255, -1 to 0, then 128, then 128 again because
  // setting the value leaves the opacity alone, and finally 9 from Assign, which reports once
  // although it copies several fields.
  EXPECT_EQ(Seen, (std::vector<Integer>{255, 0, 128, 128, 9}));
  // Assign copies value, reference flag and opacity; a clone has no change event.
  Other.SetReference(u"x");
  Color.Assign(&Other);
  EXPECT_TRUE(Color.IsReference());
  TOwned<TEKOSkinColor> Clone = Color.Clone();
  EXPECT_TRUE(Clone->Equals(&Color));
  EXPECT_FALSE(Clone->OnChange());
}

// Goes through the run-time property information by name, as streaming code would, so the default,
// the setter and the variant access all have to be declared properly for it to work.
TEST(SkinColor, PublishedWithDefaults) {
  TEKOSkinColor Color;
  PPropInfo Opacity = GetPropInfo(&Color, u"Opacity");
  ASSERT_NE(Opacity, nullptr);
  EXPECT_TRUE(Opacity->HasDefault());
  EXPECT_EQ(Opacity->Default(), 255);
  SetOrdProp(&Color, u"Opacity", 1000);  // through the setter, so clamped
  EXPECT_EQ(Color.Opacity(), 255);
  PPropInfo Value = GetPropInfo(&Color, u"Value");
  ASSERT_NE(Value, nullptr);
  SetVariantProp(&Color, Value, Variant(u"accent"));
  EXPECT_EQ(Color.ReferenceName(), u"accent");
}

// ---------------------------------------------------------------------------------------------
TEST(SkinColorPalette, StandardNamesInOrderAndOnlyTheMissingAdded) {
  // The expected list is spelled out rather than taken from the class, because both the names and
  // their order are being pinned down.
  std::vector<UnicodeString> Names(TEKOSkinColorPalette::StandardColorNames().begin(),
                                   TEKOSkinColorPalette::StandardColorNames().end());
  EXPECT_EQ(Names, (std::vector<UnicodeString>{u"accent", u"accent_foreground", u"foreground", u"background",
                                               u"statusBar", u"bottomBar"}));
  TEKOSkinColorPalette Palette;
  TOwned<TEKOSkinColor> Accent = MakeOwned<TEKOSkinColor>();
  Accent->SetColor(0xFF112233);
  Palette.SetColor(u"accent", std::move(Accent));
  std::vector<UnicodeString> Added;
  // Attached only after "accent" is in, so that Added holds just what EnsureStandardColors puts
  // there.
  Palette.SetOnKeyNotify([&](TObject*, const UnicodeString& Key, TCollectionNotification Action) {
    if (Action == cnAdded) Added.push_back(Key);
  });
  Palette.EnsureStandardColors();
  // The first name is skipped because "accent" was already present; its colour must also survive,
  // as the next check shows.
  EXPECT_EQ(Added, (std::vector<UnicodeString>(Names.begin() + 1, Names.end())));
  EXPECT_EQ(Palette.GetColor(u"accent", 0), 0xFF112233u);
  TEKOSkinColor* Foreground = nullptr;
  ASSERT_TRUE(Palette.TryGetValue(u"foreground", Foreground));
  EXPECT_EQ(Foreground->Kind(), TKind::Unset);
  EXPECT_EQ(Foreground->Opacity(), 255);
  // A second call finds all six names and adds nothing.
  Palette.EnsureStandardColors();
  EXPECT_EQ(Palette.Count(), 6);
}

// The 7 is the fallback that GetColor returns for a name it does not find. It differs from the
// stored colour, so a hit and a miss cannot be confused.
TEST(SkinColorPalette, NamesExactUnlessBuiltToIgnoreCase) {
  for (Boolean IgnoreCase : {false, true}) {
    SCOPED_TRACE(IgnoreCase);
    TEKOSkinColorPalette Palette(IgnoreCase);
    TOwned<TEKOSkinColor> Color = MakeOwned<TEKOSkinColor>();
    Color->SetColor(0xFF010101);
    Palette.SetColor(u"Accent", std::move(Color));
    EXPECT_EQ(Palette.GetColor(u"Accent", 7), 0xFF010101u);
    EXPECT_EQ(Palette.GetColor(u"aCCENT", 7), IgnoreCase ? 0xFF010101u : 7u);
    EXPECT_EQ(Palette.GetColor(u"Accent2", 7), 7u);
    // A clone compares names exactly, whatever its source did.
    EXPECT_FALSE(Palette.Clone()->IgnoreCase());
  }
}

// Takes one palette through load, append, save and reload. Loading replaces the content, while
// appending merges into it: three names, then "accent" overwritten and "new" added, makes four.
TEST(SkinColorPalette, ReadAppendAndWrite) {
  TOwned<TOXCXMLDocument> Document = ParseXML(
      u"<colors><color name=\"accent\" value=\"255 1 2 3\"/><color name=\"link\" value=\"@accent\" "
      u"value_opacity=\"51\"/><color name=\"empty\"/></colors>");
  TEKOSkinColorPalette Palette;
  Palette.SetColor(u"old", MakeOwned<TEKOSkinColor>());
  Palette.LoadFromXML(Document->GetSubNode(0));  // clears first
  EXPECT_EQ(Palette.Count(), 3);
  EXPECT_FALSE(Palette.ContainsKey(u"old"));
  TTestColorPalette Active;
  // Filled with clones of the loaded colours, since "@accent" is looked up in the active palette
  // and not in the one being asked.
  Active.Palette.Assign(&Palette);
  TActivePaletteScope Scope(&Active);
  // The opacity of 51 turns the alpha into 255 * 51 / 255 = 51, which is 0x33, over the accent's
  // 010203.
  EXPECT_EQ(Palette.GetColor(u"link", 0), 0x33010203u);
  EXPECT_EQ(Palette.GetColor(u"missing", 0xDEADBEEF), 0xDEADBEEFu);

  // Append replaces a name that is there and keeps the rest.
  TOwned<TOXCXMLDocument> More = ParseXML(
      u"<colors><color name=\"accent\" value=\"255 9 9 9\"/><color name=\"new\" value=\"@x\"/></colors>");
  Palette.Append(More->GetSubNode(0));
  EXPECT_EQ(Palette.Count(), 4);
  EXPECT_EQ(Palette.GetColor(u"accent", 0), 0xFF090909u);

  // Written without skipping: the unset colour has its value too.
  TOXCXMLNode Out;
  Palette.SaveToXML(&Out);
  ASSERT_EQ(Out.Count(), 4);
  for (const TOXCXMLNode* Child : Out.SubNodes()) {
    EXPECT_EQ(Child->NodeName(), u"color");
    EXPECT_TRUE(Child->Attributes()->Contains(u"value"))
        << UTF8Encode(Child->Attributes()->GetValue(u"name"));
  }
  // Everything reads back equal except the unset colour: no text reads as unset, so it comes back
  // as the number 0, which is just as empty.
  TEKOSkinColorPalette Back;
  Back.LoadFromXML(&Out);
  TEKOSkinColor* Empty = nullptr;
  ASSERT_TRUE(Back.TryGetValue(u"empty", Empty));
  EXPECT_EQ(Empty->Kind(), TKind::Number);
  EXPECT_TRUE(Empty->IsEmpty());
  // Turns the number 0 back into an unset colour. Without this the palettes would differ, because
  // the comparison by text tells "0" from "".
  Empty->Clear();
  EXPECT_TRUE(Back.Equals(&Palette));
}

// The counts must match, and then each name of the other palette has to be found here with an
// equal colour. Order plays no part. The lookup follows the case rule of the palette that is
// asked, so only that direction is tested.
TEST(SkinColorPalette, EqualsNeedsEveryOtherNameHere) {
  auto Make = [](std::initializer_list<std::pair<const char16_t*, TAlphaColor>> Items, Boolean IgnoreCase) {
    TOwned<TEKOSkinColorPalette> Palette = MakeOwned<TEKOSkinColorPalette>(IgnoreCase);
    for (const auto& [Name, Value] : Items) {
      TOwned<TEKOSkinColor> Color = MakeOwned<TEKOSkinColor>();
      Color->SetColor(Value);
      Palette->SetColor(Name, std::move(Color));
    }
    return Palette;
  };
  struct TCase {
    const char* Title;
    TOwned<TEKOSkinColorPalette> A, B;
    Boolean Equal;
  };
  TCase Cases[] = {
      {"same", Make({{u"a", 1}, {u"b", 2}}, false), Make({{u"b", 2}, {u"a", 1}}, false), true},
      {"other value", Make({{u"a", 1}}, false), Make({{u"a", 2}}, false), false},
      {"other count", Make({{u"a", 1}}, false), Make({{u"a", 1}, {u"b", 2}}, false), false},
      {"a name missing here", Make({{u"a", 1}, {u"b", 2}}, false), Make({{u"a", 1}, {u"c", 2}}, false),
       false},
      {"case ignored by the one that ignores it", Make({{u"A", 1}}, true), Make({{u"a", 1}}, false), true},
      {"both empty", Make({}, false), Make({}, true), true},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Title);
    EXPECT_EQ(Case.A->Equals(Case.B.get()), Case.Equal);
  }
  EXPECT_FALSE(Cases[0].A->Equals(nullptr));
}

// Events is compared as a whole, so an extra or missing event fails too. In particular, replacing
// the colour under "a" may produce neither a second "added" nor a "removed".
TEST(SkinColorPalette, ReportsAddedRemovedAndChangedColours) {
  TEKOSkinColorPalette Palette;
  std::vector<std::string> Events;
  Palette.SetOnKeyNotify([&](TObject*, const UnicodeString& Key, TCollectionNotification Action) {
    if (Action == cnAdded) Events.push_back("added " + UTF8Encode(Key));
    if (Action == cnRemoved) Events.push_back("removed " + UTF8Encode(Key));
  });
  Palette.SetOnColorChange([&](TEKOSkinColorPalette*, const UnicodeString& Name, TEKOSkinColor* Color) {
    Events.push_back("changed " + UTF8Encode(Name) + " " + UTF8Encode(Color->ToString()));
  });
  Palette.SetColor(u"a", MakeOwned<TEKOSkinColor>());
  TEKOSkinColor* A = nullptr;
  ASSERT_TRUE(Palette.TryGetValue(u"a", A));
  A->SetColor(0xFF000001);
  // A replacement keeps the name; the colour that comes in reports its changes as the old one did.
  Palette.SetColor(u"a", MakeOwned<TEKOSkinColor>());
  // Fetched again because the palette now holds another object under the name, and the earlier
  // pointer refers to the colour that was replaced.
  ASSERT_TRUE(Palette.TryGetValue(u"a", A));
  A->SetColor(0xFF000002);
  Palette.Remove(u"a");
  EXPECT_EQ(Events,
            (std::vector<std::string>{"added a", "changed a FF000001", "changed a FF000002", "removed a"}));

  // An extracted colour belongs to the caller and no longer reports to the palette.
  Palette.SetColor(u"b", MakeOwned<TEKOSkinColor>());
  TEKOSkinColor* B = nullptr;
  ASSERT_TRUE(Palette.Extract(u"b", B));
  // Takes over the extracted colour so that it is freed at the end of the test; the palette no
  // longer does that.
  TOwned<TEKOSkinColor> Owned(B);
  // Drops what adding and extracting "b" reported, leaving only what the next change might cause.
  Events.clear();
  B->SetColor(1);
  EXPECT_TRUE(Events.empty());
}

// The copies must be separate objects, or two palettes would own the same colour. Assigning a
// palette to itself has to be a no-op, since Assign removes the old content, as "gone" shows, and
// would otherwise wipe its own source.
TEST(SkinColorPalette, AssignClonesEachColourAndIgnoresItself) {
  TEKOSkinColorPalette Source(true);
  TOwned<TEKOSkinColor> Color = MakeOwned<TEKOSkinColor>();
  Color->SetReference(u"accent");
  Color->SetOpacity(3);
  Source.SetColor(u"x", std::move(Color));
  TEKOSkinColorPalette Target;
  Target.SetColor(u"gone", MakeOwned<TEKOSkinColor>());
  Target.Assign(&Source);
  EXPECT_TRUE(Target.Equals(&Source));
  EXPECT_FALSE(Target.ContainsKey(u"gone"));
  TEKOSkinColor *Mine = nullptr, *Theirs = nullptr;
  ASSERT_TRUE(Target.TryGetValue(u"x", Mine));
  ASSERT_TRUE(Source.TryGetValue(u"x", Theirs));
  EXPECT_NE(Mine, Theirs);
  Target.Assign(&Target);
  EXPECT_EQ(Target.Count(), 1);
}

}  // namespace
