/*
 * Keeps the tags, stream data, file details and custom fields of one track, and turns raw tag
 * bytes into text. Texts live in one array indexed by TOXRTag; the published properties, the track
 * and disk number parts and the gain and peak numbers are views of it. Most setters compare first
 * and then call Changed, which reports at once or, inside an update scope, leaves a pending bit
 * for EndUpdate. While Assign runs, a state flag makes the setters copy values as they are,
 * without normalizing. LoadFromStream and SaveToStream have to stay mirror images, since the
 * stream carries no field names.
 */
#include "audio/OXR.FileInfo.h"

#include <algorithm>
#include <atomic>
#include <string_view>
#include <vector>

#include "OXC/Base/OXC.Utils.FileSystem.h"
#include "OXC/Base/OXC.Utils.RTTI.h"
#include "OXC/Base/OXC.Utils.Stream.h"
#include "OXC/Base/OXC.Utils.Strings.h"
#include "platform/rtl/System.Scope.h"
#include "platform/rtl/System.Streams.h"
#include "platform/rtl/System.SysUtils.h"
#include "platform/rtl/System.TypInfo.Register.h"

using namespace std::literals;

namespace {

// Copies raw memory in the machine's byte order, so T must be a plain value type whose size is the
// same on both sides of the stream.
template <class T>
T ReadValue(TStream* Stream) {
  T Value{};
  Stream->ReadBuffer(&Value, sizeof(T));
  return Value;
}

// Callers name T explicitly to fix the stored width: WriteValue<Integer> of the SmallInt FBPM
// writes four bytes, which ReadValue<Integer> expects back.
template <class T>
void WriteValue(TStream* Stream, T Value) {
  Stream->WriteBuffer(&Value, sizeof(T));
}

// A count read from a stream: negative ones, and ones that need more bytes than the stream still
// holds, are damage.
Integer ReadCount(TStream* Stream, Int64 BytesPerItem) {
  const Integer Count = ReadValue<Integer>(Stream);
  // A negative count would also pass the size check below, because its product is never larger
  // than the bytes left.
  if (Count < 0) RaiseReadError();
  const Int64 Size = Stream->Size();
  const Int64 Position = Stream->Position();
  // The product is formed in 64 bits so that a huge count cannot wrap. A stream that reports a
  // negative size or position skips this check. With 10 bytes left and 2 bytes per item, a count
  // of 5 passes and 6 raises.
  if (Size >= 0 && Position >= 0 && static_cast<Int64>(Count) * BytesPerItem > Size - Position)
    RaiseReadError();
  return Count;
}

// Cuts to Limit units without leaving half of a surrogate pair at the end.
void CutText(UnicodeString& Text, Integer Limit) {
  if (static_cast<Integer>(Text.size()) <= Limit) return;
  std::size_t Length = static_cast<std::size_t>(Limit);
  // With a limit of 4 and a high surrogate in the fourth unit, the text ends after 3 units,
  // because the low half would be cut off.
  if (Length > 0 && oxIsHighSurrogate(Text[Length - 1])) --Length;
  Text.resize(Length);
}

std::size_t TagIndex(TOXRTag Tag) {
  const std::size_t Index = static_cast<std::size_t>(Tag);
  // The index is unsigned, so this one comparison covers both ends: a negative tag value turns
  // into a very large index and raises as well.
  if (Index >= static_cast<std::size_t>(oxrTagCount))
    throw EArgumentOutOfRangeException(UnicodeString(SysConst::SArgumentOutOfRange));
  return Index;
}

Boolean IsPeakTag(TOXRTag Tag) noexcept {
  return Tag == TOXRTag::AlbumPeak || Tag == TOXRTag::TrackPeak;
}

// ---------------------------------------------------------------------------------------------
// Word conversion of the tag decoder.

// The delimiters of the expression compiler: words are the runs between them.
constexpr std::u16string_view WordDelimiters =
    u"%=:+-\\/*;,|(){}<>[].@#$^&?!\"' \r\n\t\0\u00AB\u00BB\u201C\u201D_"sv;
// The sv suffix keeps the NUL inside the list; a plain pointer would end there and lose the
// guillemets, quotes and underscore behind it. The count guards against that.
static_assert(WordDelimiters.size() == 39);

bool IsWordDelimiter(Char C) noexcept {
  return WordDelimiters.find(C) != std::u16string_view::npos;
}

// The windows-1251 letters of the bytes 0xA0-0xBF that the word rule converts; 0 for the bytes
// that are not letters of Cyrillic words.
constexpr Char Cyrillic1251A0[32] = {
    0, 0, 0,      0,      0,      0x0490, 0, 0, 0x0401, 0,      0x0404, 0xAB, 0, 0, 0, 0x0407,
    0, 0, 0x0406, 0x0456, 0x0491, 0,      0, 0, 0x0451, 0x2116, 0x0454, 0xBB, 0, 0, 0, 0x0457};

// The windows-1251 letter of a character of a Cyrillic word, or 0 for one that cannot be part of
// it; the Latin i, which such words are often typed with, and the guillemets keep their value.
Char Cyrillic1251(Char C) noexcept {
  // The 64 bytes from 0xC0 map in order to U+0410 to U+044F; 0xCF, for example, gives 0x0410 +
  // 0x0F = U+041F.
  if (C >= 0xC0 && C <= 0xFF) return static_cast<Char>(0x0410 + (C - 0xC0));
  if (C >= 0xA0 && C <= 0xBF) return Cyrillic1251A0[C - 0xA0];
  return C == 0x69 ? C : 0;
}

// A run of the source text in UTF-16 units; ConvertWords collects these first and replaces them
// afterwards.
struct TWord {
  std::size_t Start;
  std::size_t Length;
};

// Converts the words made of characters 0-255 with at least one above 127, unless the longest of
// them is shorter than 3 characters (too short to tell an encoding from chance).
UnicodeString ConvertWords(const UnicodeString& Text, Byte CodePageClass) {
  // Only words that qualify for conversion are kept, and Longest is measured over them alone, so a
  // long plain ASCII word does not make a short one convertible.
  std::vector<TWord> Words;
  std::size_t Longest = 0;
  for (std::size_t I = 0; I < Text.size();) {
    // Delimiters are skipped one by one here, so the inner loop below starts on a word character
    // and J ends past I.
    if (IsWordDelimiter(Text[I])) {
      ++I;
      continue;
    }
    std::size_t J = I;
    bool Bytes = true, High = false;
    for (; J < Text.size() && !IsWordDelimiter(Text[J]); ++J) {
      if (Text[J] > 0xFF)
        Bytes = false;
      else if (Text[J] > 0x7F)
        High = true;
    }
    if (Bytes && High) {
      Words.push_back({I, J - I});
      Longest = std::max(Longest, J - I);
    }
    I = J;
  }
  // One qualifying word of 3 or more characters is enough to convert them all, the shorter ones
  // included.
  if (Longest < 3) return Text;

  UnicodeString Result = Text;
  // From the last word back, so that a replacement of another length keeps the earlier positions.
  for (auto W = Words.rbegin(); W != Words.rend(); ++W) {
    // A Cyrillic word is converted whole or not at all: one character without a mapping, such as a
    // digit or a Latin letter other than i, leaves the word as it was. Each character maps to one,
    // so the length stays the same.
    if (CodePageClass == TOXRTagsEncoding::ClassCyrillic) {
      UnicodeString Converted(W->Length, u'\0');
      bool Convertible = true;
      for (std::size_t K = 0; K < W->Length && Convertible; ++K) {
        Converted[K] = Cyrillic1251(Text[W->Start + K]);
        Convertible = Converted[K] != 0;
      }
      if (Convertible) Result.replace(W->Start, W->Length, Converted);
    } else {
      // Positions refer to Text, which stays untouched, so the word is read from there and only
      // Result is edited.
      const AnsiString Raw = oxStringToAnsiRaw(Text.data() + W->Start, static_cast<Integer>(W->Length));
      Result.replace(W->Start, W->Length, oxAnsiToString(Raw, 0));
    }
  }
  return Result;
}

// False for plain ASCII too: such text reads the same either way and needs no second look by
// Decode.
bool IsLatin1WithHighChars(const UnicodeString& Text) noexcept {
  bool High = false;
  for (Char C : Text) {
    if (C > 0xFF) return false;
    if (C > 0x7F) High = true;
  }
  return High;
}

}  // namespace

