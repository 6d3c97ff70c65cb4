// xpeer's the desktop: XSETTINGS, RESOURCE_MANAGER and RandR monitors.
#include "XPeer.h"

const TXPeerEntry XPeerEnvironmentCommands[] = {{nullptr, nullptr}};
