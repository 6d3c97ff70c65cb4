// The compact XML forms: "SXML" written and read, "BXML" read.
//
// Readers never trust a count: before anything is allocated, every count must fit, at its
// smallest encoded size, into what the block still holds after the bytes already owed to
// counts read earlier. So the memory a file can claim grows with its length, never with the
// numbers in it.
#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

#include "OXC/Base/OXC.Classes.Collections.h"
#include "OXC/Base/OXC.FileFormats.XML.h"
#include "OXC/Base/OXC.Utils.Strings.h"
#include "platform/rtl/System.Streams.h"

namespace {

// Converts between an XML document tree and two binary layouts, walking nodes with an explicit
// stack so that deep nesting does not use up the call stack. In SXML the tree refers by index to a
// name table stored behind it, so the builder collects names while writing the tree and the reader
// loads the table first. BXML carries its names in place and is read in one pass. Both readers
// pull bytes through TByteSource and raise on bad data, whereupon Parse clears the document.
// Output goes through TByteSink, which must be flushed before the stream's own position is used.
constexpr Integer IOBufferSize = 65536;
// Smallest encoded sizes of the items a count announces.
constexpr Int64 SXMLMinNode = 2;       // name index, flags
constexpr Int64 SXMLMinAttribute = 2;  // name index, empty value
constexpr Int64 BXMLMinNode = 3;       // name length, flags
constexpr Int64 BXMLMinAttribute = 4;  // name length, value length

// The flag bits are shared by both forms and combine in one byte: 6 means children and a value.
// The data follows in the order value, attributes, children, which is not the order of the bits.
constexpr Byte FlagAttributes = 1;
constexpr Byte FlagChildren = 2;
constexpr Byte FlagValue = 4;

// Converts between little-endian units and the host's order in place; on a little-endian host it
// compiles to nothing.
void SwapUnits(Char* P, size_t Count) noexcept {
  if constexpr (std::endian::native == std::endian::big)
    for (size_t I = 0; I < Count; ++I)
      P[I] = static_cast<Char>((P[I] >> 8) | (P[I] << 8));
  else
    (void)P, (void)Count;
}

// ---------------------------------------------------------------------------------------------
// Buffered output to a stream.
class TByteSink {
 public:
  explicit TByteSink(TStream* AStream) : FStream(AStream), FBuffer(IOBufferSize) {}

  void PutByte(Byte B) {
    if (FLength == FBuffer.size()) Flush();
    FBuffer[FLength++] = B;
  }
  // Seven bits per byte, lowest first, with the top bit set while more follow: 300 becomes AC 02.
  // A 32-bit value takes at most five bytes, so one check for room up front covers the whole loop.
  void PutVarint(Cardinal Value) {
    if (FBuffer.size() - FLength < 5) Flush();
    while (Value >= 0x80) {
      FBuffer[FLength++] = static_cast<Byte>(Value | 0x80);
      Value >>= 7;
    }
    FBuffer[FLength++] = static_cast<Byte>(Value);
  }
  // Data larger than the free room goes out in pieces: 100000 bytes into an empty buffer are
  // copied as 65536, then, after a flush, 34464.
  void PutBytes(const void* Data, size_t Count) {
    const Byte* P = static_cast<const Byte*>(Data);
    while (Count > 0) {
      if (FLength == FBuffer.size()) Flush();
      const size_t N = std::min(Count, FBuffer.size() - FLength);
      std::memcpy(FBuffer.data() + FLength, P, N);
      FLength += N;
      P += N;
      Count -= N;
    }
  }
  // Count of UTF-16 units, then the units, little-endian.
  void PutText(const UnicodeString& Text) {
    PutVarint(static_cast<Cardinal>(Text.size()));
    if constexpr (std::endian::native == std::endian::little) {
      PutBytes(Text.data(), Text.size() * sizeof(Char));
    } else {
      for (Char C : Text) {
        PutByte(static_cast<Byte>(C));
        PutByte(static_cast<Byte>(C >> 8));
      }
    }
  }
  // There is no flush on destruction, so whoever uses the sink must call this last, or the
  // buffered tail is lost.
  void Flush() {
    if (FLength) FStream->WriteBuffer(FBuffer.data(), static_cast<Int64>(FLength));
    FLength = 0;
  }

