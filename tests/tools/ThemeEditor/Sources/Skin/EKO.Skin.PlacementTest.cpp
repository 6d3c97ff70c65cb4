/*
 * Checks how placement records turn attribute texts into numbers, rectangles and hide conditions.
 * Most tests set up a small tree of fake controls, put values into a child's record through its
 * setters or from an XML element, then compare evaluated numbers, laid-out bounds or written
 * attributes. A value given as text is compiled when it is set, while its result is worked out
 * later against a control, so the tests check errors at set time apart from results at evaluation
 * time. The dialect tests skip the record and compile texts directly, passing the control that
 * serves as context. Change notices counted by the fake control show which setters really altered
 * something.
 */
#include <limits>

#include <gtest/gtest.h>

#include "OXC/Base/OXC.Utils.Stream.h"
#include "PlacementTestSupport.h"
#include "SkinColorsTestSupport.h"
#include "TestSupport.h"
#include "platform/rtl/System.Streams.h"
#include "platform/rtl/System.TypInfo.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Placement.h"

using placement_test::TFakeControl;

namespace {

// A view root of Width x Height at the origin with one child "_c" loaded from Attributes.
struct TView {
  // The root starts at 0,0, so Width and Height are also its right and bottom edges, and the
  // child's bounds read the same in the root's coordinates as in its parent's. The child starts
  // with an empty rectangle, so any bounds a test sees later come from Layout.
  TView(Integer Width, Integer Height) : Root(u"root", TRect(0, 0, Width, Height)) {
    Child = Root.Add(u"_c", TRect(0, 0, 0, 0));
  }
  TFakeControl Root;
  // Points to the control that Root.Add returned. A copied TView would still point at the child of
  // the one it was copied from, so views are used in place.
  TFakeControl* Child;
};

// Adds a new element to Document and fills it in the order given. The caller holds Document in a
// named variable for as long as it uses the node, since the returned pointer is a plain one.
TOXCXMLNode* ElementOf(TOXCXMLDocument& Document,
                       std::initializer_list<std::pair<const char16_t*, const char16_t*>> Attributes) {
  TOXCXMLNode* Node = Document.Add(u"e");
  for (const auto& [Name, Value] : Attributes)
    Node->Attributes()->Add(Name, Value);
  return Node;
}

// "name=value;" for each attribute, in the order written.
std::string AttributesOf(const TOXCXMLNode* Node) {
  // The result keeps both the order and the letter case of the names, so a comparison with it also
  // fails when an attribute moves, is doubled or is renamed.
  std::string Text;
  const TOXCXMLAttributes* A = Node->Attributes();
  for (Integer I = 0; I < A->Count(); ++I)
    Text += U8(A->GetItem(I)->Name) + "=" + U8(A->GetItem(I)->Value) + ";";
  return Text;
}

// One row of the attribute table: what is loaded, the parent's size, and the three results
// expected from it.
struct TEdgeCase {
  const char* Name;
  // An initializer_list does not own its pairs. Their array lives as long as the Cases array whose
  // braces they are written in, so a row must not be copied somewhere that outlives Cases.
  std::initializer_list<std::pair<const char16_t*, const char16_t*>> Attributes;
  Integer ParentWidth, ParentHeight;
  TRect Bounds;
  // Compared with EvaluateAutoHide separately from Bounds: Layout is called for rows that hide as
  // well.
  Boolean Hidden;
  const char* Written;
};

}  // namespace

