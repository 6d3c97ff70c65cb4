/*
 * Checks guards that run a closing step when a block is left: TScopeExit calls a function, and
 * TUpdateScope pairs BeginUpdate with EndUpdate. Escaping runs a body and returns the text of the
 * exception that got out, which tells the tests which of several errors survived. The recording
 * targets add a letter per call, so their logs show the order. An error of the closing step gets
 * out only when no newer exception than the guard is already leaving its scope.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "platform/rtl/System.Scope.h"

namespace {

// A target whose update calls are virtual and recorded; EndUpdate raises on request.
class TUpdatable {
 public:
  virtual ~TUpdatable() = default;
  virtual void BeginUpdate() { Log += "B"; }
  virtual void EndUpdate() {
    // Logged before the exception, so a test can see that the call was made even though it failed.
    Log += "E";
    if (EndRaises) throw std::runtime_error("end");
  }
  std::string Log;
  bool EndRaises = false;
};

// The override must be the one called through the guard.
class TDerivedUpdatable : public TUpdatable {
 public:
  void BeginUpdate() override { Log += "b"; }
  void EndUpdate() override { Log += "e"; }
};

// Update calls that are const, as on a class that counts its updates in a mutable member.
class TConstUpdatable {
 public:
  void BeginUpdate() const { ++Depth; }
  void EndUpdate() const { --Depth; }
  // Back at 0 once each BeginUpdate has had its EndUpdate.
  mutable int Depth = 0;
};

// Which exception a run of Body lets out: "" for none.
template <class F>
std::string Escaping(F&& Body) {
  // Reduces an exception to its text. The tests throw only types derived from std::exception;
  // another type would pass straight through.
  try {
    Body();
  } catch (const std::exception& E) {
    return E.what();
  }
  return "";
}

}  // namespace

TEST(ScopeTest, TheClosingStepRunsOnceWhetherTheBodyEndsNormallyOrRaises) {
  struct TCase {
    const char* Name;
    bool BodyRaises;
    const char* Escapes;
  };
  for (const TCase& C : {TCase{"normal end", false, ""}, TCase{"body raises", true, "body"}}) {
    SCOPED_TRACE(C.Name);
    int Closed = 0;
    EXPECT_EQ(Escaping([&] {
                TScopeExit Close([&] { ++Closed; });
                if (C.BodyRaises) throw std::runtime_error("body");
              }),
              C.Escapes);
    EXPECT_EQ(Closed, 1);

    TUpdatable List;
    EXPECT_EQ(Escaping([&] {
                TUpdateScope Update(List);
                EXPECT_EQ(List.Log, "B") << "BeginUpdate is called when the guard is made";
                if (C.BodyRaises) throw std::runtime_error("body");
                List.Log += ".";
              }),
              C.Escapes);
    // The dot marks the end of the body. It is missing when the body raised, and otherwise the E
    // has to come after it.
    EXPECT_EQ(List.Log, C.BodyRaises ? "BE" : "B.E");
  }
}

TEST(ScopeTest, TheBodysExceptionWinsOverOneOfTheClosingStep) {
  EXPECT_EQ(Escaping([] {
              // An exception that left the guard's destructor while the body's exception unwinds
              // the stack would terminate the program, so the guard has to hold this one back.
              TScopeExit Close([] { throw std::runtime_error("closing"); });
              throw std::runtime_error("body");
            }),
            "body");

  TUpdatable List;
  List.EndRaises = true;
  EXPECT_EQ(Escaping([&] {
              TUpdateScope Update(List);
              throw std::runtime_error("body");
            }),
            "body");
  EXPECT_EQ(List.Log, "BE") << "EndUpdate still ran";
}

TEST(ScopeTest, AnExceptionOfTheClosingStepReachesTheCallerWhenTheBodySucceeded) {
  int After = 0;
  EXPECT_EQ(Escaping([&] {
              {
                // Destructors do not let exceptions out unless they are declared to, so this works
                // only as long as the guard's destructor is declared that way.
                TScopeExit Close([] { throw std::runtime_error("closing"); });
              }
              ++After;
            }),
            "closing");
  EXPECT_EQ(After, 0) << "the code after the scope does not run";

  TUpdatable List;
  List.EndRaises = true;
  EXPECT_EQ(Escaping([&] { TUpdateScope Update(List); }), "end");
  EXPECT_EQ(List.Log, "BE");
}

TEST(ScopeTest, NestedGuardsCloseInnermostFirstAndKeepTheFirstError) {
  std::string Order;
  EXPECT_EQ(Escaping([&] {
              // Guards are destroyed in reverse order of their construction. Inner raises on a
              // normal exit; its exception is then unwinding when Outer runs, so the error of
              // Outer is dropped, though its step still runs.
              TScopeExit Outer([&] {
                Order += "o";
                throw std::runtime_error("outer");
              });
              TScopeExit Inner([&] {
                Order += "i";
                throw std::runtime_error("inner");
              });
            }),
            "inner")
      << "the inner step's error is on its way when the outer step raises";
  EXPECT_EQ(Order, "io");

  TUpdatable List;
  EXPECT_EQ(Escaping([&] {
              TUpdateScope Outer(List);
              TUpdateScope Inner(List);
              List.Log += ".";
              throw std::runtime_error("body");
            }),
            "body");
  EXPECT_EQ(List.Log, "BB.EE");
}

TEST(ScopeTest, AGuardMadeWhileUnwindingStillLetsItsOwnErrorOut) {
  // A destructor that runs during unwinding and closes a pair of its own: the closing step's
  // error belongs to that destructor, which must see it, not to the exception unwinding past.
  std::string Seen;
  struct TCleanup {
    std::string& Seen;
    ~TCleanup() {
      try {
        // The body's exception is already in flight when this guard is made. A guard that only
        // asked whether some exception is active would drop the cleanup error; it has to compare
        // with the state at its own construction.
        TScopeExit Close([] { throw std::runtime_error("cleanup"); });
      } catch (const std::exception& E) {
        Seen = E.what();
      }
    }
  };
  EXPECT_EQ(Escaping([&] {
              TCleanup Cleanup{Seen};
              throw std::runtime_error("body");
            }),
            "body");
  EXPECT_EQ(Seen, "cleanup");
}

TEST(ScopeTest, TheUpdateGuardTakesVirtualAndConstUpdateCalls) {
  TDerivedUpdatable Derived;
  TUpdatable& Base = Derived;
  { TUpdateScope Update(Base); }
  // Small letters come from the overrides; "BE" would mean that the base versions ran.
  EXPECT_EQ(Derived.Log, "be");

  const TConstUpdatable Counted;
  {
    TUpdateScope Update(Counted);
    EXPECT_EQ(Counted.Depth, 1);
    const auto* Pointer = &Counted;
    // A second guard on the same object takes the depth to 2, which shows that the guards work on
    // the target itself and not on a copy.
    TUpdateScope Again(*Pointer);
    EXPECT_EQ(Counted.Depth, 2);
  }
  EXPECT_EQ(Counted.Depth, 0);
}

TEST(ScopeTest, ARaisingBeginUpdateLeavesNothingToClose) {
  struct TRefusing : TUpdatable {
    void BeginUpdate() override { throw std::runtime_error("begin"); }
  } List;
  // The exception leaves the guard's constructor, so there is no finished guard whose destructor
  // could call EndUpdate.
  EXPECT_EQ(Escaping([&] { TUpdateScope Update(List); }), "begin");
  EXPECT_EQ(List.Log, "") << "EndUpdate without BeginUpdate would unbalance the target";
}
