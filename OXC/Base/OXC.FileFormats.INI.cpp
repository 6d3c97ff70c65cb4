/*
 * Keeps INI text in memory as a list of sections, each a string list of raw "Name=Value" lines,
 * and moves it between files, streams and strings. Reads and writes on the file object find the
 * section by name and pass the key on to it; the section finds the line by a hash cached beside
 * its text, then by comparing the name. Changes set a modified flag and notify observers, with
 * notifications held back while an update count is above zero. Saving under the object's own name
 * happens only when that flag is set and no failed load has blocked writing.
 */
#include "OXC/Base/OXC.FileFormats.INI.h"

#include <algorithm>
#include <cstdint>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "OXC/Base/OXC.Hashes.h"
#include "OXC/Base/OXC.Utils.FileSystem.h"
#include "OXC/Base/OXC.Utils.Stream.h"
#include "OXC/Base/OXC.Utils.Strings.h"
#include "platform/rtl/System.Scope.h"
#include "platform/rtl/System.SysUtils.h"

namespace {

constexpr Char CR = u'\r';
constexpr Char LF = u'\n';
constexpr Char LineSeparator = u'\u2028';

// Key names, line names and section names are all hashed here, so a hash cached for a stored line
// can be compared with one computed for a search.
Cardinal HashOf(const Char* Chars, Integer Length) {
  return static_cast<Cardinal>(oxElfHash(Chars, Length, true));
}

Cardinal HashOf(const UnicodeString& Text) {
  return HashOf(Text.data(), static_cast<Integer>(Text.size()));
}

// The length of a line's name: the text before the first "=", 0 when it has none.
Integer NameLength(const UnicodeString& Line) {
  const size_t P = Line.find(u'=');
  return P == UnicodeString::npos ? 0 : static_cast<Integer>(P);
}

// The hash travels in the pointer-sized object slot of the string list.
TObject* HashToSlot(Cardinal Hash) noexcept {
  // The result is a number, not an address: it must never be dereferenced or freed as an object. A
  // hash of 0 becomes a null slot, which LineHash reads as "not computed yet".
  return reinterpret_cast<TObject*>(static_cast<std::uintptr_t>(Hash));
}

Cardinal SlotToHash(TObject* Slot) noexcept {
  return static_cast<Cardinal>(reinterpret_cast<std::uintptr_t>(Slot));
}

// Loads the opened file; a failing read, and a file too large for the one string its text goes
// into, name the file and the system's reason.
void LoadOpenedFile(TOXCIniFile& Ini, TOXCBufferedFileStream& Stream, const UnicodeString& FileName) {
  if (Stream.Size() > std::numeric_limits<Integer>::max())
    oxRaiseFileError<EOutOfMemory>(SysConst::SOutOfMemory, FileName, {TOXCFileResult::Read, EFBIG});
  try {
    Ini.LoadFromStream(&Stream);
  } catch (const EStreamError&) {
    // With no file error recorded the exception did not come from the system, so it passes on
    // unchanged instead of being given a reason that does not exist.
    if (Stream.FileError() == 0) throw;
    oxRaiseFileError<EReadError>(SysConst::SReadError, FileName, {TOXCFileResult::Read, Stream.FileError()});
  }
}

}  // namespace

// =============================================================================================
// TOXCIniFileSection

void TOXCIniFileSection::EndUpdate() {
  // Only the call that brings the count to 0 reports. From 2, the first call leaves 1 and stays
  // silent and the second notifies, whether or not anything was altered; a surplus call at 0 does
  // nothing.
  if (FUpdateCount > 0 && --FUpdateCount == 0) Changed();
}

void TOXCIniFileSection::Changed() {
  if (FUpdateCount == 0 && FOnChanged.Assigned()) FOnChanged(this);
}

// The caller's object is dropped, because the slot holds the name hash. Null makes LineHash
// compute it on first use; a foreign pointer there would be taken for a hash and the line would
// not be found.
void TOXCIniFileSection::Insert(Integer Index, const UnicodeString& Text, TObject*,
                                TIntfPtr<IInterface> AInterface) {
  TOXCStringList::Insert(Index, Text, nullptr, std::move(AInterface));
}

