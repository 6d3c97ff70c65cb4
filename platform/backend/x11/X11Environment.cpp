// The desktop's side of the X11 back end: its settings (XSETTINGS, RESOURCE_MANAGER), monitors
// and work areas, read at connection time and refreshed on their events.
#include "platform/backend/x11/X11Internal.h"

namespace win_detail {

void X11InitEnvironment() {}

Boolean X11HandleEnvironmentEvent(const XEvent& E) {
  (void)E;
  return false;
}

}  // namespace win_detail
