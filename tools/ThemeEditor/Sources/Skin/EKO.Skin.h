// The skin in memory: its details, palette, themes, named glyph textures and integer variables,
// the file container with every archive member, and the three images of the active theme (logo,
// preview and the texture atlas every TEKOTexture draws from). It reads and writes "skin.xml",
// loads and saves whole archives, answers colour look-ups by palette name and hashes its content
// for change detection.
//
// The document never holds a half-read state silently: a damaged "skin.xml" or colour file raises
// the reader's error and stops the load. Saving to a file writes a new file beside the old one and
// puts it in place only when it is complete, so a failed save leaves the user's archive as it was.
// Themes, their activation and the storing of the active theme live in EKO.Skin.Themes.
#pragma once

#include <cstdint>
#include <span>

#include "OXC/Base/OXC.Classes.Collections.h"
#include "OXC/Base/OXC.Classes.h"
#include "OXC/Base/OXC.FileFormats.XML.h"
#include "graphics/OXC.Graphics.Images.h"
#include "graphics/OXC.Graphics.Render.h"
#include "platform/rtl/System.Streams.h"
#include "platform/rtl/System.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Colors.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Drawables.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Files.h"

class TEKOSkin;
class TEKOSkinTheme;
class TEKOSkinThemes;

// ---------------------------------------------------------------------------------------------
// The skin's metadata: the root attributes of "skin.xml".
class TEKOSkinDetails : public TObject {
  OXC_CLASS(TEKOSkinDetails, TObject)
 public:
  TEKOSkinDetails() = default;

  // All five fields, the density compared as a float.
  Boolean Equals(const TEKOSkinDetails* Other) const;
  void Assign(const TEKOSkinDetails* Source);
  TOwned<TEKOSkinDetails> Clone() const;

  // The root element's attributes. A density that is no number raises EConvertError; integers
  // that are no numbers take their defaults; a missing density reads 0 and becomes 0.5.
  void LoadFromXML(const TOXCXMLNode* Node);
  // name, author, density, version, colorationMode, in this order.
  void SaveToXML(TOXCXMLNode* Node) const;

  const UnicodeString& Author() const noexcept { return FAuthor; }
  void SetAuthor(const UnicodeString& Value) { FAuthor = Value; }
  // Kept in 8 bits: 200 reads back as -56.
  int8_t ColorationMode() const noexcept { return FColorationMode; }
  void SetColorationMode(Integer Value) noexcept { FColorationMode = static_cast<int8_t>(Value); }
  // Always within 0.5..3.0: every assignment clamps.
  Single Density() const noexcept { return FDensity; }
  void SetDensity(Single Value) noexcept;
  const UnicodeString& Name() const noexcept { return FName; }
  void SetName(const UnicodeString& Value) { FName = Value; }
  Integer Version() const noexcept { return FVersion; }
  void SetVersion(Integer Value) noexcept { FVersion = Value; }

 private:
  UnicodeString FAuthor;
  int8_t FColorationMode = 1;
  Single FDensity = 0.5f;
  UnicodeString FName;
  Integer FVersion = 0;
};

// ---------------------------------------------------------------------------------------------
// Named integer switches and sizes the player reads; names compare exactly.
class TEKOSkinVariables : public TOXCDictionary<UnicodeString, Integer> {
  using TBase = TOXCDictionary<UnicodeString, Integer>;
  OXC_CLASS(TEKOSkinVariables, TBase)
 public:
  TEKOSkinVariables();

  Integer Get(const UnicodeString& Name, Integer Default) const;
  // Clears, then one entry per child: "name" with the integer "value" (default 0). A repeated name
  // raises the dictionary's EListError.
  void LoadFromXML(const TOXCXMLNode* Node);
  // One child "variable" per entry with "name" and "value".
  void SaveToXML(TOXCXMLNode* Node) const;
};

