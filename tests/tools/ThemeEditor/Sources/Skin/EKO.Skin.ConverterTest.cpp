// The converter's steps on small skins built member by member: each step's documents in and out,
// compared as documents, the members the steps add, copy and remove, the version each step
// leaves, and the errors that stop an upgrade.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "OXC/Base/OXC.Classes.Collections.h"
#include "SkinFilesTestSupport.h"
#include "TestSupport.h"
#include "platform/win/Libraries.h"
#include "platform/win/Resources.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Converter.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.h"

namespace {

using skinfiles_test::ContentOf;
using skinfiles_test::Put;

// Takes XML text straight to an owned document, so expected and actual trees come from the same
// reader. A syntax error leaves here as an exception, which the test of a broken member uses to
// learn the reader's class and message.
TOwned<TOXCXMLDocument> Parse(std::string_view Text) {
  TMemoryStream Stream;
  Stream.WriteBuffer(Text.data(), static_cast<Int64>(Text.size()));
  // Writing leaves the position after the last byte, so without this rewind the reader would start
  // at the end and find nothing.
  Stream.SetPosition(0);
  return TOXCXMLDocument::CreateFromStream(&Stream);
}

// Used for the "got" and "expected" parts of failure messages. The comparisons themselves work on
// documents, so the format chosen here never decides whether a test passes.
std::string TextOfDocument(TOXCXMLDocument* Document) {
  TMemoryStream Stream;
  Document->SaveToStream(&Stream, TOXCXMLDocumentFormatSettings::Text(0, false, false));
  return TextOf(Stream);
}

// The document of Text as the converter writes it back: indented text.
std::string IndentedText(std::string_view Text) {
  TMemoryStream Stream;
  // The parsed document is a temporary that lives until the end of this statement, long enough for
  // the save to finish.
  Parse(Text)->SaveToStream(&Stream, TOXCXMLDocumentFormatSettings::Default());
  return TextOf(Stream);
}

// Gives the raw text of a member, for checks where the exact bytes matter. An absent member yields
// the marker "(missing)" instead of a failure, so a search in the result simply finds nothing;
// callers that search must know which way that tips their answer.
std::string MemberText(TEKOSkinFiles* Files, const UnicodeString& Name) {
  TMemoryStream* Stream = nullptr;
  if (!Files->TryGetValue(Name, Stream)) return "(missing)";
  return TextOf(*Stream);
}

// The member read as a document equals Expected read as one.
void ExpectMember(TEKOSkinFiles* Files, const UnicodeString& Name, std::string_view Expected) {
  SCOPED_TRACE(U8(Name));
  TMemoryStream* Stream = nullptr;
  // A fatal assertion in a helper leaves only the helper: the calling test goes on to its next
  // check. It also keeps the null Stream from being used below.
  ASSERT_TRUE(Files->TryGetValue(Name, Stream)) << "missing";
  // The stream belongs to the skin and may stand anywhere after the step or an earlier check used
  // it, so it is rewound before reading.
  Stream->SetPosition(0);
  auto Actual = TOXCXMLDocument::CreateFromStream(Stream);
  auto Wanted = Parse(Expected);
  EXPECT_TRUE(Actual->Equals(Wanted.get()))
      << "got      " << TextOfDocument(Actual.get()) << "\nexpected " << TextOfDocument(Wanted.get());
}

// Looks a step up by the version it leaves behind, not the one it starts from: 2900 finds the
// class named 2850To2900, and 2850 finds nothing. Tests that call through the result directly must
// pass one of the registered versions, because the answer for any other is null.
TEKOSkinConverterCoreClass StepTo(Integer Version) {
  for (TEKOSkinConverterCoreClass Step : TEKOSkinConverter::Steps())
    if (Step->Version() == Version) return Step;
  return nullptr;
}

// One row for RunDocumentCases. What labels a failure, Member is the name handed to the step,
// which often decides by it whether to act, and Input and Output are XML texts compared after
// parsing, so quoting style does not matter.
struct TDocumentCase {
  const char* What;
  const char16_t* Member;
  const char* Input;
  const char* Output;
};

// Each case through the step's ProcessDocument alone, on a skin of its own.
void RunDocumentCases(Integer Version, std::initializer_list<TDocumentCase> Cases) {
  TEKOSkinConverterCoreClass Step = StepTo(Version);
  // Stops before the loop when no step has that version; the calls below go through the pointer.
  ASSERT_NE(Step, nullptr);
  for (const TDocumentCase& Case : Cases) {
    SCOPED_TRACE(Case.What);
    // The skin starts with no members, and the document is never stored in it. Only changes to the
    // tree are seen here; tests of members that are added, copied or removed run the step's
    // Execute instead.
    TEKOSkin Skin;
    auto Document = Parse(Case.Input);
    // The document is changed in place, so the same object is compared with the expected tree
    // afterwards.
    Step->ProcessDocument(&Skin, Document.get(), Case.Member);
    auto Wanted = Parse(Case.Output);
    EXPECT_TRUE(Document->Equals(Wanted.get()))
        << "got      " << TextOfDocument(Document.get()) << "\nexpected " << TextOfDocument(Wanted.get());
  }
}

// ---------------------------------------------------------------------------------------------
// The step list and the tables

TEST(SkinConverter, StepsAreRegisteredInTheirOrder) {
  // Both lists are compared in sequence, so a step registered in the wrong place fails even when
  // all six are present. A new step needs its version and class name added here at the matching
  // position.
  std::vector<Integer> Versions;
  std::vector<UnicodeString> Names;
  for (TEKOSkinConverterCoreClass Step : TEKOSkinConverter::Steps()) {
    Versions.push_back(Step->Version());
    Names.push_back(Step->ClassName());
  }
  EXPECT_EQ(Versions, (std::vector<Integer>{2800, 2900, 3000, 3200, 4000, 4200}));
  EXPECT_EQ(Names,
            (std::vector<UnicodeString>{u"TEKOSkinConverter2700To2800", u"TEKOSkinConverter2850To2900",
                                        u"TEKOSkinConverter2900To3000", u"TEKOSkinConverter3000To3200",
                                        u"TEKOSkinConverter3200To4000", u"TEKOSkinConverter4000To4200"}));
}

// Checks the tables at two levels: the typed entry lists, by size, order and first and last keys,
// and the dictionaries built from them, by content. An entry added to a table changes the sizes
// here, and one added among the new ids also moves the boundary at index 64.
TEST(SkinConverter, TablesHoldTheirEntriesWithExactKeys) {
  using TStep = TEKOSkinConverter2700To2800;
  const auto Names = TStep::ControlNameEntries();
  ASSERT_EQ(Names.size(), 138u);
  // The 64 new ids first, in their order, then the 74 that remove the name.
  for (size_t I = 0; I < Names.size(); ++I)
    EXPECT_EQ(UnicodeString(Names[I].Value).empty(), I >= 64) << U8(Names[I].Key);
  // Indexes 0 and 63 are the ends of the group with new ids, 64 and 137 the ends of the group with
  // empty values, since 64 + 74 = 138. An entry slipped into the wrong group shifts at least one
  // of them.
  EXPECT_EQ(UnicodeString(Names[0].Key), u"lvNavigator");
  EXPECT_EQ(UnicodeString(Names[0].Value), u"navigator.list");
  EXPECT_EQ(UnicodeString(Names[63].Key), u"fdiCheckBox");
  EXPECT_EQ(UnicodeString(Names[63].Value), u"fileChooser.mark.check");
  EXPECT_EQ(UnicodeString(Names[64].Key), u"cntEqDisplay");
  EXPECT_EQ(UnicodeString(Names[137].Key), u"tvFileDlgPath");
  const auto Binders = TStep::BinderEntries();
  ASSERT_EQ(Binders.size(), 67u);
  EXPECT_EQ(UnicodeString(Binders[0].Key), u"btnMenu");
  EXPECT_EQ(UnicodeString(Binders[66].Key), u"btnPLSearchEdit");
  EXPECT_EQ(TStep::HighlightLinkEntries().size(), 2u);
  EXPECT_EQ(TStep::VisibilityLinkEntries().size(), 17u);

  // The dictionaries hold every typed entry once (a repeated key would have stopped start-up).
  struct TTable {
    // Pairs a dictionary with the list it was filled from, so that one loop can check all four
    // tables.
    const TOXCStringsDictionary* Dictionary;
    std::span<const TEKOSkinConverterTableEntry> Entries;
  };
  for (const TTable& Table : {TTable{TStep::ControlNames(), Names}, TTable{TStep::Binders(), Binders},
                              TTable{TStep::HighlightLinks(), TStep::HighlightLinkEntries()},
                              TTable{TStep::VisibilityLinks(), TStep::VisibilityLinkEntries()}}) {
    ASSERT_NE(Table.Dictionary, nullptr);
    // Equal counts, together with every listed key being found below, leave no room for extra keys
    // in the dictionary.
    EXPECT_EQ(static_cast<size_t>(Table.Dictionary->Count()), Table.Entries.size());
    for (const TEKOSkinConverterTableEntry& Entry : Table.Entries) {
      // The marker differs from an empty value. Without it, a failed lookup of an entry whose
      // value is empty would still pass the comparison of values.
      UnicodeString Value = u"(none)";
      EXPECT_TRUE(Table.Dictionary->TryGetValue(Entry.Key, Value)) << U8(Entry.Key);
      EXPECT_EQ(Value, Entry.Value);
    }
  }
  // btnPlay is a key of both tables, so these two spellings show that lookups respect case. The
  // conversion depends on it: an element named BtnPlay must keep its name.
  EXPECT_FALSE(TStep::ControlNames()->ContainsKey(u"btnplay"));
  EXPECT_FALSE(TStep::Binders()->ContainsKey(u"BTNPLAY"));
}

// ---------------------------------------------------------------------------------------------
// Which steps run

// A skin whose members show which steps ran on it.
void PutTraces(TEKOSkin& Skin) {
  // Every step parses every XML member, so these must stay well formed even where the content is
  // of no interest. A step that recognises none of them leaves no trace; that is so for 4200,
  // which the final version alone reveals.
  TEKOSkinFiles* Files = Skin.Files();
  // 2800 renames the button, 2900 adds the banner, 3000 makes the label a playlist item, 3200
  // removes the sleep timer, 4000 adds the summary.
  Put(*Files, u"views\\main.xml", "<root><b name='btnPlay'/></root>");
  Put(*Files, u"views\\filedialog.files.item.xml",
      "<item><com.orvo.skinengine.controls.SkinnedLabel name='fileChooser.label.text'/></item>");
  Put(*Files, u"views\\sleeptimer.xml", "<sleep/>");
}

// Reads the marks left on a skin prepared by PutTraces and returns the versions of the steps that
// ran. It never reports 4200, which changes nothing that can be recognised here.
std::set<Integer> TracesOf(TEKOSkin& Skin) {
  TEKOSkinFiles* Files = Skin.Files();
  std::set<Integer> Ran;
  // An absent main.xml would also count as a run of 2800, because the marker text does not contain
  // btnPlay. The result is meaningful only on a skin where PutTraces has put the member.
  if (MemberText(Files, u"views\\main.xml").find("btnPlay") == std::string::npos) Ran.insert(2800);
  if (Files->Contains(u"views\\filedialog.files.banner.xml")) Ran.insert(2900);
  if (MemberText(Files, u"views\\filedialog.files.item.xml").find("SkinnedPlaylistItem") != std::string::npos)
    Ran.insert(3000);
  // The mark is an absence, so the view has to be there from the start; on an empty skin 3200
  // would seem to have run.
  if (!Files->Contains(u"views\\sleeptimer.xml")) Ran.insert(3200);
  if (Files->Contains(u"views\\common.playlist.summary.xml")) Ran.insert(4000);
  return Ran;
}

// The steps that run are those with From < version <= Target. From 2500 to 2999 that is 2800 and
// 2900, since 3000 lies above the target, and the skin ends at 2900 and not at 2999. A target of
// 4300 likewise ends at 4200, the last step there is.
TEST(SkinConverter, ExecuteRunsTheStepsAboveTheVersionUpToTheTarget) {
  const struct {
    // Final is the version of the last step that ran, or From when none did, as in the row from
    // 2500 to 2500.
    Integer From, Target, Final;
    // Holds what TracesOf can see. In the row from 4000 to 4200 it is empty although a step ran,
    // and only Final = 4200 shows it.
    std::set<Integer> Ran;
  } Cases[] = {
      {2500, 4200, 4200, {2800, 2900, 3000, 3200, 4000}},
      {2600, 4300, 4200, {2800, 2900, 3000, 3200, 4000}},
      {2700, 4200, 4200, {2800, 2900, 3000, 3200, 4000}},
      {2800, 4200, 4200, {2900, 3000, 3200, 4000}},
      // 2850 has no step of its own: it starts with the one to 2900.
      {2850, 4200, 4200, {2900, 3000, 3200, 4000}},
      {3000, 4200, 4200, {3200, 4000}},
      {4000, 4200, 4200, {}},
      {4200, 4200, 4200, {}},
      // The target is an upper bound.
      {2500, 3000, 3000, {2800, 2900, 3000}},
      {2500, 2999, 2900, {2800, 2900}},
      {2500, 2500, 2500, {}},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(std::to_string(Case.From) + " to " + std::to_string(Case.Target));
    TEKOSkin Skin;
    PutTraces(Skin);
    // The starting version comes from the skin's details; the skin built here has no skin.xml to
    // read it from.
    Skin.Details()->SetVersion(Case.From);
    TEKOSkinConverter::Execute(&Skin, Case.Target);
    EXPECT_EQ(Skin.Details()->Version(), Case.Final);
    EXPECT_EQ(TracesOf(Skin), Case.Ran);
  }
}

// Calls each step directly, so the choice of steps by version is out of play: starting from 1000,
// every one of them runs and stamps its own number. The two members hold the same text, so only
// the extension can explain why one is rewritten and the other is not.
TEST(SkinConverter, EachStepStampsItsVersionAndRewritesEveryXmlMember) {
  for (TEKOSkinConverterCoreClass Step : TEKOSkinConverter::Steps()) {
    SCOPED_TRACE(U8(Step->ClassName()));
    TEKOSkin Skin;
    Skin.Details()->SetVersion(1000);
    Put(*Skin.Files(), u"views\\plain.XML", "<a x='1'><b/></a>");
    Put(*Skin.Files(), u"logo.png", "<a x='1'><b/></a>");
    Step->Execute(&Skin);
    // A single step stamps its own version outright and does not continue to later ones.
    EXPECT_EQ(Skin.Details()->Version(), Step->Version());
    // Written back as indented text, whatever the case of the extension; other members untouched.
    EXPECT_EQ(MemberText(Skin.Files(), u"views\\plain.XML"), IndentedText("<a x='1'><b/></a>"));
    EXPECT_EQ(MemberText(Skin.Files(), u"logo.png"), "<a x='1'><b/></a>");
  }
}

TEST(SkinConverter, AMemberThatDoesNotParseStopsTheUpgradeWithTheReadersError) {
  // The closing tag of b is missing, so the reader meets the end of view while b is still open.
  const std::string Broken = "<view><b></view>";
  UnicodeString Class, Message;
  try {
    // The same text is parsed alone first to record what the reader raises. The expected class and
    // message are thus taken from the reader, and a change in its wording does not break this
    // test.
    Parse(Broken);
  } catch (const Exception& E) {
    Class = E.ClassName();
    Message = E.Message();
  }
  // Had the parse succeeded, Class would still be empty and the comparison below would have
  // nothing to compare with, so the test ends here.
  ASSERT_FALSE(Class.empty());

  TEKOSkin Skin;
  Skin.Details()->SetVersion(2500);
  Put(*Skin.Files(), u"views\\a.xml", "<a name='btnPlay'/>");
  Put(*Skin.Files(), u"views\\broken.xml", Broken);
  // The reader's exception has to come through Execute unchanged, with the same class and message
  // and no wrapping. Nothing is asserted about views\a.xml, so this test does not settle what
  // becomes of members handled before the failure.
  ExpectRaises([&] { TEKOSkinConverter::Execute(&Skin, 4200); }, Class.c_str(), Message);
  // The first step stopped: its version was not stamped, the broken member kept its bytes.
  EXPECT_EQ(Skin.Details()->Version(), 2500);
  EXPECT_EQ(MemberText(Skin.Files(), u"views\\broken.xml"), Broken);
}

// ---------------------------------------------------------------------------------------------
// 2700 to 2800

TEST(SkinConverter2700To2800, RenamesAndBindsNamedElements) {
  // For an element with a name, the old binder, bHighlight and bVisibility are dropped first, even
  // when the name is in no table. New values are then looked up by the name the element had
  // before: btnPlay loses its name, yet its binder and visibility are found under btnPlay. An
  // element without a name is passed over whole, so its links survive.
  RunDocumentCases(
      2800,
      {
          {"a play button loses its name and gets its binder and visibility", u"views\\main.xml",
           "<root><b name='btnPlay'/></root>",
           "<root><b binder='dialogs.player.action.playPause' "
           "bVisibility='!dialogs.player.links.isPlaying'/></root>"},
          {"a name in no table stays, its binder and links go", u"views\\main.xml",
           "<root><b name='myButton' binder='x' bHighlight='y' bVisibility='z' other='1'/></root>",
           "<root><b name='myButton' other='1'/></root>"},
          {"keys compare exactly", u"views\\main.xml", "<root><b name='BtnPlay' binder='x'/></root>",
           "<root><b name='BtnPlay'/></root>"},
          {"a new id, with no binder", u"views\\navigator.xml",
           "<root><l name='lvNavigator' binder='old'/></root>", "<root><l name='navigator.list'/></root>"},
          {"all three links at once, attribute names in any case", u"views\\playlist.xml",
           "<root><b NAME='btnPLDeleteMode' Binder='old'/></root>",
           "<root><b Binder='dialogs.playlist.action.toggleDeleteMode' "
           "bHighlight='dialogs.playlist.links.isSelectionMode' "
           "bVisibility='dialogs.playlist.links.isDefaultOrSelectionMode'/></root>"},
          {"an element without a name keeps its attributes", u"views\\main.xml",
           "<root binder='kept'><b bVisibility='kept'/></root>",
           "<root binder='kept'><b bVisibility='kept'/></root>"},
          {"the root element is renamed too", u"views\\main.xml", "<r name='scBottom' binder='x'><c/></r>",
           "<r><c/></r>"},
      });
}

// The two buttons get a longer visibility condition inside pnlPLBottom than elsewhere. The panel
// loses its own name in the same step, so a converted panel can no longer be recognised by it.
TEST(SkinConverter2700To2800, AddAndSearchButtonsFollowTheBottomPanel) {
  // The first pair sits two levels below the panel, through an unnamed q, so any depth inside must
  // count. The second pair follows the panel as its sibling and shows that the longer condition
  // ends when the panel does.
  const char* Input =
      "<root>"
      "<p name='pnlPLBottom'><q><b name='btnPLAdd'/><s name='btnPLSearchMode'/></q></p>"
      "<b name='btnPLAdd'/><s name='btnPLSearchMode'/>"
      "</root>";
  // Only the pair inside carries "and dialogs.playlist.links.isDefaultMode"; the binders are the
  // same in both places.
  const char* Output =
      "<root>"
      "<p><q>"
      "<b binder='dialogs.playlist.action.add' bVisibility='dialogs.playlist.links.isAddDialogAvailable and "
      "dialogs.playlist.links.isDefaultMode'/>"
      "<s binder='dialogs.playlist.action.toggleSearchMode' "
      "bVisibility='dialogs.playlist.links.isSearchAvailable "
      "and dialogs.playlist.links.isDefaultMode'/>"
      "</q></p>"
      "<b binder='dialogs.playlist.action.add' bVisibility='dialogs.playlist.links.isAddDialogAvailable'/>"
      "<s binder='dialogs.playlist.action.toggleSearchMode' "
      "bVisibility='dialogs.playlist.links.isSearchAvailable'/>"
      "</root>";
  RunDocumentCases(2800, {{"inside the panel and after it", u"views\\playlist.xml", Input, Output}});
}

TEST(SkinConverter2700To2800, TheMenuButtonsBinderFollowsTheMemberName) {
  // Through a whole pass, so that one document's choice cannot leak into the next.
  TEKOSkin Skin;
  const char* Menu = "<root><b name='btnMenu'/></root>";
  // Members that get the player's menu alternate with members that get the general one, so a
  // choice left over from the document before would show in the next. Upper case and a subfolder
  // are covered by the first and third names.
  for (const char16_t* Name :
       {u"views\\MAIN.player.xml", u"views\\playlist.xml", u"views\\phone\\main.xml", u"views\\dialogs.xml"})
    Put(*Skin.Files(), Name, Menu);
  StepTo(2800)->Execute(&Skin);
  const char* Playing = "<root><b binder='dialogs.player.action.playingTrackMenu'/></root>";
  const char* Other = "<root><b binder='dialogs.action.menu'/></root>";
  ExpectMember(Skin.Files(), u"views\\MAIN.player.xml", Playing);
  ExpectMember(Skin.Files(), u"views\\playlist.xml", Other);
  ExpectMember(Skin.Files(), u"views\\phone\\main.xml", Playing);
  ExpectMember(Skin.Files(), u"views\\dialogs.xml", Other);
  EXPECT_EQ(Skin.Details()->Version(), 2800);
}

// ---------------------------------------------------------------------------------------------
// 2850 to 2900

TEST(SkinConverter2850To2900, TheBannerIsMadeFromTheItemView) {
  // Holds fileChooser.mark.type twice, once nested with a child and once directly under the root.
  // Both must be gone from the banner, child included, while the label between them stays.
  const std::string Item =
      "<c name='filedialog.files.item'>"
      "<g><t name='fileChooser.mark.type'><x/></t><l name='fileChooser.label.text' wordwrap='0'/></g>"
      "<t name='fileChooser.mark.type'/>"
      "</c>";
  TEKOSkin Skin;
  TEKOSkinFiles* Files = Skin.Files();
  Put(*Files, u"views\\filedialog.files.item.xml", Item);
  // An old banner is replaced whatever it held; the item's file name is matched in any case.
  Put(*Files, u"views\\phone\\FileDialog.Files.Item.xml", Item);
  Put(*Files, u"views\\phone\\filedialog.files.banner.xml", "<old/>");
  // The banner is a changed copy of the item view in the same folder: the root's name ends in
  // banner, the type marks are removed, the label's wordwrap goes from 0 to 1 and it gains
  // text_align_vert='1'.
  StepTo(2900)->Execute(&Skin);
  const char* Banner =
      "<c name='filedialog.files.banner'>"
      "<g><l name='fileChooser.label.text' wordwrap='1' text_align_vert='1'/></g>"
      "</c>";
  ExpectMember(Files, u"views\\filedialog.files.banner.xml", Banner);
  ExpectMember(Files, u"views\\phone\\filedialog.files.banner.xml", Banner);
  // The item views themselves stay as they were.
  ExpectMember(Files, u"views\\filedialog.files.item.xml", Item);
  ExpectMember(Files, u"views\\phone\\FileDialog.Files.Item.xml", Item);
  // Two item views and one banner beside each. The banner on the phone side replaced the old
  // member; a second one next to it would make five.
  EXPECT_EQ(Files->Count(), 4);
}

// The colour has to reach two places: the skin.xml members, matched in any folder and any case,
// and the palette already loaded in the skin, which the step fills separately. The two follow
// different rules for a colour that is already there.
TEST(SkinConverter2850To2900, TheTintColourIsAppendedToTheColoursAndThePalette) {
  TEKOSkin Skin;
  TEKOSkinFiles* Files = Skin.Files();
  const std::string WithColors =
      "<skin version='2850'><colors><color name='accent' value='#FF0000'/></colors></skin>";
  Put(*Files, u"skin.xml", WithColors);
  // Appended without a check for a colour of that name already there.
  Put(*Files, u"themes\\night\\SKIN.xml",
      "<skin><colors><color name='playlist_playable_track_tint_for_controls'/></colors></skin>");
  // Neither converted nor reformatted: the name contains skin.xml but does not end in it, so its
  // exact text is compared below.
  Put(*Files, u"views\\skin.xml.bak", "<skin><colors/></skin>");
  // Has no colors element. The step appends to an existing one and does not create it, so this
  // document must come out the same.
  Put(*Files, u"other\\skin.xml", "<skin/>");
  Skin.Colors()->Add(u"accent", CreateObject<TEKOSkinColor>());
  StepTo(2900)->Execute(&Skin);
  ExpectMember(Files, u"skin.xml",
               "<skin version='2850'><colors><color name='accent' value='#FF0000'/>"
               "<color name='playlist_playable_track_tint_for_controls'/></colors></skin>");
  ExpectMember(Files, u"themes\\night\\SKIN.xml",
               "<skin><colors><color name='playlist_playable_track_tint_for_controls'/>"
               "<color name='playlist_playable_track_tint_for_controls'/></colors></skin>");
  ExpectMember(Files, u"other\\skin.xml", "<skin/>");
  EXPECT_EQ(MemberText(Files, u"views\\skin.xml.bak"), "<skin><colors/></skin>");

  // The palette, read before the upgrade, gets the same unset colour once; what it held stays.
  EXPECT_EQ(Skin.Colors()->Count(), 2);
  TEKOSkinColor* Tint = nullptr;
  ASSERT_TRUE(Skin.Colors()->TryGetValue(u"playlist_playable_track_tint_for_controls", Tint));
  EXPECT_EQ(Tint->Kind(), TEKOSkinColor::TKind::Unset);
}

// The palette holds the tint in another letter case and with a real colour. The step has to find
// it despite the case and leave it alone; adding an unset one would lose the value set by the
// skin.
TEST(SkinConverter2850To2900, APaletteColourOfThatNameIsKept) {
  TEKOSkin Skin;
  Put(*Skin.Files(), u"skin.xml", "<skin><colors/></skin>");
  auto Set = MakeOwned<TEKOSkinColor>();
  Set->SetColor(TAlphaColor(0xFF112233));
  // Taken before the move below, which hands the object to the palette and leaves Set empty.
  TEKOSkinColor* Kept = Set.get();
  Skin.Colors()->SetColor(u"PLAYLIST_playable_track_tint_for_controls", std::move(Set));
  StepTo(2900)->Execute(&Skin);
  EXPECT_EQ(Skin.Colors()->Count(), 1);
  TEKOSkinColor* Found = nullptr;
  ASSERT_TRUE(Skin.Colors()->TryGetValue(u"playlist_playable_track_tint_for_controls", Found));
  // Compares the object itself and not its colour, so replacing it with an equal copy would fail
  // too.
  EXPECT_EQ(Found, Kept);
}

// ---------------------------------------------------------------------------------------------
// 2900 to 3000

TEST(SkinConverter2900To3000, FileChooserLabelsBecomePlaylistItems) {
  // The label's element is renamed, text_size and text_color become line1_text_size and
  // line1_text_color, and the second line copies the first line's values. In the second case
  // line1_text_size='30' already exists, so text_size='20' stays as it is and line2_text_size
  // becomes 30; with no colour to copy, line2_text_color is written empty. The scan case matches a
  // walk from the last child to the first: h is entered, the last l is converted, and that ends
  // the level. Unlike the step to 2900, this one respects the case of the member name.
  RunDocumentCases(
      3000,
      {
          {"a label with size and colour", u"views\\filedialog.files.item.xml",
           "<c><SkinnedLabel name='fileChooser.label.text' text_size='20' text_color='#FF0000' a='1'/></c>",
           "<c><com.orvo.skinengine.controls.SkinnedPlaylistItem name='fileChooser.label.text' "
           "line1_text_size='20' line1_text_color='#FF0000' a='1' line2_text_color='#FF0000' "
           "line2_text_size='20'/>"
           "</c>"},
          {"a rename is skipped when the new name exists", u"views\\phone\\filedialog.files.item.checked.xml",
           "<c><l name='fileChooser.label.text' text_size='20' line1_text_size='30'/></c>",
           "<c><com.orvo.skinengine.controls.SkinnedPlaylistItem name='fileChooser.label.text' "
           "text_size='20' "
           "line1_text_size='30' line2_text_color='' line2_text_size='30'/></c>"},
          {"already a playlist item (element names in any case)", u"views\\filedialog.files.item.xml",
           "<c><com.orvo.skinengine.controls.skinnedplaylistitem name='fileChooser.label.text' "
           "text_size='2'/></c>",
           "<c><com.orvo.skinengine.controls.skinnedplaylistitem name='fileChooser.label.text' "
           "text_size='2'/></c>"},
          {"the member name compares exactly", u"views\\FileDialog.Files.Item.xml",
           "<c><l name='fileChooser.label.text' text_size='20'/></c>",
           "<c><l name='fileChooser.label.text' text_size='20'/></c>"},
          {"the scan: the last match of a level ends it, earlier siblings are not looked at",
           u"views\\filedialog.files.item.xml",
           "<c><g><l name='fileChooser.label.text'/></g><l name='fileChooser.label.text'/>"
           "<l name='fileChooser.label.text'/><h><l name='fileChooser.label.text'/></h></c>",
           "<c><g><l name='fileChooser.label.text'/></g><l name='fileChooser.label.text'/>"
           "<com.orvo.skinengine.controls.SkinnedPlaylistItem name='fileChooser.label.text' "
           "line2_text_color='' "
           "line2_text_size=''/>"
           "<h><com.orvo.skinengine.controls.SkinnedPlaylistItem name='fileChooser.label.text' "
           "line2_text_color='' line2_text_size=''/></h></c>"},
      });
}

TEST(SkinConverter2900To3000, TheSleepTimerGainsTheEndOfQueueChoice) {
  // The copy takes the attributes and children of the original and differs only in its name. It
  // goes to the end of the parent, after z, and not next to the element it was made from. The
  // member name is matched in any case and in subfolders, but sleeptimer2.xml does not qualify.
  RunDocumentCases(3000,
                   {
                       {"a deep copy appended to the parent", u"views\\phone\\SleepTimer.xml",
                        "<c><g><r name='dialogs.sleepTimer.value.atEndOfPlaylist' a='1'><t/></r><z/></g></c>",
                        "<c><g><r name='dialogs.sleepTimer.value.atEndOfPlaylist' a='1'><t/></r><z/>"
                        "<r name='dialogs.sleepTimer.value.atEndOfQueue' a='1'><t/></r></g></c>"},
                       {"another view is left alone", u"views\\sleeptimer2.xml",
                        "<c><r name='dialogs.sleepTimer.value.atEndOfPlaylist'/></c>",
                        "<c><r name='dialogs.sleepTimer.value.atEndOfPlaylist'/></c>"},
                   });
}

// ---------------------------------------------------------------------------------------------
// 3000 to 3200

TEST(SkinConverter3000To3200, SleepTimerViewsAreRemoved) {
  // Members whose name ends in sleeptimer.xml go, in any case and with a prefix such as dialogs.
  // in front. A different extension, or more text after .xml, keeps a member.
  TEKOSkin Skin;
  TEKOSkinFiles* Files = Skin.Files();
  Put(*Files, u"views\\sleeptimer.xml", "<broken");  // removed before the pass reads it
  Put(*Files, u"views\\phone\\dialogs.SLEEPTIMER.XML", "<a/>");
  Put(*Files, u"views\\sleepTimer.png", "png");
  Put(*Files, u"views\\sleepTimer.xml.bak", "bak");
  // Removal has to come before the documents are read: the first member is not well formed and
  // would otherwise end the step with an error before its version is stamped.
  StepTo(3200)->Execute(&Skin);
  EXPECT_EQ(Files->Names(),
            (std::vector<UnicodeString>{u"views\\sleepTimer.png", u"views\\sleepTimer.xml.bak"}));
  EXPECT_EQ(Skin.Details()->Version(), 3200);
}

TEST(SkinConverter3000To3200, NavigatorListAndBalanceTitle) {
  // Names and binders are compared whole, so navigator.list2 and dialogs.dsp.label.balanceX stay.
  // The balance change reaches the root and nested elements alike and does not stop at the first
  // match. The file name must begin with dspmanager, in any case: tablet\DSPManager.eq.xml
  // qualifies, player.dspmanager.xml does not.
  RunDocumentCases(
      3200,
      {
          {"the navigator's list gets its own class", u"views\\Navigator.xml",
           "<c><g><l name='navigator.list'/></g><x name='navigator.list2'/></c>",
           "<c><g><com.orvo.skinengine.controls.SkinnedNavigatorListView name='navigator.list'/></g>"
           "<x name='navigator.list2'/></c>"},
          {"every balance label of a dsp view, at any depth", u"views\\tablet\\DSPManager.eq.xml",
           "<c binder='dialogs.dsp.label.balance'><g><l binder='dialogs.dsp.label.balance'/>"
           "<l binder='dialogs.dsp.label.balanceX'/></g></c>",
           "<c binder='dialogs.dsp.label.balance_title'><g><l binder='dialogs.dsp.label.balance_title'/>"
           "<l binder='dialogs.dsp.label.balanceX'/></g></c>"},
          {"not in other views", u"views\\player.dspmanager.xml", "<c binder='dialogs.dsp.label.balance'/>",
           "<c binder='dialogs.dsp.label.balance'/>"},
      });
}

// ---------------------------------------------------------------------------------------------
// 3200 to 4000

const char* SummaryTable =
    "<com.orvo.skinengine.controls.SkinnedContainer placement_anchors='1 1 1 1' placement_size='0 300' "
    "name='common.playlist.summary'>"
    "<com.orvo.skinengine.controls.SkinnedImageDisplay placement_anchors='1 1 0 0' placement_margins='48 16 "
    "0 0' "
    "placement_size='260 260' name='playlist.item.image' gesture_detection_mode='0' "
    "keepSquareAspectRatio='1'/>"
    "<com.orvo.skinengine.controls.SkinnedLabel placement_anchors='1 1 1 0' placement_margins='340 16 80 0' "
    "placement_size='0 72' name='playlist.item.text' clip_to_padding='0' typeface='1' text_padding='0 0 0 0' "
    "text_align='0' text_align_vert='0' text_size='48' wordwrap='0' autosize='0' text_color0='@colors.text'/>"
    "<com.orvo.skinengine.controls.SkinnedLabel placement_anchors='1 1 1 0' placement_margins='340 96 80 0' "
    "placement_size='0 52' name='playlist.item.description' clip_to_padding='0' text_padding='0 0 0 0' "
    "text_align='0' text_align_vert='0' text_size='36' wordwrap='0' autosize='0' "
    "text_color0='@colors.text.grayed'/>"
    "<com.orvo.skinengine.controls.SkinnedLabel placement_anchors='1 1 1 0' placement_margins='340 148 80 0' "
    "placement_size='0 56' name='playlist.item.details' clip_to_padding='0' text_padding='0 0 0 0' "
    "text_align='0' text_align_vert='0' text_size='36' wordwrap='0' autosize='0' "
    "text_color0='@colors.text.grayed'/>"
    "</com.orvo.skinengine.controls.SkinnedContainer>";

TEST(SkinConverter3200To4000, TheBuiltInSummaryViewIsTheTable) {
  // The view is read from the resources of the running module, so the program holding these tests
  // has to be linked with the same resource the converter uses.
  TResourceStream Resource(HInstance, u"CONVERTER_COMMON.PLAYLIST.SUMMARY", RT_RCDATA);
  auto Document = TOXCXMLDocument::CreateFromStream(&Resource);
  auto Wanted = Parse(SummaryTable);
  // Compared as documents, so the resource may be laid out differently from the table; a changed
  // element or attribute value must be changed in both.
  EXPECT_TRUE(Document->Equals(Wanted.get())) << TextOfDocument(Document.get());

  // Written into every upgraded skin, an older one replaced.
  TEKOSkin Skin;
  Put(*Skin.Files(), u"views\\common.playlist.summary.xml", "<old/>");
  StepTo(4000)->Execute(&Skin);
  ExpectMember(Skin.Files(), u"views\\common.playlist.summary.xml", SummaryTable);
}

// In each folder the playlist view is copied to the music library, and the playlist item to a card
// and a thumbnail. The copies are made before the documents are converted, so they go through the
// same conversion as their sources. Copies made during the pass, as for main.xml in the next test,
// do not.
TEST(SkinConverter3200To4000, CopiesMadeBeforeThePassAreConverted) {
  TEKOSkin Skin;
  TEKOSkinFiles* Files = Skin.Files();
  const char* Playlist = "<c><com.orvo.skinengine.controls.SkinnedDragSortListView name='l'/></c>";
  Put(*Files, u"views\\main.playlist.xml", Playlist);
  Put(*Files, u"views\\phone\\Main.Playlist.xml", Playlist);
  const char* Item = "<c name='common.playlist.item.x'><t/></c>";
  Put(*Files, u"views\\common.playlist.item.xml", Item);
  Put(*Files, u"views\\tablet\\Common.Playlist.Item.xml", Item);
  // The copying goes by the start of the name and not by the extension, so an image belonging to
  // the item is copied along with the view.
  Put(*Files, u"views\\common.playlist.item.png", "png");
  StepTo(4000)->Execute(&Skin);

  // The drag and sort list becomes a plain list view in the original and in the copy alike.
  const char* Converted = "<c><com.orvo.skinengine.controls.SkinnedListView name='l'/></c>";
  ExpectMember(Files, u"views\\main.playlist.xml", Converted);
  ExpectMember(Files, u"views\\main.musiclibrary.xml", Converted);
  ExpectMember(Files, u"views\\phone\\Main.Playlist.xml", Converted);
  ExpectMember(Files, u"views\\phone\\main.musiclibrary.xml", Converted);
  ExpectMember(Files, u"views\\common.playlist.item.xml", Item);
  // In the root's name, item gives way to card or thumbnail and the rest, .x, is kept. An image
  // display is appended after the existing children. The item view itself gets neither change, as
  // checked just above.
  for (const auto& [Name, Part] : {std::pair{u"views\\common.playlist.card.xml", "card"},
                                   {u"views\\common.playlist.thumbnail.xml", "thumbnail"},
                                   {u"views\\tablet\\common.playlist.card.xml", "card"},
                                   {u"views\\tablet\\common.playlist.thumbnail.xml", "thumbnail"}})
    ExpectMember(Files, Name,
                 std::string("<c name='common.playlist.") + Part +
                     ".x'><t/><com.orvo.skinengine.controls.SkinnedImageDisplay placement_anchors='1 1 0 1' "
                     "name='playlist.item.image' placement_size='64 0'/></c>");
  EXPECT_EQ(MemberText(Files, u"views\\common.playlist.card.png"), "png");
  EXPECT_EQ(MemberText(Files, u"views\\common.playlist.thumbnail.png"), "png");
  // Five members were put. The step adds two music libraries, a card and a thumbnail for each of
  // the three item members, which makes six, and the summary view: 5 + 2 + 6 + 1 = 14.
  EXPECT_EQ(Files->Count(), 14);
}

// An element whose name contains playlist becomes main.content.host, and the first match ends its
// level, so myplaylist keeps its name after common.playlist. In the nested case g is entered first
// and h is renamed there, which leaves i alone; the outer level still goes on to j. Only the name
// common.playlist also triggers the copies.
TEST(SkinConverter3200To4000, TheMainViewGetsItsContentHost) {
  const char* Common = "<c><com.orvo.skinengine.controls.SkinnedDragSortListView name='common'/></c>";
  struct {
    const char* What;
    const char* Main;
    Boolean WithCommon;
    const char* Wanted;
    // Whether views\main.playlist.xml and views\main.musiclibrary.xml must exist afterwards. It is
    // false both when the matched name is another one and when there is no common playlist view to
    // copy.
    Boolean Copied;
  } Cases[] = {
      {"the common playlist is copied to the playlist and the library",
       "<r><a name='x'/><b name='common.playlist'/><c name='myplaylist'/></r>", true,
       "<r><a name='x'/><b name='main.content.host'/><c name='myplaylist'/></r>", true},
      {"a missing common playlist view is skipped", "<r><b name='common.playlist'/></r>", false,
       "<r><b name='main.content.host'/></r>", false},
      {"the old name compares in any case", "<r><b name='COMMON.playlist'/></r>", true,
       "<r><b name='main.content.host'/></r>", true},
      {"any other name holding playlist ends the level, depth first",
       "<r><g><h name='my playlist'/><i name='playlist'/></g><j name='theplaylist'/></r>", true,
       "<r><g><h name='main.content.host'/><i name='playlist'/></g><j name='main.content.host'/></r>", false},
      {"playlist compares exactly", "<r><b name='Playlist'/></r>", true, "<r><b name='Playlist'/></r>",
       false},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.What);
    TEKOSkin Skin;
    TEKOSkinFiles* Files = Skin.Files();
    Put(*Files, u"views\\main.xml", Case.Main);
    // After the main view: when main.xml copies it, it is not converted yet, and the copies, made
    // during the pass, are not converted at all.
    if (Case.WithCommon) Put(*Files, u"views\\common.playlist.xml", Common);
    StepTo(4000)->Execute(&Skin);
    ExpectMember(Files, u"views\\main.xml", Case.Wanted);
    if (Case.WithCommon)
      ExpectMember(Files, u"views\\common.playlist.xml",
                   "<c><com.orvo.skinengine.controls.SkinnedListView name='common'/></c>");
    // The raw text is compared here and not the document: each copy must still hold the bytes that
    // were put, with SkinnedDragSortListView in them, although common.playlist.xml itself has been
    // converted by the end of the step.
    for (const char16_t* Copy : {u"views\\main.playlist.xml", u"views\\main.musiclibrary.xml"}) {
      if (Case.Copied)
        EXPECT_EQ(MemberText(Files, Copy), Common) << U8(Copy);
      else
        EXPECT_FALSE(Files->Contains(Copy)) << U8(Copy);
    }
  }
}

