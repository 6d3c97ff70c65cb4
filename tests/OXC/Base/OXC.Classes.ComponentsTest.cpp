#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "OXC/Base/OXC.Classes.h"
#include "platform/rtl/System.Classes.h"

namespace {

// Holds a reference through oxComponentFieldSet and clears it when told of its removal.
class THolder : public TComponent {
  OXC_CLASS(THolder, TComponent)
 public:
  using TComponent::TComponent;
  Boolean SetLink(TComponent* Value) { return oxComponentFieldSet(Link, this, Value); }
  TComponent* Link = nullptr;
  int Removals = 0;

 protected:
  void Notification(TComponent* AComponent, TOperation Operation) override {
    inherited::Notification(AComponent, Operation);
    if (Operation == opRemove && AComponent == Link) {
      ++Removals;
      Link = nullptr;
    }
  }
};

bool Watches(const TComponent* C) {
  return C->ComponentState().Contains(csFreeNotification);
}

TEST(oxComponentFieldSetTest, KeepsTheFreeNotificationInStepWithTheField) {
  TOwned<THolder> Holder(CreateObject<THolder>());
  auto* A = CreateObject<TComponent>();
  auto* B = CreateObject<TComponent>();

  EXPECT_FALSE(Holder->SetLink(nullptr));  // nil over nil
  EXPECT_TRUE(Holder->SetLink(A));
  EXPECT_EQ(Holder->Link, A);
  EXPECT_TRUE(Watches(A));
  EXPECT_FALSE(Holder->SetLink(A));  // the same value touches nothing
  EXPECT_TRUE(Watches(A));

  // Switching: A no longer tells the holder, B does.
  EXPECT_TRUE(Holder->SetLink(B));
  EXPECT_FALSE(Watches(A));
  A->Free();
  EXPECT_EQ(Holder->Removals, 0);
  EXPECT_EQ(Holder->Link, B);
  B->Free();
  EXPECT_EQ(Holder->Removals, 1);
  EXPECT_EQ(Holder->Link, nullptr);

  // Nil on a filled field drops the relation and leaves the field nil.
  auto* C = CreateObject<TComponent>();
  Holder->SetLink(C);
  EXPECT_TRUE(Holder->SetLink(nullptr));
  EXPECT_EQ(Holder->Link, nullptr);
  EXPECT_FALSE(Watches(C));
  C->Free();
  EXPECT_EQ(Holder->Removals, 1);
}

TEST(oxComponentFieldSetTest, TypedFieldsGoThroughTheSameRule) {
  TOwned<THolder> Holder(CreateObject<THolder>());
  TOwned<THolder> Target(CreateObject<THolder>());
  THolder* Field = nullptr;
  EXPECT_TRUE(oxComponentFieldSet(Field, Holder.get(), Target.get()));
  EXPECT_EQ(Field, Target.get());
  EXPECT_TRUE(Watches(Target.get()));
  EXPECT_FALSE(oxComponentFieldSet(Field, Holder.get(), Target.get()));
  EXPECT_TRUE(oxComponentFieldSet(Field, Holder.get(), nullptr));
  EXPECT_EQ(Field, nullptr);
  EXPECT_FALSE(Watches(Target.get()));
}

// ---------------------------------------------------------------------------------------------

class TButtonX : public TComponent {
  OXC_CLASS(TButtonX, TComponent)
 public:
  using TComponent::TComponent;
};
class TOXCDockGroup : public TComponent {
  OXC_CLASS(TOXCDockGroup, TComponent)
 public:
  using TComponent::TComponent;
};
class TOXCTreeList : public TComponent {
  OXC_CLASS(TOXCTreeList, TComponent)
 public:
  using TComponent::TComponent;
};
class XButton : public TComponent {
  OXC_CLASS(XButton, TComponent)
 public:
  using TComponent::TComponent;
};
class TLowerT : public TComponent {
  OXC_CLASS_NAMED(TLowerT, u"tiny", TComponent)
 public:
  using TComponent::TComponent;
};

using TMaker = std::function<TComponent*(TComponent* Owner)>;
template <class T>
TMaker Make() {
  return [](TComponent* Owner) -> TComponent* { return CreateObject<T>(Owner); };
}

struct TNameCase {
  const char* What;
  TMaker Class;
  UnicodeString Prefix;
  UnicodeString BaseName;
  // Names of other components owned by the root, and of one owned by the first of them.
  std::vector<UnicodeString> Siblings;
  UnicodeString Nested;
  UnicodeString Expected;
};

TEST(oxGenerateUniqueComponentNameTest, BuildsTheFirstFreeCandidate) {
  const std::vector<TNameCase> Cases = {
      {"prefix stripped, numbering from 1", Make<TOXCDockGroup>(), u"TOXC", u"", {}, u"", u"DockGroup1"},
      {"taken names are skipped", Make<TOXCDockGroup>(), u"TOXC", u"", {u"DockGroup1"}, u"", u"DockGroup2"},
      {"names differing in case are taken",
       Make<TOXCDockGroup>(),
       u"TOXC",
       u"",
       {u"DOCKGROUP1", u"dockgroup2"},
       u"",
       u"DockGroup3"},
      {"taken at any depth", Make<TOXCDockGroup>(), u"TOXC", u"", {u"Panel"}, u"DockGroup1", u"DockGroup2"},
      {"the T after the prefix stays", Make<TOXCTreeList>(), u"TOXC", u"", {}, u"", u"TreeList1"},
      {"prefix matched ignoring case", Make<TOXCTreeList>(), u"toxc", u"", {}, u"", u"TreeList1"},
      {"no prefix: the leading T goes", Make<TButtonX>(), u"", u"", {}, u"", u"ButtonX1"},
      {"prefix not matching: the leading T goes", Make<TButtonX>(), u"TOXC", u"", {}, u"", u"ButtonX1"},
      {"no leading T: the class name stays whole", Make<XButton>(), u"", u"", {}, u"", u"XButton1"},
      {"a lower-case t stays", Make<TLowerT>(), u"", u"", {}, u"", u"tiny1"},
      {"a base name is tried bare first", Make<TButtonX>(), u"", u"OK", {}, u"", u"OK"},
      {"then numbered from 1", Make<TButtonX>(), u"", u"OK", {u"ok"}, u"", u"OK1"},
      {"a leading digit brings the class part", Make<TButtonX>(), u"", u"2nd", {}, u"", u"ButtonX2nd"},
      {"and is numbered like any stem", Make<TButtonX>(), u"", u"2nd", {u"ButtonX2nd"}, u"", u"ButtonX2nd1"},
      {"a base name cleaned to nothing still starts at 0", Make<TButtonX>(), u"", u"--", {}, u"", u"ButtonX"},
      {"then 1", Make<TButtonX>(), u"", u"--", {u"ButtonX"}, u"", u"ButtonX1"},
      {"blanks and punctuation are dropped", Make<TButtonX>(), u"", u"My Button!", {}, u"", u"MyButton"},
      {"underscores and inner digits stay", Make<TButtonX>(), u"", u"_a1-\u00e9b", {}, u"", u"_a1b"},
  };
  for (const TNameCase& C : Cases) {
    SCOPED_TRACE(C.What);
    TOwned<TComponent> Root(CreateObject<TComponent>(nullptr));
    TComponent* First = nullptr;
    for (const UnicodeString& Name : C.Siblings) {
      auto* Sibling = CreateObject<TComponent>(Root.get());
      Sibling->SetName(Name);
      if (!First) First = Sibling;
    }
    if (!C.Nested.empty()) CreateObject<TComponent>(First)->SetName(C.Nested);
    TComponent* Subject = C.Class(Root.get());
    EXPECT_EQ(oxGenerateUniqueComponentName(Subject, C.Prefix, C.BaseName), C.Expected);
  }
}

TEST(oxGenerateUniqueComponentNameTest, WhoseNamesAreCompared) {
  // The root's own name never counts.
  {
    TOwned<TComponent> Root(CreateObject<TComponent>(nullptr));
    Root->SetName(u"ButtonX1");
    TComponent* Button = CreateObject<TButtonX>(Root.get());
    EXPECT_EQ(oxGenerateUniqueComponentName(Button, u"", u""), u"ButtonX1");
  }
  // The component being named counts like any other owned one: it does not get its own name
  // back.
  {
    TOwned<TComponent> Root(CreateObject<TComponent>(nullptr));
    TComponent* Button = CreateObject<TButtonX>(Root.get());
    Button->SetName(u"ButtonX1");
    EXPECT_EQ(oxGenerateUniqueComponentName(Button, u"", u""), u"ButtonX2");
  }
  // Without owner a component is its own root: its own name is not compared, the names of the
  // components it owns are; the walk starts at the topmost owner of a nested component.
  {
    TOwned<TComponent> Lone(CreateObject<TButtonX>(nullptr));
    Lone->SetName(u"ButtonX1");
    EXPECT_EQ(oxGenerateUniqueComponentName(Lone.get(), u"", u""), u"ButtonX1");
    TComponent* Child = CreateObject<TButtonX>(Lone.get());
    Child->SetName(u"ButtonX2");
    TComponent* Grandchild = CreateObject<TButtonX>(Child);
    EXPECT_EQ(oxGenerateUniqueComponentName(Lone.get(), u"", u"ButtonX2"), u"ButtonX21");
    // From the grandchild the root is Lone again, whose own ButtonX1 is not compared.
    EXPECT_EQ(oxGenerateUniqueComponentName(Grandchild, u"", u""), u"ButtonX1");
    Grandchild->SetName(u"ButtonX1");
    EXPECT_EQ(oxGenerateUniqueComponentName(Child, u"", u""), u"ButtonX3");
  }
}

TEST(oxSetUniqueComponentNameTest, NamesTheComponent) {
  TOwned<TComponent> Root(CreateObject<TComponent>(nullptr));
  TComponent* First = CreateObject<TOXCDockGroup>(Root.get());
  TComponent* Second = CreateObject<TOXCDockGroup>(Root.get());
  oxSetUniqueComponentName(First, u"TOXC");
  oxSetUniqueComponentName(Second, u"TOXC");
  EXPECT_EQ(First->Name(), u"DockGroup1");
  EXPECT_EQ(Second->Name(), u"DockGroup2");
  // Asking again moves on: the current name is taken by the component itself.
  oxSetUniqueComponentName(First, u"TOXC");
  EXPECT_EQ(First->Name(), u"DockGroup3");
  oxSetUniqueComponentName(Second, u"TOXC", u"Main Group");
  EXPECT_EQ(Second->Name(), u"MainGroup");
  EXPECT_NO_THROW(oxSetUniqueComponentName(nullptr, u"TOXC"));
}

TEST(CleanComponentBaseNameTest, LeadBytesTakeTheirTrailAlong) {
  struct TCase {
    Cardinal CodePage;
    UnicodeString Input;
    UnicodeString Expected;
  };
  const std::vector<TCase> Cases = {
      {1252, u"a\u0081b\u00e0c", u"abc"},      // single-byte page: only the character itself goes
      {932, u"a\u0081xb", u"ab"},              // lead byte of the first range
      {932, u"\u00e0xy", u"y"},                // lead byte of the second range
      {932, u"a\u00a0b\u00fdc", u"abc"},       // 0xA0 and 0xFD are single bytes there
      {936, u"a\u00fexb\u00ffc", u"abc"},      // 0xFE leads, 0xFF does not
      {949, u"\u0100xy", u"xy"},               // above 255: never a lead byte
      {950, u"ab\u0081", u"ab"},               // a lead byte at the end takes nothing past it
      {1361, u"\u0084x\u00d4y\u00d8z", u"y"},  // Johab's ranges skip 0xD4
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.CodePage);
    EXPECT_EQ(ox_detail::CleanComponentBaseName(C.Input, C.CodePage), C.Expected);
  }
}

}  // namespace