// ---------------------------------------------------------------------------------------------
// Named glyph textures cut from the atlas, owned. Names compare exactly. Every operation that
// creates a texture needs the skin: without one the set is read-only and such an operation raises
// EInvalidOperation. Besides the dictionary's key and value notifications (added, removed), a
// change of a glyph's texture is reported through OnGlyphChange.
class TEKOSkinGlyphs : public TOXCDictionary<UnicodeString, TEKOTexture*> {
  using TBase = TOXCDictionary<UnicodeString, TEKOTexture*>;
  OXC_CLASS(TEKOSkinGlyphs, TBase)
 public:
  using TGlyphChangeEvent =
      TEvent<void(TEKOSkinGlyphs* Sender, const UnicodeString& Name, TEKOTexture* Glyph)>;

  explicit TEKOSkinGlyphs(TEKOSkin* ASkin = nullptr);

  // The 63 names the player asks for, in the player's order.
  static std::span<const UnicodeString> StandardGlyphNames();

  // Unless Source is this set: clears, then a clone of each of Source's textures under its name.
  void Assign(const TEKOSkinGlyphs* Source);
  // The same count, and each glyph equal to the one of the same name in Other.
  Boolean Equals(const TEKOSkinGlyphs* Other) const;
  // The texture of that name, created empty and stored when missing.
  TEKOTexture* Get(const UnicodeString& Name);
  // An empty texture for each standard name that is missing.
  void EnsureStandardGlyphs();
  // Clears, then for every child a texture from its "value" attribute set under its "name"; a
  // repeated name raises the dictionary's EListError.
  void LoadFromXML(const TOXCXMLNode* Node);
  // A child "glyph" with "name" and the texture under "value" (defaults left out) for every glyph
  // whose texture is not empty.
  void SaveToXML(TOXCXMLNode* Node) const;

  TEKOSkin* Skin() const noexcept { return FSkin; }
  const TGlyphChangeEvent& OnGlyphChange() const noexcept { return FOnGlyphChange; }
  void SetOnGlyphChange(TGlyphChangeEvent Value) { FOnGlyphChange = std::move(Value); }

 protected:
  // Binds the textures that come in to OnGlyphChange and unbinds the ones that leave.
  void ValueNotify(TEKOTexture* const& Value, TCollectionNotification Action) override;

 private:
  // "The Skin was not specified. Collection is in read-only state" without a skin.
  void CheckSkin() const;
  void GlyphChanged(TEKOTexture* Glyph);
  TOwned<TEKOTexture> NewTexture() const;

  TEKOSkin* FSkin;  // borrowed
  TGlyphChangeEvent FOnGlyphChange;
};

// ---------------------------------------------------------------------------------------------
// An image that keeps the one render image made from it for the render (and render ID) it last
// drew on, so that a texture atlas is uploaded once per render, not once per draw. Any change of
// the content drops that render image; saving always writes PNG.
class TEKOSmartImage : public TOXCImage {
  OXC_CLASS(TEKOSmartImage, TOXCImage)
 public:
  TEKOSmartImage() = default;
  ~TEKOSmartImage() override;

  void Changed() override;
  // PNG whatever the image was loaded from (EInvalidOperation "Image is empty" when empty).
  void SaveToStream(TStream* Stream) override;
  using TOXCImage::SaveToStream;

  // The whole image into Target.
  void Draw(TOXC2DRender* Render, const TRect& Target);
  // Source of the image into Target: tiled with TileImage when Tile is set, else stretched with
  // DrawImageAttributes; Attributes (alpha and tint) may be nullptr. Nothing for an empty image.
  void DrawPart(TOXC2DRender* Render, const TRect& Target, const TRect& Source, Boolean Tile,
                TOXC2DRenderImageAttributes* Attributes);
  // True for an empty image or one that cannot be locked; else whether every pixel has HSL
  // saturation 0.
  Boolean IsGrayscale();

  // The render image held for the last render drawn on, or nullptr.
  TOXC2DRenderImage* RenderImage() const noexcept { return FRenderImage.get(); }

  // The format every smart image is saved in: PNG. Tests put in a format whose encoder fails, to
  // show what a failed save leaves behind; nullptr restores PNG.
  static TOXCImageFormatClass SaveFormat() noexcept;
  static void SetSaveFormat(TOXCImageFormatClass Value) noexcept;

