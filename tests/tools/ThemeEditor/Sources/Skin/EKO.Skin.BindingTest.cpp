// The preview binding: the Boolean link dialect (priorities, both operands evaluated, strict
// names, the text form compiling back to the same links), binders and controllers feeding texts
// and click actions to the controls of a loaded view, binding links driving states and
// visibility, the interact controllers' registry, and what freeing a bound control or a link text
// that does not compile leaves behind.
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "OXC/Base/OXC.Classes.StringList.h"
#include "SkinControlsTestSupport.h"
#include "SkinTestSupport.h"
#include "TestSupport.h"
#include "platform/rtl/System.TypInfo.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Binding.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Controls.Edit.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Controls.ImageDisplay.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Controls.Label.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Controls.Skinned.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Controls.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.h"

namespace {

using skincontrols_test::Element;
using skincontrols_test::TViewFiles;
using skincontrols_test::Utf8;

// ---------------------------------------------------------------------------------------------
// The dialect on its own.

// A variable that counts how often it is read.
class TSpyVariable : public TEKOBindingLinkVariable {
 public:
  using TEKOBindingLinkVariable::TEKOBindingLinkVariable;
  Boolean Read() const override {
    ++Reads;
    return TEKOBindingLinkVariable::Read();
  }
  mutable Integer Reads = 0;
};

class TSpyFactory : public TEKOBindingLinkExpressionFactory {
 public:
  using TEKOBindingLinkExpressionFactory::TEKOBindingLinkExpressionFactory;
  std::map<std::string, TSpyVariable*> Spies;

 protected:
  TOwned<TEKOBindingLinkVariable> CreateVariable(const UnicodeString& Name) override {
    auto Spy = MakeOwned<TSpyVariable>(ActivityController(), Name);
    Spies[Utf8(Name)] = Spy.get();
    return Spy;
  }
};

// The link names an expression reads, through its tree.
void CollectLinks(const TOXCExpressionElement* E, std::multiset<std::string>& Names) {
  auto* F = dynamic_cast<const TOXCExpressionElementFunction*>(E);
  if (!F) return;
  if (F->Info()->Is<TEKOBindingLinkVariable>()) Names.insert(Utf8(F->Info()->Name()));
  for (Integer I = 0; I < F->Params().Count(); ++I)
    CollectLinks(F->Params().Items(I), Names);
}

Boolean Value(TOXCExpression* Expression) {
  return Expression->Evaluate(nullptr).AsBoolean();
}

TEST(BindingLinks, OperatorsBindByTheirPrioritiesOverEveryAssignment) {
  TEKOActivityController Controller;
  using F = std::function<bool(bool, bool, bool)>;
  struct TCase {
    const char16_t* Text;
    F Expected;
    const char16_t* TextForm;
  };
  const TCase Cases[] = {
      // "and" binds tighter than "or".
      {u"a and b or c", [](bool a, bool b, bool c) { return (a && b) || c; }, u"(a and b) or c"},
      {u"a or b and c", [](bool a, bool b, bool c) { return a || (b && c); }, u"a or (b and c)"},
      // "not" binds tighter than "xor".
      {u"not a xor b", [](bool a, bool b, bool) { return !a != b; }, u"(not a) xor b"},
      {u"!a and b", [](bool a, bool b, bool) { return !a && b; }, u"(! a) and b"},
      // "or" and "xor" share a priority and group from the left.
      {u"a xor b or c", [](bool a, bool b, bool c) { return (a != b) || c; }, u"(a xor b) or c"},
      {u"a or b xor c", [](bool a, bool b, bool c) { return (a || b) != c; }, u"(a or b) xor c"},
      {u"not (a or b)", [](bool a, bool b, bool) { return !(a || b); }, u"not (a or b)"},
      {u"!!a", [](bool a, bool, bool) { return a; }, u"! (! a)"},
      // Operator names ignore case; separators are blanks, line breaks and tabs.
      {u"a\tAND\r\nb", [](bool a, bool b, bool) { return a && b; }, u"a and b"},
      {u"a", [](bool a, bool, bool) { return a; }, u"a"},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Utf8(Case.Text));
    auto Expression = Controller.LinkFactory()->Compile(Case.Text, false);
    EXPECT_EQ(Expression->ToString(), Case.TextForm);
    for (int Bits = 0; Bits < 8; ++Bits) {
      const bool A = Bits & 1, B = Bits & 2, C = Bits & 4;
      Controller.SetLink(u"a", A);
      Controller.SetLink(u"b", B);
      Controller.SetLink(u"c", C);
      EXPECT_EQ(Value(Expression.get()), Case.Expected(A, B, C)) << Bits;
    }
  }
}

