/*
 * Runs the render base class on TRecordingRender, which writes a line of text for a call instead
 * of drawing, and compares those lines with exact lists. Tests call a method, then read Log, or
 * Drawn for the calls that would have left something visible. ClearLog drops the setup lines
 * first, but the numbers in names such as image1 go on counting, so a higher number proves that a
 * new image was made. Resources are tied to their render by pointer and by ID, and the tests on
 * foreign, released and stale images check both ties. Clip and origin changes come in pairs that
 * have to be undone, also when a draw raises.
 */
#include "graphics/OXC.Graphics.Render.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <new>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "graphics/OXC.Graphics.Dib.h"
#include "graphics/RecordingRender.h"
#include "graphics/RenderConformance.h"

namespace {

using Lines = std::vector<std::string>;

// Alpha is the top byte, so both colours are opaque. The log prints them as eight hex digits,
// FFFF0000 and FF0000FF.
constexpr TAlphaColor Red = 0xFFFF0000;
constexpr TAlphaColor Blue = 0xFF0000FF;

// A recording render in a paint session over a 100 x 100 target.
class RenderTest : public ::testing::Test {
 protected:
  // The rectangle becomes the session's clip: Clip() gives (0,0,100,100) back whenever nothing
  // narrows it, and the tile tests count on these bounds.
  void SetUp() override {
    Render.BeginPaintDC(nullptr, TRect(0, 0, 100, 100));
    // Opening the session logs a BeginPaintRect line, which would otherwise stand first in the
    // exact comparisons.
    Render.ClearLog();
  }