// Loading the attributes of an element, laying it out in its parent, the condition and what is
// written back.
TEST(Placement, AttributesLayoutConditionAndWhatIsWritten) {
  // Anchors and margins are listed left, top, right, bottom. Without anchors the free space is
  // halved: (100 - 50) / 2 = 25, and for 101 the 51 free pixels give 25 on the left and 26 on the
  // right. With both sides anchored the margins decide and the size is ignored: 5 to 100 - 7 = 93.
  // A right anchor alone gives 100 - 10 = 90, less the width 20 = 70. In the last row the huge
  // right margin has no anchor and so takes no part, which keeps the sums within Integer.
  const TEdgeCase Cases[] = {
      {"no anchors centres on both axes",
       {{u"placement_size", u"50 20"}},
       100,
       100,
       TRect(25, 40, 75, 60),
       false,
       "placement_size=50 20;"},
      {"an odd free space goes to the right",
       {{u"placement_size", u"50 10"}},
       101,
       10,
       TRect(25, 0, 75, 10),
       false,
       "placement_size=50 10;"},
      {"both anchors keep the width",
       {{u"placement_anchors", u"1 1 1 1"},
        {u"placement_margins", u"5 6 7 8"},
        {u"placement_size", u"999 999"}},
       100,
       100,
       TRect(5, 6, 93, 92),
       false,
       "placement_anchors=1 1 1 1;placement_margins=5 6 7 8;placement_size=999 999;"},
      {"right anchor",
       {{u"placement_anchors", u"0 1 1 0"}, {u"placement_margin_right", u"10"}, {u"placement_size", u"20 5"}},
       100,
       50,
       TRect(70, 0, 90, 5),
       false,
       "placement_anchors=0 1 1 0;placement_margins=0 0 10 0;placement_size=20 5;"},
      {"fifty percent of the width",
       {{u"placement_anchors", u"1 1 0 0"}, {u"placement_margin_left", u"50%"}},
       300,
       200,
       TRect(150, 0, 150, 0),
       false,
       "placement_anchors=1 1 0 0;placement_margin_left=50%;"},
      {"a top percentage uses the height",
       {{u"placement_anchors", u"1 1 0 0"}, {u"placement_margin_top", u"50%"}},
       300,
       200,
       TRect(0, 100, 0, 100),
       false,
       "placement_anchors=1 1 0 0;placement_margin_top=50%;"},
      {"12.5 percent of 100 halves to even",
       {{u"placement_anchors", u"1 1 0 0"}, {u"placement_margin_left", u"12.5%"}},
       100,
       100,
       TRect(12, 0, 12, 0),
       false,
       "placement_anchors=1 1 0 0;placement_margin_left=12.5%;"},
      {"5+5 folds into a plain number",
       {{u"placement_anchors", u"1 1 0 0"}, {u"placement_margin_left", u"5+5"}},
       100,
       100,
       TRect(10, 0, 10, 0),
       false,
       "placement_anchors=1 1 0 0;placement_margins=10 0 0 0;"},
      {"an expression forces the separate attributes",
       {{u"placement_anchors", u"1 1 0 0"},
        {u"placement_margin_left", u"parent.width / 4"},
        {u"placement_margin_top", u"3"}},
       200,
       100,
       TRect(50, 3, 50, 3),
       false,
       "placement_anchors=1 1 0 0;placement_margin_left=parent.width / 4;placement_margin_top=3;"},
      {"percent flags turn a side into a percentage",
       {{u"placement_anchors", u"1 1 1 1"},
        {u"placement_margins", u"10 0 10 0"},
        {u"placement_margins_is_in_percents", u"1 0 0 0"}},
       200,
       100,
       TRect(20, 0, 190, 100),
       false,
       "placement_anchors=1 1 1 1;placement_margin_left=10%;placement_margin_right=10;"},
      {"a width threshold becomes a condition",
       {{u"placement_anchors", u"1 1 0 0"}, {u"placement_autohide_threshold", u"320 0"}},
       300,
       100,
       TRect(0, 0, 0, 0),
       true,
       "placement_anchors=1 1 0 0;placement_autohide=(parent.width <= 320);"},
      {"both thresholds are joined by or",
       {{u"placement_anchors", u"1 1 0 0"}, {u"placement_autohide_threshold", u"100 50"}},
       300,
       40,
       TRect(0, 0, 0, 0),
       true,
       "placement_anchors=1 1 0 0;placement_autohide=(parent.width <= 100) or (parent.height <= 50);"},
      {"a threshold of 0 0 never hides",
       {{u"placement_anchors", u"1 1 0 0"}, {u"placement_autohide_threshold", u"0 0"}},
       10,
       10,
       TRect(0, 0, 0, 0),
       false,
       "placement_anchors=1 1 0 0;"},
      {"the condition 1 never hides",
       {{u"placement_anchors", u"1 1 0 0"}, {u"placement_autohide", u"1"}},
       10,
       10,
       TRect(0, 0, 0, 0),
       false,
       "placement_anchors=1 1 0 0;placement_autohide=1;"},
      {"a comparison hides in a narrower parent",
       {{u"placement_anchors", u"1 1 0 0"}, {u"placement_autohide", u"parent.width < 2000"}},
       1999,
       10,
       TRect(0, 0, 0, 0),
       true,
       "placement_anchors=1 1 0 0;placement_autohide=parent.width < 2000;"},
      {"the root's ID is not in the view",
       {{u"placement_anchors", u"1 1 0 0"}, {u"placement_margin_left", u"obj('root').width + 1"}},
       50,
       50,
       TRect(1, 0, 1, 0),
       false,
       "placement_anchors=1 1 0 0;placement_margin_left=obj('root').width + 1;"},
      {"names of attributes ignore case",
       {{u"Placement_Anchors", u"1 1 0 0"}, {u"PLACEMENT_SIZE", u"4 3"}},
       50,
       50,
       TRect(0, 0, 4, 3),
       false,
       "placement_anchors=1 1 0 0;placement_size=4 3;"},
      {"a size given as texts",
       {{u"placement_anchors", u"1 1 0 0"}, {u"placement_width", u"50%"}, {u"placement_height", u"10"}},
       80,
       40,
       TRect(0, 0, 40, 10),
       false,
       "placement_anchors=1 1 0 0;placement_height=10;placement_width=50%;"},
      {"signs and the widest integers are written back as read",
       {{u"placement_anchors", u"1 1 0 0"},
        {u"placement_margins", u"-2147483648 -5 2147483647 0"},
        {u"placement_size", u"1000000 -3"}},
       100,
       100,
       TRect(std::numeric_limits<Integer>::min(), -5, std::numeric_limits<Integer>::min() + 1000000, -8),
       false,
       "placement_anchors=1 1 0 0;placement_margins=-2147483648 -5 2147483647 0;placement_size=1000000 -3;"},
  };
  for (const TEdgeCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    // A new view for each row, so that no margin, size or condition carries over from the row
    // before.
    TView View(C.ParentWidth, C.ParentHeight);
    TOXCXMLDocument Document;
    View.Child->Place->LoadFromXML(ElementOf(Document, C.Attributes));
    View.Child->Layout();
    EXPECT_EQ(View.Child->Bounds, C.Bounds);
    EXPECT_EQ(View.Child->Place->EvaluateAutoHide(), C.Hidden);
    // The output goes to an empty element of another document. What is compared is therefore the
    // record's own form, such as thresholds rewritten as a condition or 5+5 as 10, and not
    // leftovers of the input.
    TOXCXMLDocument Out;
    TOXCXMLNode* Node = Out.Add(u"e");
    View.Child->Place->SaveToXML(Node);
    EXPECT_EQ(AttributesOf(Node), C.Written);
  }
}

