// Graphics and their state: the register of live objects, start and shutdown, graphics on a DC
// or a bitmap, the DC given out, the modes, matrices and the world transform, regions and the
// clip, and the set-up every drawing shares.
#include <cairo.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>
#include <unordered_set>

#include "platform/gdiplus/GdiPlusObjects.h"
#include "platform/win/GdiCairo.h"

using namespace gdiplus_detail;

namespace {

// Backs the flat Gdip calls with cairo. Objects enter a locked register of addresses when
// constructed and leave it when destroyed, which lets a handle be checked before it is used. A
// graphics ties a cairo context to the surface of a DC or of a bitmap; the mode, transform and
// clip calls merely store state in it. Around a drawing, Ready checks the graphics, Begin turns
// the stored state into cairo's clip and matrix, and Finish reports cairo's status. SetClip and
// Finish raise ClipDirty, and Begin rebuilds the clip and lowers it.
struct TRegister {
  std::mutex Lock;
  std::unordered_set<const TGpObject*> Objects;
};

// Never destroyed: objects may still go while the process ends.
TRegister& Register() {
  static auto* R = new TRegister;
  return *R;
}

std::atomic<Integer> StartCount{0};
// Incremented before use, so the first token is 1.
std::atomic<NativeUInt> LastToken{0};
std::mutex TokensLock;
std::unordered_set<NativeUInt>& Tokens() {
  static auto* T = new std::unordered_set<NativeUInt>;
  return *T;
}

// Clip rectangles are whole device pixels: their edges go to the nearest whole coordinate.
TBox Snapped(const TBox& B) {
  // Halves go up: 2.5 becomes 3 and -2.5 becomes -2. A box from 0.6 to 1.4 gets both edges at 1
  // and so covers no pixel.
  return {std::floor(B.L + 0.5), std::floor(B.T + 0.5), std::floor(B.R + 0.5), std::floor(B.B + 0.5)};
}

const double Huge = 4194304;  // the infinite region's extent, far beyond any surface

}  // namespace

