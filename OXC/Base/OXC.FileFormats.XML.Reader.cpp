// The reader's state and records, the name table, the namespace manager, the Read machine, the XML
// declaration, values and attributes.
#include "OXC/Base/OXC.FileFormats.XML.Reader.Internal.h"

#include <algorithm>
#include <cstring>

#include "OXC/Base/OXC.Utils.Strings.h"
#include "platform/rtl/System.Encoding.h"

namespace {

// Implements a forward-only XML reader that interns its names, tracks namespace scopes and hands
// out one node at a time. Read runs a state machine over FParseStep: a step either yields a node
// or prepares the next step and loops, so cleanup after a node waits until the following Read. An
// element's record sits at FElementIndex and its attributes follow directly after it. Node values
// start as ranges of the input buffer and become strings on demand, with trimmed blanks kept aside
// in a compact byte form. Names are atoms from one table, so most comparisons are of pointers.
constexpr Integer InitialBuckets = 256;

// A node keeps the storage of a value up to this many units for the next one.
constexpr size_t KeptValueCapacity = 65536;

// Pieces are collected in blocks of growing size; the largest are big enough that the allocator
// hands them back to the system as soon as they are freed.
constexpr size_t FirstPieceBlock = 4096;
constexpr size_t LargestPieceBlock = size_t(1) << 24;

// The characters that pack three to a byte in the compact form, by their two-bit codes.
constexpr Char Packable[4] = {u' ', u'\t', u'\n', u'\r'};

// Gives the index of C in Packable, so the two must stay in step. The result -1 tells
// AppendCompact that the character cannot go into a packed byte.
inline int PackCode(Char C) noexcept {
  switch (C) {
    case u' ':
      return 0;
    case u'\t':
      return 1;
    case u'\n':
      return 2;
    case u'\r':
      return 3;
    default:
      return -1;
  }
}

// Calls Emit(character, count) for each run of the compact form In.
template <class F>
void ForEachRun(const std::string& In, F&& Emit) {
  // A byte from 0x40 to 0x7F holds three blanks. A lower byte is a character, and the bytes from
  // 0x80 up that follow it hold its run length. A byte from 0x80 up therefore does not start an
  // item.
  const size_t N = In.size();
  size_t I = 0;
  while (I < N) {
    const Byte B = static_cast<Byte>(In[I++]);
    if (B >= 0x40) {
      // The first character is in the lowest two bits. For 0x46 the codes are 2, 1 and 0, which
      // gives a line feed, a tab and a space.
      Emit(Packable[B & 3], 1);
      Emit(Packable[(B >> 2) & 3], 1);
      Emit(Packable[(B >> 4) & 3], 1);
      continue;
    }
    // The count starts at 1 because the stored number is the run length less one, lowest seven
    // bits first. The bytes 0x20 0xAB 0x82 give 1 + 43 + (2 << 7) = 300 spaces, while a character
    // with no length bytes stands for itself once.
    size_t Count = 1;
    unsigned Shift = 0;
    for (; I < N && static_cast<Byte>(In[I]) >= 0x80; ++I, Shift += 7)
      Count += static_cast<size_t>(static_cast<Byte>(In[I]) & 0x7F) << Shift;
    Emit(static_cast<Char>(B), Count);
  }
}

}  // namespace

// =============================================================================================
// Name table.

TOXCXMLNameTable::TOXCXMLNameTable() : FBuckets(InitialBuckets, nullptr) {
  // A seed per table keeps crafted collisions of one table from carrying over to the next.
  FSeed = static_cast<Cardinal>(reinterpret_cast<uintptr_t>(this) >> 4) * 0x9E3779B1u;
}

// Mixes the text unit by unit, starting from the table's own seed, so the result means nothing to
// another table. The last step folds high bits into the low ones, because the bucket is chosen
// from the low bits.
Cardinal TOXCXMLNameTable::HashOf(const Char* P, Integer Length) const noexcept {
  Cardinal H = FSeed ^ 0x811C9DC5u;
  for (Integer I = 0; I < Length; ++I) {
    H ^= P[I];
    H *= 0x01000193u;
  }
  return H ^ (H >> 15);
}

// Compares the stored hash and the length before the characters, so most items that merely share a
// bucket are passed over cheaply. The mask works as a remainder because the bucket count starts at
// 256 and doubles, and so stays a power of two.
const TOXCXMLNameTable::TItem* TOXCXMLNameTable::Find(const Char* P, Integer Length,
                                                      Cardinal Hash) const noexcept {
  for (const TItem* Item = FBuckets[Hash & (FBuckets.size() - 1)]; Item; Item = Item->Next)
    if (Item->Hash == Hash && Item->Value.size() == static_cast<size_t>(Length) &&
        std::memcmp(Item->Value.data(), P, static_cast<size_t>(Length) * sizeof(Char)) == 0)
      return Item;
  return nullptr;
}

// Relinks the existing items into twice as many buckets by their stored hashes. The items
// themselves are not copied, so atoms already handed out stay valid.
void TOXCXMLNameTable::Grow() {
  std::vector<TItem*> Buckets(FBuckets.size() * 2, nullptr);
  const size_t Mask = Buckets.size() - 1;
  // Each item goes to the head of its new chain. Its old Next is overwritten, which is harmless
  // because the walk follows FItems and not the chains.
  for (TItem& Item : FItems) {
    Item.Next = Buckets[Item.Hash & Mask];
    Buckets[Item.Hash & Mask] = &Item;
  }
  FBuckets.swap(Buckets);
}

// Returns the one atom for this text, creating it on first use. Equal text gives the same pointer
// for the life of the table, and callers rely on this when they compare atoms by address. Buckets
// and atoms point into FItems, so its elements must keep their addresses as it grows.
TOXCXMLAtom TOXCXMLNameTable::Add(const Char* Buffer, Integer Start, Integer Length) {
  const Char* P = Buffer + Start;
  const Cardinal Hash = HashOf(P, Length);
  if (const TItem* Found = Find(P, Length, Hash)) return &Found->Value;
  // Growing comes before the bucket is picked, since it replaces FBuckets and changes the mask.
  // The table grows when it has as many items as buckets, so the first time is on adding the 257th
  // name.
  if (FItems.size() >= FBuckets.size()) Grow();
  TItem& Item = FItems.emplace_back(TItem{Hash, UnicodeString(P, static_cast<size_t>(Length)), nullptr});
  TItem*& Head = FBuckets[Hash & (FBuckets.size() - 1)];
  Item.Next = Head;
  Head = &Item;
  return &Item.Value;
}

