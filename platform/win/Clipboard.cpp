#include "platform/win/Clipboard.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "platform/rtl/System.Classes.h"
#include "platform/rtl/System.Encoding.h"
#include "platform/rtl/System.SysUtils.h"
#include "platform/win/BmpCodec.h"
#include "platform/win/Gdi.h"
#include "platform/win/SelectionData.h"
#include "platform/win/WindowBackend.h"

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
  // Our own content. While another program owns the system's clipboard it stays (a handle given
  // out earlier stays live) but is not read; the next change of ours drops it.
  std::map<Cardinal, TEntry> Entries;
  bool Open = false;
  std::thread::id Opener;
  Cardinal Sequence = 1;
  // The opener changed our content since it opened the clipboard.
  bool Changed = false;
  // Our content went to the system's clipboard at least once (and so may go to a manager).
  bool Offered = false;
  // Another program owns the system's clipboard: reads go to it through the back end, and what
  // they bring is kept in OutsideEntries until that program's time ends (Generation grows).
  bool Outside = false;
  std::map<Cardinal, TEntry> OutsideEntries;
  Cardinal Generation = 0;
  // An owner change that came while the clipboard was open; it is taken at the close.
  bool OutsidePending = false;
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
  const auto* P = static_cast<const Byte*>(GlobalLock(Mem));
  if (!P) return {};
  UnicodeString Text = win_detail::TextOfBlock(P, GlobalSize(Mem), true);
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

namespace {

// Under the store's lock: the program that owns the system's clipboard changed. What was read
// from the former owner goes; our own content stays but is no longer what the clipboard holds.
void TakeOutsideChange(TClipboardStore& S, std::vector<TEntry>& Garbage) {
  for (auto& [Format, Entry] : S.OutsideEntries)
    Garbage.push_back(Entry);
  S.OutsideEntries.clear();
  S.Outside = true;
  S.OutsidePending = false;
}

// Under the store's lock, before a change of ours: while another program owned the clipboard
// our former content was stale, and what came from that program is not ours to keep.
void TakeOwnership(TClipboardStore& S, std::vector<TEntry>& Garbage) {
  S.Changed = true;
  S.OutsidePending = false;
  if (!S.Outside) return;
  for (auto* Map : {&S.Entries, &S.OutsideEntries}) {
    for (auto& [Format, Entry] : *Map)
      Garbage.push_back(Entry);
    Map->clear();
  }
  S.Outside = false;
  S.OutsidePending = false;
}

// The formats our content can be read as: its own and their partners.
std::vector<Cardinal> FormatsWithPartners(const std::set<Cardinal>& Held) {
  std::set<Cardinal> All = Held;
  for (Cardinal Format : Held)
    if (const Cardinal Partner = PartnerOf(Format)) All.insert(Partner);
  return {All.begin(), All.end()};
}

std::vector<Cardinal> OutsideFormats() {
  std::vector<Cardinal> Formats;
  if (!win_detail::Backend().OutsideClipboardFormats(Formats)) Formats.clear();
  return Formats;
}

bool Contains(const std::vector<Cardinal>& Formats, Cardinal Format) {
  return Format && std::find(Formats.begin(), Formats.end(), Format) != Formats.end();
}

TBytes BytesOfBlock(HGLOBAL Mem) {
  const auto* P = static_cast<const Byte*>(GlobalLock(Mem));
  if (!P) return {};
  TBytes Bytes(P, P + GlobalSize(Mem));
  GlobalUnlock(Mem);
  return Bytes;
}

// The outside owner's data of the format, read through the back end with the store left (the
// read may wait for the other program) and kept for the rest of that owner's time; nullptr when
// it brings none or the owner changed meanwhile. The caller has the clipboard open, so nobody
// else changes the entries meanwhile.
HANDLE ReadOutside(TClipboardStore& S, std::unique_lock<std::mutex>& G, Cardinal Format) {
  const Cardinal Generation = S.Generation;
  G.unlock();
  TBytes Block;
  const bool Read = win_detail::Backend().OutsideClipboardData(Format, Block);
  HGLOBAL Made = Read ? NewBlock(Block.data(), Block.size()) : nullptr;
  G.lock();
  if (!Made) return nullptr;
  if (S.Generation != Generation || !S.Outside || S.OutsideEntries.count(Format)) {
    G.unlock();
    GlobalFree(Made);
    G.lock();
    return nullptr;
  }
  S.OutsideEntries[Format] = TEntry{Made, TDataKind::Memory, false};
  return Made;
}

}  // namespace

Boolean OpenClipboard(HWND) {
  TClipboardStore& S = Store();
  std::lock_guard G(S.Lock);
  if (S.Open && S.Opener != std::this_thread::get_id()) {
    SetLastError(EACCES);
    return false;
  }
  if (!S.Open) S.Changed = false;
  S.Open = true;
  S.Opener = std::this_thread::get_id();
  return true;
}

