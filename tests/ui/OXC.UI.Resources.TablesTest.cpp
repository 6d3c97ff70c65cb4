// The text form of resource collections (write, read back, damaged tables) and the two built-in
// theme tables the root collection loads from the program's resources.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "ResourcesTestSupport.h"
#include "TestSupport.h"
#include "graphics/OXC.Graphics.SkinImageSet.h"
#include "platform/rtl/System.Streams.h"
#include "ui/OXC.UI.Application.h"
#include "ui/OXC.UI.Resources.Tables.h"
#include "ui/OXC.UI.Resources.h"

namespace {

// Image sets are compared through the bytes SaveToStream writes, so every property the stream
// holds counts, not the pixels alone. The same bytes are used below as valid input that single
// cases then damage.
TBytes StreamBytesOf(TOXCSkinImageSet* Set) {
  TMemoryStream Stream;
  Set->SaveToStream(&Stream);
  return BytesOf(Stream);
}

// Writes the collection without an art callback, so image data lands in the text itself as
// hexadecimal digits between braces. Two equal collections must give equal text, since the round
// trip test compares the strings directly.
std::string WrittenText(TOXCCustomResourceCollection& Collection) {
  TMemoryStream Stream;
  oxWriteThemeTable(&Collection, &Stream);
  return TextOf(Stream);
}

// Reading replaces what the collection held before. On a damaged table it raises
// EOXCThemeTableError and leaves the collection empty, so a caller can't count on the old entries
// after a failure.
void ReadText(TOXCCustomResourceCollection& Collection, const std::string& Text) {
  TBytesStream Bytes(BytesOf(Text));
  oxReadThemeTable(&Collection, &Bytes);
}

// A set of two densities whose frames differ, drawn in code.
void FillImageSet(TOXCSkinImageSet* Set) {
  // The set must already have an item at index 0, which serves as the 96 DPI size, and the 144 DPI
  // size is added to it. Calling this twice on one set would therefore add 144 a second time.
  for (Integer Dpi : {96, 144}) {
    TOXCSkinImageSetItem* Item = Dpi == 96 ? Set->Items(0) : Set->Add(Dpi);
    // The frame side grows with the density: 6 pixels at 96 DPI and 6 * 144 / 96 = 9 at 144 DPI.
    // Three square frames stand on top of each other, so the images are 6 x 18 and 9 x 27.
    const Integer Side = oxMulDiv(6, Dpi, 96);
    Item->SetSize(Side, Side * 3);
    // The pointer is taken after SetSize, as the size decides how many pixels there are to write:
    // 6 * 6 * 3 = 108 for the first item and 9 * 9 * 3 = 243 for the second.
    TOXCPixel32* Pixels = Item->Pixels();
    for (Integer I = 0; I < Side * Side * 3; ++I) {
      // The index is cast to Cardinal before the product, so that the product wraps in unsigned
      // arithmetic instead of overflowing a signed type. The pattern depends on the index alone,
      // so each filled set is the same on every run, and neighbouring pixels and frames differ.
      const Cardinal Bits = Cardinal(I) * 2654435761u;
      // The lowest byte of the product is dropped. Index 0 gives 0, 0, 0 and index 1 gives 0x79,
      // 0x37, 0x9E; the last component stays at 255 for every pixel.
      Pixels[I] = TOXCPixel32{Byte(Bits >> 8), Byte(Bits >> 16), Byte(Bits >> 24), 255};
    }
    Item->SetLayout(TOXCSkinImageLayout::Vertical);
    Item->SetFrameCount(3);
    // The margins are the same numbers at both densities, not scaled ones, so a reader that
    // derived one size's margins from the other would be noticed.
    Item->SetMargins(TRect(1, 2, 1, 2));
    // The pixels were written through a plain pointer, past the item's setters, so the item has to
    // be told of the change once everything is in place.
    Item->Changed();
  }
}

// ---------------------------------------------------------------------------------------------
// The format

using ThemeTableFormatTest = RootThemeTest;

// Builds one collection with every kind of resource and with the states that are easy to lose in
// text, writes it, reads it into a second collection and compares item by item. Writing the copy
// again and comparing the two texts catches what the single checks don't look at.
TEST_F(ThemeTableFormatTest, WritingAndReadingBackGivesTheSameCollection) {
  auto Source = MakeOwned<TOXCCustomResourceCollection>(nullptr);
  AddColor(*Source, u"Own.Colors.Plain", 0xFF102030);
  // A value of zero is still a value. It must come back as such and not be mixed up with the entry
  // further down that is given no value at all.
  AddColor(*Source, u"Own.Colors.Nothing", 0x00000000);
  AddLinkedColor(*Source, u"Own.Colors.Link", u"Own.Colors.Plain");
  // This is the fourth item, at index 3. It sets the two colour properties beside the value, and
  // the checks after the loop read it back by that index.
  auto* Translucent = AddColor(*Source, u"Own.Colors.Translucent", 0x80FFFFFF);
  Translucent->SetOpacity(128);
  Translucent->SetAllowColoration(TOXCBoolean::False);
  // This entry is added without a value or a link, so the text has to keep the item although its
  // resource has nothing of its own to say.
  AddResource<TOXCResourceColor>(*Source, u"Own.Colors.Marker");
  TOXCResourceCollectionItem* Described = Source->Items()->Items(0);
  // Quotes and blanks at the ends survive.
  Described->SetDescription(u" 'quoted' text, with = and # ");

  // The two fonts test inheritance across the round trip. The second links to the first and sets a
  // style and a colour link of its own, so after reading its name must still come from the first
  // font while its colour comes from Own.Colors.Plain.
  auto* Font = AddResource<TOXCResourceFont>(*Source, u"Own.Fonts.Base");
  Font->SetColor(0xFF000000);
  Font->SetHeight(-15);
  Font->SetName(u"Sans Serif");
  auto* Bold = AddResource<TOXCResourceFont>(*Source, u"Own.Fonts.Bold");
  Bold->SetID(u"Own.Fonts.Base");
  Bold->SetStyle(TFontStyles{fsBold, fsItalic});
  Bold->SetColorID(u"Own.Colors.Plain");
  auto* Margins = AddResource<TOXCResourceMargins>(*Source, u"Own.Margins.Sides");
  Margins->SetValue(TRect(1, 2, 3, 4));
  AddResource<TOXCResourceInteger>(*Source, u"Own.Integers.Radius")->SetValue(-7);

  // Four textures cover the cases the writer must tell apart: an image set with default scaling,
  // one with scaling switched off, one that is given no image, and one that is a link to another
  // texture.
  auto* Texture = AddResource<TOXCResourceTexture>(*Source, u"Own.Textures.Frames");
  FillImageSet(Texture->ImageSet());
  auto* Fixed = AddResource<TOXCResourceTexture>(*Source, u"Own.Textures.Fixed");
  FillImageSet(Fixed->ImageSet());
  Fixed->SetScalable(TOXCBoolean::False);
  AddResource<TOXCResourceTexture>(*Source, u"Own.Textures.Empty");
  AddResource<TOXCResourceTexture>(*Source, u"Own.Textures.Link")->SetID(u"Own.Textures.Frames");

  const std::string Text = WrittenText(*Source);
  // The target starts with an entry the text doesn't name. The equal item counts below hold only
  // if reading removes it first.
  auto Copy = MakeOwned<TOXCCustomResourceCollection>(nullptr);
  AddColor(*Copy, u"Goes.Away", 1);
  ReadText(*Copy, Text);

  // The loop indexes both collections with the same number, so different counts must end the test
  // here rather than let it run past the end of the copy.
  ASSERT_EQ(Copy->Items()->Count(), Source->Items()->Count()) << Text;
  for (Integer I = 0; I < Source->Items()->Count(); ++I) {
    TOXCResourceCollectionItem* A = Source->Items()->Items(I);
    TOXCResourceCollectionItem* B = Copy->Items()->Items(I);
    SCOPED_TRACE(U8(A->ID()));
    EXPECT_EQ(B->ID(), A->ID());
    EXPECT_EQ(B->Description(), A->Description());
    // The class has to match before anything else is compared, because the static_cast further
    // down relies on it.
    ASSERT_EQ(B->Resource()->ClassType(), A->Resource()->ClassType());
    EXPECT_EQ(B->Resource()->ID(), A->Resource()->ID());
    // Textures compare by the bytes of their image sets, below.
    if (!dynamic_cast<TOXCResourceTexture*>(A->Resource())) {
      // IsEqual is left to the kinds other than textures. Textures go through the byte comparison
      // below, which covers the frames of both densities.
      EXPECT_TRUE(B->Resource()->IsEqual(A->Resource()));
    }
    // The links point to objects of two different collections, so the pointers can't be equal.
    // What can be compared is whether each link was resolved; its target is already fixed by the
    // equal IDs above.
    EXPECT_EQ(B->Resource()->Link() != nullptr, A->Resource()->Link() != nullptr);
    // The check for an image set leaves out textures that have none of their own, for which there
    // are no bytes to compare.
    if (auto* T = dynamic_cast<TOXCResourceTexture*>(A->Resource()); T && T->ImageSet()) {
      auto* U = static_cast<TOXCResourceTexture*>(B->Resource());
      ASSERT_NE(U->ImageSet(), nullptr);
      EXPECT_EQ(StreamBytesOf(U->ImageSet()), StreamBytesOf(T->ImageSet()));
      EXPECT_EQ(U->Scalable(), T->Scalable());
    }
  }
  // Index 3 is Own.Colors.Translucent, as items keep the order in which they were added.
  auto* Read = static_cast<TOXCResourceColor*>(Copy->Items()->Items(3)->Resource());
  EXPECT_EQ(Read->Opacity(), 128);
  EXPECT_EQ(Read->AllowColoration(), TOXCBoolean::False);
  auto* ReadBold = static_cast<TOXCResourceFont*>(Copy->Items()->FindItem(u"Own.Fonts.Bold")->Resource());
  EXPECT_EQ(ReadBold->Style(), (TFontStyles{fsBold, fsItalic}));
  // The base font is 0xFF000000, so this value shows that the colour link of the bold font wins
  // over the colour inherited from its master. The name in the next check is the inherited part.
  EXPECT_EQ(ReadBold->Color(), 0xFF102030u);
  EXPECT_EQ(ReadBold->Name(), u"Sans Serif");
  // Written again, the text is the same: nothing is lost or added on the way.
  EXPECT_EQ(WrittenText(*Copy), Text);
}

// Reader and writer can each be given a callback that keeps image bytes outside the text. The test
// runs the writer with a map standing in for the folders, reads the result back from that map, and
// then makes the callback fail.
TEST_F(ThemeTableFormatTest, ArtFoldersInPlaceOfBytesOnBothWays) {
  auto Source = MakeOwned<TOXCCustomResourceCollection>(nullptr);
  FillImageSet(AddResource<TOXCResourceTexture>(*Source, u"A.Textures.One")->ImageSet());
  // A linked texture has no bytes of its own, so neither callback may be called for it. That is
  // why one folder and one request are expected for two textures.
  AddResource<TOXCResourceTexture>(*Source, u"A.Textures.Link")->SetID(u"A.Textures.One");
  // The writer hands the bytes to the art and writes the folder it names.
  std::map<UnicodeString, TBytes> Folders;
  // The callback receives the item's ID, the property's name and a stream with the bytes. The
  // string it returns is written as the property's value, in the place where the digits in braces
  // would stand.
  TOXCThemeTableWriter Writer([&](const UnicodeString& ItemID, const UnicodeString& Name, TStream* Data) {
    EXPECT_EQ(Name, u"Data");
    // The buffer gets the stream's full size before ReadBuffer fills it, and the bytes are stored
    // under the very name that is returned, so that the reader's callback finds them by what it
    // reads in the table.
    TBytes Bytes(size_t(Data->Size()));
    Data->ReadBuffer(Bytes.data(), Data->Size());
    Folders[u"art/" + ItemID] = Bytes;
    return u"art/" + ItemID;
  });
  TMemoryStream Text;
  Writer.Write(Source.get(), &Text);
  // The folder stands as plain text after the equals sign, without quotes or braces, indented by
  // two blanks and ended by a single line feed.
  EXPECT_NE(TextOf(Text).find("  Resource.Data = art/A.Textures.One\n"), std::string::npos) << TextOf(Text);
  ASSERT_EQ(Folders.size(), 1u);

  // The reader asks the art for the bytes of the folder.
  std::vector<UnicodeString> Asked;
  // The callback is given the folder as it stands in the table and writes the bytes to the output
  // stream. A folder the map doesn't know would make at() throw.
  TOXCThemeTableReader Reader([&](const UnicodeString& Folder, TStream* Output) {
    Asked.push_back(Folder);
    const TBytes& Bytes = Folders.at(Folder);
    Output->WriteBuffer(Bytes.data(), Int64(Bytes.size()));
  });
  auto Copy = MakeOwned<TOXCCustomResourceCollection>(nullptr);
  Text.SetPosition(0);
  Reader.Read(Copy.get(), &Text);
  EXPECT_EQ(Asked, std::vector<UnicodeString>{u"art/A.Textures.One"});
  auto* One = static_cast<TOXCResourceTexture*>(Copy->Items()->Items(0)->Resource());
  EXPECT_EQ(StreamBytesOf(One->ImageSet()), Folders.begin()->second);
  // The link must lead to the texture object of the copy, not merely carry the right ID.
  EXPECT_EQ(Copy->Items()->Items(1)->Resource()->Link(), One);

  // Art that fails is damage of the table, told with its line.
  TOXCThemeTableReader Failing([](const UnicodeString&, TStream*) { throw EFOpenError(u"no such folder"); });
  // The copy still holds the two items of the successful read, so the count of zero at the end
  // shows that a failing read clears it. The foreign exception comes out as the reader's own error
  // with the line added: header 1, item 2, ID 3, class 4, data 5.
  Text.SetPosition(0);
  ExpectRaises<EOXCThemeTableError>([&] { Failing.Read(Copy.get(), &Text); },
                                    u"Theme table, line 5: no such folder");
  EXPECT_EQ(Copy->Items()->Count(), 0);
}

// The first item links to one that is defined after it, so links can't be settled while their own
// item is being read. The text also mixes both kinds of line end, has a blank line and an indented
// comment between items, writes a number with small hexadecimal digits, and names the class once
// in short and once in full.
TEST_F(ThemeTableFormatTest, LinksToLaterItemsResolveOnceTheTableIsRead) {
  auto Collection = MakeOwned<TOXCCustomResourceCollection>(nullptr);
  ReadText(*Collection,
           "oxc-theme-table 1\r\n"
           "item\r\n  ID = A\r\n  ResourceClassName = Color\r\n  Resource.ID = B\r\nend\r\n"
           "\r\n   # a comment between items\r\n"
           "item\n  ID = B\n  ResourceClassName = TOXCResourceColor\n  Resource.Value = $ff00ff00\nend\n");
  auto* A = static_cast<TOXCResourceColor*>(Collection->Items()->Items(0)->Resource());
  EXPECT_EQ(A->Link(), Collection->Items()->Items(1)->Resource());
  EXPECT_EQ(A->GetValue(), 0xFF00FF00u);
}

// Each case breaks one rule of the format and expects the exact message with its line. Whatever
// the damage, even an error from the property system or the image stream must arrive as
// EOXCThemeTableError.
TEST_F(ThemeTableFormatTest, ADamagedTableRaisesTheReadersErrorAndLeavesTheCollectionEmpty) {
  const std::string Header = "oxc-theme-table 1\n";
  const std::string Color = "item\n  ID = X\n  ResourceClassName = Color\n";
  // A valid image set as bytes, for the cases that damage what comes around it.
  std::string SetHex;
  {
    TOXCSkinImageSet Set;
    FillImageSet(&Set);
    // Each byte becomes two capital digits, the high half first, so 0x2F is written as 2F. The
    // digits of a whole valid set let a case fail for its own reason and not for a bad image.
    for (Byte B : StreamBytesOf(&Set)) {
      static const char Digits[] = "0123456789ABCDEF";
      SetHex += Digits[B >> 4];
      SetHex += Digits[B & 15];
    }
  }
  const std::string Texture = "item\n  ID = T\n  ResourceClassName = Texture\n";
  const struct {
    const char* What;
    // The cut image keeps 60 digits, which are 30 whole bytes: the digits themselves are valid and
    // the image stream runs out while it is read. In the last case the comment sign and blank come
    // on top of MaxLineLength characters, so the line is two over the limit; a comment is not
    // exempt from it.
    std::string Text;
    const char16_t* Message;
  } Cases[] = {
      {"empty input", "", u"Theme table, line 0: this is no theme table"},
      {"another header", "oxc-theme-table 2\n", u"Theme table, line 1: this is no theme table"},
      {"a property outside an item", Header + "ID = X\n", u"Theme table, line 2: \"item\" expected"},
      {"no end", Header + Color, u"Theme table, line 4: the last item has no \"end\""},
      {"no equals sign", Header + Color + "  Resource.Value\nend\n",
       u"Theme table, line 5: \"name = value\" expected"},
      {"an unknown class", Header + "item\n  ResourceClassName = Colour\nend\n",
       u"Theme table, line 3: The Colour is not valid resource"},
      {"a resource property before the class", Header + "item\n  Resource.ID = Y\nend\n",
       u"Theme table, line 3: Resource is not there"},
      {"an unknown property", Header + Color + "  Resource.Hue = 3\nend\n",
       u"Theme table, line 5: Unknown property: 'Hue'"},
      {"a path through a text", Header + Color + "  ID.Length = 3\nend\n",
       u"Theme table, line 5: ID is no object property"},
      {"an empty name", Header + Color + "  Resource..Value = 3\nend\n",
       u"Theme table, line 5: a property name is empty"},
      {"no number", Header + Color + "  Resource.Value = $FFG00000\nend\n",
       u"Theme table, line 5: $FFG00000 is no number"},
      {"a number out of range", Header + Color + "  Resource.Opacity = 256\nend\n",
       u"Theme table, line 5: Invalid property value"},
      {"an unknown name", Header + Color + "  Resource.AllowColoration = Maybe\nend\n",
       u"Theme table, line 5: Invalid property element: Maybe"},
      {"an open quote", Header + "item\n  Description = 'open\nend\n",
       u"Theme table, line 3: a quoted text has no end"},
      {"text after a quote", Header + "item\n  Description = 'a' b\nend\n",
       u"Theme table, line 3: text after a quoted text"},
      {"a line break inside a text", Header + "item\n  Description = a\rb\nend\n",
       u"Theme table, line 3: a text holds a line break"},
      {"odd digits", Header + Texture + "  Resource.Data = {ABC}\nend\n",
       u"Theme table, line 5: an odd number of hexadecimal digits"},
      {"no digits", Header + Texture + "  Resource.Data = {XY}\nend\n",
       u"Theme table, line 5: bytes must be hexadecimal digits"},
      {"bytes without end", Header + Texture + "  Resource.Data = {\n    " + SetHex + "\n",
       u"Theme table, line 6: bytes without \"}\""},
      {"bytes left over", Header + Texture + "  Resource.Data = {\n" + SetHex + "00\n  }\nend\n",
       u"Theme table, line 7: Data has bytes left over"},
      {"a damaged image", Header + Texture + "  Resource.Data = {" + SetHex.substr(0, 60) + "}\nend\n",
       u"Theme table, line 5: Stream read error"},
      {"bytes for a colour", Header + Color + "  Resource.Data = {00}\nend\n",
       u"Theme table, line 5: Unknown property: 'Data'"},
      {"an art folder", Header + Texture + "  Resource.Data = art/light/T\nend\n",
       u"Theme table, line 5: Data names the art art/light/T, which only the build reads"},
      {"a line of more than 1 MiB", Header + "# " + std::string(OXCThemeTable::MaxLineLength, 'x') + "\n",
       u"Theme table, line 2: the line is too long"},
  };
  for (const auto& C : Cases) {
    auto Collection = MakeOwned<TOXCCustomResourceCollection>(nullptr);
    // An entry that was there before the read must be gone after the failure as well, so failing
    // doesn't bring back the earlier content.
    AddColor(*Collection, u"Before", 1);
    ExpectRaises<EOXCThemeTableError>([&] { ReadText(*Collection, C.Text); }, C.Message, C.What);
    EXPECT_EQ(Collection->Items()->Count(), 0) << C.What;
  }
}

// Fills a table exactly to the limit and then goes one item past it. The items have neither ID nor
// class, so the reader has to accept empty and repeated IDs.
TEST_F(ThemeTableFormatTest, ATableHoldsAtMost65536Items) {
  std::string Text = "oxc-theme-table 1\n";
  for (Integer I = 0; I < OXCThemeTable::MaxItems; ++I)
    Text += "item\nend\n";
  auto Collection = MakeOwned<TOXCCustomResourceCollection>(nullptr);
  ReadText(*Collection, Text);
  EXPECT_EQ(Collection->Items()->Count(), OXCThemeTable::MaxItems);
  ExpectRaises<EOXCThemeTableError>([&] { ReadText(*Collection, Text + "item\nend\n"); },
                                    u"Theme table, line 131074: too many items");
  EXPECT_EQ(Collection->Items()->Count(), 0);
}

// ---------------------------------------------------------------------------------------------
// The built-in tables

// The root with the program's own theme tables, on the application fixture's light theme.
class BuiltInThemeTest : public TApplicationTest {
 protected:
  // The loader is replaced before the root is built anew, so the new root takes its tables from
  // the program and not from the loader that was set until now. The previous loader is kept for
  // TearDown.
  void SetUp() override {
    TApplicationTest::SetUp();
    FPrevious = oxSetResourceCollectionLoader(nullptr);
    FinalizeResources();
    InitializeResources();
  }
  // The base class cleans up first, while this test's root still exists. The loader then has to be
  // back before the root is rebuilt, or the tests that follow would run on the wrong tables.
  void TearDown() override {
    TApplicationTest::TearDown();
    oxSetResourceCollectionLoader(FPrevious);
    FinalizeResources();
    InitializeResources();
  }

