// A global operator new that can be told to fail, for the tests of what code does when memory
// runs out. It lives in a test program of its own so that the other programs keep the run-time's
// checked new and delete.
#pragma once

#include <cstddef>

namespace failalloc {

// From the Countdown-th allocation on (0: the next one), every allocation through operator new
// raises std::bad_alloc until Disarm; with Once, only that one allocation fails.
void Arm(long Countdown, bool Once = false) noexcept;
void Disarm() noexcept;
// Allocations through operator new since the last Reset.
long Allocations() noexcept;
void ResetCount() noexcept;
// Whether an armed failure has struck since the last Arm.
bool Struck() noexcept;

}  // namespace failalloc
