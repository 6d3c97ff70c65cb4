#include "OXC/Base/OXC.FileFormats.XML.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <new>
#include <string>

#include "OXC/Base/OXC.FileFormats.XML.Reader.Internal.h"
#include "OXC/Base/OXC.FileFormats.XML.Writer.h"
#include "OXC/Base/OXC.Parsers.h"
#include "OXC/Base/OXC.Utils.Common.h"
#include "OXC/Base/OXC.Utils.FileSystem.h"
#include "OXC/Base/OXC.Utils.Logger.h"
#include "OXC/Base/OXC.Utils.Stream.h"
#include "OXC/Base/OXC.Utils.Strings.h"

namespace {

constexpr const char16_t* SOnlyOneRoot = u"Only one Root available";
constexpr const char16_t* LogTag = u"XML";
// The largest archive member a skin may hold; a larger input is refused before a node is made.
constexpr Int64 MaxDocumentSize = Int64(256) << 20;

bool SameName(const UnicodeString& A, const UnicodeString& B) noexcept {
  return oxCompareTokenText(A.data(), B.data(), static_cast<Integer>(A.size()),
                            static_cast<Integer>(B.size()));
}

// Never raises: it runs where the load has just failed, perhaps for want of memory, and a lost
// log line must not turn a quiet empty document into an error.
void LogCurrentException(const UnicodeString& Where) noexcept {
  try {
    TOXCLogFile::WriteException(LogFileName(), LogTag, std::current_exception(), Where, UnicodeString());
  } catch (...) {
  }
}

}  // namespace

// =============================================================================================
// TOXCXMLStorage

// Slabs carved into blocks by size class, a free list per class. It counts its users (the
// document that made it and every block handed out) and frees its slabs after the last.
class TOXCXMLStorage {
 public:
  static TOXCXMLStorage* Create() { return new TOXCXMLStorage(); }
  TOXCXMLStorage(const TOXCXMLStorage&) = delete;
  TOXCXMLStorage& operator=(const TOXCXMLStorage&) = delete;

  void* Allocate(size_t Size) {
    const int Class = ClassOf(Size);
    void* Block;
    if (Class < 0) {
      Block = ::operator new(Size);
    } else if (TFree* Head = FFree[Class]) {
      FFree[Class] = Head->Next;
      Block = Head;
    } else {
      Block = Carve(BlockSize(Class));
    }
    ++FUsers;
    return Block;
  }
  void Release(void* Block, size_t Size) noexcept {
    const int Class = ClassOf(Size);
    if (Class < 0) {
      ::operator delete(Block);
    } else {
      TFree* Free = static_cast<TFree*>(Block);
      Free->Next = FFree[Class];
      FFree[Class] = Free;
    }
    Drop();
  }
  void Drop() noexcept {
    if (--FUsers == 0) delete this;
  }

 private:
  struct TFree {
    TFree* Next;
  };
  // Steps of 32 bytes up to 512 (nodes, short attribute arrays), then powers of two to 4 KiB;
  // larger arrays go to the allocator.
  static constexpr int Classes = 19;
  static constexpr size_t SlabSize = 64 * 1024;
  static int ClassOf(size_t Size) noexcept {
    if (Size <= 512) return static_cast<int>((std::max<size_t>(Size, 1) + 31) / 32) - 1;
    if (Size <= 1024) return 16;
    if (Size <= 2048) return 17;
    if (Size <= 4096) return 18;
    return -1;
  }
  static size_t BlockSize(int Class) noexcept {
    return Class < 16 ? static_cast<size_t>(Class + 1) * 32 : size_t(1024) << (Class - 16);
  }

