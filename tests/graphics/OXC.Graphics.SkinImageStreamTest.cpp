// The skin image's stream forms: the exact bytes written, the chunked and older forms read back,
// plain pictures, and hostile sizes refused before anything is allocated. The golden streams are
// byte tables written here.
#include <gtest/gtest.h>

#include <zlib.h>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "DibTestSupport.h"
#include "TestSupport.h"
#include "graphics/OXC.Graphics.Dib.h"
#include "graphics/OXC.Graphics.Images.h"
#include "graphics/OXC.Graphics.SkinImage.h"
#include "platform/rtl/System.Scope.h"
#include "platform/win/Resources.h"

namespace {

// Little-endian bytes, built up in stream order.
class TByteWriter {
 public:
  // The characters go in bare, with no length before them and no terminator, which is what the
  // 8-byte magics and the 4-byte chunk IDs need.
  TByteWriter& Text(std::string_view S) {
    FBytes.insert(FBytes.end(), S.begin(), S.end());
    return *this;
  }
  // The cast to unsigned makes the shifts well defined for negative values too. The low byte goes
  // first: 0x01020304 gives 04 03 02 01, and -1 gives four bytes of 0xFF.
  TByteWriter& Int(Integer V) {
    for (int I = 0; I < 4; ++I)
      FBytes.push_back(Byte(Cardinal(V) >> (8 * I)));
    return *this;
  }
  TByteWriter& Byte1(Byte V) {
    FBytes.push_back(V);
    return *this;
  }
  TByteWriter& Bytes(const TBytes& B) {
    FBytes.insert(FBytes.end(), B.begin(), B.end());
    return *this;
  }
  TByteWriter& Rect(const TRect& R) { return Int(R.Left).Int(R.Top).Int(R.Right).Int(R.Bottom); }
  // Copies the pixels as they lie in memory, so it relies on a pixel being exactly 4 bytes in the
  // order blue, green, red, alpha. {1, 2, 3, 255} is written as 01 02 03 FF.
  TByteWriter& Pixels(const TPixels& P) {
    const Byte* B = reinterpret_cast<const Byte*>(P.data());
    FBytes.insert(FBytes.end(), B, B + P.size() * 4);
    return *this;
  }
  // The reference is good only while the writer lives. The lambdas below that end in a Get()
  // return by plain auto, which copies the bytes; returning a reference from them would leave it
  // dangling.
  const TBytes& Get() const { return FBytes; }

