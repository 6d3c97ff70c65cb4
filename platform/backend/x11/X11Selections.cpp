// Selections: the clipboard (CLIPBOARD), the primary selection (PRIMARY) and the transfers of
// other selections (XdndSelection), as ICCCM has them, through one hidden window of ours.
//
// Reading: a conversion asks the owner to put the target on a property of our window and waits
// for its answer, handling only the selection events meanwhile (picked out of the queue with
// XCheckIfEvent, so that every other event stays where it was, in order); a transfer in pieces
// (INCR) is assembled under the cap and checked against its announcement. Owning: requests for
// TARGETS, TIMESTAMP, MULTIPLE and the source's targets are answered, large data in pieces as the
// requestor deletes each; a requestor that went away is dropped.
//
// Threads: Xlib runs on the main thread only. The window core's clipboard calls come from any
// thread; from another thread a call is handed to the main thread as a task, which its next look
// runs (WakeForSystem wakes it), and the calling thread waits for the answer a bounded time
// (the conversion's own time-out and a margin). A main thread that never looks meanwhile (it
// waits for that thread, say) only makes the call end with no data: nobody waits unbounded, so
// there is no deadlock. Calls that need no answer (taking the clipboard) are handed over without
// waiting.
#include "platform/backend/x11/X11Internal.h"

#include <X11/extensions/Xfixes.h>
#include <poll.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/rtl/System.Scope.h"
#include "platform/rtl/System.Thread.h"
#include "platform/win/Clipboard.h"
#include "platform/win/SelectionData.h"