 private:
  TOXC2DRenderImage* PrepareRenderImage(TOXC2DRender* Render);

  // Made by the render it names, under that render's ID at the time (both kept by the resource).
  TOwned<TOXC2DRenderImage> FRenderImage;
};

// ---------------------------------------------------------------------------------------------
class TEKOSkin : public TOXCUnknownPersistent, public IEKOColorPalette {
  OXC_CLASS(TEKOSkin, TOXCUnknownPersistent)
 public:
  // Every field empty: details with coloration mode 1, a palette that ignores case in names, the
  // file container, variables, themes holding a copy of the template default theme, glyphs bound
  // to this skin and the three images. No theme is active.
  TEKOSkin();
  ~TEKOSkin() override;
  TEKOSkin(const TEKOSkin&) = delete;
  TEKOSkin& operator=(const TEKOSkin&) = delete;

  // Opens the file for shared reading (EFOpenError naming it when it cannot) and loads it.
  void LoadFromFile(const UnicodeString& FileName);
  // No active theme; the archive's members into Files; ReadSkinXml; activation of the default
  // theme.
  void LoadFromStream(TStream* Stream);
  // SaveToStream into a new file that replaces the old one only once complete: after any failure
  // the old file is as it was. An exception of the writing passes on; a failed replace raises
  // EFCreateError naming the file.
  void SaveToFile(const UnicodeString& FileName);
  // Flush, the save-time optimisation of Files, then the archive.
  void SaveToStream(TStream* Stream);
  // Stores the active theme, when there is one, then WriteSkinXml.
  void Flush();
  // Parses "skin.xml" (EEKONotFoundException when missing; the reader's error when damaged).
  void ReadSkinXml();
  // A new "skin.xml": the details, then "themes", "glyphs" and "variables", as indented text.
  void WriteSkinXml();
  // Flush, then the MD5 of every member from position 0 in container order, in lower-case hex.
  UnicodeString GetHash();
  // The palette colour of that name (case ignored), or Default.
  TAlphaColor GetColor(const UnicodeString& Name, TAlphaColor Default) override;

  // Makes Theme the active theme (EKO.Skin.Themes). Theme belongs to Themes.
  void ActivateTheme(TEKOSkinTheme* Theme);

  TEKOSkinColorPalette* Colors() const noexcept { return FColors.get(); }
  TEKOSkinDetails* Details() const noexcept { return FDetails.get(); }
  TEKOSkinFiles* Files() const noexcept { return FFiles.get(); }
  TEKOSkinGlyphs* Glyphs() const noexcept { return FGlyphs.get(); }
  TEKOSmartImage* Logo() const noexcept { return FLogo.get(); }
  TEKOSmartImage* Preview() const noexcept { return FPreview.get(); }
  TEKOSmartImage* Texture() const noexcept { return FTexture.get(); }
  TEKOSkinTheme* ActiveTheme() const noexcept { return FActiveTheme; }
  TEKOSkinThemes* Themes() const noexcept { return FThemes.get(); }
  TEKOSkinVariables* Variables() const noexcept { return FVariables.get(); }
  // Changes at every theme activation and at nothing else; compare it only for equality.
  uint64_t ThemeStamp() const noexcept { return FThemeStamp; }

 private:
  friend class TEKOSkinThemes;
  // The first step of Flush (EKO.Skin.Themes).
  void StoreActiveTheme();

  TOwned<TEKOSkinDetails> FDetails;
  TOwned<TEKOSkinColorPalette> FColors;
  TOwned<TEKOSkinFiles> FFiles;
  TOwned<TEKOSkinVariables> FVariables;
  TOwned<TEKOSkinThemes> FThemes;
  TOwned<TEKOSkinGlyphs> FGlyphs;
  TOwned<TEKOSmartImage> FLogo;
  TOwned<TEKOSmartImage> FPreview;
  TOwned<TEKOSmartImage> FTexture;
  TEKOSkinTheme* FActiveTheme = nullptr;  // one of FThemes' items, or none
  uint64_t FThemeStamp = 0;
};
