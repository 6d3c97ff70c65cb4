/*
 * Checks the TRTTI helpers by publishing a small family of classes and then listing their
 * properties, finding them by name, dotted path or attribute, and moving values in and out as
 * variants and as text. The published classes come first, because their macros supply the
 * descriptors that the tests look up. The fixture gives a test its own TSample and swaps the
 * global format settings around it, so a text expected with a decimal point shows that the
 * conversion ignored the locale. Reads go mostly through the fixture's helpers, while writes are
 * confirmed by reading back or by looking at the fields directly. The last test stands apart: it
 * uses TOXCRect without the fixture and covers when a side counts as stored.
 */
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "OXC/Base/OXC.Geometry.h"
#include "OXC/Base/OXC.Utils.RTTI.h"
#include "platform/rtl/System.TypInfo.Register.h"

#include "TestSupport.h"

namespace {

// ---------------------------------------------------------------------------------------------
// Fixtures: a sample with a property of each kind the helpers treat apart, a nested persistent
// branch (with a leaf and an empty slot), indexed, read-only and never-stored properties, and
// descendants that keep, declare again or add attributed properties.

enum class TKind : uint8_t { kdNone, kdText, kdImage, kdVideo };
// The order gives the ordinals 0 to 3 that the tests use beside the names: the text 3 selects
// kdVideo, while 4 is refused.
OXC_ENUM_TYPE(TKind, kdNone, kdText, kdImage, kdVideo)
enum class TFlag : uint8_t { flBold, flItalic, flUnder };
OXC_ENUM_TYPE(TFlag, flBold, flItalic, flUnder)
using TFlags = TSet<TFlag, 2>;
// An element's bit is its ordinal, so flBold with flUnder reads as 0b101. Text lists the elements
// in ordinal order however they were written: "[flItalic, flBold]" comes back as
// "flBold,flItalic".
OXC_SET_TYPE(TFlags)

class TLeaf : public TPersistent {
  OXC_PUBLISHED_CLASS(TLeaf, TPersistent)
 public:
  Integer Size = 0;
};
OXC_PUBLISHED(TLeaf,
              OXC_PROPERTY(
                  Size, [](const TLeaf& L) { return L.Size; }, [](TLeaf& L, Integer V) { L.Size = V; }))

class TBranch : public TPersistent {
  OXC_PUBLISHED_CLASS(TBranch, TPersistent)
 public:
  // Lends the pointer; the branch keeps ownership. Published without a setter, so a path can pass
  // through it but it cannot be replaced.
  TLeaf* Leaf() const noexcept { return FLeaf.get(); }
  // A plain pointer that owns nothing. It stays null in these tests, so a path through it has only
  // the declared class TLeaf to go by.
  TLeaf* Empty = nullptr;
  Integer Depth = 0;

 private:
  // Created together with the branch, so that the path Branch.Leaf.Size has a real object to reach
  // at every step.
  TOwned<TLeaf> FLeaf{CreateObject<TLeaf>()};
};
// clang-format off
OXC_PUBLISHED(TBranch,
  OXC_PROPERTY(Leaf, &TBranch::Leaf, nullptr),
  OXC_PROPERTY(Empty, [](const TBranch& B) { return B.Empty; }, [](TBranch& B, TLeaf* V) { B.Empty = V; }),
  OXC_PROPERTY(Depth, [](const TBranch& B) { return B.Depth; }, [](TBranch& B, Integer V) { B.Depth = V; }))
// clang-format on

class TSample : public TPersistent {
  OXC_PUBLISHED_CLASS(TSample, TPersistent)
 public:
  // Shared by First and Second, which pass the fixed indexes 0 and 1, and by Total. The
  // bounds-checked at() throws for an index outside that pair.
  Integer Item(Integer Index) const { return FItems.at(Index); }
  void SetItem(Integer Index, Integer Value) { FItems.at(Index) = Value; }
  TBranch* Branch() const noexcept { return FBranch.get(); }

  bool Visible = false;
  TKind Kind = TKind::kdNone;
  TFlags Flags;
  Integer Width = 0;
  Cardinal Mask = 0;
  Single Ratio = 0;
  Double Scale = 0;
  Currency Price;
  UnicodeString Caption;
  UnicodeString Hint;
  // Color and Tint are plain integers in storage but are published under their own colour types.
  // That lets a test tell them from an ordinary Integer or Cardinal, and compare signed with
  // unsigned reading of the same 32 bits.
  Integer Color = 0;
  Cardinal Tint = 0;
  Integer Temp = 0;

