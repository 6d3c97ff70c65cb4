// XDND (version 5, down to 3 for old peers) both ways.
//
// As a target: every top-level peer says XdndAware. Another program's XdndEnter names the types
// it offers (three in the message, or all of them in XdndTypeList on its window); each
// XdndPosition becomes a step of the window core's outside drag (an Enter for the first, an Over
// after), whose answer comes at a later look of the main thread and goes back as XdndStatus.
// XdndDrop becomes the Drop step; its answer is XdndFinished. The drag's data object reads the
// targets through XdndSelection at the time of the last position or of the drop.
//
// As a source: when the drag loop leaves our windows it calls X11DndBegin, which owns
// XdndSelection for the data object's targets and grabs the pointer, so that motion anywhere keeps
// coming to us. X11DndMove finds the XdndAware window under the pointer and speaks to it (or to
// its XdndProxy); X11DndDrop sends XdndDrop and waits a bounded time for XdndFinished, answering
// the target's conversions meanwhile.
//
// Everything a peer sends is hostile: type lists are capped, every read of another client's
// window is trapped (it may be gone), and a message that names no drag we know is dropped.
// The back end's private header first: it brings the window core's headers in before Xlib's.
#include "platform/backend/x11/X11Internal.h"

#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstring>

#include "platform/win/SelectionData.h"

