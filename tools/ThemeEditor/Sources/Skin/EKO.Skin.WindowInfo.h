// The screen catalogue. The player has a fixed set of screens, each stored as a view file of the
// skin; the editor knows each one through its screen descriptor: the view file's name, the
// standard elements the player looks for in it (IDs with the control class each must have), the
// action, link and value names its controls may use, how its preview is set up and filled with
// demo data, how it is checked for missing elements and how it is loaded and saved.
//
// A descriptor is a class whose operations are all class-level: in C++ each descriptor class has
// exactly one instance, reached through its Class(), and a class reference is a pointer to that
// instance (TEKOWindowInfoClass). The instances hold no state; what a screen keeps between calls
// (the root a page refresh looks at, the equaliser style of the preview) is process-wide, as it
// is for the class it stands for. "inherited" is a call qualified by the base class.
#pragma once

#include <functional>
#include <map>
#include <vector>

#include "OXC/Base/OXC.Classes.StringList.h"
#include "platform/rtl/System.Classes.h"
#include "platform/rtl/System.TypInfo.h"
#include "platform/rtl/System.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Binding.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Controls.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Filer.h"

class TEKOWindowInfo;
using TEKOWindowInfoClass = const TEKOWindowInfo*;

// Handed each action, link or value name a descriptor offers.
using TEKONameCallback = std::function<void(const UnicodeString& Name)>;
// Handed each problem Validate finds: the text and its severity (the icon kind of the editor's
// validation list: 3 a critical warning, 4 a hint).
using TEKOValidateCallback = std::function<void(const UnicodeString& Text, Integer Severity)>;

inline constexpr Integer EKOSeverityCriticalWarning = 3;
inline constexpr Integer EKOSeverityInformation = 4;

// The preview modes of the list screens.
inline constexpr Integer EKOPreviewModeDefault = 0;
inline constexpr Integer EKOPreviewModeSelection = 1;
inline constexpr Integer EKOPreviewModeSorting = 2;
inline constexpr Integer EKOPreviewModeSearch = 3;

// ---------------------------------------------------------------------------------------------
// The standard elements of a screen (or of a list item view): element ID to what the editor makes
// for it. Short-lived: made for one question and freed by the caller.
class TEKOElementMap : public TObject {
  OXC_CLASS(TEKOElementMap, TObject)
 public:
  // Run by the editor on the control it has just made for the element, to give it content.
  using TInitializer = std::function<void(TEKOBaseControl* Control)>;

  struct TElementInfo {
    TClass ControlClass = nullptr;
    // IDs of the containers made inside the element when the editor creates it.
    std::vector<UnicodeString> SubElements;
    TInitializer Initializer;  // may be empty
  };

  TEKOElementMap() = default;

  // An existing ID is replaced.
  void Add(const UnicodeString& ID, TClass ControlClass);
  void Add(const UnicodeString& ID, TClass ControlClass, TInitializer Initializer,
           std::vector<UnicodeString> SubElements = {});
  Boolean Contains(const UnicodeString& ID) const;
  void Remove(const UnicodeString& ID);
  Boolean TryGetInfo(const UnicodeString& ID, TElementInfo& Info) const;
  Integer Count() const noexcept;
  // The IDs sorted, in a new list the caller frees.
  TOwned<TOXCStringList> ToStrings() const;

 private:
  std::map<UnicodeString, TElementInfo> FItems;  // exact IDs
};

// ---------------------------------------------------------------------------------------------
// The base descriptor. The thirteen class-level operations below are virtual, in this order; the
// base's behaviour is given with each.
class TEKOWindowInfo {
 public:
  virtual ~TEKOWindowInfo() = default;
  TEKOWindowInfo(const TEKOWindowInfo&) = delete;
  TEKOWindowInfo& operator=(const TEKOWindowInfo&) = delete;

  // The descriptor class's name ("TEKOMainWindowInfo"), for messages and tests.
  virtual UnicodeString ClassName() const = 0;

