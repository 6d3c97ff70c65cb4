/*
 * Keeps a skin in memory and moves it between a ZIP archive and live objects. Loading fills the
 * file container, parses "skin.xml" from it into details, palette, themes, glyphs and variables,
 * and then activates the default theme; saving runs the other way, with Flush turning the objects
 * back into container members before the archive is written. The XML code and GetHash work on the
 * same member streams, so they put stream positions back for the next reader. Glyph textures
 * belong to their dictionary but need the owning skin, while smart images cache one render copy
 * until their pixels change.
 */
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.h"

#include <algorithm>

#include "OXC/Base/OXC.Classes.Collections.Hash.h"
#include "OXC/Base/OXC.Hashes.h"
#include "OXC/Base/OXC.Utils.FileSystem.h"
#include "platform/rtl/System.Variants.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Drawables.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Themes.h"

namespace {

const UnicodeString SkinXmlName = u"skin.xml";
constexpr const char16_t* SSkinNotSpecified = u"The Skin was not specified. Collection is in read-only state";

// The keys of a dictionary in ordinal order: the slot order of a hash table says nothing about
// the content, and "skin.xml" must come out the same for the same content.
template <class TDict>
std::vector<UnicodeString> SortedKeys(const TDict& Dict) {
  std::vector<UnicodeString> Keys;
  Keys.reserve(static_cast<size_t>(Dict.Count()));
  for (const auto& Item : Dict)
    Keys.push_back(Item.Key);
  // Upper-case letters sort before lower-case ones: "menu.sendToPlaylists" comes before
  // "menu.sendto", because T (84) is less than t (116).
  std::sort(Keys.begin(), Keys.end());
  return Keys;
}

}  // namespace

// =============================================================================================
// TEKOSkinDetails

Boolean TEKOSkinDetails::Equals(const TEKOSkinDetails* Other) const {
  // A null Other is unequal rather than an error. Comparing the density with == is reliable
  // because the clamp keeps NaN out of the field.
  return Other && FAuthor == Other->FAuthor && FColorationMode == Other->FColorationMode &&
         FDensity == Other->FDensity && FName == Other->FName && FVersion == Other->FVersion;
}

// A null source or the object itself changes nothing. The density is copied without a new clamp,
// since the source's value already went through one.
void TEKOSkinDetails::Assign(const TEKOSkinDetails* Source) {
  if (!Source || Source == this) return;
  FAuthor = Source->FAuthor;
  FColorationMode = Source->FColorationMode;
  FDensity = Source->FDensity;
  FName = Source->FName;
  FVersion = Source->FVersion;
}

// The caller owns the result. The copying is left to Assign, so a new field has to be added there,
// and also in Equals and in both XML methods.
TOwned<TEKOSkinDetails> TEKOSkinDetails::Clone() const {
  auto Result = MakeOwned<TEKOSkinDetails>();
  Result->Assign(this);
  return Result;
}

// Clamps to the range that the rest of the skin relies on: 0.2 becomes 0.5, 1.25 stays, 4 becomes
// 3.
void TEKOSkinDetails::SetDensity(Single Value) noexcept {
  // Written so that a NaN lands on the lower bound too.
  if (!(Value >= 0.5f))
    Value = 0.5f;
  else if (Value > 3.0f)
    Value = 3.0f;
  FDensity = Value;
}

void TEKOSkinDetails::LoadFromXML(const TOXCXMLNode* Node) {
  const TOXCXMLAttributes* A = Node->Attributes();
  // The density first: it is the one attribute whose bad text stops the load, and it should stop
  // it before anything of the details changed.
  const Double Density = A->GetValueAsDouble(u"density", 0);
  FName = A->GetValue(u"name");
  FAuthor = A->GetValue(u"author");
  SetDensity(static_cast<Single>(Density));
  FVersion = A->GetValueAsInteger(u"version", 0);
  SetColorationMode(A->GetValueAsInteger(u"colorationMode", 1));
}

