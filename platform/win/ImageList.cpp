/*
 * Keeps image lists in a process-wide table, where a handle is a map key and not a pointer. Each
 * list stores its images as premultiplied 32-bit pixels in one tall strip, and a pixel that is not
 * shown is 0. Added bitmaps are first read into a TSource, then TakeImage converts them block by
 * block into the strip under the table's lock. Drawing blends straight from the strip, or goes
 * through a one-image scratch surface when a style or a background changes the pixels. Dragging
 * copies one image into a list of its own and shows it in a layered window that follows the
 * pointer.
 */
#include "platform/win/ImageList.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/win/Input.h"
#include "platform/win/Messages.h"
#include "platform/win/WindowGeometry.h"

namespace {

// I * J / 255 rounded to the nearest, as AlphaBlend rounds its products.
inline unsigned Mul(unsigned I, unsigned J) {
  // Adding T / 256 turns the division by 256 into one by 255: 128 * 64 gives T = 8320, then (8320
  // + 32) >> 8 = 32, where the exact quotient is 32.13.
  const unsigned T = I * J + 128;
  return (T + (T >> 8)) >> 8;
}

constexpr unsigned Alpha(Cardinal P) {
  return P >> 24;
}
constexpr unsigned Channel(Cardinal P, Integer Shift) {
  return (P >> Shift) & 0xFF;
}
// Blue sits in the low byte, as a 32-bit DIB stores it; a COLORREF has red there, so the two are
// not interchangeable.
constexpr Cardinal Pixel(unsigned B, unsigned G, unsigned R, unsigned A) {
  return Cardinal(B) | (Cardinal(G) << 8) | (Cardinal(R) << 16) | (Cardinal(A) << 24);
}
// The colour of a pixel as a COLORREF (0x00BBGGRR), alpha left out.
constexpr COLORREF ColorOf(Cardinal P) {
  // Bits 16 to 23 of a pixel hold red, so the pixel 0x80FF2010 gives the COLORREF 0x001020FF.
  return RGB(Byte(Channel(P, 16)), Byte(Channel(P, 8)), Byte(Channel(P, 0)));
}

// A 32-bit top-down DIB section selected into a memory DC of its own.
class TPixelSurface {
 public:
  TPixelSurface() = default;
  // The surface owns its DC and bitmap, so a copy would release them a second time; Swap hands
  // them over instead.
  TPixelSurface(const TPixelSurface&) = delete;
  TPixelSurface& operator=(const TPixelSurface&) = delete;
  ~TPixelSurface() { Reset(); }

  // Builds the new bitmap and DC before it lets go of the old ones, so a failure leaves the
  // surface as it was.
  Boolean Make(Integer Width, Integer Height) {
    const BITMAPINFO Info = gdi_detail::TopDownInfo(Width, Height);
    void* Bits = nullptr;
    HBITMAP Bitmap = CreateDIBSection(nullptr, &Info, DIB_RGB_COLORS, &Bits, nullptr, 0);
    if (!Bitmap) return false;
    HDC DC = CreateCompatibleDC(nullptr);
    if (!DC) {
      DeleteObject(Bitmap);
      return false;
    }
    Reset();
    FBitmap = Bitmap;
    FDC = DC;
    // The DC's first bitmap is kept, because Reset has to put it back.
    FOld = SelectObject(DC, Bitmap);
    FBits = static_cast<Cardinal*>(Bits);
    return true;
  }
  void Reset() {
    if (FDC) {
      // A bitmap cannot be deleted properly while it is selected into a DC, so the old one goes
      // back first and the DC goes before the bitmap.
      SelectObject(FDC, FOld);
      DeleteDC(FDC);
    }
    if (FBitmap) DeleteObject(FBitmap);
    FDC = nullptr;
    FBitmap = nullptr;
    FOld = nullptr;
    FBits = nullptr;
  }
  // The four fields describe one surface and must move together: FBits points into the memory of
  // FBitmap.
  void Swap(TPixelSurface& Other) noexcept {
    std::swap(FBitmap, Other.FBitmap);
    std::swap(FDC, Other.FDC);
    std::swap(FOld, Other.FOld);
    std::swap(FBits, Other.FBits);
  }
  HDC DC() const noexcept { return FDC; }
  Cardinal* Bits() const noexcept { return FBits; }

