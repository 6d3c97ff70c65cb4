// Theme resources and the collections that hold them. Every colour, font, margin set, metric and
// texture a control paints with is a TOXCResource: it holds a value of its own or names another
// resource by a dotted ID ("Common.Colors.Background1"), which its owner resolves. Named resources
// live in resource collections; a collection chains to a master collection, and every chain ends
// at the process-wide root collection, which holds the light or dark theme and reloads it when the
// application switches.
//
// A resource that links to another is one of that resource's listeners, so a change travels down
// every chain of links at once; the effective values are cached per resource until a change, a
// link change or a DPI change clears them. Links never form a circle: an ID whose answer would
// close one resolves to no link (the resource falls back to its own value), so neither a value
// read nor a change report can run round for ever.
//
// Resources are made in two phases (CreateObject): the constructor only records the owner, and
// AfterConstruction initialises the kind's defaults, resolves the ID and registers with the owner.
#pragma once

#include <functional>
#include <vector>

#include "OXC/Base/OXC.Classes.Collections.h"
#include "OXC/Base/OXC.Classes.h"
#include "OXC/Base/OXC.Geometry.h"
#include "OXC/Base/OXC.ObjectLinks.h"
#include "OXC/Base/OXC.Utils.Common.h"
#include "graphics/OXC.Graphics.Colors.h"
#include "graphics/OXC.Graphics.SkinImageSet.h"
#include "platform/rtl/System.Streams.h"
#include "platform/rtl/System.TypInfo.h"
#include "platform/vcl/Vcl.Graphics.h"
#include "platform/win/Windows.h"

class TCanvas;
class TOXCResource;
class TOXCCustomResourceCollection;
class TOXCGlyph;

// ---------------------------------------------------------------------------------------------
// Interfaces of the resource system.

// Answers a resource for an ID, of ResourceClass (or a descendant); Sender is the resource that
// asks, which is never answered itself.
class IOXCResourceProvider : public virtual IInterface {
  OXC_INTERFACE("{6B0C51C2-3E4A-4F0B-9C1D-2A7E5D8F1001}")
 public:
  virtual TOXCResource* GetResource(const UnicodeString& ID, TClass ResourceClass, TOXCResource* Sender) = 0;

 protected:
  ~IOXCResourceProvider() = default;
};

// The collection an object resolves its resources through.
class IOXCResourceCollection : public virtual IInterface {
  OXC_INTERFACE("{6B0C51C2-3E4A-4F0B-9C1D-2A7E5D8F1002}")
 public:
  virtual TOXCCustomResourceCollection* GetCollection() = 0;

 protected:
  ~IOXCResourceCollection() = default;
};

class IOXCResourceCollectionSetter : public virtual IInterface {
  OXC_INTERFACE("{6B0C51C2-3E4A-4F0B-9C1D-2A7E5D8F1003}")
 public:
  virtual void SetCollection(TOXCCustomResourceCollection* Value) = 0;

 protected:
  ~IOXCResourceCollectionSetter() = default;
};

class IOXCResourceChangeListener : public virtual IInterface {
  OXC_INTERFACE("{6B0C51C2-3E4A-4F0B-9C1D-2A7E5D8F1004}")
 public:
  // Resource nil: everything may resolve differently now.
  virtual void ResourceChanged(TObject* Sender, TOXCResource* Resource) = 0;

 protected:
  ~IOXCResourceChangeListener() = default;
};

class IOXCResourceChangeNotifier : public virtual IInterface {
  OXC_INTERFACE("{6B0C51C2-3E4A-4F0B-9C1D-2A7E5D8F1005}")
 public:
  virtual void AddListener(IOXCResourceChangeListener* Listener) = 0;
  virtual void RemoveListener(IOXCResourceChangeListener* Listener) = 0;

 protected:
  ~IOXCResourceChangeNotifier() = default;
};

// Objects that carry a glyph (menu items, the hosts of buttons).
class IOXCGlyph : public virtual IInterface {
  OXC_INTERFACE("{6B0C51C2-3E4A-4F0B-9C1D-2A7E5D8F1006}")
 public:
  virtual TOXCGlyph* GetGlyph() = 0;

 protected:
  ~IOXCGlyph() = default;
};

// The listener list of resources and collections.
class TOXCResourceListenerList : public TOXCListenerList {
  OXC_CLASS(TOXCResourceListenerList, TOXCListenerList)
 public:
  using TOXCListenerList::TOXCListenerList;
};