// The cached hash belongs to the old text, so it goes before the new text comes in. Left in place,
// it would hide the line from searches for its new name.
void TOXCIniFileSection::Put(Integer Index, const UnicodeString& Text) {
  SetLineHash(Index, 0);
  TOXCStringList::Put(Index, Text);
}

// Writes straight into the item, so filling the cache is not reported as a change. An index out of
// range is ignored.
void TOXCIniFileSection::SetLineHash(Integer Index, Cardinal Hash) noexcept {
  if (Index >= 0 && Index < Count()) Items()[Index].Object = HashToSlot(Hash);
}

// Computes the hash on first request and keeps it in the slot. A name whose hash really is 0 is
// hashed again on each call, which costs time but gives the same answer. A line without "=" gets
// the hash of the empty name.
Cardinal TOXCIniFileSection::LineHash(Integer Index) const {
  if (Index < 0 || Index >= Count()) return 0;
  // The items live in the list's own block, never in a const object: the cache may be filled.
  TOXCStringListItem& Item = const_cast<TOXCStringListItem*>(Items())[Index];
  Cardinal Hash = SlotToHash(Item.Object);
  if (Hash == 0) {
    Hash = HashOf(Item.Text.data(), NameLength(Item.Text));
    Item.Object = HashToSlot(Hash);
  }
  return Hash;
}

Cardinal TOXCIniFileSection::NameHash() const {
  if (FNameHash == 0) FNameHash = HashOf(FName);
  return FNameHash;
}

// The comparison is exact, so a change of letter case alone still counts as a new name. The cached
// hash is reset before Changed, so that an observer that searches by name already gets the new
// one.
void TOXCIniFileSection::SetName(const UnicodeString& Value) {
  if (Value == FName) return;
  FName = Value;
  FNameHash = 0;
  Changed();
}

// Hash must be HashOf(Key). The first matching line wins, so a later line with the same name is
// not reached. Index is -1 when the result is false.
Boolean TOXCIniFileSection::FindKeyHash(const UnicodeString& Key, Cardinal Hash, Integer& Index) const {
  Index = -1;
  const auto KeyLength = static_cast<Integer>(Key.size());
  for (Integer I = 0; I < Count(); ++I) {
    // The integer test rejects most lines without touching their text. Equal hashes do not prove
    // equal names, so length and characters are checked as well: "Width=10" has a name length of 5
    // and can match only a key of 5 characters.
    if (LineHash(I) != Hash) continue;
    const UnicodeString& Text = Items()[I].Text;
    if (NameLength(Text) == KeyLength &&
        oxCompareStringBuffers(Text.data(), Key.data(), KeyLength, KeyLength, true) == 0) {
      Index = I;
      return true;
    }
  }
  return false;
}

Boolean TOXCIniFileSection::FindKey(const UnicodeString& Key, Integer& Index) const {
  if (Count() == 0) {
    Index = -1;
    return false;
  }
  return FindKeyHash(Key, HashOf(Key), Index);
}

Boolean TOXCIniFileSection::DeleteKey(const UnicodeString& Key) {
  Integer Index;
  if (!FindKey(Key, Index)) return false;
  Delete(Index);
  return true;
}

Boolean TOXCIniFileSection::TryReadString(const UnicodeString& Key, UnicodeString& Value) const {
  // Cleared first, so the caller finds an empty Value after a failure and not something left from
  // an earlier read. The result, not the text, tells a missing key from an empty value.
  Value.clear();
  Integer Index;
  if (!FindKey(Key, Index)) return false;
  Value = GetValueFromIndex(Index);
  return true;
}

UnicodeString TOXCIniFileSection::ReadString(const UnicodeString& Key, const UnicodeString& Default) const {
  UnicodeString Value;
  return TryReadString(Key, Value) ? Value : Default;
}

Integer TOXCIniFileSection::ReadInteger(const UnicodeString& Key, Integer Default) const {
  UnicodeString Text;
  Integer Value;
  // The order of the tests matters: Value has no initial value and is used only after the
  // conversion succeeded. Text that is not a number gives Default, just as a missing key does.
  return TryReadString(Key, Text) && TryStrToInt(Text, Value) ? Value : Default;
}