TEST(BindingLinks, BothOperandsAreAlwaysEvaluated) {
  TEKOActivityController Controller;
  TOwned<TSpyFactory> Factory = MakeOwned<TSpyFactory>(&Controller);
  struct TCase {
    const char16_t* Text;
    Boolean A;
    Boolean Result;
  };
  // Each first operand alone decides the result; the second is read all the same.
  const TCase Cases[] = {{u"a and b", false, false}, {u"a or b", true, true}, {u"a xor b", true, true}};
  Controller.SetLink(u"b", false);
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Utf8(Case.Text));
    Controller.SetLink(u"a", Case.A);
    auto Expression = Factory->Compile(Case.Text, false);
    const Integer Before = Factory->Spies.at("b")->Reads;
    EXPECT_EQ(Value(Expression.get()), Case.Result);
    EXPECT_EQ(Factory->Spies.at("b")->Reads, Before + 1);
  }
  // One variable per name, whatever number of expressions read it.
  EXPECT_EQ(Factory->VariableCount(), 2);
}

TEST(BindingLinks, StrictModeRefusesNamesThatAreNoLinks) {
  TEKOActivityController Controller;
  Controller.SetLink(u"dialogs.player.links.isPlaying", false);
  auto Factory = MakeOwned<TEKOBindingLinkExpressionFactory>(&Controller);
  // Off after construction: any name is a link.
  EXPECT_FALSE(Factory->Strict());
  EXPECT_FALSE(Value(Factory->Compile(u"unknown", true).get()));
  Factory->SetStrict(true);
  EXPECT_NO_THROW(Factory->Compile(u"not dialogs.player.links.isPlaying", true));
  ExpectRaises<EOXCExpressionCompiler>(
      [&] { Factory->Compile(u"dialogs.player.links.isPlaying and isPaused", true); },
      u"The isPaused is invalid variable");
  // Names compare exactly.
  ExpectRaises<EOXCExpressionCompiler>([&] { Factory->Compile(u"Dialogs.player.links.isPlaying", true); },
                                       u"The Dialogs.player.links.isPlaying is invalid variable");
  // Without a controller no name is a link.
  auto Alone = MakeOwned<TEKOBindingLinkExpressionFactory>(nullptr);
  Alone->SetStrict(true);
  ExpectRaises<EOXCExpressionCompiler>([&] { Alone->Compile(u"a", true); }, u"The a is invalid variable");
}

TEST(BindingLinks, TextThatDoesNotCompileRaisesTheCompilersError) {
  TEKOActivityController Controller;
  const char16_t* Bad[] = {u"", u"a and", u"a b", u"(a", u"a)", u"a ! b", u"a not b", u"not", u"()",
                           // Operands side by side, or a bracket where none may stand.
                           u"a b and", u"or not or", u"a (and b)", u"(a) (b)", u"a and ()"};
  for (const char16_t* Text : Bad) {
    SCOPED_TRACE(Utf8(Text));
    EXPECT_THROW(Controller.LinkFactory()->Compile(Text, false), Exception);
  }
  // A word that names an operator of the other arity is a link where an operand stands: "and"
  // alone reads the link "and".
  auto Expression = Controller.LinkFactory()->Compile(u"or and b", false);
  Controller.SetLink(u"or", true);
  Controller.SetLink(u"b", true);
  EXPECT_TRUE(Value(Expression.get()));
}

