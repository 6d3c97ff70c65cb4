/*
 * Checks the GDI side of the canvas code: the region pool, saving and narrowing clips, regions and
 * their data, window origins, the shared screen canvas, and the fills, frames, arrows and tiling.
 * Most tests run a table of cases, each on a fresh memory surface, and compare the result as text
 * with one character per pixel. Clip and region tests compare boxes instead. The fixture counts
 * live GDI objects before and after, so each test also checks who owns a handle: one that is kept
 * or lost changes the count.
 */
#include "graphics/OXC.Graphics.Canvas.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "CanvasTestSupport.h"
#include "graphics/OXC.Graphics.Dib.h"
#include "platform/win/GdiTestSupport.h"
#include "platform/win/Messages.h"

namespace {

// Every test ends with as many live GDI objects as it began with. The measuring canvas, which
// lives until the graphics end, is made before counting, and the pool is emptied on both sides,
// since the handles it keeps are its own and live on between tests.
class CanvasTest : public ::testing::Test {
 protected:
  // Calling Handle forces the measuring canvas to make its DC now, before the count; made later,
  // inside a test, it would look like a leak.
  void SetUp() override {
    oxMeasureCanvas()->Handle();
    TOXCRegionManager::Finalize();
    FStart = LiveObjects();
  }
  void TearDown() override {
    TOXCRegionManager::Finalize();
    EXPECT_EQ(LiveObjects(), FStart) << "GDI objects left behind";
  }
  // Lets a test compare in the middle of its run, for instance to allow for handles that sit in
  // the pool at that point.
  DWORD Start() const { return FStart; }

 private:
  DWORD FStart = 0;
};

// A canvas over a surface's DC; the DC stays the surface's.
class TSurfaceCanvas {
 public:
  // Attaches the canvas to the surface's DC for the canvas's lifetime. The destructor detaches it
  // before the members go, and the surface, declared first, is destroyed last.
  TSurfaceCanvas(Integer Width, Integer Height) : Surface(Width, Height) { Canvas.SetHandle(Surface.DC); }
  ~TSurfaceCanvas() { Canvas.SetHandle(nullptr); }

