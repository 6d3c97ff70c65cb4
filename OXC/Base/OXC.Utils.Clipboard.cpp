#include "OXC/Base/OXC.Utils.Clipboard.h"

#include <cstring>
#include <exception>

#include "OXC/Base/OXC.Utils.Strings.h"
#include "platform/rtl/System.Scope.h"

namespace {

// The bytes of a block between lock and unlock.
class TLockedBlock {
 public:
  explicit TLockedBlock(HGLOBAL Block)
      : FBlock(Block),
        FData(static_cast<const Byte*>(GlobalLock(Block))),
        FSize(FData ? GlobalSize(Block) : 0) {}
  ~TLockedBlock() {
    if (FData) GlobalUnlock(FBlock);
  }
  TLockedBlock(const TLockedBlock&) = delete;
  TLockedBlock& operator=(const TLockedBlock&) = delete;

  const Byte* Data() const noexcept { return FData; }
  std::size_t Size() const noexcept { return FSize; }

 private:
  HGLOBAL FBlock;
  const Byte* FData;
  std::size_t FSize;
};

// One zero-terminated name from Offset; false when its end is not inside the block.
bool ReadName(const Byte* Data, std::size_t Size, std::size_t& Offset, bool Wide, UnicodeString& Name) {
  if (Wide) {
    Name.clear();
    for (; Offset + sizeof(Char) <= Size; Offset += sizeof(Char)) {
      Char C;
      std::memcpy(&C, Data + Offset, sizeof(C));
      if (C == 0) {
        Offset += sizeof(Char);
        return true;
      }
      Name += C;
    }
    return false;
  }
  if (Offset >= Size) return false;
  const void* Zero = std::memchr(Data + Offset, 0, Size - Offset);
  if (!Zero) return false;
  const std::size_t Length = static_cast<const Byte*>(Zero) - (Data + Offset);
  Name = oxAnsiToString(Data + Offset, static_cast<Integer>(Length), DefaultSystemCodePage);
  Offset += Length + 1;
  return true;
}

Cardinal Registered(const char16_t* Name) {
  return RegisterClipboardFormatW(Name);
}

}  // namespace

Cardinal CF_CONFIG() {
  return Registered(u"text/orvo-config");
}

Cardinal CF_URILIST() {
  return Registered(u"text/orvo-uri-list");
}

Cardinal CF_SHELLIDLIST() {
  return Registered(u"Shell IDList Array");
}

// ---------------------------------------------------------------------------------------------
HGLOBAL TOXCGlobalMemory::Alloc(const void* Buffer, std::size_t Size) {
  if (Size == 0) return nullptr;
  HGLOBAL Block = GlobalAlloc(GMEM_MOVEABLE, Size);
  if (!Block) return nullptr;
  if (void* P = GlobalLock(Block)) {
    if (Buffer) std::memcpy(P, Buffer, Size);
    GlobalUnlock(Block);
  }
  return Block;
}

HGLOBAL TOXCGlobalMemory::EncodeFiles(const TOXCStringList* Names) {
  if (!Names || Names->Count() == 0) return nullptr;
  DROPFILES Head;
  Head.pFiles = sizeof(DROPFILES);
  Head.fWide = 1;
  std::size_t Size = sizeof(DROPFILES) + sizeof(Char);  // the empty name that ends the list
  for (Integer I = 0; I < Names->Count(); ++I)
    Size += (Names->GetString(I).size() + 1) * sizeof(Char);
  TBytes Bytes(Size);
  std::memcpy(Bytes.data(), &Head, sizeof(Head));
  std::size_t Offset = sizeof(DROPFILES);
  for (Integer I = 0; I < Names->Count(); ++I) {
    const UnicodeString Name = Names->GetString(I);
    std::memcpy(Bytes.data() + Offset, Name.c_str(), (Name.size() + 1) * sizeof(Char));
    Offset += (Name.size() + 1) * sizeof(Char);
  }
  return Alloc(Bytes.data(), Bytes.size());
}

TOwned<TOXCStringList> TOXCGlobalMemory::DecodeFiles(HGLOBAL Block) {
  TLockedBlock Locked(Block);
  const Byte* Data = Locked.Data();
  const std::size_t Size = Locked.Size();
  if (!Data || Size < sizeof(DROPFILES)) return nullptr;
  DROPFILES Head;
  std::memcpy(&Head, Data, sizeof(Head));
  if (Head.pFiles > Size) return nullptr;

  TOwned<TOXCStringList> List;
  std::size_t Offset = Head.pFiles;
  UnicodeString Name;
  for (;;) {
    if (!ReadName(Data, Size, Offset, Head.fWide != 0, Name)) return nullptr;  // the list runs past the end
    if (Name.empty()) break;
    if (!List) List = MakeOwned<TOXCStringList>();
    List->Add(Name);
  }
  return List;
}

UnicodeString TOXCGlobalMemory::DecodeText(HGLOBAL Block, Boolean Wide) {
  TLockedBlock Locked(Block);
  const Byte* Data = Locked.Data();
  const std::size_t Size = Locked.Size();
  if (!Data) return {};
  if (Wide) {
    UnicodeString Text;
    for (std::size_t I = 0; I + sizeof(Char) <= Size; I += sizeof(Char)) {
      Char C;
      std::memcpy(&C, Data + I, sizeof(C));
      if (C == 0) break;
      Text += C;
    }
    return Text;
  }
  const void* Zero = std::memchr(Data, 0, Size);
  const std::size_t Length = Zero ? static_cast<const Byte*>(Zero) - Data : Size;
  return oxAnsiToString(Data, static_cast<Integer>(Length), DefaultSystemCodePage);
}

