// The checks every render back end passes: two typed GoogleTest suites over a traits type that
// makes the render and opens its sessions on a target DIB.
//
// - RenderRules needs no pixels: resources stamped with their render, image ownership, the DrawDib
//   cache, origin and transform arithmetic, the clip's answers, MeasureText and the origin.
// - RenderPixels paints into the target and reads it back after EndPaint: the origin, nothing
//   drawn for invisible colours, widths, short point lists and foreign resources, clips that nest,
//   transforms, alpha formats, tiles, polygons, curves, ellipses, rectangles, the checkerboard,
//   gradients, paths and text. Samples are taken where anti-aliasing cannot reach, so every back
//   end answers the same bytes; strokes are 2 pixels wide on whole coordinates for that reason.
//
// A back end instantiates both with its traits:
//
//   struct TCairoRenderTraits : TRenderConformanceTraits {
//     static TOwned<TOXC2DRender> Create() { return MakeOwned<TOXCCairoRender>(); }
//     static constexpr bool AlwaysVisible = true;      // the one difference its rules allow
//   };
//   INSTANTIATE_TYPED_TEST_SUITE_P(Cairo, RenderRules, TCairoRenderTraits);
//   INSTANTIATE_TYPED_TEST_SUITE_P(Cairo, RenderPixels, TCairoRenderTraits);
//
// The traits change only the differences the back ends are allowed: the far edges of DrawRectangle
// pulled in by a pixel, a checkerboard anchored at the world origin instead of at its rectangle, a
// checkerboard drawn opaque, and a clip that cannot tell what is visible (IsVisible and
// IntersectClipRect always True). Everything else is strict. A render that draws no pixels (the
// recording render) says so, and its pixel checks are skipped.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "OXC/Base/OXC.Geometry.h"
#include "graphics/OXC.Graphics.Dib.h"
#include "graphics/OXC.Graphics.Render.h"

// Drives a render through a traits type and compares its answers and painted pixels with what
// every back end must give. The traits create the render and open and close its sessions, and the
// fixture holds that render, the target DIB and a flag telling whether a session is open. A test
// makes its resources, draws between Begin and End (or through Paint, which brackets one
// callback), and reads the target after the session has ended. Where back ends may differ, the
// expected value is computed from the traits' constants, so the same test body serves them all.
enum class THatchAnchor : uint8_t { AtRectangle, AtWorldOrigin };

// The rules as the render's contract states them.
struct TRenderConformanceTraits {
  // DrawRectangle's right and bottom edges one pixel in.
  static constexpr bool PullsInRectangleEdges = false;
  // Picks the point from which the checkerboard test counts cells. With cells of 4 and a rectangle
  // starting at x = 4, its first cell is cell 0 when counted from the rectangle and cell 1 when
  // counted from the world origin, which swaps the two colours.
  static constexpr THatchAnchor HatchAnchor = THatchAnchor::AtRectangle;
  // FillHatchRectangle drops the alpha of both colours.
  static constexpr bool OpaqueHatch = false;
  // IsVisible and IntersectClipRect answer True for every rectangle.
  static constexpr bool AlwaysVisible = false;

  // Opens a session over the whole target.
  static void BeginPaint(TOXC2DRender& Render, TOXCDib& Target) {
    // The fixture calls this as Traits::BeginPaint, so a derived traits type replaces it by
    // declaring a function of the same name. The choice is made at compile time and nothing here
    // is virtual.
    Render.BeginPaintDC(Target.Handle(), Target.ClientRect());
  }
  // Ends the session; a render that delivers its frame elsewhere (its own window) brings it into
  // the target here.
  static void EndPaint(TOXC2DRender& Render, TOXCDib&) { Render.EndPaint(); }
};

namespace RenderConformanceSupport {

// The five named colours are opaque. Premultiplying leaves an opaque colour unchanged, so tests
// can compare them for equality; half-transparent results go through Near instead.
inline constexpr TAlphaColor Red = 0xFFFF0000;
inline constexpr TAlphaColor Green = 0xFF00FF00;
inline constexpr TAlphaColor Blue = 0xFF0000FF;
inline constexpr TAlphaColor White = 0xFFFFFFFF;
inline constexpr TAlphaColor Black = 0xFF000000;

// A DIB that says when it is freed.
class TWatchedDib : public TOXCDib {
 public:
  // Keeps a reference to the caller's flag, so the flag has to outlive the DIB. The ownership test
  // declares Freed before the image that takes the DIB over.
  TWatchedDib(Integer Width, Integer Height, bool& AFreed) : TOXCDib(Width, Height), FFreed(AFreed) {}
  ~TWatchedDib() override { FFreed = true; }

 private:
  bool& FFreed;
};

// Compares the channels one by one, with the limit included: 126 against 128 passes with a
// tolerance of 2, and 125 does not. One channel out of range fails the whole pixel, alpha
// included.
inline bool Near(TOXCPixel32 A, TOXCPixel32 B, int Tolerance) {
  return std::abs(A.B - B.B) <= Tolerance && std::abs(A.G - B.G) <= Tolerance &&
         std::abs(A.R - B.R) <= Tolerance && std::abs(A.A - B.A) <= Tolerance;
}

// Converts the channels to decimal numbers for failure messages, in the order they stand in a
// pixel initialiser. {0, 0, 128, 128} reads "B0 G0 R128 A128", which is half-transparent red,
// premultiplied.
inline std::string Text(TOXCPixel32 P) {
  return "B" + std::to_string(P.B) + " G" + std::to_string(P.G) + " R" + std::to_string(P.R) + " A" +
         std::to_string(P.A);
}

}  // namespace RenderConformanceSupport

// ---------------------------------------------------------------------------------------------
// The fixture both suites share: a new render and a cleared 64 x 48 target for every test.
template <class Traits>
class TRenderConformanceFixture : public ::testing::Test {
 protected:
  // Width is also the row stride in Pixel, and the sample points in the tests are chosen to fit 64
  // x 48. A smaller target would make some of them read outside the buffer.
  static constexpr Integer Width = 64;
  static constexpr Integer Height = 48;

  // GoogleTest builds a new fixture object for each test, so an origin, clip or transform left
  // behind by one test cannot reach the next. The pixel checks count on the new target holding
  // zeros.
  void SetUp() override {
    Render = Traits::Create();
    Target = TOXCDib::Create(Width, Height);
  }
  // A failed ASSERT returns from the test body at once and can leave a session open. Closing it
  // here happens before the members are destroyed, while both the render and its target still
  // exist.
  void TearDown() override {
    if (FPainting) End();
  }

  // The flag is raised after the traits have opened the session. If opening throws, TearDown finds
  // the flag down and does not try to end a session that did not start.
  void Begin() {
    Traits::BeginPaint(*Render, *Target);
    FPainting = true;
  }
  // The flag goes down before the traits are called, so an EndPaint that throws is not called a
  // second time by TearDown.
  void End() {
    FPainting = false;
    Traits::EndPaint(*Render, *Target);
  }
  // One whole session: the target is read only after EndPaint, when every back end has delivered.
  void Paint(const std::function<void(TOXC2DRender&)>& Draw) {
    // An ASSERT that fails inside Draw returns from the callback only, so End still runs. If Draw
    // throws, End is skipped here and TearDown closes the session.
    Begin();
    Draw(*Render);
    End();
  }

