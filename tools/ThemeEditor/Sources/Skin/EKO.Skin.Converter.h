// The converter that brings skins written for older versions of the player (2500 to 4200) up to
// 4200; the project stamps the current version itself. Each upgrade step rewrites the XML members
// of the skin's file container, some add, copy or remove members, and each ends by stamping its
// own version into the skin's details.
//
// The steps have no data of their own: each is one stateless object used through its class
// reference, and a process-wide list made at start-up holds them in the order they run. The
// rename tables of the oldest step are shared read-only data made at start-up too; the entries
// that change from document to document (the menu button's binder, the visibility of the add and
// search buttons inside the playlist's bottom panel) live in the walk's own state instead, so the
// shared tables never change after start-up.
#pragma once

#include <span>

#include "platform/rtl/System.h"

class TEKOSkin;
class TOXCStringsDictionary;
class TOXCXMLDocument;

// One entry of a rename table as it is typed in: old id and what it becomes.
struct TEKOSkinConverterTableEntry {
  const char16_t* Key;
  const char16_t* Value;
};

// ---------------------------------------------------------------------------------------------
// One upgrade step. Execute runs ProcessFiles, then stamps Version into the skin's details.
class TEKOSkinConverterCore : public TObject {
  OXC_CLASS(TEKOSkinConverterCore, TObject)
 public:
  // The format version the step produces.
  virtual Integer Version() const = 0;
  virtual void Execute(TEKOSkin* Skin) const;
  // Every member whose name ends with ".xml" (any case), by the names present when the pass
  // starts: parsed (a member that does not parse raises the reader's error and stops the pass),
  // handed to ProcessDocument, and written back as indented text XML.
  virtual void ProcessFiles(TEKOSkin* Skin) const;
  // Nothing in the base.
  virtual void ProcessDocument(TEKOSkin* Skin, TOXCXMLDocument* Document,
                               const UnicodeString& MemberName) const;
};

using TEKOSkinConverterCoreClass = const TEKOSkinConverterCore*;

// Renames the 2700 control ids to the 2800 element ids and sets their binders and links.
class TEKOSkinConverter2700To2800 : public TEKOSkinConverterCore {
  OXC_CLASS(TEKOSkinConverter2700To2800, TEKOSkinConverterCore)
 public:
  Integer Version() const override { return 2800; }
  // Every element with a "name" O, in document order: "name" becomes the control-name table's
  // value for O (kept when O is not there), and "binder", "bHighlight" and "bVisibility" the
  // other tables' values for O; an empty value removes the attribute. The menu button's binder
  // follows the member name (a main view's or any other), the add and search buttons' visibility
  // whether they lie inside the playlist's bottom panel.
  void ProcessDocument(TEKOSkin* Skin, TOXCXMLDocument* Document,
                       const UnicodeString& MemberName) const override;

  // The tables as typed in, in registration order.
  static std::span<const TEKOSkinConverterTableEntry> ControlNameEntries() noexcept;
  static std::span<const TEKOSkinConverterTableEntry> BinderEntries() noexcept;
  static std::span<const TEKOSkinConverterTableEntry> HighlightLinkEntries() noexcept;
  static std::span<const TEKOSkinConverterTableEntry> VisibilityLinkEntries() noexcept;
  // The dictionaries made from them at start-up (exact keys), nullptr outside it. They never
  // change afterwards.
  static const TOXCStringsDictionary* ControlNames() noexcept;
  static const TOXCStringsDictionary* Binders() noexcept;
  static const TOXCStringsDictionary* HighlightLinks() noexcept;
  static const TOXCStringsDictionary* VisibilityLinks() noexcept;
};

// The file chooser's banner view from its item view, and the tint colour for controls.
class TEKOSkinConverter2850To2900 : public TEKOSkinConverterCore {
  OXC_CLASS(TEKOSkinConverter2850To2900, TEKOSkinConverterCore)
 public:
  Integer Version() const override { return 2900; }
  void ProcessFiles(TEKOSkin* Skin) const override;
  void ProcessDocument(TEKOSkin* Skin, TOXCXMLDocument* Document,
                       const UnicodeString& MemberName) const override;
};

// Two-line file chooser items and the sleep timer's end-of-queue choice.
class TEKOSkinConverter2900To3000 : public TEKOSkinConverterCore {
  OXC_CLASS(TEKOSkinConverter2900To3000, TEKOSkinConverterCore)
 public:
  Integer Version() const override { return 3000; }
  void ProcessDocument(TEKOSkin* Skin, TOXCXMLDocument* Document,
                       const UnicodeString& MemberName) const override;
};

// The sleep timer views go; the navigator's own list class; the balance title's binder.
class TEKOSkinConverter3000To3200 : public TEKOSkinConverterCore {
  OXC_CLASS(TEKOSkinConverter3000To3200, TEKOSkinConverterCore)
 public:
  Integer Version() const override { return 3200; }
  void ProcessFiles(TEKOSkin* Skin) const override;
  void ProcessDocument(TEKOSkin* Skin, TOXCXMLDocument* Document,
                       const UnicodeString& MemberName) const override;
};

// The main view's content host, the music library beside the playlist, the playlist's summary,
// card and thumbnail views.
class TEKOSkinConverter3200To4000 : public TEKOSkinConverterCore {
  OXC_CLASS(TEKOSkinConverter3200To4000, TEKOSkinConverterCore)
 public:
  Integer Version() const override { return 4000; }
  void ProcessFiles(TEKOSkin* Skin) const override;
  void ProcessDocument(TEKOSkin* Skin, TOXCXMLDocument* Document,
                       const UnicodeString& MemberName) const override;
};

// No document changes; every XML member is still parsed and written back.
class TEKOSkinConverter4000To4200 : public TEKOSkinConverterCore {
  OXC_CLASS(TEKOSkinConverter4000To4200, TEKOSkinConverterCore)
 public:
  Integer Version() const override { return 4200; }
  void ProcessDocument(TEKOSkin* Skin, TOXCXMLDocument* Document,
                       const UnicodeString& MemberName) const override;
};

// ---------------------------------------------------------------------------------------------
class TEKOSkinConverter : public TObject {
  OXC_CLASS(TEKOSkinConverter, TObject)
 public:
  // Every registered step, in registration order, whose Version is above the skin's current
  // version and not above Target. An error of a step passes on, the skin left as that step left
  // it.
  static void Execute(TEKOSkin* Skin, Integer Target);
  // The registered steps in the order they run; empty before start-up and after shutdown.
  static std::span<const TEKOSkinConverterCoreClass> Steps() noexcept;
};

// The step list and the rename tables, made by InitializeSkinModel and freed by FinalizeSkinModel.
void InitializeSkinConverter();
void FinalizeSkinConverter();
