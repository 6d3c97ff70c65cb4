#include "platform/win/Clipboard.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/rtl/System.Classes.h"
#include "platform/rtl/System.Encoding.h"
#include "platform/rtl/System.SysUtils.h"
#include "platform/win/BmpCodec.h"
#include "platform/win/Gdi.h"

namespace {

// What a format's data is: a global-memory block, or a GDI object that the clipboard deletes.
enum class TDataKind { Memory, Bitmap, Palette };

TDataKind KindOf(Cardinal Format) {
  return Format == CF_BITMAP    ? TDataKind::Bitmap
         : Format == CF_PALETTE ? TDataKind::Palette
                                : TDataKind::Memory;
}

struct TEntry {
  HANDLE Mem = nullptr;
  TDataKind Kind = TDataKind::Memory;
  bool Synthesized = false;  // made from its partner format; dropped when that one changes
};

struct TClipboardStore {
  std::mutex Lock;
  std::map<Cardinal, TEntry> Entries;
  bool Open = false;
  std::thread::id Opener;
  Cardinal Sequence = 1;
  // Registered names: their first spelling, and the number by the case-folded name.
  std::vector<UnicodeString> Names;
  std::map<UnicodeString, Cardinal> NumbersByKey;
};

// Never destroyed: blocks may still be handed over while the process ends.
TClipboardStore& Store() {
  static TClipboardStore& S = *new TClipboardStore;
  return S;
}

bool OpenedByCaller(const TClipboardStore& S) {
  return S.Open && S.Opener == std::this_thread::get_id();
}

// The formats that are made from each other on demand: the two texts, the bitmap handle and the
// packed DIB. 0 for a format without a partner.
Cardinal PartnerOf(Cardinal Format) {
  switch (Format) {
    case CF_TEXT:
      return CF_UNICODETEXT;
    case CF_UNICODETEXT:
      return CF_TEXT;
    case CF_BITMAP:
      return CF_DIB;
    case CF_DIB:
      return CF_BITMAP;
    default:
      return 0;
  }
}

// Under the store's lock; the blocks are freed once it is left, so that no block memory is given
// back while the store is held.
void DropEntry(TClipboardStore& S, Cardinal Format, std::vector<TEntry>& Garbage) {
  auto It = S.Entries.find(Format);
  if (It == S.Entries.end()) return;
  Garbage.push_back(It->second);
  S.Entries.erase(It);
}

void FreeData(HANDLE Data, TDataKind Kind) {
  if (Kind == TDataKind::Memory)
    GlobalFree(Data);
  else
    DeleteObject(Data);
}

void FreeAll(const std::vector<TEntry>& Garbage) {
  for (const TEntry& Entry : Garbage)
    FreeData(Entry.Mem, Entry.Kind);
}

// Whether the handle is data the format's kind can own.
bool IsLiveData(Cardinal Format, HANDLE Data) {
  switch (KindOf(Format)) {
    case TDataKind::Bitmap: {
      BITMAP Info;
      return GetObject(Data, sizeof Info, &Info) == Integer(sizeof Info);
    }
    case TDataKind::Palette:
      return GetPaletteEntries(static_cast<HPALETTE>(Data), 0, 0, nullptr) > 0;
    case TDataKind::Memory:
      break;
  }
  return !(GlobalFlags(Data) & GMEM_INVALID_HANDLE);
}

// The text of a text block, up to its first zero or its end.
UnicodeString ReadWide(HGLOBAL Mem) {
  const std::size_t Size = GlobalSize(Mem);
  const auto* P = static_cast<const Byte*>(GlobalLock(Mem));
  if (!P) return {};
  UnicodeString Text;
  for (std::size_t I = 0; I + 1 < Size; I += 2) {
    Char C;
    std::memcpy(&C, P + I, sizeof(C));
    if (C == 0) break;
    Text += C;
  }
  GlobalUnlock(Mem);
  return Text;
}

TBytes ReadAnsi(HGLOBAL Mem) {
  const std::size_t Size = GlobalSize(Mem);
  const auto* P = static_cast<const Byte*>(GlobalLock(Mem));
  if (!P) return {};
  const void* Zero = std::memchr(P, 0, Size);
  TBytes Bytes(P, Zero ? static_cast<const Byte*>(Zero) : P + Size);
  GlobalUnlock(Mem);
  return Bytes;
}

HGLOBAL NewBlock(const void* Data, std::size_t Size) {
  HGLOBAL Mem = GlobalAlloc(GMEM_MOVEABLE, Size);
  if (!Mem) return nullptr;
  if (void* P = GlobalLock(Mem)) {
    std::memcpy(P, Data, Size);
    GlobalUnlock(Mem);
  }
  return Mem;
}

HGLOBAL ConvertText(HGLOBAL Source, Cardinal Wanted);

// The bitmap as a packed DIB: a 40-byte header and bottom-up rows of 32 bits, alpha kept.
HGLOBAL DibOfBitmap(HBITMAP Bitmap) {
  BITMAP Info;
  if (GetObject(Bitmap, sizeof Info, &Info) != Integer(sizeof Info)) return nullptr;
  std::vector<Byte> Pixels(std::size_t(Info.bmWidth) * std::size_t(Info.bmHeight) * 4);
  BITMAPINFO Header{};
  Header.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  Header.bmiHeader.biWidth = Info.bmWidth;
  Header.bmiHeader.biHeight = -Info.bmHeight;
  Header.bmiHeader.biPlanes = 1;
  Header.bmiHeader.biBitCount = 32;
  Header.bmiHeader.biCompression = BI_RGB;
  HDC DC = CreateCompatibleDC(nullptr);
  if (!DC) return nullptr;
  const Integer Rows = GetDIBits(DC, Bitmap, 0, UINT(Info.bmHeight), Pixels.data(), &Header, DIB_RGB_COLORS);
  DeleteDC(DC);
  if (Rows != Info.bmHeight) return nullptr;
  TMemoryStream File;
  try {
    WriteBmp(File, Info.bmWidth, Info.bmHeight, Pixels.data(), 32);
  } catch (const Exception&) {
    return nullptr;
  }
  constexpr std::size_t FileHeader = 14;
  return NewBlock(static_cast<const Byte*>(File.Memory()) + FileHeader,
                  std::size_t(File.Size()) - FileHeader);
}

// A packed DIB as a new bitmap; nullptr for a damaged one.
HBITMAP BitmapOfDib(HGLOBAL Dib) {
  void* Block = GlobalLock(Dib);
  if (!Block) return nullptr;
  TBmpImage Image;
  bool Read = false;
  {
    TMemoryStream Copy;
    Copy.WriteBuffer(Block, Int64(GlobalSize(Dib)));
    GlobalUnlock(Dib);
    Copy.SetPosition(0);
    try {
      Image = ReadDib(Copy);
      Read = true;
    } catch (const Exception&) {
    }
  }
  if (!Read || Image.Width <= 0 || Image.Height <= 0) return nullptr;
  return CreateBitmap(Image.Width, Image.Height, 1, 32, Image.Pixels.data());
}

// The partner format's data made into a new one of the wanted format.
HANDLE Synthesize(HANDLE Source, Cardinal Wanted) {
  if (Wanted == CF_DIB) return DibOfBitmap(static_cast<HBITMAP>(Source));
  if (Wanted == CF_BITMAP) return BitmapOfDib(Source);
  return ConvertText(Source, Wanted);
}

// The text of the other format converted into a new block of the wanted one.
HGLOBAL ConvertText(HGLOBAL Source, Cardinal Wanted) {
  if (Wanted == CF_UNICODETEXT) {
    const TBytes Bytes = ReadAnsi(Source);
    UnicodeString Text = TEncoding::ANSI()->GetString(Bytes);
    return NewBlock(Text.c_str(), (Text.size() + 1) * sizeof(Char));
  }
  TBytes Bytes = TEncoding::ANSI()->GetBytes(ReadWide(Source));
  Bytes.push_back(0);
  return NewBlock(Bytes.data(), Bytes.size());
}

}  // namespace

