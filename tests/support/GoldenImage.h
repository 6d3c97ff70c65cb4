// The golden-image check every test program shares: an image a test has painted is compared with
// a PNG kept under tests/golden/, and a failing comparison leaves the actual image beside the test
// program (<program's folder>/<name>.actual.png) to look at.
//
// A pixel differs when one of its four channels differs by more than GoldenTolerance.Channel; the
// comparison fails when more than GoldenTolerance.DifferingPerTenThousand of every 10,000 pixels
// differ (0.5 %), or when the sizes differ. A check whose source is exact (the window core's
// screen) passes ExactTolerance instead.
//
// Rewriting the goldens: run the tests with OX_UPDATE_GOLDENS=1, e.g.
//
//   OX_UPDATE_GOLDENS=1 ctest --preset test -R Golden
//
// Each check then writes what it painted over its golden and passes. Look at every PNG it wrote
// before committing it (tests/golden/README.md).
//
// Pixels are 32-bit B, G, R, A words as a DIB holds them, rows top first. They are written to
// and read from the PNG as they are, through libpng's own calls (never through the product's
// codec, so that the check does not trust what it checks): the painting helpers paint over an
// opaque backdrop, so a golden never holds premultiplied colours that would read differently.
//
// The library (ox_golden) links libpng and GoogleTest only, so that every test program can use
// it; painting a control tree through the render back ends is GoldenPaint.h's.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace golden {

struct TGoldenImage {
  int Width = 0;
  int Height = 0;
  std::vector<uint32_t> Pixels;  // Width * Height words 0xAARRGGBB

  TGoldenImage() = default;
  TGoldenImage(int AWidth, int AHeight, uint32_t Fill = 0)
      : Width(AWidth), Height(AHeight), Pixels(size_t(AWidth) * size_t(AHeight), Fill) {}
  uint32_t& At(int X, int Y) { return Pixels[size_t(Y) * size_t(Width) + size_t(X)]; }
  uint32_t At(int X, int Y) const { return Pixels[size_t(Y) * size_t(Width) + size_t(X)]; }
};

struct TGoldenTolerance {
  int Channel;                  // a channel may differ by this much and the pixel still match
  int DifferingPerTenThousand;  // the share of pixels allowed to differ
};

// The constants of the check.
inline constexpr TGoldenTolerance GoldenTolerance{8, 50};
inline constexpr TGoldenTolerance ExactTolerance{0, 0};

struct TGoldenComparison {
  bool Matches = false;
  size_t Differing = 0;  // pixels beyond the channel tolerance
  std::string Message;   // why it does not match; empty when it does
};

TGoldenComparison CompareImages(const TGoldenImage& Expected, const TGoldenImage& Actual,
                                TGoldenTolerance Tolerance = GoldenTolerance);

// False when the file cannot be read as a PNG (or written).
bool ReadPng(const std::string& Path, TGoldenImage& Image);
bool WritePng(const TGoldenImage& Image, const std::string& Path);

// tests/golden/ in the source tree, and a golden's file there.
std::string GoldenDir();
std::string GoldenPath(const std::string& Name);
// Where a failing check writes its actual image: the running program's folder.
std::string ActualPath(const std::string& Name);
// OX_UPDATE_GOLDENS is "1".
bool UpdatingGoldens();

// Actual against the golden Name (tests/golden/<Name>.png). When the goldens are being rewritten
// it writes Actual there instead and succeeds. A missing golden fails, as a mismatch does; both
// leave the actual image at ActualPath (ActualName, Name when empty), which a later match removes.
testing::AssertionResult MatchesGolden(const std::string& Name, const TGoldenImage& Actual,
                                       TGoldenTolerance Tolerance = GoldenTolerance,
                                       const std::string& ActualName = "");

}  // namespace golden