// The list found in the player view is moved, inside a container, to a playlist and a music
// library view in the same folder, and a content host takes its place. The names of the list and
// of the member are matched in any case.
TEST(SkinConverter3200To4000, ThePlayersListMovesIntoViewsOfItsOwn) {
  TEKOSkin Skin;
  TEKOSkinFiles* Files = Skin.Files();
  // Level by level: the list in g is found before anything under h; after it nothing more under
  // g is looked at, neither its later sibling nor the children of its siblings, while h is.
  Put(*Files, u"views\\phone\\Main.Player.xml",
      "<r><g>"
      "<k><l name='dialogs.playlist.list'/></k>"
      "<l name='Dialogs.Playlist.List' placement_margins='1 2 3 4' a='1'><com.orvo.skinengine.controls."
      "SkinnedDragSortListView/></l>"
      "<l name='dialogs.playlist.list'/>"
      "</g><h><m><l name='dialogs.playlist.list' b='2'/></m></h></r>");
  Put(*Files, u"views\\phone\\main.playlist.xml", "<old/>");
  StepTo(4000)->Execute(&Skin);
  // Of the four lists two are replaced, the second under g and the one under h and m. Each host
  // takes over the list's attributes and children and gets its own element name and name
  // attribute, so the margins stay in the player view.
  ExpectMember(
      Files, u"views\\phone\\Main.Player.xml",
      "<r><g>"
      "<k><l name='dialogs.playlist.list'/></k>"
      "<com.orvo.skinengine.controls.ContentHostView name='main.content.host' placement_margins='1 2 3 4' "
      "a='1'><com.orvo.skinengine.controls.SkinnedListView/></com.orvo.skinengine.controls.ContentHostView>"
      "<l name='dialogs.playlist.list'/>"
      "</g><h><m><com.orvo.skinengine.controls.ContentHostView name='main.content.host' b='2'/></m></h></r>");
  // Each match writes both views; the later one wins, and the player view's old playlist member,
  // processed before, is replaced.
  const char* Last =
      "<com.orvo.skinengine.controls.SkinnedContainer background_color='@colors.background'>"
      "<l name='dialogs.playlist.list' b='2'/></com.orvo.skinengine.controls.SkinnedContainer>";
  ExpectMember(Files, u"views\\phone\\main.playlist.xml", Last);
  ExpectMember(Files, u"views\\phone\\main.musiclibrary.xml", Last);
  // The new views go to the folder of the player view, here phone, and not to the top of views.
  EXPECT_FALSE(Files->Contains(u"views\\main.playlist.xml"));
}