// Writing into an element that has placement attributes already replaces their values where
// they stand, whatever the letter case of their names.
TEST(Placement, WritingReplacesTheAttributesAnElementHas) {
  TView View(100, 100);
  TOXCXMLDocument Document;
  View.Child->Place->LoadFromXML(
      ElementOf(Document, {{u"placement_anchors", u"1 1 0 0"}, {u"placement_size", u"4 3"}}));
  TOXCXMLDocument Out;
  TOXCXMLNode* Node =
      ElementOf(Out, {{u"PLACEMENT_SIZE", u"1 1"}, {u"other", u"x"}, {u"Placement_Anchors", u""}});
  View.Child->Place->SaveToXML(Node);
  // The first and third attributes keep their spelling and position and get the new values, the
  // unrelated one between them is untouched, and no second attribute is added under the lower-case
  // name.
  EXPECT_EQ(AttributesOf(Node), "PLACEMENT_SIZE=4 3;other=x;Placement_Anchors=1 1 0 0;");
}

TEST(Placement, ARecordMadeInMemoryIsAnchoredLeftAndTop) {
  TFakeControl Control(u"c", TRect());
  // Differs from a record loaded from an element without placement_anchors, which has no anchors
  // and is centred, as the first row of the attribute table shows.
  EXPECT_EQ(Control.Place->Anchors(), akLeft | akTop);
  for (Integer I = 0; I < 4; ++I)
    EXPECT_FALSE(Control.Place->Margins()->IsValueStored(I));
  EXPECT_TRUE(Control.Place->AutoHide().IsDefault());
  // With margins and size all 0 the result shrinks to the left top corner of the rectangle passed
  // in, so the offset 3,4 of the parent must be carried through.
  EXPECT_EQ(Control.Place->CalcBounds(TRect(3, 4, 100, 100)), TRect(3, 4, 3, 4));
}