 private:
  HBITMAP FBitmap = nullptr;
  HDC FDC = nullptr;
  HGDIOBJ FOld = nullptr;
  Cardinal* FBits = nullptr;
};

// One list. Images 0 to Count - 1 hold pixels, and the strip has room for Capacity of them. Strip,
// Scratch and Capacity are all measured in the current Width and Height, so a change of size must
// go through Clear.
struct TImageListObject {
  Integer Width = 0;
  Integer Height = 0;
  UINT Flags = 0;
  Integer Grow = 0;
  Integer Count = 0;
  Integer Capacity = 0;
  COLORREF Bk = CLR_NONE;
  TPixelSurface Strip;    // Capacity images, one below the other
  TPixelSurface Scratch;  // one image, for the styles that change pixels before they are drawn

  // ILC_COLORDDB serves twice here: as the mask over the depth bits and as a depth of its own.
  Boolean KeepsAlpha() const {
    const UINT Depth = Flags & ILC_COLORDDB;
    return Depth == ILC_COLOR32 || Depth == ILC_COLORDDB;
  }
  Boolean KeepsMask() const { return (Flags & ILC_MASK) != 0; }
  size_t ImagePixels() const { return size_t(Width) * size_t(Height); }
  // Images lie one after another without gaps, so image 3 of a 16 x 16 list starts 768 pixels in.
  // The pointer is good only until Reserve or Clear replaces the strip.
  Cardinal* Image(Integer Index) const { return Strip.Bits() + size_t(Index) * ImagePixels(); }
  // Divides by the image's area, so both sides must be at least 1; SideInCap sees to that before a
  // size is stored.
  Integer MaxCount() const { return Integer(ImageListMaxPixels / Int64(ImagePixels())); }

  // Room for Needed images; False when the cap or the memory says no, changing nothing.
  Boolean Reserve(Integer Needed) {
    if (Needed <= Capacity) return true;
    if (Needed > MaxCount()) return false;
    // Grows by the largest of Grow, half the capacity and 4, so that adding images one at a time
    // does not copy the strip each time. With Grow 0, capacity 10 and 11 needed, the step is 5 and
    // the room 15, unless MaxCount is lower.
    const Integer Step = std::max({Grow, Capacity / 2, 4});
    Integer Room = Integer(std::min<Int64>(std::max<Int64>(Needed, Int64(Capacity) + Step), MaxCount()));
    TPixelSurface Bigger;
    if (!Bigger.Make(Width, Room * Height)) {
      // Without room ahead, the images asked for may still fit.
      if (Room == Needed || !Bigger.Make(Width, Needed * Height)) return false;
      Room = Needed;
    }
    // Only the images in use are copied, at 4 bytes a pixel. An empty list may have no strip yet,
    // hence the test.
    if (Count > 0) std::memcpy(Bigger.Bits(), Strip.Bits(), size_t(Count) * ImagePixels() * 4);
    // Bigger now holds the old strip, and its destructor frees it on return.
    Strip.Swap(Bigger);
    Capacity = Room;
    return true;
  }
  // Scratch goes as well, since it has the size of one image and would not fit after a change of
  // size.
  void Clear() {
    Strip.Reset();
    Scratch.Reset();
    Count = Capacity = 0;
  }
};

// Lock guards the map and also the contents of every list in it. NextKey only rises, so the handle
// of a destroyed list does not come to name a newer one, and a null handle finds nothing.
struct TImageListTable {
  std::mutex Lock;
  std::map<uintptr_t, std::unique_ptr<TImageListObject>> Lists;
  uintptr_t NextKey = 0x1000;
};

TImageListTable& Table() {
  static TImageListTable T;
  return T;
}

// The caller must hold the table's lock, and may use the result only while it does:
// ImageList_Destroy can free the list as soon as the lock is left. The mutex is not recursive, so
// this must not take it itself.
TImageListObject* FindLocked(HIMAGELIST List) {
  auto& Lists = Table().Lists;
  auto Found = Lists.find(reinterpret_cast<uintptr_t>(List));
  return Found == Lists.end() ? nullptr : Found->second.get();
}

Boolean SideInCap(Integer Side) {
  return Side >= 1 && Side <= ImageListMaxSide;
}

// The pixels of a bitmap, rows top first, and its size; False when it is no bitmap.
Boolean ReadBitmap(HBITMAP Bitmap, std::vector<Cardinal>& Pixels, Integer& Width, Integer& Height) {
  BITMAP Info{};
  // GetObject answers the number of bytes it wrote, so a handle of another kind fails the
  // comparison.
  if (!Bitmap || GetObject(Bitmap, sizeof(Info), &Info) != Integer(sizeof(Info))) return false;
  Width = Info.bmWidth;
  Height = Info.bmHeight;
  BITMAPINFO Header = gdi_detail::TopDownInfo(Width, Height);
  Pixels.assign(size_t(Width) * size_t(Height), 0);
  HDC DC = CreateCompatibleDC(nullptr);
  if (!DC) return false;
  // GetDIBits converts from the bitmap's own depth to the 32-bit top-down layout of Header, so the
  // callers handle one format only.
  const Integer Rows = GetDIBits(DC, Bitmap, 0, UINT(Height), Pixels.data(), &Header, DIB_RGB_COLORS);
  DeleteDC(DC);
  return Rows == Height;
}

// What a bitmap gives to the list: its pixels, an optional mask and an optional mask colour.
struct TSource {
  std::vector<Cardinal> Pixels, Mask;
  Integer Width = 0, Height = 0, MaskWidth = 0, MaskHeight = 0;
  Boolean HasKey = false;
  COLORREF Key = 0;