  // Rows follow each other without padding, the top one first: pixel (3, 2) is entry 2 * 64 + 3 =
  // 131. The coordinates are not checked, so callers stay within the target.
  TOXCPixel32 Pixel(Integer X, Integer Y) const { return Target->Colors()[Y * Width + X]; }
  // Gives the pixel in the form of the colour constants, for exact comparison. An untouched pixel
  // reads as 0, which is what the tests expect wherever nothing was drawn.
  TAlphaColor At(Integer X, Integer Y) const { return oxAlphaColorFromPixel(Pixel(X, Y)); }
  // The bounds of the pixels that are not 0; (0, 0, 0, 0) when there are none.
  TRect Painted() const {
    // Right and Bottom are exclusive, as in other rectangles: a single painted pixel at (5, 7)
    // gives (5, 7, 6, 8).
    TRect Bounds;
    bool Any = false;
    for (Integer Y = 0; Y < Height; ++Y)
      for (Integer X = 0; X < Width; ++X)
        if (At(X, Y) != 0) {
          // The first painted pixel has to replace the bounds instead of widening them. Starting
          // from the zero rectangle, std::min would hold Left and Top at 0 wherever the drawing
          // lies.
          Bounds = Any ? TRect(std::min(Bounds.Left, X), std::min(Bounds.Top, Y),
                               std::max(Bounds.Right, X + 1), std::max(Bounds.Bottom, Y + 1))
                       : TRect(X, Y, X + 1, Y + 1);
          Any = true;
        }
    return Bounds;
  }
  // Needed between two sessions of one test when the second check expects zeros around its
  // drawing, because opening a session leaves earlier pixels in place. ResourcesOutliveSessions
  // relies on that and does not call this.
  void Clear() { Target->Reset(); }

  TOwned<TOXC2DRender> Render;
  TOwned<TOXCDib> Target;

 private:
  // True from a successful Begin until End starts. It is private, so the suites change it only by
  // opening and closing sessions.
  bool FPainting = false;
};

// =============================================================================================
// The rules that need no pixels

template <class Traits>
class RenderRules : public TRenderConformanceFixture<Traits> {};

// Declares the suite without a type. The tests below are templates: TypeParam is the traits type,
// and fixture members need this-> because the base class depends on that type. They run for a back
// end once it instantiates the suite.
TYPED_TEST_SUITE_P(RenderRules);

// Checks one resource of each kind while it belongs to its render and again after Release. The
// resources are made outside a session, so a back end must be able to create them without a
// target.
TYPED_TEST_P(RenderRules, ResourcesCarryTheirRenderUntilReleased) {
  TOXC2DRender& R = *this->Render;
  // A second render alive at the same time. Being of the same class must not be enough for a
  // resource to pass as valid; the render that made it decides.
  TOwned<TOXC2DRender> Other = TypeParam::Create();
  EXPECT_FALSE(R.GetShortName().empty());
  EXPECT_FALSE(R.GetDisplayName().empty());
  EXPECT_NE(R.RenderID(), 0);

  TOXCPixel32 Pixels[4] = {};
  TOwned<TOXC2DRenderImage> Image = R.CreateImage(Pixels, 2, 2, afPremultiplied, suCopy);
  TOwned<TOXC2DRenderPath> Path = R.CreatePath();
  TOwned<TOXC2DRenderImageAttributes> Attributes = R.CreateImageAttributes();
  ASSERT_TRUE(Image && Path && Attributes);
  EXPECT_EQ(Attributes->Alpha(), 255);
  EXPECT_EQ(Attributes->TintColor(), oxAlphaColorNone);
  this->Begin();  // a session ends without taking the resources made before it
  this->End();
  // The casts bring three pointer types to their common base, which the braced list needs. Each
  // resource is checked for its owner first and released last, since Release ends its validity
  // while the object itself stays alive in its TOwned.
  for (TOXC2DRenderResource* Resource :
       {static_cast<TOXC2DRenderResource*>(Image.get()), static_cast<TOXC2DRenderResource*>(Path.get()),
        static_cast<TOXC2DRenderResource*>(Attributes.get())}) {
    SCOPED_TRACE(StringToUTF8(Resource->ClassName()));
    EXPECT_EQ(Resource->Owner(), &R);
    EXPECT_EQ(Resource->OwnerID(), R.RenderID());
    EXPECT_TRUE(R.IsValidResource(Resource));
    EXPECT_FALSE(Other->IsValidResource(Resource));
    Resource->Release();
    EXPECT_FALSE(R.IsValidResource(Resource));
  }
}

TYPED_TEST_P(RenderRules, ImagesKnowTheirSizeAndTakeOverOnlyWhatTheyAreGiven) {
  TOXC2DRender& R = *this->Render;
  // Straight pixels lent to the image stay as they were, whatever the back end needs.
  TOXCPixel32 Lent[6] = {{10, 20, 200, 128}, {0, 0, 255, 0}, {1, 2, 3, 4},
                         {5, 6, 7, 8},       {9, 9, 9, 9},   {0, 0, 0, 255}};
  TOXCPixel32 Before[6];
  // The copy is compared while each image is alive. A back end that premultiplied in place would
  // turn the first pixel's red from 200 into about 200 * 128 / 255 = 100, and one that forced
  // alpha to opaque would change the pixels whose alpha is below 255.
  std::copy(std::begin(Lent), std::end(Lent), Before);
  for (TAlphaFormat Format : {afIgnored, afDefined, afPremultiplied}) {
    TOwned<TOXC2DRenderImage> Image = R.CreateImage(Lent, 3, 2, Format, suReference);
    ASSERT_NE(Image, nullptr);
    EXPECT_EQ(Image->Width(), 3);
    EXPECT_EQ(Image->Height(), 2);
    EXPECT_TRUE(std::equal(std::begin(Lent), std::end(Lent), Before))
        << "format " << static_cast<int>(Format);
  }
  // A buffer given over is freed with the image (the leak check sees it), straight ones included.
  for (TAlphaFormat Format : {afIgnored, afDefined, afPremultiplied})
    R.CreateImage(TOXCColors::ClonePixels(Lent, 3, 2).release(), 3, 2, Format, suOwned).reset();

  TOwned<TOXCDib> Empty = TOXCDib::CreateEmpty();
  // A DIB without pixels gives no image at all, so callers of CreateImageFromDib have to be ready
  // for null.
  EXPECT_EQ(R.CreateImageFromDib(Empty.get(), suReference), nullptr);
  bool Freed = false;
  // A raw new, because suOwned hands the DIB to the image. The test must not delete it: destroying
  // the image does, and the flag shows that this happens then and not earlier.
  auto* Given = new RenderConformanceSupport::TWatchedDib(5, 4, Freed);
  TOwned<TOXC2DRenderImage> Owned = R.CreateImageFromDib(Given, suOwned);
  ASSERT_NE(Owned, nullptr);
  EXPECT_EQ(Owned->Source(), Given);
  EXPECT_EQ(Owned->Width(), 5);
  EXPECT_EQ(Owned->Height(), 4);
  EXPECT_FALSE(Freed);
  Owned.reset();
  EXPECT_TRUE(Freed);
}