  TRecordingRender Render;
};

using RenderConformanceSupport::TWatchedDib;

// ---------------------------------------------------------------------------------------------
// IDs and resources

TEST(RenderIdentity, EveryRenderDrawsAPositiveIDOfItsOwn) {
  // A set drops duplicates, so its size falls below 64 as soon as one ID repeats. 64 IDs form 64 *
  // 63 / 2 = 2016 pairs, which over 2^31 values gives the chance named below.
  std::set<Integer> IDs;
  for (int I = 0; I < 64; ++I) {
    TRecordingRender R;
    EXPECT_GE(R.RenderID(), 1);
    IDs.insert(R.RenderID());
  }
  // 64 draws from 2^31 values collide with a chance of about one in a million.
  EXPECT_EQ(IDs.size(), 64u);
}

TEST(RenderIdentity, ResourcesAreAcceptedOnlyByTheirRenderUntilReleased) {
  TRecordingRender A, B;
  // suReference images keep pointing at this buffer, so it is declared before them and goes out of
  // scope after them.
  TOXCPixel32 Pixels[4] = {};
  TOwned<TOXC2DRenderImage> Image = A.CreateImage(Pixels, 2, 2, afPremultiplied, suReference);
  TOwned<TOXC2DRenderPath> Path = A.CreatePath();
  TOwned<TOXC2DRenderImageAttributes> Attributes = A.CreateImageAttributes();
  // Going through the base pointer puts the same ownership rules to an image, a path and an
  // attributes object.
  for (TOXC2DRenderResource* Resource :
       {static_cast<TOXC2DRenderResource*>(Image.get()), static_cast<TOXC2DRenderResource*>(Path.get()),
        static_cast<TOXC2DRenderResource*>(Attributes.get())}) {
    SCOPED_TRACE(U8(Resource->ClassName()));
    EXPECT_EQ(Resource->Owner(), &A);
    EXPECT_EQ(Resource->OwnerID(), A.RenderID());
    EXPECT_TRUE(A.IsValidResource(Resource));
    EXPECT_FALSE(B.IsValidResource(Resource));
    // Release cuts the tie to the render but does not free the object. The TOwned still holds it,
    // so it can be questioned afterwards.
    Resource->Release();
    EXPECT_EQ(Resource->Owner(), nullptr);
    EXPECT_EQ(Resource->OwnerID(), 0);
    EXPECT_FALSE(A.IsValidResource(Resource));
  }
  EXPECT_FALSE(A.IsValidResource(nullptr));
  // A resource made without a render answers 0, which cannot match a render because their IDs
  // start at 1.
  EXPECT_EQ(TOXC2DRenderImageAttributes(nullptr).OwnerID(), 0);
}

// These neutral values are also what a draw without attributes logs, as "255 None".
TEST(RenderIdentity, NewAttributesAreOpaqueWithoutTint) {
  TRecordingRender R;
  TOwned<TOXC2DRenderImageAttributes> Attributes = R.CreateImageAttributes();
  EXPECT_EQ(Attributes->Alpha(), 255);
  EXPECT_EQ(Attributes->TintColor(), oxAlphaColorNone);
}

TEST(RenderIdentity, OptionalAbilitiesAnswerByTheirIds) {
  // Adds the optional interface to the recorder. GdiDraw stays empty because just the query is
  // under test.
  class TGdiRender : public TRecordingRender, public IOXC2DRenderGdiCompatible {
   public:
    void GdiDraw(const TOXC2DRenderGdiDrawProc&) override {}
  };
  TGdiRender Gdi;
  TRecordingRender Plain;
  void* Answer = nullptr;
  // The ID is written out here instead of taken from IID, so a changed constant makes this query
  // fail.
  EXPECT_EQ(Gdi.QueryInterface(TGUID::Parse("{D4065B50-E628-4E99-AD58-DF771293C551}"), &Answer), S_OK);
  // With two bases the interface part has an address of its own inside the object. The cast yields
  // that address, so an answer holding the plain object pointer would not pass.
  EXPECT_EQ(Answer, static_cast<IOXC2DRenderGdiCompatible*>(&Gdi));
  EXPECT_EQ(Plain.QueryInterface(IOXC2DRenderGdiCompatible::IID, &Answer), E_NOINTERFACE);
  // An ID the class does not implement is refused even though the class does answer to another
  // one.
  EXPECT_EQ(Gdi.QueryInterface(TGUID::Parse("{90451EAC-9428-467B-8702-42035FDF253B}"), &Answer),
            E_NOINTERFACE);
  EXPECT_EQ(Gdi._AddRef(), -1);  // renders are freed by their owners
}

// ---------------------------------------------------------------------------------------------
// Images

TEST(RenderImage, KeepsPixelsAsTheUsageSays) {
  TRecordingRender R;
  TOXCPixel32 Caller[2] = {{1, 2, 3, 4}, {5, 6, 7, 8}};

  // For suCopy the image has a buffer of its own: Data() returns it, and the recorder's Pixels
  // points to the same place.
  TOwned<TOXC2DRenderImage> Copy = R.CreateImage(Caller, 2, 1, afDefined, suCopy);
  const auto* CopyPixels = static_cast<TRecordingRenderImage*>(Copy.get())->Pixels;
  ASSERT_NE(Copy->Data(), nullptr);
  EXPECT_NE(Copy->Data(), Caller);
  EXPECT_EQ(CopyPixels, Copy->Data());
  Caller[0].B = 99;  // the copy does not follow the caller's buffer
  EXPECT_EQ(CopyPixels[0], (TOXCPixel32{1, 2, 3, 4}));
  EXPECT_EQ(CopyPixels[1], (TOXCPixel32{5, 6, 7, 8}));

  // A borrowed image reports no data of its own, as there is nothing for it to free, while Pixels
  // points straight at the caller's buffer.
  TOwned<TOXC2DRenderImage> Borrowed = R.CreateImage(Caller, 2, 1, afDefined, suReference);
  EXPECT_EQ(Borrowed->Data(), nullptr);
  EXPECT_EQ(static_cast<TRecordingRenderImage*>(Borrowed.get())->Pixels, Caller);

  // Taken over: freed with the image (the sanitizer's leak check sees it go).
  TOXCPixel32* Given = TOXCColors::ClonePixels(Caller, 2, 1).release();
  // From here on the image owns Given. The release() above took it out of its smart pointer, so
  // freeing it here as well would free it twice.
  TOwned<TOXC2DRenderImage> Owned = R.CreateImage(Given, 2, 1, afDefined, suOwned);
  EXPECT_EQ(Owned->Data(), Given);
  EXPECT_EQ(Owned->Width(), 2);
  EXPECT_EQ(Owned->Height(), 1);
}

TEST(RenderImage, ImagesFromDibsArePremultipliedAndOwnTheDibOnlyWhenAsked) {
  TRecordingRender R;
  // An empty DIB and a null one both give nullptr and leave no line in the log, so callers have to
  // be ready for a null image.
  TOwned<TOXCDib> Empty = TOXCDib::CreateEmpty();
  EXPECT_EQ(R.CreateImageFromDib(Empty.get(), suCopy), nullptr);
  EXPECT_EQ(R.CreateImageFromDib(nullptr, suOwned), nullptr);
  EXPECT_TRUE(R.Log().empty()) << "an empty DIB makes no image at all";

  TOXCDib Kept(3, 2);
  // After a copy the image has no further use for the DIB, so Source() stays null and the DIB
  // remains with the test.
  TOwned<TOXC2DRenderImage> Copy = R.CreateImageFromDib(&Kept, suCopy);
  EXPECT_EQ(Copy->Source(), nullptr);
  TOwned<TOXC2DRenderImage> Borrowed = R.CreateImageFromDib(&Kept, suReference);
  EXPECT_EQ(static_cast<TRecordingRenderImage*>(Borrowed.get())->Pixels, Kept.Colors());

  bool Freed = false;
  // Allocated with plain new because suOwned hands it to the image. The watched DIB sets Freed
  // when it is destroyed, so the flag is declared first.
  auto* Given = new TWatchedDib(3, 2, Freed);
  TOwned<TOXC2DRenderImage> Owned = R.CreateImageFromDib(Given, suOwned);
  EXPECT_EQ(Owned->Source(), Given);
  // The pixels are borrowed from the DIB the image now owns.
  EXPECT_EQ(static_cast<TRecordingRenderImage*>(Owned.get())->Pixels, Given->Colors());
  EXPECT_EQ(Owned->Data(), nullptr);
  // The third line says suReference although suOwned was asked for: the ownership covers the DIB,
  // while the pixels are merely borrowed from it.
  EXPECT_EQ(R.Log(), (Lines{"CreateImage image1 3x2 afPremultiplied suCopy",
                            "CreateImage image2 3x2 afPremultiplied suReference",
                            "CreateImage image3 3x2 afPremultiplied suReference"}));
  // The DIB goes together with its image, so the checks that read Given all come before this line.
  Owned.reset();
  EXPECT_TRUE(Freed);
}

TEST_F(RenderTest, AnImageOfAnotherRenderIsIgnored) {
  TRecordingRender Other;
  TOXCPixel32 Pixels[4] = {};
  TOwned<TOXC2DRenderImage> Foreign = Other.CreateImage(Pixels, 2, 2, afPremultiplied, suReference);
  TOwned<TOXC2DRenderImage> Own = Render.CreateImage(Pixels, 2, 2, afPremultiplied, suReference);
  TOwned<TOXC2DRenderImageAttributes> ForeignAttributes = Other.CreateImageAttributes();
  // An alpha of 10 would show up in the log if these attributes were honoured. The 255 expected at
  // the end proves that they were dropped.
  ForeignAttributes->SetAlpha(10);
  TOwned<TOXC2DRenderImage> Released = Render.CreateImage(Pixels, 2, 2, afPremultiplied, suReference);
  // The object is still alive but has lost its render, so drawing has to refuse it just like the
  // foreign one.
  Released->Release();
  Render.ClearLog();

  Render.DrawImage(Foreign.get(), TRect(0, 0, 2, 2), TRect(0, 0, 2, 2), 255);
  Render.DrawImage(Released.get(), TRect(0, 0, 2, 2), TRect(0, 0, 2, 2), 255);
  Render.DrawImageWhole(nullptr, TRect(0, 0, 2, 2));
  Render.DrawImageAttributes(Foreign.get(), TRect(0, 0, 2, 2), TRect(0, 0, 2, 2), nullptr);
  EXPECT_TRUE(Render.Drawn().empty());
  // Attributes of another render count as none.
  Render.DrawImageAttributes(Own.get(), TRect(0, 0, 2, 2), TRect(0, 0, 2, 2), ForeignAttributes.get());
  EXPECT_EQ(Render.Drawn(), (Lines{"DrawImageAttributes image1 (0,0,2,2) (0,0,2,2) 255 None"}));
}

TEST_F(RenderTest, DrawDibMakesItsImageOnceAndAgainWhenTheCacheIsNotThisRenders) {
  TOXCDib Dib(4, 3);
  TOwned<TOXC2DRenderImage> Cache;
  // The first call fills Cache and the second finds it valid, which is why the log holds one
  // CreateImage line and two DrawImage lines.
  Render.DrawDib(&Dib, TRect(10, 10, 14, 13), &Cache);
  Render.DrawDib(&Dib, TRect(20, 10, 24, 13), &Cache);
  ASSERT_NE(Cache, nullptr);
  EXPECT_TRUE(Render.IsValidResource(Cache.get()));
  EXPECT_EQ(Render.Log(), (Lines{"CreateImage image1 4x3 afPremultiplied suReference",
                                 "DrawImage image1 (10,10,14,13) (0,0,4,3) 255",
                                 "DrawImage image1 (20,10,24,13) (0,0,4,3) 255"}));

  // Released, or of another render: made again.
  Cache->Release();
  Render.ClearLog();
  Render.DrawDib(&Dib, TRect(0, 0, 4, 3), &Cache);
  TRecordingRender Other;
  // Other logs the making of this image in its own log, so the image3 line expected below can only
  // come from Render replacing the foreign image in the cache.
  Cache = Other.CreateImageFromDib(&Dib, suReference);
  Render.DrawDib(&Dib, TRect(0, 0, 4, 3), &Cache);
  EXPECT_EQ(Cache->Owner(), &Render);
  EXPECT_EQ(Render.Log(), (Lines{"CreateImage image2 4x3 afPremultiplied suReference",
                                 "DrawImage image2 (0,0,4,3) (0,0,4,3) 255",
                                 "CreateImage image3 4x3 afPremultiplied suReference",
                                 "DrawImage image3 (0,0,4,3) (0,0,4,3) 255"}));

  // Without a cache the image lives for the one draw; an empty DIB draws nothing and caches nothing.
  Render.ClearLog();
  // Cache still holds a valid image3, but it is not passed in, so an image4 is made for this call.
  Render.DrawDib(&Dib, TRect(1, 1, 5, 4));
  TOwned<TOXCDib> Empty = TOXCDib::CreateEmpty();
  TOwned<TOXC2DRenderImage> EmptyCache;
  Render.DrawDib(Empty.get(), TRect(1, 1, 5, 4), &EmptyCache);
  EXPECT_EQ(EmptyCache, nullptr);
  EXPECT_EQ(Render.Log(), (Lines{"CreateImage image4 4x3 afPremultiplied suReference",
                                 "DrawImage image4 (1,1,5,4) (0,0,4,3) 255"}));
}

TEST(RenderDrawDib, ACacheFilledByAFreedRenderIsMadeAgainByANewOneAtTheSameAddress) {
  TOXCDib Dib(2, 2);
  TOwned<TOXC2DRenderImage> Cache;
  // Raw storage lets one render be destroyed and another be built at exactly the same address.
  // Ordinary allocation could not promise that.
  alignas(TRecordingRender) std::byte Place[sizeof(TRecordingRender)];

  auto* First = ::new (Place) TRecordingRender();
  First->DrawDib(&Dib, TRect(0, 0, 2, 2), &Cache);
  // Read before the destructor runs, since the object may not be asked afterwards. Later on First
  // serves merely as an address.
  const Integer FirstID = First->RenderID();
  First->~TRecordingRender();

  // Two draws of the same ID are one chance in 2^31; drawing again keeps the test exact.
  auto* Second = ::new (Place) TRecordingRender();
  while (Second->RenderID() == FirstID) {
    Second->~TRecordingRender();
    Second = ::new (Place) TRecordingRender();
  }
  ASSERT_EQ(static_cast<void*>(Second), static_cast<void*>(First));
  EXPECT_EQ(Cache->Owner(), Second) << "the stale image points at the new render's address";
  // The owner pointer already matches, so the refusal has to come from the ID: the image carries
  // the first render's, and the loop above made sure that the second one differs.
  EXPECT_FALSE(Second->IsValidResource(Cache.get()));

  Second->DrawDib(&Dib, TRect(0, 0, 2, 2), &Cache);
  EXPECT_TRUE(Second->IsValidResource(Cache.get()));
  EXPECT_EQ(Second->Log(), (Lines{"CreateImage image1 2x2 afPremultiplied suReference",
                                  "DrawImage image1 (0,0,2,2) (0,0,2,2) 255"}));
  // Nothing destroys an object built by placement new on its own, so the destructor is called by
  // hand. The image goes first, while its render is still alive.
  Cache.reset();
  Second->~TRecordingRender();
}

// ---------------------------------------------------------------------------------------------
// Tiles

TEST_F(RenderTest, TileImageLaysTilesRowByRowInsideAClip) {
  // For the 40 x 20 target, columns start at 0, 16 and 32 and rows at 0 and 16, which makes six
  // tiles. The last one reaches (48,32), past the target, and is cut by the clip rather than by a
  // smaller source.
  TOXCPixel32 Pixels[16 * 16] = {};
  TOwned<TOXC2DRenderImage> Tile = Render.CreateImage(Pixels, 16, 16, afPremultiplied, suReference);
  TOwned<TOXC2DRenderImageAttributes> Attributes = Render.CreateImageAttributes();
  Attributes->SetAlpha(128);
  Render.ClearLog();

  Render.TileImage(Tile.get(), TRect(0, 0, 40, 20), TRect(0, 0, 16, 16), nullptr);
  Render.TileImage(Tile.get(), TRect(50, 60, 55, 62), TRect(4, 4, 8, 10), Attributes.get());
  EXPECT_EQ(Render.Log(), (Lines{
                              "IntersectClipRect (0,0,40,20) True",
                              "DrawImageAttributes image1 (0,0,16,16) (0,0,16,16) 255 None",
                              "DrawImageAttributes image1 (16,0,32,16) (0,0,16,16) 255 None",
                              "DrawImageAttributes image1 (32,0,48,16) (0,0,16,16) 255 None",
                              "DrawImageAttributes image1 (0,16,16,32) (0,0,16,16) 255 None",
                              "DrawImageAttributes image1 (16,16,32,32) (0,0,16,16) 255 None",
                              "DrawImageAttributes image1 (32,16,48,32) (0,0,16,16) 255 None",
                              "RestoreClipRegion",
                              // 5 x 2 over 4 x 6 tiles: two columns, one row, the source kept.
                              "IntersectClipRect (50,60,55,62) True",
                              "DrawImageAttributes image1 (50,60,54,66) (4,4,8,10) 128 None",
                              "DrawImageAttributes image1 (54,60,58,66) (4,4,8,10) 128 None",
                              "RestoreClipRegion",
                          }));
  // Depth 0 means that each narrowed clip was given back. The next line checks that the bounds are
  // the session's again.
  EXPECT_EQ(Render.ClipDepth(), 0);
  EXPECT_EQ(Render.Clip(), TRect(0, 0, 100, 100));
}

// A target far larger than the clip lays only the tiles that meet the clip, so that a huge
// control with a tiled drawable paints in the time of its visible part.
TEST_F(RenderTest, TileImageOverAHugeTargetLaysOnlyTheTilesTheClipShows) {
  TOXCPixel32 Pixels[16 * 16] = {};
  TOwned<TOXC2DRenderImage> Tile = Render.CreateImage(Pixels, 16, 16, afPremultiplied, suReference);
  // 1000000000 is 62500000 * 16, so a grid starting there has a tile edge at 0. Starting 8 further
  // left and 4 higher moves the first visible tile to (-8,-4). The last case holds 20 x 20 = 400
  // tiles.
  struct Case {
    const char* Name;
    TRect Target;
    Integer FirstLeft, FirstTop;  // the top-left tile that meets the session's clip (0, 0, 100, 100)
  } Cases[] = {
      {"from the top-left", {0, 0, 2000000000, 2000000000}, 0, 0},
      {"around the clip", {-1000000000, -1000000000, 1000000000, 1000000000}, 0, 0},
      {"tiles across the clip's edge", {-1000000008, -1000000004, 1000000000, 1000000000}, -8, -4},
      {"a grid just above the blind limit", {0, 0, 16 * 20, 16 * 20}, 0, 0},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    Render.ClearLog();
    Render.TileImage(Tile.get(), C.Target, TRect(0, 0, 16, 16), nullptr);
    std::vector<std::string> Draws;
    // Clip calls and visibility questions are left out, but the draws keep their order, so the
    // comparison still checks that tiles go row by row.
    for (const std::string& Line : Render.Log())
      if (Line.starts_with("DrawImageAttributes")) Draws.push_back(Line);
    std::vector<std::string> Expected;
    // Builds the visible part of the grid. Starting at 0 the tops are 0, 16 and so on to 96, seven
    // of them; starting at -8 or -4 there are seven as well, so each case expects 7 x 7 = 49
    // draws.
    for (Integer Top = C.FirstTop; Top < 100; Top += 16)
      for (Integer Left = C.FirstLeft; Left < 100; Left += 16)
        Expected.push_back("DrawImageAttributes image1 " +
                           RecordingText::Rect(TRect(Left, Top, Left + 16, Top + 16)) +
                           " (0,0,16,16) 255 None");
    EXPECT_EQ(Draws, Expected);
    // With 49 draws the log must stay below 249 lines. One question per tile would already need
    // 400 in the smallest case.
    EXPECT_LT(Render.Log().size(), Draws.size() + 200) << "a few questions to the clip, not one per tile";
    EXPECT_EQ(Render.ClipDepth(), 0);
  }
}

TEST_F(RenderTest, TileImageDrawsNothingWithoutTilesOrWithoutAVisibleTarget) {
  TOXCPixel32 Pixels[16 * 16] = {};
  TOwned<TOXC2DRenderImage> Tile = Render.CreateImage(Pixels, 16, 16, afPremultiplied, suReference);
  Render.ClearLog();
  // Each case has a side of zero or negative length, either in the target or in the source tile. A
  // tile without width could never advance across the target.
  struct Case {
    const char* Name;
    TRect Target;
    TRect Source;
  } Cases[] = {
      {"a target narrower than a pixel", {5, 0, 5, 20}, {0, 0, 16, 16}},
      {"a target lower than a pixel", {0, 7, 40, 7}, {0, 0, 16, 16}},
      {"a reversed target", {40, 0, 0, 20}, {0, 0, 16, 16}},
      {"a tile of no width", {0, 0, 40, 20}, {3, 0, 3, 16}},
      {"a reversed tile", {0, 0, 40, 20}, {16, 16, 0, 0}},
  };
  // The log is not cleared between the cases: each must leave it empty, so the line compared after
  // the loop is the first one written.
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    Render.TileImage(Tile.get(), C.Target, C.Source, nullptr);
    EXPECT_TRUE(Render.Log().empty()) << "the clip is not touched either";
  }
  // Outside the session's clip: the clip refuses, and there is nothing to restore.
  Render.TileImage(Tile.get(), TRect(200, 0, 240, 20), TRect(0, 0, 16, 16), nullptr);
  EXPECT_EQ(Render.Log(), (Lines{"IntersectClipRect (200,0,240,20) False"}));
}