 private:
  TBytes FBytes;
};

// The chunks every image writes after its pixels, with the default parameters.
TByteWriter& DefaultChunks(TByteWriter& W) {
  // Each chunk is an ID, a size and a body, and the size counts the body alone: "draw" is 4 + 1 =
  // 5, "layt" is 1 + 4 + 16 + 16 + 1 + 16 = 54, "fram" is 1 + 4 = 5. A field added to a chunk must
  // change its size here as well.
  W.Text("draw").Int(5).Int(1).Byte1(0);
  W.Text("layt").Int(54).Byte1(0).Int(1).Rect({}).Rect({}).Byte1(0).Int(0).Int(0).Int(0).Int(0);
  W.Text("fram").Int(5).Byte1(0).Int(0);
  return W;
}

// Besides returning the bytes, checks that saving leaves the position at the end of the stream, so
// that a caller can go on writing behind the image.
TBytes Saved(TOXCSkinImage& Image) {
  TMemoryStream Stream;
  Image.SaveToStream(&Stream);
  EXPECT_EQ(Stream.Position(), Stream.Size());
  return BytesOf(Stream);
}

// The stream is destroyed on return, so whatever the image still needs, packed pixels included,
// must be its own by then. Read errors pass through to the caller, which is how the refusal tests
// use it.
TOwned<TOXCSkinImage> Loaded(const TBytes& Bytes) {
  auto Image = MakeOwned<TOXCSkinImage>();
  auto Stream = StreamOf(Bytes);
  Image->LoadFromStream(Stream.get());
  return Image;
}

// SetSize has to come first, as it provides the buffer that is copied into. The count is not
// checked: Pixels must hold no more than Width * Height entries, and any missing ones are left as
// SetSize made them.
TOwned<TOXCSkinImage> ImageOf(Integer Width, Integer Height, const TPixels& Pixels) {
  auto Image = MakeOwned<TOXCSkinImage>();
  Image->SetSize(Width, Height);
  std::copy(Pixels.begin(), Pixels.end(), Image->Pixels());
  return Image;
}

// Lets tests compare pixels without caring whether the image is packed. It changes the image,
// which is no longer dormant afterwards, so check IsDormant before calling it. It is not for an
// image that has a size but no pixels, where Pixels() is null while PixelCount() is not 0.
TPixels PixelsOfImage(TOXCSkinImage& Image) {
  Image.SetPremultiplied(Image.Premultiplied());  // unpacks dormant pixels, converting nothing
  return TPixels(Image.Pixels(), Image.Pixels() + Image.PixelCount());
}

// The level belongs to the class, not to one image, so it would leak into later tests. The
// destructor resets it even when a failed ASSERT leaves the test early. It goes back to Fastest,
// not to the level found before, so an inner scope does not bring back the level of an outer one.
class TCompressionLevel {
 public:
  explicit TCompressionLevel(TOXCSkinImageCompressionLevel Level) {
    TOXCSkinImage::SetCompressionLevel(Level);
  }
  ~TCompressionLevel() { TOXCSkinImage::SetCompressionLevel(TOXCSkinImageCompressionLevel::Fastest); }
};

class SkinImageStreamTest : public ::testing::Test {};

// ---------------------------------------------------------------------------------------------
// The bytes, exactly

TEST_F(SkinImageStreamTest, AnImageWithoutPixelsWritesItsParametersInOrder) {
  TOXCSkinImage Image;
  // Without a size there is neither "bits" nor "bitz", so the count after the magic and the 1 is
  // 3, not 4.
  EXPECT_EQ(Saved(Image), DefaultChunks(TByteWriter().Text("OXCIMG32").Int(1).Int(3)).Get());

  // From here the fields get values that mostly differ from each other and from the defaults, so
  // that two fields swapped in the stream show up. The -8 covers a negative coordinate.
  Image.SetAllowColoration(false);
  Image.SetSizingMode(TOXCSkinImageSizingMode::TiledAreas);
  Image.SetStretchMode(isCenter);
  Image.SetLayout(TOXCSkinImageLayout::Vertical);
  Image.SetMargins({1, 2, 3, 4});
  Image.SetAuxRect({5, 6, 7, -8});
  Image.SetTiledAreasMode(TOXCSkinImageLayout::Vertical);
  Image.SetTiledAreas({9, 10, 11, 12});
  Image.SetFrameByte(0xAB);
  Image.SetFrameValue(0x01020304);
  TByteWriter W;
  W.Text("OXCIMG32").Int(1).Int(3);
  // The flags lose bit 0 with coloration off and gain bit 2 for tiled areas, which gives 4. The
  // byte after them is the stretch mode, where isCenter is 2.
  W.Text("draw").Int(5).Int(4).Byte1(2);
  W.Text("layt")
      .Int(54)
      .Byte1(1)
      .Int(1)
      .Rect({1, 2, 3, 4})
      .Rect({5, 6, 7, -8})
      .Byte1(1)
      .Int(9)
      .Int(10)
      .Int(11)
      .Int(12);
  W.Text("fram").Int(5).Byte1(0xAB).Int(0x01020304);
  EXPECT_EQ(Saved(Image), W.Get());
  // Margins only sets the other bit.
  Image.SetSizingMode(TOXCSkinImageSizingMode::Margins);
  // Offset 24 is the low byte of the "draw" flags: 8 bytes of magic, two 4-byte numbers, then the
  // ID and size of the first chunk, 8 + 8 + 8.
  EXPECT_EQ(Saved(Image)[24], 2);
}

TEST_F(SkinImageStreamTest, UncompressedPixelsAndFrameStatesHaveTheirExactBytes) {
  TCompressionLevel None(TOXCSkinImageCompressionLevel::None);
  const TPixels Pixels = {{1, 2, 3, 255}, {4, 5, 6, 255}, {0, 0, 255, 128}};
  // The third pixel is half transparent red, not yet premultiplied; it alone gives the image its
  // alpha.
  auto Image = ImageOf(3, 1, Pixels);
  // HasAlpha (bit 0) comes from the pixels; not premultiplied yet.
  TByteWriter W;
  W.Text("OXCIMG32").Int(1).Int(4);
  // The size is 12 bytes for flags, width and height plus 3 pixels of 4 bytes, 24 in all. Flag 1
  // stands for alpha, 2 for premultiplied.
  W.Text("bits").Int(24).Int(1).Int(3).Int(1).Pixels(Pixels);
  EXPECT_EQ(Saved(*Image), DefaultChunks(W).Get());

  // Analysed, the image writes its states: premultiplied now, and "ifam" instead of "fram".
  Image->SetFrameCount(3);
  // The state holds the colour before premultiplying: red 255 at alpha 128 is 0x80FF0000, although
  // the pixel itself is now stored with red 255 * 128 / 255 = 128.
  ASSERT_EQ(Image->GetFrameState(2), TOXCSkinImageFrameState(0x80FF0000));
  TByteWriter S;
  S.Text("OXCIMG32").Int(1).Int(4);
  // The flags are now 1 + 2 = 3. The pixels are taken from the image because they have been
  // converted since Pixels was filled in; the states below pin their colours.
  S.Text("bits").Int(24).Int(3).Int(3).Int(1).Pixels(TPixels(Image->Pixels(), Image->Pixels() + 3));
  S.Text("draw").Int(5).Int(1).Byte1(0);
  S.Text("layt").Int(54).Byte1(0).Int(3).Rect({}).Rect({}).Byte1(0).Int(0).Int(0).Int(0).Int(0);
  // The size is the 5 bytes of "fram" plus two states of 4 bytes for each of the 3 frames: 5 + 24
  // = 29. The frame states come first, then the inner ones, equal here because each frame is a
  // single pixel.
  S.Text("ifam").Int(29).Byte1(0).Int(0);
  S.Int(Integer(0xFF030201)).Int(Integer(0xFF060504)).Int(Integer(0x80FF0000));
  S.Int(Integer(0xFF030201)).Int(Integer(0xFF060504)).Int(Integer(0x80FF0000));
  EXPECT_EQ(Saved(*Image), S.Get());

  // Read back: the same bytes, parameters and states.
  auto Back = Loaded(S.Get());
  EXPECT_TRUE(Back->Equals(Image.get()));
  EXPECT_TRUE(Back->Premultiplied());
  EXPECT_TRUE(Back->HasAlpha());
  EXPECT_TRUE(Back->StatesValid());
  EXPECT_EQ(Back->GetFrameState(1), TOXCSkinImageFrameState(0xFF060504));
  // Saving what was loaded gives the same stream, so nothing is lost or recomputed differently on
  // the way.
  EXPECT_EQ(Saved(*Back), S.Get());
}

TEST_F(SkinImageStreamTest, TheStreamIsLeftAfterTheImageOnBothWays) {
  auto Image = ImageOf(2, 2, RandomPixels(4, 1));
  TMemoryStream Stream;
  // The 3 bytes in front make the image start at an offset other than 0, so both directions must
  // work from the current position and not from the start of the stream.
  Stream.WriteBuffer("pre", 3);
  Image->SaveToStream(&Stream);
  const Int64 End = Stream.Position();
  EXPECT_EQ(End, Stream.Size());
  // Bytes behind the image must be left unread. The reader has to stop after the last counted
  // chunk, at End, and not run on to the end of the stream.
  Stream.WriteBuffer("post", 4);
  Stream.SetPosition(3);
  TOXCSkinImage Back;
  Back.LoadFromStream(&Stream);
  EXPECT_EQ(Stream.Position(), End);
  EXPECT_EQ(PixelsOfImage(Back), PixelsOfImage(*Image));
}

// ---------------------------------------------------------------------------------------------
// Compressed pixels

TEST_F(SkinImageStreamTest, CompressedPixelsRoundTripAndLoadDormant) {
  const TPixels Pixels = RandomPixels(40 * 30, 9, 7);
  for (auto Level : {TOXCSkinImageCompressionLevel::Fastest, TOXCSkinImageCompressionLevel::Default,
                     TOXCSkinImageCompressionLevel::Max}) {
    SCOPED_TRACE(int(Level));
    TCompressionLevel Set(Level);
    auto Image = ImageOf(40, 30, Pixels);
    Image->SetFrameCount(2);
    Image->SetMargins({3, 0, 3, 0});
    const TBytes Bytes = Saved(*Image);
    // The image stays as it was: pixels, not dormant.
    EXPECT_FALSE(Image->IsDormant());
    // Guards the slice below and asks for the least a "bitz" stream can be before any packed data:
    // 16 bytes of header, 8 of ID and size, 12 of flags, width and height.
    ASSERT_GE(Bytes.size(), 36u);
    EXPECT_EQ(std::string(Bytes.begin() + 16, Bytes.begin() + 20), "bitz");
    auto Back = Loaded(Bytes);
    EXPECT_TRUE(Back->IsDormant());
    EXPECT_EQ(Back->Width(), 40);
    EXPECT_EQ(Back->FrameCount(), 2);
    EXPECT_EQ(Back->Margins(), TRect(3, 0, 3, 0));
    // This unpacks Back, so the dormant checks had to come before it, and the next step needs a
    // freshly loaded image.
    EXPECT_EQ(PixelsOfImage(*Back), Pixels);
    // A dormant image writes its packed bytes as they are.
    auto Dormant = Loaded(Bytes);
    EXPECT_EQ(Saved(*Dormant), Bytes);
    // Saving from dormant pixels must not unpack them as a side effect.
    EXPECT_TRUE(Dormant->IsDormant());
  }
}

TEST_F(SkinImageStreamTest, LevelNoneWritesBitsAndReadsBackTheSameBytes) {
  TCompressionLevel None(TOXCSkinImageCompressionLevel::None);
  const TPixels Pixels = RandomPixels(20 * 20, 4);
  auto Image = ImageOf(20, 20, Pixels);
  Image->SetTiledAreas({1, 2, 10, 3});
  Image->SetStretchMode(isTile);
  // Even from dormant pixels, "bits" is written: they are unpacked first.
  Image->MakeDormant();
  const TBytes Bytes = Saved(*Image);
  EXPECT_EQ(std::string(Bytes.begin() + 16, Bytes.begin() + 20), "bits");
  auto Back = Loaded(Bytes);
  EXPECT_FALSE(Back->IsDormant());
  // Pixels() can be read directly here, since "bits" is loaded as plain pixels and there is
  // nothing to unpack.
  EXPECT_EQ(TPixels(Back->Pixels(), Back->Pixels() + 400), Pixels);
  EXPECT_TRUE(Back->Equals(Image.get()));
  EXPECT_EQ(Back->TiledAreas(), (TOXCSkinImageTiledAreas{1, 2, 10, 3}));
  EXPECT_EQ(Back->StretchMode(), isTile);
}

TEST_F(SkinImageStreamTest, ABitzOfTwelveBytesGivesASizeWithoutPixels) {
  TByteWriter W;
  // The 12 bytes are only the flags, width and height; no compressed size or data follows. Flag 1
  // claims alpha, and the image must believe it without pixels to look at.
  W.Text("OXCIMG32").Int(1).Int(4).Text("bitz").Int(12).Int(1).Int(20).Int(20);
  const TBytes Bytes = DefaultChunks(W).Get();
  auto Image = Loaded(Bytes);
  EXPECT_FALSE(Image->IsEmpty());
  EXPECT_EQ(Image->Width(), 20);
  EXPECT_EQ(Image->PixelCount(), 400);
  // Nothing packed is held, so the image is not dormant either. Code that touches pixels must
  // therefore test Pixels() for null; neither IsEmpty() nor PixelCount() tells this case apart.
  EXPECT_FALSE(Image->IsDormant());
  EXPECT_EQ(Image->Pixels(), nullptr);
  EXPECT_TRUE(Image->HasAlpha());
  EXPECT_EQ(Image->GetFrameState(0), sifsTransparent);
  // Recolouring and packing both work on pixels and have to accept that there are none, leaving
  // the image in the same state.
  Image->ApplyColorSchema(TOXCColorSchema::Create(100, 255, 100));
  Image->MakeDormant();
  EXPECT_EQ(Image->Pixels(), nullptr);
  TOXCDib Dib(20, 20);
  const TOXCSkinImageRenderStats& Stats = oxSkinImageRenderStats();
  // Stats refers to the running counters, so the value from before the drawing must be copied to
  // have something to compare with.
  const Integer Blends = Stats.Blends;
  Image->Draw(Dib.Canvas(), Dib.ClientRect());
  EXPECT_EQ(Stats.Blends, Blends);
  EXPECT_EQ(PixelsOf(Dib), TPixels(400));
  // Written again, it is the same size without pixels; drawing made it count as premultiplied.
  TByteWriter Again;
  // Flags 3 are alpha 1 plus premultiplied 2; the size stays at 12 because there is still nothing
  // to pack.
  Again.Text("OXCIMG32").Int(1).Int(4).Text("bitz").Int(12).Int(3).Int(20).Int(20);
  EXPECT_EQ(Saved(*Image), DefaultChunks(Again).Get());
}

TEST_F(SkinImageStreamTest, BitzAfterPixelsIsAnInvalidState) {
  TByteWriter W;
  // Both chunks are well formed by themselves: "bits" holds 12 + 4 bytes for its one pixel, "bitz"
  // the bare 12. Only their meeting in one stream is wrong, hence an image exception and not a
  // read error.
  W.Text("OXCIMG32").Int(1).Int(2);
  W.Text("bits").Int(16).Int(0).Int(1).Int(1).Int(0);
  W.Text("bitz").Int(12).Int(0).Int(1).Int(1);
  ExpectRaises<EOXCSkinImageException>([&] { Loaded(W.Get()); }, u"InvalidState");
}

// ---------------------------------------------------------------------------------------------
// Reading: chunks

TEST_F(SkinImageStreamTest, UnknownChunksAreSkippedAndPartlyReadChunksEndAtTheirSize) {
  TByteWriter Plain;
  Plain.Text("OXCIMG32").Int(1).Int(3);
  Plain.Text("draw").Int(5).Int(1).Byte1(1);
  Plain.Text("layt").Int(54).Byte1(0).Int(1).Rect({1, 1, 1, 1}).Rect({}).Byte1(0).Int(0).Int(0).Int(0).Int(0);
  Plain.Text("fram").Int(5).Byte1(4).Int(5);
  TByteWriter Extra;
  // One chunk more than in Plain, so the count is 4: a skipped chunk is counted like a known one.
  Extra.Text("OXCIMG32").Int(1).Int(4);
  // "draw" longer than its fields: the rest is skipped too.
  Extra.Text("draw").Int(9).Int(1).Byte1(1).Int(-1);
  // The 6 bytes of the unknown chunk begin with a known ID. A reader that looked for IDs instead
  // of stepping over the stated size would take them for the layout.
  Extra.Text("zzzz").Int(6).Text("layt!!");
  Extra.Text("layt").Int(54).Byte1(0).Int(1).Rect({1, 1, 1, 1}).Rect({}).Byte1(0).Int(0).Int(0).Int(0).Int(0);
  Extra.Text("fram").Int(5).Byte1(4).Int(5);
  auto A = Loaded(Plain.Get());
  auto B = Loaded(Extra.Get());
  EXPECT_EQ(B->StretchMode(), isTile);
  EXPECT_EQ(B->Margins(), TRect(1, 1, 1, 1));
  EXPECT_EQ(B->FrameByte(), 4);
  EXPECT_EQ(B->FrameValue(), 5);
  // What was skipped is not remembered: both images write the same bytes.
  EXPECT_EQ(Saved(*A), Saved(*B));
}

TEST_F(SkinImageStreamTest, ChunkCountsAndSizesEndTheReadingAsTheyShould) {
  TByteWriter Short;
  // Four chunks are promised and one follows, so reading the second chunk runs into the end of the
  // stream.
  Short.Text("OXCIMG32").Int(1).Int(4);
  Short.Text("draw").Int(5).Int(0).Byte1(2);
  ExpectRaises<EReadError>([&] { Loaded(Short.Get()); }, u"Stream read error", "a count beyond the chunks");
  // What was read so far stays.
  TOXCSkinImage Image;
  auto Stream = StreamOf(Short.Get());
  EXPECT_THROW(Image.LoadFromStream(Stream.get()), EReadError);
  // A failed load does not take parameters back. The "draw" chunk was complete, so its stretch
  // mode 2 and its cleared flags have already been applied.
  EXPECT_EQ(Image.StretchMode(), isCenter);
  EXPECT_FALSE(Image.AllowColoration());

  // A negative size ends the chunks without an error.
  TByteWriter Negative;
  Negative.Text("OXCIMG32").Int(1).Int(3);
  Negative.Text("draw").Int(5).Int(0).Byte1(1);
  // The count still promises a third chunk that is not there. The -1 ends the loop before that, so
  // no read error follows.
  Negative.Text("layt").Int(-1);
  auto Ended = Loaded(Negative.Get());
  EXPECT_EQ(Ended->StretchMode(), isTile);

  // Fewer than 12 bytes: nothing is read; the listeners still hear one change.
  TOXCSkinImage Few;
  Integer Heard = 0;
  Few.ListenerAdd(TNotifyEvent([&](TObject*) { ++Heard; }));
  // Nine bytes: the magic is complete, but the 4-byte number behind it, which would make 12, is
  // not.
  auto Tiny = StreamOf(std::string_view("OXCIMG32\x01"));
  Few.LoadFromStream(Tiny.get());
  EXPECT_TRUE(Few.IsEmpty());
  EXPECT_EQ(Heard, 1);
  EXPECT_FALSE(Few.Loading());
}

TEST_F(SkinImageStreamTest, LoadingTellsOneChangeAndClearsTheImageFirst) {
  TCompressionLevel None(TOXCSkinImageCompressionLevel::None);
  auto Source = ImageOf(4, 4, RandomPixels(16, 2));
  Source->SetFrameCount(2);
  Source->SetMargins({1, 1, 1, 1});
  const TBytes Bytes = Saved(*Source);
  // The target starts with another size and other pixels, and without the frames and margins of
  // the source, so any leftover would make Equals fail at the end.
  auto Image = ImageOf(8, 8, RandomPixels(64, 3));
  Integer Heard = 0;
  Boolean LoadingSeen = false;
  Image->ListenerAdd(TNotifyEvent([&](TObject*) {
    ++Heard;
    // The change is told while the load still counts as running, so a listener can tell it from an
    // ordinary edit. Size, frames and margins all change here, yet it is heard once.
    LoadingSeen = Image->Loading();
  }));
  auto Stream = StreamOf(Bytes);
  Image->LoadFromStream(Stream.get());
  EXPECT_EQ(Heard, 1);
  EXPECT_TRUE(LoadingSeen);
  EXPECT_FALSE(Image->Loading());
  EXPECT_TRUE(Image->Equals(Source.get()));
}

TEST_F(SkinImageStreamTest, IfamTakesTheStatesItHolds) {
  // 3 x 1 pixels in three frames: red, green, half red.
  const TPixels Pixels = {{0, 0, 255, 255}, {0, 255, 0, 255}, {0, 0, 128, 128}};
  // Size and States are separate, so each case must keep them in step: the size is 5 + 4 * States.
  // The states count up from 100, values no pixel here would give, which shows whether they were
  // read or computed.
  auto Stream = [&](Integer Size, Integer States) {
    TByteWriter W;
    W.Text("OXCIMG32").Int(1).Int(3);
    // Flags 3 mark the pixels as premultiplied, so {0, 0, 128, 128} is full red at half alpha and
    // its computed state is 0x80FF0000.
    W.Text("bits").Int(24).Int(3).Int(3).Int(1).Pixels(Pixels);
    // The 3 frames given here decide what "ifam" has to hold: 3 frame states, and 3 inner states
    // after them. With fewer than 3 none is used; with 3 to 5 the inner ones are copied from the
    // frame states.
    W.Text("layt").Int(54).Byte1(0).Int(3).Rect({}).Rect({}).Byte1(0).Int(0).Int(0).Int(0).Int(0);
    W.Text("ifam").Int(Size).Byte1(0).Int(0);
    for (Integer I = 0; I < States; ++I)
      W.Int(100 + I);
    return W.Get();
  };
  struct TCase {
    const char* Name;
    Integer Size, States;
    Boolean Valid;
    std::array<Integer, 3> Frame, Inner;
  } Cases[] = {
      {"frame and inner states", 29, 6, true, {100, 101, 102}, {103, 104, 105}},
      {"size 17: the inner states copy the frame states", 17, 3, true, {100, 101, 102}, {100, 101, 102}},
      {"part of the inner states: copies too", 25, 5, true, {100, 101, 102}, {100, 101, 102}},
      {"short of the frame states: computed",
       13,
       2,
       false,
       {Integer(0xFFFF0000), Integer(0xFF00FF00), Integer(0x80FF0000)},
       {Integer(0xFFFF0000), Integer(0xFF00FF00), Integer(0x80FF0000)}},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    auto Image = Loaded(Stream(C.Size, C.States));
    // Looked at before any state is asked for, since in the last case asking is what gets them
    // computed.
    EXPECT_EQ(Image->StatesValid(), C.Valid);
    for (Integer I = 0; I < 3; ++I) {
      EXPECT_EQ(Image->GetFrameState(I), C.Frame[size_t(I)]) << I;
      EXPECT_EQ(Image->GetInnerFrameState(I), C.Inner[size_t(I)]) << I;
    }
  }
}

TEST_F(SkinImageStreamTest, LayoutBytesOtherThanZeroAndOneReadAsHorizontal) {
  for (Byte Value : {Byte(0), Byte(1), Byte(2), Byte(255)}) {
    SCOPED_TRACE(int(Value));
    TByteWriter W;
    W.Text("OXCIMG32").Int(1).Int(2);
    W.Text("bits").Int(16).Int(0).Int(1).Int(1).Int(-1);
    // One value goes into both layout bytes, the first for the frames and the later one for the
    // tiled areas, so both are checked for the same rule.
    W.Text("layt").Int(54).Byte1(Value).Int(1).Rect({}).Rect({}).Byte1(Value).Int(0).Int(0).Int(0).Int(0);
    auto Image = Loaded(W.Get());
    // Only 1 means vertical. Values such as 2 or 255 fall back to horizontal instead of ending up
    // as an enum value that does not exist.
    const auto Expected = Value == 1 ? TOXCSkinImageLayout::Vertical : TOXCSkinImageLayout::Horizontal;
    EXPECT_EQ(Image->Layout(), Expected);
    EXPECT_EQ(Image->TiledAreasMode(), Expected);
  }
}

// ---------------------------------------------------------------------------------------------
// The older record forms

TByteWriter OlderRecord(const char* Magic, Integer PixelBytes, Integer Width, Integer Height, Byte Stretch) {
  // Unlike the chunk form, this is one fixed record of 70 bytes without IDs or sizes, and the
  // pixels follow it. PixelBytes is stored apart from Width and Height, so that a test can make
  // them disagree. Stretch is written raw, as its meaning depends on the magic.
  TByteWriter W;
  W.Text(Magic).Int(1);
  W.Int(PixelBytes).Byte1(1).Byte1(1).Int(2).Byte1(0x33).Int(-7).Byte1(1);
  W.Rect({1, 2, 3, 4}).Byte1(Stretch).Int(5).Int(6).Int(7).Int(8).Byte1(1).Int(Width).Int(Height);
  return W;
}

TEST_F(SkinImageStreamTest, OlderFormsReadTheirRecordInItsOrder) {
  const TPixels Pixels = RandomPixels(2 * 4, 6);
  struct TCase {
    const char* Name;
    const char* Magic;
    // As stored in the stream. For "RiVudAdo" 3 becomes 2, isCenter, and 1 becomes 0, isStretch; 0
    // would become -1 and is read as isStretch too. "VYNIMG32" stores the mode itself, so 1 is
    // isTile.
    Byte StoredStretch;
    TOXCStretchMode Stretch;
    Boolean FrameBytes;
  } Cases[] = {
      {"VYNIMG32 keeps its stretch mode", "VYNIMG32", 1, isTile, true},
      {"RiVudAdo: the stored value minus 1", "RiVudAdo", 3, isCenter, false},
      {"RiVudAdo: 1 is stretch", "RiVudAdo", 1, isStretch, false},
      {"RiVudAdo: 0 is stretch", "RiVudAdo", 0, isStretch, false},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TByteWriter W = OlderRecord(C.Magic, 32, 2, 4, C.StoredStretch);
    W.Pixels(Pixels);
    // Two bytes match the frame count of 2 in OlderRecord. If they were not skipped, the rectangle
    // behind them would be read 2 bytes too early.
    if (C.FrameBytes) W.Byte1(0xEE).Byte1(0xEE);  // one byte per frame, skipped
    W.Rect({9, 10, 11, 12});
    TOXCSkinImage Image;
    // Set away from its default of true, so that the check below can tell a kept value from a
    // reset one.
    Image.SetAllowColoration(false);
    auto Stream = StreamOf(W.Get());
    Image.LoadFromStream(Stream.get());
    EXPECT_EQ(Image.Width(), 2);
    EXPECT_EQ(Image.Height(), 4);
    EXPECT_EQ(TPixels(Image.Pixels(), Image.Pixels() + 8), Pixels);
    EXPECT_TRUE(Image.Premultiplied());
    EXPECT_TRUE(Image.HasAlpha());
    EXPECT_EQ(Image.Layout(), TOXCSkinImageLayout::Vertical);
    EXPECT_EQ(Image.FrameCount(), 2);
    EXPECT_EQ(Image.FrameByte(), 0x33);
    EXPECT_EQ(Image.FrameValue(), -7);
    EXPECT_EQ(Image.Margins(), TRect(1, 2, 3, 4));
    EXPECT_EQ(Image.StretchMode(), C.Stretch);
    EXPECT_EQ(Image.TiledAreas(), (TOXCSkinImageTiledAreas{5, 6, 7, 8}));
    EXPECT_EQ(Image.TiledAreasMode(), TOXCSkinImageLayout::Vertical);
    EXPECT_EQ(Image.AuxRect(), TRect(9, 10, 11, 12));
    EXPECT_FALSE(Image.AllowColoration());  // not in the record: kept
    EXPECT_EQ(Stream->Position(), Stream->Size());
  }
}

TEST_F(SkinImageStreamTest, OlderFormsWithOtherPixelCountsAndShortEnds) {
  const TPixels Pixels = RandomPixels(4, 8);
  // More bytes than the pixels: the first fill them, the rest is skipped.
  TByteWriter Long = OlderRecord("RiVudAdo", 20, 2, 2, 0);
  Long.Pixels(Pixels).Int(0x55555555).Rect({1, 1, 2, 2});
  auto A = Loaded(Long.Get());
  EXPECT_EQ(TPixels(A->Pixels(), A->Pixels() + 4), Pixels);
  EXPECT_EQ(A->AuxRect(), TRect(1, 1, 2, 2));
  // Fewer: the rest stays 0.
  TByteWriter Few = OlderRecord("RiVudAdo", 8, 2, 2, 0);
  Few.Pixels(TPixels(Pixels.begin(), Pixels.begin() + 2)).Rect({3, 3, 4, 4});
  auto B = Loaded(Few.Get());
  EXPECT_EQ(B->Pixels()[1], Pixels[1]);
  EXPECT_EQ(B->Pixels()[2], TOXCPixel32{});
  EXPECT_EQ(B->AuxRect(), TRect(3, 3, 4, 4));
  // An AuxRect cut short reads as empty.
  TByteWriter Cut = OlderRecord("RiVudAdo", 16, 2, 2, 0);
  // Only 8 of the 16 bytes are there. The whole rectangle is dropped; the 1 and 2 that were
  // present are not used.
  Cut.Pixels(Pixels).Int(1).Int(2);
  auto C = Loaded(Cut.Get());
  EXPECT_EQ(C->AuxRect(), TRect());
  // A record cut short is a read error.
  TBytes Record = OlderRecord("VYNIMG32", 16, 2, 2, 0).Get();
  // 40 of the 70 bytes end inside the margins, which occupy bytes 28 to 43. The record itself must
  // be whole; only the rectangle after the pixels may be short.
  Record.resize(40);
  ExpectRaises<EReadError>([&] { Loaded(Record); }, u"Stream read error");
}

// ---------------------------------------------------------------------------------------------
// Pictures

TEST_F(SkinImageStreamTest, APngLoadsWithItsAlpha) {
  // Half transparent red, not premultiplied, and opaque blue.
  const TOXCPixel32 Straight[2] = {{0, 0, 255, 128}, {255, 0, 0, 255}};
  TOXCImage Png;
  Png.LoadFromBits(Straight, 2, 1, afDefined);
  TMemoryStream Stream;
  Png.SaveToStream(&Stream, TOXCImageFormatPNG::Instance());
  // Saving left the position at the end, and loading starts from where the stream stands.
  Stream.SetPosition(0);
  TOXCSkinImage Image;
  Image.LoadFromStream(&Stream);
  ASSERT_EQ(Image.Width(), 2);
  EXPECT_TRUE(Image.HasAlpha());
  // Brings the pixels to one known form before comparing, whichever form the loader chose: red 255
  // at alpha 128 becomes 128.
  Image.SetPremultiplied(true);
  EXPECT_EQ(Image.Pixels()[0], (TOXCPixel32{0, 0, 128, 128}));
  EXPECT_EQ(Image.Pixels()[1], (TOXCPixel32{255, 0, 0, 255}));
}

TEST_F(SkinImageStreamTest, A24BitBmpLoadsWithMagentaTransparent) {
  // 2 x 2, bottom-up rows padded to 4 bytes: magenta, green above; blue, magenta below.
  TByteWriter W;
  // The pixels start at 54, behind the 14-byte file header and the 40-byte info header. Each row
  // is 2 * 3 = 6 bytes padded to 8, so two rows take 16.
  W.Text("BM").Int(54 + 16).Int(0).Int(54);
  // The plane count and the bit depth are 16-bit fields, each written as two single bytes. The
  // positive height means that the bottom row is stored first.
  W.Int(40).Int(2).Int(2).Byte1(1).Byte1(0).Byte1(24).Byte1(0).Int(0).Int(16).Int(2835).Int(2835).Int(0).Int(
      0);
  W.Bytes({255, 0, 0, 255, 0, 255, 0, 0});  // bottom row: blue, magenta
  W.Bytes({255, 0, 255, 0, 255, 0, 0, 0});  // top row: magenta, green
  TOXCSkinImage Image;
  auto Stream = StreamOf(W.Get());
  Image.LoadFromStream(Stream.get());
  ASSERT_EQ(Image.Width(), 2);
  ASSERT_EQ(Image.Height(), 2);
  EXPECT_TRUE(Image.HasAlpha());
  TOXCDib Dib(2, 2);
  Image.Draw(Dib.Canvas(), Dib.ClientRect());
  // Colors() starts with the top row, so the order is magenta, green, blue, magenta. Where magenta
  // stood the clear surface shows through; the other two are opaque although the file has no
  // alpha.
  EXPECT_EQ(Dib.Colors()[0], TOXCPixel32{});
  EXPECT_EQ(Dib.Colors()[1], (TOXCPixel32{0, 255, 0, 255}));
  EXPECT_EQ(Dib.Colors()[2], (TOXCPixel32{255, 0, 0, 255}));
  EXPECT_EQ(Dib.Colors()[3], TOXCPixel32{});
}

// ---------------------------------------------------------------------------------------------
// Hostile sizes: each is refused as a read error, and the image stays without pixels.

TEST_F(SkinImageStreamTest, HostileSizesRaiseBeforeAnythingIsAllocated) {
  // Size is written as given, whatever number of values follows, so a case can announce more than
  // the stream holds. The values start with flags, width and height.
  auto Chunk = [](const char* ID, Integer Size, std::initializer_list<Integer> Ints) {
    TByteWriter W;
    W.Text("OXCIMG32").Int(1).Int(1).Text(ID).Int(Size);
    for (Integer V : Ints)
      W.Int(V);
    return W.Get();
  };
  // Most cases slip past a simpler check. Sides of -1 and -1 give a product of 1, which fits the
  // chunk. 65536 * 65536 * 4 wraps to 0 in 32 bits. 16384 x 4097 keeps both sides within the limit
  // but is 16384 pixels over 2^26. For "pixels beyond the chunk" the stream does hold enough
  // bytes, so only the chunk size can refuse it.
  struct TCase {
    const char* Name;
    TBytes Bytes;
  } Cases[] = {
      {"bits: negative width", Chunk("bits", 12, {0, -1, 1})},
      {"bits: negative height", Chunk("bits", 12, {0, 1, -4})},
      {"bits: both negative (a positive product)", Chunk("bits", 16, {0, -1, -1, 0})},
      {"bits: a side beyond 16384", Chunk("bits", 0x7FFFFFF0, {0, 16385, 1})},
      {"bits: more than 2^26 pixels", Chunk("bits", 0x7FFFFFF0, {0, 16384, 4097})},
      {"bits: 32-bit overflow of the byte count", Chunk("bits", 12, {0, 65536, 65536})},
      {"bits: pixels beyond the chunk", Chunk("bits", 12 + 12, {0, 2, 2, 0, 0, 0, 0, 0, 0, 0, 0})},
      {"bits: pixels beyond the stream", Chunk("bits", 12 + 4000, {0, 1000, 1})},
      {"bits: chunk shorter than its header", Chunk("bits", 8, {0, 1, 1, 0})},
      {"bitz: negative width", Chunk("bitz", 12, {0, -5, 5})},
      {"bitz: more than 2^26 pixels", Chunk("bitz", 12, {0, 16384, 16384})},
      {"bitz: compressed size beyond the chunk", Chunk("bitz", 20, {0, 4, 4, 5, 0})},
      {"bitz: negative compressed size", Chunk("bitz", 20, {0, 4, 4, -1, 0})},
      {"bitz: compressed size beyond the stream", Chunk("bitz", 0x7FFFFFF0, {0, 4, 4, 0x7FFFFF00})},
      {"older record: P beyond the stream", OlderRecord("VYNIMG32", 0x7FFFFFF0, 4, 4, 0).Get()},
      {"older record: negative P", OlderRecord("VYNIMG32", -1, 4, 4, 0).Get()},
      {"older record: negative width", OlderRecord("RiVudAdo", 16, -2, -2, 0).Pixels(TPixels(4)).Get()},
      {"older record: more than 2^26 pixels", OlderRecord("RiVudAdo", 0, 16384, 16384, 0).Get()},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TOXCSkinImage Image;
    Integer Heard = 0;
    Image.ListenerAdd(TNotifyEvent([&](TObject*) { ++Heard; }));
    auto Stream = StreamOf(C.Bytes);
    ExpectRaises<EReadError>([&] { Image.LoadFromStream(Stream.get()); }, u"Stream read error");
    EXPECT_EQ(Image.Pixels(), nullptr);
    EXPECT_FALSE(Image.IsDormant());
    // A refused load still tells its one change and, as the next line checks, ends the loading
    // state, so listeners are not left waiting.
    EXPECT_EQ(Heard, 1);
    EXPECT_FALSE(Image.Loading());
  }
}

TEST_F(SkinImageStreamTest, NarrowedCapsHoldAtTheirValuesInEveryForm) {
  oxSetSkinImageStreamCaps(4, 12);
  // The caps apply to the whole process. The guard comes directly after they are narrowed, so a
  // failed ASSERT further down cannot leave them at 4 and 12 for other tests.
  TScopeExit Restore(
      [] { oxSetSkinImageStreamCaps(OXCSkinImageConst::MaxSide, OXCSkinImageConst::MaxPixels); });
  auto Bits = [](Integer W, Integer H) {
    TByteWriter B;
    B.Text("OXCIMG32")
        .Int(1)
        .Int(1)
        .Text("bits")
        .Int(12 + W * H * 4)
        .Int(0)
        .Int(W)
        .Int(H)
        .Pixels(TPixels(size_t(W * H)));
    return B.Get();
  };
  // The picture decoders keep their own, wider caps: a picture within them but beyond ours would
  // be written in our form, which then does not read again.
  auto Bmp = [](Integer W, Integer H) {
    // Rows are padded up to a multiple of 4 bytes: a width of 4 gives 12 bytes and needs none, a
    // width of 5 gives 15 and becomes 16.
    const Integer Stride = (W * 3 + 3) / 4 * 4;
    TByteWriter B;
    B.Text("BM").Int(54 + Stride * H).Int(0).Int(54);
    B.Int(40)
        .Int(W)
        .Int(H)
        .Byte1(1)
        .Byte1(0)
        .Byte1(24)
        .Byte1(0)
        .Int(0)
        .Int(Stride * H)
        .Int(0)
        .Int(0)
        .Int(0)
        .Int(0);
    return B.Bytes(TBytes(size_t(Stride * H), 0x40)).Get();
  };
  // Written through TOXCImage, which the narrowed caps do not bind: the 4 x 4 and 1 x 5 pictures
  // are encoded without trouble and are refused only when a skin image reads them.
  auto Png = [](Integer W, Integer H) {
    const TPixels Straight(size_t(W * H), TOXCPixel32{10, 20, 30, 128});
    TOXCImage Image;
    Image.LoadFromBits(Straight.data(), W, H, afDefined);
    TMemoryStream Stream;
    Image.SaveToStream(&Stream, TOXCImageFormatPNG::Instance());
    return BytesOf(Stream);
  };
  // With a side cap of 4 and a pixel cap of 12, 4 x 3 meets both exactly, 5 x 1 breaks only the
  // side and 4 x 4 = 16 only the pixel count, so each cap is tested by itself.
  const struct {
    const char* Name;
    TBytes Bytes;
    Integer Width, Height;  // 0 when refused
  } Cases[] = {
      {"bits at the pixel cap", Bits(4, 3), 4, 3}, {"bits at the side cap", Bits(3, 4), 3, 4},
      {"bits: a side beyond", Bits(5, 1), 0, 0},   {"bits: pixels beyond", Bits(4, 4), 0, 0},
      {"bmp at the caps", Bmp(4, 3), 4, 3},        {"bmp: a side beyond", Bmp(5, 1), 0, 0},
      {"bmp: pixels beyond", Bmp(4, 4), 0, 0},     {"png at the caps", Png(3, 4), 3, 4},
      {"png: a side beyond", Png(1, 5), 0, 0},     {"png: pixels beyond", Png(4, 4), 0, 0},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    TOXCSkinImage Image;
    auto Stream = StreamOf(C.Bytes);
    if (C.Width == 0) {
      ExpectRaises<EReadError>([&] { Image.LoadFromStream(Stream.get()); }, u"Stream read error");
      EXPECT_TRUE(Image.IsEmpty());
      EXPECT_EQ(Image.Pixels(), nullptr);
      continue;
    }
    Image.LoadFromStream(Stream.get());
    ASSERT_EQ(Image.Width(), C.Width);
    ASSERT_EQ(Image.Height(), C.Height);
    // What loaded under the caps is written so that it loads again, the same.
    auto Again = Loaded(Saved(Image));
    ASSERT_EQ(Again->Width(), C.Width);
    ASSERT_EQ(Again->Height(), C.Height);
    // Compared through the helper because Again may have been loaded with its pixels still packed.
    EXPECT_EQ(PixelsOfImage(*Again), PixelsOfImage(Image));
  }
}

TEST_F(SkinImageStreamTest, OtherBytesAreReadAsAPictureOrRefused) {
  // Neither a header of ours nor a picture: the image decoders refuse it.
  TOXCSkinImage Image;
  // The magic is right, but the number after it is 2 and not 1, so the bytes do not count as the
  // chunk form and go on to the picture decoders.
  auto Stream = StreamOf(TByteWriter().Text("OXCIMG32").Int(2).Text(" and then some").Get());
  EXPECT_THROW(Image.LoadFromStream(Stream.get()), Exception);
  EXPECT_TRUE(Image.IsEmpty());
  EXPECT_FALSE(Image.Loading());
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Built-in resources (tests/CMakeLists.txt compiles them from tests/fixtures/skinimage): the
// same image as loading the file gives, a bitmap through the bitmap path, and a missing one
// raising while the image stays as it was.

namespace {

TOwned<TOXCSkinImage> LoadedFile(const char* Name) {
  // Binary mode keeps the bytes free of line-end translation. A file that cannot be opened gives
  // no bytes and no error here, so a wrong name shows up only in the checks of the calling test.
  std::ifstream In(std::string(OX_FIXTURES_DIR) + "/skinimage/" + Name, std::ios::binary);
  const std::string Bytes(std::istreambuf_iterator<char>(In), {});
  return Loaded(TBytes(Bytes.begin(), Bytes.end()));
}

}  // namespace

TEST_F(SkinImageStreamTest, ResourcesLoadAsTheirFilesDo) {
  TOXCSkinImage Frames;
  Frames.LoadFromResource(HInstance, u"skin_frames", RT_RCDATA);
  // The image from the file is a temporary that lives to the end of this statement, long enough
  // for Equals.
  EXPECT_TRUE(Frames.Equals(LoadedFile("margins_tile.oxcimg").get()));
  EXPECT_GT(Frames.FrameCount(), 0);

  // The bitmap resource has lost its file header, yet reads as the file does, magenta clear.
  TOXCSkinImage Bitmap;
  Bitmap.LoadFromResource(HInstance, u"SKIN_MAGENTA", RT_BITMAP);
  auto File = LoadedFile("magenta24.bmp");
  ASSERT_EQ(Bitmap.Width(), 2);
  EXPECT_EQ(PixelsOfImage(Bitmap), PixelsOfImage(*File));
  // Can be read directly because PixelsOfImage has unpacked Bitmap just above. The corner was
  // magenta in the file and is now all zero, colour as well as alpha.
  EXPECT_EQ(Bitmap.Pixels()[0], TOXCPixel32{});
}

TEST_F(SkinImageStreamTest, AMissingResourceRaisesAndKeepsTheImage) {
  // The third name exists, but as RT_RCDATA. Resources are found by type and name together, so
  // asking for it as a bitmap has to fail like a missing name.
  const struct {
    const char* Where;
    const char16_t* Name;
    const char16_t* Type;
  } Cases[] = {{"no such stream", u"NOT_THERE", RT_RCDATA},
               {"no such bitmap", u"NOT_THERE", RT_BITMAP},
               {"a stream asked for as a bitmap", u"SKIN_FRAMES", RT_BITMAP}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Where);
    auto Image = LoadedFile("margins_tile.oxcimg");
    const TPixels Before = PixelsOfImage(*Image);
    // The resource must be found before the image is cleared. That differs from a stream that
    // turns out bad halfway, where the old content is already gone.
    EXPECT_THROW(Image->LoadFromResource(HInstance, C.Name, C.Type), EResNotFound);
    EXPECT_EQ(PixelsOfImage(*Image), Before);
  }
}
