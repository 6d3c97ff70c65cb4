/*
 * Checks the base of the runtime library: class information and object lifetime, interface
 * queries, GUID text, events, sets and UTF conversion. Small classes declared first serve the
 * object, interface and event tests: TDog under TAnimal for ancestry, destruction and method
 * events, THost with its inner TTarget for interfaces. TAnimal's counters are static and shared by
 * all tests in the process, so a test that reads them has to reset them first.
 */
#include <gtest/gtest.h>

#include "platform/rtl/System.SysUtils.h"
#include "platform/rtl/System.h"

namespace {

class TAnimal : public TObject {
  OXC_CLASS(TAnimal, TObject)
 public:
  static inline int Destroyed = 0;
  static inline int Before = 0;
  void BeforeDestruction() override { ++Before; }
  ~TAnimal() override { ++Destroyed; }
};

class TDog : public TAnimal {
  OXC_CLASS(TDog, TAnimal)
 public:
  // Bark and Count have different signatures, so events without and with an argument can be tested
  // on one counter.
  void Bark() { ++Barks; }
  void Count(int N) { Barks += N; }
  int Barks = 0;
};

class IBarker : public virtual IInterface {
  OXC_INTERFACE("{6B1A2F3E-0C4D-4E5F-8A9B-1C2D3E4F5A6B}")
 public:
  virtual int Volume() = 0;
};

class IForwarded : public virtual IInterface {
  OXC_INTERFACE("{1B1A2F3E-0C4D-4E5F-8A9B-1C2D3E4F5A6C}")
 public:
  virtual int Answer() = 0;
};

class TTarget : public TInterfacedObject, public IForwarded {
 public:
  int Answer() override { return 42; }
};

// Answers IBarker itself and forwards IForwarded to another object.
class THost : public TInterfacedObject, public IBarker {
 public:
  int Volume() override { return 7; }
  HRESULT QueryInterface(const TGUID& IID, void** Obj) override {
    // The forwarded interface is tested first; other ids go to the inherited lookup. The cast to
    // IForwarded matters because the caller gets an untyped pointer and will use it as exactly
    // that type.
    if (IID == IForwarded::IID) {
      *Obj = static_cast<IForwarded*>(&Target);
      return S_OK;
    }
    return TInterfacedObject::QueryInterface(IID, Obj);
  }
  // Held by value, so a pointer obtained by forwarding is good only while the host lives.
  TTarget Target;
};

}  // namespace

TEST(TObjectTest, ClassInformationFollowsTheHierarchy) {
  TDog Dog;
  EXPECT_EQ(Dog.ClassName(), u"TDog");
  EXPECT_EQ(Dog.ClassParent(), TAnimal::StaticClass());
  EXPECT_TRUE(Dog.InheritsFrom(TObject::StaticClass()));
  EXPECT_TRUE(Dog.Is<TAnimal>());
  TAnimal Animal;
  EXPECT_FALSE(Animal.Is<TDog>());
  EXPECT_EQ(EArgumentOutOfRangeException().ClassName(), u"EArgumentOutOfRangeException");
  EXPECT_TRUE(EArgumentOutOfRangeException().Is<EArgumentException>());
}

TEST(TObjectTest, FreeRunsBeforeDestructionThenTheDestructor) {
  // Other tests destroy animals too, so the counts start from zero here.
  TAnimal::Destroyed = TAnimal::Before = 0;
  // The object is a TDog behind a TAnimal pointer, so freeing it relies on the virtual destructor.
  TAnimal* A = CreateObject<TDog>();
  FreeAndNil(A);
  EXPECT_EQ(A, nullptr);
  EXPECT_EQ(TAnimal::Before, 1);
  EXPECT_EQ(TAnimal::Destroyed, 1);
  FreeAndNil(A);  // nil does nothing
  EXPECT_EQ(TAnimal::Destroyed, 1);
}

TEST(TObjectTest, CreationByClassRecord) {
  TOwned<TObject> Obj(CreateObjectOfClass(TDog::StaticClass()));
  ASSERT_NE(Obj, nullptr);
  EXPECT_EQ(Obj->ClassName(), u"TDog");
  EXPECT_EQ(CreateObjectOfClass(nullptr), nullptr);
}

