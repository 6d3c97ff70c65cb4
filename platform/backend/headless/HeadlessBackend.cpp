// The headless back end: peers in memory, a screen composed from them on demand, and the test
// interface over both.
#include <png.h>

#include <algorithm>
#include <cstring>
#include <mutex>

#include "platform/backend/headless/Headless.h"
#include "platform/backend/headless/HeadlessClipboard.h"
#include "platform/win/Input.h"
#include "platform/win/Messages.h"
#include "platform/win/Monitors.h"
#include "platform/win/SystemSettings.h"
#include "platform/win/WindowBackend.h"
#include "platform/win/WindowGeometry.h"
#include "platform/win/WindowObjects.h"

using namespace win_detail;
using gdi_detail::TGdiBitmap;
using gdi_detail::TRegion;

namespace {

// I * J / 255 rounded to the nearest, the raster stand-in's blend arithmetic.
inline unsigned Mul(unsigned I, unsigned J) {
  // Exact for operands from 0 to 255, without a division: 128 * 255 gives T = 32768, and (32768 +
  // 128) >> 8 is 128 again.
  const unsigned T = I * J + 128;
  return (T + (T >> 8)) >> 8;
}

// What one window shows, either the shared surface of Present or the copied bits of ShowBits. The
// back end's lock guards the fields, so they are read only inside Compose or With.
struct THeadlessPeer : TPeer {
  // The surface the last present showed: the screen reads it in place, as a compositor reads a
  // window's buffer, so presenting copies nothing.
  std::shared_ptr<const TGdiBitmap> Surface;
  // The bounding box of the last present alone; each present overwrites it.
  RECT LastDirty;
  Integer Presents = 0;
  // A layered window's own bits, shown in place of the surface; with PerPixel their alpha counts,
  // otherwise the window is opaque.
  Boolean ShowsBits = false;
  // Size of the layered bits. Pixels holds exactly Width * Height entries, row after row without
  // padding, which is what Shown indexes by.
  Integer Width = 0;
  Integer Height = 0;
  std::vector<Cardinal> Pixels;
  Boolean PerPixel = false;
  Byte BitsAlpha = 255;

  // What the peer shows: ShownWidth by ShownHeight pixels.
  Integer ShownWidth() const {
    // Layered bits bring their own size, while a surface is cut to the window's bounds: one 200
    // wide in a window 150 wide shows 150. With neither, the size is 0, so loops over it never
    // reach Shown with a null Surface.
    if (ShowsBits) return Width;
    return Surface ? std::min<Integer>(Surface->Width, State.Bounds.right - State.Bounds.left) : 0;
  }
  Integer ShownHeight() const {
    if (ShowsBits) return Height;
    return Surface ? std::min<Integer>(Surface->Height, State.Bounds.bottom - State.Bounds.top) : 0;
  }
  Cardinal Shown(Integer X, Integer Y) const {
    // X and Y must lie within ShownWidth and ShownHeight; nothing is checked here.
    if (ShowsBits) return Pixels[size_t(Y) * size_t(Width) + size_t(X)];
    Cardinal P;
    // Stride counts bytes, not pixels, hence the byte offset and the copy of 4 bytes.
    std::memcpy(&P, Surface->Bits.get() + size_t(Y) * size_t(Surface->Stride) + size_t(X) * 4, 4);
    return P;
  }
};

// Keeps the stacking order of the peers and paints them only when a screen is asked for. FLock is
// not recursive, so no method may call another locking one while holding it.
class THeadlessBackend : public TWindowBackend {
 public:
  const char* Name() const override { return "headless"; }

  std::shared_ptr<TPeer> Create(const TPeerState& State) override {
    auto P = std::make_shared<THeadlessPeer>();
    P->State = State;
    std::lock_guard G(FLock);
    // A new peer starts on top. The list holds a plain pointer and owns nothing, so a peer has to
    // pass through Destroy before its last reference goes.
    FStack.insert(FStack.begin(), P.get());
    return P;
  }

