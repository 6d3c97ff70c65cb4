// The raster stand-in draws icons with alpha by the same arithmetic as the colour routines: every
// pair of source alpha and destination byte, against TOXCColors.AlphaBlend at constant alpha 255.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "graphics/OXC.Graphics.Colors.h"
#include "platform/rtl/System.Scope.h"
#include "platform/win/Gdi.h"

namespace {

// Source pixel (X, Y): alpha Y, blue Y / 2 and green Y (premultiplied), red 255 (above its alpha,
// so it saturates). Destination pixel (X, Y): every byte a function of X.
TOXCPixel32 SourceAt(Integer, Integer Y) {
  return {Byte(Y / 2), Byte(Y), 255, Byte(Y)};
}
TOXCPixel32 DestAt(Integer X, Integer) {
  return {Byte(X), Byte(255 - X), Byte(X * 7), Byte(X)};
}

}  // namespace

TEST(GdiIconsAgainstColors, DrawIconExBlendsAsTOXCColorsAlphaBlend) {
  constexpr Integer Side = 256;
  std::vector<TOXCPixel32> Source(Side * Side), Zero(Side * Side);
  for (Integer Y = 0; Y < Side; ++Y)
    for (Integer X = 0; X < Side; ++X)
      Source[size_t(Y * Side + X)] = SourceAt(X, Y);
  ICONINFO Info{true, 0, 0, CreateBitmap(Side, Side, 1, 32, Zero.data()),
                CreateBitmap(Side, Side, 1, 32, Source.data())};
  HICON Icon = CreateIconIndirect(&Info);
  DeleteObject(Info.hbmMask);
  DeleteObject(Info.hbmColor);
  ASSERT_NE(Icon, nullptr);

  BITMAPINFO Header{};
  Header.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  Header.bmiHeader.biWidth = Side;
  Header.bmiHeader.biHeight = -Side;
  Header.bmiHeader.biPlanes = 1;
  Header.bmiHeader.biBitCount = 32;
  void* Bits = nullptr;
  HBITMAP Section = CreateDIBSection(nullptr, &Header, DIB_RGB_COLORS, &Bits, nullptr, 0);
  HDC DC = CreateCompatibleDC(nullptr);
  HGDIOBJ Old = SelectObject(DC, Section);
  TScopeExit Release([&] {
    SelectObject(DC, Old);
    DeleteDC(DC);
    DeleteObject(Section);
    DestroyIcon(Icon);
  });
  auto* Pixels = static_cast<TOXCPixel32*>(Bits);
  for (Integer Y = 0; Y < Side; ++Y)
    for (Integer X = 0; X < Side; ++X)
      Pixels[Y * Side + X] = DestAt(X, Y);

  ASSERT_TRUE(DrawIconEx(DC, 0, 0, Icon, 0, 0, 0, nullptr, DI_NORMAL));
  Integer Mismatches = 0;
  for (Integer Y = 0; Y < Side; ++Y)
    for (Integer X = 0; X < Side; ++X) {
      TOXCPixel32 Expected = DestAt(X, Y);
      TOXCColors::AlphaBlend(Expected, SourceAt(X, Y), 255);
      if (Pixels[Y * Side + X] == Expected) continue;
      if (++Mismatches <= 5) ADD_FAILURE() << "pixel " << X << ", " << Y;
    }
  EXPECT_EQ(Mismatches, 0);
}
