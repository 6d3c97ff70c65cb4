// View files of a skin: where the view of a device class and orientation lives in the archive.
// A target is two bytes, passed and compared by value; its folder is a pure text rule over them,
// so the file container can build the same folders the filer reads without knowing the filer.
#pragma once

#include "platform/rtl/System.h"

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