namespace win_detail {

namespace {

using TClock = std::chrono::steady_clock;

// Larger data goes in pieces of this size.
constexpr std::size_t PieceBytes = std::size_t(256) << 10;
// An outgoing transfer in pieces whose requestor took none for this long is dropped.
constexpr auto OutgoingIdle = std::chrono::seconds(10);
// The most targets, and MULTIPLE pairs, read of another program.
constexpr std::size_t MaxTargets = 1024;
// What a thread other than the main one waits beyond the conversion's own time.
constexpr Integer HandOverMarginMs = 1000;

struct TOwned {
  TX11SelectionSource Source;
  Time Since = CurrentTime;
};

// An answer going out in pieces.
struct TOutgoing {
  Window Requestor = None;
  Atom Property = None;
  Atom Type = None;
  int Format = 8;
  TBytes Data;
  std::size_t Offset = 0;
  TClock::time_point Last;
};

struct TSelections {
  Window Win = None;
  std::map<std::string, Atom> Atoms;
  std::map<Atom, std::string> Names;
  Boolean Fixes = false;
  int FixesEvent = 0;
  std::map<Atom, TOwned> Owned;
  std::vector<TOutgoing> Outgoing;
  // Another program's clipboard: its targets, read once per owner (Valid until the owner
  // changes), and the time stamp of the last owner change told to the window core.
  Boolean TargetsValid = false;
  Window TargetsOwner = None;
  std::vector<std::string> Targets;
  Time LastChange = CurrentTime;
  // Our primary selection's text.
  std::optional<UnicodeString> Primary;
  // The last conversion ended for want of an answer (not a refusal).
  Boolean TimedOut = false;
  // Our content's takings of the clipboard handed to the main thread and not yet made: an owner
  // change heard meanwhile is older than ours, and our taking decides.
  std::atomic<int> Taking{0};
  // Calls handed over from other threads.
  std::mutex TaskLock;
  std::deque<std::function<void()>> Tasks;
};

TSelections& S() {
  static TSelections& State = *new TSelections;
  return State;
}

Boolean Usable() {
  const TX11Connection& X = X11();
  return X.Dpy && !X.Lost && S().Win != None && CurrentThreadId() == MainThreadID();
}

Boolean OnMainThread() {
  return CurrentThreadId() == MainThreadID();
}

// Runs F on the main thread: at once there, else handed over and waited for at most WaitMs;
// Default when the answer does not come in time.
template <class R>
R OnMain(std::function<R()> F, R Default, Integer WaitMs) {
  if (OnMainThread()) return F();
  struct TAnswer {
    std::mutex Lock;
    std::condition_variable Done;
    std::optional<R> Value;
  };
  auto Answer = std::make_shared<TAnswer>();
  {
    std::lock_guard G(S().TaskLock);
    S().Tasks.push_back([Answer, F = std::move(F)] {
      R Value = F();
      std::lock_guard G(Answer->Lock);
      Answer->Value = std::move(Value);
      Answer->Done.notify_all();
    });
  }
  WakeForSystem();
  std::unique_lock L(Answer->Lock);
  if (!Answer->Done.wait_for(L, std::chrono::milliseconds(WaitMs), [&] { return Answer->Value.has_value(); }))
    return Default;
  return std::move(*Answer->Value);
}

void Later(std::function<void()> F) {
  if (OnMainThread()) {
    F();
    return;
  }
  {
    std::lock_guard G(S().TaskLock);
    S().Tasks.push_back(std::move(F));
  }
  WakeForSystem();
}

// The events a wait handles: those of selections, of our window's properties, of the requestors
// we send pieces to, and XFixes' owner changes. The predicate makes no Xlib call.
Bool IsSelectionEvent(Display*, XEvent* E, XPointer) {
  const TSelections& St = S();
  switch (E->type) {
    case SelectionNotify:
    case SelectionRequest:
    case SelectionClear:
      return E->xany.window == St.Win ? True : False;
    case PropertyNotify:
      if (E->xproperty.window == St.Win) return True;
      for (const TOutgoing& O : St.Outgoing)
        if (O.Requestor == E->xproperty.window) return True;
      return False;
    default:
      return St.Fixes && E->type == St.FixesEvent + XFixesSelectionNotify ? True : False;
  }
}

// A property's items as bytes: 16- and 32-bit items packed at their size (Xlib hands 32-bit items
// as longs).
void PackItems(const unsigned char* Items, unsigned long Count, int Format, TBytes& Out) {
  if (Format == 8) {
    Out.insert(Out.end(), Items, Items + Count);
  } else if (Format == 16) {
    const auto* P = reinterpret_cast<const short*>(Items);
    for (unsigned long I = 0; I < Count; ++I) {
      const auto V = static_cast<std::uint16_t>(P[I]);
      Out.insert(Out.end(), reinterpret_cast<const Byte*>(&V), reinterpret_cast<const Byte*>(&V) + 2);
    }
  } else {
    const auto* P = reinterpret_cast<const long*>(Items);
    for (unsigned long I = 0; I < Count; ++I) {
      const auto V = static_cast<std::uint32_t>(P[I]);
      Out.insert(Out.end(), reinterpret_cast<const Byte*>(&V), reinterpret_cast<const Byte*>(&V) + 4);
    }
  }
}

// Reads (and deletes, with Delete) a property of our window: its type, format and bytes; false
// for a property that is not there, of a format that is not 8, 16 or 32, or larger than Cap.
Boolean ReadProperty(Atom Property, Boolean Delete, std::size_t Cap, Atom& Type, int& Format, TBytes& Bytes) {
  TX11ErrorTrap Trap;
  TX11Connection& X = X11();
  const Window W = S().Win;
  Bytes.clear();
  unsigned long Count = 0, After = 0;
  unsigned char* Data = nullptr;
  if (XGetWindowProperty(X.Dpy, W, Property, 0, 0, False, AnyPropertyType, &Type, &Format, &Count, &After,
                         &Data) != Success)
    return false;
  if (Data) XFree(Data);
  Data = nullptr;
  if (Type == None || (Format != 8 && Format != 16 && Format != 32) || After > Cap) {
    XDeleteProperty(X.Dpy, W, Property);
    return false;
  }
  if (XGetWindowProperty(X.Dpy, W, Property, 0, long((After + 3) / 4), Delete ? True : False, AnyPropertyType,
                         &Type, &Format, &Count, &After, &Data) != Success)
    return false;
  if (Data) {
    PackItems(Data, Count, Format, Bytes);
    XFree(Data);
  }
  return !Trap.Failed() && After == 0 && (Format == 8 || Format == 16 || Format == 32);
}

std::vector<long> LongsOf(const std::vector<Atom>& Atoms) {
  return std::vector<long>(Atoms.begin(), Atoms.end());
}

// Writes Data (items of Format bits) to the requestor's property.
void WriteItems(Window W, Atom Property, Atom Type, int Format, const Byte* Data, std::size_t Size) {
  Display* Dpy = X11().Dpy;
  if (Format == 8) {
    XChangeProperty(Dpy, W, Property, Type, 8, PropModeReplace, Data, int(Size));
  } else if (Format == 16) {
    std::vector<short> Items(Size / 2);
    std::memcpy(Items.data(), Data, Items.size() * 2);
    XChangeProperty(Dpy, W, Property, Type, 16, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(Items.data()), int(Items.size()));
  } else {
    std::vector<long> Items(Size / 4);
    for (std::size_t I = 0; I < Items.size(); ++I) {
      std::uint32_t V;
      std::memcpy(&V, Data + I * 4, 4);
      Items[I] = long(V);
    }
    XChangeProperty(Dpy, W, Property, Type, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(Items.data()), int(Items.size()));
  }
}

void StopWatching(Window Requestor) {
  for (const TOutgoing& O : S().Outgoing)
    if (O.Requestor == Requestor) return;
  TX11ErrorTrap Trap;
  XSelectInput(X11().Dpy, Requestor, NoEventMask);
}

void DropIdleTransfers() {
  auto& Out = S().Outgoing;
  const auto Now = TClock::now();
  std::vector<Window> Gone;
  for (auto It = Out.begin(); It != Out.end();) {
    if (Now - It->Last > OutgoingIdle) {
      Gone.push_back(It->Requestor);
      It = Out.erase(It);
    } else {
      ++It;
    }
  }
  for (Window W : Gone)
    StopWatching(W);
}

// One target of an owned selection onto the requestor's property; false: refused.
Boolean AnswerTarget(const TOwned& Owned, Window Requestor, Atom Target, Atom Property) {
  TX11Connection& X = X11();
  if (Target == X11Atom("TARGETS")) {
    std::vector<Atom> List = {X11Atom("TARGETS"), X11Atom("TIMESTAMP"), X11Atom("MULTIPLE")};
    List.insert(List.end(), Owned.Source.Targets.begin(), Owned.Source.Targets.end());
    const std::vector<long> Items = LongsOf(List);
    XChangeProperty(X.Dpy, Requestor, Property, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(Items.data()), int(Items.size()));
    return true;
  }
  if (Target == X11Atom("TIMESTAMP")) {
    const long Since = long(Owned.Since);
    XChangeProperty(X.Dpy, Requestor, Property, XA_INTEGER, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&Since), 1);
    return true;
  }
  const auto& Targets = Owned.Source.Targets;
  if (std::find(Targets.begin(), Targets.end(), Target) == Targets.end() || !Owned.Source.Provide)
    return false;
  TBytes Data;
  Atom Type = Target;
  int Format = 8;
  if (!Owned.Source.Provide(Target, Data, Type, Format)) return false;
  if (Format != 8 && Format != 16 && Format != 32) return false;
  if (Data.size() <= PieceBytes) {
    WriteItems(Requestor, Property, Type, Format, Data.data(), Data.size());
    return true;
  }
  // In pieces: the requestor deletes the INCR property, then each piece we put there.
  XSelectInput(X.Dpy, Requestor, PropertyChangeMask | StructureNotifyMask);
  const long Size = long(Data.size());
  XChangeProperty(X.Dpy, Requestor, Property, X11Atom("INCR"), 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&Size), 1);
  S().Outgoing.push_back(TOutgoing{Requestor, Property, Type, Format, std::move(Data), 0, TClock::now()});
  return true;
}

