// GetDIBits and SetDIBits: rows in both orders, 24-bit sources written with alpha 0, the header
// query and what they refuse. The bitmaps are selected into their DCs throughout: both routines
// work on selected bitmaps.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "GdiTestSupport.h"
#include "platform/rtl/System.Events.h"

namespace {

using GdiDibits = TGdiTest;

// 3 pixels a row, so 24-bit rows carry 3 bytes of padding.
constexpr Integer Width = 3, Height = 4;

// A negative biHeight means top-down rows and a positive one bottom-up, so the order is changed by
// replacing the height alone.
BITMAPINFO Header(Word BitCount, Boolean TopDown) {
  BITMAPINFO Info = TopDownInfo(Width, Height);
  Info.bmiHeader.biBitCount = BitCount;
  if (!TopDown) Info.bmiHeader.biHeight = Height;
  return Info;
}

// DIB rows end on a 4-byte boundary. At 24 bits 3 pixels take 9 bytes, and (9 + 3) / 4 * 4 gives
// 12; at 32 bits the row is 12 bytes without padding.
size_t StrideOf(Word BitCount) {
  return BitCount == 32 ? Width * 4 : (Width * 3 + 3) / 4 * 4;
}

// The bitmap row of buffer row Line: counted from the top for top-down buffers, from the bottom
// for the others.
Integer BitmapRow(Boolean TopDown, Integer Line) {
  return TopDown ? Line : Height - 1 - Line;
}

struct TCase {
  const char* Name;
  Word BitCount;
  Boolean TopDown;
  UINT Start, Lines;
  Integer Copied;
};

// Both routines run through this table, though the reading test takes just its 32-bit cases.
const TCase RowCases[] = {
    {"32 bits, top-down, all", 32, true, 0, 4, 4},
    {"32 bits, bottom-up, all", 32, false, 0, 4, 4},
    {"32 bits, top-down, a band", 32, true, 1, 2, 2},
    {"32 bits, bottom-up, a band", 32, false, 1, 2, 2},
    {"32 bits, more lines than there are", 32, true, 2, 9, 2},
    {"24 bits, top-down, all", 24, true, 0, 4, 4},
    {"24 bits, bottom-up, a band", 24, false, 1, 3, 3},
};

TEST_F(GdiDibits, SetDIBitsWritesTheRowsInTheHeadersOrder) {
  for (const TCase& C : RowCases) {
    SCOPED_TRACE(C.Name);
    TSurface S(Width, Height);
    const BITMAPINFO Info = Header(C.BitCount, C.TopDown);
    const size_t Stride = StrideOf(C.BitCount);
    // Every byte its own value, the padding included.
    std::vector<Byte> Buffer(Stride * C.Lines);
    // The longest buffer is 9 rows of 12 bytes, so the values run from 1 to 108 at most. None
    // wraps or is 0, and none can be mistaken for an untouched pixel.
    for (size_t I = 0; I < Buffer.size(); ++I)
      Buffer[I] = Byte(I + 1);
    EXPECT_EQ(SetDIBits(S.DC, S.Bitmap, C.Start, C.Lines, Buffer.data(), &Info, DIB_RGB_COLORS), C.Copied);
    const Integer Bytes = C.BitCount / 8;
    for (Integer Y = 0; Y < Height; ++Y)
      for (Integer X = 0; X < Width; ++X) {
        // Pixels outside the copied band keep this zero, so the comparison also shows that no
        // other row was written.
        Byte Want[4] = {0, 0, 0, 0};
        const Integer Line = C.TopDown ? Y : Height - 1 - Y;
        if (Line >= Integer(C.Start) && Line < Integer(C.Start) + C.Copied) {
          std::memcpy(Want, &Buffer[size_t(Line - C.Start) * Stride + size_t(X * Bytes)], size_t(Bytes));
          if (C.BitCount == 24) Want[3] = 0;  // fewer bits: alpha 0
        }
        EXPECT_EQ(std::memcmp(S.Pixel(X, Y), Want, 4), 0) << "at " << X << ", " << Y;
      }
  }
}

TEST_F(GdiDibits, GetDIBitsReadsTheRowsInTheHeadersOrder) {
  // One surface serves all the cases, since reading leaves it as it is. Its 48 bytes take the
  // values 1 to 48, so a wrong row or a shifted pixel shows.
  TSurface S(Width, Height);
  for (Integer I = 0; I < Width * Height * 4; ++I)
    S.Bits[I] = Byte(I + 1);
  for (const TCase& C : RowCases) {
    // GetDIBits refuses 24-bit headers, which WhatTheyRefuse checks.
    if (C.BitCount != 32) continue;
    SCOPED_TRACE(C.Name);
    BITMAPINFO Info = Header(32, C.TopDown);
    // There is at least one row more than can be copied. Its filler 0xEE is above the surface's
    // highest value, 48, so a byte written too far is noticed.
    std::vector<Byte> Buffer(StrideOf(32) * (C.Lines + 1), 0xEE);
    EXPECT_EQ(GetDIBits(S.DC, S.Bitmap, C.Start, C.Lines, Buffer.data(), &Info, DIB_RGB_COLORS), C.Copied);
    for (Integer I = 0; I < C.Copied; ++I)
      EXPECT_EQ(std::memcmp(&Buffer[size_t(I) * StrideOf(32)], S.Pixel(0, BitmapRow(C.TopDown, C.Start + I)),
                            StrideOf(32)),
                0)
          << "buffer row " << I;
    EXPECT_EQ(Buffer[size_t(C.Copied) * StrideOf(32)], 0xEE) << "nothing written past the rows";
  }
}

TEST_F(GdiDibits, TwentyFourBitsReadBackWithAlphaZero) {
  TSurface S(Width, Height);
  // The alpha bytes start as 0xAB, so zeros read back later must have been written by SetDIBits
  // and cannot be left from a new surface.
  std::memset(S.Bits, 0xAB, Width * Height * 4);
  const BITMAPINFO In = Header(24, false);
  std::vector<Byte> Rows(StrideOf(24) * Height);
  // The 48 values run from 5 to 146 without wrapping, so each byte can be told from the others.
  for (size_t I = 0; I < Rows.size(); ++I)
    Rows[I] = Byte(3 * I + 5);
  ASSERT_EQ(SetDIBits(S.DC, S.Bitmap, 0, Height, Rows.data(), &In, DIB_RGB_COLORS), Height);
  BITMAPINFO Out = Header(32, false);
  std::vector<Byte> Back(StrideOf(32) * Height);
  ASSERT_EQ(GetDIBits(S.DC, S.Bitmap, 0, Height, Back.data(), &Out, DIB_RGB_COLORS), Height);
  for (Integer Line = 0; Line < Height; ++Line)
    for (Integer X = 0; X < Width; ++X) {
      // Both headers are bottom-up, so line N of one buffer matches line N of the other and no row
      // needs converting. Stepping by the stride skips the 3 padding bytes.
      const Byte* From = &Rows[size_t(Line) * StrideOf(24) + size_t(X) * 3];
      const Byte Want[4] = {From[0], From[1], From[2], 0};
      EXPECT_EQ(std::memcmp(&Back[size_t(Line) * StrideOf(32) + size_t(X) * 4], Want, 4), 0)
          << "line " << Line << ", pixel " << X;
    }
}

TEST_F(GdiDibits, ANullBufferAsksForTheHeader) {
  TSurface S(Width, Height);
  BITMAPINFO Info{};
  Info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  // A stale value: it must come back as 0, which shows that the query fills in fields the caller
  // had set.
  Info.bmiHeader.biClrUsed = 7;
  // On success the query answers with the number of rows, although it copies none.
  EXPECT_EQ(GetDIBits(S.DC, S.Bitmap, 0, 0, nullptr, &Info, DIB_RGB_COLORS), Height);
  const BITMAPINFOHEADER& H = Info.bmiHeader;
  EXPECT_EQ(H.biSize, sizeof(BITMAPINFOHEADER));
  EXPECT_EQ(H.biWidth, Width);
  EXPECT_EQ(H.biHeight, -Height) << "top-down";
  EXPECT_EQ(H.biPlanes, 1);
  EXPECT_EQ(H.biBitCount, 32);
  EXPECT_EQ(H.biCompression, BI_RGB);
  EXPECT_EQ(H.biSizeImage, DWORD(Width * Height * 4));
  EXPECT_EQ(H.biClrUsed, 0u);
}

TEST_F(GdiDibits, WhatTheyRefuse) {
  TSurface S(Width, Height);
  // The stock bitmap is what a new DC gives back for another.
  HDC StockDC = CreateCompatibleDC(nullptr);
  // SelectObject returns the bitmap it replaces, so a bitmap of our own is needed to get hold of
  // the stock one. Selecting the stock bitmap again frees ours for deletion.
  HBITMAP Mine = CreateCompatibleBitmap(nullptr, 1, 1);
  HBITMAP Stock = static_cast<HBITMAP>(SelectObject(StockDC, Mine));
  SelectObject(StockDC, Stock);
  DeleteObject(Mine);
  DeleteDC(StockDC);
  HBRUSH Brush = CreateSolidBrush(0);
  std::vector<Byte> Buffer(StrideOf(32) * Height);
  // Each change spoils one field of a header that both routines would otherwise accept. The
  // lambdas capture nothing and so convert to plain function pointers; Width and Height are
  // constants and need no capture.
  struct TRefusal {
    const char* Name;
    void (*Change)(BITMAPINFOHEADER&);
    Boolean Get, Set;  // which of the two refuse it
  } const Changes[] = {
      {"16 bits", [](BITMAPINFOHEADER& H) { H.biBitCount = 16; }, true, true},
      {"24 bits read", [](BITMAPINFOHEADER& H) { H.biBitCount = 24; }, true, false},
      {"bit fields", [](BITMAPINFOHEADER& H) { H.biCompression = 3; }, true, true},
      {"another width", [](BITMAPINFOHEADER& H) { H.biWidth = Width + 1; }, true, true},
      {"another height", [](BITMAPINFOHEADER& H) { H.biHeight = -(Height - 1); }, true, true},
      {"the lowest height", [](BITMAPINFOHEADER& H) { H.biHeight = -0x7FFFFFFF - 1; }, true, true},
      {"two planes", [](BITMAPINFOHEADER& H) { H.biPlanes = 2; }, true, true},
      {"a short header", [](BITMAPINFOHEADER& H) { H.biSize = 12; }, true, true},
  };
  for (const TRefusal& C : Changes) {
    SCOPED_TRACE(C.Name);
    // A new header for each case keeps one change from leaking into the next.
    BITMAPINFO Info = Header(32, true);
    C.Change(Info.bmiHeader);
    SetLastError(0);
    // Zero rows is the sign of refusal, so comparing the result with 0 gives a flag to hold
    // against the table. A call that succeeds must also leave the last error at the 0 set before
    // it.
    EXPECT_EQ(GetDIBits(S.DC, S.Bitmap, 0, Height, Buffer.data(), &Info, DIB_RGB_COLORS) == 0, C.Get);
    EXPECT_EQ(GetLastError(), C.Get ? ERROR_INVALID_PARAMETER : 0u);
    SetLastError(0);
    EXPECT_EQ(SetDIBits(S.DC, S.Bitmap, 0, Height, Buffer.data(), &Info, DIB_RGB_COLORS) == 0, C.Set);
    EXPECT_EQ(GetLastError(), C.Set ? ERROR_INVALID_PARAMETER : 0u);
  }

  const BITMAPINFO Info = Header(32, true);
  // It matches the stock bitmap's size of 1 x 1, so that call is refused for the bitmap and not
  // for its header.
  const BITMAPINFO OnePixel = TopDownInfo(1, 1);
  // GetError 0: GetDIBits does not refuse the call (it is not made).
  struct TCall {
    const char* Name;
    HDC DC;
    HBITMAP Bitmap;
    UINT Start, Lines, Usage;
    const BITMAPINFO* Info;
    // False passes a null buffer. For GetDIBits that is the header query and no error, hence the
    // GetError of 0 in that case.
    Boolean Bits;
    Cardinal GetError, SetError;
  } const Calls[] = {
      {"no DC", nullptr, S.Bitmap, 0, Height, DIB_RGB_COLORS, &Info, true, ERROR_INVALID_HANDLE,
       ERROR_INVALID_HANDLE},
      {"a brush for a bitmap", S.DC, static_cast<HBITMAP>(Brush), 0, Height, DIB_RGB_COLORS, &Info, true,
       ERROR_INVALID_HANDLE, ERROR_INVALID_HANDLE},
      {"palette colours", S.DC, S.Bitmap, 0, Height, 1, &Info, true, ERROR_INVALID_PARAMETER,
       ERROR_INVALID_PARAMETER},
      {"no header", S.DC, S.Bitmap, 0, Height, DIB_RGB_COLORS, nullptr, true, ERROR_INVALID_PARAMETER,
       ERROR_INVALID_PARAMETER},
      {"start past the rows", S.DC, S.Bitmap, Height, 1, DIB_RGB_COLORS, &Info, true, ERROR_INVALID_PARAMETER,
       ERROR_INVALID_PARAMETER},
      {"no lines", S.DC, S.Bitmap, 0, 0, DIB_RGB_COLORS, &Info, true, ERROR_INVALID_PARAMETER,
       ERROR_INVALID_PARAMETER},
      {"no bits to set", S.DC, S.Bitmap, 0, Height, DIB_RGB_COLORS, &Info, false, 0, ERROR_INVALID_PARAMETER},
      {"the stock bitmap, shared by every new DC", S.DC, Stock, 0, 1, DIB_RGB_COLORS, &OnePixel, true, 0,
       ERROR_ACCESS_DENIED},
  };
  for (const TCall& C : Calls) {
    SCOPED_TRACE(C.Name);
    // GetDIBits may write to its header, while Info is shared by the cases. It gets a copy, and
    // the later calls still see the header as it was built.
    BITMAPINFO Copy = C.Info ? *C.Info : BITMAPINFO{};
    Byte* Bits = C.Bits ? Buffer.data() : nullptr;
    if (C.GetError != 0) {
      SetLastError(0);
      EXPECT_EQ(GetDIBits(C.DC, C.Bitmap, C.Start, C.Lines, Bits, C.Info ? &Copy : nullptr, C.Usage), 0);
      EXPECT_EQ(GetLastError(), C.GetError);
    }
    SetLastError(0);
    EXPECT_EQ(SetDIBits(C.DC, C.Bitmap, C.Start, C.Lines, Bits, C.Info, C.Usage), 0);
    EXPECT_EQ(GetLastError(), C.SetError);
  }
  DeleteObject(Brush);
}

}  // namespace
