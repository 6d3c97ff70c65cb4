#include "OXC/Base/OXC.FileFormats.INI.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "OXC/Base/OXC.Hashes.h"
#include "platform/rtl/System.Encoding.h"
#include "platform/rtl/System.Streams.h"
#include "platform/rtl/System.SysUtils.h"

#include "TestSupport.h"

enum class TIniMode : uint8_t { imOff, imSlow, imFast, imAuto };
OXC_ENUM_TYPE(TIniMode, imOff, imSlow, imFast, imAuto)
enum class TIniWide : uint16_t { iwA, iwB };
OXC_ENUM_TYPE(TIniWide, iwA, iwB)

namespace {

namespace fs = std::filesystem;

// The document as "[name]line|line" per section, sections joined by " ".
std::string Dump(TOXCIniFile& Ini) {
  std::string R;
  for (Integer I = 0; I < Ini.SectionCount(); ++I) {
    if (I) R += ' ';
    TOXCIniFileSection* S = Ini.Sections(I);
    R += "[" + U8(S->Name()) + "]";
    for (Integer J = 0; J < S->Count(); ++J)
      R += (J ? "|" : "") + U8(S->GetString(J));
  }
  return R;
}

TOwned<TOXCIniFile> FromText(const UnicodeString& Text) {
  TOwned<TOXCIniFile> Ini = TOXCIniFile::CreateEmpty();
  Ini->LoadFromString(Text);
  return Ini;
}

struct TCounter {
  Integer Calls = 0;
  TObject* LastSender = nullptr;
  void Handle(TObject* Sender) {
    ++Calls;
    LastSender = Sender;
  }
};

// A folder of its own per test, removed afterwards.
class IniFileTest : public ::testing::Test {
 protected:
  std::string Path(const std::string& Name) const { return (FDir / Name).string(); }
  UnicodeString Name(const std::string& N) const { return U16(Path(N)); }

  void WriteFile(const std::string& N, const TBytes& Bytes) const {
    std::ofstream F(Path(N), std::ios::binary | std::ios::trunc);
    F.write(reinterpret_cast<const char*>(Bytes.data()), static_cast<std::streamsize>(Bytes.size()));
  }
  TBytes ReadFile(const std::string& N) const {
    std::ifstream F(Path(N), std::ios::binary);
    return TBytes(std::istreambuf_iterator<char>(F), std::istreambuf_iterator<char>());
  }
  bool Exists(const std::string& N) const { return fs::exists(Path(N)); }
  // Names in the folder, so that tests see that no stray file is left behind.
  std::vector<std::string> Entries() const {
    std::vector<std::string> R;
    for (const auto& E : fs::directory_iterator(FDir))
      R.push_back(E.path().filename().string());
    std::sort(R.begin(), R.end());
    return R;
  }