// ---------------------------------------------------------------------------------------------
// The resource base. Change flag 1: the effective value changed; 4: a glyph's frame index, or the
// colour schema of a colour that stores its own value.
class TOXCResource : public TOXCLockablePersistent,
                     public IOXCResourceChangeNotifier,
                     public IOXCResourceChangeListener,
                     public IOXCObjectRemoveNotify {
  OXC_PUBLISHED_CLASS(TOXCResource, TOXCLockablePersistent)
 public:
  static constexpr TOXCChanges ChangeValue = 1;
  static constexpr TOXCChanges ChangeFrame = 4;
  static constexpr Integer MinTargetDPI = 48;
  static constexpr Integer MaxTargetDPI = 480;

  // AOwner: a style, a collection item, or the font that holds a colour; not owned.
  explicit TOXCResource(TObject* AOwner = nullptr) : FOwner(AOwner) {}
  ~TOXCResource() override;
  // Initialize and resolve the ID without reporting, then register with an owner that is a
  // change notifier.
  void AfterConstruction() override;
  // Leaves the owner, tells the listeners that the resource goes, and drops the link.
  void BeforeDestruction() override;

  // A new resource of AClass (made in two phases, with AOwner); nil when AClass is no resource
  // class that can be made by name.
  static TOXCResource* CreateOfClass(TClass AClass, TObject* AOwner);

  const UnicodeString& ID() const noexcept { return FID; }
  // When different, store and resolve.
  virtual void SetID(const UnicodeString& Value);
  const UnicodeString& DefaultID() const noexcept { return FDefaultID; }
  // An ID that followed the old default follows the new one.
  virtual void SetDefaultID(const UnicodeString& Value);
  TOXCResource* Link() const noexcept { return FLink; }
  TObject* Owner() const noexcept { return FOwner; }
  Integer TargetDPI() const noexcept { return FTargetDPI; }
  // Clamped to 48..480.
  void SetTargetDPI(Integer Value);

  // Drops cached effective values.
  virtual void ClearCache() {}
  // ClearCache, then resolves the ID through the owner.
  virtual void UpdateLink();
  // The ID back to DefaultID; the kinds also reset their values.
  virtual void Reset();
  // Inside one update: Reset, ClearCache.
  virtual void Initialize();
  // The class a linked resource must belong to.
  virtual TClass GetResourceClass() const { return ClassType(); }
  virtual Boolean IsEqual(TOXCResource* Other) const = 0;
  virtual Boolean IsIDStored() const { return FID != FDefaultID; }
  // True when there is no link.
  virtual Boolean IsValueStored() const { return FLink == nullptr; }
  // Text for editors; empty here.
  virtual UnicodeString GetDescription() const { return {}; }
  // A new resource of the same class, without owner, assigned from this one.
  virtual TOwned<TOXCResource> Clone();
  // The text of ToString, one line, vertically centred, 2 pixels in from left and right.
  virtual void DrawPreview(TCanvas* Canvas, const TRect& Rect);
  // The class name without "TOXCResource": "Color", "Font", ...
  virtual UnicodeString GetTypeName() const;

  // The description, then " - " and the ID when both are there.
  UnicodeString ToString() const override;
  Boolean IsDefault() const { return !IsIDStored() && !IsValueStored(); }

  // IOXCResourceChangeNotifier: the listeners are mostly the resources linked to this one.
  void AddListener(IOXCResourceChangeListener* Listener) override;
  void RemoveListener(IOXCResourceChangeListener* Listener) override;
  Integer ListenerCount() const noexcept { return FListeners ? FListeners->Count() : 0; }
  // IOXCResourceChangeListener: nil resolves the ID again; a change of the link is ours too.
  void ResourceChanged(TObject* Sender, TOXCResource* Resource) override;
  // IOXCObjectRemoveNotify: a link that goes is resolved anew.
  void Removing(TObject* AObject) override;

 protected:
  // Copies the kind's settings, and the value when AssignValue.
  virtual void DoAssignCore(TOXCResource* Source, Boolean AssignValue) = 0;
  // Change flag 1.
  virtual void LinkChanged();
  virtual void TargetDPIChanged() { ClearCache(); }
  // The owner as a provider, or nil.
  IOXCResourceProvider* OwnerProvider() const noexcept { return FOwnerProvider; }

  // Another resource of our resource class: its ID, then its settings (and value when it has no
  // ID). Resources of other classes change nothing; other objects go to the inherited rule.
  void DoAssign(TPersistent* Source) override;
  // ClearCache, then every listener and the owner hear ResourceChanged(Self, Self).
  void DoChanged(TOXCChanges Changes) override;

 private:
  friend class TOXCCustomResourceCollection;
  // The owner's answer for ID, or nil: when it is no resource of our class, is this resource,
  // is being destroyed or would close a circle of links.
  TOXCResource* ResolveID();
  void SetLink(TOXCResource* Value);
  void NotifyListeners();

  UnicodeString FID;
  UnicodeString FDefaultID;
  TOwned<TOXCResourceListenerList> FListeners;
  TOXCResource* FLink = nullptr;
  TObject* FOwner;
  IOXCResourceProvider* FOwnerProvider = nullptr;
  IOXCResourceChangeListener* FOwnerListener = nullptr;
  Integer FTargetDPI = 96;
  // Raised by a collection whose update batch holds this resource's update open.
  Boolean FHeldByCollection = false;
};

// ---------------------------------------------------------------------------------------------
// A resource with a value of type T: its own, or the link's, or the default.
template <class T>
class TOXCResourceSimple : public TOXCResource {
  OXC_CLASS_NAMED(TOXCResourceSimple, u"TOXCResourceSimple", TOXCResource)
 public:
  using TOXCResource::TOXCResource;

  const T& Value() const noexcept { return FValue; }
  // While the ID is empty the same value does nothing; otherwise the value is stored, the ID
  // cleared (the resource stops following any link) and flag 1 signalled.
  void SetValue(const T& AValue);
  const T& DefaultValue() const noexcept { return FDefaultValue; }

  virtual Boolean IsEqualValues(const T& A, const T& B) const { return A == B; }
  // The value that means nothing is set.
  virtual T GetEmptyValue() const { return T{}; }
  // The link's value when linked; else the default value when the own one is empty.
  virtual T GetValue() const;
  // ID and DefaultID become AID; a value that was the old default becomes the new one.
  virtual void InitializeDefaults(const UnicodeString& AID, const T& ADefaultValue);

  Boolean IsEqual(TOXCResource* Other) const override;
  Boolean IsValueStored() const override;
  void Reset() override;
  void Initialize() override;

 protected:
  void DoAssignCore(TOXCResource* Source, Boolean AssignValue) override;
  TOXCResourceSimple* TypedLink() const noexcept { return static_cast<TOXCResourceSimple*>(Link()); }

  T FValue{};
  T FDefaultValue{};
};

// ---------------------------------------------------------------------------------------------
// A colour. Its empty value is the default-colour marker; Opacity scales the alpha; a colour that
// stores its own value follows the colour schema (when coloration is allowed), so a linked colour
// shows its master's tint and is never tinted twice.
class TOXCResourceColor : public TOXCResourceSimple<TAlphaColor>, public IOXCColorSchema {
  OXC_PUBLISHED_CLASS(TOXCResourceColor, TOXCResourceSimple<TAlphaColor>)
 public:
  using TOXCResourceSimple::InitializeDefaults;
  using TOXCResourceSimple::TOXCResourceSimple;

  // The simple defaults with the empty value; then AlphaSupported.
  void InitializeDefaults(const UnicodeString& AID, Boolean AAlphaSupported = true);
  // The platform colour as the opaque default value; not translucent.
  void InitializeDefaultsEx(const UnicodeString& AID, TColor AColor);

