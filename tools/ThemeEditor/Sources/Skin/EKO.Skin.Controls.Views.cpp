/*
 * Reads, writes and previews the root controls of whole player screens. The main view runs the
 * base control's Load and Save, whose virtual calls come back to its own child handling: a page is
 * either created on the spot or read from a view file of its own, and saving reverses that. The
 * content host draws a placeholder from the active palette. The navigator keeps no settings
 * itself: its properties go through the skin's variables and glyphs, so each accessor first checks
 * that there is a skin.
 */
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Controls.Views.h"

#include <algorithm>

#include "platform/rtl/System.SysUtils.h"
#include "platform/rtl/System.TypInfo.Register.h"
#include "platform/vcl/Vcl.Graphics.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Binding.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Colors.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.h"

namespace {

// This value and the next serve both as published default and as the getter's fallback for a
// missing variable. The two uses must agree, or a property could count as unchanged while its
// getter answers something else.
constexpr Integer DefaultDragSortAreaSize = 36;
constexpr Integer DefaultMaxBadgeValue = 100;
constexpr Integer MinMaxBadgeValue = 10;

// The palette colour of that name; 0 without a palette or without the name.
TAlphaColor PaletteColor(const UnicodeString& Name) {
  IEKOColorPalette* Palette = ActiveColorPalette();
  return Palette ? Palette->GetColor(Name, 0) : 0;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
void TEKOMainView::Load(TEKOSkinFiler* Filer, const TOXCXMLNode* Node) {
  // Past the paginated container's Load: no "row_count", no "default_page_index", no pager.
  TEKOBaseControl::Load(Filer, Node);
}

// Must skip the same level as Load, or the element would gain pager attributes that Load never
// reads. The base Save still reaches SaveChildren below, because that call is virtual.
void TEKOMainView::Save(TEKOSkinFiler* Filer, TOXCXMLNode* Node) const {
  TEKOBaseControl::Save(Filer, Node);
}

void TEKOMainView::InsertCheck(TEKOBaseControl* AControl) {
  TEKOSkinnedPaginatedContainer::InsertCheck(AControl);
}

// Replaces the base loop, which would pick a class from each element's name; here the "name"
// attribute alone decides.
void TEKOMainView::LoadChildren(TEKOSkinFiler* Filer, const TOXCXMLNode* Node) {
  for (const TOXCXMLNode* Element : Node->SubNodes()) {
    const UnicodeString Name = Element->Attributes()->GetValue(u"name");
    if (Name.empty() || Name == SContentHostID) {
      // Checked before anything is created, so a tree that is too deep raises with no child to
      // clean up. These two kinds of page are never passed to Load, so other attributes or
      // children of their element are ignored.
      CheckChildLevel();
      CreateChild(Name.empty() ? TEKOSkinnedContainer::StaticClass() : TEKOContentHostView::StaticClass(),
                  this, Name);
      continue;
    }
    // The page is read as a root of its own and joins only when whole; until then it is freed
    // with any error, its own or the insert check's.
    TEKOViewTarget Found = Filer->Target();
    // With no parent given, LoadView counts the page's depth from its own root; SetParent then
    // checks the main view's level plus the page's height. Found is a local copy, so whatever the
    // load writes there leaves the filer's target alone.
    TOwned<TEKOBaseControl> Page(LoadView(Filer, Name, Controller(), nullptr, Found));
    Page->SetParent(this);
    // The main view owns the page as a component since SetParent, so the local owner must let go
    // or the page would be freed here.
    static_cast<void>(Page.release());
  }
}

void TEKOMainView::SaveChildren(TEKOSkinFiler* Filer, TOXCXMLNode* Node) const {
  Node->ReserveSubNodes(Node->Count() + ControlCount());
  for (Integer I = 0; I < ControlCount(); ++I) {
    const TEKOBaseControl* Page = Controls(I);
    TOXCXMLNode* Element = Node->Add(u"view");
    // The bare element is kept for a page without ID, since LoadChildren turns it back into an
    // empty container and the order of the pages survives.
    if (Page->ID().empty()) continue;
    Element->Attributes()->Add(u"name", Page->ID());
    if (Page->ID() != SContentHostID) SaveView(Filer, Page->ID(), Page);
  }
}

// ---------------------------------------------------------------------------------------------
TEKOContentHostView::TEKOContentHostView() {
  // SetID would refuse this text, as it has no leading "_". Once set, the ID counts as built in
  // and SetID rejects a later change.
  InitBuiltInID(SContentHostID);
  // A start value, not an edit: nobody hears of it.
  TEKOPlaceInfo* Place = PlaceInfo();
  const TEKOPlaceInfo::TChangeEvent Handler = Place->OnChange();
  Place->SetOnChange(nullptr);
  Place->SetAnchors(akLeft | akTop | akRight | akBottom);
  Place->SetOnChange(Handler);
}

void TEKOContentHostView::DrawContent(TOXC2DRender* Render) {
  const TRect& B = Bounds();
  const Single L = static_cast<Single>(B.Left), T = static_cast<Single>(B.Top);
  const Single R = static_cast<Single>(B.Right), Bottom = static_cast<Single>(B.Bottom);
  // Widened before subtracting: a Right of 2000000000 and a Left of -2000000000 differ by more
  // than an Integer holds.
  const Int64 W = Int64(B.Right) - B.Left, H = Int64(B.Bottom) - B.Top;
  const Single Width = GetRenderScaledValue(Render, 2.0f);
  // The palette's own alpha is dropped and replaced: 0xFF102030 becomes 0x32102030. A missing
  // colour gives 0x32000000, a faint black.
  const TAlphaColor C = (PaletteColor(u"foreground") & 0x00FFFFFFu) | 0x32000000u;
  Render->FillRectangle(L, T, R, Bottom, PaletteColor(u"background"));
  Render->DrawRectangle(L + 1, T + 1, R - 1, Bottom - 1, C, Width, TOXC2DRenderStrokeStyle::ssSolid);
  const Single MidX = static_cast<Single>(B.Left + W / 2), MidY = static_cast<Single>(B.Top + H / 2);
  // The three lines run parallel. In bounds of 200 by 100 at the origin they join (0,50) to
  // (100,0), (0,100) to (200,0) and (100,100) to (200,50).
  Render->DrawLine(L, MidY, MidX, T, C, Width, TOXC2DRenderStrokeStyle::ssSolid);
  Render->DrawLine(L, Bottom, R, T, C, Width, TOXC2DRenderStrokeStyle::ssSolid);
  Render->DrawLine(MidX, Bottom, R, MidY, C, Width, TOXC2DRenderStrokeStyle::ssSolid);
  // A copy of the application's default font (the control layer's default one), so that the
  // size set here stays with this caption.
  TFont ApplicationFont;
  TFont Font;
  Font.Assign(&ApplicationFont);
  // The text grows with the width: 500 gives -50. In the VCL a negative height measures the
  // characters without their internal leading.
  Font.SetHeight(static_cast<Integer>(-(W / 10)));
  Render->DrawText(u"(content host)", B, C, &Font, taCenter, taVerticalCenter, false);
}

// ---------------------------------------------------------------------------------------------
OXC_PUBLISHED(
    TEKONavigatorView,
    OXC_PROPERTY(DragSortAreaSize, &TEKONavigatorView::DragSortAreaSize,
                 &TEKONavigatorView::SetDragSortAreaSize)
        .Default(DefaultDragSortAreaSize),
    OXC_PROPERTY(MaxBadgeValue, &TEKONavigatorView::MaxBadgeValue, &TEKONavigatorView::SetMaxBadgeValue)
        .Default(DefaultMaxBadgeValue),
    OXC_PROPERTY(ShowBookmarks, &TEKONavigatorView::ShowBookmarks, &TEKONavigatorView::SetShowBookmarks)
        .Default(TOXCBoolean::Default),
    OXC_PROPERTY(ShowFavorites, &TEKONavigatorView::ShowFavorites, &TEKONavigatorView::SetShowFavorites)
        .Default(TOXCBoolean::Default),
    OXC_PROPERTY(ShowMusicLibrarySubMenu, &TEKONavigatorView::ShowMusicLibrarySubMenu,
                 &TEKONavigatorView::SetShowMusicLibrarySubMenu)
        .Default(TOXCBoolean::Default),
    OXC_PROPERTY(ShowQueue, &TEKONavigatorView::ShowQueue, &TEKONavigatorView::SetShowQueue)
        .Default(TOXCBoolean::Default),
    OXC_PROPERTY(ShowSettings, &TEKONavigatorView::ShowSettings, &TEKONavigatorView::SetShowSettings)
        .Default(TOXCBoolean::Default),
    OXC_PROPERTY(ShowSleepTimer, &TEKONavigatorView::ShowSleepTimer, &TEKONavigatorView::SetShowSleepTimer)
        .Default(TOXCBoolean::Default),
    OXC_PROPERTY(ShowSoundEffects, &TEKONavigatorView::ShowSoundEffects,
                 &TEKONavigatorView::SetShowSoundEffects)
        .Default(TOXCBoolean::Default),
    OXC_PROPERTY(GlyphHome, &TEKONavigatorView::GlyphHome, nullptr),
    OXC_PROPERTY(GlyphDSPManager, &TEKONavigatorView::GlyphDSPManager, nullptr),
    OXC_PROPERTY(GlyphBookmarks, &TEKONavigatorView::GlyphBookmarks, nullptr),
    OXC_PROPERTY(GlyphQueue, &TEKONavigatorView::GlyphQueue, nullptr),
    OXC_PROPERTY(GlyphSettings, &TEKONavigatorView::GlyphSettings, nullptr),
    OXC_PROPERTY(GlyphPlaylist, &TEKONavigatorView::GlyphPlaylist, nullptr),
    OXC_PROPERTY(GlyphFavorites, &TEKONavigatorView::GlyphFavorites, nullptr),
    OXC_PROPERTY(GlyphSleepTimer, &TEKONavigatorView::GlyphSleepTimer, nullptr),
    OXC_PROPERTY(GlyphMusicLibrary, &TEKONavigatorView::GlyphMusicLibrary, nullptr),
    OXC_PROPERTY(GlyphPlaylistGroup, &TEKONavigatorView::GlyphPlaylistGroup, nullptr))

void TEKONavigatorView::DrawContent(TOXC2DRender* Render) {
  TEKOSkinnedContainer::DrawContent(Render);
  const TRect& B = Bounds();
  // Summed as Int64 because the variable may hold any Integer. A Left of 10 with the default size
  // puts the line at 46. Draw paints children after this content, so they can cover the line.
  const Single X = static_cast<Single>(Int64(B.Left) + DragSortAreaSize());
  Render->DrawLine(X, static_cast<Single>(B.Top), X, static_cast<Single>(B.Bottom), 0xFFFF0000u, 1.0f,
                   TOXC2DRenderStrokeStyle::ssDot);
}

Integer TEKONavigatorView::DragSortAreaSize() const {
  TEKOSkin* S = TEKOBaseControl::Skin();
  return S ? S->Variables()->Get(u"navigator.dragSortAreaSize", DefaultDragSortAreaSize)
           : DefaultDragSortAreaSize;
}

// The default of 36 is stored like any other value, whereas SetMaxBadgeValue removes its variable
// for the default.
void TEKONavigatorView::SetDragSortAreaSize(Integer Value) {
  if (TEKOSkin* S = TEKOBaseControl::Skin())
    S->Variables()->AddOrSetValue(u"navigator.dragSortAreaSize", std::max(Value, 0));
}

Integer TEKONavigatorView::MaxBadgeValue() const {
  TEKOSkin* S = TEKOBaseControl::Skin();
  return S ? S->Variables()->Get(u"navigator.maxBadgeValue", DefaultMaxBadgeValue) : DefaultMaxBadgeValue;
}

void TEKONavigatorView::SetMaxBadgeValue(Integer Value) {
  TEKOSkin* S = TEKOBaseControl::Skin();
  if (!S) return;
  // Raised first, so that both the stored value and the badge use the corrected number: 5 stores
  // 10 and shows "9+", while 100 removes the variable and shows "99+".
  Value = std::max(Value, MinMaxBadgeValue);
  if (Value == DefaultMaxBadgeValue)
    S->Variables()->Remove(u"navigator.maxBadgeValue");
  else
    S->Variables()->AddOrSetValue(u"navigator.maxBadgeValue", Value);
  // The badge shows the first value that no longer fits.
  TEKOActivityController::SetControlText(this, BadgeID, IntToStr(Value - 1) + u"+");
}

TOXCBoolean TEKONavigatorView::GetSwitch(const UnicodeString& Name) const {
  TEKOSkin* S = TEKOBaseControl::Skin();
  // -1 stands in for a missing variable, so absent and negative values share one path: -5 gives
  // Default, 0 False and 2 True.
  const Integer Value = S ? S->Variables()->Get(Name, -1) : -1;
  if (Value < 0) return TOXCBoolean::Default;
  return Value == 0 ? TOXCBoolean::False : TOXCBoolean::True;
}

void TEKONavigatorView::SetSwitch(const UnicodeString& Name, TOXCBoolean Value) {
  TEKOSkin* S = TEKOBaseControl::Skin();
  if (!S) return;
  // Default is expressed by absence, which GetSwitch reads back as Default; storing a number of 0
  // or more would turn it into a definite choice.
  if (Value == TOXCBoolean::Default)
    S->Variables()->Remove(Name);
  else
    S->Variables()->AddOrSetValue(Name, Value == TOXCBoolean::True ? 1 : 0);
}

// The texture remains the skin's, so callers must not free it, and they must expect null when
// there is no skin.
TEKOTexture* TEKONavigatorView::GetGlyph(const UnicodeString& Name) const {
  TEKOSkin* S = TEKOBaseControl::Skin();
  return S ? S->Glyphs()->Get(Name) : nullptr;
}