TEST_F(RenderTest, TileImageGivesTheClipBackWhenADrawRaises) {
  TOXCPixel32 Pixels[16 * 16] = {};
  TOwned<TOXC2DRenderImage> Tile = Render.CreateImage(Pixels, 16, 16, afPremultiplied, suReference);
  Render.ClearLog();
  // The 40 x 20 target needs six tiles. Raising at the second one stops the work midway, with the
  // clip still narrowed.
  int Draws = 0;
  // The hook runs inside the recorded call, so the exception leaves through TileImage. The counter
  // passes 2 once, so later calls do not raise again.
  Render.OnCall = [&](const TRecordedCall& Call) {
    if (Call.Text.starts_with("DrawImageAttributes") && ++Draws == 2) throw EInvalidGraphicOperation(u"lost");
  };
  ExpectRaises<EInvalidGraphicOperation>(
      [&] { Render.TileImage(Tile.get(), TRect(10, 10, 50, 30), TRect(0, 0, 16, 16), nullptr); }, u"lost");
  // The restore comes after the failed draw, and no further tile was attempted.
  EXPECT_EQ(Render.Log().back(), "RestoreClipRegion");
  EXPECT_EQ(Render.ClipDepth(), 0);
  EXPECT_EQ(Render.Clip(), TRect(0, 0, 100, 100));
}