  Boolean Read(HBITMAP Image, HBITMAP MaskBitmap) {
    if (!ReadBitmap(Image, Pixels, Width, Height)) return false;
    return !MaskBitmap || ReadBitmap(MaskBitmap, Mask, MaskWidth, MaskHeight);
  }
  // A pixel beyond the mask's edges counts as shown, and so does every pixel when there is no
  // mask, since MaskWidth is then 0. Any colour but black hides; the alpha byte is ignored.
  Boolean Masked(Integer X, Integer Y) const {
    return X < MaskWidth && Y < MaskHeight &&
           (Mask[size_t(Y) * size_t(MaskWidth) + size_t(X)] & 0xFFFFFF) != 0;
  }
};

// Divides the alpha back out, rounding to the nearest: a channel of 64 at alpha 128 becomes (64 *
// 255 + 64) / 128 = 128. A channel greater than its alpha would pass 255 and is capped there.
Cardinal Unpremultiplied(Cardinal P) {
  const unsigned A = Alpha(P);
  if (A == 0 || A == 255) return P;
  auto Up = [A](unsigned C) { return std::min(255u, (C * 255 + A / 2) / A); };
  return Pixel(Up(Channel(P, 0)), Up(Channel(P, 8)), Up(Channel(P, 16)), A);
}

// Image Which of the source (its block cx pixels wide) into the list's pixels at Target.
void TakeImage(const TImageListObject& L, const TSource& S, Integer Which, Cardinal* Target) {
  // The caller has made sure that the source is wide enough for block Which. Its height may
  // differ: extra rows are dropped.
  const Integer Left = Which * L.Width;
  const Integer Rows = std::min(L.Height, S.Height);
  // A block whose alpha bytes are all 0 was drawn by GDI, which writes no alpha: it is opaque.
  Boolean Drawn = true;
  // Looks at this block alone, so one bitmap can give both opaque GDI-drawn images and images with
  // alpha. A single alpha byte that is not 0 settles it.
  for (Integer Y = 0; Y < Rows && Drawn; ++Y)
    for (Integer X = 0; X < L.Width; ++X)
      if (Alpha(S.Pixels[size_t(Y) * size_t(S.Width) + size_t(Left + X)]) != 0) {
        Drawn = false;
        break;
      }
  const Boolean Masks = L.KeepsAlpha() || L.KeepsMask();
  // Cleared first, so the rows below a source that is too short stay transparent.
  std::fill_n(Target, L.ImagePixels(), 0u);
  for (Integer Y = 0; Y < Rows; ++Y)
    for (Integer X = 0; X < L.Width; ++X) {
      Cardinal P = S.Pixels[size_t(Y) * size_t(S.Width) + size_t(Left + X)];
      if (Drawn) P |= 0xFF000000u;
      // The key is compared without alpha, so making a GDI-drawn pixel opaque does not disturb the
      // match. A list that keeps neither alpha nor a mask hides nothing.
      const Boolean Hidden = Masks && (S.Masked(Left + X, Y) || (S.HasKey && ColorOf(P) == S.Key));
      Cardinal& T = Target[size_t(Y) * size_t(L.Width) + size_t(X)];
      // The order matters: hidden pixels go first, then a list with alpha takes the pixel as it
      // is. A lower depth makes what is left opaque and so needs the full colour back: 64 at alpha
      // 128 is stored as 128 at alpha 255.
      if (Hidden)
        T = 0;
      else if (L.KeepsAlpha())
        T = P;
      else if (Alpha(P) == 0 && L.KeepsMask())
        T = 0;  // a lower depth keeps only whether a pixel shows
      else
        T = Unpremultiplied(P) | 0xFF000000u;
    }
}

// Runs under the table's lock. Either all the whole blocks of the source are added, or none and
// the answer is -1; otherwise it is the index of the first new image.
Integer AddImages(HIMAGELIST List, const TSource& S) {
  TImageListObject* L = FindLocked(List);
  if (!L || S.Width < L->Width) return -1;
  // Columns that do not fill a block are ignored: a bitmap 50 wide gives a 16-wide list 3 images,
  // and 2 columns are left over.
  const Integer Added = S.Width / L->Width;
  const Integer First = L->Count;
  // Reserve may replace the strip, so the image pointers are taken only after it.
  if (Int64(First) + Added > L->MaxCount() || !L->Reserve(First + Added)) return -1;
  for (Integer I = 0; I < Added; ++I)
    TakeImage(*L, S, I, L->Image(First + I));
  L->Count += Added;
  return First;
}

// The drawing steps that change pixels, into the list's scratch image (W x H of its stride).
void BlendInto(const TImageListObject& L, const Cardinal* Image, Cardinal* Out, Integer W, Integer H,
               unsigned Weight, COLORREF Fg) {
  const unsigned Keep = 255 - Weight;
  for (Integer Y = 0; Y < H; ++Y)
    for (Integer X = 0; X < W; ++X) {
      const size_t I = size_t(Y) * size_t(L.Width) + size_t(X);
      const Cardinal P = Image[I];
      const unsigned A = Alpha(P);
      // Without a blend the pixels are only copied; DrawEx needs that when they go over a
      // background colour next.
      if (Weight == 0) {
        Out[I] = P;
      } else if (Fg == CLR_NONE) {
        // No blend colour: all four channels shrink alike, which keeps the pixel premultiplied and
        // makes it fainter. At weight 128 an alpha of 255 becomes 127.
        Out[I] = Pixel(Mul(Channel(P, 0), Keep), Mul(Channel(P, 8), Keep), Mul(Channel(P, 16), Keep),
                       Mul(A, Keep));
      } else {
        // The colour is scaled by the pixel's alpha before it is mixed in, so the result stays
        // premultiplied and the outline keeps its shape. With C = 0, F = 255, A = 128 and weight
        // 64, Mul(255, 128) = 128 and Mul(128, 64) = 32.
        auto Mix = [&](unsigned C, unsigned F) { return Mul(C, Keep) + Mul(Mul(F, A), Weight); };
        Out[I] = Pixel(Mix(Channel(P, 0), GetBValue(Fg)), Mix(Channel(P, 8), GetGValue(Fg)),
                       Mix(Channel(P, 16), GetRValue(Fg)), A);
      }
    }
}

// Composites the scratch image over a solid colour in place and leaves it opaque, ready for a
// plain BitBlt. A channel of 64 at alpha 128 over 255 gives Mul(255, 127) + 64 = 191.
void OverBackground(const TImageListObject& L, Cardinal* Out, Integer W, Integer H, COLORREF Bk) {
  for (Integer Y = 0; Y < H; ++Y)
    for (Integer X = 0; X < W; ++X) {
      Cardinal& P = Out[size_t(Y) * size_t(L.Width) + size_t(X)];
      const unsigned Rest = 255 - Alpha(P);
      auto Over = [&](unsigned C, unsigned B) { return std::min(255u, Mul(B, Rest) + C); };
      P = Pixel(Over(Channel(P, 0), GetBValue(Bk)), Over(Channel(P, 8), GetGValue(Bk)),
                Over(Channel(P, 16), GetRValue(Bk)), 255);
    }
}

// White where the image is fully transparent and black elsewhere; a pixel with alpha 1 already
// counts as shown.
void MaskInto(const TImageListObject& L, const Cardinal* Image, Cardinal* Out, Integer W, Integer H) {
  for (Integer Y = 0; Y < H; ++Y)
    for (Integer X = 0; X < W; ++X) {
      const size_t I = size_t(Y) * size_t(L.Width) + size_t(X);
      Out[I] = Alpha(Image[I]) == 0 ? 0x00FFFFFFu : 0u;
    }
}

}  // namespace

