// INI documents in memory: named sections of name=value lines with typed readers and writers,
// merging, loading and saving in the encoding the text came in, and an optional save to its own
// file when the document is freed. Section and key lookups ignore case and go through cached
// ELF hashes.
//
// The text form: a header line "[name]" starts a section, every other line belongs to the current
// section as it is. Nothing is trimmed, there are no comments and no escapes, a line without "="
// has the empty name, and duplicate names are kept (lookups find the first).
#pragma once

#include <functional>

#include "OXC/Base/OXC.Classes.Collections.h"
#include "OXC/Base/OXC.Classes.StringList.h"
#include "OXC/Base/OXC.Classes.h"
#include "platform/rtl/System.Encoding.h"
#include "platform/rtl/System.Streams.h"
#include "platform/rtl/System.TypInfo.h"
#include "platform/rtl/System.Types.h"
#include "platform/rtl/System.h"

// Reads the stream it is given; what it raises turns ReadStream's answer into false.
using TOXCIniStreamLoader = std::function<void(TStream* Stream)>;

// ---------------------------------------------------------------------------------------------
// One section. Its items are the lines in file order; the object slot of an item caches the hash
// of the line's name (0 until computed), so those slots never hold objects.
class TOXCIniFileSection : public TOXCStringList {
  OXC_CLASS(TOXCIniFileSection, TOXCStringList)
 public:
  explicit TOXCIniFileSection(const UnicodeString& AName = {}) : FName(AName) {}

  // Nest; the outermost EndUpdate reports a change, also when nothing changed in between.
  void BeginUpdate() override { ++FUpdateCount; }
  void EndUpdate() override;

  // A line inserted from outside starts without a hash, whatever object was given.
  void Insert(Integer Index, const UnicodeString& Text, TObject* AObject,
              TIntfPtr<IInterface> AInterface) override;
  // A replaced line loses its cached hash: its name may have changed.
  void Put(Integer Index, const UnicodeString& Text) override;

  // The value as a 32-bit integer; Default when absent or not a whole number.
  virtual Integer ReadInteger(const UnicodeString& Key, Integer Default) const;
  // Value is emptied first; true and the value of the first line of that name when found.
  virtual Boolean TryReadString(const UnicodeString& Key, UnicodeString& Value) const;
  // Replaces the first line of that name (the key keeps the letter case given here), or appends
  // one. Writing an equal value still counts as a change.
  virtual void WriteString(const UnicodeString& Key, const UnicodeString& Value);

  // The index of the first line whose name equals Key ignoring case.
  Boolean FindKey(const UnicodeString& Key, Integer& Index) const;
  // Deletes the first line of that name; true when one was there.
  Boolean DeleteKey(const UnicodeString& Key);

  Boolean ReadBool(const UnicodeString& Key, Boolean Default) const;
  Int64 ReadInt64(const UnicodeString& Key, Int64 Default) const;
  // Present: "left,top,right,bottom" with 0 for parts that do not parse; absent: Default.
  TRect ReadRect(const UnicodeString& Key, const TRect& Default = TRect()) const;
  UnicodeString ReadString(const UnicodeString& Key, const UnicodeString& Default) const;
  // Decodes the hexadecimal value into Stream at its position and rewinds it to 0. False when the
  // value is absent, empty, of odd length or not hexadecimal; the stream is then left as it was.
  Boolean ReadStream(const UnicodeString& Key, TStream* Stream) const;
  // Decodes into a fresh memory stream and, when that holds bytes, hands it rewound to Loader.
  // Any exception, the loader's too, gives false.
  Boolean ReadStream(const UnicodeString& Key, const TOXCIniStreamLoader& Loader) const;

  void WriteInteger(const UnicodeString& Key, Integer Value);
  // The whole stream, whatever its position, as lower-case hexadecimal; an empty (or nil) stream
  // deletes the key.
  void WriteStream(const UnicodeString& Key, TStream* Stream);
  // Writes unless Value equals Default exactly; then deletes the key.
  void WriteStringDefault(const UnicodeString& Key, const UnicodeString& Value, const UnicodeString& Default);