// MULTIPLE: the requestor's property lists pairs of target and property; each pair refused has
// its target replaced by None.
Boolean AnswerMultiple(const TOwned& Owned, Window Requestor, Atom Property) {
  TX11Connection& X = X11();
  Atom Type;
  int Format;
  unsigned long Count = 0, After = 0;
  unsigned char* Data = nullptr;
  if (XGetWindowProperty(X.Dpy, Requestor, Property, 0, long(MaxTargets * 2), False, AnyPropertyType, &Type,
                         &Format, &Count, &After, &Data) != Success)
    return false;
  std::vector<long> Pairs;
  if (Data && Format == 32)
    Pairs.assign(reinterpret_cast<long*>(Data), reinterpret_cast<long*>(Data) + Count);
  if (Data) XFree(Data);
  if (Format != 32 || Pairs.size() < 2) return false;
  Pairs.resize(Pairs.size() / 2 * 2);
  for (std::size_t I = 0; I < Pairs.size(); I += 2) {
    const Atom Target = Atom(Pairs[I]), Into = Atom(Pairs[I + 1]);
    if (Target == X11Atom("MULTIPLE") || Into == None || !AnswerTarget(Owned, Requestor, Target, Into))
      Pairs[I] = None;
  }
  XChangeProperty(X.Dpy, Requestor, Property, Type, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(Pairs.data()), int(Pairs.size()));
  return true;
}

void OnRequest(const XSelectionRequestEvent& R) {
  TX11Connection& X = X11();
  XEvent N{};
  N.xselection.type = SelectionNotify;
  N.xselection.display = X.Dpy;
  N.xselection.requestor = R.requestor;
  N.xselection.selection = R.selection;
  N.xselection.target = R.target;
  N.xselection.time = R.time;
  N.xselection.property = None;
  const auto It = S().Owned.find(R.selection);
  // A requestor of ICCCM's first days names no property: the target is the property.
  const Atom Property = R.property == None ? R.target : R.property;
  if (It != S().Owned.end() && R.owner == S().Win && (R.time == CurrentTime || R.time >= It->second.Since)) {
    TX11ErrorTrap Trap;
    const Boolean Done = R.target == X11Atom("MULTIPLE")
                             ? AnswerMultiple(It->second, R.requestor, Property)
                             : AnswerTarget(It->second, R.requestor, R.target, Property);
    if (Trap.Failed()) {
      // The requestor went away: nothing to tell it, nothing to send it.
      auto& Out = S().Outgoing;
      Out.erase(std::remove_if(Out.begin(), Out.end(),
                               [&](const TOutgoing& O) { return O.Requestor == R.requestor; }),
                Out.end());
      return;
    }
    if (Done) N.xselection.property = Property;
  }
  TX11ErrorTrap Trap;
  XSendEvent(X.Dpy, R.requestor, False, NoEventMask, &N);
}

