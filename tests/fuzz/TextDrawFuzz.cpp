// Texts come from language files and skins: DrawTextW and GetTextExtentExPointW must take any
// UTF-16 (lone surrogates, a final "&", CR and LF anywhere), any flags of the set DrawTextW knows,
// any rectangle (empty, turned inside out, far outside the bitmap) and any maximum extent,
// without crashing, hanging or reading outside a buffer, on the tests' font configuration. And:
// - the running extents never fall, a surrogate pair's second unit adds nothing, the fitting
//   count is the run of units within the maximum extent, and the width is the last extent;
// - DT_CALCRECT draws nothing and sets the bottom to the top plus the height it answers;
//   otherwise, unless DT_NOCLIP, nothing outside the rectangle (and outside the clip region,
//   when one is selected) changes;
// - every pixel that text changes is left with alpha 0;
// - no GDI object is left behind.
// The canvas's highlighted text (oxTextDrawHighlighted) then draws the same text into the same
// rectangle, aligned by the flags, with a highlight range from the input; it too stays within
// the rectangle and the clip, leaves alpha 0, and puts back the font colour and the clip.
//
// The input: byte 0 picks the font (bits 0-2 the size, 3 italic, 4 underline, 5 strike-out, 6
// turned by 900, 7 bold); bytes 1-2 the flags (bit I of the word takes Flags[I]); byte 3 the
// coordinates' scale (bits 0-1: 0 and 1 small, 2 16-bit, 3 32-bit), bit 2 a clip region of two
// rectangles, bit 3 the count -1 (the text up to its first zero); bytes 4-19 the rectangle's
// left, top, right and bottom and bytes 20-23 the maximum extent, little-endian 32-bit words
// taken at that scale (bytes 20-23 are also the highlight's start and end, two signed 16-bit
// words); the rest the text, two bytes a unit, little-endian.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "graphics/OXC.Graphics.Canvas.h"
#include "platform/vcl/Vcl.Graphics.h"
#include "platform/win/Gdi.h"

