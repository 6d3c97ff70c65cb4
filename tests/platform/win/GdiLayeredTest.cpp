/*
 * Exercises the per-window state kept for layered updates, window regions and redraw requests. The
 * tests make a small popup with TWindow, call the window function, then read back what was
 * recorded through LayeredWindowOf, WindowRegionOf, RedrawCountOf or RedrawFlagsOf. A refused call
 * must both report its error and leave the earlier record as it was. The region test also compares
 * LiveObjects against its starting value, because a region belongs to the window once SetWindowRgn
 * succeeds and must go when it is replaced, removed or outlived.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "GdiTestSupport.h"
#include "platform/rtl/System.Scope.h"
#include "platform/win/Gdi.h"
#include "platform/win/Messages.h"

using namespace gdi_test;

namespace {

// The support's word-based surface, not the global one of the other tests.
using gdi_test::TSurface;

constexpr const char16_t* TestClass = u"GdiLayered.Test";

// A top-level window of a plain class, destroyed with the object unless the test did it.
class TWindow {
 public:
  explicit TWindow(DWORD ExStyle) {
    WNDCLASSW C;
    // Registration happens only when the lookup fails, so later windows reuse the class the first
    // one registered. C is reset before it is filled because a failed lookup is no basis for its
    // other fields.
    if (!GetClassInfoW(HInstance, TestClass, &C)) {
      C = WNDCLASSW{};
      C.lpfnWndProc = DefWindowProcW;
      C.hInstance = HInstance;
      C.lpszClassName = TestClass;
      RegisterClassW(&C);
    }
    Handle = CreateWindowExW(ExStyle, TestClass, nullptr, WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, HInstance,
                             nullptr);
  }
  ~TWindow() {
    // The check lets a test destroy the window itself, or set Handle to null to leave the window
    // to its thread, without a second DestroyWindow here.
    if (IsWindow(Handle)) DestroyWindow(Handle);
  }
  // A copy would hold the same handle, and two destructors would compete for one window.
  TWindow(const TWindow&) = delete;
  TWindow& operator=(const TWindow&) = delete;

  HWND Handle = nullptr;
};

// B, G, R, A bytes of 0xAARRGGBB words.
TBytes BytesOfWords(const std::vector<DWORD>& Words) {
  // On a little-endian machine the word 0x80000011 becomes the bytes 11 00 00 80, so the low byte,
  // blue, comes first and alpha last.
  TBytes Bytes(Words.size() * 4);
  std::memcpy(Bytes.data(), Words.data(), Bytes.size());
  return Bytes;
}

using TLayeredTest = TLiveObjectsTest;

TEST_F(TLayeredTest, UpdateLayeredWindowKeepsACopyOfTheSourceBits) {
  TWindow W(WS_EX_LAYERED);
  ASSERT_NE(W.Handle, nullptr);
  EXPECT_NE(W.Handle, GetDesktopWindow()) << "no window has the desktop's handle";
  TSurface Source(4, 3);
  // Each pixel's word tells its place: the row in the second hex digit from the right, the column
  // in the last. Column 1 of row 2 is 0x80000021, so a wrong offset or stride shows in the
  // compared bits.
  for (Integer Y = 0; Y < 3; ++Y)
    for (Integer X = 0; X < 4; ++X)
      Source.Set(X, Y, 0x80000000u | DWORD(Y * 16 + X));
  SetWindowOrgEx(Source.DC, 10, 10, nullptr);
  HDC Screen = GetDC(nullptr);
  const POINT Pos{100, 200}, SrcPos{11, 11};  // device (1, 1) of the source
  const SIZE Size{2, 2};
  const BLENDFUNCTION Blend{AC_SRC_OVER, 0, 200, AC_SRC_ALPHA};
  ASSERT_TRUE(UpdateLayeredWindow(W.Handle, Screen, &Pos, &Size, Source.DC, &SrcPos, 0, &Blend, ULW_ALPHA));
  Source.Fill(0);  // the window keeps its own copy

  TLayeredWindowRecord R = LayeredWindowOf(W.Handle);
  EXPECT_EQ(R.Updates, 1);
  EXPECT_EQ(R.Position.x, 100);
  EXPECT_EQ(R.Position.y, 200);
  EXPECT_EQ(R.Size, Size);
  EXPECT_EQ(R.Blend.SourceConstantAlpha, 200);
  EXPECT_EQ(R.Blend.AlphaFormat, AC_SRC_ALPHA);
  // The 2 x 2 block starts at device (1, 1): columns 1 and 2 of row 1, then of row 2. The values
  // also prove the copy, as the source has been filled with 0 since.
  EXPECT_EQ(R.Bits, BytesOfWords({0x80000011, 0x80000012, 0x80000021, 0x80000022}));

  // Without a source only the position and the blend change; the size may be given again.
  const POINT Moved{5, 6};
  const BLENDFUNCTION Half{AC_SRC_OVER, 0, 128, AC_SRC_ALPHA};
  ASSERT_TRUE(UpdateLayeredWindow(W.Handle, nullptr, &Moved, &Size, nullptr, nullptr, 0, &Half, ULW_ALPHA));
  // With position and size both null only the blend is given. It still counts as an update, the
  // third, and the position stays at the (5, 6) of the call before.
  ASSERT_TRUE(
      UpdateLayeredWindow(W.Handle, nullptr, nullptr, nullptr, nullptr, nullptr, 0, &Half, ULW_ALPHA));
  R = LayeredWindowOf(W.Handle);
  EXPECT_EQ(R.Updates, 3);
  EXPECT_EQ(R.Position.x, 5);
  EXPECT_EQ(R.Blend.SourceConstantAlpha, 128);
  // 2 x 2 pixels of 4 bytes make 16; neither call without a source dropped them.
  EXPECT_EQ(R.Bits.size(), 16u) << "the picture stays";
  const SIZE Other{3, 2};
  // The stored picture is 2 x 2, so 3 x 2 cannot be met without a source. The refusal must not
  // raise the count of 3.
  EXPECT_FALSE(UpdateLayeredWindow(W.Handle, nullptr, nullptr, &Other, nullptr, nullptr, 0, &Half, ULW_ALPHA))
      << "a new size needs a new picture";
  EXPECT_EQ(LayeredWindowOf(W.Handle).Updates, 3);
  ReleaseDC(nullptr, Screen);
}

TEST_F(TLayeredTest, UpdateLayeredWindowRefusesWhatThePlatformRefuses) {
  TWindow Plain(0);
  TWindow Layered(WS_EX_LAYERED);
  TSurface Source(2, 2);
  // Filled from a window that is destroyed at the end of the inner block, so it is a handle that
  // was once valid and now names nothing.
  HWND Stale;
  {
    TWindow Gone(WS_EX_LAYERED);
    Stale = Gone.Handle;
  }
  // From Inside, a 2 x 2 block would need column 2 and row 2 of a bitmap whose last ones are 1.
  const POINT Origin{0, 0}, Inside{1, 1};
  const SIZE Two{2, 2}, Empty{0, 2};
  const BLENDFUNCTION Blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
  const BLENDFUNCTION BadOp{1, 0, 255, AC_SRC_ALPHA}, BadFlags{AC_SRC_OVER, 1, 255, 0},
      BadFormat{AC_SRC_OVER, 0, 255, 2};
  // Each row departs in one argument from the accepted call at the end of the test, which ties the
  // expected error to that argument.
  struct TCase {
    const char* Name;
    HWND Wnd;
    HDC Dst;
    HDC Src;
    const POINT* SrcPos;
    const SIZE* Size;
    const BLENDFUNCTION* Blend;
    DWORD Flags;
    Cardinal Error;
  } const Cases[] = {
      {"not layered", Plain.Handle, nullptr, Source.DC, &Origin, &Two, &Blend, ULW_ALPHA,
       ERROR_INVALID_PARAMETER},
      {"no window", Stale, nullptr, Source.DC, &Origin, &Two, &Blend, ULW_ALPHA, ERROR_INVALID_WINDOW_HANDLE},
      {"a colour key", Layered.Handle, nullptr, Source.DC, &Origin, &Two, &Blend, 1, ERROR_INVALID_PARAMETER},
      {"no flags", Layered.Handle, nullptr, Source.DC, &Origin, &Two, &Blend, 0, ERROR_INVALID_PARAMETER},
      {"no blend", Layered.Handle, nullptr, Source.DC, &Origin, &Two, nullptr, ULW_ALPHA,
       ERROR_INVALID_PARAMETER},
      {"blend op", Layered.Handle, nullptr, Source.DC, &Origin, &Two, &BadOp, ULW_ALPHA,
       ERROR_INVALID_PARAMETER},
      {"blend flags", Layered.Handle, nullptr, Source.DC, &Origin, &Two, &BadFlags, ULW_ALPHA,
       ERROR_INVALID_PARAMETER},
      {"alpha format", Layered.Handle, nullptr, Source.DC, &Origin, &Two, &BadFormat, ULW_ALPHA,
       ERROR_INVALID_PARAMETER},
      {"source beyond its bitmap", Layered.Handle, nullptr, Source.DC, &Inside, &Two, &Blend, ULW_ALPHA,
       ERROR_INVALID_PARAMETER},
      {"empty size", Layered.Handle, nullptr, Source.DC, &Origin, &Empty, &Blend, ULW_ALPHA,
       ERROR_INVALID_PARAMETER},
      {"source without size", Layered.Handle, nullptr, Source.DC, &Origin, nullptr, &Blend, ULW_ALPHA,
       ERROR_INVALID_PARAMETER},
      {"source without point", Layered.Handle, nullptr, Source.DC, nullptr, &Two, &Blend, ULW_ALPHA,
       ERROR_INVALID_PARAMETER},
      {"a bitmap for the source", Layered.Handle, nullptr, reinterpret_cast<HDC>(Source.Bitmap), &Origin,
       &Two, &Blend, ULW_ALPHA, ERROR_INVALID_HANDLE},
      {"a bitmap for the screen", Layered.Handle, reinterpret_cast<HDC>(Source.Bitmap), Source.DC, &Origin,
       &Two, &Blend, ULW_ALPHA, ERROR_INVALID_HANDLE},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    // Cleared for every row, so an error left by the row before cannot pass for this one's.
    SetLastError(0);
    EXPECT_FALSE(UpdateLayeredWindow(C.Wnd, C.Dst, nullptr, C.Size, C.Src, C.SrcPos, 0, C.Blend, C.Flags));
    EXPECT_EQ(GetLastError(), C.Error);
  }
  EXPECT_EQ(LayeredWindowOf(Layered.Handle).Updates, 0) << "nothing recorded";
  // The style is read when the call comes, as a caller that adds it late expects.
  SetWindowLongPtrW(Plain.Handle, GWL_EXSTYLE, WS_EX_LAYERED);
  // This is the window that the first row saw refused; only its extended style has changed since.
  EXPECT_TRUE(
      UpdateLayeredWindow(Plain.Handle, nullptr, nullptr, &Two, Source.DC, &Origin, 0, &Blend, ULW_ALPHA));
}

TEST_F(TLayeredTest, TheWindowOwnsItsRegion) {
  // Taken before any region exists. The later comparisons with it show that each region handed to
  // the window was deleted once, with none left over.
  const DWORD Start = LiveObjects();
  TWindow W(0);
  HRGN First = CreateRectRgn(0, 0, 4, 4);
  HRGN Second = CreateRectRgn(0, 0, 2, 2);
  EXPECT_NE(SetWindowRgn(W.Handle, First, true), 0);
  EXPECT_EQ(WindowRegionOf(W.Handle), First);
  EXPECT_NE(SetWindowRgn(W.Handle, Second, false), 0);
  EXPECT_EQ(WindowRegionOf(W.Handle), Second);
  RECT Box;
  EXPECT_EQ(GetRgnBox(First, &Box), ERROR) << "the replaced region was deleted";
  // Replacing a region deletes the former one. When the new handle is the former one, that
  // deletion has to be skipped, or the window would be left with a dead region.
  EXPECT_NE(SetWindowRgn(W.Handle, Second, false), 0);
  EXPECT_EQ(GetRgnBox(Second, &Box), SIMPLEREGION) << "setting it again keeps it";
  EXPECT_NE(SetWindowRgn(W.Handle, nullptr, false), 0);
  EXPECT_EQ(WindowRegionOf(W.Handle), nullptr);
  EXPECT_EQ(GetRgnBox(Second, &Box), ERROR) << "removed and deleted";
  EXPECT_EQ(LiveObjects(), Start);

  // A refused call leaves the region with the caller and the window's own in place.
  HRGN Third = CreateRectRgn(0, 0, 1, 1);
  SetWindowRgn(W.Handle, Third, false);
  HRGN Mine = CreateRectRgn(0, 0, 1, 1);
  // Ownership passes only on success. That Mine can still be deleted below shows the failed call
  // neither took it nor freed it.
  EXPECT_EQ(SetWindowRgn(reinterpret_cast<HWND>(NativeUInt(0x7FFF0000)), Mine, false), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
  HBRUSH Brush = CreateSolidBrush(0);
  // The brush is a live object of the wrong kind, so this tests the kind of the handle and not
  // merely whether it exists.
  EXPECT_EQ(SetWindowRgn(W.Handle, reinterpret_cast<HRGN>(Brush), false), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_EQ(WindowRegionOf(W.Handle), Third);
  EXPECT_TRUE(DeleteObject(Mine));
  DeleteObject(Brush);

  // The window's end takes its region along, whichever way it goes.
  EXPECT_TRUE(DestroyWindow(W.Handle));
  EXPECT_EQ(GetRgnBox(Third, &Box), ERROR);
  EXPECT_EQ(LiveObjects(), Start);
  HRGN OnThread = nullptr;
  // Windows destroys the windows a thread owns when that thread ends. The join makes sure this has
  // happened before the region is probed, and that OnThread can be read without a lock.
  std::thread([&OnThread] {
    TWindow Left(0);
    OnThread = CreateRectRgn(0, 0, 1, 1);
    SetWindowRgn(Left.Handle, OnThread, false);
    Left.Handle = nullptr;  // not destroyed: the thread's end takes it away
  }).join();
  EXPECT_EQ(GetRgnBox(OnThread, &Box), ERROR);
  EXPECT_EQ(LiveObjects(), Start);
}

TEST_F(TLayeredTest, RedrawWindowIsCountedWithItsFlags) {
  TWindow W(0);
  EXPECT_EQ(RedrawCountOf(W.Handle), 0);
  EXPECT_TRUE(RedrawWindow(W.Handle, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW));
  EXPECT_EQ(RedrawCountOf(W.Handle), 1);
  EXPECT_EQ(RedrawFlagsOf(W.Handle), RDW_INVALIDATE | RDW_UPDATENOW);
  const RECT Part{1, 1, 2, 2};
  EXPECT_TRUE(RedrawWindow(W.Handle, &Part, nullptr, RDW_ERASE));
  EXPECT_EQ(RedrawCountOf(W.Handle), 2);
  // The flags are those of the latest call, not a union: the two from the first call are gone.
  EXPECT_EQ(RedrawFlagsOf(W.Handle), RDW_ERASE);
  EXPECT_FALSE(
      RedrawWindow(reinterpret_cast<HWND>(NativeUInt(0x7FFF0000)), nullptr, nullptr, RDW_INVALIDATE));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
  // The readers answer their defaults for a window they do not know.
  EXPECT_EQ(RedrawCountOf(nullptr), 0);
  EXPECT_EQ(WindowRegionOf(nullptr), nullptr);
  EXPECT_TRUE(LayeredWindowOf(nullptr).Bits.empty());
}

}  // namespace