TEST(Placement, StoredValuesAndTheirKinds) {
  TView View(400, 200);
  TEKOPlaceMargins* M = View.Child->Place->Margins();
  M->SetLeft(u"10");
  // The text "10" is kept as an integer, not as a string. Constant arithmetic such as 5+5 is
  // likewise folded when set, which is why HasExpressions stays false for both.
  EXPECT_EQ(M->GetValue(0).VType(), varInteger);
  EXPECT_FALSE(M->HasExpressions());
  M->SetLeft(u"5+5");
  EXPECT_EQ(M->Evaluate(0), 10);
  EXPECT_FALSE(M->HasExpressions());
  M->SetLeft(u"parent.width / 4");
  // GetValue gives back the text as it was written, while Evaluate computes 400 / 4 = 100 from the
  // parent's present width.
  EXPECT_EQ(VarToStr(M->GetValue(0)), u"parent.width / 4");
  EXPECT_TRUE(M->HasExpressions());
  EXPECT_EQ(M->Evaluate(0), 100);
  // An object reference or a text used as a number evaluates to 0.
  for (const char16_t* Text : {u"parent", u"'abc'", u"parent.width + 'x'", u"insets"}) {
    M->SetTop(Text);
    // These texts compile and are accepted by the setter; the 0 comes from evaluating them. A hide
    // condition treats the same kind of text differently and raises.
    EXPECT_EQ(M->Evaluate(1), 0) << U8(Text);
  }
  // A percentage without parent.
  View.Root.Place->Margins()->SetLeft(u"50%");
  EXPECT_EQ(View.Root.Place->Margins()->Evaluate(0), 0);
}

TEST(Placement, TextsCompareCaseSensitivelyAndEqualValuesSendNoNotice) {
  TView View(100, 100);
  TEKOPlaceMargins* M = View.Child->Place->Margins();
  M->SetLeft(u"parent.width");
  const Integer After = View.Child->Notices;
  M->SetLeft(u"parent.width");
  M->SetLeft(u"parent.width");
  EXPECT_EQ(View.Child->Notices, After);
  M->SetLeft(u"Parent.Width");
  // Both spellings evaluate to the same number, but the stored text changed, and a changed text
  // counts as a changed value.
  EXPECT_EQ(View.Child->Notices, After + 1);
  // 10 and 10.0 are numerically equal.
  M->SetTop(10);
  const Integer Now = View.Child->Notices;
  M->SetTop(10.0);
  EXPECT_EQ(View.Child->Notices, Now);
  // The condition's setter sends nothing.
  View.Child->Place->SetAutoHideCondition(u"parent.width < 5");
  EXPECT_EQ(View.Child->Notices, Now);
}

TEST(Placement, ACompileErrorKeepsTheOldValueWithItsExpression) {
  TView View(200, 100);
  TEKOPlaceMargins* M = View.Child->Place->Margins();
  M->SetLeft(u"parent.width / 4");
  const Integer Notices = View.Child->Notices;
  // In turn: an operator without its right operand, an open bracket, an open call, two numbers
  // with no operator between them, and a name in guillemets.
  for (const char16_t* Bad : {u"parent.width /", u"(1", u"obj(", u"1 2", u"\u00AB_c\u00BB"}) {
    EXPECT_THROW(M->SetLeft(Bad), Exception) << U8(Bad);
    EXPECT_EQ(VarToStr(M->GetValue(0)), u"parent.width / 4");
    EXPECT_TRUE(M->HasExpressions());
    // The text and the compiled expression must survive together. If the setter replaced either
    // one before compiling succeeded, GetValue and Evaluate would disagree; here the result is
    // still 200 / 4 = 50.
    EXPECT_EQ(M->Evaluate(0), 50);
  }
  // A failed set raises no notice, so nobody is told of a change that did not happen.
  EXPECT_EQ(View.Child->Notices, Notices);
  View.Child->Place->SetAutoHideCondition(u"parent.width < 500");
  EXPECT_THROW(View.Child->Place->SetAutoHideCondition(u"parent.width <"), Exception);
  // The earlier condition is still in force: 200 < 500 holds, so the control hides.
  EXPECT_TRUE(View.Child->Place->EvaluateAutoHide());
  // LoadFromXML raises the same way and leaves that value alone.
  TOXCXMLDocument Document;
  EXPECT_THROW(View.Child->Place->LoadFromXML(ElementOf(Document, {{u"placement_margin_bottom", u")"}})),
               Exception);
  EXPECT_EQ(VarToStr(M->GetValue(0)), u"parent.width / 4");
}