namespace {

constexpr Integer Width = 64, Height = 48;
constexpr DWORD Paper = 0xFF336699;
constexpr size_t Header = 24;
constexpr size_t MaxUnits = 2048;

constexpr UINT Flags[] = {DT_CALCRECT, DT_WORDBREAK,  DT_CENTER,       DT_RIGHT,
                          DT_VCENTER,  DT_BOTTOM,     DT_END_ELLIPSIS, DT_SINGLELINE,
                          DT_NOPREFIX, DT_HIDEPREFIX, DT_EDITCONTROL,  DT_NOCLIP};
// Heights from the smallest cell to a large em, and 0 for the default.
constexpr LONG Heights[] = {-13, 1, -1, 0, 17, -8, -40, 90};

// The clip region, when one is selected: the union of two overlapping rectangles.
constexpr RECT ClipA{2, 2, 30, 20}, ClipB{20, 10, 60, 44};

Boolean Within(const RECT& R, Integer X, Integer Y) {
  return X >= R.left && X < R.right && Y >= R.top && Y < R.bottom;
}

struct TDraw {
  HDC DC = nullptr;
  HBITMAP Bitmap = nullptr;
  DWORD* Bits = nullptr;
  HFONT Fonts[256] = {};  // made on first use and kept: a face is looked up only once
};

TDraw* Draw = nullptr;

HFONT FontOf(Byte Choice) {
  HFONT& Font = Draw->Fonts[Choice];
  if (!Font) {
    LOGFONTW Log;
    Log.lfHeight = Heights[Choice & 7];
    Log.lfItalic = (Choice >> 3) & 1;
    Log.lfUnderline = (Choice >> 4) & 1;
    Log.lfStrikeOut = (Choice >> 5) & 1;
    Log.lfEscapement = (Choice & 0x40) ? 900 : 0;
    Log.lfWeight = (Choice & 0x80) ? FW_BOLD : FW_NORMAL;
    const std::u16string Face = u"DejaVu Sans";
    std::copy(Face.begin(), Face.end(), Log.lfFaceName);
    Font = CreateFontIndirectW(&Log);
  }
  return Font;
}

uint32_t Word32(const uint8_t* P) {
  return uint32_t(P[0]) | uint32_t(P[1]) << 8 | uint32_t(P[2]) << 16 | uint32_t(P[3]) << 24;
}

// A coordinate at the input's scale: most around the bitmap, some anywhere.
Integer Coordinate(const uint8_t* P, Byte Scale) {
  const uint32_t W = Word32(P);
  switch (Scale & 3) {
    case 2:
      return int16_t(W);
    case 3:
      return Integer(W);
    default:
      return Integer(int8_t(W)) - 8;
  }
}

void CheckExtents(HDC DC, const std::u16string& Text, Integer MaxExtent) {
  const Integer Count = Integer(Text.size());
  std::vector<Integer> Extents(Text.size() + 1, -1);
  Integer Fit = -1;
  SIZE Size{-1, -1};
  if (!GetTextExtentExPointW(DC, Text.data(), Count, MaxExtent, &Fit, Extents.data(), &Size)) std::abort();
  if (Extents[Text.size()] != -1) std::abort();  // written past the units
  if (Fit < 0 || Fit > Count || Size.cy <= 0) std::abort();
  Integer Fitting = 0;
  while (Fitting < Count && Extents[size_t(Fitting)] <= MaxExtent)
    ++Fitting;
  if (Fit != Fitting) std::abort();
  auto High = [&Text](Integer I) { return Text[size_t(I)] >= 0xD800 && Text[size_t(I)] < 0xDC00; };
  auto Low = [&Text](Integer I) { return Text[size_t(I)] >= 0xDC00 && Text[size_t(I)] < 0xE000; };
  for (Integer I = 0; I < Count; ++I) {
    const Integer Before = I == 0 ? 0 : Extents[size_t(I - 1)];
    if (Extents[size_t(I)] < Before) std::abort();
    // Read from the start as code points: a pair's second unit adds nothing.
    if (High(I) && I + 1 < Count && Low(I + 1)) {
      ++I;
      if (Extents[size_t(I)] != Extents[size_t(I - 1)]) std::abort();
    }
  }
  if (Size.cx != (Count ? Extents[size_t(Count - 1)] : 0)) std::abort();
  SIZE Plain{-1, -1};
  if (!GetTextExtentPoint32W(DC, Text.data(), Count, &Plain) || Plain.cx != Size.cx || Plain.cy != Size.cy)
    std::abort();
}

Boolean SameRegion(HRGN A, HRGN B) {
  HRGN Difference = CreateRectRgn(0, 0, 0, 0);
  const Integer Kind = CombineRgn(Difference, A, B, RGN_XOR);
  DeleteObject(Difference);
  return Kind == NULLREGION;
}

// oxTextDrawHighlighted through a canvas on the DC whose font matches the chosen one.
void Highlighted(Byte FontChoice, const std::u16string& Text, const RECT& Given, UINT Format, Integer Start,
                 Integer End, HRGN Clip) {
  LOGFONTW Log;
  GetObjectW(FontOf(FontChoice), sizeof Log, &Log);
  TCanvas Canvas;
  Canvas.SetHandle(Draw->DC);
  TFont* Font = Canvas.Font();
  Font->SetName(Log.lfFaceName);
  Font->SetHeight(Log.lfHeight);
  TFontStyles Style;
  if (Log.lfWeight >= FW_BOLD) Style.Include(fsBold);
  if (Log.lfItalic) Style.Include(fsItalic);
  if (Log.lfUnderline) Style.Include(fsUnderline);
  if (Log.lfStrikeOut) Style.Include(fsStrikeOut);
  Font->SetStyle(Style);
  Font->SetOrientation(Log.lfEscapement);
  Font->SetColor(TColor(0x10E0F0));
  Canvas.Brush()->SetStyle(bsClear);
  const TAlignment Horizontal = (Format & DT_CENTER)  ? taCenter
                                : (Format & DT_RIGHT) ? taRightJustify
                                                      : taLeftJustify;
  const TVerticalAlignment Vertical = (Format & DT_VCENTER)  ? taVerticalCenter
                                      : (Format & DT_BOTTOM) ? taAlignBottom
                                                             : taAlignTop;
  std::fill_n(Draw->Bits, size_t(Width) * Height, Paper);
  oxTextDrawHighlighted(&Canvas, Text, TRect(Given.left, Given.top, Given.right, Given.bottom), Horizontal,
                        Vertical, (Format & DT_END_ELLIPSIS) != 0, Start, End, TColor(0x2020C0),
                        TColor(0xFFFFFF));
  if (Font->Color() != TColor(0x10E0F0)) std::abort();
  // The clip is put back: none, or the region selected, rectangle for rectangle.
  HRGN After = CreateRectRgn(0, 0, 0, 0);
  const Integer HasClip = GetClipRgn(Draw->DC, After);
  if (HasClip != (Clip ? 1 : 0)) std::abort();
  if (Clip && !SameRegion(After, Clip)) std::abort();
  DeleteObject(After);
  for (Integer Y = 0; Y < Height; ++Y)
    for (Integer X = 0; X < Width; ++X) {
      const DWORD P = Draw->Bits[size_t(Y) * Width + size_t(X)];
      if (P == Paper) continue;
      if (P >> 24 != 0) std::abort();
      if (!Within(Given, X, Y)) std::abort();
      if (Clip && !Within(ClipA, X, Y) && !Within(ClipB, X, Y)) std::abort();
    }
  Canvas.SetHandle(nullptr);
  // The canvas routines keep their clip regions in a pool; it is emptied so that the count of
  // live objects shows what the call left behind.
  TOXCRegionManager::Finalize();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  setenv("FONTCONFIG_FILE", OX_FIXTURES_DIR "/fonts/fonts.conf", 1);
  OxFuzzStartUp();
  Draw = new TDraw;
  BITMAPINFO Info{};
  Info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  Info.bmiHeader.biWidth = Width;
  Info.bmiHeader.biHeight = -Height;
  Info.bmiHeader.biPlanes = 1;
  Info.bmiHeader.biBitCount = 32;
  Info.bmiHeader.biCompression = BI_RGB;
  Draw->DC = CreateCompatibleDC(nullptr);
  Draw->Bitmap =
      CreateDIBSection(Draw->DC, &Info, DIB_RGB_COLORS, reinterpret_cast<void**>(&Draw->Bits), nullptr, 0);
  SelectObject(Draw->DC, Draw->Bitmap);
  SetBkMode(Draw->DC, TRANSPARENT);
  SetTextColor(Draw->DC, RGB(0xF0, 0xE0, 0x10));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (Size < Header) return 0;
  const Byte FontChoice = Data[0];
  const uint32_t Choice = uint32_t(Data[1]) | uint32_t(Data[2]) << 8;
  const Byte Mode = Data[3];
  UINT Format = 0;
  for (size_t I = 0; I < std::size(Flags); ++I)
    if (Choice & (1u << I)) Format |= Flags[I];
  RECT Given{Coordinate(Data + 4, Mode), Coordinate(Data + 8, Mode), Coordinate(Data + 12, Mode),
             Coordinate(Data + 16, Mode)};
  const Integer MaxExtent = Coordinate(Data + 20, Mode);
  std::u16string Text;
  for (size_t I = Header; I + 1 < Size && Text.size() < MaxUnits; I += 2)
    Text += char16_t(Data[I] | Data[I + 1] << 8);
  const Boolean ToZero = (Mode & 8) != 0;

  HDC DC = Draw->DC;
  HGDIOBJ Old = SelectObject(DC, FontOf(FontChoice));
  const DWORD Objects = GetGuiResources(nullptr, GR_GDIOBJECTS);  // the kept fonts made
  HRGN Clip = nullptr;
  if (Mode & 4) {
    // Two rectangles that make a region of several bands, so that drawing tests each pixel.
    Clip = CreateRectRgn(ClipA.left, ClipA.top, ClipA.right, ClipA.bottom);
    HRGN Other = CreateRectRgn(ClipB.left, ClipB.top, ClipB.right, ClipB.bottom);
    CombineRgn(Clip, Clip, Other, RGN_OR);
    DeleteObject(Other);
    SelectClipRgn(DC, Clip);
  }

  CheckExtents(DC, Text, MaxExtent);

  std::fill_n(Draw->Bits, size_t(Width) * Height, Paper);
  RECT R = Given;
  const Integer Answer = DrawTextW(DC, Text.data(), ToZero ? -1 : Integer(Text.size()), &R, Format);
  if (Answer < 0) std::abort();
  if (Format & DT_CALCRECT) {
    // The height of the lines from the top, the top and left kept.
    const Int64 Bottom = std::clamp<Int64>(Int64(Given.top) + Answer, -0x7FFFFFFF - 1, 0x7FFFFFFF);
    if (R.left != Given.left || R.top != Given.top || R.bottom != Bottom) std::abort();
  } else if (std::memcmp(&R, &Given, sizeof R) != 0) {
    std::abort();
  }
  for (Integer Y = 0; Y < Height; ++Y)
    for (Integer X = 0; X < Width; ++X) {
      const DWORD P = Draw->Bits[size_t(Y) * Width + size_t(X)];
      if (P == Paper) continue;
      if (Format & DT_CALCRECT) std::abort();
      if (P >> 24 != 0) std::abort();
      if (!(Format & DT_NOCLIP) && !Within(Given, X, Y)) std::abort();
      if (Clip && !Within(ClipA, X, Y) && !Within(ClipB, X, Y)) std::abort();
    }

  Highlighted(FontChoice, Text, Given, Format, int16_t(Data[20] | Data[21] << 8),
              int16_t(Data[22] | Data[23] << 8), Clip);

  if (Clip) {
    SelectClipRgn(DC, nullptr);
    DeleteObject(Clip);
  }
  SelectObject(DC, Old);
  if (GetGuiResources(nullptr, GR_GDIOBJECTS) != Objects) std::abort();
  return 0;
}
