// What the math dialect's tests compare: an evaluation's outcome as one text.
#pragma once

#include <string>

#include "OXC/Base/OXC.Utils.Common.h"
#include "TestSupport.h"
#include "platform/rtl/System.Variants.h"

// The kind and the invariant text of the value (which also tells NaN and infinities apart), or
// "Class: message" of what was raised.
template <class F>
std::string Outcome(F&& Compute) {
  Variant V;
  const std::string Error = RaisedBy([&] { V = Compute(); });
  if (!Error.empty()) return Error;
  return U8(VarTypeAsText(V.VType()) + u" " + VarToStr(V, oxInvariantFormatSettings()));
}