 private:
  TStream* FStream;
  std::vector<Byte> FBuffer;
  size_t FLength = 0;
};

// ---------------------------------------------------------------------------------------------
// Buffered input from a stream, up to a limit. The stream is read ahead; Position is where the
// reading logically stands.
class TByteSource {
 public:
  // AStart must be where the stream stands at the first read, because the source does not seek;
  // ALimit is an absolute position too.
  TByteSource(TStream* AStream, Int64 AStart, Int64 ALimit)
      : FStream(AStream), FPosition(AStart), FLimit(ALimit), FBuffer(IOBufferSize) {}

  Int64 Position() const noexcept { return FPosition; }
  Int64 Remaining() const noexcept { return FLimit - FPosition; }

  // Raises the read error unless Count items of at least MinSize bytes each, plus what is owed
  // already, fit into what remains.
  void Claim(UInt64 Count, Int64 MinSize, Int64 Owed) const {
    // With 10 bytes left, 4 owed and a MinSize of 2, the room is 6 and at most 3 items pass.
    // Dividing the room, rather than multiplying the count, cannot overflow, and the test for a
    // negative room must come before the unsigned cast.
    const Int64 Room = Remaining() - Owed;
    if (Room < 0 || Count > static_cast<UInt64>(Room / MinSize)) RaiseReadError();
  }

  Byte GetByte() {
    if (FStart == FEnd) Fill();
    ++FPosition;
    return FBuffer[FStart++];
  }
  void GetBytes(void* Data, size_t Count) {
    Byte* P = static_cast<Byte*>(Data);
    while (Count > 0) {
      if (FStart == FEnd) Fill();
      const size_t N = std::min(Count, FEnd - FStart);
      std::memcpy(P, FBuffer.data() + FStart, N);
      FStart += N;
      FPosition += static_cast<Int64>(N);
      P += N;
      Count -= N;
    }
  }
  // At most five bytes, and no bits beyond the 32 a value has.
  Cardinal GetVarint() {
    Cardinal Value = 0;
    for (int Shift = 0; Shift < 35; Shift += 7) {
      const Byte B = GetByte();
      // The fifth byte supplies bits 28 to 31 only. A value above 0F would carry bits past the
      // 32nd or a continuation bit, and both are refused here.
      if (Shift == 28 && B > 0x0F) RaiseReadError();
      Value |= static_cast<Cardinal>(B & 0x7F) << Shift;
      if (!(B & 0x80)) return Value;
    }
    RaiseReadError();
  }
  Word GetWord() {
    Byte B[2];
    GetBytes(B, 2);
    return static_cast<Word>(B[0] | (B[1] << 8));
  }
  Integer GetInt32() {
    Byte B[4];
    GetBytes(B, 4);
    // Widened to Cardinal before shifting, so that a high top byte does not shift into the sign
    // bit of an int.
    return static_cast<Integer>(static_cast<Cardinal>(B[0]) | (static_cast<Cardinal>(B[1]) << 8) |
                                (static_cast<Cardinal>(B[2]) << 16) | (static_cast<Cardinal>(B[3]) << 24));
  }
  // Count UTF-16 units, after the caller has claimed their room.
  UnicodeString GetUnits(size_t Count) {
    // The string is allocated at full size before a byte is read, which is why the claim has to
    // come first. A count of 0 reads nothing, so it succeeds even at the limit.
    UnicodeString Text(Count, u'\0');
    GetBytes(Text.data(), Count * sizeof(Char));
    SwapUnits(Text.data(), Count);
    return Text;
  }

 private:
  void Fill() {
    // Called only with the buffer used up, when FPosition matches how far the stream has been
    // read; the request therefore stops at the limit. A short read is fine, since the callers loop
    // or fill again, but no bytes at all raises.
    const Int64 Wanted = std::min<Int64>(static_cast<Int64>(FBuffer.size()), FLimit - FPosition);
    if (Wanted <= 0) RaiseReadError();
    const Int64 Got = FStream->Read(FBuffer.data(), Wanted);
    if (Got <= 0) RaiseReadError();
    FStart = 0;
    FEnd = static_cast<size_t>(Got);
  }

