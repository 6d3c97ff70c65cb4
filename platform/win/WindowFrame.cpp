// The frame of captioned windows: its layout, hit test, painting, caption buttons, our modal move
// and size loop and the small system menu.
#include "platform/win/WindowFrame.h"

#include <algorithm>
#include <array>

#include "platform/rtl/System.Scope.h"
#include "platform/win/Input.h"
#include "platform/win/Monitors.h"
#include "platform/win/Painting.h"
#include "platform/win/SystemSettings.h"
#include "platform/win/WindowClient.h"
#include "platform/win/WindowObjects.h"

using namespace win_detail;

namespace {

// Gives top-level windows their frame: where its parts lie, which one a point hits, how they are
// painted and what presses and keys do. FrameLayoutFor works out the layout from style, size and
// DPI, and WM_NCCALCSIZE, hit testing and painting all use it, so they agree. DefaultFrameMessage
// is the way in: it turns presses and keys into WM_SYSCOMMAND, which runs the move and size loop
// or the system menu. These loops take messages themselves and handlers may destroy the window
// meanwhile, so state is copied out under the lock and the handle is tested again.
Integer Scale(Integer Value, UINT Dpi) {
  // Adding 48, half of 96, rounds to the nearest pixel: 10 at 120 DPI is (1200 + 48) / 96 = 13.
  // The 64-bit product keeps large values from overflowing.
  return Integer((Int64(Value) * Int64(Dpi) + 48) / 96);
}

// Right and bottom are exclusive, so of two rectangles that share an edge only one holds a point
// on it, and an empty rectangle holds none.
Boolean Inside(const RECT& R, POINT P) {
  return P.x >= R.left && P.x < R.right && P.y >= R.top && P.y < R.bottom;
}

Boolean IsEmpty(const RECT& R) {
  return R.right <= R.left || R.bottom <= R.top;
}

Boolean Same(const RECT& A, const RECT& B) {
  return A.left == B.left && A.top == B.top && A.right == B.right && A.bottom == B.bottom;
}

// What FrameLayoutOf reads of a window under the lock.
struct TFrameFacts {
  Boolean Exists = false;
  DWORD Style = 0;
  DWORD ExStyle = 0;
  Boolean TopLevel = false;
  Boolean Zoomed = false;
  Boolean Iconic = false;
  RECT Bounds{0, 0, 0, 0};
  Boolean Active = false;
  Boolean Dark = false;
  // The caption button being tracked, HTNOWHERE for none. It is painted in the pressed colour
  // while Pressed is true and in the hot colour otherwise.
  LRESULT Button = HTNOWHERE;
  Boolean Pressed = false;
  UnicodeString Text;
};

// Copies the fields so that callers can send messages and paint without holding the lock. For an
// unknown handle Exists stays false and the other fields keep their defaults. The text is copied
// on request, as only painting needs it.
TFrameFacts FactsOf(HWND Wnd, Boolean WithText = false) {
  TFrameFacts F;
  TWindowSystem& S = Tables();
  std::lock_guard G(S.Lock);
  TWindowRef W = FindWindowLocked(S, Wnd);
  if (!W) return F;
  F.Exists = true;
  F.Style = W->Style;
  F.ExStyle = W->ExStyle;
  F.TopLevel = !W->Parent && !W->MessageOnly;
  // A window minimised from the maximised state counts as minimised here, so Zoomed and Iconic are
  // not both true in the facts.
  F.Zoomed = W->Zoomed && !W->Iconic;
  F.Iconic = W->Iconic;
  F.Bounds = W->Bounds;
  F.Active = W->FrameActive;
  F.Dark = W->FrameDark;
  F.Button = W->FrameButton;
  F.Pressed = W->FrameButtonPressed;
  if (WithText) F.Text = W->Text;
  return F;
}

// Step runs under the lock, so callers only set fields in it and redraw after it has returned.
// When the window is gone Step does not run, and whatever it would have captured keeps its earlier
// value.
template <typename TStep>
void ChangeFrameState(HWND Wnd, TStep Step) {
  TWindowSystem& S = Tables();
  std::lock_guard G(S.Lock);
  if (TWindowRef W = FindWindowLocked(S, Wnd)) Step(*W);
}

UINT DpiOf(HWND Wnd) {
  const UINT Dpi = GetDpiForWindow(Wnd);
  // A zero answer falls back to the system's DPI, so that scaling does not shrink every measure to
  // nothing.
  return Dpi ? Dpi : GetDpiForSystem();
}

// ---------------------------------------------------------------------------------------------
// Hit test

LRESULT HitTestLayout(const TFrameLayout& L, POINT P) {
  // P is relative to the window's top-left, as the layout's rectangles are. The tests run in order
  // and the first match wins: client, sizing edges, buttons, then the caption behind the buttons.
  if (!Inside(L.Window, P)) return HTNOWHERE;
  if (Inside(L.Client, P)) return HTCLIENT;
  // A frame that is not ours has no parts to tell apart, so whatever lies outside the client is
  // plain border.
  if (!L.Ours) return HTBORDER;
  const Integer W = L.Window.right, H = L.Window.bottom;
  const Boolean Left = P.x < L.Border, Right = P.x >= W - L.Border;
  const Boolean Top = P.y < L.Border, Bottom = P.y >= H - L.Border;
  if (L.Sizing && (Left || Right || Top || Bottom)) {
    // The corners reach a little along each side, as a user aims at them.
    const Boolean NearLeft = P.x < L.Corner, NearRight = P.x >= W - L.Corner;
    // Corner only lengthens the corners along the border strip. With Border 4 and Corner 12, the
    // point (8, 2) is top-left, while (8, 8) lies inside the border and goes on to the button and
    // caption tests.
    const Boolean NearTop = P.y < L.Corner, NearBottom = P.y >= H - L.Corner;
    if ((Left && NearTop) || (Top && NearLeft)) return HTTOPLEFT;
    if ((Right && NearTop) || (Top && NearRight)) return HTTOPRIGHT;
    if ((Left && NearBottom) || (Bottom && NearLeft)) return HTBOTTOMLEFT;
    if ((Right && NearBottom) || (Bottom && NearRight)) return HTBOTTOMRIGHT;
    if (Left) return HTLEFT;
    if (Right) return HTRIGHT;
    if (Top) return HTTOP;
    return HTBOTTOM;
  }
  // The buttons lie on the caption band, so they must be tried before it or a press on them would
  // move the window.
  if (Inside(L.CloseButton, P)) return HTCLOSE;
  if (Inside(L.MaxButton, P)) return HTMAXBUTTON;
  if (Inside(L.MinButton, P)) return HTMINBUTTON;
  if (Inside(L.SysMenu, P)) return HTSYSMENU;
  if (Inside(L.CaptionBand, P)) return HTCAPTION;
  // What remains is a border that does not size, or the strip of the client edge.
  return HTBORDER;
}

// Moves the point into window coordinates first: for a window at (100, 50), screen point (110, 58)
// is tested as (10, 8). A window that no longer exists gives HTNOWHERE.
LRESULT HitTestScreen(HWND Wnd, POINT Screen) {
  const TFrameLayout L = FrameLayoutOf(Wnd);
  RECT R;
  if (!GetWindowRect(Wnd, &R)) return HTNOWHERE;
  return HitTestLayout(L, {Screen.x - R.left, Screen.y - R.top});
}

// ---------------------------------------------------------------------------------------------
// Painting

struct TFramePalette {
  COLORREF Fill, Outline, Text, Hot, Pressed;
};

TFramePalette PaletteOf(Boolean Dark, Boolean Active) {
  if (Dark)
    return Active ? TFramePalette{RGB(32, 32, 32), RGB(90, 90, 90), RGB(255, 255, 255), RGB(58, 58, 58),
                                  RGB(80, 80, 80)}
                  : TFramePalette{RGB(43, 43, 43), RGB(58, 58, 58), RGB(128, 128, 128), RGB(58, 58, 58),
                                  RGB(80, 80, 80)};
  return Active ? TFramePalette{RGB(255, 255, 255), RGB(43, 87, 154), RGB(0, 0, 0), RGB(229, 229, 229),
                                RGB(202, 202, 202)}
                : TFramePalette{RGB(243, 243, 243), RGB(170, 170, 170), RGB(153, 153, 153),
                                RGB(229, 229, 229), RGB(202, 202, 202)};
}

// The close button takes these backgrounds in both the dark and the light palette, in place of Hot
// and Pressed.
constexpr COLORREF CloseHot = RGB(232, 17, 35);
constexpr COLORREF ClosePressed = RGB(241, 112, 122);

// Borrows the DC but owns the brushes: one is made for each colour at its first use, kept in
// FBrushes and deleted with the painter. Copying is off because two copies would delete the same
// brushes.
class TPainter {
 public:
  explicit TPainter(HDC DC) : FDC(DC) {}
  ~TPainter() {
    for (auto& [Color, Brush] : FBrushes)
      DeleteObject(Brush);
  }
  TPainter(const TPainter&) = delete;
  TPainter& operator=(const TPainter&) = delete;