// Looks a name up without adding it. A null result means that no atom from this table has that
// text, so callers can give up before they compare any node.
TOXCXMLAtom TOXCXMLNameTable::Get(const UnicodeString& Text) const {
  const Integer Length = static_cast<Integer>(Text.size());
  const TItem* Found = Find(Text.data(), Length, HashOf(Text.data(), Length));
  return Found ? &Found->Value : nullptr;
}

// =============================================================================================
// Namespace manager.

TOXCXMLNamespaceManager::TOXCXMLNamespaceManager(TOXCXMLNameTable* NameTable) : FNameTable(NameTable) {
  FEmpty = FNameTable->Add(UnicodeString());
  FXml = FNameTable->Add(u"xml");
  FXmlns = FNameTable->Add(u"xmlns");
  FXmlNamespace = FNameTable->Add(XmlNamespace);
  FXmlnsNamespace = FNameTable->Add(XmlnsNamespace);
  FDecls.reserve(8);
  // These three declarations belong to scopes that PopScope does not remove: it stops at scope 1,
  // and they are marked -1 and 0. FLastDecl is the index of the last entry and must move together
  // with FDecls.
  FDecls.push_back({FEmpty, FEmpty, -1, -1});
  FDecls.push_back({FXmlns, FXmlnsNamespace, -1, -1});
  FDecls.push_back({FXml, FXmlNamespace, 0, -1});
  FLastDecl = 2;
}

// Drops the declarations of the innermost scope and returns false at the outermost one, where
// nothing is removed. Declarations are stored in scope order, so those to drop are all at the end.
Boolean TOXCXMLNamespaceManager::PopScope() {
  if (FScope == 1) return false;
  while (FLastDecl >= 0 && FDecls[FLastDecl].Scope == FScope) {
    const TNamespaceDeclaration& D = FDecls[FLastDecl];
    if (FUseIndex) {
      // The prefix goes back to the declaration that this one hid, or leaves the index if it hid
      // none. This must happen before pop_back, as D refers to the entry about to go.
      if (D.Previous >= 0)
        FIndex[D.Prefix] = D.Previous;
      else
        FIndex.erase(D.Prefix);
    }
    FDecls.pop_back();
    --FLastDecl;
  }
  --FScope;
  return true;
}

// Returns the position of the innermost declaration of Prefix that has a non-empty namespace name,
// or -1. It walks back from the newest entry, or follows the Previous links once the index is in
// use.
Integer TOXCXMLNamespaceManager::LookupIndex(TOXCXMLAtom Prefix) const {
  if (FUseIndex) {
    auto It = FIndex.find(Prefix);
    Integer I = It == FIndex.end() ? -1 : It->second;
    while (I >= 0 && FDecls[I].NamespaceName->empty())
      I = FDecls[I].Previous;
    return I;
  }
  // The first pass compares atoms by address, which is enough when the prefix comes from the same
  // name table. The second compares the text, for an atom that came from elsewhere.
  for (Integer I = FLastDecl; I >= 0; --I)
    if (FDecls[I].Prefix == Prefix && !FDecls[I].NamespaceName->empty()) return I;
  for (Integer I = FLastDecl; I >= 0; --I)
    if (*FDecls[I].Prefix == *Prefix && !FDecls[I].NamespaceName->empty()) return I;
  return -1;
}

void TOXCXMLNamespaceManager::AddNamespace(const UnicodeString& Prefix, const UnicodeString& NamespaceName) {
  AddNamespace(FNameTable->Add(Prefix), FNameTable->Add(NamespaceName));
}

// Declares a prefix in the current scope. The prefix xml is accepted with its fixed namespace and
// no other, and xmlns is refused whatever the namespace. Both tests compare atoms, so the
// arguments must come from this manager's name table.
void TOXCXMLNamespaceManager::AddNamespace(TOXCXMLAtom Prefix, TOXCXMLAtom NamespaceName) {
  if (Prefix == FXml && NamespaceName != FXmlNamespace)
    throw EOXCXMLArgumentException(
        UnicodeString(u"Prefix 'xml' is reserved for use by XML and can be mapped only to namespace name '") +
        XmlNamespace + u"'.");
  if (Prefix == FXmlns)
    throw EOXCXMLArgumentException(UnicodeString(u"Prefix 'xmlns' is reserved for use by XML."));
  const Integer Found = LookupIndex(Prefix);
  // A second declaration in the same scope replaces the name in place. One from an outer scope is
  // left as it is, and its position is stored as Previous so that PopScope can bring it back.
  if (Found >= 0 && FDecls[Found].Scope == FScope) {
    FDecls[Found].NamespaceName = NamespaceName;
    return;
  }
  FDecls.push_back({Prefix, NamespaceName, FScope, Found});
  ++FLastDecl;
  if (FUseIndex) {
    // Past 16 entries a linear search gives way to the index. With the three built-in declarations
    // at 0 to 2, the 14th added one gets position 16 and triggers the switch. From then on
    // AddNamespace and PopScope must both keep the index up to date.
    FIndex[Prefix] = FLastDecl;
  } else if (FLastDecl >= 16) {
    FIndex.reserve(static_cast<size_t>(FLastDecl));
    // Going upwards lets a later declaration overwrite an earlier one with the same prefix, so the
    // index ends up pointing at the innermost.
    for (Integer I = 0; I <= FLastDecl; ++I)
      FIndex[FDecls[I].Prefix] = I;
    FUseIndex = true;
  }
}

// Returns null when the prefix has no declaration with a non-empty name. The overload for text
// turns that into an empty string.
TOXCXMLAtom TOXCXMLNamespaceManager::LookupNamespace(TOXCXMLAtom Prefix) const {
  const Integer I = LookupIndex(Prefix);
  return I >= 0 ? FDecls[I].NamespaceName : nullptr;
}

