/*
 * Brings a skin up to a newer format by running upgrade steps over its file container.
 * TEKOSkinConverter::Execute goes through StepList in order, and a step that is due runs its
 * ProcessFiles and then stamps its version, which decides whether the next one is due.
 * ProcessFiles adds, copies or removes whole members first where a step needs that; the base pass
 * then parses the XML members one by one, lets ProcessDocument change the tree and writes it back.
 * The steps hold no data: the list and the rename tables are shared globals, so
 * InitializeSkinConverter must run before Execute and FinalizeSkinConverter after the last use.
 */
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Converter.h"

#include <functional>
#include <vector>

#include "OXC/Base/OXC.Classes.Collections.h"
#include "OXC/Base/OXC.FileFormats.XML.h"
#include "OXC/Base/OXC.Parsers.h"
#include "OXC/Base/OXC.Utils.FileSystem.h"
#include "OXC/Base/OXC.Utils.Strings.h"
#include "platform/win/Libraries.h"
#include "platform/win/Resources.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.h"

namespace {

// Owned here, handed out as class references.
std::vector<TOwned<TEKOSkinConverterCore>> StepObjects;
// Plain pointers to the objects in StepObjects, in the same order. Each object is allocated on its
// own, so the pointers stay valid while StepObjects grows.
std::vector<TEKOSkinConverterCoreClass> StepList;

// The four tables are null until InitializeSkinConverter fills them, and Lookup uses its table
// without a null check, so the 2700 to 2800 step can run only between start-up and shutdown.
TOwned<TOXCStringsDictionary> ControlNameTable;
TOwned<TOXCStringsDictionary> BinderTable;
TOwned<TOXCStringsDictionary> HighlightLinkTable;
TOwned<TOXCStringsDictionary> VisibilityLinkTable;

const UnicodeString NameAttribute = u"name";
const UnicodeString SkinnedContainerClass = u"com.orvo.skinengine.controls.SkinnedContainer";
const UnicodeString SkinnedImageDisplayClass = u"com.orvo.skinengine.controls.SkinnedImageDisplay";

// The document written into the member as indented text. The text is made aside first, so the
// member is emptied only once it is complete.
void WriteDocument(TEKOSkinFiles* Files, const UnicodeString& Name, TOXCXMLDocument* Document) {
  TMemoryStream Text;
  Document->SaveToStream(&Text, TOXCXMLDocumentFormatSettings::Default());
  TMemoryStream* Member = Files->OpenWrite(Name);
  Member->WriteBuffer(Text.Memory(), Text.Size());
  // Writing leaves the position at the end; rewinding lets a later reader that begins at the
  // current position see the whole text.
  Member->SetPosition(0);
}

UnicodeString NameOf(const TOXCXMLNode* Node) {
  return Node->Attributes()->GetValue(NameAttribute);
}

// An element without the attribute is never a match, even for an empty Name. Unlike element names,
// the values must agree exactly, letter case included.
Boolean IsNamed(const TOXCXMLNode* Node, const UnicodeString& Name) {
  TOXCXMLAttribute* Attribute = nullptr;
  // The cast is there only because Find needs non-const attributes; the attribute is read and not
  // changed.
  return const_cast<TOXCXMLAttributes*>(Node->Attributes())->Find(NameAttribute, Attribute) &&
         Attribute->Value == Name;
}

// Element names compare as XML names do here: ASCII letters without regard to case.
Boolean IsElement(const TOXCXMLNode* Node, const UnicodeString& ElementName) {
  return Node->NodeName().size() == ElementName.size() &&
         oxCompareTokenText(Node->NodeName().data(), ElementName.data(),
                            static_cast<Integer>(Node->NodeName().size()),
                            static_cast<Integer>(ElementName.size()));
}

// Sets the attribute to Value, or removes it when Value is empty.
void SetOrRemove(TOXCXMLAttributes* Attributes, const UnicodeString& Name, const UnicodeString& Value) {
  // Empty is also what Lookup answers for a key it does not know, so an old binder or link without
  // a table entry is dropped instead of surviving the upgrade.
  if (Value.empty())
    Attributes->Remove(Name);
  else
    Attributes->SetValue(Name, Value);
}

// The children of Node from the last to the first: the first that matches is patched and ends
// this level; one that does not is scanned the same way before its earlier siblings. Every
// level thus patches at most one child, the last matching one.
void ScanLastToFirst(TOXCXMLNode* Node, const std::function<Boolean(TOXCXMLNode*)>& Matches,
                     const std::function<void(TOXCXMLNode*)>& Patch) {
  // With children A, B and C of which only B matches, C is searched with all that lies below it, B
  // is patched and A is not looked at. The return ends this level only: the caller still goes on
  // to its own earlier children, so two branches can each have a patched element. It also keeps
  // the scan away from siblings that Patch adds.
  for (Integer I = Node->Count() - 1; I >= 0; --I) {
    TOXCXMLNode* Child = Node->GetSubNode(I);
    if (Matches(Child)) {
      Patch(Child);
      return;
    }
    ScanLastToFirst(Child, Matches, Patch);
  }
}

// Every element below Node, parents before their children.
void ForEachElement(TOXCXMLNode* Node, const std::function<void(TOXCXMLNode*)>& Proc) {
  // Proc may change the element it is given. Both callers leave the child lists alone, which
  // matters because the loop is still running over them.
  for (TOXCXMLNode* Child : Node->SubNodes()) {
    Proc(Child);
    ForEachElement(Child, Proc);
  }
}

// The document is the parent of its root element, so the root is its first child. The answer is
// null for a document without one, which AddListImage checks.
TOXCXMLNode* RootElement(TOXCXMLDocument* Document) {
  return Document->GetSubNode(0);
}

TOwned<TOXCStringsDictionary> MakeTable(std::span<const TEKOSkinConverterTableEntry> Entries) {
  auto Table = MakeOwned<TOXCStringsDictionary>();
  for (const TEKOSkinConverterTableEntry& Entry : Entries)
    Table->Add(Entry.Key, Entry.Value);
  return Table;
}

// The result of TryGetValue is ignored on purpose: a missing key gives an empty string, the same
// as an entry with an empty value, and SetOrRemove takes both as a removal.
UnicodeString Lookup(const TOXCStringsDictionary* Table, const UnicodeString& Key) {
  UnicodeString Value;
  Table->TryGetValue(Key, Value);
  return Value;
}

}  // namespace

