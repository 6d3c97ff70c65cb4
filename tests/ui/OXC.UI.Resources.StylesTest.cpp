#include <gtest/gtest.h>

#include <vector>

#include "ResourcesTestSupport.h"
#include "TestSupport.h"
#include "platform/rtl/System.Scope.h"
#include "platform/rtl/System.TypInfo.Register.h"
#include "ui/OXC.UI.Controls.Base.h"
#include "ui/OXC.UI.Resources.h"

namespace {

using StyleTest = RootThemeTest;

// A content style that records the flags of every report and counts its refreshes.
class TRecordingStyle : public TOXCStyleContent {
  OXC_CLASS(TRecordingStyle, TOXCStyleContent)
 public:
  using TOXCStyleContent::TOXCStyleContent;
  std::vector<TOXCChanges> Reports;
  Integer Refreshes = 0;

 protected:
  void DoChanged(TOXCChanges Changes) override {
    Reports.push_back(Changes);
    TOXCStyleContent::DoChanged(Changes);
  }
  void RefreshResources(TOXCResource* Resource) override {
    ++Refreshes;
    TOXCStyleContent::RefreshResources(Resource);
  }
};

// An owner that offers a collection of its own, as a control does.
class TCollectionOwner : public TReportCounter, public IOXCResourceCollection {
 public:
  TOXCCustomResourceCollection* GetCollection() override { return Collection; }
  TOXCCustomResourceCollection* Collection = nullptr;
};

// An owner that changes the style while it hears of a change.
class TMeddlingOwner : public TReportCounter {
 public:
  void ResourceChanged(TObject* Sender, TOXCResource* Resource) override {
    TReportCounter::ResourceChanged(Sender, Resource);
    if (auto* Style = dynamic_cast<TOXCStyleContent*>(Sender))
      Style->ColorBorder1()->SetValue(0xFF000000 + Total());
  }
};

TOXCResource* RootText() {
  return TOXCRootResourceCollection::GetResource(u"Common.Colors.Text", TOXCResourceColor::StaticClass(),
                                                 nullptr);
}

// ---------------------------------------------------------------------------------------------
// Construction and the provider chain

TEST_F(StyleTest, ANewStyleReportsNothingAndAnswersTheRootsText) {
  TReportCounter Owner;
  auto Style = MakeOwned<TOXCStyleContent>(&Owner);
  EXPECT_EQ(Owner.Total(), 0);
  EXPECT_EQ(Style->ColorText()->Link(), RootText());
  EXPECT_EQ(Style->ColorText()->GetValue(), LightText);
  EXPECT_EQ(Style->ColorText()->DefaultID(), u"Common.Colors.Text");
  // An ID no theme holds leaves its resource on its own value.
  EXPECT_EQ(Style->ColorTextDisabled()->Link(), nullptr);
  EXPECT_EQ(Style->ColorTextDisabled()->GetValue(), oxAlphaColorDefault);
  // Nothing is made that no one asked for: the base style has empty maps.
  auto Bare = MakeOwned<TOXCStyle>(&Owner);
  EXPECT_EQ(Bare->Colors().Count() + Bare->Fonts().Count() + Bare->Integers().Count() +
                Bare->Margins().Count() + Bare->Textures().Count(),
            0);
  EXPECT_EQ(Owner.Total(), 0);
}

TEST_F(StyleTest, ACollectionRedefiningTheTextIsFollowedWithOneReportAndFreeingItReturnsToTheRoot) {
  TReportCounter Owner;
  auto Style = MakeOwned<TOXCStyleContent>(&Owner);
  auto Collection = MakeOwned<TOXCResourceCollection>(nullptr);
  TOXCResourceColor* Own = AddColor(*Collection, u"Common.Colors.Text", 0xFF00AA00);

  // A font whose colour follows the text: the colour's own ID is resolved again too.
  TOXCResourceFont* Font = Style->GetFont(0);
  Font->SetColorID(u"Common.Colors.Text");
  ASSERT_EQ(Font->Color(), LightText);
  Owner.Clear();

  Style->SetCollection(Collection.get());
  EXPECT_EQ(Style->ColorText()->GetValue(), 0xFF00AA00u);
  EXPECT_EQ(Font->Color(), 0xFF00AA00u);
  EXPECT_EQ(Owner.Of(Style.get()), 1);
  // What the collection does not hold still comes from the root through its chain.
  EXPECT_EQ(Style->ColorContent1()->GetValue(), DarkText);

  // A change of the entry made in a batch of the collection reaches the style as one report,
  // however many of its resources follow the entry.
  Owner.Clear();
  auto Edit = [&](TAlphaColor Value) {
    TUpdateScope Batch(*Collection);
    Own->SetValue(Value);
  };
  Edit(0xFF0000AA);
  EXPECT_EQ(Style->ColorText()->GetValue(), 0xFF0000AAu);
  EXPECT_EQ(Font->Color(), 0xFF0000AAu);
  EXPECT_EQ(Owner.Of(Style.get()), 1);

  // A style freed before its collection has left the collection's listeners.
  MakeOwned<TOXCStyleContent>(&Owner)->SetCollection(Collection.get());
  Owner.Clear();
  Edit(0xFF0000BB);
  EXPECT_EQ(Owner.Total(), 1);

  Owner.Clear();
  Collection.reset();
  EXPECT_EQ(Style->Collection(), nullptr);
  EXPECT_EQ(Style->ColorText()->Link(), RootText());
  EXPECT_EQ(Style->ColorText()->GetValue(), LightText);
  EXPECT_EQ(Font->Color(), LightText);
  EXPECT_EQ(Owner.Of(Style.get()), 1);
}

TEST_F(StyleTest, TheChainRunsFromTheCollectionThroughTheOwnersToTheRootAndEndsAfterFinalization) {
  TCollectionOwner Owner;
  auto OwnersCollection = MakeOwned<TOXCResourceCollection>(nullptr);
  AddColor(*OwnersCollection, u"Common.Colors.Text", 0xFF000001);
  auto StylesCollection = MakeOwned<TOXCResourceCollection>(nullptr);
  AddColor(*StylesCollection, u"Common.Colors.Text", 0xFF000002);
  auto Style = MakeOwned<TOXCStyleContent>(&Owner);
  ASSERT_EQ(Style->ColorText()->GetValue(), LightText);

  // The owner's collection is asked when the style has none; owners announce such a change by
  // refreshing their styles.
  Owner.Collection = OwnersCollection.get();
  Style->Refresh();
  EXPECT_EQ(Style->ColorText()->GetValue(), 0xFF000001u);
  EXPECT_EQ(Style->GetCollection(), OwnersCollection.get());
  Style->SetCollection(StylesCollection.get());
  EXPECT_EQ(Style->ColorText()->GetValue(), 0xFF000002u);
  EXPECT_EQ(Style->GetCollection(), StylesCollection.get());
  Style->SetCollection(nullptr);
  Owner.Collection = nullptr;
  Style->Refresh();
  EXPECT_EQ(Style->ColorText()->GetValue(), LightText);

  // Without a root the style still answers: its resources fall back to their own values.
  FinalizeResources();
  EXPECT_EQ(Style->GetResource(u"Common.Colors.Text", TOXCResourceColor::StaticClass(), nullptr), nullptr);
  EXPECT_EQ(Style->ColorText()->Link(), nullptr);
  EXPECT_EQ(Style->ColorText()->GetValue(), oxAlphaColorDefault);
  Style->ColorText()->SetValue(0xFF123456);
  EXPECT_EQ(Style->GetTextColor(true), TColor(0x563412));
  Style.reset();
  InitializeResources();
}

TEST_F(StyleTest, ChangesMadeWhileTheOwnerHearsOfOneAreNotReportedAgain) {
  TMeddlingOwner Owner;
  auto Style = MakeOwned<TOXCStyleContent>(&Owner);
  Style->ColorText()->SetValue(0xFF010203);
  EXPECT_EQ(Owner.Of(Style.get()), 1);
  EXPECT_EQ(Owner.LastResource, nullptr);
  EXPECT_EQ(Style->ColorBorder1()->GetValue(), 0xFF000001u);
  Style->ColorText()->SetValue(0xFF010204);
  EXPECT_EQ(Owner.Of(Style.get()), 2);
}

// ---------------------------------------------------------------------------------------------
// Batches: dark switch, DPI, colour schema

TEST_F(StyleTest, ADarkSwitchReachesEveryStyleAsOneReport) {
  TReportCounter Owner;
  std::vector<TOwned<TRecordingStyle>> Styles;
  for (Integer I = 0; I < 100; ++I)
    Styles.push_back(MakeOwned<TRecordingStyle>(&Owner));
  ASSERT_EQ(Owner.Total(), 0);

  TOXCApplication::SetDarkMode(TOXCBoolean::True);
  ASSERT_TRUE(TOXCApplication::IsDarkMode());
  for (const auto& Style : Styles) {
    EXPECT_EQ(Owner.Of(Style.get()), 1);
    EXPECT_EQ(Style->Reports, std::vector<TOXCChanges>{TOXCStyle::ChangeResources});
    EXPECT_EQ(Style->ColorText()->GetValue(), DarkText);
  }

  Owner.Clear();
  TOXCApplication::SetDarkMode(TOXCBoolean::False);
  for (const auto& Style : Styles) {
    EXPECT_EQ(Owner.Of(Style.get()), 1);
    EXPECT_EQ(Style->ColorText()->GetValue(), LightText);
  }
}

TEST_F(StyleTest, SetTargetDPIReachesEveryResourceWithOneReport) {
  TReportCounter Owner;
  auto Style = MakeOwned<TRecordingStyle>(&Owner);
  // One of every kind beside the colours the style made itself.
  std::vector<TOXCResource*> Made = {Style->GetFont(0), Style->GetInteger(0), Style->GetMargins(0),
                                     Style->GetTexture(0), Style->GetColor(9)};
  Style->SetTargetDPI(144);
  EXPECT_EQ(Style->TargetDPI(), 144);
  EXPECT_EQ(Style->Reports, std::vector<TOXCChanges>{TOXCStyle::ChangeTargetDPI});
  EXPECT_EQ(Owner.Of(Style.get()), 1);
  Style->EnumResources(
      [](TOXCResource* Resource) { EXPECT_EQ(Resource->TargetDPI(), 144) << U8(Resource->ID()); });
  for (TOXCResource* Resource : Made)
    EXPECT_EQ(Resource->TargetDPI(), 144);
  // The font is built at the new DPI.
  Style->GetFont(0)->SetHeight(-12);
  EXPECT_EQ(Style->GetFont(0)->Font()->Height(), -18);
  // A resource made afterwards starts at the style's DPI; the same DPI again is no change.
  EXPECT_EQ(Style->GetColor(20)->TargetDPI(), 144);
  Style->Reports.clear();
  Style->SetTargetDPI(144);
  EXPECT_TRUE(Style->Reports.empty());
}

TEST_F(StyleTest, ApplyColorSchemaTintsTheOwnValuesInOneUpdate) {
  TReportCounter Owner;
  auto Style = MakeOwned<TRecordingStyle>(&Owner);
  Style->ColorBorder1()->SetValue(0xFF808080);
  Style->ColorBorder2()->SetValue(0xFF404040);
  Style->GetFont(0)->SetColor(0xFF606060);
  Style->Reports.clear();

  const TOXCColorSchema Schema = TOXCColorSchema::Create(120, 200, 100);
  Style->ApplyColorSchema(Schema);
  EXPECT_EQ(Style->ColorBorder1()->GetValue(), oxApplyColorSchemaToColor(0xFF808080, Schema));
  EXPECT_EQ(Style->ColorBorder2()->GetValue(), oxApplyColorSchemaToColor(0xFF404040, Schema));
  EXPECT_EQ(Style->GetFont(0)->Color(), oxApplyColorSchemaToColor(0xFF606060, Schema));
  // A linked colour shows its master's tint (none here) and is not tinted a second time.
  EXPECT_EQ(Style->ColorText()->GetValue(), LightText);
  EXPECT_EQ(Style->Reports.size(), 1u);
}

// ---------------------------------------------------------------------------------------------
// Assign and Reset

TEST_F(StyleTest, AssignCopiesIDsOwnValuesAndTheCollection) {
  TReportCounter Owner;
  auto Collection = MakeOwned<TOXCResourceCollection>(nullptr);
  AddColor(*Collection, u"Other.Border", 0xFF00FF00);
  auto Source = MakeOwned<TOXCStyleContent>(&Owner);
  Source->SetCollection(Collection.get());
  Source->ColorBorder1()->SetID(u"Other.Border");
  Source->ColorText()->SetValue(0xFF112233);
  Source->ColorContent2()->SetOpacity(128);

  auto Target = MakeOwned<TRecordingStyle>(&Owner);
  Target->SetTargetDPI(120);
  Target->Reports.clear();
  Target->Assign(Source.get());
  EXPECT_EQ(Target->Reports, std::vector<TOXCChanges>{TOXCStyle::ChangeResources});
  EXPECT_EQ(Target->Collection(), Collection.get());
  EXPECT_EQ(Target->ColorBorder1()->ID(), u"Other.Border");
  EXPECT_EQ(Target->ColorBorder1()->GetValue(), 0xFF00FF00u);
  EXPECT_EQ(Target->ColorText()->ID(), u"");
  EXPECT_EQ(Target->ColorText()->GetValue(), 0xFF112233u);
  EXPECT_EQ(Target->ColorContent2()->Opacity(), 128);
  // The rest follows its defaults as in the source, stored exactly where the source's are.
  EXPECT_EQ(Target->ColorBorder2()->ID(), u"Common.Colors.Border2");
  for (Integer Index = 0; Index < 6; ++Index) {
    EXPECT_EQ(Target->IsColorStored(Index), Source->IsColorStored(Index)) << Index;
    EXPECT_EQ(Target->GetColor(Index)->DefaultID(), Source->GetColor(Index)->DefaultID()) << Index;
    EXPECT_EQ(Target->GetColor(Index)->TargetDPI(), 120) << Index;
  }
  // Assigning something that is no style changes nothing.
  auto Color = MakeOwned<TOXCResourceColor>();
  ExpectRaises<EConvertError>([&] { Target->Assign(Color.get()); },
                              u"Cannot assign a TOXCResourceColor to a TRecordingStyle");
  EXPECT_EQ(Target->Collection(), Collection.get());
}

TEST_F(StyleTest, ResetBringsBackTheDefaults) {
  TReportCounter Owner;
  auto Style = MakeOwned<TRecordingStyle>(&Owner);
  Style->ColorText()->SetValue(0xFF112233);
  Style->ColorBorder1()->SetID(u"Somewhere.Else");
  Style->GetFont(3)->SetHeight(-20);
  Style->Reports.clear();

  Style->Reset();
  EXPECT_EQ(Style->Reports, std::vector<TOXCChanges>{TOXCStyle::ChangeResources});
  EXPECT_EQ(Style->ColorText()->GetValue(), LightText);
  EXPECT_EQ(Style->ColorBorder1()->ID(), u"Common.Colors.Border1");
  EXPECT_EQ(Style->Fonts().Count(), 0);
  for (Integer Index = 0; Index < 6; ++Index)
    EXPECT_FALSE(Style->IsColorStored(Index)) << Index;
}

// ---------------------------------------------------------------------------------------------
// The published resource properties

TEST_F(StyleTest, ResourcePropertiesAreStoredOnlyWhenTheyDifferFromTheirDefaults) {
  auto Style = MakeOwned<TOXCStyleContent>();
  const struct {
    const char16_t* Name;
    std::function<void(TOXCResourceColor*)> Change;  // nil: left as it is
    Boolean Stored;
  } Cases[] = {
      {u"ColorBorder1", nullptr, false},
      {u"ColorBorder2", [](TOXCResourceColor* C) { C->SetID(u"Else"); }, true},
      {u"ColorContent1", [](TOXCResourceColor* C) { C->SetValue(0xFF010101); }, true},
      {u"ColorContent2",
       [](TOXCResourceColor* C) {
         C->SetID(u"Else");
         C->SetID(C->DefaultID());
       },
       false},
      {u"ColorTextDisabled", [](TOXCResourceColor* C) { C->SetValue(0xFF020202); }, true},
  };
  for (const auto& C : Cases) {
    auto* Color = static_cast<TOXCResourceColor*>(GetObjectProp(Style.get(), C.Name));
    ASSERT_NE(Color, nullptr) << U8(C.Name);
    EXPECT_EQ(Color->Owner(), Style.get());
    if (C.Change) C.Change(Color);
    EXPECT_EQ(IsStoredProp(Style.get(), C.Name), C.Stored) << U8(C.Name);
  }

  // Writing the property assigns into the style's own resource.
  auto Given = MakeOwned<TOXCResourceColor>();
  Given->SetValue(0xFF445566);
  SetObjectProp(Style.get(), u"ColorText", Given.get());
  EXPECT_NE(Style->ColorText(), Given.get());
  EXPECT_EQ(Style->ColorText()->GetValue(), 0xFF445566u);
  EXPECT_TRUE(IsStoredProp(Style.get(), u"ColorText"));
  // The Collection is a published component reference.
  EXPECT_TRUE(GetTypeData(GetPropInfo(Style.get(), u"Collection")->PropType())->IsComponent);
}

// ---------------------------------------------------------------------------------------------
// The property walks

// A box of a style that refers back to the object holding it.
class TStyleBox : public TPersistent {
  OXC_PUBLISHED_CLASS(TStyleBox, TPersistent)
 public:
  explicit TStyleBox(TPersistent* AHolder = nullptr)
      : FHolder(AHolder), FStyle(MakeOwned<TRecordingStyle>(this)) {}
  TPersistent* Holder() const { return FHolder; }
  TRecordingStyle* Style() const { return FStyle.get(); }