Int64 TOXCIniFileSection::ReadInt64(const UnicodeString& Key, Int64 Default) const {
  UnicodeString Text;
  Int64 Value;
  return TryReadString(Key, Text) && TryStrToInt64(Text, Value) ? Value : Default;
}

// Goes by number: any stored integer other than 0 is true. A word such as "yes" is not an integer
// and gives Default.
Boolean TOXCIniFileSection::ReadBool(const UnicodeString& Key, Boolean Default) const {
  return ReadInteger(Key, Default ? 1 : 0) != 0;
}

TRect TOXCIniFileSection::ReadRect(const UnicodeString& Key, const TRect& Default) const {
  UnicodeString Text;
  // Default stands in for a missing key only; text that is present goes to the conversion,
  // whatever it holds.
  if (!TryReadString(Key, Text)) return Default;
  TRect R;
  oxStringToRect(Text, R);
  return R;
}

Boolean TOXCIniFileSection::ReadStream(const UnicodeString& Key, TStream* Stream) const {
  UnicodeString Text;
  if (!Stream || !TryReadString(Key, Text) || !TOXCHexcode::Decode(Text, Stream)) return false;
  // Decoding leaves the position behind the written data, so the stream is rewound for the caller
  // to read from the start.
  Stream->SetPosition(0);
  return true;
}

Boolean TOXCIniFileSection::ReadStream(const UnicodeString& Key, const TOXCIniStreamLoader& Loader) const {
  if (!Loader) return false;
  try {
    TMemoryStream Stream;
    // Empty data counts as absent, so the loader is never called with nothing to read.
    if (!ReadStream(Key, &Stream) || Stream.Size() == 0) return false;
    Stream.SetPosition(0);
    Loader(&Stream);
    return true;
  } catch (...) {
    // Stored data is outside input: a loader that rejects it only means "not there".
    return false;
  }
}

// A line's name ends at its first "=", so Key must not contain one, while Value may: Key "a" with
// Value "b=c" gives "a=b=c", whose name is still "a". The key's hash is computed once, for the
// search and for the cache.
void TOXCIniFileSection::WriteString(const UnicodeString& Key, const UnicodeString& Value) {
  const Cardinal Hash = HashOf(Key);
  UnicodeString Line = Key + u"=" + Value;
  Integer Index;
  if (Count() > 0 && FindKeyHash(Key, Hash, Index)) {
    Put(Index, Line);
    // Put has just reset the slot to 0; storing the known hash again saves the next search from
    // computing it.
    SetLineHash(Index, Hash);
    return;
  }
  Index = Add(Line);
  SetLineHash(Index, Hash);
}

// A value equal to the default is not stored, and an existing line for it is removed. A later read
// must therefore pass the same default to get the same value back.
void TOXCIniFileSection::WriteStringDefault(const UnicodeString& Key, const UnicodeString& Value,
                                            const UnicodeString& Default) {
  if (Value != Default)
    WriteString(Key, Value);
  else
    DeleteKey(Key);
}

void TOXCIniFileSection::WriteInteger(const UnicodeString& Key, Integer Value) {
  WriteString(Key, IntToStr(Value));
}

void TOXCIniFileSection::WriteStream(const UnicodeString& Key, TStream* Stream) {
  // When the encoded text is empty the key is deleted, which fits the loader form of ReadStream,
  // where empty data and a missing key give the same answer.
  WriteStringDefault(Key, TOXCHexcode::Encode(Stream), UnicodeString());
}

// =============================================================================================
// TOXCIniFile

TOXCIniFile::TOXCIniFile(const UnicodeString& AFileName, Boolean AAutoSave)
    : FAutoSave(AAutoSave),
      FEncoding(TEncoding::Unicode()),
      FFileName(AFileName),
      FSections(MakeOwned<TOXCObjectListOf<TOXCIniFileSection>>(true)) {}