  TAlphaColor GetEmptyValue() const override { return oxAlphaColorDefault; }
  // Computed once and cached until ClearCache.
  TAlphaColor GetValue() const override;
  // The effective value as a platform colour.
  TColor AsColor() const { return oxAlphaColorToColor(GetValue()); }
  void ClearCache() override { FCacheValid = false; }

  TOXCBoolean AllowColoration() const noexcept { return FAllowColoration; }
  void SetAllowColoration(TOXCBoolean Value);
  // True or False when set; with Default the link's, and True without a link.
  Boolean EffectiveAllowColoration() const;
  Byte Opacity() const noexcept { return FOpacity; }
  void SetOpacity(Byte Value);
  const TOXCColorSchema& ColorSchema() const noexcept { return FColorSchema; }
  // Whether the colour may be translucent (styles that paint see-through backgrounds ask).
  Boolean AlphaSupported() const noexcept { return FAlphaSupported; }
  void SetAlphaSupported(Boolean Value) { FAlphaSupported = Value; }

  // IOXCColorSchema: a new schema is stored; flag 4 when the value is the colour's own.
  void ApplyColorSchema(const TOXCColorSchema& Schema) override;

  Boolean IsEqual(TOXCResource* Other) const override;
  void Reset() override;
  void Initialize() override;
  // The colour as text, then " (50%)" below full opacity.
  UnicodeString GetDescription() const override;
  // A swatch as wide as the rectangle is high, the text to its right.
  void DrawPreview(TCanvas* Canvas, const TRect& Rect) override;

 protected:
  void DoAssignCore(TOXCResource* Source, Boolean AssignValue) override;

 private:
  TOXCBoolean FAllowColoration = TOXCBoolean::Default;
  Byte FOpacity = 255;
  TOXCColorSchema FColorSchema;
  Boolean FAlphaSupported = true;
  mutable Boolean FCacheValid = false;
  mutable TAlphaColor FCache = oxAlphaColorDefault;
};

// ---------------------------------------------------------------------------------------------
// Four margins; the empty value is the default value.
class TOXCResourceMargins : public TOXCResourceSimple<TRect> {
  OXC_PUBLISHED_CLASS(TOXCResourceMargins, TOXCResourceSimple<TRect>)
 public:
  using TOXCResourceSimple::TOXCResourceSimple;

  TRect GetEmptyValue() const override { return FDefaultValue; }

  // Index 0..3: Left, Top, Right, Bottom of the effective value.
  Integer GetSide(Integer Index) const;
  // Negative values count as 0; a side that differs from the effective one makes the value the
  // effective rectangle with that side replaced.
  void SetSide(Integer Index, Integer Value);
  Integer Left() const { return GetSide(0); }
  Integer Top() const { return GetSide(1); }
  Integer Right() const { return GetSide(2); }
  Integer Bottom() const { return GetSide(3); }
  void SetLeft(Integer Value) { SetSide(0, Value); }
  void SetTop(Integer Value) { SetSide(1, Value); }
  void SetRight(Integer Value) { SetSide(2, Value); }
  void SetBottom(Integer Value) { SetSide(3, Value); }
  // The common value of the four sides, 0 when they differ.
  Integer All() const;
  void SetAll(Integer Value);

  UnicodeString GetDescription() const override;
};

// ---------------------------------------------------------------------------------------------
class TOXCResourceInteger : public TOXCResourceSimple<Integer> {
  OXC_PUBLISHED_CLASS(TOXCResourceInteger, TOXCResourceSimple<Integer>)
 public:
  using TOXCResourceSimple::TOXCResourceSimple;
  UnicodeString GetDescription() const override;
};

// ---------------------------------------------------------------------------------------------
// A font. Each property answers the own value when assigned, else the link's, else the platform's
// default font (its height at 96 DPI). The colour is a colour resource owned by the font, so it
// too may hold a value or follow an ID.
enum class TOXCResourceFontAssignedValue : uint8_t {
  rfavName,
  rfavColor,
  rfavHeight,
  rfavQuality,
  rfavStyle
};
using enum TOXCResourceFontAssignedValue;
using TOXCResourceFontAssignedValues = TSet<TOXCResourceFontAssignedValue, 4>;
OXC_ENUM_TYPE(TOXCResourceFontAssignedValue, rfavName, rfavColor, rfavHeight, rfavQuality, rfavStyle)
OXC_SET_TYPE(TOXCResourceFontAssignedValues)

class TOXCResourceFont : public TOXCResource, public IOXCColorSchema, public IOXCResourceProvider {
  OXC_PUBLISHED_CLASS(TOXCResourceFont, TOXCResource)
 public:
  using TOXCResource::TOXCResource;
  ~TOXCResourceFont() override;
  // The colour resource goes while the font is whole.
  void BeforeDestruction() override;

  TOXCResourceFontAssignedValues AssignedValues() const noexcept { return FAssignedValues; }
  // Taking rfavColor away makes the colour resource new again.
  void SetAssignedValues(TOXCResourceFontAssignedValues Value);

  Boolean AllowColoration() const;
  void SetAllowColoration(Boolean Value);
  TAlphaColor Color() const;
  void SetColor(TAlphaColor Value);
  UnicodeString ColorID() const;
  void SetColorID(const UnicodeString& Value);
  // Pixels at 96 DPI; negative: the character height.
  Integer Height() const;
  void SetHeight(Integer Value);
  Integer Size() const { return -oxMulDiv(Height(), 72, 96); }
  void SetSize(Integer Value) { SetHeight(-oxMulDiv(Value, 96, 72)); }
  UnicodeString Name() const;
  void SetName(const UnicodeString& Value);
  TFontQuality Quality() const;
  void SetQuality(TFontQuality Value);
  TFontStyles Style() const;
  void SetStyle(TFontStyles Value);

  // The colour resource (owned; its owner is the font).
  TOXCResourceColor* ColorResource() const noexcept { return FColor.get(); }
  // The platform font of the effective values at TargetDPI, made on first use.
  TFont* Font() const;
  // The platform font and the colour into Font.
  void AssignToFont(TFont* Target) const;