// The requestor deleted the property of a transfer in pieces: the next piece, or the empty one
// that ends it.
void OnRequestorDeleted(const XPropertyEvent& E) {
  auto& Out = S().Outgoing;
  auto It = std::find_if(Out.begin(), Out.end(),
                         [&](const TOutgoing& O) { return O.Requestor == E.window && O.Property == E.atom; });
  if (It == Out.end()) return;
  // No trap (and so no round trip) for each piece: a requestor that goes is heard of by its
  // DestroyNotify, and the error of a piece written to it meanwhile is only logged.
  const std::size_t Unit = std::size_t(It->Format / 8);
  const std::size_t Piece = std::min(PieceBytes / Unit * Unit, It->Data.size() - It->Offset);
  WriteItems(It->Requestor, It->Property, It->Type, It->Format, It->Data.data() + It->Offset, Piece);
  It->Offset += Piece;
  It->Last = TClock::now();
  if (Piece == 0) {
    const Window Requestor = It->Requestor;
    Out.erase(It);
    StopWatching(Requestor);
  }
}

// Another program took the clipboard (At: the time it took it, heard both as our SelectionClear
// and as XFixes' owner change, and told once) or it went (At: CurrentTime).
void OutsideChange(Time At) {
  TSelections& St = S();
  if (At != CurrentTime && At == St.LastChange) return;
  St.LastChange = At;
  St.TargetsValid = false;
  St.Targets.clear();
  OutsideClipboardChanged();
}

void OnClear(const XSelectionClearEvent& E) {
  TSelections& St = S();
  auto It = St.Owned.find(E.selection);
  if (It == St.Owned.end() || (E.time != CurrentTime && E.time < It->second.Since)) return;
  std::function<void()> Lost = std::move(It->second.Source.Lost);
  St.Owned.erase(It);
  if (E.selection == X11Atom("PRIMARY")) St.Primary.reset();
  if (E.selection == X11Atom("CLIPBOARD")) OutsideChange(E.time);
  if (Lost) Lost();
}

void OnOwnerChange(const XFixesSelectionNotifyEvent& E) {
  TSelections& St = S();
  if (E.selection != X11Atom("CLIPBOARD") || E.owner == St.Win || St.Taking > 0) return;
  auto It = St.Owned.find(E.selection);
  if (It != St.Owned.end()) {
    // While we own it, the end of a former owner is old news, and so is a change older than our
    // ownership; a newer owner took it from us.
    if (E.subtype != XFixesSetSelectionOwnerNotify || E.selection_timestamp < It->second.Since) return;
    XSelectionClearEvent Clear{};
    Clear.selection = E.selection;
    Clear.time = E.selection_timestamp;
    OnClear(Clear);
    return;
  }
  // An owner that went (its window or its connection closed) leaves nobody owning it.
  OutsideChange(E.subtype == XFixesSetSelectionOwnerNotify ? E.selection_timestamp : CurrentTime);
}

// Takes one selection event; true when it was one.
Boolean HandleOne(const XEvent& E) {
  TSelections& St = S();
  DropIdleTransfers();
  switch (E.type) {
    case SelectionRequest:
      if (E.xselectionrequest.owner != St.Win) return false;
      OnRequest(E.xselectionrequest);
      return true;
    case SelectionClear:
      if (E.xselectionclear.window != St.Win) return false;
      OnClear(E.xselectionclear);
      return true;
    case SelectionNotify:
      // An answer that came after its conversion gave up.
      return E.xselection.requestor == St.Win;
    case PropertyNotify:
      if (E.xproperty.window == St.Win) return true;
      if (E.xproperty.state == PropertyDelete) {
        const Boolean Ours = std::any_of(St.Outgoing.begin(), St.Outgoing.end(), [&](const TOutgoing& O) {
          return O.Requestor == E.xproperty.window;
        });
        if (!Ours) return false;
        OnRequestorDeleted(E.xproperty);
        return true;
      }
      return false;
    case DestroyNotify: {
      // A requestor that went: its transfers go with it (the event goes on to the others).
      auto& Out = St.Outgoing;
      Out.erase(std::remove_if(Out.begin(), Out.end(),
                               [&](const TOutgoing& O) { return O.Requestor == E.xdestroywindow.window; }),
                Out.end());
      return false;
    }
    default:
      if (St.Fixes && E.type == St.FixesEvent + XFixesSelectionNotify) {
        OnOwnerChange(reinterpret_cast<const XFixesSelectionNotifyEvent&>(E));
        return true;
      }
      return false;
  }
}

// The transfers in pieces going on are served for a while within the look that found them:
// each piece would otherwise wait for the main queue to wake again. The other events wait in
// order, for a burst at most.
void ServeTransfers() {
  constexpr auto Burst = std::chrono::milliseconds(10);
  TX11Connection& X = X11();
  TSelections& St = S();
  if (St.Outgoing.empty()) return;
  const auto End = TClock::now() + Burst;
  while (!St.Outgoing.empty() && !X.Lost) {
    XFlush(X.Dpy);
    XEvent E;
    if (XCheckIfEvent(X.Dpy, &E, IsSelectionEvent, nullptr)) {
      HandleOne(E);
      continue;
    }
    const auto Left = std::chrono::duration_cast<std::chrono::microseconds>(End - TClock::now()).count();
    if (Left <= 0) break;
    pollfd P{ConnectionNumber(X.Dpy), POLLIN, 0};
    poll(&P, 1, int(std::min<long long>(Left / 1000 + 1, 2)));
  }
  // Whatever else was read meanwhile waits in the queue: a sync wakes the main queue for it.
  TX11ErrorTrap Trap;
}