HIMAGELIST ImageList_Create(Integer cx, Integer cy, UINT Flags, Integer Initial, Integer Grow) {
  const UINT Depth = Flags & ILC_COLORDDB;
  const Boolean KnownDepth = Depth == ILC_COLOR || Depth == ILC_COLOR4 || Depth == ILC_COLOR8 ||
                             Depth == ILC_COLOR16 || Depth == ILC_COLOR24 || Depth == ILC_COLOR32 ||
                             Depth == ILC_COLORDDB;
  if (!SideInCap(cx) || !SideInCap(cy) || !KnownDepth) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // Filled in before the lock is taken, as no other thread can reach the list until it is in the
  // table.
  auto L = std::make_unique<TImageListObject>();
  L->Width = cx;
  L->Height = cy;
  L->Flags = Flags;
  L->Grow = std::max(Grow, 0);
  // The room asked for ahead is a hint: a list that cannot have it starts empty.
  if (Initial > 0) L->Reserve(std::min(Initial, L->MaxCount()));
  TImageListTable& T = Table();
  std::lock_guard G(T.Lock);
  const uintptr_t Key = T.NextKey++;
  T.Lists.emplace(Key, std::move(L));
  return reinterpret_cast<HIMAGELIST>(Key);
}

Boolean ImageList_Destroy(HIMAGELIST List) {
  // Declared outside the locked block, so the list's GDI objects are released after the lock is
  // left.
  std::unique_ptr<TImageListObject> Gone;
  {
    TImageListTable& T = Table();
    std::lock_guard G(T.Lock);
    auto Found = T.Lists.find(reinterpret_cast<uintptr_t>(List));
    if (Found == T.Lists.end()) return false;
    Gone = std::move(Found->second);
    T.Lists.erase(Found);
  }
  return true;
}