// Quotes delimit texts; guillemets and curly quotes are plain delimiters; NUL separates tokens.
TEST(PlacementDialect, QuoteCharactersAndSeparators) {
  struct TCase {
    UnicodeString Text;
    Boolean Compiles;
    Integer Value;
  };
  // Built piece by piece because in a single literal the \0 followed by 5 would be read as one
  // octal escape, and a conversion from a plain character pointer would end at the first NUL.
  UnicodeString WithNul = u"10";
  WithNul += u'\0';
  WithNul += u"+";
  WithNul += u'\0';
  WithNul += u"5";
  const TCase Cases[] = {
      {u"obj('_b').width", true, 30},
      {u"obj(\"_b\").width", true, 30},
      {u"obj('_B').width", true, 30},
      {u"obj(\u00AB_b\u00BB).width", false, 0},
      {u"obj(\u201C_b\u201D).width", false, 0},
      {u"'5'", true, 5},
      {u"'abc'", true, 0},
      {WithNul, true, 15},
      {u"10\r\n+\t5", true, 15},
  };
  TFakeControl Root(u"root", TRect(0, 0, 100, 100));
  // The context for evaluation is _a, while the texts name its sibling _b, 30 wide. The value 30
  // therefore shows that the lookup went through the view and did not fall back on the context,
  // which is 10 wide.
  TFakeControl* A = Root.Add(u"_a", TRect(0, 0, 10, 10));
  Root.Add(u"_b", TRect(0, 0, 30, 40));
  for (const TCase& C : Cases) {
    SCOPED_TRACE(U8(C.Text));
    TEKONumeric N;
    if (!C.Compiles) {
      // The error has to come from MakeNumeric itself, before anything is evaluated.
      EXPECT_THROW(TEKOPlaceExpressions::MakeNumeric(C.Text, false, N, 0), EOXCExpressionCompiler);
      continue;
    }
    TEKOPlaceExpressions::MakeNumeric(C.Text, false, N, 0);
    EXPECT_EQ(N.Evaluate(A), C.Value);
  }
}

// "." evaluates its right side in the context its left side names.
TEST(PlacementDialect, MemberChains) {
  // Bounds are in the root's coordinates, but left, top, right and bottom are read relative to the
  // parent. The button at 15,30,65,50 in the panel at 10,20 gives 15 - 10 = 5, 30 - 20 = 10, 65 -
  // 10 = 55 and 50 - 20 = 30. Stepping past the root, or naming a control that is missing, gives 0
  // and does not raise.
  TFakeControl Root(u"root", TRect(0, 0, 400, 300));
  TFakeControl* Panel = Root.Add(u"_panel", TRect(10, 20, 210, 120));
  TFakeControl* Button = Panel->Add(u"_button", TRect(15, 30, 65, 50));
  Root.Add(u"_hidden", TRect(0, 0, 1, 1))->Visible = false;
  TOXCRect* Insets = EKOPlacementInsets();
  ASSERT_NE(Insets, nullptr);
  struct TCase {
    const char16_t* Text;
    Integer Value;
  };
  // Evaluated with the button as context. In the last row the whole bracket is read in the panel's
  // context: 200 + 100 = 300. A true value read as a number is -1, as the row for visible shows,
  // and 50% is half of the panel's width of 200.
  const TCase Cases[] = {
      {u"width", 50},
      {u"left", 5},
      {u"top", 10},
      {u"right", 55},
      {u"bottom", 30},
      {u"parent.width", 200},
      {u"parent.left", 10},
      {u"parent.parent.height", 300},
      {u"parent.parent.parent.width", 0},
      {u"_panel.height", 100},
      {u"_PANEL.width + _button.width", 250},
      {u"obj('_button').parent.width", 200},
      {u"_missing.width", 0},
      {u"_missing.parent.width", 0},
      {u"(5).width", 0},
      {u"insets.left + insets.bottom", 0},
      {u"WIDTH * 2", 100},
      {u"visible", -1},
      {u"_hidden.visible", 0},
      {u"if(_hidden.visible, 1, 2)", 2},
      {u"max(50%, 10) ", 100},
      {u"_panel.(width + height)", 300},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(U8(C.Text));
    TEKONumeric N;
    TEKOPlaceExpressions::MakeNumeric(UnicodeString(C.Text), false, N, 0);
    // Holds for each row, (5).width included: a member chain is kept as an expression even when
    // its left side is a constant.
    EXPECT_TRUE(N.Expression);
    EXPECT_EQ(N.Evaluate(Button), C.Value);
  }
  // A vertical value's percentages, also inside an argument list, use the parent's height.
  TEKONumeric V;
  TEKOPlaceExpressions::MakeNumeric(UnicodeString(u"max(50%, 10)"), true, V, 0);
  // Half of the panel's height of 100 is 50, which beats 10. With the horizontal flag the same
  // text gave 100.
  EXPECT_EQ(V.Evaluate(Button), 50);
}

namespace {

// Comes first among the bases of TShiftedControl and has a virtual table and data of its own, so
// the control part no longer begins where the object does. A pointer offset worked out for
// TFakeControl would be wrong for that class.
struct TPadding {
  virtual ~TPadding() = default;
  char Bytes[40] = {};
};

// A control whose placement side lies elsewhere in the object than in TFakeControl.
class TShiftedControl : public TPadding, public TFakeControl {
 public:
  using TFakeControl::TFakeControl;
};

// Neither class offers a width, a parent or insets, so the whole sum reads as 0. They are two
// separate types so that each counts as a class of its own in the evaluation.
class TNoTarget : public TObject {};
class TNoTargetEither : public TObject {};

}  // namespace

