// Data as other programs exchange it: the targets (the X11 type names) our clipboard formats are
// offered and read as, the conversions both ways between a target's bytes and a format's block,
// the file-drop block (CF_HDROP), file URIs, and the assembly of a transfer that comes in pieces.
// Everything here reads outside data: sizes are checked before use, one transfer is capped at
// MaxTransferBytes, text with bad UTF-8 is decoded with replacement characters, URIs that are not
// file URIs of this host stay addresses and never become file names, and a name holding a zero
// is dropped.
#pragma once

#include <string>
#include <vector>

#include "platform/rtl/System.h"
#include "platform/win/Windows.h"

// The head of a file-drop block (CF_HDROP); the names follow at pFiles.
struct DROPFILES {
  Cardinal pFiles = 0;  // offset of the first name from the block's start
  POINT pt;
  Integer fNC = 0;
  Integer fWide = 0;  // names in UTF-16, else 8-bit in the system ANSI code page
};
static_assert(sizeof(DROPFILES) == 20, "the block's layout is fixed");

namespace win_detail {

// The most one transfer (a clipboard read or a drop) may bring.
inline constexpr std::size_t MaxTransferBytes = std::size_t(256) << 20;

// The text at a block's start up to its first zero, or to its end when it has none: UTF-16 (an
// odd last byte ignored) or 8-bit in the system ANSI code page.
UnicodeString TextOfBlock(const void* Block, std::size_t Size, Boolean Wide);

// The targets a format is offered as, best first; empty for a format that has none.
std::vector<std::string> TargetsOfFormat(Cardinal Format);
// The format a target is read into; 0 for a target that brings none.
Cardinal FormatOfTarget(const std::string& Target);

// A format's block content as the target's bytes; false when the format does not convert to the
// target or the block is damaged.
Boolean EncodeTarget(Cardinal Format, const TBytes& Block, const std::string& Target, TBytes& Bytes);
// A target's bytes as the block content of the format; false when they do not convert (a file
// list with no file name left, damaged image data, more than MaxTransferBytes).
Boolean DecodeTarget(const std::string& Target, const TBytes& Bytes, Cardinal Format, TBytes& Block);

// The property type a target's bytes are answered under: TEXT as UTF8_STRING, every other
// target under its own name.
std::string TypeOfTarget(const std::string& Target);
// Whether a property of the type and format (8, 16 or 32 bits) answers a conversion to Target,
// and the target whose decoding its bytes take (a TEXT answered as STRING decodes as STRING).
Boolean AnswerFitsTarget(const std::string& Target, const std::string& Type, int Format,
                         std::string& DecodeAs);

// The file URI of an absolute path ("file:///a%20b"): its UTF-8 bytes percent-encoded but for
// the unreserved characters and the slashes; empty for a path that is not absolute or holds a
// zero.
std::string FileUri(const UnicodeString& Path);
// The path of a file URI of this host (no host, "localhost" or this host's name); false for any
// other URI, a bad percent sequence, or a path that holds a zero once decoded.
Boolean FileNameOfUri(const std::string& Uri, UnicodeString& Path);
// The URIs of a text/uri-list: lines ended by CR LF or LF, comments (#) and empty lines left out.
std::vector<std::string> UrisOfList(const TBytes& Bytes);

// A wide file-drop block of the names; empty for no names.
TBytes MakeDropFiles(const std::vector<UnicodeString>& Names);
// The names of a file-drop block; false for a block shorter than its head, one whose names start
// outside it, or a list that runs past its end.
Boolean ReadDropFiles(const void* Block, std::size_t Size, std::vector<UnicodeString>& Names);

// A transfer that comes in pieces (X11's INCR): the size announced first is a lower bound of
// the whole. Refused when the announcement or the pieces pass MaxTransferBytes, or when the end
// comes before the announced size; a refused transfer keeps nothing and takes no more pieces.
class TPiecedTransfer {
 public:
  // Starts over; false when the announced size passes the cap.
  Boolean Begin(std::size_t Announced);
  // One piece; false once the transfer is refused.
  Boolean Add(const Byte* Data, std::size_t Size);
  // The end (the empty piece): the whole, false when refused or shorter than announced.
  Boolean Finish(TBytes& Whole);
  Boolean Refused() const noexcept { return FRefused; }

 private:
  void Refuse();

  TBytes FBytes;
  std::size_t FAnnounced = 0;
  Boolean FStarted = false;
  Boolean FRefused = false;
};

}  // namespace win_detail