  const UnicodeString& Name() const noexcept { return FName; }
  // A name that differs exactly is stored and reported as a change.
  void SetName(const UnicodeString& Value);
  // The case-insensitive hash of Name, computed on first use.
  Cardinal NameHash() const;

  Integer UpdateCount() const noexcept { return FUpdateCount; }
  const TNotifyEvent& OnChanged() const noexcept { return FOnChanged; }
  void SetOnChanged(TNotifyEvent Value) { FOnChanged = std::move(Value); }

  // The cached hash of a line, computing it when it is 0.
  Cardinal LineHash(Integer Index) const;

 protected:
  // Reports to OnChanged unless an update is pending.
  void Changed() override;

 private:
  Boolean FindKeyHash(const UnicodeString& Key, Cardinal Hash, Integer& Index) const;
  void SetLineHash(Integer Index, Cardinal Hash) noexcept;

  Integer FUpdateCount = 0;
  UnicodeString FName;
  mutable Cardinal FNameHash = 0;
  TNotifyEvent FOnChanged;
};

// ---------------------------------------------------------------------------------------------
// A document of sections. Create it with CreateObject/MakeOwned: the load of the named file runs
// in AfterConstruction.
//
// Every save to a file writes a new file beside the old one and renames it over the old one only
// once it is complete, so a failed save leaves the old file as it was. A file that exists but
// cannot be read leaves the document empty and blocks writing until a later load reads a file or
// the file name changes: the user's file is never replaced by a document that lost its content.
//
// The readers are const, yet they fill the look-up caches (hashes, the last section found): a
// document serves one thread at a time, readers included.
class TOXCIniFile : public TOXCUnknownObject {
  OXC_CLASS(TOXCIniFile, TOXCUnknownObject)
 public:
  // Loads AFileName (when not empty) after construction; AAutoSave saves on destruction.
  explicit TOXCIniFile(const UnicodeString& AFileName = {}, Boolean AAutoSave = false);
  // With AutoSave, UpdateFile; its failures are dropped, a destructor cannot report them.
  ~TOXCIniFile() override;
  TOXCIniFile(const TOXCIniFile&) = delete;
  TOXCIniFile& operator=(const TOXCIniFile&) = delete;

  static TOwned<TOXCIniFile> CreateEmpty() { return MakeOwned<TOXCIniFile>(); }

  void AfterConstruction() override;

  // Change notification --------------------------------------------------------------------------
  void BeginUpdate() noexcept { ++FUpdateCount; }
  // The outermost one calls Changed, also when nothing changed in between.
  void EndUpdate();
  // Sets Modified; reports to OnChanged unless an update is pending.
  virtual void Changed();

  // Sections -------------------------------------------------------------------------------------
  // The section of that name (ignoring case), created and appended when asked; else nil.
  TOXCIniFileSection* GetSection(const UnicodeString& Name, Boolean Create);
  Integer SectionCount() const noexcept { return FSections->Count(); }
  // Raises the list's argument-out-of-range error outside 0..SectionCount-1.
  TOXCIniFileSection* Sections(Integer Index) const { return FSections->GetItem(Index); }
  UnicodeString SectionNames(Integer Index) const { return Sections(Index)->Name(); }
  // True also for a section without lines.
  virtual Boolean ExistsSection(const UnicodeString& Section) const;
  // No sections at all (a section without lines counts as one).
  virtual Boolean IsEmpty() const;
  // Appends the non-empty names of the section's lines; List is not cleared first.
  void ReadKeys(const UnicodeString& Section, TOXCStringList* List) const;
  // Every line followed by CR LF; empty for an absent section.
  UnicodeString ReadSectionText(const UnicodeString& Section) const;
  // Replaces all lines of the section (created when missing) by the lines of Text.
  void WriteSectionText(const UnicodeString& Section, const UnicodeString& Text);
  // Frees every section.
  void Clear();

