/*
 * Loads the texts of the user interface from language files and puts them on components. One
 * shared TOXCLocalization, created on first use, backs the lookup functions. Loading a stream
 * first settles the code page for 8-bit text, then merges the English texts where needed and
 * announces the change to listeners and forms in a fixed order. oxLangApplyTo walks a component
 * tree and finds each text by section and component name.
 */
#include "OXC/Base/OXC.MUI.h"

#include "OXC/Base/OXC.Utils.FileSystem.h"
#include "OXC/Base/OXC.Utils.Logger.h"
#include "OXC/Base/OXC.Utils.Strings.h"
#include "platform/rtl/System.Scope.h"
#include "platform/rtl/System.SysUtils.h"
#include "platform/rtl/System.TypInfo.h"
#include "platform/vcl/Vcl.ActnList.h"
#include "platform/vcl/Vcl.Forms.h"
#include "platform/vcl/Vcl.Graphics.h"
#include "platform/vcl/Vcl.Menus.h"

namespace {

// Other subsystems' forms re-apply their texts on it.
constexpr UINT WM_LANGCHANGED = 0x0400 + 101;

// A static inside the function is built on first use, so the folder can be set or read during
// start-up whatever the order of static initialization.
UnicodeString& LangFolderOverride() {
  static UnicodeString Folder;
  return Folder;
}

std::unique_ptr<TOXCLocalization>& Current() {
  static std::unique_ptr<TOXCLocalization> Instance;
  return Instance;
}

// The code pages a language file may set for the 8-bit conversions: the system's (0) and the
// single-byte ANSI code pages. Anything else (a typo, a UTF, a multi-byte page) would turn every
// 8-bit text read or written while the language is active into an empty or garbled string.
bool IsLanguageCodePage(Integer CodePage) {
  return CodePage == 0 || CodePage == 874 || (CodePage >= 1250 && CodePage <= 1258);
}

// Changes only A to Z, which is enough for comparing with the two ASCII file names in
// NotifyLanguageChanged.
UnicodeString Lower(UnicodeString S) {
  for (auto& C : S)
    if (C >= u'A' && C <= u'Z') C = static_cast<char16_t>(C + 32);
  return S;
}

}  // namespace

UnicodeString oxLangFolder() {
  // The override wins while it is not empty, so setting an empty folder brings the default back.
  if (!LangFolderOverride().empty()) return LangFolderOverride();
  static const UnicodeString Folder = oxSelfPath() + u"Langs" + u"/";
  return Folder;
}

// File names are appended to the folder directly, so it must end with a path separator. Nothing is
// reloaded here; the folder counts from the next load or listing.
void oxSetLangFolder(const UnicodeString& Folder) {
  LangFolderOverride() = Folder;
}

TOXCLocalization::TOXCLocalization(const UnicodeString& AFileName, Boolean)
    : TOXCIniFile(AFileName, false), FListeners(std::make_unique<TOXCListenerList>()) {}

TOXCLocalization::~TOXCLocalization() {
  FListeners.reset();
}

// Turns each backslash followed by n into a line break, so one line of the file can hold a text of
// several lines. Any other backslash stays, also one at the very end. There is no way to escape
// the pair: C:\new would break after the colon.
Boolean TOXCLocalization::TryReadString(const UnicodeString& Section, const UnicodeString& Key,
                                        UnicodeString& Value) const {
  if (!TOXCIniFile::TryReadString(Section, Key, Value)) return false;
  UnicodeString R;
  R.reserve(Value.size());
  for (size_t I = 0; I < Value.size(); ++I) {
    if (Value[I] == u'\\' && I + 1 < Value.size() && Value[I + 1] == u'n') {
      R += u"\r\n";
      ++I;
    } else {
      R += Value[I];
    }
  }
  Value = std::move(R);
  return true;
}

void TOXCLocalization::LoadFromFile(const UnicodeString& AFileName) {
  // The name is set before loading, because LangFileName takes it from there for the log entry and
  // for the English merge.
  SetFileName(oxLangFolder() + AFileName);
  TOXCIniFile::LoadFromFile(FileName());
}