  TStream* FStream;
  Int64 FPosition;
  Int64 FLimit;
  std::vector<Byte> FBuffer;
  size_t FStart = 0;
  size_t FEnd = 0;
};

// Reads into the document; the caller clears it when this raises.
void ReadSXML(TOXCXMLDocument* Document, TStream* Stream) {
  Byte LengthBytes[8];
  Stream->ReadBuffer(LengthBytes, 8);
  UInt64 RawLength = 0;
  // Low byte first in the stream, so the loop starts from the last one: 2C 01 followed by six
  // zeros gives 300.
  for (int I = 7; I >= 0; --I)
    RawLength = RawLength << 8 | LengthBytes[I];
  const Int64 TreeLength = static_cast<Int64>(RawLength);
  const Int64 TreeStart = Stream->Position();
  const Int64 Size = Stream->Size();
  // A length of 2^63 or more has become negative by the cast. Comparing with Size - TreeStart
  // avoids a sum that could overflow.
  if (TreeLength < 0 || TreeLength > Size - TreeStart) RaiseReadError();
  const Int64 TreeEnd = TreeStart + TreeLength;

  // The names first: the tree refers to them by index.
  std::vector<UnicodeString> Names;
  {
    Stream->Seek(TreeEnd, soBeginning);
    TByteSource Table(Stream, TreeEnd, Size);
    const Cardinal Count = Table.GetVarint();
    Table.Claim(Count, 1, 0);
    // A name may take a single byte in the file but needs a whole string object in memory, so the
    // advance reservation is capped; further names grow the vector as they are really read.
    Names.reserve(std::min<Cardinal>(Count, 4096));
    AnsiString Bytes;
    for (Cardinal I = 0; I < Count; ++I) {
      const Cardinal Length = Table.GetVarint();
      Table.Claim(Length, 1, 0);
      Bytes.resize(Length);
      Table.GetBytes(Bytes.data(), Length);
      // Names are stored in the system's ANSI code page, whatever code page the language sets.
      Names.push_back(oxAnsiToString(Bytes, DefaultSystemCodePage));
    }
  }

  // The table's source has read ahead, so the stream must be put back before the tree's source
  // starts.
  Stream->Seek(TreeStart, soBeginning);
  TByteSource Tree(Stream, TreeStart, TreeEnd);
  // The smallest number of bytes that the nodes announced but not yet read still need.
  Int64 Owed = 0;
  auto NameAt = [&](Cardinal Index) -> const UnicodeString& {
    if (Index >= Names.size()) RaiseReadError();
    return Names[Index];
  };
  auto GetText = [&]() {
    const Cardinal Count = Tree.GetVarint();
    Tree.Claim(Count, sizeof(Char), Owed);
    return Tree.GetUnits(Count);
  };

  // A node whose children are being read, and how many of them are still to come.
  struct TFrame {
    TOXCXMLNode* Node;
    Cardinal Left;
  };
  const Cardinal Top = Tree.GetVarint();
  Tree.Claim(Top, SXMLMinNode, Owed);
  // With two top nodes 4 bytes are owed. Reading the first lowers that to 2, so its text,
  // attributes and children cannot claim the bytes the second one needs.
  Owed += Top * SXMLMinNode;
  std::vector<TFrame> Stack{{Document, Top}};
  while (!Stack.empty()) {
    // This reference is valid only until the push_back below, which may move the frames; the count
    // is therefore lowered before that.
    TFrame& F = Stack.back();
    if (F.Left == 0) {
      Stack.pop_back();
      continue;
    }
    --F.Left;
    Owed -= SXMLMinNode;
    TOXCXMLNode* Node = F.Node->Add(NameAt(Tree.GetVarint()));
    const Byte Flags = Tree.GetByte();
    if (Flags & FlagValue) Node->SetNodeValue(GetText());
    if (Flags & FlagAttributes) {
      const Cardinal Count = Tree.GetVarint();
      Tree.Claim(Count, SXMLMinAttribute, Owed);
      TOXCXMLAttributes* Attributes = Node->Attributes();
      Attributes->Reserve(static_cast<Integer>(Count));
      for (Cardinal I = 0; I < Count; ++I) {
        // Read in a statement of its own: the index precedes the text in the stream, and C++ does
        // not fix the order in which arguments are evaluated.
        const UnicodeString& Name = NameAt(Tree.GetVarint());
        Attributes->Add(Name, GetText());
      }
    }
    if (Flags & FlagChildren) {
      const Cardinal Count = Tree.GetVarint();
      Tree.Claim(Count, SXMLMinNode, Owed);
      Owed += Count * SXMLMinNode;
      Node->ReserveSubNodes(static_cast<Integer>(Count));
      // The new frame is on top, so this node's children are read before its next sibling. A count
      // of 0 gives a frame that is popped at once.
      Stack.push_back({Node, Count});
    }
  }
  // Sets the stream to the end of the tree block, independent of how far the source read ahead or
  // how many of the block's bytes the nodes used.
  Stream->Seek(TreeEnd, soBeginning);
}

// Decoding starts at the stream's present position and may run to its end, as this form stores no
// overall length. Integers have fixed widths: 16 bits for the lengths of names and attribute
// values, 32 bits for the other counts.
void ReadBXML(TOXCXMLDocument* Document, TStream* Stream) {
  const Int64 Start = Stream->Position();
  TByteSource Source(Stream, Start, Stream->Size());
  Int64 Owed = 0;
  // Counts of zero or less announce nothing.
  auto GetCount = [&](Int64 MinSize) -> Cardinal {
    const Integer Count = Source.GetInt32();
    // Must precede the cast to unsigned, which would turn a negative count into a huge one.
    if (Count <= 0) return 0;
    Source.Claim(static_cast<UInt64>(Count), MinSize, Owed);
    return static_cast<Cardinal>(Count);
  };
  AnsiString Bytes;
  auto GetName = [&]() {
    const Word Length = Source.GetWord();
    Source.Claim(Length, 1, Owed);
    Bytes.resize(Length);
    Source.GetBytes(Bytes.data(), Length);
    return oxAnsiToString(Bytes, DefaultSystemCodePage);
  };

  struct TFrame {
    TOXCXMLNode* Node;
    Cardinal Left;
  };
  const Cardinal Top = GetCount(BXMLMinNode);
  Owed += Top * BXMLMinNode;
  std::vector<TFrame> Stack{{Document, Top}};
  while (!Stack.empty()) {
    TFrame& F = Stack.back();
    if (F.Left == 0) {
      Stack.pop_back();
      continue;
    }
    --F.Left;
    Owed -= BXMLMinNode;
    TOXCXMLNode* Parent = F.Node;
    TOXCXMLNode* Node = Parent->Add(GetName());
    const Byte Flags = Source.GetByte();
    if (Flags & FlagValue) {
      const Cardinal Count = GetCount(sizeof(Char));
      Node->SetNodeValue(Source.GetUnits(Count));
    }
    if (Flags & FlagAttributes) {
      const Cardinal Count = GetCount(BXMLMinAttribute);
      TOXCXMLAttributes* Attributes = Node->Attributes();
      Attributes->Reserve(static_cast<Integer>(Count));
      for (Cardinal I = 0; I < Count; ++I) {
        UnicodeString Name = GetName();
        const Word Length = Source.GetWord();
        Source.Claim(Length, sizeof(Char), Owed);
        Attributes->Add(std::move(Name), Source.GetUnits(Length));
      }
    }
    if (Flags & FlagChildren) {
      const Cardinal Count = GetCount(BXMLMinNode);
      Owed += Count * BXMLMinNode;
      Node->ReserveSubNodes(static_cast<Integer>(Count));
      Stack.push_back({Node, Count});
    }
  }
  // The source reads ahead; the stream goes back to just after the last node.
  Stream->Seek(Source.Position(), soBeginning);
}

}  // namespace