 private:
  // Starts as zeros, so setting just the second item to 5 also makes Total 5.
  std::array<Integer, 2> FItems{};
  TOwned<TBranch> FBranch{CreateObject<TBranch>()};
};
// clang-format off
OXC_PUBLISHED(TSample,
  OXC_PROPERTY(Visible, [](const TSample& S) { return S.Visible; }, [](TSample& S, bool V) { S.Visible = V; }),
  OXC_PROPERTY(Kind, [](const TSample& S) { return S.Kind; }, [](TSample& S, TKind V) { S.Kind = V; }),
  OXC_PROPERTY(Flags, [](const TSample& S) { return S.Flags; }, [](TSample& S, TFlags V) { S.Flags = V; }),
  OXC_PROPERTY(Width, [](const TSample& S) { return S.Width; }, [](TSample& S, Integer V) { S.Width = V; }),
  OXC_PROPERTY(Mask, [](const TSample& S) { return S.Mask; }, [](TSample& S, Cardinal V) { S.Mask = V; }),
  OXC_PROPERTY(Ratio, [](const TSample& S) { return S.Ratio; }, [](TSample& S, Single V) { S.Ratio = V; }),
  OXC_PROPERTY(Scale, [](const TSample& S) { return S.Scale; }, [](TSample& S, Double V) { S.Scale = V; }),
  OXC_PROPERTY(Price, [](const TSample& S) { return S.Price; }, [](TSample& S, Currency V) { S.Price = V; }),
  OXC_PROPERTY(Caption, [](const TSample& S) { return S.Caption; }, [](TSample& S, UnicodeString V) { S.Caption = V; }),
  OXC_PROPERTY(Hint, [](const TSample& S) { return S.Hint; }, [](TSample& S, UnicodeString V) { S.Hint = V; })
      .Attribute<HiddenAttribute>(),
  OXC_PROPERTY(Color, [](const TSample& S) { return S.Color; }, [](TSample& S, Integer V) { S.Color = V; }).Type(TColorTypeInfo()),
  OXC_PROPERTY(Tint, [](const TSample& S) { return S.Tint; }, [](TSample& S, Cardinal V) { S.Tint = V; }).Type(TAlphaColorTypeInfo()),
  OXC_INDEXED_PROPERTY(First, 0, &TSample::Item, &TSample::SetItem),
  OXC_INDEXED_PROPERTY(Second, 1, &TSample::Item, &TSample::SetItem),
  OXC_PROPERTY(Total, [](const TSample& S) { return S.Item(0) + S.Item(1); }, nullptr),
  OXC_PROPERTY(Temp, [](const TSample& S) { return S.Temp; }, [](TSample& S, Integer V) { S.Temp = V; }).Stored(false),
  OXC_PROPERTY(Branch, &TSample::Branch, nullptr))
// clang-format on

// An attribute class derived from the hidden one.
class TStrongHidden : public HiddenAttribute {
  // The derivation matters in one direction: a search for HiddenAttribute accepts this class, but
  // a search for this class does not accept a plain HiddenAttribute.
  OXC_CLASS(TStrongHidden, HiddenAttribute)
};

// Declares Hint again without attributes, and adds Note with the derived attribute.
class TSampleChild : public TSample {
  OXC_PUBLISHED_CLASS(TSampleChild, TSample)
 public:
  UnicodeString Note;
};
// clang-format off
OXC_PUBLISHED(TSampleChild,
  OXC_PROPERTY(Hint, [](const TSampleChild& S) { return S.Hint; }, nullptr),
  OXC_PROPERTY(Note, [](const TSampleChild& S) { return S.Note; }, nullptr).Attribute<TStrongHidden>())
// clang-format on

// Keeps everything as its parent declares it.
class TSampleQuiet : public TSample {
  OXC_CLASS(TSampleQuiet, TSample)
};

// Persistent, but publishing nothing.
class TBare : public TPersistent {
  OXC_CLASS(TBare, TPersistent)
};

// No type information at all.
class TPlain : public TObject {
  OXC_CLASS(TPlain, TObject)
};

// The user's locale writes decimal commas, so that anything that leaks it shows.
class TRTTITest : public testing::Test {
 protected:
  void SetUp() override {
    // The settings are global, so they are saved before being replaced. Resetting them first
    // leaves the two separators as the only departure from the defaults.
    FSaved = FormatSettings;
    FormatSettings = TFormatSettings();
    FormatSettings.DecimalSeparator = u',';
    FormatSettings.ThousandSeparator = u'.';
  }
  // Without this the decimal comma would leak into tests that run later in the same process.
  void TearDown() override { FormatSettings = FSaved; }

