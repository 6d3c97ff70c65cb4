// The XML document model: a tree of named nodes, each with an ordered attribute list, a text
// value and ordered children. Documents load from text XML, "SXML" and "BXML" (chosen by the
// first four bytes) and save as text XML or "SXML".
//
// Storage is flat on purpose: a node holds its attributes by value in one array and its
// children in a vector of pointers. Pointers to attributes stay valid until their list changes
// (add, remove, assign). Every operation that walks the tree does so with its own stack, never by
// recursion, so depth is bounded only by memory.
//
// A document's nodes and their attribute arrays come from the document's own storage: slabs of
// 64 KiB carved into blocks of a few size classes, each class with a free list. A node keeps the
// storage it came from and hands its children and attribute arrays out of the same one, so a
// load makes no allocator call per node or per attribute list (only the strings longer than the
// string type holds inline go to the allocator), and freeing a tree returns blocks to free lists
// instead of making the allocator merge millions of neighbours. The storage counts the blocks it
// has out and lives until the document and the last of them are gone: a node detached with
// SetParent(nil), or moved into another document, stays sound after its document is freed and is
// returned to its own storage when it goes. Nodes made directly (a stack node, MakeOwned) and
// their children use the allocator as before. The count is not atomic: nodes that share a
// storage, like the document they came from, are used by one thread at a time.
//
// A text load copies each name and attribute value once, straight from the reader's records into
// the attribute made in place (the array sized for the tag at once), and takes a text value over
// from the reader instead of copying it. Names and values stay plain strings, as the classes hand
// them out by reference: one longer than the string holds inline is one allocation of its own,
// which is most of what a load of a document of many small attributes costs.
//
// Freeing allocates nothing: the walk goes down along last children and back up along parent
// links, so a load that has just run out of memory can still give back what it built. A
// document's input is bounded (256 MiB), so the memory a load takes grows with a bounded input.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <new>
#include <span>
#include <vector>

#include "OXC/Base/OXC.FileFormats.XML.Types.h"
#include "platform/rtl/System.Streams.h"
#include "platform/rtl/System.SysUtils.h"
#include "platform/rtl/System.Types.h"
#include "platform/rtl/System.h"

class TEncoding;
class TOXCXMLStorage;
class TOXCXMLWriter;
class TOXCStringIndexes;
class TOXCXMLDocument;

OXC_EXCEPTION(EOXCXMLDocument, Exception)

// ---------------------------------------------------------------------------------------------
class TOXCXMLAttribute : public TObject {
  OXC_CLASS(TOXCXMLAttribute, TObject)
 public:
  TOXCXMLAttribute() = default;
  TOXCXMLAttribute(UnicodeString AName, UnicodeString AValue)
      : Name(std::move(AName)), Value(std::move(AValue)) {}
  // Name and value copied straight into place (a load adds millions of attributes).
  TOXCXMLAttribute(const UnicodeString& AName, const Char* AValue, size_t AValueLength)
      : Name(AName), Value(AValue, AValueLength) {}

  void Assign(const TOXCXMLAttribute* Source);

  UnicodeString Name;
  UnicodeString Value;
};

// Hands out attribute arrays from a document's storage, or from the allocator without one.
template <class T>
class TOXCXMLStorageAllocator {
 public:
  using value_type = T;
  explicit TOXCXMLStorageAllocator(TOXCXMLStorage* AStorage = nullptr) noexcept : FStorage(AStorage) {}
  template <class U>
  TOXCXMLStorageAllocator(const TOXCXMLStorageAllocator<U>& Other) noexcept : FStorage(Other.Storage()) {}

  T* allocate(size_t Count);
  void deallocate(T* P, size_t Count) noexcept;
  TOXCXMLStorage* Storage() const noexcept { return FStorage; }
  template <class U>
  bool operator==(const TOXCXMLStorageAllocator<U>& Other) const noexcept {
    return FStorage == Other.Storage();
  }

 private:
  TOXCXMLStorage* FStorage;
};

// Blocks of the storage; the allocator's template calls them.
void* oxXMLStorageAllocate(TOXCXMLStorage* Storage, size_t Size);
void oxXMLStorageRelease(TOXCXMLStorage* Storage, void* Block, size_t Size) noexcept;