// The 8-bit coloration mode is widened with its sign, so a mode set as 200 is written as -56 and
// loads as -56 again: the value is stable after the first narrowing.
void TEKOSkinDetails::SaveToXML(TOXCXMLNode* Node) const {
  TOXCXMLAttributes* A = Node->Attributes();
  A->SetValue(u"name", FName);
  A->SetValue(u"author", FAuthor);
  A->SetValueAsDouble(u"density", static_cast<Double>(FDensity));
  A->SetValueAsInteger(u"version", FVersion);
  A->SetValueAsInteger(u"colorationMode", FColorationMode);
}

// =============================================================================================
// TEKOSkinVariables

TEKOSkinVariables::TEKOSkinVariables() = default;

// Default stands in only for a missing name. A variable stored with the value 0 returns 0, not
// Default.
Integer TEKOSkinVariables::Get(const UnicodeString& Name, Integer Default) const {
  Integer Value = 0;
  return TryGetValue(Name, Value) ? Value : Default;
}

// The element names of the children are not checked; each child counts as a variable. The old
// entries are gone before the first child is read, so when a repeated name raises, the set holds
// just the entries added up to that point.
void TEKOSkinVariables::LoadFromXML(const TOXCXMLNode* Node) {
  Clear();
  for (const TOXCXMLNode* Child : Node->SubNodes())
    Add(Child->Attributes()->GetValue(u"name"), Child->Attributes()->GetValueAsInteger(u"value", 0));
}

void TEKOSkinVariables::SaveToXML(TOXCXMLNode* Node) const {
  // Sorted names keep the XML text, and with it the skin's hash, independent of the order in which
  // variables were added.
  for (const UnicodeString& Name : SortedKeys(*this)) {
    TOXCXMLNode* Child = Node->Add(u"variable");
    Child->Attributes()->SetValue(u"name", Name);
    Child->Attributes()->SetValueAsInteger(u"value", Get(Name, 0));
  }
}

// =============================================================================================
// TEKOSkinGlyphs

TEKOSkinGlyphs::TEKOSkinGlyphs(TEKOSkin* ASkin) : TBase(TDictionaryOwnerships{doOwnsValues}), FSkin(ASkin) {}

// The array is built at the first call and lives on as a static, so the returned span can be kept
// without copying the names.
std::span<const UnicodeString> TEKOSkinGlyphs::StandardGlyphNames() {
  static const UnicodeString Names[] = {
      u"glyph.home",          u"glyph.dspManager", u"glyph.bookmarks",
      u"glyph.queue",         u"glyph.settings",   u"glyph.playlist",
      u"glyph.favorites",     u"glyph.sleepTimer", u"glyph.musiclibrary",
      u"glyph.playlistgroup", u"menu.add",         u"menu.addFolder",
      u"menu.appearance",     u"menu.bookmark",    u"menu.delete",
      u"menu.edit",           u"menu.enqueue",     u"menu.enqueueToTop",
      u"menu.export",         u"menu.favorite",    u"menu.find",
      u"menu.findMissed",     u"menu.goToAlbum",   u"menu.goToPlaylist",
      u"menu.goToTime",       u"menu.grant",       u"menu.groupBy",
      u"menu.import",         u"menu.importByUrl", u"menu.info",
      u"menu.insert",         u"menu.link",        u"menu.more",
      u"menu.musicfx",        u"menu.new",         u"menu.open",
      u"menu.partRepeat",     u"menu.pin",         u"menu.play",
      u"menu.playShuffled",   u"menu.queue",       u"menu.remove",
      u"menu.rename",         u"menu.restart",     u"menu.ringtone",
      u"menu.save",           u"menu.sendto",      u"menu.sendToPlaylists",
      u"menu.settings",       u"menu.share",       u"menu.sortBy",
      u"menu.soundeffects",   u"menu.suspend",     u"menu.thumbnailSet",
      u"menu.thumbnailUnset", u"menu.ungroup",     u"menu.unpin",
      u"menu.update",         u"menu.volume",      u"thumbnail.album",
      u"thumbnail.artist",    u"thumbnail.genre",  u"thumbnail.folder",
  };
  return Names;
}

