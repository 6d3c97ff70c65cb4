/*
 * Keeps a picture divided into equal frames as 32-bit pixels in a DIB section, and draws single
 * frames of it stretched, tiled, or split by margins or tiled areas. Loading and assigning put
 * pixels in place through SetSize, and Changed() then drops the cached alpha answer and frame
 * states, which are worked out again when next asked for. Drawing first makes the pixels
 * premultiplied, then uses the frame's state to skip it, fill it with one colour, or pass it to a
 * renderer that shares one memory DC under a lock. Pixels can also be packed with zlib; code that
 * touches them must go through CheckUnpacked() first.
 */
#include "graphics/OXC.Graphics.SkinImage.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "OXC/Base/OXC.Hashes.h"
#include "OXC/Base/OXC.Threading.Lock.h"
#include "graphics/OXC.Graphics.Canvas.h"
#include "graphics/OXC.Graphics.Dib.h"
#include "platform/rtl/System.Scope.h"
#include "platform/rtl/System.ZLib.h"
#include "platform/win/Resources.h"

using namespace OXCSkinImageConst;

namespace {

// ---------------------------------------------------------------------------------------------
// The uniformity scan: one expected alpha and one expected colour, both from the first pixel.
class TAnalyzer {
 public:
  // False once a second alpha has been seen: nothing that follows can change the answer.
  Boolean Scan(const TOXCPixel32* Pixels, Integer Count) noexcept {
    // What has been seen is kept between calls, so a rectangle can be fed in row by row and is
    // still judged as one area.
    for (Integer I = 0; I < Count; ++I) {
      const TOXCPixel32 P = Pixels[I];
      if (!FStarted) {
        FStarted = true;
        FAlpha = P.A;
        FColor = P;
        continue;
      }
      if (P.A != FAlpha) {
        FSeveralAlphas = true;
        return false;
      }
      // A second colour does not end the scan: a later pixel may still differ in alpha, and that
      // would turn the answer from opaque to blend.
      if (!(P == FColor)) FSeveralColors = true;
    }
    return true;
  }

  // The order of the tests matters. Alpha 0 throughout is transparent whatever the colours; one
  // colour is returned as the state itself, with its alpha in the top byte; several colours at
  // alpha 255 are opaque, and at an even 128 they are blend. The colour is right only for
  // premultiplied pixels, since it is unpremultiplied here.
  TOXCSkinImageFrameState State() const noexcept {
    if (!FStarted) return sifsTransparent;
    if (FSeveralAlphas) return sifsBlend;
    if (FAlpha == 0) return sifsTransparent;
    if (!FSeveralColors) {
      TOXCPixel32 Color = FColor;
      TOXCColors::Unpremultiply(Color);
      return static_cast<TOXCSkinImageFrameState>(oxAlphaColorFromPixel(Color));
    }
    return FAlpha < 255 ? sifsBlend : sifsOpaque;
  }

 private:
  Boolean FStarted = false;
  Boolean FSeveralAlphas = false;
  Boolean FSeveralColors = false;
  Byte FAlpha = 0;
  TOXCPixel32 FColor;
};

// The rectangle (clipped to the image) scanned row by row; an empty one is transparent.
TOXCSkinImageFrameState ScanRect(const TOXCPixel32* Pixels, Integer Width, Integer Height, TRect R) noexcept {
  R.Left = std::max(R.Left, 0);
  R.Top = std::max(R.Top, 0);
  R.Right = std::min(R.Right, Width);
  R.Bottom = std::min(R.Bottom, Height);
  if (!Pixels || R.IsEmpty()) return sifsTransparent;
  TAnalyzer Analyzer;
  // Once a row shows a second alpha the answer is settled, and the remaining rows are not read.
  for (Integer Y = R.Top; Y < R.Bottom; ++Y)
    if (!Analyzer.Scan(Pixels + size_t(Y) * size_t(Width) + size_t(R.Left), R.Width())) break;
  return Analyzer.State();
}

// Margins and areas as drawing and analysis use them: within 0 .. the largest side, so that
// values from outside data cannot overflow the rectangle arithmetic.
Integer ClampLength(Integer Value) noexcept {
  return std::clamp(Value, 0, MaxSide);
}

TRect ClampedMargins(const TRect& M) noexcept {
  return {ClampLength(M.Left), ClampLength(M.Top), ClampLength(M.Right), ClampLength(M.Bottom)};
}

TOXCSkinImageTiledAreas ClampedAreas(const TOXCSkinImageTiledAreas& A) noexcept {
  return {ClampLength(A.Area1Start), ClampLength(A.Area1Size), ClampLength(A.Area2Start),
          ClampLength(A.Area2Size)};
}

// Margins wider than the frame turn the result inside out; ScanRect then finds it empty and
// reports it transparent.
TRect Deflated(const TRect& R, const TRect& M) noexcept {
  return {R.Left + M.Left, R.Top + M.Top, R.Right - M.Right, R.Bottom - M.Bottom};
}

// Opaque has two forms: several colours all at alpha 255, or a single colour whose top byte is
// 255.
Boolean IsOpaqueState(TOXCSkinImageFrameState State) noexcept {
  return State == sifsOpaque || (oxIsSkinImageFrameColor(State) && (Cardinal(State) >> 24) == 255);
}

// A single-colour state filled at the constant alpha: its own alpha times Alpha.
TAlphaColor FillColor(TOXCSkinImageFrameState State, Byte Alpha) noexcept {
  const Cardinal Color = Cardinal(State);
  const Byte A = TOXCColors::Mul(Byte(Color >> 24), Alpha);
  return (Cardinal(A) << 24) | (Color & 0xFFFFFF);
}

// -1 is zlib's own default level. Level 0 stores the data without shrinking it but still yields a
// valid zlib stream, so Unpack() can read it like the others.
Integer ZLibLevel(TOXCSkinImageCompressionLevel Level) noexcept {
  switch (Level) {
    case TOXCSkinImageCompressionLevel::None:
      return 0;
    case TOXCSkinImageCompressionLevel::Fastest:
      return 1;
    case TOXCSkinImageCompressionLevel::Default:
      return -1;
    case TOXCSkinImageCompressionLevel::Max:
      return 9;
  }
  return 1;
}

// deflate cannot shrink data by more than about 1032 to 1; a stream shorter than that bound
// cannot be the pixels, and is refused before their memory is taken.
constexpr Int64 MaxDeflateRatio = 1032;

}  // namespace