// ---------------------------------------------------------------------------------------------
TOXCGlobalMemoryStream::TOXCGlobalMemoryStream(HGLOBAL AHandle) : FHandle(AHandle) {
  void* Memory = GlobalLock(AHandle);
  FLocked = Memory != nullptr;
  SetPointer(Memory, FLocked ? static_cast<Int64>(GlobalSize(AHandle)) : 0);
}

TOXCGlobalMemoryStream::~TOXCGlobalMemoryStream() {
  if (FLocked) GlobalUnlock(FHandle);
}

// ---------------------------------------------------------------------------------------------
void oxMakeFormat(Cardinal Format, FORMATETC& FormatEtc) {
  FormatEtc.cfFormat = static_cast<CLIPFORMAT>(Format);
  FormatEtc.ptd = nullptr;
  FormatEtc.dwAspect = DVASPECT_CONTENT;
  FormatEtc.lindex = -1;
  FormatEtc.tymed = TYMED_HGLOBAL;
}

Boolean oxMakeMedium(const void* Buffer, std::size_t Size, STGMEDIUM& Medium) {
  Medium = STGMEDIUM();
  Medium.tymed = TYMED_HGLOBAL;
  Medium.hGlobal = TOXCGlobalMemory::Alloc(Buffer, Size);
  return Medium.hGlobal != nullptr;
}

Boolean oxMediumGetFiles(const STGMEDIUM& Medium, TOwned<TOXCStringList>& List) {
  List.reset();
  if (Medium.tymed != TYMED_HGLOBAL) return false;
  List = TOXCGlobalMemory::DecodeFiles(Medium.hGlobal);
  return List != nullptr;
}

Boolean oxMediumGetStream(const STGMEDIUM& Medium, TOwned<TOXCGlobalMemoryStream>& Stream) {
  Stream.reset();
  if (Medium.tymed != TYMED_HGLOBAL || (GlobalFlags(Medium.hGlobal) & GMEM_INVALID_HANDLE)) return false;
  Stream = MakeOwned<TOXCGlobalMemoryStream>(Medium.hGlobal);
  return true;
}

void oxMediumGetText(const STGMEDIUM& Medium, Cardinal Format, UnicodeString& Text) {
  Text.clear();
  if (Medium.tymed != TYMED_HGLOBAL) return;
  if (Format == CF_UNICODETEXT) {
    Text = TOXCGlobalMemory::DecodeText(Medium.hGlobal, true);
  } else if (Format == CF_HDROP) {
    if (TOwned<TOXCStringList> Files = TOXCGlobalMemory::DecodeFiles(Medium.hGlobal)) Text = Files->GetText();
  } else {
    Text = TOXCGlobalMemory::DecodeText(Medium.hGlobal, false);
  }
}

// ---------------------------------------------------------------------------------------------
Boolean oxClipboardHasText(TClipboard* AClipboard) {
  return AClipboard && (AClipboard->HasFormat(CF_TEXT) || AClipboard->HasFormat(CF_UNICODETEXT));
}

UnicodeString oxClipboardGetText(TClipboard* AClipboard) {
  if (!AClipboard) return {};
  try {
    return AClipboard->AsText();
  } catch (const std::exception&) {
    return {};
  }
}

void oxClipboardSetText(TClipboard* AClipboard, const UnicodeString& Text) {
  if (!AClipboard) return;
  AClipboard->Open();
  TScopeExit Close([AClipboard] { AClipboard->Close(); });
  AClipboard->Clear();
  AClipboard->SetAsHandle(CF_UNICODETEXT,
                          TOXCGlobalMemory::Alloc(Text.c_str(), (Text.size() + 1) * sizeof(Char)));
}

TOwned<TOXCGlobalMemoryStream> oxClipboardGetStream(TClipboard* AClipboard, Cardinal Format) {
  if (!AClipboard) return nullptr;
  HGLOBAL Block = nullptr;
  try {
    Block = AClipboard->GetAsHandle(Format);
  } catch (const std::exception&) {
    return nullptr;
  }
  return Block ? MakeOwned<TOXCGlobalMemoryStream>(Block) : nullptr;
}

void oxClipboardSetStream(Cardinal Format, TCustomMemoryStream* Stream) {
  if (!Stream) return;
  const auto Size = static_cast<std::size_t>(Stream->Size());
  // An empty stream still puts its (empty) content there.
  HGLOBAL Block = Size ? TOXCGlobalMemory::Alloc(Stream->Memory(), Size) : GlobalAlloc(GMEM_MOVEABLE, 0);
  if (!Block) OutOfMemoryError();
  Clipboard()->SetAsHandle(Format, Block);
}

// ---------------------------------------------------------------------------------------------
void InitializeClipboard() {
  OleInitialize(nullptr);
}

void FinalizeClipboard() {
  FreeObject(SetClipboard(nullptr));
  OleUninitialize();
}
