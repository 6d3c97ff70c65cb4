// The control tree of a view: every element of a view file becomes a skinned control that mirrors
// one of the player's own controls. TEKOBaseControl is the base of them all: it holds the
// control's identity (ID, description, enabled flag), its preview bindings, its placement and its
// children; it reads and writes its subtree through the skin filer, lays the subtree out, paints it
// into a 2D render, answers the design surface's hit tests and reports every change to the one
// process-wide designer. The registry from element names to control classes and the loading and
// saving of whole views live here too.
//
// A child is owned as a component by its parent; the Children list only orders them. Trees are
// bounded: no chain of parents, pages and list items is deeper than EKOMaxViewDepth, so that every
// walk over a tree stays well inside the stack whatever a view file holds.
#pragma once

#include <vector>

#include "OXC/Base/OXC.Classes.StringList.h"
#include "OXC/Base/OXC.Classes.h"
#include "OXC/Base/OXC.FileFormats.XML.h"
#include "graphics/OXC.Graphics.Render.h"
#include "platform/rtl/System.Classes.h"
#include "platform/rtl/System.SysUtils.h"
#include "platform/rtl/System.TypInfo.h"
#include "platform/rtl/System.Types.h"
#include "platform/rtl/System.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Filer.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Placement.h"

class TEKOActivityController;  // the preview binding (EKO.Skin.Binding.h)
class TEKOBaseControl;
class TEKODrawable;
class TEKOSkin;

// A control refuses a new ID or a new parent: the text says why.
OXC_EXCEPTION(EInvalidInsert, Exception)

// The deepest a tree may be: a root is level 1, and pages and list items loaded from other view
// files count where they hang. No real view comes near it.
inline constexpr Integer EKOMaxViewDepth = 256;

// ---------------------------------------------------------------------------------------------
// What a change report is about (one value, not a set).
using TEKOChangeKind = Byte;
inline constexpr TEKOChangeKind ckProperty = 0;     // Enabled, text or state index; before a re-layout
inline constexpr TEKOChangeKind ckStructure = 1;    // ID, parent or z-order
inline constexpr TEKOChangeKind ckPlacement = 2;    // anchors, a margin or a size value
inline constexpr TEKOChangeKind ckDescription = 3;  // Description
inline constexpr TEKOChangeKind ckState = 4;        // preview visibility, auto-hidden flag, active page

// The design surface, as the control tree sees it.
class IEKODesigner : public virtual IInterface {
  OXC_INTERFACE("{5B0E7C42-91A3-4F6D-8E25-3C7A1D9B04F8}")
 public:
  virtual void Changed(TEKOBaseControl* Control, TEKOChangeKind Kind) = 0;
  virtual Boolean IsCurrent(TEKOBaseControl* Control) = 0;
};

// The one designer; reports go nowhere while it is empty. The design desktop sets it when it is
// created; FinalizeSkinModel clears it.
IEKODesigner* EKODesigner() noexcept;
void SetEKODesigner(IEKODesigner* Designer) noexcept;

// While true the ID setter accepts any text for a control whose ID is not built in. The history
// command that writes a stored property value back sets it around the write.
inline Boolean IgnoreIDRules = false;

// A hook an interact controller of the preview sets on a control it watches.
class IEKOInteractEvent : public virtual IInterface {
  OXC_INTERFACE("{C8D21F6A-4E07-4B95-A3F1-7A62E5B0D913}")
 public:
  virtual void Interact(TEKOBaseControl* Control) = 0;
};

// ---------------------------------------------------------------------------------------------
// The preview bindings of a control.
class TEKOBindings : public TPersistent {
  OXC_PUBLISHED_CLASS(TEKOBindings, TPersistent)
 public:
  explicit TEKOBindings(TEKOBaseControl* AOwner = nullptr) : FOwner(AOwner) {}

  // Another control's three texts, each through its setter.
  void Assign(TPersistent* Source) override;
  // The Binder, or the class name when it is empty.
  UnicodeString ToString() const override;

  // Published. Each setter, on a different text, tells the owner's controller first, then stores;
  // an emptied visibility link shows the owner again.
  const UnicodeString& Binder() const noexcept { return FBinder; }
  void SetBinder(const UnicodeString& Value);
  const UnicodeString& LinkHighlight() const noexcept { return FLinkHighlight; }
  void SetLinkHighlight(const UnicodeString& Value);
  const UnicodeString& LinkVisibility() const noexcept { return FLinkVisibility; }
  void SetLinkVisibility(const UnicodeString& Value);