// ---------------------------------------------------------------------------------------------
// The process-wide renderer. Its state is class-level because the memory DC is shared; a nested
// use by the lock's owner keeps the outer use's state and gives it back when it finishes.
class TOXCSkinImageRenderer {
 public:
  TOXCSkinImageRenderer(TOXCSkinImage* Image, TCanvas* Canvas, Byte Alpha, Integer FrameIndex);
  ~TOXCSkinImageRenderer();
  TOXCSkinImageRenderer(const TOXCSkinImageRenderer&) = delete;
  TOXCSkinImageRenderer& operator=(const TOXCSkinImageRenderer&) = delete;

  void Draw(TRect R);

  static void Initialize();
  static void Finalize();
  static TOXCCriticalSection& Lock() {
    Initialize();
    return *FLock;
  }
  static TOXCSkinImageRenderStats& Stats() noexcept { return FStats; }

 private:
  void DrawPart(const TRect& Target, const TRect& Source);
  void FillColor(const TRect& Target, TOXCSkinImageFrameState State);
  void BlendTiled(const TRect& Target, const TRect& Source);
  void Blend(HDC Target, const TRect& T, HDC Source, const TRect& S);

  static inline TOXCCriticalSection* FLock = nullptr;
  // Created by the first renderer and shared by all later ones until Finalize(). An image's bitmap
  // is selected into it only for the duration of a draw.
  static inline HDC FMemoryDC = nullptr;
  static inline TOXCSkinImageRenderStats FStats;

  // Held from the start of a draw to its end, also when the start fails; declared first, so that
  // it is taken before anything else and given back last.
  TOXCLockGuard FGuard{Lock()};
  TOXCSkinImage* FImage;
  TCanvas* FCanvas;
  HDC FTarget = nullptr;
  // AC_SRC_ALPHA makes AlphaBlend use each pixel's own alpha and expects premultiplied colours,
  // which is why images are premultiplied before a renderer is made. The 255 is replaced by the
  // caller's constant alpha.
  BLENDFUNCTION FBlend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
  Byte FAlpha;
  TRect FSource;
  TOXCSkinImageFrameState FState = sifsTransparent;
  TOXCSkinImageFrameState FInnerState = sifsTransparent;
  // True only when neither the pixels nor the constant alpha let anything show through; parts are
  // then copied instead of blended.
  Boolean FOpaque = false;
  // What the memory DC held before this draw. For a nested draw it is the outer draw's bitmap.
  HGDIOBJ FKeptBitmap = nullptr;
};

void TOXCSkinImageRenderer::Initialize() {
  if (!FLock) FLock = CreateObject<TOXCCriticalSection>(nullptr, SRenderLockName);
}

// No renderer may be alive here, since each holds the lock and the DC until it is destroyed. Both
// pointers are nulled, so a later draw simply creates them again.
void TOXCSkinImageRenderer::Finalize() {
  if (FMemoryDC) DeleteDC(FMemoryDC);
  FMemoryDC = nullptr;
  if (FLock) FLock->Free();
  FLock = nullptr;
}

TOXCSkinImageRenderer::TOXCSkinImageRenderer(TOXCSkinImage* Image, TCanvas* Canvas, Byte Alpha,
                                             Integer FrameIndex)
    : FImage(Image), FCanvas(Canvas), FAlpha(Alpha) {
  if (!FMemoryDC) FMemoryDC = CreateCompatibleDC(nullptr);
  FTarget = Canvas->Handle();
  FSource = Image->FrameRect(FrameIndex);
  // The states come from the image's cache, or from an analysis if that is out of date. The index
  // must already be a valid one; TOXCSkinImage::Draw sees to that.
  FState = Image->GetFrameState(FrameIndex);
  FInnerState = Image->GetInnerFrameState(FrameIndex);
  FBlend.SourceConstantAlpha = Alpha;
  FOpaque = Alpha == 255 && IsOpaqueState(FState);
  // Selected last: nothing after it can fail, so the destructor always has a bitmap to put back.
  FKeptBitmap = SelectObject(FMemoryDC, Image->FBitmap);
}

// The image's bitmap must leave the DC before the lock is released: GDI does not delete a bitmap
// that is still selected, and the next user expects the DC as it was.
TOXCSkinImageRenderer::~TOXCSkinImageRenderer() {
  SelectObject(FMemoryDC, FKeptBitmap);
}

void TOXCSkinImageRenderer::Blend(HDC Target, const TRect& T, HDC Source, const TRect& S) {
  ++FStats.Blends;
  AlphaBlend(Target, T.Left, T.Top, T.Width(), T.Height(), Source, S.Left, S.Top, S.Width(), S.Height(),
             FBlend);
}

// Empty parts are normal, for instance where a margin is 0. They have to stop here because
// BlendTiled divides by the source's width and height.
void TOXCSkinImageRenderer::DrawPart(const TRect& Target, const TRect& Source) {
  if (Target.IsEmpty() || Source.IsEmpty()) return;
  if (FOpaque) {
    ++FStats.Copies;
    if (FImage->StretchMode() == isTile)
      oxTileBlt(FTarget, FMemoryDC, Target, Source);
    else
      oxStretchBlt(FTarget, FMemoryDC, Target, Source);
  } else if (FImage->StretchMode() == isTile) {
    BlendTiled(Target, Source);
  } else {
    Blend(FTarget, Target, FMemoryDC, Source);
  }
}

// The leading :: below is needed, because this method hides the free function of the same name
// that computes the colour.
void TOXCSkinImageRenderer::FillColor(const TRect& Target, TOXCSkinImageFrameState State) {
  if (Target.IsEmpty()) return;
  const TAlphaColor Color = ::FillColor(State, FAlpha);
  if ((Color >> 24) == 0) return;
  ++FStats.Fills;
  oxFillRectAlpha(FCanvas, Target, Color);
}