// =============================================================================================
// TEKOSkinConverterCore

void TEKOSkinConverterCore::Execute(TEKOSkin* Skin) const {
  // The version is stamped after the files are done. A step that raises an error therefore leaves
  // the old version in place and is still due at the next Execute, although some members may
  // already be rewritten.
  ProcessFiles(Skin);
  Skin->Details()->SetVersion(Version());
}

// Steps that add or remove members do so before calling this, because the names are collected on
// entry: what was added by then is converted too, and what was removed is not parsed.
void TEKOSkinConverterCore::ProcessFiles(TEKOSkin* Skin) const {
  TEKOSkinFiles* Files = Skin->Files();
  // The names are taken first: members that the documents add are not processed in this pass.
  for (const UnicodeString& Name : Files->Names()) {
    if (!oxEndsWith(Name, u".xml", true)) continue;
    TMemoryStream* Member = nullptr;
    // The names are a snapshot, so a name whose member has gone since then is passed over.
    if (!Files->TryGetValue(Name, Member)) continue;
    // Earlier use may have left the position anywhere in the member; parsing has to begin at its
    // first byte.
    Member->SetPosition(0);
    auto Document = MakeOwned<TOXCXMLDocument>();
    Document->LoadFromStream(Member);
    // The tree in Document is what counts for this member. It is written back afterwards even if
    // nothing changed, and it would replace anything ProcessDocument had written under the same
    // name. Other members can be written from there directly.
    ProcessDocument(Skin, Document.get(), Name);
    WriteDocument(Files, Name, Document.get());
  }
}

void TEKOSkinConverterCore::ProcessDocument(TEKOSkin*, TOXCXMLDocument*, const UnicodeString&) const {}

// =============================================================================================
// 2700 to 2800

namespace {

// The entries that change from document to document and from element to element; the shared
// tables answer the rest.
class TRenameWalk {
 public:
  // The text looked for comes first, then the text searched. The whole member name is searched,
  // folder included, so views\main.xml and views\main.player.xml both get the playing track menu.
  explicit TRenameWalk(const UnicodeString& MemberName)
      : FMenuBinder(oxContains(u"main", MemberName, true) ? u"dialogs.player.action.playingTrackMenu"
                                                          : u"dialogs.action.menu") {}