namespace gdiplus_detail {

TGpObject::TGpObject() {
  TRegister& R = Register();
  std::lock_guard G(R.Lock);
  R.Objects.insert(this);
}

TGpObject::~TGpObject() {
  TRegister& R = Register();
  std::lock_guard G(R.Lock);
  R.Objects.erase(this);
}

// Compares the address without following it, so null or a pointer to a deleted object may be asked
// about.
Boolean IsLive(const TGpObject* Object) {
  TRegister& R = Register();
  std::lock_guard G(R.Lock);
  return R.Objects.count(Object) != 0;
}

Boolean Started() {
  return StartCount.load() > 0;
}

// Applies A first and B second. With A scaling by 2 and B moving by 10, x = 3 goes to 6 and then
// 16; swapped, it goes to 13 and then 26.
TAffine Then(const TAffine& A, const TAffine& B) {
  TAffine R;
  R.XX = B.XX * A.XX + B.XY * A.YX;
  R.XY = B.XX * A.XY + B.XY * A.YY;
  R.YX = B.YX * A.XX + B.YY * A.YX;
  R.YY = B.YX * A.XY + B.YY * A.YY;
  R.X0 = B.XX * A.X0 + B.XY * A.Y0 + B.X0;
  R.Y0 = B.YX * A.X0 + B.YY * A.Y0 + B.Y0;
  return R;
}

Boolean Invertible(const TAffine& M) {
  const double D = M.XX * M.YY - M.XY * M.YX;
  if (!Finite(D, M.X0, M.Y0) || D == 0) return false;
  // A nonzero determinant is not enough: scales of 1 and 1e-310 pass the test above, but 1 / D
  // overflows, so the inverse itself is tested.
  const TAffine I = Inverse(M);
  return Finite(I.XX, I.XY, I.YX, I.YY, I.X0, I.Y0);
}

// Divides by the determinant unchecked, so callers need a transform that passed Invertible.
TAffine Inverse(const TAffine& M) {
  const double D = M.XX * M.YY - M.XY * M.YX;
  TAffine R;
  R.XX = M.YY / D;
  R.XY = -M.XY / D;
  R.YX = -M.YX / D;
  R.YY = M.XX / D;
  // The offset goes back through the inverted scale: scaling by 2 and moving by 10 inverts to 0.5
  // and -5, which takes 16 back to 3.
  R.X0 = -(R.XX * M.X0 + R.XY * M.Y0);
  R.Y0 = -(R.YX * M.X0 + R.YY * M.Y0);
  return R;
}

void Map(const TAffine& M, double& X, double& Y) {
  // Held apart because the next line still needs the old X.
  const double NX = M.XX * X + M.XY * Y + M.X0;
  Y = M.YX * X + M.YY * Y + M.Y0;
  X = NX;
}

// Boxes that do not meet come out inverted, such as L = 8 and R = 5 for 0..5 and 8..10, so callers
// test the result with Empty.
TBox Intersection(const TBox& A, const TBox& B) {
  return {std::max(A.L, B.L), std::max(A.T, B.T), std::min(A.R, B.R), std::min(A.B, B.B)};
}

// Gives the upright bounds of the four mapped corners. Under rotation or shear that is more than
// the shape itself: a unit square turned by 45 degrees gets sides of about 1.41.
TBox MapBox(const TAffine& M, const TBox& Box) {
  double X[4] = {Box.L, Box.R, Box.R, Box.L};
  double Y[4] = {Box.T, Box.T, Box.B, Box.B};
  for (Integer I = 0; I < 4; ++I)
    Map(M, X[I], Y[I]);
  return {*std::min_element(X, X + 4), *std::min_element(Y, Y + 4), *std::max_element(X, X + 4),
          *std::max_element(Y, Y + 4)};
}

void Premultiply(ARGB Color, Byte* Pixel) {
  const unsigned A = Color >> 24;
  // Opaque and clear pixels, most of every image, need no products.
  if (A == 255 || A == 0) {
    const ARGB P = A == 0 ? 0 : Color;
    Pixel[0] = Byte(P), Pixel[1] = Byte(P >> 8), Pixel[2] = Byte(P >> 16), Pixel[3] = Byte(P >> 24);
    return;
  }
  // Adding 127 rounds to the nearest value: 200 at alpha 128 gives 25727 / 255, which is 100.
  auto Mul = [A](unsigned C) { return Byte((C * A + 127) / 255); };
  Pixel[0] = Mul(Color & 0xFF);
  Pixel[1] = Mul((Color >> 8) & 0xFF);
  Pixel[2] = Mul((Color >> 16) & 0xFF);
  Pixel[3] = Byte(A);
}

ARGB Unpremultiply(const Byte* Pixel) {
  const unsigned A = Pixel[3];
  if (A == 0) return 0;
  // Rounds as well, so a round trip can lose a step: 100 at alpha 128 comes back as 199, not 200.
  // A channel above its alpha would exceed a byte, as 200 at alpha 100 gives 510, hence the limit
  // of 255.
  auto Div = [A](unsigned C) { return std::min(255u, (C * 255 + A / 2) / A); };
  return (A << 24) | (Div(Pixel[2]) << 16) | (Div(Pixel[1]) << 8) | Div(Pixel[0]);
}

// G is null after InvalidParameter but set after ObjectBusy, so callers go by the status and not
// by the pointer.
GpStatus Ready(GpGraphics* P, GpGraphics*& G) {
  G = Live<GpGraphics>(P);
  if (!G) return InvalidParameter;
  if (G->DCOut) return ObjectBusy;
  return Ok;
}

// World comes first, then the move to the surface. With an identity World, an origin of 10 and the
// shift, x = 12 lands on 2.5, the centre of pixel 2. The clip code passes Shift as false because
// it deals in pixel edges, not centres.
TAffine DeviceTransform(const GpGraphics& G, Boolean Shift) {
  TAffine Device;
  // Pixel centres lie on whole coordinates unless the mode is Half; cairo's lie on halves.
  const double Half = Shift && G.PixelOffset != PixelOffsetModeHalf ? 0.5 : 0.0;
  Device.X0 = -double(G.Origin.x) + Half;
  Device.Y0 = -double(G.Origin.y) + Half;
  return Then(G.World, Device);
}

void SetTransform(GpGraphics& G, Boolean Shift) {
  const TAffine M = DeviceTransform(G, Shift);
  cairo_matrix_t C;
  // cairo takes the matrix column by column, so YX stands before XY.
  cairo_matrix_init(&C, M.XX, M.YX, M.XY, M.YY, M.X0, M.Y0);
  cairo_set_matrix(G.Cr, &C);
}

Boolean Begin(GpGraphics& G, Boolean Geometry) {
  // cairo puts a context into a lasting error when given a matrix it cannot invert, so the drawing
  // is turned down first.
  if (!Invertible(G.World)) return false;
  cairo_t* Cr = G.Cr;
  // The clip stays in the cairo context from one drawing to the next, so it is rebuilt only after
  // a change.
  if (G.ClipDirty) {
    cairo_reset_clip(Cr);
    // Visible and Clip are in device pixels, so no transform may be in force while their
    // rectangles are added.
    cairo_identity_matrix(Cr);
    cairo_new_path(Cr);
    // The surface's own bounds need no clip: cairo keeps within them anyway.
    const Boolean Whole = G.Visible.size() == 1 && G.Visible[0].left == 0 && G.Visible[0].top == 0 &&
                          G.Visible[0].right == cairo_image_surface_get_width(G.Surface) &&
                          G.Visible[0].bottom == cairo_image_surface_get_height(G.Surface);
    if (!Whole) {
      for (const RECT& R : G.Visible)
        cairo_rectangle(Cr, R.left, R.top, R.right - R.left, R.bottom - R.top);
      // cairo_clip intersects with the clip so far and consumes the path, so the rectangles of
      // Clip below start afresh and narrow this one.
      cairo_clip(Cr);
    }
    // A finite clip without boxes adds nothing to the path, and clipping to an empty path shuts
    // out all drawing, which is what an empty clip means.
    if (!G.ClipInfinite) {
      for (const TBox& B : G.Clip)
        if (!B.Empty()) cairo_rectangle(Cr, B.L, B.T, B.R - B.L, B.B - B.T);
      cairo_clip(Cr);
    }
    G.ClipDirty = false;
  }
  cairo_new_path(Cr);
  cairo_set_operator(Cr, CAIRO_OPERATOR_OVER);
  cairo_set_antialias(Cr,
                      G.Smoothing == SmoothingModeHighQuality ? CAIRO_ANTIALIAS_GRAY : CAIRO_ANTIALIAS_NONE);
  // Comes after the clip block, which leaves the identity matrix behind.
  SetTransform(G, Geometry);
  return true;
}

GpStatus Finish(GpGraphics& G) {
  // Errors stick to a cairo context, so this one status covers the calls made on it since Begin.
  const cairo_status_t S = cairo_status(G.Cr);
  cairo_new_path(G.Cr);
  if (S == CAIRO_STATUS_SUCCESS) return Ok;
  // A context in error stays so: a new one takes its place.
  cairo_destroy(G.Cr);
  G.Cr = cairo_create(G.Surface);
  // The new context knows nothing of the old clip, so the next Begin has to set it again. The
  // surface is kept, and with it what was drawn.
  G.ClipDirty = true;
  return S == CAIRO_STATUS_NO_MEMORY ? OutOfMemory : GenericError;
}

Integer FilterOf(const GpGraphics& G) {
  switch (G.Interpolation) {
    case InterpolationModeNearestNeighbor:
      return CAIRO_FILTER_NEAREST;
    case InterpolationModeHighQuality:
      return CAIRO_FILTER_GOOD;
    default:
      return CAIRO_FILTER_BILINEAR;
  }
}

}  // namespace gdiplus_detail

