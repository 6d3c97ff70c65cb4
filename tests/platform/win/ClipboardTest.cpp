/*
 * Checks who owns what a caller puts on the clipboard, which handles it refuses for a format, and
 * how CF_BITMAP and CF_DIB are made from each other. Small helpers build palettes, memory blocks
 * and expected DIB bytes, and tell whether a handle still names a live object. The fixture resets
 * the clipboard and opens it before a test body runs, so the bodies can set and read data at once.
 * A handle the clipboard accepts becomes its own; one it refuses must be freed by the test.
 */
#include "platform/win/Clipboard.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "platform/rtl/System.Classes.h"
#include "platform/win/BmpCodec.h"
#include "platform/win/GdiTestSupport.h"

namespace {

HPALETTE PaletteOf(std::initializer_list<COLORREF> Colors) {
  // LOGPALETTE already holds one entry, so the record has room for one more than is used: two
  // colours take 8 + 2 * 4 = 16 bytes, of which 12 are filled.
  std::vector<Byte> Record(sizeof(LOGPALETTE) + Colors.size() * sizeof(PALETTEENTRY));
  auto* Log = reinterpret_cast<LOGPALETTE*>(Record.data());
  Log->palVersion = 0x300;
  Log->palNumEntries = Word(Colors.size());
  PALETTEENTRY* Entry = Log->palPalEntry;
  for (COLORREF C : Colors)
    *Entry++ = PALETTEENTRY{GetRValue(C), GetGValue(C), GetBValue(C), 0};
  return CreatePalette(Log);
}

HGLOBAL BlockOf(const void* Data, std::size_t Size) {
  HGLOBAL Mem = GlobalAlloc(GMEM_MOVEABLE, Size);
  if (Size) std::memcpy(GlobalLock(Mem), Data, Size);
  if (Size) GlobalUnlock(Mem);
  return Mem;
}

std::vector<Byte> BytesOf(HGLOBAL Mem) {
  const auto* P = static_cast<const Byte*>(GlobalLock(Mem));
  std::vector<Byte> Bytes(P, P + GlobalSize(Mem));
  GlobalUnlock(Mem);
  return Bytes;
}

// The packed DIB our codec writes for 32-bit pixels given as 0xAARRGGBB words.
std::vector<Byte> PackedDib(Integer Width, Integer Height, const std::vector<DWORD>& Words) {
  TMemoryStream File;
  WriteBmp(File, Width, Height, reinterpret_cast<const Byte*>(Words.data()), 32);
  const auto* P = static_cast<const Byte*>(File.Memory());
  // Skips the 14-byte BITMAPFILEHEADER: a packed DIB starts at the info header.
  return {P + 14, P + File.Size()};
}

bool IsLiveBitmap(HGDIOBJ Handle) {
  // Asked with no buffer, GetObject returns the size it would need, and 0 for a handle that is no
  // longer valid.
  return GetObject(Handle, 0, nullptr) != 0;
}

bool IsLivePalette(HGDIOBJ Handle) {
  // With no buffer this returns the palette's entry count, so a palette of no entries would read
  // as dead; those used here have at least one colour.
  return GetPaletteEntries(static_cast<HPALETTE>(Handle), 0, 0, nullptr) != 0;
}

class ClipboardTest : public TGdiTest {
 protected:
  void SetUp() override {
    TGdiTest::SetUp();
    ClipboardReset();
    ASSERT_TRUE(OpenClipboard(nullptr));
  }
  // The clipboard's bitmaps and palettes go before the base counts the live objects.
  void TearDown() override {
    ClipboardReset();
    TGdiTest::TearDown();
  }
};

// CF_BITMAP and CF_PALETTE hold GDI objects that the clipboard owns: a replaced one and the ones
// an emptying drops are deleted.
TEST_F(ClipboardTest, BitmapsAndPalettesAreOwnedAndDeleted) {
  struct TCase {
    Cardinal Format;
    std::function<HANDLE()> Make;
    bool (*Live)(HGDIOBJ);
  };
  const TCase Cases[] = {
      {CF_BITMAP,
       [] {
         return HANDLE(BitmapOf(2, 1, {0x80102030, 0xFF405060}));
       },
       IsLiveBitmap},
      {CF_PALETTE,
       [] {
         return HANDLE(PaletteOf({RGB(1, 2, 3), RGB(4, 5, 6)}));
       },
       IsLivePalette},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Format);
    const HANDLE First = Case.Make();
    ASSERT_NE(First, nullptr);
    EXPECT_EQ(SetClipboardData(Case.Format, First), First);
    EXPECT_EQ(GetClipboardData(Case.Format), First) << "still the clipboard's";
    // Setting the handle already held must not count as a replacement, or the clipboard would
    // delete the object it keeps.
    EXPECT_EQ(SetClipboardData(Case.Format, First), First) << "given again: kept";
    EXPECT_TRUE(Case.Live(First));
    // Made while First still lives, so the two handles differ and the check on First below cannot
    // hit Second.
    const HANDLE Second = Case.Make();
    EXPECT_EQ(SetClipboardData(Case.Format, Second), Second);
    EXPECT_FALSE(Case.Live(First)) << "the replaced one is deleted";
    EXPECT_TRUE(EmptyClipboard());
    EXPECT_FALSE(Case.Live(Second)) << "emptying deletes it";
    EXPECT_FALSE(IsClipboardFormatAvailable(Case.Format));
  }
}