  // Keys: an absent section reads as an absent key ---------------------------------------------
  virtual Boolean ExistsKey(const UnicodeString& Section, const UnicodeString& Key) const;
  virtual Boolean TryReadString(const UnicodeString& Section, const UnicodeString& Key,
                                UnicodeString& Value) const;
  UnicodeString ReadString(const UnicodeString& Section, const UnicodeString& Key,
                           const UnicodeString& Default) const;
  virtual Integer ReadInteger(const UnicodeString& Section, const UnicodeString& Key, Integer Default) const;
  Int64 ReadInt64(const UnicodeString& Section, const UnicodeString& Key, Int64 Default) const;
  Boolean ReadBool(const UnicodeString& Section, const UnicodeString& Key, Boolean Default) const;
  TRect ReadRect(const UnicodeString& Section, const UnicodeString& Key,
                 const TRect& Default = TRect()) const;
  Boolean ReadStream(const UnicodeString& Section, const UnicodeString& Key, TStream* Stream) const;
  Boolean ReadStream(const UnicodeString& Section, const UnicodeString& Key,
                     const TOXCIniStreamLoader& Loader) const;

  // An enumeration by its type record: the stored ordinal, when it is a decimal integer, clamped
  // into the type's range; a missing section or key, or any other text, gives Default. A type
  // that is not an enumeration, or whose ordinal is not 1, 2 or 4 bytes, raises EInvalidArgument.
  Integer ReadEnumOrdinal(const UnicodeString& Section, const UnicodeString& Key, PTypeInfo EnumType,
                          Integer Default) const;
  template <class E>
  E ReadEnum(const UnicodeString& Section, const UnicodeString& Key, E Default) const {
    return static_cast<E>(ReadEnumOrdinal(Section, Key, TypeInfo<E>(), static_cast<Integer>(Default)));
  }

  // Creates the section when missing.
  virtual void WriteString(const UnicodeString& Section, const UnicodeString& Key,
                           const UnicodeString& Value);
  void WriteStringDefault(const UnicodeString& Section, const UnicodeString& Key, const UnicodeString& Value,
                          const UnicodeString& Default);
  void WriteInteger(const UnicodeString& Section, const UnicodeString& Key, Integer Value);
  void WriteInt64(const UnicodeString& Section, const UnicodeString& Key, Int64 Value);
  void WriteIntegerDefault(const UnicodeString& Section, const UnicodeString& Key, Integer Value,
                           Integer Default);
  void WriteInt64Default(const UnicodeString& Section, const UnicodeString& Key, Int64 Value, Int64 Default);
  void WriteBool(const UnicodeString& Section, const UnicodeString& Key, Boolean Value);
  // The ordinal as a decimal integer; the same type checks as ReadEnumOrdinal.
  void WriteEnumOrdinal(const UnicodeString& Section, const UnicodeString& Key, PTypeInfo EnumType,
                        Integer Value);
  template <class E>
  void WriteEnum(const UnicodeString& Section, const UnicodeString& Key, E Value) {
    WriteEnumOrdinal(Section, Key, TypeInfo<E>(), static_cast<Integer>(Value));
  }
  void WriteBoolDefault(const UnicodeString& Section, const UnicodeString& Key, Boolean Value,
                        Boolean Default);
  // "%d,%d,%d,%d" of left, top, right and bottom.
  void WriteRect(const UnicodeString& Section, const UnicodeString& Key, const TRect& Value);
  // Creates the section; an empty stream deletes the key and keeps the section.
  void WriteStream(const UnicodeString& Section, const UnicodeString& Key, TStream* Stream);
  Boolean DeleteKey(const UnicodeString& Section, const UnicodeString& Key);

