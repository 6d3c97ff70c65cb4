// Colours of the skin model: a colour value that is either a literal ARGB number or a reference to
// a named colour of the palette, the owning palette of named colours with its notifications, the
// colour attribute set that views and skin elements store, and the process-wide palette through
// which every reference resolves.
//
// A reference is resolved at drawing time, never stored resolved: changing the palette or switching
// the theme recolours whatever refers to it. Palette colours may themselves be references; a chain
// that comes back to a name still being resolved ends with 0 instead of recursing.
#pragma once

#include <span>

#include "OXC/Base/OXC.Classes.Collections.h"
#include "OXC/Base/OXC.Classes.h"
#include "OXC/Base/OXC.FileFormats.XML.h"
#include "graphics/OXC.Graphics.Colors.h"
#include "platform/rtl/System.Classes.h"
#include "platform/rtl/System.TypInfo.h"
#include "platform/rtl/System.Variants.h"
#include "platform/rtl/System.h"

// ---------------------------------------------------------------------------------------------
// Colour lookup by palette name: the resolved ARGB colour of a named colour, or Default.
class IEKOColorPalette : public virtual IInterface {
  OXC_INTERFACE("{5B0C3E41-8F7A-4D62-9A1E-2C7B6D94E0A3}")
 public:
  virtual TAlphaColor GetColor(const UnicodeString& Name, TAlphaColor Default) = 0;

 protected:
  ~IEKOColorPalette() = default;
};

// The process-wide palette (none while no skin is open). Code may put another palette in for a
// while and restore the previous one; FinalizeSkinModel clears it.
IEKOColorPalette* ActiveColorPalette() noexcept;
void SetActiveColorPalette(IEKOColorPalette* Value);

// The integers of an attribute text, read one after the other: the text up to the next space is
// converted (a token that is not a number gives 0), then that token and the one space after it
// are dropped. Values beyond the text's tokens are 0. Never raises.
void EKOParseIntegers(const UnicodeString& Text, std::span<Integer> Values);

// ---------------------------------------------------------------------------------------------
class TEKOSkinColor : public TPersistent {
  OXC_PUBLISHED_CLASS(TEKOSkinColor, TPersistent)
 public:
  using TChangeEvent = TEvent<void(TEKOSkinColor* Sender)>;
  enum class TKind : Byte { Unset, Number, Reference };

  explicit TEKOSkinColor(TChangeEvent AOnChange = {});

  // Another TEKOSkinColor's value, reference flag and opacity, then a change report; other sources
  // are ignored.
  void Assign(TPersistent* Source) override;
  // A new colour without change event, assigned from this one.
  TOwned<TEKOSkinColor> Clone() const;
  // The same opacity and the same value as text (a number as its decimal text, a name as itself,
  // unset as empty text).
  Boolean Equals(const TEKOSkinColor* Other) const;
  // Unset, a reference with an empty name, or the number 0.
  Boolean IsEmpty() const noexcept;
  // The colour to draw with: a number unchanged; a reference through ActiveColorPalette (0 when
  // the name is missing, no palette is active or the chain comes back to itself), its alpha scaled
  // by an opacity below 255 (a looked-up Default counting as alpha 255).
  TAlphaColor Resolve() const;
  // The name of a reference, else the colour as text ("None", "Default", AARRGGBB); a reference
  // below full opacity gets "." + its opacity in percent + "%".
  UnicodeString ToString() const override;

  // The colour attribute set under the base name. Reading never fails on bad text.
  void LoadFromXML(const TOXCXMLNode* Node, const UnicodeString& Name);
  void SaveToXML(TOXCXMLNode* Node, const UnicodeString& Name, Boolean SkipIfEmpty) const;

  // Published: Opacity (default 255), Value (empty, an integer TAlphaColor or a palette name).
  Integer Opacity() const noexcept { return FOpacity; }
  void SetOpacity(Integer Value);
  Variant Value() const;
  // Unset for an empty or null variant, a number for a numeric one, else a reference to its text.
  void SetValue(const Variant& Value);

  // The value as the editor's code sets it, without a variant.
  void SetColor(TAlphaColor Value);
  void SetReference(const UnicodeString& Name);
  void Clear();

  TKind Kind() const noexcept { return FKind; }
  Boolean IsReference() const noexcept { return FKind == TKind::Reference; }
  // The number (0 unless Kind is Number) and the name (empty unless Kind is Reference).
  TAlphaColor Color() const noexcept { return static_cast<TAlphaColor>(FNumber); }
  const UnicodeString& ReferenceName() const noexcept { return FName; }

  const TChangeEvent& OnChange() const noexcept { return FOnChange; }
  void SetOnChange(TChangeEvent Value) { FOnChange = std::move(Value); }

 protected:
  void Changed();

 private:
  // The value as Equals compares it.
  UnicodeString ValueText() const;

  TKind FKind = TKind::Unset;
  Integer FNumber = 0;
  UnicodeString FName;
  Integer FOpacity = 255;
  TChangeEvent FOnChange;
};

// ---------------------------------------------------------------------------------------------
// Named colours, owned. The skin's own palette ignores case in names; every other one compares
// names exactly. Besides the dictionary's key and value notifications (added, removed), a change
// of any colour held is reported through OnColorChange with its name.
class TEKOSkinColorPalette : public TOXCDictionary<UnicodeString, TEKOSkinColor*> {
  using TBase = TOXCDictionary<UnicodeString, TEKOSkinColor*>;
  OXC_CLASS(TEKOSkinColorPalette, TBase)
 public:
  using TColorChangeEvent =
      TEvent<void(TEKOSkinColorPalette* Sender, const UnicodeString& Name, TEKOSkinColor* Color)>;

  explicit TEKOSkinColorPalette(Boolean IgnoreCase = false);

  // accent, accent_foreground, foreground, background, statusBar, bottomBar.
  static std::span<const UnicodeString> StandardColorNames();

  // A new palette comparing names exactly, filled by Assign.
  TOwned<TEKOSkinColorPalette> Clone() const;
  // Unless Source is this palette: clears, then adds a clone of each of Source's colours.
  void Assign(const TEKOSkinColorPalette* Source);
  // An unset colour for every standard name that is missing, in the standard order.
  void EnsureStandardColors();
  // Resolve of the named colour, or Default when the name is missing.
  TAlphaColor GetColor(const UnicodeString& Name, TAlphaColor Default) const;
  // The same count, and each of Other's names present here with an equal colour.
  Boolean Equals(const TEKOSkinColorPalette* Other) const;
  // Stores Color (taken over) under Name, replacing a colour of that name.
  void SetColor(const UnicodeString& Name, TOwned<TEKOSkinColor> Color);

  // Clear, then Append.
  void LoadFromXML(const TOXCXMLNode* Node);
  // For every child element, a colour read from its "value" attribute set under its "name".
  void Append(const TOXCXMLNode* Node);
  // One child "color" per entry with "name" and the colour under "value", empty ones too.
  void SaveToXML(TOXCXMLNode* Node) const;

  Boolean IgnoreCase() const noexcept { return FIgnoreCase; }
  const TColorChangeEvent& OnColorChange() const noexcept { return FOnColorChange; }
  void SetOnColorChange(TColorChangeEvent Value) { FOnColorChange = std::move(Value); }

 protected:
  // Binds the colours that come in to OnColorChange and unbinds the ones that leave.
  void ValueNotify(TEKOSkinColor* const& Value, TCollectionNotification Action) override;

 private:
  void ColorChanged(TEKOSkinColor* Color);

  Boolean FIgnoreCase;
  TColorChangeEvent FOnColorChange;
};
