#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Filer.h"

namespace {

const char16_t* DeviceFolder(Byte DeviceType) {
  switch (DeviceType) {
    case 1:
      return u"phone\\";
    case 2:
      return u"tablet\\";
    case 3:
      return u"carpc\\";
    default:
      return u"";
  }
}

const char16_t* OrientationFolder(Byte Orientation) {
  switch (Orientation) {
    case 1:
      return u"portrait\\";
    case 2:
      return u"landscape\\";
    default:
      return u"";
  }
}

}  // namespace

UnicodeString TEKOViewTarget::ToPath(TEKOViewTarget Target) {
  UnicodeString Path = u"views\\";
  const UnicodeString Device = DeviceFolder(Target.DeviceType);
  if (Device.empty()) return Path;
  return Path + Device + OrientationFolder(Target.Orientation);
}

UnicodeString TEKOViewTarget::GetFileName(const UnicodeString& ViewName, TEKOViewTarget Target) {
  return ToPath(Target) + ViewName + u".xml";
}
