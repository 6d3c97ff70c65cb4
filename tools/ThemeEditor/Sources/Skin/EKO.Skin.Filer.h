// View files of a skin: where the view of a device class and orientation lives in the archive,
// and the filer that reads and writes them.
//
// A target is two bytes, passed and compared by value; its folder is a pure text rule over them,
// so the file container can build the same folders the filer reads without knowing the filer.
// A view may exist once for all devices, once per device class and once per orientation of a
// device class. Loading takes the most specific variant that exists, walking a fixed chain of
// ever less specific targets; saving stores a variant only where it differs from the nearest one
// the target would fall back to, so that two neighbouring variants are never equal.
#pragma once

#include "OXC/Base/OXC.FileFormats.XML.h"
#include "platform/rtl/System.h"

class TEKOSkin;

// A device class and an orientation. Device type: 0 any device, 1 phone, 2 tablet, 3 carpc;
// orientation: 0 any, 1 portrait, 2 landscape.
struct TEKOViewTarget {
  Byte DeviceType = 0;
  Byte Orientation = 0;

  static constexpr TEKOViewTarget Create(Byte ADeviceType, Byte AOrientation) noexcept {
    return TEKOViewTarget{ADeviceType, AOrientation};
  }
  static constexpr TEKOViewTarget Default() noexcept { return TEKOViewTarget{0, 0}; }

  friend constexpr bool operator==(TEKOViewTarget A, TEKOViewTarget B) noexcept = default;

  // "views\" + device folder + orientation folder. Device types and orientations outside the
  // table give no folder; the orientation folder is added only below a device folder, so a
  // target (0, 2) has the folder of (0, 0).
  static UnicodeString ToPath(TEKOViewTarget Target);
  // The folder of the target + the view name, unchanged, + ".xml".
  static UnicodeString GetFileName(const UnicodeString& ViewName, TEKOViewTarget Target);
};

// What a device type stands for where a concrete device is needed.
struct TEKODeviceTypeHelper {
  // Any device (0) is shown as a phone; the others stay.
  static constexpr Byte Effective(Byte DeviceType) noexcept { return DeviceType == 0 ? Byte(1) : DeviceType; }
  // Landscape (2) for carpc, portrait (1) for every other type.
  static constexpr Byte DefaultOrientation(Byte DeviceType) noexcept {
    return DeviceType == 3 ? Byte(2) : Byte(1);
  }
};

// The attribute groups a control reads or writes while its view is loaded or saved; which
// attribute belongs where each control decides.
enum class TEKOSkinFilerPart : uint8_t {
  sfpBindings = 0,   // binder and links
  sfpColors = 1,     // colours
  sfpFonts = 2,      // fonts and text
  sfpGraphics = 3,   // graphic resources
  sfpPlacement = 4,  // placement
  sfpName = 5,       // the control's name
  sfpOther = 6,      // description, enabled state and the other plain attributes
};
using enum TEKOSkinFilerPart;
using TEKOSkinFilerParts = TSet<TEKOSkinFilerPart, 6>;
inline constexpr TEKOSkinFilerParts EKOAllSkinFilerParts = TEKOSkinFilerParts::FromMask(0x7F);

// Reader and writer of the view files of one skin for one target. Short-lived: made for one load,
// save or other view operation, then freed; the skin is borrowed. Load and Save are virtual so
// that a filer recording undoable file changes can wrap the save.
class TEKOSkinFiler : public TObject {
  OXC_CLASS(TEKOSkinFiler, TObject)
 public:
  // All seven attribute groups.
  TEKOSkinFiler(TEKOSkin* ASkin, TEKOViewTarget ATarget);

  // The document of the first variant on the chain from the filer's target (its own orientation
  // starting the chain) that exists, owned by the caller; Target receives where it was found.
  // Nothing at all raises EEKONotFoundException "The %s was not found" with the views-folder
  // name (views\main.xml) and leaves Target as it was; a damaged variant raises the XML
  // reader's error.
  virtual TOwned<TOXCXMLDocument> Load(const UnicodeString& ViewName, TEKOViewTarget& Target);
  // Document as Target's own variant, in the XML save settings, unless the nearest variant that
  // Target falls back to holds an equal document: then Target's own variant is removed instead.
  // A damaged nearest fallback raises the XML reader's error and changes nothing.
  virtual void Save(const UnicodeString& ViewName, TOXCXMLDocument* Document, TEKOViewTarget Target);

  // Whether the nearest existing variant after Target on its chain (Target's orientation starting
  // it) holds a document equal to Document; if so, Target's own variant is removed. Only that
  // nearest variant is compared. A variant that is Target's own member under another target (a
  // target whose orientation or device has no folder) is Target itself, not a fallback.
  Boolean IsSameAsFallback(const UnicodeString& ViewName, const TOXCXMLDocument* Document,
                           TEKOViewTarget Target);

  // One step of the chain: an orientation becomes 0; then a phone becomes (0, 0), a tablet or
  // carpc the phone with the orientation the chain started from; false for any device, and for
  // a device type outside the table, where the chain ends.
  static Boolean NextFallback(TEKOViewTarget& Target, Byte StartingOrientation) noexcept;

  static UnicodeString GetFileName(const UnicodeString& ViewName, TEKOViewTarget Target) {
    return TEKOViewTarget::GetFileName(ViewName, Target);
  }
  static UnicodeString ToPath(TEKOViewTarget Target) { return TEKOViewTarget::ToPath(Target); }

  TEKOSkinFilerParts Parts() const noexcept { return FParts; }
  // Callers narrow the groups before a load or save (every group but the name, to copy a view
  // without control names).
  void SetParts(TEKOSkinFilerParts Value) noexcept { FParts = Value; }
  TEKOSkin* Skin() const noexcept { return FSkin; }
  TEKOViewTarget Target() const noexcept { return FTarget; }

 private:
  TEKOSkinFilerParts FParts;
  TEKOSkin* FSkin;  // borrowed
  TEKOViewTarget FTarget;
};
