/*
 * Sets and reads properties of actions, menu items and forms by their published names, tells
 * separators from other menu items, and follows forms from creation through their first message to
 * being freed. Each test makes its own objects. The screen is shared, so forms are counted from
 * what it already holds.
 */
#include <gtest/gtest.h>

#include "platform/rtl/System.TypInfo.h"
#include "platform/vcl/Vcl.ActnList.h"
#include "platform/vcl/Vcl.Forms.h"
#include "platform/vcl/Vcl.Menus.h"

namespace {

TEST(VclStandInsTest, TextsArePublishedByName) {
  auto Act = MakeOwned<TAction>();
  auto Item = MakeOwned<TMenuItem>();
  auto Form = MakeOwned<TForm>();
  TObject* Objects[] = {Act.get(), Item.get(), Form.get()};
  for (TObject* O : Objects) {
    SCOPED_TRACE(StringToUTF8(O->ClassName()));
    SetStrProp(O, u"Caption", u"Text");
    EXPECT_EQ(GetStrProp(O, u"Caption"), u"Text");
  }
  SetStrProp(Act.get(), u"Hint", u"Tip");
  EXPECT_EQ(Act->Hint(), u"Tip");
  // A form publishes Caption but not Hint, so it is left out of the Hint check.
  EXPECT_FALSE(IsPublishedProp(Form.get(), u"Hint"));
  EXPECT_EQ(GetObjectProp(Item.get(), u"Action"), nullptr);
  Item->SetAction(Act.get());
  EXPECT_EQ(GetObjectProp(Item.get(), u"Action"), Act.get());
}

TEST(VclStandInsTest, OnlyADashCaptionIsASeparator) {
  struct {
    const char16_t* Caption;
    bool Line;
  } Cases[] = {{u"-", true}, {u"--", false}, {u"", false}, {u"- ", false}};
  for (const auto& C : Cases) {
    auto Item = MakeOwned<TMenuItem>();
    Item->SetCaption(C.Caption);
    EXPECT_EQ(Item->IsLine(), C.Line) << StringToUTF8(C.Caption);
  }
}

TEST(VclStandInsTest, FormsLeaveTheScreenAndTheMainFormWhenFreed) {
  const Integer Before = Screen()->FormCount();
  auto A = MakeOwned<TForm>();
  auto B = MakeOwned<TForm>();
  ASSERT_EQ(Screen()->FormCount(), Before + 2);
  EXPECT_EQ(Screen()->Forms(Before), A.get());
  // A is now both the main form and listed before B, so freeing it must clear MainForm and move B
  // down to index Before.
  Application()->SetMainForm(A.get());
  A.reset();
  EXPECT_EQ(Application()->MainForm(), nullptr);
  EXPECT_EQ(Screen()->FormCount(), Before + 1);
  EXPECT_EQ(Screen()->Forms(Before), B.get());
  // Nothing so far has needed B's window, which leaves Perform to make it.
  EXPECT_FALSE(B->HandleAllocated());
  Integer Seen = 0;
  B->SetOnMessage([&Seen](TMessage& M) {
    Seen = static_cast<Integer>(M.Msg);
    M.Result = 7;
  });
  EXPECT_EQ(B->Perform(1125, 0, 0), 7);
  EXPECT_EQ(Seen, 1125);
  EXPECT_TRUE(B->HandleAllocated()) << "the window is made before the message";
}

}  // namespace