  TSurface Surface;
  TCanvas Canvas;
};

// The box starts zeroed, so a call that fails to fill it gives the empty rectangle instead of
// leftover values.
TRect RegionBox(HRGN Region) {
  RECT B{};
  GetRgnBox(Region, &B);
  return {Integer(B.left), Integer(B.top), Integer(B.right), Integer(B.bottom)};
}

constexpr DWORD Paper = 0xFF808080;  // untouched pixels: opaque grey, unlike any fill

// ---------------------------------------------------------------------------------------------
// The region pool

TEST_F(CanvasTest, ThePoolKeepsEightHandlesAndDeletesTheOnePushedOut) {
  // Nine handles are one more than the pool holds, which forces exactly one out.
  std::vector<HRGN> Made;
  for (Integer I = 0; I < 9; ++I)
    Made.push_back(CreateRectRgn(I, 0, I + 1, 1));
  for (HRGN R : Made)
    TOXCRegionManager::Release(R);
  // Each release lands in the first slot and carries the others along: the first handle given
  // back went out of the eighth slot.
  RECT Box;
  // GetRgnBox returns ERROR for a handle that is no longer a region, so the first one released was
  // deleted, not merely dropped.
  EXPECT_EQ(GetRgnBox(Made[0], &Box), ERROR) << "the handle pushed out is deleted";
  EXPECT_EQ(LiveObjects(), Start() + 8);
  // The pool hands out the latest release first: Made[8] comes back first and Made[1] last.
  for (Integer I = 8; I >= 1; --I)
    EXPECT_EQ(TOXCRegionManager::Acquire(), Made[size_t(I)]);
  HRGN Fresh = TOXCRegionManager::Acquire();
  EXPECT_EQ(std::count(Made.begin(), Made.end(), Fresh), 0) << "an empty pool makes a new region";
  EXPECT_EQ(RegionBox(Fresh), TRect());
  // Acquired handles belong to the taker. They are deleted here instead of released, so the pool
  // stays empty for the count below.
  for (Integer I = 1; I <= 8; ++I)
    DeleteObject(Made[size_t(I)]);
  DeleteObject(Fresh);
  // Releasing null must do nothing; in particular it must not take up a slot.
  TOXCRegionManager::Release(nullptr);
  EXPECT_EQ(LiveObjects(), Start());
}

// Each thread takes handles, notes them as in use, writes a rectangle of its own into one and
// reads it back. A handle given out twice shows up in the set or as a changed rectangle, and a
// lost one in the final count.
TEST_F(CanvasTest, ThePoolUnderEightThreadsNeitherLosesNorDoublesAHandle) {
  constexpr Integer Threads = 8;
  constexpr Integer Rounds = 2000;
  // Guards the set of handles in use and not the pool, whose calls are made outside the lock so
  // that they really compete.
  std::mutex Lock;
  std::set<HRGN> InUse;
  std::atomic<Integer> Doubled{0};
  std::atomic<Integer> Changed{0};
  std::vector<std::thread> Workers;
  // T is captured by value because the loop changes it while the threads run; the rest is shared
  // by reference and outlives them through the joins below.
  for (Integer T = 0; T < Threads; ++T)
    Workers.emplace_back([&, T] {
      for (Integer I = 0; I < Rounds; ++I) {
        // Two at once now and then, so the pool runs dry and makes handles of its own.
        HRGN A = TOXCRegionManager::Acquire();
        // Every third round takes a second handle, so up to sixteen can be out at once, twice what
        // the pool holds. In the other rounds B is null.
        HRGN B = I % 3 == 0 ? TOXCRegionManager::Acquire() : nullptr;
        {
          std::lock_guard<std::mutex> Guard(Lock);
          if (!InUse.insert(A).second) ++Doubled;
          if (B && !InUse.insert(B).second) ++Doubled;
        }
        // The rectangle is unique to thread and round, so a write by another taker between this
        // line and the next would be noticed.
        SetRectRgn(A, T, I, T + 1, I + 1);
        if (RegionBox(A) != TRect(T, I, T + 1, I + 1)) ++Changed;
        {
          // The handles must leave the set before they are released. The other way round, another
          // thread could acquire one while it is still listed, and that would count as doubled.
          std::lock_guard<std::mutex> Guard(Lock);
          InUse.erase(A);
          if (B) InUse.erase(B);
        }
        TOXCRegionManager::Release(A);
        TOXCRegionManager::Release(B);
      }
    });
  // The counters and the live objects can be judged once all the threads are done.
  for (auto& W : Workers)
    W.join();
  EXPECT_EQ(Doubled.load(), 0) << "a handle was given to two takers at once";
  EXPECT_EQ(Changed.load(), 0) << "a handle was changed by another taker";
  EXPECT_LE(LiveObjects(), Start() + TOXCRegionManager::SlotCount) << "handles beyond the pool were kept";
  // Exactly the pooled handles are left; finalization deletes them (the fixture checks the count).
  TOXCRegionManager::Finalize();
  EXPECT_EQ(LiveObjects(), Start()) << "a handle was lost";
}

// ---------------------------------------------------------------------------------------------
// Clips

TEST_F(CanvasTest, SavingAndRestoringTheClipPutsItBackAsItWas) {
  struct TCase {
    const char* Name;
    Boolean Clipped;  // the DC has the clip (2, 2, 6, 5) before saving
  } Cases[] = {{"without a clip region", false}, {"with a clip region", true}};
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TSurface S(10, 10);
    if (C.Clipped) IntersectClipRect(S.DC, 2, 2, 6, 5);
    // The saved handle is given to the restoring call and never deleted here; the fixture's count
    // confirms that it does not stay behind.
    HRGN Saved = oxSaveClipRegion(S.DC);
    IntersectClipRect(S.DC, 3, 3, 4, 4);
    oxRestoreClipRegion(S.DC, Saved);
    // The box alone cannot tell a DC without a clip from one clipped to its whole surface, so the
    // presence of a region is checked separately.
    EXPECT_EQ(HasClip(S.DC), C.Clipped);
    EXPECT_EQ(ClipBox(S.DC), C.Clipped ? TRect(2, 2, 6, 5) : TRect(0, 0, 10, 10));
  }
}

TEST_F(CanvasTest, IntersectAndExcludeClipRect) {
  TSurface S(10, 10);
  // The result tells whether anything of the clip is left, as the last line of this test shows
  // with false.
  EXPECT_TRUE(oxIntersectClipRect(S.DC, {1, 1, 8, 8}));
  oxExcludeClipRect(S.DC, {5, 5, 5, 9});  // empty: nothing
  EXPECT_EQ(ClipBox(S.DC), TRect(1, 1, 8, 8));
  // Removes rows 4 to 7 over the full width of the clip, so what remains is still a rectangle: (1,
  // 1, 8, 4).
  oxExcludeClipRect(S.DC, {1, 4, 8, 8});
  EXPECT_EQ(ClipBox(S.DC), TRect(1, 1, 8, 4));
  EXPECT_FALSE(oxIntersectClipRect(S.DC, {0, 6, 10, 10})) << "the clip became empty";
}

