#include "ui/OXC.UI.Resources.h"

#include <gtest/gtest.h>

#include "OXC/Base/OXC.Utils.DPIAware.h"
#include "ResourcesTestSupport.h"
#include "TestSupport.h"
#include "graphics/OXC.Graphics.Dib.h"
#include "platform/rtl/System.Scope.h"
#include "platform/rtl/System.Streams.h"
#include "platform/win/Gdi.h"

namespace {

// A collection that answers only its own items: no master, no root.
class ResourceTest : public ::testing::Test {
 protected:
  TOwned<TOXCCustomResourceCollection> Collection = MakeOwned<TOXCCustomResourceCollection>(nullptr);
};

// ---------------------------------------------------------------------------------------------
// Values, IDs and links

TEST_F(ResourceTest, SettingTheValueClearsTheIDAndTheSameValueAgainDoesNothing) {
  AddColor(*Collection, u"Master", 0xFFFF0000);
  TOXCResourceColor* Color = AddLinkedColor(*Collection, u"Follower", u"Master");
  ASSERT_NE(Color->Link(), nullptr);
  EXPECT_EQ(Color->GetValue(), 0xFFFF0000u);

  TReportCounter Counter;
  Color->AddListener(&Counter);
  Color->SetValue(0xFF0000FF);
  EXPECT_EQ(Color->ID(), u"");
  EXPECT_EQ(Color->Link(), nullptr);
  EXPECT_EQ(Color->GetValue(), 0xFF0000FFu);
  EXPECT_EQ(Counter.Of(Color), 1);

  Color->SetValue(0xFF0000FF);
  EXPECT_EQ(Counter.Of(Color), 1);
  Color->RemoveListener(&Counter);
}

TEST_F(ResourceTest, EmptyValueAnswersTheDefaultAndTheDefaultFollowsInitializeDefaults) {
  auto* Color = AddResource<TOXCResourceColor>(*Collection, u"Plain");
  EXPECT_EQ(Color->GetValue(), oxAlphaColorDefault);
  EXPECT_TRUE(Color->IsDefault());

  Color->InitializeDefaults(u"Missing", 0xFF00FF00u);
  EXPECT_EQ(Color->ID(), u"Missing");
  EXPECT_EQ(Color->DefaultID(), u"Missing");
  EXPECT_EQ(Color->Link(), nullptr);
  EXPECT_EQ(Color->GetValue(), 0xFF00FF00u);
  // The default value is no stored value, and the default ID no stored ID.
  EXPECT_FALSE(Color->IsValueStored());
  EXPECT_FALSE(Color->IsIDStored());

  // A new default ID carries an ID that followed the old one along, but not one set by hand.
  Color->SetDefaultID(u"Other");
  EXPECT_EQ(Color->ID(), u"Other");
  Color->SetID(u"Mine");
  Color->SetDefaultID(u"Third");
  EXPECT_EQ(Color->ID(), u"Mine");
  EXPECT_TRUE(Color->IsIDStored());

  // A platform colour as the default is opaque, and such a colour is never translucent.
  auto* Plain = AddResource<TOXCResourceColor>(*Collection, u"Platform");
  EXPECT_TRUE(Plain->AlphaSupported());
  Plain->InitializeDefaultsEx(u"", clRed);
  EXPECT_EQ(Plain->GetValue(), 0xFFFF0000u);
  EXPECT_EQ(Plain->AsColor(), clRed);
  EXPECT_FALSE(Plain->AlphaSupported());
}

TEST_F(ResourceTest, ALinkToAResourceThatGoesIsResolvedAgain) {
  auto* First = AddColor(*Collection, u"A", 0xFF111111);
  TOXCResourceColor* Follower = AddLinkedColor(*Collection, u"F", u"A");
  ASSERT_EQ(Follower->Link(), First);

  TReportCounter Counter;
  Follower->AddListener(&Counter);
  ASSERT_EQ(First->Owner(), Collection->Items()->Items(0));
  Collection->Items()->Delete(0);
  EXPECT_EQ(Follower->Link(), nullptr);
  EXPECT_EQ(Follower->GetValue(), oxAlphaColorDefault);
  EXPECT_GE(Counter.Of(Follower), 1);

  // A new resource of that ID is found again when the collection changes.
  AddColor(*Collection, u"A", 0xFF222222);
  EXPECT_EQ(Follower->GetValue(), 0xFF222222u);
  Follower->RemoveListener(&Counter);
}

TEST_F(ResourceTest, AssignCopiesOnlyFromTheSameResourceClass) {
  auto* Source = AddColor(*Collection, u"S", 0xFF123456);
  Source->SetOpacity(128);
  auto* Target = AddResource<TOXCResourceColor>(*Collection, u"T");
  Target->Assign(Source);
  EXPECT_EQ(Target->Value(), 0xFF123456u);
  EXPECT_EQ(Target->Opacity(), 128);
  EXPECT_TRUE(Target->IsEqual(Source));

  // A source with an ID passes the ID on, not its value.
  auto* Linked = AddLinkedColor(*Collection, u"L", u"S");
  auto* Copy = AddResource<TOXCResourceColor>(*Collection, u"C");
  Copy->Assign(Linked);
  EXPECT_EQ(Copy->ID(), u"S");
  EXPECT_EQ(Copy->Link(), Source);

  auto* Number = AddResource<TOXCResourceInteger>(*Collection, u"N");
  Number->SetValue(7);
  Number->Assign(Source);
  EXPECT_EQ(Number->Value(), 7);

  TOwned<TOXCResource> Clone = Source->Clone();
  ASSERT_TRUE(Clone);
  EXPECT_EQ(Clone->ClassType(), TOXCResourceColor::StaticClass());
  EXPECT_EQ(Clone->Owner(), nullptr);
  EXPECT_TRUE(Clone->IsEqual(Source));
  EXPECT_EQ(Clone->GetTypeName(), u"Color");
}

// ---------------------------------------------------------------------------------------------
// Cycles of ID links inside one collection: the resource that would close the circle stays
// without a link, so values and reports stop there.

TEST_F(ResourceTest, TwoResourcesNamingEachOtherAnswerTheSecondOnesOwnValue) {
  TOXCResourceColor* A = AddLinkedColor(*Collection, u"A", u"B");
  auto* B = AddResource<TOXCResourceColor>(*Collection, u"B");
  B->InitializeDefaults(u"", 0xFF00AA00u);
  EXPECT_EQ(A->Link(), B);
  B->SetID(u"A");
  EXPECT_EQ(B->Link(), nullptr);
  EXPECT_EQ(B->ID(), u"A");  // the ID stays as written
  EXPECT_EQ(A->GetValue(), 0xFF00AA00u);
  EXPECT_EQ(B->GetValue(), 0xFF00AA00u);

  // A change of everything resolves both again, with the same outcome.
  Collection->ResourceChanged(nullptr);
  EXPECT_EQ(A->Link(), B);
  EXPECT_EQ(B->Link(), nullptr);

  TReportCounter Counter;
  A->AddListener(&Counter);
  B->AddListener(&Counter);
  B->SetValue(0xFF0000AA);
  EXPECT_EQ(Counter.Of(A), 1);
  EXPECT_EQ(Counter.Of(B), 1);
  EXPECT_EQ(A->GetValue(), 0xFF0000AAu);
  A->RemoveListener(&Counter);
  B->RemoveListener(&Counter);
}

TEST_F(ResourceTest, ACircleThroughThreeResourcesIsBrokenAtTheOneThatClosesIt) {
  TOXCResourceColor* A = AddLinkedColor(*Collection, u"A", u"B");
  TOXCResourceColor* B = AddLinkedColor(*Collection, u"B", u"C");
  TOXCResourceColor* C = AddResource<TOXCResourceColor>(*Collection, u"C");
  C->SetValue(0xFF445566);
  ASSERT_EQ(A->Link(), B);
  ASSERT_EQ(B->Link(), C);

  TReportCounter Counter;
  for (TOXCResource* R : {static_cast<TOXCResource*>(A), static_cast<TOXCResource*>(B)})
    R->AddListener(&Counter);
  // C takes its ID after its value: the later SetID is the call that would close the circle, and
  // it leaves everything as it was.
  C->SetID(u"A");
  EXPECT_EQ(C->ID(), u"A");
  EXPECT_EQ(C->Link(), nullptr);
  EXPECT_EQ(A->GetValue(), 0xFF445566u);
  EXPECT_EQ(C->GetValue(), 0xFF445566u);
  EXPECT_EQ(Counter.Total(), 0);
  Collection->ResourceChanged(nullptr);
  EXPECT_EQ(C->Link(), nullptr);
  EXPECT_EQ(A->Link(), B);

  // A change at the end of the chain reaches both followers once.
  C->SetOpacity(0x80);
  EXPECT_EQ(Counter.Of(A), 1);
  EXPECT_EQ(Counter.Of(B), 1);
  EXPECT_EQ(A->GetValue(), 0x80445566u);

  // A self-link is no link either.
  A->SetID(u"A");
  EXPECT_EQ(A->Link(), nullptr);
  for (TOXCResource* R : {static_cast<TOXCResource*>(A), static_cast<TOXCResource*>(B)})
    R->RemoveListener(&Counter);
}

// ---------------------------------------------------------------------------------------------
// Colours

TEST_F(ResourceTest, OpacityScalesTheAlphaOfTheLinkedValue) {
  AddColor(*Collection, u"Opaque", 0xFF336699);
  TOXCResourceColor* Color = AddLinkedColor(*Collection, u"Half", u"Opaque");
  Color->SetOpacity(128);
  EXPECT_EQ(Color->GetValue(), 0x80336699u);
  // The marker counts as opaque.
  auto* Marker = AddResource<TOXCResourceColor>(*Collection, u"Marker");
  Marker->SetOpacity(128);
  EXPECT_EQ(Marker->GetValue() >> 24, 0x80u);
}

TEST_F(ResourceTest, TheStoringColourTintsAndItsFollowersDoNotTintAgain) {
  const TOXCColorSchema Blue = TOXCColorSchema::Create(170, 255, 100);
  const TOXCColorSchema Red = TOXCColorSchema::Create(10, 255, 100);
  TOXCResourceColor* Master = AddColor(*Collection, u"Master", 0xFF20A040);
  TOXCResourceColor* Follower = AddLinkedColor(*Collection, u"Follower", u"Master");

  TReportCounter Counter;
  Master->AddListener(&Counter);
  Master->ApplyColorSchema(Blue);
  EXPECT_EQ(Counter.Of(Master), 1);  // flag 4: the own value changed its look
  const TAlphaColor Tinted = oxApplyColorSchemaToColor(0xFF20A040, Blue);
  ASSERT_NE(Tinted, 0xFF20A040u);
  EXPECT_EQ(Master->GetValue(), Tinted);

  Follower->ApplyColorSchema(Red);
  EXPECT_EQ(Follower->GetValue(), Tinted);

  // Coloration off at the master leaves every colour of the chain untinted.
  Master->SetAllowColoration(TOXCBoolean::False);
  EXPECT_EQ(Master->GetValue(), 0xFF20A040u);
  EXPECT_FALSE(Follower->EffectiveAllowColoration());
  EXPECT_EQ(Follower->GetValue(), 0xFF20A040u);
  Master->RemoveListener(&Counter);
}

// ---------------------------------------------------------------------------------------------
// Margins

TEST_F(ResourceTest, MarginSidesAndAll) {
  auto* Margins = AddResource<TOXCResourceMargins>(*Collection, u"M");
  Margins->InitializeDefaults(u"", TRect{1, 2, 3, 4});

  struct TCase {
    const char* Name;
    Integer Side;  // 0..3, or -1 for All
    Integer Value;
    TRect Expected;
    Integer ExpectedAll;
  };
  const TCase Cases[] = {
      {"left", 0, 5, {5, 2, 3, 4}, 0},
      {"negative top counts as 0", 1, -7, {5, 0, 3, 4}, 0},
      {"the same right changes nothing", 2, 3, {5, 0, 3, 4}, 0},
      {"all", -1, 6, {6, 6, 6, 6}, 6},
      {"one side differs again", 3, 2, {6, 6, 6, 2}, 0},
      {"negative all", -1, -3, {0, 0, 0, 0}, 0},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    if (C.Side < 0)
      Margins->SetAll(C.Value);
    else
      Margins->SetSide(C.Side, C.Value);
    EXPECT_EQ(Margins->GetValue(), C.Expected);
    EXPECT_EQ(Margins->All(), C.ExpectedAll);
  }
  // Back at the default value nothing is stored.
  Margins->SetValue(TRect{1, 2, 3, 4});
  EXPECT_FALSE(Margins->IsValueStored());
}

// ---------------------------------------------------------------------------------------------
// Fonts

TEST_F(ResourceTest, FontPropertiesComeFromTheOwnValueTheLinkOrThePlatformDefault) {
  auto* Master = AddResource<TOXCResourceFont>(*Collection, u"Master");
  Master->SetName(u"Master Sans");
  Master->SetHeight(-20);
  Master->SetStyle({fsBold});
  Master->SetColor(0xFF112233);
  auto* Font = AddResource<TOXCResourceFont>(*Collection, u"Font");

  // Without link or own values: the platform's default font, its height at 96 DPI.
  TFont* Default = TOXCApplication::GetDefaultFont();
  ASSERT_NE(Default, nullptr);
  EXPECT_EQ(Font->Name(), Default->Name());
  EXPECT_EQ(Font->Height(), oxMulDiv(Default->Height(), 96, oxGetSystemDpi()));
  EXPECT_EQ(Font->Color(), oxAlphaColorDefault);
  EXPECT_TRUE(Font->IsDefault());

  Font->SetID(u"Master");
  ASSERT_EQ(Font->Link(), Master);
  EXPECT_EQ(Font->Name(), u"Master Sans");
  EXPECT_EQ(Font->Height(), -20);
  EXPECT_EQ(Font->Style(), TFontStyles{fsBold});
  EXPECT_EQ(Font->Color(), 0xFF112233u);

  // Own values win member by member.
  Font->SetHeight(-11);
  EXPECT_EQ(Font->Height(), -11);
  EXPECT_EQ(Font->Size(), 8);
  EXPECT_EQ(Font->Name(), u"Master Sans");
  EXPECT_EQ(Font->GetDescription(), u"Master Sans, 8pt");
  Font->SetColorID(u"Elsewhere");
  EXPECT_TRUE(Font->IsColorIDStored());
  EXPECT_FALSE(Font->IsColorStored());
  EXPECT_EQ(Font->ColorID(), u"Elsewhere");

  // Taking the colour back makes the colour resource new.
  Font->SetAssignedValues(Font->AssignedValues() - TOXCResourceFontAssignedValues{rfavColor});
  EXPECT_EQ(Font->ColorResource()->ID(), u"");
  EXPECT_EQ(Font->Color(), 0xFF112233u);
}

TEST_F(ResourceTest, TheDefaultFontHeightIsTurnedTo96DPI) {
  TFont* Default = TOXCApplication::GetDefaultFont();
  ASSERT_NE(Default, nullptr);
  const Integer OldHeight = Default->Height();
  TScopeExit Restore([&] {
    Default->SetHeight(OldHeight);
    SetScreenSurface(DefaultScreenWidth, DefaultScreenHeight, DefaultScreenDpi);
    oxResetSystemDpi();
  });
  ASSERT_TRUE(SetScreenSurface(640, 480, 144));
  oxResetSystemDpi();
  Default->SetHeight(-18);  // the desktop's font at 144 DPI
  auto* Font = AddResource<TOXCResourceFont>(*Collection, u"Font");
  EXPECT_EQ(Font->Height(), -12);
  EXPECT_EQ(Font->Size(), 9);
  // Drawn for 144 DPI it has the desktop's height again.
  Font->SetTargetDPI(144);
  EXPECT_EQ(Font->Font()->Height(), -18);
}

TEST_F(ResourceTest, AFontWithOnlyItsQualityCountsAsDefault) {
  auto* Font = AddResource<TOXCResourceFont>(*Collection, u"Font");
  Font->SetQuality(fqClearType);
  EXPECT_TRUE(Font->IsQualityStored());
  EXPECT_FALSE(Font->IsValueStored());
  EXPECT_TRUE(Font->IsDefault());
  Font->SetStyle({fsItalic});
  EXPECT_TRUE(Font->IsValueStored());
}

TEST_F(ResourceTest, AFontReportsTheChangesOfItsColour) {
  auto* Base = AddColor(*Collection, u"Ink", 0xFF000080);
  auto* Font = AddResource<TOXCResourceFont>(*Collection, u"Font");
  Font->SetColorID(u"Ink");
  EXPECT_EQ(Font->Color(), 0xFF000080u);

  TReportCounter Counter;
  Font->AddListener(&Counter);
  Base->SetValue(0xFF008000);
  EXPECT_EQ(Counter.Of(Font), 1);
  EXPECT_EQ(Font->Color(), 0xFF008000u);

  // A platform font goes both ways, the colour made opaque.
  TFont Platform;
  Platform.SetName(u"Plain Serif");
  Platform.SetHeight(-15);
  Platform.SetColor(0x00332211);
  Platform.SetQuality(fqAntialiased);
  Font->Assign(&Platform);
  EXPECT_EQ(Font->Name(), u"Plain Serif");
  EXPECT_EQ(Font->Height(), -15);
  EXPECT_EQ(Font->Quality(), fqAntialiased);
  EXPECT_EQ(Font->Color(), 0xFF112233u);
  Font->SetTargetDPI(192);
  // The cached platform font is made for the target DPI; copied into a screen font it keeps its
  // point size.
  EXPECT_EQ(Font->Font()->Height(), -30);
  TFont Out;
  Font->AssignToFont(&Out);
  EXPECT_EQ(Out.Name(), u"Plain Serif");
  EXPECT_EQ(Out.Height(), -15);
  EXPECT_EQ(Out.Color(), TColor(0x00332211));
  Font->RemoveListener(&Counter);
}

// ---------------------------------------------------------------------------------------------
// Textures and glyphs

// Gives the texture's own set a 96-DPI image of Width x Height in Frames frames.
void GiveImage(TOXCResourceTexture& Texture, Integer Width, Integer Height, Integer Frames = 1) {
  ASSERT_NE(Texture.ImageSet(), nullptr);
  TOXCSkinImageSetItem* Item = Texture.ImageSet()->Items(0);
  Item->SetSize(Width, Height);
  Item->SetFrameCount(Frames);
  Item->Changed();
}

TEST_F(ResourceTest, TextureOverridenIDAndDataFollowTheLink) {
  auto* Master = AddResource<TOXCResourceTexture>(*Collection, u"Tex");
  GiveImage(*Master, 16, 16);
  EXPECT_EQ(Master->GetDescription(), u"16x16");
  EXPECT_TRUE(Master->Overriden());
  EXPECT_TRUE(Master->IsDataStored());

  auto* Texture = AddResource<TOXCResourceTexture>(*Collection, u"Other");
  EXPECT_EQ(Texture->GetDescription(), u"No Image");
  Texture->SetDefaultID(u"Tex");
  ASSERT_EQ(Texture->Link(), Master);
  EXPECT_FALSE(Texture->Overriden());
  EXPECT_EQ(Texture->ImageSet(), nullptr);  // no own set while linked
  EXPECT_FALSE(Texture->IsDataStored());
  EXPECT_EQ(Texture->Image(), Master->Image());
  EXPECT_EQ(Texture->GetDescription(), u"16x16");
  EXPECT_TRUE(Texture->IsDefault());

  // Overriden True clears the ID and gives an own (empty) set; False goes back to the default ID.
  Texture->SetOverriden(true);
  EXPECT_EQ(Texture->ID(), u"");
  EXPECT_NE(Texture->ImageSet(), nullptr);
  EXPECT_EQ(Texture->GetDescription(), u"No Image");
  Texture->SetOverriden(false);
  EXPECT_EQ(Texture->ID(), u"Tex");
  EXPECT_EQ(Texture->Link(), Master);

  // The data of the master, read into the linked texture, makes it own the image.
  auto Stream = MakeOwned<TMemoryStream>();
  Master->WriteData(Stream.get());
  Stream->SetPosition(0);
  Texture->ReadData(Stream.get());
  EXPECT_TRUE(Texture->Overriden());
  EXPECT_EQ(Texture->ID(), u"");
  EXPECT_EQ(Texture->GetDescription(), u"16x16");
  EXPECT_TRUE(Texture->IsDataStored());

  // Assigned from the master, a texture shares its images and compares equal.
  auto* Copy = AddResource<TOXCResourceTexture>(*Collection, u"Copy");
  EXPECT_FALSE(Copy->IsEqual(Master));
  Copy->Assign(Master);
  EXPECT_TRUE(Copy->IsEqual(Master));
}

TEST_F(ResourceTest, ImageDPIScalesOnlyScalableTextures) {
  auto* Own = AddResource<TOXCResourceTexture>(*Collection, u"Own");
  GiveImage(*Own, 16, 8);
  auto* Linked = AddResource<TOXCResourceTexture>(*Collection, u"Linked");
  Linked->SetID(u"Own");

  struct TCase {
    const char* Name;
    TOXCResourceTexture* Texture;
    TOXCBoolean OwnScalable;
    TOXCBoolean Scalable;
    Integer ImageDPI;
    Integer FrameWidth;
  };
  const TCase Cases[] = {
      {"own image, Default: scalable", Own, TOXCBoolean::Default, TOXCBoolean::Default, 144, 24},
      {"own image, False", Own, TOXCBoolean::Default, TOXCBoolean::False, 96, 16},
      {"linked, Default asks the link", Linked, TOXCBoolean::Default, TOXCBoolean::Default, 144, 24},
      {"linked, Default, link not scalable", Linked, TOXCBoolean::False, TOXCBoolean::Default, 96, 16},
      {"linked, True overrides the link", Linked, TOXCBoolean::False, TOXCBoolean::True, 144, 24},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    if (C.Texture != Own) Own->SetScalable(C.OwnScalable);
    C.Texture->SetScalable(C.Scalable);
    C.Texture->SetTargetDPI(144);
    EXPECT_EQ(C.Texture->ImageDPI(), C.ImageDPI);
    EXPECT_EQ(C.Texture->FrameWidth(), C.FrameWidth);
    C.Texture->SetScalable(TOXCBoolean::Default);
    Own->SetScalable(TOXCBoolean::Default);
  }
  // An image made for the target density is drawn as it is.
  auto* Dense = AddResource<TOXCResourceTexture>(*Collection, u"Dense");
  Dense->ImageSet()->Add(192)->SetSize(32, 32);
  Dense->SetTargetDPI(192);
  EXPECT_EQ(Dense->ImageDPI(), 96);
  EXPECT_EQ(Dense->FrameWidth(), 32);
  EXPECT_EQ(Dense->Image()->Dpi(), 192);
  // Scalable set is a stored value, the plain default is not.
  EXPECT_FALSE(Linked->IsValueStored());
  Linked->SetScalable(TOXCBoolean::True);
  EXPECT_TRUE(Linked->IsValueStored());
}

TEST_F(ResourceTest, GlyphFrameIndexStaysWithinTheFrames) {
  auto* Glyph = static_cast<TOXCGlyph*>(
      TOXCResource::CreateOfClass(TOXCGlyph::StaticClass(), Collection->Items()->Add()));
  TOwned<TOXCResource> Holder(Glyph);
  GiveImage(*Glyph, 64, 16, 4);
  ASSERT_EQ(Glyph->FrameCount(), 4);
  TReportCounter Counter;
  Glyph->AddListener(&Counter);

  const struct {
    Integer Set;
    Integer Expected;
  } Cases[] = {{2, 2}, {10, 3}, {-1, 0}, {3, 3}};
  for (const auto& C : Cases) {
    Glyph->SetFrameIndex(C.Set);
    EXPECT_EQ(Glyph->FrameIndex(), C.Expected) << C.Set;
  }
  EXPECT_EQ(Counter.Of(Glyph), 4);
  // Fewer frames afterwards pull the index in.
  GiveImage(*Glyph, 32, 16, 2);
  EXPECT_EQ(Glyph->FrameIndex(), 1);
  Glyph->RemoveListener(&Counter);
}

TEST_F(ResourceTest, DrawClippedKeepsTheBordersOfTheMissingSidesOutOfSight) {
  // A 6 x 6 frame: a red border 2 pixels wide (the margins) around a white centre.
  auto* Texture = AddResource<TOXCResourceTexture>(*Collection, u"Frame");
  TOXCSkinImageSetItem* Image = Texture->ImageSet()->Items(0);
  Image->SetSize(6, 6);
  Image->SetMargins(TRect{2, 2, 2, 2});
  for (Integer Y = 0; Y < 6; ++Y)
    for (Integer X = 0; X < 6; ++X) {
      const Boolean Border = X < 2 || Y < 2 || X >= 4 || Y >= 4;
      Image->Pixels()[Y * 6 + X] = Border ? TOXCPixel32{0, 0, 255, 255} : TOXCPixel32{255, 255, 255, 255};
    }
  Image->Changed();

  auto Red = [](const TOXCPixel32& P) { return P.R == 255 && P.G == 0; };
  auto Paint = [&](TOXCBorders Sides) {
    auto Dib = MakeOwned<TOXCDib>(20, 20);
    Texture->DrawClipped(Dib->Canvas(), TRect{0, 0, 20, 20}, 0, Sides);
    return Dib;
  };
  auto All = Paint({mLeft, mTop, mRight, mBottom});
  EXPECT_TRUE(Red(All->Colors()[10 * 20 + 0]));
  EXPECT_TRUE(Red(All->Colors()[10 * 20 + 19]));
  EXPECT_TRUE(Red(All->Colors()[0 * 20 + 10]));

  auto LeftOnly = Paint({mLeft});
  EXPECT_TRUE(Red(LeftOnly->Colors()[10 * 20 + 0]));
  EXPECT_FALSE(Red(LeftOnly->Colors()[10 * 20 + 19]));
  EXPECT_FALSE(Red(LeftOnly->Colors()[0 * 20 + 10]));
  EXPECT_FALSE(Red(LeftOnly->Colors()[19 * 20 + 10]));
  EXPECT_EQ(LeftOnly->Colors()[10 * 20 + 10].A, 255);  // the centre is drawn
}

TEST_F(ResourceTest, DrawBlendedBlendsTheFrameAtTheGivenAlpha) {
  // Two 4 x 4 frames side by side: white, then blue.
  auto* Texture = AddResource<TOXCResourceTexture>(*Collection, u"Frames");
  TOXCSkinImageSetItem* Image = Texture->ImageSet()->Items(0);
  Image->SetSize(8, 4);
  Image->SetFrameCount(2);
  for (Integer Y = 0; Y < 4; ++Y)
    for (Integer X = 0; X < 8; ++X)
      Image->Pixels()[Y * 8 + X] = X < 4 ? TOXCPixel32{255, 255, 255, 255} : TOXCPixel32{255, 0, 0, 255};
  Image->Changed();
  ASSERT_EQ(Texture->FrameWidth(), 4);

  auto Dib = MakeOwned<TOXCDib>(8, 8);
  Texture->DrawBlended(Dib->Canvas(), TRect{0, 0, 8, 8}, 1, 128);
  const TOXCPixel32 Centre = Dib->Colors()[4 * 8 + 4];
  EXPECT_NEAR(Centre.A, 128, 2);
  EXPECT_NEAR(Centre.B, 128, 2);  // the second frame's blue, premultiplied
  EXPECT_EQ(Centre.R, 0);
}

// ---------------------------------------------------------------------------------------------
// Descriptions

TEST_F(ResourceTest, Descriptions) {
  auto* Color = AddColor(*Collection, u"C", 0xFF102030);
  Color->SetOpacity(128);
  auto* Font = AddResource<TOXCResourceFont>(*Collection, u"F");
  Font->SetName(u"Test Family");
  Font->SetSize(8);
  auto* Number = AddResource<TOXCResourceInteger>(*Collection, u"N");
  Number->SetValue(-42);
  auto* Texture = AddResource<TOXCResourceTexture>(*Collection, u"T");

  EXPECT_EQ(Color->GetDescription(), u"FF102030 (50%)");
  EXPECT_EQ(Font->GetDescription(), u"Test Family, 8pt");
  EXPECT_EQ(Number->GetDescription(), u"-42");
  EXPECT_EQ(Texture->GetDescription(), u"No Image");
  GiveImage(*Texture, 16, 16);
  EXPECT_EQ(Texture->GetDescription(), u"16x16");
  // ToString adds the ID when there is one.
  Texture->SetID(u"Missing.Texture");
  EXPECT_EQ(Texture->ToString(), u"16x16 - Missing.Texture");
}

}  // namespace
