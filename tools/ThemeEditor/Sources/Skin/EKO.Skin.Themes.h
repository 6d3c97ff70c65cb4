// Themes of a skin: each supplies the palette colours, the texture atlas, the logo and the preview
// image the views are drawn with. One theme is the default; every other stores only what differs
// from it and inherits the rest. Activating a theme stores the outgoing one back into its archive
// members and loads the incoming one into the skin (TEKOSkin::ActivateTheme, defined here).
//
// Storing works everything out before it touches the container: which members stay, the encoded
// images and the colour document. Only when all of it succeeded are the old members removed and
// the new ones written, so a failed store leaves the container and the theme as they were. A member
// that another theme of the list also names is never removed.
#pragma once

#include <vector>

#include "OXC/Base/OXC.FileFormats.XML.h"
#include "platform/rtl/System.h"

class TEKOSkin;

// ---------------------------------------------------------------------------------------------
class TEKOSkinTheme : public TObject {
  OXC_CLASS(TEKOSkinTheme, TObject)
 public:
  enum : Byte { PurposeNone = 0, PurposeDay = 1, PurposeNight = 2 };

  TEKOSkinTheme() = default;

  // "", "day" and "night", by purpose value.
  static const UnicodeString& PurposeText(Byte Purpose);

  void Assign(const TEKOSkinTheme* Source);
  TOwned<TEKOSkinTheme> Clone() const;
  // Name, IsDefault, Purpose, the four paths, ColorationMode and Translucent; not the two
  // grayscale flags.
  Boolean Equals(const TEKOSkinTheme* Other) const;
  // The four paths under "themes\" + the lower-cased name + "\"; the pieces of a name that
  // cannot stand in a member name (none, dots only, an empty segment, ":" or a control character)
  // become "_", so that the theme can always be saved.
  void MakeFileNames();
  // The theme element: paths with "/" read as "\", a purpose text compared exactly, isDefault
  // present whatever its value.
  void LoadFromXML(const TOXCXMLNode* Node);
  // The attributes in a fixed order, each only when set.
  void SaveToXML(TOXCXMLNode* Node) const;

  // 255 (as unsigned) means not set.
  int8_t ColorationMode() const noexcept { return FColorationMode; }
  void SetColorationMode(Integer Value) noexcept { FColorationMode = static_cast<int8_t>(Value); }
  Boolean IsDefault() const noexcept { return FIsDefault; }
  void SetIsDefault(Boolean Value) noexcept { FIsDefault = Value; }
  const UnicodeString& Logo() const noexcept { return FLogo; }
  void SetLogo(const UnicodeString& Value) { FLogo = Value; }
  Boolean LogoIsGrayscale() const noexcept { return FLogoIsGrayscale; }
  void SetLogoIsGrayscale(Boolean Value) noexcept { FLogoIsGrayscale = Value; }
  const UnicodeString& Name() const noexcept { return FName; }
  void SetName(const UnicodeString& Value) { FName = Value; }
  const UnicodeString& Preview() const noexcept { return FPreview; }
  void SetPreview(const UnicodeString& Value) { FPreview = Value; }
  Byte Purpose() const noexcept { return FPurpose; }
  void SetPurpose(Byte Value) noexcept { FPurpose = Value; }
  Boolean Translucent() const noexcept { return FTranslucent; }
  void SetTranslucent(Boolean Value) noexcept { FTranslucent = Value; }
  const UnicodeString& Skin() const noexcept { return FSkin; }
  void SetSkin(const UnicodeString& Value) { FSkin = Value; }
  Boolean SkinIsGrayscale() const noexcept { return FSkinIsGrayscale; }
  void SetSkinIsGrayscale(Boolean Value) noexcept { FSkinIsGrayscale = Value; }
  const UnicodeString& Xml() const noexcept { return FXml; }
  void SetXml(const UnicodeString& Value) { FXml = Value; }

 private:
  int8_t FColorationMode = -1;
  Boolean FIsDefault = false;
  UnicodeString FLogo;
  Boolean FLogoIsGrayscale = false;
  UnicodeString FName;
  UnicodeString FPreview;
  Byte FPurpose = PurposeNone;
  Boolean FTranslucent = false;
  UnicodeString FSkin;
  Boolean FSkinIsGrayscale = false;
  UnicodeString FXml;
};

// ---------------------------------------------------------------------------------------------
// The ordered, owning list of a skin's themes.
class TEKOSkinThemes : public TObject {
  OXC_CLASS(TEKOSkinThemes, TObject)
 public:
  // The list with a copy of the template default theme.
  explicit TEKOSkinThemes(TEKOSkin* ASkin);
  ~TEKOSkinThemes() override;
  TEKOSkinThemes(const TEKOSkinThemes&) = delete;
  TEKOSkinThemes& operator=(const TEKOSkinThemes&) = delete;

  // The process-wide template: "Default" with "logo.png", "skin.png" and "skin.xml", IsDefault.
  static const TEKOSkinTheme* TemplateDefault();

  Integer Count() const noexcept { return static_cast<Integer>(FItems.size()); }
  TEKOSkinTheme* Items(Integer Index) const;

  // The first theme of that name without regard to case, or nullptr.
  TEKOSkinTheme* Find(const UnicodeString& Name) const;
  Boolean TryFind(const UnicodeString& Name, TEKOSkinTheme*& Theme) const;
  TEKOSkinTheme* FindByPurpose(Byte Purpose) const;
  Boolean TryFindByPurpose(Byte Purpose, TEKOSkinTheme*& Theme) const;
  // The first theme with IsDefault; EInvalidOperation "TEKOSkinThemes.Default" when none.
  TEKOSkinTheme* Default() const;
  // A new theme of that name at the end; EInvalidOperation "TEKOSkinThemes.Add" when the name is
  // taken (any case).
  TEKOSkinTheme* Add(const UnicodeString& Name);
  // Add, then for a base that exists and is not the default theme, copies of its logo, colour file
  // and atlas under the new theme's folder (a path whose copy fails is cleared). The preview is not
  // copied.
  TEKOSkinTheme* AddCopy(const UnicodeString& Name, const UnicodeString& BaseName);
  // EInvalidOperation "TEKOSkinThemes.Delete" for a missing or the default theme. The default is
  // activated first when the theme is active; its members that no other theme names are removed.
  void Delete(const UnicodeString& Name);
  void Clear();
  // Clears, then one theme per child element, in document order.
  void LoadFromXML(const TOXCXMLNode* Node);
  // One child "theme" per theme, in list order.
  void SaveToXML(TOXCXMLNode* Node) const;

  // Whether a theme of the list other than Except names Path as one of its four members.
  Boolean IsNamedByOther(const UnicodeString& Path, const TEKOSkinTheme* Except) const;

  TEKOSkin* Skin() const noexcept { return FSkin; }

 private:
  TEKOSkin* FSkin;  // borrowed
  std::vector<TOwned<TEKOSkinTheme>> FItems;
};