  TEKOBaseControl* Owner() const noexcept { return FOwner; }

 private:
  void SetText(UnicodeString& Field, const UnicodeString& Value, Byte Kind);

  TEKOBaseControl* FOwner;  // borrowed
  UnicodeString FBinder;
  UnicodeString FLinkHighlight;
  UnicodeString FLinkVisibility;
};

// ---------------------------------------------------------------------------------------------
class TEKOBaseControl : public TOXCComponent, public IEKOPlaceTarget {
  OXC_PUBLISHED_CLASS(TEKOBaseControl, TOXCComponent)
 public:
  // Made only through CreateOfClass (or a derived class's factory): the skin and the controller
  // are set before AfterConstruction, when the derived parts exist.
  TEKOBaseControl();
  ~TEKOBaseControl() override;

  // Leaves the controller's bindings and then the parent first, while the control and the parent
  // are whole, so that the parent's reaction (a paginated container re-clamping its page) runs
  // before any destructor and no binder or binding link keeps the freed control.
  void BeforeDestruction() override;

  // The virtual constructor: a new control of AClass for the skin and controller, with no owner,
  // made by the class record's factory so that every class makes its own kind. A class that is no
  // control, or that cannot be made by name, raises EInvalidArgument 'Class "%s" is not valid
  // class'.
  static TOwned<TEKOBaseControl> CreateOfClass(TClass AClass, TEKOSkin* ASkin,
                                               TEKOActivityController* AController);
  // A control of AClass for the parent's skin and controller with the ID set as it is (no checks,
  // no notice), then SetParent (AParent). When the parent refuses it, the new control is freed and
  // the error passes on.
  static TEKOBaseControl* CreateChild(TClass AClass, TEKOBaseControl* AParent, const UnicodeString& AID);

  // The virtual operations in their order; the constructor among them is CreateOfClass above.
  virtual void AlignChildren();
  virtual void Changed(TEKOChangeKind Kind);
  virtual void DrawChildren(TOXC2DRender* Render);
  virtual void DrawContent(TOXC2DRender* Render) = 0;
  virtual void BeforeLoadChildren(TEKOSkinFiler* Filer, const TOXCXMLNode* Node);
  virtual void LoadChildren(TEKOSkinFiler* Filer, const TOXCXMLNode* Node);
  virtual void LoadProperties(TEKOSkinFiler* Filer, const TOXCXMLNode* Node);
  virtual void SaveChildren(TEKOSkinFiler* Filer, TOXCXMLNode* Node) const;
  virtual void SaveProperties(TEKOSkinFiler* Filer, TOXCXMLNode* Node) const;
  virtual void SetBounds(const TRect& R);
  virtual void GetLinkedViews(TOXCStringList* List);
  virtual TEKOBaseControl* HitTest(const TPoint& P);
  virtual TEKOBaseControl* ControlAtPos(const TPoint& P);
  virtual Boolean IsAutoHidden() const;
  // Reads the element into the control and its subtree. While it runs the control is csLoading:
  // the placement values it sets are reported, but nothing is laid out, so a tree just read has
  // its bounds once the caller has set the root's bounds and called Realign.
  virtual void Load(TEKOSkinFiler* Filer, const TOXCXMLNode* Node);
  virtual void Save(TEKOSkinFiler* Filer, TOXCXMLNode* Node) const;

  // Runs before AControl joins this control: a class that takes only certain children raises
  // EInvalidInsert here. The base takes every control.
  virtual void InsertCheck(TEKOBaseControl* AControl);
  // After a child came or went (SetParent or its destruction).
  virtual void ChildrenChanged();

