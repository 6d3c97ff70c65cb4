#include <gtest/gtest.h>

#include "OXC/Base/OXC.Classes.h"

TEST(TOXCUnknownObjectTest, ReferenceCountingDoesNothing) {
  TOXCUnknownObject Obj;
  EXPECT_EQ(Obj._AddRef(), -1);
  EXPECT_EQ(Obj._Release(), -1);
  EXPECT_EQ(Obj._Release(), -1);
  void* Out = &Obj;
  EXPECT_EQ(Obj.QueryInterface(TGUID::Parse("{7D4A7E68-7D1A-4D48-915D-287DC1D0EE9C}"), &Out),
            static_cast<HRESULT>(0x80004002u));
  EXPECT_EQ(Out, nullptr);
  EXPECT_EQ(Obj.ClassName(), u"TOXCUnknownObject");
}