Boolean CloseClipboard() {
  TClipboardStore& S = Store();
  std::vector<TEntry> Garbage;
  bool Offer = false;
  std::set<Cardinal> Held;
  {
    std::lock_guard G(S.Lock);
    if (!OpenedByCaller(S)) {
      SetLastError(EPERM);
      return false;
    }
    S.Open = false;
    S.Opener = {};
    // Our change goes to the system after any owner change heard meanwhile, and so wins.
    if (S.Changed) {
      Offer = S.Offered = true;
      S.OutsidePending = false;
      for (const auto& [Format, Entry] : S.Entries)
        Held.insert(Format);
    } else if (S.OutsidePending) {
      TakeOutsideChange(S, Garbage);
    }
    S.Changed = false;
  }
  FreeAll(Garbage);
  // The back end takes the system's clipboard for our content; it reads the data from the store
  // (ClipboardBlock) only when another program asks for it.
  if (Offer) win_detail::Backend().ClipboardChanged(FormatsWithPartners(Held));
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
    TakeOwnership(S, Garbage);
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
    for (const auto* Map : {&S.Entries, &S.OutsideEntries})
      for (const auto& [Held, Entry] : *Map) {
        if (Entry.Mem != Mem) continue;
        if (Map == &S.Entries && Held == Format && !Entry.Synthesized && !S.Outside) return Mem;
        SetLastError(EINVAL);
        return nullptr;
      }
    TakeOwnership(S, Garbage);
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
  std::unique_lock G(S.Lock);
  if (!OpenedByCaller(S)) {
    SetLastError(EPERM);
    return nullptr;
  }
  auto& Entries = S.Outside ? S.OutsideEntries : S.Entries;
  if (auto It = Entries.find(Format); It != Entries.end()) return It->second.Mem;
  const Cardinal Partner = PartnerOf(Format);
  if (S.Outside) {
    G.unlock();
    const std::vector<Cardinal> Offered = OutsideFormats();
    G.lock();
    if (!S.Outside) return nullptr;
    if (Contains(Offered, Format)) return ReadOutside(S, G, Format);
    if (!Contains(Offered, Partner)) return nullptr;
    if (!S.OutsideEntries.count(Partner) && !ReadOutside(S, G, Partner)) return nullptr;
  }
  if (!Partner) return nullptr;
  auto Source = Entries.find(Partner);
  if (Source == Entries.end()) return nullptr;
  // The block and GDI tables' locks are taken inside the store's, never the other way round.
  HANDLE Made = Synthesize(Source->second.Mem, Format);
  if (!Made) return nullptr;
  Entries[Format] = TEntry{Made, KindOf(Format), true};
  return Made;
}

Boolean IsClipboardFormatAvailable(Cardinal Format) {
  TClipboardStore& S = Store();
  const Cardinal Partner = PartnerOf(Format);
  {
    std::lock_guard G(S.Lock);
    const auto& Entries = S.Outside ? S.OutsideEntries : S.Entries;
    if (Entries.count(Format) || (Partner && Entries.count(Partner))) return true;
    if (!S.Outside) return false;
  }
  const std::vector<Cardinal> Offered = OutsideFormats();
  return Contains(Offered, Format) || Contains(Offered, Partner);
}

Integer CountClipboardFormats() {
  TClipboardStore& S = Store();
  std::set<Cardinal> Held;
  bool Outside;
  {
    std::lock_guard G(S.Lock);
    Outside = S.Outside;
    for (const auto& [Format, Entry] : Outside ? S.OutsideEntries : S.Entries)
      Held.insert(Format);
  }
  if (Outside)
    for (Cardinal Format : OutsideFormats())
      Held.insert(Format);
  return static_cast<Integer>(FormatsWithPartners(Held).size());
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
    for (auto* Map : {&S.Entries, &S.OutsideEntries}) {
      for (auto& [Format, Entry] : *Map)
        Garbage.push_back(Entry);
      Map->clear();
    }
    if (!Garbage.empty()) ++S.Sequence;
    S.Open = false;
    S.Opener = {};
    S.Changed = S.Offered = S.Outside = S.OutsidePending = false;
  }
  FreeAll(Garbage);
}

void SetPrimarySelectionText(const UnicodeString& Text) {
  win_detail::Backend().SetPrimaryText(Text.empty() ? nullptr : &Text);
}

Boolean GetPrimarySelectionText(UnicodeString& Text) {
  Text.clear();
  if (win_detail::Backend().PrimaryText(Text)) return true;
  Text.clear();
  return false;
}

namespace win_detail {

void OutsideClipboardChanged() {
  TClipboardStore& S = Store();
  std::vector<TEntry> Garbage;
  {
    std::lock_guard G(S.Lock);
    ++S.Sequence;
    ++S.Generation;
    // A reader in the middle of its opening keeps what it holds until it closes.
    if (S.Open)
      S.OutsidePending = true;
    else
      TakeOutsideChange(S, Garbage);
  }
  FreeAll(Garbage);
}

Boolean ClipboardBlock(Cardinal Format, TBytes& Block) {
  Block.clear();
  if (Format == CF_BITMAP) Format = CF_DIB;
  if (KindOf(Format) != TDataKind::Memory) return false;
  TClipboardStore& S = Store();
  std::lock_guard G(S.Lock);
  if (S.Outside) return false;
  auto It = S.Entries.find(Format);
  if (It == S.Entries.end()) {
    const Cardinal Partner = PartnerOf(Format);
    auto Source = Partner ? S.Entries.find(Partner) : S.Entries.end();
    if (Source == S.Entries.end()) return false;
    HANDLE Made = Synthesize(Source->second.Mem, Format);
    if (!Made) return false;
    It = S.Entries.emplace(Format, TEntry{Made, KindOf(Format), true}).first;
  }
  Block = BytesOfBlock(It->second.Mem);
  return true;
}

void ClipboardEnd() {
  TClipboardStore& S = Store();
  {
    std::lock_guard G(S.Lock);
    if (!S.Offered || S.Outside) return;
  }
  Backend().ClipboardEnd();
}

}  // namespace win_detail