  Boolean IsNameStored() const { return FAssignedValues.Contains(rfavName); }
  Boolean IsHeightStored() const { return FAssignedValues.Contains(rfavHeight); }
  Boolean IsQualityStored() const { return FAssignedValues.Contains(rfavQuality); }
  Boolean IsStyleStored() const { return FAssignedValues.Contains(rfavStyle); }
  Boolean IsColorStored() const;
  Boolean IsColorIDStored() const;

  // The platform's default font, whose height is turned to 96 DPI by the system DPI.
  static UnicodeString DefaultFontName() { return TFont::DefaultName; }
  static Integer DefaultFontHeight();

  void ClearCache() override;
  void Reset() override;
  void Initialize() override;
  // Height, style, name, colour or colour ID; the quality alone does not count.
  Boolean IsValueStored() const override;
  Boolean IsEqual(TOXCResource* Other) const override;
  // "<name>, <size>pt".
  UnicodeString GetDescription() const override;
  // Nil also resolves the colour's ID again; a report of the colour resource is a change of ours.
  void ResourceChanged(TObject* Sender, TOXCResource* Resource) override;
  // IOXCColorSchema: to the colour resource.
  void ApplyColorSchema(const TOXCColorSchema& Schema) override;
  // IOXCResourceProvider: the colour's questions (and ours) go to our own owner.
  TOXCResource* GetResource(const UnicodeString& ID, TClass ResourceClass, TOXCResource* Sender) override;

 protected:
  void DoAssignCore(TOXCResource* Source, Boolean AssignValue) override;
  // A platform font: its colour (opaque), height, style, quality and name.
  void DoAssign(TPersistent* Source) override;
  void AssignTo(TPersistent* Dest) override;

 private:
  TOXCResourceFont* FontLink() const noexcept { return static_cast<TOXCResourceFont*>(Link()); }
  // Inside one update: marks Member assigned and signals flag 1 when Changed.
  void ValueSet(TOXCResourceFontAssignedValue Member, Boolean ValueChanged);

  mutable TOwned<TFont> FFont;
  TOXCResourceFontAssignedValues FAssignedValues;
  Integer FHeight = 0;
  UnicodeString FName;
  TFontQuality FQuality = fqDefault;
  TFontStyles FStyle;
  TOwned<TOXCResourceColor> FColor;
};

// ---------------------------------------------------------------------------------------------
// A texture: a skin image set of its own (while it has no link), or the image of its link. The
// current image is the set's best one for TargetDPI, tinted with the colour schema when
// coloration is allowed; ImageDPI is the density it is drawn at (96 draws it pixel for pixel).
class TOXCResourceTexture : public TOXCResource, public IOXCColorSchema {
  OXC_PUBLISHED_CLASS(TOXCResourceTexture, TOXCResource)
 public:
  using TOXCResource::TOXCResource;
  ~TOXCResourceTexture() override;
  void BeforeDestruction() override;

  // True exactly when there is no link. False: the ID back to DefaultID; True: the ID cleared.
  Boolean Overriden() const noexcept { return Link() == nullptr; }
  void SetOverriden(Boolean Value);
  TOXCBoolean AllowColoration() const noexcept { return FAllowColoration; }
  void SetAllowColoration(TOXCBoolean Value);
  TOXCBoolean Scalable() const noexcept { return FScalable; }
  void SetScalable(TOXCBoolean Value);
  // Scalable True or False decides; with Default an own image scales and a linked one asks its link.
  Boolean EffectivelyScalable() const;
  const TOXCColorSchema& ColorSchema() const noexcept { return FColorSchema; }

  // The own image set; nil while linked.
  TOXCSkinImageSet* ImageSet() const noexcept { return FImageSet.get(); }
  // The current image (held by the texture), or nil.
  TOXCSkinImageSetItem* Image() const noexcept { return FImage; }
  Integer ImageDPI() const noexcept { return FImageDPI; }

  // The image for DPI: own (tinted when allowed) or the link's with our coloration flag (the given
  // one when not Default).
  virtual TOXCSkinImageSetItem* GetImage(Integer DPI, TOXCBoolean AAllowColoration);
  // The current image's frame byte (0 without image).
  virtual Byte GetFrameByte() const;
  Integer FrameCount() const;
  // The frame size of the current image, scaled by ImageDPI.
  Integer FrameWidth() const;
  Integer FrameHeight() const;

  // The "Data" stream of the texture: the own image set's stream form, written only while the
  // texture has its own image and no ID. Reading it makes the texture own its image.
  Boolean IsDataStored() const;
  void ReadData(TStream* Stream);
  void WriteData(TStream* Stream);

  // One frame, greyed when not enabled.
  void Draw(TCanvas* Canvas, const TRect& Rect, Integer FrameIndex = 0, Boolean Enabled = true,
            Byte Alpha = 255);
  // Only the borders of Sides: the rectangle grows outward on the other sides by the image's
  // margins (scaled), and the frame is drawn into it clipped to Rect.
  void DrawClipped(TCanvas* Canvas, const TRect& Rect, Integer FrameIndex, TOXCBorders Sides,
                   Byte Alpha = 255);
  // One frame drawn at its own size into a temporary DIB, then blended into Rect.
  void DrawBlended(TCanvas* Canvas, const TRect& Rect, Integer FrameIndex, Byte Alpha = 255,
                   Boolean Smooth = false);

  // IOXCColorSchema: a new schema fetches the image again.
  void ApplyColorSchema(const TOXCColorSchema& Schema) override;

  TClass GetResourceClass() const override { return TOXCResourceTexture::StaticClass(); }
  void ResourceChanged(TObject* Sender, TOXCResource* Resource) override;
  void Reset() override;
  void Initialize() override;
  // Own data, or Scalable set.
  Boolean IsValueStored() const override;
  Boolean IsEqual(TOXCResource* Other) const override;
  // "<width>x<height>" of a frame at ImageDPI, or "No Image".
  UnicodeString GetDescription() const override;

 protected:
  void DoAssignCore(TOXCResource* Source, Boolean AssignValue) override;
  // Another resource: the resource rule. Any other object goes into the own image set, which the
  // texture then uses; nil empties it.
  void DoAssign(TPersistent* Source) override;
  void LinkChanged() override;
  void TargetDPIChanged() override;
  // "Data": the own image set's stream (ReadData, WriteData, IsDataStored).
  void DefineProperties(TFiler* Filer) override;
  // Fetches the current image for TargetDPI again; flag 1 when it is another one.
  void UpdateImage();