  void Fill(const RECT& R, COLORREF C) {
    // Empty rectangles are dropped here, so callers can pass parts that a small window has
    // squeezed to nothing.
    if (!IsEmpty(R)) FillRect(FDC, &R, BrushOf(C));
  }
  void Fill(Integer L, Integer T, Integer R, Integer B, COLORREF C) { Fill(RECT{L, T, R, B}, C); }
  void Dot(Integer X, Integer Y, COLORREF C) { Fill(X, Y, X + 1, Y + 1, C); }
  // A rectangle's outline of 1-pixel lines.
  void Outline(const RECT& R, COLORREF C) {
    // The lines lie within R. As right and bottom are exclusive, the last row is R.bottom - 1 and
    // the last column R.right - 1.
    Fill(R.left, R.top, R.right, R.top + 1, C);
    Fill(R.left, R.bottom - 1, R.right, R.bottom, C);
    Fill(R.left, R.top, R.left + 1, R.bottom, C);
    Fill(R.right - 1, R.top, R.right, R.bottom, C);
  }
  HDC DC() const { return FDC; }

 private:
  // The brush returned stays the painter's and must not be deleted by the caller.
  HBRUSH BrushOf(COLORREF C) {
    for (auto& [Color, Brush] : FBrushes)
      if (Color == C) return Brush;
    FBrushes.emplace_back(C, CreateSolidBrush(C));
    return FBrushes.back().second;
  }
  HDC FDC;
  std::vector<std::pair<COLORREF, HBRUSH>> FBrushes;
};

// The caption buttons' glyphs, drawn with 1-pixel lines in a square of Size centred in R.
void DrawGlyph(TPainter& P, const RECT& R, LRESULT Button, Boolean Zoomed, Integer Size, COLORREF C) {
  // Half of the spare room goes on each side: Size 10 in a button 46 by 30 starts 18 pixels from
  // its left and 10 from its top.
  const Integer X = R.left + (R.right - R.left - Size) / 2, Y = R.top + (R.bottom - R.top - Size) / 2;
  switch (Button) {
    case HTMINBUTTON:
      P.Fill(X, Y + Size / 2, X + Size, Y + Size / 2 + 1, C);
      return;
    case HTMAXBUTTON:
      if (!Zoomed) {
        P.Outline({X, Y, X + Size, Y + Size}, C);
      } else {
        // Restore: the window in front and the one behind it showing above and to the right.
        const Integer Shift = std::max<Integer>(2, Size / 5);
        // With Size 10, Shift is 2: the front square is 8 by 8 at the lower left, and the four
        // fills after it draw only the part of the rear square that the front one leaves
        // uncovered.
        P.Outline({X, Y + Shift, X + Size - Shift, Y + Size}, C);
        P.Fill(X + Shift, Y, X + Size, Y + 1, C);
        P.Fill(X + Size - 1, Y, X + Size, Y + Size - Shift, C);
        P.Fill(X + Shift, Y, X + Shift + 1, Y + Shift, C);
        P.Fill(X + Size - Shift, Y + Size - Shift - 1, X + Size, Y + Size - Shift, C);
      }
      return;
    case HTCLOSE:
      // Each row gets one dot of each diagonal: with Size 10, row 0 sets columns 0 and 9, and row
      // 1 sets columns 1 and 8.
      for (Integer I = 0; I < Size; ++I) {
        P.Dot(X + I, Y + I, C);
        P.Dot(X + Size - 1 - I, Y + I, C);
      }
      return;
    case HTSYSMENU:
      // A small window: its outline and its caption bar.
      P.Outline({X, Y + 1, X + Size, Y + Size - 1}, C);
      P.Fill(X, Y + 2, X + Size, Y + 3, C);
      return;
    default:
      return;
  }
}

void DrawClientEdge(TPainter& P, const TFrameLayout& L) {
  if (!L.Edge) return;
  RECT R{L.Client.left - L.Edge, L.Client.top - L.Edge, L.Client.right + L.Edge, L.Client.bottom + L.Edge};
  // Draws one ring a pixel wide and then shrinks R by a pixel on each side, so the second call
  // lands just inside the first. The bottom and right lines come last and take the corners they
  // share with the others.
  auto Edge = [&](COLORREF TopLeft, COLORREF BottomRight) {
    P.Fill(R.left, R.top, R.right, R.top + 1, TopLeft);
    P.Fill(R.left, R.top, R.left + 1, R.bottom, TopLeft);
    P.Fill(R.left, R.bottom - 1, R.right, R.bottom, BottomRight);
    P.Fill(R.right - 1, R.top, R.right, R.bottom, BottomRight);
    R = {R.left + 1, R.top + 1, R.right - 1, R.bottom - 1};
  };
  Edge(GetSysColor(COLOR_BTNSHADOW), GetSysColor(COLOR_BTNHIGHLIGHT));
  Edge(GetSysColor(COLOR_3DDKSHADOW), GetSysColor(COLOR_3DLIGHT));
}

LOGFONTW CaptionFont(Boolean Tool, UINT Dpi) {
  NONCLIENTMETRICSW M;
  M.cbSize = sizeof M;
  SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof M, &M, 0);
  LOGFONTW F = Tool ? M.lfSmCaptionFont : M.lfCaptionFont;
  const UINT System = GetDpiForSystem();
  // The metrics are taken as being for the system's DPI, so the height is converted to the
  // window's: -12 with a system at 96 becomes -18 at 144. The sign, which tells character height
  // from cell height, is kept.
  if (System && System != Dpi) F.lfHeight = LONG(Int64(F.lfHeight) * Int64(Dpi) / Int64(System));
  return F;
}