// Few tiles are blended one at a time; from 11 on they are first copied side by side into a
// temporary DIB, which is then blended once. With a 30 x 30 tile, a 100 x 60 target takes 4 x 2 =
// 8 single blends, while 100 x 90 takes 4 x 3 = 12 and goes through the DIB.
void TOXCSkinImageRenderer::BlendTiled(const TRect& T, const TRect& S) {
  // Rounded up so that a partial tile counts: for a width of 100 and tiles of 30, (100 + 29) / 30
  // is 4.
  const Int64 Columns = (Int64(T.Width()) + S.Width() - 1) / S.Width();
  const Int64 Rows = (Int64(T.Height()) + S.Height() - 1) / S.Height();
  if (Columns * Rows < 11) {
    HRGN Saved = nullptr;
    // The last column and row may reach past the target, here by 20 of 120 pixels, so the clip is
    // narrowed to it and put back on leaving.
    if (!oxCanvasIntersectClip(FCanvas, T, Saved)) return;
    TScopeExit Restore([&] { oxCanvasRestoreClip(FCanvas, Saved); });
    for (Int64 Row = 0; Row < Rows; ++Row)
      for (Int64 Column = 0; Column < Columns; ++Column) {
        const Integer X = T.Left + Integer(Column) * S.Width(), Y = T.Top + Integer(Row) * S.Height();
        Blend(FTarget, TRect(X, Y, X + S.Width(), Y + S.Height()), FMemoryDC, S);
      }
    return;
  }
  // Only what the clip lets through is pre-tiled, from the tile grid's corner before it, so that
  // a huge target costs no more memory than the canvas it lands on.
  RECT Box{};
  if (GetClipBox(FTarget, &Box) == NULLREGION) return;
  TRect V(std::max(T.Left, Integer(Box.left)), std::max(T.Top, Integer(Box.top)),
          std::min(T.Right, Integer(Box.right)), std::min(T.Bottom, Integer(Box.bottom)));
  if (V.IsEmpty()) return;
  // Moves the corner back onto the tile grid, or the pattern would shift with the clip. With the
  // target at 10, tiles of 30 and the clip starting at 105, 95 % 30 is 5, so the corner becomes
  // 100, three tiles from 10. The clip hides the extra strip.
  V.Left -= (V.Left - T.Left) % S.Width();
  V.Top -= (V.Top - T.Top) % S.Height();
  ++FStats.TemporaryDibs;
  TOXCDib Temporary(V.Width(), V.Height());
  oxTileBlt(Temporary.Handle(), FMemoryDC, Temporary.ClientRect(), S);
  Blend(FTarget, V, Temporary.Handle(), Temporary.ClientRect());
}

// Source and target are cut into the same number of parts by the same rules, and parts with the
// same index belong together. R is taken by value because centring changes it.
void TOXCSkinImageRenderer::Draw(TRect R) {
  switch (FImage->ActualSizing()) {
    case TOXCSkinImageActualSizing::Margins: {
      const TRect Margins = ClampedMargins(FImage->Margins());
      TOXCNinePatchRects Targets, Sources;
      oxCalculateNinePatchRects(Targets, Margins, R, FImage->StretchMode(), FSource);
      // The source is always cut in stretch mode, whatever mode the target uses.
      oxCalculateNinePatchRects(Sources, Margins, FSource, isStretch, FSource);
      for (Integer I = 0; I < 8; ++I)
        DrawPart(Targets[size_t(I)], Sources[size_t(I)]);
      // Part 8 is the centre inside the margins and has a state of its own: transparent is left
      // out and a single colour is filled, which saves scaling or tiling the largest part.
      if (FInnerState == sifsTransparent) return;
      if (oxIsSkinImageFrameColor(FInnerState))
        FillColor(Targets[8], FInnerState);
      else
        DrawPart(Targets[8], Sources[8]);
      return;
    }
    case TOXCSkinImageActualSizing::TiledAreas: {
      const TOXCSkinImageTiledAreas Areas = ClampedAreas(FImage->TiledAreas());
      const Boolean Vertical = FImage->TiledAreasMode() == TOXCSkinImageLayout::Vertical;
      TOXCSkinImageTiledParts Targets, Sources;
      // The frame itself is the rectangle here, so the parts come out at the sizes given by the
      // areas; the call for R then spreads the difference in length over the two areas.
      oxSplitTiledAreas(FSource, Areas, FImage->FrameWidth(), FImage->FrameHeight(), Vertical, Sources);
      oxSplitTiledAreas(R, Areas, FImage->FrameWidth(), FImage->FrameHeight(), Vertical, Targets);
      for (size_t I = 0; I < Targets.size(); ++I)
        DrawPart(Targets[I], Sources[I]);
      return;
    }
    case TOXCSkinImageActualSizing::None:
      if (FImage->StretchMode() == isCenter) {
        oxRectCenterHorz(R, FImage->FrameWidth());
        oxRectCenterVert(R, FImage->FrameHeight());
      }
      DrawPart(R, FSource);
      return;
  }
}

TOXCSkinImageRenderStats& oxSkinImageRenderStats() noexcept {
  return TOXCSkinImageRenderer::Stats();
}

// ---------------------------------------------------------------------------------------------
void oxCopyTiledAreas(TOXCSkinImageTiledAreas& Target, const TOXCSkinImageTiledAreas& Source) noexcept {
  Target = Source;
}