// DrawDib fills the caller's cache on first use and replaces it once the image is no longer valid
// for this render. The pixels of Dib stay the same throughout, so only the cache's validity is at
// stake.
TYPED_TEST_P(RenderRules, TheDrawDibCacheIsKeptWhileItIsThisRenders) {
  TOwned<TOXCDib> Dib = TOXCDib::Create(4, 4);
  TOwned<TOXCDib> Empty = TOXCDib::CreateEmpty();
  TOwned<TOXC2DRender> Other = TypeParam::Create();
  // Declared after the DIB and the second render, so the cached images are destroyed before the
  // things they refer to.
  TOwned<TOXC2DRenderImage> Cache, EmptyCache;
  this->Begin();
  TOXC2DRender& R = *this->Render;
  R.DrawDib(Dib.get(), TRect(0, 0, 4, 4), &Cache);
  TOXC2DRenderImage* First = Cache.get();
  EXPECT_TRUE(R.IsValidResource(First));
  // Draws the same DIB at another place. The cache depends on the image and not on the target
  // rectangle, so the pointer must be unchanged.
  R.DrawDib(Dib.get(), TRect(4, 0, 8, 4), &Cache);
  EXPECT_EQ(Cache.get(), First) << "a valid cache is drawn as it is";

  Cache = Other->CreateImageFromDib(Dib.get(), suReference);
  R.DrawDib(Dib.get(), TRect(0, 0, 4, 4), &Cache);
  // Validity is tested instead of a changed address, since a new image may be allocated where the
  // old one was.
  EXPECT_TRUE(R.IsValidResource(Cache.get())) << "another render's image is replaced";
  Cache->Release();
  R.DrawDib(Dib.get(), TRect(0, 0, 4, 4), &Cache);
  EXPECT_TRUE(R.IsValidResource(Cache.get())) << "a released image is replaced";

  R.DrawDib(Empty.get(), TRect(0, 0, 4, 4), &EmptyCache);
  EXPECT_EQ(EmptyCache, nullptr);
  this->End();
}

TYPED_TEST_P(RenderRules, OriginChangesNestAndComeBack) {
  TOXC2DRender& R = *this->Render;
  EXPECT_EQ(R.Origin(), TPoint(0, 0));
  // ModifyOrigin subtracts its offset and returns the origin as it was before: (0, 0) becomes
  // (-10, -5), then -10 - (-3) = -7 and -5 - 4 = -9. Drawing subtracts the origin, so the outer
  // change moves x = 0 to 10. The returned values are handed back in reverse order.
  const TPoint Outer = R.ModifyOrigin(10, 5);
  const TPoint Inner = R.ModifyOrigin(-3, 4);
  EXPECT_EQ(Outer, TPoint(0, 0));
  EXPECT_EQ(Inner, TPoint(-10, -5));
  EXPECT_EQ(R.Origin(), TPoint(-7, -9));
  R.RestoreOrigin(Inner);
  EXPECT_EQ(R.Origin(), TPoint(-10, -5));
  R.RestoreOrigin(Outer);
  EXPECT_EQ(R.Origin(), TPoint(0, 0));
}

TYPED_TEST_P(RenderRules, WorldTransformsMultiplyAndSavesNest) {
  TOXC2DRender& R = *this->Render;
  // Sends one point through the current world transform, which makes the matrix visible without
  // drawing. The expected values are small whole numbers that Single holds exactly, so equality is
  // a fair test.
  auto Map = [&R](Single X, Single Y) {
    TPointF P(X, Y);
    R.TransformPoints(&P, 1);
    return P;
  };
  this->Begin();
  EXPECT_EQ(Map(3, 4), TPointF(3, 4));
  Pointer Outer = nullptr, Inner = nullptr;
  // Each saved state is consumed by one restore, the inner one first. The point is mapped after
  // each change, so a wrong step shows where it happens.
  R.SaveWorldTransform(Outer);
  R.ScaleWorldTransform(2, 3);
  EXPECT_EQ(Map(1, 1), TPointF(2, 3));
  // The new transform applies to coordinates first: translated, then scaled.
  R.TranslateWorldTransform(10, 0);
  // (1 + 10) * 2 = 22. The opposite order would give 1 * 2 + 10 = 12.
  EXPECT_EQ(Map(1, 0), TPointF(22, 0));
  R.SaveWorldTransform(Inner);
  R.ScaleWorldTransformUniform(3);
  // The newest scale comes first: (1 * 3 + 10) * 2 = 26.
  EXPECT_EQ(Map(1, 0), TPointF(26, 0));
  R.RestoreWorldTransform(Inner);
  EXPECT_EQ(Map(1, 0), TPointF(22, 0));
  R.ModifyWorldTransform(oxXFormTranslate(0, 1));
  // (0, 0) moves to (0, 1), then to (10, 1), and the scale of 2 and 3 makes it (20, 3).
  EXPECT_EQ(Map(0, 0), TPointF(20, 3));
  R.RestoreWorldTransform(Outer);
  EXPECT_EQ(Map(1, 1), TPointF(1, 1));
  // Replaced, not multiplied: a quarter turn maps (1, 0) to (0, 1).
  R.ScaleWorldTransform(5, 5);
  // X becomes X * eM11 + Y * eM21 and Y becomes X * eM12 + Y * eM22, so (1, 0) gives (0, 1). Had
  // the matrix been multiplied with the scale of 5 still in force, a 5 would appear in the result.
  R.SetWorldTransform(oxXForm(0, 1, -1, 0, 0, 0));
  EXPECT_EQ(Map(1, 0), TPointF(0, 1));
  R.SetWorldTransform(oxXFormIdentity());
  this->End();
}

// A clip's restore brings back the clip alone: a transform changed inside the clipped section
// stays, on every back end, whatever the library underneath saves with its clip.
TYPED_TEST_P(RenderRules, TransformChangesInsideAClipOutliveItsRestore) {
  TOXC2DRender& R = *this->Render;
  this->Begin();
  Pointer Clip = nullptr;
  ASSERT_TRUE(R.IntersectClipRect(TRect(0, 0, 10, 10), Clip));
  R.TranslateWorldTransform(10, 0);
  R.ScaleWorldTransformUniform(2);
  R.RestoreClipRegion(Clip);
  TPointF P(1, 1);
  R.TransformPoints(&P, 1);
  // The scale was added last and applies first: (1, 1) becomes (2, 2), then (12, 2). A back end
  // whose clip restore also rolled back the transform would answer (1, 1).
  EXPECT_EQ(P, TPointF(12, 2));
  R.SetWorldTransform(oxXFormIdentity());
  this->End();
}