template <class T>
T* TOXCXMLStorageAllocator<T>::allocate(size_t Count) {
  return static_cast<T*>(oxXMLStorageAllocate(FStorage, Count * sizeof(T)));
}
template <class T>
void TOXCXMLStorageAllocator<T>::deallocate(T* P, size_t Count) noexcept {
  oxXMLStorageRelease(FStorage, P, Count * sizeof(T));
}

// The attributes of one node, in order. Names need not be unique: Add appends blindly, and every
// look-up by name takes the first match (ASCII letters compared without case).
class TOXCXMLAttributes : public TObject {
  OXC_CLASS(TOXCXMLAttributes, TObject)
 public:
  TOXCXMLAttributes() = default;
  // The array comes from the storage (nil: the allocator).
  explicit TOXCXMLAttributes(TOXCXMLStorage* AStorage)
      : FItems(TOXCXMLStorageAllocator<TOXCXMLAttribute>(AStorage)) {}
  TOXCXMLAttributes(const TOXCXMLAttributes&) = delete;
  TOXCXMLAttributes& operator=(const TOXCXMLAttributes&) = delete;

  Integer Count() const noexcept { return static_cast<Integer>(FItems.size()); }
  // Nil for an index out of range.
  TOXCXMLAttribute* GetItem(Integer Index) noexcept {
    return Index >= 0 && Index < Count() ? &FItems[static_cast<size_t>(Index)] : nullptr;
  }
  const TOXCXMLAttribute* GetItem(Integer Index) const noexcept {
    return const_cast<TOXCXMLAttributes*>(this)->GetItem(Index);
  }
  std::span<TOXCXMLAttribute> Items() noexcept { return FItems; }
  std::span<const TOXCXMLAttribute> Items() const noexcept { return FItems; }
  void Reserve(Integer ACount) { FItems.reserve(static_cast<size_t>(ACount)); }

  TOXCXMLAttribute* Add() { return &FItems.emplace_back(); }
  TOXCXMLAttribute* Add(UnicodeString Name, UnicodeString Value) {
    return &FItems.emplace_back(std::move(Name), std::move(Value));
  }
  TOXCXMLAttribute* Add(UnicodeString Name, Integer Value);
  // The value from Length characters at Value, with no string made on the way.
  TOXCXMLAttribute* Add(const UnicodeString& Name, const Char* Value, Integer Length) {
    return &FItems.emplace_back(Name, Value, static_cast<size_t>(Length));
  }
  void Assign(const TOXCXMLAttributes* Source);
  void Clear() noexcept { FItems.clear(); }
  // The same count, and each own attribute matched by one of Other's with the same name (ASCII
  // case folded) and the very same value; order does not count.
  virtual Boolean Equals(const TObject* Other) const;

  Boolean Find(const UnicodeString& Name, TOXCXMLAttribute*& Attribute);
  Boolean Contains(const UnicodeString& Name) const { return IndexOf(Name) >= 0; }
  // -1 when absent.
  Integer IndexOf(const UnicodeString& Name) const noexcept;

  UnicodeString GetValue(const UnicodeString& Name, const UnicodeString& Default = UnicodeString()) const;
  Boolean GetValueAsBoolean(const UnicodeString& Name, Boolean Default) const;
  // The default also for a value that is empty or no integer.
  Integer GetValueAsInteger(const UnicodeString& Name, Integer Default) const;
  // The default only when absent: a value that is no number raises EConvertError.
  Double GetValueAsDouble(const UnicodeString& Name, Double Default) const;
  // "left,top,right,bottom"; all zero when absent.
  TRect GetValueAsRect(const UnicodeString& Name) const;

  // Removes the first match; whether there was one.
  Boolean Remove(const UnicodeString& Name);
  Boolean Remove(const TOXCXMLAttribute* Attribute);
  // False, changing nothing, when NewName is taken; else whether OldName was there.
  Boolean Rename(const UnicodeString& OldName, const UnicodeString& NewName);