  // Renames the children of Node and then walks into each of them, named or not. InBottomPanel is
  // passed by value, so it holds for everything below the panel and is forgotten again for the
  // panel's later siblings.
  void Walk(TOXCXMLNode* Node, Boolean InBottomPanel) const {
    for (TOXCXMLNode* Child : Node->SubNodes()) {
      Boolean ChildInBottomPanel = InBottomPanel;
      TOXCXMLAttributes* A = Child->Attributes();
      TOXCXMLAttribute* Name = nullptr;
      if (A->Find(NameAttribute, Name)) {
        // A copy, because setting the new name overwrites or removes the attribute that Name
        // points to, while the binder, highlight and visibility lookups all need the old id.
        const UnicodeString Old = Name->Value;
        UnicodeString NewName;
        // TryGetValue instead of Lookup, to tell two cases apart: an id missing from the table
        // keeps its name, while an entry with an empty value removes the attribute.
        if (!TEKOSkinConverter2700To2800::ControlNames()->TryGetValue(Old, NewName)) NewName = Old;
        SetOrRemove(A, NameAttribute, NewName);
        SetOrRemove(A, u"binder", Binder(Old));
        SetOrRemove(A, u"bHighlight", Lookup(TEKOSkinConverter2700To2800::HighlightLinks(), Old));
        SetOrRemove(A, u"bVisibility", Visibility(Old, InBottomPanel));
        // Set after the panel's own attributes are done, so the panel does not count as lying
        // inside itself. A btnPLAdd anywhere below it gets the longer condition with
        // isDefaultMode, one outside it the short one.
        if (Old == u"pnlPLBottom") ChildInBottomPanel = true;
      }
      Walk(Child, ChildInBottomPanel);
    }
  }

 private:
  UnicodeString Binder(const UnicodeString& Old) const {
    // Answered before the table is asked, so a btnMenu entry in the table would have no effect.
    if (Old == u"btnMenu") return FMenuBinder;
    return Lookup(TEKOSkinConverter2700To2800::Binders(), Old);
  }

  static UnicodeString Visibility(const UnicodeString& Old, Boolean InBottomPanel) {
    // The two buttons that depend on their place are settled first; the shared table answers for
    // all other ids.
    if (Old == u"btnPLAdd")
      return InBottomPanel
                 ? u"dialogs.playlist.links.isAddDialogAvailable and dialogs.playlist.links.isDefaultMode"
                 : u"dialogs.playlist.links.isAddDialogAvailable";
    if (Old == u"btnPLSearchMode")
      return InBottomPanel
                 ? u"dialogs.playlist.links.isSearchAvailable and dialogs.playlist.links.isDefaultMode"
                 : u"dialogs.playlist.links.isSearchAvailable";
    return Lookup(TEKOSkinConverter2700To2800::VisibilityLinks(), Old);
  }

  UnicodeString FMenuBinder;
};

}  // namespace

void TEKOSkinConverter2700To2800::ProcessDocument(TEKOSkin*, TOXCXMLDocument* Document,
                                                  const UnicodeString& MemberName) const {
  // Walk treats only the children of the node it gets, so starting at the document itself includes
  // the root element in the renaming.
  TRenameWalk(MemberName).Walk(Document, false);
}

const TOXCStringsDictionary* TEKOSkinConverter2700To2800::ControlNames() noexcept {
  return ControlNameTable.get();
}
const TOXCStringsDictionary* TEKOSkinConverter2700To2800::Binders() noexcept {
  return BinderTable.get();
}
const TOXCStringsDictionary* TEKOSkinConverter2700To2800::HighlightLinks() noexcept {
  return HighlightLinkTable.get();
}
const TOXCStringsDictionary* TEKOSkinConverter2700To2800::VisibilityLinks() noexcept {
  return VisibilityLinkTable.get();
}

// =============================================================================================
// 2850 to 2900