  TOXCXMLStorage() = default;
  ~TOXCXMLStorage() {
    for (void* Slab : FSlabs)
      ::operator delete(Slab);
  }
  void* Carve(size_t Size) {
    if (FLeft < Size) {
      FSlabs.reserve(FSlabs.size() + 1);
      FNext = static_cast<Byte*>(::operator new(SlabSize));
      FSlabs.push_back(FNext);
      FLeft = SlabSize;
    }
    void* Block = FNext;
    FNext += Size;
    FLeft -= Size;
    return Block;
  }

  TFree* FFree[Classes] = {};
  std::vector<void*> FSlabs;
  Byte* FNext = nullptr;
  size_t FLeft = 0;
  size_t FUsers = 1;  // the maker
};

void* oxXMLStorageAllocate(TOXCXMLStorage* Storage, size_t Size) {
  return Storage ? Storage->Allocate(Size) : ::operator new(Size);
}

void oxXMLStorageRelease(TOXCXMLStorage* Storage, void* Block, size_t Size) noexcept {
  if (Storage)
    Storage->Release(Block, Size);
  else
    ::operator delete(Block);
}

// =============================================================================================
// TOXCXMLAttribute, TOXCXMLAttributes

void TOXCXMLAttribute::Assign(const TOXCXMLAttribute* Source) {
  if (!Source || Source == this) return;
  Name = Source->Name;
  Value = Source->Value;
}

TOXCXMLAttribute* TOXCXMLAttributes::Add(UnicodeString Name, Integer Value) {
  return Add(std::move(Name), IntToStr(Value));
}

void TOXCXMLAttributes::Assign(const TOXCXMLAttributes* Source) {
  if (!Source || Source == this) return;
  FItems = Source->FItems;
}

Boolean TOXCXMLAttributes::Equals(const TObject* Other) const {
  const auto* O = dynamic_cast<const TOXCXMLAttributes*>(Other);
  if (!O || O->Count() != Count()) return false;
  if (O == this) return true;
  // The usual case: the same attributes in the same order.
  size_t Same = 0;
  while (Same < FItems.size() && FItems[Same].Name == O->FItems[Same].Name &&
         FItems[Same].Value == O->FItems[Same].Value)
    ++Same;
  if (Same == FItems.size()) return true;
  // Otherwise each own attribute pairs with a matching one not paired yet. Taking simply the
  // first match by name would make a list with names that differ only in case unequal to its
  // own copy.
  std::vector<bool> Paired(FItems.size(), false);
  for (size_t I = Same; I < FItems.size(); ++I) {
    const TOXCXMLAttribute& A = FItems[I];
    size_t J = Same;
    while (J < FItems.size() &&
           (Paired[J] || !SameName(O->FItems[J].Name, A.Name) || O->FItems[J].Value != A.Value))
      ++J;
    if (J == FItems.size()) return false;
    Paired[J] = true;
  }
  return true;
}

Integer TOXCXMLAttributes::IndexOf(const UnicodeString& Name) const noexcept {
  for (size_t I = 0; I < FItems.size(); ++I)
    if (SameName(FItems[I].Name, Name)) return static_cast<Integer>(I);
  return -1;
}

Boolean TOXCXMLAttributes::Find(const UnicodeString& Name, TOXCXMLAttribute*& Attribute) {
  Attribute = GetItem(IndexOf(Name));
  return Attribute != nullptr;
}

UnicodeString TOXCXMLAttributes::GetValue(const UnicodeString& Name, const UnicodeString& Default) const {
  const Integer I = IndexOf(Name);
  return I < 0 ? Default : FItems[static_cast<size_t>(I)].Value;
}

Boolean TOXCXMLAttributes::GetValueAsBoolean(const UnicodeString& Name, Boolean Default) const {
  const Integer I = IndexOf(Name);
  return I < 0 ? Default : oxXMLStringToBoolean(FItems[static_cast<size_t>(I)].Value);
}

Integer TOXCXMLAttributes::GetValueAsInteger(const UnicodeString& Name, Integer Default) const {
  const Integer I = IndexOf(Name);
  if (I < 0) return Default;
  Integer Value;
  return TryStrToInt(FItems[static_cast<size_t>(I)].Value, Value) ? Value : Default;
}