// =============================================================================================
// TOXRFileInfoTrackNumbersHelper

void TOXRFileInfoTrackNumbersHelper::Split(const UnicodeString& Text, UnicodeString& Number,
                                           UnicodeString& Total) {
  // The first slash divides: "3/12" gives "3" and "12", "1/2/3" gives "1" and "2/3". Without a
  // slash the whole text is the number.
  const UnicodeString::size_type Slash = Text.find(u'/');
  if (Slash == UnicodeString::npos) {
    Number = Text;
    Total.clear();
  } else {
    Number = Text.substr(0, Slash);
    Total = Text.substr(Slash + 1);
  }
}

// A number that already holds a slash wins over Total, so "5/8" with a total of "12" stays "5/8".
// An empty number with a total gives "/12", which Split takes apart again correctly.
UnicodeString TOXRFileInfoTrackNumbersHelper::Join(const UnicodeString& Number, const UnicodeString& Total) {
  if (!Total.empty() && Number.find(u'/') == UnicodeString::npos) return Number + u'/' + Total;
  return Number;
}

// =============================================================================================
// TOXRTagsEncoding

Byte TOXRTagsEncoding::CodePageClass(Integer CodePage) {
  // Zero stands for the system's default page and has to be resolved before the test for 1251.
  if (CodePage == 0) CodePage = static_cast<Integer>(DefaultSystemCodePage);
  if (CodePage == 1251) return ClassCyrillic;
  try {
    return TOXCEncodings::Get(CodePage)->IsSingleByte() ? ClassSingleByte : ClassMultiByte;
  } catch (const EEncodingError&) {
    // A page that TOXCEncodings rejects is handled as a single-byte one, so callers need no error
    // path of their own.
    return ClassSingleByte;
  }
}