  // Asks for the instance at every call instead of keeping a pointer, because SetUp and TearDown
  // each replace the root.
  static TOXCCustomResourceCollection* Root() { return TOXCRootResourceCollection::GetInstance(); }
  // A failing ASSERT_EQ leaves this function but not the test that called it; the test goes on in
  // the theme that is active and its own checks then fail too.
  static void SetDark(Boolean Dark) {
    TOXCApplication::SetDarkMode(Dark ? TOXCBoolean::True : TOXCBoolean::False);
    ASSERT_EQ(TOXCApplication::IsDarkMode(), Dark);
  }
  // Gives null for an ID the current table doesn't hold, without recording a failure, so it also
  // serves for checks that an entry is absent. The tests look entries up again after each switch
  // of theme instead of keeping them.
  static TOXCResource* Entry(const UnicodeString& ID) {
    TOXCResourceCollectionItem* Item = Root()->Items()->FindItem(ID);
    return Item ? Item->Resource() : nullptr;
  }
  // Looks an entry up and checks its kind. A missing entry and one of another class both record a
  // failure and give null. The failure doesn't end the test, so callers that go on to use the
  // pointer assert it first where a gap in the table is to be reported cleanly.
  template <class T>
  static T* EntryOf(const UnicodeString& ID) {
    auto* Resource = dynamic_cast<T*>(Entry(ID));
    EXPECT_NE(Resource, nullptr) << U8(ID);
    return Resource;
  }