TYPED_TEST_P(RenderRules, TheClipAnswersForWhatIsVisible) {
  TOXC2DRender& R = *this->Render;
  // Where a back end cannot judge visibility, the answer expected for a hidden rectangle turns
  // from False to True. Answers for rectangles in view are the same for every back end.
  const bool Always = TypeParam::AlwaysVisible;
  this->Begin();
  Pointer Outer = nullptr;
  ASSERT_TRUE(R.IntersectClipRect(TRect(0, 0, 10, 10), Outer));
  EXPECT_TRUE(R.IsVisible(TRect(5, 5, 6, 6)));
  EXPECT_EQ(R.IsVisible(TRect(20, 20, 30, 30)), Always) << "outside the narrowed clip";
  Pointer Missed = nullptr;
  const Boolean Answer = R.IntersectClipRect(TRect(20, 20, 30, 30), Missed);
  EXPECT_EQ(Answer, Always);
  // A clip is restored only after a True answer, because False means that nothing was saved and
  // the clip was left as it was.
  if (Answer) R.RestoreClipRegion(Missed);
  R.RestoreClipRegion(Outer);
  EXPECT_TRUE(R.IsVisible(TRect(20, 20, 30, 30))) << "the clip came back";

  // Off the target, by its own coordinates or through the origin.
  EXPECT_EQ(R.IsVisible(TRect(200, 200, 210, 210)), Always);
  // The origin becomes (100, 100), so (0, 0, 4, 4) lands at -100 and is off the target, while
  // (100, 100, 104, 104) lands on its top left corner. This shows that visibility is judged after
  // the origin is applied.
  const TPoint Saved = R.ModifyOrigin(-100, -100);
  EXPECT_EQ(R.IsVisible(TRect(0, 0, 4, 4)), Always);
  EXPECT_TRUE(R.IsVisible(TRect(100, 100, 104, 104)));
  R.RestoreOrigin(Saved);
  if (!Always) {
    Pointer Nothing = nullptr;
    // An if instead of an EXPECT, because a wrong True has saved a clip that must be restored
    // before the session ends. The rectangle has height but no width, so testing the height alone
    // would not find it empty.
    if (R.IntersectClipRect(TRect(5, 5, 5, 9), Nothing)) {
      ADD_FAILURE() << "an empty rectangle shows nothing";
      R.RestoreClipRegion(Nothing);
    }
  }
  this->End();
}

TYPED_TEST_P(RenderRules, MeasureTextKeepsTheCornerAndIgnoresTheOrigin) {
  TOXC2DRender& R = *this->Render;
  TFont Font;
  this->Begin();
  // Text size depends on the fonts at hand, so the first measurement only has to keep the corner
  // and have an extent. The second is compared with it as a whole, which covers the size as well
  // as the corner.
  TRect Plain(3, 4, 200, 100);
  R.MeasureText(u"Skin", &Font, Plain, false);
  EXPECT_EQ(Plain.TopLeft(), TPoint(3, 4));
  EXPECT_GT(Plain.Width(), 0);
  EXPECT_GT(Plain.Height(), 0);
  R.ModifyOrigin(10, 5);
  TRect Moved(3, 4, 200, 100);
  R.MeasureText(u"Skin", &Font, Moved, false);
  EXPECT_EQ(Moved, Plain);
  this->End();
}

// Every test of the suite has to be named here, after its definition. GoogleTest stops the program
// at startup when a defined test is missing from the list.
REGISTER_TYPED_TEST_SUITE_P(RenderRules, ResourcesCarryTheirRenderUntilReleased,
                            ImagesKnowTheirSizeAndTakeOverOnlyWhatTheyAreGiven,
                            TheDrawDibCacheIsKeptWhileItIsThisRenders, OriginChangesNestAndComeBack,
                            WorldTransformsMultiplyAndSavesNest, TransformChangesInsideAClipOutliveItsRestore,
                            TheClipAnswersForWhatIsVisible, MeasureTextKeepsTheCornerAndIgnoresTheOrigin);

// =============================================================================================
// The rules and the base's algorithms in pixels

template <class Traits>
class RenderPixels : public TRenderConformanceFixture<Traits> {
 protected:
  // An image over Colors (Width x Height premultiplied pixels), copied.
  TOwned<TOXC2DRenderImage> Image(const std::vector<TAlphaColor>& Colors, Integer W, Integer H) {
    // The converted pixels live only until this function returns, which is why the image is made
    // with suCopy. Colors must hold at least W * H entries, row by row, as the size is not checked
    // against the vector.
    std::vector<TOXCPixel32> Pixels;
    for (TAlphaColor C : Colors)
      Pixels.push_back(oxAlphaColorToPixel(C));
    return this->Render->CreateImage(Pixels.data(), W, H, afPremultiplied, suCopy);
  }
  // Every pixel of R has the colour, and none of the target outside R is painted.
  void ExpectFilledExactly(const TRect& R, TAlphaColor Color) {
    for (Integer Y = 0; Y < this->Height; ++Y)
      for (Integer X = 0; X < this->Width; ++X) {
        // Right and bottom are outside: (10, 5, 14, 9) expects colour in columns 10 to 13 and rows
        // 5 to 8. Only the first wrong pixel is reported, since a misplaced shape could otherwise
        // add thousands of failures.
        const TAlphaColor Expected = R.Contains(TPoint(X, Y)) ? Color : 0;
        if (this->At(X, Y) != Expected) {
          ADD_FAILURE() << "pixel " << X << "," << Y << ": "
                        << RenderConformanceSupport::Text(this->Pixel(X, Y));
          return;
        }
      }
  }
};

TYPED_TEST_SUITE_P(RenderPixels);

TYPED_TEST_P(RenderPixels, TheOriginMovesWhatIsDrawn) {
  using namespace RenderConformanceSupport;
  this->Paint([](TOXC2DRender& R) {
    const TPoint Saved = R.ModifyOrigin(10, 5);
    R.FillRectangle(0, 0, 4, 4, Red);
    R.RestoreOrigin(Saved);
  });
  this->ExpectFilledExactly(TRect(10, 5, 14, 9), Red);

  this->Clear();
  this->Paint([](TOXC2DRender& R) {
    // The square lands on (20, 20) to (28, 28) and the clip on (20, 20) to (24, 24). The red fill
    // is far larger than the clip, so red marks exactly where the clip went and blue shows the
    // rest of the square.
    const TPoint Saved = R.ModifyOrigin(20, 20);
    const TPoint Square[] = {{0, 0}, {8, 0}, {8, 8}, {0, 8}};
    R.FillPolygon(Square, Blue);
    Pointer Clip = nullptr;
    if (R.IntersectClipRect(TRect(0, 0, 4, 4), Clip)) {
      R.FillRectangle(-50, -50, 100, 100, Red);
      R.RestoreClipRegion(Clip);
    }
    R.RestoreOrigin(Saved);
    // Drawn after the origin came back, so it has to appear in the target's own corner. If the
    // restore failed, it would land at (20, 20) instead.
    R.FillRectangle(0, 0, 2, 2, Green);
  });
  EXPECT_EQ(this->At(1, 1), Green);
  EXPECT_EQ(this->At(3, 3), 0u);
  EXPECT_EQ(this->At(22, 22), Red) << "the clip moved with the origin";
  EXPECT_EQ(this->At(26, 26), Blue) << "the point list moved with the origin";
  EXPECT_EQ(this->At(25, 19), 0u);
}