void TEKOSkinGlyphs::CheckSkin() const {
  if (!FSkin) throw EInvalidOperation(SSkinNotSpecified);
}

// The texture is still outside the dictionary when it is returned. Callers fill it first and add
// it afterwards, so filling it does not reach OnGlyphChange, which ValueNotify binds only on
// adding.
TOwned<TEKOTexture> TEKOSkinGlyphs::NewTexture() const {
  CheckSkin();
  return MakeOwned<TEKOTexture>(FSkin);
}

void TEKOSkinGlyphs::Assign(const TEKOSkinGlyphs* Source) {
  if (!Source || Source == this) return;
  // Checked before Clear, so a set without a skin raises with its own glyphs still in place. An
  // empty source needs no new texture and may clear such a set.
  if (Source->Count() > 0) CheckSkin();
  Clear();
  for (const UnicodeString& Name : SortedKeys(*Source)) {
    TEKOTexture* Glyph = nullptr;
    Source->TryGetValue(Name, Glyph);
    TOwned<TEKOTexture> Copy = NewTexture();
    Copy->Assign(Glyph);
    Add(Name, Copy.get());
    // Ownership passes to the dictionary only after Add has returned; if Add raises, the local
    // owner still frees the copy.
    Copy.release();
  }
}

// Equal counts plus a match for each of our names is enough, because names are unique: {a, b}
// against {a, c} fails at b, and an extra name on the other side would already have changed the
// count.
Boolean TEKOSkinGlyphs::Equals(const TEKOSkinGlyphs* Other) const {
  if (!Other || Other->Count() != Count()) return false;
  for (const auto& Item : *this) {
    TEKOTexture* Theirs = nullptr;
    if (!Other->TryGetValue(Item.Key, Theirs) || !Item.Value->Equals(Theirs)) return false;
  }
  return true;
}

// A look-up that can modify the set: an unknown name is added, and without a skin it raises. Use
// TryGetValue or ContainsKey to ask without creating. The pointer remains the dictionary's, so it
// must not be used after Clear, Assign or LoadFromXML, which drop the old textures.
TEKOTexture* TEKOSkinGlyphs::Get(const UnicodeString& Name) {
  TEKOTexture* Glyph = nullptr;
  if (TryGetValue(Name, Glyph)) return Glyph;
  TOwned<TEKOTexture> Created = NewTexture();
  Add(Name, Created.get());
  return Created.release();
}

// Existing glyphs are left alone, and a set that already has each standard name passes even
// without a skin. The empty textures added here do not reach "skin.xml", because SaveToXML skips
// them.
void TEKOSkinGlyphs::EnsureStandardGlyphs() {
  for (const UnicodeString& Name : StandardGlyphNames())
    if (!ContainsKey(Name)) Get(Name);
}

void TEKOSkinGlyphs::LoadFromXML(const TOXCXMLNode* Node) {
  // From here on the old glyphs are lost: if a later child raises, the set keeps only the children
  // loaded before it.
  Clear();
  for (const TOXCXMLNode* Child : Node->SubNodes()) {
    TOwned<TEKOTexture> Glyph = NewTexture();
    Glyph->LoadFromXML(Child, u"value");
    // A repeated name raises here and the texture goes with the owner.
    Add(Child->Attributes()->GetValue(u"name"), Glyph.get());
    Glyph.release();
  }
}

void TEKOSkinGlyphs::SaveToXML(TOXCXMLNode* Node) const {
  for (const UnicodeString& Name : SortedKeys(*this)) {
    TEKOTexture* Glyph = nullptr;
    TryGetValue(Name, Glyph);
    // An empty glyph leaves no trace in the file, so after a reload its name is missing until Get
    // or EnsureStandardGlyphs creates it again.
    if (Glyph->IsEmpty()) continue;
    TOXCXMLNode* Child = Node->Add(u"glyph");
    Child->Attributes()->SetValue(u"name", Name);
    Glyph->SaveToXML(Child, u"value", true);
  }
}