Double TOXCXMLAttributes::GetValueAsDouble(const UnicodeString& Name, Double Default) const {
  const Integer I = IndexOf(Name);
  if (I < 0) return Default;
  return static_cast<Double>(StrToFloat(FItems[static_cast<size_t>(I)].Value, oxInvariantFormatSettings()));
}

TRect TOXCXMLAttributes::GetValueAsRect(const UnicodeString& Name) const {
  TRect R{};
  const Integer I = IndexOf(Name);
  if (I >= 0) oxStringToRect(FItems[static_cast<size_t>(I)].Value, R);
  return R;
}

Boolean TOXCXMLAttributes::Remove(const UnicodeString& Name) {
  const Integer I = IndexOf(Name);
  if (I < 0) return false;
  FItems.erase(FItems.begin() + I);
  return true;
}

Boolean TOXCXMLAttributes::Remove(const TOXCXMLAttribute* Attribute) {
  for (auto It = FItems.begin(); It != FItems.end(); ++It)
    if (&*It == Attribute) {
      FItems.erase(It);
      return true;
    }
  return false;
}

Boolean TOXCXMLAttributes::Rename(const UnicodeString& OldName, const UnicodeString& NewName) {
  if (IndexOf(NewName) >= 0) return false;
  const Integer I = IndexOf(OldName);
  if (I < 0) return false;
  FItems[static_cast<size_t>(I)].Name = NewName;
  return true;
}

void TOXCXMLAttributes::SetValue(const UnicodeString& Name, const UnicodeString& Value) {
  const Integer I = IndexOf(Name);
  if (I >= 0)
    FItems[static_cast<size_t>(I)].Value = Value;
  else
    Add(Name, Value);
}

void TOXCXMLAttributes::SetValueAsInteger(const UnicodeString& Name, Integer Value) {
  SetValue(Name, IntToStr(Value));
}

void TOXCXMLAttributes::SetValueAsBoolean(const UnicodeString& Name, Boolean Value) {
  SetValue(Name, Value ? u"1" : u"0");
}

void TOXCXMLAttributes::SetValueAsDouble(const UnicodeString& Name, Double Value) {
  SetValue(Name, FloatToStr(Value, oxInvariantFormatSettings()));
}

void TOXCXMLAttributes::SetValueAsRect(const UnicodeString& Name, const TRect& Value) {
  SetValue(Name, oxRectToString(Value));
}

// =============================================================================================
// TOXCXMLNode

TOXCXMLNode::~TOXCXMLNode() {
  if (FParent) {
    auto& Siblings = FParent->FSubNodes;
    // The last child is the usual one to go first (a failed load, an undo).
    for (size_t I = Siblings.size(); I-- > 0;)
      if (Siblings[I] == this) {
        Siblings.erase(Siblings.begin() + static_cast<std::ptrdiff_t>(I));
        break;
      }
    FParent = nullptr;
  }
  FreeSubtrees(std::move(FSubNodes));
  // A document holds its storage for as long as it lives; the attribute array, destroyed after
  // this, still counts as a user, so the storage outlives it.
  if (FStorage && !FInStorage) FStorage->Drop();
}

void TOXCXMLNode::operator delete(TOXCXMLNode* Node, std::destroying_delete_t, size_t Size) noexcept {
  TOXCXMLStorage* From = Node->FInStorage ? Node->FStorage : nullptr;
  Node->~TOXCXMLNode();
  if (From)
    From->Release(Node, Size);
  else
    TObject::operator delete(Node, Size);
}

void TOXCXMLNode::FreeSubtrees(std::vector<TOXCXMLNode*>&& Roots) noexcept {
  // Taking the buffer over allocates nothing; neither does the walk below, so a load that has
  // just run out of memory can still give back what it built.
  const std::vector<TOXCXMLNode*> Taken = std::move(Roots);
  for (TOXCXMLNode* Root : Taken)
    FreeSubtree(Root);
}

