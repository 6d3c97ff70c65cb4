// What the tests of the raster stand-in share: the live-object check every test ends with, DIB
// headers, a memory DC over a DIB section of its own with its pixels at hand, bitmaps made of
// and read back as 0xAARRGGBB words, pictures of pixels as text, the rectangles of a region,
// and what GetIconInfo tells of an icon.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/win/Gdi.h"

inline DWORD LiveObjects() {
  return GetGuiResources(nullptr, GR_GDIOBJECTS);
}

// Every test ends with as many live objects as it began with.
class TGdiTest : public ::testing::Test {
 protected:
  void SetUp() override { FStart = LiveObjects(); }
  void TearDown() override { EXPECT_EQ(LiveObjects(), FStart) << "objects left behind"; }

 private:
  DWORD FStart = 0;
};

using gdi_detail::TopDownInfo;

// A memory DC over a DIB section of its own. A pixel as a word is 0xAARRGGBB: B, G, R, A in
// memory on our little-endian targets.
class TSurface {
 public:
  TSurface(Integer Width, Integer Height) : FWidth(Width), FHeight(Height) {
    BITMAPINFO Info = TopDownInfo(Width, Height);
    DC = CreateCompatibleDC(nullptr);
    Bitmap = CreateDIBSection(DC, &Info, DIB_RGB_COLORS, reinterpret_cast<void**>(&Bits), nullptr, 0);
    FOld = SelectObject(DC, Bitmap);
  }
  ~TSurface() {
    SelectObject(DC, FOld);
    DeleteObject(Bitmap);
    DeleteDC(DC);
  }
  TSurface(const TSurface&) = delete;
  TSurface& operator=(const TSurface&) = delete;

  Byte* Pixel(Integer X, Integer Y) const { return Bits + (size_t(Y) * FWidth + X) * 4; }
  void Set(Integer X, Integer Y, Byte B, Byte G, Byte R, Byte A) const {
    const Byte P[4] = {B, G, R, A};
    std::memcpy(Pixel(X, Y), P, 4);
  }
  DWORD Word(Integer X, Integer Y) const {
    DWORD W;
    std::memcpy(&W, Pixel(X, Y), 4);
    return W;
  }
  void SetWord(Integer X, Integer Y, DWORD W) const { std::memcpy(Pixel(X, Y), &W, 4); }
  void Fill(DWORD W) const {
    for (Integer Y = 0; Y < FHeight; ++Y)
      for (Integer X = 0; X < FWidth; ++X)
        SetWord(X, Y, W);
  }
  // Every pixel, row by row.
  std::vector<DWORD> Words() const {
    std::vector<DWORD> All;
    for (Integer Y = 0; Y < FHeight; ++Y)
      for (Integer X = 0; X < FWidth; ++X)
        All.push_back(Word(X, Y));
    return All;
  }

  HDC DC = nullptr;
  HBITMAP Bitmap = nullptr;
  Byte* Bits = nullptr;

 private:
  Integer FWidth;
  Integer FHeight;
  HGDIOBJ FOld = nullptr;
};

// A bitmap of the table holding the words given, row by row.
inline HBITMAP BitmapOf(Integer Width, Integer Height, const std::vector<DWORD>& Words) {
  return CreateBitmap(Width, Height, 1, 32, Words.data());
}

// The pixels of a bitmap (not selected anywhere), row by row.
inline std::vector<DWORD> WordsOf(HBITMAP Bitmap) {
  BITMAP B;
  if (GetObject(Bitmap, sizeof B, &B) != Integer(sizeof B)) return {};
  TSurface Copy(B.bmWidth, B.bmHeight);
  HDC DC = CreateCompatibleDC(nullptr);
  HGDIOBJ Old = SelectObject(DC, Bitmap);
  BitBlt(Copy.DC, 0, 0, B.bmWidth, B.bmHeight, DC, 0, 0, SRCCOPY);
  SelectObject(DC, Old);
  DeleteDC(DC);
  return Copy.Words();
}

// The rows of a surface as text, one character a pixel: '.' untouched (0), 'f' the Fill
// value (a fill's colour with alpha 0), else '?'.
inline std::string Picture(const TSurface& S, Integer Width, Integer Height, DWORD Fill) {
  std::string Text;
  for (Integer Y = 0; Y < Height; ++Y) {
    for (Integer X = 0; X < Width; ++X) {
      DWORD W = S.Word(X, Y);
      Text += W == 0 ? '.' : W == Fill ? 'f' : '?';
    }
    Text += '\n';
  }
  return Text;
}

// The rows of a surface joined by '|', one character a pixel: '.' for Background, else the key
// of the word in Keys, else '?'.
inline std::string Rows(const TSurface& S, Integer Width, Integer Height, DWORD Background,
                        const std::vector<std::pair<DWORD, char>>& Keys) {
  std::string Text;
  for (Integer Y = 0; Y < Height; ++Y) {
    if (Y) Text += '|';
    for (Integer X = 0; X < Width; ++X) {
      const DWORD W = S.Word(X, Y);
      char C = W == Background ? '.' : '?';
      for (const auto& [Key, Char] : Keys)
        if (W == Key) C = Char;
      Text += C;
    }
  }
  return Text;
}

// What GetIconInfo tells of an icon or a cursor, its bitmap copies given back; Found is False
// when it knows no such object.
struct TIconFacts {
  Boolean Found = false;
  Boolean IsIcon = false;
  DWORD HotX = 0, HotY = 0;
  Integer Width = 0, Height = 0;
  std::vector<DWORD> Color;  // 0xAARRGGBB, premultiplied
  DWORD At(Integer X, Integer Y) const { return Color[size_t(Y) * size_t(Width) + size_t(X)]; }
};

inline TIconFacts FactsOf(HICON Icon) {
  TIconFacts F;
  ICONINFO Info;
  if (!GetIconInfo(Icon, &Info)) return F;
  F.Found = true;
  F.IsIcon = Info.fIcon;
  F.HotX = Info.xHotspot;
  F.HotY = Info.yHotspot;
  BITMAP B;
  GetObject(Info.hbmColor, sizeof B, &B);
  F.Width = B.bmWidth;
  F.Height = B.bmHeight;
  F.Color = WordsOf(Info.hbmColor);
  DeleteObject(Info.hbmColor);
  DeleteObject(Info.hbmMask);
  return F;
}

// The rectangles of a region as GetRegionData writes them, in bands.
inline std::vector<RECT> RegionRects(HRGN Rgn) {
  DWORD Needed = GetRegionData(Rgn, 0, nullptr);
  std::vector<Byte> Buffer(Needed);
  auto* Data = reinterpret_cast<RGNDATA*>(Buffer.data());
  EXPECT_EQ(GetRegionData(Rgn, Needed, Data), Needed);
  std::vector<RECT> Rects(Data->rdh.nCount);
  if (!Rects.empty())
    std::memcpy(Rects.data(), Buffer.data() + sizeof(RGNDATAHEADER), Rects.size() * sizeof(RECT));
  return Rects;
}