// ---------------------------------------------------------------------------------------------
// Paths

TEST(RenderPath, RoundRectanglesCapTheirRadiiAndFallBackToRectangles) {
  // Three lines are enough for the four sides, because FigureClose joins (0,30) back to (0,0).
  const Lines Rectangle{"FigureStart", "AddLine 0 0 12 0", "AddLine 12 0 12 30", "AddLine 12 30 0 30",
                        "FigureClose"};
  // The capped radii are a third of each side: 12 / 3 = 4, while 10 is just 30 / 3 and stays. In
  // the first arc, 8 10 is the centre, 4 10 the radii, 270 the start and 90 the sweep, so it leads
  // from (8,0), where the top line ends, to (12,10), where the right one begins.
  struct Case {
    const char* Name;
    Single RadiusX, RadiusY;
    Lines Steps;
  } Cases[] = {
      {"radii 10 on 12 x 30 become 4 and 10",
       10,
       10,
       {"FigureStart", "AddLine 4 0 8 0", "AddArc 8 10 4 10 270 90", "AddLine 12 10 12 20",
        "AddArc 8 20 4 10 0 90", "AddLine 8 30 4 30", "AddArc 4 20 4 10 90 90", "AddLine 0 20 0 10",
        "AddArc 4 10 4 10 180 90", "FigureClose"}},
      {"radius 0", 0, 0, Rectangle},
      {"radius 0.00005", 0.00005f, 0.00005f, Rectangle},
      {"one radius 0", 5, 0, Rectangle},
      {"one radius about 0", 0.00005f, 5, Rectangle},
      {"a negative radius", -3, 5, Rectangle},
  };
  TRecordingRender R;
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    TOwned<TOXC2DRenderPath> Path = R.CreatePath();
    Path->AddRoundRect(TRectF(0, 0, 12, 30), C.RadiusX, C.RadiusY);
    EXPECT_EQ(static_cast<TRecordingRenderPath*>(Path.get())->Steps, C.Steps);
  }
}

