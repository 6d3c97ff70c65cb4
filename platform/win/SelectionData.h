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

// A wide file-drop block of the names; empty for no names.
TBytes MakeDropFiles(const std::vector<UnicodeString>& Names);
// The names of a file-drop block; false for a block shorter than its head, one whose names start
// outside it, or a list that runs past its end.
Boolean ReadDropFiles(const void* Block, std::size_t Size, std::vector<UnicodeString>& Names);

}  // namespace win_detail