void TOXCLocalization::LoadFromStream(TStream* Stream) {
  TOXCIniFile::LoadFromStream(Stream);
  // A file without the key reads as 0, the system's code page, and is accepted. A rejected value
  // keeps the code page in force, and the load still goes on. All this precedes the notification,
  // so listeners already convert with the new code page.
  const Integer CodePage = ReadInteger(u"File", u"ANSICP", 0);
  if (IsLanguageCodePage(CodePage))
    oxDefaultCodePage = CodePage;
  else
    TOXCLogFile::WriteFormat(LogFileName(), u"MUI",
                             u"%s: [File] ANSICP=%d is no single-byte ANSI code page; %d kept",
                             {LangFileName(), CodePage, oxDefaultCodePage.load()}, TOXCLogLevel::Error);
  NotifyLanguageChanged();
}

UnicodeString TOXCLocalization::LangFileName() const {
  return oxExtractFileName(FileName());
}

void TOXCLocalization::NotifyLanguageChanged() {
  // Merged before anyone is told, so that listeners read the completed texts. The two files named
  // here are used as they are.
  const UnicodeString Name = Lower(LangFileName());
  if (Name != u"english.lng" && Name != u"russian.lng") MergeFile(oxLangFolder() + u"english.lng", false);
  // The order is a contract: every LangChangedFirst runs before any LangChangedSecond, then the
  // forms get the message, and LangChanged comes last. Perform calls the form directly instead of
  // posting, so the forms have handled it by then.
  for (IOXCLocalizationListener2* L : FListeners->GetEnumerator<IOXCLocalizationListener2>())
    L->LangChangedFirst();
  for (IOXCLocalizationListener3* L : FListeners->GetEnumerator<IOXCLocalizationListener3>())
    L->LangChangedSecond();
  if (TForm* Main = Application()->MainForm()) Main->Perform(WM_LANGCHANGED, 0, 0);
  for (Integer I = 0; I < Screen()->FormCount(); ++I)
    Screen()->Forms(I)->Perform(WM_LANGCHANGED, 0, 0);
  for (IOXCLocalizationListener* L : FListeners->GetEnumerator<IOXCLocalizationListener>())
    L->LangChanged();
}

// The instance stays owned here, so callers must not delete it or keep the pointer past
// FinalizeMUI. A call after that creates a new instance with no language loaded.
TOXCLocalization* oxLocalization() {
  if (!Current()) Current() = std::make_unique<TOXCLocalization>();
  return Current().get();
}

void FinalizeMUI() {
  Current().reset();
}

UnicodeString oxLangGet(const UnicodeString& Section, const UnicodeString& Key,
                        const UnicodeString& Default) {
  return oxLocalization()->ReadString(Section, Key, Default);
}

UnicodeString oxLangGetMsg(Integer N) {
  return oxLocalization()->ReadString(u"MSG", IntToStr(N), u"");
}

UnicodeString oxLangGetMsgPart(Integer N, Integer Part) {
  return oxLangExtractPart(oxLangGetMsg(N), Part);
}

// Parts are separated by | and counted from 0. For "a|b|c" and part 1, the loop cuts "a|" and the
// rest up to the next bar is "b". A part beyond the last gives an empty string; a negative one
// gives the first.
UnicodeString oxLangExtractPart(const UnicodeString& Text, Integer Part) {
  UnicodeString R = Text;
  for (Integer I = 0; I < Part; ++I) {
    const size_t P = R.find(u'|');
    R.erase(0, P == UnicodeString::npos ? R.size() : P + 1);
  }
  const size_t P = R.find(u'|');
  return P == UnicodeString::npos ? R : R.substr(0, P);
}

UnicodeString oxLangSubSection(const UnicodeString& Section, const UnicodeString& Name) {
  return Name.empty() ? Section : Section + u"." + Name;
}