  void Destroy(TPeer& Peer) override {
    std::lock_guard G(FLock);
    std::erase(FStack, &Peer);
  }

  void Update(TPeer& Peer, const TPeerState& State) override {
    std::lock_guard G(FLock);
    auto& P = static_cast<THeadlessPeer&>(Peer);
    // The state is replaced whole under the lock, so a composition never mixes old bounds with a
    // new shape or alpha.
    P.State = State;
  }

  void Restack(const std::vector<TPeer*>& TopFirst) override {
    std::lock_guard G(FLock);
    // The list is taken as complete: a peer left out of TopFirst is no longer composed, nor found
    // by With.
    FStack.clear();
    for (TPeer* P : TopFirst)
      FStack.push_back(static_cast<THeadlessPeer*>(P));
  }

  void Present(TPeer& Peer, const std::shared_ptr<TGdiBitmap>& Surface, const TRegion& Dirty) override {
    std::lock_guard G(FLock);
    auto& P = static_cast<THeadlessPeer&>(Peer);
    // Sharing ownership keeps the bitmap alive for later screenshots even if the window gets
    // another surface.
    P.Surface = Surface;
    P.LastDirty = Dirty.Box();
    ++P.Presents;
  }

  void ShowBits(TPeer& Peer, const TBytes& Bits, Integer Width, Integer Height, Byte Alpha,
                Boolean PerPixel) override {
    std::lock_guard G(FLock);
    auto& P = static_cast<THeadlessPeer&>(Peer);
    // Never set back: once a window has shown bits, later presents still update Surface and the
    // count, but the screen keeps showing the bits.
    P.ShowsBits = true;
    P.Width = Width;
    P.Height = Height;
    // Zeroed first, as Bits may be shorter than the size asks for: 12 bytes for a 2 by 2 image
    // leave the fourth pixel 0. Surplus bytes are dropped.
    P.Pixels.assign(size_t(Width) * size_t(Height), 0);
    std::memcpy(P.Pixels.data(), Bits.data(), std::min(Bits.size(), P.Pixels.size() * 4));
    P.BitsAlpha = Alpha;
    P.PerPixel = PerPixel;
  }

  void Compose(TGdiBitmap& Screen) override {
    std::lock_guard G(FLock);
    auto* Out = reinterpret_cast<Cardinal*>(Screen.Bits.get());
    // The desktop is opaque black. This fill and the index of Target count in Screen.Width, so the
    // screen's rows must have no padding.
    std::fill_n(Out, size_t(Screen.Width) * size_t(Screen.Height), 0xFF000000u);
    // From the bottom of the stack to the top, so that each window blends over those beneath it.
    for (auto It = FStack.rbegin(); It != FStack.rend(); ++It) {
      const THeadlessPeer& P = **It;
      if (P.State.Iconic) continue;
      const Integer Left = P.State.Bounds.left, Top = P.State.Bounds.top;
      // Both constant alphas apply to layered bits: 128 and 128 make 64.
      const unsigned C = P.ShowsBits ? Mul(P.BitsAlpha, P.State.Alpha) : P.State.Alpha;
      const Integer W = P.ShownWidth(), H = P.ShownHeight();
      // Rows above the screen are skipped: with Top = -10 the loop starts at Y = 10, which lands
      // on screen row 0. Columns are treated likewise.
      for (Integer Y = std::max(0, -Top); Y < H; ++Y) {
        const Integer SY = Top + Y;
        if (SY >= Screen.Height) break;
        for (Integer X = std::max(0, -Left); X < W; ++X) {
          const Integer SX = Left + X;
          if (SX >= Screen.Width) break;
          // The shape is tested in the window's own coordinates; pixels outside it leave what lies
          // beneath.
          if (P.State.Shape && !P.State.Shape->Contains(X, Y)) continue;
          Cardinal Source = P.Shown(X, Y);
          // The drawing of a window that is not per-pixel layered is opaque whatever its alpha bytes say.
          if (!P.PerPixel || !P.ShowsBits) Source |= 0xFF000000u;
          Cardinal& Target = Out[size_t(SY) * size_t(Screen.Width) + size_t(SX)];
          // The result goes back into the screen, where the next window up blends over it.
          Target = Blend(Target, Source, C);
        }
      }
    }
  }