// With a single list nothing overwrites the result, so the moved element can be checked in full.
// It loses placement_margins, which stay on the host in the player view, and keeps its other
// attribute. The child list appears in both places, already under its new class.
TEST(SkinConverter3200To4000, TheFirstListMovedKeepsItsChildrenWithoutMargins) {
  TEKOSkin Skin;
  Put(*Skin.Files(), u"views\\main.player.xml",
      "<r><l name='dialogs.playlist.list' placement_margins='1 2 3 4' a='1'>"
      "<com.orvo.skinengine.controls.SkinnedDragSortListView/></l></r>");
  StepTo(4000)->Execute(&Skin);
  ExpectMember(Skin.Files(), u"views\\main.playlist.xml",
               "<com.orvo.skinengine.controls.SkinnedContainer background_color='@colors.background'>"
               "<l name='dialogs.playlist.list' a='1'><com.orvo.skinengine.controls.SkinnedListView/></l>"
               "</com.orvo.skinengine.controls.SkinnedContainer>");
  ExpectMember(Skin.Files(), u"views\\main.player.xml",
               "<r><com.orvo.skinengine.controls.ContentHostView name='main.content.host' "
               "placement_margins='1 2 3 4' a='1'><com.orvo.skinengine.controls.SkinnedListView/>"
               "</com.orvo.skinengine.controls.ContentHostView></r>");
}

