// Colour palettes for the skin model's tests: a palette that answers the colour look-ups of
// IEKOColorPalette from a TEKOSkinColorPalette, a scope that makes a palette the active one for a
// while, and XML text parsed into a document.
#pragma once

#include "OXC/Base/OXC.FileFormats.XML.h"
#include "platform/rtl/System.Encoding.h"
#include "platform/rtl/System.Streams.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Colors.h"

class TTestColorPalette : public TOXCUnknownObject, public IEKOColorPalette {
 public:
  TAlphaColor GetColor(const UnicodeString& Name, TAlphaColor Default) override {
    ++Lookups;
    return Palette.GetColor(Name, Default);
  }
  void Set(const UnicodeString& Name, TAlphaColor Value) {
    TOwned<TEKOSkinColor> Color = MakeOwned<TEKOSkinColor>();
    Color->SetColor(Value);
    Palette.SetColor(Name, std::move(Color));
  }
  void SetReference(const UnicodeString& Name, const UnicodeString& Target, Integer Opacity = 255) {
    TOwned<TEKOSkinColor> Color = MakeOwned<TEKOSkinColor>();
    Color->SetReference(Target);
    Color->SetOpacity(Opacity);
    Palette.SetColor(Name, std::move(Color));
  }

  TEKOSkinColorPalette Palette;
  Integer Lookups = 0;
};

// Puts the palette in and the previous one back.
class TActivePaletteScope {
 public:
  explicit TActivePaletteScope(IEKOColorPalette* Palette) : FPrevious(ActiveColorPalette()) {
    SetActiveColorPalette(Palette);
  }
  ~TActivePaletteScope() { SetActiveColorPalette(FPrevious); }
  TActivePaletteScope(const TActivePaletteScope&) = delete;
  TActivePaletteScope& operator=(const TActivePaletteScope&) = delete;

 private:
  IEKOColorPalette* FPrevious;
};

inline TOwned<TOXCXMLDocument> ParseXML(const UnicodeString& Text) {
  TStringStream Stream(Text, TEncoding::UTF8(), false);
  TOwned<TOXCXMLDocument> Document = MakeOwned<TOXCXMLDocument>();
  Document->LoadFromStream(&Stream);
  return Document;
}