void TOXCXMLNode::FreeSubtree(TOXCXMLNode* Root) noexcept {
  // Down along the last child, up along the parent links: each node leaves its parent's list by
  // pop_back before it goes, so the lists themselves are the stack.
  Root->FParent = nullptr;
  TOXCXMLNode* Node = Root;
  for (;;) {
    if (!Node->FSubNodes.empty()) {
      TOXCXMLNode* Child = Node->FSubNodes.back();
      Child->FParent = Node;
      Node = Child;
      continue;
    }
    TOXCXMLNode* Up = Node == Root ? nullptr : Node->FParent;
    if (Up) Up->FSubNodes.pop_back();
    Node->FParent = nullptr;
    Node->Free();
    if (!Up) return;
    Node = Up;
  }
}

TOXCXMLNode* TOXCXMLNode::Add(const UnicodeString& AName) {
  TOwned<TOXCXMLNode> Child;
  if (FStorage) {
    // Freed through the node's own operator delete, which gives the block back.
    Child.reset(::new (FStorage->Allocate(sizeof(TOXCXMLNode))) TOXCXMLNode(this, FStorage));
    Child->FInStorage = true;
    Child->AfterConstruction();
  } else {
    Child = MakeOwned<TOXCXMLNode>(this);
  }
  Child->FNodeName = AName;
  FSubNodes.push_back(Child.get());
  return Child.release();
}

void TOXCXMLNode::Clear() {
  std::vector<TOXCXMLNode*> Children = std::move(FSubNodes);
  FSubNodes = std::vector<TOXCXMLNode*>();
  for (TOXCXMLNode* Child : Children)
    Child->FParent = nullptr;
  FreeSubtrees(std::move(Children));
}

Boolean TOXCXMLNode::Equals(const TObject* Other) const {
  struct TPair {
    const TOXCXMLNode* A;
    const TOXCXMLNode* B;
  };
  std::vector<TPair> Pending{{this, dynamic_cast<const TOXCXMLNode*>(Other)}};
  while (!Pending.empty()) {
    const TPair P = Pending.back();
    Pending.pop_back();
    if (!P.B || P.A->ClassType() != P.B->ClassType()) return false;
    if (P.A == P.B) continue;
    if (!P.A->FAttributes.Equals(&P.B->FAttributes) || P.A->FNodeName != P.B->FNodeName ||
        P.A->FNodeValue != P.B->FNodeValue || P.A->FSubNodes.size() != P.B->FSubNodes.size())
      return false;
    // Reversed, so that children are compared in order.
    for (size_t I = P.A->FSubNodes.size(); I-- > 0;)
      Pending.push_back({P.A->FSubNodes[I], P.B->FSubNodes[I]});
  }
  return true;
}

void TOXCXMLNode::Assign(const TOXCXMLNode* Source) {
  if (!Source || Source == this) return;
  if (IsChild(Source) || Source->IsChild(this)) {
    // Clearing would free the source, or the copy would grow into the subtree being copied:
    // take the source aside first.
    TOXCXMLNode Copy;
    Copy.Assign(Source);
    Assign(&Copy);
    return;
  }
  Clear();
  FAttributes.Assign(&Source->FAttributes);
  struct TFrame {
    const TOXCXMLNode* Source;
    TOXCXMLNode* Target;
    size_t Next;
  };
  std::vector<TFrame> Stack{{Source, this, 0}};
  while (!Stack.empty()) {
    TFrame& F = Stack.back();
    if (F.Next < F.Source->FSubNodes.size()) {
      const TOXCXMLNode* From = F.Source->FSubNodes[F.Next++];
      TOXCXMLNode* To = F.Target->Add(UnicodeString());
      To->FAttributes.Assign(&From->FAttributes);
      Stack.push_back({From, To, 0});
      continue;
    }
    F.Target->FNodeName = F.Source->FNodeName;
    F.Target->FNodeValue = F.Source->FNodeValue;
    Stack.pop_back();
  }
}

