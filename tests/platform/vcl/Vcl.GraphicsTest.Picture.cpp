// The picture and its registry of graphic classes: look-up by extension, registration order,
// loading files and streams through the registered classes, and copies of graphics.
#include "TestSupport.h"
#include "Vcl.GraphicsTest.h"
#include "platform/rtl/System.Scope.h"
#include "platform/rtl/System.Streams.h"

namespace {

// A graphic of its own kind: "TEST" and one byte giving its width (height 1). Any other byte
// after the signature is damage.
class TTestGraphic : public TGraphic {
  OXC_CLASS(TTestGraphic, TGraphic)
 public:
  // Another test graphic gives its width. A source of any other class, or null, goes on to the
  // inherited Assign.
  void Assign(TPersistent* Source) override {
    if (auto* Other = dynamic_cast<TTestGraphic*>(Source)) {
      FWidth = Other->FWidth;
      return;
    }
    inherited::Assign(Source);
  }
  Integer Width() const override { return FWidth; }
  // The height follows the width, so a graphic of width 0 is 0 by 0 and agrees with Empty().
  Integer Height() const override { return FWidth > 0 ? 1 : 0; }
  void SetSize(Integer AWidth, Integer) override { FWidth = AWidth; }
  Boolean Empty() const override { return FWidth == 0; }
  // Reads the signature and the width byte together but checks just the count and the width; the
  // signature is left to CanLoadFromStream. The width is set after the check, so a short stream or
  // a width of 0 raises with the old value still in place.
  void LoadFromStream(TStream* Stream) override {
    char Bytes[5] = {};
    if (Stream->Read(Bytes, 5) != 5 || Bytes[4] == 0) throw EInvalidGraphic(u"damaged test graphic");
    FWidth = Bytes[4];
    Changed(this);
  }
  // Writes the layout LoadFromStream reads. The width goes out as one char, so widths from 1 to
  // 127 come back unchanged.
  void SaveToStream(TStream* Stream) override {
    const char Bytes[5] = {'T', 'E', 'S', 'T', char(FWidth)};
    Stream->WriteBuffer(Bytes, 5);
  }
  // Peeks at the signature and puts the position back, so that the next class asked, or the load
  // itself, starts at the same byte. A stream with a good signature and a bad width passes here
  // and fails in LoadFromStream.
  static Boolean CanLoadFromStream(TStream* Stream) {
    const Int64 Start = Stream->Position();
    char Bytes[4] = {};
    const bool Ok = Stream->Read(Bytes, 4) == 4 && std::memcmp(Bytes, "TEST", 4) == 0;
    Stream->SetPosition(Start);
    return Ok;
  }

 protected:
  void Draw(TCanvas*, const TRect&) override {}

