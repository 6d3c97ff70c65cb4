// The message box: its state, its layout, the two window classes it is made of (the box and its
// push buttons) and its modal loop.
#include "platform/win/MessageBox.h"

#include <cairo.h>

#include <algorithm>
#include <iterator>
#include <string>

#include "platform/rtl/System.Scope.h"
#include "platform/win/Gdi.h"
#include "platform/win/GdiCairo.h"
#include "platform/win/Input.h"
#include "platform/win/Messages.h"
#include "platform/win/ModalWindows.h"
#include "platform/win/Monitors.h"
#include "platform/win/Painting.h"
#include "platform/win/StockIcons.h"
#include "platform/win/WindowClient.h"
#include "platform/win/WindowGeometry.h"

namespace {

constexpr const char16_t* BoxClass = u"OXCMessageBox";
constexpr const char16_t* ButtonClass = u"OXCMessageBoxButton";
// What a button tells the box when it is clicked (the high word of WM_COMMAND's wParam).
constexpr Word ButtonClicked = 0;

constexpr Integer MaxButtons = 3;

struct TButtonSpec {
  const char16_t* Caption;
  Integer Answer;
};

struct TButtonSet {
  Integer Count;
  TButtonSpec Buttons[MaxButtons];
};

constexpr TButtonSpec Ok{u"OK", IDOK}, Cancel{u"Cancel", IDCANCEL}, Abort{u"&Abort", IDABORT},
    Retry{u"&Retry", IDRETRY}, Ignore{u"&Ignore", IDIGNORE}, Yes{u"&Yes", IDYES}, No{u"&No", IDNO};

// By the button code, MB_OK to MB_RETRYCANCEL.
constexpr TButtonSet ButtonSets[] = {
    {1, {Ok}},      {2, {Ok, Cancel}},    {3, {Abort, Retry, Ignore}}, {3, {Yes, No, Cancel}},
    {2, {Yes, No}}, {2, {Retry, Cancel}},
};

// The colours of the push buttons (0xRRGGBB), in the light look of the desktop's own.
constexpr unsigned ButtonFace = 0xFDFDFD;
constexpr unsigned ButtonBorder = 0xC8C8C8;
constexpr unsigned ButtonPressedFace = 0xCCE4F7;
constexpr unsigned ButtonPressedBorder = 0x005499;
constexpr unsigned AccentBorder = 0x0067C0;
constexpr COLORREF StripLine = RGB(0xDF, 0xDF, 0xDF);

Integer Scaled(Integer Value, Integer Dpi) {
  return Integer((Int64(Value) * Dpi + 48) / 96);
}

// Where everything stands, in client coordinates.
struct TLayout {
  SIZE Client;
  RECT Icon{0, 0, 0, 0};  // empty without an icon
  RECT Text{0, 0, 0, 0};
  Integer WrapWidth = 0;  // the width the text was broken for
  Integer StripTop = 0;
  RECT Buttons[MaxButtons];
};

// One box, for as long as MessageBoxW runs; the box window's GWLP_USERDATA.
struct TBox {
  const TButtonSet* Set = nullptr;
  std::u16string Text;
  std::u16string Caption;
  Boolean HasIcon = false;
  win_detail::TStockIcon IconKind = win_detail::TStockIcon::Information;
  HICON Icon = nullptr;  // shared, drawn at the box's DPI
  HFONT Font = nullptr;  // ours
  Integer Dpi = 96;
  TLayout Layout;
  HWND Window = nullptr;
  HWND Buttons[MaxButtons] = {};
  Boolean Pressed[MaxButtons] = {};
  Integer Focus = 0;         // the button that is the default
  Integer SpaceDown = -1;    // the button Space went down on
  Integer EscapeAnswer = 0;  // 0: Escape does nothing
  Integer Answer = 0;
  Boolean Done = false;
};

TBox* BoxOf(HWND Wnd) {
  return reinterpret_cast<TBox*>(GetWindowLongPtrW(Wnd, GWLP_USERDATA));
}

void Finish(TBox& Box, Integer Answer) {
  if (Box.Done) return;
  Box.Answer = Answer;
  Box.Done = true;
  // Wakes the loop when the answer came with a message sent from another thread.
  PostMessageW(Box.Window, WM_NULL, 0, 0);
}

// The button's "&" letter, upper case; 0 for none.
char16_t MnemonicOf(const char16_t* Caption) {
  for (const char16_t* P = Caption; *P; ++P)
    if (*P == u'&') {
      if (P[1] == u'&') {
        ++P;
        continue;
      }
      const char16_t C = P[1];
      return C >= u'a' && C <= u'z' ? char16_t(C - (u'a' - u'A')) : C;
    }
  return 0;
}

// ---------------------------------------------------------------------------------------------
// Layout

Integer TextWidthOf(HDC DC, const std::u16string& Text, UINT Format) {
  RECT R{0, 0, 0, 0};
  if (Text.empty()) return 0;
  DrawTextW(DC, Text.c_str(), Integer(Text.size()), &R, Format | DT_CALCRECT | DT_SINGLELINE);
  return R.right - R.left;
}

// Laid out in DC (with the box's font selected) for a client area of at most Limit.
TLayout LayOut(const TBox& Box, HDC DC, SIZE Limit) {
  const Integer Dpi = Box.Dpi;
  auto S = [Dpi](Integer V) { return Scaled(V, Dpi); };
  const Integer Margin = S(20);
  const Integer IconSize = Box.Icon ? S(32) : 0;
  const Integer IconGap = Box.Icon ? S(12) : 0;
  const Integer ButtonHeight = S(24), ButtonGap = S(8), StripPadding = S(11), StripMargin = S(12);
  TLayout L;

  Integer ButtonWidth = S(88);
  for (Integer I = 0; I < Box.Set->Count; ++I)
    ButtonWidth = std::max(ButtonWidth, TextWidthOf(DC, Box.Set->Buttons[I].Caption, 0) + S(24));
  const Integer Count = Box.Set->Count;
  const Integer Row = Count * ButtonWidth + (Count - 1) * ButtonGap;
  const Integer StripHeight = ButtonHeight + 2 * StripPadding;

  TEXTMETRICW Metrics;
  GetTextMetricsW(DC, &Metrics);
  const Integer LineHeight = std::max<Integer>(1, Metrics.tmHeight);
  L.WrapWidth = std::max(S(40), std::min(S(MessageBoxTextWidth), Limit.cx - 2 * Margin - IconSize - IconGap));
  Integer TextWidth = 0, TextHeight = 0;
  if (!Box.Text.empty()) {
    RECT R{0, 0, L.WrapWidth, 0};
    DrawTextW(DC, Box.Text.c_str(), Integer(Box.Text.size()), &R, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
    TextWidth = std::min<Integer>(R.right - R.left, L.WrapWidth);
    TextHeight = R.bottom - R.top;
  }
  // A text too long for the work area ends at its last whole line there.
  const Integer MostText = Limit.cy - StripHeight - 2 * Margin;
  if (TextHeight > MostText) TextHeight = std::max(LineHeight, MostText / LineHeight * LineHeight);

  const Integer ContentHeight = std::max(IconSize, TextHeight);
  // Room for the caption beside the frame's buttons, so that the title does not end in "...".
  const Integer CaptionWidth = TextWidthOf(DC, Box.Caption, DT_NOPREFIX) + S(96);
  L.Client.cx =
      std::max({2 * Margin + IconSize + IconGap + TextWidth, Row + 2 * StripMargin, CaptionWidth, S(240)});
  L.Client.cx = std::min<Integer>(L.Client.cx, std::max<Integer>(Limit.cx, Row + 2 * StripMargin));
  L.Client.cy = 2 * Margin + ContentHeight + StripHeight;

  if (Box.Icon) L.Icon = {Margin, Margin, Margin + IconSize, Margin + IconSize};
  // A text lower than the icon stands at the icon's middle.
  const Integer TextLeft = Margin + IconSize + IconGap;
  const Integer TextTop = Margin + (TextHeight < IconSize ? (IconSize - TextHeight) / 2 : 0);
  L.Text = {TextLeft, TextTop, TextLeft + TextWidth, TextTop + TextHeight};
  L.StripTop = L.Client.cy - StripHeight;
  for (Integer I = 0; I < Count; ++I) {
    const Integer Right = L.Client.cx - StripMargin - (Count - 1 - I) * (ButtonWidth + ButtonGap);
    L.Buttons[I] = {Right - ButtonWidth, L.StripTop + StripPadding, Right,
                    L.StripTop + StripPadding + ButtonHeight};
  }
  return L;
}

// ---------------------------------------------------------------------------------------------
// Painting

void Fill(HDC DC, const RECT& R, COLORREF Color) {
  HBRUSH Brush = CreateSolidBrush(Color);
  FillRect(DC, &R, Brush);
  DeleteObject(Brush);
}

void PaintBox(const TBox& Box, HDC DC) {
  const TLayout& L = Box.Layout;
  Fill(DC, {0, 0, L.Client.cx, L.StripTop}, GetSysColor(COLOR_WINDOW));
  Fill(DC, {0, L.StripTop, L.Client.cx, L.Client.cy}, GetSysColor(COLOR_BTNFACE));
  Fill(DC, {0, L.StripTop, L.Client.cx, L.StripTop + std::max(1, Scaled(1, Box.Dpi))}, StripLine);
  if (Box.Icon) DrawIconEx(DC, L.Icon.left, L.Icon.top, Box.Icon, 0, 0, 0, nullptr, DI_NORMAL);
  if (Box.Text.empty()) return;
  const Integer Saved = SaveDC(DC);
  TScopeExit Restore([&] { RestoreDC(DC, Saved); });
  IntersectClipRect(DC, L.Text.left, L.Text.top, L.Text.right, L.Text.bottom);
  SelectObject(DC, Box.Font);
  SetBkMode(DC, TRANSPARENT);
  SetTextColor(DC, GetSysColor(COLOR_WINDOWTEXT));
  RECT R{L.Text.left, L.Text.top, L.Text.left + L.WrapWidth, L.Text.bottom};
  DrawTextW(DC, Box.Text.c_str(), Integer(Box.Text.size()), &R, DT_WORDBREAK | DT_NOPREFIX | DT_EDITCONTROL);
}

void SetSource(cairo_t* Cr, unsigned V) {
  cairo_set_source_rgb(Cr, double((V >> 16) & 0xFF) / 255, double((V >> 8) & 0xFF) / 255,
                       double(V & 0xFF) / 255);
}

// A rounded face with a thin frame; the default button's frame is the accent colour and twice
// as thick, a pressed one is tinted.
void PaintButton(const TBox& Box, Integer Index, HDC DC) {
  const RECT& B = Box.Layout.Buttons[Index];
  const Integer W = B.right - B.left, H = B.bottom - B.top;
  Fill(DC, {0, 0, W, H}, GetSysColor(COLOR_BTNFACE));
  const Boolean Default = Index == Box.Focus;
  const Boolean Pressed = Box.Pressed[Index];
  if (cairo_t* Cr = CreateCairoForDC(DC)) {
    const double Line = std::max(1.0, double(Scaled(Default ? 2 : 1, Box.Dpi)));
    const double Inset = Line / 2;
    CairoRoundedRect(Cr, Inset, Inset, W - Line, H - Line, double(Scaled(4, Box.Dpi)));
    SetSource(Cr, Pressed ? ButtonPressedFace : ButtonFace);
    cairo_fill_preserve(Cr);
    cairo_set_line_width(Cr, Line);
    SetSource(Cr, Pressed ? ButtonPressedBorder : Default ? AccentBorder : ButtonBorder);
    cairo_stroke(Cr);
    cairo_destroy(Cr);
  }
  const Integer Saved = SaveDC(DC);
  TScopeExit Restore([&] { RestoreDC(DC, Saved); });
  SelectObject(DC, Box.Font);
  SetBkMode(DC, TRANSPARENT);
  SetTextColor(DC, GetSysColor(COLOR_BTNTEXT));
  RECT R{0, 0, W, H};
  const char16_t* Caption = Box.Set->Buttons[Index].Caption;
  DrawTextW(DC, Caption, -1, &R, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
}

// ---------------------------------------------------------------------------------------------
// The buttons

Integer IndexOf(HWND Button) {
  return Integer(GetWindowLongPtrW(Button, GWLP_USERDATA));
}

void Repaint(const TBox& Box, Integer Index) {
  if (Index >= 0 && Index < Box.Set->Count && Box.Buttons[Index])
    InvalidateRect(Box.Buttons[Index], nullptr, false);
}

void SetPressed(TBox& Box, Integer Index, Boolean Pressed) {
  if (Box.Pressed[Index] == Pressed) return;
  Box.Pressed[Index] = Pressed;
  Repaint(Box, Index);
}

// The focused button is the default one: Enter presses it.
void FocusButton(TBox& Box, Integer Index) {
  if (Index != Box.Focus) {
    const Integer Before = Box.Focus;
    Box.Focus = Index;
    Repaint(Box, Before);
    Repaint(Box, Index);
  }
  if (GetFocus() != Box.Buttons[Index]) SetFocus(Box.Buttons[Index]);
}

Boolean Inside(HWND Wnd, LPARAM Point) {
  RECT R;
  GetClientRect(Wnd, &R);
  const Integer X = GET_X_LPARAM(Point), Y = GET_Y_LPARAM(Point);
  return X >= R.left && X < R.right && Y >= R.top && Y < R.bottom;
}

LRESULT ButtonProc(HWND Wnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
  HWND Parent = GetParent(Wnd);
  TBox* Box = Parent ? BoxOf(Parent) : nullptr;
  if (!Box) return DefWindowProcW(Wnd, Msg, wParam, lParam);
  const Integer Index = IndexOf(Wnd);
  switch (Msg) {
    case WM_ERASEBKGND:
      return 1;  // the paint covers everything
    case WM_PAINT: {
      PAINTSTRUCT P;
      if (HDC DC = BeginPaint(Wnd, &P)) {
        PaintButton(*Box, Index, DC);
        EndPaint(Wnd, &P);
      }
      return 0;
    }
    case WM_PRINTCLIENT:
      if (wParam) PaintButton(*Box, Index, reinterpret_cast<HDC>(wParam));
      return 0;
    case WM_SETFOCUS:
      FocusButton(*Box, Index);
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      FocusButton(*Box, Index);
      SetCapture(Wnd);
      SetPressed(*Box, Index, true);
      return 0;
    case WM_MOUSEMOVE:
      if (GetCapture() == Wnd) SetPressed(*Box, Index, Inside(Wnd, lParam));
      return 0;
    case WM_LBUTTONUP: {
      if (GetCapture() != Wnd) return 0;
      const Boolean Click = Inside(Wnd, lParam);
      ReleaseCapture();
      SetPressed(*Box, Index, false);
      if (Click)
        SendMessageW(Parent, WM_COMMAND, MAKEWPARAM(Integer(GetWindowLongPtrW(Wnd, GWLP_ID)), ButtonClicked),
                     reinterpret_cast<LPARAM>(Wnd));
      return 0;
    }
    case WM_CAPTURECHANGED:
      SetPressed(*Box, Index, false);
      return 0;
    default:
      return DefWindowProcW(Wnd, Msg, wParam, lParam);
  }
}

// ---------------------------------------------------------------------------------------------
// The box

Boolean AnswerOf(const TBox& Box, Integer Answer) {
  for (Integer I = 0; I < Box.Set->Count; ++I)
    if (Box.Set->Buttons[I].Answer == Answer) return true;
  return false;
}

// The close box, WM_CLOSE and Escape: the box's Escape answer, or nothing.
void Dismiss(TBox& Box) {
  if (Box.EscapeAnswer) Finish(Box, Box.EscapeAnswer);
}

struct TPlace {
  HWND Owner = nullptr;  // the owner's top-level window
  RECT Around;           // what the box stands centred on
};

RECT PrimaryWorkArea() {
  MONITORINFO Info;
  GetMonitorInfoW(MonitorFromPoint({0, 0}, MONITOR_DEFAULTTOPRIMARY), &Info);
  return Info.rcWork;
}

RECT WorkAreaOf(const RECT& R) {
  MONITORINFO Info;
  GetMonitorInfoW(MonitorFromRect(&R, MONITOR_DEFAULTTONEAREST), &Info);
  return Info.rcWork;
}

// Centred on Around, then moved into the work area it lands on (its top-left corner kept
// inside when it is larger).
RECT Centred(const RECT& Around, Integer Width, Integer Height) {
  const Integer X = Around.left + (Around.right - Around.left - Width) / 2;
  const Integer Y = Around.top + (Around.bottom - Around.top - Height) / 2;
  RECT R{X, Y, X + Width, Y + Height};
  const RECT Work = WorkAreaOf(R);
  const Integer Left = std::max(Work.left, std::min(R.left, Work.right - Width));
  const Integer Top = std::max(Work.top, std::min(R.top, Work.bottom - Height));
  return {Left, Top, Left + Width, Top + Height};
}

LOGFONTW MessageFont(Integer Dpi) {
  NONCLIENTMETRICSW Metrics;
  SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof Metrics, &Metrics, 0);
  LOGFONTW Font = Metrics.lfMessageFont;
  const Integer SystemDpi = std::max<Integer>(1, GetDpiForSystem());
  Font.lfHeight =
      LONG((Int64(Font.lfHeight) * Dpi + (Font.lfHeight < 0 ? -SystemDpi / 2 : SystemDpi / 2)) / SystemDpi);
  return Font;
}

// The icon and the font at the DPI.
void TakeDpi(TBox& Box, Integer Dpi) {
  Box.Dpi = Dpi > 0 ? Dpi : 96;
  if (Box.HasIcon) Box.Icon = win_detail::SharedStockIcon(Box.IconKind, Scaled(32, Box.Dpi));
  const LOGFONTW Font = MessageFont(Box.Dpi);
  if (HFONT New = CreateFontIndirectW(&Font)) {
    if (Box.Font) DeleteObject(Box.Font);
    Box.Font = New;
  }
}

// Lays the box out for the work area Work, puts the buttons in place and answers the size of the
// window around that layout; {0, 0} when no DC could be had to measure with.
SIZE Arrange(TBox& Box, const RECT& Work) {
  RECT Window, Client;
  GetWindowRect(Box.Window, &Window);
  GetClientRect(Box.Window, &Client);
  const Integer FrameX = (Window.right - Window.left) - Client.right;
  const Integer FrameY = (Window.bottom - Window.top) - Client.bottom;
  HDC DC = CreateCompatibleDC(nullptr);
  if (!DC) return {0, 0};
  {
    TScopeExit Release([&] { DeleteDC(DC); });
    SelectObject(DC, Box.Font);
    Box.Layout = LayOut(Box, DC, {Work.right - Work.left - FrameX, Work.bottom - Work.top - FrameY});
  }
  const TLayout& L = Box.Layout;
  for (Integer I = 0; I < Box.Set->Count; ++I) {
    const RECT& B = L.Buttons[I];
    SetWindowPos(Box.Buttons[I], nullptr, B.left, B.top, B.right - B.left, B.bottom - B.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
  }
  return {L.Client.cx + FrameX, L.Client.cy + FrameY};
}

// Moved onto a monitor of another DPI: laid out again at that DPI, at the place suggested.
void ChangeDpi(TBox& Box, Integer Dpi, const RECT& Suggested) {
  TakeDpi(Box, Dpi);
  const SIZE Size = Arrange(Box, WorkAreaOf(Suggested));
  if (Size.cx <= 0) return;
  SetWindowPos(Box.Window, nullptr, Suggested.left, Suggested.top, Size.cx, Size.cy,
               SWP_NOZORDER | SWP_NOACTIVATE);
  RedrawWindow(Box.Window, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN);
}

LRESULT BoxProc(HWND Wnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
  if (Msg == WM_NCCREATE) {
    auto* Create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
    SetWindowLongPtrW(Wnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(Create->lpCreateParams));
    return DefWindowProcW(Wnd, Msg, wParam, lParam);
  }
  TBox* Box = BoxOf(Wnd);
  if (!Box) return DefWindowProcW(Wnd, Msg, wParam, lParam);
  switch (Msg) {
    case WM_ERASEBKGND:
      return 1;
    case WM_PAINT: {
      PAINTSTRUCT P;
      if (HDC DC = BeginPaint(Wnd, &P)) {
        PaintBox(*Box, DC);
        EndPaint(Wnd, &P);
      }
      return 0;
    }
    case WM_PRINTCLIENT:
      if (wParam) PaintBox(*Box, reinterpret_cast<HDC>(wParam));
      return 0;
    case WM_COMMAND:
      if (HIWORD(wParam) == ButtonClicked && AnswerOf(*Box, LOWORD(wParam))) Finish(*Box, LOWORD(wParam));
      return 0;
    case WM_CLOSE:
      Dismiss(*Box);
      return 0;
    case WM_DPICHANGED:
      if (lParam) ChangeDpi(*Box, LOWORD(wParam), *reinterpret_cast<const RECT*>(lParam));
      return 0;
    case WM_SYSCOMMAND:
      if ((wParam & 0xFFF0) == SC_CLOSE) {
        Dismiss(*Box);
        return 0;
      }
      break;
    case WM_SETFOCUS:
      // The box itself never keeps the focus: its default button takes it.
      if (Box->Buttons[Box->Focus]) SetFocus(Box->Buttons[Box->Focus]);
      return 0;
    case WM_NCDESTROY:
      SetWindowLongPtrW(Wnd, GWLP_USERDATA, 0);
      Box->Window = nullptr;
      break;
    default:
      break;
  }
  return DefWindowProcW(Wnd, Msg, wParam, lParam);
}

Boolean EnsureClasses() {
  WNDCLASSW C;
  if (!GetClassInfoW(HInstance, BoxClass, &C)) {
    C = WNDCLASSW{};
    C.lpfnWndProc = BoxProc;
    C.hInstance = HInstance;
    C.lpszClassName = BoxClass;
    if (!RegisterClassW(&C)) return false;
  }
  if (!GetClassInfoW(HInstance, ButtonClass, &C)) {
    C = WNDCLASSW{};
    C.lpfnWndProc = ButtonProc;
    C.hInstance = HInstance;
    C.lpszClassName = ButtonClass;
    if (!RegisterClassW(&C)) return false;
  }
  return true;
}

// The box's own keys, before the message is dispatched; True when it took the message.
Boolean BoxKey(TBox& Box, const MSG& M) {
  if (!Box.Window || (M.hwnd != Box.Window && !IsChild(Box.Window, M.hwnd))) return false;
  const Integer Count = Box.Set->Count;
  auto Press = [&Box](Integer Index) { Finish(Box, Box.Set->Buttons[Index].Answer); };
  auto ByLetter = [&](UINT Key) {
    for (Integer I = 0; I < Count; ++I)
      if (MnemonicOf(Box.Set->Buttons[I].Caption) == char16_t(Key)) return I;
    return Integer(-1);
  };
  const UINT Key = UINT(M.wParam);
  switch (M.message) {
    case WM_KEYDOWN:
      switch (Key) {
        case VK_TAB:
          FocusButton(Box, (Box.Focus + (GetKeyState(VK_SHIFT) < 0 ? Count - 1 : 1)) % Count);
          return true;
        case VK_LEFT:
        case VK_UP:
          FocusButton(Box, (Box.Focus + Count - 1) % Count);
          return true;
        case VK_RIGHT:
        case VK_DOWN:
          FocusButton(Box, (Box.Focus + 1) % Count);
          return true;
        case VK_RETURN:
          Press(Box.Focus);
          return true;
        case VK_SPACE:
          if (Box.SpaceDown < 0) {
            Box.SpaceDown = Box.Focus;
            SetPressed(Box, Box.Focus, true);
          }
          return true;
        case VK_ESCAPE:
          Dismiss(Box);
          return true;
        default:
          if (Key >= 'A' && Key <= 'Z') {
            if (const Integer I = ByLetter(Key); I >= 0) Press(I);
            return true;
          }
          return false;
      }
    case WM_KEYUP:
      if (Key != VK_SPACE || Box.SpaceDown < 0) return false;
      {
        const Integer Down = Box.SpaceDown;
        Box.SpaceDown = -1;
        SetPressed(Box, Down, false);
        // Space pressed on one button and let go after the focus moved presses nothing.
        if (Down == Box.Focus) Press(Down);
      }
      return true;
    case WM_SYSKEYDOWN:
      if (Key >= 'A' && Key <= 'Z')
        if (const Integer I = ByLetter(Key); I >= 0) {
          Press(I);
          return true;
        }
      return false;
    default:
      return false;
  }
}

// Makes the box's windows and puts them in place; False (the error set) when they cannot be made.
Boolean MakeWindows(TBox& Box, const TPlace& Place, UINT Type, Boolean SystemModal) {
  // The system menu makes the frame offer the close box: only where Escape has an answer.
  const DWORD Style = WS_POPUP | WS_CAPTION | WS_CLIPCHILDREN | (Box.EscapeAnswer ? WS_SYSMENU : 0);
  const DWORD ExStyle = SystemModal ? WS_EX_TOPMOST : 0;
  // Made first at the middle of where it will stand, so that its frame is measured at the DPI
  // of that monitor.
  const RECT Probe = Centred(Place.Around, 200, 100);
  Box.Window = CreateWindowExW(ExStyle, BoxClass, Box.Caption.c_str(), Style, Probe.left, Probe.top, 200, 100,
                               Place.Owner, nullptr, HInstance, &Box);
  if (!Box.Window) return false;
  for (Integer I = 0; I < Box.Set->Count; ++I) {
    Box.Buttons[I] = CreateWindowExW(0, ButtonClass, Box.Set->Buttons[I].Caption, WS_CHILD | WS_VISIBLE, 0, 0,
                                     0, 0, Box.Window, nullptr, HInstance, nullptr);
    if (!Box.Buttons[I]) return false;
    SetWindowLongPtrW(Box.Buttons[I], GWLP_ID, Box.Set->Buttons[I].Answer);
    SetWindowLongPtrW(Box.Buttons[I], GWLP_USERDATA, I);
  }
  const UINT Default = (Type & MB_DEFMASK) >> 8;
  Box.Focus = Integer(Default) < Box.Set->Count ? Integer(Default) : 0;

  RECT Window;
  GetWindowRect(Box.Window, &Window);
  const SIZE Size = Arrange(Box, WorkAreaOf(Window));
  if (Size.cx <= 0) return false;
  const RECT At = Centred(Place.Around, Size.cx, Size.cy);
  return SetWindowPos(Box.Window, nullptr, At.left, At.top, At.right - At.left, At.bottom - At.top,
                      SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace

Integer MessageBoxW(HWND Owner, const char16_t* Text, const char16_t* Caption, UINT Type) {
  const UINT Buttons = Type & MB_TYPEMASK;
  if (Buttons >= std::size(ButtonSets)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  TPlace Place;
  if (Owner) {
    if (!IsWindow(Owner)) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return 0;
    }
    Place.Owner = GetAncestor(Owner, GA_ROOT);
  }
  if (!EnsureClasses()) return 0;

  TBox Box;
  Box.Set = &ButtonSets[Buttons];
  if (Text) Box.Text = Text;
  Box.Caption = Caption ? Caption : u"Error";
  if (AnswerOf(Box, IDCANCEL))
    Box.EscapeAnswer = IDCANCEL;
  else if (Buttons == MB_OK)
    Box.EscapeAnswer = IDOK;
  Box.HasIcon = win_detail::StockIconOfMessageFlags(Type, Box.IconKind);
  TakeDpi(Box, Integer(Place.Owner ? GetDpiForWindow(Place.Owner) : GetDpiForSystem()));
  TScopeExit DeleteFont([&] {
    if (Box.Font) DeleteObject(Box.Font);
  });
  TScopeExit DestroyBox([&] {
    if (Box.Window && IsWindow(Box.Window)) DestroyWindow(Box.Window);
  });

  // Around the owner when it shows, else the primary monitor's work area.
  Place.Around = PrimaryWorkArea();
  if (Place.Owner && IsWindowVisible(Place.Owner) && !IsIconic(Place.Owner))
    GetWindowRect(Place.Owner, &Place.Around);
  const Boolean SystemModal = (Type & MB_MODEMASK) == MB_SYSTEMMODAL;
  if (!MakeWindows(Box, Place, Type, SystemModal)) return 0;

  // The windows to disable are taken while the box is hidden, so that the window active now is
  // the one activated again afterwards.
  TModalWindowsDisabled Modal(Box.Window);
  ShowWindow(Box.Window, SW_SHOWNORMAL);
  if (SystemModal) {
    SetWindowPos(Box.Window, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    SetForegroundWindow(Box.Window);
  }
  FocusButton(Box, Box.Focus);
  MessageBeep(Box.HasIcon ? (Type & MB_ICONMASK) : MB_OK);

  Boolean Quit = false;
  WPARAM QuitCode = 0;
  while (!Box.Done) {
    if (!Box.Window) {
      // Destroyed from outside: as if dismissed.
      Box.Answer = Box.EscapeAnswer;
      break;
    }
    MSG M;
    const Integer Got = GetMessageW(&M, nullptr, 0, 0);
    if (Got <= 0) {
      Quit = Got == 0;
      QuitCode = M.wParam;
      Box.Answer = Box.EscapeAnswer;
      break;
    }
    if (BoxKey(Box, M)) continue;
    TranslateMessage(&M);
    DispatchMessageW(&M);
  }
  // The other windows come back before the box goes, so that activation returns to the window
  // active before rather than to whatever lies under the box.
  Modal.End();
  if (Box.Window) DestroyWindow(Box.Window);
  if (Quit) PostQuitMessage(Integer(QuitCode));
  return Box.Answer;
}