// Waits until an event that Wanted accepts comes (into Out), handling the other selection events
// meanwhile; false when TimeoutMs pass first or the connection is lost.
template <class Pred>
Boolean WaitFor(Pred Wanted, Integer TimeoutMs, XEvent& Out) {
  TX11Connection& X = X11();
  const auto Deadline = TClock::now() + std::chrono::milliseconds(TimeoutMs);
  for (;;) {
    XFlush(X.Dpy);
    XEvent E;
    while (!X.Lost && XCheckIfEvent(X.Dpy, &E, IsSelectionEvent, nullptr)) {
      if (Wanted(E)) {
        Out = E;
        return true;
      }
      HandleOne(E);
    }
    if (X.Lost) return false;
    const auto Left = std::chrono::duration_cast<std::chrono::milliseconds>(Deadline - TClock::now()).count();
    if (Left <= 0) return false;
    pollfd P{ConnectionNumber(X.Dpy), POLLIN, 0};
    poll(&P, 1, int(std::min<long long>(Left, 20)));
  }
}

// The server's time now: a change of a property of ours tells it.
Time ServerTime() {
  TX11Connection& X = X11();
  const Atom Stamp = X11Atom("OXC_TIMESTAMP");
  XChangeProperty(X.Dpy, S().Win, Stamp, XA_INTEGER, 32, PropModeAppend, nullptr, 0);
  XEvent E;
  const Boolean Came = WaitFor(
      [&](const XEvent& Ev) {
        return Ev.type == PropertyNotify && Ev.xproperty.window == S().Win && Ev.xproperty.atom == Stamp;
      },
      1000, E);
  return Came ? E.xproperty.time : CurrentTime;
}

// Whether a property of the type and format answers the target: the protocol's own targets as
// ICCCM has them, ours as SelectionData.h has them, any other target as it comes.
Boolean AnswerFits(Atom Target, Atom Type, int Format) {
  if (Target == X11Atom("TARGETS")) return Format == 32 && (Type == XA_ATOM || Type == Target);
  if (Target == X11Atom("TIMESTAMP")) return Format == 32 && Type == XA_INTEGER;
  const std::string Name = X11AtomName(Target);
  std::string DecodeAs;
  if (AnswerFitsTarget(Name, X11AtomName(Type), Format, DecodeAs)) return true;
  return FormatOfTarget(Name) == 0;
}

Boolean Convert(Atom Selection, Atom Target, Time When, TBytes& Data, Atom& Type, Integer TimeoutMs,
                const std::vector<Atom>* Parameters) {
  Data.clear();
  Type = None;
  S().TimedOut = false;
  if (!Usable()) return false;
  TX11Connection& X = X11();
  const Window W = S().Win;
  const Atom Property = X11Atom("OXC_SELECTION");
  // At the end a trap syncs, which wakes the main queue for the events left queued meanwhile.
  // No trap spans the wait: the errors of the requests answered meanwhile are theirs.
  TScopeExit Sync([] { TX11ErrorTrap Trap; });
  {
    TX11ErrorTrap Trap;
    XDeleteProperty(X.Dpy, W, Property);
    if (Parameters) {
      const std::vector<long> Items = LongsOf(*Parameters);
      XChangeProperty(X.Dpy, W, Property, XA_ATOM, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(Items.data()), int(Items.size()));
    }
    XConvertSelection(X.Dpy, Selection, Target, Property, W, When);
    if (Trap.Failed()) return false;
  }
  XEvent E;
  if (!WaitFor(
          [&](const XEvent& Ev) {
            return Ev.type == SelectionNotify && Ev.xselection.requestor == W &&
                   Ev.xselection.selection == Selection && Ev.xselection.target == Target;
          },
          TimeoutMs, E)) {
    S().TimedOut = true;
    return false;
  }
  const Atom Answer = E.xselection.property;
  if (Answer == None) return false;
  int Format = 0;
  TBytes Bytes;
  if (!ReadProperty(Answer, true, MaxTransferBytes, Type, Format, Bytes)) return false;
  if (Type == X11Atom("INCR")) {
    // The announcement is a 32-bit lower bound of the size; the pieces follow on each delete.
    std::uint32_t Announced = 0;
    if (Format != 32 || Bytes.size() < 4) return false;
    std::memcpy(&Announced, Bytes.data(), 4);
    TPiecedTransfer Pieces;
    if (!Pieces.Begin(Announced)) return false;
    Atom PieceType = None;
    int PieceFormat = 0;
    for (;;) {
      if (!WaitFor(
              [&](const XEvent& Ev) {
                return Ev.type == PropertyNotify && Ev.xproperty.window == W && Ev.xproperty.atom == Answer &&
                       Ev.xproperty.state == PropertyNewValue;
              },
              TimeoutMs, E)) {
        S().TimedOut = true;
        return false;
      }
      Atom ChunkType;
      int ChunkFormat;
      TBytes Chunk;
      if (!ReadProperty(Answer, true, MaxTransferBytes, ChunkType, ChunkFormat, Chunk)) return false;
      if (PieceType == None) {
        PieceType = ChunkType;
        PieceFormat = ChunkFormat;
      } else if (ChunkType != PieceType || ChunkFormat != PieceFormat) {
        return false;
      }
      if (Chunk.empty()) break;
      if (!Pieces.Add(Chunk.data(), Chunk.size())) return false;
    }
    if (!Pieces.Finish(Bytes)) return false;
    Type = PieceType;
    Format = PieceFormat;
  }
  if (!AnswerFits(Target, Type, Format)) {
    Type = None;
    return false;
  }
  Data = std::move(Bytes);
  return true;
}

