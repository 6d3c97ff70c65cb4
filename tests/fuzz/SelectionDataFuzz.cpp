// Other programs' clipboard and drop data: any bytes under any target must decode into a block
// or into nothing, never crash or read outside; a file list read must go out and come back as the
// same names; and a transfer in pieces of any sizes must end whole or refused, never bigger than
// the cap. The first byte picks what is read, the rest is the data.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "platform/win/Clipboard.h"
#include "platform/win/SelectionData.h"

using namespace win_detail;

namespace {

const char* const Targets[] = {"UTF8_STRING",   "STRING",         "TEXT",      "text/plain;charset=utf-8",
                               "text/uri-list", "text/x-moz-url", "image/png", "image/bmp",
                               "EKO:DESIGNER"};

std::vector<UnicodeString> Names(const TBytes& Block) {
  std::vector<UnicodeString> List;
  if (!ReadDropFiles(Block.data(), Block.size(), List)) std::abort();
  return List;
}

void CheckFileDrop(const TBytes& Bytes) {
  TBytes Block;
  if (!DecodeTarget("text/uri-list", Bytes, CF_HDROP, Block)) return;
  const std::vector<UnicodeString> In = Names(Block);
  if (In.empty()) std::abort();
  TBytes List, Again;
  if (!EncodeTarget(CF_HDROP, Block, "text/uri-list", List)) std::abort();
  if (!DecodeTarget("text/uri-list", List, CF_HDROP, Again) || Names(Again) != In) std::abort();
}

// The announcement and the pieces' sizes come from the data itself, two bytes a piece; a piece
// marked 0xFF claims more than the cap and must be refused before a byte of it is read.
void CheckPieces(const uint8_t* Data, size_t Size) {
  if (Size < 2) return;
  TPiecedTransfer T;
  const std::size_t Announced = std::size_t(Data[0]) << (Data[1] % 32);
  T.Begin(Announced);
  std::size_t Total = 0;
  bool Refused = Announced > MaxTransferBytes;
  for (size_t I = 2; I + 1 < Size; I += 2) {
    if (Data[I + 1] == 0xFF) {
      if (T.Add(Data, MaxTransferBytes + 1)) std::abort();
      Refused = true;
      continue;
    }
    const std::size_t Piece = (Data[I] | (std::size_t(Data[I + 1]) << 8)) % (Size + 1);
    if (T.Add(Data, Piece) == Refused) std::abort();
    if (!Refused) Total += Piece;
  }
  TBytes Whole;
  const bool Done = T.Finish(Whole);
  if (Done != (!Refused && Total >= Announced)) std::abort();
  if (Done ? Whole.size() != Total : !Whole.empty()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  RegisterClipboardFormatW(u"EKO:DESIGNER");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (Size == 0) return 0;
  const uint8_t Pick = Data[0];
  const TBytes Bytes(Data + 1, Data + Size);
  switch (Pick % 4) {
    case 0: {
      const char* Target = Targets[(Pick / 4) % std::size(Targets)];
      const Cardinal Format = FormatOfTarget(Target);
      for (Cardinal Into : {Format, Cardinal(CF_TEXT), Cardinal(CF_HDROP), Cardinal(CF_DIB)}) {
        TBytes Block;
        if (!DecodeTarget(Target, Bytes, Into, Block) && !Block.empty()) std::abort();
      }
      break;
    }
    case 1:
      CheckFileDrop(Bytes);
      for (const std::string& Uri : UrisOfList(Bytes)) {
        UnicodeString Path;
        if (FileNameOfUri(Uri, Path) && Path.find(u'\0') != UnicodeString::npos) std::abort();
      }
      break;
    case 2: {
      std::vector<UnicodeString> List;
      if (ReadDropFiles(Bytes.data(), Bytes.size(), List)) {
        // A list read goes out and back unchanged but for the names a block cannot hold.
        TBytes Block = MakeDropFiles(List);
        if (!Block.empty()) Names(Block);
      }
      // Each of our formats' blocks as any of its targets.
      for (Cardinal Format :
           {Cardinal(CF_UNICODETEXT), Cardinal(CF_TEXT), Cardinal(CF_HDROP), Cardinal(CF_DIB)})
        for (const std::string& Target : TargetsOfFormat(Format)) {
          TBytes Out;
          EncodeTarget(Format, Bytes, Target, Out);
        }
      break;
    }
    default:
      CheckPieces(Data + 1, Size - 1);
      break;
  }
  return 0;
}