// Looks up the class again only when oxDefaultCodePage has changed since the last call.
Byte TOXRTagsEncoding::SystemCodePageClass() {
  // The code page in the high bits and its class in the low byte, so that both change together.
  static std::atomic<Int64> Cached{-1};
  const Integer CodePage = oxDefaultCodePage.load();
  const Int64 Known = Cached.load();
  if (Known >= 0 && static_cast<Cardinal>(Known >> 8) == static_cast<Cardinal>(CodePage))
    return static_cast<Byte>(Known & 0xFF);
  const Byte Result = CodePageClass(CodePage);
  // The page goes through Cardinal so that the packed value is never negative, which leaves -1
  // free to mean "nothing cached". One atomic store keeps a second thread from pairing a new page
  // with an old class.
  Cached.store(static_cast<Int64>(static_cast<Cardinal>(CodePage)) << 8 | Result);
  return Result;
}

// Tries UTF-8 first and the system code page only when that yields nothing, as an empty result is
// taken to mean that the bytes are not UTF-8.
UnicodeString TOXRTagsEncoding::Decode(const RawByteString& Bytes) {
  if (Bytes.empty()) return {};
  const UnicodeString Decoded = oxDecodeUTF8(Bytes);
  if (!Decoded.empty()) {
    if (!IsLatin1WithHighChars(Decoded)) return Decoded;
    // Characters that all fit one byte may be UTF-8 that was encoded a second time.
    const AnsiString Inner = oxStringToAnsiRaw(Decoded.data(), static_cast<Integer>(Decoded.size()));
    // U+00E9 encoded twice is C3 83 C2 A9. The first decoding gives U+00C3 U+00A9, whose raw bytes
    // C3 A9 decode to U+00E9. If this second pass fails, the text was encoded just once.
    const UnicodeString Twice = oxDecodeUTF8(Inner);
    if (!Twice.empty()) return Twice;
    // Valid UTF-8 can still carry windows-1251 bytes that were each widened to a character before
    // encoding; on a Cyrillic system such words are mapped back.
    if (SystemCodePageClass() == ClassCyrillic) return ConvertWords(Decoded, ClassCyrillic);
    return Decoded;
  }
  const Byte Class = SystemCodePageClass();
  // Single-byte text is widened byte by byte and judged word by word. In a multi-byte page a
  // character may span bytes, so the whole text is converted in one go.
  if (Class == ClassSingleByte || Class == ClassCyrillic)
    return ConvertWords(oxAnsiRawToString(Bytes.data(), static_cast<Integer>(Bytes.size())), Class);
  return oxAnsiToString(Bytes);
}

// =============================================================================================
// TOXRFileInfoCustomFields

TOXRFileInfoCustomField* TOXRFileInfoCustomFields::Add(const AnsiString& Name, const AnsiString& Value) {
  TOwned<TOXRFileInfoCustomField> Field = MakeOwned<TOXRFileInfoCustomField>(Name, Value);
  // The local owner lets go only after the list has taken the pointer, so a failing Add of the
  // list does not leak the field.
  TOXCObjectList::Add(Field.get());
  return Field.release();
}

void TOXRFileInfoCustomFields::Assign(const TOXRFileInfoCustomFields* Source) {
  // Without this test, Clear would empty the source before it is copied. A null source just clears
  // the list.
  if (Source == this) return;
  Clear();
  if (!Source) return;
  for (Integer I = 0; I < Source->Count(); ++I)
    Add(Source->Item(I)->Name(), Source->Item(I)->Value());
}

// Searches from the end, so of several fields with the same name the last one added answers, for
// Find as well.
Integer TOXRFileInfoCustomFields::IndexOf(const AnsiString& Name) const {
  for (Integer I = Count() - 1; I >= 0; --I)
    if (Item(I)->Name() == Name) return I;
  return -1;
}

Boolean TOXRFileInfoCustomFields::Find(const AnsiString& Name, AnsiString& Value) const {
  const Integer Index = IndexOf(Name);
  if (Index < 0) return false;
  Value = Item(Index)->Value();
  return true;
}

// Keeps a field only if Other has one with the same name and the same value; a null Other
// therefore removes them all. Runs backward because Delete shifts the fields behind the deleted
// one.
void TOXRFileInfoCustomFields::Intersect(const TOXRFileInfoCustomFields* Other) {
  if (Other == this) return;
  for (Integer I = Count() - 1; I >= 0; --I) {
    const TOXRFileInfoCustomField* Field = Item(I);
    bool Shared = false;
    for (Integer J = 0; Other && J < Other->Count() && !Shared; ++J)
      Shared = Other->Item(J)->Name() == Field->Name() && Other->Item(J)->Value() == Field->Value();
    if (!Shared) Delete(I);
  }
}

// Own fields win over source fields of the same name. With an own A and a source of B=1, B=2 and
// A=3, both B fields are added and A=3 is not.
void TOXRFileInfoCustomFields::Merge(const TOXRFileInfoCustomFields* Other) {
  if (!Other || Other == this) return;
  // Names are looked up among the fields that were here before, so that a source field whose name
  // repeats comes over with all its values.
  const Integer OwnCount = Count();
  auto IsOwnName = [this, OwnCount](const AnsiString& Name) {
    for (Integer I = 0; I < OwnCount; ++I)
      if (Item(I)->Name() == Name) return true;
    return false;
  };
  for (Integer I = 0; I < Other->Count(); ++I)
    if (!IsOwnName(Other->Item(I)->Name())) Add(Other->Item(I)->Name(), Other->Item(I)->Value());
}