  // Tree.
  TEKOBaseControl* Parent() const noexcept;
  Integer ControlCount() const noexcept { return static_cast<Integer>(FChildren.size()); }
  // EInvalidArgument "Index out of bounds (%d/%d), (%s.%s)" outside 0..ControlCount-1.
  TEKOBaseControl* Controls(Integer Index) const;
  Boolean ContainsControl(const TEKOBaseControl* AControl) const;
  // True for no parent, false for the control itself and its descendants.
  Boolean CanSetParent(const TEKOBaseControl* AParent) const;
  // Nothing for the current parent or one CanSetParent refuses. The new parent's InsertCheck runs
  // first; a tree that would grow deeper than EKOMaxViewDepth raises EInvalidInsert 'The view "%s"
  // is nested too deeply' with the new root's ID. A refused move leaves the control where it was.
  void SetParent(TEKOBaseControl* AParent);
  // Published, not stored: the index among the parent's children, 0 for a root.
  Integer ZOrder() const;
  void SetZOrder(Integer Value);
  // Depth first below this control, a child before its own subtree, IDs ignoring case.
  TEKOBaseControl* FindControl(const UnicodeString& AID) const;
  // The root's FindControl; nullptr without a context control. Answered from an index of the
  // tree asked last, made again after any control of any tree is made, moved, reordered, renamed
  // or freed, so that the look-ups of one layout do not each walk the whole view.
  static TEKOBaseControl* FindInView(const TObject* Context, const UnicodeString& AID);
  // The level of the control in its tree: 1 for a root.
  Integer Level() const noexcept;
  // Levels below the control, itself included: 1 for a control without children.
  Integer Height() const;

  Boolean IsVisible() const { return FVisible && !FAutoHidden; }
  Boolean IsBuiltInID() const;
  // Value times the skin's density, halves to even; 1.0 without a skin.
  Integer Scale(Integer Value) const;

  // Properties.
  TEKOBindings* Bindings() const noexcept { return FBindings; }
  void SetBindings(TEKOBindings* Value) { FBindings->Assign(Value); }
  const TRect& Bounds() const noexcept { return FBounds; }
  const UnicodeString& Description() const noexcept { return FDescription; }
  void SetDescription(const UnicodeString& Value);
  Boolean Enabled() const noexcept { return FEnabled; }
  void SetEnabled(Boolean Value);
  const UnicodeString& ID() const noexcept { return FID; }
  void SetID(const UnicodeString& Value);
  TEKOPlaceInfo* PlaceInfo() const noexcept { return FPlaceInfo.get(); }
  void SetPlaceInfo(TEKOPlaceInfo* Value) { FPlaceInfo->Assign(Value); }
  TEKOSkin* Skin() const noexcept { return FSkin; }
  Boolean Visible() const noexcept { return FVisible; }
  void SetVisible(Boolean Value);
  Boolean AutoHidden() const noexcept { return FAutoHidden; }
  void SetAutoHidden(Boolean Value);
  IEKOInteractEvent* InteractEvent() const noexcept { return FInteractEvent; }
  void SetInteractEvent(IEKOInteractEvent* Value) noexcept { FInteractEvent = Value; }
  TEKOActivityController* Controller() const noexcept { return FController; }

  // The ID a class is made with (a built-in one, which SetID would refuse), set before anyone
  // knows the control: no rule, no rename and no report. The screen catalogue names a screen's
  // root so as well, whatever ID its file gave it.
  void InitBuiltInID(const UnicodeString& Value);

  // The controller's binder named by Binder applies itself; nothing without either.
  void ApplyBinder();
  // InteractEvent hears of the control, unless the control is being destroyed.
  void NotifyInteract();

  // Layout and paint. Align places the control inside ParentRect, lays out its children and
  // takes the auto-hide condition's answer; a condition that raises counts as "not hidden", so
  // that one faulty condition cannot stop every layout of the view.
  void Align(const TRect& ParentRect);
  void Realign();
  // Clipped to Bounds: DrawContent, then DrawChildren; nothing when Bounds is not visible.
  void Draw(TOXC2DRender* Render);

  // Drawables of a control's element: a texture under TextureAttr, else a colour under ColorAttr,
  // else nullptr. The one-name forms take Name and Name + "_color".
  TOwned<TEKODrawable> LoadDrawable(const TOXCXMLNode* Node, const UnicodeString& TextureAttr,
                                    const UnicodeString& ColorAttr) const;
  TOwned<TEKODrawable> LoadDrawable(const TOXCXMLNode* Node, const UnicodeString& Name) const;
  // A colour under ColorAttr, a texture under TextureAttr, nothing for none; another class raises
  // ENotSupportedException "The %s was not supported".
  static void SaveDrawable(TOXCXMLNode* Node, const UnicodeString& TextureAttr, Boolean SkipEmpty,
                           const TEKODrawable* Drawable, const UnicodeString& ColorAttr);
  static void SaveDrawable(TOXCXMLNode* Node, const UnicodeString& Name, Boolean SkipEmpty,
                           const TEKODrawable* Drawable);