UnicodeString TOXCXMLNamespaceManager::LookupNamespace(const UnicodeString& Prefix) const {
  TOXCXMLAtom P = FNameTable->Get(Prefix);
  // A prefix that is not in the name table cannot have been declared through this manager, so no
  // search is needed.
  if (!P) return UnicodeString();
  TOXCXMLAtom N = LookupNamespace(P);
  return N ? *N : UnicodeString();
}

// =============================================================================================
// Node records.

void TOXCXMLNodeData::DropValueStorage() noexcept {
  // A large value is not kept alive by the record that is reused for the next node.
  if (FEnds->LargeValue) UnicodeString().swap(FValue);
  // Blanks kept aside go too, since they belong to the value being dropped. FEnds must exist when
  // this is called.
  FEnds.reset();
}

// Makes the node own a copy of Value, which frees it from the input buffer. Blanks set aside in
// FEnds are left alone, and GetValue relies on that: it copies the middle first and then puts the
// ends back around it.
void TOXCXMLNodeData::SetValueString(std::u16string_view Value) {
  FValue.assign(Value.data(), Value.size());
  // Marks storage that should not be carried over to the next node, which DropValueStorage acts
  // on.
  if (Value.size() > KeptValueCapacity) Ends().LargeValue = true;
  FValueIsString = true;
  FValueStart = -1;
  FValueLength = static_cast<Integer>(Value.size());
}

// Returns the whole value, including any blanks that were trimmed or kept aside earlier. The
// reference is to the node's own string, so later changes to the node's value show through it.
const UnicodeString& TOXCXMLNodeData::GetValue() {
  if (!FValueIsString) SetValueString(ValueView());
  if (FEnds && (!FEnds->Head.empty() || !FEnds->Tail.empty())) RestoreEnds();
  return FValue;
}

// Takes over the storage of Value without copying. The caller's string is left holding whatever
// the node had before, so its content should not be used afterwards.
void TOXCXMLNodeData::TakeValue(UnicodeString& Value) noexcept {
  FValue.swap(Value);
  if (FValue.size() > KeptValueCapacity) Ends().LargeValue = true;
  FValueIsString = true;
  FValueStart = -1;
  FValueLength = static_cast<Integer>(FValue.size());
}

// Cuts FValue down to the range from First up to Last and stores both cut ends in compact form.
// With "\\n  ab ", where \\n is one line feed, First is 3 and Last is 5: the tail becomes 0x20,
// the head 0x42, and "ab" remains. The cut characters must lie below 0x40, or they would be read
// back as packed bytes.
void TOXCXMLNodeData::TrimInPlace(size_t First, size_t Last) {
  TEnds& E = Ends();
  // The tail is cut first because First and Last count from the start of the untrimmed string, and
  // erasing the head would shift Last.
  if (Last < FValue.size()) {
    std::string Tail;
    AppendCompact(Tail, FValue.data() + Last, FValue.size() - Last);
    // The newly cut characters stand before the tail kept earlier, so they go in front of it. At
    // the other end the new head is appended to the old one for the same reason.
    Tail += E.Tail;
    E.Tail.swap(Tail);
    FValue.resize(Last);
  }
  if (First > 0) {
    AppendCompact(E.Head, FValue.data(), First);
    FValue.erase(0, First);
  }
  FValueLength = static_cast<Integer>(FValue.size());
}

// Joins head, middle and tail into one string. The total length is worked out first so that the
// string is allocated once, which matters for very large values.
void TOXCXMLNodeData::RestoreEnds() {
  UnicodeString Whole;
  Whole.reserve(ExpandedLength(FEnds->Head) + FValue.size() + ExpandedLength(FEnds->Tail));
  AppendExpanded(Whole, FEnds->Head);
  Whole += FValue;
  AppendExpanded(Whole, FEnds->Tail);
  TakeValue(Whole);
  // The ends are now part of the value. If they stayed here, the next GetValue would add them a
  // second time.
  std::string().swap(FEnds->Head);
  std::string().swap(FEnds->Tail);
}

// Writes blanks as packed triples or as runs, in the form that ForEachRun reads. Indentation that
// mixes line feeds and spaces packs three to a byte, while a long run takes its character and a
// few length bytes.
void TOXCXMLNodeData::AppendCompact(std::string& Out, const Char* P, size_t Count) {
  size_t I = 0;
  while (I < Count) {
    const Char C = P[I];
    size_t Run = 1;
    while (I + Run < Count && P[I + Run] == C)
      ++Run;
    // A run of four or more is left to the length form, so a packed byte is tried for shorter runs
    // when three characters remain. A line feed and two spaces give 0x40 | 2 = 0x42.
    if (Run < 4 && Count - I >= 3) {
      const int A = PackCode(P[I]), B = PackCode(P[I + 1]), D = PackCode(P[I + 2]);
      if (A >= 0 && B >= 0 && D >= 0) {
        Out += static_cast<char>(0x40 | A | (B << 2) | (D << 4));
        I += 3;
        continue;
      }
    }
    Out += static_cast<char>(C);
    // A run of 300 stores 299 as 0xAB and 0x82. A run of one stores no length byte at all, because
    // the loop does not start at zero.
    for (size_t More = Run - 1; More > 0; More >>= 7)
      Out += static_cast<char>(0x80 | (More & 0x7F));
    I += Run;
  }
}

void TOXCXMLNodeData::AppendExpanded(UnicodeString& Out, const std::string& In) {
  ForEachRun(In, [&Out](Char C, size_t Count) { Out.append(Count, C); });
}

size_t TOXCXMLNodeData::ExpandedLength(const std::string& In) noexcept {
  size_t Length = 0;
  ForEachRun(In, [&Length](Char, size_t Count) { Length += Count; });
  return Length;
}

// =============================================================================================
// Value pieces.

void TOXCXMLTextReaderImpl::TPieces::Clear() noexcept {
  // A small first block is kept for the next value.
  if (!FBlocks.empty() && FBlocks.front().capacity() == FirstPieceBlock) {
    FBlocks.resize(1);
    FBlocks.front().clear();
  } else {
    FBlocks.clear();
  }
  FLength = 0;
}