  // 1. The root of the screen: TEKOBaseControl::LoadView with GetFileName, no parent and Target.
  virtual TOwned<TEKOBaseControl> LoadView(TEKOSkinFiler* Filer, TEKOActivityController* Controller,
                                           TEKOViewTarget& Target) const;
  // 2. Prepares the preview (list items and the like). Nothing.
  virtual void Setup(TEKOSkinFiler* Filer, TEKOBaseControl* Root, TEKOActivityController* Controller) const;
  // 3. Adds the screen's standard elements. Nothing.
  virtual void PopulateElements(TEKOElementMap* Map) const;
  // 4. Adds the elements expected inside the list item view ItemViewName. Nothing.
  virtual void PopulateItemElements(const UnicodeString& ItemViewName, TEKOElementMap* Map) const;
  // 5. The view file's name. The abstract descriptors raise EAbstractError.
  virtual UnicodeString GetFileName() const = 0;
  // 6. The action and value binder IDs offered for the screen's controls: "dialogs.action.menu".
  virtual void PopulateActions(const TEKONameCallback& Callback) const;
  // 7. The link names offered for link expressions. Nothing.
  virtual void PopulateLinks(const TEKONameCallback& Callback) const;
  // 8. The links the user may switch on and off in the preview. Nothing.
  virtual void PopulateValues(const TEKONameCallback& Callback) const;
  // 9. Reports the view's problems. Nothing.
  virtual void Validate(TEKOBaseControl* Root, const TEKOValidateCallback& Callback) const;
  // 10. Demo values for the preview: every interact controller of Controller attached to Root.
  virtual void FillDemoData(TEKOBaseControl* Root, TEKOActivityController* Controller) const;
  // 11. TEKOBaseControl::SaveView under GetFileName.
  virtual void SaveView(TEKOSkinFiler* Filer, const TEKOBaseControl* Root) const;
  // 12. Only mode 0.
  virtual Boolean SupportsMode(Integer Mode) const;
  // 13. Switches the loaded view to a preview mode. Nothing.
  virtual void AfterLoad(TEKOBaseControl* Root, Integer Mode) const;

  // The root of the screen ready for the design surface: LoadView; the root's ID := GetFileName;
  // Setup; FillDemoData; AfterLoad (root, 0). Target receives where the view file was found.
  TOwned<TEKOBaseControl> CreateView(TEKOSkinFiler* Filer, TEKOActivityController* Controller,
                                     TEKOViewTarget& Target) const;
  // A new map of the standard elements for Control (the caller frees it): the item elements when
  // Control is inside (or is) a list item, else the screen's with one tab button per page of a
  // custom-ID paginated container; with MissingOnly, those some control of the scope carries are
  // left out.
  TOwned<TEKOElementMap> GetStandardElements(TEKOBaseControl* Control, Boolean MissingOnly) const;
  // When Root's subtree has no control with the ID, Callback gets the language file's text for a
  // missing standard element formatted with the ID, severity 3.
  void CheckElement(TEKOBaseControl* Root, const UnicodeString& ID,
                    const TEKOValidateCallback& Callback) const;

 protected:
  TEKOWindowInfo() = default;
};

// ---------------------------------------------------------------------------------------------
// The dialogs' base: the value "dialogs.value.info" and the elements "dialogs.title",
// "dialogs.description" (labels) and "dialogs.action.back" (a button).
class TEKOCustomDialogWindowInfo : public TEKOWindowInfo {
 public:
  static TEKOWindowInfoClass Class() noexcept;
  UnicodeString ClassName() const override { return u"TEKOCustomDialogWindowInfo"; }
  UnicodeString GetFileName() const override;
  void PopulateElements(TEKOElementMap* Map) const override;
  void PopulateActions(const TEKONameCallback& Callback) const override;

 protected:
  TEKOCustomDialogWindowInfo() = default;
};

// ---------------------------------------------------------------------------------------------
// The registered descriptor classes in registration order, filled once at start-up.
class TEKOWindowInfoRepository {
 public:
  static void Register(TEKOWindowInfoClass AClass);
  static Integer Count() noexcept;
  // EArgumentOutOfRangeException outside 0..Count-1.
  static TEKOWindowInfoClass Items(Integer Index);
  // The first registered class whose file name equals ViewName ignoring case.
  static Boolean Find(const UnicodeString& ViewName, TEKOWindowInfoClass& AClass);
  // Empties the list (at shutdown).
  static void Clear() noexcept;
};

// ---------------------------------------------------------------------------------------------
// Repairs views the player expects more of than older skins hold.
class TEKOConvertView {
 public:
  // When no control of Root's subtree (Root included, depth first) has the binder (ignoring case)
  // and is of AClass or a subclass, a control of AClass becomes Root's last child with that binder
  // and visibility link, 80 x 80.
  static void EnsureElement(TEKOBaseControl* Root, TClass AClass, const UnicodeString& VisibilityLink,
                            const UnicodeString& BinderID);
};