TEST_F(CanvasTest, ClipRegionCombineWorksInLogicalCoordinates) {
  struct TCase {
    const char* Name;
    Boolean Clipped;  // the clip (0, 0, 4, 10) logical, set before
    Integer Mode;
    TRect Box;  // the clip box afterwards, logical
    Boolean Result;
  } Cases[] = {
      {"and without a clip", false, RGN_AND, {2, 3, 6, 7}, true},
      {"diff without a clip keeps the far rectangle",
       false,
       RGN_DIFF,
       {-32767 - 5, -32767 - 5, 32767 - 5, 32767 - 5},
       true},
      {"and with a clip", true, RGN_AND, {2, 3, 4, 7}, true},
      {"or with a clip", true, RGN_OR, {0, 0, 6, 10}, true},
      {"and with a clip it misses", true, RGN_AND, {0, 0, 0, 0}, false},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TSurface S(20, 20);
    SetWindowOrgEx(S.DC, -5, -5, nullptr);  // logical (-5, -5) is the surface's corner
    if (C.Clipped) IntersectClipRect(S.DC, 0, 0, 4, 10);
    // In the case that misses, the region starts at x = 4, where the clip (0, 0, 4, 10) ends.
    // Edges that touch share no pixel, so the intersection is empty.
    const TRect Given = C.Result || !C.Clipped ? TRect(2, 3, 6, 7) : TRect(4, 3, 6, 7);
    HRGN Region = CreateRectRgn(Given.Left, Given.Top, Given.Right, Given.Bottom);
    EXPECT_EQ(oxClipRegionCombine(S.DC, Region, C.Mode), C.Result);
    // The caller's region comes back with its logical coordinates, however the call shifted it in
    // between, and it still belongs to the caller, who deletes it below.
    EXPECT_EQ(RegionBox(Region), Given) << "the region is moved back";
    HRGN Clip = CreateRectRgn(0, 0, 0, 0);
    // A result of 1 means the DC has a clip region, even an empty one; 0 would mean none.
    // GetClipRgn gives device coordinates, hence the offset further down.
    ASSERT_EQ(GetClipRgn(S.DC, Clip), 1);
    RECT Box;
    if (GetRgnBox(Clip, &Box) == NULLREGION) {
      EXPECT_EQ(C.Box, TRect());
    } else {
      TRect Device = RegionBox(Clip);
      Device.Offset(-5, -5);  // device + origin = logical
      EXPECT_EQ(Device, C.Box);
    }
    DeleteObject(Clip);
    DeleteObject(Region);
  }
}

TEST_F(CanvasTest, CanvasIntersectClipAndRestore) {
  // Both kinds of canvas: a DIB canvas before its DC is made works on its clip rectangle, any
  // other on its DC's clip. Both start clipped to (2, 2, 8, 8).
  struct TCase {
    const char* Name;
    TRect Rect;
    Boolean Result;
    TRect Narrowed;  // the clip box while narrowed
  } Cases[] = {
      {"inside", {4, 4, 6, 6}, true, {4, 4, 6, 6}},
      {"overlapping", {6, 0, 12, 3}, true, {6, 2, 8, 3}},
      {"outside the clip", {8, 0, 10, 10}, false, {2, 2, 8, 8}},
      {"empty", {4, 4, 4, 6}, false, {2, 2, 8, 8}},
  };
  for (const TCase& C : Cases)
    for (Boolean HandleLess : {false, true}) {
      SCOPED_TRACE(std::string(C.Name) + (HandleLess ? ", handle-less DIB canvas" : ", DC canvas"));
      TOXCDib Dib(10, 10);
      TOXCDibCanvas DibCanvas(&Dib);
      TSurfaceCanvas Surface(10, 10);
      // Both kinds go through the same base pointer, so the routine has to find out by itself
      // which one it was given.
      TCanvas* Canvas = HandleLess ? static_cast<TCanvas*>(&DibCanvas) : &Surface.Canvas;
      if (HandleLess)
        DibCanvas.SetClipRectangle({2, 2, 8, 8});
      else
        IntersectClipRect(Surface.Surface.DC, 2, 2, 8, 8);
      // Reads the clip where each kind keeps it: in the rectangle of the DIB canvas or on the DC.
      auto Clip = [&] { return HandleLess ? DibCanvas.ClipRectangle() : ClipBox(Surface.Surface.DC); };
      // Starts as a value that is neither null nor a real handle, so a null afterwards must have
      // been written by the call.
      HRGN Saved = reinterpret_cast<HRGN>(1);
      EXPECT_EQ(oxCanvasIntersectClip(Canvas, C.Rect, Saved), C.Result);
      // When the answer is False the clip is expected untouched at (2, 2, 8, 8), not emptied.
      EXPECT_EQ(Clip(), C.Narrowed);
      if (!C.Result) {
        EXPECT_EQ(Saved, nullptr) << "a False answer leaves nothing to restore";
      }
      // A caller that restores after a False answer does no harm.
      oxCanvasRestoreClip(Canvas, Saved);
      EXPECT_EQ(Clip(), TRect(2, 2, 8, 8));
      EXPECT_FALSE(DibCanvas.HandleAllocated()) << "the clip routines never make the DIB canvas's DC";
    }
}

TEST_F(CanvasTest, TheHandleLessDibCanvasRestoresAnEmptyRegionAsTheEmptyRectangle) {
  TOXCDib Dib(4, 4);
  TOXCDibCanvas Canvas(&Dib);
  // The region is handed over without keeping the handle: the restoring call takes it, and the
  // fixture's count would show it if it stayed alive.
  oxCanvasRestoreClip(&Canvas, CreateRectRgn(0, 0, 0, 0));
  EXPECT_EQ(Canvas.ClipRectangle(), TRect());
  EXPECT_FALSE(oxRectVisible(&Canvas, {0, 0, 4, 4}));
}