// Each block has twice the capacity of the last, up to the limit: 4096, 8192, 16384 and so on. Few
// blocks are needed for a large value, and none is ever enlarged.
void TOXCXMLTextReaderImpl::TPieces::NewBlock() {
  const size_t Size =
      FBlocks.empty() ? FirstPieceBlock : std::min(FBlocks.back().capacity() * 2, LargestPieceBlock);
  FBlocks.emplace_back().reserve(Size);
}

void TOXCXMLTextReaderImpl::TPieces::Append(const Char* P, Integer Count) {
  size_t Rest = static_cast<size_t>(Count);
  while (Rest > 0) {
    if (FBlocks.empty() || FBlocks.back().size() == FBlocks.back().capacity()) NewBlock();
    std::vector<Char>& Block = FBlocks.back();
    // Never taking more than the free room keeps the insert from reallocating the block. Of 10000
    // units appended to an empty list, 4096 fill the first block and 5904 go into the second.
    const size_t Take = std::min(Rest, Block.capacity() - Block.size());
    Block.insert(Block.end(), P, P + Take);
    P += Take;
    Rest -= Take;
    FLength += Take;
  }
}

// Hands the collected text to the node and empties the list. A single block is copied, so it can
// be kept for the next value; several are joined in a new string that the node takes over.
void TOXCXMLTextReaderImpl::TPieces::MoveTo(TOXCXMLNodeData* Node) {
  if (FBlocks.size() <= 1) {
    Node->SetValueString(FBlocks.empty()
                             ? std::u16string_view()
                             : std::u16string_view(FBlocks.front().data(), FBlocks.front().size()));
  } else {
    // The whole is at most the value plus one block while it is joined: each block goes as soon
    // as it is copied.
    UnicodeString Whole;
    Whole.reserve(FLength);
    for (size_t K = 0; K < FBlocks.size(); ++K) {
      Whole.append(FBlocks[K].data(), FBlocks[K].size());
      // A first block of the standard size is spared here, as Clear keeps it for reuse.
      if (K > 0 || FBlocks[K].capacity() != FirstPieceBlock) std::vector<Char>().swap(FBlocks[K]);
    }
    Node->TakeValue(Whole);
  }
  Clear();
}

// Builds the name as prefix, colon and local name, and interns it, so that repeated names share
// one string. Without a prefix the local name's atom serves and nothing is built.
const UnicodeString& TOXCXMLNodeData::MakeQualifiedName(TOXCXMLNameTable* NameTable) {
  if (FPrefix->empty()) {
    FQualifiedName = FLocalName;
  } else {
    UnicodeString Q;
    Q.reserve(FPrefix->size() + 1 + FLocalName->size());
    Q.append(*FPrefix).append(1, u':').append(*FLocalName);
    FQualifiedName = NameTable->Add(Q);
  }
  return *FQualifiedName;
}

// =============================================================================================
// The reader.

TOwned<TOXCXMLReader> TOXCXMLReader::CreateReader(const TOXCXMLReaderSettings& Settings, TStream* Stream) {
  if (!Stream) throw EOXCXMLArgumentNullException(UnicodeString(u"input"));
  return TOwned<TOXCXMLReader>(CreateObject<TOXCXMLTextReaderImpl>(Settings, Stream));
}

// Every text reader is the implementation (its constructor is open to that class alone).
Integer TOXCXMLTextReader::AttributeCount() const noexcept {
  return static_cast<const TOXCXMLTextReaderImpl*>(this)->FAttributeCount;
}

// The manager stays owned by the reader, so the pointer must not outlive it.
TOXCXMLNamespaceManager* TOXCXMLTextReader::NamespaceManager() const noexcept {
  return static_cast<const TOXCXMLTextReaderImpl*>(this)->FNamespaceManager.get();
}

// Reading the last context is valid because the constructor adds one and PopXmlContext never
// removes the final one.
TOXCXMLSpace TOXCXMLTextReader::XmlSpace() const noexcept {
  return static_cast<const TOXCXMLTextReaderImpl*>(this)->FContexts.back().Space;
}

const UnicodeString& TOXCXMLTextReader::XmlLang() const noexcept {
  return static_cast<const TOXCXMLTextReaderImpl*>(this)->FContexts.back().Lang;
}

// Moves past the current node together with its content. From an attribute it first returns to the
// owning element, so the whole element is skipped.
void TOXCXMLReader::Skip() {
  if (FReadState != TOXCXMLReadState::Interactive) return;
  MoveToElement();
  if (FCurrentNode->NodeType() == TOXCXMLNodeType::Element && !FCurrentNode->IsEmptyElement()) {
    // The level is saved because Read changes the current node. Descendants are deeper than the
    // element, so the loop ends on its end tag at the same depth, and one more Read steps over
    // that. If the input ends first, the node is not an end tag and no further Read is made.
    const Integer Level = FCurrentNode->Depth();
    while (Read() && FCurrentNode->Depth() > Level) {
    }
    if (FCurrentNode->NodeType() == TOXCXMLNodeType::EndElement) Read();
  } else {
    Read();
  }
}