TYPED_TEST_P(RenderPixels, InvisibleColoursWidthsShortListsAndForeignResourcesDrawNothing) {
  using namespace RenderConformanceSupport;
  TOwned<TOXC2DRender> Other = TypeParam::Create();
  TOXCPixel32 Opaque[16];
  std::fill(std::begin(Opaque), std::end(Opaque), oxAlphaColorToPixel(Red));
  // The foreign and the released image hold opaque red and would be plainly visible if drawn.
  // Ownership is then the only reason left for an empty target.
  TOwned<TOXC2DRenderImage> Foreign = Other->CreateImage(Opaque, 4, 4, afPremultiplied, suCopy);
  TOwned<TOXC2DRenderImage> Released = this->Render->CreateImage(Opaque, 4, 4, afPremultiplied, suCopy);
  Released->Release();
  TOwned<TOXC2DRenderPath> Path = this->Render->CreatePath();
  Path->AddRect(TRectF(2, 2, 30, 30));
  TOwned<TOXCDib> EmptyDib = TOXCDib::CreateEmpty();
  TFont Font;
  const TPoint One[] = {{10, 10}};
  const TPoint Three[] = {{2, 2}, {30, 2}, {16, 30}};
  TOXC2DRenderPath* P = Path.get();

  // Each case breaks one rule and is otherwise a call that would paint, so a painted pixel points
  // to that rule. Most of the lambdas refer to locals of this test, which works because they run
  // before it returns.
  struct Case {
    const char* Name;
    std::function<void(TOXC2DRender&)> Draw;
  } Cases[] = {
      {"DrawLine Default",
       [](TOXC2DRender& R) { R.DrawLine(2, 2, 30, 30, oxAlphaColorDefault, 2, ssSolid); }},
      {"DrawLine None", [](TOXC2DRender& R) { R.DrawLine(2, 2, 30, 30, oxAlphaColorNone, 2, ssSolid); }},
      {"DrawLine width 0", [](TOXC2DRender& R) { R.DrawLine(2, 2, 30, 30, Red, 0, ssSolid); }},
      {"DrawLine width -1", [](TOXC2DRender& R) { R.DrawLine(2, 2, 30, 30, Red, -1, ssDash); }},
      {"DrawRectangle None",
       [](TOXC2DRender& R) { R.DrawRectangle(2, 2, 30, 30, oxAlphaColorNone, 2, ssSolid); }},
      {"DrawRectangle width 0", [](TOXC2DRender& R) { R.DrawRectangle(2, 2, 30, 30, Red, 0, ssSolid); }},
      {"FillRectangle Default", [](TOXC2DRender& R) { R.FillRectangle(2, 2, 30, 30, oxAlphaColorDefault); }},
      {"FillRectangle of no width", [](TOXC2DRender& R) { R.FillRectangle(5, 2, 5, 30, Red); }},
      {"FillRectangleI empty", [](TOXC2DRender& R) { R.FillRectangleI(TRect(5, 5, 30, 5), Red); }},
      {"DrawEllipse width 0", [](TOXC2DRender& R) { R.DrawEllipse(2, 2, 30, 30, Red, 0, ssSolid); }},
      {"FillEllipse None", [](TOXC2DRender& R) { R.FillEllipse(2, 2, 30, 30, oxAlphaColorNone); }},
      {"DrawLines Default", [&](TOXC2DRender& R) { R.DrawLinesArray(Three, oxAlphaColorDefault, 2); }},
      {"DrawLines width 0", [&](TOXC2DRender& R) { R.DrawLinesArray(Three, Red, 0); }},
      {"DrawPolygon width 0", [&](TOXC2DRender& R) { R.DrawPolygon(Three, Red, 0, ssSolid); }},
      {"DrawPolygon of one point", [&](TOXC2DRender& R) { R.DrawPolygon(One, Red, 2, ssSolid); }},
      {"FillPolygon None", [&](TOXC2DRender& R) { R.FillPolygon(Three, oxAlphaColorNone); }},
      {"FillPolygon of one point", [&](TOXC2DRender& R) { R.FillPolygon(One, Red); }},
      {"Polygon without colours",
       [&](TOXC2DRender& R) { R.Polygon(Three, oxAlphaColorNone, oxAlphaColorDefault, 2, ssSolid); }},
      {"DrawPath None", [&](TOXC2DRender& R) { R.DrawPath(P, oxAlphaColorNone, 2, ssSolid); }},
      {"DrawPath width 0", [&](TOXC2DRender& R) { R.DrawPath(P, Red, 0, ssSolid); }},
      {"FillPath Default", [&](TOXC2DRender& R) { R.FillPath(P, oxAlphaColorDefault); }},
      {"DrawText None",
       [&](TOXC2DRender& R) {
         R.DrawText(u"Skin", TRect(0, 0, 60, 40), oxAlphaColorNone, &Font, taLeftJustify, taAlignTop, false);
       }},
      {"DrawText of no text",
       [&](TOXC2DRender& R) {
         R.DrawText(u"", TRect(0, 0, 60, 40), Red, &Font, taLeftJustify, taAlignTop, false);
       }},
      {"DrawText into an empty rectangle",
       [&](TOXC2DRender& R) {
         R.DrawText(u"Skin", TRect(0, 0, 0, 40), Red, &Font, taLeftJustify, taAlignTop, false);
       }},
      {"DrawImage of another render's image",
       [&](TOXC2DRender& R) { R.DrawImage(Foreign.get(), TRect(0, 0, 4, 4), TRect(0, 0, 4, 4), 255); }},
      {"DrawImage of a released image",
       [&](TOXC2DRender& R) { R.DrawImage(Released.get(), TRect(0, 0, 4, 4), TRect(0, 0, 4, 4), 255); }},
      {"DrawImage of nil",
       [&](TOXC2DRender& R) { R.DrawImage(nullptr, TRect(0, 0, 4, 4), TRect(0, 0, 4, 4), 255); }},
      {"DrawImageAttributes of another render's image",
       [&](TOXC2DRender& R) {
         R.DrawImageAttributes(Foreign.get(), TRect(0, 0, 4, 4), TRect(0, 0, 4, 4), nullptr);
       }},
      {"TileImage of another render's image",
       [&](TOXC2DRender& R) { R.TileImage(Foreign.get(), TRect(0, 0, 20, 20), TRect(0, 0, 4, 4), nullptr); }},
      {"DrawDib of an empty DIB", [&](TOXC2DRender& R) { R.DrawDib(EmptyDib.get(), TRect(0, 0, 4, 4)); }},
  };
  // The target is not cleared between cases, so pixels painted by one are still there for those
  // that follow. When several fail, the first name reported is the one to look at.
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    this->Paint(C.Draw);
    EXPECT_EQ(this->Painted(), TRect());
  }
}