  // Looks up a property of the fixture's sample. An unknown name is recorded as a failure and null
  // is still returned, because the fatal ASSERT forms cannot be used in a function that returns a
  // value.
  PPropInfo Prop(const char16_t* Name) {
    PPropInfo P = TRTTI::GetPropInfo(S.get(), Name);
    EXPECT_NE(P, nullptr) << U8(Name);
    return P;
  }
  // Reads through the Try form, so a refused read fails the test instead of passing as an empty
  // text.
  std::string Text(const char16_t* Name) {
    UnicodeString Value;
    EXPECT_TRUE(TRTTI::TryGetPropValueAsString(S.get(), Prop(Name), Value));
    return U8(Value);
  }

  // The test framework builds a new fixture object for each test, so values written by one test do
  // not reach the next.
  TOwned<TSample> S{CreateObject<TSample>()};

 private:
  TFormatSettings FSaved;
};

// ---------------------------------------------------------------------------------------------
TEST_F(TRTTITest, GetPropertiesListsThePublishedPropertiesInOrder) {
  // The list starts with a null entry and the count at -1, so the checks below show that a failed
  // call resets both.
  TPropList List{nullptr};
  Integer Count = -1;
  EXPECT_FALSE(TRTTI::GetProperties(static_cast<TObject*>(nullptr), List, Count));
  EXPECT_EQ(Count, 0);
  EXPECT_TRUE(List.empty());

  ASSERT_TRUE(TRTTI::GetProperties(S.get(), List, Count));
  // The count follows the declaration of TSample: Visible has index 0, Hint 9 and Branch 16.
  // Adding or moving a property there changes the numbers used here.
  ASSERT_EQ(Count, 17);
  ASSERT_EQ(List.size(), 17u);
  EXPECT_EQ(List[0]->Name(), u"Visible");
  EXPECT_EQ(List[16]->Name(), u"Branch");

  // Inherited ones first, a declaration made again in its inherited place.
  TOwned<TSampleChild> Child(CreateObject<TSampleChild>());
  ASSERT_TRUE(TRTTI::GetPropList(Child.get(), List, Count));
  // Only Note adds an entry, at index 17. The new Hint replaces the inherited one at index 9,
  // which is why the total is 18 and not 19.
  ASSERT_EQ(Count, 18);
  EXPECT_EQ(List[9]->Owner(), TSampleChild::StaticClass());
  EXPECT_EQ(List[17]->Name(), u"Note");

  // This overload starts from type information and needs no instance. Its three entries also leave
  // the list filled, so the next failing call has something to clear.
  ASSERT_TRUE(TRTTI::GetProperties(TypeInfo<TBranch*>(), List, Count));
  EXPECT_EQ(Count, 3);

  // Nothing published: false, no list.
  TOwned<TBare> Bare(CreateObject<TBare>());
  EXPECT_FALSE(TRTTI::GetProperties(Bare.get(), List, Count));
  EXPECT_EQ(Count, 0);
  EXPECT_TRUE(List.empty());
  EXPECT_FALSE(TRTTI::GetProperties(TypeInfo<Integer>(), List, Count));
  EXPECT_TRUE(List.empty());
}

TEST_F(TRTTITest, GetPropInfoByNameAndVisibility) {
  // Published lookup ignores ASCII case.
  EXPECT_EQ(TRTTI::GetPropInfo(S.get(), u"caption"), Prop(u"Caption"));
  EXPECT_EQ(TRTTI::GetPropInfo(S.get(), u"Nope"), nullptr);
  EXPECT_EQ(TRTTI::GetPropInfo(static_cast<TObject*>(nullptr), u"Caption"), nullptr);
  // The extended lookup needs the exact name and a visibility in the set; everything described
  // here is published.
  EXPECT_EQ(TRTTI::GetPropInfo(S.get(), u"Caption", TMemberVisibilities{mvPublic, mvProtected}), nullptr);
  // With mvPublished in the set the lowercase spelling finds Caption as well; the call before
  // fails because its set leaves out mvPublished.
  EXPECT_EQ(TRTTI::GetPropInfo(S.get(), u"caption", TMemberVisibilities{mvPublic, mvPublished}),
            Prop(u"Caption"));

  const TRttiType* Type = TRTTI::GetRttiType(S.get());
  ASSERT_NE(Type, nullptr);
  EXPECT_EQ(Type->ClassType(), TSample::StaticClass());
  const TRttiProperty* Found = nullptr;
  EXPECT_TRUE(TRTTI::FindProperty(Type, u"Caption", Found));
  EXPECT_EQ(Found->PropInfo(), Prop(u"Caption"));
  // FindProperty compares case exactly, unlike the lookup by name above. On a miss it also sets
  // the result to null, so the pointer from the earlier hit does not survive.
  EXPECT_FALSE(TRTTI::FindProperty(Type, u"caption", Found));
  EXPECT_EQ(Found, nullptr);
  EXPECT_TRUE(TRTTI::FindProperty(Type->GetProperties(), u"Branch", Found));
  EXPECT_FALSE(TRTTI::FindProperty(static_cast<const TRttiType*>(nullptr), u"Caption", Found));
  EXPECT_EQ(TRTTI::GetRttiType(nullptr), nullptr);

  // A class without type information: the published lookup finds nothing, the extended one
  // raises.
  TOwned<TPlain> Plain(CreateObject<TPlain>());
  EXPECT_EQ(TRTTI::GetPropInfo(Plain.get(), u"Caption"), nullptr);
  ExpectRaises([&] { TRTTI::GetRttiType(Plain.get()); }, u"EInvalidOperation",
               u"The TPlain has no RTTI info");
  ExpectRaises([&] { TRTTI::GetPropInfo(Plain.get(), u"Caption", TMemberVisibilities{mvPublic}); },
               u"EInvalidOperation", u"The TPlain has no RTTI info");
}

TEST_F(TRTTITest, DottedPathsFollowObjectProperties) {
  struct TFound {
    const char16_t* Path;
    // The object expected in the caller's variable after the call: the one that holds the last
    // segment, not the value of that property. For Branch.Empty it is the branch, although the
    // slot itself is null.
    TObject* Owner;
    const char* Name;
  };
  const TFound Found[] = {
      {u"Width", S.get(), "Width"},
      {u"Branch.Depth", S->Branch(), "Depth"},
      {u"branch.LEAF.size", S->Branch()->Leaf(), "Size"},
      {u"Branch.Empty", S->Branch(), "Empty"},
  };
  for (const TFound& C : Found) {
    SCOPED_TRACE(U8(C.Path));
    // Set again for each row, because the lookup moves this variable along the path.
    TObject* Object = S.get();
    PPropInfo P = TRTTI::GetPropInfo(&Object, C.Path);
    ASSERT_NE(P, nullptr);
    EXPECT_EQ(U8(P->Name()), C.Name);
    EXPECT_EQ(Object, C.Owner);
  }

  struct TFailure {
    const char16_t* Path;
    const char16_t* Message;
  };
  // The walk stops at the first segment it cannot resolve and names the class reached by then. A
  // known property that is no object is reported in its declared spelling, so branch.depth.Size
  // complains about TBranch.Depth. An empty segment counts as an unknown name, which leaves the
  // message ending in a dot.
  const TFailure Failures[] = {
      {u"Nope", u"Unknown property TSample.Nope"},
      {u"Nope.Depth", u"Unknown property TSample.Nope"},
      {u"Branch.Nope", u"Unknown property TBranch.Nope"},
      {u"Branch.Leaf.Nope", u"Unknown property TLeaf.Nope"},
      {u"Width.Depth", u"Invalid property type: TSample.Width"},
      {u"branch.depth.Size", u"Invalid property type: TBranch.Depth"},
      // Nothing to look into: the empty slot's declared class and the next segment.
      {u"Branch.Empty.Size", u"Unknown property TLeaf.Size"},
      {u"Branch.Empty.Size.More", u"Unknown property TLeaf.Size"},
      {u"", u"Unknown property TSample."},
      {u"Branch.", u"Unknown property TBranch."},
  };
  for (const TFailure& C : Failures) {
    SCOPED_TRACE(U8(C.Path));
    TObject* Object = S.get();
    ExpectRaises([&] { TRTTI::GetPropInfo(&Object, C.Path); }, u"EPropertyError", C.Message);
  }
  TObject* Nothing = nullptr;
  ExpectRaises([&] { TRTTI::GetPropInfo(&Nothing, u"Width"); }, u"EArgumentNilException",
               u"Argument must not be nil");

  // The path's last segment is written on the object reached.
  TObject* Object = S.get();
  TRTTI::SetPropValueAsString(Object, TRTTI::GetPropInfo(&Object, u"Branch.Leaf.Size"), u"17");
  EXPECT_EQ(S->Branch()->Leaf()->Size, 17);
}

TEST_F(TRTTITest, ReadsAsVariantAndAsInvariantText) {
  S->Visible = true;
  S->Kind = TKind::kdImage;
  S->Flags = TFlags{TFlag::flBold, TFlag::flUnder};
  S->Width = -12;
  // The largest 32-bit unsigned value, which would come out as -1 if it passed through a signed
  // integer.
  S->Mask = 4294967295u;
  S->Ratio = 1.5f;
  S->Scale = 1.0 / 3;
  // Currency counts in ten-thousandths, so 25000 is 2.5.
  S->Price = Currency::FromScaled(25000);
  S->Caption = u"Größe";
  // Color and Tint now hold the same 32 bits, yet they must read as -1 and 4294967295 according to
  // the signedness of their types.
  S->Color = -1;
  S->Tint = 0xFFFFFFFFu;
  S->SetItem(1, 5);

  struct TCase {
    const char16_t* Name;
    const char* Text;
  };
  // Scale shows one third cut to 15 significant digits. Hint was not set and reads as an empty
  // text, which still counts as a successful read.
  const TCase Cases[] = {
      {u"Visible", "True"}, {u"Kind", "kdImage"},    {u"Flags", "flBold,flUnder"},
      {u"Width", "-12"},    {u"Mask", "4294967295"}, {u"Tint", "4294967295"},
      {u"Color", "-1"},     {u"Ratio", "1.5"},       {u"Scale", "0.333333333333333"},
      {u"Price", "2.5"},    {u"Caption", "Größe"},   {u"Hint", ""},
      {u"Second", "5"},     {u"Total", "5"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(U8(C.Name));
    EXPECT_EQ(Text(C.Name), C.Text);
  }
  // The user's locale would have given a comma.
  EXPECT_EQ(VarToStr(Variant(1.5)), u"1,5");
  // This value has more integer digits than the 15 that are shown, so the text switches to
  // exponent form.
  S->Scale = 1e20;
  EXPECT_EQ(Text(u"Scale"), "1E20");

  // As Variants: unsigned 32-bit values positive, names only when asked for.
  Variant V;
  TRTTI::GetPropValue(S.get(), Prop(u"Tint"), V, false);
  EXPECT_EQ(V.VType(), varLongWord);
  EXPECT_EQ(V.AsInt64(), 4294967295LL);
  TRTTI::GetPropValue(S.get(), Prop(u"Mask"), V, false);
  EXPECT_EQ(V.AsInt64(), 4294967295LL);
  TRTTI::GetPropValue(S.get(), Prop(u"Color"), V, false);
  EXPECT_EQ(V.VType(), varInteger);
  EXPECT_EQ(V.AsInt64(), -1);
  // Without the third argument an enumeration gives its ordinal; passing true gives the name.
  EXPECT_EQ(TRTTI::GetPropValue(S.get(), Prop(u"Kind")).VType(), varInteger);
  EXPECT_EQ(TRTTI::GetPropValue(S.get(), Prop(u"Kind"), true).AsString(), u"kdImage");
  EXPECT_EQ(TRTTI::GetPropValue(S.get(), Prop(u"Flags")).AsInteger(), 0b101);

  // Nothing to read: Null for no object, Empty for no property; the text forms stay quiet.
  TRTTI::GetPropValue(nullptr, Prop(u"Width"), V, true);
  EXPECT_TRUE(VarIsNull(V));
  TRTTI::GetPropValue(S.get(), nullptr, V, true);
  EXPECT_TRUE(VarIsEmpty(V));
  UnicodeString Value = u"stale";
  // A missing property and a missing object differ: the first makes the call return false, the
  // second returns true with an empty text. Both overwrite the stale value.
  EXPECT_FALSE(TRTTI::TryGetPropValueAsString(S.get(), nullptr, Value));
  EXPECT_EQ(U8(Value), "");
  Value = u"stale";
  EXPECT_TRUE(TRTTI::GetPropValueAsText(nullptr, Prop(u"Width"), Value));
  EXPECT_EQ(U8(Value), "");
  TRTTI::GetPropValueAsString(S.get(), Prop(u"Kind"), Value);
  EXPECT_EQ(U8(Value), "kdImage");

  struct TByName {
    TObject* Object;
    const char16_t* Name;
    const char* Text;
  };
  TOwned<TPlain> Plain(CreateObject<TPlain>());
  // Looking up by name ignores case and does not raise: an unknown name, no object and a class
  // without type information all give an empty text.
  const TByName ByName[] = {{S.get(), u"width", "-12"},
                            {S.get(), u"Nope", ""},
                            {nullptr, u"Width", ""},
                            {Plain.get(), u"Width", ""}};
  for (const TByName& C : ByName) {
    SCOPED_TRACE(U8(C.Name));
    Value = u"stale";
    TRTTI::GetPropValueAsString(C.Object, C.Name, Value);
    EXPECT_EQ(U8(Value), C.Text);
  }
}

TEST_F(TRTTITest, WritesTextByTheRulesOfEachKind) {
  struct TCase {
    const char16_t* Name;
    const char16_t* Text;
    const char* ReadBack;  // nullptr: the write raises "Can't set"
  };
  // Enumerations take a name in any case or a plain decimal ordinal in range, here 0 to 3, with no
  // leading space and no hexadecimal. Visible follows the same pattern with 0 and 1, so 2 is
  // refused as text although a numeric variant of 2 is accepted as true.
  const TCase Cases[] = {
      {u"Kind", u"kdVideo", "kdVideo"},
      {u"Kind", u"KDTEXT", "kdText"},
      {u"Kind", u"2", "kdImage"},
      {u"Kind", u"0", "kdNone"},
      {u"Kind", u"3", "kdVideo"},
      {u"Kind", u"4", nullptr},
      {u"Kind", u"-1", nullptr},
      {u"Kind", u"kdAudio", nullptr},
      {u"Kind", u"", nullptr},
      {u"Kind", u" 2", nullptr},
      {u"Kind", u"0x2", nullptr},
      {u"Visible", u"TRUE", "True"},
      {u"Visible", u"false", "False"},
      {u"Visible", u"1", "True"},
      {u"Visible", u"0", "False"},
      {u"Visible", u"2", nullptr},
      {u"Visible", u"yes", nullptr},
      {u"Scale", u"2.25", "2.25"},
      {u"Scale", u"-1E-5", "-1E-5"},
      {u"Price", u"0.5", "0.5"},
      {u"Ratio", u"0.125", "0.125"},
      {u"Width", u"12", "12"},
      {u"Mask", u"4294967295", "4294967295"},
      {u"Tint", u"4278190080", "4278190080"},
      {u"Flags", u"[flItalic, flBold]", "flBold,flItalic"},
      {u"Caption", u"abc", "abc"},
      {u"Second", u"-3", "-3"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(U8(C.Name) + " := \"" + U8(C.Text) + "\"");
    // Taken before the write, so a refused text can be shown to have left the property unchanged.
    const std::string Before = Text(C.Name);
    if (C.ReadBack) {
      TRTTI::SetPropValueAsString(S.get(), Prop(C.Name), C.Text);
      EXPECT_EQ(Text(C.Name), C.ReadBack);
    } else {
      ExpectRaises([&] { TRTTI::SetPropValueFromText(S.get(), Prop(C.Name), C.Text); },
                   u"EPropertyConvertError",
                   UnicodeString(u"Can't set \"") + C.Text + u"\" to \"" + C.Name + u"\"");
      EXPECT_EQ(Text(C.Name), Before);
    }
  }
  // The fields hold what the last row for each property wrote. Comparing them directly catches an
  // error that writing and reading back as text might cancel out; the Tint value lies above the
  // signed 32-bit range.
  EXPECT_EQ(S->Scale, -1e-5);
  EXPECT_EQ(S->Tint, 4278190080u);
  EXPECT_EQ(S->Item(1), -3);

  // The platform's own errors pass through; a read-only property refuses; no property, no
  // write.
  ExpectRaises([&] { TRTTI::SetPropValueAsString(S.get(), Prop(u"Scale"), u"1,5"); }, u"EConvertError",
               u"'1,5' is not a valid floating point value");
  ExpectRaises([&] { TRTTI::SetPropValueAsString(S.get(), Prop(u"Flags"), u"flStrike"); },
               u"EPropertyConvertError", u"Invalid property element: flStrike");
  ExpectRaises([&] { TRTTI::SetPropValueAsString(S.get(), Prop(u"Total"), u"1"); }, u"EPropReadOnly",
               u"The Total is read only");
  ExpectRaises([&] { TRTTI::SetPropValueAsString(S.get(), Prop(u"Branch"), u"1"); }, u"EPropReadOnly",
               u"The Branch is read only");
  // A null property is quietly ignored here, whereas SetPropValue raises for it.
  EXPECT_NO_THROW(TRTTI::SetPropValueAsString(S.get(), nullptr, u"1"));
}

TEST_F(TRTTITest, WritesVariantsWithTheBooleanAndFloatRules) {
  struct TBoolCase {
    Variant Value;
    bool Expected;
  };
  // Fractions are cut toward zero before the test for nonzero: 0.9 and -0.9 become 0 and give
  // false, while -1.5 becomes -1 and gives true. The scaled currency 5000 is 0.5, so it is false
  // too. The 64-bit value 1 << 40 has only zeros in its low 32 bits and would turn false if it
  // were narrowed.
  const TBoolCase Booleans[] = {
      {Variant(0.9), false},
      {Variant(-0.9), false},
      {Variant(1.5), true},
      {Variant(-1.5), true},
      {Variant(1), true},
      {Variant(0), false},
      {Variant(Int64(1) << 40), true},
      {Variant(Currency::FromScaled(5000)), false},
      {Variant(Byte(2)), true},
      {Variant(u"True"), true},
      {Variant(u"false"), false},
      {Variant(false), false},
  };
  for (const TBoolCase& C : Booleans) {
    SCOPED_TRACE(U8(VarToStr(C.Value)));
    // Starting from the opposite value means that a write which did nothing would fail the check.
    S->Visible = !C.Expected;
    TRTTI::SetPropValue(S.get(), Prop(u"Visible"), C.Value);
    EXPECT_EQ(S->Visible, C.Expected);
  }
  // The Boolean rule is for the platform's Boolean only: an enumeration takes the ordinal.
  TRTTI::SetPropValue(S.get(), Prop(u"Kind"), Variant(2));
  EXPECT_EQ(S->Kind, TKind::kdImage);
  TRTTI::SetPropValue(S.get(), Prop(u"Kind"), Variant(u"kdText"));
  EXPECT_EQ(S->Kind, TKind::kdText);

  // Texts written to floats are invariant, as they are read: the value round-trips.
  TRTTI::SetPropValue(S.get(), Prop(u"Scale"), Variant(u"3.5"));
  EXPECT_EQ(S->Scale, 3.5);
  TRTTI::SetPropValue(S.get(), Prop(u"Price"), Variant(u"1.25"));
  EXPECT_EQ(S->Price, Currency::FromScaled(12500));
  S->Scale = 0.1;
  const Variant Read = TRTTI::GetPropValue(S.get(), Prop(u"Scale"));
  UnicodeString Shown;
  TRTTI::GetPropValueAsString(S.get(), Prop(u"Scale"), Shown);
  // Cleared between the reads and the write, so the 0.1 found afterwards must come from the text.
  // The variant read earlier is then written as well.
  S->Scale = 0;
  TRTTI::SetPropValue(S.get(), Prop(u"Scale"), Variant(Shown));
  EXPECT_EQ(S->Scale, 0.1);
  TRTTI::SetPropValue(S.get(), Prop(u"Scale"), Read);
  EXPECT_EQ(S->Scale, 0.1);

  ExpectRaises([&] { TRTTI::SetPropValue(S.get(), Prop(u"Total"), Variant(1)); }, u"EPropReadOnly",
               u"The Total is read only");
  ExpectRaises([&] { TRTTI::SetPropValue(S.get(), nullptr, Variant(1)); }, u"EArgumentNilException",
               u"Argument must not be nil");
  ExpectRaises([&] { TRTTI::SetPropValue(S.get(), Prop(u"Scale"), Variant(u"1,5")); }, u"EConvertError",
               u"'1,5' is not a valid floating point value");
}

TEST_F(TRTTITest, AttributesAreFoundWalkingUpTheBaseTypes) {
  TOwned<TSampleQuiet> Quiet(CreateObject<TSampleQuiet>());
  TOwned<TSampleChild> Child(CreateObject<TSampleChild>());
  PPropInfo BaseHint = Prop(u"Hint");
  PPropInfo ChildHint = TRTTI::GetPropInfo(Child.get(), u"Hint");
  PPropInfo Note = TRTTI::GetPropInfo(Child.get(), u"Note");
  // The two Hint descriptors must be distinct, or the rows below that expect different attributes
  // for them would prove nothing.
  ASSERT_NE(ChildHint, BaseHint);

  struct TCase {
    const char* Where;
    TObject* Object;
    PPropInfo PropInfo;
    TClass AttributeClass;
    bool Inherited;
    TClass Expected;  // the class of the attribute found, nullptr for none
  };
  const TClass Hidden = HiddenAttribute::StaticClass();
  const TClass Strong = TStrongHidden::StaticClass();
  // Asking for inherited attributes continues from the descendant's Hint to the one in TSample.
  // That is how the same descriptor yields nothing without the flag and HiddenAttribute with it. A
  // missing object or property gives null instead of raising.
  const TCase Cases[] = {
      {"declared here", S.get(), BaseHint, Hidden, false, Hidden},
      {"inherited declaration", Quiet.get(), BaseHint, Hidden, false, Hidden},
      {"declared again without it", Child.get(), ChildHint, Hidden, false, nullptr},
      {"declared again, inherited asked", Child.get(), ChildHint, Hidden, true, Hidden},
      {"descendant attribute class", Child.get(), Note, Hidden, false, Strong},
      {"ancestor attribute class", S.get(), BaseHint, Strong, true, nullptr},
      {"no attributes anywhere", Child.get(), TRTTI::GetPropInfo(Child.get(), u"Caption"), Hidden, true,
       nullptr},
      {"no object", nullptr, BaseHint, Hidden, true, nullptr},
      {"no property", S.get(), nullptr, Hidden, true, nullptr},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Where);
    TCustomAttribute* A = TRTTI::GetPropAttribute(C.Object, C.PropInfo, C.AttributeClass, C.Inherited);
    // Compares the class of the attribute found, which shows that the search for HiddenAttribute
    // on Note returns the derived attribute itself.
    EXPECT_EQ(A ? A->ClassType() : nullptr, C.Expected);
  }
  EXPECT_TRUE(TRTTI::HasAttribute(Quiet.get(), BaseHint, Hidden));
  // HasAttribute looks at the property's own declaration only, so the attribute on the parent's
  // Hint does not count here.
  EXPECT_FALSE(TRTTI::HasAttribute(Child.get(), ChildHint, Hidden));
  EXPECT_NE(TRTTI::GetPropAttribute<HiddenAttribute>(Child.get(), Note, false), nullptr);
  EXPECT_EQ(TRTTI::GetPropAttribute<TStrongHidden>(S.get(), BaseHint, true), nullptr);
}

TEST_F(TRTTITest, IsPropTypeTellsAliasesApart) {
  EXPECT_TRUE(TRTTI::IsPropType(Prop(u"Color"), TColorTypeInfo()));
  EXPECT_FALSE(TRTTI::IsPropType(Prop(u"Color"), TypeInfo<Integer>()));
  EXPECT_TRUE(TRTTI::IsPropType(Prop(u"Tint"), TAlphaColorTypeInfo()));
  EXPECT_FALSE(TRTTI::IsPropType(Prop(u"Tint"), TypeInfo<Cardinal>()));
  EXPECT_FALSE(TRTTI::IsPropType(Prop(u"Mask"), TAlphaColorTypeInfo()));
  EXPECT_TRUE(TRTTI::IsPropType(Prop(u"Visible"), TypeInfo<bool>()));
  EXPECT_TRUE(TRTTI::IsPropType(Prop(u"Branch"), TypeInfo<TBranch*>()));
  // The declared type must match exactly; a base class of the declared class is not enough.
  EXPECT_FALSE(TRTTI::IsPropType(Prop(u"Branch"), TypeInfo<TPersistent*>()));
  EXPECT_FALSE(TRTTI::IsPropType(nullptr, TypeInfo<bool>()));
}

TEST(OXCRectPublished, SidesAreStoredWhenUnlikeTheDefaultAndAllNever) {
  TOwned<TOXCRect> R(CreateObject<TOXCRect>());
  TPropList List;
  Integer Count = 0;
  ASSERT_TRUE(TRTTI::GetPropList(R.get(), List, Count));
  std::vector<std::string> Names;
  for (PPropInfo P : List)
    Names.push_back(U8(P->Name()));
  // All comes before the sides, and the checks below rely on it being at index 0.
  EXPECT_EQ(Names, (std::vector<std::string>{"All", "Left", "Top", "Right", "Bottom"}));
  for (PPropInfo P : List) {
    EXPECT_EQ(P->PropType(), TypeInfo<Integer>());
    EXPECT_FALSE(P->HasDefault());
    // Nothing is stored yet: the sides still equal the default rectangle, and All is published
    // with a constant answer of false.
    EXPECT_FALSE(IsStoredProp(R.get(), P)) << U8(P->Name());
  }
  EXPECT_EQ(List[0]->StoredKind(), TPropStored::Constant);

  // Writing All sets the four sides to the same value. They then differ from the default, so Left
  // is stored while All still is not.
  TRTTI::SetPropValueAsString(R.get(), List[0], u"3");
  EXPECT_EQ(R->Value(), TRect(3, 3, 3, 3));
  UnicodeString Text;
  TRTTI::GetPropValueAsString(R.get(), u"All", Text);
  EXPECT_EQ(U8(Text), "3");
  EXPECT_FALSE(IsStoredProp(R.get(), u"All"));
  EXPECT_TRUE(IsStoredProp(R.get(), u"Left"));

  TRTTI::SetPropValue(R.get(), TRTTI::GetPropInfo(R.get(), u"left"), Variant(4));
  TRTTI::GetPropValueAsString(R.get(), u"All", Text);
  // The rectangle is now (4, 3, 3, 3). All reads as 0 once the sides disagree, so that 0 does not
  // mean the sides are zero.
  EXPECT_EQ(U8(Text), "0");
  // Against this default Left 4 and Top 3 match and need no storing, while Right and Bottom hold 3
  // against 0 and do. The comparison uses the current default value, not a fixed zero.
  R->SetDefaultValue(TRect(4, 3, 0, 0));
  EXPECT_FALSE(IsStoredProp(R.get(), u"Left"));
  EXPECT_FALSE(IsStoredProp(R.get(), u"Top"));
  EXPECT_TRUE(IsStoredProp(R.get(), u"Right"));
  EXPECT_TRUE(IsStoredProp(R.get(), u"Bottom"));
}

}  // namespace