Boolean TOXCXMLNode::FindNode(const UnicodeString& AName, TOXCXMLNode*& Node) const {
  for (TOXCXMLNode* Child : FSubNodes)
    if (SameName(Child->FNodeName, AName)) {
      Node = Child;
      return true;
    }
  Node = nullptr;
  return false;
}

TOXCXMLNode* TOXCXMLNode::FindNode(const UnicodeString& AName) const {
  TOXCXMLNode* Node;
  FindNode(AName, Node);
  return Node;
}

Boolean TOXCXMLNode::FindNode(TOXCXMLPath Path, Boolean CanCreate, TOXCXMLNode*& Node) {
  Node = nullptr;
  if (Path.empty()) return false;
  TOXCXMLNode* Current = this;
  for (const UnicodeString& Name : Path) {
    TOXCXMLNode* Next;
    if (!Current->FindNode(Name, Next)) {
      if (!CanCreate) return false;
      Next = Current->Add(Name);
    }
    Current = Next;
  }
  Node = Current;
  return true;
}

TOXCXMLNode* TOXCXMLNode::FindNode(TOXCXMLPath Path, Boolean CanCreate) {
  TOXCXMLNode* Node;
  FindNode(Path, CanCreate, Node);
  return Node;
}

void TOXCXMLNode::Enum(const TOXCXMLNodeEnumProc& Proc, Boolean Recursive) {
  // One walk per node: visit its children; false when the procedure aborted it.
  auto Visit = [&Proc](TOXCXMLNode* Node) {
    try {
      for (size_t I = 0; I < Node->FSubNodes.size(); ++I)
        Proc(Node->FSubNodes[I]);
    } catch (const EAbort&) {
      return false;
    }
    return true;
  };
  if (!Visit(this) || !Recursive) return;
  struct TFrame {
    TOXCXMLNode* Node;
    size_t Next;
  };
  std::vector<TFrame> Stack{{this, 0}};
  while (!Stack.empty()) {
    TFrame& F = Stack.back();
    if (F.Next >= F.Node->FSubNodes.size()) {
      Stack.pop_back();
      continue;
    }
    TOXCXMLNode* Child = F.Node->FSubNodes[F.Next++];
    if (Visit(Child)) Stack.push_back({Child, 0});
  }
}

void TOXCXMLNode::EnumByPath(TOXCXMLPath Path, const TOXCXMLNodeEnumProc& Proc) {
  TOXCXMLNode* Node;
  if (!FindNode(Path, false, Node)) return;
  try {
    for (size_t I = 0; I < Node->FSubNodes.size(); ++I)
      Proc(Node->FSubNodes[I]);
  } catch (const EAbort&) {
  }
}

Boolean TOXCXMLNode::IsChild(const TOXCXMLNode* Node) const noexcept {
  // Upwards along the parents, each step confirmed in the parent's list (a node made with a
  // parent but never added is no child of it).
  for (const TOXCXMLNode* C = Node; C && C->FParent; C = C->FParent) {
    const auto& Siblings = C->FParent->FSubNodes;
    if (std::find(Siblings.begin(), Siblings.end(), C) == Siblings.end()) return false;
    if (C->FParent == this) return true;
  }
  return false;
}

void TOXCXMLNode::SetParent(TOXCXMLNode* NewParent) {
  if (NewParent == this || NewParent == FParent || (NewParent && IsChild(NewParent))) return;
  // A document keeps its one root also when a node is moved there.
  if (NewParent && NewParent->Is<TOXCXMLDocument>() && NewParent->Count() > 0)
    throw EOXCXMLDocument(UnicodeString(SOnlyOneRoot));
  if (FParent) {
    auto& Siblings = FParent->FSubNodes;
    auto It = std::find(Siblings.begin(), Siblings.end(), this);
    if (It != Siblings.end()) Siblings.erase(It);
  }
  FParent = NewParent;
  if (NewParent) NewParent->FSubNodes.push_back(this);
}