// Cuts R along one axis into five parts: fixed start, area 1, middle, area 2, fixed end. Start,
// middle and end keep their size in the image, and the areas take up the rest. For an extent of
// 100 with areas at 20 and 60, each 10 long, and R from 0 to 200, the bounds are 0, 20, 80, 110,
// 170, 200: both areas grow from 10 to 60.
void oxSplitTiledAreas(const TRect& R, const TOXCSkinImageTiledAreas& Areas, Integer ImageWidth,
                       Integer ImageHeight, Boolean Vertical, TOXCSkinImageTiledParts& Parts) noexcept {
  // Along the axis: [Start, Finish) of R, the image's extent on it; across it R stays.
  const Integer Start = Vertical ? R.Top : R.Left;
  const Integer Finish = Vertical ? R.Bottom : R.Right;
  const Integer Extent = Vertical ? ImageHeight : ImageWidth;
  const Integer Start1 = Areas.Area1Start, Size1 = Areas.Area1Size;
  const Integer Start2 = Areas.Area2Start, Size2 = Areas.Area2Size;

  const Integer Part0End = Start + Start1;
  const Integer Part4Start = Finish - (Extent - Start2 - Size2);
  const Integer Middle = Start2 - Start1 - Size1;
  Integer Part2Start = Part0End, Part2End = Part4Start;
  if (Size1 == 0 && Size2 == 0) {
    // Without either area the middle keeps its span.
  } else if (Size1 == 0) {
    // Only area 2 exists: the middle follows the fixed start at its own size, and area 2 takes
    // what is left before the fixed end.
    Part2End = Part0End + Middle;
  } else if (Size2 > 0) {
    const Integer From = Part0End + Size1, To = Part4Start - Size2;
    // What remains for the areas beyond their own sizes is halved so that the middle is centred
    // between them. In the example above From is 30, To is 160, the middle is 30 long, and the
    // slack of 100 moves it to 80.
    const Integer Slack = To - From - Middle;
    // When R is too short the slack is negative, and the half is rounded down as for positive
    // values: -3 gives -2, where plain division would give -1.
    Part2Start = From + (Slack >= 0 ? Slack / 2 : -((-Slack + 1) / 2));
    Part2End = Part2Start + Middle;
  } else {
    // Only area 1 exists: the middle sits right against the fixed end, and area 1 fills the space
    // before it.
    Part2Start = Part4Start - Middle;
  }
  // Neighbouring parts share a bound, so they meet without gaps. Bounds that cross in a small R
  // give an empty rectangle, which DrawPart skips.
  const Integer Bounds[6] = {Start, Part0End, Part2Start, Part2End, Part4Start, Finish};
  for (size_t I = 0; I < Parts.size(); ++I) {
    const Integer From = Bounds[I], To = Bounds[I + 1];
    Parts[I] = Vertical ? TRect(R.Left, From, R.Right, To) : TRect(From, R.Top, To, R.Bottom);
  }
}

// ---------------------------------------------------------------------------------------------
TOwned<TOXCSkinFrameDormantData> TOXCSkinFrameDormantData::Clone() const {
  return MakeOwned<TOXCSkinFrameDormantData>(FData);
}

// Compares the packed bytes, not the pixels they stand for; the same pixels packed at another
// level may therefore count as different.
Boolean TOXCSkinFrameDormantData::Equals(const TObject* Other) const {
  if (Other == this) return true;
  if (!Other || Other->ClassType() != ClassType()) return false;
  return static_cast<const TOXCSkinFrameDormantData*>(Other)->FData == FData;
}

Integer TOXCSkinFrameDormantData::GetHashCode() const {
  TOXCHashCRC32 Hasher;
  TOXCHashState State;
  Hasher.Initialize(State);
  Hasher.Update(State, FData.data(), Size());
  Variant Result;
  Hasher.Finalize(State, Result);
  return static_cast<Integer>(static_cast<Cardinal>(Result.AsInt64()));
}

// ---------------------------------------------------------------------------------------------
TOXCSkinImage::TOXCSkinImage() {
  RegisterInterface<IOXCColorSchema>();
}

TOXCSkinImage::~TOXCSkinImage() {
  Clear();
}

HRESULT TOXCSkinImage::QueryInterface(const TGUID& IID, void** Obj) {
  return GetInterface(IID, Obj) ? S_OK : E_NOINTERFACE;
}

// Self-assignment has to stop here, because DoAssign clears this image before it copies. The
// update bracket holds the setters' notices back, so listeners are told once, at the end.
void TOXCSkinImage::Assign(TPersistent* Source) {
  if (Source == this) return;
  BeginUpdate();
  TScopeExit End([this] { EndUpdate(); });
  DoAssign(Source);
  Changed();
}

void TOXCSkinImage::DoAssign(TPersistent* Source) {
  if (auto* Bitmap = dynamic_cast<TBitmap*>(Source)) {
    LoadFromBitmap(Bitmap);
    return;
  }
  auto* Image = dynamic_cast<TOXCSkinImage*>(Source);
  if (!Image) {
    TOXCUnknownPersistent::Assign(Source);
    return;
  }
  Clear();
  if (Image->FDormantData || !Image->FPixels) {
    // Dormant pixels stay packed in the copy; a size without pixels stays one.
    FWidth = Image->FWidth;
    FHeight = Image->FHeight;
    FPixelCount = Image->FPixelCount;
    if (Image->FDormantData) FDormantData = Image->FDormantData->Clone();
    // Carried along as the first guess for the output buffer when the copy is packed itself.
    FLastCompressedSize = Image->FLastCompressedSize;
  } else {
    SetSize(Image->FWidth, Image->FHeight);
    if (FPixels) std::memcpy(FPixels, Image->FPixels, size_t(FPixelCount) * sizeof(TOXCPixel32));
  }
  // Must follow Clear() and SetSize(), which reset the flag; it says how the copied pixels are to
  // be read.
  FPremultiplied = Image->FPremultiplied;
  FHasAlpha = Image->FHasAlpha;
  DoAssignParams(Image);
}

// Expects the pixels or at least the size to be in place, and sets the layout before the frame
// count: SetFrameCount clamps to the side that the layout selects, and an empty image would get a
// count of 1.
void TOXCSkinImage::DoAssignParams(TOXCSkinImage* Source) {
  FAllowColoration = Source->FAllowColoration;
  FSizingMode = Source->FSizingMode;
  SetFrameByte(Source->FFrameByte);
  SetLayout(Source->FLayout);
  SetMargins(Source->FMargins);
  SetStretchMode(Source->FStretchMode);
  SetTiledAreas(Source->FTiledAreas);
  SetTiledAreasMode(Source->FTiledAreasMode);
  SetAuxRect(Source->FAuxRect);
  SetFrameCount(Source->FFrameCount);
  SetFrameValue(Source->FFrameValue);
}

