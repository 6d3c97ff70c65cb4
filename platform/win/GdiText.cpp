// Text drawing: ExtTextOutW composites FreeType's grey coverage into the DC's bitmap itself, so
// that every pixel it touches can be left with alpha 0 as the platform's text leaves it, and so
// that the turned text of orientation 900 lands on whole pixels.
#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/rtl/System.Events.h"
#include "platform/win/GdiObjects.h"

using namespace gdi_detail;

namespace {

// Where text lands: cell coordinates (U along the text from the cell's left, V down from its
// top) to device pixels, turned or not, within what may be drawn.
class TTarget {
 public:
  TTarget(TGdiBitmap& Bitmap, TRegion Allowed, Int64 X, Int64 Y, Boolean Turned)
      : FBitmap(Bitmap), FAllowed(std::move(Allowed)), FX(X), FY(Y), FTurned(Turned) {
    FSimple = FAllowed.Complexity() != COMPLEXREGION;
    FBox = FAllowed.Box();
  }

  // Blends Color into the pixel of cell (U, V) by Coverage (1 .. 255) and clears its alpha.
  void Plot(Int64 U, Int64 V, Integer Coverage, COLORREF Color) {
    // Turned counter-clockwise about the reference: the cell's pixel (U, V) covers the device
    // pixel (X + V, Y - U - 1).
    const Int64 DX = FTurned ? FX + V : FX + U;
    const Int64 DY = FTurned ? FY - U - 1 : FY + V;
    if (DX < FBox.left || DY < FBox.top || DX >= FBox.right || DY >= FBox.bottom) return;
    if (!FSimple && !FAllowed.Contains(Integer(DX), Integer(DY))) return;
    Byte* P = PixelAt(FBitmap, Integer(DX), Integer(DY));
    const Integer A = Coverage, Rest = 255 - Coverage;
    P[0] = Byte((GetBValue(Color) * A + P[0] * Rest + 127) / 255);
    P[1] = Byte((GetGValue(Color) * A + P[1] * Rest + 127) / 255);
    P[2] = Byte((GetRValue(Color) * A + P[2] * Rest + 127) / 255);
    P[3] = 0;
  }

  // Blends a glyph's coverage with its pen at cell (U, V) on the baseline. Unturned text within a
  // rectangle goes row by row over the part of the glyph inside it; the rest pixel by pixel.
  void Blit(const TGlyphImage& G, Int64 U, Int64 V, COLORREF Color) {
    const Int64 U0 = U + G.Left, V0 = V - G.Top;
    if (FTurned || !FSimple) {
      for (Integer GY = 0; GY < G.Height; ++GY)
        for (Integer GX = 0; GX < G.Width; ++GX)
          if (const Byte C = G.Coverage[size_t(GY) * size_t(G.Pitch) + size_t(GX)])
            Plot(U0 + GX, V0 + GY, C, Color);
      return;
    }
    const Int64 Left = std::max<Int64>(FX + U0, FBox.left),
                Right = std::min<Int64>(FX + U0 + G.Width, FBox.right);
    const Int64 Top = std::max<Int64>(FY + V0, FBox.top),
                Bottom = std::min<Int64>(FY + V0 + G.Height, FBox.bottom);
    if (Left >= Right || Top >= Bottom) return;
    const Integer B = GetBValue(Color), Gr = GetGValue(Color), R = GetRValue(Color);
    for (Int64 DY = Top; DY < Bottom; ++DY) {
      const Byte* Cover = G.Coverage.data() + size_t(DY - FY - V0) * size_t(G.Pitch) + size_t(Left - FX - U0);
      Byte* P = PixelAt(FBitmap, Integer(Left), Integer(DY));
      for (Int64 DX = Left; DX < Right; ++DX, ++Cover, P += 4) {
        const Integer A = *Cover;
        if (A == 0) continue;
        const Integer Rest = 255 - A;
        P[0] = Byte((B * A + P[0] * Rest + 127) / 255);
        P[1] = Byte((Gr * A + P[1] * Rest + 127) / 255);
        P[2] = Byte((R * A + P[2] * Rest + 127) / 255);
        P[3] = 0;
      }
    }
  }

