// Drawables: what a skinned control paints a colour or an image with. A drawable is either a solid
// colour (TEKOColor) or a region of the active theme's texture atlas (TEKOTexture), drawn into any
// render. Each is written as attributes of a view or skin element under a base name, and as a
// small SXML document (root "d", attributes under "v") for undo commands and the clipboard.
//
// A texture reaches its skin only through TEKOSkin::Texture (the atlas) and TEKOSkin::GetColor
// (the tint); a drawable without a skin draws no image.
#pragma once

#include "OXC/Base/OXC.Classes.Collections.h"
#include "OXC/Base/OXC.Classes.h"
#include "OXC/Base/OXC.FileFormats.XML.h"
#include "OXC/Base/OXC.Geometry.h"
#include "graphics/OXC.Graphics.Render.h"
#include "platform/rtl/System.Streams.h"
#include "platform/rtl/System.TypInfo.h"
#include "platform/rtl/System.Types.h"
#include "platform/rtl/System.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Colors.h"

class TEKOSkin;

enum class TEKOTextureSizingMode : Byte { Margins, TiledAreasH, TiledAreasV };
OXC_ENUM_TYPE(TEKOTextureSizingMode, Margins, TiledAreasH, TiledAreasV)
// The stretch mode is published by the texture; its names are declared here, where the first
// published property of that type lives.
OXC_ENUM_TYPE(TOXCStretchMode, isStretch, isTile, isCenter)

// How the skinned controls place a text inside its box, in the player's ordinals.
enum class TEKOTextHorzAlignment : Byte { Left, Center, Right };
OXC_ENUM_TYPE(TEKOTextHorzAlignment, Left, Center, Right)
enum class TEKOTextVertAlignment : Byte { Top, Center, Bottom };
OXC_ENUM_TYPE(TEKOTextVertAlignment, Top, Center, Bottom)

// What a render places a text with for a skinned control's alignment.
TAlignment RenderAlignment(TEKOTextHorzAlignment Value);
TVerticalAlignment RenderAlignment(TEKOTextVertAlignment Value);

// An alignment attribute: a number outside the names reads as the default.
template <class T>
T AlignmentOf(const TOXCXMLAttributes* A, const UnicodeString& Name, T Default) {
  const Integer Value = A->GetValueAsInteger(Name, static_cast<Integer>(Default));
  return Value >= 0 && Value <= 2 ? static_cast<T>(Value) : Default;
}

// ---------------------------------------------------------------------------------------------
class TEKODrawable : public TOXCUnknownPersistent {
  OXC_CLASS(TEKODrawable, TOXCUnknownPersistent)
 public:
  explicit TEKODrawable(TEKOSkin* ASkin = nullptr) : FSkin(ASkin) {}

  // A new drawable of the class, empty, with the skin; nullptr for a class that is no drawable or
  // cannot be created by name.
  static TOwned<TEKODrawable> CreateOfClass(TClass AClass, TEKOSkin* ASkin);

  // Slot 1: calls the change event, when one is set.
  virtual void Changed();
  // Slot 2, the virtual constructor: a new empty drawable of this class with the skin.
  virtual TOwned<TEKODrawable> Create(TEKOSkin* ASkin) const;
  // Slot 3: a new drawable of the same class with the same skin and content.
  virtual TOwned<TEKODrawable> Clone() const = 0;
  // Slot 4.
  virtual Boolean IsEmpty() const = 0;
  // Slot 5: the natural size in pixels.
  virtual TSize GetDefaultSize() const = 0;
  // Slot 6.
  virtual void Draw(TOXC2DRender* Render, const TRect& R) = 0;
  // Slots 7 and 8: the drawable's attribute set under the base name.
  virtual void LoadFromXML(const TOXCXMLNode* Node, const UnicodeString& Name) = 0;
  virtual void SaveToXML(TOXCXMLNode* Node, const UnicodeString& Name, Boolean SkipIfEmpty) const = 0;

  // Whether Other is a drawable of the same kind with the same content.
  virtual Boolean Equals(const TEKODrawable* Other) const = 0;

