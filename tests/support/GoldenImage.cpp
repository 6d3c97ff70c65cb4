/*
 * Compares a painted image with a PNG on disk and turns the result into a GoogleTest assertion.
 * MatchesGolden drives the rest: in rewriting mode it writes the PNG and returns before any
 * comparison, otherwise it reads the golden, hands both images to CompareImages and keeps or
 * removes the actual image according to the outcome. Reading and writing use the same libpng pixel
 * format, so words survive the round trip in one layout. Nothing is held between calls; the
 * environment and the files are consulted anew by each check.
 */
#include "support/GoldenImage.h"

#include <png.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace golden {

namespace {

// The result is a signed int so that subtracting two channels can go below zero before std::abs.
int Channel(uint32_t Pixel, int Shift) {
  return int((Pixel >> Shift) & 0xFF);
}

// The largest difference of the four channels.
int Distance(uint32_t A, uint32_t B) {
  // For 0xFF102030 and 0xFF10282F the channels differ by 1, 8, 0 and 0, so the result is 8, not
  // the sum 9.
  int Largest = 0;
  for (int Shift : {0, 8, 16, 24})
    Largest = std::max(Largest, std::abs(Channel(A, Shift) - Channel(B, Shift)));
  return Largest;
}

std::string Hex(uint32_t Pixel) {
  char Text[16];
  std::snprintf(Text, sizeof Text, "#%08X", unsigned(Pixel));
  return Text;
}

std::string Size(const TGoldenImage& Image) {
  return std::to_string(Image.Width) + "x" + std::to_string(Image.Height);
}

bool Readable(const std::string& Path) {
  // The error_code overload reports a missing or inaccessible path as false instead of throwing
  // out of the test.
  std::error_code Error;
  return std::filesystem::is_regular_file(Path, Error);
}

}  // namespace

TGoldenComparison CompareImages(const TGoldenImage& Expected, const TGoldenImage& Actual,
                                TGoldenTolerance Tolerance) {
  TGoldenComparison Result;
  // Pixel counts are compared too, because the loop below indexes both vectors with one index.
  if (Expected.Width != Actual.Width || Expected.Height != Actual.Height ||
      Expected.Pixels.size() != Actual.Pixels.size()) {
    Result.Message = "the sizes differ: expected " + Size(Expected) + ", actual " + Size(Actual);
    return Result;
  }
  size_t First = 0;
  int Largest = 0;
  for (size_t I = 0; I < Actual.Pixels.size(); ++I) {
    const int D = Distance(Expected.Pixels[I], Actual.Pixels[I]);
    if (D <= Tolerance.Channel) continue;
    if (Result.Differing == 0) First = I;
    ++Result.Differing;
    Largest = std::max(Largest, D);
  }
  // In whole numbers: Differing / Total <= Allowed / 10,000.
  const size_t Total = Actual.Pixels.size();
  // Multiplying avoids the rounding of a division: 120 x 80 gives 9600 pixels, so at 50 per 10,000
  // the limit is 480,000, which 48 differing pixels meet and 49 exceed. Two empty images match, as
  // 0 <= 0.
  Result.Matches = Result.Differing * 10000 <= Total * size_t(Tolerance.DifferingPerTenThousand);
  if (!Result.Matches) {
    // A mismatch implies at least one differing pixel, so First has been set. Rows are contiguous:
    // index 250 at width 120 is (10, 2).
    const int X = int(First % size_t(Actual.Width)), Y = int(First / size_t(Actual.Width));
    Result.Message = std::to_string(Result.Differing) + " of " + std::to_string(Total) +
                     " pixels differ by more than " + std::to_string(Tolerance.Channel) +
                     " in a channel (allowed: " + std::to_string(Tolerance.DifferingPerTenThousand) +
                     " in 10,000); the first at (" + std::to_string(X) + ", " + std::to_string(Y) +
                     "): expected " + Hex(Expected.Pixels[First]) + ", actual " + Hex(Actual.Pixels[First]) +
                     "; the largest channel difference is " + std::to_string(Largest);
  }
  return Result;
}