namespace {

// True only when the component publishes an Action property and it is set.
Boolean BoundToAction(TComponent* C) {
  PPropInfo Info = GetPropInfo(C, u"Action");
  return Info && GetObjectProp(C, Info) != nullptr;
}

void SetStringIfPublished(TComponent* C, const UnicodeString& Prop, const UnicodeString& Value) {
  if (PPropInfo Info = GetPropInfo(C, Prop)) SetStrProp(C, Info, Value);
}

}  // namespace

void oxLangApplyTo(const UnicodeString& Section, TComponent* Component) {
  TOXCLocalization* L = oxLocalization();
  // With no language loaded, the components keep the texts they were designed with.
  if (!Component || L->IsEmpty()) return;
  const UnicodeString& Name = Component->Name();
  if (!Name.empty()) {
    if (auto* Action = dynamic_cast<TBasicAction*>(Component)) {
      Action->SetCaption(L->ReadString(Section, Name, u""));
      const UnicodeString H = L->ReadString(Section, Name + u".h", u"");
      Action->SetHint(H.empty() ? UnicodeString(Action->Hint()) : H);
    } else {
      auto* Item = dynamic_cast<TMenuItem*>(Component);
      // A component with an action takes its texts from that action, so it is left alone. A
      // separator is a menu item whose caption is a single dash; a new caption would turn it into
      // an ordinary item.
      if (!BoundToAction(Component) && !(Item && Item->IsLine())) {
        UnicodeString V;
        // A missing key leaves the present text, while a key with an empty value clears it.
        if (L->TryReadString(Section, Name, V)) SetStringIfPublished(Component, u"Caption", V);
        if (L->TryReadString(Section, Name + u".h", V)) SetStringIfPublished(Component, u"Hint", V);
      }
    }
  }
  // Such a component takes over everything below it, so the walk stops here. Its own caption and
  // hint were already set above.
  if (auto* Self = Supports<IOXCLocalizableComponent>(static_cast<TObject*>(Component))) {
    Self->Localize(Section, Name);
    return;
  }
  // The section stays the same all the way down, so components with the same name share one entry.
  for (Integer I = 0; I < Component->ComponentCount(); ++I)
    oxLangApplyTo(Section, Component->Components(I));
}

void oxLangApplyToItems(const UnicodeString& Section, TOXCStringList* Strings) {
  TOXCLocalization* L = oxLocalization();
  TUpdateScope Update(*Strings);
  // Entries are named by position: i[0], i[1] and so on. A string without an entry keeps its
  // present text.
  for (Integer I = 0; I < Strings->Count(); ++I)
    Strings->Put(I, L->ReadString(Section, u"i[" + IntToStr(I) + u"]", Strings->GetString(I)));
}

// Adds to what the list already holds, then sorts the whole list.
void oxLangGetFiles(TOXCStringList* List) {
  oxEnumFiles(
      oxLangFolder(), u"*.lng;", [List](const UnicodeString& FileName, Pointer) { List->Add(FileName); },
      nullptr);
  List->SortLogical();
}

// Reads from the file passed in and leaves the active language alone, so a list of languages can
// be shown without switching. Missing keys give empty strings and zeros.
Boolean LangGetInfo(TOXCIniFile* LangFile, TOXCLocalizationInfo& Info, TIcon* Icon) {
  Info.Author = LangFile->ReadString(u"File", u"Author", u"");
  Info.LangId = LangFile->ReadInteger(u"File", u"LangId", 0);
  Info.Name = LangFile->ReadString(u"File", u"Name", u"");
  Info.VersionId = LangFile->ReadInteger(u"File", u"VersionId", 0);
  // A missing key and a damaged icon look the same to the caller: no icon. The file stays usable.
  if (Icon &&
      !LangFile->ReadStream(u"File", u"Icon", [Icon](TStream* Stream) { Icon->LoadFromStream(Stream); }))
    Icon->SetHandle(nullptr);
  return true;
}