Cardinal RegisterClipboardFormatW(const Char* FormatName) {
  if (!FormatName || !*FormatName) {
    SetLastError(EINVAL);
    return 0;
  }
  const UnicodeString Name(FormatName);
  if (Name.size() > 255) {
    SetLastError(EINVAL);
    return 0;
  }
  const UnicodeString Key = AnsiUpperCase(Name);
  TClipboardStore& S = Store();
  std::lock_guard G(S.Lock);
  if (auto It = S.NumbersByKey.find(Key); It != S.NumbersByKey.end()) return It->second;
  if (S.Names.size() > CF_REGISTERED_LAST - CF_REGISTERED_FIRST) {
    SetLastError(ENOSPC);
    return 0;
  }
  const Cardinal Format = CF_REGISTERED_FIRST + static_cast<Cardinal>(S.Names.size());
  S.Names.push_back(Name);
  S.NumbersByKey.emplace(Key, Format);
  return Format;
}

Cardinal win_detail::FindClipboardFormat(const UnicodeString& Name) {
  if (Name.empty() || Name.size() > 255) return 0;
  const UnicodeString Key = AnsiUpperCase(Name);
  TClipboardStore& S = Store();
  std::lock_guard G(S.Lock);
  auto It = S.NumbersByKey.find(Key);
  return It == S.NumbersByKey.end() ? 0 : It->second;
}

Integer GetClipboardFormatNameW(Cardinal Format, Char* Buffer, Integer MaxCount) {
  if (!Buffer || MaxCount <= 0) return 0;
  TClipboardStore& S = Store();
  std::lock_guard G(S.Lock);
  if (Format < CF_REGISTERED_FIRST || Format - CF_REGISTERED_FIRST >= S.Names.size()) {
    Buffer[0] = 0;
    return 0;
  }
  const UnicodeString& Name = S.Names[Format - CF_REGISTERED_FIRST];
  const std::size_t N = std::min<std::size_t>(Name.size(), static_cast<std::size_t>(MaxCount) - 1);
  std::memcpy(Buffer, Name.data(), N * sizeof(Char));
  Buffer[N] = 0;
  return static_cast<Integer>(N);
}

