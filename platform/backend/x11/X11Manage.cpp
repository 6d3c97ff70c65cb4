// The window manager's side of the X11 back end: the hints, types, states and protocols of
// managed windows, override-redirect popups, and the manager's messages.
#include "platform/backend/x11/X11Internal.h"

namespace win_detail {

void X11ApplyManagerState(TX11Peer& Peer, const TPeerState* Old, const TPeerState& New) {
  (void)Peer;
  (void)Old;
  (void)New;
}

Boolean X11HandleManagerEvent(const XEvent& E) {
  (void)E;
  return false;
}

}  // namespace win_detail