// Reports a changed texture under its dictionary name. Without a handler the search is skipped
// altogether.
void TEKOSkinGlyphs::GlyphChanged(TEKOTexture* Glyph) {
  if (!FOnGlyphChange) return;
  // The name is looked up at the change: a set holds a few dozen glyphs, and a texture does not
  // know the name it is kept under.
  for (const auto& Item : *this)
    if (Item.Value == Glyph) {
      FOnGlyphChange(this, Item.Key, Glyph);
      // Leaves the loop straight after the event, so a handler that adds or removes glyphs does
      // not disturb an iteration still in progress.
      return;
    }
}

void TEKOSkinGlyphs::ValueNotify(TEKOTexture* const& Value, TCollectionNotification Action) {
  if (Value) {
    if (Action == TCollectionNotification::cnAdded) {
      // The lambda needs the pointer itself: Value is a reference to the caller's variable, which
      // may be gone by the time the texture changes.
      TEKOTexture* Glyph = Value;
      Glyph->SetOnChange([this, Glyph](TObject*) { GlyphChanged(Glyph); });
    } else {
      Value->SetOnChange(nullptr);
    }
  }
  // Called last, because on a removal the base class may free the owned texture, and its handler
  // has to be cleared while it still exists.
  TBase::ValueNotify(Value, Action);
}

// =============================================================================================
// TEKOSmartImage

namespace {
// Shared by all smart images; null stands for PNG. Relaxed ordering is enough, as the pointer is
// the only thing exchanged and no other data is published through it.
std::atomic<TOXCImageFormatClass> GSaveFormat{nullptr};
}

TEKOSmartImage::~TEKOSmartImage() {
  FRenderImage.reset();
}

TOXCImageFormatClass TEKOSmartImage::SaveFormat() noexcept {
  TOXCImageFormatClass Format = GSaveFormat.load(std::memory_order_relaxed);
  return Format ? Format : TOXCImageFormatPNG::Instance();
}

void TEKOSmartImage::SetSaveFormat(TOXCImageFormatClass Value) noexcept {
  GSaveFormat.store(Value, std::memory_order_relaxed);
}

void TEKOSmartImage::Changed() {
  // Dropped before the base call, so that a redraw triggered from there already builds a render
  // image from the new pixels.
  FRenderImage.reset();
  TOXCImage::Changed();
}

void TEKOSmartImage::SaveToStream(TStream* Stream) {
  TOXCImage::SaveToStream(Stream, SaveFormat());
}

// Returns the cached render image or makes a new one. The owner check catches a different render;
// the ID check catches the same render object under a new ID, say 5 where the image was made under
// 4. Only one image is kept, so drawing in turn on two renders rebuilds it at each switch. The
// result belongs to this object and is valid until the next change or switch.
TOXC2DRenderImage* TEKOSmartImage::PrepareRenderImage(TOXC2DRender* Render) {
  if (FRenderImage && (FRenderImage->Owner() != Render || FRenderImage->OwnerID() != Render->RenderID()))
    FRenderImage.reset();
  // A copy, not a borrow: the pixels may be replaced under a locked write without a handle change.
  if (!FRenderImage) FRenderImage = Render->CreateImageFromImage(this, suCopy);
  return FRenderImage.get();
}

void TEKOSmartImage::Draw(TOXC2DRender* Render, const TRect& Target) {
  DrawPart(Render, Target, ClientRect(), false, nullptr);
}

void TEKOSmartImage::DrawPart(TOXC2DRender* Render, const TRect& Target, const TRect& Source, Boolean Tile,
                              TOXC2DRenderImageAttributes* Attributes) {
  if (!Render || Empty()) return;
  TOXC2DRenderImage* Image = PrepareRenderImage(Render);
  // The render may fail to supply an image; the draw is then left out without an error.
  if (!Image) return;
  if (Tile)
    Render->TileImage(Image, Target, Source, Attributes);
  else
    Render->DrawImageAttributes(Image, Target, Source, Attributes);
}

