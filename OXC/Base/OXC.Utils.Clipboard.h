// The system's clipboard formats, global-memory blocks and the streams over them, and the
// conversion of clipboard and drag-and-drop media to texts and file lists.
//
// Every decoder reads only inside the block it is given: counts, offsets and lengths from the
// data are checked against the block's size, and a block that breaks them gives the empty result.
// The clipboard routines belong to the main thread.
#pragma once

#include "OXC/Base/OXC.Classes.StringList.h"
#include "platform/rtl/System.Streams.h"
#include "platform/rtl/System.h"
#include "platform/vcl/Vcl.Clipbrd.h"
#include "platform/win/Clipboard.h"
#include "platform/win/GlobalMemory.h"
#include "platform/win/Ole.h"
#include "platform/win/SelectionData.h"

// The system's own formats, registered when first asked for.
Cardinal CF_CONFIG();       // "text/orvo-config": an INI document of the system's configuration
Cardinal CF_URILIST();      // "text/orvo-uri-list": a DROPFILES block of addresses
Cardinal CF_SHELLIDLIST();  // "Shell IDList Array": the shell's ID-list array

class TOXCGlobalMemory {
 public:
  TOXCGlobalMemory() = delete;
  // A new moveable block holding a copy of the buffer; nil for size 0.
  static HGLOBAL Alloc(const void* Buffer, std::size_t Size);
  // A wide DROPFILES block of the list's names (what DecodeFiles reads); nil for no names.
  static HGLOBAL EncodeFiles(const TOXCStringList* Names);
  // The names of a DROPFILES block, each zero-terminated, the list ended by an empty name. Nil when
  // there is none, and for a block that is shorter than its head, names a start outside itself or
  // lets a name or the list run past its end.
  static TOwned<TOXCStringList> DecodeFiles(HGLOBAL Block);
  // The text at the block's start up to its first zero, or to the block's end when it has none;
  // UTF-16 (an odd last byte ignored) or 8-bit in the system ANSI code page.
  static UnicodeString DecodeText(HGLOBAL Block, Boolean Wide);
};

// A read-only stream over a block it does not own. The block stays locked, and so its memory
// stays, for the stream's whole life, even when its owner frees it meanwhile.
class TOXCGlobalMemoryStream : public TCustomMemoryStream {
  OXC_CLASS(TOXCGlobalMemoryStream, TCustomMemoryStream)
 public:
  // A handle that is not a live block (or a block of 0 bytes) gives an empty stream.
  explicit TOXCGlobalMemoryStream(HGLOBAL AHandle);
  ~TOXCGlobalMemoryStream() override;
  TOXCGlobalMemoryStream(const TOXCGlobalMemoryStream&) = delete;
  TOXCGlobalMemoryStream& operator=(const TOXCGlobalMemoryStream&) = delete;

  HGLOBAL Handle() const noexcept { return FHandle; }

 private:
  HGLOBAL FHandle = nullptr;
  Boolean FLocked = false;
};

// The format in global memory, for the content aspect and all items.
void oxMakeFormat(Cardinal Format, FORMATETC& FormatEtc);
// A global-memory medium holding a copy of the buffer; false (and an empty medium) for size 0.
Boolean oxMakeMedium(const void* Buffer, std::size_t Size, STGMEDIUM& Medium);
// The file names of a global-memory medium's DROPFILES block; false for other media and for a
// block without names.
Boolean oxMediumGetFiles(const STGMEDIUM& Medium, TOwned<TOXCStringList>& List);
// A stream over a global-memory medium's block; false for other media or a block that is gone.
Boolean oxMediumGetStream(const STGMEDIUM& Medium, TOwned<TOXCGlobalMemoryStream>& Stream);
// CF_UNICODETEXT as UTF-16, CF_HDROP as the file names each followed by CR LF, any other format as
// 8-bit text; empty for other media.
void oxMediumGetText(const STGMEDIUM& Medium, Cardinal Format, UnicodeString& Text);

// The clipboard holds CF_TEXT or CF_UNICODETEXT.
Boolean oxClipboardHasText(TClipboard* AClipboard);
// The clipboard's text; empty when it cannot be read.
UnicodeString oxClipboardGetText(TClipboard* AClipboard);
// Replaces the content by the text (its characters and a terminating zero) as CF_UNICODETEXT;
// raises the clipboard's EClipboardException when it cannot be opened.
void oxClipboardSetText(TClipboard* AClipboard, const UnicodeString& Text);
// A stream over the clipboard's block of the format (the block stays the clipboard's); nil when
// there is none or the clipboard cannot be read.
TOwned<TOXCGlobalMemoryStream> oxClipboardGetStream(TClipboard* AClipboard, Cardinal Format);
// A new block with the stream's whole content given to the process clipboard under the format;
// in an opening that is already under way it joins the data set there, else it replaces the
// content. Raises the clipboard's errors.
void oxClipboardSetStream(Cardinal Format, TCustomMemoryStream* Stream);

// Module start and end: OLE for the process, and the clipboard object freed at the end.
void InitializeClipboard();
void FinalizeClipboard();