namespace {

const UnicodeString ItemViewFile = u"filedialog.files.item.xml";
const UnicodeString BannerViewFile = u"filedialog.files.banner.xml";
const UnicodeString TintColorName = u"playlist_playable_track_tint_for_controls";

// Children last to first, so that a deleted child does not move the ones still to come.
void PatchBanner(TOXCXMLNode* Node) {
  for (Integer I = Node->Count() - 1; I >= 0; --I) {
    TOXCXMLNode* Child = Node->GetSubNode(I);
    if (IsNamed(Child, u"fileChooser.mark.type")) {
      // The child is gone after this, so the loop must go on at once: neither the tests below nor
      // the descent may touch it.
      Child->Free();
      continue;
    }
    if (IsNamed(Child, u"fileChooser.label.text")) {
      Child->Attributes()->SetValue(u"wordwrap", u"1");
      Child->Attributes()->SetValue(u"text_align_vert", u"1");
    } else if (IsNamed(Child, u"filedialog.files.item")) {
      Child->Attributes()->SetValue(NameAttribute, u"filedialog.files.banner");
    }
    // Elements changed above are entered as well, so every match in the tree is patched, unlike
    // with ScanLastToFirst, which stops a level at its first match.
    PatchBanner(Child);
  }
}

}  // namespace

// Each folder with an item view gets a banner beside it: views\filedialog.files.item.xml is copied
// to views\filedialog.files.banner.xml. The copying has to come before the inherited pass, which
// would otherwise not find a newly made banner among its names and would leave it an unpatched
// item view.
void TEKOSkinConverter2850To2900::ProcessFiles(TEKOSkin* Skin) const {
  TEKOSkinFiles* Files = Skin->Files();
  // The banner becomes exactly the item view's bytes, whatever it held before; the inherited
  // pass then turns it into a banner.
  for (const UnicodeString& Name : Files->Names())
    if (oxSameText(oxExtractFileName(Name), ItemViewFile))
      Files->Copy(Name, oxExtractFilePath(Name) + BannerViewFile);
  inherited::ProcessFiles(Skin);
}

void TEKOSkinConverter2850To2900::ProcessDocument(TEKOSkin* Skin, TOXCXMLDocument* Document,
                                                  const UnicodeString& MemberName) const {
  // Compared without the folder, so the views are recognised wherever they lie in the container.
  const UnicodeString FileName = oxExtractFileName(MemberName);
  if (oxSameText(FileName, BannerViewFile)) {
    PatchBanner(Document);
  } else if (oxSameText(FileName, u"skin.xml")) {
    TOXCXMLNode* Colors = nullptr;
    // Without a colors element inside skin, neither the file nor the palette gets the new colour.
    if (!Document->FindNode({u"skin", u"colors"}, false, Colors)) return;
    Colors->Add(u"color")->Attributes()->SetValue(NameAttribute, TintColorName);
    // The palette was read from this file before the upgrade and is not read again; the next save
    // writes it from memory, so the colour must be there too or the upgrade's colour is lost.
    TEKOSkinColorPalette* Palette = Skin->Colors();
    // A colour of this name that is already in the palette keeps its value; only a missing one is
    // added.
    if (!Palette->ContainsKey(TintColorName)) Palette->Add(TintColorName, CreateObject<TEKOSkinColor>());
  }
}

// =============================================================================================
// 2900 to 3000

void TEKOSkinConverter2900To3000::ProcessDocument(TEKOSkin*, TOXCXMLDocument* Document,
                                                  const UnicodeString& MemberName) const {
  const UnicodeString FileName = oxExtractFileName(MemberName);
  // These two names have to match exactly, letter case included, while the sleep timer's file name
  // below matches in any case.
  if (FileName == ItemViewFile || FileName == u"filedialog.files.item.checked.xml") {
    ScanLastToFirst(
        Document, [](TOXCXMLNode* Node) { return IsNamed(Node, u"fileChooser.label.text"); },
        [](TOXCXMLNode* Node) {
          const UnicodeString PlaylistItemClass = u"com.orvo.skinengine.controls.SkinnedPlaylistItem";
          // A label that already has the new class stays as it is; going on would overwrite its
          // line2 attributes with those of line1.
          if (IsElement(Node, PlaylistItemClass)) return;
          Node->SetNodeName(PlaylistItemClass);
          TOXCXMLAttributes* A = Node->Attributes();
          // The renames come first because the second line is filled from the new names. A label
          // with text_size 16 ends up with line1_text_size 16 and line2_text_size 16, and no
          // text_size.
          A->Rename(u"text_size", u"line1_text_size");
          A->Rename(u"text_color", u"line1_text_color");
          A->SetValue(u"line2_text_color", A->GetValue(u"line1_text_color"));
          A->SetValue(u"line2_text_size", A->GetValue(u"line1_text_size"));
        });
  } else if (oxSameText(FileName, u"sleeptimer.xml")) {
    ScanLastToFirst(
        Document,
        [](TOXCXMLNode* Node) { return IsNamed(Node, u"dialogs.sleepTimer.value.atEndOfPlaylist"); },
        [](TOXCXMLNode* Node) {
          // The new choice is added beside the old one, which stays. ScanLastToFirst leaves this
          // level right after the patch, so the copy is not visited in turn.
          TOXCXMLNode* Copy = Node->Parent()->Add(Node->NodeName());
          Copy->Assign(Node);
          // Set after Assign, which brings over the source's attributes and with them its old
          // name.
          Copy->Attributes()->SetValue(NameAttribute, u"dialogs.sleepTimer.value.atEndOfQueue");
        });
  }
}