// =============================================================================================
// TOXRCustomFileInfo

#define OXR_TAG_PROPERTY(Name)                                                          \
  OXC_INDEXED_PROPERTY(Name, static_cast<Integer>(TOXRTag::Name), &OxSelf::IndexedText, \
                       &OxSelf::SetIndexedText)
// Takes the tag apart from the property name because they differ: AlbumGainAsSingle is the number
// read from the AlbumGain text.
#define OXR_SINGLE_PROPERTY(Name, Tag)                                                   \
  OXC_INDEXED_PROPERTY(Name, static_cast<Integer>(TOXRTag::Tag), &OxSelf::IndexedSingle, \
                       &OxSelf::SetIndexedSingle)

// GetValue finds a property by the name listed here, so renaming an entry changes what callers
// must ask for. The two file dates have no setter, as they come from FetchFileTimes or an
// assignment.
OXC_PUBLISHED(
    TOXRCustomFileInfo, OXR_TAG_PROPERTY(Album), OXR_TAG_PROPERTY(AlbumArtist), OXR_TAG_PROPERTY(Artist),
    OXC_PROPERTY(BPM, &OxSelf::BPM, &OxSelf::SetBPM), OXR_TAG_PROPERTY(Catalog), OXR_TAG_PROPERTY(Comment),
    OXR_TAG_PROPERTY(Composer), OXR_TAG_PROPERTY(Conductor), OXR_TAG_PROPERTY(Copyright),
    OXR_TAG_PROPERTY(CueSheet), OXR_TAG_PROPERTY(Date), OXR_TAG_PROPERTY(Disk),
    OXC_PROPERTY(DiskNumber, &OxSelf::DiskNumber, &OxSelf::SetDiskNumber),
    OXC_PROPERTY(DiskTotal, &OxSelf::DiskTotal, &OxSelf::SetDiskTotal), OXR_TAG_PROPERTY(EncodedBy),
    OXR_TAG_PROPERTY(Genre), OXR_TAG_PROPERTY(ISRC), OXR_TAG_PROPERTY(Key), OXR_TAG_PROPERTY(Link),
    OXR_TAG_PROPERTY(Lyricist), OXR_TAG_PROPERTY(Lyrics), OXR_TAG_PROPERTY(Mood), OXR_TAG_PROPERTY(Publisher),
    OXC_PROPERTY(Rating, &OxSelf::Rating, &OxSelf::SetRating), OXR_TAG_PROPERTY(Title),
    OXR_TAG_PROPERTY(Track), OXC_PROPERTY(TrackNumber, &OxSelf::TrackNumber, &OxSelf::SetTrackNumber),
    OXC_PROPERTY(TrackTotal, &OxSelf::TrackTotal, &OxSelf::SetTrackTotal), OXR_TAG_PROPERTY(AlbumGain),
    OXR_SINGLE_PROPERTY(AlbumGainAsSingle, AlbumGain), OXR_TAG_PROPERTY(AlbumPeak),
    OXR_SINGLE_PROPERTY(AlbumPeakAsSingle, AlbumPeak), OXR_TAG_PROPERTY(TrackGain),
    OXR_SINGLE_PROPERTY(TrackGainAsSingle, TrackGain), OXR_TAG_PROPERTY(TrackPeak),
    OXR_SINGLE_PROPERTY(TrackPeakAsSingle, TrackPeak),
    OXC_PROPERTY(FileDateOfCreation, &OxSelf::FileDateOfCreation, nullptr).Type(TDateTimeTypeInfo()),
    OXC_PROPERTY(FileDateOfModification, &OxSelf::FileDateOfModification, nullptr).Type(TDateTimeTypeInfo()),
    OXC_PROPERTY(FileName, &OxSelf::FileName, &OxSelf::SetFileName),
    OXC_PROPERTY(FileSize, &OxSelf::FileSize, &OxSelf::SetFileSize))

TOXRCustomFileInfo::TOXRCustomFileInfo() = default;
TOXRCustomFileInfo::~TOXRCustomFileInfo() = default;

void TOXRCustomFileInfo::BeforeDestruction() {
  // This count is not lowered again, so a change made while the object is being destroyed only
  // sets the pending bit and no longer reaches DoChanged.
  ++FUpdateCount;
  inherited::BeforeDestruction();
}

void TOXRCustomFileInfo::Assign(const TOXRCustomFileInfo* Source) {
  if (!Source) {
    Clear();
    return;
  }
  if (Source == this) return;
  // The earlier flag is put back rather than cleared, so an Assign nested in another one does not
  // end the outer one's verbatim copying.
  const Word WasAssigning = FState & StateAssigning;
  TUpdateScope Update(*this);
  FState |= StateAssigning;
  // Scopes end in reverse order, so the flag is restored before Update closes and the change is
  // reported; handlers then find the setters normalizing as usual.
  TScopeExit Restore([&] { FState = static_cast<Word>((FState & ~StateAssigning) | WasAssigning); });
  DoAssign(Source);
}

