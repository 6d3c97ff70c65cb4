#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Controls.ListView.h"

#include <algorithm>
#include <limits>

#include "platform/rtl/System.Scope.h"
#include "platform/rtl/System.SysUtils.h"
#include "platform/rtl/System.TypInfo.Register.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Files.h"

namespace {

// Geometry from a view file may say anything: sums are worked out in 64 bits and kept within
// Integer.
Integer Clamped(Int64 Value) {
  return static_cast<Integer>(
      std::clamp<Int64>(Value, std::numeric_limits<Integer>::min(), std::numeric_limits<Integer>::max()));
}

// A control of class T, or EInvalidCast: a list's rows are items and nothing else.
template <class T>
T* CheckedCast(TEKOBaseControl* Control) {
  auto* Result = dynamic_cast<T*>(Control);
  if (!Result) throw EInvalidCast(SysConst::SInvalidCast);
  return Result;
}

// The palette colour of that name; 0 without a palette or without the name.
TAlphaColor PaletteColor(const UnicodeString& Name) {
  IEKOColorPalette* Palette = ActiveColorPalette();
  return Palette ? Palette->GetColor(Name, 0) : 0;
}

// The colour, or the palette's colour of that name when it is empty.
TAlphaColor ColorOr(const TEKOSkinColor* Color, const UnicodeString& PaletteName) {
  return Color->IsEmpty() ? PaletteColor(PaletteName) : Color->Resolve();
}

// The rectangle shrunk by By on every side.
TRect Shrunk(const TRect& R, Integer By) {
  return TRect(Clamped(Int64(R.Left) + By), Clamped(Int64(R.Top) + By), Clamped(Int64(R.Right) - By),
               Clamped(Int64(R.Bottom) - By));
}

void FillRect(TOXC2DRender* Render, const TRect& R, TAlphaColor Color) {
  Render->FillRectangle(Single(R.Left), Single(R.Top), Single(R.Right), Single(R.Bottom), Color);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
void TEKOSkinnedListViewItem::Changed(TEKOChangeKind Kind) {
  TEKOSkinnedContainer::Changed(Kind);
  // A placement change outside loading has just laid the parent out already.
  if (Kind == ckPlacement && !ComponentState().Contains(csLoading)) return;
  auto* List = dynamic_cast<TEKOSkinnedCustomListView*>(Parent());
  if (List && !List->ComponentState().Contains(csDestroying)) List->AlignChildren();
}

Boolean TEKOSkinnedListViewItem::IsAutoHidden() const {
  return true;
}

// ---------------------------------------------------------------------------------------------
OXC_PUBLISHED(TEKOSkinnedCustomListView,
              OXC_PROPERTY(AccentColor, &TEKOSkinnedCustomListView::AccentColor,
                           &TEKOSkinnedCustomListView::SetAccentColor),
              OXC_PROPERTY(ContentOffset, &TEKOSkinnedCustomListView::ContentOffset,
                           &TEKOSkinnedCustomListView::SetContentOffset),
              OXC_PROPERTY(ItemFloatBackground, &TEKOSkinnedCustomListView::ItemFloatBackground,
                           &TEKOSkinnedCustomListView::SetItemFloatBackground),
              OXC_PROPERTY(ItemPressedBackground, &TEKOSkinnedCustomListView::ItemPressedBackground,
                           &TEKOSkinnedCustomListView::SetItemPressedBackground))

TEKOSkinnedCustomListView::TEKOSkinnedCustomListView()
    : FAccentColor(CreateColor()),
      FContentOffset(CreateObject<TOXCRect>(TNotifyEvent(this, &TEKOSkinnedCustomListView::OffsetChanged))),
      FItemSelectedTextColor(CreateColor()),
      FItemSelectedTintForControls(CreateColor()) {}

TEKOSkinnedCustomListView::~TEKOSkinnedCustomListView() {
  FreeAndNil(FItemSelectedTintForControls);
  FreeAndNil(FItemSelectedTextColor);
  FreeAndNil(FItemSelectedBackground);
  FreeAndNil(FItemPressedBackground);
  FreeAndNil(FItemFloatBackground);
  FreeAndNil(FContentOffset);
  FreeAndNil(FAccentColor);
}

TEKOSkinnedListViewItem* TEKOSkinnedCustomListView::AddItem(TEKOSkinFiler* Filer,
                                                            const UnicodeString& ViewName) {
  if (TEKOBaseControl* Existing = FindControl(ViewName))
    return CheckedCast<TEKOSkinnedListViewItem>(Existing);
  TOwned<TEKOBaseControl> Item(CreateChild(TEKOSkinnedListViewItem::StaticClass(), this, ViewName));
  // Until the item is whole it is freed with this guard, and leaves the list as it was.
  auto RaiseEmpty = [&] {
    EEKONotFoundException Error;
    Error.SetMessage(Format(u"%s is empty", {ViewName}));
    throw Error;
  };
  TEKOViewTarget Target = Filer->Target();
  try {
    TEKOBaseControl::LoadView(Filer, ViewName, Controller(), Item.get(), Target);
  } catch (const EInvalidArgument&) {
    // A view file without an element is an empty row, not a damaged one; the file is looked at
    // again only on this rare path.
    TEKOViewTarget Again = Filer->Target();
    if (!Filer->Load(ViewName, Again)->GetSubNode(0)) RaiseEmpty();
    throw;
  }
  if (Item->ControlCount() == 0) RaiseEmpty();
  TEKOBaseControl* Root = Item->Controls(0);
  if (Item->ControlCount() == 1 && !Root->InheritsFrom(TEKOSkinnedContainer::StaticClass())) {
    TEKOBaseControl* Wrapper = CreateChild(TEKOSkinnedContainer::StaticClass(), Item.get(), ViewName);
    TEKOPlaceInfo* Place = Wrapper->PlaceInfo();
    Place->SetAnchors(akLeft | akTop | akRight);
    Place->Size()->SetHeight(Root->PlaceInfo()->Size()->Height());
    Root->SetParent(Wrapper);
  }
  return static_cast<TEKOSkinnedListViewItem*>(Item.release());
}

void TEKOSkinnedCustomListView::AlignChildren() {
  const TRect& B = Bounds();
  const TRect& Offset = FContentOffset->Value();
  const Integer Left = Clamped(Int64(B.Left) + Offset.Left);
  const Integer Right = Clamped(Int64(B.Right) - Offset.Right);
  Integer Top = Clamped(Int64(B.Top) + Offset.Top);
  const Int64 Width = Int64(Right) - Left;
  for (Integer I = 0; I < ControlCount(); ++I) {
    TEKOBaseControl* Child = Controls(I);
    if (!Child->IsVisible()) continue;
    auto* Item = CheckedCast<TEKOSkinnedListViewItem>(Child);
    TSize Size(0, 1);
    if (Item->ControlCount() > 0) Size = Item->Controls(0)->PlaceInfo()->Size()->GetSize();
    Int64 ItemWidth = Width;
    if (Item->Thumbnail()) ItemWidth = Size.cx != 0 ? Size.cx : Width / 2;
    const Integer Bottom = Clamped(Int64(Top) + Size.cy);
    Item->SetBounds(TRect(Left, Top, Clamped(Int64(Left) + ItemWidth), Bottom));
    Top = Bottom;
  }
}

void TEKOSkinnedCustomListView::BeforeLoadChildren(TEKOSkinFiler* Filer, const TOXCXMLNode* Node) {
  TEKOSkinnedSimpleControl::BeforeLoadChildren(Filer, Node);
  TEKOSkin* Model = TEKOBaseControl::Skin();
  if (!FItemSelectedBackground)
    SetItemSelectedBackground(CreateObject<TEKOColor>(Model, u"playlist_playable_track_background"));
  if (!FItemPressedBackground)
    SetItemPressedBackground(CreateObject<TEKOColor>(Model, u"navigator_pressed_background"));
  if (FItemSelectedTextColor->IsEmpty())
    FItemSelectedTextColor->SetReference(u"playlist_playable_track_text");
  if (FItemSelectedTintForControls->IsEmpty())
    FItemSelectedTintForControls->SetReference(u"playlist_playable_track_tint_for_controls");
}

void TEKOSkinnedCustomListView::LoadChildren(TEKOSkinFiler*, const TOXCXMLNode*) {}

void TEKOSkinnedCustomListView::LoadProperties(TEKOSkinFiler* Filer, const TOXCXMLNode* Node) {
  TEKOSkinnedSimpleControl::LoadProperties(Filer, Node);
  const TEKOSkinFilerParts Parts = Filer->Parts();
  if (Parts.Contains(sfpOther)) {
    Integer Sides[4] = {};
    EKOParseIntegers(Node->Attributes()->GetValue(u"content_offsets"), Sides);
    FContentOffset->SetRect(TRect(Sides[0], Sides[1], Sides[2], Sides[3]));
  }
  if (Parts.Contains(sfpColors)) {
    FAccentColor->LoadFromXML(Node, u"accent_color");
    FItemSelectedTextColor->LoadFromXML(Node, u"selectedview_textcolor");
    FItemSelectedTintForControls->LoadFromXML(Node, u"selectedview_tint_for_controls");
  }
  if (Parts.Contains(sfpGraphics)) {
    SetItemFloatBackground(LoadDrawable(Node, u"floatview_background").release());
    SetItemPressedBackground(LoadDrawable(Node, u"pressedview_background").release());
    SetItemSelectedBackground(LoadDrawable(Node, u"selectedview_background").release());
  }
}

void TEKOSkinnedCustomListView::SaveChildren(TEKOSkinFiler* Filer, TOXCXMLNode*) const {
  for (Integer I = 0; I < ControlCount(); ++I) {
    auto* Item = dynamic_cast<const TEKOSkinnedListViewItem*>(Controls(I));
    if (Item && Item->ControlCount() > 0) SaveView(Filer, Item->ID(), Item->Controls(0));
  }
}

void TEKOSkinnedCustomListView::SaveProperties(TEKOSkinFiler* Filer, TOXCXMLNode* Node) const {
  TEKOSkinnedSimpleControl::SaveProperties(Filer, Node);
  const TEKOSkinFilerParts Parts = Filer->Parts();
  if (Parts.Contains(sfpOther)) {
    const TRect& O = FContentOffset->Value();
    if (O.Left != 0 || O.Top != 0 || O.Right != 0 || O.Bottom != 0)
      Node->Attributes()->Add(u"content_offsets", Format(u"%d %d %d %d", {O.Left, O.Top, O.Right, O.Bottom}));
  }
  if (Parts.Contains(sfpColors)) {
    FAccentColor->SaveToXML(Node, u"accent_color", true);
    FItemSelectedTextColor->SaveToXML(Node, u"selectedview_textcolor", false);
    FItemSelectedTintForControls->SaveToXML(Node, u"selectedview_tint_for_controls", false);
  }
  if (Parts.Contains(sfpGraphics)) {
    SaveDrawable(Node, u"floatview_background", true, FItemFloatBackground);
    SaveDrawable(Node, u"pressedview_background", false, FItemPressedBackground);
    SaveDrawable(Node, u"selectedview_background", false, FItemSelectedBackground);
  }
}

TEKOSkinColor* TEKOSkinnedCustomListView::CreateColor() {
  return CreateObject<TEKOSkinColor>(
      TEKOSkinColor::TChangeEvent(this, &TEKOSkinnedCustomListView::ColorChanged));
}

void TEKOSkinnedCustomListView::ColorChanged(TEKOSkinColor*) {
  Changed(ckPlacement);
}

void TEKOSkinnedCustomListView::OffsetChanged(TObject*) {
  Changed(ckPlacement);
}

// ---------------------------------------------------------------------------------------------
OXC_PUBLISHED(TEKOSkinnedNavigatorListView,
              OXC_PROPERTY(ItemSelectedBackground, &TEKOSkinnedNavigatorListView::ItemSelectedBackground,
                           &TEKOSkinnedNavigatorListView::SetItemSelectedBackground),
              OXC_PROPERTY(ItemSelectedTextColor, &TEKOSkinnedNavigatorListView::ItemSelectedTextColor,
                           &TEKOSkinnedNavigatorListView::SetItemSelectedTextColor),
              OXC_PROPERTY(ItemSelectedTintForControls,
                           &TEKOSkinnedNavigatorListView::ItemSelectedTintForControls,
                           &TEKOSkinnedNavigatorListView::SetItemSelectedTintForControls))

// ---------------------------------------------------------------------------------------------
OXC_PUBLISHED(TEKOSkinnedListView,
              OXC_PROPERTY(ItemSelectedBackground, &TEKOSkinnedListView::ItemSelectedBackground,
                           &TEKOSkinnedListView::SetItemSelectedBackground),
              OXC_PROPERTY(ItemSelectedTextColor, &TEKOSkinnedListView::ItemSelectedTextColor,
                           &TEKOSkinnedListView::SetItemSelectedTextColor),
              OXC_PROPERTY(ItemSelectedTintForControls, &TEKOSkinnedListView::ItemSelectedTintForControls,
                           &TEKOSkinnedListView::SetItemSelectedTintForControls),
              OXC_PROPERTY(FastScrollThumbColor, &TEKOSkinnedListView::FastScrollThumbColor,
                           &TEKOSkinnedListView::SetFastScrollThumbColor),
              OXC_PROPERTY(FastScrollTrackColor, &TEKOSkinnedListView::FastScrollTrackColor,
                           &TEKOSkinnedListView::SetFastScrollTrackColor),
              OXC_PROPERTY(RefreshViewBackgroundColor, &TEKOSkinnedListView::RefreshViewBackgroundColor,
                           &TEKOSkinnedListView::SetRefreshViewBackgroundColor),
              OXC_PROPERTY(RefreshViewForegroundColor, &TEKOSkinnedListView::RefreshViewForegroundColor,
                           &TEKOSkinnedListView::SetRefreshViewForegroundColor))

TEKOSkinnedListView::TEKOSkinnedListView()
    : FFastScrollThumbColor(CreateColor()),
      FFastScrollTrackColor(CreateColor()),
      FRefreshViewBackgroundColor(CreateColor()),
      FRefreshViewForegroundColor(CreateColor()) {}

TEKOSkinnedListView::~TEKOSkinnedListView() {
  FreeAndNil(FRefreshViewForegroundColor);
  FreeAndNil(FRefreshViewBackgroundColor);
  FreeAndNil(FFastScrollTrackColor);
  FreeAndNil(FFastScrollThumbColor);
}

void TEKOSkinnedListView::BeforeLoadChildren(TEKOSkinFiler* Filer, const TOXCXMLNode* Node) {
  if (!ItemPressedBackground())
    SetItemPressedBackground(
        CreateObject<TEKOColor>(TEKOBaseControl::Skin(), u"listview_pressed_background"));
  TEKOSkinnedCustomListView::BeforeLoadChildren(Filer, Node);
}

void TEKOSkinnedListView::DrawChildren(TOXC2DRender* Render) {
  TEKOSkinnedCustomListView::DrawChildren(Render);
  DrawFastScroll(Render);
  DrawRefreshIndicator(Render);
}

void TEKOSkinnedListView::DrawFastScroll(TOXC2DRender* Render) {
  const TRect& B = Bounds();
  const Integer Margin = Scale(2);
  const TRect Strip = Shrunk(TRect(Clamped(Int64(B.Right) - Scale(20)), B.Top, B.Right, B.Bottom), Margin);
  const TAlphaColor Track = ColorOr(FFastScrollTrackColor, u"background");
  // The track shows at a quarter of its own opacity; Default has no alpha and counts as opaque.
  const Integer Alpha = Track == oxAlphaColorDefault ? 255 : static_cast<Integer>(Track >> 24);
  FillRect(Render, Strip, (Track & 0x00FFFFFFu) | (static_cast<TAlphaColor>(64 * Alpha / 255) << 24));
  TRect Thumb = Shrunk(Strip, Margin);
  Thumb.Bottom = Clamped(Int64(Thumb.Top) + 3 * Int64(Scale(27)));
  FillRect(Render, Thumb, ColorOr(FFastScrollThumbColor, u"accent"));
}

void TEKOSkinnedListView::DrawRefreshIndicator(TOXC2DRender* Render) {
  const TRect& B = Bounds();
  const Integer Side = Scale(40);
  // Centred as oxRectCenter centres, in 64 bits.
  const Integer Left = Clamped((Int64(B.Left) + B.Right - Side) / 2);
  const Integer Top = Clamped((Int64(B.Top) + B.Bottom - Side) / 2);
  const TRect Square(Left, Top, Clamped(Int64(Left) + Side), Clamped(Int64(Top) + Side));
  const Single W = GetRenderScaledValue(Render, 4.0f);
  const TAlphaColor Foreground = ColorOr(FRefreshViewForegroundColor, u"foreground");
  const TAlphaColor Background = ColorOr(FRefreshViewBackgroundColor, u"background");
  Render->EllipseI(Square, Background, 0xFF000000u, W);
  const TRect Inner = Shrunk(Square, Scale(8));
  Render->DrawEllipseI(Inner, Foreground, W);
  // An arrow head pointing left at the bottom of the inner circle.
  const Single CX = (Single(Inner.Left) + Single(Inner.Right)) / 2;
  const Single Y = Single(Inner.Bottom) - W;
  const Single Arm = Single(Scale(6));
  Render->DrawLine(CX - Arm, Y, CX, Y - Arm, Foreground, W, ssSolid);
  Render->DrawLine(CX - Arm, Y, CX, Y + Arm, Foreground, W, ssSolid);
}

void TEKOSkinnedListView::LoadProperties(TEKOSkinFiler* Filer, const TOXCXMLNode* Node) {
  TEKOSkinnedCustomListView::LoadProperties(Filer, Node);
  if (!Filer->Parts().Contains(sfpColors)) return;
  FRefreshViewBackgroundColor->LoadFromXML(Node, u"refreshview_background_color");
  FRefreshViewForegroundColor->LoadFromXML(Node, u"refreshview_foreground_color");
  FFastScrollThumbColor->LoadFromXML(Node, u"fastscroll_thumb_color");
  FFastScrollTrackColor->LoadFromXML(Node, u"fastscroll_track_color");
}

void TEKOSkinnedListView::SaveProperties(TEKOSkinFiler* Filer, TOXCXMLNode* Node) const {
  TEKOSkinnedCustomListView::SaveProperties(Filer, Node);
  if (!Filer->Parts().Contains(sfpColors)) return;
  FRefreshViewBackgroundColor->SaveToXML(Node, u"refreshview_background_color", true);
  FRefreshViewForegroundColor->SaveToXML(Node, u"refreshview_foreground_color", true);
  FFastScrollThumbColor->SaveToXML(Node, u"fastscroll_thumb_color", true);
  FFastScrollTrackColor->SaveToXML(Node, u"fastscroll_track_color", true);
}