TOXCIniFile::~TOXCIniFile() {
  // Saving comes first, while the sections still exist. An exception must not leave a destructor,
  // since that would end the program.
  if (FAutoSave) {
    try {
      UpdateFile();
    } catch (...) {
      // The old file is still whole (the save renames only a complete file); nobody is left to
      // tell.
    }
  }
  // This pointer refers to a section held by the list, so it is cleared before the list goes.
  FLastSection = nullptr;
  FSections.reset();
}

void TOXCIniFile::AfterConstruction() {
  TOXCUnknownObject::AfterConstruction();
  // Loading ends by resetting the modified flag, so an object fresh from its file is not written
  // back until something changes.
  if (!FFileName.empty()) LoadFromFile(FFileName);
}

// The outermost call runs Changed even if nothing was altered, so closing an update also sets the
// modified flag. LoadFromFile has to allow for that.
void TOXCIniFile::EndUpdate() {
  if (FUpdateCount > 0 && --FUpdateCount == 0) Changed();
}

void TOXCIniFile::Changed() {
  // Set even during an update; only the notification waits.
  FModified = true;
  if (FUpdateCount == 0 && FOnChanged.Assigned()) FOnChanged(this);
}

void TOXCIniFile::SetFileName(const UnicodeString& Value) {
  if (oxSameText(Value, FFileName)) return;
  FFileName = Value;
  // The block protected the content of the file under the old name, so it ends with that name.
  // Nothing is loaded from the new file: Changed marks the content as modified, and the next
  // UpdateFile writes it there.
  FWriteBlocked = false;
  Changed();
}

// ---------------------------------------------------------------------------------------------
// Sections

TOXCIniFileSection* TOXCIniFile::FindSection(const UnicodeString& Name) const {
  const Integer N = FSections->Count();
  // Repeated access to one section is answered here without hashing or searching. The name is
  // compared afresh each time, because the section may have been renamed since it was remembered.
  if (N > 0 && FLastSection && oxSameText(FLastSection->Name(), Name)) return FLastSection;
  const Cardinal Hash = HashOf(Name);
  for (Integer I = 0; I < N; ++I) {
    TOXCIniFileSection* Section = FSections->GetItem(I);
    if (Section->NameHash() == Hash && oxSameText(Section->Name(), Name)) {
      FLastSection = Section;
      return Section;
    }
  }
  return nullptr;
}

TOXCIniFileSection* TOXCIniFile::GetSection(const UnicodeString& Name, Boolean Create) {
  if (TOXCIniFileSection* Found = FindSection(Name)) return Found;
  if (!Create) return nullptr;
  // The local owner frees the section if Add raises. It lets go only after the list has taken the
  // pointer, so there is no moment at which a failure would leak it.
  TOwned<TOXCIniFileSection> Section = MakeOwned<TOXCIniFileSection>(Name);
  Section->SetOnChanged(TNotifyEvent(this, &TOXCIniFile::SectionChanged));
  FSections->Add(Section.get());
  return Section.release();
}

Boolean TOXCIniFile::ExistsSection(const UnicodeString& Section) const {
  return FindSection(Section) != nullptr;
}

Boolean TOXCIniFile::IsEmpty() const {
  return FSections->Count() == 0;
}

void TOXCIniFile::ReadKeys(const UnicodeString& Section, TOXCStringList* List) const {
  TOXCIniFileSection* S = FindSection(Section);
  if (!S || !List) return;
  List->SetCapacity(S->Count());
  for (Integer I = 0; I < S->Count(); ++I) {
    UnicodeString Name = S->GetName(I);
    // Lines without a name, such as free text with no "=", are not keys and are left out.
    if (!Name.empty()) List->Add(Name);
  }
}

UnicodeString TOXCIniFile::ReadSectionText(const UnicodeString& Section) const {
  TOXCIniFileSection* S = FindSection(Section);
  return S ? S->GetText() : UnicodeString();
}

void TOXCIniFile::WriteSectionText(const UnicodeString& Section, const UnicodeString& Text) {
  GetSection(Section, true)->SetText(Text);
}

void TOXCIniFile::Clear() {
  TUpdateScope Update(*this);
  // The remembered section is about to be destroyed; a pointer kept past this point would make the
  // next FindSection read freed memory.
  FLastSection = nullptr;
  FSections->Clear();
  Changed();
}