TOXCXMLTextReaderImpl::TOXCXMLTextReaderImpl(const TOXCXMLReaderSettings& Settings, TStream* Stream) {
  if (Settings.NameTable) {
    FNameTable = Settings.NameTable;
  } else {
    FOwnNameTable.reset(CreateObject<TOXCXMLNameTable>());
    FNameTable = FOwnNameTable.get();
  }
  // The atoms must exist before the first NodeAt, because each new record starts out with
  // FEmptyAtom. The namespace manager uses the same table, so its atoms can be compared with
  // these.
  FEmptyAtom = FNameTable->Add(UnicodeString());
  FXmlAtom = FNameTable->Add(u"xml");
  FXmlnsAtom = FNameTable->Add(u"xmlns");
  FXmlNamespaceAtom = FNameTable->Add(TOXCXMLNamespaceManager::XmlNamespace);
  FXmlnsNamespaceAtom = FNameTable->Add(TOXCXMLNamespaceManager::XmlnsNamespace);
  FNamespaceManager.reset(CreateObject<TOXCXMLNamespaceManager>(FNameTable));
  FContexts.emplace_back();
  FContexts.back().DefaultNamespace = FEmptyAtom;
  FBuilder.reset(CreateObject<TOXCStringBuilder>(16));
  FNodes.reserve(8);
  FCheckCharacters = Settings.CheckCharacters;
  FIgnoreComments = Settings.IgnoreComments;
  FIgnoreProcessingInstructions = Settings.IgnoreProcessingInstructions;
  FLineNumberOffset = Settings.LineNumberOffset;
  FLinePositionOffset = Settings.LinePositionOffset;
  FIgnoreWhitespace = Settings.IgnoreWhitespace;
  FNamespaces = Settings.Namespaces;
  FMaxCharacters = Settings.MaxCharactersInDocument;
  FCurrentNode = NodeAt(0);
  FCurrentNode->SetPosition(FLineNumberOffset, FLinePositionOffset);
  FInput.Line = FLineNumberOffset + 1;
  FInput.LineStart = -FLinePositionOffset - 1;
  // The first Read looks for a declaration and then goes on to FNextStep, so both have to be set
  // here.
  FParseStep = TParseStep::Declaration;
  FNextStep = TParseStep::DocumentLevel;
  switch (Settings.ConformanceLevel) {
    case TOXCXMLConformanceLevel::Auto:
      FFragmentKind = TOXCXMLNodeType::None;
      break;
    case TOXCXMLConformanceLevel::Fragment:
      FFragmentKind = TOXCXMLNodeType::Element;
      break;
    default:
      FFragmentKind = TOXCXMLNodeType::Document;
      break;
  }
  OpenInput(Stream, Settings.Encoding);
}

TOXCXMLTextReaderImpl::~TOXCXMLTextReaderImpl() = default;

// Makes sure a record exists at Index and sets its depth. Records are held by pointer, so those
// handed out earlier stay valid when the list is enlarged. With a capacity of 8, index 7 raises it
// to 16.
TOXCXMLNodeData* TOXCXMLTextReaderImpl::GrowNodes(Integer Index) {
  if (static_cast<size_t>(Index) + 1 >= FNodes.capacity())
    FNodes.reserve(std::max<size_t>(FNodes.capacity() * 2, static_cast<size_t>(Index) + 2));
  while (FNodes.size() <= static_cast<size_t>(Index))
    FNodes.emplace_back(CreateObject<TOXCXMLNodeData>(&FInput.Chars, FEmptyAtom));
  TOXCXMLNodeData* Node = FNodes[static_cast<size_t>(Index)].get();
  Node->FDepth = Index;
  return Node;
}

// Turns attribute values that are still buffer ranges into strings, so that they no longer depend
// on the buffer. FAttributesStringified remembers how far this has got, and a repeated call
// handles just the attributes added since.
void TOXCXMLTextReaderImpl::StringifyAttributes() {
  for (Integer I = FAttributesStringified; I < FAttributeCount; ++I) {
    TOXCXMLNodeData* Attr = FNodes[static_cast<size_t>(FElementIndex + 1 + I)].get();
    if (!Attr->FValueIsString) Attr->GetValue();
  }
  FAttributesStringified = FAttributeCount;
}

// Gives the element its own copy of the inherited space, language and default namespace, so that
// changes end with it. The flag makes a second call for the same element do nothing and tells
// PopXmlContext whether there is a context to remove.
void TOXCXMLTextReaderImpl::PushXmlContext(TOXCXMLNodeData* Element) {
  if (Element->FContextPushed) return;
  TXmlContext Copy = FContexts.back();
  FContexts.push_back(std::move(Copy));
  Element->FContextPushed = true;
}

void TOXCXMLTextReaderImpl::PopXmlContext(TOXCXMLNodeData* Element) {
  if (!Element->FContextPushed) return;
  if (FContexts.size() > 1) FContexts.pop_back();
  Element->FContextPushed = false;
}

// Puts the reader in its final state, with an unnamed node of type None as the current one. From
// here on Read returns false.
void TOXCXMLTextReaderImpl::EndInput() {
  FCurrentNode = NodeAt(0);
  FCurrentNode->SetNamed(TOXCXMLNodeType::None, FEmptyAtom, FEmptyAtom, FEmptyAtom, FEmptyAtom);
  FCurrentNode->SetPosition(FInput.Line, CurrentPosition());
  ClearAttributes();
  FParseStep = TParseStep::EndOfInput;
  FReadState = TOXCXMLReadState::EndOfFile;
}

// ---------------------------------------------------------------------------------------------
// Errors.

void TOXCXMLTextReaderImpl::RaiseError(const EOXCXMLException& E) {
  FReadState = TOXCXMLReadState::Error;
  FParseStep = TParseStep::Error;
  if (FCurrentNode) FCurrentNode->SetPosition(E.LineNumber(), E.LinePosition());
  throw E;
}

// Moves the input position to Index first, because CurrentPosition is what supplies the column.
// The line is the input's current one, so Index must lie on it.
void TOXCXMLTextReaderImpl::RaiseAt(Integer Index, const UnicodeString& Fmt, TVarRecs Args) {
  FInput.Pos = Index;
  RaiseError(EOXCXMLException(Fmt, Args, FInput.Line, CurrentPosition()));
}

void TOXCXMLTextReaderImpl::RaiseAtLine(Integer Line, Integer Position, const UnicodeString& Fmt,
                                        TVarRecs Args) {
  RaiseError(EOXCXMLException(Fmt, Args, Line, Position));
}

void TOXCXMLTextReaderImpl::RaiseWithoutPosition(const UnicodeString& Fmt, TVarRecs Args) {
  RaiseError(EOXCXMLException(Fmt, Args, 0, 0));
}

void TOXCXMLTextReaderImpl::RaiseInvalidChar(Integer Index, const UnicodeString& Fmt) {
  const TOXCXMLCharExceptionArgs A =
      oxXMLBuildCharExceptionArgs(FInput.Chars.data(), FInput.CharsUsed, Index);
  RaiseAt(Index, Fmt, {A[0], A[1]});
}

// ---------------------------------------------------------------------------------------------
// Read.