// Both may be null when creation fails half-way and the unique_ptr deletes the graphics. Releasing
// a given-out DC and EndPainting are done by GdipDeleteGraphics, not here.
GpGraphics::~GpGraphics() {
  if (Cr) cairo_destroy(Cr);
  if (Surface) cairo_surface_destroy(Surface);
}

// ---------------------------------------------------------------------------------------------
// Start and end

GpStatus GdiplusStartup(NativeUInt* Token, const GdiplusStartupInput* Input, GdiplusStartupOutput* Output) {
  if (!Token || !Input) return InvalidParameter;
  if (Input->GdiplusVersion != 1) return UnsupportedGdiplusVersion;
  // Output is optional unless the caller suppresses the background thread; here it is merely
  // cleared.
  if (Input->SuppressBackgroundThread && !Output) return InvalidParameter;
  if (Output) *Output = {};
  const NativeUInt T = ++LastToken;
  {
    std::lock_guard G(TokensLock);
    Tokens().insert(T);
  }
  ++StartCount;
  *Token = T;
  return Ok;
}

void GdiplusShutdown(NativeUInt Token) {
  std::lock_guard G(TokensLock);
  // An unknown or already used token erases nothing, so a repeated shutdown cannot lower the count
  // twice. Live objects are left alone.
  if (Tokens().erase(Token)) --StartCount;
}

Integer GdiplusLiveObjects() {
  TRegister& R = Register();
  std::lock_guard G(R.Lock);
  return Integer(R.Objects.size());
}

// ---------------------------------------------------------------------------------------------
// Graphics

GpStatus GdipCreateFromHDC(HDC DC, GpGraphics** Graphics) {
  if (!Graphics) return InvalidParameter;
  *Graphics = nullptr;
  if (!Started()) return GdiplusNotInitialized;
  auto Object = gdi_detail::FindDC(DC);
  if (!Object) return InvalidParameter;
  auto G = std::make_unique<GpGraphics>();
  G->DC = DC;
  G->Origin = Object->State.WindowOrg;
  // The visible part is taken once, at creation, and Begin clips to it from then on.
  G->Visible = gdi_detail::Visible(Object->State).Rects();
  G->Surface = CreateCairoSurfaceForDC(DC);
  if (!G->Surface) return OutOfMemory;
  G->Cr = cairo_create(G->Surface);
  // cairo_create reports failure through the status of the context rather than by returning null.
  // The unique_ptr cleans up, and the caller's pointer stays null.
  if (cairo_status(G->Cr) != CAIRO_STATUS_SUCCESS) return OutOfMemory;
  *Graphics = G.release();
  return Ok;
}