  // Draws through a GDI+ render made on the device context for the call (property editor
  // previews).
  void DrawOnDC(HDC DC, const TRect& R);
  // The stream form: SXML with root "d" and the attributes under "v", empty values skipped.
  // Reading takes the root element whatever its name; a document without root raises
  // EEKODrawableStreamError.
  void LoadFromStream(TStream* Stream);
  void SaveToStream(TStream* Stream) const;

  TEKOSkin* Skin() const noexcept { return FSkin; }
  const TNotifyEvent& OnChange() const noexcept { return FOnChange; }
  void SetOnChange(TNotifyEvent Value) { FOnChange = std::move(Value); }

 private:
  TEKOSkin* FSkin;  // borrowed
  TNotifyEvent FOnChange;
};

// A drawable stream without a root element: "The drawable stream has no root element".
OXC_EXCEPTION(EEKODrawableStreamError, Exception)

// ---------------------------------------------------------------------------------------------
class TEKOColor : public TEKODrawable {
  OXC_PUBLISHED_CLASS(TEKOColor, TEKODrawable)
 public:
  explicit TEKOColor(TEKOSkin* ASkin = nullptr);
  TEKOColor(TEKOSkin* ASkin, Integer ARGB);
  TEKOColor(TEKOSkin* ASkin, const UnicodeString& PaletteName);
  ~TEKOColor() override;

  // Another TEKOColor's Value; other sources are ignored.
  void Assign(TPersistent* Source) override;
  TOwned<TEKODrawable> Clone() const override;
  Boolean Equals(const TEKODrawable* Other) const override;
  Boolean IsEmpty() const override;
  // 16 x 16.
  TSize GetDefaultSize() const override;
  // FillRectangle with the resolved colour.
  void Draw(TOXC2DRender* Render, const TRect& R) override;
  void LoadFromXML(const TOXCXMLNode* Node, const UnicodeString& Name) override;
  void SaveToXML(TOXCXMLNode* Node, const UnicodeString& Name, Boolean SkipIfEmpty) const override;
  // "%s - %s": the class name and the colour's text.
  UnicodeString ToString() const override;

  // Published: Value, owned; setting it assigns into the owned colour.
  TEKOSkinColor* Value() const noexcept { return FValue; }
  void SetValue(TEKOSkinColor* Value);

 private:
  void ValueChanged(TEKOSkinColor* Sender);

  TEKOSkinColor* FValue;  // owned
};

// ---------------------------------------------------------------------------------------------
class TEKOTexture : public TEKODrawable {
  OXC_PUBLISHED_CLASS(TEKOTexture, TEKODrawable)
 public:
  explicit TEKOTexture(TEKOSkin* ASkin = nullptr);
  ~TEKOTexture() override;

  // Another TEKOTexture's sizing margins, sizing mode, stretch mode, place, tint, opacity and
  // scaling, in this order, each through its setter; other sources are ignored.
  void Assign(TPersistent* Source) override;
  TOwned<TEKODrawable> Clone() const override;
  Boolean Equals(const TEKODrawable* Other) const override;
  // Place is (0, 0, 0, 0).
  Boolean IsEmpty() const override;
  // Place's width and height, each times Scaling / 100, rounded.
  TSize GetDefaultSize() const override;
  // Nothing when R is not visible; else the atlas region through the tint and opacity, split by
  // the margins as nine parts or five tiled parts when R's size differs from Place's.
  void Draw(TOXC2DRender* Render, const TRect& R) override;
  void LoadFromXML(const TOXCXMLNode* Node, const UnicodeString& Name) override;
  void SaveToXML(TOXCXMLNode* Node, const UnicodeString& Name, Boolean SkipIfEmpty) const override;
  // "TEKOTexture L,T,R,B", then " @ " + the tint when one is set, then "." + opacity in percent +
  // "%" below full opacity.
  UnicodeString ToString() const override;