Boolean TOXCXMLTextReaderImpl::Read() {
  try {
    for (;;) {
      switch (FParseStep) {
        case TParseStep::Declaration:
          FReadState = TOXCXMLReadState::Interactive;
          // The next step is set before parsing, so that without a declaration the loop simply
          // carries on with the document.
          FParseStep = FNextStep;
          if (ParseXmlDeclaration()) {
            FParseStep = TParseStep::AfterDeclaration;
            FNextStep = TParseStep::DocumentLevel;
            return true;
          }
          continue;
        case TParseStep::DocumentLevel:
          if (ParseDocumentContent()) return true;
          if (FParseStep == TParseStep::EndOfInput) return false;
          continue;
        case TParseStep::ElementContent:
          if (ParseElementContent()) return true;
          if (FParseStep == TParseStep::EndOfInput) return false;
          continue;
        case TParseStep::EnterElementContent:
          // With the element at index 2, its attributes are at 3 and up, and its first content
          // node also takes 3. The attributes must therefore be given up before that record is
          // reused.
          ClearAttributes();
          ++FElementIndex;
          FCurrentNode = NodeAt(FElementIndex);
          FParseStep = TParseStep::ElementContent;
          continue;
        case TParseStep::LeaveElement:
          // The scope closes on the Read after the end tag, so prefixes and the XML context can
          // still be queried while the reader stands on it.
          FNamespaceManager->PopScope();
          PopXmlContext(FCurrentNode);
          FParseStep = FNextStep;
          continue;
        case TParseStep::LeaveEmptyElement:
          // The caller may have left the reader on an attribute, so the element is made current
          // again before its context is popped. No end tag follows an empty element, so its scope
          // ends here.
          FCurrentNode = NodeAt(FElementIndex);
          FCurrentNode->FEmpty = false;
          ClearAttributes();
          FNamespaceManager->PopScope();
          PopXmlContext(FCurrentNode);
          FParseStep = FNextStep;
          continue;
        case TParseStep::AfterDeclaration:
          ClearAttributes();
          FCurrentNode = NodeAt(FElementIndex);
          FParseStep = FElementIndex == 0 ? TParseStep::DocumentLevel : TParseStep::ElementContent;
          continue;
        case TParseStep::PartialText:
          // The caller moved on without asking for the rest of the text, so it is passed over and
          // not collected.
          SkipPartialText();
          FParseStep = FNextStep;
          continue;
        case TParseStep::Error:
        case TParseStep::EndOfInput:
          return false;
      }
    }
  } catch (const EOXCXMLException&) {
    throw;
  } catch (...) {
    // A platform error passes unchanged and keeps ReadState; the scan it broke off cannot be
    // resumed safely, so the reader stops here.
    FParseStep = TParseStep::Error;
    throw;
  }
}

// ---------------------------------------------------------------------------------------------
// The XML declaration.