// The caption font selected into DC for text on a transparent background; the DC's state comes
// back and the font is freed when the scope ends.
class TCaptionFontScope {
 public:
  TCaptionFontScope(HDC DC, Boolean Tool, UINT Dpi) : FDC(DC) {
    const LOGFONTW Logical = CaptionFont(Tool, Dpi);
    FFont = CreateFontIndirectW(&Logical);
    // The state is saved before the font and mode change, so that restoring it brings the old font
    // back. Colour and clipping set by the scope's user are undone with it.
    FSaved = SaveDC(DC);
    SelectObject(DC, FFont);
    SetBkMode(DC, TRANSPARENT);
  }
  TCaptionFontScope(const TCaptionFontScope&) = delete;
  TCaptionFontScope& operator=(const TCaptionFontScope&) = delete;
  ~TCaptionFontScope() {
    // Restoring comes first because it takes the font out of the DC; a font should not be deleted
    // while it is selected.
    RestoreDC(FDC, FSaved);
    DeleteObject(FFont);
  }

 private:
  HDC FDC;
  HFONT FFont = nullptr;
  Integer FSaved = 0;
};

void PaintFrame(HDC DC, const TFrameLayout& L, const TFrameFacts& F, UINT Dpi) {
  TPainter P(DC);
  const TFramePalette C = PaletteOf(F.Dark, F.Active);
  // The client with its edge around it. The strips filled below go round this rectangle, so
  // painting the frame leaves the client's pixels alone, and DrawClientEdge later draws the ring
  // between the two.
  const RECT Inner{L.Client.left - L.Edge, L.Client.top - L.Edge, L.Client.right + L.Edge,
                   L.Client.bottom + L.Edge};
  const Integer W = L.Window.right, H = L.Window.bottom;
  P.Fill(0, 0, W, Inner.top, C.Fill);
  P.Fill(0, Inner.bottom, W, H, C.Fill);
  // The side strips run only between the top and bottom ones, which already cover the corners.
  P.Fill(0, Inner.top, Inner.left, Inner.bottom, C.Fill);
  P.Fill(Inner.right, Inner.top, W, Inner.bottom, C.Fill);
  if (L.Border > 0) P.Outline(L.Window, C.Outline);

  const Integer Glyph = Scale(10, Dpi);
  const std::array<std::pair<LRESULT, RECT>, 3> Buttons{
      {{HTMINBUTTON, L.MinButton}, {HTMAXBUTTON, L.MaxButton}, {HTCLOSE, L.CloseButton}}};
  // Ends at the leftmost button that is shown, so that the title stops short of it whichever
  // buttons the style gives.
  Integer TextRight = L.CaptionBand.right;
  for (const auto& [Code, R] : Buttons) {
    if (IsEmpty(R)) continue;
    TextRight = std::min<Integer>(TextRight, R.left);
    COLORREF Ink = C.Text;
    // During tracking the button keeps a background after the pointer slides off it: it goes from
    // pressed to hot, and back when the pointer returns.
    if (F.Button == Code) {
      const Boolean Close = Code == HTCLOSE;
      P.Fill(R, F.Pressed ? (Close ? ClosePressed : C.Pressed) : (Close ? CloseHot : C.Hot));
      if (Close) Ink = RGB(255, 255, 255);
    }
    DrawGlyph(P, R, Code, F.Zoomed, L.Tool ? Scale(8, Dpi) : Glyph, Ink);
  }
  Integer TextLeft = L.CaptionBand.left + Scale(8, Dpi);
  if (!IsEmpty(L.SysMenu)) {
    DrawGlyph(P, L.SysMenu, HTSYSMENU, false, Scale(12, Dpi), C.Text);
    TextLeft = L.SysMenu.right;
  }
  if (L.Caption > 0 && !F.Text.empty()) {
    RECT T{TextLeft, L.CaptionBand.top, TextRight - Scale(4, Dpi), L.CaptionBand.bottom};
    if (!IsEmpty(T)) {
      // The scope must end before DrawClientEdge runs: its restore lifts the clip set to the
      // title's rectangle, which would otherwise cut the edge away.
      TCaptionFontScope Font(DC, L.Tool, Dpi);
      SetTextColor(DC, C.Text);
      IntersectClipRect(DC, T.left, T.top, T.right, T.bottom);
      // DT_NOPREFIX shows an ampersand in the title as it is, and a title too long for T ends in
      // an ellipsis.
      DrawTextW(DC, F.Text.c_str(), Integer(F.Text.size()), &T,
                DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX | DT_LEFT);
    }
  }
  DrawClientEdge(P, L);
}

// ---------------------------------------------------------------------------------------------
// Loops of ours

// The end of a loop of ours: WM_QUIT was taken (posted again once the loop is left).
struct TQuit {
  Boolean Taken = false;
  WPARAM Code = 0;
  // Posting from the destructor covers every way out of the block, early returns included. Without
  // it the loop around ours would never see the WM_QUIT taken here, and the program would go on
  // running.
  ~TQuit() {
    if (Taken) PostQuitMessage(Integer(Code));
  }
};

// Client and non-client kinds both count: the press comes as a non-client message, but a window
// with the capture gets client ones.
Boolean IsMouseMove(UINT Msg) {
  return Msg == WM_MOUSEMOVE || Msg == WM_NCMOUSEMOVE;
}
Boolean IsButtonUp(UINT Msg) {
  return Msg == WM_LBUTTONUP || Msg == WM_NCLBUTTONUP;
}
Boolean IsButtonDown(UINT Msg) {
  return Msg == WM_LBUTTONDOWN || Msg == WM_NCLBUTTONDOWN || Msg == WM_RBUTTONDOWN ||
         Msg == WM_NCRBUTTONDOWN || Msg == WM_LBUTTONDBLCLK || Msg == WM_NCLBUTTONDBLCLK;
}

// Takes the next message for a loop of ours; False when the loop must end (WM_QUIT, noted in Quit).
Boolean NextMessage(MSG& M, TQuit& Quit) {
  // The null handle takes messages for every window of the thread, so the others keep painting
  // while a loop of ours runs. A negative result, an error, also ends the loop but leaves Quit
  // unset, so no quit is posted.
  const Integer Got = GetMessageW(&M, nullptr, 0, 0);
  if (Got > 0) return true;
  if (Got == 0) {
    Quit.Taken = true;
    Quit.Code = M.wParam;
  }
  return false;
}