  // Replaces the first match's value, or appends.
  void SetValue(const UnicodeString& Name, const UnicodeString& Value);
  void SetValueAsInteger(const UnicodeString& Name, Integer Value);
  void SetValueAsBoolean(const UnicodeString& Name, Boolean Value);
  void SetValueAsDouble(const UnicodeString& Name, Double Value);
  void SetValueAsRect(const UnicodeString& Name, const TRect& Value);

 private:
  std::vector<TOXCXMLAttribute, TOXCXMLStorageAllocator<TOXCXMLAttribute>> FItems;
};

// ---------------------------------------------------------------------------------------------
class TOXCXMLNode;
using TOXCXMLNodeEnumProc = std::function<void(TOXCXMLNode* Node)>;
using TOXCXMLPath = std::span<const UnicodeString>;

class TOXCXMLNode : public TObject {
  OXC_CLASS(TOXCXMLNode, TObject)
 public:
  // Records the parent only; Add is what puts a node into a child list.
  explicit TOXCXMLNode(TOXCXMLNode* AParent = nullptr) : FParent(AParent) {}
  // Leaves the parent's child list, then frees the whole subtree.
  ~TOXCXMLNode() override;
  // Nodes from a storage go back to it; the others to the allocator.
  static void operator delete(TOXCXMLNode* Node, std::destroying_delete_t, size_t Size) noexcept;
  // Only for a constructor that raises inside new: such a node never came from a storage.
  static void operator delete(void* Memory, size_t Size) noexcept { TObject::operator delete(Memory, Size); }
  TOXCXMLNode(const TOXCXMLNode&) = delete;
  TOXCXMLNode& operator=(const TOXCXMLNode&) = delete;

  // A new child with this name, appended.
  virtual TOXCXMLNode* Add(const UnicodeString& AName);
  // Frees every child; attributes, name and value stay.
  virtual void Clear();
  // Same class, equal attributes, name, value and children, compared exactly.
  virtual Boolean Equals(const TObject* Other) const;

  // Clear, then a deep copy of Source made through Add (a document keeps its one-root rule).
  void Assign(const TOXCXMLNode* Source);

  Integer Count() const noexcept { return static_cast<Integer>(FSubNodes.size()); }
  // Nil for an index out of range.
  TOXCXMLNode* GetSubNode(Integer Index) const noexcept {
    return Index >= 0 && Index < Count() ? FSubNodes[static_cast<size_t>(Index)] : nullptr;
  }
  const std::vector<TOXCXMLNode*>& SubNodes() const noexcept { return FSubNodes; }
  void ReserveSubNodes(Integer ACount) { FSubNodes.reserve(static_cast<size_t>(ACount)); }

  TOXCXMLAttributes* Attributes() noexcept { return &FAttributes; }
  const TOXCXMLAttributes* Attributes() const noexcept { return &FAttributes; }
  const UnicodeString& NodeName() const noexcept { return FNodeName; }
  void SetNodeName(UnicodeString Value) { FNodeName = std::move(Value); }
  const UnicodeString& NodeValue() const noexcept { return FNodeValue; }
  void SetNodeValue(UnicodeString Value) { FNodeValue = std::move(Value); }
  TOXCXMLNode* Parent() const noexcept { return FParent; }

  // The first direct child whose name matches.
  Boolean FindNode(const UnicodeString& AName, TOXCXMLNode*& Node) const;
  TOXCXMLNode* FindNode(const UnicodeString& AName) const;
  // Walks the path one name per level from this node, creating missing levels through Add when
  // CanCreate is set. An empty path finds nothing.
  Boolean FindNode(TOXCXMLPath Path, Boolean CanCreate, TOXCXMLNode*& Node);
  Boolean FindNode(std::initializer_list<UnicodeString> Path, Boolean CanCreate, TOXCXMLNode*& Node) {
    return FindNode(TOXCXMLPath(Path.begin(), Path.size()), CanCreate, Node);
  }
  TOXCXMLNode* FindNode(TOXCXMLPath Path, Boolean CanCreate);
  TOXCXMLNode* FindNode(std::initializer_list<UnicodeString> Path, Boolean CanCreate) {
    return FindNode(TOXCXMLPath(Path.begin(), Path.size()), CanCreate);
  }