namespace win_detail {

namespace {

constexpr long OurVersion = 5;
constexpr long OldestVersion = 3;
// The most types a source's list may name, and actions its XdndActionList.
constexpr unsigned long MaxTypes = 256;
constexpr unsigned long MaxActions = 16;
// How deep the search for a target goes below a top-level window, and how many top-level
// windows it looks at when ours cover the point.
constexpr int MaxDepth = 32;
constexpr unsigned MaxTopLevels = 1024;
constexpr int FinishTimeoutMs = 2000;

struct TDndAtoms {
  Atom XdndAware = None;
  Atom XdndProxy = None;
  Atom XdndEnter = None;
  Atom XdndPosition = None;
  Atom XdndStatus = None;
  Atom XdndLeave = None;
  Atom XdndDrop = None;
  Atom XdndFinished = None;
  Atom XdndSelection = None;
  Atom XdndTypeList = None;
  Atom XdndActionList = None;
  Atom XdndActionCopy = None;
  Atom XdndActionMove = None;
  Atom XdndActionLink = None;
  Atom XdndActionAsk = None;
  Atom XdndActionPrivate = None;
};
TDndAtoms GA;

Boolean Usable() {
  const TX11Connection& C = X11();
  return C.Dpy && !C.Lost;
}

DWORD EffectOfAction(Atom A) {
  if (A == GA.XdndActionCopy || A == GA.XdndActionPrivate) return DROPEFFECT_COPY;
  if (A == GA.XdndActionMove) return DROPEFFECT_MOVE;
  if (A == GA.XdndActionLink) return DROPEFFECT_LINK;
  return DROPEFFECT_NONE;
}

// The one action of an effect: the preferred one when the effect holds it, else copy, move,
// link in that order; None for no effect.
Atom ActionOfEffect(DWORD Effect, DWORD Preferred) {
  for (DWORD E : {Preferred & (DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK), DROPEFFECT_COPY,
                  DROPEFFECT_MOVE, DROPEFFECT_LINK})
    if (E && (Effect & E) == E) {
      if (E & DROPEFFECT_COPY) return GA.XdndActionCopy;
      if (E & DROPEFFECT_MOVE) return GA.XdndActionMove;
      return GA.XdndActionLink;
    }
  return None;
}

// A property of another client's window as 32-bit items of the type, at most Max of them; empty
// when the window is gone or the property is missing or of another type or format.
std::vector<unsigned long> ReadItems(Window W, Atom Property, Atom Type, unsigned long Max) {
  std::vector<unsigned long> Items;
  Atom Actual = None;
  int Format = 0;
  unsigned long Count = 0, After = 0;
  unsigned char* Data = nullptr;
  TX11ErrorTrap Trap;
  const int Read = XGetWindowProperty(X11().Dpy, W, Property, 0, long(Max), False, Type, &Actual, &Format,
                                      &Count, &After, &Data);
  if (Read == Success && Data && Actual == Type && Format == 32)
    Items.assign(reinterpret_cast<unsigned long*>(Data),
                 reinterpret_cast<unsigned long*>(Data) + std::min(Count, Max));
  if (Data) XFree(Data);
  if (Trap.Failed()) Items.clear();
  return Items;
}

// Sends an Xdnd message of 32-bit items to To, naming Named in its window field; false when the
// receiver is gone.
Boolean SendMessage(Window To, Window Named, Atom Type, long L0, long L1, long L2, long L3, long L4) {
  XEvent E{};
  E.xclient.type = ClientMessage;
  E.xclient.window = Named;
  E.xclient.message_type = Type;
  E.xclient.format = 32;
  E.xclient.data.l[0] = L0;
  E.xclient.data.l[1] = L1;
  E.xclient.data.l[2] = L2;
  E.xclient.data.l[3] = L3;
  E.xclient.data.l[4] = L4;
  TX11ErrorTrap Trap;
  XSendEvent(X11().Dpy, To, False, NoEventMask, &E);
  return !Trap.Failed();
}

// The server time of the user's last event, which our ownership and messages carry.
Time UserTime() {
  return X11().LastUserTime;
}

// ---------------------------------------------------------------------------------------------
// Another program's drag over our windows.

struct TIncoming {
  Boolean Active = false;
  unsigned Serial = 0;  // names the drag in the answers that come later
  Window Source = None;
  long Version = 0;
  TIntfPtr<IDataObject> Data;
  Boolean Entered = false;  // the window core heard the Enter
  Boolean Dropped = false;
  POINT Point{0, 0};
  Time When = CurrentTime;  // of the last position or of the drop: conversions are made at it
  Atom Action = None;       // the source's suggestion
  DWORD Allowed = DROPEFFECT_COPY;
  DWORD KeyState = MK_LBUTTON;
};
TIncoming GIn;
unsigned GSerial = 0;

Boolean Current(unsigned Serial) {
  return GIn.Active && GIn.Serial == Serial;
}

void EndIncoming() {
  GIn = TIncoming{};
}

void TellLeave() {
  TOutsideStep Step;
  Step.Kind = TOutsideStepKind::Leave;
  OutsideDrag(std::move(Step));
}

void SendStatus(Window Source, Window Target, DWORD Effect) {
  // Bit 1: positions are wanted everywhere, as the window under the pointer decides per point.
  const Atom Action = ActionOfEffect(Effect, EffectOfAction(GIn.Action));
  const long Flags = (Action != None ? 1 : 0) | 2;
  SendMessage(Source, Source, GA.XdndStatus, long(Target), Flags, 0, 0, long(Action));
}

void SendFinished(Window Source, Window Target, long Version, DWORD Effect) {
  const Atom Action = ActionOfEffect(Effect, EffectOfAction(GIn.Action));
  if (Version >= 5)
    SendMessage(Source, Source, GA.XdndFinished, long(Target), Action != None ? 1 : 0, long(Action), 0, 0);
  else
    SendMessage(Source, Source, GA.XdndFinished, long(Target), 0, 0, 0, 0);
}

// What a source's suggested action says in the window core's terms: the keys a user holds for
// it there (copy with Ctrl, move with Shift, link with both), and the effects allowed. Copy is
// always allowed, as every source offers it; XdndActionAsk allows what the source's action list
// names.
void TakeAction(Atom Action) {
  GIn.Action = Action;
  DWORD Keys = MK_LBUTTON;
  DWORD Allowed = DROPEFFECT_COPY | EffectOfAction(Action);
  if (Action == GA.XdndActionCopy)
    Keys |= MK_CONTROL;
  else if (Action == GA.XdndActionMove)
    Keys |= MK_SHIFT;
  else if (Action == GA.XdndActionLink)
    Keys |= MK_CONTROL | MK_SHIFT;
  if (Action == GA.XdndActionAsk) {
    for (unsigned long A : ReadItems(GIn.Source, GA.XdndActionList, XA_ATOM, MaxActions))
      Allowed |= EffectOfAction(Atom(A));
    if (Allowed == DROPEFFECT_COPY) Allowed |= DROPEFFECT_MOVE | DROPEFFECT_LINK;
  }
  GIn.KeyState = Keys;
  GIn.Allowed = Allowed;
}

void OnEnter(const XClientMessageEvent& M) {
  if (GIn.Active && GIn.Entered) TellLeave();
  EndIncoming();
  const long Version = (M.data.l[1] >> 24) & 0xFF;
  if (Version < OldestVersion) return;
  GIn.Active = true;
  GIn.Serial = ++GSerial;
  GIn.Source = Window(M.data.l[0]);
  GIn.Version = std::min(Version, OurVersion);
  std::vector<Atom> Types;
  if (M.data.l[1] & 1) {
    for (unsigned long A : ReadItems(GIn.Source, GA.XdndTypeList, XA_ATOM, MaxTypes))
      Types.push_back(Atom(A));
  } else {
    for (int I = 2; I < 5; ++I)
      if (M.data.l[I] != None) Types.push_back(Atom(M.data.l[I]));
  }
  std::vector<std::string> Names;
  for (Atom A : Types) {
    std::string Name = X11AtomName(A);
    if (!Name.empty() && std::find(Names.begin(), Names.end(), Name) == Names.end())
      Names.push_back(std::move(Name));
  }
  if (GIn.Source != X11().Root && !X11PeerOf(GIn.Source)) {
    // The source's end tells us of a drag that will never leave; what else we hear of that
    // window (a transfer's property changes) we keep hearing.
    TX11ErrorTrap Trap;
    XWindowAttributes A{};
    if (XGetWindowAttributes(X11().Dpy, GIn.Source, &A))
      XSelectInput(X11().Dpy, GIn.Source, A.your_event_mask | StructureNotifyMask);
  }
  const unsigned Serial = GIn.Serial;
  IDataObject* Data = MakeOutsideDataObject(Names, [Serial](const std::string& Target, TBytes& Bytes) {
    // A target may keep the object past the drag: the selection is no longer the drag's then.
    if (!Current(Serial) || !Usable()) return false;
    Atom Type = None;
    return X11ConvertSelection(GA.XdndSelection, X11Atom(Target.c_str()), GIn.When, Bytes, Type);
  });
  GIn.Data = Data;
  if (Data) Data->_Release();  // the reference made for us is the one GIn now holds
}

void OnPosition(const XClientMessageEvent& M) {
  const Window Source = Window(M.data.l[0]);
  if (!GIn.Active || Source != GIn.Source || GIn.Dropped) return;
  const Window Target = M.window;
  if (!X11PeerOf(Target)) {
    // A window of ours destroyed meanwhile takes nothing.
    SendStatus(Source, Target, DROPEFFECT_NONE);
    return;
  }
  const unsigned long At = static_cast<unsigned long>(M.data.l[2]);
  GIn.Point = {LONG((At >> 16) & 0xFFFF), LONG(At & 0xFFFF)};
  GIn.When = Time(M.data.l[3]);
  TakeAction(Atom(M.data.l[4]));
  TOutsideStep Step;
  Step.Kind = GIn.Entered ? TOutsideStepKind::Over : TOutsideStepKind::Enter;
  Step.Screen = GIn.Point;
  Step.KeyState = GIn.KeyState;
  Step.Allowed = GIn.Allowed;
  if (!GIn.Entered) Step.Data = GIn.Data.Get();
  const unsigned Serial = GIn.Serial;
  Step.Answer = [Serial, Source, Target](DWORD Effect) {
    if (!Current(Serial) || GIn.Dropped || !Usable()) return;
    SendStatus(Source, Target, Effect & GIn.Allowed);
  };
  GIn.Entered = true;
  OutsideDrag(std::move(Step));
}

void OnLeave(const XClientMessageEvent& M) {
  if (!GIn.Active || Window(M.data.l[0]) != GIn.Source || GIn.Dropped) return;
  if (GIn.Entered) TellLeave();
  EndIncoming();
}

void OnDrop(const XClientMessageEvent& M) {
  const Window Source = Window(M.data.l[0]);
  if (!GIn.Active || Source != GIn.Source || GIn.Dropped) return;
  const Window Target = M.window;
  const long Version = GIn.Version;
  if (!GIn.Entered || !X11PeerOf(Target)) {
    if (GIn.Entered) TellLeave();
    SendFinished(Source, Target, Version, DROPEFFECT_NONE);
    EndIncoming();
    return;
  }
  GIn.Dropped = true;
  GIn.When = Time(M.data.l[2]);
  TOutsideStep Step;
  Step.Kind = TOutsideStepKind::Drop;
  Step.Screen = GIn.Point;
  Step.KeyState = GIn.KeyState;
  Step.Allowed = GIn.Allowed;
  const unsigned Serial = GIn.Serial;
  Step.Answer = [Serial, Source, Target, Version](DWORD Effect) {
    if (!Current(Serial)) return;
    if (Usable()) SendFinished(Source, Target, Version, Effect & GIn.Allowed);
    EndIncoming();
  };
  OutsideDrag(std::move(Step));
}

// ---------------------------------------------------------------------------------------------
// A drag of ours over other programs' windows.

struct TOutgoing {
  Boolean Active = false;
  TIntfPtr<IDataObject> Data;
  DWORD Allowed = DROPEFFECT_NONE;
  // The targets offered, and the format each is made from.
  std::vector<Atom> Targets;
  std::vector<std::pair<Atom, Cardinal>> FormatOf;
  Boolean Owned = false;
  // The window the messages name, where they go (it or its proxy), and the version spoken.
  Window Target = None;
  Window Deliver = None;
  long Version = 0;
  // A position sent and no status back yet; the newest position to send when it comes.
  Boolean AwaitingStatus = false;
  Boolean Pending = false;
  POINT PendingPoint{0, 0};
  DWORD PendingKeys = 0;
  DWORD Effect = DROPEFFECT_NONE;  // of the last status
  Boolean Finished = false;
  DWORD FinishedEffect = DROPEFFECT_NONE;
};
TOutgoing GOut;
// Our grabs of the pointer and the keyboard while the drag is outside. The keyboard's goes when
// the drag comes back over our windows; the pointer's stays while a button is held there, as the
// press's own grab would have, so that the pointer is followed wherever it goes next, and goes at
// the release.
Boolean GGrabbed = false;
Boolean GKeepGrab = false;
Boolean GKeyboard = false;
// The cursor of the drag's feedback, which the pointer grab shows over other programs' windows.
Cursor GCursor = None;
constexpr unsigned GrabMask = ButtonPressMask | ButtonReleaseMask | PointerMotionMask;

// The action a source suggests for the keys: Ctrl and Shift for link, Ctrl for copy, Shift for
// move, else copy, move or link, the first the drag allows.
Atom SuggestedAction(DWORD KeyState) {
  const DWORD A = GOut.Allowed;
  DWORD Wanted = DROPEFFECT_NONE;
  if ((KeyState & MK_CONTROL) && (KeyState & MK_SHIFT))
    Wanted = DROPEFFECT_LINK;
  else if (KeyState & MK_CONTROL)
    Wanted = DROPEFFECT_COPY;
  else if (KeyState & MK_SHIFT)
    Wanted = DROPEFFECT_MOVE;
  if (!(A & Wanted)) Wanted = DROPEFFECT_NONE;
  return ActionOfEffect(Wanted ? Wanted : A, DROPEFFECT_NONE);
}

struct TFound {
  Window Target = None;
  Window Deliver = None;
  long Version = 0;
};

// Whether W takes drops: XdndAware on it, or on the proxy it names when the proxy names itself.
Boolean AwareOf(Window W, TFound& Found) {
  Window Deliver = W;
  const std::vector<unsigned long> Proxy = ReadItems(W, GA.XdndProxy, XA_WINDOW, 1);
  if (!Proxy.empty()) {
    const std::vector<unsigned long> Self = ReadItems(Window(Proxy[0]), GA.XdndProxy, XA_WINDOW, 1);
    if (!Self.empty() && Self[0] == Proxy[0]) Deliver = Window(Proxy[0]);
  }
  const std::vector<unsigned long> Aware = ReadItems(Deliver, GA.XdndAware, XA_ATOM, 1);
  if (Aware.empty()) return false;
  Found = {W, Deliver, long(Aware[0])};
  return true;
}

enum class TSearch { Nothing, Taker, Ours };

// Below the top-level window Top: the first window on the way down to the point that takes drops.
TSearch Descend(Window Top, POINT At, TFound& Found) {
  TX11Connection& X = X11();
  Window W = Top;
  for (int Depth = 0; W != None && Depth < MaxDepth; ++Depth) {
    if (X11PeerOf(W)) return TSearch::Ours;
    if (AwareOf(W, Found)) {
      if (X11PeerOf(Found.Deliver)) return TSearch::Ours;
      return Found.Version >= OldestVersion ? TSearch::Taker : TSearch::Nothing;
    }
    Window Child = None;
    int Wx = 0, Wy = 0;
    TX11ErrorTrap Trap;
    const Bool Same = XTranslateCoordinates(X.Dpy, X.Root, W, At.x, At.y, &Wx, &Wy, &Child);
    if (Trap.Failed() || !Same) return TSearch::Nothing;
    W = Child;
  }
  return TSearch::Nothing;
}

// The window of another program under the point that takes drops, looked for from the root. Our
// own windows (the drag image among them) are looked through.
TFound FindTarget(POINT At) {
  TX11Connection& X = X11();
  TFound Found;
  Window Top = None;
  int Wx = 0, Wy = 0;
  {
    TX11ErrorTrap Trap;
    if (!XTranslateCoordinates(X.Dpy, X.Root, X.Root, At.x, At.y, &Wx, &Wy, &Top) || Trap.Failed()) return {};
  }
  if (Top == None) return {};
  switch (Descend(Top, At, Found)) {
    case TSearch::Taker:
      return Found;
    case TSearch::Nothing:
      return {};
    case TSearch::Ours:
      break;
  }
  // Ours covers the point: the top-level windows under it, from the top.
  Window Root = None, Parent = None, *Children = nullptr;
  unsigned Count = 0;
  {
    TX11ErrorTrap Trap;
    if (!XQueryTree(X.Dpy, X.Root, &Root, &Parent, &Children, &Count) || Trap.Failed()) {
      if (Children) XFree(Children);
      return {};
    }
  }
  TFound Result;
  const unsigned Lowest = Count > MaxTopLevels ? Count - MaxTopLevels : 0;
  for (unsigned I = Count; I > Lowest; --I) {
    const Window W = Children[I - 1];
    XWindowAttributes A{};
    {
      TX11ErrorTrap Trap;
      if (!XGetWindowAttributes(X.Dpy, W, &A) || Trap.Failed()) continue;
    }
    if (A.map_state != IsViewable || At.x < A.x || At.y < A.y || At.x >= A.x + A.width + 2 * A.border_width ||
        At.y >= A.y + A.height + 2 * A.border_width)
      continue;
    const TSearch S = Descend(W, At, Found);
    if (S == TSearch::Ours) continue;
    if (S == TSearch::Taker) Result = Found;
    break;
  }
  if (Children) XFree(Children);
  return Result;
}

// Whether a message to the target went; a target that is gone is forgotten.
Boolean ToTarget(Atom Type, long L1, long L2, long L3, long L4) {
  if (SendMessage(GOut.Deliver, GOut.Target, Type, long(X11SelectionWindow()), L1, L2, L3, L4)) return true;
  GOut.Target = GOut.Deliver = None;
  GOut.AwaitingStatus = GOut.Pending = false;
  GOut.Effect = DROPEFFECT_NONE;
  return false;
}

void SendPosition(POINT At, DWORD KeyState) {
  GOut.AwaitingStatus = true;
  GOut.Pending = false;
  ToTarget(GA.XdndPosition, 0, long((unsigned long)(At.x & 0xFFFF) << 16 | (unsigned long)(At.y & 0xFFFF)),
           long(UserTime()), long(SuggestedAction(KeyState)));
}

void LeaveTarget() {
  if (GOut.Target != None) ToTarget(GA.XdndLeave, 0, 0, 0, 0);
  GOut.Target = GOut.Deliver = None;
  GOut.AwaitingStatus = GOut.Pending = false;
  GOut.Effect = DROPEFFECT_NONE;
}

void EnterTarget(const TFound& Found) {
  GOut.Target = Found.Target;
  GOut.Deliver = Found.Deliver;
  GOut.Version = std::min(Found.Version, OurVersion);
  GOut.Effect = DROPEFFECT_NONE;
  GOut.Finished = false;
  long Types[3] = {None, None, None};
  for (size_t I = 0; I < 3 && I < GOut.Targets.size(); ++I)
    Types[I] = long(GOut.Targets[I]);
  const long More = GOut.Targets.size() > 3 ? 1 : 0;
  ToTarget(GA.XdndEnter, (GOut.Version << 24) | More, Types[0], Types[1], Types[2]);
}

void OnStatus(const XClientMessageEvent& M) {
  if (!GOut.Active || GOut.Target == None || Window(M.data.l[0]) != GOut.Target) return;
  GOut.AwaitingStatus = false;
  DWORD Effect = DROPEFFECT_NONE;
  if (M.data.l[1] & 1) {
    Effect = EffectOfAction(Atom(M.data.l[4])) & GOut.Allowed;
    // A target that accepts with an action we never offered gets our first one.
    if (!Effect) Effect = EffectOfAction(ActionOfEffect(GOut.Allowed, DROPEFFECT_NONE));
  }
  GOut.Effect = Effect;
  if (GOut.Pending) SendPosition(GOut.PendingPoint, GOut.PendingKeys);
}

void OnFinished(const XClientMessageEvent& M) {
  if (!GOut.Active || GOut.Target == None || Window(M.data.l[0]) != GOut.Target) return;
  GOut.Finished = true;
  // Before version 5 the message says nothing more: the last status stands.
  const Boolean Old = GOut.Version < 5;
  const Boolean Accepted = Old || (M.data.l[1] & 1);
  DWORD Effect = Accepted && !Old ? EffectOfAction(Atom(M.data.l[2])) & GOut.Allowed : DROPEFFECT_NONE;
  if (Accepted && !Effect) Effect = GOut.Effect;
  GOut.FinishedEffect = Effect;
}

// The events the wait for a target's answer handles: the Xdnd messages to our window, and the
// selection traffic of its conversions. The rest stay queued in order.
Bool NeededWhileWaiting(Display*, XEvent* E, XPointer) {
  switch (E->type) {
    case ClientMessage:
      return E->xclient.message_type == GA.XdndStatus || E->xclient.message_type == GA.XdndFinished;
    case SelectionRequest:
    case SelectionClear:
    case SelectionNotify:
      return True;
    case PropertyNotify:
      // Transfers in pieces watch the requestor's property; our peers' own properties wait.
      return !X11PeerOf(E->xproperty.window) && E->xproperty.window != X11().Root;
    default:
      return False;
  }
}

// Handles the needed events until Done holds or the time is up; false at the time-out or when
// the connection is lost.
template <class Pred>
Boolean WaitFor(Pred Done, int TimeoutMs) {
  TX11Connection& X = X11();
  const auto Deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(TimeoutMs);
  XFlush(X.Dpy);
  while (Usable()) {
    XEvent E;
    while (Usable() && XCheckIfEvent(X.Dpy, &E, NeededWhileWaiting, nullptr))
      if (!X11HandleDndEvent(E)) X11HandleSelectionEvent(E);
    if (!Usable()) return false;
    if (Done()) return true;
    const auto Left =
        std::chrono::duration_cast<std::chrono::milliseconds>(Deadline - std::chrono::steady_clock::now())
            .count();
    if (Left <= 0) return false;
    pollfd P{ConnectionNumber(X.Dpy), POLLIN, 0};
    poll(&P, 1, int(std::min<long long>(Left, 20)));
  }
  return false;
}

}  // namespace

void X11InitDnd() {
  TX11Connection& X = X11();
  const TX11AtomName Names[] = {
      {"XdndAware", &GA.XdndAware},
      {"XdndProxy", &GA.XdndProxy},
      {"XdndEnter", &GA.XdndEnter},
      {"XdndPosition", &GA.XdndPosition},
      {"XdndStatus", &GA.XdndStatus},
      {"XdndLeave", &GA.XdndLeave},
      {"XdndDrop", &GA.XdndDrop},
      {"XdndFinished", &GA.XdndFinished},
      {"XdndSelection", &GA.XdndSelection},
      {"XdndTypeList", &GA.XdndTypeList},
      {"XdndActionList", &GA.XdndActionList},
      {"XdndActionCopy", &GA.XdndActionCopy},
      {"XdndActionMove", &GA.XdndActionMove},
      {"XdndActionLink", &GA.XdndActionLink},
      {"XdndActionAsk", &GA.XdndActionAsk},
      {"XdndActionPrivate", &GA.XdndActionPrivate},
  };
  X11InternAtoms(X.Dpy, Names);
}

void X11DndCursorShown(Cursor Shown) {
  GCursor = Shown;
  if (GGrabbed && Usable()) XChangeActivePointerGrab(X11().Dpy, GrabMask, Shown, CurrentTime);
}

void X11DndPeerMade(TX11Peer& Peer) {
  if (!Usable() || Peer.Xid == None) return;
  const unsigned long Version = OurVersion;
  XChangeProperty(X11().Dpy, Peer.Xid, GA.XdndAware, XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&Version), 1);
}