  // Loading and saving -----------------------------------------------------------------------
  // Replaces the content by the file's and clears Modified. A missing file leaves the document
  // empty; one that exists but cannot be read does too, and blocks writing. FileName stays. A read
  // that fails raises EReadError, and a file of 2 GiB or more (its text would not fit one string)
  // EOutOfMemory, both naming the file and the system's reason.
  virtual void LoadFromFile(const UnicodeString& AFileName);
  // The text from the position to the end, in the encoding its mark names (the ANSI code page
  // without one), which becomes Encoding.
  virtual void LoadFromStream(TStream* Stream);
  virtual void LoadFromString(const Char* Chars, Integer Count);
  void LoadFromString(const UnicodeString& Text) {
    LoadFromString(Text.data(), static_cast<Integer>(Text.size()));
  }
  // The encoding's mark, then every section that has lines; nil means UTF-16 LE.
  virtual void SaveToStream(TStream* Stream, TEncoding* AEncoding);
  // Always UTF-16 LE, whatever Encoding holds.
  void SaveToStream(TStream* Stream) { SaveToStream(Stream, TEncoding::Unicode()); }
  // Replaces the file as oxReplaceFile does: the old one keeps its place until the new one is
  // complete, and the new one takes its mode. False when the file cannot be made (missing folders
  // are not created) or may not be replaced (read-only, a link that leads nowhere); a failing write
  // raises EWriteError naming the file and the system's reason, leaving the old file as it was.
  Boolean SaveToFile(const UnicodeString& AFileName, TEncoding* AEncoding);
  // False without a file name or while writing is blocked; true without writing when nothing is
  // modified; else SaveToFile in Encoding, clearing Modified on success.
  virtual Boolean UpdateFile();

  // Other operations -------------------------------------------------------------------------
  // Clears, then copies Source through its UTF-16 LE text form; nil only clears.
  void Assign(TOXCIniFile* Source);
  // Another document whose UTF-16 LE text form has the same bytes.
  virtual Boolean Equals(TObject* Obj);
  // Every section of Source: an existing one gets Source's named lines (only the missing ones
  // unless Overwrite), a new one Source's whole text.
  void Merge(TOXCIniFile* Source, Boolean Overwrite);
  void MergeFile(const UnicodeString& AFileName, Boolean Overwrite);

  // Properties -------------------------------------------------------------------------------
  Boolean AutoSave() const noexcept { return FAutoSave; }
  void SetAutoSave(Boolean Value) noexcept { FAutoSave = Value; }
  // Not owned: the shared encodings only.
  TEncoding* Encoding() const noexcept { return FEncoding; }
  const UnicodeString& FileName() const noexcept { return FFileName; }
  // A name that differs ignoring case is stored, lifts the write block and counts as a change.
  void SetFileName(const UnicodeString& Value);
  Boolean Modified() const noexcept { return FModified; }
  // Set by a load of a file that exists but could not be read.
  Boolean WriteBlocked() const noexcept { return FWriteBlocked; }
  Integer UpdateCount() const noexcept { return FUpdateCount; }
  const TNotifyEvent& OnChanged() const noexcept { return FOnChanged; }
  void SetOnChanged(TNotifyEvent Value) { FOnChanged = std::move(Value); }

 private:
  void SectionChanged(TObject*) { Changed(); }
  // The section of that name (ignoring case), or nil; remembers it in LastSection.
  TOXCIniFileSection* FindSection(const UnicodeString& Name) const;

  Boolean FAutoSave = false;
  Integer FUpdateCount = 0;
  TEncoding* FEncoding = nullptr;
  UnicodeString FFileName;
  mutable TOXCIniFileSection* FLastSection = nullptr;
  TNotifyEvent FOnChanged;
  Boolean FModified = false;
  Boolean FWriteBlocked = false;
  TOwned<TOXCObjectListOf<TOXCIniFileSection>> FSections;
};