GpStatus GdipGetImageGraphicsContext(GpImage* Image, GpGraphics** Graphics) {
  if (!Graphics) return InvalidParameter;
  *Graphics = nullptr;
  TGpBitmap* I = Live<TGpBitmap>(Image);
  if (!I) return InvalidParameter;
  if (!Started()) return GdiplusNotInitialized;
  // cairo draws on 32-bit pixels only; decoded images of other depths are drawn from, not on.
  if (I->Format == PixelFormat24bppRGB || I->Format == PixelFormat8bppIndexed) return NotImplemented;
  auto G = std::make_unique<GpGraphics>();
  G->Image = I;
  G->Visible = {RECT{0, 0, I->Width, I->Height}};
  G->Surface = TargetOf(*I);
  G->Cr = cairo_create(G->Surface);
  if (cairo_status(G->Cr) != CAIRO_STATUS_SUCCESS) return OutOfMemory;
  // Called after the last step that can return an error, because its counterpart EndPainting runs
  // only when a finished graphics is deleted.
  BeginPainting(*I);
  *Graphics = G.release();
  return Ok;
}

GpStatus GdipDeleteGraphics(GpGraphics* Graphics) {
  GpGraphics* G = Live<GpGraphics>(Graphics);
  if (!G) return InvalidParameter;
  // A bitmap's DC still out is released first, so that what was drawn through it is copied back
  // before the graphics goes.
  if (G->DCOut) GdipReleaseDC(G, G->OutDC);
  cairo_surface_flush(G->Surface);
  // The bitmap may have been deleted before its graphics, so the stored pointer is looked up
  // before it is used.
  if (G->Image && IsLive(G->Image)) EndPainting(*G->Image);
  delete G;
  return Ok;
}

GpStatus GdipGetDC(GpGraphics* Graphics, HDC* DC) {
  if (!DC) return InvalidParameter;
  GpGraphics* G = nullptr;
  if (GpStatus S = Ready(Graphics, G); S != Ok) return S;
  // Brings cairo's pending drawing into the pixels before GDI reads or changes them.
  cairo_surface_flush(G->Surface);
  if (G->DC) {
    *DC = G->DC;
  } else {
    TGpBitmap& I = *G->Image;
    BITMAPINFO Info{};
    Info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    Info.bmiHeader.biWidth = I.Width;
    // A negative height makes the section top-down, so its row Y matches row Y of the bitmap.
    Info.bmiHeader.biHeight = -I.Height;
    Info.bmiHeader.biPlanes = 1;
    Info.bmiHeader.biBitCount = 32;
    Info.bmiHeader.biCompression = BI_RGB;
    G->OutDC = CreateCompatibleDC(nullptr);
    if (!G->OutDC) return Win32Error;
    void* Bits = nullptr;
    G->OutBitmap = CreateDIBSection(G->OutDC, &Info, DIB_RGB_COLORS, &Bits, nullptr, 0);
    if (!G->OutBitmap) {
      DeleteDC(G->OutDC);
      G->OutDC = nullptr;
      return Win32Error;
    }
    G->OutBits = static_cast<Byte*>(Bits);
    G->OutOld = SelectObject(G->OutDC, G->OutBitmap);
    // Copied row by row because the strides may differ: the section's rows are exactly Width * 4
    // bytes, 40 for a width of 10, while the bitmap has its own Stride.
    for (Integer Y = 0; Y < I.Height; ++Y)
      std::memcpy(G->OutBits + size_t(Y) * I.Width * 4, I.Bits + size_t(Y) * I.Stride, size_t(I.Width) * 4);
    *DC = G->OutDC;
  }
  // From here until GdipReleaseDC, Ready answers ObjectBusy.
  G->DCOut = true;
  return Ok;
}