// Contexts of more classes than the evaluation keeps its casts for, taking turns: each is read
// as what it is every time.
TEST(PlacementDialect, ContextsOfManyClassesTakeTurns) {
  TFakeControl Root(u"root", TRect(0, 0, 400, 300));
  TFakeControl* Plain = Root.Add(u"_plain", TRect(0, 0, 50, 20));
  // Declared after Root, its parent, and so destroyed before it.
  TShiftedControl Shifted(u"_shifted", TRect(0, 0, 70, 30), &Root);
  TNoTarget None;
  TNoTargetEither NoneEither;
  TEKONumeric N;
  // Compiled once and shared by all the contexts below: the context is an argument of Evaluate and
  // no part of the compiled value. For the plain control the sum is 50 + 400 + 0 = 450, for the
  // shifted one 70 + 400 + 0 = 470, and for the root, which has no parent, 400.
  TEKOPlaceExpressions::MakeNumeric(UnicodeString(u"width + parent.width + insets.left"), false, N, 0);
  // The later rounds meet whatever the earlier ones left behind, so a cast remembered for the
  // wrong class would show there even if the first round passed.
  for (int Round = 0; Round < 3; ++Round) {
    SCOPED_TRACE(Round);
    EXPECT_EQ(N.Evaluate(Plain), 450);
    EXPECT_EQ(N.Evaluate(&Shifted), 470);
    EXPECT_EQ(N.Evaluate(EKOPlacementInsets()), 0);
    EXPECT_EQ(N.Evaluate(&None), 0);
    EXPECT_EQ(N.Evaluate(&Root), 400);
    EXPECT_EQ(N.Evaluate(&NoneEither), 0);
    EXPECT_EQ(N.Evaluate(nullptr), 0);
  }
}

TEST(PlacementDialect, HasColorReadsThePalette) {
  TTestColorPalette Palette;
  Palette.Set(u"opaque", 0xFF102030);
  Palette.Set(u"clear", 0x00102030);
  Palette.Set(u"default", oxAlphaColorDefault);
  // Declared after Palette, so it ends before the palette it points to is destroyed.
  TActivePaletteScope Scope(&Palette);
  TFakeControl Root(u"root", TRect(0, 0, 10, 10));
  TFakeControl* C = Root.Add(u"_c", TRect(0, 0, 10, 10));
  struct TCase {
    const char16_t* Text;
    Integer Value;
  };
  // A colour counts as present when its name is known and it is not fully transparent: "clear" has
  // alpha 00 and reads as missing, while the default colour counts. After "insets." the call
  // yields 0, leaving 0 + 7.
  const TCase Cases[] = {
      {u"if(hasColor('opaque'), 1, 2)", 1},  {u"if(hasColor('clear'), 1, 2)", 2},
      {u"if(hasColor('missing'), 1, 2)", 2}, {u"if(hasColor('default'), 1, 2)", 1},
      {u"insets.hasColor('opaque') + 7", 7},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(U8(Case.Text));
    TEKONumeric N;
    TEKOPlaceExpressions::MakeNumeric(UnicodeString(Case.Text), false, N, 0);
    EXPECT_EQ(N.Evaluate(C), Case.Value);
  }
}

TEST(Placement, AutoHideRaisesWhatTheConditionRaises) {
  // The zero width makes "100 div parent.width" a division by zero. The other two texts fail on
  // their types, a text that is no number and a reference that is no condition.
  TView View(0, 0);
  TEKOPlaceInfo* P = View.Child->Place.get();
  for (const char16_t* Text : {u"100 div parent.width", u"parent.width + 'abc'", u"parent"}) {
    P->SetAutoHideCondition(Text);
    EXPECT_THROW(P->EvaluateAutoHide(), Exception) << U8(Text);
  }
  // Empty, numeric and constant conditions never hide.
  for (const Variant& V : {Variant(u""), Variant(5), Variant(u"1 = 1")}) {
    P->SetAutoHideCondition(V);
    // The constant 1 = 1 is folded when set and leaves no expression. EvaluateAutoHide answers
    // false without one, even though the constant itself is true.
    EXPECT_FALSE(P->AutoHide().Expression);
    EXPECT_FALSE(P->EvaluateAutoHide());
  }
}