TYPED_TEST_P(RenderPixels, ClipsNarrowNestAndComeBack) {
  using namespace RenderConformanceSupport;
  this->Paint([](TOXC2DRender& R) {
    Pointer Outer = nullptr, Inner = nullptr;
    ASSERT_TRUE(R.IntersectClipRect(TRect(10, 10, 30, 30), Outer));
    R.FillRectangle(0, 0, 64, 48, Red);
    // The inner rectangle reaches to 40, but intersecting it with the outer clip leaves (20, 20)
    // to (30, 30). Pixel (35, 35) lies in the inner rectangle alone and so must stay 0.
    ASSERT_TRUE(R.IntersectClipRect(TRect(20, 20, 40, 40), Inner));
    R.FillRectangle(0, 0, 64, 48, Blue);
    R.RestoreClipRegion(Inner);
    // Reaches from 0 to 15 but shows only from 10 on, which proves that the outer clip is back in
    // force and not the whole target. Clips are restored in the reverse order of their making.
    R.FillRectangle(0, 0, 15, 15, Green);
    R.RestoreClipRegion(Outer);
    R.FillRectangle(50, 40, 60, 48, White);
  });
  EXPECT_EQ(this->At(12, 12), Green);
  EXPECT_EQ(this->At(16, 16), Red);
  EXPECT_EQ(this->At(25, 25), Blue);
  EXPECT_EQ(this->At(29, 29), Blue);
  EXPECT_EQ(this->At(35, 35), 0u) << "outside the outer clip";
  EXPECT_EQ(this->At(9, 9), 0u);
  EXPECT_EQ(this->At(55, 45), White) << "the whole target once every clip came back";
}

TYPED_TEST_P(RenderPixels, TransformsScaleAndTranslateTheDrawing) {
  using namespace RenderConformanceSupport;
  this->Paint([](TOXC2DRender& R) {
    Pointer Saved = nullptr;
    R.SaveWorldTransform(Saved);
    // The later call applies to coordinates first, so the translation is not scaled. In the
    // opposite order x = 1 would go to (1 + 20) * 2 = 42 instead of 22.
    R.TranslateWorldTransform(20, 10);
    R.ScaleWorldTransformUniform(2);
    R.FillRectangle(1, 1, 3, 3, Red);  // (1, 1) scaled to (2, 2), then moved to (22, 12)
    R.RestoreWorldTransform(Saved);
  });
  this->ExpectFilledExactly(TRect(22, 12, 26, 16), Red);
}

TYPED_TEST_P(RenderPixels, ImagesReadTheirAlphaFormatAndKeepTheirOwnCopies) {
  using namespace RenderConformanceSupport;
  // The arrays lent with suReference are declared before the images, so they outlive them.
  // Straight red of 255 at alpha 128 premultiplies to 128, the same pixel the second array already
  // holds.
  TOXCPixel32 Straight[] = {{0, 0, 255, 128}};
  TOXCPixel32 Premultiplied[] = {{0, 0, 128, 128}};
  TOXCPixel32 Ignored[] = {{0, 0, 255, 0}};
  TOXCPixel32 Copied[] = {{255, 0, 0, 255}};
  TOXC2DRender& R = *this->Render;
  TOwned<TOXC2DRenderImage> Images[] = {
      R.CreateImage(Straight, 1, 1, afDefined, suReference),
      R.CreateImage(Premultiplied, 1, 1, afPremultiplied, suReference),
      R.CreateImage(Ignored, 1, 1, afIgnored, suReference),
      R.CreateImage(Copied, 1, 1, afPremultiplied, suCopy),
  };
  Copied[0] = {0, 255, 0, 255};  // the copy does not see this
  TOXCPixel32 Opaque[] = {{0, 0, 255, 255}};
  TOwned<TOXC2DRenderImage> Solid = R.CreateImage(Opaque, 1, 1, afPremultiplied, suCopy);
  this->Paint([&](TOXC2DRender& Render) {
    for (Integer I = 0; I < 4; ++I)
      Render.DrawImage(Images[I].get(), TRect(I, 0, I + 1, 1), TRect(0, 0, 1, 1), 255);
    // The constant alpha scales all premultiplied channels: opaque red at 128 of 255 becomes red
    // 128 and alpha 128. It is drawn two rows down, clear of the other four pixels.
    Render.DrawImage(Solid.get(), TRect(0, 2, 1, 3), TRect(0, 0, 1, 1), 128);
  });
  const struct {
    const char* Name;
    TPoint At;
    TOXCPixel32 Expected;
  } Cases[] = {
      {"straight alpha premultiplied", {0, 0}, {0, 0, 128, 128}},
      {"premultiplied as it is", {1, 0}, {0, 0, 128, 128}},
      {"ignored alpha opaque", {2, 0}, {0, 0, 255, 255}},
      {"a copy of the pixels at creation", {3, 0}, {255, 0, 0, 255}},
      {"a constant alpha of 128", {0, 2}, {0, 0, 128, 128}},
  };
  // The tolerance of 2 leaves room for back ends that round the multiplication differently.
  for (const auto& C : Cases)
    EXPECT_TRUE(Near(this->Pixel(C.At.X, C.At.Y), C.Expected, 2))
        << C.Name << ": " << Text(this->Pixel(C.At.X, C.At.Y));
}

TYPED_TEST_P(RenderPixels, AttributesTintAndFadeAndForeignOnesCountAsNone) {
  using namespace RenderConformanceSupport;
  TOwned<TOXC2DRender> Other = TypeParam::Create();
  TOwned<TOXC2DRenderImage> Square = this->Image(std::vector<TAlphaColor>(16, Red), 4, 4);
  TOwned<TOXC2DRenderImageAttributes> Tint = this->Render->CreateImageAttributes();
  Tint->SetTintColor(Blue);
  TOwned<TOXC2DRenderImageAttributes> Invisible = this->Render->CreateImageAttributes();
  Invisible->SetAlpha(0);
  TOwned<TOXC2DRenderImageAttributes> Foreign = Other->CreateImageAttributes();
  // Foreign attributes that were honoured would hide the square, and their tint alone would make
  // it green. Plain red therefore proves that both settings were ignored and the image was still
  // drawn.
  Foreign->SetAlpha(0);
  Foreign->SetTintColor(Green);
  this->Paint([&](TOXC2DRender& R) {
    R.DrawImageAttributes(Square.get(), TRect(0, 0, 4, 4), TRect(0, 0, 4, 4), Tint.get());
    R.DrawImageAttributes(Square.get(), TRect(10, 0, 14, 4), TRect(0, 0, 4, 4), Invisible.get());
    R.DrawImageAttributes(Square.get(), TRect(20, 0, 24, 4), TRect(0, 0, 4, 4), Foreign.get());
  });
  // The tint replaces the image's colour and keeps its alpha. An opaque red square becomes pure
  // blue, with no red left.
  EXPECT_EQ(this->At(1, 1), Blue);
  EXPECT_EQ(this->At(11, 1), 0u);
  EXPECT_EQ(this->At(21, 1), Red);
}

TYPED_TEST_P(RenderPixels, ResourcesOutliveSessions) {
  using namespace RenderConformanceSupport;
  TOwned<TOXC2DRenderImage> Square = this->Image(std::vector<TAlphaColor>(4, Red), 2, 2);
  TOwned<TOXC2DRenderPath> Path = this->Render->CreatePath();
  Path->AddRect(TRectF(0, 10, 4, 14));
  this->Paint([&](TOXC2DRender& R) {
    R.DrawImageWhole(Square.get(), TRect(0, 0, 2, 2));
    R.FillPath(Path.get(), Blue);
  });
  // No Clear comes before this second session, so the final checks read the drawings of both
  // sessions side by side. The path is drawn 10 further right through the transform, because its
  // figures are fixed at creation.
  this->Paint([&](TOXC2DRender& R) {
    R.DrawImageWhole(Square.get(), TRect(10, 0, 12, 2));
    Pointer Saved = nullptr;
    R.SaveWorldTransform(Saved);
    R.TranslateWorldTransform(10, 0);
    R.FillPath(Path.get(), Blue);
    R.RestoreWorldTransform(Saved);
  });
  EXPECT_EQ(this->At(1, 1), Red);
  EXPECT_EQ(this->At(11, 1), Red);
  EXPECT_EQ(this->At(2, 12), Blue);
  EXPECT_EQ(this->At(12, 12), Blue);
}