GpStatus GdipReleaseDC(GpGraphics* Graphics, HDC DC) {
  // Looks the graphics up directly, since Ready would refuse it as busy for the very DC being
  // returned.
  GpGraphics* G = Live<GpGraphics>(Graphics);
  if (!G || !G->DCOut || !DC) return InvalidParameter;
  if (G->DC) {
    if (DC != G->DC) return InvalidParameter;
  } else {
    if (DC != G->OutDC) return InvalidParameter;
    TGpBitmap& I = *G->Image;
    // Brings what GDI drew back into the bitmap, the reverse of the copy in GdipGetDC, with the
    // fourth byte of each pixel taken as it stands.
    for (Integer Y = 0; Y < I.Height; ++Y)
      std::memcpy(I.Bits + size_t(Y) * I.Stride, G->OutBits + size_t(Y) * I.Width * 4, size_t(I.Width) * 4);
    // GDI does not delete a bitmap that is still selected into a DC, so the old one goes back in
    // first.
    SelectObject(G->OutDC, G->OutOld);
    DeleteObject(G->OutBitmap);
    DeleteDC(G->OutDC);
    G->OutDC = nullptr;
    G->OutBitmap = nullptr;
    G->OutBits = nullptr;
  }
  // The pixels may have changed behind cairo's back, so it must drop anything it remembers of
  // them.
  cairo_surface_mark_dirty(G->Surface);
  G->DCOut = false;
  return Ok;
}

// ---------------------------------------------------------------------------------------------
// Modes

namespace {

// One body for the mode setters: Field names the member to store into and Valid lists the accepted
// values. Anything else is refused and the old mode stays. The value takes effect when a later
// drawing reads it.
template <class TMode>
GpStatus SetMode(GpGraphics* Graphics, TMode GpGraphics::*Field, TMode Mode,
                 std::initializer_list<TMode> Valid) {
  GpGraphics* G = Live<GpGraphics>(Graphics);
  if (!G || std::find(Valid.begin(), Valid.end(), Mode) == Valid.end()) return InvalidParameter;
  G->*Field = Mode;
  return Ok;
}

template <class TMode>
GpStatus GetMode(GpGraphics* Graphics, TMode GpGraphics::*Field, TMode* Mode) {
  GpGraphics* G = Live<GpGraphics>(Graphics);
  if (!G || !Mode) return InvalidParameter;
  *Mode = G->*Field;
  return Ok;
}

}  // namespace

GpStatus GdipSetSmoothingMode(GpGraphics* Graphics, GpSmoothingMode Mode) {
  // Begin smooths edges for HighQuality; Default and None both draw without antialiasing.
  return SetMode(Graphics, &GpGraphics::Smoothing, Mode,
                 {SmoothingModeDefault, SmoothingModeNone, SmoothingModeHighQuality});
}

GpStatus GdipGetSmoothingMode(GpGraphics* Graphics, GpSmoothingMode* Mode) {
  return GetMode(Graphics, &GpGraphics::Smoothing, Mode);
}

GpStatus GdipSetTextRenderingHint(GpGraphics* Graphics, GpTextRenderingHint Hint) {
  return SetMode(Graphics, &GpGraphics::TextHint, Hint,
                 {TextRenderingHintSystemDefault, TextRenderingHintSingleBitPerPixelGridFit,
                  TextRenderingHintSingleBitPerPixel, TextRenderingHintAntiAliasGridFit,
                  TextRenderingHintAntiAlias, TextRenderingHintClearTypeGridFit});
}

GpStatus GdipGetTextRenderingHint(GpGraphics* Graphics, GpTextRenderingHint* Hint) {
  return GetMode(Graphics, &GpGraphics::TextHint, Hint);
}

GpStatus GdipSetInterpolationMode(GpGraphics* Graphics, GpInterpolationMode Mode) {
  // FilterOf treats Default and LowQuality alike, as bilinear.
  return SetMode(Graphics, &GpGraphics::Interpolation, Mode,
                 {InterpolationModeDefault, InterpolationModeNearestNeighbor, InterpolationModeHighQuality,
                  InterpolationModeLowQuality});
}

GpStatus GdipGetInterpolationMode(GpGraphics* Graphics, GpInterpolationMode* Mode) {
  return GetMode(Graphics, &GpGraphics::Interpolation, Mode);
}

GpStatus GdipSetPixelOffsetMode(GpGraphics* Graphics, GpPixelOffsetMode Mode) {
  // DeviceTransform tells only Half from the rest, so Default and None both get the half-pixel
  // shift.
  return SetMode(Graphics, &GpGraphics::PixelOffset, Mode,
                 {PixelOffsetModeDefault, PixelOffsetModeHalf, PixelOffsetModeNone});
}

GpStatus GdipGetPixelOffsetMode(GpGraphics* Graphics, GpPixelOffsetMode* Mode) {
  return GetMode(Graphics, &GpGraphics::PixelOffset, Mode);
}