void TOXRCustomFileInfo::DoAssign(const TOXRCustomFileInfo* Source) {
  // Several members below are copied without a setter, so the report is requested up front, even
  // if no setter finds a difference.
  FState |= StateChangePending;
  SetFileName(Source->FFileName);
  FStreamInfo = Source->FStreamInfo;
  // Must follow SetFileName, which resets both dates when the name changes.
  FFileDateOfCreation = Source->FFileDateOfCreation;
  FFileDateOfModification = Source->FFileDateOfModification;
  for (Integer I = 0; I < oxrTagCount; ++I)
    SetText(static_cast<TOXRTag>(I), Source->FTexts[static_cast<std::size_t>(I)]);
  SetFileSize(Source->FFileSize);
  FRating = Source->FRating;
  SetBPM(Source->FBPM);
}

// Creates an object of the runtime class, so a descendant is cloned as itself, and fills it
// through Assign.
TOwned<TOXRCustomFileInfo> TOXRCustomFileInfo::Clone() const {
  TOwned<TObject> Made(CreateObjectOfClass(ClassType()));
  TOXRCustomFileInfo* Info = dynamic_cast<TOXRCustomFileInfo*>(Made.get());
  if (!Info) throw EAbstractError(UnicodeString(SysConst::SAbstractError));
  // Made owns the object until the cast has succeeded, so an object of an unsuitable class is
  // still freed when the exception leaves.
  Made.release();
  TOwned<TOXRCustomFileInfo> Result(Info);
  Result->Assign(this);
  return Result;
}

void TOXRCustomFileInfo::BeginUpdate() {
  ++FUpdateCount;
}

void TOXRCustomFileInfo::EndUpdate() {
  // A surplus EndUpdate is ignored instead of taking the counter below zero. Of nested updates,
  // only the outermost one reports.
  if (FUpdateCount == 0) return;
  if (--FUpdateCount == 0 && (FState & StateChangePending) != 0) Changed();
}

void TOXRCustomFileInfo::Changed() {
  FState |= StateChangePending;
  if (FUpdateCount != 0) return;
  // Cleared before the call, so that a later BeginUpdate and EndUpdate pair without a change does
  // not report this one again.
  FState &= static_cast<Word>(~StateChangePending);
  DoChanged();
}

// The file name and its dates stay; only the stream data, the size and the tags go.
void TOXRCustomFileInfo::Clear() {
  // One report for the whole clearing, not one per part.
  TUpdateScope Update(*this);
  FStreamInfo.Clear();
  SetFileSize(0);
  ClearTags();
  // Needed because ClearTags empties the texts and the rating directly; without it, clearing an
  // object that has nothing but texts would go unreported.
  Changed();
}

void TOXRCustomFileInfo::ClearTags() {
  FRating = 0;
  SetBPM(0);
  for (UnicodeString& Text : FTexts)
    Text.clear();
}

// Looks at tags only: an object with a file name, size or stream data but no tags counts as empty.
Boolean TOXRCustomFileInfo::IsEmpty() const {
  return FBPM == 0 && FRating == 0 &&
         std::all_of(FTexts.begin(), FTexts.end(), [](const UnicodeString& Text) { return Text.empty(); });
}

UnicodeString TOXRCustomFileInfo::GetValue(const UnicodeString& PropertyName) {
  UnicodeString Value;
  TRTTI::GetPropValueAsString(this, PropertyName, Value);
  return Value;
}

// Reduces this object to what both have in common: differing texts become empty, a differing BPM
// or rating becomes 0. On a match the own spelling stays, and a null Other changes nothing.
void TOXRCustomFileInfo::Intersect(const TOXRCustomFileInfo* Other) {
  if (!Other || Other == this) return;
  for (std::size_t I = 0; I < FTexts.size(); ++I)
    if (!oxSameText(FTexts[I], Other->FTexts[I])) FTexts[I].clear();
  if (FBPM != Other->FBPM) SetBPM(0);
  if (FRating != Other->FRating) FRating = 0;
}

void TOXRCustomFileInfo::Merge(const TOXRCustomFileInfo* Source, Boolean Replace) {
  if (!Source || Source == this) return;
  const Boolean Locked = Source->IsMergeLocked();
  for (std::size_t I = 0; I < FTexts.size(); ++I) {
    // A locked source may fill empty texts but not replace filled ones. Lyrics are exempt and
    // follow Replace alone.
    const Boolean TextLocked = I == static_cast<std::size_t>(TOXRTag::Lyrics) ? false : Locked;
    FTexts[I] = MergeText(FTexts[I], Source->FTexts[I], Replace, TextLocked);
  }
  // Zero means "not set" for BPM and rating, so they are only filled in, whatever Replace says.
  if (FBPM == 0) SetBPM(Source->FBPM);
  if (FRating == 0) FRating = Source->FRating;
}

// With Replace, text with non-ASCII characters beats plain ASCII whatever the lengths; if both are
// of the same kind, the longer one wins and a tie keeps Own. So "Live" gives way to "Live at
// Home", but not to "Love".
UnicodeString TOXRCustomFileInfo::MergeText(const UnicodeString& Own, const UnicodeString& Source,
                                            Boolean Replace, Boolean Locked) {
  if (Source.empty()) return Own;
  if (!Replace || Locked) return Own.empty() ? Source : Own;
  const Boolean SourceWide = oxHasNonAsciiChars(Source);
  const Boolean OwnWide = oxHasNonAsciiChars(Own);
  if (SourceWide && !OwnWide) return Source;
  if (SourceWide == OwnWide && Source.size() > Own.size()) return Source;
  return Own;
}