 private:
  TOXCResourceTexture* TextureLink() const noexcept { return static_cast<TOXCResourceTexture*>(Link()); }
  // The own set exists exactly while there is no link (and the texture is not dying).
  void UpdateImageSet();
  void ImageSetChanged(TObject* Sender);

  TOXCBoolean FAllowColoration = TOXCBoolean::Default;
  TOXCColorSchema FColorSchema;
  TOXCSkinImageSetItem* FImage = nullptr;
  Integer FImageDPI = 96;
  TOwned<TOXCSkinImageSet> FImageSet;
  TOXCBoolean FScalable = TOXCBoolean::Default;
};

// ---------------------------------------------------------------------------------------------
// A texture with a frame of it: the index stays within the current image's frames.
class TOXCGlyph : public TOXCResourceTexture {
  OXC_PUBLISHED_CLASS(TOXCGlyph, TOXCResourceTexture)
 public:
  using TOXCResourceTexture::TOXCResourceTexture;

  Integer FrameIndex() const noexcept { return FFrameIndex; }
  // Clamped to 0..FrameCount - 1; a change signals flag 4.
  void SetFrameIndex(Integer Value);

 protected:
  // Clamps the frame index again after every change.
  void DoChanged(TOXCChanges Changes) override;
  void DoAssignCore(TOXCResource* Source, Boolean AssignValue) override;

 private:
  Integer ClampFrameIndex(Integer Value) const;
  Integer FFrameIndex = 0;
};

// =============================================================================================
// Resource collections.

class TOXCResourceCollectionItems;

// The registry of resource classes that collections create by name. Every class registered here
// is also in the platform's class registry, so that streaming finds it.
class TOXCResourceClassRepository {
 public:
  TOXCResourceClassRepository() = delete;
  static void Register(TClass AClass);
  static void Unregister(TClass AClass);
  // The registered classes in registration order; empty when none is.
  static std::vector<TClass> Classes();
};

// One named resource of a collection. Its resource is owned and has the item as its owner, so
// the resource's questions go to the collection and its changes come back as the item's change.
class TOXCResourceCollectionItem : public TOXCCollectionItem,
                                   public IOXCResourceChangeListener,
                                   public IOXCResourceCollection,
                                   public IOXCResourceProvider {
  OXC_PUBLISHED_CLASS(TOXCResourceCollectionItem, TOXCCollectionItem)
 public:
  using TOXCCollectionItem::TOXCCollectionItem;
  ~TOXCResourceCollectionItem() override;
  // Leaves the ID dictionary first, then frees the resource.
  void BeforeDestruction() override;

  // The dotted ID (this hides the collection item's numeric ID on purpose: the numeric one is
  // still reached through TCollectionItem).
  const UnicodeString& ID() const noexcept { return FID; }
  // The dictionary follows (a later item of the same ID wins); the whole collection changes.
  void SetID(const UnicodeString& Value);
  const UnicodeString& Description() const noexcept { return FDescription; }
  void SetDescription(const UnicodeString& Value) { FDescription = Value; }
  const UnicodeString& ResourceClassName() const noexcept { return FResourceClassName; }
  // A class name as registered, or the part after "TOXCResource" ("Color"). A name that names no
  // class, or a class that is no resource, raises EInvalidCast "The %s is not valid resource";
  // otherwise the old resource goes and a new one of the class comes (none for an empty name).
  void SetResourceClassName(const UnicodeString& Value);
  TOXCResource* Resource() const noexcept { return FResource.get(); }
  // Assigns into the existing resource.
  void SetResource(TOXCResource* Value);

  TOXCResourceCollectionItems* Items() const;
  // "<empty>" without a resource, else the description, else the ID.
  UnicodeString DisplayName() override;

  // IOXCResourceChangeListener: the resource's report becomes the item's change.
  void ResourceChanged(TObject* Sender, TOXCResource* Resource) override;
  // IOXCResourceCollection, IOXCResourceProvider: the holding collection's.
  TOXCCustomResourceCollection* GetCollection() override;
  TOXCResource* GetResource(const UnicodeString& AID, TClass ResourceClass, TOXCResource* Sender) override;

 private:
  UnicodeString FID;
  UnicodeString FDescription;
  UnicodeString FResourceClassName;
  TOwned<TOXCResource> FResource;
};

// The items of a collection with their ID dictionary.
class TOXCResourceCollectionItems : public TOXCCollection {
  OXC_CLASS(TOXCResourceCollectionItems, TOXCCollection)
 public:
  explicit TOXCResourceCollectionItems(TOXCCustomResourceCollection* ACollection);

  TOXCResourceCollectionItem* Add() { return static_cast<TOXCResourceCollectionItem*>(TCollection::Add()); }
  // A new item with ID and a resource of the class named ResourceClassName.
  TOXCResourceCollectionItem* Add(const UnicodeString& ID, const UnicodeString& ResourceClassName);
  TOXCResourceCollectionItem* Items(Integer Index) const {
    return static_cast<TOXCResourceCollectionItem*>(TCollection::Items(Index));
  }
  // The resource of the item under ID when it belongs to ResourceClass; else nil.
  TOXCResource* Find(const UnicodeString& ID, TClass ResourceClass) const;
  TOXCResourceCollectionItem* FindItem(const UnicodeString& ID) const;
  TOXCCustomResourceCollection* Collection() const noexcept { return FCollection; }

 protected:
  // The collection hears ResourceChanged with the item's resource, or nil for a batch.
  void UpdateCore(TCollectionItem* Item) override;

 private:
  friend class TOXCResourceCollectionItem;
  void DictionaryRemove(const UnicodeString& ID, TOXCResourceCollectionItem* Item);
  void DictionaryAdd(const UnicodeString& ID, TOXCResourceCollectionItem* Item);

  TOXCCustomResourceCollection* FCollection;
  TOXCDictionary<UnicodeString, TOXCResourceCollectionItem*> FDictionary;
};