GpStatus GdipSetCompositingMode(GpGraphics* Graphics, GpCompositingMode Mode) {
  if (!Live<GpGraphics>(Graphics)) return InvalidParameter;
  // Nothing is stored, because Begin sets the OVER operator for each drawing. Source copy is a
  // known mode and so gets NotImplemented rather than InvalidParameter.
  if (Mode == CompositingModeSourceOver) return Ok;
  return Mode == CompositingModeSourceCopy ? NotImplemented : InvalidParameter;
}

GpStatus GdipGetCompositingMode(GpGraphics* Graphics, GpCompositingMode* Mode) {
  if (!Live<GpGraphics>(Graphics) || !Mode) return InvalidParameter;
  *Mode = CompositingModeSourceOver;
  return Ok;
}

// ---------------------------------------------------------------------------------------------
// Matrices and the world transform

GpStatus GdipCreateMatrix(GpMatrix** Matrix) {
  return GdipCreateMatrix2(1, 0, 0, 1, 0, 0, Matrix);
}

GpStatus GdipCreateMatrix2(REAL M11, REAL M12, REAL M21, REAL M22, REAL DX, REAL DY, GpMatrix** Matrix) {
  if (!Matrix) return InvalidParameter;
  *Matrix = nullptr;
  // Tests for finite elements only, so a matrix that cannot be inverted may exist; it is refused
  // once it is to become a world transform.
  if (!Finite(M11, M12, M21, M22, DX, DY)) return InvalidParameter;
  if (!Started()) return GdiplusNotInitialized;
  auto* M = new GpMatrix;
  M->M = {M11, M12, M21, M22, DX, DY};
  *Matrix = M;
  return Ok;
}

GpStatus GdipDeleteMatrix(GpMatrix* Matrix) {
  return DeleteLive<GpMatrix>(Matrix);
}

GpStatus GdipGetMatrixElements(const GpMatrix* Matrix, REAL* Elements) {
  GpMatrix* M = Live<GpMatrix>(Matrix);
  if (!M || !Elements) return InvalidParameter;
  const TAffine& A = M->M;
  // The order of the elements is M11, M12, M21, M22, DX, DY. M12 is the share of x in the new y,
  // so YX comes second.
  const double E[6] = {A.XX, A.YX, A.XY, A.YY, A.X0, A.Y0};
  for (Integer I = 0; I < 6; ++I)
    Elements[I] = REAL(E[I]);
  return Ok;
}

GpStatus GdipSetMatrixElements(GpMatrix* Matrix, REAL M11, REAL M12, REAL M21, REAL M22, REAL DX, REAL DY) {
  GpMatrix* M = Live<GpMatrix>(Matrix);
  if (!M || !Finite(M11, M12, M21, M22, DX, DY)) return InvalidParameter;
  M->M = {M11, M12, M21, M22, DX, DY};
  return Ok;
}

namespace {

// The world transform becomes Step before (Prepend) or after (Append) it; a transform that
// cannot be inverted is refused and the old one stays.
GpStatus Combine(GpGraphics* Graphics, const TAffine& Step, GpMatrixOrder Order) {
  GpGraphics* G = Live<GpGraphics>(Graphics);
  if (!G || (Order != MatrixOrderPrepend && Order != MatrixOrderAppend)) return InvalidParameter;
  // With a World that scales by 2 and a step that moves by 5, prepending takes x = 1 to 6 and then
  // 12, while appending takes it to 2 and then 7.
  const TAffine R = Order == MatrixOrderPrepend ? Then(Step, G->World) : Then(G->World, Step);
  if (!Invertible(R)) return InvalidParameter;
  G->World = R;
  return Ok;
}

}  // namespace

GpStatus GdipSetWorldTransform(GpGraphics* Graphics, GpMatrix* Matrix) {
  GpGraphics* G = Live<GpGraphics>(Graphics);
  GpMatrix* M = Live<GpMatrix>(Matrix);
  if (!G || !M || !Invertible(M->M)) return InvalidParameter;
  // The clip needs no rebuilding here: it is stored in device pixels, so a new transform does not
  // move it.
  G->World = M->M;
  return Ok;
}

GpStatus GdipGetWorldTransform(GpGraphics* Graphics, GpMatrix* Matrix) {
  GpGraphics* G = Live<GpGraphics>(Graphics);
  GpMatrix* M = Live<GpMatrix>(Matrix);
  if (!G || !M) return InvalidParameter;
  M->M = G->World;
  return Ok;
}

GpStatus GdipResetWorldTransform(GpGraphics* Graphics) {
  GpGraphics* G = Live<GpGraphics>(Graphics);
  if (!G) return InvalidParameter;
  G->World = {};
  return Ok;
}

GpStatus GdipMultiplyWorldTransform(GpGraphics* Graphics, const GpMatrix* Matrix, GpMatrixOrder Order) {
  GpMatrix* M = Live<GpMatrix>(Matrix);
  if (!M) return InvalidParameter;
  return Combine(Graphics, M->M, Order);
}

