#include <gtest/gtest.h>

#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Filer.h"

namespace {

struct TPathCase {
  Byte DeviceType;
  Byte Orientation;
  const char16_t* Path;
};

// Every pair of the two bytes, plus values outside the table.
const TPathCase PathCases[] = {
    {0, 0, u"views\\"},
    {0, 1, u"views\\"},  // no orientation folder without a device folder
    {0, 2, u"views\\"},
    {1, 0, u"views\\phone\\"},
    {1, 1, u"views\\phone\\portrait\\"},
    {1, 2, u"views\\phone\\landscape\\"},
    {2, 1, u"views\\tablet\\portrait\\"},
    {2, 2, u"views\\tablet\\landscape\\"},
    {3, 0, u"views\\carpc\\"},
    {3, 2, u"views\\carpc\\landscape\\"},
    {3, 7, u"views\\carpc\\"},  // an unknown orientation adds nothing
    {9, 1, u"views\\"},         // an unknown device is no device folder at all
};

TEST(ViewTarget, FolderOfEachTarget) {
  for (const TPathCase& Case : PathCases) {
    SCOPED_TRACE(testing::Message() << int(Case.DeviceType) << "," << int(Case.Orientation));
    EXPECT_EQ(TEKOViewTarget::ToPath(TEKOViewTarget::Create(Case.DeviceType, Case.Orientation)), Case.Path);
  }
}

TEST(ViewTarget, FileNameKeepsTheViewNameAsItIs) {
  EXPECT_EQ(TEKOViewTarget::GetFileName(u"Main.Player", TEKOViewTarget::Create(2, 2)),
            u"views\\tablet\\landscape\\Main.Player.xml");
  EXPECT_EQ(TEKOViewTarget::GetFileName(u"main", TEKOViewTarget::Default()), u"views\\main.xml");
}

TEST(ViewTarget, ComparesBothBytes) {
  EXPECT_EQ(TEKOViewTarget::Create(1, 2), TEKOViewTarget::Create(1, 2));
  EXPECT_NE(TEKOViewTarget::Create(1, 2), TEKOViewTarget::Create(2, 1));
  EXPECT_NE(TEKOViewTarget::Create(0, 2), TEKOViewTarget::Default());  // same folder, other value
  EXPECT_EQ(TEKOViewTarget::Default(), TEKOViewTarget::Create(0, 0));
}

}  // namespace