// Writes the members directly, so the stored values are neither normalized nor reported one by
// one. The order must match SaveToStream.
void TOXRCustomFileInfo::LoadFromStream(TStream* Stream) {
  FStreamInfo.ReadFromStream(Stream);
  FBPM = static_cast<SmallInt>(ReadValue<Integer>(Stream));
  FRating = static_cast<SmallInt>(ReadValue<Integer>(Stream));
  FFileSize = ReadValue<Int64>(Stream);
  for (UnicodeString& Text : FTexts)
    Text = oxStreamReadString(Stream, ReadCount(Stream, sizeof(Char)));
}

void TOXRCustomFileInfo::SaveToStream(TStream* Stream) const {
  FStreamInfo.WriteToStream(Stream);
  WriteValue<Integer>(Stream, FBPM);
  WriteValue<Integer>(Stream, FRating);
  WriteValue<Int64>(Stream, FFileSize);
  // Texts follow in TOXRTag order without names, so reordering or adding tags changes the stream
  // layout. The length counts UTF-16 units: "Abba" is stored as 4 and then 8 bytes.
  for (const UnicodeString& Text : FTexts) {
    WriteValue<Integer>(Stream, static_cast<Integer>(Text.size()));
    if (!Text.empty()) Stream->WriteBuffer(Text.data(), static_cast<Int64>(Text.size() * sizeof(Char)));
  }
}

// A negative creation date marks both dates as not fetched; FileDate tests that one alone.
void TOXRCustomFileInfo::ResetFileTimes() {
  FFileDateOfCreation = -1.0;
  FFileDateOfModification = -1.0;
}

const UnicodeString& TOXRCustomFileInfo::Text(TOXRTag Tag) const {
  return FTexts[TagIndex(Tag)];
}

UnicodeString& TOXRCustomFileInfo::TextRef(TOXRTag Tag) {
  return FTexts[TagIndex(Tag)];
}

// Compares before and after normalizing: if "Abba" is stored, setting " Abba " trims to the same
// text and reports nothing. During Assign the value is copied as it is.
void TOXRCustomFileInfo::SetText(TOXRTag Tag, const UnicodeString& Value) {
  UnicodeString& Stored = TextRef(Tag);
  if (Stored == Value) return;
  UnicodeString Text = Value;
  if (!IsAssigning()) {
    NormalizeText(static_cast<Integer>(Tag), Text);
    if (Stored == Text) return;
  }
  Stored = std::move(Text);
  Changed();
}

void TOXRCustomFileInfo::NormalizeText(Integer Index, UnicodeString& Value) {
  // Runs before the trimming, so that tabs and NULs at the ends are removed along with the spaces.
  for (Char& C : Value)
    if (C == 0 || C == u'\t') C = u' ';
  Value = oxTrim(Value);
  switch (static_cast<TOXRTag>(Index)) {
    case TOXRTag::Comment:
    case TOXRTag::CueSheet:
    case TOXRTag::Lyrics:
      CutText(Value, oxrLongTextLimit);
      break;
    case TOXRTag::Link:
      CutText(Value, oxrLinkLimit);
      break;
    case TOXRTag::AlbumGain:
    case TOXRTag::TrackGain:
      // Parsing and formatting again gives gains one spelling. An empty text skips this, so a
      // missing gain does not turn into a number.
      if (!Value.empty()) Value = oxGainToString(oxStringToGainPeak(Value));
      break;
    case TOXRTag::AlbumPeak:
    case TOXRTag::TrackPeak:
      if (!Value.empty()) Value = oxPeakToString(oxStringToGainPeak(Value));
      break;
    default:
      CutText(Value, oxrTextLimit);
      break;
  }
}

UnicodeString TOXRCustomFileInfo::TrackNumber() const {
  UnicodeString Number, Total;
  TOXRFileInfoTrackNumbersHelper::Split(Text(TOXRTag::Track), Number, Total);
  return Number;
}

UnicodeString TOXRCustomFileInfo::TrackTotal() const {
  UnicodeString Number, Total;
  TOXRFileInfoTrackNumbersHelper::Split(Text(TOXRTag::Track), Number, Total);
  return Total;
}

UnicodeString TOXRCustomFileInfo::DiskNumber() const {
  UnicodeString Number, Total;
  TOXRFileInfoTrackNumbersHelper::Split(Text(TOXRTag::Disk), Number, Total);
  return Number;
}

UnicodeString TOXRCustomFileInfo::DiskTotal() const {
  UnicodeString Number, Total;
  TOXRFileInfoTrackNumbersHelper::Split(Text(TOXRTag::Disk), Number, Total);
  return Total;
}

void TOXRCustomFileInfo::SetTrackNumber(const UnicodeString& Value) {
  SetNumberPart(TOXRTag::Track, false, Value);
}

void TOXRCustomFileInfo::SetTrackTotal(const UnicodeString& Value) {
  SetNumberPart(TOXRTag::Track, true, Value);
}

void TOXRCustomFileInfo::SetDiskNumber(const UnicodeString& Value) {
  SetNumberPart(TOXRTag::Disk, false, Value);
}