  // Published, each reporting a real change through Changed.
  Byte Opacity() const noexcept { return FOpacity; }
  void SetOpacity(Byte Value);
  TOXCRect* Place() const noexcept { return FPlace; }
  void SetPlace(TOXCRect* Value);
  // 1..500.
  Integer Scaling() const noexcept { return FScaling; }
  void SetScaling(Integer Value);
  TOXCRect* SizingMargins() const noexcept { return FSizingMargins; }
  void SetSizingMargins(TOXCRect* Value);
  TEKOTextureSizingMode SizingMode() const noexcept { return FSizingMode; }
  void SetSizingMode(TEKOTextureSizingMode Value);
  TOXCStretchMode StretchMode() const noexcept { return FStretchMode; }
  void SetStretchMode(TOXCStretchMode Value);
  const UnicodeString& TintColorRef() const noexcept { return FTintColorRef; }
  void SetTintColorRef(const UnicodeString& Value);

  // The image attributes held for the render last drawn on; nullptr when none are needed.
  TOXC2DRenderImageAttributes* ImageAttributes() const noexcept { return FAttributes.get(); }

 private:
  void RectChanged(TObject* Sender);
  // Frees held attributes of another render (or render ID), then makes or drops them for the
  // tint and opacity; the attributes to draw with, or nullptr.
  TOXC2DRenderImageAttributes* PrepareAttributes(TOXC2DRender* Render);

  Byte FOpacity = 255;
  TOXCRect* FPlace;          // owned
  TOXCRect* FSizingMargins;  // owned
  Integer FScaling = 100;
  TEKOTextureSizingMode FSizingMode = TEKOTextureSizingMode::Margins;
  TOXCStretchMode FStretchMode = isStretch;
  UnicodeString FTintColorRef;
  TOwned<TOXC2DRenderImageAttributes> FAttributes;
};

// On a GDI+ render the value times the horizontal scale of the world transform; on any other
// render the value itself.
Single GetRenderScaledValue(TOXC2DRender* Render, Single Value);

// ---------------------------------------------------------------------------------------------
// An owning list of drawables of one skin.
class TEKODrawableList : public TOXCObjectListOf<TEKODrawable> {
  OXC_CLASS(TEKODrawableList, TOXCObjectListOf<TEKODrawable>)
 public:
  explicit TEKODrawableList(TEKOSkin* ASkin = nullptr) : TOXCObjectListOf<TEKODrawable>(true), FSkin(ASkin) {}

  // Appends the drawable (taken over); nothing for none. The index, or -1 for none.
  Integer Add(TOwned<TEKODrawable> Item);
  // Unless Source is none or this list: clears, then appends a clone of each of Source's items in
  // order.
  void Assign(const TEKODrawableList* Source);
  // A new list of the same class for the same skin, assigned from this one.
  TOwned<TEKODrawableList> Clone() const;
  // The same class, the same count and each item equal to the one at the same index.
  Boolean Equals(const TEKODrawableList* Other) const;

  // The stream form: SXML with root "r" and one "d" per item in order, each with "class" (the
  // drawable's class name) and the drawable's attributes under "v" (an empty one writes only its
  // class). Reading clears the list, takes either XML form, and makes each item of the class
  // registered under its "class" for the list's skin: a name nobody registered raises the
  // registry's EClassNotFound, a class that is no drawable EInvalidArgument 'Class "%s" is not
  // valid class'; the items read before stay. A document without root raises
  // EEKODrawableStreamError.
  void LoadFromStream(TStream* Stream);
  void SaveToStream(TStream* Stream) const;

  TEKOSkin* Skin() const noexcept { return FSkin; }

 private:
  TEKOSkin* FSkin;  // borrowed
};

// Text colours of a control; a type of its own for the object inspector.
class TEKOTextColorList : public TEKODrawableList {
  OXC_CLASS(TEKOTextColorList, TEKODrawableList)
 public:
  using TEKODrawableList::TEKODrawableList;
};

// Glyph textures of a control; a type of its own for the object inspector.
class TEKOTextureList : public TEKODrawableList {
  OXC_CLASS(TEKOTextureList, TEKODrawableList)
 public:
  using TEKODrawableList::TEKODrawableList;
};