// =============================================================================================
// TOXCXMLDocument

TOXCXMLDocument::TOXCXMLDocument() : TOXCXMLNode(nullptr, TOXCXMLStorage::Create()) {}

TOXCXMLDocument::~TOXCXMLDocument() {
  Clear();
}

TOwned<TOXCXMLDocument> TOXCXMLDocument::CreateFromFile(const UnicodeString& FileName) {
  TOwned<TOXCXMLDocument> Document = MakeOwned<TOXCXMLDocument>();
  Document->LoadFromFile(FileName, nullptr);
  return Document;
}

TOwned<TOXCXMLDocument> TOXCXMLDocument::CreateFromStream(TStream* Stream) {
  TOwned<TOXCXMLDocument> Document = MakeOwned<TOXCXMLDocument>();
  Document->LoadFromStream(Stream, nullptr);
  return Document;
}

TOXCXMLNode* TOXCXMLDocument::Add(const UnicodeString& AName) {
  if (Count() > 0) throw EOXCXMLDocument(UnicodeString(SOnlyOneRoot));
  return TOXCXMLNode::Add(AName);
}

void TOXCXMLDocument::LoadFromFile(const UnicodeString& FileName, TEncoding* Encoding) {
  Clear();
  try {
    TOwned<TOXCBufferedFileStream> Stream;
    if (!oxOpenFileForRead(FileName, Stream)) return;
    LoadFromStream(Stream.get(), Encoding);
  } catch (...) {
    // Settings, layouts and device lists open empty rather than not at all.
    Clear();
    LogCurrentException(FileName);
  }
}

void TOXCXMLDocument::LoadFromStream(TStream* Stream, TEncoding* Encoding) {
  Clear();
  if (!Stream) return;
  const Int64 Left = Stream->Size() - Stream->Position();
  if (Left < 4) return;
  if (Left > MaxDocumentSize)
    throw EOXCXMLDocument(u"The document is too large: " + IntToStr(Left) + u" bytes, at most " +
                          IntToStr(MaxDocumentSize) + u" are read");
  char Magic[4];
  Stream->ReadBuffer(Magic, 4);
  if (std::memcmp(Magic, "SXML", 4) == 0) {
    TOXCBinaryXMLParser::Parse(this, Stream);
  } else if (std::memcmp(Magic, "BXML", 4) == 0) {
    TOXCLegacyBinaryXMLParser::Parse(this, Stream);
  } else {
    Stream->Seek(-4, soCurrent);
    LoadText(Stream, Encoding);
  }
}