// The collection base: items by ID, listeners, and update batches that reach every listener (and
// every item's resource) as one change.
class TOXCCustomResourceCollection : public TOXCComponent,
                                     public IOXCUpdateLock,
                                     public IOXCResourceProvider,
                                     public IOXCResourceChangeNotifier,
                                     public IOXCResourceChangeListener,
                                     public IOXCColorSchema {
  OXC_PUBLISHED_CLASS(TOXCCustomResourceCollection, TOXCComponent)
 public:
  explicit TOXCCustomResourceCollection(TComponent* AOwner = nullptr);
  ~TOXCCustomResourceCollection() override;
  // Tells every listener Removing(Self) and forgets them, then clears the items.
  void BeforeDestruction() override;

  TOXCResourceCollectionItems* Items() const noexcept { return FItems.get(); }
  // Copies the items of Value.
  void SetItems(TOXCResourceCollectionItems* Value) { FItems->Assign(Value); }

  // The own item's resource of that ID and class, unless it is Sender; else the master's answer.
  TOXCResource* GetResource(const UnicodeString& ID, TClass ResourceClass, TOXCResource* Sender) override;
  // Nil here.
  virtual TOXCResource* GetResourceFromMaster(const UnicodeString& ID, TClass ResourceClass,
                                              TOXCResource* Sender);
  // Inside one update: every item's resource resolves its ID again, then every listener hears
  // ResourceChanged(Self, Resource).
  virtual void ResourceChanged(TOXCResource* Resource);
  // Every item's resource that follows colour schemas, inside one update.
  void ApplyColorSchema(const TOXCColorSchema& Schema) override;
  // Calls Proc for every item that has a resource.
  void EnumResources(const std::function<void(TOXCResource* Resource)>& Proc) const;

  // Passed to the listeners that take update locks, around the items' own batch; the resources of
  // the items hold their reports until the batch ends.
  void BeginUpdate() override;
  void EndUpdate() override;
  Integer UpdateCount() const noexcept { return FUpdateCount; }

  // Reads the items from a stream of the collection format through the installed reader; the
  // items are cleared first.
  void LoadFromStream(TStream* Stream);
  // The theme named Name through the installed loader (by default the RT_RCDATA resource of
  // Instance, read by LoadFromStream; a missing resource leaves the collection empty).
  void LoadFromResource(HINSTANCE Instance, const UnicodeString& Name);

  void AddListener(IOXCResourceChangeListener* Listener) override;
  void RemoveListener(IOXCResourceChangeListener* Listener) override;
  Integer ListenerCount() const noexcept { return FListeners->Count(); }
  // IOXCResourceChangeListener: a change of the master (or the root) is a change of everything.
  void ResourceChanged(TObject* Sender, TOXCResource* Resource) override;

 private:
  // Ends the hold of the batch on the items' resources.
  void ReleaseResources();

  TOwned<TOXCResourceCollectionItems> FItems;
  TOwned<TOXCResourceListenerList> FListeners;
  Integer FUpdateCount = 0;
};

// A collection with a master, which answers what it does not hold; without a master the root
// does. A master that would close a circle is refused.
class TOXCResourceCollection : public TOXCCustomResourceCollection {
  OXC_PUBLISHED_CLASS(TOXCResourceCollection, TOXCCustomResourceCollection)
 public:
  using TOXCCustomResourceCollection::TOXCCustomResourceCollection;
  // Listens to the root from the start.
  void AfterConstruction() override;
  void BeforeDestruction() override;

  TOXCCustomResourceCollection* MasterCollection() const noexcept { return FMasterCollection; }
  // Raises EInvalidOperation "Circular master collection", changing nothing, when Value is this
  // collection or has it in its own master chain.
  void SetMasterCollection(TOXCCustomResourceCollection* Value);

  TOXCResource* GetResourceFromMaster(const UnicodeString& ID, TClass ResourceClass,
                                      TOXCResource* Sender) override;

 protected:
  // A master that is freed leaves the collection to the root.
  void Notification(TComponent* AComponent, TOperation Operation) override;

 private:
  TOXCCustomResourceCollection* FMasterCollection = nullptr;
};

// The process-wide root collection: the light or dark theme, made on first use. Class-level
// access only; the object itself lives in the module.
class TOXCRootResourceCollection {
 public:
  TOXCRootResourceCollection() = delete;
  // Makes the root on first use; nil once the module is finalized.
  static TOXCCustomResourceCollection* GetInstance();
  // Nil once finalized.
  static TOXCResource* GetResource(const UnicodeString& ID, TClass ResourceClass, TOXCResource* Sender);
  // Makes the root when needed.
  static void AddListener(IOXCResourceChangeListener* Listener);
  // Only when the root exists.
  static void RemoveListener(IOXCResourceChangeListener* Listener);
  // The root without making it.
  static TOXCCustomResourceCollection* Existing() noexcept;
  static Boolean Finalized() noexcept;
};

// The theme names of the root: "OXCDEFAULTSKIN", and with "_DARK" for dark mode.
inline constexpr const char16_t* SResourceDefaultSkin = u"OXCDEFAULTSKIN";
inline constexpr const char16_t* SResourceDarkSuffix = u"_DARK";
// The cursors the root loads from the program's resources on first use.
inline constexpr Integer crDragRemove = -31;
inline constexpr Integer crDragLink = -32;

// Fills Collection with the theme Name of Instance. Replaceable, so that a program (or a test)
// can supply the themes in another way; the default reads the RT_RCDATA resource.
using TOXCResourceCollectionLoader = void (*)(TOXCCustomResourceCollection* Collection, HINSTANCE Instance,
                                              const UnicodeString& Name);
// Installs Loader (nil: the default) and answers the one before.
TOXCResourceCollectionLoader oxSetResourceCollectionLoader(TOXCResourceCollectionLoader Loader);
// Reads a stream of the collection format into Collection. Installed by the reader of the theme
// tables; without one LoadFromStream raises EInvalidOperation.
using TOXCResourceCollectionReader = void (*)(TOXCCustomResourceCollection* Collection, TStream* Stream);
TOXCResourceCollectionReader oxSetResourceCollectionReader(TOXCResourceCollectionReader Reader);