  TTempFolder FFolder{"oxc-ini"};
  const fs::path FDir = FFolder.Path();
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// The text format

TEST(IniFormat, ParseRules) {
  struct TCase {
    const char16_t* Text;
    const char* Expected;
  } Cases[] = {
      // Headers are found ignoring case; a repeated header continues the first section.
      {u"[a]\r\nx=1\r\n[A]\r\ny=2", "[a]x=1|y=2"},
      // Lines before any header are dropped.
      {u"k=v\r\n[s]\r\nk=w", "[s]k=w"},
      // The last character closes the header, whatever it is.
      {u"[abc\r\nk=1", "[ab]k=1"},
      {u"[]\r\nk=1", "[]k=1"},
      {u"[\r\nk=1", "[]k=1"},
      // Nothing is trimmed, a blank before "[" makes an ordinary line.
      {u"[s]\r\n [t]\r\n key = v \r\n", "[s] [t]| key = v "},
      // No comments: a semicolon line is an ordinary line.
      {u"[s]\r\n;c=1", "[s];c=1"},
      // CR LF is one break, LF CR two with an empty line (ignored) between; U+2028 breaks too and
      // takes a following CR LF with it.
      {u"[s]\n\rk=1\r\r\nj=2\u2028\r\ni=3\u2028\u2028h=4", "[s]k=1|j=2|i=3|h=4"},
      // Duplicates are kept; only the last character of a header is cut.
      {u"[s]\r\nk=1\r\nk=2\r\n[x]]\r\n", "[s]k=1|k=2 [x]]"},
      // A header without lines still makes its section.
      {u"[e]\r\n[f]\r\nz", "[e] [f]z"},
      {u"", ""},
  };
  for (const auto& C : Cases) {
    auto Ini = FromText(C.Text);
    EXPECT_EQ(Dump(*Ini), C.Expected) << U8(C.Text);
  }
}

TEST(IniFormat, NamesAndValuesOfLines) {
  auto Ini = FromText(u"[s]\r\nk=v=w\r\nbare\r\n=empty\r\n ;x = 1 ");
  EXPECT_EQ(Ini->ReadString(u"s", u"k", u"?"), u"v=w");
  // A line without "=" has the empty name; the first line of that name is "bare".
  EXPECT_EQ(Ini->ReadString(u"S", u"", u"?"), u"bare");
  EXPECT_EQ(Ini->ReadString(u"s", u" ;x ", u"?"), u" 1 ");
  EXPECT_EQ(Ini->ReadString(u"s", u";x", u"?"), u"?");
  EXPECT_EQ(Ini->ReadString(u"s", u"bare", u"?"), u"?");
  EXPECT_EQ(Ini->ReadString(u"none", u"k", u"?"), u"?");

  UnicodeString Value = u"stale";
  EXPECT_FALSE(Ini->TryReadString(u"s", u"missing", Value));
  EXPECT_TRUE(Value.empty());
  EXPECT_FALSE(Ini->TryReadString(u"none", u"k", Value = u"stale"));
  EXPECT_TRUE(Value.empty());
}

TEST(IniFormat, SaveWritesOnlySectionsWithLines) {
  auto Ini = FromText(u"[e]\r\n[s]\r\nk=v\r\n\r\n[t]\r\nx");
  TMemoryStream Stream;
  Ini->SaveToStream(&Stream);
  EXPECT_EQ(BytesOf(Stream), Concat({0xFF, 0xFE}, Utf16LE(u"[s]\r\nk=v\r\n\r\n[t]\r\nx\r\n\r\n")));

  // The empty section's name is lost on the next load.
  Stream.SetPosition(0);
  auto Again = TOXCIniFile::CreateEmpty();
  Again->LoadFromStream(&Stream);
  EXPECT_EQ(Dump(*Again), "[s]k=v [t]x");

  auto OnlyEmpty = FromText(u"[e]");
  TMemoryStream Mark;
  OnlyEmpty->SaveToStream(&Mark);
  EXPECT_EQ(BytesOf(Mark), (TBytes{0xFF, 0xFE}));
}

TEST(IniFormat, SaveToStreamInGivenEncoding) {
  auto Ini = FromText(u"[s\u00E9]\r\nk=\u00E9");
  struct TCase {
    TEncoding* Encoding;
    TBytes Expected;
  } Cases[] = {
      {TEncoding::UTF8(), BytesOf("\xEF\xBB\xBF[s\xC3\xA9]\r\nk=\xC3\xA9\r\n\r\n")},
      {TEncoding::BigEndianUnicode(), {0xFE, 0xFF, 0, '[', 0, 's',  0, 0xE9, 0, ']',  0, '\r', 0, '\n',
                                       0,    'k',  0, '=', 0, 0xE9, 0, '\r', 0, '\n', 0, '\r', 0, '\n'}},
      {TEncoding::ANSI(), BytesOf("[s\xE9]\r\nk=\xE9\r\n\r\n")},
      {nullptr, Concat({0xFF, 0xFE}, Utf16LE(u"[s\u00E9]\r\nk=\u00E9\r\n\r\n"))},
  };
  for (const auto& C : Cases) {
    TMemoryStream Stream;
    Ini->SaveToStream(&Stream, C.Encoding);
    EXPECT_EQ(BytesOf(Stream), C.Expected) << (C.Encoding ? U8(C.Encoding->EncodingName()) : "nil");
  }
  EXPECT_THROW(Ini->SaveToStream(nullptr), EArgumentNilException);
}

TEST(IniFormat, LoadFromStreamDetectsEncoding) {
  struct TCase {
    TBytes Bytes;
    Cardinal CodePage;
  } Cases[] = {
      {BytesOf("\xEF\xBB\xBF[s]\r\nk=\xC3\xA9"), CP_UTF8},
      {Concat({0xFF, 0xFE}, Utf16LE(u"[s]\r\nk=\u00E9")), CP_UTF16LE},
      {{0xFE, 0xFF, 0, '[', 0, 's', 0, ']', 0, '\n', 0, 'k', 0, '=', 0, 0xE9}, CP_UTF16BE},
      {BytesOf("[s]\r\nk=\xE9"), DefaultSystemCodePage},
  };
  for (const auto& C : Cases) {
    TBytesStream Stream(C.Bytes);
    auto Ini = TOXCIniFile::CreateEmpty();
    Ini->LoadFromStream(&Stream);
    EXPECT_EQ(Ini->Encoding()->CodePage(), C.CodePage);
    EXPECT_EQ(U8(Ini->ReadString(u"s", u"k", u"?")), "\xC3\xA9") << C.CodePage;
  }

  // Nothing left to read: an empty document in the ANSI code page.
  TBytesStream AtEnd(BytesOf("[s]\r\nk=1"));
  AtEnd.Seek(0, soEnd);
  auto Ini = FromText(u"[old]\r\nk=1");
  Ini->LoadFromStream(&AtEnd);
  EXPECT_TRUE(Ini->IsEmpty());
  EXPECT_EQ(Ini->Encoding(), TEncoding::ANSI());
}

// ---------------------------------------------------------------------------------------------
// Keys and sections

TEST(IniKeys, LookupIgnoresCaseAndWriterKeepsItsCase) {
  auto Ini = FromText(u"[Sec]\r\nk=1\r\nother=2\r\nk=3");
  EXPECT_TRUE(Ini->ExistsKey(u"SEC", u"K"));
  EXPECT_EQ(Ini->ReadInteger(u"sec", u"K", 0), 1);
  Ini->WriteString(u"sec", u"K", u"9");
  // The first line is replaced in place, with the writer's letter case; the section keeps its name.
  EXPECT_EQ(Dump(*Ini), "[Sec]K=9|other=2|k=3");
  Ini->WriteString(u"SEC", u"new", u"x");
  Ini->WriteString(u"Fresh", u"a", u"b");
  EXPECT_EQ(Dump(*Ini), "[Sec]K=9|other=2|k=3|new=x [Fresh]a=b");

  EXPECT_TRUE(Ini->DeleteKey(u"sec", u"k"));
  EXPECT_EQ(Dump(*Ini), "[Sec]other=2|k=3|new=x [Fresh]a=b");
  EXPECT_FALSE(Ini->DeleteKey(u"sec", u"absent"));
  EXPECT_FALSE(Ini->DeleteKey(u"absent", u"k"));
  // A name is matched whole: a key that is a prefix of a name, or longer, is not found.
  EXPECT_FALSE(Ini->ExistsKey(u"sec", u"othe"));
  EXPECT_FALSE(Ini->ExistsKey(u"sec", u"other="));
}

TEST(IniKeys, CachedHashesFollowDirectEdits) {
  auto Ini = FromText(u"[s]\r\na=1\r\nb=2");
  TOXCIniFileSection* S = Ini->GetSection(u"s", false);
  ASSERT_NE(S, nullptr);
  Integer Index = -1;
  ASSERT_TRUE(S->FindKey(u"B", Index));  // caches the hashes of both lines
  EXPECT_EQ(Index, 1);
  EXPECT_NE(S->LineHash(1), 0u);
  // A line renamed through the string list must not be found under its old name.
  S->Put(1, u"c=3");
  EXPECT_FALSE(S->FindKey(u"b", Index));
  EXPECT_TRUE(S->FindKey(u"c", Index));
  EXPECT_EQ(Index, 1);
  // Lines added with an object never take it for a hash.
  S->AddObject(u"d=4", reinterpret_cast<TObject*>(static_cast<std::uintptr_t>(0x1234)));
  EXPECT_TRUE(S->FindKey(u"D", Index));
  EXPECT_EQ(Index, 2);
  S->SetText(u"x=1\r\ny=2");
  EXPECT_EQ(S->ReadString(u"Y", u"?"), u"2");
}

TEST(IniKeys, TypedReads) {
  auto Ini = FromText(
      u"[s]\r\ndec=-42\r\nhex=$1F\r\nhex0x=0x10\r\nbad=12a\r\nempty=\r\nbig=9999999999\r\nbool0=0\r\nbool2="
      u"2\r\n"
      u"boolx=x\r\nrect=1,2,3,4\r\npart=5,,x\r\n");
  struct TIntCase {
    const char16_t* Key;
    Integer Expected;
  } Ints[] = {{u"dec", -42}, {u"hex", 31}, {u"hex0x", 16}, {u"bad", 7},
              {u"empty", 7}, {u"big", 7},  {u"absent", 7}};
  for (const auto& C : Ints)
    EXPECT_EQ(Ini->ReadInteger(u"s", C.Key, 7), C.Expected) << U8(C.Key);
  EXPECT_EQ(Ini->ReadInteger(u"absent", u"dec", 7), 7);
  EXPECT_EQ(Ini->ReadInt64(u"s", u"big", 0), 9999999999LL);
  EXPECT_EQ(Ini->ReadInt64(u"s", u"bad", -1), -1);

  EXPECT_FALSE(Ini->ReadBool(u"s", u"bool0", true));
  EXPECT_TRUE(Ini->ReadBool(u"s", u"bool2", false));
  EXPECT_TRUE(Ini->ReadBool(u"s", u"boolx", true));
  EXPECT_FALSE(Ini->ReadBool(u"s", u"boolx", false));
  EXPECT_TRUE(Ini->ReadBool(u"s", u"absent", true));

  EXPECT_EQ(Ini->ReadRect(u"s", u"rect"), TRect(1, 2, 3, 4));
  // Parts that do not parse are 0, not taken from the default.
  EXPECT_EQ(Ini->ReadRect(u"s", u"part", TRect(9, 9, 9, 9)), TRect(5, 0, 0, 0));
  EXPECT_EQ(Ini->ReadRect(u"s", u"absent", TRect(9, 8, 7, 6)), TRect(9, 8, 7, 6));
  EXPECT_EQ(Ini->ReadRect(u"none", u"rect"), TRect());

  // Reading changes nothing a caller sees: the readers take a const document (and fill its caches).
  const TOXCIniFile& Doc = *Ini;
  EXPECT_EQ(Doc.ReadString(u"S", u"RECT", u"?"), u"1,2,3,4");
  EXPECT_TRUE(Doc.ExistsKey(u"s", u"bool0"));
  const TOXCIniFileSection* Section = Doc.Sections(0);
  EXPECT_EQ(Section->ReadInteger(u"dec", 0), -42);
  EXPECT_NE(Section->LineHash(0), 0u);
}

TEST(IniKeys, TypedWritesAndDefaults) {
  auto Ini = FromText(u"[s]\r\nk=7\r\nb=1\r\nt=x");
  Ini->WriteIntegerDefault(u"s", u"k", 5, 5);
  Ini->WriteBoolDefault(u"s", u"b", true, true);
  // The comparison with the default is exact: "X" differs from "x".
  Ini->WriteStringDefault(u"s", u"t", u"X", u"x");
  EXPECT_EQ(Dump(*Ini), "[s]t=X");
  Ini->WriteStringDefault(u"s", u"t", u"d", u"d");
  EXPECT_TRUE(Ini->ExistsSection(u"s"));
  EXPECT_EQ(Dump(*Ini), "[s]");

  Ini->WriteInteger(u"s", u"i", -12);
  Ini->WriteInt64(u"s", u"l", -9999999999LL);
  Ini->WriteInt64Default(u"s", u"m", 3, 4);
  Ini->WriteIntegerDefault(u"s", u"n", 3, 4);
  Ini->WriteBool(u"s", u"yes", true);
  Ini->WriteBool(u"s", u"no", false);
  Ini->WriteRect(u"s", u"r", TRect(-1, 2, 30, 400));
  EXPECT_EQ(Dump(*Ini), "[s]i=-12|l=-9999999999|m=3|n=3|yes=1|no=0|r=-1,2,30,400");
  EXPECT_EQ(Ini->ReadRect(u"s", u"r"), TRect(-1, 2, 30, 400));
}

TEST(IniKeys, StreamsAsHex) {
  auto Ini = TOXCIniFile::CreateEmpty();
  TMemoryStream Source;
  const Byte Data[] = {0x0A, 0xFF};
  Source.WriteBuffer(Data, 2);  // left at its end: the whole content is written anyway
  Ini->WriteStream(u"s", u"blob", &Source);
  EXPECT_EQ(Ini->ReadString(u"s", u"blob", u""), u"0aff");

  TMemoryStream Empty;
  Ini->WriteStream(u"s", u"blob", &Empty);
  EXPECT_FALSE(Ini->ExistsKey(u"s", u"blob"));
  EXPECT_TRUE(Ini->ExistsSection(u"s"));

  Ini->LoadFromString(u"[s]\r\nmixed=0AfF\r\nodd=0af\r\nbad=0g\r\nempty=");
  TMemoryStream Target;
  const Byte Prefix[] = {1, 2, 3};
  Target.WriteBuffer(Prefix, 3);
  Target.SetPosition(1);
  ASSERT_TRUE(Ini->ReadStream(u"s", u"mixed", &Target));
  EXPECT_EQ(Target.Position(), 0);
  EXPECT_EQ(BytesOf(Target), (TBytes{1, 0x0A, 0xFF}));
  for (const char16_t* Key : {u"odd", u"bad", u"empty", u"absent"}) {
    TMemoryStream Untouched;
    Untouched.WriteBuffer(Prefix, 3);
    EXPECT_FALSE(Ini->ReadStream(u"s", Key, &Untouched)) << U8(Key);
    EXPECT_EQ(BytesOf(Untouched), (TBytes{1, 2, 3})) << U8(Key);
  }
  EXPECT_FALSE(Ini->ReadStream(u"none", u"mixed", &Target));
}

TEST(IniKeys, StreamLoader) {
  auto Ini = FromText(u"[s]\r\nok=0102\r\nbad=zz\r\nempty=");
  TBytes Seen;
  Int64 StartPosition = -1;
  auto Loader = [&](TStream* Stream) {
    StartPosition = Stream->Position();
    Seen.resize(static_cast<size_t>(Stream->Size()));
    Stream->ReadBuffer(Seen.data(), Stream->Size());
  };
  EXPECT_TRUE(Ini->ReadStream(u"s", u"ok", Loader));
  EXPECT_EQ(Seen, (TBytes{1, 2}));
  EXPECT_EQ(StartPosition, 0);

  Integer Calls = 0;
  auto Counting = [&](TStream*) { ++Calls; };
  EXPECT_FALSE(Ini->ReadStream(u"s", u"bad", Counting));
  EXPECT_FALSE(Ini->ReadStream(u"s", u"empty", Counting));
  EXPECT_FALSE(Ini->ReadStream(u"s", u"absent", Counting));
  EXPECT_FALSE(Ini->ReadStream(u"none", u"ok", Counting));
  EXPECT_EQ(Calls, 0);
  // A loader that rejects the data turns into false.
  EXPECT_FALSE(Ini->ReadStream(u"s", u"ok", [](TStream*) { throw EReadError(SysConst::SReadError); }));
}

TEST(IniSections, ListsAndText) {
  auto Ini = FromText(u"[a]\r\nx=1\r\nnoname\r\n=v\r\ny=2\r\n[b]");
  EXPECT_EQ(Ini->SectionCount(), 2);
  EXPECT_EQ(Ini->SectionNames(1), u"b");
  EXPECT_THROW(Ini->Sections(2), EArgumentOutOfRangeException);
  EXPECT_THROW(Ini->Sections(-1), EArgumentOutOfRangeException);
  EXPECT_TRUE(Ini->ExistsSection(u"B"));
  EXPECT_FALSE(Ini->IsEmpty());

  TOXCStringList Keys;
  Keys.Add(u"kept");
  Ini->ReadKeys(u"A", &Keys);
  Ini->ReadKeys(u"absent", &Keys);
  EXPECT_EQ(Keys.GetText(), u"kept\r\nx\r\ny\r\n");

  EXPECT_EQ(Ini->ReadSectionText(u"a"), u"x=1\r\nnoname\r\n=v\r\ny=2\r\n");
  EXPECT_EQ(Ini->ReadSectionText(u"absent"), u"");
  Ini->WriteSectionText(u"B", u"p=1\r\nq=2");
  Ini->WriteSectionText(u"c", u"r=3");
  EXPECT_EQ(Dump(*Ini), "[a]x=1|noname|=v|y=2 [b]p=1|q=2 [c]r=3");
  EXPECT_EQ(Ini->ReadInteger(u"b", u"Q", 0), 2);

  EXPECT_EQ(Ini->GetSection(u"C", false), Ini->Sections(2));
  Ini->Clear();
  EXPECT_TRUE(Ini->IsEmpty());
  // The search cache went with the sections.
  EXPECT_EQ(Ini->GetSection(u"c", false), nullptr);
  EXPECT_EQ(Ini->ReadInteger(u"c", u"r", -1), -1);
}

// ---------------------------------------------------------------------------------------------
// Change notification

TEST(IniChanges, NotificationsAndModified) {
  TCounter Counter;
  auto Ini = TOXCIniFile::CreateEmpty();
  EXPECT_FALSE(Ini->Modified());
  Ini->SetOnChanged(TNotifyEvent(&Counter, &TCounter::Handle));

  // An outermost EndUpdate reports even when nothing changed.
  Ini->BeginUpdate();
  Ini->BeginUpdate();
  Ini->EndUpdate();
  EXPECT_EQ(Counter.Calls, 0);
  Ini->EndUpdate();
  EXPECT_EQ(Counter.Calls, 1);
  EXPECT_EQ(Counter.LastSender, Ini.get());
  EXPECT_TRUE(Ini->Modified());

  Ini->LoadFromString(u"[s]\r\na=1\r\nb=2\r\nc=3");
  EXPECT_EQ(Counter.Calls, 2);
  Ini->BeginUpdate();
  Ini->WriteString(u"s", u"a", u"1");
  Ini->WriteInteger(u"s", u"d", 4);
  Ini->DeleteKey(u"s", u"b");
  Ini->EndUpdate();
  EXPECT_EQ(Counter.Calls, 3);

  // Each change outside an update reports once, also one made on the section directly.
  struct TStep {
    const char* What;
    std::function<void()> Run;
    Integer Reports;
  } Steps[] = {
      {"write", [&] { Ini->WriteString(u"s", u"a", u"1"); }, 1},
      {"delete", [&] { Ini->DeleteKey(u"s", u"c"); }, 1},
      {"delete absent", [&] { Ini->DeleteKey(u"s", u"zzz"); }, 0},
      {"section add", [&] { Ini->GetSection(u"s", false)->Add(u"e=5"); }, 1},
      {"section put", [&] { Ini->GetSection(u"s", false)->Put(0, u"a=2"); }, 1},
      {"section rename", [&] { Ini->GetSection(u"s", false)->SetName(u"t"); }, 1},
      {"same name", [&] { Ini->GetSection(u"t", false)->SetName(u"t"); }, 0},
      {"read", [&] { Ini->ReadString(u"t", u"a", u""); }, 0},
      {"clear", [&] { Ini->Clear(); }, 1},
  };
  for (const auto& Step : Steps) {
    const Integer Before = Counter.Calls;
    Step.Run();
    EXPECT_EQ(Counter.Calls - Before, Step.Reports) << Step.What;
  }
}

TEST(IniChanges, SectionOnItsOwn) {
  TCounter Counter;
  TOwned<TOXCIniFileSection> S = MakeOwned<TOXCIniFileSection>(u"s");
  S->SetOnChanged(TNotifyEvent(&Counter, &TCounter::Handle));
  S->WriteString(u"a", u"1");
  S->WriteString(u"A", u"2");
  S->WriteInteger(u"b", 3);
  EXPECT_EQ(Counter.Calls, 3);
  EXPECT_EQ(Counter.LastSender, S.get());
  EXPECT_EQ(S->GetText(), u"A=2\r\nb=3\r\n");
  S->BeginUpdate();
  EXPECT_TRUE(S->DeleteKey(u"a"));
  EXPECT_FALSE(S->DeleteKey(u"a"));
  S->EndUpdate();
  EXPECT_EQ(Counter.Calls, 4);
  EXPECT_EQ(S->ReadInteger(u"B", 0), 3);
  S->SetName(u"S");
  EXPECT_EQ(Counter.Calls, 5);
  EXPECT_EQ(S->NameHash(), static_cast<Cardinal>(oxElfHash(u"s", true)));
}

// ---------------------------------------------------------------------------------------------
// Files

TEST_F(IniFileTest, EncodingKeptByUpdateFile) {
  struct TCase {
    const char* Name;
    TBytes Input;
    TBytes Expected;
  } Cases[] = {
      {"utf8.ini", BytesOf("\xEF\xBB\xBF[s]\r\nk=\xC3\xA9\r\n"),
       BytesOf("\xEF\xBB\xBF[s]\r\nk=\xC3\xA9\r\nn=1\r\n\r\n")},
      {"utf16le.ini", Concat({0xFF, 0xFE}, Utf16LE(u"[s]\r\nk=\u00E9")),
       Concat({0xFF, 0xFE}, Utf16LE(u"[s]\r\nk=\u00E9\r\nn=1\r\n\r\n"))},
      {"utf16be.ini",
       {0xFE, 0xFF, 0, '[', 0, 's', 0, ']', 0, '\n', 0, 'k', 0, '=', 0, 0xE9},
       {0xFE, 0xFF, 0, '[',  0, 's', 0, ']', 0, '\r', 0, '\n', 0, 'k',  0, '=',  0, 0xE9,
        0,    '\r', 0, '\n', 0, 'n', 0, '=', 0, '1',  0, '\r', 0, '\n', 0, '\r', 0, '\n'}},
      {"ansi.ini", BytesOf("[s]\r\nk=\xE9"), BytesOf("[s]\r\nk=\xE9\r\nn=1\r\n\r\n")},
  };
  for (const auto& C : Cases) {
    WriteFile(C.Name, C.Input);
    auto Ini = MakeOwned<TOXCIniFile>(Name(C.Name), false);
    EXPECT_FALSE(Ini->Modified()) << C.Name;
    Ini->WriteInteger(u"s", u"n", 1);
    EXPECT_TRUE(Ini->UpdateFile()) << C.Name;
    EXPECT_FALSE(Ini->Modified());
    EXPECT_EQ(ReadFile(C.Name), C.Expected) << C.Name;
  }

  // A file that does not exist yet is made in UTF-16 LE.
  auto Fresh = MakeOwned<TOXCIniFile>(Name("new.ini"), false);
  EXPECT_TRUE(Fresh->IsEmpty());
  Fresh->WriteString(u"s", u"k", u"v");
  EXPECT_TRUE(Fresh->UpdateFile());
  EXPECT_EQ(ReadFile("new.ini"), Concat({0xFF, 0xFE}, Utf16LE(u"[s]\r\nk=v\r\n\r\n")));
}

TEST_F(IniFileTest, UpdateFileAndFileName) {
  auto NoName = TOXCIniFile::CreateEmpty();
  NoName->WriteString(u"s", u"k", u"v");
  EXPECT_FALSE(NoName->UpdateFile());
  EXPECT_TRUE(NoName->Modified());

  WriteFile("a.ini", BytesOf("[s]\r\nk=1"));
  auto Ini = MakeOwned<TOXCIniFile>(Name("a.ini"), false);
  EXPECT_EQ(Ini->ReadInteger(u"s", u"k", 0), 1);
  // Nothing modified: true, and nothing is written (the file stays gone).
  fs::remove(Path("a.ini"));
  EXPECT_TRUE(Ini->UpdateFile());
  EXPECT_FALSE(Exists("a.ini"));

  TCounter Counter;
  Ini->SetOnChanged(TNotifyEvent(&Counter, &TCounter::Handle));
  Ini->SetFileName(U16(Path("A.INI")));
  EXPECT_EQ(Counter.Calls, 0);
  EXPECT_FALSE(Ini->Modified());
  EXPECT_EQ(U8(Ini->FileName()), Path("a.ini"));

  Ini->SetFileName(Name("b.ini"));
  EXPECT_EQ(Counter.Calls, 1);
  EXPECT_TRUE(Ini->Modified());
  EXPECT_TRUE(Ini->UpdateFile());
  EXPECT_EQ(ReadFile("b.ini"), BytesOf("[s]\r\nk=1\r\n\r\n"));

  // LoadFromFile clears Modified and keeps FileName; LoadFromString marks the document modified.
  Ini->LoadFromString(u"[x]\r\ny=2");
  EXPECT_TRUE(Ini->Modified());
  Ini->LoadFromFile(Name("b.ini"));
  EXPECT_FALSE(Ini->Modified());
  EXPECT_EQ(Dump(*Ini), "[s]k=1");
  EXPECT_EQ(U8(Ini->FileName()), Path("b.ini"));

  // Missing folders are not made.
  Ini->SetFileName(Name("missing/c.ini"));
  EXPECT_FALSE(Ini->UpdateFile());
  EXPECT_TRUE(Ini->Modified());
  EXPECT_FALSE(Exists("missing"));
}

TEST_F(IniFileTest, AutoSave) {
  WriteFile("keep.ini", BytesOf("[s]\r\nk=1"));
  struct TCase {
    Boolean AutoSave;
    Boolean Change;
    const char* Expected;
  } Cases[] = {
      {true, true, "[s]\r\nk=2\r\n\r\n"},
      {true, false, "[s]\r\nk=2\r\n\r\n"},  // unmodified: the file stays as it is
      {false, true, "[s]\r\nk=2\r\n\r\n"},  // no auto-save: the change is dropped
  };
  for (const auto& C : Cases) {
    {
      auto Ini = MakeOwned<TOXCIniFile>(Name("keep.ini"), C.AutoSave);
      EXPECT_EQ(Ini->AutoSave(), C.AutoSave);
      if (C.Change) Ini->WriteInteger(u"s", u"k", C.AutoSave ? 2 : 3);
    }
    EXPECT_EQ(ReadFile("keep.ini"), BytesOf(C.Expected));
  }
}

TEST_F(IniFileTest, SaveReplacesFileAndKeepsItsMode) {
  WriteFile("m.ini", BytesOf("[s]\r\nk=1"));
  ::chmod(Path("m.ini").c_str(), 0640);
  WriteFile("ro.ini", BytesOf("[s]\r\nk=1"));
  ::chmod(Path("ro.ini").c_str(), 0444);
  // A read-only file is not replaced, also when root saves it: the save answers false.
  struct TCase {
    const char* Name;
    Boolean Saved;
    mode_t Expected;
    const char* Text;
  } Cases[] = {{"m.ini", true, 0640, "[s]\r\nk=2\r\n\r\n"}, {"ro.ini", false, 0444, "[s]\r\nk=1"}};
  for (const auto& C : Cases) {
    auto Ini = MakeOwned<TOXCIniFile>(Name(C.Name), false);
    Ini->WriteInteger(u"s", u"k", 2);
    EXPECT_EQ(Ini->UpdateFile(), C.Saved) << C.Name;
    EXPECT_EQ(Ini->Modified(), !C.Saved) << C.Name;
    struct stat St;
    ASSERT_EQ(::stat(Path(C.Name).c_str(), &St), 0);
    EXPECT_EQ(St.st_mode & 07777, C.Expected) << C.Name;
    EXPECT_EQ(ReadFile(C.Name), BytesOf(C.Text)) << C.Name;
  }

  // A link keeps pointing at the file, which gets the new text.
  fs::create_symlink(Path("m.ini"), Path("link.ini"));
  auto Linked = MakeOwned<TOXCIniFile>(Name("link.ini"), false);
  Linked->WriteInteger(u"s", u"k", 3);
  EXPECT_TRUE(Linked->UpdateFile());
  EXPECT_TRUE(fs::is_symlink(Path("link.ini")));
  EXPECT_EQ(ReadFile("m.ini"), BytesOf("[s]\r\nk=3\r\n\r\n"));
  EXPECT_EQ(Entries(), (std::vector<std::string>{"link.ini", "m.ini", "ro.ini"}));

  // A link that leads nowhere stays a link, and nothing is made where it points.
  fs::create_symlink("gone.ini", Path("dangling.ini"));
  auto Dangling = MakeOwned<TOXCIniFile>(Name("dangling.ini"), false);
  Dangling->WriteInteger(u"s", u"k", 4);
  EXPECT_FALSE(Dangling->UpdateFile());
  EXPECT_TRUE(fs::is_symlink(Path("dangling.ini")));
  EXPECT_EQ(Entries(), (std::vector<std::string>{"dangling.ini", "link.ini", "m.ini", "ro.ini"}));

  // The longest names save too.
  const std::string Long(250, 'l');
  auto LongName = MakeOwned<TOXCIniFile>(Name(Long), false);
  LongName->WriteInteger(u"s", u"k", 5);
  EXPECT_TRUE(LongName->UpdateFile());
  EXPECT_EQ(ReadFile(Long), Concat({0xFF, 0xFE}, Utf16LE(u"[s]\r\nk=5\r\n\r\n")));
}

TEST_F(IniFileTest, FailingWriteLeavesOldFileIntact) {
  const TBytes Old = BytesOf("[s]\r\nk=old\r\n");
  WriteFile("safe.ini", Old);
  auto Ini = MakeOwned<TOXCIniFile>(Name("safe.ini"), false);
  // More than one buffer of text, so that writes fail both while saving and at the final flush.
  Ini->WriteString(u"s", u"big", UnicodeString(300000, u'x'));

  struct sigaction Ignore {
  }, Previous{};
  Ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGXFSZ, &Ignore, &Previous);
  rlimit Limit{}, Saved{};
  ::getrlimit(RLIMIT_FSIZE, &Saved);
  Limit = Saved;
  Limit.rlim_cur = 4096;
  ::setrlimit(RLIMIT_FSIZE, &Limit);
  bool Raised = false;
  try {
    Ini->UpdateFile();
  } catch (const EWriteError& E) {
    Raised = true;
    // The error names the file and the system's reason after its own text.
    EXPECT_EQ(E.Message(), u"Stream write error: \"" + Name("safe.ini") + u"\". Writing failed: " +
                               SysErrorMessage(EFBIG));
  }
  ::setrlimit(RLIMIT_FSIZE, &Saved);
  ::sigaction(SIGXFSZ, &Previous, nullptr);