WPARAM CommandOfButton(LRESULT Button, Boolean Zoomed) {
  switch (Button) {
    case HTMINBUTTON:
      return SC_MINIMIZE;
    case HTMAXBUTTON:
      return Zoomed ? SC_RESTORE : SC_MAXIMIZE;
    default:
      return SC_CLOSE;
  }
}

// A caption button held down: pressed while the pointer is over it, until the release; released
// over it, its command.
void TrackButton(HWND Wnd, LRESULT Button) {
  // FrameButton is the loop's running mark as well as the painted state, so it has to be set
  // before the loop starts.
  ChangeFrameState(Wnd, [&](TWindowObject& W) {
    W.FrameButton = Button;
    W.FrameButtonPressed = true;
  });
  RedrawWindowFrame(Wnd);
  SetCapture(Wnd);
  Boolean Chosen = false;
  POINT Last{0, 0};
  {
    TQuit Quit;
    MSG M;
    // Tracking ends without a command when the window goes, the capture is lost or FrameButton is
    // changed, as DefaultFrameMessage does on WM_NCLBUTTONUP. NextMessage stands last so that no
    // message is taken from the queue once one of these holds.
    while (IsWindow(Wnd) && GetCapture() == Wnd && FactsOf(Wnd).Button == Button && NextMessage(M, Quit)) {
      if (IsMouseMove(M.message)) {
        const Boolean Over = HitTestScreen(Wnd, M.pt) == Button;
        // Redraws only when the pointer crosses the button's edge, not at every move.
        if (FactsOf(Wnd).Pressed != Over) {
          ChangeFrameState(Wnd, [&](TWindowObject& W) { W.FrameButtonPressed = Over; });
          RedrawWindowFrame(Wnd);
        }
        continue;
      }
      if (IsButtonUp(M.message)) {
        Chosen = HitTestScreen(Wnd, M.pt) == Button;
        Last = M.pt;
        break;
      }
      // Keys are swallowed during the press; Escape gives it up with Chosen still false.
      if (IsKeyMessage(M.message)) {
        if (M.message == WM_KEYDOWN && M.wParam == VK_ESCAPE) break;
        continue;
      }
      // Other mouse messages are dropped so that nothing else reacts during the press, while
      // paints, timers and the like are dispatched.
      if (IsMouseMessage(M.message)) continue;
      TranslateMessage(&M);
      DispatchMessageW(&M);
    }
    if (!IsWindow(Wnd)) return;
    // Reached by every way out that leaves the window alive, so no button stays highlighted. The
    // mark is cleared before the capture is released and before any command is sent.
    ChangeFrameState(Wnd, [](TWindowObject& W) {
      W.FrameButton = HTNOWHERE;
      W.FrameButtonPressed = false;
    });
    if (GetCapture() == Wnd) ReleaseCapture();
    RedrawWindowFrame(Wnd);
    if (Quit.Taken) return;
  }
  // Sent last, with the button's look already back, as the command may destroy the window or start
  // a loop of its own. IsZoomed is asked now, so the button restores or maximises by the window's
  // present state.
  if (Chosen)
    SendMessageW(Wnd, WM_SYSCOMMAND, CommandOfButton(Button, IsZoomed(Wnd)), MAKELPARAM(Last.x, Last.y));
}

// The sides a WMSZ_ code moves.
struct TSides {
  Boolean Left, Top, Right, Bottom;
};
// The codes run edge by edge: left, right, then top, top-left, top-right, then the three bottom
// ones in that order; any other code moves nothing.
TSides SidesOf(WPARAM Side) {
  // WMSZ_TOPRIGHT, 5, lies in the top range 3 to 5 and is named for the right, so Top and Right
  // are set and nothing else.
  const Boolean Top = Side >= WMSZ_TOP && Side <= WMSZ_TOPRIGHT;
  const Boolean Bottom = Side >= WMSZ_BOTTOM && Side <= WMSZ_BOTTOMRIGHT;
  const Boolean Left = Side == WMSZ_LEFT || Side == WMSZ_TOPLEFT || Side == WMSZ_BOTTOMLEFT;
  const Boolean Right = Side == WMSZ_RIGHT || Side == WMSZ_TOPRIGHT || Side == WMSZ_BOTTOMRIGHT;
  return {Left, Top, Right, Bottom};
}

// Pixels one arrow key adds to the move or size, the same at every DPI.
constexpr Integer KeyboardStep = 8;