// Drops the pixels in either form, the size and everything derived from them. Margins, layout,
// frame count and the other drawing settings stay as they were.
void TOXCSkinImage::Clear() {
  FDormantData.reset();
  // The pixels live in the DIB section, so deleting the bitmap frees them too and FPixels must be
  // nulled along with it.
  if (FBitmap) DeleteObject(FBitmap);
  FBitmap = nullptr;
  FPixels = nullptr;
  FWidth = FHeight = FPixelCount = 0;
  FHasAlpha = TOXCBoolean::Default;
  FPremultiplied = false;
  FStatesValid = false;
}

// Leaves a new, fully transparent image of that size; a side of zero or less leaves an empty one.
// The old pixels are gone in every case, even when the new size is refused: 30000 x 30000, at
// 900,000,000 pixels, is above the limit of 536,870,911.
void TOXCSkinImage::SetSize(Integer AWidth, Integer AHeight) {
  Clear();
  if (AWidth <= 0 || AHeight <= 0) return;
  // Bytes that a 32-bit count cannot hold are more than any DIB section can have.
  if (Int64(AWidth) * AHeight > Int64(INT32_MAX) / 4)
    throw ENotEnoughGraphicResources(u"DIB", AWidth, AHeight);
  FWidth = AWidth;
  FHeight = AHeight;
  oxCreateDibSection(AWidth, AHeight, FPixels, FBitmap);
  FPixelCount = AWidth * AHeight;
  std::fill_n(FPixels, FPixelCount, TOXCPixel32{});
}

// ---------------------------------------------------------------------------------------------
// Dormant pixels

std::vector<Byte> TOXCSkinImage::Compress() const {
  // Packs the current pixels, so FPixels must be present. The first buffer is a guess: the size of
  // the last packing, or half the bytes plus 12, with a third more for tiny images. For 80 bytes
  // that is 40 + 12 + 26 = 78.
  const Int64 ByteCount = Int64(FPixelCount) * 4;
  size_t Capacity = FLastCompressedSize > 0 ? size_t(FLastCompressedSize) : size_t(ByteCount / 2 + 12);
  if (FLastCompressedSize <= 0 && ByteCount < 100) Capacity += size_t(ByteCount / 3);
  std::vector<Byte> Out(Capacity);
  z_stream Z{};
  ZCompressCheck(deflateInit(&Z, ZLibLevel(CompressionLevel())));
  TScopeExit End([&] { deflateEnd(&Z); });
  Z.next_in = reinterpret_cast<Bytef*>(FPixels);
  Z.avail_in = uInt(ByteCount);
  for (;;) {
    // Worked out afresh on each pass, because growing the vector may move it.
    Z.next_out = Out.data() + Z.total_out;
    Z.avail_out = uInt(Out.size() - Z.total_out);
    const int Result = deflate(&Z, Z_FINISH);
    if (Result == Z_STREAM_END) break;
    // Z_OK and Z_BUF_ERROR only mean that the output is full; the buffer grows by 256 and deflate
    // goes on where it stopped.
    if (Result != Z_OK && Result != Z_BUF_ERROR) ZCompressCheck(Result);
    Out.resize(Out.size() + 256);
  }
  Out.resize(Z.total_out);
  // Reallocates only if at least 257 spare bytes would be given back.
  if (Out.capacity() - Out.size() >= 257) Out.shrink_to_fit();
  return Out;
}

// Swaps the pixels for their packed form while size, flags and frame states stay valid. Images
// below 256 pixels are left alone: 16 x 16 is packed, 16 x 15 is not.
void TOXCSkinImage::MakeDormant() {
  if (!FPixels || FPixelCount < 256) return;
  FDormantData.reset();
  // Packing comes before the bitmap is deleted, so if it throws the image still has its pixels.
  auto Data = MakeOwned<TOXCSkinFrameDormantData>(Compress());
  FLastCompressedSize = Data->Size();
  FDormantData = std::move(Data);
  DeleteObject(FBitmap);
  FBitmap = nullptr;
  FPixels = nullptr;
}

// The caller must have checked that there is packed data. On success the packed copy is released
// when this returns, and the image looks as it did before it went dormant.
void TOXCSkinImage::Unpack() {
  // Taken out of the field first, since SetSize() calls Clear(), which would destroy the data
  // about to be read. The flags are saved for the same reason.
  TOwned<TOXCSkinFrameDormantData> Data = std::move(FDormantData);
  const TOXCBoolean KeptHasAlpha = FHasAlpha;
  const Boolean KeptPremultiplied = FPremultiplied, KeptStatesValid = FStatesValid;
  const Integer KeptLastSize = FLastCompressedSize;
  const Integer W = FWidth, H = FHeight;
  // A failure gives the packed pixels back, so that nothing is lost and the next use fails alike.
  auto Restore = [&] {
    Clear();
    FWidth = W;
    FHeight = H;
    FPixelCount = W * H;
    FHasAlpha = KeptHasAlpha;
    FPremultiplied = KeptPremultiplied;
    FStatesValid = KeptStatesValid;
    FLastCompressedSize = KeptLastSize;
    FDormantData = std::move(Data);
  };
  const Int64 Expected = Int64(W) * H * 4;
  // For 1000 x 1000 pixels, 4,000,000 bytes are expected, so fewer than 3876 packed bytes are
  // refused. The 64 leaves some room for very small images.
  if (Int64(Data->Size()) * MaxDeflateRatio + 64 < Expected) {
    Restore();
    throw EOXCSkinImageException(SDormantDataCorrupted);
  }
  try {
    FLastCompressedSize = Data->Size();
    SetSize(W, H);
    z_stream Z{};
    ZDecompressCheck(inflateInit(&Z));
    TScopeExit End([&] { inflateEnd(&Z); });
    Z.next_in = const_cast<Bytef*>(Data->Data());
    Z.avail_in = uInt(Data->Size());
    Z.next_out = reinterpret_cast<Bytef*>(FPixels);
    Z.avail_out = uInt(Expected);
    int Result = inflate(&Z, Z_FINISH);
    if (Result == Z_BUF_ERROR && Z.avail_out == 0) {
      // The pixels are full: one byte more tells a longer stream from one that ends right here.
      Byte Extra;
      Z.next_out = &Extra;
      Z.avail_out = 1;
      Result = inflate(&Z, Z_FINISH);
      if (Result != Z_STREAM_END || Z.avail_out == 0) throw EOXCSkinImageException(SDormantDataCorrupted);
    } else if (Result == Z_BUF_ERROR) {
      throw EOXCSkinImageException(SDormantDataCorrupted);
    }
    ZDecompressCheck(Result);
    // A stream that ends properly but holds fewer bytes than the size needs is refused as well.
    if (Result != Z_STREAM_END || Int64(Z.total_out) != Expected)
      throw EOXCSkinImageException(SDormantDataCorrupted);
  } catch (...) {
    Restore();
    throw;
  }
  FHasAlpha = KeptHasAlpha;
  FPremultiplied = KeptPremultiplied;
  FStatesValid = KeptStatesValid;
}