// Data of the wrong kind is refused and stays the caller's.
TEST_F(ClipboardTest, DataOfAnotherKindIsRefused) {
  const HBITMAP Bitmap = BitmapOf(1, 1, {0xFF000000});
  const HPALETTE Palette = PaletteOf({RGB(9, 9, 9)});
  const HGLOBAL Block = BlockOf("x", 1);
  const HBITMAP Dead = BitmapOf(1, 1, {0});
  DeleteObject(Dead);
  struct TCase {
    Cardinal Format;
    HANDLE Data;
  } const Cases[] = {
      {CF_BITMAP, Block},  {CF_BITMAP, Palette}, {CF_BITMAP, Dead},  {CF_PALETTE, Bitmap},
      {CF_PALETTE, Block}, {CF_DIB, Bitmap},     {CF_TEXT, Palette},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Format);
    EXPECT_EQ(SetClipboardData(Case.Format, Case.Data), nullptr);
    EXPECT_FALSE(IsClipboardFormatAvailable(Case.Format));
  }
  EXPECT_TRUE(IsLiveBitmap(Bitmap));
  EXPECT_TRUE(IsLivePalette(Palette));
  // GlobalFlags answers GMEM_INVALID_HANDLE for a freed block, so a clear result shows that the
  // refusal left it allocated.
  EXPECT_EQ(GlobalFlags(Block) & GMEM_INVALID_HANDLE, 0u);
  DeleteObject(Bitmap);
  DeleteObject(Palette);
  GlobalFree(Block);
}

// A bitmap is readable as a packed DIB of 32 bits with its alpha, made once and dropped when the
// bitmap is replaced; a packed DIB is readable as a bitmap.
TEST_F(ClipboardTest, BitmapAndDibAreMadeFromEachOther) {
  // 0x11223344 has colours larger than its alpha, so scaling or clamping them by alpha on the way
  // would show in the comparisons.
  const std::vector<DWORD> Words = {0x80102030, 0xFF405060, 0x00000000, 0x11223344};
  const HBITMAP Bitmap = BitmapOf(2, 2, Words);
  ASSERT_EQ(SetClipboardData(CF_BITMAP, Bitmap), Bitmap);
  EXPECT_TRUE(IsClipboardFormatAvailable(CF_DIB));
  // The derived format counts as soon as its source is set, before anyone has asked for its data.
  EXPECT_EQ(CountClipboardFormats(), 2);
  const HGLOBAL Dib = GetClipboardData(CF_DIB);
  ASSERT_NE(Dib, nullptr);
  EXPECT_EQ(BytesOf(Dib), PackedDib(2, 2, Words));
  EXPECT_EQ(GetClipboardData(CF_DIB), Dib) << "made once";

  const std::vector<DWORD> Other = {0xFFFFFFFF};
  ASSERT_NE(SetClipboardData(CF_BITMAP, BitmapOf(1, 1, Other)), nullptr);
  EXPECT_EQ(GlobalFlags(Dib), GMEM_INVALID_HANDLE) << "the DIB of the former bitmap is dropped";
  EXPECT_EQ(BytesOf(GetClipboardData(CF_DIB)), PackedDib(1, 1, Other));

  EXPECT_TRUE(EmptyClipboard());
  const std::vector<Byte> Packed = PackedDib(2, 2, Words);
  ASSERT_NE(SetClipboardData(CF_DIB, BlockOf(Packed.data(), Packed.size())), nullptr);
  EXPECT_TRUE(IsClipboardFormatAvailable(CF_BITMAP));
  const HANDLE Made = GetClipboardData(CF_BITMAP);
  ASSERT_NE(Made, nullptr);
  EXPECT_EQ(WordsOf(static_cast<HBITMAP>(Made)), Words);
  EXPECT_EQ(GetClipboardData(CF_BITMAP), Made) << "made once";

  // A damaged DIB gives no bitmap, and nothing is kept for it.
  const char Damaged[] = "not a DIB";
  // Ten bytes with the closing zero, less than the 40 of a BITMAPINFOHEADER. Setting them
  // succeeds; the damage shows only when CF_BITMAP is asked for.
  ASSERT_NE(SetClipboardData(CF_DIB, BlockOf(Damaged, sizeof Damaged)), nullptr);
  EXPECT_FALSE(IsLiveBitmap(Made)) << "the bitmap of the former DIB is deleted";
  EXPECT_EQ(GetClipboardData(CF_BITMAP), nullptr);
  EXPECT_EQ(CountClipboardFormats(), 2) << "CF_DIB, and CF_BITMAP as offered";
}

}  // namespace
