// The X11 back end's core: the one connection, its error handlers, the peers of shown top-level
// windows and the back-end interface over them.
// The back end's private header first: it brings the window core's headers in before Xlib's.
#include "platform/backend/x11/X11Internal.h"

#include <X11/extensions/Xrender.h>

#include <cstdio>
#include <cstdlib>
#include <unordered_map>

namespace win_detail {

namespace {

TX11Connection GConnection;
TX11ErrorTrap* GTrap = nullptr;
std::unordered_map<Window, TX11Peer*> GPeers;

int OnProtocolError(Display*, XErrorEvent* E) {
  char Text[128] = {};
  if (GConnection.Dpy) XGetErrorText(GConnection.Dpy, E->error_code, Text, sizeof Text);
  X11Debug("X protocol error " + std::to_string(int(E->error_code)) + " (" + Text + ") of request " +
           std::to_string(int(E->request_code)));
  if (GTrap) X11TrapError(E->error_code);
  return 0;
}

}  // namespace

int X11TrapError(int Code) {
  if (GTrap && GTrap->FCode == 0) GTrap->FCode = Code;
  return 0;
}

TX11Connection& X11() {
  return GConnection;
}

Boolean TX11Connection::Supports(Atom A) const {
  for (Atom S : Supported)
    if (S == A) return true;
  return false;
}

TX11Peer* X11PeerOf(Window Xid) {
  auto It = GPeers.find(Xid);
  return It == GPeers.end() ? nullptr : It->second;
}

TX11ErrorTrap::TX11ErrorTrap() : FOuter(GTrap) {
  if (GConnection.Dpy && !GConnection.Lost) XSync(GConnection.Dpy, False);
  GTrap = this;
}

TX11ErrorTrap::~TX11ErrorTrap() {
  Failed();
  GTrap = FOuter;
}

Boolean TX11ErrorTrap::Failed() {
  if (GConnection.Dpy && !GConnection.Lost) XSync(GConnection.Dpy, False);
  return FCode != 0;
}

void X11Log(const std::string& Message) {
  std::fprintf(stderr, "oxc x11: %s\n", Message.c_str());
}

void X11Debug(const std::string& Message) {
  static const Boolean On = std::getenv("OXC_X11_DEBUG") != nullptr;
  if (On) X11Log(Message);
}

namespace {

class TX11Backend : public TWindowBackend {
 public:
  const char* Name() const override { return "x11"; }
  std::shared_ptr<TPeer> Create(const TPeerState& State) override {
    (void)State;
    return nullptr;
  }
  void Destroy(TPeer& Peer) override { (void)Peer; }
  void Update(TPeer& Peer, const TPeerState& State) override { Peer.State = State; }
  void Restack(const std::vector<TPeer*>& TopFirst) override { (void)TopFirst; }
  void Present(TPeer&, const std::shared_ptr<gdi_detail::TGdiBitmap>&, const gdi_detail::TRegion&) override {}
  void ShowBits(TPeer&, const TBytes&, Integer, Integer, Byte, Boolean) override {}
  void Compose(gdi_detail::TGdiBitmap&) override {}
  void ShowPointer(HCURSOR) override {}
};

}  // namespace

std::unique_ptr<TWindowBackend> MakeX11Backend() {
  Display* Dpy = XOpenDisplay(nullptr);
  if (!Dpy) return nullptr;
  XSetErrorHandler(OnProtocolError);
  GConnection.Dpy = Dpy;
  GConnection.Screen = DefaultScreen(Dpy);
  GConnection.Root = RootWindow(Dpy, GConnection.Screen);
  GConnection.RootWidth = DisplayWidth(Dpy, GConnection.Screen);
  GConnection.RootHeight = DisplayHeight(Dpy, GConnection.Screen);
  X11InitEnvironment();
  return std::make_unique<TX11Backend>();
}

}  // namespace win_detail