GpStatus GdipTranslateWorldTransform(GpGraphics* Graphics, REAL DX, REAL DY, GpMatrixOrder Order) {
  if (!Finite(DX, DY)) return InvalidParameter;
  return Combine(Graphics, {1, 0, 0, 1, DX, DY}, Order);
}

GpStatus GdipScaleWorldTransform(GpGraphics* Graphics, REAL SX, REAL SY, GpMatrixOrder Order) {
  // A scale of zero passes this test but is refused in Combine, as the result has no inverse.
  if (!Finite(SX, SY)) return InvalidParameter;
  return Combine(Graphics, {SX, 0, 0, SY, 0, 0}, Order);
}

GpStatus GdipTransformPoints(GpGraphics* Graphics, GpCoordinateSpace DestSpace, GpCoordinateSpace SrcSpace,
                             GpPointF* Points, Integer Count) {
  GpGraphics* G = Live<GpGraphics>(Graphics);
  auto Space = [](GpCoordinateSpace S) {
    return S == CoordinateSpaceWorld || S == CoordinateSpacePage || S == CoordinateSpaceDevice;
  };
  if (!G || !Points || Count <= 0 || !Space(DestSpace) || !Space(SrcSpace)) return InvalidParameter;
  // Page and device are one space.
  const Boolean FromWorld = SrcSpace == CoordinateSpaceWorld;
  const Boolean ToWorld = DestSpace == CoordinateSpaceWorld;
  // With both spaces on the same side, the points stay as they are.
  if (FromWorld == ToWorld) return Ok;
  // Inverting without a test relies on the world transform setters, which refuse one that has no
  // inverse. The DC's origin plays no part in this conversion.
  const TAffine M = FromWorld ? G->World : Inverse(G->World);
  for (Integer I = 0; I < Count; ++I) {
    double X = Points[I].X, Y = Points[I].Y;
    Map(M, X, Y);
    Points[I] = {REAL(X), REAL(Y)};
  }
  return Ok;
}

// ---------------------------------------------------------------------------------------------
// Regions and the clip

GpStatus GdipCreateRegion(GpRegion** Region) {
  if (!Region) return InvalidParameter;
  *Region = nullptr;
  if (!Started()) return GdiplusNotInitialized;
  *Region = new GpRegion;
  return Ok;
}

GpStatus GdipCreateRegionRect(const GpRectF* Rect, GpRegion** Region) {
  if (!Region) return InvalidParameter;
  *Region = nullptr;
  if (!Rect || !Finite(Rect->X, Rect->Y, Rect->Width, Rect->Height)) return InvalidParameter;
  if (!Started()) return GdiplusNotInitialized;
  auto* R = new GpRegion;
  // Must be cleared for the box to count, since SetClip ignores the boxes of an infinite region.
  R->Infinite = false;
  // The far edges are added in double, where two REALs of 3e38 do not overflow.
  R->Boxes = {{Rect->X, Rect->Y, double(Rect->X) + Rect->Width, double(Rect->Y) + Rect->Height}};
  *Region = R;
  return Ok;
}

GpStatus GdipDeleteRegion(GpRegion* Region) {
  return DeleteLive<GpRegion>(Region);
}

GpStatus GdipGetRegionBounds(GpRegion* Region, GpGraphics* Graphics, GpRectF* Bounds) {
  GpRegion* R = Live<GpRegion>(Region);
  if (!R || !Live<GpGraphics>(Graphics) || !Bounds) return InvalidParameter;
  // Starts inside out, so that the first box with an area replaces all four edges: 0..10 and
  // 20..30 then give 0..30. If no box has an area it stays empty and becomes zeros below.
  TBox B{Huge, Huge, -Huge, -Huge};
  if (R->Infinite) B = {-Huge, -Huge, Huge, Huge};
  for (const TBox& X : R->Boxes)
    if (!X.Empty()) B = {std::min(B.L, X.L), std::min(B.T, X.T), std::max(B.R, X.R), std::max(B.B, X.B)};
  if (B.Empty()) B = {};
  *Bounds = {REAL(B.L), REAL(B.T), REAL(B.R - B.L), REAL(B.B - B.T)};
  return Ok;
}

GpStatus GdipIsInfiniteRegion(GpRegion* Region, GpGraphics* Graphics, Boolean* Result) {
  GpRegion* R = Live<GpRegion>(Region);
  if (!R || !Live<GpGraphics>(Graphics) || !Result) return InvalidParameter;
  *Result = R->Infinite;
  return Ok;
}