// =============================================================================================
// 3000 to 3200

void TEKOSkinConverter3000To3200::ProcessFiles(TEKOSkin* Skin) const {
  TEKOSkinFiles* Files = Skin->Files();
  // Matches the end of the whole name in any letter case, so views\sleeptimer.xml goes too, along
  // with what the 2900 to 3000 step changed in it. Removed before the inherited pass, these
  // members are neither parsed nor written back.
  for (const UnicodeString& Name : Files->Names())
    if (oxEndsWith(Name, u"sleepTimer.xml", true)) Files->Remove(Name);
  inherited::ProcessFiles(Skin);
}

void TEKOSkinConverter3000To3200::ProcessDocument(TEKOSkin*, TOXCXMLDocument* Document,
                                                  const UnicodeString& MemberName) const {
  const UnicodeString FileName = oxExtractFileName(MemberName);
  if (oxSameText(FileName, u"navigator.xml")) {
    ScanLastToFirst(
        Document, [](TOXCXMLNode* Node) { return IsNamed(Node, u"navigator.list"); },
        [](TOXCXMLNode* Node) {
          // Only the element's class changes; its attributes and children stay as they were.
          Node->SetNodeName(u"com.orvo.skinengine.controls.SkinnedNavigatorListView");
        });
  } else if (oxBeginsWith(FileName, u"dspmanager", true)) {
    // Here every matching element is changed, not just the last one of a level. The whole value
    // must equal the old id, so a binder that already ends in _title does not get the ending
    // twice.
    ForEachElement(Document, [](TOXCXMLNode* Node) {
      TOXCXMLAttribute* Binder = nullptr;
      if (Node->Attributes()->Find(u"binder", Binder) && Binder->Value == u"dialogs.dsp.label.balance")
        Binder->Value = u"dialogs.dsp.label.balance_title";
    });
  }
}

// =============================================================================================
// 3200 to 4000

