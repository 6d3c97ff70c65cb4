/*
 * Loads, lays out, paints and saves the skin's list controls and the rows they hold. A row enters
 * through AddItem, which loads a named view into it or hands back the row already there;
 * AlignChildren stacks the visible rows, and SaveChildren writes their content back under the same
 * names. The attributes handled here are read and written by part (colours, graphics, fonts,
 * other), as the filer's Parts say. BeforeLoadChildren fills gaps with palette defaults, and a
 * derived list gets its own default in by setting it first. The playlist row paints sample texts
 * in four areas, and changes to colours, offsets, sizes and typefaces all go out through Changed
 * as placement changes.
 */
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Controls.ListView.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "platform/rtl/System.SysUtils.h"
#include "platform/rtl/System.TypInfo.Register.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Controls.Edit.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Files.h"

namespace {

// Geometry from a view file may say anything: sums are worked out in 64 bits and kept within
// Integer.
Integer Clamped(Int64 Value) {
  // A right edge of 2147483640 moved by 20 stops at 2147483647 instead of wrapping to a negative
  // number.
  return static_cast<Integer>(
      std::clamp<Int64>(Value, std::numeric_limits<Integer>::min(), std::numeric_limits<Integer>::max()));
}

// A control of class T, or EInvalidCast: a list's rows are items and nothing else.
template <class T>
T* CheckedCast(TEKOBaseControl* Control) {
  // The cast yields null for a control of another class and for a null Control alike, so both end
  // in the exception.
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
  // Decided at each call, so a colour that becomes empty falls back to the palette at the next
  // paint.
  return Color->IsEmpty() ? PaletteColor(PaletteName) : Color->Resolve();
}

// The rectangle shrunk by By on every side.
TRect Shrunk(const TRect& R, Integer By) {
  // Sides are moved without a check that they still face each other: 0..20 by 2 gives 2..18, while
  // 0..3 by 2 gives 2..1.
  return TRect(Clamped(Int64(R.Left) + By), Clamped(Int64(R.Top) + By), Clamped(Int64(R.Right) - By),
               Clamped(Int64(R.Bottom) - By));
}

// The attribute names of the playlist row's text areas start so, in the areas' order.
constexpr const char16_t* SAreaPrefixes[] = {u"line1", u"line2", u"time1", u"queue"};

// A typeface in files: Bold 1, Italic 2, Underline 4; other bits mean nothing.
TEKOFontStyles TypefaceOf(Integer Mask) {
  // An empty mask gives a plain face. Mask 5 gives Bold and Underline; mask 9 gives Bold alone,
  // since bit 8 is not tested.
  TEKOFontStyles Styles;
  if (Mask & 1) Styles.Include(TEKOFontStyle::Bold);
  if (Mask & 2) Styles.Include(TEKOFontStyle::Italic);
  if (Mask & 4) Styles.Include(TEKOFontStyle::Underline);
  return Styles;
}

// The inverse of TypefaceOf for the three known styles: Bold with Underline gives 1 | 4 = 5. Bits
// that TypefaceOf ignored are gone by now, so a 9 read from a file is written back as 1.
Integer MaskOf(TEKOFontStyles Styles) {
  return (Styles.Contains(TEKOFontStyle::Bold) ? 1 : 0) | (Styles.Contains(TEKOFontStyle::Italic) ? 2 : 0) |
         (Styles.Contains(TEKOFontStyle::Underline) ? 4 : 0);
}

// The skin's styles and the font's are separate enumerations, so members are carried over one by
// one; a style added to either needs a line here.
TFontStyles FontStylesOf(TEKOFontStyles Styles) {
  TFontStyles Result;
  if (Styles.Contains(TEKOFontStyle::Bold)) Result.Include(fsBold);
  if (Styles.Contains(TEKOFontStyle::Italic)) Result.Include(fsItalic);
  if (Styles.Contains(TEKOFontStyle::Underline)) Result.Include(fsUnderline);
  return Result;
}

void FillRect(TOXC2DRender* Render, const TRect& R, TAlphaColor Color) {
  Render->FillRectangle(Single(R.Left), Single(R.Top), Single(R.Right), Single(R.Bottom), Color);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
void TEKOSkinnedListViewItem::Changed(TEKOChangeKind Kind) {
  // The inherited notice goes first. Then the parent list, if there is one, restacks its rows,
  // because a row's height comes from its content and a change in one row shifts those below it.
  TEKOSkinnedContainer::Changed(Kind);
  // A placement change outside loading has just laid the parent out already.
  if (Kind == ckPlacement && !ComponentState().Contains(csLoading)) return;
  // A parent that is null or not a list gives null here and nothing happens. A list being
  // destroyed is left alone as well: AlignChildren reads the content offset, which the list's
  // destructor frees.
  auto* List = dynamic_cast<TEKOSkinnedCustomListView*>(Parent());
  if (List && !List->ComponentState().Contains(csDestroying)) List->AlignChildren();
}

Boolean TEKOSkinnedListViewItem::IsAutoHidden() const {
  return true;
}

// A row's ID doubles as the name of its view (SaveChildren saves under it), so the row names
// itself first and then lets the inherited method add the views linked from its content.
void TEKOSkinnedListViewItem::GetLinkedViews(TOXCStringList* List) {
  List->Add(ID());
  TEKOSkinnedContainer::GetLinkedViews(List);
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

// The drawables may still be null here, since they have no default until BeforeLoadChildren runs;
// FreeAndNil accepts null.
TEKOSkinnedCustomListView::~TEKOSkinnedCustomListView() {
  FreeAndNil(FItemSelectedTintForControls);
  FreeAndNil(FItemSelectedTextColor);
  FreeAndNil(FItemSelectedBackground);
  FreeAndNil(FItemPressedBackground);
  FreeAndNil(FItemFloatBackground);
  FreeAndNil(FContentOffset);
  FreeAndNil(FAccentColor);
}

// Finds or makes the row for ViewName. A second call with the same name returns the first row
// without reading the file again, so edits made to that row survive. A control of that name which
// is not a row raises EInvalidCast, and a view without content raises EEKONotFoundException.
TEKOSkinnedListViewItem* TEKOSkinnedCustomListView::AddItem(TEKOSkinFiler* Filer,
                                                            const UnicodeString& ViewName) {
  if (TEKOBaseControl* Existing = FindControl(ViewName))
    return CheckedCast<TEKOSkinnedListViewItem>(Existing);
  // The item is a child of the list from this line on, so an exception below has to free it again,
  // or a half-loaded row would stay in the list.
  TOwned<TEKOBaseControl> Item(CreateChild(TEKOSkinnedListViewItem::StaticClass(), this, ViewName));
  // Until the item is whole it is freed with this guard, and leaves the list as it was.
  auto RaiseEmpty = [&] {
    EEKONotFoundException Error;
    Error.SetMessage(Format(u"%s is empty", {ViewName}));
    throw Error;
  };
  TEKOViewTarget Target = Filer->Target();
  try {
    // The item is passed as the parent, so the view's root control becomes the item's child; the
    // checks on ControlCount below rely on that.
    TEKOBaseControl::LoadView(Filer, ViewName, Controller(), Item.get(), Target);
  } catch (const EInvalidArgument&) {
    // A view file without an element is an empty row, not a damaged one; the file is looked at
    // again only on this rare path.
    TEKOViewTarget Again = Filer->Target();
    // An empty file replaces the error with the "is empty" one. With an element present the view
    // is really damaged, and the bare throw passes on the original EInvalidArgument.
    if (!Filer->Load(ViewName, Again)->GetSubNode(0)) RaiseEmpty();
    throw;
  }
  // Loading can also end without an exception and without a control; that counts as empty too.
  if (Item->ControlCount() == 0) RaiseEmpty();
  TEKOBaseControl* Root = Item->Controls(0);
  // A row's content is expected to be a container. A lone control of another kind, say a label 48
  // high, is put into a new container that takes the view's name and the height 48.
  if (Item->ControlCount() == 1 && !Root->InheritsFrom(TEKOSkinnedContainer::StaticClass())) {
    TEKOBaseControl* Wrapper = CreateChild(TEKOSkinnedContainer::StaticClass(), Item.get(), ViewName);
    TEKOPlaceInfo* Place = Wrapper->PlaceInfo();
    // Anchored left, top and right, the wrapper follows the width of the row but keeps its own
    // height.
    Place->SetAnchors(akLeft | akTop | akRight);
    // AlignChildren takes the row's height from its first control, which will be the wrapper, so
    // the height has to be copied up from the root.
    Place->Size()->SetHeight(Root->PlaceInfo()->Size()->Height());
    // While both are in the item, the root is at index 0. Moving it into the wrapper leaves the
    // wrapper as the item's first control, where AlignChildren and SaveChildren look.
    Root->SetParent(Wrapper);
  }
  // Releasing the guard leaves the finished item with the list. The static cast holds because the
  // item was created from this very class above.
  return static_cast<TEKOSkinnedListViewItem*>(Item.release());
}

// Stacks the visible rows downwards without gaps. With bounds 0,0,300,500 and offsets 10,5,10,5,
// rows run from 10 to 290; the first, 48 high, takes 5..53 and the next, 60 high, takes 53..113.
// The bottom offset plays no part, and rows may run past the list's lower edge.
void TEKOSkinnedCustomListView::AlignChildren() {
  const TRect& B = Bounds();
  const TRect& Offset = FContentOffset->Value();
  const Integer Left = Clamped(Int64(B.Left) + Offset.Left);
  const Integer Right = Clamped(Int64(B.Right) - Offset.Right);
  Integer Top = Clamped(Int64(B.Top) + Offset.Top);
  // Kept in 64 bits because the difference of two Integers may not fit one. It turns negative when
  // the side offsets together exceed the list's width.
  const Int64 Width = Int64(Right) - Left;
  for (Integer I = 0; I < ControlCount(); ++I) {
    TEKOBaseControl* Child = Controls(I);
    // A hidden row takes no space and keeps the bounds it had.
    if (!Child->IsVisible()) continue;
    auto* Item = CheckedCast<TEKOSkinnedListViewItem>(Child);
    // A row without content still gets a height of 1.
    TSize Size(0, 1);
    if (Item->ControlCount() > 0) Size = Item->Controls(0)->PlaceInfo()->Size()->GetSize();
    Int64 ItemWidth = Width;
    // A thumbnail row uses its content's own width, or half the available width when that is 0:
    // with 280 available it becomes 140 wide. Thumbnails are still stacked one below another, not
    // side by side.
    if (Item->Thumbnail()) ItemWidth = Size.cx != 0 ? Size.cx : Width / 2;
    const Integer Bottom = Clamped(Int64(Top) + Size.cy);
    Item->SetBounds(TRect(Left, Top, Clamped(Int64(Left) + ItemWidth), Bottom));
    Top = Bottom;
  }
}

// Sets a palette default only where nothing is set yet, so values already given are kept. The
// float background and the accent colour get no default here.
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

// Deliberately empty: rows are not nested in the list's own element but are views of their own,
// brought in by AddItem and written by SaveChildren.
void TEKOSkinnedCustomListView::LoadChildren(TEKOSkinFiler*, const TOXCXMLNode*) {}

void TEKOSkinnedCustomListView::LoadProperties(TEKOSkinFiler* Filer, const TOXCXMLNode* Node) {
  TEKOSkinnedSimpleControl::LoadProperties(Filer, Node);
  const TEKOSkinFilerParts Parts = Filer->Parts();
  if (Parts.Contains(sfpOther)) {
    // Starts at zero so that a side the parser does not fill stays 0. The order is left, top,
    // right, bottom, the same as SaveProperties writes.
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
    // Each release hands the loaded drawable over to the list, whose destructor frees it. Nothing
    // found in the file may leave a background null, which BeforeLoadChildren then fills for the
    // pressed and selected ones.
    SetItemFloatBackground(LoadDrawable(Node, u"floatview_background").release());
    SetItemPressedBackground(LoadDrawable(Node, u"pressedview_background").release());
    SetItemSelectedBackground(LoadDrawable(Node, u"selectedview_background").release());
  }
}

// Writes each row's content as a separate view named by the row's ID, and adds nothing to the
// list's own node. Rows without content are skipped, as AddItem would refuse an empty view on the
// next load.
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
    // Left out when all four sides are 0; loading starts from zeros, so the result is the same.
    if (O.Left != 0 || O.Top != 0 || O.Right != 0 || O.Bottom != 0)
      Node->Attributes()->Add(u"content_offsets", Format(u"%d %d %d %d", {O.Left, O.Top, O.Right, O.Bottom}));
  }
  if (Parts.Contains(sfpColors)) {
    // The values for which BeforeLoadChildren has a default are saved with false as the flag, the
    // accent colour and the float background with true. A value that gains or loses its default
    // needs its flag looked at too.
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

// Runs in the initialiser lists of this class and of TEKOSkinnedListView, when other fields are
// not yet set, so it must not read them. Each colour made here reports its changes to ColorChanged
// of this list.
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

// The order matters: the inherited method would fill an empty pressed background with the
// navigator's colour, so this list's own default has to be in place before it runs.
void TEKOSkinnedListView::BeforeLoadChildren(TEKOSkinFiler* Filer, const TOXCXMLNode* Node) {
  if (!ItemPressedBackground())
    SetItemPressedBackground(
        CreateObject<TEKOColor>(TEKOBaseControl::Skin(), u"listview_pressed_background"));
  TEKOSkinnedCustomListView::BeforeLoadChildren(Filer, Node);
}

// The rows are painted first, so that the fast scroll strip and the refresh indicator lie over
// them.
void TEKOSkinnedListView::DrawChildren(TOXC2DRender* Render) {
  TEKOSkinnedCustomListView::DrawChildren(Render);
  DrawFastScroll(Render);
  DrawRefreshIndicator(Render);
}

// Paints a sample strip along the right edge. At scale 1 in a list of 300 by 500, the strip is
// 280..300 shrunk by 2, so 282..298 across and 2..498 down.
void TEKOSkinnedListView::DrawFastScroll(TOXC2DRender* Render) {
  const TRect& B = Bounds();
  const Integer Margin = Scale(2);
  const TRect Strip = Shrunk(TRect(Clamped(Int64(B.Right) - Scale(20)), B.Top, B.Right, B.Bottom), Margin);
  const TAlphaColor Track = ColorOr(FFastScrollTrackColor, u"background");
  // The track shows at a quarter of its own opacity; Default has no alpha and counts as opaque.
  const Integer Alpha = Track == oxAlphaColorDefault ? 255 : static_cast<Integer>(Track >> 24);
  // The colour's lower 24 bits are kept and only the alpha is replaced: an opaque track gets 64 *
  // 255 / 255 = 64, one with alpha 128 gets 64 * 128 / 255 = 32.
  FillRect(Render, Strip, (Track & 0x00FFFFFFu) | (static_cast<TAlphaColor>(64 * Alpha / 255) << 24));
  TRect Thumb = Shrunk(Strip, Margin);
  // The thumb has a fixed height, whatever the number of rows or the height of the strip. In the
  // same example it is 284..296 across and 4..85 down, 81 high.
  Thumb.Bottom = Clamped(Int64(Thumb.Top) + 3 * Int64(Scale(27)));
  FillRect(Render, Thumb, ColorOr(FFastScrollThumbColor, u"accent"));
}

// Paints a sample of the refresh sign in the middle of the list, whether or not rows lie beneath
// it. In a list of 300 by 500 at scale 1 the square is 130..170 across and 230..270 down.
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
  // The inner circle is 8 smaller on each side, here 138..162 by 238..262.
  const TRect Inner = Shrunk(Square, Scale(8));
  Render->DrawEllipseI(Inner, Foreground, W);
  // An arrow head pointing left at the bottom of the inner circle.
  const Single CX = (Single(Inner.Left) + Single(Inner.Right)) / 2;
  // Raised from the circle's lowest point by one stroke width. With W = 4 the tip lies at (144,
  // 258), and the two strokes run to (150, 252) and (150, 264).
  const Single Y = Single(Inner.Bottom) - W;
  const Single Arm = Single(Scale(6));
  Render->DrawLine(CX - Arm, Y, CX, Y - Arm, Foreground, W, ssSolid);
  Render->DrawLine(CX - Arm, Y, CX, Y + Arm, Foreground, W, ssSolid);
}

// All attributes this class adds are colours, so without the colour part there is nothing more to
// read. The names must match those in SaveProperties.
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

// ---------------------------------------------------------------------------------------------
OXC_PUBLISHED(TEKOSkinnedPlaylistItem,
              OXC_PROPERTY(QueueAreaSize, &TEKOSkinnedPlaylistItem::QueueAreaSize,
                           &TEKOSkinnedPlaylistItem::SetQueueAreaSize),
              OXC_INDEXED_PROPERTY(Line1TextColor, 0, &TEKOSkinnedPlaylistItem::TextColor,
                                   &TEKOSkinnedPlaylistItem::SetTextColor),
              OXC_INDEXED_PROPERTY(Line1TextSize, 0, &TEKOSkinnedPlaylistItem::TextSize,
                                   &TEKOSkinnedPlaylistItem::SetTextSize),
              OXC_INDEXED_PROPERTY(Line1Typeface, 0, &TEKOSkinnedPlaylistItem::Typeface,
                                   &TEKOSkinnedPlaylistItem::SetTypeface),
              OXC_INDEXED_PROPERTY(Line2TextColor, 1, &TEKOSkinnedPlaylistItem::TextColor,
                                   &TEKOSkinnedPlaylistItem::SetTextColor),
              OXC_INDEXED_PROPERTY(Line2TextSize, 1, &TEKOSkinnedPlaylistItem::TextSize,
                                   &TEKOSkinnedPlaylistItem::SetTextSize),
              OXC_INDEXED_PROPERTY(Line2Typeface, 1, &TEKOSkinnedPlaylistItem::Typeface,
                                   &TEKOSkinnedPlaylistItem::SetTypeface),
              OXC_INDEXED_PROPERTY(TimeTextColor, 2, &TEKOSkinnedPlaylistItem::TextColor,
                                   &TEKOSkinnedPlaylistItem::SetTextColor),
              OXC_INDEXED_PROPERTY(TimeTextSize, 2, &TEKOSkinnedPlaylistItem::TextSize,
                                   &TEKOSkinnedPlaylistItem::SetTextSize),
              OXC_INDEXED_PROPERTY(TimeTypeface, 2, &TEKOSkinnedPlaylistItem::Typeface,
                                   &TEKOSkinnedPlaylistItem::SetTypeface),
              OXC_INDEXED_PROPERTY(QueueTextColor, 3, &TEKOSkinnedPlaylistItem::TextColor,
                                   &TEKOSkinnedPlaylistItem::SetTextColor),
              OXC_INDEXED_PROPERTY(QueueTextSize, 3, &TEKOSkinnedPlaylistItem::TextSize,
                                   &TEKOSkinnedPlaylistItem::SetTextSize),
              OXC_INDEXED_PROPERTY(QueueTypeface, 3, &TEKOSkinnedPlaylistItem::Typeface,
                                   &TEKOSkinnedPlaylistItem::SetTypeface),
              OXC_PROPERTY(TimeAreaSize, &TEKOSkinnedPlaylistItem::TimeAreaSize,
                           &TEKOSkinnedPlaylistItem::SetTimeAreaSize))

TEKOSkinnedPlaylistItem::TEKOSkinnedPlaylistItem() : FFont(MakeOwned<TFont>()) {
  // Size is set directly rather than through SetTextSize, so no placement notice goes out from a
  // row still under construction.
  for (TTextArea& A : FAreas) {
    A.Color = CreateObject<TEKOSkinColor>(
        TEKOSkinColor::TChangeEvent(this, &TEKOSkinnedPlaylistItem::ColorChanged));
    A.Size = EKODefaultEditTextSize;
  }
}

TEKOSkinnedPlaylistItem::~TEKOSkinnedPlaylistItem() {
  for (TTextArea& A : FAreas)
    FreeAndNil(A.Color);
}

// Splits the row among the four areas. In a row of 300 by 60 with a time area of 50 and a queue
// area of 40, the band is 15..45 down; time takes 250..300, queue 210..250, and the lines share
// 0..210.
void TEKOSkinnedPlaylistItem::DrawContent(TOXC2DRender* Render) {
  const TRect& B = Bounds();
  const Int64 H = Int64(B.Bottom) - B.Top;
  // The test is for this text anywhere in the row's ID, in exactly this case. Such a row shows
  // other sample texts and an empty queue.
  const Boolean FileChooser = ID().find(u"fileChooser") != UnicodeString::npos;
  const UnicodeString TimeText = FileChooser ? u"[!]" : u"1:23:45";
  const UnicodeString QueueText = FileChooser ? u"" : u"[99+]";
  // The middle band: half the height, a quarter down.
  TRect R(B.Left, Clamped(B.Top + H / 4), B.Right, Clamped(B.Top + H / 4 + H / 2));
  // Cuts a strip off the right of R and shortens R, so each call changes what the next one gets.
  auto CutRight = [&](Integer Width) {
    const TRect Strip(Clamped(Int64(R.Right) - Width), R.Top, R.Right, R.Bottom);
    R.Right = Strip.Left;
    return Strip;
  };
  // Time is cut first and so ends up rightmost. The cut happens even when DrawArea then paints
  // nothing because the text size is below 1; the space stays reserved, and only an area size of 0
  // gives it back to the lines.
  DrawArea(Render, Time, TimeText, CutRight(FTimeAreaSize), taRightJustify);
  DrawArea(Render, Queue, QueueText, CutRight(FQueueAreaSize), taRightJustify);
  // The band moves up a quarter for the first line and then down a half for the second, so in a
  // row 60 high they get 0..30 and 30..60. With a second line of size 0 the first one stays in the
  // middle band, 15..45.
  if (FAreas[Line2].Size > 0) {
    const TRect Upper(R.Left, Clamped(Int64(R.Top) - H / 4), R.Right, Clamped(Int64(R.Bottom) - H / 4));
    DrawArea(Render, Line1, u"Artist - Title", Upper, taLeftJustify);
    const TRect Lower(R.Left, Clamped(Int64(Upper.Top) + H / 2), R.Right,
                      Clamped(Int64(Upper.Bottom) + H / 2));
    DrawArea(Render, Line2, u"Some additional information", Lower, taLeftJustify);
  } else {
    DrawArea(Render, Line1, u"Artist - Title", R, taLeftJustify);
  }
}

// The one font object serves all areas, so height and style must both be set before each text, or
// an area would inherit those of the one painted before it.
void TEKOSkinnedPlaylistItem::DrawArea(TOXC2DRender* Render, Integer Index, const UnicodeString& Text,
                                       const TRect& R, TAlignment Alignment) {
  const TTextArea& A = FAreas[Index];
  // A size below 1 switches the area off. It has to be caught before the font is touched, since a
  // height of 0 does not mean an invisible text.
  if (A.Size < 1) return;
  // A negative height sets the size of the characters themselves, without the leading that a
  // positive height would include.
  FFont->SetHeight(-A.Size);
  FFont->SetStyle(FontStylesOf(A.Typeface));
  Render->DrawText(Text, R, A.Color->Resolve(), FFont.get(), Alignment, taVerticalCenter, false);
}

void TEKOSkinnedPlaylistItem::LoadProperties(TEKOSkinFiler* Filer, const TOXCXMLNode* Node) {
  TEKOBaseControl::LoadProperties(Filer, Node);
  const TEKOSkinFilerParts Parts = Filer->Parts();
  const TOXCXMLAttributes* A = Node->Attributes();
  if (Parts.Contains(sfpColors))
    for (Integer I = 0; I < AreaCount; ++I)
      FAreas[I].Color->LoadFromXML(Node, UnicodeString(SAreaPrefixes[I]) + u"_text_color");
  if (Parts.Contains(sfpFonts)) {
    // A fixed size, not the default font's height on this machine: a file saved anywhere must say
    // the same.
    for (Integer I = 0; I < AreaCount; ++I)
      SetTextSize(
          I, A->GetValueAsInteger(UnicodeString(SAreaPrefixes[I]) + u"_text_size", EKODefaultEditTextSize));
    // A missing attribute reads as 0 and so resets the typeface to plain, rather than keeping the
    // previous one.
    for (Integer I = 0; I < AreaCount; ++I)
      SetTypeface(I, TypefaceOf(A->GetValueAsInteger(UnicodeString(SAreaPrefixes[I]) + u"_typeface", 0)));
  }
  if (Parts.Contains(sfpOther)) {
    // Without the attributes both areas are 0 wide, and the text lines get the full width of the
    // row.
    SetQueueAreaSize(A->GetValueAsInteger(u"queue_area_size", 0));
    SetTimeAreaSize(A->GetValueAsInteger(u"time_area_size", 0));
  }
}

void TEKOSkinnedPlaylistItem::SaveProperties(TEKOSkinFiler* Filer, TOXCXMLNode* Node) const {
  TEKOBaseControl::SaveProperties(Filer, Node);
  const TEKOSkinFilerParts Parts = Filer->Parts();
  TOXCXMLAttributes* A = Node->Attributes();
  if (Parts.Contains(sfpColors))
    for (Integer I = 0; I < AreaCount; ++I)
      FAreas[I].Color->SaveToXML(Node, UnicodeString(SAreaPrefixes[I]) + u"_text_color", true);
  if (Parts.Contains(sfpFonts)) {
    // Sizes and typefaces are written even when they equal the defaults, so the saved row does not
    // depend on the reader's defaults.
    for (Integer I = 0; I < AreaCount; ++I)
      A->Add(UnicodeString(SAreaPrefixes[I]) + u"_text_size", FAreas[I].Size);
    for (Integer I = 0; I < AreaCount; ++I)
      A->Add(UnicodeString(SAreaPrefixes[I]) + u"_typeface", MaskOf(FAreas[I].Typeface));
  }
  if (Parts.Contains(sfpOther)) {
    A->Add(u"queue_area_size", FQueueAreaSize);
    A->Add(u"time_area_size", FTimeAreaSize);
  }
}

void TEKOSkinnedPlaylistItem::SetQueueAreaSize(Integer Value) {
  // An unchanged value returns early and so sends no placement notice; the other value setters of
  // this row do the same.
  if (Value == FQueueAreaSize) return;
  FQueueAreaSize = Value;
  Changed(ckPlacement);
}

TEKOSkinColor* TEKOSkinnedPlaylistItem::TextColor(Integer Index) const {
  return Area(Index).Color;
}

// The area keeps its own colour object and takes over the content of Value; the object is not
// exchanged, so its link to ColorChanged remains.
void TEKOSkinnedPlaylistItem::SetTextColor(Integer Index, TEKOSkinColor* Value) {
  Area(Index).Color->Assign(Value);
}

Integer TEKOSkinnedPlaylistItem::TextSize(Integer Index) const {
  return Area(Index).Size;
}

void TEKOSkinnedPlaylistItem::SetTextSize(Integer Index, Integer Value) {
  // The index is checked here, so a bad one raises an exception before a value is stored or a
  // notice sent.
  TTextArea& A = Area(Index);
  if (Value == A.Size) return;
  A.Size = Value;
  Changed(ckPlacement);
}

TEKOFontStyles TEKOSkinnedPlaylistItem::Typeface(Integer Index) const {
  return Area(Index).Typeface;
}

void TEKOSkinnedPlaylistItem::SetTypeface(Integer Index, TEKOFontStyles Value) {
  TTextArea& A = Area(Index);
  if (Value == A.Typeface) return;
  A.Typeface = Value;
  Changed(ckPlacement);
}

void TEKOSkinnedPlaylistItem::SetTimeAreaSize(Integer Value) {
  if (Value == FTimeAreaSize) return;
  FTimeAreaSize = Value;
  Changed(ckPlacement);
}

void TEKOSkinnedPlaylistItem::ColorChanged(TEKOSkinColor*) {
  Changed(ckPlacement);
}

TEKOSkinnedPlaylistItem::TTextArea& TEKOSkinnedPlaylistItem::Area(Integer Index) {
  // Shares the range check of the const overload; as_const picks that overload, without it the
  // method would call itself endlessly. Casting the const away is sound because this object is not
  // const here.
  return const_cast<TTextArea&>(std::as_const(*this).Area(Index));
}

// The index is the one given with the published properties: 0 and 1 for the two lines, 2 for the
// time, 3 for the queue. SAreaPrefixes follows the same order, so reordering one means reordering
// the others.
const TEKOSkinnedPlaylistItem::TTextArea& TEKOSkinnedPlaylistItem::Area(Integer Index) const {
  if (Index < 0 || Index >= AreaCount) throw EArgumentOutOfRangeException(SysConst::SArgumentOutOfRange);
  return FAreas[Index];
}