void TOXRCustomFileInfo::SetDiskTotal(const UnicodeString& Value) {
  SetNumberPart(TOXRTag::Disk, true, Value);
}

// Changes one half of a "number/total" text and keeps the other: a total of "10" set on "3/12"
// gives "3/10", and an empty total leaves "3".
void TOXRCustomFileInfo::SetNumberPart(TOXRTag Tag, Boolean IsTotal, const UnicodeString& Value) {
  UnicodeString Number, Total;
  TOXRFileInfoTrackNumbersHelper::Split(Text(Tag), Number, Total);
  (IsTotal ? Total : Number) = Value;
  SetText(Tag, TOXRFileInfoTrackNumbersHelper::Join(Number, Total));
}

Single TOXRCustomFileInfo::TextAsSingle(TOXRTag Tag) const {
  return oxStringToGainPeak(Text(Tag));
}

// The number is kept only as text, so what TextAsSingle returns later is as exact as the formatted
// text. Peaks and gains are formatted differently.
void TOXRCustomFileInfo::SetTextAsSingle(TOXRTag Tag, Single Value) {
  SetText(Tag, IsPeakTag(Tag) ? oxPeakToString(Value) : oxGainToString(Value));
}

void TOXRCustomFileInfo::SetBPM(SmallInt Value) {
  // Negative values fold into 0, which IsEmpty and Merge read as "no BPM".
  if (Value < 1) Value = 0;
  if (FBPM == Value) return;
  FBPM = Value;
  Changed();
}

void TOXRCustomFileInfo::SetFileName(const UnicodeString& Value) {
  // A name copied by Assign was expanded when it was first set, so it is taken unchanged;
  // expanding it again could alter it.
  const UnicodeString Name = IsAssigning() ? Value : oxTrim(oxExpandFileName(oxTrim(Value)));
  if (Name == FFileName) return;
  // Holds the report until the new name is stored and the dates of the old file are dropped, so a
  // handler does not see them mixed.
  TUpdateScope Update(*this);
  FFileName = Name;
  ResetFileTimes();
  Changed();
}

void TOXRCustomFileInfo::SetFileSize(Int64 Value) {
  if (FFileSize == Value) return;
  FFileSize = Value;
  Changed();
}

void TOXRCustomFileInfo::SetEmbeddedData(IOXCDataContainer* Value) {
  // Compares the container pointers, not their bytes: another container with equal content still
  // counts as a change.
  if (FEmbeddedData.Get() == Value) return;
  FEmbeddedData = Value;
  Changed();
}

void TOXRCustomFileInfo::FetchFileTimes(TDateTime& Creation, TDateTime& Modification) {
  // oxGetFileTimes may be unset; both dates then keep the zeros that FileDate put there.
  if (oxGetFileTimes) oxGetFileTimes(FFileName, Creation, Modification);
}

TDateTime TOXRCustomFileInfo::FileDate(Integer Index) {
  // Fetches both dates on first use. They are set to 0 beforehand, so a fetch that delivers
  // nothing is not repeated on each call, only after ResetFileTimes.
  if (FFileDateOfCreation < 0) {
    FFileDateOfCreation = 0;
    FFileDateOfModification = 0;
    FetchFileTimes(FFileDateOfCreation, FFileDateOfModification);
  }
  return Index == 0 ? FFileDateOfCreation : FFileDateOfModification;
}

UnicodeString TOXRCustomFileInfo::IndexedText(Integer Index) const {
  return Text(static_cast<TOXRTag>(Index));
}

void TOXRCustomFileInfo::SetIndexedText(Integer Index, const UnicodeString& Value) {
  SetText(static_cast<TOXRTag>(Index), Value);
}

Single TOXRCustomFileInfo::IndexedSingle(Integer Index) const {
  return TextAsSingle(static_cast<TOXRTag>(Index));
}

void TOXRCustomFileInfo::SetIndexedSingle(Integer Index, Single Value) {
  SetTextAsSingle(static_cast<TOXRTag>(Index), Value);
}

// =============================================================================================
// TOXRFileInfo

OXC_PUBLISHED(TOXRFileInfo,
              OXC_PROPERTY(PartOfCompilation, &OxSelf::PartOfCompilation, &OxSelf::SetPartOfCompilation))

TOXRFileInfo::TOXRFileInfo() : FCustomFields(MakeOwned<TOXRFileInfoCustomFields>()) {
  FCustomFields->SetOnChange(TNotifyEvent(this, &TOXRFileInfo::CustomFieldsChanged));
}

TOXRFileInfo::~TOXRFileInfo() {
  // Detaches the handler before the list is destroyed, so that its clearing cannot call back into
  // a half-destroyed object.
  FCustomFields->SetOnChange(nullptr);
}

void TOXRFileInfo::SetPartOfCompilation(Boolean Value) {
  if (FPartOfCompilation == Value) return;
  FPartOfCompilation = Value;
  Changed();
}

void TOXRFileInfo::CustomFieldsChanged(TObject*) {
  Changed();
}

void TOXRFileInfo::DoChanged() {
  if (FOnChange) FOnChange(this);
}