// Whether the list could take the images of the bitmap, asked before its pixels are read, so
// that a bitmap beyond the cap costs nothing.
static Boolean Fits(HIMAGELIST List, HBITMAP Image) {
  BITMAP Info{};
  if (!Image || GetObject(Image, sizeof(Info), &Info) != Integer(sizeof(Info))) return false;
  std::lock_guard G(Table().Lock);
  const TImageListObject* L = FindLocked(List);
  // The list can change once this lock is left, so AddImages checks the same limits again.
  return L && Info.bmWidth >= L->Width && Int64(L->Count) + Info.bmWidth / L->Width <= L->MaxCount();
}

Integer ImageList_Add(HIMAGELIST List, HBITMAP Image, HBITMAP Mask) {
  TSource S;
  // The bitmap is read before the lock is taken, so a large one does not hold up other users of
  // the table.
  if (!Fits(List, Image) || !S.Read(Image, Mask)) return -1;
  std::lock_guard G(Table().Lock);
  return AddImages(List, S);
}

Integer ImageList_AddMasked(HIMAGELIST List, HBITMAP Image, COLORREF Mask) {
  TSource S;
  if (!Fits(List, Image) || !S.Read(Image, nullptr)) return -1;
  S.HasKey = true;
  // ColorOf leaves the top byte 0, so a key with bits there would match no pixel.
  S.Key = Mask & 0xFFFFFF;
  std::lock_guard G(Table().Lock);
  return AddImages(List, S);
}

// Takes only the first block of the bitmap, however wide it is, and leaves Count alone.
Boolean ImageList_Replace(HIMAGELIST List, Integer Index, HBITMAP Image, HBITMAP Mask) {
  TSource S;
  if (!S.Read(Image, Mask)) return false;
  std::lock_guard G(Table().Lock);
  TImageListObject* L = FindLocked(List);
  if (!L || Index < 0 || Index >= L->Count || S.Width < L->Width) return false;
  TakeImage(*L, S, 0, L->Image(Index));
  return true;
}

Boolean ImageList_Remove(HIMAGELIST List, Integer Index) {
  std::lock_guard G(Table().Lock);
  TImageListObject* L = FindLocked(List);
  if (!L) return false;
  // -1 empties the list and gives its surfaces back; removing a single image keeps the capacity.
  if (Index == -1) {
    L->Clear();
    return true;
  }
  if (Index < 0 || Index >= L->Count) return false;
  // The ranges overlap, hence memmove. Removing image 1 of 5 moves images 2 to 4 down by one; for
  // the last image 0 bytes move.
  std::memmove(L->Image(Index), L->Image(Index + 1), size_t(L->Count - Index - 1) * L->ImagePixels() * 4);
  --L->Count;
  return true;
}