 private:
  TPersistent* FHolder;
  TOwned<TRecordingStyle> FStyle;
};
OXC_PUBLISHED(TStyleBox, OXC_PROPERTY(Holder, &TStyleBox::Holder, nullptr),
              OXC_PROPERTY(Style, &TStyleBox::Style, nullptr))

class TStyledComponent : public TOXCComponent {
  OXC_PUBLISHED_CLASS(TStyledComponent, TOXCComponent)
 public:
  TStyledComponent() : TOXCComponent(nullptr), FStyle(MakeOwned<TRecordingStyle>(this)) {}
  TRecordingStyle* Style() const { return FStyle.get(); }

 private:
  TOwned<TRecordingStyle> FStyle;
};
OXC_PUBLISHED(TStyledComponent, OXC_PROPERTY(Style, &TStyledComponent::Style, nullptr))

// A control of the tests: a style of its own, a component beside it, and a box holding another
// style, published twice; the box refers back to the holder, a circle the walks must end.
class TStyledHolder : public TPersistent {
  OXC_PUBLISHED_CLASS(TStyledHolder, TPersistent)
 public:
  TStyledHolder() : FStyle(MakeOwned<TRecordingStyle>(this)), FComponent(MakeOwned<TStyledComponent>()) {}
  TRecordingStyle* Style() const { return FStyle.get(); }
  TStyledComponent* Component() const { return FComponent.get(); }
  TStyleBox* Box() const { return FBox.get(); }
  TStyleBox* SameBox() const { return FBox.get(); }