TEST(Placement, SetBoundsWritesPlainNumbers) {
  TView View(300, 200);
  TEKOPlaceInfo* P = View.Child->Place.get();
  P->Margins()->SetLeft(u"10%");
  P->Margins()->SetTop(u"parent.height / 10");
  P->Size()->SetWidth(u"50%");
  P->Size()->SetHeight(40);
  View.Child->Layout();
  // From the parent of 300 x 200: left 10% = 30, top 200 / 10 = 20, right 30 + 150 = 180, bottom
  // 20 + 40 = 60.
  EXPECT_EQ(View.Child->Bounds, TRect(30, 20, 180, 60));
  const Integer Before = View.Child->Notices;
  // The second rectangle is the parent's. The new values are the distances 35 and 25 and the size
  // 100 x 40; the height was 40 before, so it sends no notice.
  P->SetBounds(TRect(35, 25, 135, 65), TRect(0, 0, 300, 200));
  EXPECT_FALSE(P->Margins()->HasExpressions());
  EXPECT_FALSE(P->Size()->HasExpressions());
  EXPECT_EQ(P->Margins()->GetValue(0).VType(), varInteger);
  EXPECT_EQ(P->Margins()->Evaluate(0), 35);
  EXPECT_EQ(P->Margins()->Evaluate(1), 25);
  EXPECT_EQ(P->Size()->GetSize(), TSize(100, 40));
  // Left, top and width changed, and right and bottom, never set, became 0: five notices.
  EXPECT_EQ(View.Child->Notices, Before + 5);
  EXPECT_TRUE(P->Margins()->GetValue(3) == Variant(0));

  // Anchored on both sides the size stays as it was.
  P->SetAnchors(akLeft | akTop | akRight | akBottom);
  P->Size()->SetWidth(u"parent.width");
  P->SetBounds(TRect(10, 10, 250, 150), TRect(0, 0, 300, 200));
  // The right and bottom margins are measured from the parent's far edges: 300 - 250 = 50 and 200
  // - 150 = 50.
  EXPECT_EQ(P->Margins()->GetRect(), TRect(10, 10, 50, 50));
  // The width is still the expression parent.width, which gives 300, and not the 240 of the
  // rectangle passed in.
  EXPECT_EQ(P->Size()->GetSize(), TSize(300, 40));
}

TEST(Placement, AllReadsTheCommonValue) {
  TFakeControl Control(u"c", TRect());
  TEKOPlaceMargins* M = Control.Place->Margins();
  M->SetAll(5);
  EXPECT_TRUE(M->All() == Variant(5));
  M->SetBottom(6);
  // With 5,5,5,6 there is no common value and All answers 0, so a 0 from it can also mean that the
  // sides differ.
  EXPECT_TRUE(M->All() == Variant(0));
  Control.Place->Size()->SetAll(7);
  EXPECT_EQ(Control.Place->Size()->GetSize(), TSize(7, 7));
  EXPECT_TRUE(Control.Place->Size()->All() == Variant(7));
  EXPECT_EQ(M->ToString(), u"5,5,5,6");
  EXPECT_EQ(Control.Place->Size()->ToString(), u"7 x 7");
}

TEST(Placement, StreamFormRoundTrip) {
  TFakeControl Control(u"c", TRect());
  TEKOPlaceMargins* M = Control.Place->Margins();
  M->SetLeft(1);
  M->SetTop(u"25%");
  M->SetRight(3);
  // Setting the empty text leaves the bottom margin unset, and it is written as a bare count of 0.
  M->SetBottom(u"");
  TMemoryStream Stream;
  M->SaveToStream(&Stream);
  // Four 16-bit counts: "1", "25%", "3" and the empty text of the value never set.
  EXPECT_EQ(Stream.Size(), 2 + 2 + 2 + 6 + 2 + 2 + 2);
  // Saving leaves the position at the end, so it must go back to the start before the same stream
  // is read.
  Stream.SetPosition(0);
  TFakeControl Other(u"d", TRect());
  Other.Place->Margins()->LoadFromStream(&Stream);
  EXPECT_TRUE(Other.Place->Margins()->Equals(M));
  EXPECT_EQ(VarToStr(Other.Place->Margins()->GetValue(1)), u"25%");
  EXPECT_TRUE(Other.Place->Margins()->HasExpressions());

  // An empty text read over a value reads back as 0.
  Other.Place->Margins()->SetBottom(9);
  TMemoryStream Empty;
  // Writes the four texts in the order the margins are read: left, top and right as "2", bottom
  // empty.
  for (int I = 0; I < 4; ++I)
    oxStreamWriteWideStringWithLength(&Empty, I == 3 ? u"" : u"2");
  Empty.SetPosition(0);
  Other.Place->Margins()->LoadFromStream(&Empty);
  EXPECT_TRUE(Other.Place->Margins()->GetValue(3) == Variant(0));
}