namespace {

const UnicodeString MainPlaylistFile = u"main.playlist.xml";
const UnicodeString MainLibraryFile = u"main.musiclibrary.xml";
const UnicodeString PlaylistItemPart = u"common.playlist.item";
const UnicodeString PlaylistCardPart = u"common.playlist.card";
const UnicodeString PlaylistThumbnailPart = u"common.playlist.thumbnail";
const UnicodeString ContentHostName = u"main.content.host";

// The same name with its last Suffix.size() characters replaced.
UnicodeString ReplaceSuffix(const UnicodeString& Name, const UnicodeString& Suffix, const UnicodeString& By) {
  return Name.substr(0, Name.size() - Suffix.size()) + By;
}

// At each level the children first to last; the first whose name contains "playlist" becomes
// the content host and ends that level.
void PatchMainView(TEKOSkinFiles* Files, TOXCXMLNode* Node) {
  for (TOXCXMLNode* Child : Node->SubNodes()) {
    // Kept as a copy, because the test for common.playlist below comes after the attribute has
    // been overwritten with the host's name.
    const UnicodeString Name = NameOf(Child);
    if (oxContains(u"playlist", Name, false)) {
      Child->Attributes()->SetValue(NameAttribute, ContentHostName);
      if (oxSameText(Name, u"common.playlist")) {
        // A skin without the common playlist view has nothing to copy: Copy skips it.
        Files->Copy(u"views\\common.playlist.xml", u"views\\main.playlist.xml");
        Files->Copy(u"views\\common.playlist.xml", u"views\\main.musiclibrary.xml");
      }
      return;
    }
    PatchMainView(Files, Child);
  }
}

// The playlist's list leaves the player view for views of its own beside it, in a container, and
// a content host takes its place. Level by level: every child of Node first, then each child's
// own children; a match ends everything under Node, and the walk goes on with Node's siblings.
void PatchPlayerView(TEKOSkinFiles* Files, const UnicodeString& Folder, TOXCXMLNode* Node) {
  // This loop looks at the whole level before anything deeper. If Node holds a panel with a list
  // inside it and, after that, a list of its own, the latter is the one replaced and the panel is
  // not entered.
  for (TOXCXMLNode* Child : Node->SubNodes()) {
    if (!oxSameText(NameOf(Child), u"dialogs.playlist.list")) continue;
    auto View = MakeOwned<TOXCXMLDocument>();
    TOXCXMLNode* Container = View->Add(SkinnedContainerClass);
    Container->Attributes()->SetValue(u"background_color", u"@colors.background");
    TOXCXMLNode* List = Container->Add(Child->NodeName());
    // Copies the list with its attributes and children into the new view. This must happen while
    // Child still has its old name and class.
    List->Assign(Child);
    // Only the copy loses its margins. The host that stays behind in the player view is the same
    // element as before with a new name and class, so it keeps them.
    List->Attributes()->Remove(u"placement_margins");
    // Both views start out with identical text and replace members of those names that are already
    // there, including a music library copied earlier by ProcessFiles. Folder is the player view's
    // own, so views\main.player.xml yields views\main.playlist.xml.
    WriteDocument(Files, Folder + MainPlaylistFile, View.get());
    WriteDocument(Files, Folder + MainLibraryFile, View.get());
    Child->Attributes()->SetValue(NameAttribute, ContentHostName);
    Child->SetNodeName(u"com.orvo.skinengine.controls.ContentHostView");
    return;
  }
  for (TOXCXMLNode* Child : Node->SubNodes())
    PatchPlayerView(Files, Folder, Child);
}

// Turns a copied item view into a card or thumbnail view: the root's name gets Part in place of
// the item part, and an image element is added below the root. An empty document is left alone,
// and a root without a name still gets the image.
void AddListImage(TOXCXMLDocument* Document, const UnicodeString& Part) {
  TOXCXMLNode* Root = RootElement(Document);
  if (!Root) return;
  TOXCXMLAttribute* Name = nullptr;
  if (Root->Attributes()->Find(NameAttribute, Name))
    Name->Value = oxStringReplace(Name->Value, PlaylistItemPart, Part, false, false);
  TOXCXMLAttributes* A = Root->Add(SkinnedImageDisplayClass)->Attributes();
  A->SetValue(u"placement_anchors", u"1 1 0 1");
  A->SetValue(NameAttribute, u"playlist.item.image");
  A->SetValue(u"placement_size", u"64 0");
}

}  // namespace

void TEKOSkinConverter3200To4000::ProcessFiles(TEKOSkin* Skin) const {
  TEKOSkinFiles* Files = Skin->Files();
  // Fixed before anything is added, so the loops below work on the members the skin came with and
  // not on copies made here.
  const std::vector<UnicodeString> Present = Files->Names();
  {
    TResourceStream Summary(HInstance, u"CONVERTER_COMMON.PLAYLIST.SUMMARY", RT_RCDATA);
    // The summary view comes from the program's own resources and takes the place of any the skin
    // had. As it is written before the inherited pass, it is parsed and written back there like
    // the other XML members.
    TMemoryStream* Member = Files->OpenWrite(u"views\\common.playlist.summary.xml");
    Member->CopyFrom(&Summary, Summary.Size());
    Member->SetPosition(0);
  }
  for (const UnicodeString& Name : Present)
    if (oxEndsWith(Name, MainPlaylistFile, true))
      Files->Copy(Name, ReplaceSuffix(Name, MainPlaylistFile, MainLibraryFile));
  // Only the part inside the name is exchanged: views\common.playlist.item.xml gives
  // views\common.playlist.card.xml and views\common.playlist.thumbnail.xml. The copies must exist
  // before the inherited pass, where ProcessDocument knows them by these names and adds their
  // image.
  for (const UnicodeString& Name : Present)
    if (oxContains(PlaylistItemPart, Name, true)) {
      Files->Copy(Name, oxStringReplace(Name, PlaylistItemPart, PlaylistCardPart, true, false));
      Files->Copy(Name, oxStringReplace(Name, PlaylistItemPart, PlaylistThumbnailPart, true, false));
    }
  inherited::ProcessFiles(Skin);
}

