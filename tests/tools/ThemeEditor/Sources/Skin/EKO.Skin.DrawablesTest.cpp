/*
 * Checks the drawables that paint parts of a skin, textures cut from an atlas and plain colours,
 * together with the lists that hold them. Property tests drive the setters and compare the result
 * as values, text, XML attributes or a stream, which has to be rewound between writing and
 * reading. Drawing tests send a drawable to a recording render and compare the logged calls, so
 * source and target rectangles are checked exactly without looking at pixels. Colour names resolve
 * through the palette or skin a test has set up, so that set-up has to come before the draw.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "SkinColorsTestSupport.h"
#include "graphics/OXC.Graphics.Dib.h"
#include "graphics/OXC.Graphics.Render.Gdiplus.h"
#include "graphics/RecordingRender.h"
#include "platform/rtl/System.TypInfo.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Drawables.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.h"

namespace {

// Converts to UTF-8 so that names can be joined with std::string and shown in gtest's trace
// messages.
std::string Text(const UnicodeString& S) {
  return UTF8Encode(S);
}

// The attributes of a node as "name=value" lines, in order.
std::vector<std::string> AttributeLines(const TOXCXMLNode& Node) {
  // Callers compare the whole vector, so an attribute that is missing, extra or written in another
  // order fails the test, not just a wrong value.
  std::vector<std::string> Lines;
  for (const TOXCXMLAttribute& A : Node.Attributes()->Items())
    Lines.push_back(Text(A.Name) + "=" + Text(A.Value));
  return Lines;
}

// Values go onto the node exactly as given, so a case can hand over malformed text and leave the
// handling of it to the reader under test.
TOwned<TOXCXMLNode> NodeWith(std::initializer_list<std::pair<const char16_t*, const char16_t*>> Attributes) {
  TOwned<TOXCXMLNode> Node = MakeOwned<TOXCXMLNode>();
  for (const auto& [Name, Value] : Attributes)
    Node->Attributes()->Add(Name, Value);
  return Node;
}

void SetPlace(TEKOTexture& Texture, const TRect& R) {
  // The rectangle is a local that dies on return, so the tests rely on the setter taking over its
  // value rather than its address. Setting all four sides in one go also makes this a single
  // change for the texture, which the change-counting test depends on.
  TOXCRect Place;
  Place.SetRect(R);
  Texture.SetPlace(&Place);
}

// Works as SetPlace does. The four numbers are left, top, right and bottom margins in the Margins
// mode, but are read as two start and width pairs in the tiled area modes.
void SetMargins(TEKOTexture& Texture, const TRect& R) {
  TOXCRect Margins;
  Margins.SetRect(R);
  Texture.SetSizingMargins(&Margins);
}

// ---------------------------------------------------------------------------------------------
struct TTextureReadCase {
  const char* Title;
  // An initializer_list only refers to its backing array. That array lives as long as the case
  // table because the cases are brace-initialised in place; a list copied out to something that
  // outlives the table would dangle.
  std::initializer_list<std::pair<const char16_t*, const char16_t*>> Attributes;
  TRect Place;
  TRect Margins;
  TEKOTextureSizingMode SizingMode;
  TOXCStretchMode StretchMode;
  Byte Opacity;
  // Expected reference without the leading character that the attribute carries, so "@accent" in
  // the XML is u"accent" here.
  const char16_t* Tint;
  Integer Scaling;
};

// Bad input has to end in a usable value instead of an exception. Numbers that cannot be parsed
// count as 0, and the field's own rule is applied afterwards: opacity keeps the 0, while scaling
// is clamped to 1.
TEST(TextureAttributes, ReadNeverFailsOnBadText) {
  using enum TEKOTextureSizingMode;
  // Worked values: opacity 300 is 256 + 44, so its low byte is 44, and -1 has all bits set, giving
  // 255. In the place "5 x 7" the bad token and the absent fourth one both read as 0. Modes
  // outside the range fall back to the defaults instead of being clamped to the nearest mode.
  const TTextureReadCase Cases[] = {
      {"nothing", {}, TRect(0, 0, 0, 0), TRect(0, 0, 0, 0), Margins, isStretch, 255, u"", 100},
      {"everything",
       {{u"t", u"10 20 30 40"},
        {u"t_sizing_margins", u"1 2 3 4"},
        {u"t_sizing_mode", u"2"},
        {u"t_stretch_mode", u"1"},
        {u"t_opacity", u"128"},
        {u"t_tint", u"@accent"},
        {u"t_scaling", u"150"}},
       TRect(10, 20, 30, 40),
       TRect(1, 2, 3, 4),
       TiledAreasV,
       isTile,
       128,
       u"accent",
       150},
      {"opacity keeps its low 8 bits", {{u"t_opacity", u"300"}}, {}, {}, Margins, isStretch, 44, u"", 100},
      {"negative opacity too", {{u"t_opacity", u"-1"}}, {}, {}, Margins, isStretch, 255, u"", 100},
      {"opacity that is no number", {{u"t_opacity", u"half"}}, {}, {}, Margins, isStretch, 0, u"", 100},
      {"scaling 0 becomes 1", {{u"t_scaling", u"0"}}, {}, {}, Margins, isStretch, 255, u"", 1},
      {"scaling 1000 becomes 500", {{u"t_scaling", u"1000"}}, {}, {}, Margins, isStretch, 255, u"", 500},
      {"scaling that is no number", {{u"t_scaling", u"big"}}, {}, {}, Margins, isStretch, 255, u"", 1},
      {"tint loses its first character",
       {{u"t_tint", u"accent"}},
       {},
       {},
       Margins,
       isStretch,
       255,
       u"ccent",
       100},
      {"a tint of one character is none", {{u"t_tint", u"@"}}, {}, {}, Margins, isStretch, 255, u"", 100},
      {"an empty tint", {{u"t_tint", u""}}, {}, {}, Margins, isStretch, 255, u"", 100},
      {"bad place tokens", {{u"t", u"5 x 7"}}, TRect(5, 0, 7, 0), {}, Margins, isStretch, 255, u"", 100},
      {"modes outside the range",
       {{u"t_sizing_mode", u"3"}, {u"t_stretch_mode", u"-1"}},
       {},
       {},
       Margins,
       isStretch,
       255,
       u"",
       100},
      {"other base names are not read",
       {{u"tt", u"1 1 2 2"}, {u"t_x_scaling", u"5"}},
       {},
       {},
       Margins,
       isStretch,
       255,
       u"",
       100},
  };
  for (const TTextureReadCase& Case : Cases) {
    SCOPED_TRACE(Case.Title);
    TOwned<TOXCXMLNode> Node = NodeWith(Case.Attributes);
    // A new texture for each case keeps one case's leftovers from passing as another's result.
    TEKOTexture Texture;
    // Reading replaces every field, so start from values unlike the defaults.
    SetPlace(Texture, TRect(9, 9, 99, 99));
    SetMargins(Texture, TRect(3, 3, 3, 3));
    Texture.SetSizingMode(TiledAreasH);
    Texture.SetStretchMode(isCenter);
    Texture.SetOpacity(9);
    Texture.SetTintColorRef(u"old");
    Texture.SetScaling(7);
    Texture.LoadFromXML(Node.get(), u"t");
    // The expected values for attributes absent from the node are the defaults, so these checks
    // also prove that the values set above were reset and not merely left alone.
    EXPECT_EQ(Texture.Place()->Value(), Case.Place);
    EXPECT_EQ(Texture.SizingMargins()->Value(), Case.Margins);
    EXPECT_EQ(Texture.SizingMode(), Case.SizingMode);
    EXPECT_EQ(Texture.StretchMode(), Case.StretchMode);
    EXPECT_EQ(Texture.Opacity(), Case.Opacity);
    EXPECT_EQ(Texture.TintColorRef(), Case.Tint);
    EXPECT_EQ(Texture.Scaling(), Case.Scaling);
  }
}

// The writer leaves out a field that holds its default, and the reader fills in that same default,
// so both have to agree on the defaults or a round trip would change the texture.
TEST(TextureAttributes, OnlyWhatDiffersFromTheDefaultsIsWritten) {
  TEKOTexture Plain;
  SetPlace(Plain, TRect(1, 2, 3, 4));
  TOXCXMLNode PlainNode;
  Plain.SaveToXML(&PlainNode, u"bg", true);
  // The place is written under the bare base name; the other fields add a suffix to it.
  EXPECT_EQ(AttributeLines(PlainNode), (std::vector<std::string>{"bg=1 2 3 4"}));

  TEKOTexture Full;
  SetPlace(Full, TRect(10, 20, 30, 40));
  // One side that is not zero is enough for the margins to be written. Opacity 254 below tests the
  // same edge, one step away from its default of 255.
  SetMargins(Full, TRect(0, 0, 0, 5));
  Full.SetSizingMode(TEKOTextureSizingMode::TiledAreasH);
  Full.SetStretchMode(isCenter);
  Full.SetOpacity(254);
  // The writer puts "@" in front of the reference and the reader drops the first character again,
  // so the name survives the round trip unchanged.
  Full.SetTintColorRef(u"accent");
  Full.SetScaling(200);
  TOXCXMLNode FullNode;
  Full.SaveToXML(&FullNode, u"bg", true);
  EXPECT_EQ(
      AttributeLines(FullNode),
      (std::vector<std::string>{"bg=10 20 30 40", "bg_sizing_margins=0 0 0 5", "bg_sizing_mode=1",
                                "bg_stretch_mode=2", "bg_opacity=254", "bg_tint=@accent", "bg_scaling=200"}));
  TEKOTexture Back;
  Back.LoadFromXML(&FullNode, u"bg");
  EXPECT_TRUE(Back.Equals(&Full));

  // An empty texture is skipped whole when asked, written with its other fields when not.
  TEKOTexture Empty;
  // Emptiness depends on the place alone: a scaling of 50 does not make the texture worth writing
  // when empties are to be skipped.
  Empty.SetScaling(50);
  TOXCXMLNode Skipped, Kept;
  Empty.SaveToXML(&Skipped, u"bg", true);
  Empty.SaveToXML(&Kept, u"bg", false);
  EXPECT_EQ(Skipped.Attributes()->Count(), 0);
  EXPECT_EQ(AttributeLines(Kept), (std::vector<std::string>{"bg=0 0 0 0", "bg_scaling=50"}));
}

// ---------------------------------------------------------------------------------------------
TEST(Texture, EmptinessAndDefaultSize) {
  struct TCase {
    TRect Place;
    Integer Scaling;
    TSize Size;
    Boolean Empty;
  };
  // Width and height are worked out separately. In the last case 2147483647 * 200 / 100 does not
  // fit an Integer and gives -1, while the height is still 10 * 200 / 100 = 20.
  const TCase Cases[] = {
      {TRect(0, 0, 0, 0), 100, TSize(0, 0), true},
      {TRect(0, 0, 0, 0), 200, TSize(0, 0), true},
      {TRect(10, 10, 30, 20), 200, TSize(40, 20), false},
      {TRect(10, 10, 30, 20), 100, TSize(20, 10), false},
      {TRect(0, 0, 3, 5), 50, TSize(2, 3), false},   // 1.5 and 2.5 round away from zero
      {TRect(5, 5, 5, 5), 100, TSize(0, 0), false},  // no area, yet a place
      {TRect(0, 0, 7, 1), 1, TSize(0, 0), false},
      {TRect(10, 10, 4, 7), 100, TSize(-6, -3), false},  // reversed stays reversed
      // Places from damaged text: lengths that do not fit answer -1, as the multiply-divide does.
      {TRect(-2147483647 - 1, 0, 2147483647, 10), 100, TSize(-1, 10), false},
      {TRect(0, 0, 2147483647, 10), 200, TSize(-1, 20), false},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(testing::Message() << RecordingText::Rect(Case.Place) << " " << Case.Scaling);
    TEKOTexture Texture;
    SetPlace(Texture, Case.Place);
    Texture.SetScaling(Case.Scaling);
    EXPECT_EQ(Texture.IsEmpty(), Case.Empty);
    EXPECT_EQ(Texture.GetDefaultSize(), Case.Size);
  }
}

// A setter reports only when the stored value really changes, and it compares after clamping, not
// before.
TEST(Texture, ScalingClampedAndChangesReportedOnce) {
  TEKOTexture Texture;
  Integer Changes = 0;
  Texture.SetOnChange([&](TObject*) { ++Changes; });
  Texture.SetScaling(0);
  EXPECT_EQ(Texture.Scaling(), 1);
  Texture.SetScaling(1000);
  EXPECT_EQ(Texture.Scaling(), 500);
  Texture.SetScaling(600);  // still 500: no change
  // The two changes are 100 to 1 and 1 to 500.
  EXPECT_EQ(Changes, 2);
  SetPlace(Texture, TRect(1, 1, 2, 2));
  SetPlace(Texture, TRect(1, 1, 2, 2));
  Texture.SetTintColorRef(u"a");
  Texture.SetTintColorRef(u"a");
  Texture.SizingMargins()->SetLeft(3);  // the owned rectangles report through the texture
  // Three more since the last check: one for the pair of equal places, one for the pair of equal
  // tints and one for the left margin.
  EXPECT_EQ(Changes, 5);
}

// Pins the order in which the fields arrive, since a listener sees the target half assigned
// between two notifications.
TEST(Texture, AssignGoesThroughTheSettersInOrder) {
  TEKOTexture Source;
  // Each value set here differs from the default. A field equal to the target's would report no
  // change, and its step would be absent from the expected order.
  SetPlace(Source, TRect(1, 2, 3, 4));
  SetMargins(Source, TRect(1, 1, 1, 1));
  Source.SetSizingMode(TEKOTextureSizingMode::TiledAreasV);
  Source.SetStretchMode(isTile);
  Source.SetTintColorRef(u"accent");
  Source.SetOpacity(10);
  Source.SetScaling(300);

  TEKOTexture Target;
  std::vector<std::string> Order;
  // Each branch asks for its own length of Order, so at most one can match per notification. A
  // field that arrives too early or too late matches none and leaves a "?", which then fails the
  // comparison. Seven fields give exactly seven notifications.
  Target.SetOnChange([&](TObject*) {
    // Which field has just arrived: the first one that is already the source's.
    if (Target.Scaling() == 300 && Order.size() == 6)
      Order.push_back("scaling");
    else if (Target.Opacity() == 10 && Order.size() == 5)
      Order.push_back("opacity");
    else if (Target.TintColorRef() == u"accent" && Order.size() == 4)
      Order.push_back("tint");
    else if (Target.Place()->Value() == TRect(1, 2, 3, 4) && Order.size() == 3)
      Order.push_back("place");
    else if (Target.StretchMode() == isTile && Order.size() == 2)
      Order.push_back("stretch mode");
    else if (Target.SizingMode() == TEKOTextureSizingMode::TiledAreasV && Order.size() == 1)
      Order.push_back("sizing mode");
    else if (Target.SizingMargins()->Value() == TRect(1, 1, 1, 1) && Order.empty())
      Order.push_back("sizing margins");
    else
      Order.push_back("?");
  });
  Target.Assign(&Source);
  EXPECT_EQ(Order, (std::vector<std::string>{"sizing margins", "sizing mode", "stretch mode", "place", "tint",
                                             "opacity", "scaling"}));
  EXPECT_TRUE(Target.Equals(&Source));
  TOwned<TEKODrawable> Clone = Source.Clone();
  EXPECT_TRUE(Clone->Is<TEKOTexture>());
  EXPECT_TRUE(Clone->Equals(&Source));
  TEKOColor Color;
  // The colour is not empty-handed input but another class; the target has to stay equal to the
  // source instead of being reset.
  Target.Assign(&Color);  // another kind changes nothing
  EXPECT_TRUE(Target.Equals(&Source));
}

// Each change moves a single field off its default, so a field left out of the comparison shows up
// as a pair that is still equal.
TEST(Texture, EqualsComparesEveryField) {
  using TChange = void (*)(TEKOTexture&);
  const std::pair<const char*, TChange> Changes[] = {
      {"place", [](TEKOTexture& T) { SetPlace(T, TRect(0, 0, 1, 1)); }},
      {"margins", [](TEKOTexture& T) { SetMargins(T, TRect(0, 0, 0, 1)); }},
      {"sizing mode", [](TEKOTexture& T) { T.SetSizingMode(TEKOTextureSizingMode::TiledAreasH); }},
      {"stretch mode", [](TEKOTexture& T) { T.SetStretchMode(isCenter); }},
      {"opacity", [](TEKOTexture& T) { T.SetOpacity(1); }},
      {"tint", [](TEKOTexture& T) { T.SetTintColorRef(u"x"); }},
      {"scaling", [](TEKOTexture& T) { T.SetScaling(99); }},
  };
  for (const auto& [Title, Change] : Changes) {
    SCOPED_TRACE(Title);
    // Both are created anew for each change, so the difference comes from one field only.
    TEKOTexture A, B;
    EXPECT_TRUE(A.Equals(&B));
    Change(B);
    EXPECT_FALSE(A.Equals(&B));
    // Asked from both sides, because equality has to be symmetric.
    EXPECT_FALSE(B.Equals(&A));
  }
  TEKOTexture T;
  TEKOColor C;
  // Another class and a null pointer both have to answer false instead of failing.
  EXPECT_FALSE(T.Equals(&C));
  EXPECT_FALSE(T.Equals(nullptr));
}

// Tint and opacity appear only when they differ from their defaults. The percentage is opacity out
// of 255, so 128 gives 50.2 and is shown as 50%; it follows the tint if there is one and otherwise
// the place directly.
TEST(Texture, TextForm) {
  TEKOTexture Texture;
  SetPlace(Texture, TRect(1, 2, 3, 4));
  EXPECT_EQ(Texture.ToString(), u"TEKOTexture 1,2,3,4");
  Texture.SetTintColorRef(u"accent");
  EXPECT_EQ(Texture.ToString(), u"TEKOTexture 1,2,3,4 @ accent");
  Texture.SetOpacity(128);
  EXPECT_EQ(Texture.ToString(), u"TEKOTexture 1,2,3,4 @ accent.50%");
  Texture.SetTintColorRef(u"");
  EXPECT_EQ(Texture.ToString(), u"TEKOTexture 1,2,3,4.50%");
}

// The declared defaults have to match what a new texture holds, which the "nothing" case of the
// attribute test pins as opacity 255, scaling 100 and the first value of both modes. The
// rectangles and the tint text declare none.
TEST(Texture, PublishedWithDefaults) {
  struct TCase {
    const char16_t* Name;
    Boolean HasDefault;
    Int64 Default;
  };
  const TCase Cases[] = {
      {u"Opacity", true, 255},     {u"Scaling", true, 100}, {u"SizingMode", true, 0},
      {u"StretchMode", true, 0},   {u"Place", false, 0},    {u"SizingMargins", false, 0},
      {u"TintColorRef", false, 0},
  };
  TEKOTexture Texture;
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Text(Case.Name));
    PPropInfo Info = GetPropInfo(&Texture, Case.Name);
    // Stops the test here on a missing property, since Info is dereferenced next.
    ASSERT_NE(Info, nullptr);
    EXPECT_EQ(Info->HasDefault(), Case.HasDefault);
    if (Case.HasDefault) {
      EXPECT_EQ(Info->Default(), Case.Default);
    }
  }
  // Set by name as the inspector and the history commands do, through the setters.
  SetOrdProp(&Texture, u"Scaling", 0);
  // The clamp from 0 to 1 shows that the write went through the setter and not straight into the
  // field.
  EXPECT_EQ(Texture.Scaling(), 1);
  SetEnumProp(&Texture, u"StretchMode", u"isCenter");
  EXPECT_EQ(Texture.StretchMode(), isCenter);
  // The value name is given bare, without the enum's name, although the enum is scoped in C++.
  SetEnumProp(&Texture, u"SizingMode", u"TiledAreasV");
  EXPECT_EQ(Texture.SizingMode(), TEKOTextureSizingMode::TiledAreasV);
  SetStrProp(&Texture, u"TintColorRef", u"accent");
  EXPECT_EQ(Texture.TintColorRef(), u"accent");
  // Compares pointers: the property hands out the texture's own rectangle, so an edit made through
  // it reaches the texture.
  EXPECT_EQ(GetObjectProp(&Texture, u"Place"), Texture.Place());
}

// ---------------------------------------------------------------------------------------------
TEST(ColorDrawable, ValueKindsAndTextForm) {
  // The literal is above 2147483647 and therefore unsigned in C++; the cast keeps its 32 bits, and
  // the text form prints them as eight hex digits.
  TEKOColor Number(nullptr, static_cast<Integer>(0xFF2886DC));
  TEKOColor Reference(nullptr, UnicodeString(u"accent"));
  TEKOColor Empty;
  EXPECT_EQ(Number.ToString(), u"TEKOColor - FF2886DC");
  EXPECT_EQ(Reference.ToString(), u"TEKOColor - accent");
  EXPECT_EQ(Empty.ToString(), u"TEKOColor - None");
  EXPECT_TRUE(Empty.IsEmpty());
  EXPECT_FALSE(Reference.IsEmpty());
  // A colour has no natural size of its own, so a fixed 16 x 16 is reported.
  EXPECT_EQ(Number.GetDefaultSize(), TSize(16, 16));
  EXPECT_FALSE(Number.Equals(&Reference));
  TOwned<TEKODrawable> Clone = Reference.Clone();
  EXPECT_TRUE(Clone->Equals(&Reference));
  TEKOTexture Texture;
  // Both are empty, so only the difference in class can make them unequal.
  EXPECT_FALSE(Empty.Equals(&Texture));

  // Setting Value assigns into the owned colour and reports the change.
  Integer Changes = 0;
  Empty.SetOnChange([&](TObject*) { ++Changes; });
  Empty.SetValue(Number.Value());
  // The pointers have to differ while the contents are equal: the value is copied into the colour
  // that Empty already owns, so later edits to one do not reach the other.
  EXPECT_NE(Empty.Value(), Number.Value());
  EXPECT_TRUE(Empty.Equals(&Number));
  Empty.Value()->SetOpacity(3);
  // One change from SetValue and one from the opacity set directly on the owned colour, which
  // reports through the drawable.
  EXPECT_EQ(Changes, 2);
  EXPECT_EQ(GetObjectProp(&Empty, u"Value"), Empty.Value());
}

// The fill colour is looked up at the time of drawing. A reference that cannot be resolved still
// issues the fill, with None as its colour.
TEST(ColorDrawable, DrawFillsWithTheResolvedColour) {
  TTestColorPalette Palette;
  Palette.Set(u"accent", 0xFF102030);
  // References resolve through this palette while the scope lives. It is declared after the
  // palette, so it ends before the palette is destroyed.
  TActivePaletteScope Scope(&Palette);
  struct TCase {
    TOwned<TEKOColor> Color;
    const char* Expected;
  };
  TOwned<TEKOColor> Half = MakeOwned<TEKOColor>(nullptr, UnicodeString(u"accent"));
  // Opacity 128 is 0x80, which replaces the opaque alpha of the accent: FF102030 is filled as
  // 80102030.
  Half->Value()->SetOpacity(128);
  TCase Cases[] = {
      {MakeOwned<TEKOColor>(nullptr, static_cast<Integer>(0xFF2886DC)), "FillRectangle 1 2 11 12 FF2886DC"},
      {MakeOwned<TEKOColor>(nullptr, UnicodeString(u"accent")), "FillRectangle 1 2 11 12 FF102030"},
      {std::move(Half), "FillRectangle 1 2 11 12 80102030"},
      {MakeOwned<TEKOColor>(nullptr, UnicodeString(u"missing")), "FillRectangle 1 2 11 12 None"},
  };
  // Taken by reference because each case owns its colour and cannot be copied.
  for (TCase& Case : Cases) {
    SCOPED_TRACE(Case.Expected);
    TRecordingRender Render;
    Case.Color->Draw(&Render, TRect(1, 2, 11, 12));
    EXPECT_EQ(Render.Log(), (std::vector<std::string>{Case.Expected}));
  }
}

// Uses real pixels, to check the path that takes a device context instead of a render.
TEST(ColorDrawable, DrawOnDCPaintsThroughGdiplus) {
  TOwned<TOXCDib> Dib = TOXCDib::Create(8, 8);
  TEKOColor Color(nullptr, static_cast<Integer>(0xFFFF0000));
  Color.DrawOnDC(Dib->Handle(), TRect(2, 2, 6, 6));
  // Pixels are stored row by row, hence Y * Width + X. The painted rows 2 to 5 lie symmetrically
  // in the height of 8, so the checks hold whichever way up the rows are stored.
  auto At = [&](Integer X, Integer Y) { return oxAlphaColorFromPixel(Dib->Colors()[Y * Dib->Width() + X]); };
  EXPECT_EQ(At(3, 3), 0xFFFF0000u);
  EXPECT_EQ(At(0, 0), 0u);
  // Right and bottom are exclusive: the rectangle ends at 6, so pixel (6, 6) is untouched and
  // still 0.
  EXPECT_EQ(At(6, 6), 0u);
}

// ---------------------------------------------------------------------------------------------
struct TStreamCase {
  const char* Title;
  TOwned<TEKODrawable> Drawable;
};

// Each drawable is read twice, once as a plain XML document to check the layout and once by a new
// drawable to check the contents.
TEST(DrawableStream, RoundTripsBothKindsAndSkipsEmpties) {
  TOwned<TEKOTexture> Texture = MakeOwned<TEKOTexture>();
  SetPlace(*Texture, TRect(4, 5, 6, 7));
  Texture->SetTintColorRef(u"accent");
  TOwned<TEKOColor> Reference = MakeOwned<TEKOColor>(nullptr, UnicodeString(u"accent"));
  Reference->Value()->SetOpacity(77);
  TStreamCase Cases[] = {
      {"texture", std::move(Texture)},
      {"empty texture", MakeOwned<TEKOTexture>()},
      {"colour", MakeOwned<TEKOColor>(nullptr, static_cast<Integer>(0x80FFFFFF))},
      {"reference", std::move(Reference)},
      {"empty colour", MakeOwned<TEKOColor>()},
  };
  for (TStreamCase& Case : Cases) {
    SCOPED_TRACE(Case.Title);
    TMemoryStream Stream;
    Case.Drawable->SaveToStream(&Stream);
    // Compact binary XML with the root "d"; an empty drawable leaves the root bare.
    Stream.SetPosition(0);
    TOXCXMLDocument Document;
    Document.LoadFromStream(&Stream);
    // A failed count stops the test before the first node is dereferenced.
    ASSERT_EQ(Document.Count(), 1);
    EXPECT_EQ(Document.GetSubNode(0)->NodeName(), u"d");
    EXPECT_EQ(Document.GetSubNode(0)->Attributes()->Count() == 0, Case.Drawable->IsEmpty());
    // The document has consumed the stream, so it has to be rewound for the second reader.
    Stream.SetPosition(0);
    // Makes a new drawable of the same class as the case's, which the equality check needs because
    // it also compares classes.
    TOwned<TEKODrawable> Back = Case.Drawable->Create(nullptr);
    Back->LoadFromStream(&Stream);
    EXPECT_TRUE(Back->Equals(Case.Drawable.get()));
  }
}

TEST(DrawableStream, ReadsAnyRootAndRaisesWithoutOne) {
  // The root's name is not checked on reading, only its attributes are, under the base name "v".
  TStringStream Xml(u"<other v=\"1 2 3 4\" v_scaling=\"200\"/>", TEncoding::UTF8(), false);
  TEKOTexture Texture;
  Texture.LoadFromStream(&Xml);
  EXPECT_EQ(Texture.Place()->Value(), TRect(1, 2, 3, 4));
  EXPECT_EQ(Texture.Scaling(), 200);

  // No text at all, a declaration without an element, and text that is no markup. Each has to
  // raise, though this loop does not pin the exception class.
  const char16_t* Rootless[] = {u"", u"<?xml version=\"1.0\"?>", u"ab"};
  for (const char16_t* Content : Rootless) {
    SCOPED_TRACE(Text(Content));
    TStringStream Stream(Content, TEncoding::UTF8(), false);
    TEKOColor Color;
    EXPECT_THROW(Color.LoadFromStream(&Stream), Exception);
  }
  TMemoryStream Empty;
  TEKOColor Color;
  // Caught by hand instead of with EXPECT_THROW, so that the message can be checked along with the
  // class.
  try {
    Color.LoadFromStream(&Empty);
    ADD_FAILURE() << "no exception";
  } catch (const EEKODrawableStreamError& E) {
    EXPECT_EQ(E.Message(), u"The drawable stream has no root element");
  }
}

// ---------------------------------------------------------------------------------------------
TEST(Drawable, BothKindsCreatableByClassName) {
  for (const char16_t* Name : {u"TEKOTexture", u"TEKOColor"}) {
    SCOPED_TRACE(Text(Name));
    // Looks the class up by name, as the list reader has to do with its "class" attribute, so both
    // kinds must be registered.
    TClass Class = FindClass(Name);
    ASSERT_NE(Class, nullptr);
    TOwned<TEKODrawable> Drawable = TEKODrawable::CreateOfClass(Class, nullptr);
    ASSERT_NE(Drawable, nullptr);
    EXPECT_EQ(Drawable->ClassName(), Name);
    EXPECT_TRUE(Drawable->IsEmpty());
    EXPECT_EQ(Drawable->Create(nullptr)->ClassType(), Class);
  }
  // A class that is no drawable and the base class itself both answer null instead of raising, so
  // callers have to check the result.
  EXPECT_EQ(TEKODrawable::CreateOfClass(TOXCRect::StaticClass(), nullptr), nullptr);
  EXPECT_EQ(TEKODrawable::CreateOfClass(TEKODrawable::StaticClass(), nullptr), nullptr);
}

TEST(RenderScaledValue, HorizontalScaleOfAGdiplusRenderOnly) {
  TRecordingRender Recording;
  // The scale of 3 has to be ignored here, because only a Gdiplus render has its transform taken
  // into account.
  Recording.ScaleWorldTransform(3, 3);
  EXPECT_FLOAT_EQ(GetRenderScaledValue(&Recording, 5), 5);

  TOwned<TOXCDib> Dib = TOXCDib::Create(4, 4);
  TOXCGdiplusRender Gdiplus;
  Gdiplus.BeginPaint(Dib->Handle());
  EXPECT_FLOAT_EQ(GetRenderScaledValue(&Gdiplus, 5), 5);
  Gdiplus.ScaleWorldTransform(2, 4);
  // Horizontal scale 2 and vertical scale 4 are set, so 5 * 2 = 10 shows that the horizontal one
  // is used; the vertical one would give 20.
  EXPECT_FLOAT_EQ(GetRenderScaledValue(&Gdiplus, 5), 10);
  Gdiplus.TranslateWorldTransform(7, 0);  // a shift is no scale
  EXPECT_FLOAT_EQ(GetRenderScaledValue(&Gdiplus, 5), 10);
  Gdiplus.EndPaint();
}

}  // namespace

// =============================================================================================
// Texture drawing, on the recording render: which parts of the atlas go where, and with which
// attributes ("alpha tint", "255 None" for none).

namespace {

// Apart from the deliberately damaged one, the places used with this atlas lie inside 64 x 64.
constexpr Integer AtlasSide = 64;

// A skin whose atlas is AtlasSide square and whose palette has "accent" and "plain" (Default).
class TTextureDrawing : public ::testing::Test {
 protected:
  // The pixel contents do not matter, since the log holds rectangles and attributes only. The
  // size_t cast makes the multiplication run in size_t instead of Integer.
  void SetUp() override {
    std::vector<TOXCPixel32> Pixels(size_t(AtlasSide) * AtlasSide, TOXCPixel32{10, 20, 30, 255});
    Skin.Texture()->LoadFromBits(Pixels.data(), AtlasSide, AtlasSide, afPremultiplied);
    TOwned<TEKOSkinColor> Accent = MakeOwned<TEKOSkinColor>();
    Accent->SetColor(0xFF102030);
    Skin.Colors()->SetColor(u"accent", std::move(Accent));
    TOwned<TEKOSkinColor> Plain = MakeOwned<TEKOSkinColor>();
    // Default is a stored colour, unlike a name that is missing from the palette; the attribute
    // test tells the two apart.
    Plain->SetColor(oxAlphaColorDefault);
    Skin.Colors()->SetColor(u"plain", std::move(Plain));
  }

  // The image draws the texture made into R, without the image's name.
  std::vector<std::string> Draws(TEKOTexture& Texture, const TRect& R) {
    // Clears the log so that the result holds the draws of this call alone. Clip and visibility
    // calls are filtered out, so a test that needs those has to read the log itself.
    Render.ClearLog();
    Texture.Draw(&Render, R);
    std::vector<std::string> Result;
    for (const TRecordedCall& Call : Render.Calls())
      if (Call.Text.rfind("DrawImageAttributes ", 0) == 0) {
        // The prefix is 20 characters long, so the search from 20 finds the space after the
        // image's name. "DrawImageAttributes image1 (2,2,8,8) (2,2,8,8) 255 None" becomes
        // "(2,2,8,8) (2,2,8,8) 255 None".
        const std::string Rest = Call.Text.substr(Call.Text.find(' ', 20) + 1);
        Result.push_back(Rest);
      }
    return Result;
  }

  TEKOSkin Skin;
  TRecordingRender Render;
};

// Builds a line in the shape Draws returns: target first, then source. The default attributes are
// what the log shows for a draw that has none.
std::string Part(const TRect& Target, const TRect& Source, const char* Attributes = "255 None") {
  return RecordingText::Rect(Target) + " " + RecordingText::Rect(Source) + " " + Attributes;
}

TEST_F(TTextureDrawing, OnePieceAtItsOwnSizeNineDrawnLarger) {
  TEKOTexture Texture(&Skin);
  SetPlace(Texture, TRect(10, 10, 40, 30));  // 30 x 20
  SetMargins(Texture, TRect(4, 5, 6, 7));
  // The target has the place's exact size, so the margins are ignored and a single draw is enough.
  const std::vector<std::string> Whole = {Part(TRect(100, 100, 130, 120), TRect(10, 10, 40, 30))};
  EXPECT_EQ(Draws(Texture, TRect(100, 100, 130, 120)), Whole);

  // Larger: the corners keep the margins, edges and centre stretch.
  const std::vector<std::string> Nine = {
      Part(TRect(0, 0, 4, 5), TRect(10, 10, 14, 15)),    Part(TRect(0, 5, 4, 43), TRect(10, 15, 14, 23)),
      Part(TRect(0, 43, 4, 50), TRect(10, 23, 14, 30)),  Part(TRect(4, 0, 94, 5), TRect(14, 10, 34, 15)),
      Part(TRect(4, 43, 94, 50), TRect(14, 23, 34, 30)), Part(TRect(94, 5, 100, 43), TRect(34, 15, 40, 23)),
      Part(TRect(94, 0, 100, 5), TRect(34, 10, 40, 15)), Part(TRect(94, 43, 100, 50), TRect(34, 23, 40, 30)),
      Part(TRect(4, 5, 94, 43), TRect(14, 15, 34, 23)),
  };
  EXPECT_EQ(Draws(Texture, TRect(0, 0, 100, 50)), Nine);

  // One side of the size differing is enough to split.
  for (const TRect& R : {TRect(0, 0, 30, 50), TRect(0, 0, 100, 20)}) {
    SCOPED_TRACE(RecordingText::Rect(R));
    EXPECT_EQ(Draws(Texture, R).size(), 9u);
  }
  // Without margins there is nothing to split by.
  SetMargins(Texture, TRect(0, 0, 0, 0));
  // The single piece is stretched over the whole target.
  EXPECT_EQ(Draws(Texture, TRect(0, 0, 100, 50)),
            (std::vector<std::string>{Part(TRect(0, 0, 100, 50), TRect(10, 10, 40, 30))}));
}

TEST_F(TTextureDrawing, NinePartsTiledWhenTheStretchModeTiles) {
  TEKOTexture Texture(&Skin);
  SetPlace(Texture, TRect(0, 0, 10, 10));
  SetMargins(Texture, TRect(2, 2, 2, 2));
  Texture.SetStretchMode(isTile);
  // 6 x 6 centre source over a 12 x 6 centre target: two tiles side by side, inside its clip.
  Render.ClearLog();
  Texture.Draw(&Render, TRect(0, 0, 16, 10));
  const std::vector<std::string> Log = Render.Log();
  // Counts exact lines, so the check does not depend on where the centre's calls fall among those
  // of the other parts.
  const auto Count = [&](const std::string& Text) { return std::count(Log.begin(), Log.end(), Text); };
  EXPECT_EQ(Count("IntersectClipRect (2,2,14,8) True"), 1);
  EXPECT_EQ(Count("DrawImageAttributes image1 (2,2,8,8) (2,2,8,8) 255 None"), 1);
  EXPECT_EQ(Count("DrawImageAttributes image1 (8,2,14,8) (2,2,8,8) 255 None"), 1);
  // Without margins the whole place is tiled.
  SetMargins(Texture, TRect(0, 0, 0, 0));
  // Tiles are not shortened to fit: the target is 25 wide, yet the third tile is logged at full
  // width, from 20 to 30.
  EXPECT_EQ(Draws(Texture, TRect(0, 0, 25, 10)),
            (std::vector<std::string>{Part(TRect(0, 0, 10, 10), TRect(0, 0, 10, 10)),
                                      Part(TRect(10, 0, 20, 10), TRect(0, 0, 10, 10)),
                                      Part(TRect(20, 0, 30, 10), TRect(0, 0, 10, 10))}));
}

TEST_F(TTextureDrawing, FiveTiledPartsAlongEitherAxis) {
  TEKOTexture Texture(&Skin);
  // Areas from the margins: the first at 5, 4 wide; the second at 20, 3 wide; 30 in all.
  SetPlace(Texture, TRect(10, 20, 40, 30));
  SetMargins(Texture, TRect(5, 4, 20, 3));
  // The 30 columns of the source split at 5, 9, 20 and 23. A target of 60 leaves 60 - 23 = 37 for
  // the two areas, shared evenly and not by their source widths: 19 for the first, which gets the
  // odd pixel, and 18 for the second.
  Texture.SetSizingMode(TEKOTextureSizingMode::TiledAreasH);
  // Fixed start 5, middle 11 and end 7 keep their widths; the areas share the other 37.
  EXPECT_EQ(Draws(Texture, TRect(100, 0, 160, 10)),
            (std::vector<std::string>{Part(TRect(100, 0, 105, 10), TRect(10, 20, 15, 30)),
                                      Part(TRect(105, 0, 124, 10), TRect(15, 20, 19, 30)),
                                      Part(TRect(124, 0, 135, 10), TRect(19, 20, 30, 30)),
                                      Part(TRect(135, 0, 153, 10), TRect(30, 20, 33, 30)),
                                      Part(TRect(153, 0, 160, 10), TRect(33, 20, 40, 30))}));

  // The margins are kept and now count downwards from the top, so the 60 rows split into the same
  // 5, 19, 11, 18 and 7.
  SetPlace(Texture, TRect(0, 0, 10, 30));
  Texture.SetSizingMode(TEKOTextureSizingMode::TiledAreasV);
  EXPECT_EQ(
      Draws(Texture, TRect(0, 0, 10, 60)),
      (std::vector<std::string>{
          Part(TRect(0, 0, 10, 5), TRect(0, 0, 10, 5)), Part(TRect(0, 5, 10, 24), TRect(0, 5, 10, 9)),
          Part(TRect(0, 24, 10, 35), TRect(0, 9, 10, 20)), Part(TRect(0, 35, 10, 53), TRect(0, 20, 10, 23)),
          Part(TRect(0, 53, 10, 60), TRect(0, 23, 10, 30))}));
  // Tiled areas are always stretched, even when the stretch mode tiles.
  Texture.SetStretchMode(isTile);
  EXPECT_EQ(Draws(Texture, TRect(0, 0, 10, 60)).size(), 5u);
  // At its own size a texture with areas is one piece too.
  EXPECT_EQ(Draws(Texture, TRect(5, 5, 15, 35)),
            (std::vector<std::string>{Part(TRect(5, 5, 15, 35), TRect(0, 0, 10, 30))}));
}

// The position is half of what the target leaves over: (100 - 20) / 2 = 40 and (50 - 10) / 2 = 20.
// Scaling enlarges the drawn size but not the source rectangle.
TEST_F(TTextureDrawing, CentredAtItsDefaultSize) {
  TEKOTexture Texture(&Skin);
  SetPlace(Texture, TRect(0, 0, 20, 10));
  Texture.SetStretchMode(isCenter);
  EXPECT_EQ(Draws(Texture, TRect(0, 0, 100, 50)),
            (std::vector<std::string>{Part(TRect(40, 20, 60, 30), TRect(0, 0, 20, 10))}));
  Texture.SetScaling(200);
  EXPECT_EQ(Draws(Texture, TRect(0, 0, 100, 50)),
            (std::vector<std::string>{Part(TRect(30, 15, 70, 35), TRect(0, 0, 20, 10))}));
  // A target smaller than the texture: the texture still keeps its size, centred over it.
  EXPECT_EQ(Draws(Texture, TRect(10, 10, 30, 20)),
            (std::vector<std::string>{Part(TRect(0, 5, 40, 25), TRect(0, 0, 20, 10))}));
  // With margins and another size the nine-patch keeps the centre at the inner default size.
  Texture.SetScaling(100);
  SetMargins(Texture, TRect(2, 2, 2, 2));
  // Inside the margins the target has 36 x 16 and the source 16 x 6, so the centre starts at 2 +
  // (36 - 16) / 2 = 12 and 2 + (16 - 6) / 2 = 7.
  const std::vector<std::string> Parts = Draws(Texture, TRect(0, 0, 40, 20));
  // Has to stop the test on a wrong count, because Parts[8] is read next.
  ASSERT_EQ(Parts.size(), 9u);
  EXPECT_EQ(Parts[8], Part(TRect(12, 7, 28, 13), TRect(2, 2, 18, 8)));
}

// An attributes object is held only when it would alter the picture. A Default tint does not ask
// for one by itself, but is passed along once the opacity does.
TEST_F(TTextureDrawing, AttributesOnlyForATintOrAnOpacity) {
  struct TCase {
    const char* Title;
    const char16_t* Tint;
    Byte Opacity;
    const char* Attributes;  // nullptr: none held
  };
  const TCase Cases[] = {
      {"plain", u"", 255, nullptr},
      {"a missing tint is none", u"nothing", 255, nullptr},
      {"a Default tint is none", u"plain", 255, nullptr},
      {"opacity alone", u"", 128, "128 None"},
      {"tint alone", u"accent", 255, "255 FF102030"},
      {"both", u"accent", 7, "7 FF102030"},
      {"a Default tint with opacity", u"plain", 9, "9 Default"},
  };
  // One texture runs through the cases in turn, so they also check that a new tint or opacity
  // replaces the attributes held from the case before.
  TEKOTexture Texture(&Skin);
  SetPlace(Texture, TRect(0, 0, 8, 8));
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Title);
    Texture.SetTintColorRef(Case.Tint);
    Texture.SetOpacity(Case.Opacity);
    EXPECT_EQ(Draws(Texture, TRect(0, 0, 8, 8)),
              (std::vector<std::string>{Part(TRect(0, 0, 8, 8), TRect(0, 0, 8, 8),
                                             Case.Attributes ? Case.Attributes : "255 None")}));
    // The log reads "255 None" for a draw without attributes, so whether an object is held has to
    // be asked of the texture itself.
    EXPECT_EQ(Texture.ImageAttributes() != nullptr, Case.Attributes != nullptr);
  }
}

TEST_F(TTextureDrawing, ResourcesFollowTheRenderDrawnOn) {
  TEKOTexture Texture(&Skin);
  SetPlace(Texture, TRect(0, 0, 8, 8));
  Texture.SetOpacity(100);
  // Drawn for its effect only: opacity 100 makes the texture prepare attributes belonging to
  // Render.
  Draws(Texture, TRect(0, 0, 8, 8));
  Draws(Texture, TRect(0, 0, 16, 16));
  const std::vector<std::string> Log = Render.Log();
  TOXC2DRenderImageAttributes* First = Texture.ImageAttributes();
  ASSERT_NE(First, nullptr);
  EXPECT_EQ(First->Owner(), &Render);

  // Another render: the held attributes are replaced by its own, and it gets its own atlas image.
  TRecordingRender Other;
  Texture.Draw(&Other, TRect(0, 0, 8, 8));
  ASSERT_NE(Texture.ImageAttributes(), nullptr);
  EXPECT_EQ(Texture.ImageAttributes()->Owner(), &Other);
  // The name is image1 again because each recording render numbers its own images.
  EXPECT_EQ(Other.Drawn().back(), "DrawImageAttributes image1 (0,0,8,8) (0,0,8,8) 100 None");
  // Back at full opacity without tint nothing is held.
  Texture.SetOpacity(255);
  Texture.Draw(&Other, TRect(0, 0, 8, 8));
  // Attributes held from an earlier draw have to be let go, not just left unused.
  EXPECT_EQ(Texture.ImageAttributes(), nullptr);
}

TEST_F(TTextureDrawing, NothingWhereItCannotBeSeenOrHasNoAtlas) {
  TEKOTexture Texture(&Skin);
  SetPlace(Texture, TRect(0, 0, 8, 8));
  // Below full opacity, so a draw would need attributes; finding none afterwards proves that the
  // visibility test comes first.
  Texture.SetOpacity(50);
  // Limits the visible area to 20 x 20, which leaves the target at 30 outside it.
  Render.BeginPaintRect(HDC{}, TRect(0, 0, 20, 20), TRect(0, 0, 20, 20));
  Render.ClearLog();
  Texture.Draw(&Render, TRect(30, 30, 40, 40));
  EXPECT_EQ(Render.Log(), (std::vector<std::string>{"IsVisible (30,30,40,40) False"}));
  EXPECT_EQ(Texture.ImageAttributes(), nullptr);  // not even prepared
  Render.EndPaint();

  // A place from damaged text whose size does not fit draws nothing either.
  TOwned<TOXCXMLNode> Damaged =
      NodeWith({{u"t", u"-2147483648 0 2147483647 10"}, {u"t_sizing_margins", u"1 1 1 1"}});
  // The width, 2147483647 + 2147483648, does not fit an Integer. Margins are set as well, so the
  // nine-part path has to cope with it too.
  TEKOTexture Huge(&Skin);
  Huge.LoadFromXML(Damaged.get(), u"t");
  EXPECT_TRUE(Draws(Huge, TRect(0, 0, 8, 8)).empty());

  // No skin at all, and below a skin with no atlas loaded. Their target at the origin is one where
  // other textures do draw, so the empty result comes from the texture and not from visibility.
  TEKOTexture Orphan;
  SetPlace(Orphan, TRect(0, 0, 8, 8));
  EXPECT_TRUE(Draws(Orphan, TRect(0, 0, 8, 8)).empty());
  TEKOSkin Bare;
  TEKOTexture NoAtlas(&Bare);
  SetPlace(NoAtlas, TRect(0, 0, 8, 8));
  EXPECT_TRUE(Draws(NoAtlas, TRect(0, 0, 8, 8)).empty());
}

}  // namespace

namespace {

// The skin as the active palette: its names ignore case, and a loop through names spelt in other
// cases still ends.
TEST(SkinAsPalette, ReferencesResolveIgnoringCaseAndLoopsEnd) {
  // The skin serves both as the store of the colours and as the active palette.
  TEKOSkin Skin;
  auto Put = [&](const UnicodeString& Name, const UnicodeString& Reference) {
    TOwned<TEKOSkinColor> Color = MakeOwned<TEKOSkinColor>();
    Color->SetReference(Reference);
    Skin.Colors()->SetColor(Name, std::move(Color));
  };
  TOwned<TEKOSkinColor> Accent = MakeOwned<TEKOSkinColor>();
  Accent->SetColor(0xFF336699);
  Skin.Colors()->SetColor(u"Accent", std::move(Accent));
  Put(u"link", u"ACCENT");
  // These two point at each other in the opposite case. If the loop check compared names with
  // case, it could miss the return to the start; the expected result for both is 0.
  Put(u"a", u"B");
  Put(u"b", u"A");
  TActivePaletteScope Scope(&Skin);
  struct TCase {
    const char16_t* Name;
    TAlphaColor Expected;
  };
  for (const TCase& Case :
       {TCase{u"accent", 0xFF336699}, TCase{u"LINK", 0xFF336699}, TCase{u"a", 0}, TCase{u"B", 0}}) {
    SCOPED_TRACE(Text(Case.Name));
    TEKOColor Color(&Skin, UnicodeString(Case.Name));
    EXPECT_EQ(Color.Value()->Resolve(), Case.Expected);
  }
}

// ---------------------------------------------------------------------------------------------
// Drawable lists.

TOwned<TEKOTexture> TextureAt(const TRect& Place, TEKOSkin* Skin = nullptr) {
  // The skin may be null, which suits list tests that never draw.
  TOwned<TEKOTexture> Texture = MakeOwned<TEKOTexture>(Skin);
  SetPlace(*Texture, Place);
  return Texture;
}

// A texture, an empty texture, a number colour and a palette reference below half opacity.
void FillMixed(TEKODrawableList& List) {
  // The order matters to the callers: one of them casts item 0 to a texture, and another deletes
  // item 3.
  TOwned<TEKOTexture> Tinted = TextureAt(TRect(1, 2, 3, 4));
  Tinted->SetTintColorRef(u"accent");
  List.Add(std::move(Tinted));
  List.Add(MakeOwned<TEKOTexture>());
  List.Add(MakeOwned<TEKOColor>(nullptr, static_cast<Integer>(0xFF102030)));
  TOwned<TEKOColor> Reference = MakeOwned<TEKOColor>(nullptr, UnicodeString(u"accent"));
  Reference->Value()->SetOpacity(77);
  List.Add(std::move(Reference));
}

TEST(DrawableList, AddAssignCloneAndEquals) {
  TEKOSkin Skin;
  TEKODrawableList List(&Skin);
  // Null is refused with -1 and not stored, as the count of 4 after filling confirms.
  EXPECT_EQ(List.Add(nullptr), -1);
  FillMixed(List);
  EXPECT_EQ(List.Count(), 4);

  // Assign clones: equal items, none of them shared; assigning the list to itself keeps it.
  TEKODrawableList Copy;
  // Something for Assign to replace; if it appended instead, the count would be 5.
  Copy.Add(MakeOwned<TEKOColor>());
  Copy.Assign(&List);
  ASSERT_EQ(Copy.Count(), 4);
  for (Integer I = 0; I < 4; ++I) {
    EXPECT_NE(Copy[I], List[I]);
    EXPECT_EQ(Copy[I]->ClassType(), List[I]->ClassType());
  }
  EXPECT_TRUE(Copy.Equals(&List));
  Copy.Assign(&Copy);
  // Null is ignored and does not clear the list.
  Copy.Assign(nullptr);
  EXPECT_TRUE(Copy.Equals(&List));

  // A clone keeps the class and the skin.
  TEKOTextColorList Colors(&Skin);
  // Items can be taken over from a list of another class, although the two lists do not count as
  // equal afterwards.
  Colors.Assign(&List);
  TOwned<TEKODrawableList> Clone = Colors.Clone();
  EXPECT_EQ(Clone->ClassType(), TEKOTextColorList::StaticClass());
  EXPECT_EQ(Clone->Skin(), &Skin);
  EXPECT_TRUE(Clone->Equals(&Colors));

  // Unequal: another class with the same items, another count, one item changed, the order.
  EXPECT_FALSE(Colors.Equals(&List));
  EXPECT_FALSE(List.Equals(&Colors));
  EXPECT_FALSE(List.Equals(nullptr));
  Copy.Delete(3);
  EXPECT_FALSE(Copy.Equals(&List));
  Copy.Assign(&List);
  // Valid because item 0 is the tinted texture. Its opacity was 255, so one changed field in one
  // item is enough to make the lists differ.
  static_cast<TEKOTexture*>(Copy[0])->SetOpacity(9);
  EXPECT_FALSE(Copy.Equals(&List));
  Copy.Assign(&List);
  // The same items remain, only in another order.
  Copy.Move(0, 3);
  EXPECT_FALSE(Copy.Equals(&List));
}

TEST(DrawableListStream, RoundTripsInTheBinaryForm) {
  TEKOSkin Skin;
  struct TCase {
    const char* Title;
    void (*Fill)(TEKODrawableList& List);
  };
  const TCase Cases[] = {
      {"empty list", [](TEKODrawableList&) {}},
      {"mixed", FillMixed},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Title);
    TEKODrawableList List(&Skin);
    Case.Fill(List);
    TMemoryStream Stream;
    List.SaveToStream(&Stream);
    // Binary: the stream starts with the binary form's signature, not with a tag.
    ASSERT_GE(Stream.Size(), 4);
    EXPECT_NE(static_cast<const char*>(Stream.Memory())[0], '<');
    Stream.SetPosition(0);
    TOXCXMLDocument Document;
    Document.LoadFromStream(&Stream);
    const TOXCXMLNode* Root = Document.GetSubNode(0);
    ASSERT_NE(Root, nullptr);
    EXPECT_EQ(Root->NodeName(), u"r");
    // One child per item, empties included, so positions survive the round trip; an empty list
    // still writes its root.
    ASSERT_EQ(Root->Count(), List.Count());
    for (Integer I = 0; I < List.Count(); ++I) {
      const TOXCXMLNode* Item = Root->GetSubNode(I);
      EXPECT_EQ(Item->NodeName(), u"d");
      // The class name is what lets the reader create the right kind of drawable.
      EXPECT_EQ(Item->Attributes()->GetValue(u"class"), List[I]->ClassName());
      // An empty drawable writes its class alone.
      EXPECT_EQ(Item->Attributes()->Count() == 1, List[I]->IsEmpty());
    }
    // Reading replaces what the list held and gives the items the list's own skin.
    TEKODrawableList Back(&Skin);
    // Has to be gone after loading, or the comparison with the original would fail.
    Back.Add(MakeOwned<TEKOColor>());
    Stream.SetPosition(0);
    Back.LoadFromStream(&Stream);
    EXPECT_TRUE(Back.Equals(&List));
    // FillMixed creates its items without a skin, so the skin found here can only come from the
    // list being loaded.
    for (TEKODrawable* Item : Back)
      EXPECT_EQ(Item->Skin(), &Skin);
  }
}

TEST(DrawableListStream, ReadsTheTextForm) {
  TStringStream Xml(
      u"<list><d class=\"TEKOTexture\" v=\"1 2 3 4\" v_scaling=\"200\"/>"
      u"<d class=\"TEKOColor\" v=\"255 16 32 48\"/><d class=\"TEKOColor\"/></list>",
      TEncoding::UTF8(), false);
  // The same load call takes text as well as binary, and the root's name "list" is accepted in
  // place of "r".
  TEKODrawableList List;
  List.LoadFromStream(&Xml);
  ASSERT_EQ(List.Count(), 3);
  auto* Texture = dynamic_cast<TEKOTexture*>(List[0]);
  ASSERT_NE(Texture, nullptr);
  EXPECT_EQ(Texture->Place()->Value(), TRect(1, 2, 3, 4));
  EXPECT_EQ(Texture->Scaling(), 200);
  auto* Color = dynamic_cast<TEKOColor*>(List[1]);
  ASSERT_NE(Color, nullptr);
  // The four numbers are alpha, red, green and blue: 255, 16, 32 and 48 are FF, 10, 20 and 30 in
  // hex.
  EXPECT_EQ(Color->Value()->Color(), 0xFF102030u);
  EXPECT_TRUE(List[2]->IsEmpty());
}

// Two different failures: a name that is not registered cannot be found, while a registered class
// that is no drawable is found and then refused.
TEST(DrawableListStream, AWrongClassRaisesAndKeepsWhatWasRead) {
  struct TCase {
    const char16_t* Class;
    const char16_t* Kind;
    const char16_t* Message;
  };
  const TCase Cases[] = {
      {u"TEKONoSuchDrawable", u"EClassNotFound", u"Class TEKONoSuchDrawable not found"},
      {u"", u"EClassNotFound", u"Class  not found"},
      // A control class is registered for the view files; it is no drawable.
      {u"TEKOSkinnedContainer", u"EInvalidArgument", u"Class \"TEKOSkinnedContainer\" is not valid class"},
      {u"TEKODrawableList", u"EInvalidArgument", u"Class \"TEKODrawableList\" is not valid class"},
  };
  // Registered for this test so that its name is found and the second kind of error is reached;
  // the registration is taken back after the loop.
  RegisterClasses({TEKODrawableList::StaticClass()});
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Text(Case.Class));
    // The bad item sits between two good ones, so the count shows where reading stopped: the
    // colour before it stays in the list and the texture after it is not read.
    const UnicodeString Xml = u"<r><d class=\"TEKOColor\" v=\"255 1 2 3\"/><d class=\"" +
                              UnicodeString(Case.Class) + u"\"/><d class=\"TEKOTexture\"/></r>";
    TStringStream Stream(Xml, TEncoding::UTF8(), false);
    TEKODrawableList List;
    try {
      List.LoadFromStream(&Stream);
      ADD_FAILURE() << "no exception";
    } catch (const Exception& E) {
      // Caught as the base class, so the actual kind is compared by its runtime class name.
      EXPECT_EQ(E.ClassName(), Case.Kind);
      EXPECT_EQ(E.Message(), Case.Message);
    }
    ASSERT_EQ(List.Count(), 1);
    EXPECT_EQ(List[0]->ClassType(), TEKOColor::StaticClass());
  }
  UnRegisterClass(TEKODrawableList::StaticClass());

  TMemoryStream Empty;
  TEKODrawableList List;
  // Held before a load that fails. The old items are dropped even though the stream has no root,
  // so a failed load does not bring back the former contents.
  List.Add(MakeOwned<TEKOColor>());
  EXPECT_THROW(List.LoadFromStream(&Empty), EEKODrawableStreamError);
  EXPECT_EQ(List.Count(), 0);
}

}  // namespace
