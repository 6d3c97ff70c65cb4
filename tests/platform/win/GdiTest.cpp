/*
 * Tests the GDI layer's core: object handles and their lifetime, bitmaps, region algebra, device
 * context state, pixel copies and palettes. Most tests follow one path: create objects, select
 * them into a memory DC, draw or combine, then compare the raw bytes, the rectangles or a text
 * picture of the surface. Selection governs lifetime throughout: an object in use by a DC cannot
 * be deleted, so the old object goes back in before the clean-up. Logical coordinates become
 * device coordinates by subtracting the window origin, and clips are kept in device coordinates.
 * Failed calls are told by their return value and often by GetLastError.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <thread>
#include <vector>

#include "GdiTestSupport.h"
#include "platform/rtl/System.Events.h"
#include "platform/rtl/System.Scope.h"
#include "platform/win/Gdi.h"

namespace {

using GdiTest = TGdiTest;

TEST_F(GdiTest, MemoryDCStartsWithTheStockBitmapAndStockObjectsCannotBeDeleted) {
  HDC DC = CreateCompatibleDC(nullptr);
  ASSERT_NE(DC, nullptr);
  HBITMAP Mine = CreateCompatibleBitmap(DC, 3, 2);
  // SelectObject answers the object it replaces, which is how the test gets hold of the stock
  // bitmap.
  HGDIOBJ Stock = SelectObject(DC, Mine);
  BITMAP B;
  ASSERT_EQ(GetObject(Stock, sizeof B, &B), Integer(sizeof B));
  EXPECT_EQ(B.bmWidth, 1);
  EXPECT_EQ(B.bmHeight, 1);
  EXPECT_EQ(B.bmBitsPixel, 32);
  EXPECT_EQ(B.bmBits, nullptr);

  EXPECT_EQ(SelectObject(DC, Mine), Mine) << "selecting it again answers itself";
  EXPECT_FALSE(DeleteObject(Stock));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_FALSE(DeleteObject(GetStockObject(BLACK_BRUSH)));
  EXPECT_FALSE(DeleteObject(Mine)) << "selected";
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);

  // A bitmap lives in one DC at a time; the stock one in any number.
  HDC Other = CreateCompatibleDC(nullptr);
  // Refused because DC still holds Mine. Once DC takes the stock bitmap back below, the same
  // selection into Other succeeds.
  EXPECT_EQ(SelectObject(Other, Mine), nullptr);
  EXPECT_EQ(SelectObject(Other, Stock), Stock);
  EXPECT_EQ(SelectObject(DC, Stock), Mine);
  HGDIOBJ OtherOld = SelectObject(Other, Mine);
  EXPECT_EQ(OtherOld, Stock);
  EXPECT_FALSE(DeleteDC(reinterpret_cast<HDC>(Mine))) << "not a DC";
  EXPECT_FALSE(DeleteObject(Other)) << "a DC goes through DeleteDC";
  // Other still has Mine selected here. Deleting the DC ends that selection, and without this the
  // DeleteObject that follows would be refused.
  EXPECT_TRUE(DeleteDC(Other));
  EXPECT_TRUE(DeleteObject(Mine)) << "deleting the DC let its bitmap go";

  // A stale handle is refused and its key is never given out again.
  EXPECT_FALSE(DeleteObject(Mine));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_EQ(SelectObject(DC, Mine), nullptr);
  EXPECT_FALSE(DeleteDC(Other));
  // Created right after a bitmap and a DC were deleted, when a table that reuses slots would be
  // likely to give out one of their handles again.
  HBRUSH Brush = CreateSolidBrush(RGB(1, 2, 3));
  EXPECT_NE(Brush, static_cast<HGDIOBJ>(Mine));
  EXPECT_NE(static_cast<HGDIOBJ>(Brush), static_cast<HGDIOBJ>(Other));
  HGDIOBJ OldBrush = SelectObject(DC, Brush);
  EXPECT_EQ(OldBrush, GetStockObject(BLACK_BRUSH));
  EXPECT_FALSE(DeleteObject(Brush)) << "selected";
  EXPECT_EQ(SelectObject(DC, OldBrush), Brush);
  EXPECT_TRUE(DeleteObject(Brush));
  EXPECT_TRUE(DeleteDC(DC));
}

TEST_F(GdiTest, LiveCountFollowsCreationAndDeletion) {
  DWORD Start = LiveObjects();
  HDC DC = CreateCompatibleDC(nullptr);
  HBRUSH Brush = CreateSolidBrush(0);
  HRGN Rgn = CreateRectRgn(0, 0, 1, 1);
  HBITMAP Bitmap = CreateBitmap(1, 1, 1, 32, nullptr);
  // One each of DC, brush, region and bitmap: all four kinds count.
  EXPECT_EQ(LiveObjects(), Start + 4);
  DeleteObject(Brush);
  DeleteObject(Rgn);
  DeleteObject(Bitmap);
  DeleteDC(DC);
  EXPECT_EQ(LiveObjects(), Start);
}

TEST_F(GdiTest, ObjectsMadeOnManyThreadsGetDistinctHandles) {
  constexpr Integer Threads = 4, Each = 200;
  std::vector<std::vector<HGDIOBJ>> Made(Threads);
  std::vector<std::thread> Workers;
  for (Integer T = 0; T < Threads; ++T)
    Workers.emplace_back([&Made, T] {
      // Each worker appends only to its own list, and the outer vector was sized before the
      // threads started, so no lock is needed. The colours repeat between threads, so brushes of
      // equal colour must still get separate handles.
      for (Integer I = 0; I < Each; ++I)
        Made[size_t(T)].push_back(CreateSolidBrush(RGB(Byte(I), 0, 0)));
    });
  for (std::thread& W : Workers)
    W.join();
  // A set drops duplicates, so a size of 4 * 200 = 800 proves that no handle was given out twice.
  std::set<HGDIOBJ> All;
  for (const auto& List : Made)
    All.insert(List.begin(), List.end());
  EXPECT_EQ(All.size(), size_t(Threads * Each));
  EXPECT_EQ(All.count(nullptr), 0u);
  for (HGDIOBJ Object : All)
    EXPECT_TRUE(DeleteObject(Object));
}

TEST_F(GdiTest, DibSectionIsATopDownBufferOf32BitPixels) {
  BITMAPINFO Info = TopDownInfo(3, 2);
  void* Bits = nullptr;
  HBITMAP Bitmap = CreateDIBSection(nullptr, &Info, DIB_RGB_COLORS, &Bits, nullptr, 0);
  ASSERT_NE(Bitmap, nullptr);
  // A failed ASSERT returns from the test at once, and this still deletes the bitmap. On the
  // normal path it runs after the DC has let the bitmap go, as a selected bitmap could not be
  // deleted.
  TScopeExit Delete([&] { DeleteObject(Bitmap); });
  BITMAP B;
  // A null buffer asks for the size needed. A buffer one byte short, on the next line, gets
  // nothing instead of a cut record.
  EXPECT_EQ(GetObject(Bitmap, 0, nullptr), Integer(sizeof B));
  EXPECT_EQ(GetObject(Bitmap, sizeof B - 1, &B), 0);
  ASSERT_EQ(GetObject(Bitmap, sizeof B, &B), Integer(sizeof B));
  EXPECT_EQ(B.bmWidth, 3);
  EXPECT_EQ(B.bmHeight, 2);
  // 3 pixels of 4 bytes; two such rows make the 24 bytes compared below.
  EXPECT_EQ(B.bmWidthBytes, 12);
  EXPECT_EQ(B.bmPlanes, 1);
  EXPECT_EQ(B.bmBits, Bits);
  std::vector<Byte> Zero(24, 0);
  EXPECT_EQ(std::memcmp(Bits, Zero.data(), 24), 0) << "a new section is cleared";

  // The second row's first pixel is at byte 12, B, G, R, A.
  HDC DC = CreateCompatibleDC(nullptr);
  HGDIOBJ Old = SelectObject(DC, Bitmap);
  // Written through the section's pointer and read through the DC, which shows that both reach the
  // same memory. Blue comes first, so 0x30 at byte 12 is the last argument of RGB.
  static_cast<Byte*>(Bits)[12] = 0x30;
  static_cast<Byte*>(Bits)[13] = 0x20;
  static_cast<Byte*>(Bits)[14] = 0x10;
  EXPECT_EQ(GetPixel(DC, 0, 1), RGB(0x10, 0x20, 0x30));
  SelectObject(DC, Old);
  DeleteDC(DC);
}

TEST_F(GdiTest, BitmapCreationRefusesWhatItCannotMake) {
  // The two large cases guard the size arithmetic. 32768 * 16384 * 4 is 2^31, one more than a
  // signed 32-bit number holds, and the last product does not fit in 32 bits at all. Both must end
  // as lack of memory, not as a small wrapped size.
  struct TCase {
    const char* Name;
    LONG Width, Height;
    Word BitCount;
    Cardinal Error;
  } Cases[] = {
      {"bottom-up", 4, -4, 32, ERROR_INVALID_PARAMETER},  // TopDownInfo negates the height
      {"24 bits", 4, 4, 24, ERROR_INVALID_PARAMETER},
      {"no width", 0, 4, 32, ERROR_INVALID_PARAMETER},
      {"2^31 bytes", 32768, 16384, 32, ERROR_NOT_ENOUGH_MEMORY},
      {"beyond 32 bits", 0x7FFFFFFF, 0x7FFFFFFF, 32, ERROR_NOT_ENOUGH_MEMORY},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    BITMAPINFO Info = TopDownInfo(C.Width, C.Height);
    Info.bmiHeader.biBitCount = C.BitCount;
    // Starts non-null, so the later check proves that the failing call itself cleared the pointer.
    void* Bits = &Info;
    SetLastError(0);
    EXPECT_EQ(CreateDIBSection(nullptr, &Info, DIB_RGB_COLORS, &Bits, nullptr, 0), nullptr);
    EXPECT_EQ(Bits, nullptr);
    EXPECT_EQ(GetLastError(), C.Error);
    // CreateCompatibleBitmap has no bit count to get wrong, so the 24-bit case does not apply to
    // it. It receives the height as listed, without the sign change.
    if (C.BitCount == 32) {
      EXPECT_EQ(CreateCompatibleBitmap(nullptr, C.Width, C.Height), nullptr);
      EXPECT_EQ(GetLastError(), C.Error);
    }
  }
  EXPECT_EQ(CreateBitmap(2, 2, 1, 8, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(CreateBitmap(2, 2, 2, 32, nullptr), nullptr);

  // The test hook: the next two allocations fail, the third succeeds.
  SetGdiAllocationFailures(2);
  EXPECT_EQ(CreateBitmap(2, 2, 1, 32, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_MEMORY);
  EXPECT_EQ(CreateCompatibleBitmap(nullptr, 2, 2), nullptr);
  HBITMAP Made = CreateCompatibleBitmap(nullptr, 2, 2);
  EXPECT_NE(Made, nullptr);
  DeleteObject(Made);

  // The DC hook: the next memory DC fails, the one after it is made.
  SetGdiDCFailures(1);
  SetLastError(0);
  EXPECT_EQ(CreateCompatibleDC(nullptr), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_MEMORY);
  HDC DC = CreateCompatibleDC(nullptr);
  EXPECT_NE(DC, nullptr);
  DeleteDC(DC);
}

TEST_F(GdiTest, CreateBitmapCopiesTheRowsGiven) {
  // All bytes differ, so swapped rows, swapped channels or a lost alpha byte would each change the
  // comparison.
  const Byte Bits[2 * 2 * 4] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  HBITMAP Bitmap = CreateBitmap(2, 2, 1, 32, Bits);
  TSurface To(2, 2);
  HDC DC = CreateCompatibleDC(nullptr);
  HGDIOBJ Old = SelectObject(DC, Bitmap);
  EXPECT_TRUE(BitBlt(To.DC, 0, 0, 2, 2, DC, 0, 0, SRCCOPY));
  EXPECT_EQ(std::memcmp(To.Bits, Bits, sizeof Bits), 0);
  SelectObject(DC, Old);
  DeleteDC(DC);
  DeleteObject(Bitmap);
}

// ---------------------------------------------------------------------------------------------
// Regions

TEST_F(GdiTest, RegionAlgebra) {
  // A is (0,0)-(10,10), B is (5,5)-(15,15) unless a case moves it.
  struct TCase {
    const char* Name;
    Integer Mode;
    RECT B;
    Integer Complexity;
    // Listed in bands from top to bottom, and from left to right within a band. For "or", rows 0
    // to 5 hold only A, rows 5 to 10 hold both and span 0 to 15, and rows 10 to 15 hold only B.
    std::vector<RECT> Rects;
  } Cases[] = {
      {"and", RGN_AND, {5, 5, 15, 15}, SIMPLEREGION, {{5, 5, 10, 10}}},
      {"or", RGN_OR, {5, 5, 15, 15}, COMPLEXREGION, {{0, 0, 10, 5}, {0, 5, 15, 10}, {5, 10, 15, 15}}},
      {"xor",
       RGN_XOR,
       {5, 5, 15, 15},
       COMPLEXREGION,
       {{0, 0, 10, 5}, {0, 5, 5, 10}, {10, 5, 15, 10}, {5, 10, 15, 15}}},
      {"diff", RGN_DIFF, {5, 5, 15, 15}, COMPLEXREGION, {{0, 0, 10, 5}, {0, 5, 5, 10}}},
      {"copy", RGN_COPY, {5, 5, 15, 15}, SIMPLEREGION, {{0, 0, 10, 10}}},
      {"and of apart", RGN_AND, {20, 0, 30, 10}, NULLREGION, {}},
      {"or of neighbours", RGN_OR, {10, 0, 20, 10}, SIMPLEREGION, {{0, 0, 20, 10}}},
      {"diff of itself", RGN_DIFF, {0, 0, 10, 10}, NULLREGION, {}},
      {"xor of itself", RGN_XOR, {0, 0, 10, 10}, NULLREGION, {}},
      {"diff of a hole",
       RGN_DIFF,
       {3, 3, 6, 6},
       COMPLEXREGION,
       {{0, 0, 10, 3}, {0, 3, 3, 6}, {6, 3, 10, 6}, {0, 6, 10, 10}}},
  };
  HRGN A = CreateRectRgn(0, 0, 10, 10);
  // CombineRgn writes into an existing region, so an empty one is made first and reused by every
  // case.
  HRGN Dest = CreateRectRgn(0, 0, 0, 0);
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    HRGN B = CreateRectRgn(C.B.left, C.B.top, C.B.right, C.B.bottom);
    EXPECT_EQ(CombineRgn(Dest, A, B, C.Mode), C.Complexity);
    std::vector<RECT> Rects = RegionRects(Dest);
    EXPECT_EQ(Rects, C.Rects);
    RECT Box;
    EXPECT_EQ(GetRgnBox(Dest, &Box), C.Complexity);
    RECT Expected{};
    // The first rectangle seeds the box. Starting from zeros would pull in the origin: for "and"
    // the box would be (0,0)-(10,10) instead of (5,5)-(10,10). With no rectangles the expected box
    // stays all zero.
    for (size_t I = 0; I < C.Rects.size(); ++I) {
      const RECT& R = C.Rects[I];
      Expected = I == 0 ? R
                        : RECT{std::min(Expected.left, R.left), std::min(Expected.top, R.top),
                               std::max(Expected.right, R.right), std::max(Expected.bottom, R.bottom)};
    }
    EXPECT_EQ(Box, Expected);
    // The destination may be a source: the same answer in place.
    HRGN InPlace = CreateRectRgn(0, 0, 10, 10);
    // The result must not be written before both sources are read, or InPlace would change while
    // it is still an operand.
    EXPECT_EQ(CombineRgn(InPlace, InPlace, B, C.Mode), C.Complexity);
    EXPECT_EQ(RegionRects(InPlace), C.Rects);
    DeleteObject(InPlace);
    DeleteObject(B);
  }
  SetLastError(0);
  // Modes run from RGN_AND, 1, to RGN_COPY, 5; 0 and 6 are the nearest values outside.
  EXPECT_EQ(CombineRgn(Dest, A, A, 0), ERROR);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(CombineRgn(Dest, A, A, 6), ERROR);
  EXPECT_EQ(CombineRgn(Dest, A, nullptr, RGN_OR), ERROR);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_EQ(CombineRgn(Dest, A, nullptr, RGN_COPY), SIMPLEREGION) << "a copy reads one source";
  DeleteObject(A);
  DeleteObject(Dest);
}

TEST_F(GdiTest, RectRegionsPutSidesInOrderAndMove) {
  HRGN Rgn = CreateRectRgn(10, 8, 2, 4);
  RECT Box;
  EXPECT_EQ(GetRgnBox(Rgn, &Box), SIMPLEREGION);
  EXPECT_EQ(Box, (RECT{2, 4, 10, 8}));
  // The sides, already put in order as (2,4)-(10,8), move by -3 and 5: 2 - 3 = -1, 4 + 5 = 9, 10 -
  // 3 = 7, 8 + 5 = 13.
  EXPECT_EQ(OffsetRgn(Rgn, -3, 5), SIMPLEREGION);
  GetRgnBox(Rgn, &Box);
  EXPECT_EQ(Box, (RECT{-1, 9, 7, 13}));
  // Equal left and right sides enclose nothing, so the region is empty and its box is all zero,
  // not a line at x = 5.
  EXPECT_TRUE(SetRectRgn(Rgn, 5, 5, 5, 9));
  EXPECT_EQ(GetRgnBox(Rgn, &Box), NULLREGION);
  EXPECT_EQ(Box, RECT{});
  EXPECT_EQ(OffsetRgn(Rgn, 1, 1), NULLREGION);
  EXPECT_TRUE(SetRectRgn(Rgn, 0, 0, 2, 2));
  EXPECT_EQ(RegionRects(Rgn), (std::vector<RECT>{{0, 0, 2, 2}}));
  constexpr LONG Max = 0x7FFFFFFF, Min = -Max - 1;
  // The width here is 2^32 - 1, which overflows a signed 32-bit number; emptiness has to be judged
  // by comparing the sides, not by subtracting them.
  EXPECT_TRUE(SetRectRgn(Rgn, Min, Min, Max, Max));
  EXPECT_EQ(GetRgnBox(Rgn, &Box), SIMPLEREGION);
  EXPECT_EQ(Box, (RECT{Min, Min, Max, Max})) << "sides at both ends of 32 bits";
  DeleteObject(Rgn);
  EXPECT_FALSE(SetRectRgn(Rgn, 0, 0, 1, 1));
  EXPECT_EQ(OffsetRgn(Rgn, 1, 1), ERROR);
}

TEST_F(GdiTest, RegionDataIsTheHeaderThenTheBands) {
  HRGN Rgn = CreateRectRgn(0, 0, 4, 4);
  HRGN Hole = CreateRectRgn(1, 1, 2, 2);
  CombineRgn(Rgn, Rgn, Hole, RGN_DIFF);
  DWORD Needed = GetRegionData(Rgn, 0, nullptr);
  // The header takes 32 bytes and the square around the hole splits into 4 rectangles of 16 bytes:
  // above, left, right and below.
  EXPECT_EQ(Needed, 32u + 4 * 16);
  std::vector<Byte> Buffer(Needed + 8);
  auto* Data = reinterpret_cast<RGNDATA*>(Buffer.data());
  EXPECT_EQ(GetRegionData(Rgn, Needed - 1, Data), 0u) << "too small";
  // With room to spare, the answer is the size that was passed, not the 96 bytes needed. The
  // header's nCount and nRgnSize are what tell how much was written.
  EXPECT_EQ(GetRegionData(Rgn, Needed + 8, Data), Needed + 8);
  EXPECT_EQ(Data->rdh.dwSize, 32u);
  EXPECT_EQ(Data->rdh.iType, RDH_RECTANGLES);
  EXPECT_EQ(Data->rdh.nCount, 4u);
  EXPECT_EQ(Data->rdh.nRgnSize, 64u);
  EXPECT_EQ(Data->rdh.rcBound, (RECT{0, 0, 4, 4}));
  EXPECT_EQ(RegionRects(Rgn), (std::vector<RECT>{{0, 0, 4, 1}, {0, 1, 1, 2}, {2, 1, 4, 2}, {0, 2, 4, 4}}));
  DeleteObject(Hole);
  DeleteObject(Rgn);
}

namespace {

// A buffer of region data: the header, then the rectangles as given.
std::vector<RECT> RegionDataOf(const std::vector<RECT>& Rects) {
  std::vector<RECT> Data(2 + Rects.size());  // two RECTs are the 32-byte header
  RGNDATAHEADER H;
  H.dwSize = sizeof H;
  H.iType = RDH_RECTANGLES;
  H.nCount = DWORD(Rects.size());
  H.nRgnSize = DWORD(Rects.size() * sizeof(RECT));
  // The header is copied over the first two elements; the rectangles then begin at index 2,
  // straight after it.
  std::memcpy(static_cast<void*>(Data.data()), &H, sizeof H);
  std::copy(Rects.begin(), Rects.end(), Data.begin() + 2);
  return Data;
}

}  // namespace

TEST_F(GdiTest, ExtCreateRegionIsTheUnionOfItsRectangles) {
  struct TCase {
    const char* Name;
    std::vector<RECT> Rects;
    // What RegionRects must report after merging. In "out of order and overlapping", row 0 to 1
    // holds only the second rectangle, 0 to 3, while row 1 to 2 joins 0 to 3 with 2 to 6 into 0 to
    // 6.
    std::vector<RECT> Bands;
  } Cases[] = {
      {"none", {}, {}},
      {"rows that coalesce", {{0, 0, 4, 1}, {0, 1, 4, 2}}, {{0, 0, 4, 2}}},
      {"out of order and overlapping", {{2, 1, 6, 2}, {0, 0, 3, 2}}, {{0, 0, 3, 1}, {0, 1, 6, 2}}},
      {"swapped sides and empty ones", {{3, 2, 1, 0}, {5, 5, 5, 9}}, {{1, 0, 3, 2}}},
      {"apart in one band", {{0, 0, 1, 1}, {4, 0, 5, 1}}, {{0, 0, 1, 1}, {4, 0, 5, 1}}},
      // Bands as GetRegionData writes them are taken as they are; anything else is merged.
      {"bands already",
       {{0, 0, 1, 1}, {4, 0, 5, 1}, {1, 1, 3, 3}},
       {{0, 0, 1, 1}, {4, 0, 5, 1}, {1, 1, 3, 3}}},
      {"touching in a band", {{0, 0, 2, 1}, {2, 0, 4, 1}, {0, 1, 1, 2}}, {{0, 0, 4, 1}, {0, 1, 1, 2}}},
      {"bands out of order", {{0, 2, 1, 3}, {0, 0, 1, 1}}, {{0, 0, 1, 1}, {0, 2, 1, 3}}},
      {"bands that overlap", {{0, 0, 2, 2}, {1, 1, 3, 3}}, {{0, 0, 2, 1}, {0, 1, 3, 2}, {1, 2, 3, 3}}},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    std::vector<RECT> Data = RegionDataOf(C.Rects);
    HRGN Rgn =
        ExtCreateRegion(nullptr, DWORD(Data.size() * sizeof(RECT)), reinterpret_cast<RGNDATA*>(Data.data()));
    ASSERT_NE(Rgn, nullptr);
    EXPECT_EQ(RegionRects(Rgn), C.Bands);
    DeleteObject(Rgn);
  }
  // Refused: a transform, a count beyond the bytes given, another data type.
  std::vector<RECT> Data = RegionDataOf({{0, 0, 1, 1}});
  auto* Header = reinterpret_cast<RGNDATA*>(Data.data());
  const DWORD Bytes = DWORD(Data.size() * sizeof(RECT));
  XFORM Identity;
  SetLastError(0);
  EXPECT_EQ(ExtCreateRegion(&Identity, Bytes, Header), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  // One rectangle needs 32 + 16 = 48 bytes, so 47 cannot hold the count that the header declares.
  // The 31 below is too short even for the header.
  EXPECT_EQ(ExtCreateRegion(nullptr, Bytes - 1, Header), nullptr);
  EXPECT_EQ(ExtCreateRegion(nullptr, 31, Header), nullptr);
  Header->rdh.iType = 2;
  EXPECT_EQ(ExtCreateRegion(nullptr, Bytes, Header), nullptr);
}

// ---------------------------------------------------------------------------------------------
// DC state and clipping

TEST_F(GdiTest, ClippingWithoutAClipStartsFromTheWholeSurfaceInLogicalCoordinates) {
  TSurface S(10, 10);
  HRGN Rgn = CreateRectRgn(0, 0, 0, 0);
  // Three answers are told apart in these tests: 0 for no clip, 1 when the clip was copied into
  // the region, -1 for a failure.
  EXPECT_EQ(GetClipRgn(S.DC, Rgn), 0);
  RECT Box;
  EXPECT_EQ(GetClipBox(S.DC, &Box), SIMPLEREGION);
  EXPECT_EQ(Box, (RECT{0, 0, 10, 10}));

  // With the origin at (100, 100), logical (102, 103) is device (2, 3).
  SetWindowOrgEx(S.DC, 100, 100, nullptr);
  // Moving the origin does not touch the surface. Device 0 to 10 is merely reported as logical 100
  // to 110.
  EXPECT_EQ(GetClipBox(S.DC, &Box), SIMPLEREGION);
  EXPECT_EQ(Box, (RECT{100, 100, 110, 110}));
  // Logical 102 to 200 is device 2 to 100, and the surface cuts it at 10.
  EXPECT_EQ(IntersectClipRect(S.DC, 102, 103, 200, 200), SIMPLEREGION);
  EXPECT_EQ(GetClipRgn(S.DC, Rgn), 1);
  EXPECT_EQ(RegionRects(Rgn), (std::vector<RECT>{{2, 3, 10, 10}})) << "kept in device coordinates";
  // The hole is device (4,5)-(6,7), inside the clip. It makes the clip complex but leaves its
  // bounding box alone.
  EXPECT_EQ(ExcludeClipRect(S.DC, 104, 105, 106, 107), COMPLEXREGION);
  EXPECT_EQ(GetClipBox(S.DC, &Box), COMPLEXREGION);
  EXPECT_EQ(Box, (RECT{102, 103, 110, 110}));
  struct {
    RECT R;
    Boolean Visible;
  } Probes[] = {
      {{100, 100, 103, 104}, true},   // reaches device (2, 3)
      {{100, 100, 102, 110}, false},  // left of the clip
      {{104, 105, 106, 107}, false},  // the hole
      {{105, 106, 107, 108}, true},   // leaves the hole
      {{110, 100, 120, 110}, false},  // right of the surface
      {{105, 106, 105, 108}, false},  // empty
  };
  for (const auto& P : Probes)
    EXPECT_EQ(RectVisible(S.DC, &P.R), P.Visible) << P.R.left << "," << P.R.top;

  // Logical 0 to 50 is device -100 to -50, outside the surface. The clip becomes empty, which
  // differs from having none.
  EXPECT_EQ(IntersectClipRect(S.DC, 0, 0, 50, 50), NULLREGION);
  EXPECT_EQ(GetClipBox(S.DC, &Box), NULLREGION);
  EXPECT_EQ(Box, RECT{});
  DeleteObject(Rgn);
}

TEST_F(GdiTest, SelectClipRgnCopiesTheRegionAndNullRemovesTheClip) {
  TSurface S(10, 10);
  HRGN Rgn = CreateRectRgn(2, 2, 4, 4);
  SetWindowOrgEx(S.DC, 1, 1, nullptr);
  EXPECT_EQ(SelectClipRgn(S.DC, Rgn), SIMPLEREGION);
  // Changes the caller's region after it was selected. The box below still comes from (2,2)-(4,4),
  // shifted by the origin of 1, so the DC works from its own copy.
  SetRectRgn(Rgn, 0, 0, 10, 10);
  RECT Box;
  GetClipBox(S.DC, &Box);
  EXPECT_EQ(Box, (RECT{3, 3, 5, 5})) << "the device region, seen through the origin";
  // The DC's clip is written over the rectangle just set in Rgn, which is how the original
  // rectangle comes back.
  EXPECT_EQ(GetClipRgn(S.DC, Rgn), 1);
  EXPECT_EQ(RegionRects(Rgn), (std::vector<RECT>{{2, 2, 4, 4}}));
  // A region selected this way becomes the clip. The answer is then the region's complexity in the
  // form of a handle, not an earlier object that could be selected back.
  EXPECT_EQ(SelectObject(S.DC, Rgn), reinterpret_cast<HGDIOBJ>(NativeUInt(SIMPLEREGION)));
  EXPECT_EQ(SelectClipRgn(S.DC, nullptr), SIMPLEREGION);
  EXPECT_EQ(GetClipRgn(S.DC, Rgn), 0);
  EXPECT_EQ(SelectClipRgn(S.DC, reinterpret_cast<HRGN>(S.Bitmap)), ERROR);
  EXPECT_EQ(GetClipRgn(S.DC, nullptr), -1);
  DeleteObject(Rgn);
}

TEST_F(GdiTest, SaveDCLevelsHoldObjectsOriginBrushOriginAndClip) {
  TSurface S(4, 4);
  HBITMAP Other = CreateCompatibleBitmap(nullptr, 2, 2);
  POINT P;
  // SaveDC answers the level it made. Level 1 holds the initial state, level 2 the moved origins
  // and the clip, and level 3 the state with Other selected and no clip.
  EXPECT_EQ(SaveDC(S.DC), 1);
  SetWindowOrgEx(S.DC, 5, 6, nullptr);
  SetBrushOrgEx(S.DC, 1, 2, nullptr);
  IntersectClipRect(S.DC, 5, 6, 7, 8);
  EXPECT_EQ(SaveDC(S.DC), 2);
  SelectObject(S.DC, Other);
  SetWindowOrgEx(S.DC, 0, 0, &P);
  EXPECT_EQ(P.x, 5);
  EXPECT_EQ(P.y, 6);
  SelectClipRgn(S.DC, nullptr);
  EXPECT_EQ(SaveDC(S.DC), 3);

  // Three levels exist, so 4 is too high, 0 names none and -4 counts back past the first.
  EXPECT_FALSE(RestoreDC(S.DC, 4));
  EXPECT_FALSE(RestoreDC(S.DC, 0));
  EXPECT_FALSE(RestoreDC(S.DC, -4));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);

  // Back to level 2 by its number: the DIB, origin (5, 6) and the clip return; levels 2 and 3 go.
  EXPECT_TRUE(RestoreDC(S.DC, 2));
  GetWindowOrgEx(S.DC, &P);
  EXPECT_EQ(P.x, 5);
  EXPECT_EQ(P.y, 6);
  RECT Box;
  EXPECT_EQ(GetClipBox(S.DC, &Box), SIMPLEREGION);
  EXPECT_EQ(Box, (RECT{5, 6, 7, 8}));
  // Level 3 was saved with Other selected. Dropping that level has to end its hold on the bitmap
  // as well, or this deletion would fail.
  EXPECT_TRUE(DeleteObject(Other)) << "no longer selected";
  SetBrushOrgEx(S.DC, 0, 0, &P);
  EXPECT_EQ(P.x, 1);
  EXPECT_EQ(P.y, 2);
  // Restoring level 2 used it up, so only level 1 is left. A negative number counts back from the
  // newest level, which makes -1 reach it.
  EXPECT_FALSE(RestoreDC(S.DC, 2));
  EXPECT_TRUE(RestoreDC(S.DC, -1));
  GetWindowOrgEx(S.DC, &P);
  EXPECT_EQ(P.x, 0);
  EXPECT_EQ(GetClipRgn(S.DC, nullptr), -1);
  HRGN Rgn = CreateRectRgn(0, 0, 0, 0);
  EXPECT_EQ(GetClipRgn(S.DC, Rgn), 0);
  DeleteObject(Rgn);
  // The stack is empty again, so numbering starts over at 1.
  EXPECT_EQ(SaveDC(S.DC), 1);
}

TEST_F(GdiTest, RestoreDCGivesWayToTheStockBitmapForOneTakenOrDeleted) {
  HDC DC = CreateCompatibleDC(nullptr);
  HDC Thief = CreateCompatibleDC(nullptr);
  HBITMAP Bitmap = CreateCompatibleBitmap(nullptr, 2, 2);
  HGDIOBJ Stock = SelectObject(DC, Bitmap);
  // The level remembers Bitmap, but saving does not reserve it: once DC selects the stock bitmap,
  // Thief is free to take it.
  SaveDC(DC);
  SelectObject(DC, Stock);
  SelectObject(Thief, Bitmap);
  // Restoring cannot put Bitmap back while Thief holds it. The call still succeeds, and the next
  // selection answers Stock, which shows what DC was given in its place.
  EXPECT_TRUE(RestoreDC(DC, 1));
  EXPECT_EQ(SelectObject(DC, Stock), Stock) << "the other DC keeps the bitmap";
  SelectObject(Thief, Stock);
  EXPECT_TRUE(DeleteObject(Bitmap));
  DeleteDC(Thief);
  DeleteDC(DC);
}

// ---------------------------------------------------------------------------------------------
// Pixel rules

TEST_F(GdiTest, FillsLeaveAlphaZeroAndCopiesKeepAllFourBytes) {
  TSurface S(4, 1);
  // Opaque at first, so a fill that left the alpha byte alone would show as 0xFF.
  for (Integer X = 0; X < 4; ++X)
    S.Set(X, 0, 9, 9, 9, 0xFF);
  HBRUSH Brush = CreateSolidBrush(RGB(0x10, 0x20, 0x30));
  RECT R{0, 0, 2, 1};
  EXPECT_EQ(FillRect(S.DC, &R, Brush), 1);
  const Byte Filled[4] = {0x30, 0x20, 0x10, 0};
  EXPECT_EQ(std::memcmp(S.Pixel(0, 0), Filled, 4), 0);
  EXPECT_EQ(std::memcmp(S.Pixel(1, 0), Filled, 4), 0);
  EXPECT_EQ(S.Pixel(2, 0)[3], 0xFF);
  R = {2, 0, 3, 1};
  FillRect(S.DC, &R, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  EXPECT_EQ(S.Word(2, 0), 0u) << "black with alpha 0";
  EXPECT_EQ(GetPixel(S.DC, 0, 0), RGB(0x10, 0x20, 0x30));

  // The row copied holds filled pixels with alpha 0 and a last pixel with alpha 0x80, so a copy
  // that set or cleared alpha would differ in at least one of them.
  TSurface To(4, 1);
  S.Set(3, 0, 1, 2, 3, 0x80);
  EXPECT_TRUE(BitBlt(To.DC, 0, 0, 4, 1, S.DC, 0, 0, SRCCOPY));
  EXPECT_EQ(std::memcmp(To.Bits, S.Bits, 16), 0);
  EXPECT_FALSE(BitBlt(To.DC, 0, 0, 4, 1, S.DC, 0, 0, 0x00EE0086)) << "only SRCCOPY";
  EXPECT_FALSE(FillRect(S.DC, &R, reinterpret_cast<HBRUSH>(S.Bitmap)));
  DeleteObject(Brush);
}

TEST_F(GdiTest, DrawingHonoursOriginAndClip) {
  TSurface S(6, 4);
  HBRUSH Brush = CreateSolidBrush(RGB(0, 0, 0xFF));
  // The same blue as a surface word. RGB puts blue in its third byte, while a surface word has it
  // in the lowest, hence 0xFF here, with alpha 0.
  const DWORD Fill = 0x000000FF;
  SetWindowOrgEx(S.DC, 10, 20, nullptr);
  ExcludeClipRect(S.DC, 12, 21, 13, 22);
  // In device terms the fill covers columns 1 to 4 and rows 0 to 2, and the excluded pixel is (2,
  // 1), the gap in the picture.
  RECT R{11, 20, 15, 23};
  FillRect(S.DC, &R, Brush);
  EXPECT_EQ(Picture(S, 6, 4, Fill),
            ".ffff.\n"
            ".f.ff.\n"
            ".ffff.\n"
            "......\n");
  EXPECT_EQ(GetPixel(S.DC, 11, 20), RGB(0, 0, 0xFF));
  EXPECT_EQ(GetPixel(S.DC, 12, 21), CLR_INVALID) << "clipped away";
  EXPECT_EQ(GetPixel(S.DC, 9, 20), CLR_INVALID) << "outside the surface";

  // The copy: the destination's origin and clip, the source's origin.
  TSurface To(6, 4);
  SetWindowOrgEx(To.DC, -1, 0, nullptr);
  IntersectClipRect(To.DC, -1, 0, 2, 4);  // device columns 0 to 2
  // Logical (-1, 0) is device (0, 0) of To, and the source's (11, 20) is its device (1, 0). The
  // unfilled pixel therefore moves from (2, 1) to (1, 1), and the clip stops the copy after column
  // 2.
  EXPECT_TRUE(BitBlt(To.DC, -1, 0, 6, 4, S.DC, 11, 20, SRCCOPY));
  EXPECT_EQ(Picture(To, 6, 4, Fill),
            "fff...\n"
            "f.f...\n"
            "fff...\n"
            "......\n");
  DeleteObject(Brush);
}

TEST_F(GdiTest, SourcesOutsideTheirBitmapAndNegativeSizesDrawNothing) {
  TSurface Src(2, 2);
  HBRUSH Brush = CreateSolidBrush(RGB(0, 0, 0xFF));
  const DWORD Fill = 0x000000FF;
  RECT All{0, 0, 2, 2};
  FillRect(Src.DC, &All, Brush);
  TSurface To(4, 4);
  struct TCase {
    const char* Name;
    // Source pixels outside the bitmap leave the destination as it was. For "half beyond" only
    // source (1, 1) exists, and it lands at (0, 0). For "before the bitmap" source (0, 0) belongs
    // to destination (1, 1), so the square appears shifted by one.
    Integer X, Y, W, H, SX, SY;
    const char* Picture;
  } Cases[] = {
      {"inside", 0, 0, 2, 2, 0, 0, "ff..\nff..\n....\n....\n"},
      {"half beyond", 0, 0, 4, 4, 1, 1, "f...\n....\n....\n....\n"},
      {"before the bitmap", 0, 0, 3, 3, -1, -1, "....\n.ff.\n.ff.\n....\n"},
      {"far outside", 0, 0, 4, 4, 50, 50, "....\n....\n....\n....\n"},
      {"negative width", 2, 0, -2, 2, 0, 0, "....\n....\n....\n....\n"},
      {"negative height", 0, 2, 2, -2, 0, 0, "....\n....\n....\n....\n"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    // 4 x 4 pixels of 4 bytes. Cleared for each case, so that nothing drawn by an earlier one
    // remains.
    std::memset(To.Bits, 0, 64);
    // Drawing nothing is not a failure: the call answers true in every case.
    EXPECT_TRUE(BitBlt(To.DC, C.X, C.Y, C.W, C.H, Src.DC, C.SX, C.SY, SRCCOPY));
    EXPECT_EQ(Picture(To, 4, 4, Fill), C.Picture);
  }
  std::memset(To.Bits, 0, 64);
  // A negative source width draws nothing either; it does not mirror the picture.
  EXPECT_TRUE(StretchBlt(To.DC, 0, 0, 4, 4, Src.DC, 0, 0, -2, 2, SRCCOPY));
  EXPECT_EQ(Picture(To, 4, 4, Fill), "....\n....\n....\n....\n");
  DeleteObject(Brush);
}

// Copies of whole rows between bitmaps of one width move as one block; the rows still shift and
// stop at the source's last row.
TEST_F(GdiTest, WholeRowCopiesKeepTheirRowShift) {
  TSurface Src(3, 3), To(3, 4);
  for (Integer Y = 0; Y < 3; ++Y)
    for (Integer X = 0; X < 3; ++X)
      Src.Set(X, Y, Byte(1 + X + 3 * Y), 0, 0, 0x80);
  // Three rows are asked for from source row 1, but only rows 1 and 2 exist. Digits 4 to 9 land in
  // rows 1 and 2 of To, and its row 3 stays zero.
  EXPECT_TRUE(BitBlt(To.DC, 0, 1, 3, 3, Src.DC, 0, 1, SRCCOPY));
  std::string Rows;
  for (Integer Y = 0; Y < 4; ++Y)
    for (Integer X = 0; X < 3; ++X)
      Rows += char('0' + To.Pixel(X, Y)[0]);
  EXPECT_EQ(Rows, "000456789000");
  EXPECT_EQ(To.Pixel(0, 1)[3], 0x80);
}

TEST_F(GdiTest, CoordinatesAtTheEndsOf32BitsDrawNothingElsewhere) {
  constexpr Integer Max = 0x7FFFFFFF, Min = -Max - 1;
  TSurface Src(2, 2);
  TSurface To(2, 2);
  HBRUSH Brush = CreateSolidBrush(RGB(0, 0, 0xFF));
  RECT Whole{0, 0, 2, 2};
  FillRect(Src.DC, &Whole, Brush);
  // With this origin, logical Max - 1 is device 4294967294, more than a signed 32-bit number
  // holds; wrapped, it would be -2. The conversion must keep the large value, so these calls
  // succeed without touching the surface.
  SetWindowOrgEx(To.DC, Min, Min, nullptr);
  RECT Far{Max - 1, Max - 1, Max, Max};
  EXPECT_EQ(FillRect(To.DC, &Far, Brush), 1);
  EXPECT_TRUE(BitBlt(To.DC, Max - 1, Max - 1, Max, Max, Src.DC, 0, 0, SRCCOPY));
  EXPECT_TRUE(StretchBlt(To.DC, Max, Max, Max, Max, Src.DC, Max, Max, Max, Max, SRCCOPY));
  EXPECT_EQ(GetPixel(To.DC, Max, Max), CLR_INVALID);
  EXPECT_EQ(IntersectClipRect(To.DC, Max - 1, Max - 1, Max, Max), NULLREGION);
  RECT Box;
  EXPECT_EQ(GetClipBox(To.DC, &Box), NULLREGION);
  EXPECT_EQ(Picture(To, 2, 2, 0), "..\n..\n");
  DeleteObject(Brush);
}

TEST_F(GdiTest, StretchBltSamplesTheNearestPixel) {
  TSurface Src(3, 1);
  Src.Set(0, 0, 1, 0, 0, 0xFF);
  Src.Set(1, 0, 2, 0, 0, 0x80);
  Src.Set(2, 0, 3, 0, 0, 0);
  auto Row = [](const TSurface& S, Integer Width) {
    std::string Text;
    for (Integer X = 0; X < Width; ++X)
      Text += char('0' + S.Pixel(X, 0)[0]);
    return Text;
  };
  TSurface Wide(6, 2);
  // Destination centres fall at source 0.25, 0.75, 1.25 and so on, so each source pixel is taken
  // twice across, and the single row twice down.
  EXPECT_TRUE(StretchBlt(Wide.DC, 0, 0, 6, 2, Src.DC, 0, 0, 3, 1, SRCCOPY));
  EXPECT_EQ(Row(Wide, 6), "112233");
  EXPECT_EQ(std::memcmp(Wide.Pixel(0, 1), Wide.Pixel(0, 0), 24), 0) << "row repeated";
  EXPECT_EQ(Wide.Pixel(2, 0)[3], 0x80) << "alpha comes along";
  TSurface Narrow(2, 1);
  EXPECT_TRUE(StretchBlt(Narrow.DC, 0, 0, 2, 1, Src.DC, 0, 0, 3, 1, SRCCOPY));
  EXPECT_EQ(Row(Narrow, 2), "13") << "centres at source 0.75 and 2.25";
  // Within one bitmap, overlapping parts read the pixels as they were.
  EXPECT_TRUE(BitBlt(Src.DC, 1, 0, 2, 1, Src.DC, 0, 0, SRCCOPY));
  EXPECT_EQ(Row(Src, 3), "112");
}

// A palette keeps 1 to 256 entries as given and answers them from any start; it is deleted as
// every object is, and a handle of another kind has no entries.
TEST_F(GdiTest, PalettesKeepTheirEntries) {
  // Room for 257 entries, one above the limit, so the refused count of 257 still describes memory
  // that exists.
  std::vector<Byte> Record(sizeof(LOGPALETTE) + 257 * sizeof(PALETTEENTRY));
  auto* Log = reinterpret_cast<LOGPALETTE*>(Record.data());
  // The entries run on past the record's one declared entry.
  PALETTEENTRY* Entries = Log->palPalEntry;
  // Red rises and green falls with the index, so an entry read back shows its own position.
  for (Integer I = 0; I < 257; ++I)
    Entries[I] = PALETTEENTRY{Byte(I), Byte(255 - I), 7, 0};
  for (Word Bad : {Word(0), Word(257)}) {
    Log->palNumEntries = Bad;
    EXPECT_EQ(CreatePalette(Log), nullptr) << Bad;
  }
  EXPECT_EQ(CreatePalette(nullptr), nullptr);
  Log->palNumEntries = 3;
  const HPALETTE Palette = CreatePalette(Log);
  ASSERT_NE(Palette, nullptr);
  EXPECT_EQ(GetPaletteEntries(Palette, 0, 0, nullptr), 3u);
  PALETTEENTRY Got[4] = {};
  // Starting at 1 of 3 entries leaves two, though four were asked for. Got[1] is entry 2, with
  // green 255 - 2 = 253.
  EXPECT_EQ(GetPaletteEntries(Palette, 1, 4, Got), 2u) << "cut at the end";
  EXPECT_EQ(Got[0].peRed, 1);
  EXPECT_EQ(Got[1].peGreen, 253);
  EXPECT_EQ(Got[2].peBlue, 0) << "untouched";
  // Index 3 is just past the last entry, so there is nothing to copy.
  EXPECT_EQ(GetPaletteEntries(Palette, 3, 1, Got), 0u);
  HBRUSH Brush = CreateSolidBrush(0);
  EXPECT_EQ(GetPaletteEntries(reinterpret_cast<HPALETTE>(Brush), 0, 0, nullptr), 0u);
  EXPECT_TRUE(DeleteObject(Brush));
  EXPECT_TRUE(DeleteObject(Palette));
  EXPECT_EQ(GetPaletteEntries(Palette, 0, 0, nullptr), 0u) << "deleted";
}

}  // namespace
