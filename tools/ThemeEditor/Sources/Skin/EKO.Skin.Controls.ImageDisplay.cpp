/*
 * Places one picture in a padded box, paints it with its background, overlay and glass covers, and
 * reads and writes the settings that steer this. Each paint works its rectangles out afresh in
 * Geometry, then sends the picture straight through the render or, when a blur or a mask is set,
 * through a DIB kept between paints. Settings that alter the look end in Changed, which drops the
 * kept pixels, and the next paint that needs them composes again. AfterConstruction has to run
 * before painting, loading or saving, because the mask it makes is used there without a null test.
 */
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Controls.ImageDisplay.h"

#include <algorithm>
#include <cmath>

#include "graphics/OXC.Graphics.Blur.h"
#include "platform/rtl/System.Scope.h"
#include "platform/rtl/System.SysUtils.h"
#include "platform/rtl/System.TypInfo.Register.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.h"

namespace {

constexpr TAlphaColor FrameColor = 0xFFFF0000u;

// The view file may give any bounds and padding: the geometry is worked out in 64 bits (or in
// doubles, for the scaled picture), and every side handed on is kept within +-2^30, so that the
// width and height of any rectangle drawn (which the back ends take as Integers) cannot overflow.
// Only a display more than a billion pixels from the view's origin comes near that.
constexpr Int64 PaintLimit = Int64(1) << 30;

// The clamp comes before the narrowing, so a value beyond 32 bits lands on the limit instead of
// wrapping: 3000000000 gives 1073741824.
Integer Fit(Int64 Value) {
  return static_cast<Integer>(std::clamp<Int64>(Value, -PaintLimit, PaintLimit));
}

// Converting a double that Integer cannot hold is undefined behaviour, hence the clamp first. The
// cast would drop a fraction, but the values passed in are floored positions plus whole sizes.
Integer Fit(Double Value) {
  return static_cast<Integer>(std::clamp<Double>(Value, -PaintLimit, PaintLimit));
}

// One side is widened before the subtraction; in 32 bits a rectangle from -2000000000 to
// 2000000000 would overflow.
Int64 WidthOf(const TRect& R) {
  return static_cast<Int64>(R.Right) - R.Left;
}

Int64 HeightOf(const TRect& R) {
  return static_cast<Int64>(R.Bottom) - R.Top;
}

// The edges are clamped, not the size: a Left ten pixels below the limit with a Width of 100 comes
// out ten pixels wide.
TRect RectOf(Int64 Left, Int64 Top, Int64 Width, Int64 Height) {
  return TRect(Fit(Left), Fit(Top), Fit(Left + Width), Fit(Top + Height));
}

// Inverted sides count as empty too, which Intersection relies on.
Boolean IsEmptyRect(const TRect& R) {
  return R.Right <= R.Left || R.Bottom <= R.Top;
}

// The common part; an empty rectangle when they do not meet.
TRect Intersection(const TRect& A, const TRect& B) {
  // Rectangles that lie apart give inverted sides here: 0..10 and 20..30 give Left 20 and Right
  // 10. The next step turns that, and a mere touch such as 10..10, into the one empty value
  // TRect().
  const TRect R(std::max(A.Left, B.Left), std::max(A.Top, B.Top), std::min(A.Right, B.Right),
                std::min(A.Bottom, B.Bottom));
  return IsEmptyRect(R) ? TRect() : R;
}

// The size of a picture of Width x Height scaled proportionally into Box: by the smaller factor
// (Cover false: it fits inside) or the larger (it covers the box). The scaled side rounds to the
// nearest, halves to even; a picture with a side below 1 gives (0, 0).
void ScaledSize(Int64 BoxWidth, Int64 BoxHeight, Integer Width, Integer Height, Boolean Cover,
                Int64& OutWidth, Int64& OutHeight) {
  OutWidth = 0;
  OutHeight = 0;
  // The zeros set above are the answer for a picture without a size, and leaving here keeps the
  // divisions below from dividing by zero.
  if (Width < 1 || Height < 1) return;
  const Double KX = static_cast<Double>(BoxWidth) / Width;
  const Double KY = static_cast<Double>(BoxHeight) / Height;
  // A 50 x 50 picture in a 200 x 100 box has the factors 4 and 2. Fitting inside takes the
  // height's 2 and gives 100 x 100; covering takes the width's 4 and gives 200 x 200.
  const Boolean ByWidth = Cover ? KX > KY : KX <= KY;
  // Within Int64 whatever the factors: no side of a TRect reaches 2^33.
  auto Round = [](Double V) { return static_cast<Int64>(std::nearbyint(std::clamp(V, -1e15, 1e15))); };
  if (ByWidth) {
    // The side that decides the factor takes the box's length as it is; only the other one is
    // rounded, so no rounding error can leave a gap along the deciding side.
    OutWidth = BoxWidth;
    OutHeight = Round(Height * KX);
  } else {
    OutWidth = Round(Width * KY);
    OutHeight = BoxHeight;
  }
}

// An alignment attribute: a number outside the names reads as the default.
template <class T>
T EnumOf(const TOXCXMLAttributes* A, const UnicodeString& Name, T Default, Integer Last) {
  // Last is the highest ordinal accepted and is kept by hand: an enum that gains a name needs a
  // larger Last in LoadProperties, or the new value would load as the default.
  const Integer Value = A->GetValueAsInteger(Name, static_cast<Integer>(Default));
  return Value >= 0 && Value <= Last ? static_cast<T>(Value) : Default;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
OXC_PUBLISHED(TEKOSkinnedCustomImageDisplay,
              OXC_PROPERTY(ImagePadding, &TEKOSkinnedCustomImageDisplay::ImagePadding,
                           &TEKOSkinnedCustomImageDisplay::SetImagePadding))

OXC_PUBLISHED(
    TEKOSkinnedImageDisplay,
    OXC_PROPERTY(AccentColor, &TEKOSkinnedImageDisplay::AccentColor,
                 &TEKOSkinnedImageDisplay::SetAccentColor),
    OXC_PROPERTY(AnimationMode, &TEKOSkinnedImageDisplay::AnimationMode,
                 &TEKOSkinnedImageDisplay::SetAnimationMode)
        .Default(TEKOSkinnedImageDisplayAnimationMode::None),
    OXC_PROPERTY(AlignHorz, &TEKOSkinnedImageDisplay::AlignHorz, &TEKOSkinnedImageDisplay::SetAlignHorz)
        .Default(TEKOTextHorzAlignment::Center),
    OXC_PROPERTY(AlignVert, &TEKOSkinnedImageDisplay::AlignVert, &TEKOSkinnedImageDisplay::SetAlignVert)
        .Default(TEKOTextVertAlignment::Center),
    OXC_PROPERTY(AutoAdjustMode, &TEKOSkinnedImageDisplay::AutoAdjustMode,
                 &TEKOSkinnedImageDisplay::SetAutoAdjustMode)
        .Default(TEKOSkinnedImageDisplayAutoAdjustMode::KeepSquareAspectRatio),
    OXC_PROPERTY(Blur, &TEKOSkinnedImageDisplay::Blur, &TEKOSkinnedImageDisplay::SetBlur).Default(0),
    OXC_PROPERTY(GestureDetectionMode, &TEKOSkinnedImageDisplay::GestureDetectionMode,
                 &TEKOSkinnedImageDisplay::SetGestureDetectionMode)
        .Default(TEKOSkinnedImageDisplayGestureDetectionMode::KeepActiveEdges),
    OXC_PROPERTY(SkinCoverGlass, &TEKOSkinnedImageDisplay::SkinCoverGlass,
                 &TEKOSkinnedImageDisplay::SetSkinCoverGlass),
    OXC_PROPERTY(SkinCoverGlass2, &TEKOSkinnedImageDisplay::SkinCoverGlass2,
                 &TEKOSkinnedImageDisplay::SetSkinCoverGlass2),
    OXC_PROPERTY(SkinImageOverlay, &TEKOSkinnedImageDisplay::SkinImageOverlay,
                 &TEKOSkinnedImageDisplay::SetSkinImageOverlay),
    OXC_PROPERTY(SkinImageMask, &TEKOSkinnedImageDisplay::SkinImageMask,
                 &TEKOSkinnedImageDisplay::SetSkinImageMask))

TEKOSkinnedCustomImageDisplay::TEKOSkinnedCustomImageDisplay()
    : FAccentColor(CreateObject<TEKOSkinColor>(
          TEKOSkinColor::TChangeEvent(this, &TEKOSkinnedCustomImageDisplay::ColorChanged))),
      FImagePadding(
          CreateObject<TOXCRect>(TNotifyEvent(this, &TEKOSkinnedCustomImageDisplay::PlacementNotice))) {}

TEKOSkinnedCustomImageDisplay::~TEKOSkinnedCustomImageDisplay() {
  // This parks the composition's DIB in FSpareDib instead of freeing it, so the spare is reset
  // after it and not before.
  FreeComposition();
  FSpareDib.reset();
  FreeAndNil(FSkinImageOverlay);
  FreeAndNil(FSkinImageMask);
  FreeAndNil(FSkinCoverGlass2);
  FreeAndNil(FSkinCoverGlass);
  FreeAndNil(FImagePadding);
  FreeAndNil(FAccentColor);
}

void TEKOSkinnedCustomImageDisplay::AfterConstruction() {
  TEKOSkinnedSimpleControl::AfterConstruction();
  // A start value, not an edit: nobody hears of it.
  FSkinImageMask = CreateObject<TEKOTexture>(TEKOBaseControl::Skin());
  // From here on a change notice of the texture itself reaches Changed too, so a picture composed
  // with the former mask is not kept.
  FSkinImageMask->SetOnChange(TNotifyEvent(this, &TEKOSkinnedCustomImageDisplay::PlacementNotice));
}

void TEKOSkinnedCustomImageDisplay::Changed(TEKOChangeKind Kind) {
  // The key compared in DrawComposed holds neither the picture, the overlay, the mask nor the blur
  // itself, so this drop is what makes a change to them show. It precedes the inherited report, so
  // anything that report sets off finds no outdated pixels.
  FreeComposition();
  TEKOSkinnedSimpleControl::Changed(Kind);
}

// ---------------------------------------------------------------------------------------------
TEKOSkinnedCustomImageDisplay::TGeometry TEKOSkinnedCustomImageDisplay::Geometry() const {
  // Bounds 0,0,300,200 with a padding of 10 on each side give A = 10,10,290,190. The square rule
  // with centred alignment makes B = 60,10,240,190, and C = 50,0,250,200. A 400 x 200 picture must
  // be 360 x 180 to cover B, so P = -30,10,330,190 and sticks out on both sides.
  TGeometry G;
  const TRect& R = Bounds();
  const TRect& Padding = FImagePadding->Value();
  const Int64 ALeft = static_cast<Int64>(R.Left) + Padding.Left;
  const Int64 ATop = static_cast<Int64>(R.Top) + Padding.Top;
  // A padding larger than the bounds leaves no area at all.
  const Int64 AWidth = std::max<Int64>(static_cast<Int64>(R.Right) - Padding.Right - ALeft, 0);
  const Int64 AHeight = std::max<Int64>(static_cast<Int64>(R.Bottom) - Padding.Bottom - ATop, 0);
  G.A = RectOf(ALeft, ATop, AWidth, AHeight);

  TOXCImage* Image = GetPicture();
  // A missing or empty picture counts as 0 x 0, which ScaledSize answers with no size. P then
  // stays empty, and so does B under KeepImageAspectRatio, while the other two modes keep their
  // area.
  const Integer ImageWidth = Image && !Image->Empty() ? Image->Width() : 0;
  const Integer ImageHeight = Image && !Image->Empty() ? Image->Height() : 0;
  Int64 BWidth = AWidth, BHeight = AHeight;
  switch (FAutoAdjustMode) {
    case TEKOSkinnedImageDisplayAutoAdjustMode::KeepSquareAspectRatio:
      BWidth = BHeight = std::min(AWidth, AHeight);
      break;
    case TEKOSkinnedImageDisplayAutoAdjustMode::KeepImageAspectRatio:
      // B takes the picture's own proportions here, so the later covering step crops next to
      // nothing: 400 x 200 in an area of 280 x 180 gives a B, and then a P, of 280 x 140.
      ScaledSize(AWidth, AHeight, ImageWidth, ImageHeight, false, BWidth, BHeight);
      break;
    default:
      break;
  }
  // Left and Top add no offset. Otherwise the free space goes in front, half of it or all: 280 -
  // 180 leaves 100, so Center adds 50 and Right adds 100.
  Int64 BLeft = ALeft, BTop = ATop;
  // Division truncating toward zero, as the player's does.
  if (FAlignHorz == TEKOTextHorzAlignment::Center)
    BLeft += (AWidth - BWidth) / 2;
  else if (FAlignHorz == TEKOTextHorzAlignment::Right)
    BLeft += AWidth - BWidth;
  if (FAlignVert == TEKOTextVertAlignment::Center)
    BTop += (AHeight - BHeight) / 2;
  else if (FAlignVert == TEKOTextVertAlignment::Bottom)
    BTop += AHeight - BHeight;
  G.B = RectOf(BLeft, BTop, BWidth, BHeight);
  // C grows out of B and not out of the bounds, so the background and the covers follow the
  // picture's area when the aspect rule makes it narrower than the display.
  G.C = RectOf(BLeft - Padding.Left, BTop - Padding.Top, BWidth + Padding.Left + Padding.Right,
               BHeight + Padding.Top + Padding.Bottom);

  // An empty area shows no picture.
  Int64 PWidth = 0, PHeight = 0;
  // Covering lets P exceed B along one axis; the clip in DrawContent, or the edge of the DIB, cuts
  // that overhang off.
  if (BWidth > 0 && BHeight > 0) ScaledSize(BWidth, BHeight, ImageWidth, ImageHeight, true, PWidth, PHeight);
  if (PWidth > 0 && PHeight > 0) {
    // Centred with the odd pixel to the right: floor((left + right - width) / 2).
    const Double PLeft = std::floor((2.0 * BLeft + BWidth - PWidth) / 2);
    // The doubles keep the half that floor then rounds down: with BTop 0, BHeight 5 and PHeight 8
    // the top is -2, where an integer division would give -1.
    const Double PTop = std::floor((2.0 * BTop + BHeight - PHeight) / 2);
    G.P = TRect(Fit(PLeft), Fit(PTop), Fit(PLeft + PWidth), Fit(PTop + PHeight));
  }
  return G;
}

void TEKOSkinnedCustomImageDisplay::DrawContent(TOXC2DRender* Render) {
  const TGeometry G = Geometry();
  // Skin() is the control's own drawable here, whereas TEKOBaseControl::Skin() elsewhere is the
  // TEKOSkin that supplies the logo and the theme stamp.
  if (TEKODrawable* Background = Skin()) Background->Draw(Render, G.C);
  TOXCImage* Image = GetPicture();
  // P is filled only for a picture that is there and not empty, so past this test Image can be
  // used without a null check.
  if (!IsEmptyRect(G.B) && !IsEmptyRect(G.P)) {
    Pointer Saved = nullptr;
    if (Render->IntersectClipRect(G.B, Saved)) {
      // Set up only once the clip has been taken, and run on every way out of the block, an
      // exception included, so that the outline and the covers below are not cut to B.
      TScopeExit Restore([Render, &Saved] { Render->RestoreClipRegion(Saved); });
      // An overlay alone needs no composition, since DrawPlain can lay it over the picture through
      // the render.
      if (FBlur < 1 && SkinImageMask()->IsEmpty()) {
        // No composition from now on: its memory goes too.
        FSpareDib.reset();
        DrawPlain(Render, Image, G);
      } else {
        DrawComposed(Render, Image, G);
      }
    }
  }
  // The test is on FPicture and not on Image, so the skin's logo is shown and outlined as well.
  if (!FPicture) Render->DrawRectangleI(G.B, FrameColor, 1, ssDot);
  // Drawn last, so the covers lie over both the picture and the outline, the second on top of the
  // first.
  if (FSkinCoverGlass) FSkinCoverGlass->Draw(Render, G.C);
  if (FSkinCoverGlass2) FSkinCoverGlass2->Draw(Render, G.C);
}

void TEKOSkinnedCustomImageDisplay::DrawPlain(TOXC2DRender* Render, TOXCImage* Image, const TGeometry& G) {
  if (auto* Smart = dynamic_cast<TEKOSmartImage*>(Image)) {
    Smart->Draw(Render, G.P);
  } else {
    // The binding's picture keeps no render image of its own: the display keeps one for it, as
    // the skin's images do for themselves.
    if (FPictureImageOf != Image || !Render->IsValidResource(FPictureImage.get())) {
      // Reached for a different picture or for a held image this render does not accept. The
      // address is cleared before the attempt and set only on success, so a failed creation is
      // tried again at the next paint.
      FPictureImage.reset();
      FPictureImageOf = nullptr;
      FPictureImage = Render->CreateImageFromImage(Image, suCopy);
      if (FPictureImage) FPictureImageOf = Image;
    }
    if (FPictureImage)
      Render->DrawImage(FPictureImage.get(), G.P,
                        TRect(0, 0, FPictureImage->Width(), FPictureImage->Height()), 255);
  }
  // The overlay is stretched over P and not B, so it keeps its place on the picture even where the
  // clip cuts both.
  if (FSkinImageOverlay) FSkinImageOverlay->Draw(Render, G.P);
}

TRect TEKOSkinnedCustomImageDisplay::VisiblePart(const TRect& B) const {
  // Bounds of different levels are intersected without any shift, as they share the view's
  // coordinates. A display spanning 0..1000 in a parent spanning 100..400 is left with 100..400.
  // The walk stops at an empty result, which no further ancestor could enlarge.
  TRect V = Intersection(B, Bounds());
  for (const TEKOBaseControl* Control = Parent(); Control && !IsEmptyRect(V); Control = Control->Parent())
    V = Intersection(V, Control->Bounds());
  return V;
}

void TEKOSkinnedCustomImageDisplay::DrawComposed(TOXC2DRender* Render, TOXCImage* Image, const TGeometry& G) {
  const TRect Visible = VisiblePart(G.B);
  // Nothing is composed for a hidden display, and a composition already held stays for the paint
  // that shows it again.
  if (IsEmptyRect(Visible)) return;
  // The blur reads up to its radius beyond every pixel: the DIB takes that margin in too, within
  // B, so that the pixels that show come out as those of a DIB of all of B.
  const Integer Radius = std::clamp(FBlur, 0, TOXCBlurFilter::MaxRadius);
  // With a radius of 8 a visible span of 100..400 grows to 92..408 before B cuts it again. The
  // radius is capped, so a huge blur value cannot enlarge the DIB without limit.
  const TRect Grown(
      Fit(static_cast<Int64>(Visible.Left) - Radius), Fit(static_cast<Int64>(Visible.Top) - Radius),
      Fit(static_cast<Int64>(Visible.Right) + Radius), Fit(static_cast<Int64>(Visible.Bottom) + Radius));
  const TRect Part = Intersection(Grown, G.B);
  const auto From = [](Integer Value, Integer Origin) { return Fit(static_cast<Int64>(Value) - Origin); };
  // The key holds the part relative to B, so a shift of B and the part together does not count as
  // a change: B at 60 with a part at 92 gives 32, and so does 110 with 142.
  const TRect Relative(From(Part.Left, G.B.Left), From(Part.Top, G.B.Top), From(Part.Right, G.B.Left),
                       From(Part.Bottom, G.B.Top));
  TEKOSkin* Owner = TEKOBaseControl::Skin();
  // Part of the key, so that pixels composed under one theme stamp are not shown under another;
  // without a skin it stays 0.
  const uint64_t Stamp = Owner ? Owner->ThemeStamp() : 0;
  const TSize Size(Fit(WidthOf(G.B)), Fit(HeightOf(G.B)));
  if (!FComposition || FCompositionStamp != Stamp || FCompositionSize != Size ||
      FCompositionPart != Relative) {
    // Comes before Compose, which can then take over the old DIB as the spare one.
    FreeComposition();
    Compose(Image, G, Part);
    // The key is written only after Compose has succeeded. If that throws, FComposition is still
    // null and the next paint composes again.
    FCompositionStamp = Stamp;
    FCompositionSize = Size;
    FCompositionPart = Relative;
  }
  // The DIB has the size of Part, so it is drawn without scaling. The render image goes in by
  // address so that it can be kept from paint to paint until FreeComposition resets it.
  Render->DrawDib(FComposition.get(), Part, &FCompositionImage);
}

void TEKOSkinnedCustomImageDisplay::Compose(TOXCImage* Image, const TGeometry& G, const TRect& Part) {
  // A new DIB, or the memory of the last one when it has the size: a report that drops the
  // composition does not have to give the pixels back to the system and fault them in again.
  const Integer Width = Fit(WidthOf(Part)), Height = Fit(HeightOf(Part));
  TOwned<TOXCDib> Dib;
  if (FSpareDib && FSpareDib->Width() == Width && FSpareDib->Height() == Height)
    Dib = std::move(FSpareDib);
  else
    FSpareDib.reset();
  // True while the DIB may hold earlier pixels: at once for a reused one, and later for any DIB
  // the mask was drawn on.
  Boolean Clear = Dib != nullptr;
  if (!Dib) Dib = TOXCDib::Create(Width, Height);
  ++FCompositionsMade;
  // Everything is drawn where it lies in B, moved by the part's top-left.
  const auto Moved = [&Part](const TRect& R) {
    // With Part.Left at 92 a P starting at -30 moves to -122, so what lies outside the part falls
    // off the DIB's edge.
    return TRect(Fit(static_cast<Int64>(R.Left) - Part.Left), Fit(static_cast<Int64>(R.Top) - Part.Top),
                 Fit(static_cast<Int64>(R.Right) - Part.Left), Fit(static_cast<Int64>(R.Bottom) - Part.Top));
  };
  TOwned<TOXCDibMask> Mask;
  if (!SkinImageMask()->IsEmpty()) {
    if (Clear) Dib->Reset();
    // The DIB itself serves as the surface the mask is read from, which saves a second one. The
    // texture is spread over all of B, so the part gets its own section of the mask and not a
    // squeezed copy of the whole.
    SkinImageMask()->DrawOnDC(Dib->Handle(), Moved(G.B));
    Mask = MakeOwned<TOXCDibMask>();
    Mask->Load(Dib.get());
    Clear = true;
  }
  // A new DIB comes cleared.
  if (Clear) Dib->Reset();
  const TRect P = Moved(G.P);
  Image->Draw(Dib->Canvas(), P);
  // The order decides the look: the blur runs before the overlay, which stays sharp, and the mask
  // comes last, so it cuts picture and overlay alike along an unblurred edge.
  if (FBlur > 0) Dib->Blur(FBlur);
  if (FSkinImageOverlay) FSkinImageOverlay->DrawOnDC(Dib->Handle(), P);
  if (Mask) Mask->Apply(Dib.get());
  // Handed over only when finished, so an exception on the way leaves no half-drawn composition
  // behind.
  FComposition = std::move(Dib);
  FCompositionMask = std::move(Mask);
}

void TEKOSkinnedCustomImageDisplay::FreeComposition() noexcept {
  // The render images first: the composition's borrows the DIB's pixels.
  FCompositionImage.reset();
  // The test matters when several reports come in a row: without it the second call would move an
  // empty FComposition over the spare and lose its memory.
  if (FComposition) FSpareDib = std::move(FComposition);
  FCompositionMask.reset();
  FPictureImage.reset();
  FPictureImageOf = nullptr;
}

// ---------------------------------------------------------------------------------------------
void TEKOSkinnedCustomImageDisplay::LoadProperties(TEKOSkinFiler* Filer, const TOXCXMLNode* Node) {
  TEKOSkinnedSimpleControl::LoadProperties(Filer, Node);
  const TEKOSkinFilerParts Parts = Filer->Parts();
  const TOXCXMLAttributes* A = Node->Attributes();
  // Only the groups the filer asks for are read, and the others keep their values. Within a group
  // a missing attribute resets the setting to its default.
  if (Parts.Contains(sfpOther)) {
    SetBlur(A->GetValueAsInteger(u"blur", 0));
    // Kept for the player only: stored as read, without a report.
    FAnimationMode = EnumOf(A, u"animation", TEKOSkinnedImageDisplayAnimationMode::None, 2);
    SetAlignHorz(EnumOf(A, u"alignHorz", TEKOTextHorzAlignment::Center, 2));
    SetAlignVert(EnumOf(A, u"alignVert", TEKOTextVertAlignment::Center, 2));
    // The order is left, top, right, bottom, the same as in SaveProperties.
    Integer Sides[4] = {};
    EKOParseIntegers(A->GetValue(u"image_padding"), Sides);
    FImagePadding->SetRect(TRect(Sides[0], Sides[1], Sides[2], Sides[3]));
    FGestureDetectionMode =
        EnumOf(A, u"gesture_detection_mode", TEKOSkinnedImageDisplayGestureDetectionMode::KeepActiveEdges, 2);
    // Despite its name the attribute holds the mode's ordinal: 0 for None, 1 for the square, 2 for
    // the picture's own proportions.
    SetAutoAdjustMode(
        EnumOf(A, u"keepSquareAspectRatio", TEKOSkinnedImageDisplayAutoAdjustMode::KeepSquareAspectRatio, 2));
  }
  if (Parts.Contains(sfpGraphics)) {
    // release() gives up the ownership that the setter takes over. When nothing was loaded the
    // setter gets null, which clears the drawable held before.
    SetSkinCoverGlass(LoadDrawable(Node, u"cover").release());
    SetSkinCoverGlass2(LoadDrawable(Node, u"cover2").release());
    SetSkinImageOverlay(LoadDrawable(Node, u"overlay").release());
    // Read into the existing texture instead of a new one, so the change handler stays attached.
    SkinImageMask()->LoadFromXML(Node, u"mask");
  }
  if (Parts.Contains(sfpColors)) FAccentColor->LoadFromXML(Node, u"accent_color");
}

void TEKOSkinnedCustomImageDisplay::SaveProperties(TEKOSkinFiler* Filer, TOXCXMLNode* Node) const {
  TEKOSkinnedSimpleControl::SaveProperties(Filer, Node);
  const TEKOSkinFilerParts Parts = Filer->Parts();
  TOXCXMLAttributes* A = Node->Attributes();
  if (Parts.Contains(sfpOther)) {
    // A value is left out only when it equals the default LoadProperties falls back on, so the two
    // methods have to be changed together.
    if (FBlur > 0) A->Add(u"blur", FBlur);
    if (FAnimationMode != TEKOSkinnedImageDisplayAnimationMode::None)
      A->Add(u"animation", static_cast<Integer>(FAnimationMode));
    if (FAlignHorz != TEKOTextHorzAlignment::Center) A->Add(u"alignHorz", static_cast<Integer>(FAlignHorz));
    if (FAlignVert != TEKOTextVertAlignment::Center) A->Add(u"alignVert", static_cast<Integer>(FAlignVert));
    const TRect& P = FImagePadding->Value();
    if (P != TRect(0, 0, 0, 0))
      A->Add(u"image_padding", Format(u"%d %d %d %d", {P.Left, P.Top, P.Right, P.Bottom}));
    if (FGestureDetectionMode != TEKOSkinnedImageDisplayGestureDetectionMode::KeepActiveEdges)
      A->Add(u"gesture_detection_mode", static_cast<Integer>(FGestureDetectionMode));
    A->Add(u"keepSquareAspectRatio", static_cast<Integer>(FAutoAdjustMode));
  }
  if (Parts.Contains(sfpGraphics)) {
    SaveDrawable(Node, u"cover", true, FSkinCoverGlass);
    SaveDrawable(Node, u"cover2", true, FSkinCoverGlass2);
    SaveDrawable(Node, u"overlay", true, FSkinImageOverlay);
    FSkinImageMask->SaveToXML(Node, u"mask", true);
  }
  if (Parts.Contains(sfpColors)) FAccentColor->SaveToXML(Node, u"accent_color", true);
}

// ---------------------------------------------------------------------------------------------
TOXCImage* TEKOSkinnedCustomImageDisplay::GetPicture() const {
  if (FPicture) return FPicture;
  TEKOSkin* Owner = TEKOBaseControl::Skin();
  return Owner ? Owner->Logo() : nullptr;
}

void TEKOSkinnedCustomImageDisplay::SetPicture(TOXCImage* Value) {
  // Addresses are compared, so handing in the same picture again after its pixels changed reports
  // nothing.
  if (Value == FPicture) return;
  FPicture = Value;
  Changed(ckProperty);
}

void TEKOSkinnedCustomImageDisplay::SetAlignHorz(TEKOTextHorzAlignment Value) {
  if (static_cast<Integer>(Value) > static_cast<Integer>(TEKOTextHorzAlignment::Right) || Value == FAlignHorz)
    return;
  FAlignHorz = Value;
  Changed(ckProperty);
}

void TEKOSkinnedCustomImageDisplay::SetAlignVert(TEKOTextVertAlignment Value) {
  if (static_cast<Integer>(Value) > static_cast<Integer>(TEKOTextVertAlignment::Bottom) ||
      Value == FAlignVert)
    return;
  FAlignVert = Value;
  Changed(ckProperty);
}

void TEKOSkinnedCustomImageDisplay::SetAnimationMode(TEKOSkinnedImageDisplayAnimationMode Value) {
  // The enum is based on Byte, so it can carry ordinals without a name; testing the upper end is
  // enough because it has no negative values.
  if (static_cast<Integer>(Value) <= static_cast<Integer>(TEKOSkinnedImageDisplayAnimationMode::Sliding))
    FAnimationMode = Value;
}

void TEKOSkinnedCustomImageDisplay::SetAutoAdjustMode(TEKOSkinnedImageDisplayAutoAdjustMode Value) {
  if (static_cast<Integer>(Value) >
          static_cast<Integer>(TEKOSkinnedImageDisplayAutoAdjustMode::KeepImageAspectRatio) ||
      Value == FAutoAdjustMode)
    return;
  FAutoAdjustMode = Value;
  Changed(ckPlacement);
}

void TEKOSkinnedCustomImageDisplay::SetBlur(Integer Value) {
  // Limited before the comparison, so -5 on a blur of 0 is no change. There is no upper limit
  // here: 100 is kept and saved as 100, and only the margin in DrawComposed is capped.
  Value = std::max(Value, 0);
  if (Value == FBlur) return;
  FBlur = Value;
  Changed(ckProperty);
}

void TEKOSkinnedCustomImageDisplay::SetGestureDetectionMode(
    TEKOSkinnedImageDisplayGestureDetectionMode Value) {
  if (static_cast<Integer>(Value) <=
      static_cast<Integer>(TEKOSkinnedImageDisplayGestureDetectionMode::TakeAll))
    FGestureDetectionMode = Value;
}

void TEKOSkinnedCustomImageDisplay::SetSkinImageMask(TEKOTexture* Value) {
  // SkinImageMask() casts the field without a check, so nothing but a TEKOTexture may be stored in
  // it.
  SetOwnedDrawable(FSkinImageMask, Value ? Value : CreateObject<TEKOTexture>(TEKOBaseControl::Skin()));
}

void TEKOSkinnedCustomImageDisplay::ColorChanged(TEKOSkinColor*) {
  // No drawing in this class uses the accent colour, yet its report drops the composition like any
  // other.
  Changed(ckPlacement);
}

void TEKOSkinnedCustomImageDisplay::PlacementNotice(TObject*) {
  Changed(ckPlacement);
}