 private:
  // What SetUp found in place; null is a possible value and is put back like any other.
  TOXCResourceCollectionLoader FPrevious = nullptr;
};

// The light table's entries in table order, by area.
const std::vector<std::pair<std::string, std::vector<std::string>>> LightAreas = {
    {"Calendar",
     {"Colors.TextDay", "Colors.Frame", "Colors.TextInactiveDay", "Colors.TextSelectedDay", "Colors.Text",
      "Colors.TextToday", "Colors.TextWeekend"}},
    {"Common",
     {"Colors.Navy", "Colors.TextHeader", "Colors.Activity2", "Colors.Activity1", "Colors.Border1",
      "Colors.Border2", "Colors.Border3", "Colors.Background1", "Colors.Background2", "Colors.Content",
      "Colors.ContentDisabled", "Colors.Text", "Colors.TextDisabled", "Colors.TextShadow", "Colors.Hyperlink",
      "Fonts.Default", "Fonts.Disabled", "Fonts.Bold"}},
    {"HexView",
     {"Colors.Focused", "Colors.Selected", "Colors.SelectedInactive", "Colors.Text1", "Colors.Text2"}},
    {"Hint", {"Colors.Background1", "Colors.Background2", "Colors.Border", "Colors.Text"}},
    {"Buttons",
     {"Colors.Text", "Colors.TextDisabled", "Colors.TextHover", "Colors.TextPressed", "Textures.Button",
      "Textures.CheckBox", "Textures.RadioBox", "Textures.ToolButton"}},
    {"Bevels", {"Colors.Line1", "Colors.Line2"}},
    {"Labels",
     {"Colors.Background", "Colors.TextHyperlink", "Colors.Line1", "Colors.Line2", "Colors.Text",
      "Colors.TextDisabled", "Colors.TextShadow", "Textures.Icons"}},
    {"Category",
     {"Colors.Header1", "Colors.Header2", "Colors.Background1", "Colors.Background2", "Colors.Border1",
      "Colors.Border2", "Fonts.Header"}},
    {"Groups",
     {"Colors.HeaderText", "Colors.Background1", "Colors.Background2", "Colors.Border1", "Colors.Border2"}},
    {"ProgressBar", {"Texture"}},
    {"ProgressBox", {"Colors.Cover", "Colors.Border1", "Colors.Border2", "Colors.Content", "Colors.Text"}},
    {"Slider",
     {"Textures.Background", "Textures.Thumb", "Colors.Mark", "Colors.MarkDisabled", "Colors.DefaultValue"}},
    {"Tabs",
     {"Colors.Content", "Colors.Border1", "Colors.Border2", "Textures.Header", "Fonts.Header",
      "Fonts.HeaderActive"}},
    {"Popup",
     {"Colors.Border1", "Colors.Border2", "Colors.Item", "Colors.ItemSelected", "Margins.Borders",
      "Margins.CornerRadius", "Margins.CornerRadiusItem", "Fonts.Default", "Fonts.Disabled", "Fonts.Selected",
      "Textures.ScrollBar", "Textures.ScrollBarButtons", "Textures.ScrollBarThumb", "Textures.Gutter",
      "Textures.Separator"}},
    {"ScrollBox",
     {"Textures.Horz.Background", "Textures.Horz.Buttons", "Textures.Horz.Thumb", "Textures.SizeGrip",
      "Textures.Vert.Background", "Textures.Vert.Buttons", "Textures.Vert.Thumb"}},
    {"EditBox",
     {"Colors.Border", "Colors.BorderFocused", "Colors.Content", "Colors.ContentDisabled",
      "Colors.ContentSelected", "Colors.Text", "Colors.TextDisabled", "Colors.TextSelected",
      "Colors.ButtonText", "Colors.ButtonTextDisabled", "Colors.ButtonTextHover", "Colors.ButtonTextPressed",
      "Textures.Button", "Textures.Cancel", "Textures.SpinButton"}},
    {"TreeList",
     {"Colors.Grid",
      "Colors.GroupHeader",
      "Colors.GroupHeaderBorder",
      "Colors.IncSearch",
      "Colors.IncSearchText",
      "Colors.Row1",
      "Colors.Row2",
      "Colors.RowFocused",
      "Colors.RowFocusedText",
      "Colors.RowHovered",
      "Colors.RowHoveredText",
      "Colors.RowSelected",
      "Colors.RowSelectedInactive",
      "Colors.RowSelectedText",
      "Colors.RowSelectedTextInactive",
      "Colors.SelectionRect",
      "Fonts.ColumnHeader",
      "Fonts.GroupHeader",
      "Margins.GroupHeaderContentOffsets",
      "Margins.RowContentOffsets",
      "Textures.ColumnHeader",
      "Textures.ColumnHeaderSortingArrow",
      "Textures.GroupHeaderExpandButton",
      "Textures.RowExpandButton"}},
    {"Docking",
     {"Colors.Border1", "Colors.Border2", "Colors.Background1", "Colors.Background2", "Colors.Header1",
      "Colors.Header2", "Colors.SideBar", "Colors.TabsArea", "Fonts.Header", "Fonts.Tab", "Fonts.TabActive",
      "Fonts.SideBar", "Textures.SideBar", "Textures.HeaderButton", "Textures.HeaderButtonGlyphs"}},
    {"Form",
     {"Colors.Background", "Colors.Border", "Colors.BorderInactive", "Colors.CaptionText",
      "Colors.CaptionTextInactive", "Colors.Text", "Textures.Glyphs"}},
};

// The order is part of the expectation: the list is compared with the table's own sequence, and
// its first entry is used to find where the block starts. Two of the twelve lie in Common and ten
// outside it, which the count of own colours in the Links test relies on.
const std::vector<std::string> DarkOnly = {"BindingSurface.Colors.ObjectBorder",
                                           "BindingSurface.Colors.ObjectCaption",
                                           "BindingSurface.Colors.ObjectContent",
                                           "BindingSurface.Colors.ObjectSelection",
                                           "BindingSurface.Colors.LinkBaseColor",
                                           "Diagram.Colors.ObjectBorder",
                                           "Diagram.Colors.ObjectCaption",
                                           "Common.Colors.Hatch1",
                                           "Common.Colors.Hatch2",
                                           "Diagram.Colors.ObjectContent",
                                           "Diagram.Colors.ObjectSelection",
                                           "Diagram.Colors.LinkBaseColor"};

// Keeps the collection's order and any repeated ID, so callers can check the sequence and detect
// duplicates.
std::vector<std::string> IDsOf(TOXCCustomResourceCollection* Collection) {
  std::vector<std::string> Result;
  for (Integer I = 0; I < Collection->Items()->Count(); ++I)
    Result.push_back(U8(Collection->Items()->Items(I)->ID()));
  return Result;
}

// Cuts at the first dot, so ScrollBox.Textures.Horz.Thumb belongs to ScrollBox. An ID without a
// dot is returned whole, since substr takes npos as up to the end.
std::string AreaOf(const std::string& ID) {
  return ID.substr(0, ID.find('.'));
}

// Checks the shape of both tables without looking at values: which IDs there are, in what order
// and of which kind, and that links stay inside the table. The light table must match the list
// above exactly, while the dark one is split into shared and own entries and each part is checked
// by looser or stricter rules.
TEST_F(BuiltInThemeTest, EntriesKindsAndOrder) {
  std::vector<std::string> Light;
  for (const auto& [Area, Names] : LightAreas)
    for (const auto& Name : Names)
      Light.push_back(Area + "." + Name);

  for (Boolean Dark : {false, true}) {
    SCOPED_TRACE(Dark ? "dark" : "light");
    SetDark(Dark);
    const std::vector<std::string> IDs = IDsOf(Root());
    ASSERT_EQ(IDs.size(), Dark ? 176u : 164u);
    // A set drops repeated IDs, so its size equals that of the list only if each ID occurs once.
    EXPECT_EQ(std::set<std::string>(IDs.begin(), IDs.end()).size(), IDs.size()) << "an ID repeats";

    std::map<std::string, Integer> Kinds;
    for (Integer I = 0; I < Root()->Items()->Count(); ++I) {
      TOXCResourceCollectionItem* Item = Root()->Items()->Items(I);
      ASSERT_NE(Item->Resource(), nullptr) << U8(Item->ID());
      ++Kinds[U8(Item->Resource()->ClassName())];
      // Every link is an entry of the same table.
      if (!Item->Resource()->ID().empty()) {
        // A resource's ID names the entry it links to, unlike the item's ID, which names the entry
        // itself. Comparing the object as well makes sure the link was resolved to that entry.
        TOXCResourceCollectionItem* Target = Root()->Items()->FindItem(Item->Resource()->ID());
        ASSERT_NE(Target, nullptr) << U8(Item->ID());
        EXPECT_EQ(Item->Resource()->Link(), Target->Resource()) << U8(Item->ID());
      }
      // One description, in the light table.
      EXPECT_EQ(Item->Description().empty(), Dark || Item->ID() != u"Popup.Colors.ItemSelected")
          << U8(Item->ID());
    }
    // The kinds add up to the totals above: 112 + 15 + 3 + 2 + 32 = 164, and 176 with 124 colours.
    // All twelve additional entries of the dark table are therefore colours.
    const std::map<std::string, Integer> Expected = {{"TOXCResourceColor", Dark ? 124 : 112},
                                                     {"TOXCResourceFont", 15},
                                                     {"TOXCResourceMargins", 3},
                                                     {"TOXCResourceInteger", 2},
                                                     {"TOXCResourceTexture", 32}};
    EXPECT_EQ(Kinds, Expected);

    if (!Dark) {
      EXPECT_EQ(IDs, Light);
      EXPECT_FALSE(Root()->Items()->FindItem(u"Popup.Colors.ItemSelected")->Description().empty());
      continue;
    }
    // The dark table: the light IDs and its own twelve; areas in the light order but Hint before
    // HexView; its own entries right after TreeList.
    std::vector<std::string> Own, Rest;
    std::vector<std::string> Areas;
    for (size_t I = 0; I < IDs.size(); ++I) {
      const bool IsOwn = std::find(DarkOnly.begin(), DarkOnly.end(), IDs[I]) != DarkOnly.end();
      (IsOwn ? Own : Rest).push_back(IDs[I]);
      if (IsOwn) continue;
      // An area is noted when it differs from the one before. An area whose entries are scattered
      // would thus appear twice and fail the comparison below, so this also checks that each area
      // forms one block.
      if (Areas.empty() || Areas.back() != AreaOf(IDs[I])) Areas.push_back(AreaOf(IDs[I]));
    }
    EXPECT_EQ(Own, DarkOnly);
    // Compared as sets, because inside an area the dark table may order its entries differently
    // from the light one.
    EXPECT_EQ(std::set<std::string>(Rest.begin(), Rest.end()),
              std::set<std::string>(Light.begin(), Light.end()));
    std::vector<std::string> ExpectedAreas;
    for (const auto& [Area, Names] : LightAreas)
      ExpectedAreas.push_back(Area);
    // Indexes 2 and 3 of the light list are HexView and Hint. Inserting an area before them in
    // that list means changing these numbers too.
    std::swap(ExpectedAreas[2], ExpectedAreas[3]);
    EXPECT_EQ(Areas, ExpectedAreas);
    // Finds where the dark table's own block begins. The checks that follow want TreeList directly
    // before it, the twelve entries without a gap, and Docking directly after.
    const auto FirstOwn = std::find(IDs.begin(), IDs.end(), DarkOnly.front()) - IDs.begin();
    EXPECT_EQ(AreaOf(IDs[FirstOwn - 1]), "TreeList");
    EXPECT_EQ(std::vector<std::string>(IDs.begin() + FirstOwn, IDs.begin() + FirstOwn + 12), DarkOnly);
    EXPECT_EQ(AreaOf(IDs[FirstOwn + 12]), "Docking");
    EXPECT_NE(Rest, Light) << "the dark table orders a few areas its own way";
  }
}

// Checks the values the other entries build on, in both themes. Colours are expected to hold their
// values themselves, whereas fonts are checked for what they finally show, whether set in the
// entry or inherited along its links.
TEST_F(BuiltInThemeTest, PaletteFontsMarginsAndIntegers) {
  const struct {
    const char16_t* ID;
    TAlphaColor Light, Dark;
  } Palette[] = {
      {u"Common.Colors.Navy", 0xFF000080, 0xFFD0D0FF},
      {u"Common.Colors.TextHeader", 0xFF804300, 0xFFDC8628},
      {u"Common.Colors.Activity2", 0xFFDC8628, 0xFFDC8628},
      {u"Common.Colors.Activity1", 0xFFB2B2B2, 0xFF4A4A4A},
      {u"Common.Colors.Border1", 0xFFBCBCBC, 0xFF505050},
      {u"Common.Colors.Border2", 0xFFFFFFFF, 0xFF000000},
      {u"Common.Colors.Border3", 0xFF808080, 0xFF686868},
      {u"Common.Colors.Background1", 0xFFFAFAFA, 0xFF191919},
      {u"Common.Colors.Background2", 0x00000000, 0x00000000},
      {u"Common.Colors.Content", 0xFFFFFFFF, 0xFF000000},
      {u"Common.Colors.ContentDisabled", 0xFFF0F0F0, 0xFF2D2D2D},
      {u"Common.Colors.Text", 0xFF000000, 0xFFFFFFFF},
      {u"Common.Colors.TextDisabled", 0xFF808080, 0xFF808080},
      {u"Common.Colors.TextShadow", 0xFFC0C0C0, 0xFF646464},
      {u"Common.Colors.Hyperlink", 0xFFC57721, 0xFFDC8628},
  };
  // Font: own colour (or none), the link, bold, the colour's link.
  const struct {
    const char16_t* ID;
    // The next link only, not the end of the chain. Docking.Fonts.Header goes through
    // Category.Fonts.Header and Common.Fonts.Bold to Common.Fonts.Default and is still expected to
    // be bold.
    const char16_t* Link;
    TAlphaColor LightColor, DarkColor;
    Boolean Bold;
    // There is no such column for the light table, where the colour link of every listed font is
    // expected to be empty.
    const char16_t* DarkColorID;
  } Fonts[] = {
      {u"Common.Fonts.Default", u"", 0xFF000000, 0xFFFFFFFF, false, u""},
      {u"Common.Fonts.Disabled", u"Common.Fonts.Default", 0xFF808080, 0xFF808080, false, u""},
      {u"Common.Fonts.Bold", u"Common.Fonts.Default", 0xFF000000, 0xFFFFFFFF, true, u""},
      {u"Category.Fonts.Header", u"Common.Fonts.Bold", 0xFF000000, 0xFFFFFFFF, true, u""},
      {u"Tabs.Fonts.Header", u"Common.Fonts.Default", 0xFF000000, 0xFFD0D0D0, false, u""},
      {u"Tabs.Fonts.HeaderActive", u"Common.Fonts.Bold", 0xFF000000, 0xFFFFFFFF, true, u""},
      {u"Popup.Fonts.Default", u"Common.Fonts.Default", 0xFF000000, 0xFFFFFFFF, false, u""},
      {u"Popup.Fonts.Disabled", u"Common.Fonts.Disabled", 0xFF808080, 0xFF808080, false, u""},
      {u"Popup.Fonts.Selected", u"Common.Fonts.Default", 0xFF000000, 0xFFFFFFFF, false, u""},
      {u"TreeList.Fonts.ColumnHeader", u"Common.Fonts.Default", 0xFF000000, 0xFFFFFFFF, false, u""},
      // Dark: the bold font coloured like the group headers' text (= Common.Colors.TextHeader).
      {u"TreeList.Fonts.GroupHeader", u"Common.Fonts.Bold", 0xFF000000, 0xFFDC8628, true,
       u"Groups.Colors.HeaderText"},
      {u"Docking.Fonts.Header", u"Category.Fonts.Header", 0xFF000000, 0xFFFFFFFF, true, u""},
      {u"Docking.Fonts.Tab", u"Tabs.Fonts.Header", 0xFF000000, 0xFFD0D0D0, false, u""},
      {u"Docking.Fonts.TabActive", u"Tabs.Fonts.HeaderActive", 0xFF000000, 0xFFFFFFFF, true, u""},
      {u"Docking.Fonts.SideBar", u"Tabs.Fonts.Header", 0xFF000000, 0xFFD0D0D0, false, u""},
  };
  for (Boolean Dark : {false, true}) {
    SCOPED_TRACE(Dark ? "dark" : "light");
    SetDark(Dark);
    for (const auto& P : Palette) {
      auto* Color = EntryOf<TOXCResourceColor>(P.ID);
      ASSERT_NE(Color, nullptr);
      EXPECT_EQ(Color->GetValue(), Dark ? P.Dark : P.Light) << U8(P.ID);
      // An empty ID means the palette entry has no link, so the value just compared is its own.
      EXPECT_TRUE(Color->ID().empty()) << U8(P.ID);
    }
    for (const auto& F : Fonts) {
      auto* Font = EntryOf<TOXCResourceFont>(F.ID);
      ASSERT_NE(Font, nullptr);
      EXPECT_EQ(Font->ID(), F.Link) << U8(F.ID);
      // This is the resolved colour. In dark, Docking.Fonts.Tab shows 0xFFD0D0D0 because
      // Tabs.Fonts.Header, its master, does.
      EXPECT_EQ(Font->Color(), Dark ? F.DarkColor : F.LightColor) << U8(F.ID);
      EXPECT_EQ(Font->Style().Contains(fsBold), F.Bold) << U8(F.ID);
      EXPECT_EQ(Font->ColorID(), Dark ? UnicodeString(F.DarkColorID) : UnicodeString()) << U8(F.ID);
      // Names, heights and qualities stay the platform's.
      EXPECT_EQ(Font->Name(), TOXCResourceFont::DefaultFontName()) << U8(F.ID);
      // Beyond having the platform's name, the font may not have stored any of the three. A stored
      // copy of the default name would pass the check above but would no longer follow the
      // platform.
      EXPECT_FALSE(Font->IsHeightStored() || Font->IsNameStored() || Font->IsQualityStored()) << U8(F.ID);
    }
    for (const char16_t* ID : {u"Popup.Margins.Borders", u"TreeList.Margins.GroupHeaderContentOffsets",
                               u"TreeList.Margins.RowContentOffsets"})
      EXPECT_EQ(EntryOf<TOXCResourceMargins>(ID)->GetValue(), TRect(4, 4, 4, 4)) << U8(ID);
    // The two corner radii are single integers although their IDs lie under Margins, which is why
    // the kinds above count three margins and two integers.
    EXPECT_EQ(EntryOf<TOXCResourceInteger>(u"Popup.Margins.CornerRadius")->GetValue(), 2);
    EXPECT_EQ(EntryOf<TOXCResourceInteger>(u"Popup.Margins.CornerRadiusItem")->GetValue(), 1);
    // The palette of the dark table alone.
    for (const auto& [ID, Value] :
         {std::pair{u"Common.Colors.Hatch1", 0xFF252525u}, std::pair{u"Common.Colors.Hatch2", 0xFF646464u}}) {
      // The light branch uses Entry and not EntryOf, because EntryOf would record a failure for
      // the very absence that is expected here.
      if (Dark)
        EXPECT_EQ(EntryOf<TOXCResourceColor>(ID)->GetValue(), Value);
      else
        EXPECT_EQ(Entry(ID), nullptr);
    }
  }
}

// Compares each listed link with the entry it must lead to, one step at a time, and then counts
// the area colours that have a value instead of a link. The count catches a link replaced by a
// value in an entry the list doesn't name.
TEST_F(BuiltInThemeTest, Links) {
  // ID, link in the light table, and in the dark one ("" = an own value there, given).
  const struct {
    const char16_t* ID;
    const char16_t* Light;
    // A null pointer means the dark table has the same link as the light one, which is different
    // from an empty text. A name means another link, as for Popup.Colors.Border1, which moves from
    // Border3 to Border1 in dark.
    const char16_t* Dark;
    TAlphaColor DarkValue;
  } Links[] = {
      {u"Calendar.Colors.Frame", u"Common.Colors.Hyperlink", u"", 0xFFDC8628},
      {u"Calendar.Colors.TextSelectedDay", u"Common.Colors.Hyperlink", u"", 0xFFDC8628},
      {u"Calendar.Colors.TextToday", u"Common.Colors.Hyperlink", u"", 0xFFDC8628},
      {u"HexView.Colors.Text1", u"Common.Colors.Text", nullptr, 0},
      {u"Buttons.Colors.Text", u"Common.Colors.Text", nullptr, 0},
      {u"Buttons.Colors.TextHover", u"Common.Colors.Text", nullptr, 0},
      {u"Buttons.Colors.TextPressed", u"Common.Colors.Text", nullptr, 0},
      {u"Buttons.Colors.TextDisabled", u"Common.Colors.TextDisabled", nullptr, 0},
      {u"Bevels.Colors.Line1", u"Common.Colors.Border1", nullptr, 0},
      {u"Bevels.Colors.Line2", u"Common.Colors.Border2", nullptr, 0},
      {u"Labels.Colors.Background", u"Common.Colors.Background1", nullptr, 0},
      {u"Labels.Colors.TextHyperlink", u"Common.Colors.Hyperlink", nullptr, 0},
      {u"Labels.Colors.Line1", u"Bevels.Colors.Line1", nullptr, 0},
      {u"Labels.Colors.Line2", u"Bevels.Colors.Line2", nullptr, 0},
      {u"Labels.Colors.Text", u"Common.Colors.Text", nullptr, 0},
      {u"Labels.Colors.TextDisabled", u"Common.Colors.TextDisabled", nullptr, 0},
      {u"Labels.Colors.TextShadow", u"Common.Colors.TextShadow", nullptr, 0},
      {u"Category.Colors.Background1", u"Common.Colors.Background1", nullptr, 0},
      {u"Category.Colors.Background2", u"Common.Colors.Background2", nullptr, 0},
      {u"Category.Colors.Border1", u"Common.Colors.Border1", nullptr, 0},
      {u"Category.Colors.Border2", u"Common.Colors.Border2", nullptr, 0},
      {u"Groups.Colors.HeaderText", u"Common.Colors.TextHeader", nullptr, 0},
      {u"Groups.Colors.Background1", u"Common.Colors.Background1", nullptr, 0},
      {u"Groups.Colors.Background2", u"Common.Colors.Background2", nullptr, 0},
      {u"Groups.Colors.Border1", u"Common.Colors.Border1", nullptr, 0},
      {u"Groups.Colors.Border2", u"Common.Colors.Border2", nullptr, 0},
      {u"ProgressBox.Colors.Border1", u"Common.Colors.Border3", nullptr, 0},
      {u"ProgressBox.Colors.Border2", u"Common.Colors.Border2", nullptr, 0},
      {u"ProgressBox.Colors.Content", u"Common.Colors.Content", nullptr, 0},
      {u"ProgressBox.Colors.Text", u"Common.Colors.Text", nullptr, 0},
      {u"Slider.Colors.Mark", u"Common.Colors.Text", u"", 0xFF5A5A5A},
      {u"Slider.Colors.MarkDisabled", u"Common.Colors.TextDisabled", u"", 0xFF4A4A4A},
      {u"Slider.Colors.DefaultValue", u"Common.Colors.TextDisabled", u"", 0xF05A5A5A},
      {u"Tabs.Colors.Content", u"Common.Colors.Background1", nullptr, 0},
      {u"Tabs.Colors.Border1", u"Common.Colors.Border3", nullptr, 0},
      {u"Tabs.Colors.Border2", u"Common.Colors.Border2", nullptr, 0},
      {u"Popup.Colors.Border1", u"Common.Colors.Border3", u"Common.Colors.Border1", 0},
      {u"Popup.Colors.Border2", u"Common.Colors.Border2", u"", 0xFF000000},
      {u"Popup.Colors.Item", u"Common.Colors.Border2", u"", 0xFF000000},
      {u"EditBox.Colors.Border", u"Common.Colors.Border1", nullptr, 0},
      {u"EditBox.Colors.Content", u"Common.Colors.Content", nullptr, 0},
      {u"EditBox.Colors.ContentDisabled", u"Common.Colors.ContentDisabled", nullptr, 0},
      {u"EditBox.Colors.Text", u"Common.Colors.Text", nullptr, 0},
      {u"EditBox.Colors.ButtonText", u"Common.Colors.Text", nullptr, 0},
      {u"EditBox.Colors.ButtonTextHover", u"Common.Colors.Text", nullptr, 0},
      {u"EditBox.Colors.ButtonTextPressed", u"Common.Colors.Text", nullptr, 0},
      {u"EditBox.Colors.TextDisabled", u"Common.Colors.TextDisabled", nullptr, 0},
      {u"EditBox.Colors.ButtonTextDisabled", u"Common.Colors.TextDisabled", nullptr, 0},
      {u"TreeList.Colors.Row1", u"EditBox.Colors.Content", nullptr, 0},
      {u"Docking.Colors.Border1", u"Category.Colors.Border1", nullptr, 0},
      {u"Docking.Colors.Border2", u"Category.Colors.Border2", nullptr, 0},
      {u"Docking.Colors.Background1", u"Category.Colors.Background1", nullptr, 0},
      {u"Docking.Colors.Background2", u"Category.Colors.Background2", nullptr, 0},
      {u"Docking.Colors.Header1", u"Category.Colors.Header1", nullptr, 0},
      {u"Docking.Colors.Header2", u"Category.Colors.Header2", nullptr, 0},
      {u"Docking.Colors.SideBar", u"Category.Colors.Background1", nullptr, 0},
      {u"Form.Colors.Background", u"Common.Colors.Background1", nullptr, 0},
      {u"Form.Colors.CaptionText", u"Common.Colors.Text", nullptr, 0},
      {u"Form.Colors.Text", u"Common.Colors.Text", nullptr, 0},
      {u"Form.Colors.CaptionTextInactive", u"Common.Colors.TextDisabled", nullptr, 0},
      // Textures.
      {u"Popup.Textures.ScrollBar", u"ScrollBox.Textures.Vert.Background", nullptr, 0},
      {u"Popup.Textures.ScrollBarButtons", u"ScrollBox.Textures.Vert.Buttons", nullptr, 0},
      {u"Popup.Textures.ScrollBarThumb", u"ScrollBox.Textures.Vert.Thumb", nullptr, 0},
      {u"ScrollBox.Textures.Vert.Background", u"ScrollBox.Textures.SizeGrip", nullptr, 0},
      {u"ScrollBox.Textures.Horz.Background", u"", u"ScrollBox.Textures.SizeGrip", 0},
      {u"Docking.Textures.SideBar", u"Tabs.Textures.Header", nullptr, 0},
  };
  for (Boolean Dark : {false, true}) {
    SCOPED_TRACE(Dark ? "dark" : "light");
    SetDark(Dark);
    for (const auto& L : Links) {
      TOXCResource* Resource = Entry(L.ID);
      ASSERT_NE(Resource, nullptr) << U8(L.ID);
      // The pointer is tested, not the text, so an empty dark entry does replace the light link.
      // Calendar.Colors.Frame is expected to link to the hyperlink colour in light and to nothing
      // in dark.
      const UnicodeString Expected = Dark && L.Dark ? L.Dark : L.Light;
      EXPECT_EQ(Resource->ID(), Expected) << U8(L.ID);
      if (!Expected.empty()) {
        EXPECT_EQ(Resource->Link(), Entry(Expected)) << U8(L.ID);
      } else if (auto* Color = dynamic_cast<TOXCResourceColor*>(Resource)) {
        // Only colours without a link get here, and among the rows those occur in dark alone. The
        // one row with an empty light link is a texture, so the cast gives null and no value is
        // compared.
        EXPECT_EQ(Color->GetValue(), L.DarkValue) << U8(L.ID);
      }
    }
    // The area colours the tables give values of their own: opaque or translucent values, never
    // the marker.
    Integer Own = 0;
    for (Integer I = 0; I < Root()->Items()->Count(); ++I) {
      TOXCResourceCollectionItem* Item = Root()->Items()->Items(I);
      auto* Color = dynamic_cast<TOXCResourceColor*>(Item->Resource());
      // Leaves out other kinds, the palette under Common, and linked colours. IsValueStored then
      // drops the entries that have neither a link nor a value, such as the TreeList text colours
      // checked under EdgeCases.
      if (!Color || Item->ID().starts_with(u"Common.") || !Color->ID().empty()) continue;
      if (Color->IsValueStored()) ++Own;
    }
    // 33 area colours, and in dark the ten own entries outside Common and the eight own values
    // the dark table gives instead of links.
    EXPECT_EQ(Own, Dark ? 33 + 10 + 8 : 33);
  }
}

// Checks number, size, layout and margins of the frames at each density, and then whether the dark
// images really differ from the light ones. Sizes and margins are listed for 96 DPI and scaled up
// for the others.
TEST_F(BuiltInThemeTest, TextureGeometry) {
  // Frames, frame size at 96 DPI, layout, margins (L, T, R, B), DPI sizes; dark geometry where it
  // has its own. Frames 0: an empty image.
  struct TGeometry {
    Integer Frames, Width, Height;
    TOXCSkinImageLayout Layout;
    TRect Margins;
    // Also decides which densities are expected: 1 stands for 96 alone, 3 for 96, 144 and 192, and
    // 4 adds 120 between the first two.
    Integer Sizes;
  };
  constexpr auto V = TOXCSkinImageLayout::Vertical;
  constexpr auto H = TOXCSkinImageLayout::Horizontal;
  const struct {
    const char16_t* ID;
    TGeometry Light;
    // Left empty where the light geometry holds for both themes. The pixels may still differ,
    // which is checked separately.
    std::optional<TGeometry> Dark;
  } Textures[] = {
      {u"Buttons.Textures.Button", {15, 20, 21, V, {4, 4, 4, 4}, 1}, {}},
      {u"Buttons.Textures.CheckBox", {15, 13, 13, V, {}, 4}, {}},
      {u"Buttons.Textures.RadioBox", {10, 13, 13, V, {}, 4}, {}},
      {u"Buttons.Textures.ToolButton", {5, 16, 21, V, {2, 2, 2, 2}, 1}, {}},
      {u"Labels.Textures.Icons", {5, 16, 16, V, {}, 4}, {}},
      {u"ProgressBar.Texture", {3, 8, 8, V, {3, 3, 3, 3}, 1}, {}},
      {u"Slider.Textures.Background", {2, 4, 4, V, {1, 1, 1, 1}, 1}, {}},
      {u"Slider.Textures.Thumb", {4, 13, 13, V, {3, 2, 3, 3}, 1}, TGeometry{4, 12, 12, V, {3, 3, 3, 3}, 1}},
      {u"Tabs.Textures.Header", {4, 8, 18, V, {2, 2, 2, 2}, 1}, {}},
      {u"Popup.Textures.Gutter", {1, 24, 2, H, {}, 1}, {}},
      {u"Popup.Textures.Separator", {1, 8, 9, V, {}, 1}, {}},
      {u"ScrollBox.Textures.Horz.Background", {1, 8, 8, V, {}, 1}, {}},
      {u"ScrollBox.Textures.Horz.Buttons", {0, 0, 0, V, {}, 1}, {}},
      {u"ScrollBox.Textures.Horz.Thumb", {4, 16, 1, V, {}, 1}, {}},
      {u"ScrollBox.Textures.SizeGrip", {1, 8, 8, V, {}, 1}, {}},
      {u"ScrollBox.Textures.Vert.Buttons", {0, 0, 0, V, {}, 1}, {}},
      {u"ScrollBox.Textures.Vert.Thumb", {4, 1, 16, H, {}, 1}, {}},
      {u"EditBox.Textures.Button", {10, 17, 17, V, {1, 1, 1, 1}, 4}, {}},
      {u"EditBox.Textures.Cancel", {2, 16, 16, V, {}, 4}, {}},
      {u"EditBox.Textures.SpinButton", {10, 20, 17, V, {1, 1, 1, 1}, 4}, {}},
      {u"TreeList.Textures.ColumnHeader",
       {1, 4, 4, V, {0, 0, 1, 1}, 1},
       TGeometry{1, 2, 2, V, {0, 0, 1, 1}, 1}},
      {u"TreeList.Textures.ColumnHeaderSortingArrow", {4, 11, 15, V, {1, 1, 1, 1}, 1}, {}},
      {u"TreeList.Textures.GroupHeaderExpandButton", {2, 10, 10, V, {}, 4}, TGeometry{2, 9, 10, V, {}, 3}},
      {u"TreeList.Textures.RowExpandButton", {2, 10, 10, V, {}, 3}, {}},
      {u"Docking.Textures.HeaderButton", {6, 16, 16, V, {4, 4, 4, 4}, 1}, {}},
      {u"Docking.Textures.HeaderButtonGlyphs", {3, 9, 9, V, {}, 3}, {}},
      {u"Form.Textures.Glyphs", {4, 10, 10, V, {}, 3}, {}},
  };
  // What the light theme shows, to tell the dark images from them.
  std::map<std::u16string, TBytes> LightImages;
  // Light has to come first, because its pass fills LightImages and the dark pass compares against
  // it.
  for (Boolean Dark : {false, true}) {
    SCOPED_TRACE(Dark ? "dark" : "light");
    SetDark(Dark);
    for (const auto& T : Textures) {
      auto* Texture = EntryOf<TOXCResourceTexture>(T.ID);
      ASSERT_NE(Texture, nullptr);
      // In the dark table this entry is a link to ScrollBox.Textures.SizeGrip, as the Links test
      // expects. ImageSet answers the texture's own set and not its master's, so null is right
      // here and there is no geometry to check.
      if (Dark && std::u16string_view(T.ID) == u"ScrollBox.Textures.Horz.Background") {
        EXPECT_EQ(Texture->ImageSet(), nullptr);
        continue;
      }
      const TGeometry& G = Dark && T.Dark ? *T.Dark : T.Light;
      TOXCSkinImageSet* Set = Texture->ImageSet();
      ASSERT_NE(Set, nullptr) << U8(T.ID);
      // Must stop the test on a mismatch, since the loop below uses the set's count to index the
      // lists of three and four densities.
      ASSERT_EQ(Set->Count(), G.Sizes) << U8(T.ID);
      const Integer Dpis4[] = {96, 120, 144, 192};
      const Integer Dpis3[] = {96, 144, 192};
      for (Integer I = 0; I < Set->Count(); ++I) {
        TOXCSkinImageSetItem* Item = Set->Items(I);
        const Integer Dpi = G.Sizes == 4 ? Dpis4[I] : G.Sizes == 3 ? Dpis3[I] : 96;
        SCOPED_TRACE(Dpi);
        EXPECT_EQ(Item->Dpi(), Dpi) << U8(T.ID);
        // An entry with no frames still has an image set with its one density; that image is
        // empty, so the remaining checks don't apply to it.
        if (G.Frames == 0) {
          EXPECT_TRUE(Item->IsEmpty()) << U8(T.ID);
          continue;
        }
        EXPECT_EQ(Item->FrameCount(), G.Frames) << U8(T.ID);
        EXPECT_EQ(Item->Layout(), G.Layout) << U8(T.ID);
        // An icon listed with a width of 16 must be 16, 20, 24 and 32 pixels wide at 96, 120, 144
        // and 192 DPI.
        EXPECT_EQ(Item->FrameWidth(), oxMulDiv(G.Width, Dpi, 96)) << U8(T.ID);
        EXPECT_EQ(Item->FrameHeight(), oxMulDiv(G.Height, Dpi, 96)) << U8(T.ID);
        const TRect& M = G.Margins;
        // The margins grow with the density like the frames do, so a margin of 1 becomes 2 at 192
        // DPI.
        EXPECT_EQ(Item->Margins(), TRect(oxMulDiv(M.Left, Dpi, 96), oxMulDiv(M.Top, Dpi, 96),
                                         oxMulDiv(M.Right, Dpi, 96), oxMulDiv(M.Bottom, Dpi, 96)))
            << U8(T.ID);
      }
      EXPECT_EQ(Texture->Scalable(), std::u16string_view(T.ID) == u"Popup.Textures.Separator"
                                         ? TOXCBoolean::False
                                         : TOXCBoolean::Default)
          << U8(T.ID);
      const TBytes Bytes = StreamBytesOf(Set);
      if (!Dark) {
        LightImages[T.ID] = Bytes;
      } else if (G.Frames > 0) {
        // The icons and the form glyphs are the light ones; every other image has pixels of its own.
        const bool Same = std::u16string_view(T.ID) == u"Labels.Textures.Icons" ||
                          std::u16string_view(T.ID) == u"Form.Textures.Glyphs";
        // Works in both directions: the two shared images must be identical to the light ones, and
        // an image expected to be its own fails if it is a copy. Entries without frames are kept
        // out by the condition above, as they have no pixels that could differ.
        EXPECT_EQ(Bytes == LightImages[T.ID], Same) << U8(T.ID);
      }
    }
  }
}

TEST_F(BuiltInThemeTest, EdgeCases) {
  // The four TreeList text colours answer the marker in both themes; the menu's general texture
  // is in neither.
  const char16_t* Markers[] = {u"TreeList.Colors.RowFocusedText", u"TreeList.Colors.RowHoveredText",
                               u"TreeList.Colors.RowSelectedText",
                               u"TreeList.Colors.RowSelectedTextInactive"};
  // The collection lives through both passes of the loop, so its resource has to follow the switch
  // of theme by itself and isn't set up again.
  auto Collection = MakeOwned<TOXCResourceCollection>(nullptr);
  // A resource of a collection of ours that asks for the hatch colours falls back to its own
  // default in the light theme.
  auto* Hatch = AddResource<TOXCResourceColor>(*Collection, u"Own.Hatch");
  // The default ID exists in the dark table alone. The resource shows the given fallback
  // 0xFFBFBFBF in light and must pick up 0xFF252525 once the entry appears.
  Hatch->InitializeDefaults(u"Common.Colors.Hatch1", 0xFFBFBFBF);
  for (Boolean Dark : {false, true}) {
    SCOPED_TRACE(Dark ? "dark" : "light");
    SetDark(Dark);
    for (const char16_t* ID : Markers) {
      auto* Color = EntryOf<TOXCResourceColor>(ID);
      EXPECT_EQ(Color->GetValue(), oxAlphaColorDefault) << U8(ID);
      // IsDefault is checked beside the value, so the entry must count as having no value and not
      // merely return the marker.
      EXPECT_TRUE(Color->IsDefault()) << U8(ID);
    }
    EXPECT_EQ(Root()->Items()->FindItem(u"Popup.Textures.General"), nullptr);
    EXPECT_EQ(Hatch->GetValue(), Dark ? 0xFF252525u : 0xFFBFBFBFu);
    // The ID is empty exactly when the theme is dark: light links this colour to the hyperlink
    // colour, while dark gives it a value directly.
    EXPECT_EQ(EntryOf<TOXCResourceColor>(u"Calendar.Colors.Frame")->ID().empty(), Dark);
    // Labels.Colors.Text follows Common.Colors.Text through its link alone.
    auto* Labels = EntryOf<TOXCResourceColor>(u"Labels.Colors.Text");
    EXPECT_EQ(Labels->ID(), u"Common.Colors.Text");
    EXPECT_EQ(Labels->GetValue(), Dark ? 0xFFFFFFFFu : 0xFF000000u);
  }
}

// The follower depends on Labels.Colors.Text, which in turn links to Common.Colors.Text, so a
// switch changes things at two levels beneath it. Its listener must still hear of the switch once,
// in both directions.
TEST_F(BuiltInThemeTest, AStyleColourFollowingTheTextReportsOnceOnADarkSwitch) {
  auto Collection = MakeOwned<TOXCResourceCollection>(nullptr);
  auto* Follower = AddResource<TOXCResourceColor>(*Collection, u"Own.Text");
  Follower->InitializeDefaults(u"Labels.Colors.Text", true);
  TReportCounter Counter;
  // The counter is attached after the defaults are set, so the reports counted below stem from the
  // switch and not from the setup.
  Follower->AddListener(&Counter);
  EXPECT_EQ(Follower->GetValue(), 0xFF000000u);
  SetDark(true);
  EXPECT_EQ(Follower->GetValue(), 0xFFFFFFFFu);
  EXPECT_EQ(Counter.Of(Follower), 1);
  // Clearing between the switches keeps the second expectation at one report instead of a running
  // total of two.
  Counter.Clear();
  SetDark(false);
  EXPECT_EQ(Follower->GetValue(), 0xFF000000u);
  EXPECT_EQ(Counter.Of(Follower), 1);
  // The counter is declared after the collection and is therefore destroyed first. Without this
  // call the follower would hold a pointer to a dead listener while the collection is being freed.
  Follower->RemoveListener(&Counter);
}

}  // namespace