TEST(RenderPath, ARoundRectangleClosesItsFigureWhenAStepRaises) {
  TRecordingRender R;
  TOwned<TOXC2DRenderPath> Path = R.CreatePath();
  // A reference into the path, which outlives the exception, so the steps can be read after the
  // raise.
  auto& Steps = static_cast<TRecordingRenderPath*>(Path.get())->Steps;
  // The path records a step before it calls this hook, so the arc that fails is itself in the
  // expected list.
  static_cast<TRecordingRenderPath*>(Path.get())->OnStep = [](const std::string& Step) {
    if (Step.starts_with("AddArc 20 20")) throw EInvalidGraphicOperation(u"arc");  // the second corner
  };
  ExpectRaises<EInvalidGraphicOperation>([&] { Path->AddRoundRect(TRectF(0, 0, 30, 30), 10, 10); }, u"arc");
  // The lines and arcs after the failure are missing, yet FigureClose is there: an open figure
  // would spoil whatever is added to the path next. Radius 10 on a side of 30 is not reduced.
  EXPECT_EQ(Steps, (Lines{"FigureStart", "AddLine 10 0 20 0", "AddArc 20 10 10 10 270 90",
                          "AddLine 30 10 30 20", "AddArc 20 20 10 10 0 90", "FigureClose"}));
}