GpStatus GdipGetClip(GpGraphics* Graphics, GpRegion* Region) {
  GpGraphics* G = Live<GpGraphics>(Graphics);
  GpRegion* R = Live<GpRegion>(Region);
  if (!G || !R) return InvalidParameter;
  R->Infinite = G->ClipInfinite;
  R->Boxes.clear();
  if (!G->ClipInfinite) {
    // Undoes the transform that SetClip applies, with today's World. If World has changed since
    // the clip was set, the boxes differ from those given then, and under rotation MapBox widens
    // them.
    const TAffine ToWorld = Inverse(DeviceTransform(*G, false));
    for (const TBox& B : G->Clip)
      R->Boxes.push_back(MapBox(ToWorld, B));
  }
  return Ok;
}

namespace {

// The clip becomes the boxes (world coordinates) or their intersection with it.
GpStatus SetClip(GpGraphics* Graphics, Boolean Infinite, const std::vector<TBox>& Boxes, GpCombineMode Mode) {
  GpGraphics* G = Live<GpGraphics>(Graphics);
  if (!G || Mode < CombineModeReplace || Mode > CombineModeComplement) return InvalidParameter;
  if (Mode != CombineModeReplace && Mode != CombineModeIntersect) return NotImplemented;
  // Boxes are turned into device pixels now, with the World of this moment, and stay there when it
  // changes later.
  const TAffine ToDevice = DeviceTransform(*G, false);
  std::vector<TBox> Device;
  for (const TBox& B : Boxes)
    if (TBox D = Snapped(MapBox(ToDevice, B)); !D.Empty()) Device.push_back(D);
  // Intersecting with an infinite clip gives the new one unchanged, so it is handled as a
  // replacement. A finite clip intersected with an infinite region falls through both branches and
  // stays as it is.
  if (Mode == CombineModeReplace || G->ClipInfinite) {
    G->ClipInfinite = Infinite;
    G->Clip = Infinite ? std::vector<TBox>{} : Device;
  } else if (!Infinite) {
    // The intersection of two unions is the union of the pairwise intersections, so 2 boxes
    // against 3 leave at most 6. If none is left, the clip is finite and empty, and nothing shows.
    std::vector<TBox> Both;
    for (const TBox& A : G->Clip)
      for (const TBox& B : Device)
        if (TBox X = Intersection(A, B); !X.Empty()) Both.push_back(X);
    G->Clip = Both;
  }
  G->ClipDirty = true;
  return Ok;
}

}  // namespace

GpStatus GdipSetClipRegion(GpGraphics* Graphics, GpRegion* Region, GpCombineMode Mode) {
  GpRegion* R = Live<GpRegion>(Region);
  if (!R) return InvalidParameter;
  return SetClip(Graphics, R->Infinite, R->Boxes, Mode);
}

GpStatus GdipSetClipRect(GpGraphics* Graphics, REAL X, REAL Y, REAL Width, REAL Height, GpCombineMode Mode) {
  if (!Finite(X, Y, Width, Height)) return InvalidParameter;
  // Negative sizes count from the other side.
  TBox B{std::min<double>(X, double(X) + Width), std::min<double>(Y, double(Y) + Height),
         std::max<double>(X, double(X) + Width), std::max<double>(Y, double(Y) + Height)};
  return SetClip(Graphics, false, {B}, Mode);
}

GpStatus GdipResetClip(GpGraphics* Graphics) {
  return SetClip(Graphics, true, {}, CombineModeReplace);
}

GpStatus GdipIsVisibleRect(GpGraphics* Graphics, REAL X, REAL Y, REAL Width, REAL Height, Boolean* Result) {
  GpGraphics* G = Live<GpGraphics>(Graphics);
  if (!G || !Result || !Finite(X, Y, Width, Height)) return InvalidParameter;
  *Result = false;
  if (Width <= 0 || Height <= 0 || !Invertible(G->World)) return Ok;
  // Tests the upright bounds of the mapped rectangle, so a rotated one may count as visible where
  // only its bounds reach in. The edges are not snapped, so part of a pixel is enough.
  const TBox D = MapBox(DeviceTransform(*G, false), {X, Y, double(X) + Width, double(Y) + Height});
  for (const RECT& V : G->Visible) {
    const TBox Seen = Intersection(D, {double(V.left), double(V.top), double(V.right), double(V.bottom)});
    if (Seen.Empty()) continue;
    if (G->ClipInfinite) {
      *Result = true;
      return Ok;
    }
    // One clip box that meets the visible part settles it; a finite clip without boxes leaves the
    // result false.
    for (const TBox& C : G->Clip)
      if (!Intersection(Seen, C).Empty()) {
        *Result = true;
        return Ok;
      }
  }
  return Ok;
}