Boolean X11HandleDndEvent(const XEvent& E) {
  if (!Usable()) return false;
  switch (E.type) {
    case ClientMessage: {
      const XClientMessageEvent& M = E.xclient;
      if (M.format != 32) return false;
      const Atom T = M.message_type;
      if (T == GA.XdndEnter)
        OnEnter(M);
      else if (T == GA.XdndPosition)
        OnPosition(M);
      else if (T == GA.XdndLeave)
        OnLeave(M);
      else if (T == GA.XdndDrop)
        OnDrop(M);
      else if (T == GA.XdndStatus)
        OnStatus(M);
      else if (T == GA.XdndFinished)
        OnFinished(M);
      else
        return false;
      return true;
    }
    case ButtonRelease:
      // The release that ends a drag come back over our windows; the event itself goes on.
      if (GKeepGrab && !GOut.Active) {
        XUngrabPointer(X11().Dpy, CurrentTime);
        GGrabbed = GKeepGrab = false;
      }
      return false;
    case DestroyNotify:
      // A source that ends in the middle of its drag: the drag leaves.
      if (GIn.Active && E.xdestroywindow.window == GIn.Source) {
        if (GIn.Entered && !GIn.Dropped) TellLeave();
        if (!GIn.Dropped) EndIncoming();
        return true;
      }
      return false;
    default:
      return false;
  }
}