  void ShowPointer(HCURSOR Cursor) override {
    std::lock_guard G(FLock);
    FPointer = Cursor;
  }

  // The clipboard and the primary selection (HeadlessClipboard.cpp).
  void ClipboardChanged(const std::vector<Cardinal>& Formats) override {
    // The clipboard calls take no FLock; the clipboard's state has a lock of its own.
    headless_detail::ClipboardChanged(Formats);
  }
  Boolean OutsideClipboardFormats(std::vector<Cardinal>& Formats) override {
    return headless_detail::OutsideClipboardFormats(Formats);
  }
  Boolean OutsideClipboardData(Cardinal Format, TBytes& Block) override {
    return headless_detail::OutsideClipboardData(Format, Block);
  }
  void ClipboardEnd() override { headless_detail::ClipboardEnd(); }
  void SetPrimaryText(const UnicodeString* Text) override { headless_detail::SetPrimaryText(Text); }
  Boolean PrimaryText(UnicodeString& Text) override { return headless_detail::PrimaryText(Text); }

  HCURSOR Pointer() {
    std::lock_guard G(FLock);
    return FPointer;
  }

  // A drag of ours outside our windows goes to the test's hook.
  Boolean OutsideDragBegin(IDataObject* Data, DWORD) override {
    std::lock_guard G(FLock);
    // Without a hook no other program exists to drag to, so the drag is refused and no data is
    // held.
    if (!FDropHook) return false;
    FOutsideData = Data;
    return true;
  }
  DWORD OutsideDragMove(POINT Screen, DWORD KeyState) override { return AskHook(Screen, KeyState, false); }
  DWORD OutsideDragDrop(POINT Screen, DWORD KeyState) override { return AskHook(Screen, KeyState, true); }
  void OutsideDragEnd() override {
    TIntfPtr<IDataObject> Gone;  // released after the lock is left
    std::lock_guard G(FLock);
    // Moving empties the member under the lock. Gone is declared before the guard and so destroyed
    // after it, which keeps the data object's release from running while FLock is held.
    Gone = std::move(FOutsideData);
    // Counted even when no data was held.
    ++FOutsideEnds;
  }
  void SetDropHook(Headless::TOutsideDropHook Hook) {
    std::lock_guard G(FLock);
    FDropHook = std::move(Hook);
  }
  Integer OutsideEnds() {
    std::lock_guard G(FLock);
    return FOutsideEnds;
  }
  Boolean HoldsOutsideData() {
    std::lock_guard G(FLock);
    return FOutsideData != nullptr;
  }

  // The peers and their pixels, for the test interface.
  template <class F>
  auto With(HWND Wnd, F&& Read) {
    // Read runs with the lock held, so that the peer can't change or go meanwhile. It must not
    // call back into a locking method, and it gets null when no peer has this handle.
    std::lock_guard G(FLock);
    const THeadlessPeer* Found = nullptr;
    for (const THeadlessPeer* P : FStack)
      if (P->State.Wnd == Wnd) Found = P;
    return Read(Found);
  }

 private:
  static Cardinal Blend(Cardinal T, Cardinal S, unsigned C) {
    // Source pixels are premultiplied: the target keeps 255 - Sa of itself and the source is
    // scaled by C alone. Opaque white at C = 128 over opaque black gives 0 + 128 in each colour
    // and 127 + 128 = 255 in alpha.
    const unsigned Sa = Mul(S >> 24, C);
    Cardinal R = 0;
    for (int Shift = 0; Shift < 32; Shift += 8) {
      const unsigned TB = (T >> Shift) & 0xFF, SB = (S >> Shift) & 0xFF;
      // A colour greater than its own alpha could push the sum past 255; the clamp keeps it from
      // spilling into the next channel.
      R |= Cardinal(std::min(255u, Mul(TB, 255 - Sa) + Mul(SB, C))) << Shift;
    }
    return R;
  }