TYPED_TEST_P(RenderPixels, TilesRepeatTheSourceAndAreCutAtTheTarget) {
  using namespace RenderConformanceSupport;
  // Four 2 x 2 quadrants: red, green / blue, white.
  std::vector<TAlphaColor> Quadrants(16);
  for (Integer Y = 0; Y < 4; ++Y)
    for (Integer X = 0; X < 4; ++X)
      Quadrants[Y * 4 + X] = Y < 2 ? (X < 2 ? Red : Green) : (X < 2 ? Blue : White);
  TOwned<TOXC2DRenderImage> Tile = this->Image(Quadrants, 4, 4);
  TOwned<TOXCDib> Dib = TOXCDib::Create(4, 4);
  for (Integer I = 0; I < 16; ++I)
    Dib->Colors()[I] = oxAlphaColorToPixel(Quadrants[I]);
  TOwned<TOXC2DRenderImage> Cache;
  this->Paint([&](TOXC2DRender& R) {
    // The target is 10 x 6 and the tile 4 x 4, so the last column of tiles is cut to 2 pixels and
    // the last row to 2. Starting at (1, 1) shows whether the pattern is anchored at the target
    // rectangle.
    R.TileImage(Tile.get(), TRect(1, 1, 11, 7), TRect(0, 0, 4, 4), nullptr);
    R.DrawDib(Dib.get(), TRect(20, 20, 24, 24));
    R.DrawDib(Dib.get(), TRect(30, 20, 34, 24), &Cache);
  });
  const TRect Target(1, 1, 11, 7);
  for (Integer Y = 0; Y < 12; ++Y)
    for (Integer X = 0; X < 16; ++X) {
      // Pixel (10, 6) reads source column 9 % 4 = 1 and row 5 % 4 = 1, which is red. The index is
      // worked out only inside the target, so X - 1 and Y - 1 cannot be negative there. The loops
      // go past the target to catch tiles that spill over.
      const TAlphaColor Expected =
          Target.Contains(TPoint(X, Y)) ? Quadrants[((Y - 1) % 4) * 4 + (X - 1) % 4] : TAlphaColor(0);
      ASSERT_EQ(this->At(X, Y), Expected) << "tile pixel " << X << "," << Y;
    }
  for (Integer Y = 0; Y < 4; ++Y)
    for (Integer X = 0; X < 4; ++X) {
      ASSERT_EQ(this->At(20 + X, 20 + Y), Quadrants[Y * 4 + X]) << "DIB pixel " << X << "," << Y;
      ASSERT_EQ(this->At(30 + X, 20 + Y), Quadrants[Y * 4 + X]) << "cached DIB pixel " << X << "," << Y;
    }
}

TYPED_TEST_P(RenderPixels, ShapesFillTheirInsideAndStrokeTheirEdges) {
  using namespace RenderConformanceSupport;
  const TPoint Square[] = {{4, 4}, {20, 4}, {20, 20}, {4, 20}};
  const TPoint Triangle[] = {{30, 4}, {50, 4}, {40, 20}};
  const TPoint Line[] = {{2, 30}, {30, 30}};
  this->Paint([&](TOXC2DRender& R) {
    // The fill comes first and the outline second. A 2-pixel line on y = 4 covers rows 3 and 4, so
    // (12, 4) must be red although it also belongs to the fill, and (12, 1) is clear of both.
    R.Polygon(Square, Blue, Red, 2, ssSolid);
    R.FillCurve(Green, Triangle, 0);
    R.DrawCurve(Red, Line, 0, 2);
    R.FillEllipse(40, 26, 60, 46, Blue);
  });
  EXPECT_EQ(this->At(12, 12), Blue) << "the polygon's inside";
  EXPECT_EQ(this->At(12, 4), Red) << "its outline over the fill";
  EXPECT_EQ(this->At(12, 1), 0u);
  EXPECT_EQ(this->At(40, 9), Green) << "a curve of tension 0 fills as a polygon";
  EXPECT_EQ(this->At(31, 18), 0u);
  EXPECT_EQ(this->At(16, 30), Red) << "and strokes as a polyline";
  EXPECT_EQ(this->At(16, 33), 0u);
  EXPECT_EQ(this->At(50, 36), Blue) << "the ellipse's centre";
  // The ellipse has its centre at (50, 36) and a radius of 10. The middle of this pixel is 8.5
  // away in each direction, about 12 in a straight line, so it lies outside even with a softened
  // edge.
  EXPECT_EQ(this->At(41, 27), 0u) << "outside the ellipse in its box's corner";
  EXPECT_EQ(this->At(58, 44), 0u);
}

TYPED_TEST_P(RenderPixels, RectangleAndEllipseOutlinesLieOnTheirBox) {
  using namespace RenderConformanceSupport;
  this->Paint([](TOXC2DRender& R) {
    R.DrawRectangle(2, 2, 22, 22, Red, 2, ssSolid);
    R.DrawEllipseI(TRect(30, 0, 50, 20), Blue, 2);
  });
  // A 2-pixel pen on x = 2 covers columns 1 and 2; on x = 22 columns 21 and 22, or, with the edges
  // pulled in by a pixel, 20 and 21.
  const bool PulledIn = TypeParam::PullsInRectangleEdges;
  EXPECT_EQ(this->At(2, 12), Red);
  EXPECT_EQ(this->At(12, 2), Red);
  EXPECT_EQ(this->At(21, 12), Red);
  // Column 21 is covered in both variants, so columns 20 and 22 are the ones that tell them apart.
  // The pixel at (12, 22) makes the same distinction for the bottom edge.
  EXPECT_EQ(this->At(22, 12), PulledIn ? 0u : Red);
  EXPECT_EQ(this->At(20, 12), PulledIn ? Red : 0u);
  EXPECT_EQ(this->At(12, 22), PulledIn ? 0u : Red);
  EXPECT_EQ(this->At(12, 12), 0u);
  EXPECT_EQ(this->At(40, 10), 0u) << "an outline leaves the inside";
  // A curved edge is only partly covered, so its alpha is checked against one half instead of a
  // full colour. The half of the stroke above y = 0 falls off the target.
  EXPECT_GE(this->Pixel(40, 0).A, 128) << "the ellipse's top";
  EXPECT_GE(this->Pixel(30, 10).A, 128) << "its left";
}

