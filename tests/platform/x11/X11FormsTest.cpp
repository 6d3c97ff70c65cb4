// Forms in a real X server: a form shown modally tells the desktop whose transient it is and that
// it is modal, while its loop runs, and stops saying it is modal once the loop is over.
#include <algorithm>
#include <map>
#include <sstream>

#include "platform/vcl/Vcl.Forms.h"
#include "platform/x11/X11TestSupport.h"

using namespace x11test;

namespace {

bool HasWord(const TProps& P, const std::string& Key, const std::string& Word) {
  if (!P.count(Key)) return false;
  std::istringstream S(P.at(Key));
  for (std::string W; S >> W;)
    if (W == Word) return true;
  return false;
}

TEST(X11Forms, AModalFormIsTheTransientOfItsOwnerAndModalWhileItsLoopRuns) {
  Application()->ResetState();
  TForm* Main = nullptr;
  Application()->CreateForm(Main);
  Main->SetCaption(u"x11-forms-main");
  Main->SetPosition(poDesigned);
  Main->SetBoundsRect(TRect(100, 100, 500, 400));
  Main->Show();
  ASSERT_TRUE(PumpUntil([] { return PropsNamed("x11-forms-main").count("id") > 0; }));
  const std::string MainId = PropsNamed("x11-forms-main").at("id");

  TForm* Dialog = CreateObject<TForm>(Application());
  Dialog->SetCaption(u"x11-forms-dialog");
  Dialog->SetBorderStyle(bsDialog);
  Dialog->SetPosition(poMainFormCenter);
  Dialog->SetBounds(0, 0, 200, 120);
  TProps During;
  Application()->SetOnIdle([&](TObject*, Boolean& Done) {
    Done = false;
    Application()->SetOnIdle(nullptr);
    PumpUntil([&] {
      During = PropsNamed("x11-forms-dialog");
      return HasWord(During, "_NET_WM_STATE", "_NET_WM_STATE_MODAL");
    });
    Dialog->SetModalResult(mrOk);
  });
  EXPECT_EQ(Dialog->ShowModal(), mrOk);
  EXPECT_EQ(During.count("WM_TRANSIENT_FOR") ? During.at("WM_TRANSIENT_FOR") : "", "WINDOW " + MainId);
  EXPECT_TRUE(HasWord(During, "_NET_WM_STATE", "_NET_WM_STATE_MODAL"));
  EXPECT_TRUE(HasWord(During, "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_DIALOG"));

  // Shown again without a loop, the same window is no longer modal.
  Dialog->Show();
  TProps After;
  EXPECT_TRUE(PumpUntil([&] {
    After = PropsNamed("x11-forms-dialog");
    return After.count("id") > 0;
  }));
  EXPECT_FALSE(HasWord(After, "_NET_WM_STATE", "_NET_WM_STATE_MODAL"));
  Application()->DestroyComponents();
  Application()->ResetState();
  PumpFor(std::chrono::milliseconds(50));
}

}  // namespace