 private:
  TOwned<TRecordingStyle> FStyle;
  TOwned<TStyledComponent> FComponent;
  TOwned<TStyleBox> FBox = MakeOwned<TStyleBox>(this);
};
OXC_PUBLISHED(TStyledHolder, OXC_PROPERTY(Style, &TStyledHolder::Style, nullptr),
              OXC_PROPERTY(Component, &TStyledHolder::Component, nullptr),
              OXC_PROPERTY(Box, &TStyledHolder::Box, nullptr),
              OXC_PROPERTY(SameBox, &TStyledHolder::SameBox, nullptr))

TEST_F(StyleTest, RefreshStylesRefreshesOnlyTheObjectsOwnStyles) {
  auto Holder = MakeOwned<TStyledHolder>();
  TOXCStyle::RefreshStyles(Holder.get());
  EXPECT_EQ(Holder->Style()->Refreshes, 1);
  EXPECT_EQ(Holder->Component()->Style()->Refreshes, 0);
  EXPECT_EQ(Holder->Box()->Style()->Refreshes, 0);
  TOXCStyle::RefreshStyles(nullptr);
}

TEST_F(StyleTest, ApplyColorSchemaToPropertiesDescendsIntoObjectsButNotComponents) {
  auto Holder = MakeOwned<TStyledHolder>();
  TRecordingStyle* Styles[] = {Holder->Style(), Holder->Component()->Style(), Holder->Box()->Style()};
  for (TRecordingStyle* Style : Styles) {
    Style->ColorBorder1()->SetValue(0xFF806040);
    Style->Reports.clear();
  }
  const TOXCColorSchema Schema = TOXCColorSchema::Create(120, 200, 100);
  oxApplyColorSchemaToProperties(Holder.get(), Schema);
  const TAlphaColor Tinted = oxApplyColorSchemaToColor(0xFF806040, Schema);
  ASSERT_NE(Tinted, 0xFF806040u);
  EXPECT_EQ(Holder->Style()->ColorBorder1()->GetValue(), Tinted);
  EXPECT_EQ(Holder->Box()->Style()->ColorBorder1()->GetValue(), Tinted);
  EXPECT_EQ(Holder->Component()->Style()->ColorBorder1()->GetValue(), 0xFF806040u);
  // The box is reached twice and the holder again through the box, yet each is visited once.
  EXPECT_EQ(Holder->Box()->Style()->Reports.size(), 1u);
  EXPECT_EQ(Holder->Component()->Style()->Reports.size(), 0u);
}

}  // namespace