Boolean X11DndBegin(IDataObject* Data, DWORD Allowed) {
  if (!Usable() || !Data || GOut.Active || X11SelectionWindow() == None) return false;
  TX11Connection& X = X11();
  GOut = TOutgoing{};
  GOut.Data = Data;
  GOut.Allowed = Allowed & (DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK);
  IEnumFORMATETC* Enum = nullptr;
  if (Data->EnumFormatEtc(DATADIR_GET, &Enum) == S_OK && Enum) {
    FORMATETC F;
    Cardinal Fetched = 0;
    for (unsigned N = 0; N < MaxTypes && Enum->Next(1, &F, &Fetched) == S_OK && Fetched == 1; ++N)
      for (const std::string& Name : TargetsOfFormat(F.cfFormat)) {
        const Atom A = X11Atom(Name.c_str());
        if (A == None || std::find(GOut.Targets.begin(), GOut.Targets.end(), A) != GOut.Targets.end())
          continue;
        GOut.Targets.push_back(A);
        GOut.FormatOf.emplace_back(A, F.cfFormat);
      }
    Enum->_Release();
  }
  if (GOut.Targets.empty()) {
    GOut = TOutgoing{};
    return false;
  }
  TX11SelectionSource Source;
  Source.Targets = GOut.Targets;
  Source.Provide = [](Atom Target, TBytes& Bytes, Atom& Type, int& Format) -> Boolean {
    if (!GOut.Active || !GOut.Data) return false;
    auto It =
        std::find_if(GOut.FormatOf.begin(), GOut.FormatOf.end(), [&](auto& P) { return P.first == Target; });
    if (It == GOut.FormatOf.end()) return false;
    FORMATETC F{CLIPFORMAT(It->second), nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    STGMEDIUM M;
    if (GOut.Data->GetData(&F, &M) != S_OK) return false;
    TBytes Block;
    if (M.tymed == TYMED_HGLOBAL && M.hGlobal) {
      const std::size_t Size = GlobalSize(M.hGlobal);
      if (const auto* P = static_cast<const Byte*>(GlobalLock(M.hGlobal))) {
        Block.assign(P, P + Size);
        GlobalUnlock(M.hGlobal);
      }
    }
    ReleaseStgMedium(&M);
    const std::string Name = X11AtomName(Target);
    if (!EncodeTarget(It->second, Block, Name, Bytes)) return false;
    Type = X11Atom(TypeOfTarget(Name).c_str());
    Format = 8;
    return true;
  };
  Source.Lost = [] { GOut.Owned = false; };
  GOut.Owned = X11OwnSelection(GA.XdndSelection, UserTime(), Source) ||
               X11OwnSelection(GA.XdndSelection, CurrentTime, std::move(Source));
  if (!GOut.Owned) {
    GOut = TOutgoing{};
    return false;
  }
  GOut.Active = true;
  // The targets beyond the message's three are read from our window.
  std::vector<unsigned long> List(GOut.Targets.begin(), GOut.Targets.end());
  XChangeProperty(X.Dpy, X11SelectionWindow(), GA.XdndTypeList, XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(List.data()), int(List.size()));
  if (!GGrabbed) {
    // Owner events on: our windows still get theirs as always; the rest come to us through the
    // root, wherever the pointer goes.
    const int Grab =
        XGrabPointer(X.Dpy, X.Root, True, GrabMask, GrabModeAsync, GrabModeAsync, None, GCursor, CurrentTime);
    GGrabbed = Grab == GrabSuccess;
    if (!GGrabbed) X11Debug("the pointer grab of a drag was refused (" + std::to_string(Grab) + ")");
  }
  // The keys too: Escape must reach the drag whichever window the focus follows the pointer to.
  GKeyboard = XGrabKeyboard(X.Dpy, X.Root, True, GrabModeAsync, GrabModeAsync, CurrentTime) == GrabSuccess;
  XFlush(X.Dpy);
  return true;
}

DWORD X11DndMove(POINT Screen, DWORD KeyState) {
  if (!GOut.Active || !Usable()) return DROPEFFECT_NONE;
  const TFound Found = FindTarget(Screen);
  if (Found.Target != GOut.Target) {
    LeaveTarget();
    if (Found.Target != None) EnterTarget(Found);
  }
  if (GOut.Target == None) return DROPEFFECT_NONE;
  if (GOut.AwaitingStatus) {
    // One position at a time: the newest goes when the status of the last comes.
    GOut.Pending = true;
    GOut.PendingPoint = Screen;
    GOut.PendingKeys = KeyState;
  } else {
    SendPosition(Screen, KeyState);
  }
  XFlush(X11().Dpy);
  return GOut.Effect;
}

DWORD X11DndDrop(POINT Screen, DWORD KeyState) {
  if (!GOut.Active || !Usable()) return DROPEFFECT_NONE;
  if (GOut.Target == None) X11DndMove(Screen, KeyState);
  if (GOut.Target == None) return DROPEFFECT_NONE;
  // The answer to the last position decides whether there is a drop at all.
  if (GOut.AwaitingStatus || GOut.Pending)
    WaitFor([] { return !GOut.AwaitingStatus && !GOut.Pending; }, FinishTimeoutMs);
  if (GOut.Target == None || GOut.AwaitingStatus || GOut.Effect == DROPEFFECT_NONE) {
    LeaveTarget();
    return DROPEFFECT_NONE;
  }
  GOut.Finished = false;
  if (!ToTarget(GA.XdndDrop, 0, long(UserTime()), 0, 0)) return DROPEFFECT_NONE;
  if (!WaitFor([] { return GOut.Finished || GOut.Target == None; }, FinishTimeoutMs)) {
    // No answer: the target hears a leave at the end, so that it lets the drag go.
    X11Debug("no XdndFinished from the drop target in time");
    return DROPEFFECT_NONE;
  }
  const DWORD Effect = GOut.Finished ? GOut.FinishedEffect : DROPEFFECT_NONE;
  GOut.Target = GOut.Deliver = None;  // finished: no leave follows
  return Effect;
}

void X11DndEnd() {
  if (!GOut.Active) return;
  if (Usable()) {
    LeaveTarget();
    if (GOut.Owned) X11DisownSelection(GA.XdndSelection);
    TX11Connection& X = X11();
    {
      TX11ErrorTrap Trap;
      XDeleteProperty(X.Dpy, X11SelectionWindow(), GA.XdndTypeList);
    }
    Window Root = None, Child = None;
    int Rx = 0, Ry = 0, Wx = 0, Wy = 0;
    unsigned Mask = 0;
    const Boolean Held = XQueryPointer(X.Dpy, X.Root, &Root, &Child, &Rx, &Ry, &Wx, &Wy, &Mask) &&
                         (Mask & (Button1Mask | Button2Mask | Button3Mask));
    TFound Unused;
    GKeepGrab = GGrabbed && Held && Child != None && Descend(Child, POINT{Rx, Ry}, Unused) == TSearch::Ours;
    if (GGrabbed && !GKeepGrab) XUngrabPointer(X.Dpy, CurrentTime);
    if (GKeyboard) XUngrabKeyboard(X.Dpy, CurrentTime);
    XFlush(X.Dpy);
  } else {
    GKeepGrab = false;
  }
  GGrabbed = GKeepGrab;
  GKeyboard = false;
  GOut = TOutgoing{};
}

}  // namespace win_detail
