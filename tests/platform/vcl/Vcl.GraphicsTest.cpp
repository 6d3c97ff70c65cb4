/*
 * Checks fonts and colour look-ups by value, without drawing. The font tests rest on one relation:
 * the point size is the negated pixel height times 72 over the font's pixels per inch, rounded to
 * the nearest. Each builds its own font, and those about notifications hook a counter to OnChange
 * before they touch the values. The colour tests are plain tables for resolving system colours and
 * for turning names into colours and back.
 */
#include "platform/vcl/Vcl.Graphics.h"

#include <gtest/gtest.h>

#include "platform/rtl/System.SysUtils.h"

namespace {

// Counts the OnChange calls of a font.
struct TChangeCounter {
  int Count = 0;
  TObject* LastSender = nullptr;
  void Changed(TObject* Sender) {
    ++Count;
    LastSender = Sender;
  }
};

TEST(FontTest, StartsAsTheDefaultFont) {
  TOwned<TFont> Font(CreateObject<TFont>());
  EXPECT_EQ(Font->Name(), u"Segoe UI");
  // A negative height is the character height in pixels. At 96 dpi, 12 pixels times 72 / 96 gives
  // the 9 points checked next.
  EXPECT_EQ(Font->Height(), -12);
  EXPECT_EQ(Font->Size(), 9);
  EXPECT_TRUE(Font->Style().Empty());
  EXPECT_EQ(Font->Charset(), DEFAULT_CHARSET);
  EXPECT_EQ(Font->Color(), clWindowText);
  EXPECT_EQ(Font->Pitch(), fpDefault);
  EXPECT_EQ(Font->PixelsPerInch(), 96);
}

TEST(FontTest, SizeAndHeightAreOneValueRoundedToTheNearest) {
  struct TCase {
    Integer PixelsPerInch;
    Integer Height;
    Integer Size;
  } Cases[] = {
      {96, -12, 9}, {96, -11, 8}, {96, -13, 10}, {96, 16, -12}, {120, -15, 9}, {144, -18, 9}, {96, 0, 0},
  };
  // With 96 dpi, -11 gives 8.25 and rounds to 8, while -13 gives 9.75 and rounds to 10. A positive
  // height gives a negative size, so 16 becomes -12.
  for (const TCase& C : Cases) {
    TOwned<TFont> Font(CreateObject<TFont>());
    Font->SetPixelsPerInch(C.PixelsPerInch);
    Font->SetHeight(C.Height);
    EXPECT_EQ(Font->Size(), C.Size) << C.PixelsPerInch << " " << C.Height;
  }
  // Setting the size gives the negative character height; 10 points at 120 dpi is 16.67 pixels.
  struct TSizeCase {
    Integer PixelsPerInch;
    Integer Size;
    Integer Height;
  } SizeCases[] = {{96, 9, -12}, {96, 8, -11}, {120, 10, -17}, {144, 12, -24}, {96, -12, 16}};
  for (const TSizeCase& C : SizeCases) {
    TOwned<TFont> Font(CreateObject<TFont>());
    // The resolution has to come before the size, which is turned into pixels with the resolution
    // of that moment. 10 points set at 96 dpi would give -13, not -17.
    Font->SetPixelsPerInch(C.PixelsPerInch);
    Font->SetSize(C.Size);
    EXPECT_EQ(Font->Height(), C.Height) << C.PixelsPerInch << " " << C.Size;
  }
}

TEST(FontTest, EverySetterTellsOnlyRealChanges) {
  TOwned<TFont> Font(CreateObject<TFont>());
  TChangeCounter Counter;
  Font->SetOnChange(TNotifyEvent(&Counter, &TChangeCounter::Changed));

  Font->SetName(u"Arial");
  // This height differs from the one SetSize(12) gives below, so both calls are real changes and
  // count separately.
  Font->SetHeight(-20);
  Font->SetSize(12);  // -16 at 96 dpi
  Font->SetStyle({fsBold, fsItalic});
  Font->SetCharset(ANSI_CHARSET);
  Font->SetColor(clRed);
  Font->SetPitch(fpFixed);
  Font->SetOrientation(900);
  EXPECT_EQ(Counter.Count, 8);
  EXPECT_EQ(Counter.LastSender, Font.get());

  // The same values again change nothing and tell nobody; so does the size that is already set.
  Font->SetName(u"Arial");
  // -16 is what 12 points gave at 96 dpi, so this and the next call both name the value already
  // held.
  Font->SetHeight(-16);
  Font->SetSize(12);
  Font->SetStyle({fsItalic, fsBold});
  Font->SetCharset(ANSI_CHARSET);
  Font->SetColor(clRed);
  Font->SetPitch(fpFixed);
  Font->SetOrientation(900);
  // This must follow SetSize(12): at 120 dpi 12 points would be -20, a real change. The resolution
  // itself neither notifies nor rescales the height.
  Font->SetPixelsPerInch(120);
  EXPECT_EQ(Counter.Count, 8);
  EXPECT_EQ(Font->Height(), -16);
}

TEST(FontTest, AssignCopiesTheDescriptionWithOneNotification) {
  TOwned<TFont> Source(CreateObject<TFont>());
  Source->SetName(u"Courier New");
  Source->SetHeight(-20);
  Source->SetStyle({fsUnderline, fsStrikeOut});
  Source->SetCharset(SYMBOL_CHARSET);
  Source->SetColor(clBlue);
  Source->SetPitch(fpVariable);
  Source->SetOrientation(450);

  TOwned<TFont> Dest(CreateObject<TFont>());
  TChangeCounter Counter;
  Dest->SetOnChange(TNotifyEvent(&Counter, &TChangeCounter::Changed));
  Dest->Assign(Source.get());
  // Seven values differ from the defaults, yet the listener hears once, after a single Assign.
  EXPECT_EQ(Counter.Count, 1);
  EXPECT_EQ(Dest->Name(), u"Courier New");
  EXPECT_EQ(Dest->Height(), -20);
  EXPECT_EQ(Dest->Style(), (TFontStyles{fsUnderline, fsStrikeOut}));
  EXPECT_EQ(Dest->Charset(), SYMBOL_CHARSET);
  EXPECT_EQ(Dest->Color(), clBlue);
  EXPECT_EQ(Dest->Pitch(), fpVariable);
  EXPECT_EQ(Dest->Orientation(), 450);
  // The handler stays the destination's own.
  EXPECT_FALSE(Source->OnChange().Assigned());
}

TEST(FontTest, AssignAcrossResolutionsKeepsThePointSize) {
  TOwned<TFont> Source(CreateObject<TFont>());
  Source->SetHeight(-12);  // 9 points at 96 dpi
  TOwned<TFont> Dest(CreateObject<TFont>());
  // The destination keeps its own resolution and takes the size in points: 9 * 144 / 72 gives a
  // height of -18. Copying the height of -12 as it is would leave a 6 point font.
  Dest->SetPixelsPerInch(144);
  Dest->Assign(Source.get());
  EXPECT_EQ(Dest->PixelsPerInch(), 144);
  EXPECT_EQ(Dest->Size(), 9);
  EXPECT_EQ(Dest->Height(), -18);
}

TEST(FontTest, AssignFromAnotherKindRaisesTheAssignError) {
  TOwned<TFont> Font(CreateObject<TFont>());
  TOwned<TPersistent> Other(CreateObject<TPersistent>());
  try {
    Font->Assign(Other.get());
    FAIL() << "no error";
  } catch (const EConvertError& E) {
    // The message names the source's class first, then the destination's.
    EXPECT_EQ(E.Message(), u"Cannot assign a TPersistent to a TFont");
  }
  EXPECT_EQ(Font->Name(), u"Segoe UI");
}

}  // namespace

