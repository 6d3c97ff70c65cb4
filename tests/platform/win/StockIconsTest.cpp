// The built-in icons through the two doors that hand them out: LoadIconW's shared icons and
// SHGetStockIconInfo's copies.
#include <gtest/gtest.h>

#include <vector>

#include "GdiTestSupport.h"
#include "platform/win/Cursors.h"
#include "platform/win/Shell.h"

namespace {

Byte Red(DWORD P) {
  return Byte(P >> 16);
}
Byte Green(DWORD P) {
  return Byte(P >> 8);
}
Byte Blue(DWORD P) {
  return Byte(P);
}
Byte Alpha(DWORD P) {
  return Byte(P >> 24);
}

enum class THue { Red, Blue, Yellow, White };

// The colour family of an opaque pixel.
Boolean Looks(DWORD P, THue Hue) {
  if (Alpha(P) != 255) return false;
  switch (Hue) {
    case THue::Red:
      return Red(P) > 150 && Green(P) < 110 && Blue(P) < 110;
    case THue::Blue:
      return Blue(P) > 150 && Red(P) < 110;
    case THue::Yellow:
      return Red(P) > 200 && Green(P) > 140 && Blue(P) < 100;
    case THue::White:
      return Red(P) > 240 && Green(P) > 240 && Blue(P) > 240;
  }
  return false;
}

// Each icon: its id, the shell's id for the same picture, and a pixel of its body (away from the
// glyph) with the colour it must have there.
struct TIconCase {
  const char16_t* Id;
  SHSTOCKICONID Shell;
  Integer X, Y;
  THue Hue;
};
const TIconCase Icons[] = {
    {IDI_ERROR, SIID_ERROR, 5, 16, THue::Red},                 // the red badge left of the cross
    {IDI_QUESTION, SIID_HELP, 5, 16, THue::Blue},              // the blue badge left of the hook
    {IDI_WARNING, SIID_WARNING, 8, 25, THue::Yellow},          // the triangle's lower left
    {IDI_INFORMATION, SIID_INFO, 5, 16, THue::Blue},           // the blue badge left of the "i"
    {IDI_APPLICATION, SIID_APPLICATION, 16, 20, THue::White},  // the window's page
};

using TStockIconsTest = TGdiTest;

TEST_F(TStockIconsTest, LoadIconGivesTheSharedIconsOfTheSystem) {
  std::vector<HICON> Seen;
  for (const TIconCase& C : Icons) {
    const auto Id = reinterpret_cast<NativeUInt>(C.Id);
    const DWORD Before = LiveObjects();
    HICON Icon = LoadIconW(nullptr, C.Id);
    ASSERT_NE(Icon, nullptr) << Id;
    EXPECT_EQ(LiveObjects(), Before) << "shared icons are not counted, " << Id;
    EXPECT_EQ(LoadIconW(nullptr, C.Id), Icon) << "the same each time, " << Id;
    for (HICON Other : Seen)
      EXPECT_NE(Other, Icon) << "one icon an id, " << Id;
    Seen.push_back(Icon);
    const TIconFacts F = FactsOf(Icon);
    ASSERT_TRUE(F.Found) << Id;
    EXPECT_TRUE(F.IsIcon) << Id;
    EXPECT_EQ(F.Width, 32) << Id;
    EXPECT_EQ(F.Height, 32) << Id;
    EXPECT_EQ(F.HotX, 16u) << Id;
    EXPECT_EQ(F.HotY, 16u) << Id;
    EXPECT_EQ(F.At(0, 0), 0u) << "clear corners, " << Id;
    EXPECT_EQ(F.At(31, 31), 0u) << Id;
    EXPECT_TRUE(Looks(F.At(C.X, C.Y), C.Hue)) << std::hex << F.At(C.X, C.Y) << ", " << std::dec << Id;
    // Antialiased: edges between clear and opaque.
    Integer Partial = 0;
    for (DWORD P : F.Color)
      Partial += Alpha(P) > 0 && Alpha(P) < 255;
    EXPECT_GT(Partial, 20) << Id;
    EXPECT_TRUE(DestroyIcon(Icon)) << Id;
    EXPECT_TRUE(FactsOf(Icon).Found) << "a shared icon outlives DestroyIcon, " << Id;
  }
  // The question and the information badge share their colours but not their glyphs.
  EXPECT_NE(FactsOf(LoadIconW(nullptr, IDI_QUESTION)).Color,
            FactsOf(LoadIconW(nullptr, IDI_INFORMATION)).Color);
}

TEST_F(TStockIconsTest, LoadIconAliasesNameTheSameIcons) {
  EXPECT_EQ(LoadIconW(nullptr, IDI_HAND), LoadIconW(nullptr, IDI_ERROR));
  EXPECT_EQ(LoadIconW(nullptr, IDI_EXCLAMATION), LoadIconW(nullptr, IDI_WARNING));
  EXPECT_EQ(LoadIconW(nullptr, IDI_ASTERISK), LoadIconW(nullptr, IDI_INFORMATION));
  EXPECT_EQ(IDI_HAND, MAKEINTRESOURCEW(32513));
  EXPECT_EQ(IDI_QUESTION, MAKEINTRESOURCEW(32514));
  EXPECT_EQ(IDI_EXCLAMATION, MAKEINTRESOURCEW(32515));
  EXPECT_EQ(IDI_ASTERISK, MAKEINTRESOURCEW(32516));
}

TEST_F(TStockIconsTest, LoadIconRefusesWhatItHasNot) {
  struct {
    HINSTANCE Instance;
    const char16_t* Name;
    Cardinal Error;
  } const Cases[] = {
      {nullptr, MAKEINTRESOURCEW(32517), ERROR_RESOURCE_NAME_NOT_FOUND},  // an id we draw nothing for
      {nullptr, MAKEINTRESOURCEW(1), ERROR_RESOURCE_NAME_NOT_FOUND},
      {nullptr, u"IDI_ERROR", ERROR_RESOURCE_NAME_NOT_FOUND},  // a name, not the id
      {nullptr, nullptr, ERROR_INVALID_PARAMETER},
      {HInstance, IDI_ERROR, ERROR_RESOURCE_TYPE_NOT_FOUND},  // no module carries icons
  };
  for (const auto& C : Cases) {
    SetLastError(0);
    EXPECT_EQ(LoadIconW(C.Instance, C.Name), nullptr);
    EXPECT_EQ(GetLastError(), C.Error);
  }
}

TEST_F(TStockIconsTest, StockIconInfoHandsOutCopiesTheCallerFrees) {
  for (const TIconCase& C : Icons) {
    const DWORD Before = LiveObjects();
    SHSTOCKICONINFO Info;
    ASSERT_EQ(SHGetStockIconInfo(C.Shell, SHGSI_ICON, &Info), S_OK) << C.Shell;
    ASSERT_NE(Info.hIcon, nullptr) << C.Shell;
    HICON Shared = LoadIconW(nullptr, C.Id);
    EXPECT_NE(Info.hIcon, Shared) << "a copy, " << C.Shell;
    EXPECT_EQ(LiveObjects(), Before + 1) << "counted as the caller's, " << C.Shell;
    const TIconFacts Copy = FactsOf(Info.hIcon);
    EXPECT_TRUE(Copy.IsIcon);
    EXPECT_EQ(Copy.Width, 32) << C.Shell;
    EXPECT_EQ(Copy.Color, FactsOf(Shared).Color) << "the picture of LoadIconW, " << C.Shell;
    EXPECT_EQ(Info.iSysImageIndex, -1);
    EXPECT_EQ(Info.iIcon, 0);
    EXPECT_EQ(Info.szPath[0], 0);
    EXPECT_TRUE(DestroyIcon(Info.hIcon));
    EXPECT_EQ(LiveObjects(), Before) << C.Shell;
    EXPECT_FALSE(FactsOf(Info.hIcon).Found) << "gone, " << C.Shell;
    EXPECT_TRUE(FactsOf(Shared).Found) << "the shared one stays, " << C.Shell;
  }
}

TEST_F(TStockIconsTest, StockIconInfoSizesAndTheRecordAlone) {
  SHSTOCKICONINFO Small;
  ASSERT_EQ(SHGetStockIconInfo(SIID_WARNING, SHGSI_ICON | SHGSI_SMALLICON, &Small), S_OK);
  const TIconFacts F = FactsOf(Small.hIcon);
  EXPECT_EQ(F.Width, 16);
  EXPECT_EQ(F.Height, 16);
  // Drawn at 16, not cut down from 32: the triangle still fills the small one.
  EXPECT_TRUE(Looks(F.At(4, 12), THue::Yellow)) << std::hex << F.At(4, 12);
  DestroyIcon(Small.hIcon);

  SHSTOCKICONINFO Large;
  ASSERT_EQ(SHGetStockIconInfo(SIID_INFO, SHGSI_ICON | SHGSI_LARGEICON | SHGSI_SHELLICONSIZE, &Large), S_OK);
  EXPECT_EQ(FactsOf(Large.hIcon).Width, 32);
  DestroyIcon(Large.hIcon);

  // Without SHGSI_ICON only the record is filled, and nothing is made.
  const DWORD Before = LiveObjects();
  SHSTOCKICONINFO Location;
  Location.hIcon = LoadIconW(nullptr, IDI_ERROR);
  EXPECT_EQ(SHGetStockIconInfo(SIID_ERROR, SHGSI_ICONLOCATION, &Location), S_OK);
  EXPECT_EQ(Location.hIcon, nullptr);
  EXPECT_EQ(LiveObjects(), Before);
}

TEST_F(TStockIconsTest, StockIconInfoRefusesABadRecordIdOrFlag) {
  HICON Sentinel = LoadIconW(nullptr, IDI_APPLICATION);
  struct {
    SHSTOCKICONID Id;
    UINT Flags;
    DWORD Size;
  } const Cases[] = {
      {SIID_WARNING, SHGSI_ICON, sizeof(SHSTOCKICONINFO) - 1},
      {SIID_WARNING, SHGSI_ICON, sizeof(SHSTOCKICONINFO) + 4},
      {SIID_WARNING, SHGSI_ICON, 0},
      {SHSTOCKICONID(3), SHGSI_ICON, sizeof(SHSTOCKICONINFO)},  // an id we draw nothing for
      {SHSTOCKICONID(-1), SHGSI_ICON, sizeof(SHSTOCKICONINFO)},
      {SIID_ERROR, SHGSI_ICON | 0x4000, sizeof(SHSTOCKICONINFO)},  // a flag we do not take
  };
  const DWORD Before = LiveObjects();
  for (const auto& C : Cases) {
    SHSTOCKICONINFO Info;
    Info.cbSize = C.Size;
    Info.hIcon = Sentinel;
    Info.iIcon = 7;
    EXPECT_EQ(SHGetStockIconInfo(C.Id, C.Flags, &Info), E_INVALIDARG) << C.Id << " " << C.Size;
    EXPECT_EQ(Info.hIcon, Sentinel) << "untouched";
    EXPECT_EQ(Info.iIcon, 7);
  }
  EXPECT_EQ(SHGetStockIconInfo(SIID_INFO, SHGSI_ICON, nullptr), E_INVALIDARG);
  EXPECT_EQ(LiveObjects(), Before);
}

}  // namespace