  // Fills the cell rectangle U0 .. U1 - 1, V0 .. V1 - 1 with Color and alpha 0.
  void Fill(Int64 U0, Int64 V0, Int64 U1, Int64 V1, COLORREF Color) {
    Int64 L = FTurned ? FX + V0 : FX + U0, R = FTurned ? FX + V1 : FX + U1;
    Int64 T = FTurned ? FY - U1 : FY + V0, B = FTurned ? FY - U0 : FY + V1;
    L = std::max<Int64>(L, FBox.left);
    T = std::max<Int64>(T, FBox.top);
    R = std::min<Int64>(R, FBox.right);
    B = std::min<Int64>(B, FBox.bottom);
    const Byte Pixel[4] = {GetBValue(Color), GetGValue(Color), GetRValue(Color), 0};
    for (Int64 DY = T; DY < B; ++DY)
      for (Int64 DX = L; DX < R; ++DX)
        if (FSimple || FAllowed.Contains(Integer(DX), Integer(DY)))
          std::memcpy(PixelAt(FBitmap, Integer(DX), Integer(DY)), Pixel, 4);
  }

 private:
  TGdiBitmap& FBitmap;
  TRegion FAllowed;
  Int64 FX, FY;
  Boolean FTurned;
  Boolean FSimple = true;
  RECT FBox;
};

}  // namespace

Boolean ExtTextOutW(HDC DC, Integer X, Integer Y, UINT Options, const RECT* Rect, const char16_t* Text,
                    UINT Count, const Integer* Advances) {
  auto Object = FindDC(DC);
  if (!Object) return false;
  if ((Options & ~(ETO_OPAQUE | ETO_CLIPPED)) != 0 || (Count > 0 && !Text) ||
      ((Options & (ETO_OPAQUE | ETO_CLIPPED)) && !Rect) || Count > 0x7FFFFFFF) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  std::shared_ptr<TGdiFont> Font;
  {
    TGdiTable& T = GdiTable();
    std::lock_guard G(T.Lock);
    Font = Object->State.Font;
  }
  const TDcState& S = Object->State;
  TFace& Face = FaceOf(*Font);
  const TFaceMetrics& M = MetricsOf(Face);
  const Integer N = Integer(Count);

  std::vector<Integer> Steps(static_cast<size_t>(N));
  if (Advances)
    std::copy(Advances, Advances + N, Steps.begin());
  else
    AdvancesOf(Face, Text, N, Steps.data());
  Int64 Width = 0;
  for (Integer Step : Steps)
    Width += Step;

  TRegion Allowed = Visible(S);
  if (Options & ETO_OPAQUE) {
    // The rectangle is not turned: it is the caller's box on the page.
    RECT R = ToDevice(S, *Rect);
    if (R.left < R.right && R.top < R.bottom) {
      TTarget Box(*S.Bitmap, Allowed, 0, 0, false);
      Box.Fill(R.left, R.top, R.right, R.bottom, S.Text.BkColor);
    }
  }
  if (Options & ETO_CLIPPED) {
    // A rectangle with its sides swapped is empty here, not put in order as a region's is.
    const RECT R = ToDevice(S, *Rect);
    TRegion Clipped;
    if (R.left < R.right && R.top < R.bottom) Clipped.Combine(Allowed, TRegion(R), RGN_AND);
    Allowed = Clipped;
  }
  if (N == 0) return true;

  // The reference point moves to the cell's top-left along the text's direction.
  const UINT Align = S.Text.TextAlign;
  Int64 U0 = 0, V0 = 0;
  if ((Align & TA_CENTER) == TA_CENTER)
    U0 = -Width / 2;
  else if (Align & TA_RIGHT)
    U0 = -Width;
  if ((Align & TA_BASELINE) == TA_BASELINE)
    V0 = -M.Ascent;
  else if (Align & TA_BOTTOM)
    V0 = -(M.Ascent + M.Descent);
  const Boolean Turned = Font->Log.lfEscapement == 900;
  TTarget Target(*S.Bitmap, Allowed, Int64(X) - S.WindowOrg.x, Int64(Y) - S.WindowOrg.y, Turned);

  if (S.Text.BkMode == OPAQUE) Target.Fill(U0, V0, U0 + Width, V0 + M.Ascent + M.Descent, S.Text.BkColor);

  const COLORREF Color = S.Text.TextColor;
  const Int64 Baseline = V0 + M.Ascent;
  Int64 Pen = U0;
  for (Integer I = 0; I < N; ++I) {
    Boolean Pair = false;
    const char32_t C = CodePointAt(Text, N, I, Pair);
    Target.Blit(*GlyphOf(Face, C), Pen, Baseline, Color);
    Pen += Steps[size_t(I)];
    if (Pair) Pen += Steps[size_t(++I)];
  }
  if (Font->Log.lfUnderline)
    Target.Fill(U0, Baseline + M.UnderlineTop, U0 + Width, Baseline + M.UnderlineTop + M.UnderlineSize,
                Color);
  if (Font->Log.lfStrikeOut)
    Target.Fill(U0, Baseline - M.StrikeTop, U0 + Width, Baseline - M.StrikeTop + M.StrikeSize, Color);
  return true;
}