// ---------------------------------------------------------------------------------------------
// The origin

TEST_F(RenderTest, TheOriginMovesDrawingClippingAndVisibilityButNotMeasuring) {
  // ModifyOrigin returns the origin from before the move. The origin is kept negated: a move by
  // (10,5) stores (-10,-5), and drawing subtracts it, so 0 0 4 4 arrives as 10 5 14 9.
  const TPoint Before = Render.ModifyOrigin(10, 5);
  EXPECT_EQ(Before, TPoint(0, 0));
  EXPECT_EQ(Render.Origin(), TPoint(-10, -5));
  Render.FillRectangle(0, 0, 4, 4, Red);
  // Moves add up: 10 + 1 and 5 + 2 put the zero point at (11,7), so the line from (0,0) to (3,4)
  // is logged as 11,7 to 14,11.
  const TPoint Inner = Render.ModifyOrigin(1, 2);
  EXPECT_EQ(Inner, TPoint(-10, -5));
  const TPoint Line[] = {{0, 0}, {3, 4}};
  Render.DrawLinesArray(Line, Blue, 1);
  Render.DrawLine(0, 0, 1, 1, Blue, 2, ssDot);
  // Receives the clip as it was. RestoreClipRegion needs this same value to undo the narrowing.
  Pointer Saved = nullptr;
  ASSERT_TRUE(Render.IntersectClipRect(TRect(0, 0, 8, 8), Saved));
  EXPECT_EQ(Render.Clip(), TRect(11, 7, 19, 15));
  Render.RestoreClipRegion(Saved);
  // Moved by (11,7) this becomes (0,0,1,1), the first pixel of the clip. Without the move it would
  // lie outside, and the answer would be False.
  Render.IsVisible(TRect(-11, -7, -10, -6));
  TFont Font;
  // The rectangle goes in and out: its corner (1,2) stays, and the far corner shrinks to the text,
  // here 16 x 16. The log shows it unmoved, since a size does not depend on the origin.
  TRect Measured(1, 2, 100, 100);
  Render.MeasureText(u"ab", &Font, Measured, false);
  EXPECT_EQ(Measured, TRect(1, 2, 17, 18));
  Render.DrawText(u"ab", TRect(0, 0, 20, 10), Red, &Font, taCenter, taVerticalCenter, false);
  // Undone in reverse order: Inner brings back (-10,-5), then Before brings back (0,0). The two
  // fills that follow are logged at 0 0 again.
  Render.RestoreOrigin(Inner);
  Render.RestoreOrigin(Before);
  Render.FillRectangle(0, 0, 4, 4, Red);
  Render.FillRectangleI(TRect(0, 0, 4, 4), Red);

  EXPECT_EQ(Render.Log(), (Lines{
                              "FillRectangle 10 5 14 9 FFFF0000",
                              "DrawLines [11,7 14,11] FF0000FF 1 ssSolid",
                              "DrawLine 11 7 12 8 FF0000FF 2 ssDot",
                              "IntersectClipRect (11,7,19,15) True",
                              "RestoreClipRegion",
                              "IsVisible (0,0,1,1) True",
                              "MeasureText \"ab\" (1,2,100,100)",
                              "DrawText \"ab\" (11,7,31,17) FFFF0000 taCenter taVerticalCenter",
                              "FillRectangle 0 0 4 4 FFFF0000",
                              "FillRectangle 0 0 4 4 FFFF0000",
                          }));
}