TEST_F(CanvasTest, RectVisible) {
  TOXCDib Dib(10, 10);
  TOXCDibCanvas HandleLess(&Dib);
  HandleLess.SetClipRectangle({2, 2, 5, 5});
  TSurfaceCanvas Surface(10, 10);
  IntersectClipRect(Surface.Surface.DC, 2, 2, 5, 5);
  for (TCanvas* Canvas : {static_cast<TCanvas*>(&HandleLess), &Surface.Canvas}) {
    // The overlap is the single pixel (4, 4), which is enough to be visible. The next rectangle
    // starts at x = 5, where the clip ends, and is not.
    EXPECT_TRUE(oxRectVisible(Canvas, {4, 4, 9, 9}));
    EXPECT_FALSE(oxRectVisible(Canvas, {5, 0, 9, 9}));
    EXPECT_FALSE(oxRectVisible(Canvas, {3, 3, 3, 4})) << "an empty rectangle";
  }
  EXPECT_FALSE(HandleLess.HandleAllocated());
}

// ---------------------------------------------------------------------------------------------
// Regions

TEST_F(CanvasTest, RegionCombineModes) {
  struct TCase {
    const char* Name;
    TOXCRegionCombineMode Mode;
    TRect Bounds;
  } Cases[] = {
      // The region (0, 0, 4, 4) with the rectangle (2, 0, 6, 4).
      {"or", rcmOr, {0, 0, 6, 4}},     {"and", rcmAnd, {2, 0, 4, 4}},   {"xor", rcmXor, {0, 0, 6, 4}},
      {"diff", rcmDiff, {0, 0, 2, 4}}, {"copy", rcmCopy, {2, 0, 6, 4}},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TOXCRegion Region({0, 0, 4, 4});
    Region.Combine({2, 0, 6, 4}, C.Mode);
    EXPECT_EQ(Region.GetBounds(), C.Bounds);
    EXPECT_FALSE(Region.IsEmpty());
    // The one extra object is the handle of Region itself.
    EXPECT_EQ(LiveObjects(), Start() + 1) << "the rectangle's region is deleted";
  }
  {
    SCOPED_TRACE("xor leaves two pieces");
    TOXCRegion Region({0, 0, 4, 4});
    Region.Combine({2, 0, 6, 4}, rcmXor);
    // The pieces are (0, 0, 2, 4) and (4, 0, 6, 4), which the bounding box checked above cannot
    // show.
    EXPECT_EQ(TOXCRegionData::CreateFromRegion(Region.Handle())->Count(), 2);
  }
}

TEST_F(CanvasTest, RegionBoundsEmptinessAndReset) {
  auto Empty = TOXCRegion::Create();
  EXPECT_TRUE(Empty->IsEmpty());
  EXPECT_EQ(Empty->GetBounds(), TRect());
  auto Region = TOXCRegion::CreateRect({1, 2, 3, 4});
  EXPECT_EQ(Region->GetBounds(), TRect(1, 2, 3, 4));
  // The two rectangles have no pixel in common, so the region becomes empty but stays usable, as
  // the next combination shows.
  Region->Combine({5, 5, 6, 6}, rcmAnd);
  EXPECT_TRUE(Region->IsEmpty());
  EXPECT_EQ(Region->GetBounds(), TRect()) << "an empty region's bounds are the empty rectangle";
  // Gives the region some content again; otherwise the Reset below would prove nothing.
  Region->Combine({5, 5, 6, 6}, rcmOr);
  Region->Reset();
  EXPECT_TRUE(Region->IsEmpty());
}

TEST_F(CanvasTest, RegionData) {
  struct TCase {
    const char* Name;
    Boolean FromDC;
    Boolean Clipped;
    // Listed from top to bottom and from left to right, the order in which GDI stores them,
    // because the test compares them one by one.
    std::vector<RECT> Rects;  // logical
  } Cases[] = {
      {"a region", false, true, {{0, 0, 2, 1}, {4, 0, 6, 1}, {0, 1, 6, 3}}},
      {"a DC's clip, in logical coordinates", true, true, {{0, 0, 2, 1}, {4, 0, 6, 1}, {0, 1, 6, 3}}},
      {"a DC without a clip", true, false, {}},
      {"an empty region", false, false, {}},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TSurface S(10, 10);
    SetWindowOrgEx(S.DC, -3, -2, nullptr);
    HRGN Region = CreateRectRgn(0, 0, 0, 0);
    if (C.Clipped) {
      HRGN Part = CreateRectRgn(0, 0, 0, 0);
      // One helper region is reused for all the rectangles, and CombineRgn copies from it, so a
      // single delete afterwards is enough.
      for (const RECT& R : C.Rects) {
        SetRectRgn(Part, R.left, R.top, R.right, R.bottom);
        CombineRgn(Region, Region, Part, RGN_OR);
      }
      DeleteObject(Part);
    }
    if (C.Clipped && C.FromDC) {
      OffsetRgn(Region, 3, 2);  // logical to device
      // SelectClipRgn copies the region, so the test still owns Region and deletes it at the end
      // of the case.
      SelectClipRgn(S.DC, Region);
    }
    auto Data = C.FromDC ? TOXCRegionData::CreateFromDC(S.DC) : TOXCRegionData::CreateFromRegion(Region);
    // An ASSERT, since the loop below would read past the rectangles if there were fewer than
    // expected.
    ASSERT_EQ(Data->Count(), Integer(C.Rects.size()));
    if (C.Rects.empty()) {
      EXPECT_EQ(Data->Rects(), nullptr);
      EXPECT_EQ(Data->Data(), nullptr);
    } else {
      // The rectangles follow directly after the 32 bytes of the RGNDATA header. With three of
      // them the whole block is 32 + 3 * 16 = 80 bytes.
      EXPECT_EQ(reinterpret_cast<const Byte*>(Data->Rects()),
                reinterpret_cast<const Byte*>(Data->Data()) + 32);
      EXPECT_EQ(Data->Size(), 32 + C.Rects.size() * sizeof(RECT));
      for (size_t I = 0; I < C.Rects.size(); ++I)
        EXPECT_EQ(Data->Rects()[I], C.Rects[I]) << I;
    }
    DeleteObject(Region);
  }
}