Time OwnTime() {
  const Time Last = X11().LastUserTime;
  return Last != CurrentTime ? Last : ServerTime();
}

// The targets another program's clipboard offers, read once per owner; false when nobody else
// owns it.
Boolean OutsideTargets(std::vector<std::string>& Targets) {
  Targets.clear();
  if (!Usable()) return false;
  TSelections& St = S();
  const Atom Clipboard = X11Atom("CLIPBOARD");
  const Window Owner = XGetSelectionOwner(X11().Dpy, Clipboard);
  if (Owner == None || Owner == St.Win) return false;
  if (!St.TargetsValid || (!St.Fixes && Owner != St.TargetsOwner)) {
    St.TargetsValid = true;
    St.TargetsOwner = Owner;
    St.Targets.clear();
    TBytes Data;
    Atom Type;
    if (Convert(Clipboard, X11Atom("TARGETS"), CurrentTime, Data, Type, 2000, nullptr)) {
      const std::size_t Count = std::min(Data.size() / 4, MaxTargets);
      for (std::size_t I = 0; I < Count; ++I) {
        std::uint32_t A;
        std::memcpy(&A, Data.data() + I * 4, 4);
        std::string Name = X11AtomName(Atom(A));
        if (!Name.empty() && std::find(St.Targets.begin(), St.Targets.end(), Name) == St.Targets.end())
          St.Targets.push_back(std::move(Name));
      }
    }
  }
  Targets = St.Targets;
  return true;
}

// Reads the selection as the format: the offered targets that bring it, ours in our order of
// preference first; false when none converts.
Boolean ReadAs(Atom Selection, const std::vector<std::string>& Offered, Cardinal Format, TBytes& Block) {
  std::vector<std::string> Order;
  for (const std::string& T : TargetsOfFormat(Format))
    if (std::find(Offered.begin(), Offered.end(), T) != Offered.end()) Order.push_back(T);
  for (const std::string& T : Offered)
    if (FormatOfTarget(T) == Format && std::find(Order.begin(), Order.end(), T) == Order.end())
      Order.push_back(T);
  for (const std::string& Target : Order) {
    TBytes Data;
    Atom Type;
    if (!Convert(Selection, X11Atom(Target.c_str()), CurrentTime, Data, Type, 2000, nullptr)) {
      // An owner that does not answer is not asked again.
      if (S().TimedOut) break;
      continue;
    }
    std::string DecodeAs;
    if (AnswerFitsTarget(Target, X11AtomName(Type), 8, DecodeAs) &&
        DecodeTarget(DecodeAs, Data, Format, Block))
      return true;
  }
  Block.clear();
  return false;
}

// The formats in the order their targets are best offered: the wide text before the 8-bit one,
// the packed DIB before the bitmap.
std::vector<Cardinal> Preferred(std::vector<Cardinal> Formats) {
  auto Rank = [](Cardinal F) { return F == CF_UNICODETEXT ? 0 : F == CF_DIB ? 1 : 2; };
  std::stable_sort(Formats.begin(), Formats.end(), [&](Cardinal A, Cardinal B) { return Rank(A) < Rank(B); });
  return Formats;
}

void OwnClipboard(const std::vector<Cardinal>& Formats) {
  if (!Usable()) return;
  // Each target from the first format that offers it; each answer made once per ownership.
  auto FormatOf = std::make_shared<std::map<Atom, std::pair<Cardinal, std::string>>>();
  TX11SelectionSource Source;
  for (Cardinal Format : Preferred(Formats))
    for (const std::string& Target : TargetsOfFormat(Format)) {
      const Atom A = X11Atom(Target.c_str());
      if (FormatOf->emplace(A, std::make_pair(Format, Target)).second) Source.Targets.push_back(A);
    }
  auto Made = std::make_shared<std::map<Atom, TBytes>>();
  Source.Provide = [FormatOf, Made](Atom Target, TBytes& Data, Atom& Type, int& Format) -> Boolean {
    const auto It = FormatOf->find(Target);
    if (It == FormatOf->end()) return false;
    const auto& [Of, Name] = It->second;
    Type = X11Atom(TypeOfTarget(Name).c_str());
    Format = 8;
    if (auto Done = Made->find(Target); Done != Made->end()) {
      Data = Done->second;
      return true;
    }
    TBytes Block;
    if (!ClipboardBlock(Of, Block) || !EncodeTarget(Of, Block, Name, Data)) return false;
    (*Made)[Target] = Data;
    return true;
  };
  // Refused (another owner's time stamp is newer than any we can give): theirs it stays.
  if (!X11OwnSelection(X11Atom("CLIPBOARD"), OwnTime(), std::move(Source))) OutsideChange(CurrentTime);
}

