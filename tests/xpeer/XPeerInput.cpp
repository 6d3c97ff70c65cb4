// xpeer's XTEST input: pointer moves, clicks, key presses and typing.
#include "XPeer.h"

const TXPeerEntry XPeerInputCommands[] = {{nullptr, nullptr}};