// Stops at the first coloured pixel. Alpha is not looked at, so a fully transparent red pixel (A
// 0, R 255, G 0, B 0) makes the answer false.
Boolean TEKOSmartImage::IsGrayscale() {
  if (Empty()) return true;
  BitmapData Data{};
  if (!BeginLock(Data, PixelFormat32bppARGB)) return true;
  // Unlocks on each way out, including the early return from inside the loops.
  TScopeExit Unlock([this, &Data] { EndLock(Data); });
  // HSL saturation is 0 exactly where red, green and blue are equal.
  for (UINT Y = 0; Y < Data.Height; ++Y) {
    // Rows are Stride bytes apart, and GDI+ gives a negative Stride for bottom-up bitmaps. The
    // signed cast keeps the product negative: row 2 at Stride -400 lies 800 bytes before Scan0,
    // where unsigned arithmetic would give a huge offset.
    const auto* Row = reinterpret_cast<const TOXCPixel32*>(static_cast<const Byte*>(Data.Scan0) +
                                                           static_cast<ptrdiff_t>(Y) * Data.Stride);
    for (UINT X = 0; X < Data.Width; ++X)
      if (Row[X].R != Row[X].G || Row[X].G != Row[X].B) return false;
  }
  return true;
}

// =============================================================================================
// TEKOSkin

TEKOSkin::TEKOSkin()
    : FDetails(MakeOwned<TEKOSkinDetails>()),
      FColors(MakeOwned<TEKOSkinColorPalette>(true)),
      FFiles(MakeOwned<TEKOSkinFiles>()),
      FVariables(MakeOwned<TEKOSkinVariables>()),
      FThemes(MakeOwned<TEKOSkinThemes>(this)),
      FGlyphs(MakeOwned<TEKOSkinGlyphs>(this)),
      FLogo(MakeOwned<TEKOSmartImage>()),
      FPreview(MakeOwned<TEKOSmartImage>()),
      FTexture(MakeOwned<TEKOSmartImage>()) {
  RegisterInterface<IEKOColorPalette>();
}

// Members are destroyed in reverse order of declaration, which would free FTexture before FGlyphs;
// the explicit reset below turns that round.
TEKOSkin::~TEKOSkin() {
  // A skin that goes while it is the process-wide palette would leave every reference resolving
  // through freed memory.
  if (ActiveColorPalette() == static_cast<IEKOColorPalette*>(this)) SetActiveColorPalette(nullptr);
  // Glyphs draw from the atlas: they go first.
  FGlyphs.reset();
  // Points into FThemes, which is freed after this body, so it is cleared while the theme still
  // exists.
  FActiveTheme = nullptr;
}

// If the file does not open, the exception comes before anything of the current skin is touched.
void TEKOSkin::LoadFromFile(const UnicodeString& FileName) {
  TOwned<TOXCBufferedFileStream> Stream;
  const TOXCFileResult Opened = oxOpenFileForRead(FileName, Stream);
  if (!Opened) oxRaiseFileError<EFOpenError>(SysConst::SFOpenErrorEx, FileName, Opened);
  LoadFromStream(Stream.get());
}

// The steps depend on each other. The active theme is forgotten first, since reading the themes
// may free the object it points to; the archive comes before the XML that is read from it; and
// activation needs the loaded themes. A raise on the way leaves no active theme.
void TEKOSkin::LoadFromStream(TStream* Stream) {
  FActiveTheme = nullptr;
  FFiles->LoadFromZip(Stream);
  ReadSkinXml();
  ActivateTheme(FThemes->Default());
}

