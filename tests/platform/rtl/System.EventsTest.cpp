/*
 * Checks event objects and the waits on them through real handles: what a signal lets through in
 * manual and auto-reset mode, how a wait ends, and which handles and counts are refused. Apart
 * from one that is closed on purpose, the events come from a TEvents, which closes them when the
 * test body ends, so threads that use them are joined before that. A wait with a timeout of 0
 * serves as a probe of the state, and on an auto-reset event a successful probe itself consumes
 * the signal.
 */
#include <gtest/gtest.h>

#include "TestWait.h"

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/rtl/System.Events.h"

namespace {

// Closes the handles of a test when it ends.
struct TEvents {
  std::vector<HANDLE> Handles;
  HANDLE Make(bool Manual, bool Initial) {
    HANDLE H = CreateEvent(Manual, Initial);
    EXPECT_NE(H, nullptr);
    Handles.push_back(H);
    return H;
  }
  ~TEvents() {
    for (HANDLE H : Handles)
      CloseHandle(H);
  }
};

TEST(Events, ResetModesDecideWhatASignalLetsThrough) {
  struct TCase {
    bool Manual;
    bool Initial;
    Cardinal First, Second;  // two tests in a row
  };
  const TCase Cases[] = {
      {true, true, WAIT_OBJECT_0, WAIT_OBJECT_0},  // stays signalled
      {false, true, WAIT_OBJECT_0, WAIT_TIMEOUT},  // one wait consumes it
      {true, false, WAIT_TIMEOUT, WAIT_TIMEOUT},
      {false, false, WAIT_TIMEOUT, WAIT_TIMEOUT},
  };
  TEvents E;
  for (const TCase& C : Cases) {
    HANDLE H = E.Make(C.Manual, C.Initial);
    EXPECT_EQ(WaitForSingleObject(H, 0), C.First) << C.Manual << C.Initial;
    EXPECT_EQ(WaitForSingleObject(H, 0), C.Second) << C.Manual << C.Initial;
    // From here on the initial state no longer matters. The wait after the first SetEvent leaves a
    // manual event signalled and an auto-reset one not, and the second SetEvent brings both to the
    // same state before ResetEvent clears it.
    EXPECT_TRUE(SetEvent(H));
    EXPECT_EQ(WaitForSingleObject(H, 0), WAIT_OBJECT_0);
    EXPECT_TRUE(SetEvent(H));
    EXPECT_TRUE(ResetEvent(H));
    EXPECT_EQ(WaitForSingleObject(H, 0), WAIT_TIMEOUT);
  }
}

TEST(Events, WaitEndsWhenAnotherThreadSignalsOrTimesOut) {
  TEvents E;
  HANDLE H = E.Make(false, false);
  std::atomic<bool> Waiting{false};
  std::thread Signaller([&] {
    // Holds the signal back until the main thread is about to wait. Should it still come before
    // the wait, the test passes as well, since an auto-reset event stays signalled until a wait
    // takes it.
    WaitUntil([&] { return Waiting.load(); });
    SetEvent(H);
  });
  Waiting = true;
  EXPECT_EQ(WaitForSingleObject(H, INFINITE), WAIT_OBJECT_0);
  Signaller.join();
  // The first wait took the signal, so this one has to run out its 20 ms.
  EXPECT_EQ(WaitForSingleObject(H, 20), WAIT_TIMEOUT);
}

TEST(Events, AutoResetSignalReleasesExactlyOneWaiter) {
  TEvents E;
  HANDLE H = E.Make(false, false);
  constexpr int Waiters = 4;
  std::atomic<int> Woken{0};
  std::vector<std::thread> Threads;
  for (int I = 0; I < Waiters; ++I)
    Threads.emplace_back([&] {
      if (WaitForSingleObject(H, INFINITE) == WAIT_OBJECT_0) ++Woken;
    });
  // Each signal goes out only after the one before has woken its thread. Setting an event that is
  // already signalled adds nothing, so four signals in a burst could wake fewer than four threads
  // and leave join waiting for ever.
  for (int I = 1; I <= Waiters; ++I) {
    SetEvent(H);
    ASSERT_TRUE(WaitUntil([&] { return Woken.load() >= I; }));
    EXPECT_EQ(Woken.load(), I);
  }
  for (std::thread& T : Threads)
    T.join();
  EXPECT_EQ(WaitForSingleObject(H, 0), WAIT_TIMEOUT);
}

TEST(Events, WaitForAnyGivesTheLowestSignalledAndConsumesOnlyIt) {
  TEvents E;
  HANDLE H[3] = {E.Make(false, false), E.Make(false, true), E.Make(false, true)};
  // Index 0 is unsignalled, so 1 is the lowest ready. This wait resets that event alone, which
  // leaves index 2 for the next call and nothing for the third.
  EXPECT_EQ(WaitForMultipleObjects(3, H, false, 0), WAIT_OBJECT_0 + 1);
  EXPECT_EQ(WaitForMultipleObjects(3, H, false, 0), WAIT_OBJECT_0 + 2);
  EXPECT_EQ(WaitForMultipleObjects(3, H, false, 0), WAIT_TIMEOUT);
}

TEST(Events, WaitForAllConsumesNothingUntilEveryObjectIsSignalled) {
  TEvents E;
  HANDLE H[2] = {E.Make(false, true), E.Make(false, false)};
  EXPECT_EQ(WaitForMultipleObjects(2, H, true, 0), WAIT_TIMEOUT);
  EXPECT_EQ(WaitForSingleObject(H[0], 0), WAIT_OBJECT_0) << "the partial wait must not consume";
  SetEvent(H[0]);
  std::thread Late([&] { SetEvent(H[1]); });
  EXPECT_EQ(WaitForMultipleObjects(2, H, true, INFINITE), WAIT_OBJECT_0);
  Late.join();
  EXPECT_EQ(WaitForSingleObject(H[0], 0), WAIT_TIMEOUT);
  EXPECT_EQ(WaitForSingleObject(H[1], 0), WAIT_TIMEOUT);
}

TEST(Events, BadHandlesAndArgumentsFail) {
  TEvents E;
  HANDLE Good = E.Make(true, true);
  // Made outside TEvents because the test closes it itself, and the destructor would close it a
  // second time.
  HANDLE Closed = CreateEvent(true, true);
  ASSERT_TRUE(CloseHandle(Closed));
  EXPECT_FALSE(CloseHandle(Closed));
  EXPECT_FALSE(SetEvent(Closed));
  EXPECT_FALSE(ResetEvent(nullptr));
  EXPECT_NE(GetLastError(), 0u);
  EXPECT_EQ(WaitForSingleObject(Closed, 0), WAIT_FAILED);
  // With INFINITE the test would hang if the unknown handle were waited on instead of being
  // refused at once.
  EXPECT_EQ(WaitForSingleObject(reinterpret_cast<HANDLE>(uintptr_t(12345)), INFINITE), WAIT_FAILED);

  HANDLE Mixed[2] = {Good, Closed};
  EXPECT_EQ(WaitForMultipleObjects(2, Mixed, false, INFINITE), WAIT_FAILED);
  // Waiting for all objects refuses a handle listed twice, while waiting for any accepts it and
  // reports the first index.
  HANDLE Twice[2] = {Good, Good};
  EXPECT_EQ(WaitForMultipleObjects(2, Twice, true, 0), WAIT_FAILED);
  EXPECT_EQ(WaitForMultipleObjects(2, Twice, false, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForMultipleObjects(0, Twice, false, 0), WAIT_FAILED);
  std::vector<HANDLE> TooMany(MAXIMUM_WAIT_OBJECTS + 1, Good);
  EXPECT_EQ(WaitForMultipleObjects(MAXIMUM_WAIT_OBJECTS + 1, TooMany.data(), false, 0), WAIT_FAILED);
  EXPECT_EQ(WaitForMultipleObjects(MAXIMUM_WAIT_OBJECTS, TooMany.data(), false, 0), WAIT_OBJECT_0);
}

}  // namespace
