#include "platform/win/Clipboard.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/rtl/System.Encoding.h"
#include "platform/rtl/System.SysUtils.h"

namespace {

struct TEntry {
  HGLOBAL Mem = nullptr;
  bool Synthesized = false;  // made from the other text format; dropped when that one changes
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

bool IsText(Cardinal Format) {
  return Format == CF_TEXT || Format == CF_UNICODETEXT;
}

Cardinal OtherText(Cardinal Format) {
  return Format == CF_TEXT ? CF_UNICODETEXT : CF_TEXT;
}

// Under the store's lock; the blocks are freed once it is left, so that no block memory is given
// back while the store is held.
void DropEntry(TClipboardStore& S, Cardinal Format, std::vector<HGLOBAL>& Garbage) {
  auto It = S.Entries.find(Format);
  if (It == S.Entries.end()) return;
  Garbage.push_back(It->second.Mem);
  S.Entries.erase(It);
}

void FreeAll(const std::vector<HGLOBAL>& Garbage) {
  for (HGLOBAL Mem : Garbage)
    GlobalFree(Mem);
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
  std::vector<HGLOBAL> Garbage;
  {
    std::lock_guard G(S.Lock);
    if (!OpenedByCaller(S)) {
      SetLastError(EPERM);
      return false;
    }
    for (auto& [Format, Entry] : S.Entries)
      Garbage.push_back(Entry.Mem);
    S.Entries.clear();
    ++S.Sequence;
  }
  FreeAll(Garbage);
  return true;
}

HANDLE SetClipboardData(Cardinal Format, HANDLE Mem) {
  TClipboardStore& S = Store();
  std::vector<HGLOBAL> Garbage;
  {
    std::lock_guard G(S.Lock);
    if (!OpenedByCaller(S)) {
      SetLastError(EPERM);
      return nullptr;
    }
    // Only blocks the clipboard can own; delayed rendering (no block) is not offered.
    if (Format == 0 || Format > CF_REGISTERED_LAST || !Mem || (GlobalFlags(Mem) & GMEM_INVALID_HANDLE)) {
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
    if (IsText(Format)) {
      auto It = S.Entries.find(OtherText(Format));
      if (It != S.Entries.end() && It->second.Synthesized) DropEntry(S, OtherText(Format), Garbage);
    }
    S.Entries[Format] = TEntry{Mem, false};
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
  if (!IsText(Format)) return nullptr;
  auto Source = S.Entries.find(OtherText(Format));
  if (Source == S.Entries.end()) return nullptr;
  // The block table's lock is taken inside the store's, never the other way round.
  HGLOBAL Made = ConvertText(Source->second.Mem, Format);
  if (!Made) return nullptr;
  S.Entries[Format] = TEntry{Made, true};
  return Made;
}

Boolean IsClipboardFormatAvailable(Cardinal Format) {
  TClipboardStore& S = Store();
  std::lock_guard G(S.Lock);
  if (S.Entries.count(Format)) return true;
  return IsText(Format) && S.Entries.count(OtherText(Format)) > 0;
}

Integer CountClipboardFormats() {
  TClipboardStore& S = Store();
  std::lock_guard G(S.Lock);
  Integer N = static_cast<Integer>(S.Entries.size());
  if (S.Entries.count(CF_TEXT) != S.Entries.count(CF_UNICODETEXT)) ++N;
  return N;
}

Cardinal GetClipboardSequenceNumber() {
  TClipboardStore& S = Store();
  std::lock_guard G(S.Lock);
  return S.Sequence;
}

void ClipboardReset() {
  TClipboardStore& S = Store();
  std::vector<HGLOBAL> Garbage;
  {
    std::lock_guard G(S.Lock);
    for (auto& [Format, Entry] : S.Entries)
      Garbage.push_back(Entry.Mem);
    if (!S.Entries.empty()) ++S.Sequence;
    S.Entries.clear();
    S.Open = false;
    S.Opener = {};
  }
  FreeAll(Garbage);
}