Boolean TOXCXMLTextReaderImpl::ParseXmlDeclaration() {
  auto NoDeclaration = [this] {
    if (FInput.Provisional) SwitchEncoding(TEncoding::UTF8());
    FInput.AppendMode = false;
    return false;
  };
  Integer I = FInput.Pos;
  // Five characters hold "<?xml" and the sixth shows whether the name ends there. In
  // "<?xml-stylesheet" it is a hyphen, which continues the name, so that is an ordinary processing
  // instruction.
  if (FInput.CharsUsed - I < 6 && !PeekChars(I, 6)) {
    // Before an undecodable byte the characters at hand decide unless they start "<?xml".
    const Integer Have = FInput.CharsUsed - I;
    if (!FInput.EndOfInput && std::u16string_view(FInput.Chars.data() + I, static_cast<size_t>(Have)) ==
                                  std::u16string_view(u"<?xml", static_cast<size_t>(std::min(Have, 5))))
      EnsureChars(I, 6);
    return NoDeclaration();
  }
  const Char* B = FInput.Chars.data() + FInput.Pos;
  if (!(B[0] == u'<' && B[1] == u'?' && B[2] == u'x' && B[3] == u'm' && B[4] == u'l') ||
      oxXMLIsNameChar(B[5]) || B[5] == u':')
    return NoDeclaration();

  TOXCXMLNodeData* Decl = FCurrentNode;
  Decl->SetNamed(TOXCXMLNodeType::XmlDeclaration, FXmlAtom, FEmptyAtom, FXmlAtom, FEmptyAtom);
  Decl->SetPosition(FInput.Line, CurrentPosition() + 2);
  FInput.Pos += 5;
  TOXCStringBuilder& Text = *FBuilder;
  Text.SetLength(0);
  TEncoding* Named = nullptr;
  // State records the last attribute accepted: 0 for none, 1 for version, 2 for encoding, 3 for
  // standalone. Version must come first and the others are optional, but the order is fixed: after
  // standalone no further name is accepted.
  Integer State = 0;
  I = FInput.Pos;
  auto EndOfFile = [this] { RaiseAt(FInput.CharsUsed, u"Unexpected end of file has occurred."); };
  for (;;) {
    const Integer Before = Text.Length();
    const Integer Skipped = SkipWhitespace(I, State != 0);
    if (I == FInput.CharsUsed) EndOfFile();
    if (FInput.Chars[static_cast<size_t>(I)] == u'?') {
      if (!EnsureChars(I, 2)) EndOfFile();
      if (FInput.Chars[static_cast<size_t>(I) + 1] != u'>') RaiseUnexpectedToken(I + 1, u"'>'");
      // Removes anything that skipping the blanks before "?>" may have added, so the declaration's
      // value ends with the last quote.
      Text.SetLength(Before);
      I += 2;
      break;
    }
    // Attributes must be separated by whitespace, so version=\"1.0\"encoding= is refused. Before
    // the first one this is not checked, as the name test on the sixth character has already
    // settled it.
    if (Skipped == 0 && State != 0) RaiseUnexpectedToken(I, u"?>");
    Integer Colon = -1;
    const Integer NameEnd = ParseQName(I, Colon, false);
    // The buffer address is taken after ParseQName, which may have read more input and moved the
    // characters.
    const Char* P = FInput.Chars.data();
    const std::u16string_view Name(P + I, static_cast<size_t>(NameEnd - I));
    Integer Next = 0;
    if (Name == u"version" && State == 0)
      Next = 1;
    else if (Name == u"encoding" && State == 1)
      Next = 2;
    else if (Name == u"standalone" && (State == 1 || State == 2))
      Next = 3;
    else
      RaiseAt(I, u"Syntax for an XML declaration is invalid.");
    TOXCXMLNodeData* Attr = AddAttributeNode();
    TOXCXMLAtom AttrName = FNameTable->Add(P, I, NameEnd - I);
    Attr->SetNamed(TOXCXMLNodeType::Attribute, AttrName, FEmptyAtom, AttrName, FEmptyAtom);
    FInput.Pos = I;
    Attr->SetPosition(FInput.Line, CurrentPosition());
    Text.Append(P + I, NameEnd - I);
    I = NameEnd;
    // "=" and the opening quote, each with optional whitespace before it.
    if (!EnsureChars(I, 1)) EndOfFile();
    if (FInput.Chars[static_cast<size_t>(I)] != u'=') {
      SkipWhitespace(I, true);
      if (I == FInput.CharsUsed) EndOfFile();
      if (FInput.Chars[static_cast<size_t>(I)] != u'=') RaiseUnexpectedToken(I, u"=");
    }
    Text.Append(u'=');
    ++I;
    if (!EnsureChars(I, 1)) EndOfFile();
    Char Q = FInput.Chars[static_cast<size_t>(I)];
    if (Q != u'"' && Q != u'\'') {
      SkipWhitespace(I, true);
      if (I == FInput.CharsUsed) EndOfFile();
      Q = FInput.Chars[static_cast<size_t>(I)];
      if (Q != u'"' && Q != u'\'') RaiseUnexpectedToken(I, u"\"", u"'");
    }
    Text.Append(Q);
    ++I;
    Attr->FQuote = Q;
    // Set so that CurrentPosition reports where the value begins, just after the quote.
    FInput.Pos = I;
    Attr->FValueLine = FInput.Line;
    Attr->FValuePosition = CurrentPosition();
    // The value: attribute-value characters up to the same quote.
    Integer J = I;
    for (;;) {
      const Char* Buf = FInput.Chars.data();
      while (oxXMLIsCharClass(Buf[J], oxXMLCharAttrValue))
        ++J;
      if (Buf[J] == Q) break;
      if (J == FInput.CharsUsed) {
        const Integer Offset = J - I;
        FInput.Pos = I;
        if (ReadData() == 0) RaiseAt(FInput.CharsUsed, u"There is an unclosed literal string.");
        I = FInput.Pos;
        J = I + Offset;
        continue;
      }
      RaiseAt(J, u"Syntax for an XML declaration is invalid.");
    }
    const UnicodeString Value(FInput.Chars.data() + I, static_cast<size_t>(J - I));
    // An unknown encoding name raises the platform's error unchanged. The name is not held to
    // the declaration's grammar first: the platform trims blanks and matches names loosely, so
    // " UTF-8" and "utf:8" name UTF-8. Lenient, and skins may rely on it, so it stays.
    if (Next == 2) Named = TOXCEncodings::Get(Value);
    // Version and standalone keep their text unchecked, so standalone="YES" is taken as well:
    // lenient, and kept for the same reason.
    Attr->SetValueString(Value);
    Text.Append(Value).Append(Q);
    I = J + 1;
    State = Next;
  }
  // Reached with State 0 when the declaration has no attributes, as in "<?xml ?>". The version is
  // required.
  if (State == 0) RaiseAt(I, u"Syntax for an XML declaration is invalid.");
  FInput.Pos = I;
  // The node gets its own copy before the encoding is switched, as the builder is shared and will
  // be used again. The attribute values are copies too, so none of them depends on the buffer.
  Decl->SetValueString(std::u16string_view(Text.Data(), static_cast<size_t>(Text.Length())));
  if (Named)
    SwitchEncoding(Named);
  else if (FInput.Provisional)
    SwitchEncoding(TEncoding::UTF8());
  FInput.AppendMode = false;
  return true;
}

// ---------------------------------------------------------------------------------------------
// Values and attributes.

void TOXCXMLTextReaderImpl::CompletePartialText() {
  TOXCXMLNodeData* Node = FCurrentNode;
  TPieces& P = FPieces;
  P.Clear();
  const std::u16string_view First = Node->ValueView();
  P.Append(First.data(), static_cast<Integer>(First.size()));
  TTextChunk Chunk;
  do {
    ScanTextChunk(Chunk);
    P.Append(FInput.Chars.data() + Chunk.Start, Chunk.Length);
  } while (!Chunk.Ended);
  P.MoveTo(Node);
  // The text has been consumed, so the next Read must not enter the step that skips it.
  FParseStep = FNextStep;
}

// Returns the current node's value, without leading and trailing blanks unless whitespace is to be
// preserved. The reference may be to FValueResult, which the next call can overwrite, or to the
// node's own string, so it should be copied if it is needed for longer.
const UnicodeString& TOXCXMLTextReaderImpl::GetValue() {
  if (FParseStep == TParseStep::PartialText) CompletePartialText();
  switch (FCurrentNode->NodeType()) {
    case TOXCXMLNodeType::None:
    case TOXCXMLNodeType::Element:
    case TOXCXMLNodeType::EndElement:
      FValueResult.clear();
      return FValueResult;
    default:
      break;
  }
  TOXCXMLNodeData* Node = FCurrentNode;
  // Here the blanks count, so the node gives its whole value, with those kept aside put back.
  if (FContexts.back().Space == TOXCXMLSpace::Preserve) return Node->GetValue();
  // What the node keeps apart lies below U+0021, so trimming the whole value is trimming what
  // the node holds itself.
  const std::u16string_view V = Node->ValueView();
  // Everything up to U+0020 is trimmed, control characters included. For a value of blanks alone
  // First runs up to Last, and the result is empty.
  size_t First = 0;
  size_t Last = V.size();
  while (First < Last && V[First] < 0x21)
    ++First;
  while (Last > First && V[Last - 1] < 0x21)
    --Last;
  if (!Node->FValueIsString) {
    // A range of the buffer (never longer than the buffer) is copied once whichever way; the
    // node keeps the whole value.
    FValueResult.assign(V.data() + First, Last - First);
    return FValueResult;
  }
  if (First == 0 && Last == V.size()) return Node->FValue;
  // A string (possibly very large) is trimmed where it is; the node can still give it whole.
  Node->TrimInPlace(First, Last);
  return Node->FValue;
}

