// xpeer's the minimal window manager and the reader of our windows' properties.
#include "XPeer.h"

const TXPeerEntry XPeerManagerCommands[] = {{nullptr, nullptr}};
