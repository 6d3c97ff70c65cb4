// The palette's component infos. The editor's component palette offers one entry per skinned
// control class the user can add to a view; each entry is described by a component info: which
// control class it makes, which built-in glyph (a 22 x 22 bitmap resource "GLYPH_" + the class
// name after "TEKO") the palette shows for it, and how a control just made is given content of
// its own, so that it does not land empty on the design surface.
//
// Only the least of the info base lives here, what the skin model's thirteen entries need; the
// palette bar and the making of a control at a dropped point belong to the designer, which builds
// on this base.
//
// As with the screen descriptors, an info is a class whose operations are all class-level: each
// info class has exactly one stateless instance, reached through its Class(), and a class
// reference is a pointer to that instance (TEKOComponentInfoClass). "inherited" is a call
// qualified by the base class.
#pragma once

#include <array>

#include "platform/rtl/System.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Controls.h"

class TOXCSkinImage;

class TEKOComponentInfo;
using TEKOComponentInfoClass = const TEKOComponentInfo*;

// ---------------------------------------------------------------------------------------------
// The base of every palette entry. The first four class-level operations are virtual, in this
// order.
class TEKOComponentInfo {
 public:
  virtual ~TEKOComponentInfo() = default;
  TEKOComponentInfo(const TEKOComponentInfo&) = delete;
  TEKOComponentInfo& operator=(const TEKOComponentInfo&) = delete;

  // The info class's name ("TEKOComponentInfoSkinnedButton"), for messages and tests.
  virtual UnicodeString ClassName() const = 0;

  // 1. The skinned control class (a TEKOBaseControl descendant) the entry makes.
  virtual TClass GetControlClass() const = 0;
  // 2. The name of the bitmap resource of the entry's glyph.
  virtual UnicodeString GetGlyphName() const = 0;
  // 3. Gives a control of GetControlClass just made its first look (size, colours, texts, pages).
  // A control of another class (or none) raises EInvalidArgument, since the fields set would not
  // be there.
  virtual void Initialize(TEKOBaseControl* Control) const = 0;
  // 4. The glyph from the program's resources: the bitmap resource GetGlyphName into Image. A
  // missing one raises EResNotFound and leaves Image as it was.
  virtual void LoadGlyph(TOXCSkinImage* Image) const;

 protected:
  TEKOComponentInfo() = default;
};

// ---------------------------------------------------------------------------------------------
// The base of the skin model's entries: the glyph name is "GLYPH_" + the control class's name
// after its "TEKO" (which may be in any case), in upper case; a control class whose name does
// not begin so raises EInvalidArgument with the info class's name.
class TEKOComponentInfoBaseControl : public TEKOComponentInfo {
 public:
  UnicodeString GetGlyphName() const override;

 protected:
  TEKOComponentInfoBaseControl() = default;
};

// Two literal colour drawables, $FF343434 and $FF2886DC, as the state drawables; the first shown.
class TEKOComponentInfoSkinnedControl : public TEKOComponentInfoBaseControl {
 public:
  static TEKOComponentInfoClass Class() noexcept;
  UnicodeString ClassName() const override { return u"TEKOComponentInfoSkinnedControl"; }
  TClass GetControlClass() const override;
  void Initialize(TEKOBaseControl* Control) const override;

 protected:
  TEKOComponentInfoSkinnedControl() = default;
};

// No state drawable (the inherited ones are taken out again), one text colour $FFF0F0F0, text
// size 24.
class TEKOComponentInfoSkinnedLabel : public TEKOComponentInfoSkinnedControl {
 public:
  static TEKOComponentInfoClass Class() noexcept;
  UnicodeString ClassName() const override { return u"TEKOComponentInfoSkinnedLabel"; }
  TClass GetControlClass() const override;
  void Initialize(TEKOBaseControl* Control) const override;

 protected:
  TEKOComponentInfoSkinnedLabel() = default;
};

// As the label.
class TEKOComponentInfoSkinnedButton : public TEKOComponentInfoSkinnedLabel {
 public:
  static TEKOComponentInfoClass Class() noexcept;
  UnicodeString ClassName() const override { return u"TEKOComponentInfoSkinnedButton"; }
  TClass GetControlClass() const override;

 protected:
  TEKOComponentInfoSkinnedButton() = default;
};

// Nothing: the preview shows the skin's logo in a display without a picture of its own.
class TEKOComponentInfoSkinnedImageDisplay : public TEKOComponentInfoBaseControl {
 public:
  static TEKOComponentInfoClass Class() noexcept;
  UnicodeString ClassName() const override { return u"TEKOComponentInfoSkinnedImageDisplay"; }
  TClass GetControlClass() const override;
  void Initialize(TEKOBaseControl* Control) const override;

 protected:
  TEKOComponentInfoSkinnedImageDisplay() = default;
};