// Our text as the text targets.
TX11SelectionSource TextSource(const UnicodeString& Text) {
  TX11SelectionSource Source;
  for (const std::string& Target : TargetsOfFormat(CF_UNICODETEXT))
    Source.Targets.push_back(X11Atom(Target.c_str()));
  auto Block = std::make_shared<TBytes>((Text.size() + 1) * sizeof(Char));
  std::memcpy(Block->data(), Text.c_str(), Block->size());
  Source.Provide = [Block](Atom Target, TBytes& Data, Atom& Type, int& Format) -> Boolean {
    const std::string Name = X11AtomName(Target);
    Type = X11Atom(TypeOfTarget(Name).c_str());
    Format = 8;
    return EncodeTarget(CF_UNICODETEXT, *Block, Name, Data);
  };
  return Source;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
Atom X11Atom(const char* Name) {
  TSelections& St = S();
  const std::string Key = Name ? Name : "";
  if (Key.empty()) return None;
  if (auto It = St.Atoms.find(Key); It != St.Atoms.end()) return It->second;
  TX11Connection& X = X11();
  if (!X.Dpy || X.Lost) return None;
  const Atom A = XInternAtom(X.Dpy, Key.c_str(), False);
  St.Atoms[Key] = A;
  St.Names[A] = Key;
  return A;
}

std::string X11AtomName(Atom A) {
  if (A == None) return {};
  TSelections& St = S();
  if (auto It = St.Names.find(A); It != St.Names.end()) return It->second;
  TX11Connection& X = X11();
  if (!X.Dpy || X.Lost) return {};
  char* Name = nullptr;
  {
    TX11ErrorTrap Trap;
    Name = XGetAtomName(X.Dpy, A);
    if (Trap.Failed() && Name) {
      XFree(Name);
      Name = nullptr;
    }
  }
  if (!Name) return {};
  std::string Text = Name;
  XFree(Name);
  St.Names[A] = Text;
  St.Atoms.emplace(Text, A);
  return Text;
}

void X11InitSelections() {
  TX11Connection& X = X11();
  TSelections& St = S();
  XSetWindowAttributes A{};
  A.event_mask = PropertyChangeMask;
  A.override_redirect = True;
  St.Win = XCreateWindow(X.Dpy, X.Root, -10, -10, 1, 1, 0, CopyFromParent, InputOnly, CopyFromParent,
                         CWEventMask | CWOverrideRedirect, &A);
  int Event = 0, Error = 0;
  if (XFixesQueryExtension(X.Dpy, &Event, &Error)) {
    int Major = 2, Minor = 0;
    XFixesQueryVersion(X.Dpy, &Major, &Minor);
    St.Fixes = true;
    St.FixesEvent = Event;
    XFixesSelectSelectionInput(X.Dpy, St.Win, X11Atom("CLIPBOARD"),
                               XFixesSetSelectionOwnerNotifyMask | XFixesSelectionWindowDestroyNotifyMask |
                                   XFixesSelectionClientCloseNotifyMask);
  } else {
    X11Debug("no XFixes: another program's clipboard is noticed when we lose ours");
  }
  // A clipboard another program owned before we started is its clipboard.
  if (XGetSelectionOwner(X.Dpy, X11Atom("CLIPBOARD")) != None) OutsideChange(CurrentTime);
}

Boolean X11HandleSelectionEvent(const XEvent& E) {
  if (S().Win == None) return false;
  return HandleOne(E);
}

Window X11SelectionWindow() {
  return S().Win;
}

Boolean X11ConvertSelection(Atom Selection, Atom Target, Time When, TBytes& Data, Atom& Type,
                            Integer TimeoutMs) {
  return Convert(Selection, Target, When, Data, Type, TimeoutMs, nullptr);
}

Boolean X11OwnSelection(Atom Selection, Time When, TX11SelectionSource Source) {
  if (!Usable()) return false;
  TX11Connection& X = X11();
  TSelections& St = S();
  XSetSelectionOwner(X.Dpy, Selection, St.Win, When);
  if (XGetSelectionOwner(X.Dpy, Selection) != St.Win) {
    // Our time stamp was older than the owner's: the server's time now is not.
    When = ServerTime();
    XSetSelectionOwner(X.Dpy, Selection, St.Win, When);
    if (XGetSelectionOwner(X.Dpy, Selection) != St.Win) return false;
  }
  St.Owned[Selection] = TOwned{std::move(Source), When};
  return true;
}

void X11DisownSelection(Atom Selection) {
  if (!Usable()) return;
  TSelections& St = S();
  auto It = St.Owned.find(Selection);
  if (It == St.Owned.end()) return;
  St.Owned.erase(It);
  if (XGetSelectionOwner(X11().Dpy, Selection) == St.Win)
    XSetSelectionOwner(X11().Dpy, Selection, None, CurrentTime);
  XFlush(X11().Dpy);
}

void X11SelectionsLook() {
  TSelections& St = S();
  for (;;) {
    std::function<void()> Task;
    {
      std::lock_guard G(St.TaskLock);
      if (St.Tasks.empty()) break;
      Task = std::move(St.Tasks.front());
      St.Tasks.pop_front();
    }
    Task();
  }
  if (!Usable()) return;
  DropIdleTransfers();
  ServeTransfers();
}

// ---------------------------------------------------------------------------------------------
void X11ClipboardChanged(const std::vector<Cardinal>& Formats) {
  ++S().Taking;
  Later([Formats] {
    TScopeExit Taken([] { --S().Taking; });
    OwnClipboard(Formats);
  });
}

Boolean X11OutsideClipboardFormats(std::vector<Cardinal>& Formats) {
  Formats.clear();
  std::optional<std::vector<Cardinal>> Got = OnMain<std::optional<std::vector<Cardinal>>>(
      [] {
        std::vector<std::string> Targets;
        if (!OutsideTargets(Targets)) return std::optional<std::vector<Cardinal>>();
        std::vector<Cardinal> List;
        for (const std::string& T : Targets)
          if (const Cardinal F = FormatOfTarget(T); F && std::find(List.begin(), List.end(), F) == List.end())
            List.push_back(F);
        return std::optional<std::vector<Cardinal>>(List);
      },
      std::nullopt, 2000 + HandOverMarginMs);
  if (!Got) return false;
  Formats = *Got;
  return true;
}

Boolean X11OutsideClipboardData(Cardinal Format, TBytes& Block) {
  std::optional<TBytes> Got = OnMain<std::optional<TBytes>>(
      [Format] {
        std::vector<std::string> Targets;
        TBytes Data;
        if (!OutsideTargets(Targets) || !ReadAs(X11Atom("CLIPBOARD"), Targets, Format, Data))
          return std::optional<TBytes>();
        return std::optional<TBytes>(std::move(Data));
      },
      std::nullopt, 2 * 2000 + HandOverMarginMs);
  Block = Got ? std::move(*Got) : TBytes();
  return Got.has_value();
}

void X11ClipboardEnd() {
  OnMain<Boolean>(
      [] {
        if (!Usable()) return false;
        TSelections& St = S();
        const Atom Clipboard = X11Atom("CLIPBOARD");
        auto It = St.Owned.find(Clipboard);
        if (It == St.Owned.end() || XGetSelectionOwner(X11().Dpy, X11Atom("CLIPBOARD_MANAGER")) == None)
          return false;
        // The manager asks for our targets (often through MULTIPLE) before it answers.
        const std::vector<Atom> Targets = It->second.Source.Targets;
        TBytes Data;
        Atom Type;
        return Convert(X11Atom("CLIPBOARD_MANAGER"), X11Atom("SAVE_TARGETS"), OwnTime(), Data, Type, 2000,
                       &Targets);
      },
      false, 2000 + HandOverMarginMs);
}

void X11SetPrimaryText(const UnicodeString* Text) {
  std::optional<UnicodeString> Copy;
  if (Text) Copy = *Text;
  Later([Copy] {
    if (!Usable()) return;
    const Atom Primary = X11Atom("PRIMARY");
    if (!Copy) {
      S().Primary.reset();
      X11DisownSelection(Primary);
      return;
    }
    if (X11OwnSelection(Primary, OwnTime(), TextSource(*Copy))) S().Primary = *Copy;
  });
}

Boolean X11PrimaryText(UnicodeString& Text) {
  std::optional<UnicodeString> Got = OnMain<std::optional<UnicodeString>>(
      [] {
        if (!Usable()) return std::optional<UnicodeString>();
        TSelections& St = S();
        const Atom Primary = X11Atom("PRIMARY");
        const Window Owner = XGetSelectionOwner(X11().Dpy, Primary);
        if (Owner == None) return std::optional<UnicodeString>();
        if (Owner == St.Win) return St.Primary;
        TBytes Block;
        const std::vector<std::string> Offered(TargetsOfFormat(CF_UNICODETEXT));
        if (!ReadAs(Primary, Offered, CF_UNICODETEXT, Block)) return std::optional<UnicodeString>();
        UnicodeString Read(reinterpret_cast<const Char*>(Block.data()), Block.size() / sizeof(Char));
        while (!Read.empty() && Read.back() == 0)
          Read.pop_back();
        return std::optional<UnicodeString>(Read);
      },
      std::nullopt, 2 * 2000 + HandOverMarginMs);
  Text = Got ? *Got : UnicodeString();
  return Got.has_value();
}

}  // namespace win_detail