// Our modal move (Side 0) or size loop, by the pointer from Start, or by the keyboard.
void MoveSizeLoop(HWND Wnd, Boolean Size, WPARAM Side, POINT Start, Boolean Keyboard) {
  const TFrameFacts F = FactsOf(Wnd);
  // Only a top-level window in its normal state can be moved or sized here; a maximised or
  // minimised one is left alone.
  if (!F.Exists || !F.TopLevel || F.Zoomed || F.Iconic) return;
  const RECT Original = F.Bounds;
  // The track sizes: the window's, and never smaller than room for its frame.
  MINMAXINFO Info{};
  // Info starts at zero, and a field still zero afterwards sets no limit: the minimum falls back
  // to the frame's size and the maximum to MaxSurfaceSide.
  SendMessageW(Wnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&Info));
  if (!IsWindow(Wnd)) return;
  const TFrameLayout L = FrameLayoutOf(Wnd);
  // What the frame takes is the window less its client: a window 300 wide with a client 284 wide
  // gives 16.
  const Integer FrameWidth = L.Window.right - (L.Client.right - L.Client.left);
  const Integer FrameHeight = L.Window.bottom - (L.Client.bottom - L.Client.top);
  const Integer MinW = std::max<Integer>(Info.ptMinTrackSize.x, FrameWidth);
  const Integer MinH = std::max<Integer>(Info.ptMinTrackSize.y, FrameHeight);
  // A given maximum below the minimum is raised to it, because std::clamp needs its lower bound
  // not to exceed the upper.
  const Integer MaxW = Info.ptMaxTrackSize.x > 0 ? std::max(Info.ptMaxTrackSize.x, MinW) : MaxSurfaceSide;
  const Integer MaxH = Info.ptMaxTrackSize.y > 0 ? std::max(Info.ptMaxTrackSize.y, MinH) : MaxSurfaceSide;

  SetCapture(Wnd);
  SendMessageW(Wnd, WM_ENTERSIZEMOVE, 0, 0);
  RECT Current = Original;
  POINT Delta{0, 0};
  auto Track = [&] {
    // Each step applies the whole Delta to Original and not to Current. Clamping, or a handler's
    // change to one step, therefore does not pile up, and coming back to the start gives the first
    // rectangle again.
    RECT R = Original;
    if (!Size) {
      R = {R.left + Delta.x, R.top + Delta.y, R.right + Delta.x, R.bottom + Delta.y};
      SendMessageW(Wnd, WM_MOVING, 0, reinterpret_cast<LPARAM>(&R));
    } else {
      const TSides S = SidesOf(Side);
      // The opposite side stays put and the width is clamped. With left 100, right 400, MinW 200
      // and Delta.x 150, the wanted 150 becomes 200 and left becomes 200; without the clamp the
      // window would shrink past its minimum.
      if (S.Left) R.left = R.right - std::clamp<Integer>(R.right - R.left - Delta.x, MinW, MaxW);
      if (S.Right) R.right = R.left + std::clamp<Integer>(R.right - R.left + Delta.x, MinW, MaxW);
      if (S.Top) R.top = R.bottom - std::clamp<Integer>(R.bottom - R.top - Delta.y, MinH, MaxH);
      if (S.Bottom) R.bottom = R.top + std::clamp<Integer>(R.bottom - R.top + Delta.y, MinH, MaxH);
      // The handler may change R in place, and its answer is used without another clamp.
      SendMessageW(Wnd, WM_SIZING, Side, reinterpret_cast<LPARAM>(&R));
    }
    if (!IsWindow(Wnd) || Same(R, Current)) return;
    Current = R;
    // A move passes SWP_NOSIZE, so a WM_MOVING handler can shift the window but not resize it.
    SetWindowPos(Wnd, nullptr, R.left, R.top, R.right - R.left, R.bottom - R.top,
                 SWP_NOZORDER | SWP_NOACTIVATE | (Size ? 0 : SWP_NOSIZE));
  };
  Boolean Revert = false;
  {
    TQuit Quit;
    MSG M;
    for (;;) {
      if (!IsWindow(Wnd)) return;
      if (GetCapture() != Wnd) {
        Revert = true;  // taken away: the move did not happen
        break;
      }
      // A quit leaves Revert false, so the window stays where it has got to.
      if (!NextMessage(M, Quit)) break;
      if (IsMouseMove(M.message)) {
        // In a keyboard loop pointer moves are ignored, or they would overwrite the Delta that the
        // arrows have built up.
        if (!Keyboard) {
          Delta = {M.pt.x - Start.x, M.pt.y - Start.y};
          Track();
        }
        continue;
      }
      // Releasing the button ends a drag. A keyboard loop has no button held, so there a press
      // ends it too, and the place reached is kept.
      if (IsButtonUp(M.message) || (Keyboard && IsButtonDown(M.message))) break;
      if (M.message == WM_KEYDOWN || M.message == WM_SYSKEYDOWN) {
        const WPARAM K = M.wParam;
        if (K == VK_ESCAPE) {
          Revert = true;
          break;
        }
        if (K == VK_RETURN) break;
        if (K == VK_LEFT || K == VK_RIGHT || K == VK_UP || K == VK_DOWN) {
          // The keyboard's first arrow picks the side it sizes.
          if (Size && Side == 0)
            Side = K == VK_LEFT    ? WMSZ_LEFT
                   : K == VK_RIGHT ? WMSZ_RIGHT
                   : K == VK_UP    ? WMSZ_TOP
                                   : WMSZ_BOTTOM;
          // The first arrow picks the side and moves it at once: Right picks WMSZ_RIGHT and widens
          // the window by 8. A later arrow across that side still changes Delta, but SidesOf lets
          // no side follow it.
          Delta.x += K == VK_LEFT ? -KeyboardStep : K == VK_RIGHT ? KeyboardStep : 0;
          Delta.y += K == VK_UP ? -KeyboardStep : K == VK_DOWN ? KeyboardStep : 0;
          Track();
        }
        continue;
      }
      if (IsKeyMessage(M.message) || IsMouseMessage(M.message)) continue;
      TranslateMessage(&M);
      DispatchMessageW(&M);
    }
    if (Revert && !Same(Current, Original))
      SetWindowPos(Wnd, nullptr, Original.left, Original.top, Original.right - Original.left,
                   Original.bottom - Original.top, SWP_NOZORDER | SWP_NOACTIVATE);
    if (GetCapture() == Wnd) ReleaseCapture();
    // Pairs with WM_ENTERSIZEMOVE on every way out that leaves the window alive, cancelled moves
    // and quits included.
    if (IsWindow(Wnd)) SendMessageW(Wnd, WM_EXITSIZEMOVE, 0, 0);
  }
}

void MoveOrSize(HWND Wnd, WPARAM Command, LPARAM Point) {
  // The low four bits of the command carry the side or hit code, so they are split off before
  // comparing: SC_SIZE + 2 is a size by the right side.
  const WPARAM Code = Command & 0xFFF0;
  const WPARAM Low = Command & 0xF;
  const Boolean Size = Code == SC_SIZE;
  // A press (a caption's hit code, a border's side) moves by the pointer while the left button is
  // down; the plain commands of the system menu move by the keyboard.
  const Boolean Pointer = Low != 0 && (GetKeyState(VK_LBUTTON) & 0x8000);
  // A size needs a side code up to WMSZ_BOTTOMRIGHT, 8. For a move Low only says that a press
  // began it, so its value is not checked.
  if (Size && Low > WMSZ_BOTTOMRIGHT) return;
  POINT P{GET_X_LPARAM(Point), GET_Y_LPARAM(Point)};
  if (Point == 0 || !Pointer) GetCursorPos(&P);
  // StartSystemMoveSize is asked first and our own loop runs only if it answers false. It takes a
  // hit code, so the side is turned back: 2 becomes HTLEFT + 1, which is HTRIGHT.
  if (Pointer && StartSystemMoveSize(Wnd, Size ? Integer(HTLEFT) + Integer(Low) - 1 : Integer(HTCAPTION), P))
    return;
  MoveSizeLoop(Wnd, Size, Size ? Low : 0, P, !Pointer);
}

// ---------------------------------------------------------------------------------------------
// The system menu

struct TMenuItem {
  const char16_t* Text;
  // Compared with the virtual key of a key press, which for letters is the upper-case character.
  // It should match the letter after the ampersand in Text.
  char16_t Key;
  WPARAM Command;
  Boolean Enabled;
};

struct TMenuState {
  std::array<TMenuItem, 6> Items;
  // Index of the highlighted item, -1 for none. Select and NextEnabled set it only to enabled
  // items or -1, so Return can use it without a further test.
  Integer Selected = -1;
  Integer ItemHeight = 0;
  Integer Pad = 0;
  UINT Dpi = 96;
};

constexpr const char16_t* MenuClass = u"OXCSystemMenu";

Integer ItemAt(const TMenuState& S, POINT Client) {
  if (Client.x < 0 || Client.y < S.Pad) return -1;
  // With Pad 3 and ItemHeight 22, y 50 gives (50 - 3) / 22 = 2, the third item. The lower bound of
  // 1 avoids a division by zero.
  const Integer I = (Client.y - S.Pad) / std::max<Integer>(S.ItemHeight, 1);
  return I < Integer(S.Items.size()) ? I : -1;
}