// ---------------------------------------------------------------------------------------------
// Keys

Boolean TOXCIniFile::ExistsKey(const UnicodeString& Section, const UnicodeString& Key) const {
  TOXCIniFileSection* S = FindSection(Section);
  Integer Index;
  return S && S->FindKey(Key, Index);
}

Boolean TOXCIniFile::TryReadString(const UnicodeString& Section, const UnicodeString& Key,
                                   UnicodeString& Value) const {
  TOXCIniFileSection* S = FindSection(Section);
  if (S) return S->TryReadString(Key, Value);
  // Keeps the section's own rule when the section is missing too: Value is empty whenever the
  // result is false.
  Value.clear();
  return false;
}

UnicodeString TOXCIniFile::ReadString(const UnicodeString& Section, const UnicodeString& Key,
                                      const UnicodeString& Default) const {
  UnicodeString Value;
  return TryReadString(Section, Key, Value) ? Value : Default;
}

Integer TOXCIniFile::ReadInteger(const UnicodeString& Section, const UnicodeString& Key,
                                 Integer Default) const {
  TOXCIniFileSection* S = FindSection(Section);
  return S ? S->ReadInteger(Key, Default) : Default;
}

Int64 TOXCIniFile::ReadInt64(const UnicodeString& Section, const UnicodeString& Key, Int64 Default) const {
  TOXCIniFileSection* S = FindSection(Section);
  return S ? S->ReadInt64(Key, Default) : Default;
}

Boolean TOXCIniFile::ReadBool(const UnicodeString& Section, const UnicodeString& Key, Boolean Default) const {
  return ReadInteger(Section, Key, Default ? 1 : 0) != 0;
}

namespace {
// Enumerations are stored by ordinal; anything else in the file is not a valid value of them.
void CheckEnumType(PTypeInfo EnumType) {
  // The kind is checked first, because the ordinal size below has a meaning only for an ordinal
  // type.
  if (!EnumType || EnumType->Kind != tkEnumeration) throw EInvalidArgument(u"Unexpected type");
  const Integer Size = GetTypeData(EnumType)->OrdSize();
  if (Size != 1 && Size != 2 && Size != 4) throw EInvalidArgument(u"Unexpected ordinal type");
}

// Optional sign and decimal digits only; false for anything else or beyond 64 bits.
bool TryDecimal(const UnicodeString& S, Int64& Value) {
  size_t I = 0;
  bool Negative = false;
  // Either sign is consumed, but only "-" sets Negative. A sign with nothing after it is rejected
  // by the next test, as is empty text.
  if (I < S.size() && (S[I] == u'-' || S[I] == u'+')) Negative = S[I++] == u'-';
  if (I == S.size()) return false;
  UInt64 Magnitude = 0;
  for (; I < S.size(); ++I) {
    if (S[I] < u'0' || S[I] > u'9') return false;
    const UInt64 Digit = S[I] - u'0';
    // Tests before multiplying, so the product cannot wrap. The largest UInt64 is
    // 18446744073709551615: after 1844674407370955161 a digit 5 still passes, while for 6 the
    // limit falls to 1844674407370955160 and the text is refused.
    if (Magnitude > (UINT64_MAX - Digit) / 10) return false;
    Magnitude = Magnitude * 10 + Digit;
  }
  // The negative range reaches one further: 9223372036854775808 is accepted with a minus sign and
  // refused without one.
  if (Magnitude > (Negative ? UInt64(INT64_MAX) + 1 : UInt64(INT64_MAX))) return false;
  // The negation is done unsigned, because the magnitude of the smallest Int64 has no positive
  // Int64 counterpart to negate.
  Value = Negative ? static_cast<Int64>(0 - Magnitude) : static_cast<Int64>(Magnitude);
  return true;
}
}  // namespace