  // The registry. FindControlClass raises EInvalidArgument 'Class "%s" was not found' and 'Class
  // "%s" is not valid class'; GetElementName raises EInvalidArgument "The %s is incorrect class
  // name" for a class name that does not start with "TEKO".
  static TClass FindControlClass(const UnicodeString& ElementName);
  static UnicodeString GetElementName(TClass AClass);

  // Whole views. LoadView reads the view through the filer (Target receives where it was found),
  // makes the root of its first element's class, loads it, names it ViewName when it has no ID and
  // puts it under AParent: the result is owned by AParent, or by the caller without one. Either
  // the view is built completely or nothing is returned and nothing of it stays. An empty
  // document raises EInvalidArgument "Unable to load %s view. XML is empty"; a view already
  // being loaded further out raises EInvalidArgument 'The view "%s" refers to itself', and a
  // tree that would grow deeper than EKOMaxViewDepth 'The view "%s" is nested too deeply'.
  static TEKOBaseControl* LoadView(TEKOSkinFiler* Filer, const UnicodeString& ViewName,
                                   TEKOActivityController* AController, TEKOBaseControl* AParent,
                                   TEKOViewTarget& Target);
  // The root's element in a new document, stored for the filer's target (or removed as equal to
  // its fallback). An empty ViewName raises EInvalidArgument "ViewName is not specified".
  static void SaveView(TEKOSkinFiler* Filer, const UnicodeString& ViewName, const TEKOBaseControl* Root);

 protected:
  // What placement reads of a control: itself, the parent, the bounds, IsVisible and FindInView.
  TObject* PlaceObject() override { return this; }
  IEKOPlaceTarget* PlaceParent() const override { return Parent(); }
  TRect PlaceBounds() const override { return FBounds; }
  Boolean PlaceVisible() const override { return IsVisible(); }
  IEKOPlaceTarget* PlaceFindInView(const UnicodeString& AID) const override { return FindInTree(this, AID); }

  // Raises the depth error of the view being loaded when a child of this control would lie deeper
  // than EKOMaxViewDepth, counting the level the tree being read will hang at.
  void CheckChildLevel() const;
  // The setter of every owned drawable property: a different Value (taken over, may be none)
  // replaces and frees the held one and reports its own changes as placement changes; then,
  // whether or not it differed, the placement change is reported.
  void SetOwnedDrawable(TEKODrawable*& Field, TEKODrawable* Value);

 private:
  friend class TEKOBindings;
  // FindInView of a control, without asking what the context is.
  static TEKOBaseControl* FindInTree(const TEKOBaseControl* Control, const UnicodeString& AID);
  void PlacementChanged(TPersistent* Sender);
  void DrawableChanged(TObject* Sender);

  TEKOBindings* FBindings;  // owned
  TRect FBounds;
  UnicodeString FDescription;
  Boolean FEnabled = true;
  UnicodeString FID;
  TOwned<TEKOPlaceInfo> FPlaceInfo;
  TEKOSkin* FSkin = nullptr;  // borrowed
  Boolean FVisible = true;
  IEKOInteractEvent* FInteractEvent = nullptr;    // borrowed
  std::vector<TEKOBaseControl*> FChildren;        // owned as components, not by the list
  TEKOActivityController* FController = nullptr;  // borrowed
  Boolean FAutoHidden = false;
};

// The render's clip narrowed to a rectangle for the guard's life; every narrowed clip is
// restored, also when a control's or a drawable's painting raises.
class TEKOClipGuard {
 public:
  TEKOClipGuard(TOXC2DRender* ARender, const TRect& R) : FRender(ARender) {
    FActive = FRender->IntersectClipRect(R, FData);
  }
  ~TEKOClipGuard() {
    if (FActive) FRender->RestoreClipRegion(FData);
  }
  TEKOClipGuard(const TEKOClipGuard&) = delete;
  TEKOClipGuard& operator=(const TEKOClipGuard&) = delete;
  Boolean Active() const noexcept { return FActive; }

 private:
  TOXC2DRender* FRender;
  Pointer FData = nullptr;
  Boolean FActive = false;
};

// The texts of the view loading's guards, from the language file's "Common" section.
UnicodeString EKOViewRefersToItselfText();
UnicodeString EKOViewNestedTooDeeplyText();