// Gives the same text as GetValue but avoids a second copy of a large string. A string value is
// moved out, so it can be taken once: after that the node's value is empty.
void TOXCXMLTextReaderImpl::MoveValueTo(UnicodeString& Out) {
  if (FParseStep == TParseStep::PartialText) CompletePartialText();
  TOXCXMLNodeData* Node = FCurrentNode;
  switch (Node->NodeType()) {
    case TOXCXMLNodeType::None:
    case TOXCXMLNodeType::Element:
    case TOXCXMLNodeType::EndElement:
      Out.clear();
      return;
    default:
      break;
  }
  const Boolean Trim = FContexts.back().Space != TOXCXMLSpace::Preserve;
  // With whitespace preserved and blanks kept aside, the range alone would be incomplete, so that
  // case goes through GetValue, which joins the parts.
  if (!Node->FValueIsString && (Trim || !Node->FEnds)) {
    // A range of the buffer goes straight into Out, trimmed as GetValue trims it (what the node
    // keeps apart lies below U+0021, so trimming drops it too).
    const std::u16string_view V = Node->ValueView();
    size_t First = 0;
    size_t Last = V.size();
    if (Trim) {
      while (First < Last && V[First] < 0x21)
        ++First;
      while (Last > First && V[Last - 1] < 0x21)
        --Last;
    }
    Out.assign(V.data() + First, Last - First);
    return;
  }
  // A string is what GetValue returns in place; its storage changes hands.
  const UnicodeString& Value = GetValue();
  if (&Value != &Node->FValue) {
    Out = Value;
    return;
  }
  // Out is emptied before the swap, so the node receives an empty string and may reuse its
  // storage.
  Out.clear();
  Node->FValue.swap(Out);
  Node->FValueLength = 0;
  // Trimmed blanks still kept aside would otherwise be restored around the now empty value by a
  // later call.
  if (Node->FEnds) Node->DropValueStorage();
}

// Returns the attribute's value in full, without the trimming that GetValue does. A missing
// attribute and an empty one both give an empty string; TryGetAttribute tells them apart.
UnicodeString TOXCXMLTextReaderImpl::GetAttribute(const UnicodeString& LocalName,
                                                  const UnicodeString& NamespaceURI) {
  TOXCXMLAtom Local = FNameTable->Get(LocalName);
  if (!Local) return UnicodeString();
  TOXCXMLAtom NS = FNameTable->Get(NamespaceURI);
  if (!NS) NS = FEmptyAtom;
  for (Integer I = 0; I < FAttributeCount; ++I) {
    TOXCXMLNodeData* Attr = FNodes[static_cast<size_t>(FElementIndex + 1 + I)].get();
    if (Attr->FLocalName == Local && Attr->FNamespace == NS) return Attr->GetValue();
  }
  return UnicodeString();
}

UnicodeString TOXCXMLTextReaderImpl::LookupNamespace(const UnicodeString& Prefix) {
  if (!FNamespaces) return UnicodeString();
  return FNamespaceManager->LookupNamespace(Prefix);
}

// Returns false if the reader is not on an attribute. FCurrentAttribute is -1 on the element
// itself, and it must change together with FCurrentNode.
Boolean TOXCXMLTextReaderImpl::MoveToElement() {
  if (FCurrentAttribute < 0) return false;
  FCurrentAttribute = -1;
  FCurrentNode = FNodes[static_cast<size_t>(FElementIndex)].get();
  return true;
}

// From the element, -1 becomes 0 and the first attribute is selected. After the last one it
// returns false and stays where it is.
Boolean TOXCXMLTextReaderImpl::MoveToNextAttribute() {
  if (FCurrentAttribute + 1 >= FAttributeCount) return false;
  ++FCurrentAttribute;
  FCurrentNode = FNodes[static_cast<size_t>(FElementIndex + 1 + FCurrentAttribute)].get();
  return true;
}

Boolean TOXCXMLTextReaderImpl::TryGetAttribute(const UnicodeString& Name, UnicodeString& Value) {
  Value.clear();
  // A name with a colon is compared with the attribute's full name, while one without matches just
  // attributes that have no prefix. Searching for "id" therefore does not find "x:id".
  const Boolean Qualified = Name.find(u':') != UnicodeString::npos;
  for (Integer I = 0; I < FAttributeCount; ++I) {
    TOXCXMLNodeData* Attr = FNodes[static_cast<size_t>(FElementIndex + 1 + I)].get();
    const Boolean Match = Qualified ? Attr->GetQualifiedName(FNameTable) == Name
                                    : Attr->FPrefix->empty() && *Attr->FLocalName == Name;
    if (Match) {
      Value = Attr->GetValue();
      return true;
    }
  }
  return false;
}

Boolean TOXCXMLTextReaderImpl::TryGetAttribute(const UnicodeString& Prefix, const UnicodeString& LocalName,
                                               const UnicodeString& NamespaceURI, UnicodeString& Value) {
  Value.clear();
  TOXCXMLAtom Local = FNameTable->Get(LocalName);
  if (!Local) return false;
  // A namespace, when given, decides the match and the prefix is ignored, so the document may use
  // any prefix for it. With an empty namespace the prefix is compared instead.
  const Boolean ByNamespace = !NamespaceURI.empty();
  TOXCXMLAtom Key = FNameTable->Get(ByNamespace ? NamespaceURI : Prefix);
  if (!Key) Key = FEmptyAtom;
  for (Integer I = 0; I < FAttributeCount; ++I) {
    TOXCXMLNodeData* Attr = FNodes[static_cast<size_t>(FElementIndex + 1 + I)].get();
    if (Attr->FLocalName == Local && (ByNamespace ? Attr->FNamespace : Attr->FPrefix) == Key) {
      Value = Attr->GetValue();
      return true;
    }
  }
  return false;
}