void TOXCXMLDocument::LoadText(TStream* Stream, TEncoding* Encoding) {
  TOXCXMLReaderSettings Settings = TOXCXMLReaderSettings::Default();
  Settings.CheckCharacters = false;
  Settings.Encoding = Encoding;
  Settings.IgnoreComments = true;
  Settings.IgnoreWhitespace = true;
  Settings.Namespaces = false;

  Boolean RootDone = false;
  try {
    // CreateReader makes the text reader's inside, whose records the load takes directly.
    TOwned<TOXCXMLReader> Owned = TOXCXMLReader::CreateReader(Settings, Stream);
    auto* Reader = static_cast<TOXCXMLTextReaderImpl*>(Owned.get());
    TOXCXMLNameTable* Names = Reader->NameTable();
    TOXCXMLNode* Current = this;
    try {
      while (Reader->Read()) {
        TOXCXMLNodeData* Data = Reader->CurrentNode();
        switch (Data->NodeType()) {
          case TOXCXMLNodeType::Element: {
            if (!Current) break;
            const Boolean Empty = Data->IsEmptyElement();
            TOXCXMLNode* Node = Current->Add(Data->GetQualifiedName(Names));
            Current = Node;
            // Each attribute is made in its place at once: the array has its size before the
            // first, and name and value are copied once, straight from the reader's records.
            const Integer Count = Reader->AttributeCount();
            if (Count > 0) {
              TOXCXMLAttributes* Attributes = Node->Attributes();
              Attributes->Reserve(Count);
              for (Integer K = 0; K < Count; ++K) {
                TOXCXMLNodeData* A = Reader->AttributeAt(K);
                const std::u16string_view Value = A->ValueView();
                Attributes->Add(A->GetQualifiedName(Names), Value.data(), static_cast<Integer>(Value.size()));
              }
            }
            if (Empty) Current = Current->Parent();
            break;
          }
          case TOXCXMLNodeType::Text:
          case TOXCXMLNodeType::CDATA:
          case TOXCXMLNodeType::SignificantWhitespace:
            if (Current) {
              UnicodeString Value;
              Reader->MoveValueTo(Value);
              Current->SetNodeValue(std::move(Value));
            }
            break;
          case TOXCXMLNodeType::EndElement:
            if (Current) Current = Current->Parent();
            break;
          default:
            break;
        }
        if (Current == this && Count() > 0) RootDone = true;
      }
    } catch (...) {
      if (!RootDone) throw;
      // The root is complete: what follows it cannot add to the tree.
      LogCurrentException(u"TOXCXMLDocument.LoadFromStream");
    }
  } catch (...) {
    Clear();
    throw;
  }
}

void TOXCXMLDocument::SaveToStream(TStream* Stream, TOXCXMLDocumentFormatSettings Settings) {
  TOwned<TOXCXMLBuilder> Builder;
  if (Settings.TextFormat != 0)
    Builder = MakeOwned<TOXCTextXMLBuilder>(Stream, Settings);
  else
    Builder = MakeOwned<TOXCBinaryXMLBuilder>(Stream, Settings);
  Builder->Build(this);
}

// ---------------------------------------------------------------------------------------------
// Saving a file: a new file beside the target, synced, then renamed over it.

void TOXCXMLDocument::SaveToFile(const UnicodeString& FileName, TOXCXMLDocumentFormatSettings Settings) {
  TOXCFileResult Result;
  try {
    Result = oxReplaceFile(FileName, [&](TStream& Stream) { SaveToStream(&Stream, Settings); });
  } catch (const EStreamError& E) {
    // A stream error that is not the file's own (those come back in Result).
    throw EFCreateError(Format(SysConst::SFCreateErrorEx, {FileName, E.Message()}));
  }
  if (!Result) oxRaiseFileError<EFCreateError>(SysConst::SFCreateErrorEx, FileName, Result);
}

// =============================================================================================
// TOXCTextXMLBuilder

namespace {

// Quick scans for the usual, sound case; the writer's own checks run only to raise.
bool IsSoundName(const UnicodeString& Name) noexcept {
  if (Name.empty()) return false;
  const Byte* Props = oxXMLCharProperties.data();
  if (!(Props[Name[0]] & oxXMLCharNameStart) && Name[0] != u':') return false;
  for (size_t I = 1; I < Name.size(); ++I)
    if (!(Props[Name[I]] & oxXMLCharName) && Name[I] != u':') return false;
  return true;
}

void CheckName(const UnicodeString& Name) {
  if (!IsSoundName(Name)) oxXMLCheckName(Name);
}

// Keeps a text save's bytes until the whole tree has passed its checks, in blocks, so that
// growing never copies.
class THeldOutput : public TStream {
 public:
  static constexpr size_t BlockSize = 1 << 20;