// ---------------------------------------------------------------------------------------------
// Origin and window region

TEST_F(CanvasTest, MovingTheWindowOriginShiftsDrawing) {
  TSurfaceCanvas S(6, 4);
  S.Surface.Fill(Paper);
  SetWindowOrgEx(S.Surface.DC, 1, 0, nullptr);
  TPoint Previous;
  // Device is logical minus origin, so moving the drawing by (3, 2) lowers the origin from (1, 0)
  // to (-2, -2). The third argument returns the origin from before the move.
  oxMoveWindowOrigin(S.Surface.DC, {3, 2}, Previous);
  EXPECT_EQ(Previous, TPoint(1, 0));
  oxFillRect(&S.Canvas, {1, 0, 2, 1}, clWhite);  // at device (1 - 1 + 3, 0 + 2)
  TPoint Moved;
  oxMoveWindowOrigin(S.Surface.DC, -1, 0, Moved);
  EXPECT_EQ(Moved, TPoint(-2, -2));
  // Sets the origin outright, so it undoes both moves at once.
  oxSetWindowOrigin(S.Surface.DC, Previous);
  oxFillRect(&S.Canvas, {1, 0, 2, 1}, clWhite);  // at device (0, 0)
  EXPECT_EQ(Rows(S.Surface, 6, 4, Paper, {{Filled(clWhite), 'w'}}), "w.....|......|...w..|......");
}

TEST_F(CanvasTest, SetWindowRegionRedrawsOnlyWhenAsked) {
  constexpr const char16_t* Class = u"CanvasTest.Window";
  WNDCLASSW C{};
  C.lpfnWndProc = DefWindowProcW;
  C.hInstance = HInstance;
  C.lpszClassName = Class;
  RegisterClassW(&C);
  HWND Window =
      CreateWindowExW(0, Class, nullptr, WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, HInstance, nullptr);
  ASSERT_NE(Window, nullptr);
  HRGN First = CreateRectRgn(0, 0, 5, 5);
  // The window owns a region once it is set, so neither First nor Second is deleted here; the
  // fixture's count confirms that both are gone after the window.
  oxSetWindowRegion(Window, First, false);
  EXPECT_EQ(WindowRegionOf(Window), First);
  EXPECT_EQ(RedrawCountOf(Window), 0);
  HRGN Second = CreateRectRgn(0, 0, 4, 4);
  oxSetWindowRegion(Window, Second, true);
  EXPECT_EQ(WindowRegionOf(Window), Second);
  EXPECT_EQ(RedrawCountOf(Window), 1);
  // The redraw is both requested and carried out at once, not left for a later paint message.
  EXPECT_EQ(RedrawFlagsOf(Window), RDW_INVALIDATE | RDW_UPDATENOW);
  DestroyWindow(Window);  // takes the window's region along
  UnregisterClassW(Class, HInstance);
}

// ---------------------------------------------------------------------------------------------
// Shared canvases

TEST_F(CanvasTest, TheScreenCanvasGivesItsDCBackUnlessLocked) {
  TOXCScreenCanvas* Screen = oxScreenCanvas();
  EXPECT_EQ(oxScreenCanvas(), Screen) << "one shared canvas";
  EXPECT_EQ(GetDeviceCaps(Screen->Handle(), BITSPIXEL), 32) << "a screen DC";
  // Gives the DC back first, so that the count taken next is that of the canvas without one.
  Screen->Release();
  // The brush the canvas selected lives on with the canvas; the DC is what comes and goes.
  const DWORD WithoutDC = LiveObjects();
  Screen->Handle();
  EXPECT_EQ(LiveObjects(), WithoutDC + 1);
  Screen->Lock();
  // A release under a lock is ignored, not postponed: the canvas gives the DC back on a further
  // Release after Unlock, as the lines below show.
  Screen->Release();
  EXPECT_TRUE(Screen->HandleAllocated()) << "a locked canvas keeps its DC";
  EXPECT_EQ(LiveObjects(), WithoutDC + 1);
  Screen->Unlock();
  Screen->Release();
  EXPECT_FALSE(Screen->HandleAllocated());
  EXPECT_EQ(LiveObjects(), WithoutDC);
  {
    TOXCScreenCanvas Own;
    Own.Handle();
    Own.Lock();
    Own.Release();
    Own.Unlock();
    // Unlock does not make up for the earlier Release, so the DC is still there when the scope
    // ends.
    EXPECT_TRUE(Own.HandleAllocated());
  }  // never released, yet its destructor gives the DC back
  EXPECT_EQ(LiveObjects(), WithoutDC);
  Screen->Handle();
  // The graphics' end frees the shared canvases, the screen's DC with them; the measuring canvas
  // is made again for the fixture's count.
  FinalizeCanvasKeepingRender();
  oxMeasureCanvas()->Handle();
}

