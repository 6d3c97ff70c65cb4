/*
 * Supplies the macros and functions that a format string can use to show a track.
 * RegisterFunctions binds names to handlers; at evaluation a handler that needs the track receives
 * the context as a plain object and reaches it through ContextOf or TrackOf, which throw when
 * there is no track. The context holds what Setup was given, fetches missing values on demand and
 * keeps them until the next Setup. TOXRFileInfoPreview is a made-up track with fixed values,
 * created by Instance and released by FinalizeFileInfoFormatter.
 */
#include "audio/OXR.FileInfo.Formatter.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <iterator>

#include "OXC/Base/OXC.Utils.FileSystem.Watcher.h"
#include "OXC/Base/OXC.Utils.FileSystem.h"
#include "OXC/Base/OXC.Utils.Shell.h"
#include "OXC/Base/OXC.Utils.Strings.h"
#include "platform/rtl/System.DateUtils.h"

using namespace OXRFileInfoFormatterConst;

namespace {

using TParams = TOXCExpressionElements;

// A null context, an object of another class and a context without a track all end in the same
// exception, since dynamic_cast gives null for the first two. Handlers can therefore use the track
// without a test of their own.
TOXRFileInfoFormatStringContext& ContextOf(TObject* Context) {
  auto* C = dynamic_cast<TOXRFileInfoFormatStringContext*>(Context);
  if (!C || !C->FileInfo()) throw EOXCExpression(SNoTrack);
  return *C;
}

TOXRFileInfo& TrackOf(TObject* Context) {
  return *ContextOf(Context).FileInfo();
}

// Texts that hold several values separated by ";".
UnicodeString MultiValue(const UnicodeString& Text) {
  return oxStringReplace(Text, u";", u"; ", false, false);
}

// A 1-based position; empty while unknown.
UnicodeString Position(Integer Value) {
  return Value < 1 ? UnicodeString() : oxFormatTwoDigits(Value);
}

// Dates in the user's locale; a date that was never known reads 0 (or less, or NaN) and shows as
// nothing rather than 1899.
UnicodeString DateText(TDateTime Value, const char16_t* Pattern) {
  // NaN needs its own test: it fails every ordered comparison, so Value <= 0 alone would pass it
  // on to FormatDateTime.
  if (std::isnan(Value) || Value <= 0) return {};
  return FormatDateTime(Pattern, Value, FormatSettings);
}

// In these patterns mm means minutes when it follows hh and months otherwise, so the same letters
// serve both the date and the time.
constexpr const char16_t* SDatePattern = u"yyyy.MM.dd";
constexpr const char16_t* STimePattern = u"hh:mm:ss";
constexpr const char16_t* SDateTimePattern = u"yyyy.MM.dd hh:mm:ss";

// The generator of Random: a 32-bit linear congruential sequence seeded once from the clock; the
// bound takes the high bits, which are the well-mixed ones.
Integer NextRandom(Integer Bound) {
  static std::atomic<uint32_t> Seed{static_cast<uint32_t>(
      std::chrono::high_resolution_clock::now().time_since_epoch().count() * 2654435761u)};
  uint32_t Old = Seed.load(std::memory_order_relaxed), New;
  do {
    // A failed exchange loads the current seed into Old, so New is computed again from it and
    // concurrent calls each advance the sequence by their own step. Relaxed order is enough
    // because the seed guards no other data.
    New = Old * 134775813u + 1u;
  } while (!Seed.compare_exchange_weak(Old, New, std::memory_order_relaxed));
  // Scales New from the 32-bit range down to 0..Bound-1 without a division: New = 0x80000000 with
  // Bound 100 gives 50. Bound must be at least 1, so FunctionRandom clamps it first.
  return static_cast<Integer>((static_cast<uint64_t>(New) * static_cast<uint64_t>(Bound)) >> 32);
}

// --- track macros

template <TOXRTag Tag>
void MacroTag(TObject* C, UnicodeString& V) {
  V = TrackOf(C).Text(Tag);
}
template <TOXRTag Tag>
void MacroMultiTag(TObject* C, UnicodeString& V) {
  V = MultiValue(TrackOf(C).Text(Tag));
}
void MacroArtist(TObject* C, UnicodeString& V) {
  V = MultiValue(TrackOf(C).GetArtist());
}
void MacroTitle(TObject* C, UnicodeString& V) {
  V = TrackOf(C).GetTitle();
}
void MacroBitrate(TObject* C, UnicodeString& V) {
  V = IntToStr(TrackOf(C).StreamInfo().Bitrate) + u" kbps";
}
void MacroBitDepth(TObject* C, UnicodeString& V) {
  V = oxBitDepthToString(TrackOf(C).StreamInfo().BitDepth);
}
void MacroBPM(TObject* C, UnicodeString& V) {
  V = IntToStr(static_cast<Integer>(TrackOf(C).BPM()));
}
void MacroChannels(TObject* C, UnicodeString& V) {
  const TOXRChannels Channels = TrackOf(C).StreamInfo().Channels;
  // The joint stereo mark wins over the count: 0x1002 shows as "Joint Stereo", while plain 2 shows
  // as "Stereo".
  V = Channels.IsJointStereo() ? UnicodeString(u"Joint Stereo") : oxChannelsToString(Channels.Count());
}
void MacroDiskNumber(TObject* C, UnicodeString& V) {
  V = TrackOf(C).DiskNumber();
}
void MacroDiskTotal(TObject* C, UnicodeString& V) {
  V = TrackOf(C).DiskTotal();
}
void MacroDuration(TObject* C, UnicodeString& V) {
  const TOXCTimeParts Parts{TOXCTimePart::tpSeconds, TOXCTimePart::tpMinutes, TOXCTimePart::tpHours};
  V = TOXCTimeFormat::Format(Parts, u":", static_cast<Single>(TrackOf(C).StreamInfo().Duration / 1000.0),
                             true);
}
void MacroIndex(TObject* C, UnicodeString& V) {
  V = Position(ContextOf(C).Index());
}
void MacroTotal(TObject* C, UnicodeString& V) {
  V = Position(ContextOf(C).Total());
}
void MacroSampleRate(TObject* C, UnicodeString& V) {
  // Integer division keeps whole kilohertz: 44100 shows as "44 kHz".
  V = IntToStr(TrackOf(C).StreamInfo().SampleRate / 1000) + u" kHz";
}
void MacroTrackNumber(TObject* C, UnicodeString& V) {
  V = TrackOf(C).TrackNumber();
}
void MacroTrackTotal(TObject* C, UnicodeString& V) {
  V = TrackOf(C).TrackTotal();
}

// --- file macros

void MacroFileCreatedDate(TObject* C, UnicodeString& V) {
  V = DateText(TrackOf(C).FileDateOfCreation(), SDatePattern);
}
void MacroFileCreatedTime(TObject* C, UnicodeString& V) {
  V = DateText(TrackOf(C).FileDateOfCreation(), STimePattern);
}
void MacroFileCreatedDateAndTime(TObject* C, UnicodeString& V) {
  V = DateText(TrackOf(C).FileDateOfCreation(), SDateTimePattern);
}
void MacroFileModifiedDate(TObject* C, UnicodeString& V) {
  V = DateText(TrackOf(C).FileDateOfModification(), SDatePattern);
}
void MacroFileModifiedTime(TObject* C, UnicodeString& V) {
  V = DateText(TrackOf(C).FileDateOfModification(), STimePattern);
}
void MacroFileModifiedDateAndTime(TObject* C, UnicodeString& V) {
  V = DateText(TrackOf(C).FileDateOfModification(), SDateTimePattern);
}
void MacroFileFormat(TObject* C, UnicodeString& V) {
  V = ContextOf(C).FileFormat();
}
void MacroFileSize(TObject* C, UnicodeString& V) {
  V = oxFormatSize(TrackOf(C).FileSize(), true);
}

// --- functions

void FnToday(TObject* C, const TParams& P, Variant& R) {
  const UnicodeString Pattern = P.Count() > 0 ? VarToStr(P.Evaluate(0, C)) : UnicodeString(SDateTimePattern);
  R = Variant(FormatDateTime(Pattern, Now(), FormatSettings));
}

// The leading articles that sorting moves behind the name, in the order they are tried; each ends
// with its one blank.
constexpr const char16_t* SArticles[] = {u"The ", u"A "};

// Index into SArticles of the article the text starts with, or -1.
Integer ArticleOf(const UnicodeString& Text) {
  // The blank that ends each article makes only whole words match: "Theory" and "Another" start
  // with neither "The " nor "A ".
  for (Integer I = 0; I < static_cast<Integer>(std::size(SArticles)); ++I)
    if (oxBeginsWith(Text, SArticles[I], true)) return I;
  return -1;
}

void FnPrefixToTail(TObject* C, const TParams& P, Variant& R) {
  // The argument is evaluated straight into R, so a text without an article is returned as it
  // came, with no conversion. "The Band" matches the first article; the four characters "The " are
  // cut off and put back without their blank, giving "Band, The".
  P.Items(0)->Evaluate(C, R);
  const UnicodeString S = VarToStr(R);
  const Integer I = ArticleOf(S);
  if (I < 0) return;
  const UnicodeString Article = SArticles[I];
  R = Variant(S.substr(Article.size()) + u", " + Article.substr(0, Article.size() - 1));
}

void FnPrefixTrim(TObject* C, const TParams& P, Variant& R) {
  P.Items(0)->Evaluate(C, R);
  const UnicodeString S = VarToStr(R);
  const Integer I = ArticleOf(S);
  // One article at most is removed: "The A Team" becomes "A Team".
  if (I >= 0) R = Variant(S.substr(UnicodeString(SArticles[I]).size()));
}

void FnTag(TObject* C, const TParams& P, Variant& R) {
  const UnicodeString Name = VarToStr(P.Evaluate(0, C));
  R = Variant(TrackOf(C).GetValue(Name));
}

// The first argument as an integer, when there is one that reads as such.
Boolean IntegerArgument(TObject* C, const TParams& P, Integer& Value) {
  return P.Count() > 0 && TOXCFormatStringFactory::TryGetInteger(P.Evaluate(0, C), Value);
}

void FnFileName(TObject* C, const TParams& P, Variant& R) {
  const UnicodeString& FileName = ContextOf(C).FileName();
  Integer Mode;
  // Without a usable argument a URL is shown whole and a file by its bare name. For
  // "C:\Music\Song.mp3" mode 0 gives the full path, 1 gives "Song.mp3" and 2 gives "Song"; any
  // other number acts like 2.
  if (!IntegerArgument(C, P, Mode)) Mode = oxIsURL(FileName) ? 0 : 2;
  switch (Mode) {
    case 0:
      R = Variant(FileName);
      break;
    case 1:
      R = Variant(oxExtractFileName(FileName));
      break;
    default:
      R = Variant(oxExtractFileNameWithoutExt(FileName));
      break;
  }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// TOXRFileInfoFormatStringContext

void TOXRFileInfoFormatStringContext::Setup(TOXRFileInfo* AFileInfo, Integer AIndex, Integer ATotal,
                                            const UnicodeString& AFileFormat) {
  FFileInfo = AFileInfo;
  FIndex = AIndex;
  FTotal = ATotal;
  FFileFormat = AFileFormat;
  // The cached name must go together with the flag, or a context set up again for another track
  // would keep answering with the previous track's file name.
  FFileNameCache.clear();
  FFileNameFetched = false;
}

const UnicodeString& TOXRFileInfoFormatStringContext::FileFormat() {
  // Empty stands for "not given". An empty answer, as GetFileFormat returns for a URL, is not
  // remembered as fetched, so it is asked for again on the next call.
  if (FFileFormat.empty()) FFileFormat = GetFileFormat();
  return FFileFormat;
}

Integer TOXRFileInfoFormatStringContext::Index() {
  // Values below 1 mean unknown, so GetIndex is asked on each call until it returns a positive
  // number, which is then kept. Total works the same way.
  if (FIndex < 1) FIndex = GetIndex();
  return FIndex;
}

Integer TOXRFileInfoFormatStringContext::Total() {
  if (FTotal < 1) FTotal = GetTotal();
  return FTotal;
}

const UnicodeString& TOXRFileInfoFormatStringContext::FileName() {
  // A separate flag marks the fetch because an empty name is a valid answer; testing the text
  // instead would call GetFileName again every time.
  if (!FFileNameFetched) {
    FFileNameCache = GetFileName();
    FFileNameFetched = true;
  }
  return FFileNameCache;
}

UnicodeString TOXRFileInfoFormatStringContext::GetFileFormat() {
  const UnicodeString& Name = FileName();
  return oxIsURL(Name) ? UnicodeString() : oxExtractFileFormat(Name);
}

UnicodeString TOXRFileInfoFormatStringContext::GetFileName() {
  return FFileInfo ? FFileInfo->FileName() : UnicodeString();
}

// ---------------------------------------------------------------------------------------------
// TOXRFileInfoFormatStringFactory

void TOXRFileInfoFormatStringFactory::AfterConstruction() {
  inherited::AfterConstruction();
  SetRaiseSyntaxErrors(false);
}

TOwned<TOXCExpression> TOXRFileInfoFormatStringFactory::CreateExpression(const UnicodeString& Text,
                                                                         TOwned<TOXCExpressionElement> Root) {
  return MakeOwned<TOXRFileInfoFormatString>(this, std::move(Root), Text);
}

void TOXRFileInfoFormatStringFactory::RegisterFunctions() {
  inherited::RegisterFunctions();
  using Self = TOXRFileInfoFormatStringFactory;
  // The argument count must match what the handler checks. FnPrefixToTail, FnPrefixTrim and FnTag
  // read their first argument without looking at Count(), so they are registered with 1; the
  // handlers registered with -1 test for an argument or ignore it.
  RegisterFunction(u"Random", -1, TOXCExpressionEvalProc(this, &Self::FunctionRandom), false, fcArithmetic);
  RegisterFunction(u"Today", -1, FnToday, false, fcArithmetic);
  RegisterFunction(u"PrefixToTail", 1, FnPrefixToTail, true, fcStrings);
  RegisterFunction(u"PrefixTrim", 1, FnPrefixTrim, true, fcStrings);

  // The tag is a template parameter, so a macro that shows a tag's plain text needs only a line
  // here. Tags that can hold several values separated by ";" take MacroMultiTag instead.
  RegisterMacro(u"Album", fcTrack, MacroTag<TOXRTag::Album>);
  RegisterMacro(u"AlbumArtist", fcTrack, MacroTag<TOXRTag::AlbumArtist>);
  RegisterMacro(u"AlbumGain", fcTrack, MacroTag<TOXRTag::AlbumGain>);
  RegisterMacro(u"Artist", fcTrack, MacroArtist);
  RegisterMacro(u"Bitrate", fcTrack, MacroBitrate);
  RegisterMacro(u"BitDepth", fcTrack, MacroBitDepth);
  RegisterMacro(u"BPM", fcTrack, MacroBPM);
  RegisterMacro(u"Catalog", fcTrack, MacroTag<TOXRTag::Catalog>);
  RegisterMacro(u"Channels", fcTrack, MacroChannels);
  RegisterMacro(u"Comment", fcTrack, TOXCFormatStringMacroProc(this, &Self::MacroComment));
  RegisterMacro(u"Composer", fcTrack, MacroTag<TOXRTag::Composer>);
  RegisterMacro(u"Conductor", fcTrack, MacroTag<TOXRTag::Conductor>);
  RegisterMacro(u"Copyright", fcTrack, MacroTag<TOXRTag::Copyright>);
  RegisterMacro(u"DiskNumber", fcTrack, MacroDiskNumber);
  RegisterMacro(u"DiskTotal", fcTrack, MacroDiskTotal);
  RegisterMacro(u"Duration", fcTrack, MacroDuration);
  RegisterMacro(u"EncodedBy", fcTrack, MacroTag<TOXRTag::EncodedBy>);
  RegisterMacro(u"Genre", fcTrack, MacroMultiTag<TOXRTag::Genre>);
  RegisterMacro(u"Index", fcTrack, MacroIndex);
  RegisterMacro(u"Total", fcTrack, MacroTotal);
  RegisterMacro(u"ISRC", fcTrack, MacroTag<TOXRTag::ISRC>);
  RegisterMacro(u"Link", fcTrack, MacroTag<TOXRTag::Link>);
  RegisterMacro(u"Lyricist", fcTrack, MacroMultiTag<TOXRTag::Lyricist>);
  RegisterMacro(u"Lyrics", fcTrack, MacroTag<TOXRTag::Lyrics>);
  RegisterMacro(u"Mood", fcTrack, MacroMultiTag<TOXRTag::Mood>);
  RegisterMacro(u"Publisher", fcTrack, MacroTag<TOXRTag::Publisher>);
  RegisterMacro(u"SampleRate", fcTrack, MacroSampleRate);
  RegisterMacro(u"Title", fcTrack, MacroTitle);
  RegisterMacro(u"TrackGain", fcTrack, MacroTag<TOXRTag::TrackGain>);
  RegisterMacro(u"TrackNumber", fcTrack, MacroTrackNumber);
  RegisterMacro(u"TrackTotal", fcTrack, MacroTrackTotal);
  RegisterMacro(u"Year", fcTrack, MacroTag<TOXRTag::Date>);

  RegisterFunction(u"Tag", 1, FnTag, false, fcTrack);

  RegisterMacro(u"FileCreatedDate", fcFile, MacroFileCreatedDate);
  RegisterMacro(u"FileCreatedTime", fcFile, MacroFileCreatedTime);
  RegisterMacro(u"FileCreatedDateAndTime", fcFile, MacroFileCreatedDateAndTime);
  RegisterMacro(u"FileFormat", fcFile, MacroFileFormat);
  RegisterMacro(u"FileModifiedDateAndTime", fcFile, MacroFileModifiedDateAndTime);
  RegisterMacro(u"FileModifiedDate", fcFile, MacroFileModifiedDate);
  RegisterMacro(u"FileModifiedTime", fcFile, MacroFileModifiedTime);
  RegisterMacro(u"FileSize", fcFile, MacroFileSize);

  RegisterFunction(u"FileDir", -1, TOXCExpressionEvalProc(this, &Self::FunctionFileDir), false, fcFile);
  RegisterFunction(u"FileName", -1, FnFileName, false, fcFile);
  RegisterFunction(u"FileParentDir", -1, TOXCExpressionEvalProc(this, &Self::FunctionFileParentDir), false,
                   fcFile);

  // Each full name here is registered above, so renaming a macro or function means renaming it in
  // this table too. No two aliases differ only in case, although their case varies.
  static constexpr const char16_t* Aliases[][2] = {{u"A", u"Album"},
                                                   {u"R", u"Artist"},
                                                   {u"B", u"Bitrate"},
                                                   {u"C", u"Channels"},
                                                   {u"dn", u"DiskNumber"},
                                                   {u"L", u"Duration"},
                                                   {u"G", u"Genre"},
                                                   {u"in", u"Index"},
                                                   {u"H", u"SampleRate"},
                                                   {u"T", u"Title"},
                                                   {u"tn", u"TrackNumber"},
                                                   {u"Y", u"Year"},
                                                   {u"dc", u"FileCreatedDate"},
                                                   {u"tc", u"FileCreatedTime"},
                                                   {u"E", u"FileFormat"},
                                                   {u"dm", u"FileModifiedDate"},
                                                   {u"tm", u"FileModifiedTime"},
                                                   {u"S", u"FileSize"},
                                                   {u"D", u"FileDir"},
                                                   {u"F", u"FileName"},
                                                   {u"pd", u"FileParentDir"}};
  for (const auto& [Alias, Name] : Aliases)
    RegisterAlias(Alias, Name);
}

void TOXRFileInfoFormatStringFactory::MacroComment(TObject* Context, UnicodeString& Value) {
  Value = TrackOf(Context).Text(TOXRTag::Comment);
}

Boolean TOXRFileInfoFormatStringFactory::IsDiscFolderName(const UnicodeString& Name) noexcept {
  const size_t L = Name.size();
  // This form needs capital letters and a digit right after them: "CD1" and "CD2 Live" match, "CD
  // 1" does not. The length test makes Name[2] readable.
  if (L > 2 && Name[0] == u'C' && Name[1] == u'D') return oxIsDigit(Name[2]);
  auto Upper = [](Char C) { return C >= u'a' && C <= u'z' ? static_cast<Char>(C - 32) : C; };
  if (L > 4 && Upper(Name[0]) == u'D' && Upper(Name[1]) == u'I' && Upper(Name[2]) == u'S' &&
      (Upper(Name[3]) == u'C' || Upper(Name[3]) == u'K')) {
    size_t I = 4;
    while (I < L && Name[I] == u' ')
      ++I;
    // Blanks before the number are skipped, so "Disc 2" and "DISK2" match, while "Discovery" stops
    // at "o" and a name ending in blanks stops at the end of the text.
    return I < L && oxIsDigit(Name[I]);
  }
  return false;
}

void TOXRFileInfoFormatStringFactory::GetFileDir(const UnicodeString& FileName, Integer Level,
                                                 UnicodeString& Value) {
  const UnicodeString Dir = oxExtractFileDir(FileName);
  if (Level < 1) {
    Value = Dir;
    return;
  }
  // From level 1 up the value is the last Level parts of the folder: for "C:\Music\Album\Song.mp3"
  // level 1 gives "Album" and level 2 gives "Music\Album".
  Value = oxExtractLastPathParts(Dir, Level);
  // A disc folder says little without its parent, so "C:\Music\Album\CD1\Song.mp3" gives
  // "Album\CD1" at level 1. Higher levels already include the parent and need no such step.
  if (Level == 1 && IsDiscFolderName(Value)) {
    Value = oxExtractLastPathParts(Dir, 2);
    return;
  }
  // The folder only keeps its last delimiter when it is a root ("C:\", "/"); the drive letter left
  // of such a root is no folder name, so a file there is named by its drive.
  const Boolean InRoot = !Dir.empty() && (Dir.back() == u'\\' || Dir.back() == u'/');
  if (!Value.empty() && !InRoot) return;
  // Reached when no folder part was found or the file lies in a root. A URL has no drive to name,
  // so its folder text is used.
  Value = oxIsURL(FileName) ? Dir : TOXCDriveManager::GetDisplayName(FileName);
}

void TOXRFileInfoFormatStringFactory::FunctionRandom(TObject* Context, const TOXCExpressionElements& Params,
                                                     Variant& Value) {
  Integer Bound = DefaultRandomBound;
  // Zero and negative arguments become 1, which makes the result 0; larger ones stop at
  // MaxRandomBound. NextRandom thus gets a positive bound from an argument.
  if (Params.Count() > 0) Bound = std::clamp(Params.Evaluate(0, Context).AsInteger(), 1, MaxRandomBound);
  Value = Variant(NextRandom(Bound));
}

void TOXRFileInfoFormatStringFactory::FunctionFileDir(TObject* Context, const TOXCExpressionElements& Params,
                                                      Variant& Value) {
  (void)Params;
  UnicodeString Dir;
  GetFileDir(ContextOf(Context).FileName(), 0, Dir);
  Value = Variant(std::move(Dir));
}

void TOXRFileInfoFormatStringFactory::FunctionFileParentDir(TObject* Context,
                                                            const TOXCExpressionElements& Params,
                                                            Variant& Value) {
  TOXRFileInfoFormatStringContext& C = ContextOf(Context);
  Integer Level;
  // An argument below 1 is passed on unchanged and makes GetFileDir return the whole folder, as
  // FileDir does.
  if (!IntegerArgument(Context, Params, Level)) Level = 1;
  UnicodeString Dir;
  GetFileDir(C.FileName(), Level, Dir);
  Value = Variant(std::move(Dir));
}

// ---------------------------------------------------------------------------------------------
// TOXRFileInfoPreview

namespace {
TOXRFileInfoPreview* GPreview = nullptr;
}  // namespace

TOXRFileInfoPreview::TOXRFileInfoPreview() {
  TOXRStreamInfo& Stream = StreamInfo();
  Stream.Channels = TOXRChannels::Make(2);
  Stream.Bitrate = 256;
  Stream.BitDepth = TOXRBitDepth::Make(16, false);
  Stream.Duration = 320000;
  Stream.SampleRate = 44100;
  // Milliseconds times kilobits per second gives bits, because the two factors of 1000 cancel;
  // 320000 * 256 / 8 is 10,240,000 bytes. The cast comes before the product, so a longer sample
  // duration would not overflow 32 bits.
  Stream.Size = static_cast<Int64>(Stream.Duration) * Stream.Bitrate / 8;
  SetFileSize(Stream.Size + 4096);
  // Only the path text is set and no file is opened here. The extension matters, as the file
  // format is taken from the name when Setup gave none.
  SetFileName(oxIncludeTrailingPathDelimiter(oxShellGetMyMusicPath()) + u"DemoTrack.mp3");

  // Disk and Track hold number and total in one text. Tags missing from this list, such as Mood
  // and ISRC, get no sample text here.
  static constexpr std::pair<TOXRTag, const char16_t*> Tags[] = {
      {TOXRTag::Album, u"Album"},
      {TOXRTag::AlbumArtist, u"AlbumArtist"},
      {TOXRTag::Artist, u"Artist"},
      {TOXRTag::Date, u"2007"},
      {TOXRTag::Disk, u"01/02"},
      {TOXRTag::Genre, u"Genre"},
      {TOXRTag::Title, u"Title"},
      {TOXRTag::Track, u"10/21"},
      {TOXRTag::Comment, u"Here is very long comment"},
      {TOXRTag::Composer, u"Composer"},
      {TOXRTag::Copyright, u"Copyright"},
      {TOXRTag::EncodedBy, u"Encoded By"},
      {TOXRTag::Link, u"https://www.example.com/"},
      {TOXRTag::Lyrics, u"Lyrics"},
      {TOXRTag::Lyricist, u"Lyricist"},
      {TOXRTag::Publisher, u"Publisher"}};
  for (const auto& [Tag, Text] : Tags)
    SetText(Tag, Text);
  SetBPM(90);
}

UnicodeString TOXRFileInfoPreview::GetValue(const UnicodeString& PropertyName) {
  // Answering with the name itself gives a visible text for any property, even one without a
  // sample value.
  return PropertyName;
}

void TOXRFileInfoPreview::FetchFileTimes(TDateTime& Creation, TDateTime& Modification) {
  // Fixed dates keep the sample output the same on every machine and need no file on disk.
  Creation = EncodeDateTime(2006, 8, 8, 1, 13, 25, 0);
  Modification = EncodeDateTime(2021, 12, 31, 8, 26, 13, 0);
}

TOXRFileInfoPreview* TOXRFileInfoPreview::Instance() {
  if (!GPreview) GPreview = CreateObject<TOXRFileInfoPreview>();
  return GPreview;
}

void FinalizeFileInfoFormatter() {
  TOXRFileInfoPreview* Preview = GPreview;
  // Cleared before the object is released, so code that looks at GPreview during the destruction
  // finds null and not a half-destroyed object. A later Instance call would create a new preview,
  // which needs another call of this function.
  GPreview = nullptr;
  FreeObject(Preview);
}