void TOXRFileInfo::DoAssign(const TOXRCustomFileInfo* Source) {
  inherited::DoAssign(Source);
  // A source that is only a TOXRCustomFileInfo lacks these parts, and the own ones then stay as
  // they are. Embedded data is shared by pointer, while custom fields are copied one by one.
  if (const TOXRFileInfo* Info = dynamic_cast<const TOXRFileInfo*>(Source)) {
    SetEmbeddedData(Info->FEmbeddedData.Get());
    FCustomFields->Assign(Info->FCustomFields.get());
    SetPartOfCompilation(Info->FPartOfCompilation);
  }
}

void TOXRFileInfo::ClearTags() {
  FEmbeddedData = nullptr;
  inherited::ClearTags();
  FPartOfCompilation = false;
  FCustomFields->Clear();
}

Boolean TOXRFileInfo::IsEmpty() const {
  return inherited::IsEmpty() && FCustomFields->Count() == 0 && !FEmbeddedData && !FPartOfCompilation;
}

UnicodeString TOXRFileInfo::GetValue(const UnicodeString& PropertyName) {
  // Published properties come first, so a custom field named "Title" cannot hide the Title tag.
  // Custom values are kept as raw bytes and decoded on each call; an unknown name gives an empty
  // text.
  if (TRTTI::GetPropInfo(this, PropertyName)) return inherited::GetValue(PropertyName);
  AnsiString Value;
  if (!FCustomFields->Find(oxStringToAnsi(PropertyName), Value)) return {};
  return oxTrim(TOXRTagsEncoding::Decode(Value));
}

void TOXRFileInfo::Intersect(const TOXRCustomFileInfo* Other) {
  inherited::Intersect(Other);
  const TOXRFileInfo* Info = dynamic_cast<const TOXRFileInfo*>(Other);
  // Also covers a null Other, since the cast of a null pointer gives null.
  if (!Info || Info == this) return;
  FCustomFields->Intersect(Info->FCustomFields.get());
  if (FPartOfCompilation != Info->FPartOfCompilation) FPartOfCompilation = false;
  if (!oxDataContainerEquals(FEmbeddedData, Info->FEmbeddedData)) FEmbeddedData = nullptr;
}

// Replace affects the texts only. The compilation flag is set if either side has it, embedded data
// is taken only where there is none, and custom fields only under new names.
void TOXRFileInfo::Merge(const TOXRCustomFileInfo* Source, Boolean Replace) {
  inherited::Merge(Source, Replace);
  const TOXRFileInfo* Info = dynamic_cast<const TOXRFileInfo*>(Source);
  if (!Info || Info == this) return;
  FPartOfCompilation = FPartOfCompilation || Info->FPartOfCompilation;
  if (!FEmbeddedData) FEmbeddedData = Info->FEmbeddedData;
  FCustomFields->Merge(Info->FCustomFields.get());
}

void TOXRFileInfo::LoadFromStream(TStream* Stream) {
  // The fields read below are appended, so the old ones have to go first.
  FCustomFields->Clear();
  inherited::LoadFromStream(Stream);
  SetPartOfCompilation(ReadValue<Byte>(Stream) != 0);
  // A field takes at least its two counts.
  const Integer Count = ReadCount(Stream, sizeof(Word) + sizeof(Integer));
  for (Integer I = 0; I < Count; ++I) {
    const AnsiString Name = oxStreamReadAnsiStringWithLength(Stream);
    // A value has its own length in front, checked at one byte per item against the rest of the
    // stream.
    const AnsiString Value = oxStreamReadAnsiString(Stream, ReadCount(Stream, 1));
    FCustomFields->Add(Name, Value);
  }
  // Zero or less means no embedded data; otherwise the container reads that many bytes from the
  // stream itself.
  const Integer Size = ReadValue<Integer>(Stream);
  if (Size > 0) {
    const TIntfPtr<IOXCDataContainer> Data(CreateObject<TOXCDataContainer>(Stream, Size));
    SetEmbeddedData(Data.Get());
  } else {
    SetEmbeddedData(nullptr);
  }
}

void TOXRFileInfo::SaveToStream(TStream* Stream) const {
  inherited::SaveToStream(Stream);
  WriteValue<Byte>(Stream, FPartOfCompilation ? 1 : 0);
  WriteValue<Integer>(Stream, FCustomFields->Count());
  for (Integer I = 0; I < FCustomFields->Count(); ++I) {
    const TOXRFileInfoCustomField* Field = FCustomFields->Item(I);
    oxStreamWriteAnsiStringWithLength(Stream, Field->Name());
    WriteValue<Integer>(Stream, static_cast<Integer>(Field->Value().size()));
    oxStreamWriteAnsiString(Stream, Field->Value());
  }
  IOXCDataContainer* Data = FEmbeddedData.Get();
  if (!Data) {
    // The size is written even without data, because LoadFromStream always reads one.
    WriteValue<Integer>(Stream, 0);
    return;
  }
  TMemoryStream* Bytes = Data->LockData();
  // Gives the lock back even if a write raises. A container of zero bytes is stored like a missing
  // one and comes back as none.
  TScopeExit Unlock([Data] { Data->UnlockData(); });
  WriteValue<Integer>(Stream, static_cast<Integer>(Bytes->Size()));
  if (Bytes->Size() > 0) Stream->WriteBuffer(Bytes->Memory(), Bytes->Size());
}