  EXPECT_TRUE(Raised);
  EXPECT_TRUE(Ini->Modified());
  EXPECT_EQ(ReadFile("safe.ini"), Old);
  EXPECT_EQ(Entries(), std::vector<std::string>{"safe.ini"});
  // Once the disk takes it again, the save goes through.
  EXPECT_TRUE(Ini->UpdateFile());
  // The file had no mark, so it is written back in the ANSI code page, one byte per character.
  EXPECT_EQ(ReadFile("safe.ini").size(), U16("[s]\r\nk=old\r\nbig=").size() + 300000 + 4);
}

TEST_F(IniFileTest, FileTooLargeForItsTextIsRefusedByName) {
  // A sparse file just over 2 GiB costs no disk; its text would not fit one string.
  WriteFile("huge.ini", BytesOf("[s]\r\nk=1"));
  ::truncate(Path("huge.ini").c_str(), (Int64(1) << 31) + 16);
  auto Ini = TOXCIniFile::CreateEmpty();
  try {
    Ini->LoadFromFile(Name("huge.ini"));
    ADD_FAILURE() << "loaded";
  } catch (const EOutOfMemory& E) {
    EXPECT_EQ(E.Message(),
              u"Out of memory: \"" + Name("huge.ini") + u"\". Reading failed: " + SysErrorMessage(EFBIG));
  }
  EXPECT_TRUE(Ini->IsEmpty());
  EXPECT_TRUE(Ini->WriteBlocked());
}

TEST_F(IniFileTest, UnreadableFileBlocksWriting) {
  // A folder in the file's place: it exists, but cannot be read as a file.
  fs::create_directory(Path("locked.ini"));
  auto Ini = MakeOwned<TOXCIniFile>(Name("locked.ini"), true);
  EXPECT_TRUE(Ini->IsEmpty());
  EXPECT_TRUE(Ini->WriteBlocked());
  Ini->WriteString(u"s", u"only", u"new");
  // Even once a file could be written there, the blocked document does not replace it.
  fs::remove(Path("locked.ini"));
  EXPECT_FALSE(Ini->UpdateFile());
  EXPECT_FALSE(Exists("locked.ini"));
  EXPECT_TRUE(Ini->Modified());

  // A good load lifts the block.
  WriteFile("good.ini", BytesOf("[s]\r\nk=1"));
  Ini->LoadFromFile(Name("good.ini"));
  EXPECT_FALSE(Ini->WriteBlocked());
  Ini->WriteString(u"s", u"k", u"2");
  EXPECT_TRUE(Ini->UpdateFile());
  EXPECT_EQ(ReadFile("locked.ini"), BytesOf("[s]\r\nk=2\r\n\r\n"));

  // So does a new file name; a missing file never blocks.
  fs::remove(Path("locked.ini"));
  fs::create_directory(Path("locked.ini"));
  Ini->LoadFromFile(Name("locked.ini"));
  EXPECT_TRUE(Ini->WriteBlocked());
  Ini->SetFileName(Name("other.ini"));
  EXPECT_FALSE(Ini->WriteBlocked());
  Ini->WriteString(u"s", u"k", u"3");
  EXPECT_TRUE(Ini->UpdateFile());
  EXPECT_TRUE(fs::is_directory(Path("locked.ini")));

  Ini->LoadFromFile(Name("absent.ini"));
  EXPECT_FALSE(Ini->WriteBlocked());
  // The destructor's auto-save of an unmodified document writes nothing.
}

// ---------------------------------------------------------------------------------------------
// Merge, assignment and comparison

TEST(IniMerge, FillsMissingOrOverwrites) {
  auto Source = FromText(u"[a]\r\nx=new\r\ny=2\r\nbare\r\n=v\r\n[B]\r\np=1\r\nloose");
  struct TCase {
    Boolean Overwrite;
    const char* Expected;
  } Cases[] = {
      {false, "[A]x=old|z=9|y=2 [B]p=1|loose"},
      {true, "[A]x=new|z=9|y=2 [B]p=1|loose"},
  };
  for (const auto& C : Cases) {
    TBytesStream Utf8(BytesOf("\xEF\xBB\xBF[A]\r\nx=old\r\nz=9"));
    auto Target = TOXCIniFile::CreateEmpty();
    Target->LoadFromStream(&Utf8);
    Target->Merge(Source.get(), C.Overwrite);
    // Lines with an empty name are not carried into an existing section.
    EXPECT_EQ(Dump(*Target), C.Expected) << C.Overwrite;
    EXPECT_EQ(Target->Encoding(), TEncoding::UTF8());
  }
  auto Target = FromText(u"[a]\r\nx=1");
  Target->Merge(nullptr, true);
  Target->Merge(Target.get(), true);
  EXPECT_EQ(Dump(*Target), "[a]x=1");
}

TEST_F(IniFileTest, MergeFile) {
  WriteFile("lang.ini", BytesOf("[MSG]\r\n1=One\r\n2=Two\r\n[Extra]\r\nk=v"));
  auto Ini = FromText(u"[msg]\r\n1=Eins");
  Ini->MergeFile(Name("lang.ini"), false);
  EXPECT_EQ(Dump(*Ini), "[msg]1=Eins|2=Two [Extra]k=v");
  Ini->MergeFile(Name("absent.ini"), true);
  EXPECT_EQ(Dump(*Ini), "[msg]1=Eins|2=Two [Extra]k=v");
}

TEST(IniAssign, AssignAndEquals) {
  TBytesStream Utf8(BytesOf("\xEF\xBB\xBF[s]\r\nk=\xC3\xA9\r\n[e]"));
  auto Source = TOXCIniFile::CreateEmpty();
  Source->LoadFromStream(&Utf8);

  auto Copy = FromText(u"[old]\r\nz=1");
  Copy->Assign(Source.get());
  EXPECT_EQ(Dump(*Copy), "[s]k=\xC3\xA9");
  EXPECT_EQ(Copy->Encoding(), TEncoding::Unicode());
  // Equal text forms, whatever encodings the two came in.
  EXPECT_TRUE(Copy->Equals(Source.get()));
  EXPECT_TRUE(Source->Equals(Copy.get()));
  Copy->WriteString(u"s", u"k", u"e");
  EXPECT_FALSE(Copy->Equals(Source.get()));
  TMemoryStream NotIni;
  EXPECT_FALSE(Copy->Equals(&NotIni));
  EXPECT_FALSE(Copy->Equals(nullptr));

  Copy->Assign(Copy.get());
  EXPECT_EQ(Dump(*Copy), "[s]k=e");
  Copy->Assign(nullptr);
  EXPECT_TRUE(Copy->IsEmpty());
  EXPECT_TRUE(Copy->Equals(TOXCIniFile::CreateEmpty().get()));
}

TEST(IniValues, EnumerationsAreStoredByOrdinalAndClampedIntoTheirRange) {
  auto Ini = TOXCIniFile::CreateEmpty();
  Ini->LoadFromString(u"[S]\nHigh=9\nLow=-4\nText=Fast\nHex=$2\nTwo=2\nBlank=\n");
  struct TCase {
    const char16_t* Section;
    const char16_t* Key;
    TIniMode Expected;
  } Cases[] = {
      {u"S", u"Two", TIniMode::imFast},      // in range
      {u"S", u"High", TIniMode::imAuto},     // clamped to the highest
      {u"S", u"Low", TIniMode::imOff},       // clamped to the lowest
      {u"S", u"Text", TIniMode::imSlow},     // not an integer: the default
      {u"S", u"Hex", TIniMode::imSlow},      // only decimal integers count
      {u"S", u"Blank", TIniMode::imSlow},    // empty text
      {u"S", u"Missing", TIniMode::imSlow},  // missing key
      {u"Other", u"Two", TIniMode::imSlow},  // missing section
  };
  for (const TCase& C : Cases)
    EXPECT_EQ(Ini->ReadEnum(C.Section, C.Key, TIniMode::imSlow), C.Expected) << U8(C.Key);
  EXPECT_EQ(Ini->SectionCount(), 1) << "reading never creates a section";

  Ini->WriteEnum(u"New", u"Mode", TIniMode::imAuto);
  Ini->WriteEnum(u"New", u"Wide", TIniWide::iwB);
  EXPECT_EQ(Ini->ReadString(u"New", u"Mode", u""), u"3");
  EXPECT_EQ(Ini->ReadEnum(u"New", u"Wide", TIniWide::iwA), TIniWide::iwB);
}

TEST(IniValues, EnumerationAccessRefusesOtherTypes) {
  auto Ini = TOXCIniFile::CreateEmpty();
  auto MessageOf = [](auto Action) -> std::string {
    try {
      Action();
    } catch (const EInvalidArgument& E) {
      return U8(E.Message());
    }
    return "no error";
  };
  EXPECT_EQ(MessageOf([&] { Ini->ReadEnumOrdinal(u"S", u"K", TypeInfo<Integer>(), 0); }), "Unexpected type");
  EXPECT_EQ(MessageOf([&] { Ini->WriteEnumOrdinal(u"S", u"K", nullptr, 0); }), "Unexpected type");
  EXPECT_EQ(Ini->SectionCount(), 0);
}