Integer TOXCIniFile::ReadEnumOrdinal(const UnicodeString& Section, const UnicodeString& Key,
                                     PTypeInfo EnumType, Integer Default) const {
  CheckEnumType(EnumType);
  UnicodeString Text;
  Int64 Value = 0;
  if (!TryReadString(Section, Key, Text) || !TryDecimal(Text, Value)) return Default;
  const TTypeData* Data = GetTypeData(EnumType);
  // An ordinal out of range moves to the nearest bound: for a type of 0 to 3, 7 reads as 3 and -1
  // as 0. Clamping comes before narrowing; otherwise 4294967297 would be cut to 1 and pass as
  // valid. Default is returned as given, without clamping.
  return static_cast<Integer>(std::clamp(Value, Data->MinValue, Data->MaxValue));
}

void TOXCIniFile::WriteEnumOrdinal(const UnicodeString& Section, const UnicodeString& Key, PTypeInfo EnumType,
                                   Integer Value) {
  CheckEnumType(EnumType);
  // The value is stored unclamped; the range of the type is applied on reading.
  WriteInteger(Section, Key, Value);
}

TRect TOXCIniFile::ReadRect(const UnicodeString& Section, const UnicodeString& Key,
                            const TRect& Default) const {
  TOXCIniFileSection* S = FindSection(Section);
  return S ? S->ReadRect(Key, Default) : Default;
}

Boolean TOXCIniFile::ReadStream(const UnicodeString& Section, const UnicodeString& Key,
                                TStream* Stream) const {
  TOXCIniFileSection* S = FindSection(Section);
  return S && S->ReadStream(Key, Stream);
}

Boolean TOXCIniFile::ReadStream(const UnicodeString& Section, const UnicodeString& Key,
                                const TOXCIniStreamLoader& Loader) const {
  TOXCIniFileSection* S = FindSection(Section);
  return S && S->ReadStream(Key, Loader);
}

void TOXCIniFile::WriteString(const UnicodeString& Section, const UnicodeString& Key,
                              const UnicodeString& Value) {
  // Adding the section and writing the line are one change to observers, reported when the
  // outermost update ends.
  TUpdateScope Update(*this);
  GetSection(Section, true)->WriteString(Key, Value);
}

void TOXCIniFile::WriteStringDefault(const UnicodeString& Section, const UnicodeString& Key,
                                     const UnicodeString& Value, const UnicodeString& Default) {
  if (Value != Default)
    WriteString(Section, Key, Value);
  else
    DeleteKey(Section, Key);
}

void TOXCIniFile::WriteInteger(const UnicodeString& Section, const UnicodeString& Key, Integer Value) {
  WriteString(Section, Key, IntToStr(Value));
}

void TOXCIniFile::WriteInt64(const UnicodeString& Section, const UnicodeString& Key, Int64 Value) {
  WriteString(Section, Key, IntToStr(Value));
}

void TOXCIniFile::WriteIntegerDefault(const UnicodeString& Section, const UnicodeString& Key, Integer Value,
                                      Integer Default) {
  if (Value == Default)
    DeleteKey(Section, Key);
  else
    WriteInteger(Section, Key, Value);
}

void TOXCIniFile::WriteInt64Default(const UnicodeString& Section, const UnicodeString& Key, Int64 Value,
                                    Int64 Default) {
  if (Value == Default)
    DeleteKey(Section, Key);
  else
    WriteInt64(Section, Key, Value);
}

void TOXCIniFile::WriteBool(const UnicodeString& Section, const UnicodeString& Key, Boolean Value) {
  WriteInteger(Section, Key, Value ? 1 : 0);
}

void TOXCIniFile::WriteBoolDefault(const UnicodeString& Section, const UnicodeString& Key, Boolean Value,
                                   Boolean Default) {
  WriteIntegerDefault(Section, Key, Value ? 1 : 0, Default ? 1 : 0);
}

void TOXCIniFile::WriteRect(const UnicodeString& Section, const UnicodeString& Key, const TRect& Value) {
  WriteString(Section, Key, oxRectToString(Value));
}

void TOXCIniFile::WriteStream(const UnicodeString& Section, const UnicodeString& Key, TStream* Stream) {
  TUpdateScope Update(*this);
  GetSection(Section, true)->WriteStream(Key, Stream);
}