Boolean OpenClipboard(HWND) {
  TClipboardStore& S = Store();
  std::lock_guard G(S.Lock);
  if (S.Open && S.Opener != std::this_thread::get_id()) {
    SetLastError(EACCES);
    return false;
  }
  S.Open = true;
  S.Opener = std::this_thread::get_id();
  return true;
}

Boolean CloseClipboard() {
  TClipboardStore& S = Store();
  std::lock_guard G(S.Lock);
  if (!OpenedByCaller(S)) {
    SetLastError(EPERM);
    return false;
  }
  S.Open = false;
  S.Opener = {};
  return true;
}

Boolean EmptyClipboard() {
  TClipboardStore& S = Store();
  std::vector<TEntry> Garbage;
  {
    std::lock_guard G(S.Lock);
    if (!OpenedByCaller(S)) {
      SetLastError(EPERM);
      return false;
    }
    for (auto& [Format, Entry] : S.Entries)
      Garbage.push_back(Entry);
    S.Entries.clear();
    ++S.Sequence;
  }
  FreeAll(Garbage);
  return true;
}

HANDLE SetClipboardData(Cardinal Format, HANDLE Mem) {
  TClipboardStore& S = Store();
  std::vector<TEntry> Garbage;
  // Only data the clipboard can own; delayed rendering (no data) is not offered. Checked before
  // the store is held, since the checks take the tables' own locks.
  const bool Valid = Format != 0 && Format <= CF_REGISTERED_LAST && Mem && IsLiveData(Format, Mem);
  {
    std::lock_guard G(S.Lock);
    if (!OpenedByCaller(S)) {
      SetLastError(EPERM);
      return nullptr;
    }
    if (!Valid) {
      SetLastError(EINVAL);
      return nullptr;
    }
    // A block has one owner: given twice, it must not be freed under the new entry's feet.
    for (const auto& [Held, Entry] : S.Entries) {
      if (Entry.Mem != Mem) continue;
      if (Held == Format && !Entry.Synthesized) return Mem;
      SetLastError(EINVAL);
      return nullptr;
    }
    DropEntry(S, Format, Garbage);
    if (const Cardinal Partner = PartnerOf(Format)) {
      auto It = S.Entries.find(Partner);
      if (It != S.Entries.end() && It->second.Synthesized) DropEntry(S, Partner, Garbage);
    }
    S.Entries[Format] = TEntry{Mem, KindOf(Format), false};
    ++S.Sequence;
  }
  FreeAll(Garbage);
  return Mem;
}

HANDLE GetClipboardData(Cardinal Format) {
  TClipboardStore& S = Store();
  std::lock_guard G(S.Lock);
  if (!OpenedByCaller(S)) {
    SetLastError(EPERM);
    return nullptr;
  }
  if (auto It = S.Entries.find(Format); It != S.Entries.end()) return It->second.Mem;
  const Cardinal Partner = PartnerOf(Format);
  if (!Partner) return nullptr;
  auto Source = S.Entries.find(Partner);
  if (Source == S.Entries.end()) return nullptr;
  // The block and GDI tables' locks are taken inside the store's, never the other way round.
  HANDLE Made = Synthesize(Source->second.Mem, Format);
  if (!Made) return nullptr;
  S.Entries[Format] = TEntry{Made, KindOf(Format), true};
  return Made;
}

Boolean IsClipboardFormatAvailable(Cardinal Format) {
  TClipboardStore& S = Store();
  std::lock_guard G(S.Lock);
  if (S.Entries.count(Format)) return true;
  const Cardinal Partner = PartnerOf(Format);
  return Partner && S.Entries.count(Partner) > 0;
}

Integer CountClipboardFormats() {
  TClipboardStore& S = Store();
  std::lock_guard G(S.Lock);
  Integer N = static_cast<Integer>(S.Entries.size());
  if (S.Entries.count(CF_TEXT) != S.Entries.count(CF_UNICODETEXT)) ++N;
  if (S.Entries.count(CF_BITMAP) != S.Entries.count(CF_DIB)) ++N;
  return N;
}

Cardinal GetClipboardSequenceNumber() {
  TClipboardStore& S = Store();
  std::lock_guard G(S.Lock);
  return S.Sequence;
}

void ClipboardReset() {
  TClipboardStore& S = Store();
  std::vector<TEntry> Garbage;
  {
    std::lock_guard G(S.Lock);
    for (auto& [Format, Entry] : S.Entries)
      Garbage.push_back(Entry);
    if (!S.Entries.empty()) ++S.Sequence;
    S.Entries.clear();
    S.Open = false;
    S.Opener = {};
  }
  FreeAll(Garbage);
}