// Only the size, 260 x 40: a slider has no state drawables for the inherited colours.
class TEKOComponentInfoSkinnedSlider : public TEKOComponentInfoSkinnedControl {
 public:
  static TEKOComponentInfoClass Class() noexcept;
  UnicodeString ClassName() const override { return u"TEKOComponentInfoSkinnedSlider"; }
  TClass GetControlClass() const override;
  void Initialize(TEKOBaseControl* Control) const override;

 protected:
  TEKOComponentInfoSkinnedSlider() = default;
};

// As the slider.
class TEKOComponentInfoSkinnedWaveformSlider : public TEKOComponentInfoSkinnedSlider {
 public:
  static TEKOComponentInfoClass Class() noexcept;
  UnicodeString ClassName() const override { return u"TEKOComponentInfoSkinnedWaveformSlider"; }
  TClass GetControlClass() const override;

 protected:
  TEKOComponentInfoSkinnedWaveformSlider() = default;
};

// Only the size, 260 x 260.
class TEKOComponentInfoSkinnedEqualizerDisplay : public TEKOComponentInfoSkinnedControl {
 public:
  static TEKOComponentInfoClass Class() noexcept;
  UnicodeString ClassName() const override { return u"TEKOComponentInfoSkinnedEqualizerDisplay"; }
  TClass GetControlClass() const override;
  void Initialize(TEKOBaseControl* Control) const override;

 protected:
  TEKOComponentInfoSkinnedEqualizerDisplay() = default;
};

// The selection colour the palette's "accent" (a reference, so it follows the theme), the text
// colour $FFF0F0F0, text size 24.
class TEKOComponentInfoSkinnedEdit : public TEKOComponentInfoBaseControl {
 public:
  static TEKOComponentInfoClass Class() noexcept;
  UnicodeString ClassName() const override { return u"TEKOComponentInfoSkinnedEdit"; }
  TClass GetControlClass() const override;
  void Initialize(TEKOBaseControl* Control) const override;

 protected:
  TEKOComponentInfoSkinnedEdit() = default;
};

// The background a literal colour drawable $FF343434.
class TEKOComponentInfoSkinnedContainer : public TEKOComponentInfoBaseControl {
 public:
  static TEKOComponentInfoClass Class() noexcept;
  UnicodeString ClassName() const override { return u"TEKOComponentInfoSkinnedContainer"; }
  TClass GetControlClass() const override;
  void Initialize(TEKOBaseControl* Control) const override;

 protected:
  TEKOComponentInfoSkinnedContainer() = default;
};

// As the container.
class TEKOComponentInfoSkinnedScrollView : public TEKOComponentInfoSkinnedContainer {
 public:
  static TEKOComponentInfoClass Class() noexcept;
  UnicodeString ClassName() const override { return u"TEKOComponentInfoSkinnedScrollView"; }
  TClass GetControlClass() const override;

 protected:
  TEKOComponentInfoSkinnedScrollView() = default;
};

// As the container.
class TEKOComponentInfoSkinnedHorizontalScrollView : public TEKOComponentInfoSkinnedContainer {
 public:
  static TEKOComponentInfoClass Class() noexcept;
  UnicodeString ClassName() const override { return u"TEKOComponentInfoSkinnedHorizontalScrollView"; }
  TClass GetControlClass() const override;

 protected:
  TEKOComponentInfoSkinnedHorizontalScrollView() = default;
};

// Two pages, TEKOSkinnedContainer children described "Page 1" and "Page 2".
class TEKOComponentInfoSkinnedPaginatedContainer : public TEKOComponentInfoBaseControl {
 public:
  static TEKOComponentInfoClass Class() noexcept;
  UnicodeString ClassName() const override { return u"TEKOComponentInfoSkinnedPaginatedContainer"; }
  TClass GetControlClass() const override;
  void Initialize(TEKOBaseControl* Control) const override;

 protected:
  TEKOComponentInfoSkinnedPaginatedContainer() = default;
};

// Nothing: the preview always shows three captioned tabs.
class TEKOComponentInfoSkinnedTabs : public TEKOComponentInfoBaseControl {
 public:
  static TEKOComponentInfoClass Class() noexcept;
  UnicodeString ClassName() const override { return u"TEKOComponentInfoSkinnedTabs"; }
  TClass GetControlClass() const override;
  void Initialize(TEKOBaseControl* Control) const override;

 protected:
  TEKOComponentInfoSkinnedTabs() = default;
};

// ---------------------------------------------------------------------------------------------
inline constexpr Integer EKOComponentInfoCount = 13;

// The skin model's entries in the order the designer registers them with its palette: button,
// container, scroll view, horizontal scroll view, paginated container, skinned control, image
// display, equaliser display, label, slider, waveform slider, tabs, edit.
const std::array<TEKOComponentInfoClass, EKOComponentInfoCount>& EKOComponentInfoClasses();