TYPED_TEST_P(RenderPixels, TheCheckerboardTakesColor2AtItsAnchor) {
  using namespace RenderConformanceSupport;
  const TRect R(4, 0, 20, 16);  // one cell right of the world origin, so the two anchors differ
  this->Paint([&](TOXC2DRender& Render) { Render.FillHatchRectangle(R, Red, Blue, 4); });
  const TPoint Anchor = TypeParam::HatchAnchor == THatchAnchor::AtRectangle ? R.TopLeft() : TPoint(0, 0);
  for (Integer Y = 0; Y < 20; ++Y)
    for (Integer X = 0; X < 24; ++X) {
      // At the rectangle's top left pixel (4, 0) the cell is 0 from the rectangle, an even one and
      // so Color2, but 1 from the world origin and so Color1. Left of the anchor the division is
      // of a negative number, which does no harm because such pixels lie outside R and expect 0.
      const Integer Cell = (X - Anchor.X) / 4 + (Y - Anchor.Y) / 4;
      const TAlphaColor Expected = !R.Contains(TPoint(X, Y)) ? 0 : Cell % 2 == 0 ? Blue : Red;
      ASSERT_EQ(this->At(X, Y), Expected) << "pixel " << X << "," << Y;
    }

  // Half-transparent colours stay so, unless the back end draws the pattern opaque.
  this->Clear();
  this->Paint([&](TOXC2DRender& Render) { Render.FillHatchRectangle(R, 0x80FF0000, 0x800000FF, 4); });
  // The sample is at x = 4 + 1 = 5, in cell 0, when counted from the rectangle. From the world
  // origin it is at x = 4 + 5 = 9, where 9 / 4 = 2 is even again, so both read Color2.
  const Integer Inside = TypeParam::HatchAnchor == THatchAnchor::AtRectangle ? 1 : 5;  // a Color2 cell
  // Color2 is blue with an alpha of 0x80, or 128, so premultiplied its blue is 128 as well.
  // Dropping the alpha gives full blue at 255.
  const TOXCPixel32 Expected =
      TypeParam::OpaqueHatch ? TOXCPixel32{255, 0, 0, 255} : TOXCPixel32{128, 0, 0, 128};
  EXPECT_TRUE(Near(this->Pixel(R.Left + Inside, 1), Expected, 1)) << Text(this->Pixel(R.Left + Inside, 1));
}

TYPED_TEST_P(RenderPixels, GradientsRunFromTheFirstColourToTheSecond) {
  using namespace RenderConformanceSupport;
  this->Paint([](TOXC2DRender& R) {
    R.FillRectangleByGradient(TRect(0, 0, 64, 4), Black, White, false);
    R.FillRectangleByGradient(TRect(0, 10, 4, 48), Black, White, true);
  });
  // Walks Count pixels from From and asks that they be opaque and not get darker. Red stands for
  // all three colour channels, as black to white passes through greys. Equal neighbours are
  // allowed, since 64 steps need not each change the rounded value.
  auto ExpectRamp = [this](TPoint From, TPoint Step, Integer Count) {
    // Below any channel value, so the first pixel passes the comparison whatever it is.
    Integer Last = -1;
    for (Integer I = 0; I < Count; ++I) {
      const TOXCPixel32 P = this->Pixel(From.X + Step.X * I, From.Y + Step.Y * I);
      ASSERT_EQ(P.A, 255);
      ASSERT_GE(P.R, Last) << "step " << I;
      Last = P.R;
    }
    // The ends may miss pure black and white by 16, because a back end may take the colour at a
    // pixel's middle or edge. The last must reach 255 - 16 = 239.
    EXPECT_LE(this->Pixel(From.X, From.Y).R, 16);
    EXPECT_GE(Last, 239);
  };
  ExpectRamp(TPoint(0, 1), TPoint(1, 0), 64);
  ExpectRamp(TPoint(1, 10), TPoint(0, 1), 38);
  EXPECT_EQ(this->At(10, 5), 0u);
  EXPECT_EQ(this->At(5, 20), 0u);
}

TYPED_TEST_P(RenderPixels, PathsFillRoundedAndPlainRectangles) {
  using namespace RenderConformanceSupport;
  TOwned<TOXC2DRenderPath> Round = this->Render->CreatePath();
  // With a radius of 9 the corner's arc is centred on (9, 9). The nearest point of pixel (1, 1) is
  // (2, 2), 7 away in each direction or about 9.9, so anti-aliasing does not touch it.
  Round->AddRoundRect(TRectF(0, 0, 30, 30), 9, 9);
  TOwned<TOXC2DRenderPath> Plain = this->Render->CreatePath();
  Plain->AddRect(TRectF(34, 0, 64, 30));
  this->Paint([&](TOXC2DRender& R) {
    R.FillPath(Round.get(), Red);
    R.FillPath(Plain.get(), Blue);
  });
  EXPECT_EQ(this->At(15, 15), Red);
  EXPECT_EQ(this->At(15, 0), Red) << "the top edge between the corners";
  EXPECT_EQ(this->At(0, 15), Red);
  for (TPoint Corner : {TPoint(1, 1), TPoint(28, 1), TPoint(28, 28), TPoint(1, 28)})
    EXPECT_EQ(this->At(Corner.X, Corner.Y), 0u) << "rounded corner " << Corner.X << "," << Corner.Y;
  // The right edge at 64 and the bottom at 30 are exclusive, so the last filled pixels are 63 and
  // 29.
  for (TPoint Corner : {TPoint(34, 0), TPoint(63, 0), TPoint(63, 29), TPoint(34, 29)})
    EXPECT_EQ(this->At(Corner.X, Corner.Y), Blue) << "square corner " << Corner.X << "," << Corner.Y;
  EXPECT_EQ(this->At(40, 31), 0u);
}

TYPED_TEST_P(RenderPixels, TextPaintsInsideItsRectangle) {
  using namespace RenderConformanceSupport;
  TFont Font;
  const TRect R(4, 4, 60, 40);
  this->Paint([&](TOXC2DRender& Render) {
    Render.DrawText(u"Hg", R, Black, &Font, taCenter, taVerticalCenter, false);
  });
  const TRect Painted = this->Painted();
  // Glyph shapes differ between fonts and back ends, so only the bounds of the painted pixels are
  // judged: there must be some, and they must stay within the rectangle.
  EXPECT_FALSE(Painted.IsEmpty());
  // One pixel of margin on each side is allowed for softened glyph edges.
  EXPECT_TRUE(TRect(R.Left - 1, R.Top - 1, R.Right + 1, R.Bottom + 1).Contains(Painted));
}

// Lists the pixel tests under the same rule as the first suite: a test added above must also be
// added here.
REGISTER_TYPED_TEST_SUITE_P(RenderPixels, TheOriginMovesWhatIsDrawn,
                            InvisibleColoursWidthsShortListsAndForeignResourcesDrawNothing,
                            ClipsNarrowNestAndComeBack, TransformsScaleAndTranslateTheDrawing,
                            ImagesReadTheirAlphaFormatAndKeepTheirOwnCopies,
                            AttributesTintAndFadeAndForeignOnesCountAsNone, ResourcesOutliveSessions,
                            TilesRepeatTheSourceAndAreCutAtTheTarget,
                            ShapesFillTheirInsideAndStrokeTheirEdges,
                            RectangleAndEllipseOutlinesLieOnTheirBox, TheCheckerboardTakesColor2AtItsAnchor,
                            GradientsRunFromTheFirstColourToTheSecond, PathsFillRoundedAndPlainRectangles,
                            TextPaintsInsideItsRectangle);
