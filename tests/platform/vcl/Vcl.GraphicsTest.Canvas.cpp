// The brush and the canvas: the handle and its creation hook, the brush's fills and its handle's
// life, the clip box, change notification and the lock.
#include <atomic>
#include <thread>

#include "TestSupport.h"
#include "Vcl.GraphicsTest.h"

namespace {

// A canvas that makes a DC of its own when first asked for one.
class THookCanvas : public TCanvas {
 public:
  ~THookCanvas() override { Release(); }
  void Release() {
    if (!FDC) return;
    SetHandle(nullptr);
    DeleteDC(FDC);
    FDC = nullptr;
  }
  int Calls = 0;

 protected:
  void CreateHandle() override {
    ++Calls;
    FDC = CreateCompatibleDC(nullptr);
    SetHandle(FDC);
  }

 private:
  HDC FDC = nullptr;
};

using CanvasTest = VclGraphicsTest;

TEST_F(CanvasTest, TheHandleComesFromTheCreationHookOnlyWhenThereIsNone) {
  THookCanvas Canvas;
  EXPECT_FALSE(Canvas.HandleAllocated());
  HDC First = Canvas.Handle();
  EXPECT_NE(First, nullptr);
  EXPECT_EQ(Canvas.Handle(), First);
  EXPECT_EQ(Canvas.Calls, 1);

  Canvas.Release();
  EXPECT_FALSE(Canvas.HandleAllocated());
  EXPECT_NE(Canvas.Handle(), nullptr);
  EXPECT_EQ(Canvas.Calls, 2);

  // A handle given from outside is used as it is.
  TTarget Target(2, 2);
  THookCanvas Given;
  Given.SetHandle(Target.DC);
  EXPECT_EQ(Given.Handle(), Target.DC);
  EXPECT_EQ(Given.Calls, 0);
  Given.SetHandle(nullptr);
}

TEST_F(CanvasTest, WithoutAHandleDrawingIsRefused) {
  TOwned<TCanvas> Canvas = MakeOwned<TCanvas>();
  ExpectRaises<EInvalidOperation>([&] { Canvas->Handle(); }, u"Canvas does not allow drawing");
  ExpectRaises<EInvalidOperation>([&] { Canvas->FillRect(TRect(0, 0, 1, 1)); },
                                  u"Canvas does not allow drawing");
  EXPECT_FALSE(Canvas->HandleAllocated());
}

// Fills write the brush's colour with alpha 0, inside the rectangle only; a clear brush writes
// nothing.
TEST_F(CanvasTest, FillRectPaintsWithTheBrush) {
  const DWORD Background = Argb(255, 0x10, 0x20, 0x30);
  struct {
    const char* Name;
    TBrushStyle Style;
    TColor Color;
    DWORD Inside;
  } const Cases[] = {
      {"solid red", bsSolid, clRed, Argb(0, 255, 0, 0)},
      {"a system colour is resolved", bsSolid, clHighlight, Argb(0, 0x00, 0x78, 0xD7)},
      {"a clear brush fills nothing", bsClear, clRed, Background},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TTarget Target(4, 3, Background);
    Target.Canvas->Brush()->SetColor(Case.Color);
    Target.Canvas->Brush()->SetStyle(Case.Style);
    Target.Canvas->FillRect(TRect(1, 1, 3, 2));
    for (Integer Y = 0; Y < 3; ++Y)
      for (Integer X = 0; X < 4; ++X) {
        const bool In = X >= 1 && X < 3 && Y == 1;
        EXPECT_EQ(Target.At(X, Y), In ? Case.Inside : Background) << X << "," << Y;
      }
  }
}

// A change of the brush takes its handle out of the DC and deletes it; the next use makes and
// selects a new one. A leftover would show in the live count or as a refused delete.
TEST_F(CanvasTest, AChangedBrushIsRemadeWithoutLeavingHandlesBehind) {
  TTarget Target(2, 1);
  TBrush* Brush = Target.Canvas->Brush();
  Brush->SetColor(clRed);
  Target.Canvas->FillRect(TRect(0, 0, 1, 1));
  const DWORD WithBrush = LiveObjects();
  Brush->SetColor(clBlue);
  EXPECT_EQ(LiveObjects(), WithBrush - 1) << "the old brush is deleted at once";
  Target.Canvas->FillRect(TRect(1, 0, 2, 1));
  EXPECT_EQ(LiveObjects(), WithBrush);
  EXPECT_EQ(Target.At(0, 0), Argb(0, 255, 0, 0));
  EXPECT_EQ(Target.At(1, 0), Argb(0, 0, 0, 255));

  // The brush selected in the DC is the canvas's own.
  HGDIOBJ Selected = SelectObject(Target.DC, GetStockObject(BLACK_BRUSH));
  EXPECT_EQ(Selected, Brush->Handle());
  SelectObject(Target.DC, Selected);

  // A clear brush has no handle; the DC gets its own brush back.
  Brush->SetStyle(bsClear);
  Target.Canvas->Handle();
  EXPECT_EQ(Brush->Handle(), nullptr);
  EXPECT_EQ(SelectObject(Target.DC, GetStockObject(BLACK_BRUSH)), GetStockObject(BLACK_BRUSH));
}

// Asking for the handle puts the brush's text background and the font's text colour in the DC;
// the DC starts the other way round, so that each value is seen to be set.
TEST_F(CanvasTest, TheBrushSetsTheTextBackgroundAndTheFontTheTextColour) {
  struct {
    const char* Name;
    TBrushStyle Style;
    TColor Color;
    Integer Mode;
    COLORREF Background;
  } const Cases[] = {
      {"solid: opaque in the brush's colour", bsSolid, clRed, OPAQUE, RGB(255, 0, 0)},
      {"a system colour is resolved", bsSolid, clBtnFace, OPAQUE, RGB(0xF0, 0xF0, 0xF0)},
      {"clear: transparent", bsClear, clBlue, TRANSPARENT, RGB(0, 0, 255)},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TTarget Target(1, 1);
    SetBkMode(Target.DC, Case.Mode == OPAQUE ? TRANSPARENT : OPAQUE);
    SetBkColor(Target.DC, RGB(1, 2, 3));
    Target.Canvas->Brush()->SetStyle(Case.Style);
    Target.Canvas->Brush()->SetColor(Case.Color);
    Target.Canvas->Handle();
    EXPECT_EQ(GetBkMode(Target.DC), Case.Mode);
    EXPECT_EQ(GetBkColor(Target.DC), Case.Background);
  }

  // A change is applied the next time the handle is asked for.
  TTarget Target(1, 1);
  Target.Canvas->Font()->SetColor(clGreen);
  Target.Canvas->Handle();
  EXPECT_EQ(GetTextColor(Target.DC), RGB(0, 0x80, 0));
  EXPECT_EQ(GetBkMode(Target.DC), OPAQUE);
  Target.Canvas->Brush()->SetStyle(bsClear);
  Target.Canvas->Font()->SetColor(clWindowText);
  EXPECT_EQ(GetBkMode(Target.DC), OPAQUE) << "not before";
  Target.Canvas->Handle();
  EXPECT_EQ(GetBkMode(Target.DC), TRANSPARENT);
  EXPECT_EQ(GetTextColor(Target.DC), RGB(0, 0, 0));
}

TEST_F(CanvasTest, BrushAssignCopiesColourAndStyleWithOneChange) {
  TOwned<TBrush> Source = MakeOwned<TBrush>();
  Source->SetColor(clGreen);
  Source->SetStyle(bsClear);
  TOwned<TBrush> Dest = MakeOwned<TBrush>();
  EXPECT_EQ(Dest->Color(), clWhite);
  EXPECT_EQ(Dest->Style(), bsSolid);
  int Changes = 0;
  Dest->SetOnChange([&](TObject*) { ++Changes; });
  Dest->Assign(Source.get());
  EXPECT_EQ(Dest->Color(), clGreen);
  EXPECT_EQ(Dest->Style(), bsClear);
  EXPECT_EQ(Changes, 1);
  Dest->SetColor(clGreen);
  EXPECT_EQ(Changes, 1) << "the same value tells nobody";
}

TEST_F(CanvasTest, ClipRectIsTheVisibleBoxInLogicalCoordinates) {
  TTarget Target(10, 8);
  EXPECT_EQ(Target.Canvas->ClipRect(), TRect(0, 0, 10, 8));
  IntersectClipRect(Target.DC, 2, 3, 20, 5);
  EXPECT_EQ(Target.Canvas->ClipRect(), TRect(2, 3, 10, 5));
  SetWindowOrgEx(Target.DC, 1, 1, nullptr);
  EXPECT_EQ(Target.Canvas->ClipRect(), TRect(3, 4, 11, 6));
}

TEST_F(CanvasTest, DrawingOperationsTellOnChange) {
  TTarget Target(4, 4);
  int Changes = 0;
  TObject* Sender = nullptr;
  Target.Canvas->SetOnChange([&](TObject* S) {
    ++Changes;
    Sender = S;
  });
  TOwned<TBitmap> Bitmap = MakeOwned<TBitmap>();
  Bitmap->SetSize(2, 2);
  Target.Canvas->FillRect(TRect(0, 0, 1, 1));
  Target.Canvas->Draw(1, 1, Bitmap.get());
  Target.Canvas->StretchDraw(TRect(0, 0, 4, 4), Bitmap.get());
  EXPECT_EQ(Changes, 3);
  EXPECT_EQ(Sender, Target.Canvas.get());

  // Nothing to draw: nothing happens, and nobody is told.
  TOwned<TBitmap> Empty = MakeOwned<TBitmap>();
  Target.Canvas->Draw(0, 0, nullptr);
  Target.Canvas->Draw(0, 0, Empty.get());
  Target.Canvas->StretchDraw(TRect(0, 0, 2, 2), Empty.get());
  EXPECT_EQ(Changes, 3);
}

// Two threads take the canvas in turn, each lock nested once; no two are ever inside together.
TEST_F(CanvasTest, LockKeepsThreadsApartAndNests) {
  TOwned<TCanvas> Canvas = MakeOwned<TCanvas>();
  std::atomic<int> Inside{0};
  std::atomic<bool> Overlapped{false};
  auto Work = [&] {
    for (int I = 0; I < 2000; ++I) {
      Canvas->Lock();
      Canvas->Lock();
      if (Inside.fetch_add(1) != 0) Overlapped = true;
      if (Canvas->LockCount() != 2) Overlapped = true;
      std::this_thread::yield();
      Inside.fetch_sub(1);
      Canvas->Unlock();
      Canvas->Unlock();
    }
  };
  std::thread A(Work);
  std::thread B(Work);
  A.join();
  B.join();
  EXPECT_FALSE(Overlapped.load());
  EXPECT_EQ(Canvas->LockCount(), 0);
}

}  // namespace