LRESULT MenuProc(HWND Wnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
  // The window only paints: RunSystemMenu's loop takes the keys and mouse messages before they are
  // dispatched.
  if (Msg != WM_PAINT) return DefWindowProcW(Wnd, Msg, wParam, lParam);
  PAINTSTRUCT PS;
  HDC DC = BeginPaint(Wnd, &PS);
  // EndPaint has to match BeginPaint on the early return as well. The painter and font scope below
  // are destroyed before it runs, while the DC is still valid.
  TScopeExit End([&] { EndPaint(Wnd, &PS); });
  const auto* S = reinterpret_cast<const TMenuState*>(GetWindowLongPtrW(Wnd, GWLP_USERDATA));
  // The pointer is null until RunSystemMenu stores it, and again just before the menu is
  // destroyed.
  if (!S) return 0;
  RECT Client;
  GetClientRect(Wnd, &Client);
  TPainter P(DC);
  P.Fill(Client, GetSysColor(COLOR_MENU));
  P.Outline(Client, GetSysColor(COLOR_BTNSHADOW));
  TCaptionFontScope Font(DC, false, S->Dpi);
  for (Integer I = 0; I < Integer(S->Items.size()); ++I) {
    const TMenuItem& It = S->Items[size_t(I)];
    RECT R{1, S->Pad + I * S->ItemHeight, Client.right - 1, S->Pad + (I + 1) * S->ItemHeight};
    const Boolean Hot = I == S->Selected;
    if (Hot) P.Fill(R, GetSysColor(COLOR_HIGHLIGHT));
    SetTextColor(DC, !It.Enabled ? GetSysColor(COLOR_GRAYTEXT)
                     : Hot       ? GetSysColor(COLOR_HIGHLIGHTTEXT)
                                 : GetSysColor(COLOR_MENUTEXT));
    R.left += Scale(24, S->Dpi);
    // Without DT_NOPREFIX the ampersand marks the underlined letter; -1 means that the text ends
    // at its terminating zero.
    DrawTextW(DC, It.Text, -1, &R, DT_SINGLELINE | DT_VCENTER | DT_LEFT);
  }
  return 0;
}

void EnsureMenuClass() {
  WNDCLASSW C;
  // The class is registered once and found here at later openings.
  if (GetClassInfoW(HInstance, MenuClass, &C)) return;
  C = WNDCLASSW{};
  C.lpfnWndProc = MenuProc;
  C.hInstance = HInstance;
  C.lpszClassName = MenuClass;
  RegisterClassW(&C);
}

Integer NextEnabled(const TMenuState& S, Integer From, Integer Step) {
  const Integer N = Integer(S.Items.size());
  for (Integer K = 1; K <= N; ++K) {
    // The remainder of a negative number is negative in C++, so N is added: From 0 with Step -1
    // gives -1, then 5 of 6 items. K runs up to N, so a lone enabled item finds itself again; -1
    // means that none is enabled.
    const Integer I = ((From + Step * K) % N + N) % N;
    if (S.Items[size_t(I)].Enabled) return I;
  }
  return -1;
}

// The small system menu at Screen (its top-left), opened by the keyboard (the first enabled item
// selected) or by a press; its choice becomes WM_SYSCOMMAND.
void RunSystemMenu(HWND Wnd, POINT Screen, Boolean Keyboard) {
  const TFrameFacts F = FactsOf(Wnd);
  if (!F.Exists || !(F.Style & WS_SYSMENU)) return;
  const Boolean Restored = !F.Zoomed && !F.Iconic;
  TMenuState S{{{{u"&Restore", u'R', SC_RESTORE, !Restored},
                 {u"&Move", u'M', SC_MOVE, Restored},
                 {u"&Size", u'S', SC_SIZE, Restored && (F.Style & WS_THICKFRAME) != 0},
                 {u"Mi&nimize", u'N', SC_MINIMIZE, !F.Iconic && (F.Style & WS_MINIMIZEBOX) != 0},
                 {u"Ma&ximize", u'X', SC_MAXIMIZE, !F.Zoomed && (F.Style & WS_MAXIMIZEBOX) != 0},
                 {u"&Close", u'C', SC_CLOSE, true}}}};
  S.Dpi = DpiOf(Wnd);
  S.ItemHeight = Scale(22, S.Dpi);
  S.Pad = Scale(3, S.Dpi);
  // In a normal window Restore is disabled, so the keyboard starts on Move.
  if (Keyboard) S.Selected = NextEnabled(S, -1, 1);
  EnsureMenuClass();
  // At 96 DPI the height is 2 * 3 + 6 * 22 = 138.
  const Integer Width = Scale(160, S.Dpi), Height = 2 * S.Pad + Integer(S.Items.size()) * S.ItemHeight;
  // WS_EX_NOACTIVATE leaves the activation and the focus where they were. Keys then come addressed
  // to another window, which works because the loop below takes them from the queue whatever their
  // window.
  HWND Menu = CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, MenuClass, u"", WS_POPUP,
                              Screen.x, Screen.y, Width, Height, Wnd, nullptr, HInstance, nullptr);
  if (!Menu) return;
  // S lives on this function's stack, so the menu window must not outlast the call with this
  // pointer in place.
  SetWindowLongPtrW(Menu, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&S));
  SetWindowTypeHint(Menu, TWindowTypeHint::PopupMenu);
  ShowWindow(Menu, SW_SHOWNOACTIVATE);
  // The capture brings presses outside the menu to the loop, and losing it closes the menu.
  SetCapture(Menu);
  WPARAM Chosen = 0;
  auto Select = [&](Integer I) {
    if (I == S.Selected) return;
    S.Selected = I;
    InvalidateRect(Menu, nullptr, false);
  };
  auto ItemUnder = [&](POINT Pt) {
    ScreenToClient(Menu, &Pt);
    RECT C;
    GetClientRect(Menu, &C);
    return Inside(C, Pt) ? ItemAt(S, Pt) : -2;  // -2: outside the menu
  };
  {
    TQuit Quit;
    MSG M;
    while (IsWindow(Menu) && IsWindow(Wnd) && GetCapture() == Menu && NextMessage(M, Quit)) {
      if (IsMouseMove(M.message)) {
        // A disabled item leaves the highlight where it was; the padding or a point outside the
        // menu clears it.
        const Integer I = ItemUnder(M.pt);
        if (I >= 0 && S.Items[size_t(I)].Enabled)
          Select(I);
        else if (I < 0)
          Select(-1);
        continue;
      }
      if (IsButtonDown(M.message)) {
        if (ItemUnder(M.pt) == -2) break;  // a press outside closes the menu
        continue;
      }
      if (IsButtonUp(M.message)) {
        // A release over an enabled item chooses it, so pressing, dragging and releasing works. A
        // release elsewhere, such as that of the press that opened the menu, keeps it open.
        const Integer I = ItemUnder(M.pt);
        if (I >= 0 && S.Items[size_t(I)].Enabled) {
          Chosen = S.Items[size_t(I)].Command;
          break;
        }
        continue;
      }
      if (M.message == WM_KEYDOWN || M.message == WM_SYSKEYDOWN) {
        const WPARAM K = M.wParam;
        if (K == VK_ESCAPE || K == VK_MENU || K == VK_F10) break;
        if (K == VK_UP || K == VK_DOWN) {
          // With nothing selected, Up starts from 0 and wraps back to Close, the last item, while
          // Down starts from -1 and finds the first enabled one.
          Select(NextEnabled(S, S.Selected < 0 && K == VK_UP ? 0 : S.Selected, K == VK_UP ? -1 : 1));
          continue;
        }
        if (K == VK_RETURN) {
          if (S.Selected >= 0) Chosen = S.Items[size_t(S.Selected)].Command;
          break;
        }
        const auto Found = std::find_if(S.Items.begin(), S.Items.end(), [&](const TMenuItem& It) {
          return It.Enabled && WPARAM(It.Key) == K;
        });
        if (Found != S.Items.end()) {
          Chosen = Found->Command;
          break;
        }
        continue;
      }
      if (IsKeyMessage(M.message) || IsMouseMessage(M.message)) continue;
      TranslateMessage(&M);
      DispatchMessageW(&M);
    }
    if (IsWindow(Menu)) {
      // Cleared first, so that a paint during the destruction finds no state and draws nothing.
      SetWindowLongPtrW(Menu, GWLP_USERDATA, 0);
      DestroyWindow(Menu);
    }
    if (Quit.Taken) return;
  }
  // Sent once the menu and its capture are gone, because Move and Size start a loop that needs the
  // capture. Their low bits and the point are zero, which MoveOrSize takes as a move by the
  // keyboard.
  if (Chosen && IsWindow(Wnd)) SendMessageW(Wnd, WM_SYSCOMMAND, Chosen, 0);
}