// Call this before reading FPixels. False means there are none even after unpacking: the image is
// empty or only has a size.
Boolean TOXCSkinImage::CheckUnpacked() {
  if (!FPixels && FDormantData) Unpack();
  return FPixels != nullptr;
}

// ---------------------------------------------------------------------------------------------
// Analysis

Boolean TOXCSkinImage::HasAlpha() {
  if (FHasAlpha != TOXCBoolean::Default) return FHasAlpha == TOXCBoolean::True;
  CheckUnpacked();
  // Stands when there are no pixels to look at: such an image counts as having alpha.
  Boolean Result = true;
  if (FPixels) {
    TAnalyzer Analyzer;
    Analyzer.Scan(FPixels, FPixelCount);
    const TOXCSkinImageFrameState State = Analyzer.State();
    if (State == sifsTransparent) {
      // Alpha 0 everywhere: a picture without alpha, unless there is no colour at all, which is
      // simply a transparent image.
      Boolean Colored = false;
      for (Integer I = 0; I < FPixelCount && !Colored; ++I)
        Colored = FPixels[I].B != 0 || FPixels[I].G != 0 || FPixels[I].R != 0;
      // The alpha channel was simply never filled in, so it is made here: mask-coloured pixels
      // become transparent and the others get alpha 255. Only a mask pixel makes the answer true.
      if (Colored) {
        Boolean Mask = false;
        for (Integer I = 0; I < FPixelCount; ++I) {
          TOXCPixel32& P = FPixels[I];
          if (TOXCColors::IsMask(P)) {
            P = {};
            Mask = true;
          } else {
            P.A = 255;
          }
        }
        Result = Mask;
      }
    } else {
      Result = !IsOpaqueState(State);
    }
  }
  FHasAlpha = Result ? TOXCBoolean::True : TOXCBoolean::False;
  return Result;
}

// Unpacks first so that dormant pixels are converted too. Without alpha only the flag changes,
// because at alpha 255 both forms are the same.
void TOXCSkinImage::SetPremultiplied(Boolean Value) {
  CheckUnpacked();
  if (Value != FPremultiplied && FPixels && HasAlpha()) {
    if (Value)
      TOXCColors::Premultiply(FPixels, FPixelCount);
    else
      TOXCColors::Unpremultiply(FPixels, FPixelCount);
  }
  FPremultiplied = Value;
}

// In automatic mode tiled areas win over margins. A mode whose own values are all zero falls back
// to None, and the frame is then drawn as a single piece.
TOXCSkinImageActualSizing TOXCSkinImage::ActualSizing() const noexcept {
  if (FSizingMode != TOXCSkinImageSizingMode::Margins && !FTiledAreas.IsEmpty())
    return TOXCSkinImageActualSizing::TiledAreas;
  if (FSizingMode != TOXCSkinImageSizingMode::TiledAreas &&
      (FMargins.Left != 0 || FMargins.Top != 0 || FMargins.Right != 0 || FMargins.Bottom != 0))
    return TOXCSkinImageActualSizing::Margins;
  return TOXCSkinImageActualSizing::None;
}

void TOXCSkinImage::AnalyzeFrames() {
  FFrameStates.assign(size_t(FFrameCount), sifsTransparent);
  FInnerFrameStates.assign(size_t(FFrameCount), sifsTransparent);
  // Also unpacks the pixels. The scan relies on premultiplied values to give back the right single
  // colour.
  SetPremultiplied(true);
  const Boolean ByMargins = ActualSizing() == TOXCSkinImageActualSizing::Margins;
  const TRect Margins = ClampedMargins(FMargins);
  for (Integer I = 0; I < FFrameCount; ++I) {
    const TRect Frame = FrameRect(I);
    const TOXCSkinImageFrameState State = ScanRect(FPixels, FWidth, FHeight, Frame);
    FFrameStates[size_t(I)] = State;
    // Only a mixed frame needs a second scan. A bordered frame with a plain centre gets blend or
    // opaque outside and a colour inside, which lets the renderer fill the centre; a uniform frame
    // passes its state on.
    FInnerFrameStates[size_t(I)] = ByMargins && (State == sifsBlend || State == sifsOpaque)
                                       ? ScanRect(FPixels, FWidth, FHeight, Deflated(Frame, Margins))
                                       : State;
  }
  // Set last, so that an exception on the way leaves the states to be analysed again.
  FStatesValid = true;
}

// Analyses all frames on the first request after a change. Unlike FrameRect, it raises on a bad
// index instead of falling back to frame 0.
TOXCSkinImageFrameState TOXCSkinImage::GetFrameState(Integer Index) {
  if (!FStatesValid) AnalyzeFrames();
  if (Index < 0 || size_t(Index) >= FFrameStates.size())
    throw EInvalidArgument(SInvalidFrameInfoIndex, {ClassName(), Index});
  return FFrameStates[size_t(Index)];
}

