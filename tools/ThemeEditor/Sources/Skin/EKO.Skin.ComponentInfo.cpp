/*
 * Gives each control class that can be added to a view a stateless descriptor, which names the
 * class to make, derives its glyph resource and fills a new control with starting content. A
 * caller takes a descriptor from the list at the end, makes a control of GetControlClass and hands
 * it to Initialize, where ControlOf checks the class before the first write. Descriptors inherit
 * from one another, so changing one Initialize also changes the entries below it that do not
 * override it. They hold no data: what gets written is the control or the image passed in.
 */
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.ComponentInfo.h"

#include "graphics/OXC.Graphics.SkinImage.h"
#include "platform/rtl/System.SysUtils.h"
#include "platform/win/Resources.h"
#include "platform/win/Windows.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Controls.Edit.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Controls.Equalizer.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Controls.ImageDisplay.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Controls.Label.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Controls.ScrollViews.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Controls.Skinned.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Controls.Sliders.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Controls.Tabs.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Drawables.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Placement.h"

namespace {

// The colours a new control shows: a dark face, the accent blue of a second state, a light text.
constexpr Integer DarkFace = static_cast<Integer>(0xFF343434u);
// Integer is signed, so an ARGB number with alpha FF becomes negative (this one is -14121252). The
// bits stay the same, and a cast back to TAlphaColor gives the colour again.
constexpr Integer BlueFace = static_cast<Integer>(0xFF2886DCu);
constexpr Integer LightText = static_cast<Integer>(0xFFF0F0F0u);
// Shared by the label, button and edit entries, so a change here alters the starting size of all
// three.
constexpr Integer NewTextSize = 24;

// The control seen as the class an initializer writes into. The designer hands each initializer a
// control of its entry's class; any other control lacks the fields written, and is refused before
// anything of it changes.
template <class T>
T* ControlOf(const TEKOComponentInfo* Info, TEKOBaseControl* Control) {
  // The cast gives null for a missing control as well as for one of another class, so a single
  // test covers both. A descendant of T passes, which lets an inherited initializer serve a
  // derived control class.
  auto* Result = dynamic_cast<T*>(Control);
  if (!Result)
    throw EInvalidArgument(
        Format(u"%s cannot initialize %s",
               {Info->ClassName(), Control ? Control->ClassName() : UnicodeString(u"nil")}));
  // Not null from here on, so the initializers use the result without a test of their own.
  return Result;
}

// Writes the size into the control's placement info, not into its bounds. Control is used without
// a test, so callers pass it through ControlOf first.
void SetPlaceSize(TEKOBaseControl* Control, Integer Width, Integer Height) {
  Control->PlaceInfo()->Size()->SetSize(TSize(Width, Height));
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// TEKOComponentInfo

void TEKOComponentInfo::LoadGlyph(TOXCSkinImage* Image) const {
  // The glyph name is worked out before the image is entered, so a control class with an unfit
  // name raises while Image is still untouched.
  Image->LoadFromResource(HInstance, GetGlyphName(), RT_BITMAP);
}

// ---------------------------------------------------------------------------------------------
// TEKOComponentInfoBaseControl

UnicodeString TEKOComponentInfoBaseControl::GetGlyphName() const {
  // An entry without a control class yields an empty name, which fails the prefix test and ends in
  // the same exception as a wrong prefix.
  const TClass ControlClass = GetControlClass();
  const UnicodeString Name = ControlClass ? ControlClass->ClassName() : UnicodeString();
  if (!SameText(Name.substr(0, 4), u"TEKO")) throw EInvalidArgument(ClassName());
  // The test above ensures that there are four characters to drop. TEKOSkinnedEdit gives
  // GLYPH_SKINNEDEDIT.
  return u"GLYPH_" + UpperCase(Name.substr(4));
}

// ---------------------------------------------------------------------------------------------
// TEKOComponentInfoSkinnedControl and the label and button built on it

TEKOComponentInfoClass TEKOComponentInfoSkinnedControl::Class() noexcept {
  // Made on the first call and kept until the program ends, so the pointer can be stored and
  // compared as the identity of the class. Every descendant defines its own Class(), since the
  // inherited one would return this instance.
  static const TEKOComponentInfoSkinnedControl Instance;
  return &Instance;
}

TClass TEKOComponentInfoSkinnedControl::GetControlClass() const {
  return TEKOSkinnedControl::StaticClass();
}

// Meant for a control just made: the colours are appended without clearing the list, so a second
// run would add the same pair again.
void TEKOComponentInfoSkinnedControl::Initialize(TEKOBaseControl* Control) const {
  auto* Skinned = ControlOf<TEKOSkinnedControl>(this, Control);
  // The qualified call takes the base control's Skin, whatever a descendant declares under that
  // name. The new drawables are built with it.
  TEKOSkin* Skin = Skinned->TEKOBaseControl::Skin();
  // The order of the two Add calls sets the state numbers: the dark face is 0 and the blue one 1.
  // Each drawable's ownership passes to the list.
  Skinned->Skins()->Add(MakeOwned<TEKOColor>(Skin, DarkFace));
  Skinned->Skins()->Add(MakeOwned<TEKOColor>(Skin, BlueFace));
  // Comes after the Add calls, so that index 0 already has a drawable when it is selected.
  Skinned->SetStateIndex(0);
}

TEKOComponentInfoClass TEKOComponentInfoSkinnedLabel::Class() noexcept {
  static const TEKOComponentInfoSkinnedLabel Instance;
  return &Instance;
}

TClass TEKOComponentInfoSkinnedLabel::GetControlClass() const {
  return TEKOSkinnedLabel::StaticClass();
}

void TEKOComponentInfoSkinnedLabel::Initialize(TEKOBaseControl* Control) const {
  // Checked before the inherited call, whose own check is wider: a plain skinned control would
  // pass that one and be changed before being refused as a label.
  auto* Label = ControlOf<TEKOSkinnedLabel>(this, Control);
  // Has to run before the list is cleared, because it appends the two face colours; in the reverse
  // order they would stay on the label.
  TEKOComponentInfoSkinnedControl::Initialize(Control);
  // A label is a text, not a box: the state colours it inherits would hide what it is.
  Label->Skins()->Clear();
  Label->TextColors()->Add(MakeOwned<TEKOColor>(Label->TEKOBaseControl::Skin(), LightText));
  Label->SetTextSize(NewTextSize);
}

TEKOComponentInfoClass TEKOComponentInfoSkinnedButton::Class() noexcept {
  static const TEKOComponentInfoSkinnedButton Instance;
  return &Instance;
}

// Initialize comes from the label's entry, so the class returned here must descend from
// TEKOSkinnedLabel, or ControlOf would refuse each new button.
TClass TEKOComponentInfoSkinnedButton::GetControlClass() const {
  return TEKOSkinnedButton::StaticClass();
}

// ---------------------------------------------------------------------------------------------
// TEKOComponentInfoSkinnedImageDisplay

TEKOComponentInfoClass TEKOComponentInfoSkinnedImageDisplay::Class() noexcept {
  static const TEKOComponentInfoSkinnedImageDisplay Instance;
  return &Instance;
}

TClass TEKOComponentInfoSkinnedImageDisplay::GetControlClass() const {
  return TEKOSkinnedImageDisplay::StaticClass();
}

// Writes nothing. The call stays for its check, so a wrong control raises here as it does in the
// other entries.
void TEKOComponentInfoSkinnedImageDisplay::Initialize(TEKOBaseControl* Control) const {
  ControlOf<TEKOSkinnedImageDisplay>(this, Control);
}

// ---------------------------------------------------------------------------------------------
// The sliders and the equaliser display: sized only, since none of them has state drawables.

TEKOComponentInfoClass TEKOComponentInfoSkinnedSlider::Class() noexcept {
  static const TEKOComponentInfoSkinnedSlider Instance;
  return &Instance;
}

TClass TEKOComponentInfoSkinnedSlider::GetControlClass() const {
  return TEKOSkinnedSlider::StaticClass();
}

void TEKOComponentInfoSkinnedSlider::Initialize(TEKOBaseControl* Control) const {
  // Asks for the common slider base, not TEKOSkinnedSlider, because the waveform slider's entry
  // inherits this method and passes its own control class through it.
  SetPlaceSize(ControlOf<TEKOSkinnedBaseSlider>(this, Control), 260, 40);
}

TEKOComponentInfoClass TEKOComponentInfoSkinnedWaveformSlider::Class() noexcept {
  static const TEKOComponentInfoSkinnedWaveformSlider Instance;
  return &Instance;
}

TClass TEKOComponentInfoSkinnedWaveformSlider::GetControlClass() const {
  return TEKOSkinnedWaveformSlider::StaticClass();
}

TEKOComponentInfoClass TEKOComponentInfoSkinnedEqualizerDisplay::Class() noexcept {
  static const TEKOComponentInfoSkinnedEqualizerDisplay Instance;
  return &Instance;
}

TClass TEKOComponentInfoSkinnedEqualizerDisplay::GetControlClass() const {
  return TEKOSkinnedEqualizerDisplay::StaticClass();
}

// Replaces the inherited initializer without calling it, as the slider's entry does, so no face
// colours are added.
void TEKOComponentInfoSkinnedEqualizerDisplay::Initialize(TEKOBaseControl* Control) const {
  SetPlaceSize(ControlOf<TEKOSkinnedEqualizerDisplay>(this, Control), 260, 260);
}

// ---------------------------------------------------------------------------------------------
// TEKOComponentInfoSkinnedEdit

TEKOComponentInfoClass TEKOComponentInfoSkinnedEdit::Class() noexcept {
  static const TEKOComponentInfoSkinnedEdit Instance;
  return &Instance;
}

TClass TEKOComponentInfoSkinnedEdit::GetControlClass() const {
  return TEKOSkinnedEdit::StaticClass();
}

void TEKOComponentInfoSkinnedEdit::Initialize(TEKOBaseControl* Control) const {
  // The edit makes its colour objects itself and binds its change event to them, so they are
  // altered in place and not exchanged.
  auto* Edit = ControlOf<TEKOSkinnedEdit>(this, Control);
  // A reference, so that the selection follows the theme's accent.
  Edit->SelectionColor()->SetReference(u"accent");
  // A literal number, so unlike the selection colour it stays the same when the palette changes.
  Edit->TextColor()->SetColor(static_cast<TAlphaColor>(LightText));
  Edit->SetTextSize(NewTextSize);
}

// ---------------------------------------------------------------------------------------------
// TEKOComponentInfoSkinnedContainer and the scroll views built on it

TEKOComponentInfoClass TEKOComponentInfoSkinnedContainer::Class() noexcept {
  static const TEKOComponentInfoSkinnedContainer Instance;
  return &Instance;
}

TClass TEKOComponentInfoSkinnedContainer::GetControlClass() const {
  return TEKOSkinnedContainer::StaticClass();
}

void TEKOComponentInfoSkinnedContainer::Initialize(TEKOBaseControl* Control) const {
  auto* Container = ControlOf<TEKOSkinnedContainer>(this, Control);
  // The setter takes a plain pointer. release() ends the temporary's ownership, and the drawable
  // goes over to the container with this call.
  Container->SetSkin(MakeOwned<TEKOColor>(Container->TEKOBaseControl::Skin(), DarkFace).release());
}

TEKOComponentInfoClass TEKOComponentInfoSkinnedScrollView::Class() noexcept {
  static const TEKOComponentInfoSkinnedScrollView Instance;
  return &Instance;
}

TClass TEKOComponentInfoSkinnedScrollView::GetControlClass() const {
  return TEKOSkinnedScrollView::StaticClass();
}

TEKOComponentInfoClass TEKOComponentInfoSkinnedHorizontalScrollView::Class() noexcept {
  static const TEKOComponentInfoSkinnedHorizontalScrollView Instance;
  return &Instance;
}

// As with the other scroll view, the container's Initialize is inherited, so this class has to
// descend from TEKOSkinnedContainer.
TClass TEKOComponentInfoSkinnedHorizontalScrollView::GetControlClass() const {
  return TEKOSkinnedHorizontalScrollView::StaticClass();
}

// ---------------------------------------------------------------------------------------------
// TEKOComponentInfoSkinnedPaginatedContainer

TEKOComponentInfoClass TEKOComponentInfoSkinnedPaginatedContainer::Class() noexcept {
  static const TEKOComponentInfoSkinnedPaginatedContainer Instance;
  return &Instance;
}

TClass TEKOComponentInfoSkinnedPaginatedContainer::GetControlClass() const {
  return TEKOSkinnedPaginatedContainer::StaticClass();
}

void TEKOComponentInfoSkinnedPaginatedContainer::Initialize(TEKOBaseControl* Control) const {
  auto* Pager = ControlOf<TEKOSkinnedPaginatedContainer>(this, Control);
  for (const char16_t* Description : {u"Page 1", u"Page 2"}) {
    // The page is made directly as a child of the pager and does not go through the container
    // entry's Initialize, so it gets no dark background here.
    TEKOBaseControl* Page = TEKOBaseControl::CreateChild(TEKOSkinnedContainer::StaticClass(), Pager, u"");
    Page->SetDescription(Description);
  }
}

// ---------------------------------------------------------------------------------------------
// TEKOComponentInfoSkinnedTabs

TEKOComponentInfoClass TEKOComponentInfoSkinnedTabs::Class() noexcept {
  static const TEKOComponentInfoSkinnedTabs Instance;
  return &Instance;
}

TClass TEKOComponentInfoSkinnedTabs::GetControlClass() const {
  return TEKOSkinnedTabs::StaticClass();
}

// Only the class check, as for the image display.
void TEKOComponentInfoSkinnedTabs::Initialize(TEKOBaseControl* Control) const {
  ControlOf<TEKOSkinnedTabs>(this, Control);
}

// ---------------------------------------------------------------------------------------------

const std::array<TEKOComponentInfoClass, EKOComponentInfoCount>& EKOComponentInfoClasses() {
  // The array's length comes from EKOComponentInfoCount, so a new entry needs that constant raised
  // too. With too many entries this does not compile; with too few the rest would be null
  // pointers. Filling it on the first call, through the Class() functions, keeps it independent of
  // the order in which static objects are set up.
  static const std::array<TEKOComponentInfoClass, EKOComponentInfoCount> Classes{
      TEKOComponentInfoSkinnedButton::Class(),
      TEKOComponentInfoSkinnedContainer::Class(),
      TEKOComponentInfoSkinnedScrollView::Class(),
      TEKOComponentInfoSkinnedHorizontalScrollView::Class(),
      TEKOComponentInfoSkinnedPaginatedContainer::Class(),
      TEKOComponentInfoSkinnedControl::Class(),
      TEKOComponentInfoSkinnedImageDisplay::Class(),
      TEKOComponentInfoSkinnedEqualizerDisplay::Class(),
      TEKOComponentInfoSkinnedLabel::Class(),
      TEKOComponentInfoSkinnedSlider::Class(),
      TEKOComponentInfoSkinnedWaveformSlider::Class(),
      TEKOComponentInfoSkinnedTabs::Class(),
      TEKOComponentInfoSkinnedEdit::Class(),
  };
  return Classes;
}