TEST(InterfaceTest, QueriesAnswerByAncestryAndForwarding) {
  // Declared outside the block so that it is the reference that keeps the host alive after the
  // block ends.
  TIntfPtr<IBarker> Keep;
  {
    THost* Host = new THost;
    Keep = Host;  // counted: the host lives as long as a reference does
    EXPECT_EQ(Supports<IBarker>(static_cast<TObject*>(Host))->Volume(), 7);
    IForwarded* F = Supports<IForwarded>(static_cast<TObject*>(Host));
    ASSERT_NE(F, nullptr);
    EXPECT_EQ(F->Answer(), 42);
    // Starts as a non-null value, so the null found afterwards proves that a failed query clears
    // it.
    void* Raw = reinterpret_cast<void*>(1);
    // The qualified call goes past THost's override and tests the inherited lookup alone.
    EXPECT_EQ(
        Host->TInterfacedObject::QueryInterface(TGUID::Parse("{00000000-0000-0000-0000-000000000001}"), &Raw),
        E_NOINTERFACE);
    EXPECT_EQ(Raw, nullptr);
  }
  EXPECT_EQ(Keep->Volume(), 7);
  Keep = nullptr;
}

TEST(InterfaceTest, GuidTextRoundTrips) {
  constexpr TGUID G = TGUID::Parse("{7D4A7E68-7D1A-4D48-915D-287DC1D0EE9C}");
  EXPECT_EQ(G.D1, 0x7D4A7E68u);
  EXPECT_EQ(G.ToString(), u"{7D4A7E68-7D1A-4D48-915D-287DC1D0EE9C}");
}

TEST(TEventTest, MethodEventsCompareByObjectAndMember) {
  TDog A, B;
  TEvent<void()> E1(&A, &TDog::Bark), E2(&A, &TDog::Bark), E3(&B, &TDog::Bark);
  EXPECT_TRUE(E1 == E2);
  EXPECT_FALSE(E1 == E3);
  E1();
  EXPECT_EQ(A.Barks, 1);
  TEvent<void(int)> C(&A, &TDog::Count);
  C(5);
  EXPECT_EQ(A.Barks, 6);
  int Calls = 0;
  TEvent<void()> L([&] { ++Calls; });
  TEvent<void()> LCopy = L;
  EXPECT_TRUE(L == LCopy);
  // Two lambdas with the same text are still different callables; only a copy of an event compares
  // equal to it.
  EXPECT_FALSE(L == TEvent<void()>([&] { ++Calls; }));
  LCopy();
  EXPECT_EQ(Calls, 1);
  EXPECT_TRUE(TEvent<void()>() == nullptr);
}

TEST(TSetTest, Operations) {
  enum class E { A, B, C, D };
  using S = TSet<E, 3>;
  S X{E::A, E::C};
  EXPECT_TRUE(X.Contains(E::C));
  EXPECT_FALSE(X.Contains(E::B));
  EXPECT_EQ((X + S{E::B}).Count(), 3);
  EXPECT_EQ(X - S{E::A}, S{E::C});
  EXPECT_EQ(X * (S{E::C, E::D}), S{E::C});
  // Each element sets the bit of its ordinal: A is bit 0 and C is bit 2, giving 101.
  EXPECT_EQ(X.Mask(), 0b101u);
  EXPECT_TRUE(S().Empty());
  EXPECT_TRUE(S{E::A}.SubsetOf(X));
}

TEST(UTFTest, ConversionsRoundTripAndReplaceBrokenInput) {
  struct Case {
    std::string Utf8;
    std::u16string Utf16;
  } Cases[] = {
      {"", u""},
      {"abc", u"abc"},
      {"\xC3\xA4\xE2\x82\xAC", u"\u00E4\u20AC"},
      {"\xF0\x9F\x8E\xB5", u"\U0001F3B5"},
  };
  for (const auto& C : Cases) {
    EXPECT_EQ(UTF8ToString(C.Utf8), C.Utf16);
    EXPECT_EQ(StringToUTF8(C.Utf16), C.Utf8);
  }
  // The literal is split because a "b" directly after \xFF would be read as another hex digit.
  EXPECT_EQ(UTF8ToString("a\xFF"
                         "b"),
            u"a\uFFFDb");
  // A broken sequence of two bytes becomes one replacement character, not one per byte.
  EXPECT_EQ(UTF8ToString("\xC0\xAF"), u"\uFFFD");  // overlong
  EXPECT_EQ(UTF8ToString("\xE2\x82"), u"\uFFFD");  // cut short
  // A high surrogate without its partner has no UTF-8 form; EF BF BD is the encoding of U+FFFD.
  EXPECT_EQ(StringToUTF8(std::u16string(1, char16_t(0xD800))), "\xEF\xBF\xBD");
}