 private:
  Integer FWidth = 0;
};

// Turns a look-up that finds no class into the text "(none)", so tables can compare hits and
// misses alike.
UnicodeString ClassNameFor(const UnicodeString& Extension) {
  TGraphicClass Class = TPicture::GraphicClassOfExtension(Extension);
  return Class ? UnicodeString(Class.Class->Name) : u"(none)";
}

// Registers the test class for the scope.
class TTestFormats {
 public:
  explicit TTestFormats(std::initializer_list<const char16_t*> Extensions) {
    for (const char16_t* Extension : Extensions)
      TPicture::RegisterFileFormat(Extension, u"Test graphics", GraphicClassOf<TTestGraphic>());
  }
  // The registry belongs to TPicture and outlives a test. Taking out the class drops every
  // extension it was registered under, so a borrowed "bmp" does not leak into the next test.
  ~TTestFormats() { TPicture::UnregisterGraphicClass(GraphicClassOf<TTestGraphic>()); }
};

using PictureTest = VclGraphicsTest;

// The leading dot and the case of the extension do not matter, but the whole extension must match:
// "bmpx" finds nothing, and neither do "" and ".".
TEST_F(PictureTest, TheRegistryFindsClassesByExtension) {
  struct {
    const char16_t* Extension;
    const char16_t* Class;
  } const Cases[] = {
      {u"bmp", u"TBitmap"}, {u".bmp", u"TBitmap"}, {u"BMP", u"TBitmap"}, {u".Bmp", u"TBitmap"},
      {u"ico", u"TIcon"},   {u".ICO", u"TIcon"},   {u"png", u"(none)"},  {u"", u"(none)"},
      {u".", u"(none)"},    {u"bmpx", u"(none)"},
  };
  for (const auto& Case : Cases)
    EXPECT_EQ(ClassNameFor(Case.Extension), Case.Class) << U8(Case.Extension);
  EXPECT_EQ(TPicture::FileFormatDescription(u"bmp"), u"Bitmaps");
  EXPECT_EQ(TPicture::FileFormatDescription(u"ico"), u"Icons");
  EXPECT_EQ(TPicture::FileFormatDescription(u"png"), u"");
}

TEST_F(PictureTest, ALaterRegistrationIsFoundFirstUntilItsClassIsTakenOut) {
  {
    // "bmp" now has two registrations, the built-in one and this later one, which must win. ".TST"
    // is looked up below as "tst", so the registering side is as lenient as the look-up.
    TTestFormats Formats({u".TST", u"bmp"});
    EXPECT_EQ(ClassNameFor(u"tst"), u"TTestGraphic");
    EXPECT_EQ(ClassNameFor(u"bmp"), u"TTestGraphic");
    EXPECT_EQ(TPicture::FileFormatDescription(u".tst"), u"Test graphics");
  }
  EXPECT_EQ(ClassNameFor(u"tst"), u"(none)");
  EXPECT_EQ(ClassNameFor(u"bmp"), u"TBitmap");
}

TEST_F(PictureTest, LoadFromFileTakesTheClassOfTheExtension) {
  TTestFormats Formats({u"tst"});
  TTempFolder Folder;
  // The length is passed because a string built from the literal alone would end at the zero byte
  // of bad.tst, leaving four bytes instead of five.
  Folder.Write("good.tst", std::string("TEST\x03", 5));
  Folder.Write("bad.tst", std::string("TEST\x00", 5));
  Folder.Write("good.xyz", std::string("TEST\x03", 5));
  Folder.Write("noext", std::string("TEST\x03", 5));

  TOwned<TPicture> Picture = MakeOwned<TPicture>();
  Picture->LoadFromFile(Folder.Name("good.tst"));
  ASSERT_NE(Picture->Graphic(), nullptr);
  EXPECT_EQ(Picture->Graphic()->ClassName(), u"TTestGraphic");
  EXPECT_EQ(Picture->Width(), 3);

  // Failures keep the graphic there is.
  TGraphic* Before = Picture->Graphic();
  // The first file fails inside the graphic's own load, the other two before a class is found. A
  // name without an extension is reported as a bare dot.
  struct {
    const char* File;
    const char16_t* Message;
  } const Failures[] = {
      {"bad.tst", u"damaged test graphic"},
      {"good.xyz", u"Unknown picture file extension (.xyz)"},
      {"noext", u"Unknown picture file extension (.)"},
  };
  for (const auto& Failure : Failures) {
    ExpectRaises<EInvalidGraphic>([&] { Picture->LoadFromFile(Folder.Name(Failure.File)); }, Failure.Message,
                                  Failure.File);
    // Comparing pointers shows that the very same object is still held, not an equal one made
    // again.
    EXPECT_EQ(Picture->Graphic(), Before);
  }
}

TEST_F(PictureTest, LoadFromStreamTakesTheFirstClassThatReadsTheStream) {
  TTestFormats Formats({u"tst"});
  TOwned<TPicture> Picture = MakeOwned<TPicture>();
  TOwned<TMemoryStream> Stream = StreamOf(std::string("xxTEST\x05", 7));
  // Loading starts at the current position, not at the start: the two "x" bytes are skipped, and
  // the width read is 5.
  Stream->SetPosition(2);
  Picture->LoadFromStream(Stream.get());
  ASSERT_NE(Picture->Graphic(), nullptr);
  EXPECT_EQ(Picture->Graphic()->ClassName(), u"TTestGraphic");
  EXPECT_EQ(Picture->Width(), 5);

  TOwned<TMemoryStream> Unknown = StreamOf(std::string("PNG?"));
  ExpectRaises<EInvalidGraphic>([&] { Picture->LoadFromStream(Unknown.get()); }, u"Unknown picture format");
  EXPECT_EQ(Unknown->Position(), 0) << "the checks leave the position where it was";
  EXPECT_EQ(Picture->Width(), 5);
}

TEST_F(PictureTest, SetGraphicTakesACopyAndBitmapReplacesOtherKinds) {
  TOwned<TPicture> Picture = MakeOwned<TPicture>();
  int Changes = 0;
  Picture->SetOnChange([&](TObject* Sender) {
    EXPECT_EQ(Sender, Picture.get());
    ++Changes;
  });

  TOwned<TBitmap> Source = MakeBitmap(2, 1, pf24bit, {1, 2});
  Picture->SetGraphic(Source.get());
  EXPECT_EQ(Changes, 1);
  auto* Copy = dynamic_cast<TBitmap*>(Picture->Graphic());
  ASSERT_NE(Copy, nullptr);
  // The picture holds an object of its own, so the caller still owns Source.
  EXPECT_NE(Copy, Source.get());
  EXPECT_EQ(BitmapPixels(*Copy), (std::vector<DWORD>{1, 2}));
  EXPECT_EQ(Picture->Bitmap(), Copy) << "a bitmap stays";

  // A change inside the graphic reaches the picture's listener.
  Copy->SetSize(3, 1);
  EXPECT_EQ(Changes, 2);

  TOwned<TTestGraphic> Other = MakeOwned<TTestGraphic>();
  Other->SetSize(4, 1);
  Picture->SetGraphic(Other.get());
  EXPECT_EQ(Picture->Graphic()->ClassName(), u"TTestGraphic");
  EXPECT_EQ(Picture->Width(), 4);
  // Bitmap() is more than a getter: when the graphic is of another kind, it drops that graphic and
  // puts an empty bitmap in its place. The width of 4 is gone after this call.
  TBitmap* Fresh = Picture->Bitmap();
  EXPECT_TRUE(Fresh->Empty()) << "another kind gives way to an empty bitmap";
  EXPECT_EQ(Picture->Graphic(), Fresh);

  // Icon() replaces the bitmap in the same way, and asking again returns the same icon.
  TIcon* Icon = Picture->Icon();
  EXPECT_TRUE(Icon->Empty());
  EXPECT_EQ(Picture->Graphic(), Icon);
  EXPECT_EQ(Picture->Icon(), Icon);
  // Called for its effect: the icon gives way to a bitmap, which is the class the copy below must
  // have.
  Picture->Bitmap();

  TOwned<TPicture> Second = MakeOwned<TPicture>();
  Second->Assign(Picture.get());
  EXPECT_NE(Second->Graphic(), Picture->Graphic());
  EXPECT_EQ(Second->Graphic()->ClassName(), u"TBitmap");
  // Assigning null empties the picture, and a picture without a graphic has width 0.
  Second->Assign(nullptr);
  EXPECT_EQ(Second->Graphic(), nullptr);
  EXPECT_EQ(Second->Width(), 0);
}

}  // namespace