  DWORD AskHook(POINT Screen, DWORD KeyState, Boolean Dropped) {
    Headless::TOutsideDropHook Hook;
    TIntfPtr<IDataObject> Data;
    {
      // Hook and data are copied under the lock and the hook is called after it, so the hook may
      // itself use the test interface. The copied reference keeps the data alive during the call.
      std::lock_guard G(FLock);
      Hook = FDropHook;
      Data = FOutsideData;
    }
    return Hook && Data ? Hook(Data.Get(), Screen, KeyState, Dropped) : DROPEFFECT_NONE;
  }

  std::mutex FLock;
  std::vector<THeadlessPeer*> FStack;  // topmost first
  HCURSOR FPointer = nullptr;
  Headless::TOutsideDropHook FDropHook;
  TIntfPtr<IDataObject> FOutsideData;
  Integer FOutsideEnds = 0;
};

// Borrowed: the caller of MakeHeadlessBackend owns the object. Null until that has run.
THeadlessBackend* GHeadless = nullptr;

// The headless back end; the test interface is meaningful only when it is the one in use.
THeadlessBackend& Peers() {
  // Called for its effect, as the back end must have been made before GHeadless is read.
  Backend();
  return *GHeadless;
}

}  // namespace

namespace win_detail {

std::unique_ptr<TWindowBackend> MakeHeadlessBackend() {
  auto B = std::make_unique<THeadlessBackend>();
  GHeadless = B.get();
  return B;
}

}  // namespace win_detail

