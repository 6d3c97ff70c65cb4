/*
 * Moves texts, file lists and raw bytes between the program and global-memory blocks, for the
 * clipboard and for OLE media alike. Outgoing data is copied into a new moveable block that is
 * then handed over. Incoming blocks are locked and measured, decoded within that size and
 * unlocked, while a stream keeps its lock until it is destroyed. The medium functions accept
 * global memory only and then use the same decoders as the rest.
 */
#include "OXC/Base/OXC.Utils.Clipboard.h"

#include <cstring>
#include <exception>
#include <vector>

#include "platform/rtl/System.Scope.h"

namespace {

// The bytes of a block between lock and unlock.
class TLockedBlock {
 public:
  // FSize is computed from FData, so FData must stay declared before it. A failed lock leaves null
  // and 0, which the decoders receive as an empty range.
  explicit TLockedBlock(HGLOBAL Block)
      : FBlock(Block),
        FData(static_cast<const Byte*>(GlobalLock(Block))),
        FSize(FData ? GlobalSize(Block) : 0) {}
  ~TLockedBlock() {
    if (FData) GlobalUnlock(FBlock);
  }
  // A copy would unlock the same block a second time.
  TLockedBlock(const TLockedBlock&) = delete;
  TLockedBlock& operator=(const TLockedBlock&) = delete;

  const Byte* Data() const noexcept { return FData; }
  std::size_t Size() const noexcept { return FSize; }

 private:
  HGLOBAL FBlock;
  const Byte* FData;
  std::size_t FSize;
};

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
  // Null therefore means either nothing to copy or a failed allocation; a caller that must tell
  // them apart has to check the size itself.
  if (Size == 0) return nullptr;
  HGLOBAL Block = GlobalAlloc(GMEM_MOVEABLE, Size);
  if (!Block) return nullptr;
  if (void* P = GlobalLock(Block)) {
    // With a null Buffer the block is returned without being filled here.
    if (Buffer) std::memcpy(P, Buffer, Size);
    GlobalUnlock(Block);
  }
  return Block;
}

HGLOBAL TOXCGlobalMemory::EncodeFiles(const TOXCStringList* Names) {
  if (!Names) return nullptr;
  std::vector<UnicodeString> List;
  for (Integer I = 0; I < Names->Count(); ++I)
    List.push_back(Names->GetString(I));
  const TBytes Bytes = win_detail::MakeDropFiles(List);
  return Alloc(Bytes.data(), Bytes.size());
}

TOwned<TOXCStringList> TOXCGlobalMemory::DecodeFiles(HGLOBAL Block) {
  TLockedBlock Locked(Block);
  std::vector<UnicodeString> Names;
  // A malformed block and one without names both end as null. The list is created only after the
  // whole read succeeded, so names gathered before a failure never reach the caller.
  if (!win_detail::ReadDropFiles(Locked.Data(), Locked.Size(), Names) || Names.empty()) return nullptr;
  TOwned<TOXCStringList> List = MakeOwned<TOXCStringList>();
  for (const UnicodeString& Name : Names)
    List->Add(Name);
  return List;
}

UnicodeString TOXCGlobalMemory::DecodeText(HGLOBAL Block, Boolean Wide) {
  TLockedBlock Locked(Block);
  // The text is built before Locked is destroyed, so the bytes stay locked while they are read.
  return win_detail::TextOfBlock(Locked.Data(), Locked.Size(), Wide);
}

// ---------------------------------------------------------------------------------------------
TOXCGlobalMemoryStream::TOXCGlobalMemoryStream(HGLOBAL AHandle) : FHandle(AHandle) {
  void* Memory = GlobalLock(AHandle);
  // Remembered so that the destructor gives back only a lock that was really taken.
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
  // Clearing the medium leaves no release object in it, so under OLE's rules whoever releases the
  // medium frees the block.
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
  // The handle is tested here because the stream's constructor would turn a dead block into an
  // empty stream, indistinguishable from a live block without data.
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
  // Opened before the scope guard exists, so an opening that raises is not followed by a Close.
  AClipboard->Open();
  TScopeExit Close([AClipboard] { AClipboard->Close(); });
  AClipboard->Clear();
  // The size counts the terminating zero: "ab" takes (2 + 1) * 2 = 6 bytes, and an empty text
  // still takes 2, so Alloc's null for size 0 cannot occur.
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
  // Size 0 bypasses Alloc above, so null here can only mean that the allocation failed.
  if (!Block) OutOfMemoryError();
  Clipboard()->SetAsHandle(Format, Block);
}

// ---------------------------------------------------------------------------------------------
void InitializeClipboard() {
  OleInitialize(nullptr);
}

void FinalizeClipboard() {
  // SetClipboard hands back the previous object, which is freed while OLE is still running.
  FreeObject(SetClipboard(nullptr));
  OleUninitialize();
}