bool ReadPng(const std::string& Path, TGoldenImage& Image) {
  png_image Png;
  std::memset(&Png, 0, sizeof Png);
  Png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&Png, Path.c_str())) return false;
  // Set after the begin call, which fills in the file's own format; libpng then converts whatever
  // the file holds to four 8-bit channels.
  Png.format = PNG_FORMAT_BGRA;
  TGoldenImage Read(int(Png.width), int(Png.height));
  const bool Ok = png_image_finish_read(&Png, nullptr, Read.Pixels.data(), 0, nullptr) != 0;
  png_image_free(&Png);
  // Image is replaced only after a complete read, so a failure leaves the caller's image as it
  // was.
  if (Ok) Image = std::move(Read);
  return Ok;
}

bool WritePng(const TGoldenImage& Image, const std::string& Path) {
  // libpng is given a bare pointer and derives the length from the width and height, so a shorter
  // vector would be read past its end.
  if (Image.Width <= 0 || Image.Height <= 0 ||
      Image.Pixels.size() != size_t(Image.Width) * size_t(Image.Height))
    return false;
  png_image Png;
  std::memset(&Png, 0, sizeof Png);
  Png.version = PNG_IMAGE_VERSION;
  Png.width = png_uint_32(Image.Width);
  Png.height = png_uint_32(Image.Height);
  Png.format = PNG_FORMAT_BGRA;
  const bool Ok = png_image_write_to_file(&Png, Path.c_str(), 0, Image.Pixels.data(), 0, nullptr) != 0;
  png_image_free(&Png);
  return Ok;
}

std::string GoldenDir() {
  return OX_GOLDEN_DIR;
}

std::string GoldenPath(const std::string& Name) {
  return GoldenDir() + "/" + Name + ".png";
}

std::string ActualPath(const std::string& Name) {
  std::error_code Error;
  // The link names the running executable on Linux; where it cannot be read, the temporary
  // directory serves instead.
  const std::filesystem::path Program = std::filesystem::read_symlink("/proc/self/exe", Error);
  const std::filesystem::path Folder = Error ? std::filesystem::temp_directory_path() : Program.parent_path();
  return (Folder / (Name + ".actual.png")).string();
}

bool UpdatingGoldens() {
  const char* Value = std::getenv("OX_UPDATE_GOLDENS");
  return Value && std::string(Value) == "1";
}

testing::AssertionResult MatchesGolden(const std::string& Name, const TGoldenImage& Actual,
                                       TGoldenTolerance Tolerance, const std::string& ActualName) {
  const std::string Golden = GoldenPath(Name);
  if (UpdatingGoldens()) {
    std::error_code Error;
    std::filesystem::create_directories(GoldenDir(), Error);
    if (!WritePng(Actual, Golden)) return testing::AssertionFailure() << "cannot write the golden " << Golden;
    std::printf("golden rewritten: %s (look at it before committing it)\n", Golden.c_str());
    return testing::AssertionSuccess();
  }
  // A separate ActualName lets several images be checked against one golden without overwriting
  // each other's output.
  const std::string Out = ActualPath(ActualName.empty() ? Name : ActualName);
  TGoldenImage Expected;
  std::string Why;
  if (!Readable(Golden) || !ReadPng(Golden, Expected)) {
    Why = "no golden image can be read at " + Golden + " (OX_UPDATE_GOLDENS=1 writes it)";
  } else {
    const TGoldenComparison Comparison = CompareImages(Expected, Actual, Tolerance);
    if (Comparison.Matches) {
      std::error_code Error;
      // Clears what an earlier failure left; the error is ignored since usually there is no such
      // file.
      std::filesystem::remove(Out, Error);
      return testing::AssertionSuccess();
    }
    Why = Name + " differs from " + Golden + ": " + Comparison.Message;
  }
  if (WritePng(Actual, Out))
    Why += "; the actual image is " + Out;
  else
    Why += "; the actual image could not be written to " + Out;
  return testing::AssertionFailure() << Why;
}

}  // namespace golden
