// The event log the control tests write to, and a designer that writes the change reports it hears
// into that log, shared by the tests of the control tree and of the skinned controls: a test points
// GEvents at its own list for its run and clears it when it ends.
#pragma once

#include <string>
#include <vector>

#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Controls.h"

namespace skincontrols_test {

inline std::vector<std::string>* GEvents = nullptr;

inline void Note(const std::string& Event) {
  if (GEvents) GEvents->push_back(Event);
}

inline std::string Utf8(const UnicodeString& S) {
  return StringToUTF8(S);
}

class TRecordingDesigner : public IEKODesigner {
 public:
  HRESULT QueryInterface(const TGUID&, void**) override { return E_NOINTERFACE; }
  Integer _AddRef() override { return -1; }
  Integer _Release() override { return -1; }
  void Changed(TEKOBaseControl* Control, TEKOChangeKind Kind) override {
    Note("changed " + Utf8(Control->ID()) + " " + std::to_string(Kind));
  }
  Boolean IsCurrent(TEKOBaseControl*) override { return false; }
};

}  // namespace skincontrols_test