  // Calls Proc for each direct child; with Recursive, then walks each child the same way, so all
  // children of a node come before any of their descendants. EAbort from Proc ends the walk of
  // the node whose children were being visited; its parent's walk goes on.
  void Enum(const TOXCXMLNodeEnumProc& Proc, Boolean Recursive);
  // Proc for each direct child of the node at Path (nothing is created); EAbort ends it quietly.
  void EnumByPath(TOXCXMLPath Path, const TOXCXMLNodeEnumProc& Proc);
  void EnumByPath(std::initializer_list<UnicodeString> Path, const TOXCXMLNodeEnumProc& Proc) {
    EnumByPath(TOXCXMLPath(Path.begin(), Path.size()), Proc);
  }

  // Whether Node lies below this node.
  Boolean IsChild(const TOXCXMLNode* Node) const noexcept;
  // Moves the node under NewParent (appended), or detaches it for nil: the caller then owns it.
  // Ignored for this node, its current parent or one of its descendants.
  void SetParent(TOXCXMLNode* NewParent);

 protected:
  // A node whose children and attribute arrays come from AStorage.
  TOXCXMLNode(TOXCXMLNode* AParent, TOXCXMLStorage* AStorage)
      : FAttributes(AStorage), FParent(AParent), FStorage(AStorage) {}
  // Frees a set of detached subtrees without recursion and without allocating.
  static void FreeSubtrees(std::vector<TOXCXMLNode*>&& Roots) noexcept;
  static void FreeSubtree(TOXCXMLNode* Root) noexcept;
  void AppendChild(TOXCXMLNode* Child) { FSubNodes.push_back(Child); }

 private:
  std::vector<TOXCXMLNode*> FSubNodes;  // owned
  TOXCXMLAttributes FAttributes;
  UnicodeString FNodeName;
  UnicodeString FNodeValue;
  TOXCXMLNode* FParent = nullptr;
  TOXCXMLStorage* FStorage = nullptr;  // where children and attribute arrays come from
  Boolean FInStorage = false;          // this node's own block came from FStorage
};

// ---------------------------------------------------------------------------------------------
// How a document is saved; four bytes, passed by value.
struct TOXCXMLDocumentFormatSettings {
  Byte Reserved = 0;  // read by no saver
  Boolean NewLineOnAttributes = false;
  Boolean AutoIndents = false;
  Byte TextFormat = 0;  // 0 "SXML", any other value text XML

  static constexpr TOXCXMLDocumentFormatSettings Binary() { return {0, false, false, 0}; }
  static constexpr TOXCXMLDocumentFormatSettings Text(Byte AReserved, Boolean AAutoIndents,
                                                      Boolean ANewLineOnAttributes) {
    return {AReserved, ANewLineOnAttributes, AAutoIndents, 1};
  }
  static constexpr TOXCXMLDocumentFormatSettings Default() { return {1, false, true, 1}; }
};
static_assert(sizeof(TOXCXMLDocumentFormatSettings) == 4);

// ---------------------------------------------------------------------------------------------
// The node without name or parent whose one child is the root element.
class TOXCXMLDocument : public TOXCXMLNode {
  OXC_CLASS(TOXCXMLDocument, TOXCXMLNode)
 public:
  TOXCXMLDocument();
  ~TOXCXMLDocument() override;

  // Never raises: a file that cannot be opened or read gives an empty document (errors are
  // logged).
  static TOwned<TOXCXMLDocument> CreateFromFile(const UnicodeString& FileName);
  static TOwned<TOXCXMLDocument> CreateFromStream(TStream* Stream);

  // EOXCXMLDocument "Only one Root available" once the document has its root.
  TOXCXMLNode* Add(const UnicodeString& AName) override;

