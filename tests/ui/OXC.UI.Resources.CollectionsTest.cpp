/*
 * Checks how resource collections store items, resolve links between them and report changes. A
 * linked colour looks its ID up in its own collection, then in the master and at last in the
 * shared root, and it follows the result as items, masters or the theme change. Counting listeners
 * verify that a batch or a theme switch arrives as one report, not several. The root and the
 * application's dark mode are global state, so the tests build on the light test theme that the
 * fixture provides.
 */
#include <gtest/gtest.h>

#include "ResourcesTestSupport.h"
#include "TestSupport.h"
#include "platform/rtl/System.TypInfo.h"
#include "platform/vcl/Vcl.Screen.h"
#include "platform/win/Cursors.h"
#include "ui/OXC.UI.Application.h"
#include "ui/OXC.UI.Resources.h"

namespace {

using CollectionTest = RootThemeTest;

// ---------------------------------------------------------------------------------------------
// Items

TEST_F(CollectionTest, TheLaterItemOfARepeatedIDWinsTheLookups) {
  // Two items share an ID on purpose: the collection accepts the duplicate, and both a link and a
  // direct lookup must reach the one added last.
  auto Collection = MakeOwned<TOXCResourceCollection>(nullptr);
  AddColor(*Collection, u"Same", 0xFF000001);
  TOXCResourceColor* Later = AddColor(*Collection, u"Same", 0xFF000002);
  TOXCResourceColor* Follower = AddLinkedColor(*Collection, u"Follower", u"Same");
  EXPECT_EQ(Follower->Link(), Later);
  EXPECT_EQ(Collection->GetResource(u"Same", TOXCResourceColor::StaticClass(), nullptr), Later);

  // Renaming the earlier item does not take the entry away from the later one.
  Collection->Items()->Items(0)->SetID(u"Renamed");
  // The ID now belongs to the second item alone. If the rename dropped the entry by name without
  // checking whose it was, this lookup would find nothing and the follower would lose its colour.
  EXPECT_EQ(Collection->Items()->FindItem(u"Same"), Later->Owner());
  EXPECT_EQ(Follower->GetValue(), 0xFF000002u);
}

TEST_F(CollectionTest, ResourceClassNames) {
  auto Collection = MakeOwned<TOXCResourceCollection>(nullptr);
  TOXCResourceCollectionItem* Item = Collection->Items()->Add();
  EXPECT_EQ(Item->DisplayName(), u"<empty>");

  // A class can be given by its short name or in full, and "margins" shows that case doesn't
  // matter. Each assignment replaces the item's resource with one of the new class, owned by the
  // item.
  const struct {
    const char16_t* Name;
    TClass Class;
  } Cases[] = {
      {u"Color", TOXCResourceColor::StaticClass()},
      {u"TOXCResourceFont", TOXCResourceFont::StaticClass()},
      {u"margins", TOXCResourceMargins::StaticClass()},
      {u"Texture", TOXCResourceTexture::StaticClass()},
      {u"Integer", TOXCResourceInteger::StaticClass()},
  };
  for (const auto& C : Cases) {
    Item->SetResourceClassName(C.Name);
    ASSERT_NE(Item->Resource(), nullptr) << U8(C.Name);
    EXPECT_EQ(Item->Resource()->ClassType(), C.Class) << U8(C.Name);
    EXPECT_EQ(Item->Resource()->Owner(), Item);
  }
  // The display name prefers the description, then the ID. Without either it is "<empty>", or the
  // same once the resource is gone, as the end of this test shows.
  Item->SetID(u"Some.ID");
  EXPECT_EQ(Item->DisplayName(), u"Some.ID");
  Item->SetDescription(u"What it is for");
  EXPECT_EQ(Item->DisplayName(), u"What it is for");

  // A name of no class, or of a class that is no resource, keeps the resource there was.
  TOXCResource* Before = Item->Resource();
  ExpectRaises<EInvalidCast>([&] { Item->SetResourceClassName(u"Nonsense"); },
                             u"The Nonsense is not valid resource");
  // Registered for a moment so that the name does resolve to a class; the refusal then comes from
  // its not being a resource, which is a different path from the unknown name above.
  RegisterClass(TOXCResourceCollection::StaticClass());
  ExpectRaises<EInvalidCast>([&] { Item->SetResourceClassName(u"TOXCResourceCollection"); },
                             u"The TOXCResourceCollection is not valid resource");
  UnRegisterClass(TOXCResourceCollection::StaticClass());
  // The same object, not merely one of the same class: a refused name must not free or rebuild the
  // resource.
  EXPECT_EQ(Item->Resource(), Before);

  Item->SetResourceClassName(u"");
  EXPECT_EQ(Item->Resource(), nullptr);
  EXPECT_EQ(Item->DisplayName(), u"<empty>");
}

TEST_F(CollectionTest, TheRepositoryRegistersTheFiveKindsInOrder) {
  const std::vector<TClass> Expected = {
      TOXCResourceColor::StaticClass(), TOXCResourceFont::StaticClass(), TOXCResourceMargins::StaticClass(),
      TOXCResourceTexture::StaticClass(), TOXCResourceInteger::StaticClass()};
  // Compared as an ordered list, so a kind that is added, removed or moved in the repository fails
  // here.
  EXPECT_EQ(TOXCResourceClassRepository::Classes(), Expected);
  EXPECT_EQ(GetClass(u"TOXCResourceTexture"), TOXCResourceTexture::StaticClass());
}

// What the theme tables hold is set through the published properties alone: the item's ID and
// class name, then the resource's own properties; the stored tests say what a table keeps.
TEST_F(CollectionTest, PublishedPropertiesFillAnItemAsTheThemeTablesDo) {
  auto Collection = MakeOwned<TOXCResourceCollection>(nullptr);
  // Lists the published names in order, which pins both the set of properties a table can use and
  // their sequence.
  auto Names = [](TClass Class) {
    std::vector<UnicodeString> Result;
    for (PPropInfo P : GetPropList(Class))
      Result.push_back(P->Name());
    return Result;
  };
  EXPECT_EQ(Names(TOXCResourceCollectionItem::StaticClass()),
            (std::vector<UnicodeString>{u"ID", u"Description", u"ResourceClassName", u"Resource"}));
  EXPECT_EQ(Names(TOXCResourceColor::StaticClass()),
            (std::vector<UnicodeString>{u"ID", u"AllowColoration", u"Opacity", u"Value"}));

  TOXCResourceCollectionItem* Item = Collection->Items()->Add();
  // The class name has to be set before Resource is read, as it is what creates the resource
  // object.
  SetStrProp(Item, u"ID", u"Panel.Colors.Text");
  SetStrProp(Item, u"ResourceClassName", u"Color");
  TObject* Color = GetObjectProp(Item, u"Resource");
  ASSERT_NE(Color, nullptr);
  SetOrdProp(Color, u"Value", 0xFF102030);
  SetOrdProp(Color, u"Opacity", 128);
  SetEnumProp(Color, u"AllowColoration", u"False");
  auto* Resource = static_cast<TOXCResourceColor*>(Item->Resource());
  // Value answers the colour as it was set, with opacity kept apart; GetValue is the one that
  // combines them.
  EXPECT_EQ(Resource->Value(), 0xFF102030u);
  EXPECT_EQ(Resource->Opacity(), 128);
  EXPECT_EQ(Resource->AllowColoration(), TOXCBoolean::False);
  EXPECT_TRUE(IsStoredProp(Color, u"Value"));
  // The resource's ID merely links to another resource; left unset here, it has nothing to store.
  EXPECT_FALSE(IsStoredProp(Color, u"ID"));
  EXPECT_EQ(Collection->GetResource(u"Panel.Colors.Text", TOXCResourceColor::StaticClass(), nullptr),
            Resource);

  TOXCResourceCollectionItem* FontItem = Collection->Items()->Add(u"Panel.Fonts.Title", u"Font");
  TObject* Font = FontItem->Resource();
  SetStrProp(Font, u"Name", u"Title Sans");
  SetSetProp(Font, u"Style", u"[fsBold,fsItalic]");
  SetEnumProp(Font, u"Quality", u"fqClearType");
  SetOrdProp(Font, u"Height", -18);
  SetStrProp(Font, u"ColorID", u"Panel.Colors.Text");
  auto* FontResource = static_cast<TOXCResourceFont*>(Font);
  EXPECT_EQ(FontResource->Style(), (TFontStyles{fsBold, fsItalic}));
  EXPECT_EQ(FontResource->Quality(), fqClearType);
  // The font finds its colour through ColorID, so it gets the colour resource's final value,
  // opacity included. That is why ColorID is stored and the colour itself is not.
  EXPECT_EQ(FontResource->Color(), Resource->GetValue());
  EXPECT_TRUE(IsStoredProp(Font, u"ColorID"));
  EXPECT_FALSE(IsStoredProp(Font, u"Color"));
  // The font's size was given through Height, so storing Size as well would write the same thing
  // twice.
  EXPECT_FALSE(IsStoredProp(Font, u"Size"));

  TObject* Margins = Collection->Items()->Add(u"Panel.Margins.Content", u"Margins")->Resource();
  SetOrdProp(Margins, u"Left", 4);
  SetOrdProp(Margins, u"Bottom", 2);
  // The sides that were not set stay zero. They are stored one by one, because a single All could
  // not express 4 on the left and 2 at the bottom.
  EXPECT_EQ(static_cast<TOXCResourceMargins*>(Margins)->GetValue(), (TRect{4, 0, 0, 2}));
  EXPECT_FALSE(IsStoredProp(Margins, u"All"));
  EXPECT_TRUE(IsStoredProp(Margins, u"Left"));
}

// ---------------------------------------------------------------------------------------------
// Lookups through masters and the root

TEST_F(CollectionTest, AWrongClassFallsThroughToTheMasterAndThenToTheRoot) {
  auto Master = MakeOwned<TOXCResourceCollection>(nullptr);
  auto Collection = MakeOwned<TOXCResourceCollection>(nullptr);
  Collection->SetMasterCollection(Master.get());
  // An integer under the colour's ID, in the nearest collection. The lookup must skip it for its
  // class instead of stopping at the first matching name.
  AddResource<TOXCResourceInteger>(*Collection, u"Common.Colors.Text")->SetValue(3);
  TOXCResourceColor* Follower = AddLinkedColor(*Collection, u"Follower", u"Common.Colors.Text");
  TOXCResource* RootText =
      Root()->GetResource(u"Common.Colors.Text", TOXCResourceColor::StaticClass(), nullptr);
  ASSERT_NE(RootText, nullptr);
  EXPECT_EQ(Follower->Link(), RootText);
  EXPECT_EQ(Follower->GetValue(), LightText);

  // The follower is already linked to the root's colour; an item that appears later in the nearer
  // master must take the link over.
  TOXCResourceColor* InMaster = AddColor(*Master, u"Common.Colors.Text", 0xFF777777);
  EXPECT_EQ(Follower->Link(), InMaster);
  EXPECT_EQ(Follower->GetValue(), 0xFF777777u);
}

TEST_F(CollectionTest, FreeingTheMasterLeavesTheCollectionWithTheRoot) {
  auto Master = MakeOwned<TOXCResourceCollection>(nullptr);
  auto Collection = MakeOwned<TOXCResourceCollection>(nullptr);
  // Counted with both collections already listening to the root, so taking a master shows as one
  // listener fewer: the collection now hears of root changes through the master.
  const Integer RootListeners = Root()->ListenerCount();
  Collection->SetMasterCollection(Master.get());
  EXPECT_EQ(Root()->ListenerCount(), RootListeners - 1);
  AddColor(*Master, u"Common.Colors.Text", 0xFF777777);
  TOXCResourceColor* Follower = AddLinkedColor(*Collection, u"Follower", u"Common.Colors.Text");
  EXPECT_EQ(Follower->GetValue(), 0xFF777777u);

  // The master leaves the root's listeners, the collection comes back to them.
  Master.reset();
  EXPECT_EQ(Collection->MasterCollection(), nullptr);
  // From N listeners, taking the master left N - 1. Freeing it removes the master's own entry and
  // adds the collection's again, so the total is still N - 1.
  EXPECT_EQ(Root()->ListenerCount(), RootListeners - 1);
  // The link pointed into the freed master, so it has to be resolved again and not just left in
  // place.
  EXPECT_EQ(Follower->GetValue(), LightText);
}

TEST_F(CollectionTest, AMasterThatWouldCloseACircleIsRefused) {
  auto A = MakeOwned<TOXCResourceCollection>(nullptr);
  auto B = MakeOwned<TOXCResourceCollection>(nullptr);
  auto C = MakeOwned<TOXCResourceCollection>(nullptr);
  // The chain runs from C to B to A to Old. Giving A the master C would make every lookup that
  // finds nothing run round for ever.
  B->SetMasterCollection(A.get());
  C->SetMasterCollection(B.get());
  auto Old = MakeOwned<TOXCResourceCollection>(nullptr);
  A->SetMasterCollection(Old.get());

  // The check must come before the old master is let go: after the exception A still has Old. A
  // collection as its own master is the shortest circle and is refused alike.
  ExpectRaises<EInvalidOperation>([&] { A->SetMasterCollection(C.get()); }, u"Circular master collection");
  EXPECT_EQ(A->MasterCollection(), Old.get());
  ExpectRaises<EInvalidOperation>([&] { A->SetMasterCollection(A.get()); }, u"Circular master collection");
  EXPECT_EQ(A->MasterCollection(), Old.get());
  // Lookups still end: an ID nobody has answers nil.
  EXPECT_EQ(C->GetResource(u"Nowhere", TOXCResourceColor::StaticClass(), nullptr), nullptr);
}

// ---------------------------------------------------------------------------------------------
// Change propagation

TEST_F(CollectionTest, ABatchReachesTheListenersAsOneChange) {
  auto Collection = MakeOwned<TOXCResourceCollection>(nullptr);
  TReportCounter Listener;
  Collection->AddListener(&Listener);
  {
    // Inside the scope changes are only gathered; the listener hears of them when the scope
    // closes.
    TUpdateScope Update(*Collection);
    AddColor(*Collection, u"One", 0xFF000001);
    AddColor(*Collection, u"Two", 0xFF000002);
    AddLinkedColor(*Collection, u"Three", u"One");
    EXPECT_EQ(Listener.Of(Collection.get()), 0);
  }
  EXPECT_EQ(Listener.Of(Collection.get()), 1);
  // No single resource stands for a batch of several, so the report names none.
  EXPECT_EQ(Listener.LastResource, nullptr);
  // The brackets may nest (the batch's end resolves inside a bracket of its own), never unbalance.
  EXPECT_GE(Listener.Begins, 1);
  EXPECT_EQ(Listener.Begins, Listener.Ends);

  // A follower that changes in a batch together with its link reports once.
  auto* Three = static_cast<TOXCResourceColor*>(Collection->Items()->FindItem(u"Three")->Resource());
  auto* One = static_cast<TOXCResourceColor*>(Collection->Items()->FindItem(u"One")->Resource());
  // Moves One behind the others, giving Two, Three, One. Going through the items in order now
  // reaches the follower before the colour it depends on, the case where a second report could
  // slip in.
  Collection->Items()->Items(0)->SetIndex(2);  // the follower before its link in the items
  TReportCounter Follower;
  Three->AddListener(&Follower);
  {
    TUpdateScope Update(*Collection);
    Three->SetOpacity(128);
    One->SetValue(0xFF000011);
  }
  EXPECT_EQ(Follower.Of(Three), 1);
  // Both changes are in the value: 0x000011 comes from One, and opacity 128 turns the alpha FF
  // into 80.
  EXPECT_EQ(Three->GetValue(), 0x80000011u);
  // Follower is a local that goes before the collection does, so it must not stay registered.
  Three->RemoveListener(&Follower);

  // One resource's change: one report naming it.
  Listener.Clear();
  auto* Two = static_cast<TOXCResourceColor*>(Collection->Items()->FindItem(u"Two")->Resource());
  Two->SetValue(0xFF000022);
  EXPECT_EQ(Listener.Of(Collection.get()), 1);
  EXPECT_EQ(Listener.LastResource, Two);
  Collection->RemoveListener(&Listener);
}

TEST_F(CollectionTest, LinkResourceCollectionMovesTheListener) {
  auto Owner = MakeOwned<TComponent>(nullptr);
  auto First = MakeOwned<TOXCResourceCollection>(nullptr);
  auto Second = MakeOwned<TOXCResourceCollection>(nullptr);
  TReportCounter Listener;
  TOXCCustomResourceCollection* Field = nullptr;
  // Answers true only when the field really changes; the repeated call with First must neither
  // report a change nor register the listener a second time.
  EXPECT_TRUE(oxLinkResourceCollection(Field, Owner.get(), &Listener, First.get()));
  EXPECT_FALSE(oxLinkResourceCollection(Field, Owner.get(), &Listener, First.get()));
  EXPECT_EQ(First->ListenerCount(), 1);
  EXPECT_TRUE(oxLinkResourceCollection(Field, Owner.get(), &Listener, Second.get()));
  EXPECT_EQ(First->ListenerCount(), 0);
  EXPECT_EQ(Second->ListenerCount(), 1);
  EXPECT_EQ(Field, Second.get());
  // The free notification clears the field through the owner's component relation.
  EXPECT_TRUE(oxLinkResourceCollection(Field, Owner.get(), &Listener, nullptr));
  // Linking to nullptr has to take the listener off the collection it leaves.
  EXPECT_EQ(Second->ListenerCount(), 0);
}

// ---------------------------------------------------------------------------------------------
// The root

TEST_F(CollectionTest, ADarkSwitchReloadsTheRootAndAFollowerReportsOnce) {
  auto Collection = MakeOwned<TOXCResourceCollection>(nullptr);
  TOXCResourceColor* Text = AddLinkedColor(*Collection, u"Style.Text", u"Common.Colors.Text");
  ASSERT_EQ(Text->GetValue(), LightText);
  TReportCounter Counter;
  Text->AddListener(&Counter);

  TOXCApplication::SetDarkMode(TOXCBoolean::True);
  ASSERT_TRUE(TOXCApplication::IsDarkMode());
  // Reloading the root replaces its items, so the link is lost and found again on the way. The
  // follower must report the outcome once, not each of these steps.
  EXPECT_EQ(Counter.Of(Text), 1);
  EXPECT_EQ(Text->GetValue(), DarkText);
  EXPECT_EQ(Root()->Items()->FindItem(u"Common.Fonts.Default"), nullptr);  // the dark theme has none

  Counter.Clear();
  TOXCApplication::SetDarkMode(TOXCBoolean::False);
  EXPECT_EQ(Counter.Of(Text), 1);
  EXPECT_EQ(Text->GetValue(), LightText);
  Text->RemoveListener(&Counter);
}

TEST_F(CollectionTest, EveryFollowerOfTheRootReportsOncePerDarkSwitch) {
  // Followers straight below the root, below a master, and following another follower.
  auto Master = MakeOwned<TOXCResourceCollection>(nullptr);
  auto Collection = MakeOwned<TOXCResourceCollection>(nullptr);
  Collection->SetMasterCollection(Master.get());
  // Makes 101 followers: 50 in the master, 50 in the collection and one more. Odd numbers in the
  // collection link to the root's text, even ones to the master's item of the same number, and
  // "Second" follows Own1.
  std::vector<TOXCResourceColor*> Followers;
  {
    TUpdateScope Update(*Master);
    for (Integer I = 0; I < 50; ++I)
      Followers.push_back(AddLinkedColor(*Master, u"Master" + IntToStr(I), u"Common.Colors.Text"));
  }
  {
    TUpdateScope Update(*Collection);
    for (Integer I = 0; I < 50; ++I)
      Followers.push_back(AddLinkedColor(*Collection, u"Own" + IntToStr(I),
                                         I % 2 ? u"Common.Colors.Text" : u"Master" + IntToStr(I)));
    Followers.push_back(AddLinkedColor(*Collection, u"Second", u"Own1"));
  }
  TReportCounter Counter;
  for (TOXCResourceColor* F : Followers) {
    ASSERT_EQ(F->GetValue(), LightText);
    F->AddListener(&Counter);
  }

  // The test begins in the light theme, so each of the three modes is a real switch. The third
  // shows that the links still work after a full round of reloads.
  for (TOXCBoolean Mode : {TOXCBoolean::True, TOXCBoolean::False, TOXCBoolean::True}) {
    Counter.Clear();
    TOXCApplication::SetDarkMode(Mode);
    const TAlphaColor Expected = Mode == TOXCBoolean::True ? DarkText : LightText;
    for (TOXCResourceColor* F : Followers) {
      // Zero would mean a follower was missed; two, that it was reached both through its link and
      // through its collection.
      EXPECT_EQ(Counter.Of(F), 1) << U8(static_cast<TOXCResourceCollectionItem*>(F->Owner())->ID());
      EXPECT_EQ(F->GetValue(), Expected);
    }
  }
  for (TOXCResourceColor* F : Followers)
    F->RemoveListener(&Counter);
}

TEST_F(CollectionTest, TheApplicationsColorSchemaTintsTheRootsColours) {
  auto Collection = MakeOwned<TOXCResourceCollection>(nullptr);
  TOXCResourceColor* Background = AddLinkedColor(*Collection, u"Back", u"Common.Colors.Background1");
  const TOXCColorSchema Schema = TOXCColorSchema::Create(120, 200, 100);
  TOXCApplication::SetColorSchema(Schema);
  // In the test themes Background1 has the light theme's value in DarkText and the dark theme's in
  // LightText, hence the seemingly swapped names here and below.
  EXPECT_EQ(Background->GetValue(), oxApplyColorSchemaToColor(DarkText, Schema));
  // A reload applies the schema again to the fresh theme.
  TOXCApplication::SetDarkMode(TOXCBoolean::True);
  EXPECT_EQ(Background->GetValue(), oxApplyColorSchemaToColor(LightText, Schema));
}

TEST_F(CollectionTest, AfterFinalizationTheRootAnswersNil) {
  auto Collection = MakeOwned<TOXCResourceCollection>(nullptr);
  TOXCResourceColor* Text = AddLinkedColor(*Collection, u"Style.Text", u"Common.Colors.Text");
  ASSERT_NE(Text->Link(), nullptr);

  FinalizeResources();
  EXPECT_TRUE(TOXCRootResourceCollection::Finalized());
  EXPECT_EQ(TOXCRootResourceCollection::GetInstance(), nullptr);
  EXPECT_EQ(TOXCRootResourceCollection::GetResource(u"Common.Colors.Text", TOXCResourceColor::StaticClass(),
                                                    nullptr),
            nullptr);
  // The follower outlives the root, so its link must have been cleared and not left pointing at a
  // freed resource. Asking it to look again must be harmless and must not bring the root back.
  EXPECT_EQ(Text->Link(), nullptr);
  Text->UpdateLink();
  EXPECT_EQ(Text->Link(), nullptr);
  EXPECT_EQ(Text->GetValue(), oxAlphaColorDefault);
  // A collection made now stays without root.
  auto Late = MakeOwned<TOXCResourceCollection>(nullptr);
  // Creating a collection normally attaches it to the root; after finalization it must not create
  // one for that purpose.
  EXPECT_EQ(TOXCRootResourceCollection::Existing(), nullptr);
  // Lifts the finalized state again, which is global and would otherwise reach the tests that
  // follow.
  InitializeResources();
}

TEST_F(CollectionTest, TheRootLoadsTheDragCursors) {
  // Called for its effect alone: the root has to exist before its cursors can be found in the
  // Screen's table.
  Root();
  // Cursors of the program's resources are shared: the same handle for the same name.
  HCURSOR Remove = LoadCursorW(HInstance, u"CR_DRAGREMOVE");
  HCURSOR Link = LoadCursorW(HInstance, u"CR_DRAGLINK");
  ASSERT_NE(Remove, nullptr);
  ASSERT_NE(Link, nullptr);
  EXPECT_EQ(Screen()->Cursors(crDragRemove), Remove);
  EXPECT_EQ(Screen()->Cursors(crDragLink), Link);
}

}  // namespace