// ---------------------------------------------------------------------------------------------
// What draws nothing

TEST_F(RenderTest, InvisibleColoursWidthsAndShortPointListsDrawNothing) {
  const TPoint One[] = {{3, 3}};
  const TPoint Two[] = {{3, 3}, {9, 9}};
  // These calls are passed on and then dropped for a colour, width, point list, size or text that
  // shows nothing. Drawn therefore stays empty while Calls counts ten.
  Render.DrawLine(0, 0, 10, 10, oxAlphaColorDefault, 1, ssSolid);
  Render.DrawLine(0, 0, 10, 10, oxAlphaColorNone, 1, ssSolid);
  Render.DrawLine(0, 0, 10, 10, Red, 0, ssSolid);
  Render.DrawLine(0, 0, 10, 10, Red, -1, ssSolid);
  Render.FillPolygon(One, Red);
  Render.DrawPolygon(One, Red, 1, ssSolid);
  Render.DrawLinesArray(One, Red, 1);
  Render.DrawRectangle(5, 0, 5, 10, Red, 1, ssSolid);
  Render.FillEllipse(0, 0, 10, 10, oxAlphaColorDefault);
  Render.DrawText(u"", TRect(0, 0, 10, 10), Red, nullptr, taLeftJustify, taAlignTop, false);
  EXPECT_TRUE(Render.Drawn().empty());
  EXPECT_EQ(Render.Calls().size(), 10u) << "each of them still reached the back end";

  // The helpers do not even pass empty input on.
  Render.ClearLog();
  Render.DrawLinesArray({}, Red, 1);
  Render.DrawCurve(Red, {}, 0.5f, 1);
  Render.FillRectangleI(TRect(0, 0, 0, 10), Red);
  EXPECT_TRUE(Render.Log().empty());

  // Two points are the smallest polygon that counts as drawn; the single point above was dropped.
  Render.FillPolygon(Two, Red);
  EXPECT_EQ(Render.Drawn(), (Lines{"FillPolygon [3,3 9,9] FFFF0000"}));
}