namespace Headless {

const char* BackendName() {
  return Backend().Name();
}

TImage Screenshot(const RECT& R) {
  TImage Image;
  HDC Screen = GetDC(nullptr);  // composes the screen
  if (!Screen) return Image;
  const Integer SW = GetDeviceCaps(Screen, HORZRES), SH = GetDeviceCaps(Screen, VERTRES);
  // Clipped to the screen: asking for -10 to 50 across yields an image 50 wide whose first column
  // is screen column 0. A rectangle wholly outside yields an empty image.
  const RECT C{std::max<LONG>(R.left, 0), std::max<LONG>(R.top, 0), std::min<LONG>(R.right, SW),
               std::min<LONG>(R.bottom, SH)};
  if (C.right > C.left && C.bottom > C.top) {
    Image.Width = C.right - C.left;
    Image.Height = C.bottom - C.top;
    Image.Pixels.resize(size_t(Image.Width) * size_t(Image.Height));
    auto DC = gdi_detail::FindDC(Screen);
    // Composed here too when no window is shown, so that a screenshot never holds what was drawn
    // on the desktop's own DC.
    Peers().Compose(*DC->State.Bitmap);
    const TGdiBitmap& B = *DC->State.Bitmap;
    for (Integer Y = 0; Y < Image.Height; ++Y)
      std::memcpy(&Image.Pixels[size_t(Y) * size_t(Image.Width)],
                  B.Bits.get() + size_t(C.top + Y) * size_t(B.Stride) + size_t(C.left) * 4,
                  size_t(Image.Width) * 4);
  }
  ReleaseDC(nullptr, Screen);
  return Image;
}

// Gives the whole surface of the top-level window, also when Wnd is a child, and without cutting
// it to the window's bounds as PeerImage does.
Boolean WindowSurface(HWND Wnd, TImage& Image) {
  TWindowSystem& S = Tables();
  std::lock_guard G(S.Lock);
  TWindowRef W = FindWindowLocked(S, Wnd);
  if (!W) return false;
  TWindowRef Top = TopLevelLocked(S, W);
  if (!Top->Surface) return false;
  const TGdiBitmap& B = *Top->Surface;
  Image.Width = B.Width;
  Image.Height = B.Height;
  Image.Pixels.assign(size_t(B.Width) * size_t(B.Height), 0);
  std::memcpy(Image.Pixels.data(), B.Bits.get(), Image.Pixels.size() * 4);
  return true;
}

// The pixels as the peer holds them, before Compose applies alpha, shape or stacking. Wnd must
// have a peer of its own; a child isn't led to its top-level window.
Boolean PeerImage(HWND Wnd, TImage& Image) {
  return Peers().With(Wnd, [&](const THeadlessPeer* P) {
    if (!P) return false;
    Image.Width = P->ShownWidth();
    Image.Height = P->ShownHeight();
    Image.Pixels.resize(size_t(Image.Width) * size_t(Image.Height));
    for (Integer Y = 0; Y < Image.Height; ++Y)
      for (Integer X = 0; X < Image.Width; ++X)
        Image.Pixels[size_t(Y) * size_t(Image.Width) + size_t(X)] = P->Shown(X, Y);
    return true;
  });
}

RECT LastPresented(HWND Wnd) {
  return Peers().With(Wnd, [](const THeadlessPeer* P) { return P ? P->LastDirty : RECT{}; });
}

Integer PresentCount(HWND Wnd) {
  // 0 means no present so far or no peer at all; HasPeer tells the two apart.
  return Peers().With(Wnd, [](const THeadlessPeer* P) { return P ? P->Presents : 0; });
}

Boolean HasPeer(HWND Wnd) {
  return Peers().With(Wnd, [](const THeadlessPeer* P) { return P != nullptr; });
}

Boolean PeerHints(HWND Wnd, TPeerHints& Hints) {
  return Peers().With(Wnd, [&](const THeadlessPeer* P) {
    if (!P) return false;
    Hints.Zoomed = P->State.Zoomed;
    Hints.Iconic = P->State.Iconic;
    Hints.Modal = P->State.Modal;
    Hints.TypeHint = P->State.TypeHint;
    Hints.MinTrack = P->State.MinTrack;
    Hints.MaxTrack = P->State.MaxTrack;
    return true;
  });
}

Boolean RequestClose(HWND Wnd) {
  // Posted, as a click on the title bar's close button would be, so this returns before the window
  // has decided whether to close.
  return PostMessageW(Wnd, WM_SYSCOMMAND, SC_CLOSE, 0);
}

Boolean Expose(HWND Wnd, const RECT& R) {
  RECT Copy = R;
  TWindowSystem& S = Tables();
  std::lock_guard G(S.Lock);
  TWindowRef W = FindWindowLocked(S, Wnd);
  if (!W) return false;
  // Only marks the area, children included, as needing erasing and painting; nothing is painted in
  // this call.
  InvalidateLocked(S, W, TRegion(Copy), RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
  return true;
}

void MovePointer(Integer X, Integer Y) {
  TDeviceEvent E;
  E.Kind = TDeviceKind::Move;
  E.Point = {X, Y};
  PostDeviceEvent(E);
}

void Button(Integer Which, Boolean Down) {
  // Keeps the cast to TMouseButton below within the three known values.
  if (Which < 0 || Which > 2) return;
  TDeviceEvent E;
  E.Kind = TDeviceKind::Button;
  E.Point = CursorPoint();
  E.Button = TMouseButton(Which);
  E.Down = Down;
  PostDeviceEvent(E);
}

void Click(Integer Which) {
  Button(Which, true);
  Button(Which, false);
}

void Wheel(Integer Delta, Boolean Horizontal) {
  TDeviceEvent E;
  E.Kind = TDeviceKind::Wheel;
  E.Point = CursorPoint();
  E.Delta = Delta;
  E.Horizontal = Horizontal;
  PostDeviceEvent(E);
}

void Key(UINT VirtualKey, Boolean Down, UINT Scan, Boolean Extended, UINT Repeat, char16_t Char,
         Boolean Dead) {
  TDeviceEvent E;
  E.Kind = TDeviceKind::Key;
  E.Key = VirtualKey;
  E.Down = Down;
  E.Scan = Scan;
  E.Extended = Extended;
  E.Repeat = Repeat;
  E.Char = Char;
  E.Dead = Dead;
  PostDeviceEvent(E);
}

void Text(const UnicodeString& Text) {
  // VK_PACKET carries a character that has no key of its own. Each UTF-16 unit gets a press and a
  // release, so a character made of a surrogate pair posts four events.
  for (char16_t C : Text) {
    Key(VK_PACKET, true, 0, false, 1, C);
    Key(VK_PACKET, false, 0, false, 1, C);
  }
}

void OtherProgramTakesFocus() {
  TDeviceEvent E;
  E.Kind = TDeviceKind::FocusOut;
  PostDeviceEvent(E);
}

void OtherProgramGivesFocusBack() {
  TDeviceEvent E;
  E.Kind = TDeviceKind::FocusIn;
  PostDeviceEvent(E);
}

HCURSOR ShownCursor() {
  return Peers().Pointer();
}

void SetOutsideDropHook(TOutsideDropHook Hook) {
  // An empty hook makes the next OutsideDragBegin refuse, and a drag under way is answered with
  // DROPEFFECT_NONE.
  Peers().SetDropHook(std::move(Hook));
}

Integer OutsideDragEnds() {
  // A running total that is never reset, so compare the values before and after a drag.
  return Peers().OutsideEnds();
}

Boolean HoldsOutsideData() {
  return Peers().HoldsOutsideData();
}

Boolean SetMonitors(const std::vector<TMonitor>& Monitors) {
  std::vector<TMonitorSpec> Specs;
  for (const TMonitor& M : Monitors)
    Specs.push_back({M.Bounds, M.WorkArea, M.Dpi, M.Primary});
  return SetMonitorList(Specs);
}

void SetSettings(const TSystemSettings& Settings) {
  ChangeSystemSettings(Settings);
}

TSystemSettings Settings() {
  return CurrentSystemSettings();
}

Boolean WritePng(const TImage& Image, const std::string& Path) {
  if (Image.Width <= 0 || Image.Height <= 0) return false;
  std::vector<Byte> Rgba(size_t(Image.Width) * size_t(Image.Height) * 4);
  for (size_t I = 0; I < Image.Pixels.size(); ++I) {
    const Cardinal P = Image.Pixels[I];
    const unsigned A = P >> 24;
    // PNG wants straight alpha, so the premultiplication is undone with rounding: 64 at alpha 128
    // becomes (16320 + 64) / 128 = 128. Alpha 0 has no colour to recover and gives 0.
    auto Straight = [A](unsigned V) { return A == 0 ? 0u : std::min(255u, (V * 255 + A / 2) / A); };
    // Pixels are 0xAARRGGBB values, while the file takes the bytes in the order red, green, blue,
    // alpha.
    Rgba[I * 4 + 0] = Byte(Straight((P >> 16) & 0xFF));
    Rgba[I * 4 + 1] = Byte(Straight((P >> 8) & 0xFF));
    Rgba[I * 4 + 2] = Byte(Straight(P & 0xFF));
    Rgba[I * 4 + 3] = Byte(A);
  }
  png_image Png;
  // libpng's simplified interface requires the structure zeroed and its version set before the
  // call.
  std::memset(&Png, 0, sizeof Png);
  Png.version = PNG_IMAGE_VERSION;
  Png.width = png_uint_32(Image.Width);
  Png.height = png_uint_32(Image.Height);
  Png.format = PNG_FORMAT_RGBA;
  // The second 0 is the row stride, which tells libpng that the rows are tightly packed.
  const int Ok = png_image_write_to_file(&Png, Path.c_str(), 0, Rgba.data(), 0, nullptr);
  png_image_free(&Png);
  return Ok != 0;
}

}  // namespace Headless