// Replaces the collection a control refers to: Listener leaves the old one (and Owner its free
// notification) and joins the new one. True when the value changed.
Boolean oxLinkResourceCollection(TOXCCustomResourceCollection*& Field, TComponent* Owner,
                                 IOXCResourceChangeListener* Listener,
                                 TOXCCustomResourceCollection* NewValue);

// Module start-up: registers the resource classes (Color, Font, Margins, Texture, Integer) and
// allows the root again.
void InitializeResources();
// Marks the root finalized, re-creates the hint window when hints are on, frees the root and
// unregisters the resource classes.
void FinalizeResources();

// =============================================================================================
// Styles.
//
// A style is the object through which a control reaches its theme resources. Each style class
// publishes indexed resource properties (ColorText, Font, Texture ...) and gives them default IDs
// of the built-in theme; the style resolves them through its Collection, else its owner's
// collection, else the root, keeps them at its DPI, passes colour-schema tints on, and tells its
// owner once per batch when anything it depends on changed. It listens to the root for its whole
// life and to its Collection while one is set, so a theme reload or a collection's batch reaches
// it as one update and yields one report.

class TOXCStyle;

// The resources of one kind by index. A resource is made on first access, with the style as its
// owner and at the style's DPI; the map owns it.
template <class T>
class TOXCStyleMap : public TOXCDictionary<Integer, TOXCResource*> {
  using TBase = TOXCDictionary<Integer, TOXCResource*>;
  OXC_CLASS_NAMED(TOXCStyleMap, u"TOXCStyleMap", TBase)
 public:
  explicit TOXCStyleMap(TOXCStyle* AStyle);

  TOXCStyle* Style() const noexcept { return FStyle; }
  // The resource under Index, made and added on first access.
  T* GetResource(Integer Index);
  // The resource under Index when it was made; nil otherwise.
  T* Find(Integer Index) const;
  // Clears, then every resource of Source is assigned into a resource of ours under its index.
  // Each new resource takes the source's default ID and default value first, so that it is
  // stored and falls back exactly as the source does.
  void Assign(const TOXCStyleMap& Source);
  void EnumResources(const std::function<void(TOXCResource* Resource)>& Proc) const;
  // Every resource, inside its own update: the cache dropped and the ID resolved again.
  void RefreshResources();
  void SetTargetDPI(Integer Value);

 private:
  TOXCStyle* FStyle;
};

using TOXCStyleColorsMap = TOXCStyleMap<TOXCResourceColor>;
using TOXCStyleFontsMap = TOXCStyleMap<TOXCResourceFont>;
using TOXCStyleIntegersMap = TOXCStyleMap<TOXCResourceInteger>;
using TOXCStyleMarginsMap = TOXCStyleMap<TOXCResourceMargins>;
using TOXCStyleTexturesMap = TOXCStyleMap<TOXCResourceTexture>;