// =============================================================================================
// TOXCBinaryXMLBuilder

TOXCBinaryXMLBuilder::TOXCBinaryXMLBuilder(TStream* AStream, TOXCXMLDocumentFormatSettings ASettings)
    : TOXCXMLBuilder(AStream, ASettings), FNames(MakeOwned<TOXCStringIndexes>()) {}

TOXCBinaryXMLBuilder::~TOXCBinaryXMLBuilder() = default;

// Numbers names in order of first appearance: a, b, a yields 0, 1, 0. FNameList holds the address
// of the caller's string, not a copy, so the names in the document must stay alive and unchanged
// until Build has written the table.
Integer TOXCBinaryXMLBuilder::NameIndex(const UnicodeString& Name) {
  Integer Index;
  if (FNames->TryGetValue(Name, Index)) return Index;
  Index = FNames->Count();
  FNames->Add(Name, Index);
  FNameList.push_back(&Name);
  return Index;
}

void TOXCBinaryXMLBuilder::Build(const TOXCXMLDocument* Document) {
  // Indexes restart at 0 for each build, so one builder can write several documents.
  FNames->Clear();
  FNameList.clear();
  FStream->WriteBuffer("SXML", 4);
  const Int64 LengthPosition = FStream->Position();
  const Byte Zero[8] = {};
  // Holds the place of the tree's length, which is known only after the tree is written; the
  // stream must therefore allow seeking back.
  FStream->WriteBuffer(Zero, 8);

  TByteSink Out(FStream);
  auto WriteNode = [&](const TOXCXMLNode* Node) {
    Out.PutVarint(static_cast<Cardinal>(NameIndex(Node->NodeName())));
    const TOXCXMLAttributes* Attributes = Node->Attributes();
    // An empty value is not written at all, so a node with only a name costs an index and a zero
    // flag byte.
    const Byte Flags = (Attributes->Count() > 0 ? FlagAttributes : 0) |
                       (Node->Count() > 0 ? FlagChildren : 0) | (Node->NodeValue().empty() ? 0 : FlagValue);
    Out.PutByte(Flags);
    if (Flags & FlagValue) Out.PutText(Node->NodeValue());
    if (Flags & FlagAttributes) {
      Out.PutVarint(static_cast<Cardinal>(Attributes->Count()));
      for (const TOXCXMLAttribute& A : Attributes->Items()) {
        Out.PutVarint(static_cast<Cardinal>(NameIndex(A.Name)));
        Out.PutText(A.Value);
      }
    }
    if (Flags & FlagChildren) Out.PutVarint(static_cast<Cardinal>(Node->Count()));
  };

  // Next is the index of the child to write next; it is advanced before the child's own frame is
  // pushed, as the push may move this one.
  struct TFrame {
    const TOXCXMLNode* Node;
    size_t Next;
  };
  Out.PutVarint(static_cast<Cardinal>(Document->Count()));
  std::vector<TFrame> Stack{{Document, 0}};
  while (!Stack.empty()) {
    TFrame& F = Stack.back();
    if (F.Next >= F.Node->SubNodes().size()) {
      Stack.pop_back();
      continue;
    }
    const TOXCXMLNode* Child = F.Node->SubNodes()[F.Next++];
    WriteNode(Child);
    Stack.push_back({Child, 0});
  }
  // Bytes still in the buffer are not part of the stream's position, so the length below would
  // come out too small without this.
  Out.Flush();

  const Int64 TreeEnd = FStream->Position();
  // Counts from behind the 8-byte field: with the field at 4 and the tree ending at 112, the
  // length is 100.
  UInt64 Length = static_cast<UInt64>(TreeEnd - LengthPosition - 8);
  Byte LengthBytes[8];
  for (Byte& B : LengthBytes) {
    B = static_cast<Byte>(Length);
    Length >>= 8;
  }
  FStream->Seek(LengthPosition, soBeginning);
  FStream->WriteBuffer(LengthBytes, 8);
  // Back to the end of the tree, or the name table would overwrite its beginning.
  FStream->Seek(TreeEnd, soBeginning);

  Out.PutVarint(static_cast<Cardinal>(FNameList.size()));
  for (const UnicodeString* Name : FNameList) {
    const AnsiString Bytes = oxStringToAnsi(*Name, DefaultSystemCodePage);
    Out.PutVarint(static_cast<Cardinal>(Bytes.size()));
    Out.PutBytes(Bytes.data(), Bytes.size());
  }
  Out.Flush();
  // Drops the addresses, which may dangle once the document changes or is freed.
  FNameList.clear();
}

// =============================================================================================
// Parsers

void TOXCBinaryXMLParser::Parse(TOXCXMLDocument* Document, TStream* Stream) {
  Document->Clear();
  try {
    ReadSXML(Document, Stream);
  } catch (...) {
    // Nodes read before the error are removed, so a failed parse leaves an empty document, not a
    // partial one; the former content is lost either way.
    Document->Clear();
    throw;
  }
}

// Handles failure as TOXCBinaryXMLParser::Parse does: the document ends up empty and the exception
// goes on to the caller.
void TOXCLegacyBinaryXMLParser::Parse(TOXCXMLDocument* Document, TStream* Stream) {
  Document->Clear();
  try {
    ReadBXML(Document, Stream);
  } catch (...) {
    Document->Clear();
    throw;
  }
}