TOXCSkinImageFrameState TOXCSkinImage::GetInnerFrameState(Integer Index) {
  if (!FStatesValid) AnalyzeFrames();
  if (Index < 0 || size_t(Index) >= FInnerFrameStates.size())
    throw EInvalidArgument(SInvalidFrameInfoIndex, {ClassName(), Index});
  return FInnerFrameStates[size_t(Index)];
}

// The division drops a remainder: 100 pixels with 3 frames gives frames of 33, and the last column
// belongs to none. It relies on FFrameCount being at least 1, which SetFrameCount keeps.
Integer TOXCSkinImage::FrameWidth() const noexcept {
  return FLayout == TOXCSkinImageLayout::Vertical ? FWidth : FWidth / FFrameCount;
}

Integer TOXCSkinImage::FrameHeight() const noexcept {
  return FLayout == TOXCSkinImageLayout::Vertical ? FHeight / FFrameCount : FHeight;
}

// Frames lie side by side, or one below the other in the vertical layout. With frames 33 wide,
// index 2 covers 66 up to but not including 99.
TRect TOXCSkinImage::FrameRect(Integer Index) const noexcept {
  if (Index < 0 || Index >= FFrameCount) Index = 0;
  if (FLayout == TOXCSkinImageLayout::Vertical) {
    const Integer H = FrameHeight();
    return {0, H * Index, FWidth, H * (Index + 1)};
  }
  const Integer W = FrameWidth();
  return {W * Index, 0, W * (Index + 1), FHeight};
}

// ---------------------------------------------------------------------------------------------
// Drawing

void TOXCSkinImage::Draw(TCanvas* Canvas, const TRect& R, Byte Alpha, Integer FrameIndex) {
  if (IsEmpty() || !oxRectVisible(Canvas, R)) return;
  // Needed by both the analysis and AlphaBlend, and it unpacks dormant pixels as well.
  SetPremultiplied(true);
  // A size without pixel data has nothing to draw, whatever states a stream gave it.
  if (!FPixels) return;
  if (FrameIndex < 0 || FrameIndex >= FFrameCount) FrameIndex = 0;
  const TOXCSkinImageFrameState State = GetFrameState(FrameIndex);
  if (State == sifsTransparent) return;
  // One colour needs no bitmap: the target is filled directly, without the renderer, its lock or
  // the memory DC.
  if (oxIsSkinImageFrameColor(State)) {
    TRect Target = R;
    // Centring applies only when the frame is drawn as one piece; margins and tiled areas cover
    // the whole target.
    if (FStretchMode == isCenter && ActualSizing() == TOXCSkinImageActualSizing::None) {
      oxRectCenterHorz(Target, FrameWidth());
      oxRectCenterVert(Target, FrameHeight());
    }
    const TAlphaColor Color = ::FillColor(State, Alpha);
    if ((Color >> 24) == 0 || Target.IsEmpty()) return;
    ++oxSkinImageRenderStats().Fills;
    oxFillRectAlpha(Canvas, Target, Color);
    return;
  }
  // Holds the shared lock until the end of this method, so the draw below has the memory DC to
  // itself.
  TOXCSkinImageRenderer Renderer(this, Canvas, Alpha, FrameIndex);
  Renderer.Draw(R);
}

void TOXCSkinImage::DrawWithState(TCanvas* Canvas, const TRect& R, Byte Alpha, Boolean Enabled,
                                  Integer FrameIndex) {
  if (Enabled) {
    Draw(Canvas, R, Alpha, FrameIndex);
    return;
  }
  if (R.IsEmpty() || IsEmpty()) return;
  TOXCDib Dib(R.Width(), R.Height());
  // Drawn at 255 here because Alpha is applied when the finished DIB is blended; using it in both
  // places would fade the picture twice.
  Draw(Dib.Canvas(), Dib.ClientRect(), 255, FrameIndex);
  Dib.MakeDisabled(false);
  Dib.DrawBlend(Canvas, R, Alpha, false);
}

// ---------------------------------------------------------------------------------------------
// Loading from pictures, tinting, comparing

void TOXCSkinImage::LoadFromBitmap(TBitmap* Bitmap) {
  TOXCPixel32DynArray Bits;
  oxBitmapGetPixels(Bitmap, Bits);
  SetSize(Bitmap->Width(), Bitmap->Height());
  // With fewer pixels than the size calls for, nothing is copied and the image stays transparent.
  if (FPixels && Bits.size() >= size_t(FPixelCount)) {
    std::memcpy(FPixels, Bits.data(), size_t(FPixelCount) * sizeof(TOXCPixel32));
    const TPixelFormat Format = Bitmap->PixelFormat();
    // These formats carry no alpha of their own, so the mask colour stands for transparency;
    // 32-bit bitmaps are left as they are.
    if (Format >= pf1bit && Format <= pf24bit)
      TOXCColors::MakeTransparent(FPixels, FPixelCount, oxAlphaColorToPixel(oxMaskColor));
  }
  // SetSize has cleared the flag, so it is set only for bitmaps that say they are premultiplied.
  if (Bitmap->AlphaFormat() == afPremultiplied) FPremultiplied = true;
  Changed();
}

void TOXCSkinImage::LoadFromResource(HINSTANCE Module, const UnicodeString& Name,
                                     const char16_t* ResourceType) {
  if (ResourceType == RT_BITMAP) {
    // A bitmap resource has no file header for the stream reader to recognise.
    TOXCBitmap Bitmap;
    Bitmap.LoadFromResourceName(Module, Name);
    LoadFromBitmap(&Bitmap);
    return;
  }
  TResourceStream Stream(Module, Name, ResourceType);
  LoadFromStream(&Stream);
}