// The style base. Change flag 1: a resource changed (or was assigned); 2: the target DPI.
class TOXCStyle : public TOXCLockablePersistent,
                  public IOXCResourceProvider,
                  public IOXCResourceCollectionSetter,
                  public IOXCResourceCollection,
                  public IOXCResourceChangeListener,
                  public IOXCColorSchema,
                  public IOXCObjectRemoveNotify {
  OXC_PUBLISHED_CLASS(TOXCStyle, TOXCLockablePersistent)
 public:
  static constexpr TOXCChanges ChangeResources = 1;
  static constexpr TOXCChanges ChangeTargetDPI = 2;

  // AOwner (a control, a form, a sub-class ...) is not owned; it is asked for a collection and
  // told about changes through interfaces only.
  explicit TOXCStyle(TObject* AOwner = nullptr);
  ~TOXCStyle() override;
  // Joins the root's listeners, then gives the resources their defaults without a report.
  void AfterConstruction() override;
  // Reports nothing any more, leaves the root and the Collection, and frees the resources.
  void BeforeDestruction() override;

  TObject* Owner() const noexcept { return FOwner; }
  // Nil: the owner's collection, else the root.
  TOXCCustomResourceCollection* Collection() const noexcept { return FCollection; }
  // IOXCResourceCollectionSetter: when the value differs, the style leaves the old collection,
  // listens to the new one and resolves every resource again.
  void SetCollection(TOXCCustomResourceCollection* Value) override;
  Integer TargetDPI() const noexcept { return FTargetDPI; }

  // The resources by index (per kind: a colour and a font may both use index 0), made on first
  // access; the setters assign into them; a resource is stored when it was made and is not
  // default (another ID than its default one, or a value of its own).
  TOXCResourceColor* GetColor(Integer Index) { return FColors->GetResource(Index); }
  TOXCResourceFont* GetFont(Integer Index) { return FFonts->GetResource(Index); }
  TOXCResourceInteger* GetInteger(Integer Index) { return FIntegers->GetResource(Index); }
  TOXCResourceMargins* GetMargins(Integer Index) { return FMargins->GetResource(Index); }
  TOXCResourceTexture* GetTexture(Integer Index) { return FTextures->GetResource(Index); }
  void SetColor(Integer Index, TOXCResourceColor* Value) { GetColor(Index)->Assign(Value); }
  void SetFont(Integer Index, TOXCResourceFont* Value) { GetFont(Index)->Assign(Value); }
  void SetInteger(Integer Index, TOXCResourceInteger* Value) { GetInteger(Index)->Assign(Value); }
  void SetMargins(Integer Index, TOXCResourceMargins* Value) { GetMargins(Index)->Assign(Value); }
  void SetTexture(Integer Index, TOXCResourceTexture* Value) { GetTexture(Index)->Assign(Value); }
  Boolean IsColorStored(Integer Index) const { return IsStored(FColors->Find(Index)); }
  Boolean IsFontStored(Integer Index) const { return IsStored(FFonts->Find(Index)); }
  Boolean IsIntegerStored(Integer Index) const { return IsStored(FIntegers->Find(Index)); }
  Boolean IsMarginsStored(Integer Index) const { return IsStored(FMargins->Find(Index)); }
  Boolean IsTextureStored(Integer Index) const { return IsStored(FTextures->Find(Index)); }

  const TOXCStyleColorsMap& Colors() const noexcept { return *FColors; }
  const TOXCStyleFontsMap& Fonts() const noexcept { return *FFonts; }
  const TOXCStyleIntegersMap& Integers() const noexcept { return *FIntegers; }
  const TOXCStyleMarginsMap& Margins() const noexcept { return *FMargins; }
  const TOXCStyleTexturesMap& Textures() const noexcept { return *FTextures; }

  // A resource of ours (Resource's owner is this style) signals flag 1; anything else (nil: all
  // may resolve differently now) resolves every resource again inside one update, so that the
  // links that changed make one report.
  void Refresh(TOXCResource* Resource = nullptr);
  // Every resource back to its defaults: the maps cleared, then InitializeResources; flag 1.
  void Reset();
  // Calls Refresh for every published property of AObject that holds a style. Properties that
  // hold components are skipped, and the search does not descend into other objects.
  static void RefreshStyles(TObject* AObject);

  // The slots after the base's (DoAssign, DoChanged, BeginUpdate, CancelUpdate, EndUpdate).
  // When Value differs: inside one update it is stored and passed to every resource; flag 2.
  virtual void SetTargetDPI(Integer Value);
  virtual void EnumResources(const std::function<void(TOXCResource* Resource)>& Proc) const;

  // IOXCResourceProvider: the Collection's answer (else the owner's collection's, else the
  // root's); nil when there is no collection at all (the root after finalization).
  TOXCResource* GetResource(const UnicodeString& ID, TClass ResourceClass, TOXCResource* Sender) override;
  // IOXCResourceCollection: the Collection, else the owner's; nil means the root.
  TOXCCustomResourceCollection* GetCollection() override;
  // IOXCResourceChangeListener: Refresh.
  void ResourceChanged(TObject* Sender, TOXCResource* Resource) override;
  // IOXCColorSchema: inside one update, to every resource that follows colour schemas.
  void ApplyColorSchema(const TOXCColorSchema& Schema) override;
  // IOXCObjectRemoveNotify: the Collection going away leaves the style to the owner or the root.
  void Removing(TObject* AObject) override;

 protected:
  // Only from another style: its Collection, its resources (at our DPI); flag 1.
  void DoAssign(TPersistent* Source) override;
  // The owner hears ResourceChanged(Self, nil); what is signalled while it reacts is dropped.
  void DoChanged(TOXCChanges Changes) override;
  // Each map assigns the corresponding map of Source.
  virtual void DoAssignResources(TOXCStyle* Source);
  // Every map cleared, then InitializeResources.
  virtual void DoReset();
  // Every map's RefreshResources.
  virtual void RefreshResources(TOXCResource* Resource);
  virtual void SetTargetDPIOfResources(Integer Value);
  // Each style class gives its resources their default IDs here (empty in the base).
  virtual void InitializeResources() {}

 private:
  static Boolean IsStored(const TOXCResource* Resource) { return Resource && !Resource->IsDefault(); }

  TOXCCustomResourceCollection* FCollection = nullptr;
  TOwned<TOXCStyleColorsMap> FColors;
  TOwned<TOXCStyleFontsMap> FFonts;
  TOwned<TOXCStyleIntegersMap> FIntegers;
  TOwned<TOXCStyleMarginsMap> FMargins;
  TObject* FOwner;
  Integer FTargetDPI = 96;
  TOwned<TOXCStyleTexturesMap> FTextures;
};

// For every published property of AObject that holds an object other than a component: an object
// that follows colour schemas gets Schema; any other is searched the same way, through its own
// published properties. Each object is visited once, so that objects that refer to each other end
// the search. Controls tint all their styles with it.
void oxApplyColorSchemaToProperties(TObject* AObject, const TOXCColorSchema& Schema);

// =============================================================================================
// Template code.

template <class T>
void TOXCResourceSimple<T>::SetValue(const T& AValue) {
  if (ID().empty() && IsEqualValues(AValue, FValue)) return;
  TUpdateScope Update(*this);
  FValue = AValue;
  SetID({});
  Changed(ChangeValue);
}

template <class T>
T TOXCResourceSimple<T>::GetValue() const {
  if (Link()) return TypedLink()->GetValue();
  if (IsEqualValues(FValue, GetEmptyValue())) return FDefaultValue;
  return FValue;
}

template <class T>
void TOXCResourceSimple<T>::InitializeDefaults(const UnicodeString& AID, const T& ADefaultValue) {
  TUpdateScope Update(*this);
  SetID(AID);
  SetDefaultID(AID);
  if (IsEqualValues(FValue, FDefaultValue)) FValue = ADefaultValue;
  FDefaultValue = ADefaultValue;
  ClearCache();
  Changed(ChangeValue);
}

template <class T>
Boolean TOXCResourceSimple<T>::IsEqual(TOXCResource* Other) const {
  auto* O = dynamic_cast<TOXCResourceSimple*>(Other);
  return O && IsEqualValues(GetValue(), O->GetValue());
}

template <class T>
Boolean TOXCResourceSimple<T>::IsValueStored() const {
  return !Link() && !IsEqualValues(FValue, GetEmptyValue()) && !IsEqualValues(FValue, FDefaultValue);
}

template <class T>
void TOXCResourceSimple<T>::Reset() {
  FValue = GetEmptyValue();
  TOXCResource::Reset();
}

template <class T>
void TOXCResourceSimple<T>::Initialize() {
  FDefaultValue = GetEmptyValue();
  TOXCResource::Initialize();
}

template <class T>
void TOXCResourceSimple<T>::DoAssignCore(TOXCResource* Source, Boolean AssignValue) {
  if (!AssignValue) return;
  auto* S = dynamic_cast<TOXCResourceSimple*>(Source);
  if (!S) return;
  // The plain value (link, own or default): what a kind adds on top, such as a colour's opacity
  // and tint, comes with the kind's own settings.
  const T V = S->TOXCResourceSimple::GetValue();
  if (!IsEqualValues(V, FValue)) {
    FValue = V;
    ClearCache();
    Changed(ChangeValue);
  }
}