Boolean TOXCIniFile::DeleteKey(const UnicodeString& Section, const UnicodeString& Key) {
  // Does not create the section, so deleting from a missing one leaves no trace. A section that
  // loses its last key stays in memory, but SaveToStream skips it.
  TOXCIniFileSection* S = GetSection(Section, false);
  return S && S->DeleteKey(Key);
}

// ---------------------------------------------------------------------------------------------
// Loading and saving

void TOXCIniFile::LoadFromFile(const UnicodeString& AFileName) {
  // A missing file gives empty content that may be saved. A file that exists but cannot be opened
  // also gives empty content, without an exception, but saving is blocked. A failure while reading
  // clears what was loaded so far, blocks saving and raises.
  Boolean Blocked = false;
  try {
    // The scope must close inside this block: its end runs Changed, which sets the modified flag
    // that is reset after the block.
    TUpdateScope Update(*this);
    Clear();
    TOwned<TOXCBufferedFileStream> Stream;
    const TOXCFileResult Opened = oxOpenFileForRead(AFileName, Stream);
    if (!Opened) {
      // Only a file that is there but unreadable holds content a save would destroy.
      Blocked = !Opened.Missing();
    } else {
      try {
        LoadOpenedFile(*this, *Stream, AFileName);
      } catch (...) {
        Blocked = true;
        Clear();
        throw;
      }
    }
  } catch (...) {
    // Content after a failure does not represent the file, so neither UpdateFile nor the automatic
    // save may write it over the original.
    FWriteBlocked = true;
    FModified = false;
    throw;
  }
  FWriteBlocked = Blocked;
  FModified = false;
}

void TOXCIniFile::LoadFromStream(TStream* Stream) {
  TEncoding* Detected = nullptr;
  UnicodeString Text;
  oxLoadText(Stream, nullptr, Detected, Text);
  // UpdateFile saves with this encoding, so a file keeps the one it was read in. It is set only
  // after the text has been read without an exception.
  FEncoding = Detected;
  LoadFromString(Text);
}

void TOXCIniFile::LoadFromString(const Char* Chars, Integer Count) {
  TUpdateScope Update(*this);
  Clear();
  if (!Chars || Count <= 0) return;
  const Char* P = Chars;
  const Char* const End = Chars + Count;
  // Stays null until the first header, so lines before it are dropped.
  TOXCIniFileSection* Current = nullptr;
  while (P < End) {
    const Char* Start = P;
    while (P < End && *P != CR && *P != LF && *P != LineSeparator)
      ++P;
    const auto Length = static_cast<Integer>(P - Start);
    if (Length > 0) {
      // "[Main]" gives "Main", and a lone "[" gives the empty name. The bracket must be the first
      // character; after a space the line is ordinary text. A repeated header finds the existing
      // section, and its lines are added there.
      if (*Start == u'[')
        // Whatever the last character is, it closes the header.
        Current =
            GetSection(Length > 1 ? UnicodeString(Start + 1, Start + Length - 1) : UnicodeString(), true);
      else if (Current)
        Current->Add(UnicodeString(Start, P));
    }
    // Takes at most one of each, in this order, so CR LF ends one line and not two. The scan
    // stopped at one of the three or at the end, so each round moves forward. Pairs in another
    // order only produce empty lines, which are skipped.
    if (P < End && *P == LineSeparator) ++P;
    if (P < End && *P == CR) ++P;
    if (P < End && *P == LF) ++P;
  }
}

void TOXCIniFile::SaveToStream(TStream* Stream, TEncoding* AEncoding) {
  if (!Stream) throw EArgumentNilException(SysConst::SArgumentNil);
  // nil and the shared UTF-16 LE encoding both copy the units as they are.
  TEncoding* Encoding = AEncoding == TEncoding::Unicode() ? nullptr : AEncoding;
  oxStreamWritePreamble(Stream, Encoding);
  UnicodeString Block;
  for (Integer I = 0; I < FSections->Count(); ++I) {
    TOXCIniFileSection* Section = FSections->GetItem(I);
    // A section without lines is not written, so it does not survive saving and loading.
    if (Section->Count() == 0) continue;
    Block.clear();
    Block.append(u"[").append(Section->Name()).append(u"]\r\n");
    for (Integer J = 0; J < Section->Count(); ++J)
      Block.append(Section->Items()[J].Text).append(u"\r\n");
    Block.append(u"\r\n");
    oxStreamWriteString(Stream, Block, Encoding);
  }
}

