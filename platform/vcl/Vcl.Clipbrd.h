// The clipboard object of the control library over the platform clipboard: nested opening, the
// text in CF_UNICODETEXT, and blocks by format. The process-wide one is Clipboard().
#pragma once

#include "platform/rtl/System.Classes.h"
#include "platform/rtl/System.SysUtils.h"
#include "platform/win/Clipboard.h"

namespace VclConst {
inline constexpr const char16_t* SCannotOpenClipboard = u"Cannot open clipboard";
inline constexpr const char16_t* SCannotSetClipboardData = u"Cannot set clipboard data";
}  // namespace VclConst

OXC_EXCEPTION(EClipboardException, Exception)

class TClipboard : public TPersistent {
  OXC_CLASS(TClipboard, TPersistent)
 public:
  TClipboard() = default;
  // Closes the clipboard when it is still open.
  ~TClipboard() override;

  // Opens on the first call only; EClipboardException "Cannot open clipboard" while another thread
  // has it. Every Open is matched by one Close.
  void Open();
  void Close();
  // Empties the clipboard (it is opened for that when it is not).
  void Clear();
  Boolean HasFormat(Cardinal Format) const { return IsClipboardFormatAvailable(Format); }

  // The clipboard's data of the format (still the clipboard's), or nullptr: a bitmap handle for
  // CF_BITMAP, a palette for CF_PALETTE, a block for every other format.
  HANDLE GetAsHandle(Cardinal Format);
  // Gives the data to the clipboard; the first data given while it is open empties it first, so
  // that several formats set in one opening stay together. When the clipboard refuses the data it
  // is freed (a bitmap or palette deleted) and EClipboardException "Cannot set clipboard data"
  // raised.
  void SetAsHandle(Cardinal Format, HANDLE Value);
  // CF_UNICODETEXT up to its first zero or the block's end; empty without text.
  UnicodeString AsText();
  // The text's characters and the terminating zero as CF_UNICODETEXT.
  void SetAsText(const UnicodeString& Value);

  Integer OpenRefCount() const noexcept { return FOpenRefCount; }

 private:
  // Empties the clipboard once per opening, before the first data.
  void Adding();

  Integer FOpenRefCount = 0;
  Boolean FEmptied = false;
};

// The process-wide clipboard object, made on first use.
TClipboard* Clipboard();
// Puts another object in its place (nil: the next Clipboard() makes a new one) and returns the
// former one, which the caller then owns.
TClipboard* SetClipboard(TClipboard* NewClipboard);