Boolean ImageList_Copy(HIMAGELIST Dst, Integer IDst, HIMAGELIST Src, Integer ISrc, UINT Flags) {
  std::lock_guard G(Table().Lock);
  TImageListObject* L = FindLocked(Dst);
  // Source and destination must be the same list, so both images have one size and one pixel
  // format.
  if (!L || Dst != Src || IDst < 0 || IDst >= L->Count || ISrc < 0 || ISrc >= L->Count ||
      (Flags & ~ILCF_SWAP) != 0)
    return false;
  // swap_ranges must not be given overlapping ranges, so an image copied onto itself ends here.
  if (IDst == ISrc) return true;
  Cardinal* To = L->Image(IDst);
  Cardinal* From = L->Image(ISrc);
  if (Flags & ILCF_SWAP)
    std::swap_ranges(To, To + L->ImagePixels(), From);
  else
    std::copy_n(From, L->ImagePixels(), To);
  return true;
}

Integer ImageList_GetImageCount(HIMAGELIST List) {
  std::lock_guard G(Table().Lock);
  const TImageListObject* L = FindLocked(List);
  return L ? L->Count : 0;
}

Boolean ImageList_GetIconSize(HIMAGELIST List, Integer* cx, Integer* cy) {
  std::lock_guard G(Table().Lock);
  const TImageListObject* L = FindLocked(List);
  // On failure neither output is written.
  if (!L || !cx || !cy) return false;
  *cx = L->Width;
  *cy = L->Height;
  return true;
}

Boolean ImageList_SetIconSize(HIMAGELIST List, Integer cx, Integer cy) {
  std::lock_guard G(Table().Lock);
  TImageListObject* L = FindLocked(List);
  if (!L || !SideInCap(cx) || !SideInCap(cy)) return false;
  // All images are dropped, even when the new size equals the old. This comes before the size
  // changes, since Capacity counts images of the old size.
  L->Clear();
  L->Width = cx;
  L->Height = cy;
  return true;
}

COLORREF ImageList_SetBkColor(HIMAGELIST List, COLORREF Color) {
  std::lock_guard G(Table().Lock);
  TImageListObject* L = FindLocked(List);
  if (!L) return CLR_NONE;
  // CLR_NONE is stored whole: cut to 24 bits it would turn into white. The old colour is the
  // answer, and CLR_NONE also stands for a bad handle.
  return std::exchange(L->Bk, Color == CLR_NONE ? CLR_NONE : Color & 0xFFFFFF);
}

COLORREF ImageList_GetBkColor(HIMAGELIST List) {
  std::lock_guard G(Table().Lock);
  const TImageListObject* L = FindLocked(List);
  return L ? L->Bk : CLR_NONE;
}

