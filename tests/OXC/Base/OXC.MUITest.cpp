/*
 * Checks how language files are found, loaded and applied. The tests write small ini files into a
 * folder of their own, load one by name into the process-wide oxLocalization() object and look at
 * what the lookup functions, components, listeners and the 8-bit code page make of it. That
 * object, the language folder and oxDefaultCodePage outlive a test, so the fixture sets the folder
 * before each test and resets all three afterwards. The listener and component classes here record
 * their calls as text, so that the order and extent of a pass can be compared as one string.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "OXC/Base/OXC.MUI.h"
#include "OXC/Base/OXC.Utils.Logger.h"
#include "OXC/Base/OXC.Utils.Strings.h"
#include "platform/vcl/Vcl.ActnList.h"
#include "platform/vcl/Vcl.Forms.h"
#include "platform/vcl/Vcl.Graphics.h"
#include "platform/vcl/Vcl.Menus.h"

#include "TestSupport.h"

namespace fs = std::filesystem;

namespace {

// A language folder of its own for each test; the current language is emptied afterwards.
class MUITest : public testing::Test {
 protected:
  void SetUp() override { oxSetLangFolder(UTF8ToString(Folder.Path().string() + "/")); }
  void TearDown() override {
    oxLocalization()->Clear();
    oxLocalization()->SetFileName(u"");
    // Set by hand, because an emptied language does not bring the code page back: loading a file
    // that is missing, for one, leaves it as it was.
    oxDefaultCodePage = 0;
    oxSetLangFolder(u"");
  }
  void Write(const std::string& Name, const std::string& Text) {
    std::ofstream(Folder / Name, std::ios::binary) << Text;
  }
  void Load(const std::string& Name) { oxLocalization()->LoadFromFile(UTF8ToString(Name)); }

  TTempFolder Folder{"oxmui"};
};

const char* const English = "[S]\nX=English X\nY=English Y\n[Only]\nK=from english\n";

TEST_F(MUITest, OtherLanguagesGetTheEnglishKeysTheyLack) {
  Write("english.lng", English);
  Write("german.lng", "[S]\nY=Deutsch Y\n");
  Write("russian.lng", "[S]\nY=Russkij Y\n");
  // Needs a file system that tells letter case apart. Otherwise this would overwrite english.lng,
  // and german.lng would find no X to take over.
  Write("ENGLISH.LNG", "[S]\nY=Upper Y\n");
  // X and K are only in english.lng. German takes them over, but Russian does not and gets the
  // default given by the caller. ENGLISH.LNG counts as English despite its capitals, so it is not
  // completed either.
  struct {
    const char* File;
    const char* X;
    const char* Y;
    const char* K;
  } Cases[] = {
      {"german.lng", "English X", "Deutsch Y", "from english"},
      {"russian.lng", "-", "Russkij Y", "-"},
      {"ENGLISH.LNG", "-", "Upper Y", "-"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.File);
    Load(C.File);
    EXPECT_EQ(oxLangGet(u"S", u"X", u"-"), UTF8ToString(C.X));
    EXPECT_EQ(oxLangGet(u"S", u"Y", u"-"), UTF8ToString(C.Y)) << "the language's own value wins";
    EXPECT_EQ(oxLangGet(u"Only", u"K", u"-"), UTF8ToString(C.K)) << "whole sections come along";
    EXPECT_EQ(oxLocalization()->LangFileName(), UTF8ToString(C.File));
  }
}

TEST_F(MUITest, AMissingFileLeavesAnEmptyDocumentAndTheCodePage) {
  Write("cyr.lng", "[File]\nANSICP=1251\n");
  Load("cyr.lng");
  EXPECT_EQ(oxDefaultCodePage.load(), 1251);
  EXPECT_EQ(oxStringToAnsi(u"\u0416", -1), AnsiString("\xC6")) << "fallback conversions use it";
  Load("absent.lng");
  EXPECT_TRUE(oxLocalization()->IsEmpty());
  EXPECT_EQ(oxDefaultCodePage.load(), 1251);
  Write("plain.lng", "[S]\nX=1\n");
  Load("plain.lng");
  EXPECT_EQ(oxDefaultCodePage.load(), 0) << "a file without the key sets 0";
}

// A language may pick the system's or a single-byte ANSI code page for the 8-bit conversions; any
// other value keeps the code page there was, and the log says so.
TEST_F(MUITest, OnlyTheSystemOrASingleByteAnsiCodePageIsTaken) {
  const UnicodeString SavedLog = LogFileName();
  SetLogFileName(Folder.Name("app.log"));
  const struct {
    const char* Value;
    bool Taken;
  } Cases[] = {
      {"0", true},     {"874", true},   {"1250", true},   {"1251", true},   {"1252", true},
      {"1253", true},  {"1254", true},  {"1255", true},   {"1256", true},   {"1257", true},
      {"1258", true},  {"42", false},   {"-1", false},    {"1", false},     {"1200", false},
      {"1201", false}, {"1249", false}, {"1259", false},  {"65001", false}, {"65000", false},
      {"932", false},  {"437", false},  {"20127", false}, {"28591", false}, {"99999", false},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Value);
    // Set anew for each case, so that a refused value shows as 1251 kept and not as a leftover of
    // the case before.
    oxDefaultCodePage = 1251;
    Write("lang.lng", std::string("[File]\nANSICP=") + C.Value + "\n");
    Load("lang.lng");
    const Integer Now = oxDefaultCodePage.load();
    // The log grows over the cases. The space after the value ends the match, so that 1 is not
    // found in 1200.
    const bool Logged =
        Folder.Read("app.log").find(std::string("ANSICP=") + C.Value + " ") != std::string::npos;
    if (C.Taken) {
      EXPECT_EQ(Now, std::stoi(C.Value));
      EXPECT_TRUE(TOXCEncodings::Get(Now)->IsSingleByte()) << "the encodings know it";
      EXPECT_EQ(oxStringToAnsi(u"A\u00A0", -1), AnsiString("A\xA0"));
      EXPECT_FALSE(Logged);
    } else {
      EXPECT_EQ(Now, 1251);
      EXPECT_EQ(oxAnsiToString(AnsiString("\xC6"), -1), u"\u0416") << "the conversions still work";
      EXPECT_TRUE(Logged) << Folder.Read("app.log");
    }
  }
  SetLogFileName(SavedLog);
}

TEST_F(MUITest, BackslashNReadsAsALineBreakOnlyThroughTheLanguage) {
  Write("english.lng", "[S]\nV=Line1\\nLine2\\\\n\\\nW=\\n\n");
  Load("english.lng");
  EXPECT_EQ(oxLangGet(u"S", u"V", u""), u"Line1\r\nLine2\\\r\n\\");
  EXPECT_EQ(oxLangGet(u"S", u"W", u""), u"\r\n");
  auto Plain = MakeOwned<TOXCIniFile>(UTF8ToString((Folder / "english.lng").string()));
  EXPECT_EQ(Plain->ReadString(u"S", u"V", u""), u"Line1\\nLine2\\\\n\\");
}

// Logs each call as a letter for the phase (F, S or C) and its own name, so Fa is LangChangedFirst
// at listener a. The string behind Log is borrowed and must outlive the listener.
class TOrderListener : public TOXCUnknownObject,
                       public IOXCLocalizationListener2,
                       public IOXCLocalizationListener3 {
  OXC_CLASS(TOrderListener, TOXCUnknownObject)
 public:
  TOrderListener(char AName, std::string* ALog) : Name(AName), Log(ALog) {}
  void LangChanged() override { *Log += std::string("C") + Name + " "; }
  void LangChangedFirst() override { *Log += std::string("F") + Name + " "; }
  void LangChangedSecond() override { *Log += std::string("S") + Name + " "; }
  char Name;
  std::string* Log;
};

class TPlainListener : public TOXCUnknownObject, public IOXCLocalizationListener {
  OXC_CLASS(TPlainListener, TOXCUnknownObject)
 public:
  explicit TPlainListener(std::string* ALog) : Log(ALog) {}
  void LangChanged() override { *Log += "Cp "; }
  std::string* Log;
};

TEST_F(MUITest, ListenersAndFormsAreToldInTheirOrder) {
  Write("english.lng", English);
  std::string Log;
  auto A = MakeOwned<TOrderListener>('a', &Log);
  auto P = MakeOwned<TPlainListener>(&Log);
  auto B = MakeOwned<TOrderListener>('b', &Log);
  TOXCListenerList* L = oxLocalization()->Listeners();
  L->Add(A.get());
  L->Add(P.get());
  L->Add(B.get());
  auto Main = MakeOwned<TForm>();
  auto Other = MakeOwned<TForm>();
  Main->SetName(u"Main");
  Other->SetName(u"Other");
  auto Track = [&Log](TForm* F) {
    F->SetOnMessage([&Log, F](TMessage& M) {
      // Only this message with both parameters 0 counts. Others that a form may get on the way,
      // such as those from creating its window, stay out of the log.
      if (M.Msg == 1125 && M.WParam == 0 && M.LParam == 0) Log += "M" + StringToUTF8(F->Name()) + " ";
    });
  };
  Track(Main.get());
  Track(Other.get());
  Application()->SetMainForm(Main.get());
  Load("english.lng");
  // The main form and the listeners are taken out of the global objects before their owners in
  // this test delete them.
  Application()->SetMainForm(nullptr);
  L->Remove(A.get());
  L->Remove(P.get());
  L->Remove(B.get());
  // Each phase runs through its listeners in the order of Add before the next begins: F, then S,
  // then the forms, and C last. The main form is told twice, once ahead of the others and once in
  // its turn among the forms.
  EXPECT_EQ(Log, "Fa Fb Sa Sb MMain MMain MOther Ca Cp Cb ");
  EXPECT_TRUE(Other->HandleAllocated());
}

// Counts its Localize calls; the descent stops at it.
class TSelfLocalized : public TComponent, public IOXCLocalizableComponent {
  OXC_CLASS(TSelfLocalized, TComponent)
 public:
  using TComponent::TComponent;
  void Localize(const UnicodeString& Section, const UnicodeString& AName) override {
    Calls += StringToUTF8(Section + u"/" + AName) + " ";
  }
  std::string Calls;
};

TEST_F(MUITest, ApplyToWalksTheTreeWithItsRules) {
  // Keys are component names, and the suffix .h marks the hint. The keys with the value never
  // belong to components that must be passed over, so applying one by mistake would show that
  // text.
  Write("english.lng",
        "[F]\nForm=Title\nItem=Item text\nItem.h=Item hint\nBound=never\nSep=never\nAct.h=\n"
        "Named=Action text\nNamed.h=Action hint\nSelf=never\nInner=never\nDeep=Deep text\n");
  Load("english.lng");
  auto Form = MakeOwned<TForm>();
  Form->SetName(u"Form");
  auto* Act = CreateObject<TAction>(Form.get());
  Act->SetName(u"Act");
  Act->SetCaption(u"old");
  Act->SetHint(u"kept hint");
  auto* Named = CreateObject<TAction>(Form.get());
  Named->SetName(u"Named");
  auto* Item = CreateObject<TMenuItem>(Form.get());
  Item->SetName(u"Item");
  auto* Missing = CreateObject<TMenuItem>(Form.get());
  Missing->SetName(u"Missing");
  Missing->SetCaption(u"stays");
  auto* Bound = CreateObject<TMenuItem>(Form.get());
  Bound->SetName(u"Bound");
  Bound->SetAction(Named);
  // Differs from the action's caption, so the check can tell whether the item's own key or the new
  // text of Named was written over it.
  Bound->SetCaption(u"bound");
  auto* Sep = CreateObject<TMenuItem>(Form.get());
  Sep->SetName(u"Sep");
  Sep->SetCaption(u"-");
  auto* Self = CreateObject<TSelfLocalized>(Form.get());
  Self->SetName(u"Self");
  auto* Inner = CreateObject<TMenuItem>(Self);
  Inner->SetName(u"Inner");
  auto* Anonymous = CreateObject<TMenuItem>(Form.get());
  auto* Deep = CreateObject<TMenuItem>(Anonymous);
  Deep->SetName(u"Deep");
  // The hint text stays the same, so just the counter shows that it was assigned again. It is read
  // here, after the SetHint above has been counted.
  const Integer HintsBefore = Act->HintAssignments();

  oxLangApplyTo(u"F", Form.get());

  EXPECT_EQ(Form->Caption(), u"Title");
  EXPECT_EQ(Act->Caption(), u"") << "an action without a key loses its caption";
  EXPECT_EQ(Act->Hint(), u"kept hint");
  EXPECT_EQ(Act->HintAssignments(), HintsBefore + 1) << "and gets its hint set again";
  EXPECT_EQ(Named->Caption(), u"Action text");
  EXPECT_EQ(Named->Hint(), u"Action hint");
  EXPECT_EQ(Item->Caption(), u"Item text");
  EXPECT_EQ(Item->Hint(), u"Item hint");
  EXPECT_EQ(Missing->Caption(), u"stays");
  EXPECT_EQ(Bound->Caption(), u"bound");
  EXPECT_EQ(Sep->Caption(), u"-");
  EXPECT_EQ(Self->Calls, "F/Self ");
  EXPECT_EQ(Inner->Caption(), u"");
  EXPECT_EQ(Deep->Caption(), u"Deep text") << "an unnamed component's children are visited";
}

TEST_F(MUITest, NothingChangesWhileNoLanguageIsLoaded) {
  auto Act = MakeOwned<TAction>();
  Act->SetName(u"Act");
  Act->SetCaption(u"old");
  oxLangApplyTo(u"F", Act.get());
  EXPECT_EQ(Act->Caption(), u"old");
}

TEST_F(MUITest, MessagesPartsSubSectionsAndItems) {
  Write("english.lng", "[MSG]\n7=Yes|No\n8=Single\n[L]\ni[1]=Second\n");
  Load("english.lng");
  // Parts count from 0 and are cut at the bar. A text without a bar is all part 0, and a part past
  // the last, or a missing message, is empty rather than an error.
  struct {
    Integer N, Part;
    const char16_t* Want;
  } Cases[] = {{7, 0, u"Yes"}, {7, 1, u"No"}, {7, 2, u""}, {8, 0, u"Single"}, {8, 1, u""}, {9, 0, u""}};
  for (const auto& C : Cases)
    EXPECT_EQ(oxLangGetMsgPart(C.N, C.Part), C.Want) << C.N << "/" << C.Part;
  EXPECT_EQ(oxLangGetMsg(9), u"");
  EXPECT_EQ(oxLangExtractPart(u"a|b|c", 2), u"c");
  EXPECT_EQ(oxLangExtractPart(u"a|b|c", 3), u"");
  EXPECT_EQ(oxLangExtractPart(u"||", 1), u"");
  EXPECT_EQ(oxLangSubSection(u"Main", u""), u"Main");
  EXPECT_EQ(oxLangSubSection(u"Main", u"Grid"), u"Main.Grid");
  auto Items = MakeOwned<TOXCStringList>();
  Items->Add(u"first");
  Items->Add(u"second");
  Items->Add(u"third");
  oxLangApplyToItems(u"L", Items.get());
  EXPECT_EQ(Items->GetString(0), u"first");
  EXPECT_EQ(Items->GetString(1), u"Second");
  EXPECT_EQ(Items->GetString(2), u"third");
}

TEST_F(MUITest, FilesAreListedSortedAndInfoIsRead) {
  Write("lang10.lng", "");
  Write("Lang2.lng", "[File]\nAuthor=Me\nName=Two\nLangId=1049\n");
  Write("notes.txt", "");
  // The folder must exist first, as opening a file for writing does not create it. A search that
  // went into subfolders would add inner.lng and break the count of 3.
  fs::create_directory(Folder / "sub");
  Write("sub/inner.lng", "");
  auto List = MakeOwned<TOXCStringList>();
  List->Add(UTF8ToString((Folder / "a.lng").string()));
  oxLangGetFiles(List.get());
  ASSERT_EQ(List->Count(), 3);
  const UnicodeString Base = UTF8ToString(Folder.Path().string() + "/");
  EXPECT_EQ(List->GetString(0), Base + u"a.lng") << "the list is not cleared";
  EXPECT_EQ(List->GetString(1), Base + u"Lang2.lng");
  // Here 2 comes before 10. A comparison by characters that ignores case would put lang10 first,
  // as the digit 1 sorts before 2.
  EXPECT_EQ(List->GetString(2), Base + u"lang10.lng");
  auto Ini = MakeOwned<TOXCIniFile>(Base + u"Lang2.lng");
  TOXCLocalizationInfo Info;
  EXPECT_TRUE(LangGetInfo(Ini.get(), Info, nullptr));
  EXPECT_EQ(Info.Author, u"Me");
  EXPECT_EQ(Info.Name, u"Two");
  EXPECT_EQ(Info.LangId, 1049);
  EXPECT_EQ(Info.VersionId, 0);
}

std::string IconFileHex(const char* Name) {
  std::ifstream In(std::string(OX_FIXTURES_DIR) + "/images/" + Name, std::ios::binary);
  EXPECT_TRUE(In.good()) << Name;
  const std::string Bytes{std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>()};
  return U8(TOXCHexcode::Encode(Bytes.data(), Integer(Bytes.size())));
}

// The "Icon" key holds an icon file in hexadecimal. Without it, or with data that is no icon, the
// icon given is emptied; the record is read and the answer is true all the same.
TEST_F(MUITest, InfoLoadsTheLanguagesIconOrEmptiesIt) {
  const std::string Hex = IconFileHex("icon_24bpp.ico");
  // The broken values fail in different ways: cutting two digits takes the last byte away, while
  // replacing the first ten changes the first five bytes and leaves the length as it was.
  const struct {
    const char* Name;
    std::string Line;
    Integer Width;  // 0: emptied
  } Cases[] = {
      {"an icon", "Icon=" + Hex + "\n", 5},
      {"no key", "", 0},
      {"an empty key", "Icon=\n", 0},
      {"a truncated icon", "Icon=" + Hex.substr(0, Hex.size() - 2) + "\n", 0},
      {"a damaged directory", "Icon=0000020001" + Hex.substr(10) + "\n", 0},
      {"no hexadecimal", "Icon=zz\n", 0},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    Write("icon.lng", "[File]\nName=Iconic\nLangId=1031\n" + Case.Line);
    auto Ini = MakeOwned<TOXCIniFile>(UTF8ToString((Folder / "icon.lng").string()));
    // An icon of 32 x 32 before: what was there must not survive a failed load.
    auto Icon = MakeOwned<TIcon>();
    // The first icon goes in by the same route, from an ini object without a file. The ASSERT on
    // its width makes sure that there is something to empty, and 32 differs from the 5 of the good
    // case, so a load that did nothing would fail in each case.
    auto Sized = MakeOwned<TOXCIniFile>();
    Sized->WriteString(u"File", u"Icon", UTF8ToString(IconFileHex("icon_sizes.ico")));
    TOXCLocalizationInfo Ignored;
    LangGetInfo(Sized.get(), Ignored, Icon.get());
    ASSERT_EQ(Icon->Width(), 32);

    TOXCLocalizationInfo Info;
    EXPECT_TRUE(LangGetInfo(Ini.get(), Info, Icon.get()));
    EXPECT_EQ(Info.Name, u"Iconic");
    EXPECT_EQ(Info.LangId, 1031);
    EXPECT_EQ(Icon->Width(), Case.Width);
    EXPECT_EQ(Icon->Empty(), Case.Width == 0);
  }
}

}  // namespace