// System colours resolve through the light table; everything else, clNone and clDefault
// included, passes through.
TEST(VclColors, ColorToRGBResolvesOnlySystemColours) {
  // Values are in BGR order, red in the lowest byte. An index without an entry resolves to black
  // rather than failing.
  struct {
    TColor Color;
    TColor Rgb;
  } const Cases[] = {
      {clWindow, clWhite},
      {clWindowText, clBlack},
      {clBtnFace, 0xF0F0F0},
      {clHighlight, 0xD77800},         // $0078D7 in BGR order
      {clSystemColor | 200, clBlack},  // an index the table lacks
      {clRed, clRed},
      {0x123456, 0x123456},
      {clNone, clNone},
      {clDefault, clDefault},
  };
  for (const auto& Case : Cases)
    EXPECT_EQ(ColorToRGB(Case.Color), Case.Rgb) << std::hex << Case.Color;
}

TEST(VclColors, IdentsMapBothWaysIgnoringCase) {
  Integer Color = 0;
  ASSERT_TRUE(IdentToColor(u"clRed", Color));
  EXPECT_EQ(Color, clRed);
  ASSERT_TRUE(IdentToColor(u"CLBTNFACE", Color));
  EXPECT_EQ(Color, clBtnFace);
  ASSERT_TRUE(IdentToColor(u"clNone", Color));
  EXPECT_EQ(Color, clNone);
  // The "cl" prefix is part of the name, so "Red" alone is unknown, as is the empty name.
  EXPECT_FALSE(IdentToColor(u"Red", Color));
  EXPECT_FALSE(IdentToColor(u"", Color));

  UnicodeString Name;
  ASSERT_TRUE(ColorToIdent(clWindowText, Name));
  EXPECT_EQ(Name, u"clWindowText");
  ASSERT_TRUE(ColorToIdent(clDefault, Name));
  EXPECT_EQ(Name, u"clDefault");
  // A colour without a name is reported by the result, and the caller has to check it before using
  // Name.
  EXPECT_FALSE(ColorToIdent(0x123456, Name));
}
