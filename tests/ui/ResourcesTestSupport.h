// Small fixtures for the theme resource tests: a listener that counts the reports of each
// resource, items made in one line, and a root theme filled in code under the two theme names.
#pragma once

#include <gtest/gtest.h>

#include <map>

#include "TestSupport.h"
#include "UITestSupport.h"
#include "ui/OXC.UI.Application.h"
#include "ui/OXC.UI.Resources.h"

// Counts ResourceChanged calls by sender; as an update lock it counts batches too.
class TReportCounter : public TOXCUnknownObject, public IOXCResourceChangeListener, public IOXCUpdateLock {
 public:
  void ResourceChanged(TObject* Sender, TOXCResource* Resource) override {
    ++Reports[Sender];
    LastResource = Resource;
  }
  void BeginUpdate() override { ++Begins; }
  void EndUpdate() override { ++Ends; }
  Integer Of(TObject* Sender) const {
    auto It = Reports.find(Sender);
    return It == Reports.end() ? 0 : It->second;
  }
  Integer Total() const {
    Integer N = 0;
    for (auto& [Sender, Count] : Reports)
      N += Count;
    return N;
  }
  void Clear() { Reports.clear(); }

  std::map<TObject*, Integer> Reports;
  TOXCResource* LastResource = nullptr;
  Integer Begins = 0;
  Integer Ends = 0;
};

// A resource of kind T under ID in Collection.
template <class T>
T* AddResource(TOXCCustomResourceCollection& Collection, const UnicodeString& ID) {
  TOXCResourceCollectionItem* Item = Collection.Items()->Add(ID, T::StaticClass()->ClassName());
  return static_cast<T*>(Item->Resource());
}

inline TOXCResourceColor* AddColor(TOXCCustomResourceCollection& Collection, const UnicodeString& ID,
                                   TAlphaColor Value) {
  auto* Color = AddResource<TOXCResourceColor>(Collection, ID);
  Color->SetValue(Value);
  return Color;
}

inline TOXCResourceColor* AddLinkedColor(TOXCCustomResourceCollection& Collection, const UnicodeString& ID,
                                         const UnicodeString& LinkID) {
  auto* Color = AddResource<TOXCResourceColor>(Collection, ID);
  Color->SetID(LinkID);
  return Color;
}

// The root's themes for the tests: "Common.Colors.Text" black in the light theme and white in the
// dark one, "Common.Colors.Background1" the other way round; "Common.Fonts.Default" only in the
// light one.
inline constexpr TAlphaColor LightText = 0xFF101010;
inline constexpr TAlphaColor DarkText = 0xFFF0F0F0;

inline void TestThemeLoader(TOXCCustomResourceCollection* Collection, HINSTANCE, const UnicodeString& Name) {
  const Boolean Dark = Name == UnicodeString(SResourceDefaultSkin) + SResourceDarkSuffix;
  ASSERT_TRUE(Dark || Name == SResourceDefaultSkin) << U8(Name);
  AddColor(*Collection, u"Common.Colors.Text", Dark ? DarkText : LightText);
  AddColor(*Collection, u"Common.Colors.Background1", Dark ? LightText : DarkText);
  if (!Dark) AddResource<TOXCResourceFont>(*Collection, u"Common.Fonts.Default")->SetHeight(-16);
}

// Installs the test themes and starts the root afresh, on the application fixture's light theme of
// its own; puts everything back afterwards.
class RootThemeTest : public TApplicationTest {
 protected:
  void SetUp() override {
    TApplicationTest::SetUp();
    FPrevious = oxSetResourceCollectionLoader(&TestThemeLoader);
    FinalizeResources();
    InitializeResources();
  }
  void TearDown() override {
    TApplicationTest::TearDown();
    oxSetResourceCollectionLoader(FPrevious);
    FinalizeResources();
    InitializeResources();
  }

  static TOXCCustomResourceCollection* Root() { return TOXCRootResourceCollection::GetInstance(); }

 private:
  TOXCResourceCollectionLoader FPrevious = nullptr;
};