void TOXCSkinImage::ApplyColorSchema(const TOXCColorSchema& Schema) {
  if (IsEmpty() || !FAllowColoration || !Schema.IsAssigned()) return;
  // The colours are changed in their straight form; the next draw premultiplies them again. The
  // tint is written into the pixels, so a second schema works on the result of the first.
  SetPremultiplied(false);
  if (FPixels) TOXCColors::ApplyColorSchema(FPixels, FPixelCount, Schema);
  Changed();
}

Boolean TOXCSkinImage::Equals(const TObject* Other) const {
  if (!Other || Other->ClassType() != ClassType()) return false;
  const auto* O = static_cast<const TOXCSkinImage*>(Other);
  if (O->FHeight != FHeight || O->FWidth != FWidth || O->FMargins != FMargins ||
      O->FAllowColoration != FAllowColoration || O->FFrameByte != FFrameByte ||
      O->FFrameValue != FFrameValue || O->FLayout != FLayout || O->FStretchMode != FStretchMode ||
      !(O->FTiledAreas == FTiledAreas) || O->FTiledAreasMode != FTiledAreasMode || O->FAuxRect != FAuxRect ||
      O->FSizingMode != FSizingMode || O->FFrameCount != FFrameCount)
    return false;
  // Packed data is compared only with packed data and pixels only with pixels. An image in one
  // form never equals one in the other, and images without pixels are not equal either.
  if (FDormantData) return O->FDormantData && FDormantData->Equals(O->FDormantData.get());
  if (!FPixels || !O->FPixels) return false;
  return std::memcmp(FPixels, O->FPixels, size_t(FPixelCount) * sizeof(TOXCPixel32)) == 0;
}

Integer TOXCSkinImage::GetHashCode() const {
  throw ENotSupportedException(SGetHashCode);
}

// ---------------------------------------------------------------------------------------------
// Notification

void TOXCSkinImage::ListenerAdd(const TNotifyEvent& Listener) {
  FListeners.push_back(Listener);
}

void TOXCSkinImage::ListenerRemove(const TNotifyEvent& Listener) {
  // Takes out the first match only, so a listener added twice is still told once.
  const auto It = std::find(FListeners.begin(), FListeners.end(), Listener);
  if (It != FListeners.end()) FListeners.erase(It);
}

// Reports a change even if nothing was altered in between. A surplus call leaves the counter at
// zero.
void TOXCSkinImage::EndUpdate() {
  if (FUpdateCount > 0) --FUpdateCount;
  Changed();
}

// Cached results are dropped at once, also inside an update, so they are never out of date while
// listeners wait; only the notice is held back until the counter reaches zero.
void TOXCSkinImage::Changed() {
  if (!FLoading) {
    FStatesValid = false;
    FHasAlpha = TOXCBoolean::Default;
  }
  if (FUpdateCount != 0) return;
  // A listener may remove itself, or others, while it is told.
  const std::vector<TNotifyEvent> Listeners = FListeners;
  // Runs over the copy, so a listener removed during the round is still told this time.
  for (const TNotifyEvent& Listener : Listeners)
    if (Listener) Listener(this);
}

// ---------------------------------------------------------------------------------------------
// Setters: each tells of a real change only.

void TOXCSkinImage::SetAllowColoration(Boolean Value) {
  if (Value == FAllowColoration) return;
  FAllowColoration = Value;
  Changed();
}

void TOXCSkinImage::SetAuxRect(const TRect& Value) {
  if (Value == FAuxRect) return;
  FAuxRect = Value;
  Changed();
}

// Keeps the count between 1 and the number of pixels along the layout's side, so that a frame is
// never thinner than one pixel: 250 frames on a horizontal image 100 wide become 100. The size and
// layout must be set beforehand.
void TOXCSkinImage::SetFrameCount(Integer Value) {
  if (IsEmpty())
    Value = 1;
  else
    Value = std::clamp(Value, 1, std::max(1, FLayout == TOXCSkinImageLayout::Vertical ? FHeight : FWidth));
  if (Value == FFrameCount) return;
  FFrameCount = Value;
  Changed();
}

void TOXCSkinImage::SetFrameByte(Byte Value) {
  if (Value == FFrameByte) return;
  FFrameByte = Value;
  Changed();
}

void TOXCSkinImage::SetFrameValue(Integer Value) {
  if (Value == FFrameValue) return;
  FFrameValue = Value;
  Changed();
}

void TOXCSkinImage::SetLayout(TOXCSkinImageLayout Value) {
  if (Value == FLayout) return;
  FLayout = Value;
  Changed();
}

void TOXCSkinImage::SetMargins(const TRect& Value) {
  if (Value == FMargins) return;
  FMargins = Value;
  Changed();
}

void TOXCSkinImage::SetSizingMode(TOXCSkinImageSizingMode Value) {
  if (Value == FSizingMode) return;
  FSizingMode = Value;
  Changed();
}

void TOXCSkinImage::SetStretchMode(TOXCStretchMode Value) {
  if (Value == FStretchMode) return;
  FStretchMode = Value;
  Changed();
}

void TOXCSkinImage::SetTiledAreas(const TOXCSkinImageTiledAreas& Value) {
  if (Value == FTiledAreas) return;
  oxCopyTiledAreas(FTiledAreas, Value);
  Changed();
}

void TOXCSkinImage::SetTiledAreasMode(TOXCSkinImageLayout Value) {
  if (Value == FTiledAreasMode) return;
  FTiledAreasMode = Value;
  Changed();
}

// ---------------------------------------------------------------------------------------------
void InitializeSkinImages() {
  TOXCSkinImageRenderer::Initialize();
  TOXCSkinImage::SetCompressionLevel(TOXCSkinImageCompressionLevel::Fastest);
  TOXCSkinImage::SetDormantEnabled(true);
}

// Frees the renderer's lock and DC and puts the stream caps, compression level and dormant switch
// back to their starting values, so that a later start finds the same settings.
void FinalizeSkinImages() {
  TOXCSkinImageRenderer::Finalize();
  oxSetSkinImageStreamCaps(MaxSide, MaxPixels);
  TOXCSkinImage::SetCompressionLevel(TOXCSkinImageCompressionLevel::Fastest);
  TOXCSkinImage::SetDormantEnabled(true);
}