TEST(Placement, AssignCloneAndEquals) {
  TView View(100, 100);
  TEKOPlaceInfo* P = View.Child->Place.get();
  P->SetAnchors(akRight);
  P->Margins()->SetLeft(u"parent.width / 2");
  P->SetAutoHideCondition(u"parent.width < 50");
  P->Size()->SetSize(TSize(3, 4));
  TOwned<TEKOPlaceInfo> Copy = P->Clone();
  EXPECT_TRUE(Copy->Equals(P));
  // The copy keeps the owner, and its expressions need it: parent.width / 2 is resolved through
  // that control, giving 100 / 2 = 50.
  EXPECT_EQ(Copy->Owner(), P->Owner());
  EXPECT_EQ(Copy->Margins()->Evaluate(0), 50);
  Copy->Margins()->SetTop(1);
  // A change to the copy's margins must not reach the original, or the two would still be equal.
  EXPECT_FALSE(Copy->Equals(P));
  TEKOPlaceInfo::TChangeEvent None;
  TEKOPlaceMargins Foreign(nullptr, None);
  P->Assign(&Foreign);  // another class: ignored
  EXPECT_EQ(P->Anchors(), akRight);
}

// What the object inspector and the stored tests see.
TEST(Placement, PublishedValuesAreStoredWhenNotDefault) {
  TFakeControl Control(u"c", TRect());
  TEKOPlaceInfo* P = Control.Place.get();
  TEKOPlaceMargins* M = P->Margins();
  M->SetTop(u"parent.height");
  // An explicit 0 is the default value, so Right is expected not to be stored, just like Left,
  // which was never set.
  M->SetRight(0);
  struct TCase {
    const char16_t* Name;
    bool Stored;
  };
  for (const TCase& C : {TCase{u"Left", false}, TCase{u"Top", true}, TCase{u"Right", false},
                         TCase{u"Bottom", false}, TCase{u"All", false}})
    EXPECT_EQ(IsStoredProp(M, C.Name), C.Stored) << U8(C.Name);
  // The property hands out the record's own object and not a copy, so edits made through it change
  // this placement.
  EXPECT_EQ(GetObjectProp(P, u"Margins"), M);
  EXPECT_EQ(GetObjectProp(P, u"Size"), P->Size());
  EXPECT_FALSE(IsStoredProp(P, u"AutoHideCondition"));
  P->SetAutoHideCondition(u"visible");
  EXPECT_TRUE(IsStoredProp(P, u"AutoHideCondition"));
  EXPECT_EQ(VarToStr(GetPropValue(M, u"Top")), u"parent.height");
  P->Size()->SetHeight(3);
  EXPECT_TRUE(IsStoredProp(P->Size(), u"Height"));
  EXPECT_FALSE(IsStoredProp(P->Size(), u"Width"));
}

// The placement dialect is a factory of its own: the math dialect keeps its words.
TEST(PlacementDialect, OneSharedFactoryBesideTheMathDialect) {
  TEKOPlaceExpressions* Factory = TEKOPlaceExpressions::Instance();
  EXPECT_EQ(TEKOPlaceExpressions::Instance(), Factory);
  // The cast to the base class makes the two pointers comparable. Had they been one factory, words
  // such as parent would also compile in plain math, which the next check rules out.
  EXPECT_NE(static_cast<TOXCMathExpressionFactory*>(Factory), TOXCMathExpressionFactory::Instance());
  EXPECT_THROW(TOXCMathExpressionFactory::Instance()->Compile(u"parent.width", true), EOXCExpressionCompiler);
  // Function names ignore case; a reference is never a number, not even in arithmetic.
  TFakeControl Root(u"root", TRect(0, 0, 40, 30));
  TFakeControl* C = Root.Add(u"_c", TRect(0, 0, 4, 3));
  EXPECT_EQ(Factory->Compile(u"PARENT.Width", false)->Evaluate(C).AsInteger(), 40);
  EXPECT_TRUE(TEKOPlaceExpressions::IsReference(Factory->Compile(u"parent", false)->Evaluate(C)));
  // Used directly, the compiled expression raises here. The 0 that a margin gives for a text of
  // the wrong type comes from the numeric value around the expression.
  EXPECT_THROW(Factory->Compile(u"parent + 1", false)->Evaluate(C), Exception);
  EXPECT_FALSE(TEKOPlaceExpressions::IsReference(Variant(5)));
}