// ---------------------------------------------------------------------------------------------
// 4000 to 4200

TEST(SkinConverter4000To4200, OnlyRewritesTheXmlMembers) {
  // Both members hold things the step to 4000 would change: an item view it copies, a drag and
  // sort list it replaces and a playlist name it turns into the content host. All of them must
  // come through this step as they are.
  TEKOSkin Skin;
  TEKOSkinFiles* Files = Skin.Files();
  const char* View =
      "<c name='common.playlist.item'><com.orvo.skinengine.controls.SkinnedDragSortListView/></c>";
  Put(*Files, u"views\\common.playlist.item.xml", View);
  Put(*Files, u"views\\main.xml", "<r><b name='playlist'/></r>");
  StepTo(4200)->Execute(&Skin);
  ExpectMember(Files, u"views\\common.playlist.item.xml", View);
  ExpectMember(Files, u"views\\main.xml", "<r><b name='playlist'/></r>");
  // The document is equal but the text is not, which proves the member was written back and not
  // just skipped.
  EXPECT_NE(MemberText(Files, u"views\\main.xml"), "<r><b name='playlist'/></r>");
  // No card, thumbnail or summary view has been added, which the step to 4000 would have done.
  EXPECT_EQ(Files->Count(), 2);
  EXPECT_EQ(Skin.Details()->Version(), 4200);
}

}  // namespace
