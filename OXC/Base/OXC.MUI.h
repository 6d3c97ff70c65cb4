#pragma once
#include "OXC/Base/OXC.Classes.Collections.h"
#include "OXC/Base/OXC.Classes.StringList.h"
#include "OXC/Base/OXC.FileFormats.INI.h"
#include "platform/rtl/System.Classes.h"

class TIcon;

class IOXCLocalizableComponent : public virtual IInterface {
  OXC_INTERFACE("{4C1E8A52-7B3D-4F60-9A21-D5E6F70B8C13}")
 public:
  virtual void Localize(const UnicodeString& Section, const UnicodeString& Name) = 0;
};

class IOXCLocalizableComponentRoot : public virtual IInterface {
  OXC_INTERFACE("{9D27B4E1-3A5C-4E86-B0F2-61C8D7A9E524}")
 public:
  virtual void ApplyLocalization() = 0;
};

class IOXCLocalizationListener : public virtual IInterface {
  OXC_INTERFACE("{E5A30C9B-2D71-4B48-8F16-A7B2C4D6E835}")
 public:
  virtual void LangChanged() = 0;
};

class IOXCLocalizationListener2 : public virtual IOXCLocalizationListener {
  OXC_INTERFACE("{1F8B6D27-C943-4A05-B7E8-3D2A9C5F0146}")
 public:
  virtual void LangChangedFirst() = 0;
};

class IOXCLocalizationListener3 : public virtual IOXCLocalizationListener {
  OXC_INTERFACE("{72C4E9A0-5B16-4D3F-A8C7-E0F1B2D39457}")
 public:
  virtual void LangChangedSecond() = 0;
};

struct TOXCLocalizationInfo {
  UnicodeString Author;
  Integer LangId = 0;
  UnicodeString Name;
  Integer VersionId = 0;
};

// The current language: an INI document whose values read "\n" as a line break.
class TOXCLocalization : public TOXCIniFile {
  OXC_CLASS(TOXCLocalization, TOXCIniFile)
 public:
  // Never saves itself, whatever AAutoSave says.
  explicit TOXCLocalization(const UnicodeString& AFileName = {}, Boolean AAutoSave = false);
  ~TOXCLocalization() override;

  using TOXCIniFile::TryReadString;
  Boolean TryReadString(const UnicodeString& Section, const UnicodeString& Key,
                        UnicodeString& Value) const override;
  // AFileName is a bare name inside the language folder.
  void LoadFromFile(const UnicodeString& AFileName) override;
  void LoadFromStream(TStream* Stream) override;

  UnicodeString LangFileName() const;
  void NotifyLanguageChanged();
  TOXCListenerList* Listeners() const noexcept { return FListeners.get(); }

 private:
  std::unique_ptr<TOXCListenerList> FListeners;
};

// The program's folder + "Langs" + the separator.
UnicodeString oxLangFolder();
// Tests point the language folder elsewhere; an empty text restores the program's.
void oxSetLangFolder(const UnicodeString& Folder);

TOXCLocalization* oxLocalization();
UnicodeString oxLangGet(const UnicodeString& Section, const UnicodeString& Key, const UnicodeString& Default);
UnicodeString oxLangGetMsg(Integer N);
UnicodeString oxLangGetMsgPart(Integer N, Integer Part);
UnicodeString oxLangExtractPart(const UnicodeString& Text, Integer Part);
UnicodeString oxLangSubSection(const UnicodeString& Section, const UnicodeString& Name);
void oxLangApplyTo(const UnicodeString& Section, TComponent* Component);
void oxLangApplyToItems(const UnicodeString& Section, TOXCStringList* Strings);
void oxLangGetFiles(TOXCStringList* List);
// Reads the record from section "File" of a language file; with an icon given, also key "Icon"
// (an icon file in hexadecimal) into it, which is emptied when nothing loads. Always true.
Boolean LangGetInfo(TOXCIniFile* LangFile, TOXCLocalizationInfo& Info, TIcon* Icon);

void FinalizeMUI();
