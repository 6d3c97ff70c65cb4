// The headless back end's other program dragging over our windows: its steps go to the window
// core as a back end's would, and its offers are read through the window core's outside data
// object.
#include <memory>
#include <mutex>

#include "platform/backend/headless/Headless.h"
#include "platform/win/WindowBackend.h"

using namespace win_detail;

namespace {

struct TOtherDrag {
  std::mutex Lock;
  POINT Last{0, 0};
  DWORD Keys = 0;
  DWORD Allowed = DROPEFFECT_NONE;
  std::vector<DWORD> Answers;
  Integer Reads = 0;
  Integer Serial = 0;  // of the drag the answers belong to
};

TOtherDrag& Other() {
  static auto* D = new TOtherDrag;
  return *D;
}

// The step's answer is kept while its drag is the last one entered.
std::function<void(DWORD)> Recorder() {
  TOtherDrag& D = Other();
  std::lock_guard G(D.Lock);
  const Integer Serial = D.Serial;
  return [Serial](DWORD Effect) {
    TOtherDrag& O = Other();
    std::lock_guard L(O.Lock);
    if (O.Serial == Serial) O.Answers.push_back(Effect);
  };
}

void Send(TOutsideStepKind Kind, POINT Screen, DWORD KeyState, IDataObject* Data = nullptr) {
  TOutsideStep S;
  S.Kind = Kind;
  S.Screen = Screen;
  S.KeyState = KeyState;
  {
    TOtherDrag& D = Other();
    std::lock_guard G(D.Lock);
    S.Allowed = D.Allowed;
    D.Last = Screen;
    D.Keys = KeyState;
  }
  S.Data = Data;
  if (Kind != TOutsideStepKind::Leave) S.Answer = Recorder();
  OutsideDrag(std::move(S));
}

POINT LastPoint() {
  TOtherDrag& D = Other();
  std::lock_guard G(D.Lock);
  return D.Last;
}

}  // namespace

namespace Headless {

void OtherProgramDragEnters(POINT Screen, const std::vector<TOffer>& Offers, DWORD Allowed, DWORD KeyState) {
  {
    TOtherDrag& D = Other();
    std::lock_guard G(D.Lock);
    ++D.Serial;
    D.Answers.clear();
    D.Reads = 0;
    D.Allowed = Allowed;
  }
  std::vector<std::string> Targets;
  for (const TOffer& O : Offers)
    Targets.push_back(O.Target);
  auto Held = std::make_shared<std::vector<TOffer>>(Offers);
  IDataObject* Data = MakeOutsideDataObject(Targets, [Held](const std::string& Target, TBytes& Bytes) {
    {
      TOtherDrag& D = Other();
      std::lock_guard G(D.Lock);
      ++D.Reads;
    }
    for (const TOffer& O : *Held)
      if (O.Target == Target) {
        Bytes = O.Bytes;
        return true;
      }
    return false;
  });
  Send(TOutsideStepKind::Enter, Screen, KeyState, Data);
  Data->_Release();  // the step holds its own reference
}

void OtherProgramDragMoves(POINT Screen, DWORD KeyState) {
  Send(TOutsideStepKind::Over, Screen, KeyState);
}

void OtherProgramDragRests() {
  DWORD Keys;
  {
    TOtherDrag& D = Other();
    std::lock_guard G(D.Lock);
    Keys = D.Keys;
  }
  Send(TOutsideStepKind::Over, LastPoint(), Keys);
}

void OtherProgramDragLeaves() {
  Send(TOutsideStepKind::Leave, LastPoint(), 0);
}

void OtherProgramDrops(DWORD KeyState) {
  Send(TOutsideStepKind::Drop, LastPoint(), KeyState);
}

std::vector<DWORD> OtherProgramDragAnswers() {
  TOtherDrag& D = Other();
  std::lock_guard G(D.Lock);
  return D.Answers;
}

Integer OtherProgramDragReads() {
  TOtherDrag& D = Other();
  std::lock_guard G(D.Lock);
  return D.Reads;
}

}  // namespace Headless