namespace {

using FontHandleTest = VclGraphicsTest;

LOGFONTW LogFontOf(HFONT Font) {
  LOGFONTW Result;
  EXPECT_EQ(GetObjectW(Font, sizeof Result, &Result), Integer(sizeof Result));
  return Result;
}

TEST_F(FontHandleTest, TheHandleDescribesTheFontAndIsMadeAgainOnlyAfterAChangeOfThatDescription) {
  const DWORD Start = LiveObjects();
  TFont Font;
  EXPECT_FALSE(Font.HandleAllocated());
  Font.SetName(u"DejaVu Serif");
  Font.SetHeight(-17);
  Font.SetStyle(TFontStyles{fsBold, fsItalic, fsUnderline, fsStrikeOut});
  Font.SetCharset(ANSI_CHARSET);
  Font.SetPitch(fpFixed);
  Font.SetOrientation(900);
  const LOGFONTW Made = LogFontOf(Font.Handle());
  EXPECT_EQ(Made.lfHeight, -17);
  EXPECT_EQ(Made.lfWeight, FW_BOLD);
  EXPECT_EQ(Made.lfItalic, 1);
  EXPECT_EQ(Made.lfUnderline, 1);
  EXPECT_EQ(Made.lfStrikeOut, 1);
  EXPECT_EQ(Made.lfCharSet, ANSI_CHARSET);
  EXPECT_EQ(Made.lfPitchAndFamily, FIXED_PITCH);
  EXPECT_EQ(Made.lfEscapement, 900);
  EXPECT_EQ(Made.lfOrientation, 900);
  EXPECT_EQ(std::u16string(Made.lfFaceName), u"DejaVu Serif");
  EXPECT_EQ(LiveObjects(), Start + 1);

  // Neither the colour nor the resolution is part of the GDI font.
  HFONT First = Font.Handle();
  Font.SetColor(clRed);
  Font.SetPixelsPerInch(144);
  EXPECT_TRUE(Font.HandleAllocated());
  EXPECT_EQ(Font.Handle(), First);

  Font.SetHeight(-9);
  EXPECT_FALSE(Font.HandleAllocated());
  EXPECT_EQ(LogFontOf(Font.Handle()).lfHeight, -9);
  EXPECT_EQ(LiveObjects(), Start + 1);

  // A name longer than a face can hold is cut to 31 characters.
  Font.SetName(std::u16string(40, u'N'));
  EXPECT_EQ(std::u16string(LogFontOf(Font.Handle()).lfFaceName), std::u16string(31, u'N'));
}

TEST_F(FontHandleTest, TheCanvasSelectsItsFontAndFollowsItsChanges) {
  TTarget Target(4, 4);
  TFont* Font = Target.Canvas->Font();
  Font->SetName(u"DejaVu Sans");
  Font->SetHeight(-20);
  TEXTMETRICW Metrics;
  ASSERT_TRUE(GetTextMetricsW(Target.Canvas->Handle(), &Metrics));
  EXPECT_EQ(Metrics.tmHeight - Metrics.tmInternalLeading, 20);

  Font->SetHeight(-30);
  ASSERT_TRUE(GetTextMetricsW(Target.Canvas->Handle(), &Metrics));
  EXPECT_EQ(Metrics.tmHeight - Metrics.tmInternalLeading, 30);

  // The DC gets its own font back when the canvas lets it go, so the font can be freed.
  Target.Canvas->SetHandle(nullptr);
  ASSERT_TRUE(GetTextMetricsW(Target.DC, &Metrics));
  EXPECT_EQ(Metrics.tmHeight - Metrics.tmInternalLeading, 11);
}

}  // namespace