// Leaves the modified flag alone, so writing a copy under another name does not cancel the pending
// save of the object's own file.
Boolean TOXCIniFile::SaveToFile(const UnicodeString& AFileName, TEncoding* AEncoding) {
  const TOXCFileResult Result =
      oxReplaceFile(AFileName, [&](TStream& Stream) { SaveToStream(&Stream, AEncoding); });
  // A file that could not be made answers false; one that failed while it was written raises.
  if (Result.Step == TOXCFileResult::Write || Result.Step == TOXCFileResult::Sync)
    oxRaiseFileError<EWriteError>(SysConst::SWriteError, AFileName, Result);
  return static_cast<bool>(Result);
}

Boolean TOXCIniFile::UpdateFile() {
  // Tested before the modified flag, so an object without a file name or with writing blocked
  // answers false even when there is nothing to save.
  if (FFileName.empty() || FWriteBlocked) return false;
  if (!FModified) return true;
  const Boolean Saved = SaveToFile(FFileName, FEncoding);
  // After a failure the flag stays set, and a later call tries again.
  if (Saved) FModified = false;
  return Saved;
}

// ---------------------------------------------------------------------------------------------
// Other operations

void TOXCIniFile::Assign(TOXCIniFile* Source) {
  // Clearing first would lose the very text to be copied.
  if (Source == this) return;
  // Runs before the null test, so a null Source empties this object.
  Clear();
  if (!Source) return;
  TMemoryStream Stream;
  // Copies by way of the saved form, so empty sections are left behind. The file name is not
  // copied, and the encoding becomes the one found on loading this stream.
  Source->SaveToStream(&Stream);
  Stream.SetPosition(0);
  LoadFromStream(&Stream);
}

// Compares the saved bytes, so the order of sections and lines and the case of letters count,
// while file names and sections without lines do not.
Boolean TOXCIniFile::Equals(TObject* Obj) {
  auto* Other = dynamic_cast<TOXCIniFile*>(Obj);
  if (!Other) return false;
  TMemoryStream Mine, Theirs;
  SaveToStream(&Mine);
  Other->SaveToStream(&Theirs);
  return Mine.Size() == Theirs.Size() &&
         std::memcmp(Mine.Memory(), Theirs.Memory(), static_cast<size_t>(Mine.Size())) == 0;
}

// With A=1 here and A=2, B=3 in the same section of Source, Overwrite gives A=2, B=3; without it
// the result is A=1, B=3. Keys that only this object has are kept in both cases.
void TOXCIniFile::Merge(TOXCIniFile* Source, Boolean Overwrite) {
  if (!Source || Source == this) return;
  for (Integer I = 0; I < Source->SectionCount(); ++I) {
    const UnicodeString Name = Source->SectionNames(I);
    if (ExistsSection(Name)) {
      TOXCStringList Keys;
      // Works by key name, so nameless lines of Source are not carried into a section that already
      // exists here.
      Source->ReadKeys(Name, &Keys);
      for (Integer K = 0; K < Keys.Count(); ++K) {
        const UnicodeString Key = Keys.GetString(K);
        if (Overwrite || !ExistsKey(Name, Key))
          WriteString(Name, Key, Source->ReadString(Name, Key, UnicodeString()));
      }
    } else {
      // A section new to this object is taken over as whole text, nameless lines included.
      WriteSectionText(Name, Source->ReadSectionText(Name));
    }
  }
}

void TOXCIniFile::MergeFile(const UnicodeString& AFileName, Boolean Overwrite) {
  // Automatic saving is off, so the temporary object never writes to the file it was read from. A
  // missing file yields no sections, and the merge changes nothing.
  TOwned<TOXCIniFile> Source = MakeOwned<TOXCIniFile>(AFileName, false);
  Merge(Source.get(), Overwrite);
}