void TEKOSkinConverter3200To4000::ProcessDocument(TEKOSkin* Skin, TOXCXMLDocument* Document,
                                                  const UnicodeString& MemberName) const {
  // Done before the patches below, because PatchPlayerView copies the list into views of its own:
  // the class it copies is then already the new one, even where those views are new members that
  // this pass does not visit.
  ForEachElement(Document, [](TOXCXMLNode* Node) {
    if (IsElement(Node, u"com.orvo.skinengine.controls.SkinnedDragSortListView"))
      Node->SetNodeName(u"com.orvo.skinengine.controls.SkinnedListView");
  });
  if (oxEndsWith(MemberName, u"main.xml", true)) PatchMainView(Skin->Files(), Document);
  if (oxEndsWith(MemberName, u"main.player.xml", true))
    PatchPlayerView(Skin->Files(), oxExtractFilePath(MemberName), Document);
  // The item view itself contains neither part in its name, so only the copies made in
  // ProcessFiles, or views already named like them, get an image.
  if (oxContains(PlaylistCardPart, MemberName, false)) AddListImage(Document, PlaylistCardPart);
  if (oxContains(PlaylistThumbnailPart, MemberName, false)) AddListImage(Document, PlaylistThumbnailPart);
}

// =============================================================================================
// 4000 to 4200

void TEKOSkinConverter4000To4200::ProcessDocument(TEKOSkin*, TOXCXMLDocument*, const UnicodeString&) const {}

// =============================================================================================
// TEKOSkinConverter

void TEKOSkinConverter::Execute(TEKOSkin* Skin, Integer Target) {
  // The skin's version rises with every step run, so each step is weighed against the version
  // the previous one left.
  for (TEKOSkinConverterCoreClass Step : StepList) {
    // Only the version a step produces is compared. From 2850 to a target of 3200 the steps for
    // 2900, 3000 and 3200 run; the one for 2800 lies below the skin's version and the one for 4000
    // above the target. A skin at 2800 still gets the step named 2850 to 2900.
    const Integer Version = Step->Version();
    if (Version > Skin->Details()->Version() && Version <= Target) Step->Execute(Skin);
  }
}

std::span<const TEKOSkinConverterCoreClass> TEKOSkinConverter::Steps() noexcept {
  return StepList;
}

// =============================================================================================
// Start-up

namespace {

template <class TStep>
void RegisterStep() {
  // The owner goes in first, so StepList does not hold a pointer to an object that nothing owns.
  StepObjects.push_back(MakeOwned<TStep>());
  StepList.push_back(StepObjects.back().get());
}

}  // namespace

void InitializeSkinConverter() {
  // Steps must be registered by rising version. If 3200 came before 3000, the skin would be
  // stamped 3200 first and Execute would then skip the step for 3000.
  RegisterStep<TEKOSkinConverter2700To2800>();
  RegisterStep<TEKOSkinConverter2850To2900>();
  RegisterStep<TEKOSkinConverter2900To3000>();
  RegisterStep<TEKOSkinConverter3000To3200>();
  RegisterStep<TEKOSkinConverter3200To4000>();
  RegisterStep<TEKOSkinConverter4000To4200>();
  ControlNameTable = MakeTable(TEKOSkinConverter2700To2800::ControlNameEntries());
  BinderTable = MakeTable(TEKOSkinConverter2700To2800::BinderEntries());
  HighlightLinkTable = MakeTable(TEKOSkinConverter2700To2800::HighlightLinkEntries());
  VisibilityLinkTable = MakeTable(TEKOSkinConverter2700To2800::VisibilityLinkEntries());
}

void FinalizeSkinConverter() {
  VisibilityLinkTable.reset();
  HighlightLinkTable.reset();
  BinderTable.reset();
  ControlNameTable.reset();
  // The pointers go before the objects they point to, so Steps does not hand out freed objects.
  StepList.clear();
  // Popped one at a time so that the objects are destroyed in the reverse order of their making,
  // an order that clear does not promise.
  while (!StepObjects.empty())
    StepObjects.pop_back();
}