// The flush and the optimisation inside SaveToStream act on the skin in memory, so they remain in
// effect even when the file cannot be written.
void TEKOSkin::SaveToFile(const UnicodeString& FileName) {
  const TOXCFileResult Result = oxReplaceFile(FileName, [this](TStream& Stream) {
    // The archive is made in memory and then written in one piece, so that a write the file
    // refuses (a full disk) fails as the file's own error, with the system's reason, and not as
    // the ZIP writer's.
    TMemoryStream Archive;
    SaveToStream(&Archive);
    Stream.WriteBuffer(Archive.Memory(), Archive.Size());
  });
  if (!Result) oxRaiseFileError<EFCreateError>(SysConst::SFCreateErrorEx, FileName, Result);
}

void TEKOSkin::SaveToStream(TStream* Stream) {
  // Flush must come first: it writes the current state into the container, and both steps below
  // see only what the container holds.
  Flush();
  FFiles->Optimize();
  FFiles->SaveToZip(Stream);
}

void TEKOSkin::Flush() {
  // Stored before the XML is written, so that "skin.xml" describes the themes as they are after
  // the storing.
  if (FActiveTheme) StoreActiveTheme();
  WriteSkinXml();
}

void TEKOSkin::ReadSkinXml() {
  TMemoryStream* Member = FFiles->OpenRead(SkinXmlName);
  auto Document = MakeOwned<TOXCXMLDocument>();
  Document->LoadFromStream(Member);
  // The stream belongs to the container and parsing has moved its position; the next reader
  // expects to start at 0.
  Member->SetPosition(0);
  TOXCXMLNode* Root = Document->FindNode(u"skin");
  // Without a "skin" root nothing is taken over. Below it, each section is optional, and a missing
  // one leaves that part of the skin as it was.
  if (!Root) return;
  FDetails->LoadFromXML(Root);
  if (TOXCXMLNode* Node = Root->FindNode(u"colors")) FColors->LoadFromXML(Node);
  if (TOXCXMLNode* Node = Root->FindNode(u"themes")) FThemes->LoadFromXML(Node);
  if (TOXCXMLNode* Node = Root->FindNode(u"glyphs")) FGlyphs->LoadFromXML(Node);
  if (TOXCXMLNode* Node = Root->FindNode(u"variables")) FVariables->LoadFromXML(Node);
}

void TEKOSkin::WriteSkinXml() {
  auto Document = MakeOwned<TOXCXMLDocument>();
  TOXCXMLNode* Root = Document->Add(u"skin");
  FDetails->SaveToXML(Root);
  FThemes->SaveToXML(Root->Add(u"themes"));
  FGlyphs->SaveToXML(Root->Add(u"glyphs"));
  FVariables->SaveToXML(Root->Add(u"variables"));
  // Written aside first: the member is emptied only once the text is complete.
  TMemoryStream Text;
  Document->SaveToStream(&Text, TOXCXMLDocumentFormatSettings::Default());
  TMemoryStream* Member = FFiles->OpenWrite(SkinXmlName);
  Member->WriteBuffer(Text.Memory(), Text.Size());
  // Back to the start, since the write left the position at the end, where a reader would find no
  // data.
  Member->SetPosition(0);
}

// Not a pure query: the flush stores the active theme and rewrites "skin.xml", so unsaved edits
// count. Unlike SaveToStream it does not optimise the files, so the hash can differ before and
// after a save.
UnicodeString TEKOSkin::GetHash() {
  Flush();
  const TOXCHashMD5 Hash;
  TOXCHashState State;
  Hash.Initialize(State);
  for (const UnicodeString& Name : FFiles->Names()) {
    TMemoryStream* Member = nullptr;
    FFiles->TryGetValue(Name, Member);
    // The position is put back after hashing, so a member that stood at 12 is read from 0 and
    // stands at 12 again for its other users.
    const Int64 Position = Member->Position();
    Member->SetPosition(0);
    Hash.Update(State, Member);
    Member->SetPosition(Position);
  }
  Variant Result;
  Hash.Finalize(State, Result);
  return Result.AsString();
}

TAlphaColor TEKOSkin::GetColor(const UnicodeString& Name, TAlphaColor Default) {
  return FColors->GetColor(Name, Default);
}
