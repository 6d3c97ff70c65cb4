/*
 * Wraps the platform clipboard in an object that counts its openings: the first Open and the last
 * Close reach the platform, nested ones only change the count. Reads and writes open for
 * themselves, so they work alone or inside a caller's own opening. Writing empties the clipboard
 * once per opening, tracked by FEmptied. One object serves the process through an atomic pointer
 * that is filled on first use.
 */
#include "platform/vcl/Vcl.Clipbrd.h"

#include <atomic>
#include <cstring>

#include "platform/win/Gdi.h"

namespace {

std::atomic<TClipboard*> TheClipboard{nullptr};

// Closes once for the Open that preceded it, also when the work in between raises.
class TOpenedClipboard {
 public:
  explicit TOpenedClipboard(TClipboard& C) : FClipboard(C) { C.Open(); }
  ~TOpenedClipboard() { FClipboard.Close(); }
  TOpenedClipboard(const TOpenedClipboard&) = delete;
  TOpenedClipboard& operator=(const TOpenedClipboard&) = delete;

 private:
  TClipboard& FClipboard;
};

// Data the clipboard refused goes as its kind says: bitmaps and palettes are GDI objects.
void FreeData(Cardinal Format, HANDLE Value) {
  if (Format == CF_BITMAP || Format == CF_PALETTE)
    DeleteObject(Value);
  else
    GlobalFree(Value);
}

}  // namespace

TClipboard::~TClipboard() {
  if (FOpenRefCount > 0) CloseClipboard();
}

void TClipboard::Open() {
  if (FOpenRefCount == 0) {
    // The count goes up only after this succeeds, so an Open that threw needs no Close.
    if (!OpenClipboard(nullptr)) throw EClipboardException(VclConst::SCannotOpenClipboard);
    FEmptied = false;
  }
  ++FOpenRefCount;
}

void TClipboard::Close() {
  if (FOpenRefCount == 0) return;
  if (--FOpenRefCount == 0) CloseClipboard();
}

void TClipboard::Clear() {
  TOpenedClipboard Opened(*this);
  EmptyClipboard();
  FEmptied = true;
}

void TClipboard::Adding() {
  if (FOpenRefCount > 0 && !FEmptied) {
    EmptyClipboard();
    FEmptied = true;
  }
}

HANDLE TClipboard::GetAsHandle(Cardinal Format) {
  TOpenedClipboard Opened(*this);
  return GetClipboardData(Format);
}

void TClipboard::SetAsHandle(Cardinal Format, HANDLE Value) {
  bool Taken = false;
  try {
    TOpenedClipboard Opened(*this);
    Adding();
    // Once this succeeds the system owns the handle; Value is freed here only after a refusal or
    // an exception.
    Taken = SetClipboardData(Format, Value) != nullptr;
  } catch (...) {
    FreeData(Format, Value);  // the data was given away: it must not be lost
    throw;
  }
  if (!Taken) {
    FreeData(Format, Value);
    throw EClipboardException(VclConst::SCannotSetClipboardData);
  }
}

UnicodeString TClipboard::AsText() {
  TOpenedClipboard Opened(*this);
  UnicodeString Text;
  if (HGLOBAL Mem = GetClipboardData(CF_UNICODETEXT)) {
    const std::size_t Size = GlobalSize(Mem);
    if (const auto* P = static_cast<const Byte*>(GlobalLock(Mem))) {
      // I + 1 < Size keeps the two-byte read inside the block: with 5 bytes it reads at 0 and 2
      // and stops at 4.
      for (std::size_t I = 0; I + 1 < Size; I += sizeof(Char)) {
        Char C;
        std::memcpy(&C, P + I, sizeof(C));
        if (C == 0) break;
        Text += C;
      }
      GlobalUnlock(Mem);
    }
  }
  return Text;
}

void TClipboard::SetAsText(const UnicodeString& Value) {
  const std::size_t Size = (Value.size() + 1) * sizeof(Char);
  HGLOBAL Mem = GlobalAlloc(GMEM_MOVEABLE, Size);
  if (!Mem) OutOfMemoryError();
  std::memcpy(GlobalLock(Mem), Value.c_str(), Size);
  GlobalUnlock(Mem);
  SetAsHandle(CF_UNICODETEXT, Mem);
}

TClipboard* Clipboard() {
  TClipboard* C = TheClipboard.load();
  if (C) return C;
  TClipboard* Made = CreateObject<TClipboard>();
  // On failure the exchange loads the other thread's pointer into C, which is what gets returned.
  if (TheClipboard.compare_exchange_strong(C, Made)) return Made;
  Made->Free();  // another thread made one first
  return C;
}

TClipboard* SetClipboard(TClipboard* NewClipboard) {
  return TheClipboard.exchange(NewClipboard);
}