// Where the system menu opens: under its place on the caption, or the caption's top-left.
POINT SystemMenuPoint(HWND Wnd) {
  const TFrameLayout L = FrameLayoutOf(Wnd);
  RECT R{0, 0, 0, 0};
  GetWindowRect(Wnd, &R);
  if (!IsEmpty(L.SysMenu)) return {R.left + L.SysMenu.left, R.top + L.SysMenu.bottom};
  return {R.left + L.CaptionBand.left, R.top + L.CaptionBand.bottom};
}

// Alt pressed and released with no other key between: the menu bar's key.
thread_local Boolean GAltAlone = false;

}  // namespace

namespace win_detail {

// Works from its arguments and the system metrics alone and looks at no window, so WM_NCCALCSIZE
// can ask about a size the window does not have yet. All rectangles are relative to the window's
// top-left.
TFrameLayout FrameLayoutFor(DWORD Style, DWORD ExStyle, Boolean TopLevel, Boolean Zoomed, UINT Dpi,
                            Integer Width, Integer Height) {
  TFrameLayout L;
  Width = std::max<Integer>(Width, 0);
  Height = std::max<Integer>(Height, 0);
  L.Window = {0, 0, Width, Height};
  // WS_CAPTION is made of two bits, WS_BORDER and WS_DLGFRAME, so a plain non-zero test would take
  // a bordered window for a captioned one.
  const Boolean Captioned = TopLevel && (Style & WS_CAPTION) == WS_CAPTION;
  L.Ours = TopLevel && (Captioned || (Style & (WS_THICKFRAME | WS_DLGFRAME)));
  L.Edge = (ExStyle & WS_EX_CLIENTEDGE) ? 2 : 0;
  L.Tool = (ExStyle & WS_EX_TOOLWINDOW) != 0;
  if (!L.Ours) {
    L.Border = (Style & WS_BORDER) ? 1 : 0;
  } else {
    L.Sizing = (Style & WS_THICKFRAME) && !Zoomed;
    // A maximised window has no border and no sizing edges, so its caption starts right at the
    // window's edge.
    L.Border = Zoomed                    ? 0
               : (Style & WS_THICKFRAME) ? GetSystemMetricsForDpi(SM_CXSIZEFRAME, Dpi)
                                         : GetSystemMetricsForDpi(SM_CXFIXEDFRAME, Dpi);
    L.Caption = Captioned ? GetSystemMetricsForDpi(L.Tool ? SM_CYSMCAPTION : SM_CYCAPTION, Dpi) : 0;
    L.Corner = L.Border + Scale(8, Dpi);
  }
  const Integer B = L.Border;
  L.CaptionBand = {B, B, std::max(Width - B, B), std::min(B + L.Caption, std::max(Height - B, B))};
  if (L.Caption > 0 && (Style & WS_SYSMENU)) {
    const Integer ButtonWidth = GetSystemMetricsForDpi(L.Tool ? SM_CXSMSIZE : SM_CXSIZE, Dpi);
    // Buttons are laid from the right, X being the right end of the room left. With a band from 4
    // to 396 and a width of 36, close takes 360 to 396 and the next 324 to 360. Once the room is
    // used up a button comes out empty.
    Integer X = L.CaptionBand.right;
    auto Place = [&](RECT& R) {
      R = {std::max(X - ButtonWidth, L.CaptionBand.left), L.CaptionBand.top, X, L.CaptionBand.bottom};
      X = R.left;
    };
    Place(L.CloseButton);
    if (!L.Tool) {
      if (Style & WS_MAXIMIZEBOX) Place(L.MaxButton);
      if (Style & WS_MINIMIZEBOX) Place(L.MinButton);
      // As wide as the caption is high, but cut where the buttons begin.
      L.SysMenu = {L.CaptionBand.left, L.CaptionBand.top,
                   std::min<Integer>(L.CaptionBand.left + L.Caption, X), L.CaptionBand.bottom};
    }
  }
  // For a window 300 by 200 with Border 4, Caption 23 and Edge 2, Side is 6 and the client runs
  // from (6, 29) to (294, 194).
  const Integer Side = B + L.Edge;
  L.Client = {Side, B + L.Caption + L.Edge, std::max(Width - Side, Side), 0};
  L.Client.bottom = std::max<Integer>(Height - Side, L.Client.top);
  L.Client.top = std::min<Integer>(L.Client.top, Height);
  L.Client.bottom = std::max(L.Client.bottom, L.Client.top);
  return L;
}

TFrameLayout FrameLayoutOf(HWND Wnd) {
  const TFrameFacts F = FactsOf(Wnd);
  if (!F.Exists) return {};
  return FrameLayoutFor(F.Style, F.ExStyle, F.TopLevel, F.Zoomed, DpiOf(Wnd), F.Bounds.right - F.Bounds.left,
                        F.Bounds.bottom - F.Bounds.top);
}

Boolean DrawWindowFrame(HWND Wnd, HDC DC) {
  const TFrameFacts F = FactsOf(Wnd, true);
  if (!F.Exists) return false;
  const UINT Dpi = DpiOf(Wnd);
  const TFrameLayout L = FrameLayoutFor(F.Style, F.ExStyle, F.TopLevel, F.Zoomed, Dpi,
                                        F.Bounds.right - F.Bounds.left, F.Bounds.bottom - F.Bounds.top);
  // False tells the caller that nothing was drawn, as for a window that does not exist.
  if (!L.Ours) return false;
  PaintFrame(DC, L, F, Dpi);
  return true;
}

void RedrawWindowFrame(HWND Wnd) {
  // Asked at every change of a control's text: the style says whether there is a frame of ours
  // before its layout is worked out.
  const TFrameFacts F = FactsOf(Wnd);
  if (!F.Exists || !F.TopLevel || !(F.Style & WS_VISIBLE) || !(F.Style & (WS_DLGFRAME | WS_THICKFRAME)))
    return;
  // Sent as a message and not drawn here, so that a window which paints its own frame handles it.
  // The 1 stands for the whole frame.
  SendMessageW(Wnd, WM_NCPAINT, 1, 0);
}

// True means that Result is the answer. False leaves the message to the caller, even where
// something was already done with it, as for key releases.
Boolean DefaultFrameMessage(HWND Wnd, UINT Msg, WPARAM wParam, LPARAM lParam, LRESULT& Result) {
  Result = 0;
  switch (Msg) {
    case WM_NCCALCSIZE: {
      if (!lParam) return true;
      // wParam 1 gives NCCALCSIZE_PARAMS, whose first rectangle is the window's new one.
      RECT& R = *reinterpret_cast<RECT*>(lParam);
      const TFrameFacts F = FactsOf(Wnd);
      if (!F.Exists) return true;
      const TFrameLayout L = FrameLayoutFor(F.Style, F.ExStyle, F.TopLevel, F.Zoomed, DpiOf(Wnd),
                                            R.right - R.left, R.bottom - R.top);
      // The layout starts at (0, 0), so R's old corner is added back: R from (100, 50) to (400,
      // 250) with a client from (6, 29) to (294, 194) becomes (106, 79) to (394, 244).
      R = {R.left + L.Client.left, R.top + L.Client.top, R.left + L.Client.right, R.top + L.Client.bottom};
      return true;
    }
    case WM_NCHITTEST:
      Result = HitTestScreen(Wnd, {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
      return true;
    case WM_NCACTIVATE: {
      // Any non-zero wParam draws it active (-1 too, which keeps a caption active while a popup of
      // the window has the activation).
      const Boolean Active = wParam != 0;
      Boolean Changed = false;
      ChangeFrameState(Wnd, [&](TWindowObject& W) {
        Changed = W.FrameActive != Active;
        W.FrameActive = Active;
      });
      // Redrawn only on a real change, and outside the lock, since the redraw reads the window's
      // facts again.
      if (Changed) RedrawWindowFrame(Wnd);
      Result = 1;
      return true;
    }
    case WM_NCLBUTTONDOWN:
      switch (wParam) {
        case HTCAPTION:
          // The hit code in the low bits tells MoveOrSize that a press began the move; a bare
          // SC_MOVE would go by the keyboard.
          SendMessageW(Wnd, WM_SYSCOMMAND, SC_MOVE | HTCAPTION, lParam);
          return true;
        case HTSYSMENU:
          SendMessageW(Wnd, WM_SYSCOMMAND, SC_MOUSEMENU, lParam);
          return true;
        case HTMINBUTTON:
        case HTMAXBUTTON:
        case HTCLOSE:
          TrackButton(Wnd, LRESULT(wParam));
          return true;
        default:
          // The hit codes from HTLEFT to HTBOTTOMRIGHT run in the order of the WMSZ_ codes, so the
          // difference plus 1 is the side: HTBOTTOMRIGHT gives 17 - 10 + 1 = 8.
          if (wParam >= WPARAM(HTLEFT) && wParam <= WPARAM(HTBOTTOMRIGHT))
            SendMessageW(Wnd, WM_SYSCOMMAND, SC_SIZE + (wParam - HTLEFT + 1), lParam);
          return true;
      }
    case WM_NCLBUTTONUP:
      // Ends a button's tracking without its command, as a handler that took the press over asks.
      ChangeFrameState(Wnd, [](TWindowObject& W) { W.FrameButton = HTNOWHERE; });
      return true;
    case WM_NCLBUTTONDBLCLK:
      if (wParam == WPARAM(HTCAPTION)) {
        const TFrameFacts F = FactsOf(Wnd);
        if (F.Style & WS_MAXIMIZEBOX)
          SendMessageW(Wnd, WM_SYSCOMMAND, F.Zoomed ? SC_RESTORE : SC_MAXIMIZE, lParam);
      } else if (wParam == WPARAM(HTSYSMENU)) {
        SendMessageW(Wnd, WM_SYSCOMMAND, SC_CLOSE, lParam);
      } else {
        // A second press on a button acts as the first did.
        return DefaultFrameMessage(Wnd, WM_NCLBUTTONDOWN, wParam, lParam, Result);
      }
      return true;
    case WM_SYSKEYDOWN:
      // Alt going down sets the mark; another key pressed with it, as in Alt+F, clears it, so the
      // release of Alt then asks for no menu.
      GAltAlone = wParam == VK_MENU;
      return false;
    case WM_KEYDOWN:
      GAltAlone = false;
      return false;
    case WM_SYSKEYUP:
    case WM_KEYUP: {
      // Alt alone, or F10 without Shift (which asks for the context menu), is the menu bar's key.
      const Boolean Alone = wParam == VK_MENU && GAltAlone;
      if (wParam == VK_MENU) GAltAlone = false;
      // The command goes to the root window, as the key may have reached a child control that has
      // no frame.
      if (Alone || (wParam == VK_F10 && !(GetKeyState(VK_SHIFT) & 0x8000)))
        SendMessageW(GetAncestor(Wnd, GA_ROOT), WM_SYSCOMMAND, SC_KEYMENU, 0);
      return false;
    }
    case WM_SYSCHAR:
      GAltAlone = false;
      // The space in lParam tells Alt+Space from Alt alone or F10, which send 0; SC_KEYMENU opens
      // the system menu only for the space.
      if (wParam == u' ') SendMessageW(GetAncestor(Wnd, GA_ROOT), WM_SYSCOMMAND, SC_KEYMENU, u' ');
      return true;
    case WM_SYSCOMMAND:
      // The mask removes the low four bits, where SC_MOVE and SC_SIZE carry their hit code or
      // side; MoveOrSize still gets the whole wParam.
      switch (wParam & 0xFFF0) {
        case SC_MOVE:
        case SC_SIZE:
          MoveOrSize(Wnd, wParam, lParam);
          return true;
        case SC_MOUSEMENU:
          RunSystemMenu(Wnd, SystemMenuPoint(Wnd), false);
          return true;
        case SC_KEYMENU:
          if (lParam == u' ') RunSystemMenu(Wnd, SystemMenuPoint(Wnd), true);
          return true;
        default:
          return false;
      }
    default:
      return false;
  }
}

}  // namespace win_detail