// The link editor compiles with folding in strict mode and keeps the text form: that text must
// read the same links and give the same value for every assignment.
TEST(BindingLinks, TheTextFormCompilesBackToTheSameLinks) {
  TEKOActivityController Controller;
  const UnicodeString Names[] = {u"a", u"b", u"dialogs.player.links.isPlaying"};
  for (const UnicodeString& Name : Names)
    Controller.SetLink(Name, false);
  auto Editor = MakeOwned<TEKOBindingLinkExpressionFactory>(&Controller);
  Editor->SetStrict(true);
  const char16_t* Texts[] = {u"a and b or dialogs.player.links.isPlaying",
                             u"!(a xor b) and not not a",
                             u"(((a)))",
                             u"a or (b or (a and (b xor dialogs.player.links.isPlaying)))",
                             u"!a\r\nand\t!b",
                             u"not (a and b) xor (a or !b)"};
  for (const char16_t* Text : Texts) {
    SCOPED_TRACE(Utf8(Text));
    auto First = Editor->Compile(Text, true);
    const UnicodeString Form = First->ToString();
    auto Second = Editor->Compile(Form, true);
    EXPECT_EQ(Second->ToString(), Form);
    std::multiset<std::string> A, B;
    CollectLinks(First->Root(), A);
    CollectLinks(Second->Root(), B);
    EXPECT_EQ(A, B);
    // Links are never folded away.
    EXPECT_FALSE(First->Root()->IsConstant());
    for (int Bits = 0; Bits < 8; ++Bits) {
      for (int I = 0; I < 3; ++I)
        Controller.SetLink(Names[I], (Bits >> I) & 1);
      EXPECT_EQ(Value(First.get()), Value(Second.get())) << Bits;
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Views with a controller.

class Binding : public ::testing::Test, protected TViewFiles {
 protected:
  void SetUp() override {
    RegisterClasses({TEKOSkinnedControl::StaticClass()});
    SavedPagerClass = EKOPagerControllerClass();
    SetEKOPagerControllerClass({});
  }
  // The start-up's pager class comes back: later tests make real pagers.
  void TearDown() override {
    SetEKOPagerControllerClass(SavedPagerClass);
    UnRegisterClass(TEKOSkinnedControl::StaticClass());
  }

  TEKOPagerControllerClass SavedPagerClass;

  TOwned<TEKOBaseControl> LoadView(const std::string& Inner) {
    PutView(u"v", Element("SkinnedContainer", R"( name="_root")", Inner));
    return Load(u"v", &Controller);
  }
  template <class T = TEKOSkinnedControl>
  static T* Find(const TOwned<TEKOBaseControl>& Root, const UnicodeString& ID) {
    auto* Control = dynamic_cast<T*>(Root->FindControl(ID));
    EXPECT_NE(Control, nullptr) << Utf8(ID);
    return Control;
  }

  // Declared first: every view of a test is freed before it.
  TEKOActivityController Controller;
};

TEST_F(Binding, PlayAndPauseButtonsShowOneAtATime) {
  auto Root =
      LoadView(Element("SkinnedControl", R"( name="_play" bVisibility="!dialogs.player.links.isPlaying")") +
               Element("SkinnedControl", R"( name="_pause" bVisibility="dialogs.player.links.isPlaying")"));
  auto* Play = Find(Root, u"_play");
  auto* Pause = Find(Root, u"_pause");
  // A link that was never set reads false.
  EXPECT_TRUE(Play->Visible());
  EXPECT_FALSE(Pause->Visible());
  for (Boolean Playing : {true, false, true}) {
    Controller.SetLink(u"dialogs.player.links.isPlaying", Playing);
    EXPECT_NE(Play->Visible(), Pause->Visible());
    EXPECT_EQ(Pause->Visible(), Playing);
  }
}

TEST_F(Binding, AHighlightLinkSetsTheStateIndexOfSkinnedControlsOnly) {
  auto Root = LoadView(Element("SkinnedControl", R"( name="_c" bHighlight="hl")") +
                       Element("SkinnedContainer", R"( name="_box" bHighlight="hl")"));
  auto* C = Find(Root, u"_c");
  EXPECT_EQ(C->StateIndex(), 0);
  Controller.SetLink(u"hl", true);
  EXPECT_EQ(C->StateIndex(), 1);
  Controller.SetLink(u"hl", false);
  EXPECT_EQ(C->StateIndex(), 0);
  // The container has no states; its link is kept and does nothing.
  EXPECT_EQ(Controller.BindingLinks().size(), 2u);
}

TEST_F(Binding, SettingTheSameLinkTwiceLeavesOneBindingLink) {
  auto Root = LoadView(Element("SkinnedControl", R"( name="_c")"));
  TEKOBindings* B = Find(Root, u"_c")->Bindings();
  B->SetLinkHighlight(u"a");
  B->SetLinkHighlight(u"a");
  B->SetLinkVisibility(u"a");
  EXPECT_EQ(Controller.BindingLinks().size(), 2u);
  B->SetLinkHighlight(u"b");
  ASSERT_EQ(Controller.BindingLinks().size(), 2u);
  EXPECT_EQ(Controller.BindingLinks()[1]->Expression()->ToString(), u"b");
  B->SetLinkHighlight(u"");
  B->SetLinkVisibility(u"");
  EXPECT_TRUE(Controller.BindingLinks().empty());
}

TEST_F(Binding, ClearForgetsTheLinksButKeepsTheVariables) {
  Controller.SetVariable(u"IsPlaying", true);
  Controller.SetLink(u"a", true);
  EXPECT_TRUE(Controller.GetLink(u"a"));
  EXPECT_TRUE(VarIsEmpty(Controller.GetVariable(u"missing")));
  Controller.SetText(u"play", u"Play");
  Controller.Clear();
  EXPECT_FALSE(Controller.GetLink(u"a"));
  EXPECT_EQ(Controller.ControllerCount(), 0);
  EXPECT_EQ(Controller.BinderCount(), 0);
  EXPECT_TRUE(Controller.GetVariable(u"IsPlaying").AsBoolean());
}

TEST_F(Binding, ChangingTheBinderMovesTheControlAndAppliesTheNewText) {
  Controller.SetText(u"X", u"text of X");
  Controller.SetText(u"Y", u"text of Y");
  auto Root = LoadView(Element("SkinnedEdit", R"( name="_e" binder="X")"));
  auto* Edit = Find<TEKOSkinnedEdit>(Root, u"_e");
  EXPECT_EQ(Edit->PreviewText(), u"text of X");
  Edit->Bindings()->SetBinder(u"Y");
  EXPECT_EQ(Edit->PreviewText(), u"text of Y");
  EXPECT_TRUE(Controller.GetBinder(u"X")->Controls().empty());
  EXPECT_EQ(Controller.GetBinder(u"Y")->Controls(), std::vector<TEKOBaseControl*>{Edit});
  // A new text reaches every bound control at once.
  Controller.SetText(u"Y", u"again");
  EXPECT_EQ(Edit->PreviewText(), u"again");
  Controller.SetText(u"X", u"not mine");
  EXPECT_EQ(Edit->PreviewText(), u"again");
}

TEST_F(Binding, LabelsShowTheBindersTextUnlessTheirOwnTextIsSet) {
  Controller.SetText(u"X", u"text of X");
  Controller.SetText(u"Y", u"text of Y");
  auto Root = LoadView(Element("SkinnedLabel", R"( name="_empty" binder="X")") +
                       Element("SkinnedLabel", R"( name="_own" binder="X" text="Own")"));
  auto* Empty = Find<TEKOSkinnedLabel>(Root, u"_empty");
  auto* Own = Find<TEKOSkinnedLabel>(Root, u"_own");
  EXPECT_EQ(Empty->DisplayText(), u"text of X");
  EXPECT_EQ(Own->PreviewText(), u"text of X");
  EXPECT_FALSE(Own->UsePreviewText());
  EXPECT_EQ(Own->DisplayText(), u"Own");
  // Moving to another binder takes that binder's text at once.
  Empty->Bindings()->SetBinder(u"Y");
  EXPECT_EQ(Empty->DisplayText(), u"text of Y");
  EXPECT_EQ(Controller.GetBinder(u"X")->Controls(), std::vector<TEKOBaseControl*>{Own});
}

TEST_F(Binding, ATrackInfoLabelShowsItsTemplateFormattedWhileTextKeepsIt) {
  auto Root = LoadView(Element("SkinnedLabel", R"( name="_title" binder="title" text="%R - %T")") +
                       Element("SkinnedEdit", R"( name="_edit" binder="title")"));
  auto* Label = Find<TEKOSkinnedLabel>(Root, u"_title");
  Controller.GetController(u"title", &EKOCreateController<TEKOControllerTrackInfo>);
  EXPECT_EQ(Label->Text(), u"%R - %T");
  EXPECT_TRUE(Label->UsePreviewText());
  EXPECT_EQ(Label->DisplayText(), u"Artist - Title");
  // A new template is formatted as soon as it is set.
  Label->SetText(u"%Playlist");
  EXPECT_EQ(Label->DisplayText(), u"Playlist Title");
  EXPECT_EQ(Label->Text(), u"%Playlist");
  // Controls that are no labels get the controller's text as any controller gives it.
  Controller.SetText(u"title", u"demo");
  EXPECT_EQ(Find<TEKOSkinnedEdit>(Root, u"_edit")->PreviewText(), u"demo");
  EXPECT_EQ(Label->DisplayText(), u"Playlist Title");
}

TEST_F(Binding, AHighlightLinkSetsAButtonsHighlightedState) {
  auto Root = LoadView(Element("SkinnedButton", R"( name="_b" bHighlight="dialogs.player.links.isShuffle")"));
  auto* Button = Find<TEKOSkinnedButton>(Root, u"_b");
  EXPECT_FALSE(Button->Highlighted());
  Controller.SetLink(u"dialogs.player.links.isShuffle", true);
  EXPECT_TRUE(Button->Highlighted());
  // Not through the state index.
  EXPECT_EQ(Button->StateIndex(), 0);
  Controller.SetLink(u"dialogs.player.links.isShuffle", false);
  EXPECT_FALSE(Button->Highlighted());
}

TEST_F(Binding, AButtonClickedThroughMouseUpRunsTheAction) {
  auto Root = LoadView(Element("SkinnedButton", R"( name="_b" binder="dialogs.player.value.play")"));
  auto* Button = Find<TEKOSkinnedButton>(Root, u"_b");
  std::vector<Boolean> PressedWhenRun;
  Controller.SetAction(u"dialogs.player.value.play",
                       [&](TEKOActivityController*) { PressedWhenRun.push_back(Button->Pressed()); });
  Button->MouseDown(2, 2);
  EXPECT_TRUE(PressedWhenRun.empty());
  Button->MouseUp();
  // The click runs before the pressed state ends.
  EXPECT_EQ(PressedWhenRun, std::vector<Boolean>{true});
  EXPECT_FALSE(Button->Pressed());
}

TEST_F(Binding, AClickThroughMouseUpRunsTheBindersAction) {
  auto Root = LoadView(Element("SkinnedControl", R"( name="_c" binder="play")"));
  auto* C = Find(Root, u"_c");
  std::vector<TEKOActivityController*> Calls;
  // No action yet: the click does nothing.
  C->MouseDown(1, 1);
  C->MouseUp();
  Controller.SetAction(u"play", [&](TEKOActivityController* Sender) { Calls.push_back(Sender); });
  C->MouseDown(1, 1);
  C->MouseUp();
  EXPECT_EQ(Calls, std::vector<TEKOActivityController*>{&Controller});
  // Leaving the binder clears the click handler.
  C->Bindings()->SetBinder(u"");
  C->MouseUp();
  EXPECT_EQ(Calls.size(), 1u);
  // Back in the binder the action applies again; clearing the controllers clears it.
  C->Bindings()->SetBinder(u"play");
  C->MouseUp();
  EXPECT_EQ(Calls.size(), 2u);
  Controller.Clear();
  C->MouseUp();
  EXPECT_EQ(Calls.size(), 2u);
}

TEST_F(Binding, ApplyAndControlTextsReachTheControlOrItsSubControl) {
  auto Root =
      LoadView(Element("SkinnedContainer", R"( name="_box")", Element("SkinnedEdit", R"( name="_inner")")) +
               Element("SkinnedControl", R"( name="_plain")"));
  auto* Inner = Find<TEKOSkinnedEdit>(Root, u"_inner");
  TEKOActivityController::SetControlText(Find<TEKOBaseControl>(Root, u"_box"), u"_INNER", u"by sub id");
  EXPECT_EQ(Inner->PreviewText(), u"by sub id");
  // A control that takes no text and a missing sub id are left alone.
  TEKOActivityController::SetControlText(Find(Root, u"_plain"), UnicodeString(), u"ignored");
  TEKOActivityController::SetControlText(Root.get(), u"_missing", u"ignored");
  Controller.SetText(u"id", u"applied");
  Controller.Apply(u"id", Inner);
  EXPECT_EQ(Inner->PreviewText(), u"applied");
  // Apply makes a missing controller, which has no text.
  Controller.Apply(u"other", Inner);
  EXPECT_EQ(Inner->PreviewText(), u"");
}

TEST_F(Binding, AlbumArtTakesThePlaceOfAPlainControllerWithItsTextAndAction) {
  auto Root = LoadView(Element("SkinnedControl", R"( name="_c" binder="art")"));
  Integer Clicks = 0;
  Controller.SetText(u"art", u"cover");
  Controller.SetAction(u"art", [&](TEKOActivityController*) { ++Clicks; });
  Controller.SetAlbumArt(u"art", nullptr);
  auto* Art = dynamic_cast<TEKOControllerAlbumArt*>(Controller.GetController(u"art"));
  ASSERT_NE(Art, nullptr);
  EXPECT_EQ(Art->Text(), u"cover");
  EXPECT_EQ(Controller.GetBinder(u"art")->Controller(), Art);
  Find(Root, u"_c")->MouseUp();
  EXPECT_EQ(Clicks, 1);
  // The second time the same controller gets the picture.
  Controller.SetAlbumArt(u"art", nullptr);
  EXPECT_EQ(Controller.GetController(u"art"), Art);
}

TEST_F(Binding, AlbumArtReachesTheBoundImageDisplaysAndTheirSubDisplays) {
  auto Root = LoadView(
      Element("SkinnedImageDisplay", R"( name="_art" binder="art")") +
      Element("SkinnedContainer", R"( name="_box")", Element("SkinnedImageDisplay", R"( name="_inner")")) +
      Element("SkinnedControl", R"( name="_plain" binder="art")"));
  auto* Art = Find<TEKOSkinnedImageDisplay>(Root, u"_art");
  auto* Inner = Find<TEKOSkinnedImageDisplay>(Root, u"_inner");
  TOXCImage Cover;
  TOXCImage Other;
  Controller.SetAlbumArt(u"art", &Cover);
  EXPECT_EQ(Art->Picture(), &Cover);
  EXPECT_EQ(Inner->Picture(), nullptr);  // not bound
  Controller.SetAlbumArt(u"art", &Other);
  EXPECT_EQ(Art->Picture(), &Other);
  Controller.SetAlbumArt(u"art", nullptr);
  EXPECT_EQ(Art->Picture(), nullptr);
  // By sub id; a control that shows no picture is left alone.
  TEKOActivityController::SetControlImage(Find<TEKOBaseControl>(Root, u"_box"), u"_INNER", &Cover);
  EXPECT_EQ(Inner->Picture(), &Cover);
  TEKOActivityController::SetControlImage(Find(Root, u"_plain"), UnicodeString(), &Cover);
  TEKOActivityController::SetControlImage(Inner, UnicodeString(), nullptr);
  EXPECT_EQ(Inner->Picture(), nullptr);
}

TEST(TrackInfo, TemplatesFormatAgainstTheDemoTrackWithThePlaylistMacro) {
  struct TCase {
    const char16_t* Template;
    const char16_t* Shown;
  };
  const TCase Cases[] = {
      {u"%R - %T", u"Artist - Title"},
      {u"%Playlist: %Year", u"Playlist Title: 2007"},
      {u"plain text", u"plain text"},
      // The dialect never raises on a syntax error.
      {u"%Unknown(", u"%Unknown("},
  };
  for (const TCase& Case : Cases)
    EXPECT_EQ(TEKOControllerTrackInfo::FormatTemplate(Case.Template), Case.Shown) << Utf8(Case.Template);
  EXPECT_EQ(TEKOControllerTrackInfoFactory::Instance(), TEKOControllerTrackInfoFactory::Instance());
}

// ---------------------------------------------------------------------------------------------
// Mended: a freed control leaves its binder and its binding links.

TEST_F(Binding, AFreedControlLeavesNoEntryBehind) {
  auto Root =
      LoadView(Element("SkinnedControl", R"( name="_gone" binder="play" bHighlight="a" bVisibility="!a")") +
               Element("SkinnedContainer", R"( name="_box")",
                       Element("SkinnedEdit", R"( name="_inner" binder="play" bVisibility="a or b")")) +
               Element("SkinnedControl", R"( name="_stays" binder="play" bVisibility="a")"));
  Controller.SetAction(u"play", [](TEKOActivityController*) {});
  ASSERT_EQ(Controller.BindingLinks().size(), 4u);
  FreeObject(Root->FindControl(u"_gone"));
  // A whole subtree goes the same way.
  FreeObject(Root->FindControl(u"_box"));
  auto* Stays = Find(Root, u"_stays");
  EXPECT_EQ(Controller.GetBinder(u"play")->Controls(), std::vector<TEKOBaseControl*>{Stays});
  ASSERT_EQ(Controller.BindingLinks().size(), 1u);
  EXPECT_EQ(Controller.BindingLinks()[0]->Control(), Stays);
  // What the sanitizers would catch on a dangling entry.
  Controller.SetText(u"play", u"text");
  Controller.SetLink(u"a", true);
  EXPECT_TRUE(Stays->Visible());
  Controller.Clear();
}

TEST_F(Binding, UnloadingFreesTheRootBeforeTheControllerIsCleared) {
  auto Root = LoadView(Element("SkinnedControl", R"( name="_c" binder="play" bHighlight="a")") +
                       Element("SkinnedEdit", R"( name="_e" binder="title")"));
  Controller.SetAction(u"play", [](TEKOActivityController*) {});
  Controller.SetText(u"title", u"Title");
  Root.reset();
  EXPECT_TRUE(Controller.BindingLinks().empty());
  EXPECT_TRUE(Controller.GetBinder(u"play")->Controls().empty());
  Controller.SetText(u"title", u"again");
  Controller.SetLink(u"a", true);
  Controller.Clear();
}

// Mended: Rebind compiles the new text before it lets the old links go.
TEST_F(Binding, ALinkTextThatDoesNotCompileChangesNothing) {
  auto Root = LoadView(Element("SkinnedControl", R"( name="_c" bVisibility="a" bHighlight="b")"));
  auto* C = Find(Root, u"_c");
  EXPECT_FALSE(C->Visible());
  EXPECT_THROW(C->Bindings()->SetLinkVisibility(u"a and ("), EOXCExpressionCompiler);
  EXPECT_THROW(C->Bindings()->SetLinkHighlight(u"b b"), EOXCExpressionCompiler);
  EXPECT_EQ(C->Bindings()->LinkVisibility(), u"a");
  EXPECT_EQ(C->Bindings()->LinkHighlight(), u"b");
  EXPECT_EQ(Controller.BindingLinks().size(), 2u);
  // Still followed.
  Controller.SetLink(u"a", true);
  Controller.SetLink(u"b", true);
  EXPECT_TRUE(C->Visible());
  EXPECT_EQ(C->StateIndex(), 1);
}

// ---------------------------------------------------------------------------------------------
// Interact controllers.

std::vector<std::string>* GInteract = nullptr;

void NoteInteract(const std::string& Event) {
  if (GInteract) GInteract->push_back(Event);
}

class TTestPager : public TEKOInteractController {
 public:
  using TEKOInteractController::TEKOInteractController;
  void DoInteract(TEKOBaseControl* Control) override {
    NoteInteract("interact " + Utf8(Control->ID()));
    // A report of its own work comes back while it runs.
    if (auto* Skinned = dynamic_cast<TEKOSkinnedControl*>(Control))
      Skinned->SetStateIndex(Skinned->StateIndex() + 1);
    DoChange();
  }
  void Attach(TEKOBaseControl* Root) override {
    NoteInteract("attach " + Utf8(Id()) + " in " + Utf8(Root->ID()));
    if (auto* Hooked = dynamic_cast<TEKOSkinnedControl*>(Root->FindControl(Id() + u"_tab1")))
      Hooked->SetInteractEvent(this);
  }
};

TOwned<TEKOInteractController> CreateTestPager(TEKOActivityController* Controller, const UnicodeString& ID) {
  return MakeOwned<TTestPager>(Controller, ID);
}

void SetTestCaptions(TEKOInteractController* Pager, const TOXCStringList* Captions) {
  NoteInteract("captions " + Utf8(Pager->Id()) + (Captions ? " " + Utf8(Captions->GetString(0)) : " none"));
}

class Interact : public Binding {
 protected:
  void SetUp() override {
    Binding::SetUp();
    GInteract = &Events;
  }
  void TearDown() override {
    GInteract = nullptr;
    Binding::TearDown();
  }
  const TNotifyEvent OnChange{[](TObject*) { NoteInteract("change"); }};
  std::vector<std::string> Events;
};

TEST_F(Interact, APagerIsMadeOncePerIDAndTakesCaptionsAndHandlerEveryTime) {
  auto Root = LoadView(Element("SkinnedControl", R"( name="_p_tab1")"));
  // Without the pager's class nothing is linked.
  Controller.AttachPager(Root.get(), u"_p", nullptr, nullptr);
  EXPECT_TRUE(Controller.InteractControllers().empty());
  SetEKOPagerControllerClass({&CreateTestPager, &SetTestCaptions});
  Controller.AttachPager(Root.get(), u"", OnChange, nullptr);
  EXPECT_TRUE(Controller.InteractControllers().empty());
  TOXCStringList Captions(u"One", true);
  Controller.AttachPager(Root.get(), u"_p", nullptr, &Captions);
  Controller.AttachPager(Root.get(), u"_P", OnChange, nullptr);
  EXPECT_EQ(Events, (std::vector<std::string>{"attach _p in _root", "captions _p One", "captions _p none"}));
  ASSERT_EQ(Controller.InteractControllers().size(), 1u);
  EXPECT_EQ(Controller.FindInteractController(u"_P"), Controller.InteractControllers()[0].get());
  EXPECT_EQ(Controller.FindInteractController(u"_q"), nullptr);
  // A state change of the hooked control reaches it once, not again for its own change.
  Events.clear();
  auto* Tab = Find(Root, u"_p_tab1");
  Tab->SetStateIndex(5);
  EXPECT_EQ(Events, (std::vector<std::string>{"interact _p_tab1", "change"}));
  EXPECT_EQ(Tab->StateIndex(), 6);
  Tab->SetInteractEvent(nullptr);
}

TEST_F(Interact, RenamesAndAttachmentsReachEveryInteractController) {
  auto Root =
      LoadView(Element("SkinnedContainer", R"( name="_p")") + Element("SkinnedContainer", R"( name="_q")"));
  Controller.AddInteractController(MakeOwned<TTestPager>(&Controller, u"_p"));
  Controller.AddInteractController(MakeOwned<TTestPager>(&Controller, u"_q"));
  Controller.AttachInteractControllers(Root.get());
  EXPECT_EQ(Events, (std::vector<std::string>{"attach _p in _root", "attach _q in _root"}));
  // The ID setter renames through the controller; the id matches exactly.
  Find<TEKOBaseControl>(Root, u"_p")->SetID(u"_renamed");
  Controller.RenameInteract(u"_Q", u"_other");
  EXPECT_EQ(Controller.InteractControllers()[0]->Id(), u"_renamed");
  EXPECT_EQ(Controller.InteractControllers()[1]->Id(), u"_q");
  Controller.Clear();
  EXPECT_TRUE(Controller.InteractControllers().empty());
}

}  // namespace