// ---------------------------------------------------------------------------------------------
// The base forms

TEST_F(RenderTest, BaseFormsAreMadeOfTheirPrimitives) {
  const TPoint Points[] = {{0, 0}, {10, 0}, {5, 8}};
  TOXCPixel32 Pixels[6] = {};
  TOwned<TOXC2DRenderImage> Image = Render.CreateImage(Pixels, 3, 2, afPremultiplied, suReference);
  Render.ClearLog();

  // The base curve is made of straight lines through the given points, so the 0.5 leaves no trace
  // in the log. FillCurve likewise ends as a plain polygon.
  Render.DrawCurve(Red, Points, 0.5f, 2);
  Render.FillCurve(Red, Points, 0.5f);
  // The fill comes before the outline, so the outline is not painted over. EllipseI keeps the same
  // order.
  Render.Polygon(Points, Blue, Red, 1.5f, ssDash);
  // The logged matrix has the scale in its first and fourth numbers and the shift in the last two,
  // so each helper is one ModifyWorldTransform call.
  Render.ScaleWorldTransform(2, 3);
  Render.TranslateWorldTransform(4, 5);
  Render.ScaleWorldTransformUniform(0.5f);
  Render.DrawRectangleI(TRect(1, 2, 3, 4), Red, 1);
  Render.FillRectangleI(TRect(1, 2, 3, 4), Red);
  Render.EllipseI(TRect(0, 0, 6, 4), Blue, Red, 1, ssDot);
  // The source rectangle is taken from the image's own size, 3 x 2, and stretched over the 6 x 4
  // target.
  Render.DrawImageWhole(Image.get(), TRect(5, 5, 11, 9), 77);
  Render.SetGeometrySmoothing(TOXCBoolean::True);

  EXPECT_EQ(Render.Log(), (Lines{
                              "DrawLines [0,0 10,0 5,8] FFFF0000 2 ssSolid",
                              "FillPolygon [0,0 10,0 5,8] FFFF0000",
                              "FillPolygon [0,0 10,0 5,8] FF0000FF",
                              "DrawPolygon [0,0 10,0 5,8] FFFF0000 1.5 ssDash",
                              "ModifyWorldTransform 2 0 0 3 0 0",
                              "ModifyWorldTransform 1 0 0 1 4 5",
                              "ModifyWorldTransform 0.5 0 0 0.5 0 0",
                              "DrawRectangle 1 2 3 4 FFFF0000 1 ssSolid",
                              "FillRectangle 1 2 3 4 FFFF0000",
                              "FillEllipse 0 0 6 4 FF0000FF",
                              "DrawEllipse 0 0 6 4 FFFF0000 1 ssDot",
                              "DrawImage image1 (5,5,11,9) (0,0,3,2) 77",
                              "SetGeometrySmoothing True",
                          }));
}

TEST(RenderSession, BeginPaintOpensOnTheClipBoxOfTheDC) {
  TOXCDib Dib(30, 20);
  TRecordingRender R;
  R.BeginPaint(Dib.Handle());
  R.EndPaint();
  // Narrows the clip of the DC itself. It lasts beyond the session, and the canvas session opened
  // next starts from the same narrowed box instead of the full 30 x 20.
  IntersectClipRect(Dib.Handle(), 5, 6, 25, 16);
  R.BeginPaintCanvas(Dib.Canvas());
  R.EndPaint();
  // Here the rectangle comes from the caller, so no DC is needed. The session is still open when
  // the log is compared, hence no third EndPaint.
  R.BeginPaintDC(nullptr, TRect(1, 2, 3, 4));
  EXPECT_EQ(R.Log(), (Lines{"BeginPaintRect (0,0,30,20) (0,0,30,20)", "EndPaint",
                            "BeginPaintRect (5,6,25,16) (5,6,25,16)", "EndPaint",
                            "BeginPaintRect (1,2,3,4) (1,2,3,4)"}));
}

// ---------------------------------------------------------------------------------------------
// The conformance suite's rules on the recording render; its pixel checks run on the back ends
// that draw.

struct TRecordingRenderTraits : TRenderConformanceTraits {
  // Hands the shared suite a recorder behind the base type, so its rules can reach it just through
  // the common interface.
  static TOwned<TOXC2DRender> Create() { return MakeOwned<TRecordingRender>(); }
};

INSTANTIATE_TYPED_TEST_SUITE_P(Recording, RenderRules, TRecordingRenderTraits);

}  // namespace
