#include <gtest/gtest.h>

#include <vector>

#include "GdiTestSupport.h"
#include "platform/backend/headless/Headless.h"
#include "platform/win/Cursors.h"
#include "platform/win/Libraries.h"

namespace {

using TCursorFacts = TIconFacts;

// What GetIconInfo tells of a cursor. One it does not know reads as an icon, so that every check
// that a cursor is no icon fails for it too.
TCursorFacts FactsOf(HCURSOR Cursor) {
  TCursorFacts F = FactsOf(static_cast<HICON>(Cursor));
  if (!F.Found) F.IsIcon = true;
  return F;
}

// The cursor in force, and the display count, back at their start after each test.
class TCursorsTest : public TGdiTest {
 protected:
  void TearDown() override {
    SetCursor(nullptr);
    TGdiTest::TearDown();
  }
};

TEST_F(TCursorsTest, SystemCursorsAreSharedWithTheirHotSpots) {
  struct {
    const char16_t* Id;
    DWORD HotX, HotY;
  } const Cases[] = {
      {IDC_ARROW, 0, 0},     {IDC_IBEAM, 16, 16},    {IDC_WAIT, 16, 16},     {IDC_APPSTARTING, 0, 0},
      {IDC_CROSS, 16, 16},   {IDC_HAND, 12, 0},      {IDC_HELP, 0, 0},       {IDC_NO, 16, 16},
      {IDC_SIZEALL, 16, 16}, {IDC_SIZENWSE, 16, 16}, {IDC_SIZENESW, 16, 16}, {IDC_SIZEWE, 16, 16},
      {IDC_SIZENS, 16, 16},  {IDC_UPARROW, 16, 2},
  };
  std::vector<HCURSOR> Seen;
  for (const auto& C : Cases) {
    const auto Id = reinterpret_cast<NativeUInt>(C.Id);
    HCURSOR Cursor = LoadCursorW(nullptr, C.Id);
    ASSERT_NE(Cursor, nullptr) << Id;
    EXPECT_EQ(LoadCursorW(nullptr, C.Id), Cursor) << "shared, " << Id;
    for (HCURSOR Other : Seen)
      EXPECT_NE(Other, Cursor) << "one cursor a name, " << Id;
    Seen.push_back(Cursor);
    const TCursorFacts F = FactsOf(Cursor);
    EXPECT_FALSE(F.IsIcon) << Id;
    EXPECT_EQ(F.HotX, C.HotX) << Id;
    EXPECT_EQ(F.HotY, C.HotY) << Id;
    EXPECT_EQ(F.Width, 32) << Id;
    // Something is drawn: black strokes and transparent surroundings.
    Integer Black = 0, Clear = 0;
    for (DWORD P : F.Color) {
      Black += P == 0xFF000000u;
      Clear += P == 0;
    }
    EXPECT_GT(Black, 10) << Id;
    EXPECT_GT(Clear, 100) << Id;
    // A shared cursor outlives DestroyCursor.
    EXPECT_TRUE(DestroyCursor(Cursor));
    EXPECT_FALSE(FactsOf(Cursor).IsIcon) << "still there, " << Id;
  }
  SetLastError(0);
  EXPECT_EQ(LoadCursorW(nullptr, MAKEINTRESOURCEW(12345)), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_RESOURCE_NAME_NOT_FOUND);
  EXPECT_EQ(LoadCursorW(nullptr, nullptr), nullptr);
}

TEST_F(TCursorsTest, CursorResourcesGiveTheirHotSpotAndPixels) {
  HCURSOR Remove = LoadCursorW(HInstance, u"CR_DRAGREMOVE");
  ASSERT_NE(Remove, nullptr);
  EXPECT_EQ(LoadCursorW(HInstance, u"cr_dragremove"), Remove) << "names fold their case";
  TCursorFacts F = FactsOf(Remove);
  EXPECT_FALSE(F.IsIcon);
  EXPECT_EQ(F.HotX, 5u);
  EXPECT_EQ(F.HotY, 7u);
  ASSERT_EQ(F.Width, 16);
  ASSERT_EQ(F.Height, 16);
  EXPECT_EQ(F.Color[7 * 16 + 5], 0x80800000u) << "translucent red, premultiplied";
  EXPECT_EQ(F.Color[0], 0xFFFFFFFFu);

  // A 24-bit image stores no alpha: opaque.
  HCURSOR Link = LoadCursorW(HInstance, u"CR_DRAGLINK");
  ASSERT_NE(Link, nullptr);
  F = FactsOf(Link);
  EXPECT_EQ(F.HotX, 0u);
  ASSERT_EQ(F.Width, 8);
  EXPECT_EQ(F.Color[9], 0xFF00FF00u);
}

TEST_F(TCursorsTest, DamagedOrMissingCursorResourcesLoadNothing) {
  struct {
    const char16_t* Name;
    Cardinal Error;
  } const Cases[] = {
      {u"HOT_OUTSIDE", ERROR_INVALID_DATA},  // hot spot at x 16 of a 16-pixel image
      {u"NO_PIXELS", ERROR_INVALID_DATA},    // a side of 0
      {u"TRUNCATED", ERROR_INVALID_DATA},    // shorter than its hot spot
      {u"NOT_THERE", ERROR_RESOURCE_NAME_NOT_FOUND},
  };
  for (const auto& C : Cases) {
    SetLastError(0);
    EXPECT_EQ(LoadCursorW(HInstance, C.Name), nullptr);
    EXPECT_EQ(GetLastError(), C.Error);
    // Asked again, the same answer: nothing was kept of the failure.
    EXPECT_EQ(LoadCursorW(HInstance, C.Name), nullptr);
  }
  // A damaged resource leaves the good ones as they were.
  EXPECT_EQ(FactsOf(LoadCursorW(HInstance, u"CR_DRAGREMOVE")).HotX, 5u);
}

TEST_F(TCursorsTest, Ole32GivesTheDrawnDragCursor) {
  HMODULE Ole = LoadLibraryW(u"OLE32.DLL");
  ASSERT_NE(Ole, nullptr);
  HCURSOR Drag = LoadCursorW(Ole, MAKEINTRESOURCEW(Ole32DragCursorId));
  ASSERT_NE(Drag, nullptr);
  EXPECT_NE(Drag, LoadCursorW(nullptr, IDC_ARROW));
  const TCursorFacts F = FactsOf(Drag);
  EXPECT_FALSE(F.IsIcon);
  EXPECT_EQ(F.HotX, 0u);
  EXPECT_EQ(F.HotY, 0u);
  SetLastError(0);
  EXPECT_EQ(LoadCursorW(Ole, MAKEINTRESOURCEW(4)), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_RESOURCE_NAME_NOT_FOUND);
  EXPECT_EQ(GetProcAddress(Ole, "CoInitialize"), nullptr) << "a module of resources only";
  ASSERT_TRUE(FreeLibrary(Ole));
  // The handle went stale with its last free.
  SetLastError(0);
  EXPECT_EQ(LoadCursorW(Ole, MAKEINTRESOURCEW(Ole32DragCursorId)), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_RESOURCE_DATA_NOT_FOUND);
}

TEST_F(TCursorsTest, TheCursorInForceReachesTheBackEnd) {
  HCURSOR Arrow = LoadCursorW(nullptr, IDC_ARROW);
  HCURSOR Beam = LoadCursorW(nullptr, IDC_IBEAM);
  EXPECT_EQ(SetCursor(Arrow), nullptr);
  EXPECT_EQ(GetCursor(), Arrow);
  EXPECT_EQ(Headless::ShownCursor(), Arrow);
  EXPECT_EQ(SetCursor(Beam), Arrow);
  EXPECT_EQ(Headless::ShownCursor(), Beam);
  // Hidden below a count of 0; shown again at 0 with the cursor set meanwhile.
  EXPECT_EQ(ShowCursor(false), -1);
  EXPECT_EQ(Headless::ShownCursor(), nullptr);
  EXPECT_EQ(ShowCursor(false), -2);
  SetCursor(Arrow);
  EXPECT_EQ(Headless::ShownCursor(), nullptr);
  EXPECT_EQ(ShowCursor(true), -1);
  EXPECT_EQ(Headless::ShownCursor(), nullptr);
  EXPECT_EQ(ShowCursor(true), 0);
  EXPECT_EQ(Headless::ShownCursor(), Arrow);
  EXPECT_EQ(GetCursor(), Arrow);
}

TEST_F(TCursorsTest, CursorsOfOurOwnBitmapsGoWithDestroyCursor) {
  const DWORD Before = LiveObjects();
  std::vector<DWORD> Pixels(8 * 8, 0xFF102030u);
  HBITMAP Color = BitmapOf(8, 8, Pixels);
  HBITMAP Mask = BitmapOf(8, 8, std::vector<DWORD>(64, 0));
  ICONINFO Info;
  Info.fIcon = false;
  Info.xHotspot = 3;
  Info.yHotspot = 6;
  Info.hbmColor = Color;
  Info.hbmMask = Mask;
  HCURSOR Cursor = CreateIconIndirect(&Info);
  DeleteObject(Color);
  DeleteObject(Mask);
  ASSERT_NE(Cursor, nullptr);
  const TCursorFacts F = FactsOf(Cursor);
  EXPECT_EQ(F.HotX, 3u);
  EXPECT_EQ(F.HotY, 6u);
  SetCursor(Cursor);
  EXPECT_EQ(Headless::ShownCursor(), Cursor);
  SetCursor(nullptr);
  EXPECT_TRUE(DestroyCursor(Cursor));
  EXPECT_EQ(LiveObjects(), Before);
  EXPECT_FALSE(DestroyCursor(Cursor)) << "gone";
}

}  // namespace
