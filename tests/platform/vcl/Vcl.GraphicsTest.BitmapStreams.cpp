// The bitmap's streams and clipboard form over our BMP codec: what a load keeps of the file,
// damaged files refused with the codec's words and the bitmap as it was, round trips, and the
// picture finding the bitmap by extension and by signature.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "TestSupport.h"
#include "Vcl.GraphicsTest.h"
#include "platform/vcl/Vcl.Clipbrd.h"
#include "platform/win/BmpCodec.h"

namespace {

using BitmapStreamTest = VclGraphicsTest;

std::vector<std::filesystem::path> BmpFixtures() {
  std::vector<std::filesystem::path> Files;
  for (const auto& Entry :
       std::filesystem::directory_iterator(std::filesystem::path(OX_FIXTURES_DIR) / "bmp"))
    if (Entry.path().extension() == ".bmp") Files.push_back(Entry.path());
  // A directory is listed in no promised order; sorting makes each run visit the fixtures in the
  // same sequence.
  std::sort(Files.begin(), Files.end());
  return Files;
}

std::string FileBytes(const std::filesystem::path& File) {
  // Binary mode keeps Windows from translating line ends inside the pixel data. A file that cannot
  // be opened yields an empty string, not an error.
  std::ifstream In(File, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(In), {});
}

TPixelFormat FormatOfDepth(Word BitCount) {
  switch (BitCount) {
    case 1:
      return pf1bit;
    case 4:
      return pf4bit;
    case 8:
      return pf8bit;
    case 16:
      return pf16bit;
    case 24:
      return pf24bit;
    // 32 bits come here, and so does a depth not listed above.
    default:
      return pf32bit;
  }
}

std::vector<DWORD> WordsOf(const std::vector<Byte>& Pixels) {
  // Four bytes make a word in memory order, and a remainder is dropped: 10 bytes give 2 words. The
  // copy is skipped when there are no words, because data() of an empty vector may be null, which
  // memcpy does not allow.
  std::vector<DWORD> Words(Pixels.size() / 4);
  if (!Words.empty()) std::memcpy(Words.data(), Pixels.data(), Words.size() * 4);
  return Words;
}

// Every fixture of the codec, good and damaged: a good one arrives as the codec read it, with the
// format of its depth and its header's counts; a damaged one raises EInvalidGraphic with the
// codec's message and leaves the bitmap, settings and header included, as it was.
TEST_F(BitmapStreamTest, LoadFromStreamTakesWhatTheCodecReadsOrRefusesWithItsMessage) {
  const std::vector<std::filesystem::path> Files = BmpFixtures();
  ASSERT_FALSE(Files.empty()) << "no fixtures under " << OX_FIXTURES_DIR;
  // Both flags must be set by the end, so that a folder holding only good or only damaged files
  // cannot pass with half of the test never run.
  bool SawGood = false;
  bool SawDamaged = false;
  for (const auto& File : Files) {
    SCOPED_TRACE(File.filename().string());
    const std::string Bytes = FileBytes(File);
    TBmpImage Expected;
    UnicodeString Error;
    // The codec is asked first and its answer is the measure for the bitmap. An empty Error
    // afterwards means that it read the file.
    try {
      Expected = ReadBmp(*StreamOf(Bytes));
    } catch (const EBmpError& E) {
      Error = E.Message();
    }

    // The starting bitmap differs from a new one in size, format and alpha format, so a refused
    // load that reset any of them would show.
    TOwned<TBitmap> Bitmap = MakeBitmap(2, 1, pf24bit, {1, 2}, afDefined);
    // A copy, not a reference: the load may change the header that InfoHeader() refers to.
    const BITMAPINFOHEADER Before = Bitmap->InfoHeader();
    // A stream of its own, at position 0; the codec has already read from the other one.
    TOwned<TMemoryStream> Stream = StreamOf(Bytes);
    if (!Error.empty()) {
      SawDamaged = true;
      ExpectRaises<EInvalidGraphic>([&] { Bitmap->LoadFromStream(Stream.get()); }, Error);
      EXPECT_EQ(Bitmap->Width(), 2);
      EXPECT_EQ(Bitmap->Height(), 1);
      EXPECT_EQ(Bitmap->PixelFormat(), pf24bit);
      EXPECT_EQ(BitmapPixels(*Bitmap), (std::vector<DWORD>{1, 2}));
      // The structure has no padding, so comparing the bytes compares exactly its fields.
      EXPECT_EQ(std::memcmp(&Bitmap->InfoHeader(), &Before, sizeof Before), 0);
      continue;
    }
    SawGood = true;
    Bitmap->LoadFromStream(Stream.get());
    EXPECT_EQ(Bitmap->Width(), Expected.Width);
    EXPECT_EQ(Bitmap->Height(), Expected.Height);
    EXPECT_EQ(Bitmap->PixelFormat(), FormatOfDepth(Expected.BitCount));
    EXPECT_EQ(Bitmap->AlphaFormat(), afDefined) << "what the pixels mean stays the caller's word";
    // The pixels equal the codec's although the alpha format is afDefined: loading sets no new
    // alpha format and converts no pixel to suit the old one.
    EXPECT_EQ(BitmapPixels(*Bitmap), WordsOf(Expected.Pixels));
    const BITMAPINFOHEADER& Header = Bitmap->InfoHeader();
    EXPECT_EQ(Header.biWidth, Expected.Width);
    EXPECT_EQ(Header.biHeight, Expected.Height);
    EXPECT_EQ(Header.biBitCount, Expected.BitCount);
    EXPECT_EQ(Header.biClrUsed, Expected.ColorsUsed);
  }
  EXPECT_TRUE(SawGood);
  EXPECT_TRUE(SawDamaged);
}

// Written at 32 bits for pf32bit and at 24 for everything else, read back with that format.
TEST_F(BitmapStreamTest, SaveToStreamRoundTrips) {
  // The alphas 200, 255, 0 and 9 differ on purpose. The last pixel is black with alpha 9, so it
  // becomes plain 0 once the alpha is dropped.
  const std::vector<DWORD> Pixels = {Argb(200, 1, 2, 3), Argb(255, 4, 5, 6), Argb(0, 7, 8, 9),
                                     Argb(9, 0, 0, 0)};
  std::vector<DWORD> WithoutAlpha;
  for (DWORD P : Pixels)
    WithoutAlpha.push_back(P & 0xFFFFFF);
  struct {
    const char* Name;
    TPixelFormat Format;
    // The format after loading comes from the depth in the file, so it can differ from Format:
    // pf8bit is written at 24 bits and returns as pf24bit.
    TPixelFormat Loaded;
    std::vector<DWORD> Back;
  } const Cases[] = {
      {"32 bits keep their alpha", pf32bit, pf32bit, Pixels},
      {"24 bits drop it", pf24bit, pf24bit, WithoutAlpha},
      {"the device format goes as 24 bits", pfDevice, pf24bit, WithoutAlpha},
      {"so do palette formats", pf8bit, pf24bit, WithoutAlpha},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TOwned<TBitmap> Source = MakeBitmap(2, 2, Case.Format, Pixels);
    TOwned<TMemoryStream> Stream = MakeOwned<TMemoryStream>();
    Source->SaveToStream(Stream.get());
    // Saving leaves the position at the end and loading reads from the current position, hence the
    // step back to the start.
    Stream->SetPosition(0);
    TOwned<TBitmap> Loaded = MakeOwned<TBitmap>();
    Loaded->LoadFromStream(Stream.get());
    EXPECT_EQ(Loaded->PixelFormat(), Case.Loaded);
    EXPECT_EQ(BitmapPixels(*Loaded), Case.Back);
    // The load may consume neither less nor more than the bitmap, so that a reader can go on with
    // whatever follows it in a stream.
    EXPECT_EQ(Stream->Position(), Stream->Size()) << "the stream is left after the bitmap";
  }

  // An empty bitmap goes as an empty file and comes back empty.
  TOwned<TMemoryStream> Stream = MakeOwned<TMemoryStream>();
  MakeOwned<TBitmap>()->SaveToStream(Stream.get());
  Stream->SetPosition(0);
  // Starts with pixels, so that being empty afterwards can only be the load's doing.
  TOwned<TBitmap> Loaded = MakeBitmap(2, 1, pf24bit, {1, 2});
  Loaded->LoadFromStream(Stream.get());
  EXPECT_TRUE(Loaded->Empty());
  EXPECT_FALSE(Loaded->HandleAllocated());
}

TEST_F(BitmapStreamTest, ABitmapBeyondTheCodecsLimitsIsNotWritten) {
  TOwned<TBitmap> Bitmap = MakeOwned<TBitmap>();
  // GDI itself accepts this width, so the bitmap exists and only writing it is refused.
  Bitmap->SetSize(16385, 1);
  TOwned<TMemoryStream> Stream = MakeOwned<TMemoryStream>();
  ExpectRaises<EInvalidGraphicOperation>([&] { Bitmap->SaveToStream(Stream.get()); },
                                         u"The bitmap's size is beyond the limits");
  // The size is checked before the first byte goes out, so a refusal leaves no partial header in
  // the stream.
  EXPECT_EQ(Stream->Size(), 0);
}

// When the pixels cannot be had, a load or a new size raises EOutOfResources, leaves the bitmap
// as it was and leaves no object behind (the fixture counts them).
TEST_F(BitmapStreamTest, AFailedAllocationKeepsTheBitmap) {
  TOwned<TMemoryStream> File = MakeOwned<TMemoryStream>();
  // Written before failures are switched on, since making this source bitmap needs an allocation
  // too.
  MakeBitmap(3, 3, pf32bit, std::vector<DWORD>(9, 5))->SaveToStream(File.get());
  struct {
    const char* Name;
    std::function<void(TBitmap&)> Action;
  } const Cases[] = {
      {"a load",
       [&](TBitmap& B) {
         // Rewound inside the action: the stream was left at its end by the save, and a load from
         // there would fail for want of data, not of memory.
         File->SetPosition(0);
         B.LoadFromStream(File.get());
       }},
      {"a new size", [](TBitmap& B) { B.SetSize(4, 4); }},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TOwned<TBitmap> Bitmap = MakeBitmap(2, 1, pf24bit, {1, 2});
    // Switched on only after the starting bitmap has its pixels, and off again before the checks,
    // so that the failure strikes inside the action alone.
    SetGdiAllocationFailures(1);
    ExpectRaises<EOutOfResources>([&] { Case.Action(*Bitmap); }, u"Out of system resources");
    SetGdiAllocationFailures(0);
    EXPECT_EQ(Bitmap->Width(), 2);
    EXPECT_EQ(Bitmap->PixelFormat(), pf24bit);
    EXPECT_EQ(BitmapPixels(*Bitmap), (std::vector<DWORD>{1, 2}));
  }
}

// The clipboard form is a bitmap handle of the pixels as they are, under CF_BITMAP, which is the
// caller's until the clipboard takes it; CF_BITMAP reads a handle and CF_DIB the packed DIB (the
// file without its 14-byte header) that the clipboard makes of it.
TEST_F(BitmapStreamTest, TheClipboardFormatIsABitmapHandle) {
  TOwned<TBitmap> Source = MakeBitmap(2, 1, pf32bit, {Argb(200, 1, 2, 3), Argb(255, 4, 5, 6)});
  Cardinal Format = 0;
  HANDLE Data = nullptr;
  // Starts as a value that is not null, so the check below proves that the call wrote null there.
  HPALETTE Palette = reinterpret_cast<HPALETTE>(1);
  Source->SaveToClipboardFormat(Format, Data, Palette);
  EXPECT_EQ(Format, CF_BITMAP);
  EXPECT_EQ(Palette, nullptr);
  ASSERT_NE(Data, nullptr);
  BITMAP Info;
  // GetObject returns the number of bytes it stored; a full BITMAP shows that Data is a live
  // bitmap handle.
  ASSERT_EQ(GetObject(Data, sizeof Info, &Info), Integer(sizeof Info));
  EXPECT_EQ(Info.bmWidth, 2);
  EXPECT_EQ(Info.bmHeight, 1);
  EXPECT_NE(Data, Source->Handle()) << "a handle of its own";

  TOwned<TBitmap> Loaded = MakeOwned<TBitmap>();
  Loaded->LoadFromClipboardFormat(CF_BITMAP, Data, nullptr);
  EXPECT_EQ(BitmapPixels(*Loaded), BitmapPixels(*Source));
  EXPECT_EQ(Loaded->PixelFormat(), pf32bit);
  // Without a buffer GetObject returns the size it would need, and 0 for a dead handle, so this
  // doubles as a test that the load did not delete Data.
  EXPECT_EQ(GetObject(Data, 0, nullptr), Integer(sizeof(BITMAP))) << "the handle stays the giver's";

  // From here the clipboard owns Data, and the test must neither delete nor use it; what follows
  // asks the clipboard for its handles instead.
  Clipboard()->SetAsHandle(CF_BITMAP, Data);
  TOwned<TMemoryStream> File = MakeOwned<TMemoryStream>();
  Source->SaveToStream(File.get());
  for (Cardinal Read : {CF_BITMAP, CF_DIB}) {
    // A handle got from the clipboard belongs to it and may be used only until Close, so the load
    // comes before Close and the pixels are compared after it.
    Clipboard()->Open();
    HANDLE Held = Clipboard()->GetAsHandle(Read);
    ASSERT_NE(Held, nullptr) << Read;
    if (Read == CF_DIB) {
      // A BMP file is a 14-byte file header followed by the packed DIB, so the block must match
      // the saved file from byte 14 on, in length and in content.
      ASSERT_EQ(Int64(GlobalSize(Held)), File->Size() - 14);
      EXPECT_EQ(
          std::memcmp(GlobalLock(Held), static_cast<const Byte*>(File->Memory()) + 14, GlobalSize(Held)), 0);
      GlobalUnlock(Held);
    }
    TOwned<TBitmap> Pasted = MakeOwned<TBitmap>();
    Pasted->LoadFromClipboardFormat(Read, Held, nullptr);
    Clipboard()->Close();
    EXPECT_EQ(BitmapPixels(*Pasted), BitmapPixels(*Source)) << Read;
    EXPECT_EQ(Pasted->PixelFormat(), pf32bit) << Read;
  }
  Clipboard()->Clear();

  // An empty bitmap has no handle to give.
  TOwned<TBitmap> Empty = MakeOwned<TBitmap>();
  ExpectRaises<EInvalidGraphic>([&] { Empty->SaveToClipboardFormat(Format, Data, Palette); },
                                u"Bitmap image is not valid");
}

TEST_F(BitmapStreamTest, ABadClipboardFormOrBlockLeavesTheBitmap) {
  const char Damaged[] = "not a DIB";
  // A movable block gives a handle, not an address, so it has to be locked for the copy and
  // unlocked after it.
  HGLOBAL Block = GlobalAlloc(GMEM_MOVEABLE, sizeof Damaged);
  std::memcpy(GlobalLock(Block), Damaged, sizeof Damaged);
  GlobalUnlock(Block);
  UnicodeString CodecMessage;
  try {
    // The codec reads the same 10 bytes, terminator included, to supply the message that the
    // bitmap is expected to pass on.
    ReadDib(*StreamOf(std::string(Damaged, sizeof Damaged)));
  } catch (const EBmpError& E) {
    CodecMessage = E.Message();
  }
  // Had the codec accepted the bytes, the CF_DIB case would be left with no message to compare.
  ASSERT_FALSE(CodecMessage.empty());

  struct {
    Cardinal Format;
    HANDLE Data;
    UnicodeString Message;
  } const Cases[] = {
      {CF_TEXT, Block, u"Unsupported clipboard format"},
      {CF_BITMAP, nullptr, u"Bitmap image is not valid"},
      {CF_BITMAP, Block, u"Bitmap image is not valid"},
      {CF_DIB, Block, CodecMessage},
  };
  TOwned<TBitmap> Bitmap = MakeBitmap(2, 1, pf24bit, {1, 2});
  for (const auto& Case : Cases) {
    ExpectRaises<EInvalidGraphic>([&] { Bitmap->LoadFromClipboardFormat(Case.Format, Case.Data, nullptr); },
                                  Case.Message, U8(Case.Message).c_str());
    EXPECT_EQ(BitmapPixels(*Bitmap), (std::vector<DWORD>{1, 2}));
  }
  // The count is read after all the cases, the one that raised while parsing the DIB included: the
  // lock has to be undone on the way out of an exception too.
  EXPECT_EQ(GlobalFlags(Block) & GMEM_LOCKCOUNT, 0u) << "the block is unlocked again";
  // The block is still the test's to free, since loading from a clipboard handle takes no
  // ownership.
  GlobalFree(Block);
}

TEST_F(BitmapStreamTest, ThePictureFindsTheBitmapByExtensionAndBySignature) {
  TOwned<TBitmap> Source = MakeBitmap(2, 1, pf24bit, {1, 2});
  TTempFolder Folder;
  // The extension is in capitals, so finding the class by it must ignore case.
  Source->SaveToFile(Folder.Name("a.BMP"));

  TOwned<TPicture> Picture = MakeOwned<TPicture>();
  Picture->LoadFromFile(Folder.Name("a.BMP"));
  auto* FromFile = dynamic_cast<TBitmap*>(Picture->Graphic());
  ASSERT_NE(FromFile, nullptr);
  EXPECT_EQ(BitmapPixels(*FromFile), (std::vector<DWORD>{1, 2}));

  TOwned<TMemoryStream> Stream = StreamOf(Folder.Read("a.BMP"));
  EXPECT_TRUE(TBitmap::CanLoadFromStream(Stream.get()));
  // Looking for the signature puts the position back, so the load that follows still starts at the
  // file's first byte.
  EXPECT_EQ(Stream->Position(), 0);
  TOwned<TPicture> FromStream = MakeOwned<TPicture>();
  FromStream->LoadFromStream(Stream.get());
  ASSERT_NE(dynamic_cast<TBitmap*>(FromStream->Graphic()), nullptr);
  EXPECT_EQ(FromStream->Width(), 2);

  // One byte is too short for the signature "BM"; the answer must be false, not an exception.
  TOwned<TMemoryStream> Short = StreamOf(std::string("B"));
  EXPECT_FALSE(TBitmap::CanLoadFromStream(Short.get()));
}

}  // namespace