Boolean ImageList_DrawEx(HIMAGELIST List, Integer Index, HDC DC, Integer X, Integer Y, Integer dx, Integer dy,
                         COLORREF rgbBk, COLORREF rgbFg, UINT Style) {
  // Held through the drawing, because the strip could be replaced meanwhile and Scratch is shared
  // by all draws of this list.
  std::lock_guard G(Table().Lock);
  TImageListObject* L = FindLocked(List);
  if (!L || Index < 0 || Index >= L->Count) return false;
  // An extent of 0 or less means the whole image, and a larger one is cut to it; nothing is
  // stretched.
  const Integer W = dx > 0 ? std::min(dx, L->Width) : L->Width;
  const Integer H = dy > 0 ? std::min(dy, L->Height) : L->Height;
  const COLORREF Bk = rgbBk == CLR_DEFAULT ? L->Bk : rgbBk;
  const Boolean Transparent = (Style & ILD_TRANSPARENT) || Bk == CLR_NONE;
  // ILD_BLEND50 wins when both bits are set. The weights are out of 255, so 128 is about a half
  // and 64 about a quarter.
  const unsigned Weight = (Style & ILD_BLEND50) ? 128 : (Style & ILD_BLEND25) ? 64 : 0;
  const BLENDFUNCTION Over{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
  // The common case is one blend straight from the list's own pixels.
  if (!(Style & ILD_MASK) && Weight == 0 && Transparent)
    return AlphaBlend(DC, X, Y, W, H, L->Strip.DC(), 0, Index * L->Height, W, H, Over);
  // Made at the first draw that needs it and kept until Clear.
  if (!L->Scratch.Bits() && !L->Scratch.Make(L->Width, L->Height)) return false;
  Cardinal* Out = L->Scratch.Bits();
  if (Style & ILD_MASK) {
    MaskInto(*L, L->Image(Index), Out, W, H);
    return BitBlt(DC, X, Y, W, H, L->Scratch.DC(), 0, 0, SRCCOPY);
  }
  // Only the default falls back to the highlight colour; CLR_NONE is passed on and makes BlendInto
  // fade the image instead of tinting it.
  const COLORREF Fg = rgbFg == CLR_DEFAULT ? GetSysColor(COLOR_HIGHLIGHT) : rgbFg;
  BlendInto(*L, L->Image(Index), Out, W, H, Weight, Fg == CLR_NONE ? CLR_NONE : Fg & 0xFFFFFF);
  if (Transparent) return AlphaBlend(DC, X, Y, W, H, L->Scratch.DC(), 0, 0, W, H, Over);
  OverBackground(*L, Out, W, H, Bk & 0xFFFFFF);
  return BitBlt(DC, X, Y, W, H, L->Scratch.DC(), 0, 0, SRCCOPY);
}

Boolean ImageList_Draw(HIMAGELIST List, Integer Index, HDC DC, Integer X, Integer Y, UINT Style) {
  return ImageList_DrawEx(List, Index, DC, X, Y, 0, 0, CLR_DEFAULT, CLR_DEFAULT, Style);
}

// ---------------------------------------------------------------------------------------------
// The drag image. Only the UI thread drags, so its state is plain; the window calls run
// outside the table's lock, since the window's procedure may come back here.

namespace {

constexpr const char16_t* DragClassName = u"OXCDragImage";

// The drag in progress; Window is null when there is none, and the drag functions test just that.
// Point is relative to the top-left corner of the Lock window, and Hotspot is the pointer's place
// within the image.
struct TDragState {
  HIMAGELIST Image = nullptr;  // a one-image copy of what is dragged
  HWND Window = nullptr;
  HWND Lock = nullptr;
  POINT Point;
  POINT Hotspot;
  Boolean Ending = false;  // our own EndDrag destroys the window
};

TDragState& Drag() {
  static TDragState D;
  return D;
}

// Forgets the drag; its copy of the image goes, its window is already gone or going.
void ForgetDrag() {
  TDragState& D = Drag();
  // The handle is taken out first, because resetting the state wipes it.
  const HIMAGELIST Image = D.Image;
  D = TDragState{};
  ImageList_Destroy(Image);
}

LRESULT DragWindowProc(HWND Wnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
  switch (Msg) {
    case WM_NCHITTEST:
      return HTTRANSPARENT;  // the pointer reaches the window under the image
    case WM_MOUSEACTIVATE:
      return MA_NOACTIVATE;
    case WM_NCDESTROY:
      // Destroyed by someone else: the drag ends without a word.
      if (Drag().Window == Wnd && !Drag().Ending) ForgetDrag();
      break;
  }
  return DefWindowProcW(Wnd, Msg, wParam, lParam);
}

POINT ScreenPointOf(const TDragState& D) {
  POINT Origin;
  RECT R;
  // Without a lock window, or with the desktop, the origin stays as it is and Point counts from
  // the screen's corner. With a window at (100, 50), point (20, 30) and hotspot (5, 5), the image
  // lands at (115, 75).
  if (D.Lock && D.Lock != GetDesktopWindow() && GetWindowRect(D.Lock, &R)) Origin = POINT{R.left, R.top};
  return POINT{Origin.x + D.Point.x - D.Hotspot.x, Origin.y + D.Point.y - D.Hotspot.y};
}

Boolean PlaceDragWindow(const TDragState& D) {
  const POINT P = ScreenPointOf(D);
  // The flags leave size, stacking and activation alone, so the two zeros for the size are
  // ignored.
  return SetWindowPos(D.Window, nullptr, P.x, P.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace

Boolean ImageList_BeginDrag(HIMAGELIST Track, Integer Index, Integer dxHotspot, Integer dyHotspot) {
  // Only one drag exists at a time. The earlier one ends even if this call then fails.
  ImageList_EndDrag();
  HIMAGELIST Copy = nullptr;
  HDC CopyDC = nullptr;
  Integer Width = 0, Height = 0;
  {
    // Covers only the copying; the window calls below can run window procedures that take this
    // lock again.
    std::lock_guard G(Table().Lock);
    const TImageListObject* L = FindLocked(Track);
    if (!L || Index < 0 || Index >= L->Count) return false;
    Width = L->Width;
    Height = L->Height;
    auto C = std::make_unique<TImageListObject>();
    C->Width = Width;
    C->Height = Height;
    // The pixels are copied as stored, and this depth keeps their alpha.
    C->Flags = ILC_COLOR32;
    if (!C->Reserve(1)) return false;
    std::copy_n(L->Image(Index), L->ImagePixels(), C->Image(0));
    C->Count = 1;
    // Still valid after the lock is left: the new list's handle has not been given to anyone yet.
    CopyDC = C->Strip.DC();
    const uintptr_t Key = Table().NextKey++;
    Table().Lists.emplace(Key, std::move(C));
    Copy = reinterpret_cast<HIMAGELIST>(Key);
  }
  WNDCLASSW Class;
  Class.lpfnWndProc = DragWindowProc;
  Class.hInstance = HInstance;
  Class.lpszClassName = DragClassName;
  RegisterClassW(&Class);  // fails harmlessly once it is there
  const HWND Window = CreateWindowExW(
      WS_EX_TOPMOST | WS_EX_NOACTIVATE | WS_EX_LAYERED | WS_EX_TRANSPARENT | WS_EX_TOOLWINDOW, DragClassName,
      u"Drag image", WS_POPUP, 0, 0, Width, Height, nullptr, nullptr, HInstance, nullptr);
  if (!Window) {
    // No drag state refers to the copy yet, so it has to be released here.
    ImageList_Destroy(Copy);
    return false;
  }
  SetWindowTypeHint(Window, TWindowTypeHint::Dnd);
  const POINT Origin;
  // One image only. Reserve makes room ahead, so the strip behind CopyDC can be taller than the
  // window.
  const SIZE Size{Width, Height};
  const BLENDFUNCTION Over{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
  UpdateLayeredWindow(Window, nullptr, &Origin, &Size, CopyDC, &Origin, 0, &Over, ULW_ALPHA);
  TDragState& D = Drag();
  D.Image = Copy;
  D.Window = Window;
  D.Hotspot = POINT{dxHotspot, dyHotspot};
  return true;
}

Boolean ImageList_DragEnter(HWND Lock, Integer X, Integer Y) {
  TDragState& D = Drag();
  if (!D.Window) return false;
  D.Lock = Lock;
  D.Point = POINT{X, Y};
  // Moved before it is shown, so that the image does not first appear at its old place.
  PlaceDragWindow(D);
  ShowWindow(D.Window, SW_SHOWNOACTIVATE);
  return true;
}

Boolean ImageList_DragMove(Integer X, Integer Y) {
  TDragState& D = Drag();
  if (!D.Window) return false;
  // The coordinates are relative to the window given to ImageList_DragEnter, which stays in force
  // until ImageList_DragLeave.
  D.Point = POINT{X, Y};
  return PlaceDragWindow(D);
}

Boolean ImageList_DragShowNolock(Boolean Show) {
  TDragState& D = Drag();
  if (!D.Window) return false;
  ShowWindow(D.Window, Show ? SW_SHOWNOACTIVATE : SW_HIDE);
  return true;
}

Boolean ImageList_DragLeave(HWND) {
  TDragState& D = Drag();
  if (!D.Window) return false;
  ShowWindow(D.Window, SW_HIDE);
  // Points given from now on count from the screen's corner. The drag itself goes on, hidden, and
  // can enter another window.
  D.Lock = nullptr;
  return true;
}

void ImageList_EndDrag() {
  TDragState& D = Drag();
  if (!D.Window) return;
  // Set before DestroyWindow, whose WM_NCDESTROY reaches DragWindowProc while D.Window still names
  // this window. The flag leaves the clean-up to the ForgetDrag below.
  D.Ending = true;
  DestroyWindow(D.Window);
  ForgetDrag();
}

// Either pointer may be null. The list returned still belongs to the drag and is destroyed with
// it, so the caller must not destroy it or keep it.
HIMAGELIST ImageList_GetDragImage(POINT* Point, POINT* Hotspot) {
  const TDragState& D = Drag();
  if (!D.Window) return nullptr;
  if (Point) *Point = D.Point;
  if (Hotspot) *Hotspot = D.Hotspot;
  return D.Image;
}

HWND ImageList_DragWindow() {
  return Drag().Window;
}