  // Never raises: a file that cannot be opened or read leaves the document empty (errors are
  // logged).
  void LoadFromFile(const UnicodeString& FileName, TEncoding* Encoding = nullptr);
  // Loads "SXML", "BXML" or text XML from the stream's position; fewer than four bytes give an
  // empty document; more than 256 MiB raise EOXCXMLDocument before anything is read (memory grows
  // with the input, so the input is what is bounded). Any error before the root element is
  // complete raises and leaves the document empty; a text error after it is logged and the tree
  // kept. Encoding is assumed for text XML; nil lets the reader detect it.
  virtual void LoadFromStream(TStream* Stream, TEncoding* Encoding = nullptr);
  // Writes a new file beside the target and renames it over the target only when complete, so a
  // failed save leaves the old file as it was (oxReplaceFile). Every failure, a read-only file or a
  // link that leads nowhere too, raises EFCreateError naming the target, the step that failed and
  // the system's reason.
  void SaveToFile(const UnicodeString& FileName,
                  TOXCXMLDocumentFormatSettings Settings = TOXCXMLDocumentFormatSettings::Default());
  // Writes at the stream's position. A text save checks every name and value first and raises
  // before anything is written.
  virtual void SaveToStream(
      TStream* Stream, TOXCXMLDocumentFormatSettings Settings = TOXCXMLDocumentFormatSettings::Default());

 private:
  void LoadText(TStream* Stream, TEncoding* Encoding);
};

// ---------------------------------------------------------------------------------------------
// Savers.
class TOXCXMLBuilder : public TObject {
  OXC_CLASS(TOXCXMLBuilder, TObject)
 public:
  TOXCXMLBuilder(TStream* AStream, TOXCXMLDocumentFormatSettings ASettings)
      : FStream(AStream), FSettings(ASettings) {}
  TOXCXMLBuilder(const TOXCXMLBuilder&) = delete;
  TOXCXMLBuilder& operator=(const TOXCXMLBuilder&) = delete;

  virtual void Build(const TOXCXMLDocument* Document) = 0;

 protected:
  TStream* FStream;  // not owned
  TOXCXMLDocumentFormatSettings FSettings;
};

// Text XML through the writer: UTF-8 without mark, declaration, CR LF line ends, tab indents (at
// most TOXCXMLRawWriter::MaxIndentLevel of them, however deep the tree).
class TOXCTextXMLBuilder : public TOXCXMLBuilder {
  OXC_CLASS(TOXCTextXMLBuilder, TOXCXMLBuilder)
 public:
  TOXCTextXMLBuilder(TStream* AStream, TOXCXMLDocumentFormatSettings ASettings);
  ~TOXCTextXMLBuilder() override;

  // Checks every name (the reader's rule, a colon counting as a name character) and every text
  // (no unpaired surrogate) as it writes, holding the output back: the stream receives nothing
  // unless the whole tree passed. A stream error raises instead of being lost in a final flush.
  void Build(const TOXCXMLDocument* Document) override;

 private:
  void WriteStart(const TOXCXMLNode* Node);

  TOwned<TStream> FHeld;  // the output until the tree has passed
  TOwned<TOXCXMLWriter> FWriter;
};

// "SXML": varint-coded tree block, then the table of names.
class TOXCBinaryXMLBuilder : public TOXCXMLBuilder {
  OXC_CLASS(TOXCBinaryXMLBuilder, TOXCXMLBuilder)
 public:
  TOXCBinaryXMLBuilder(TStream* AStream, TOXCXMLDocumentFormatSettings ASettings);
  ~TOXCBinaryXMLBuilder() override;

  void Build(const TOXCXMLDocument* Document) override;

 private:
  Integer NameIndex(const UnicodeString& Name);

  TOwned<TOXCStringIndexes> FNames;
  std::vector<const UnicodeString*> FNameList;
};

// Readers of the compact forms; the stream stands just after the four magic bytes. Damaged or
// hostile input raises EReadError "Stream read error" and leaves the document empty; afterwards
// the stream stands at the end of the tree block.
class TOXCBinaryXMLParser : public TObject {
  OXC_CLASS(TOXCBinaryXMLParser, TObject)
 public:
  static void Parse(TOXCXMLDocument* Document, TStream* Stream);
};

class TOXCLegacyBinaryXMLParser : public TObject {
  OXC_CLASS(TOXCLegacyBinaryXMLParser, TObject)
 public:
  static void Parse(TOXCXMLDocument* Document, TStream* Stream);
};