  Int64 Read(void*, Int64) override { return 0; }
  Int64 Write(const void* Buffer, Int64 Count) override {
    const Byte* P = static_cast<const Byte*>(Buffer);
    for (Int64 Left = Count; Left > 0;) {
      if (FBlocks.empty() || FBlocks.back().size() == BlockSize) {
        FBlocks.emplace_back();
        FBlocks.back().reserve(BlockSize);
      }
      std::vector<Byte>& Block = FBlocks.back();
      const size_t N = std::min(static_cast<size_t>(Left), BlockSize - Block.size());
      Block.insert(Block.end(), P, P + N);
      P += N;
      Left -= static_cast<Int64>(N);
    }
    FSize += Count;
    return Count;
  }
  Int64 Seek(Int64 Offset, TSeekOrigin Origin) override {
    // Only asked where it stands: output is appended.
    return Origin == soBeginning ? Offset : FSize + Offset;
  }
  void CopyTo(TStream* Target) {
    // A memory stream grows a write at a time: it gets its whole room at once.
    if (auto* M = dynamic_cast<TMemoryStream*>(Target)) {
      const Int64 End = M->Position() + FSize;
      if (End > M->Capacity()) M->SetCapacity(End);
    }
    for (const std::vector<Byte>& Block : FBlocks)
      Target->WriteBuffer(Block.data(), static_cast<Int64>(Block.size()));
  }

 private:
  std::vector<std::vector<Byte>> FBlocks;
  Int64 FSize = 0;
};

}  // namespace

TOXCTextXMLBuilder::TOXCTextXMLBuilder(TStream* AStream, TOXCXMLDocumentFormatSettings ASettings)
    : TOXCXMLBuilder(AStream, ASettings), FHeld(MakeOwned<THeldOutput>()) {
  TOXCXMLWriterSettings W = TOXCXMLWriterSettings::Default();
  W.CheckCharacters = false;
  W.CheckWellFormed = false;
  W.NewLineOnAttributes = ASettings.NewLineOnAttributes;
  W.Indent = ASettings.AutoIndents;
  FWriter = TOXCXMLWriter::CreateWriter(FHeld.get(), W);
}

TOXCTextXMLBuilder::~TOXCTextXMLBuilder() = default;

void TOXCTextXMLBuilder::WriteStart(const TOXCXMLNode* Node) {
  static const UnicodeString NoPrefix;
  CheckName(Node->NodeName());
  FWriter->WriteStartElement(NoPrefix, Node->NodeName());
  for (const TOXCXMLAttribute& A : Node->Attributes()->Items()) {
    CheckName(A.Name);
    // Texts need no check of their own: the writer raises on a broken surrogate, and the bytes
    // written before it stay held back.
    FWriter->WriteStartAttribute(NoPrefix, A.Name);
    FWriter->WriteString(A.Value);
    FWriter->WriteEndAttribute();
  }
  if (!Node->NodeValue().empty()) FWriter->WriteString(Node->NodeValue());
}

void TOXCTextXMLBuilder::Build(const TOXCXMLDocument* Document) {
  FWriter->WriteStartDocument();
  struct TFrame {
    const TOXCXMLNode* Node;
    size_t Next;
  };
  std::vector<TFrame> Stack;
  for (const TOXCXMLNode* Root : Document->SubNodes()) {
    WriteStart(Root);
    Stack.push_back({Root, 0});
    while (!Stack.empty()) {
      TFrame& F = Stack.back();
      if (F.Next < F.Node->SubNodes().size()) {
        const TOXCXMLNode* Child = F.Node->SubNodes()[F.Next++];
        WriteStart(Child);
        Stack.push_back({Child, 0});
        continue;
      }
      FWriter->WriteEndElement();
      Stack.pop_back();
    }
  }
  FWriter->WriteEndDocument();
  FWriter->Flush();
  // Every name and text has passed: now the target gets the bytes.
  static_cast<THeldOutput*>(FHeld.get())->CopyTo(FStream);
}