// ---------------------------------------------------------------------------------------------
// Fills and frames

TEST_F(CanvasTest, FillsAndFrames) {
  using TDraw = void (*)(TCanvas*);
  struct TCase {
    const char* Name;
    TDraw Draw;
    const char* Rows;  // r red, b blue
  } Cases[] = {
      {"fill",
       [](TCanvas* C) {
         oxFillRect(C, {1, 1, 3, 2}, clRed);
       },
       "......|.rr...|......|......|......"},
      {"fill with clNone",
       [](TCanvas* C) {
         oxFillRect(C, {1, 1, 3, 2}, clNone);
       },
       "......|......|......|......|......"},
      {"fill with a clear brush",
       [](TCanvas* C) {
         // The fill still happens, so it does not depend on the style of the canvas's own brush.
         C->Brush()->SetStyle(bsClear);
         oxFillRect(C, {1, 1, 3, 2}, clRed);
       },
       "......|.rr...|......|......|......"},
      {"frame",
       [](TCanvas* C) {
         oxDrawFrame(C, {0, 0, 5, 5}, clRed);
       },
       "rrrrr.|r...r.|r...r.|r...r.|rrrrr."},
      {"frame two thick",
       [](TCanvas* C) {
         // Two pixels off each side of a 5 by 5 square leave the middle pixel alone untouched.
         oxDrawFrame(C, {0, 0, 5, 5}, clRed, 2);
       },
       "rrrrr.|rrrrr.|rr.rr.|rrrrr.|rrrrr."},
      {"frame left and bottom",
       [](TCanvas* C) {
         oxDrawFrameSides(C, {0, 0, 5, 5}, clRed, 1, {mLeft, mBottom});
       },
       "r.....|r.....|r.....|r.....|rrrrr."},
      {"frame with clNone",
       [](TCanvas* C) {
         oxDrawFrame(C, {0, 0, 5, 5}, clNone);
       },
       "......|......|......|......|......"},
      {"double frame",
       [](TCanvas* C) {
         oxDrawDoubleFrame(C, {0, 0, 5, 5}, clRed, clBlue);
       },
       "rrrrr.|rbbbr.|rb.br.|rbbbr.|rrrrr."},
      {"double frame on the top",
       [](TCanvas* C) {
         // With the top side alone the second line moves down one row and keeps the full width
         // instead of being inset left and right.
         oxDrawDoubleFrame(C, {0, 0, 5, 5}, clRed, clBlue, {mTop});
       },
       "rrrrr.|bbbbb.|......|......|......"},
      {"gradient, first colour clNone",
       [](TCanvas* C) {
         oxFillGradient(C, {0, 0, 2, 1}, clNone, clBlue, true);
       },
       "bb....|......|......|......|......"},
      {"gradient, second colour clNone",
       [](TCanvas* C) {
         oxFillGradient(C, {0, 0, 2, 1}, clRed, clNone, false);
       },
       "rr....|......|......|......|......"},
      {"gradient of equal colours",
       [](TCanvas* C) {
         oxFillGradient(C, {0, 0, 2, 1}, clRed, clRed, true);
       },
       "rr....|......|......|......|......"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TSurfaceCanvas S(6, 5);
    S.Surface.Fill(Paper);
    // Covers the whole surface and so hides nothing, but gives the routines a clip that they have
    // to put back.
    IntersectClipRect(S.Surface.DC, 0, 0, 6, 5);
    C.Draw(&S.Canvas);
    EXPECT_EQ(Rows(S.Surface, 6, 5, Paper, {{Filled(clRed), 'r'}, {Filled(clBlue), 'b'}}), C.Rows);
    EXPECT_EQ(ClipBox(S.Surface.DC), TRect(0, 0, 6, 5)) << "the clip is put back";
  }
}

TEST_F(CanvasTest, ResetRectClearsEveryByte) {
  TSurface S(3, 2);
  S.Fill(Paper);
  // The whole word becomes 0, alpha byte included, which is why the picture looks for 0 and not
  // for black with some alpha.
  oxResetRect(S.DC, {1, 0, 3, 1});
  EXPECT_EQ(Rows(S, 3, 2, Paper, {{0, '0'}}), ".00|...");
}

TEST_F(CanvasTest, FocusRect) {
  struct TCase {
    const char* Name;
    TColor Color;
    TColor FontColor;
    // For clNone this is a value that no pixel should have, so its letter cannot turn up in the
    // picture by accident.
    DWORD Expected;  // the word of the focus colour's cells
  } Cases[] = {
      {"a colour", clRed, clBlue, Filled(clRed)},
      {"clDefault takes the font's colour", clDefault, clBlue, Filled(clBlue)},
      {"clDefault on a clDefault font takes the window-text colour", clDefault, clDefault,
       Filled(clWindowText)},
      {"clNone", clNone, clBlue, 0xDEADBEEF},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TSurfaceCanvas S(6, 5);
    S.Surface.Fill(Paper);
    S.Canvas.Font()->SetColor(C.FontColor);
    oxDrawFocusRect(&S.Canvas, {0, 0, 5, 5}, C.Color);
    const DWORD Corner = Paper & 0xFFFFFF;  // the corner pixel as read, written with alpha 0
    const char* Expected =
        C.Color == clNone ? "......|......|......|......|......" : "fcfcf.|c...c.|f...f.|c...c.|fcfcf.";
    EXPECT_EQ(Rows(S.Surface, 6, 5, Paper, {{C.Expected, 'f'}, {Corner, 'c'}}), Expected);
    EXPECT_FALSE(HasClip(S.Surface.DC)) << "the clip is put back";
  }
}

TEST_F(CanvasTest, CheckerboardStartsAtTheRectanglesCornerWhateverTheOrigin) {
  struct TCase {
    const char* Name;
    // The device rectangle is the logical one minus the origin: (-2, 3) less (-3, 2) is (1, 1),
    // and (6, 0) less (5, -1) is (1, 1) as well. The pictures must therefore match those without
    // an origin.
    POINT Origin;
    Integer Cell;
    TRect Rect;  // logical; device (1, 1, 7, 5) in every case
    const char* Rows;
  } Cases[] = {
      {"cells of 1", {0, 0}, 1, {1, 1, 7, 5}, "........|.BABABA.|.ABABAB.|.BABABA.|.ABABAB.|........"},
      {"cells of 2", {0, 0}, 2, {1, 1, 7, 5}, "........|.BBAABB.|.BBAABB.|.AABBAA.|.AABBAA.|........"},
      {"cells of 2 under an origin",
       {-3, 2},
       2,
       {-2, 3, 4, 7},
       "........|.BBAABB.|.BBAABB.|.AABBAA.|.AABBAA.|........"},
      {"cells of 1 under an odd origin",
       {5, -1},
       1,
       {6, 0, 12, 4},
       "........|.BABABA.|.ABABAB.|.BABABA.|.ABABAB.|........"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TSurface S(8, 6);
    S.Fill(Paper);
    SetWindowOrgEx(S.DC, C.Origin.x, C.Origin.y, nullptr);
    // An origin other than (0, 0), so that putting it back can be told from merely resetting it.
    // It must not shift the pattern either.
    SetBrushOrgEx(S.DC, 3, 1, nullptr);
    oxDrawCheckerboardEx(S.DC, C.Rect, clRed, clBlue, C.Cell);
    // The cell in the rectangle's corner has the second colour, blue, and the colours alternate
    // from there.
    EXPECT_EQ(Rows(S, 8, 6, Paper, {{Filled(clRed), 'A'}, {Filled(clBlue), 'B'}}), C.Rows);
    POINT Old;
    // SetBrushOrgEx hands out the previous origin, so this call reads it while changing it.
    SetBrushOrgEx(S.DC, 0, 0, &Old);
    EXPECT_EQ(Old.x, 3);
    EXPECT_EQ(Old.y, 1) << "the brush origin is put back";
  }
  {
    SCOPED_TRACE("no cells, or no rectangle");
    TSurface S(4, 4);
    S.Fill(Paper);
    // A cell size of 0 and a rectangle with its edges reversed both draw nothing.
    oxDrawCheckerboardEx(S.DC, {0, 0, 4, 4}, clRed, clBlue, 0);
    oxDrawCheckerboardEx(S.DC, {4, 4, 0, 0}, clRed, clBlue, 1);
    EXPECT_EQ(Rows(S, 4, 4, Paper, {}), "....|....|....|....");
  }
  TSurface S(10, 9);
  oxDrawCheckerboard(S.DC, {0, 0, 10, 9});
  // The default cells are 8 pixels: x = 7 is still in the first one and x = 8 in the next, while
  // (8, 8) lies diagonally across and has the first colour again.
  EXPECT_EQ(S.Word(0, 0), 0x00BFBFBFu);
  EXPECT_EQ(S.Word(7, 7), 0x00BFBFBFu);
  EXPECT_EQ(S.Word(8, 0), 0x00FFFFFFu);
  EXPECT_EQ(S.Word(0, 8), 0x00FFFFFFu);
  EXPECT_EQ(S.Word(8, 8), 0x00BFBFBFu);
}

TEST_F(CanvasTest, Arrows) {
  struct TCase {
    const char* Name;
    TOXCArrowKind Kind;
    // In a 9 by 9 box an upright arrow of 7 by 4 starts at (1, 2) and a sideways one of 4 by 7 at
    // (2, 1); the odd pixel left over goes below or to the right.
    const char* Rows;  // the arrow centred in (0, 0, 9, 9)
  } Cases[] = {
      {"down", akDown,
       ".........|.........|.xxxxxxx.|..xxxxx..|...xxx...|....x....|.........|.........|........."},
      {"up", akUp,
       ".........|.........|....x....|...xxx...|..xxxxx..|.xxxxxxx.|.........|.........|........."},
      {"right", akRight,
       ".........|..x......|..xx.....|..xxx....|..xxxx...|..xxx....|..xx.....|..x......|........."},
      {"left", akLeft,
       ".........|.....x...|....xx...|...xxx...|..xxxx...|...xxx...|....xx...|.....x...|........."},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TSurfaceCanvas S(9, 9);
    S.Surface.Fill(Paper);
    oxDrawArrow(&S.Canvas, {0, 0, 9, 9}, clRed, C.Kind, 96);
    EXPECT_EQ(Rows(S.Surface, 9, 9, Paper, {{Filled(clRed), 'x'}}), C.Rows);
  }
  struct TSizeCase {
    TOXCArrowKind Kind;
    Integer Dpi;
    // The arrow is 2n + 1 across its base and n + 1 deep, with n = 3 at 96 dpi and scaled from
    // there. At 144 dpi, 4.5 becomes 5, which gives 11 by 6; at 192, n = 6 gives 13 by 7.
    TSize Size;
  } Sizes[] = {
      {akDown, 96, {7, 4}},    {akUp, 96, {7, 4}},     {akLeft, 96, {4, 7}},
      {akRight, 96, {4, 7}},   {akDown, 144, {11, 6}},  // 4.5 rounds away from zero
      {akRight, 192, {7, 13}}, {akUp, 0, {1, 1}},       // n = 0: the tip alone
  };
  for (const TSizeCase& C : Sizes)
    EXPECT_EQ(oxArrowSize(C.Kind, C.Dpi), C.Size) << C.Dpi;
  TSurfaceCanvas S(9, 9);
  S.Surface.Fill(Paper);
  oxDrawArrow(&S.Canvas, {0, 0, 9, 9}, clNone, akDown, 96);
  // The pixel (4, 5) is the tip of the down arrow in the picture above, so it would be red if
  // anything had been drawn.
  EXPECT_EQ(S.Surface.Word(4, 5), Paper) << "clNone draws nothing";
}

TEST_F(CanvasTest, StretchAndTileBlt) {
  // Four different words, so the text picture shows which source pixel each target pixel came
  // from.
  TSurface Source(2, 2);
  Source.SetWord(0, 0, 0x11);
  Source.SetWord(1, 0, 0x22);
  Source.SetWord(0, 1, 0x33);
  Source.SetWord(1, 1, 0x44);
  const std::vector<std::pair<DWORD, char>> Keys = {{0x11, '1'}, {0x22, '2'}, {0x33, '3'}, {0x44, '4'}};
  struct TCase {
    const char* Name;
    Boolean Tile;
    TRect Target;
    TRect From;
    const char* Rows;
  } Cases[] = {
      {"stretch", false, {0, 0, 4, 2}, {0, 0, 2, 2}, "1122..|3344..|......|......"},
      {"tile", true, {1, 0, 6, 3}, {0, 0, 2, 2}, ".12121|.34343|.12121|......"},
      {"tile of a part", true, {0, 1, 3, 4}, {1, 0, 2, 2}, "......|222...|444...|222..."},
      {"tile of an empty source", true, {0, 0, 6, 4}, {1, 1, 1, 2}, "......|......|......|......"},
      {"tile into an empty target", true, {3, 0, 3, 4}, {0, 0, 2, 2}, "......|......|......|......"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TSurface Target(6, 4);
    Target.Fill(Paper);
    if (C.Tile)
      oxTileBlt(Target.DC, Source.DC, C.Target, C.From);
    else
      oxStretchBlt(Target.DC, Source.DC, C.Target, C.From);
    EXPECT_EQ(Rows(Target, 6, 4, Paper, Keys), C.Rows);
    // Tiles at the edge are cut without leaving a clip region behind on the target.
    EXPECT_FALSE(HasClip(Target.DC));
  }
  {
    SCOPED_TRACE("a tile under a clip copies what shows");
    TSurface Target(6, 4);
    Target.Fill(Paper);
    IntersectClipRect(Target.DC, 3, 1, 5, 2);
    // Copying each tile would mean ten thousand million copies of one pixel. The call can finish
    // in reasonable time just by keeping to the two pixels that the clip (3, 1, 5, 2) shows.
    oxTileBlt(Target.DC, Source.DC, {0, 0, 100000, 100000}, {0, 0, 1, 1});
    EXPECT_EQ(Rows(Target, 6, 4, Paper, Keys), "......|...11.|......|......");
    EXPECT_EQ(ClipBox(Target.DC), TRect(3, 1, 5, 2));
  }
}

}  // namespace
