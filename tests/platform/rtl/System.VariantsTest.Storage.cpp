// The two representations of a Variant (inline simple values, texts and arrays with a payload) and
// every change between them, run under the sanitizers; and the inline number conversions against
// the general rules.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "platform/rtl/System.SysUtils.h"
#include "platform/rtl/System.Variants.h"

#include "TestSupport.h"

namespace {

// The kind and the value as text, arrays element by element.
std::string Describe(const Variant& V) {
  std::string R = StringToUTF8(VarTypeAsText(V.VType()));
  if (VarIsArray(V)) {
    for (Integer I = VarArrayLowBound(V, 1); I <= VarArrayHighBound(V, 1); ++I)
      R += " [" + Describe(V[I]) + "]";
  } else if (!VarIsNull(V)) {
    R += " " + StringToUTF8(VarToStr(V, TFormatSettings()));
  }
  return R;
}

// One of each representation: simple kinds, a text short enough to sit inside the string object,
// one on the heap, both text tags, and arrays holding texts.
std::vector<Variant> Samples() {
  const UnicodeString Long = u"a text long enough to live on the heap, not inside the object";
  return {Variant(),
          Null(),
          Variant(42),
          Variant(2.5),
          Variant(Int64(1) << 40),
          Variant(Currency::FromScaled(12345)),
          Variant(true),
          Variant(u"ab"),
          Variant(Long),
          VarAsType(Variant(Long), varOleStr),
          VarArrayOf({1, Long, VarArrayOf({u"x"})}),
          VarArrayOf({})};
}

}  // namespace

TEST(VariantStorage, EveryKindReplacesEveryOther) {
  const std::vector<Variant> Values = Samples();
  for (const Variant& Target : Values) {
    for (const Variant& Source : Values) {
      SCOPED_TRACE(Describe(Target) + " <- " + Describe(Source));
      const std::string Want = Describe(Source);

      Variant Copied = Target;
      Copied = Source;
      EXPECT_EQ(Describe(Copied), Want) << "copy assignment";

      Variant Moved = Target;
      Variant From = Source;
      Moved = std::move(From);
      EXPECT_EQ(Describe(Moved), Want) << "move assignment";
      EXPECT_TRUE(VarIsEmpty(From)) << "moved from";

      Variant Built(Source);
      EXPECT_EQ(Describe(Built), Want) << "copy construction";
      Variant Taken(std::move(Built));
      EXPECT_EQ(Describe(Taken), Want) << "move construction";
      EXPECT_TRUE(VarIsEmpty(Built)) << "moved from by construction";
    }
    EXPECT_EQ(Describe(Target), Describe(Samples()[&Target - Values.data()])) << "sources stay";
  }
}

TEST(VariantStorage, SelfAssignmentKeepsTheValueAndClearEmpties) {
  for (const Variant& Source : Samples()) {
    SCOPED_TRACE(Describe(Source));
    Variant V = Source;
    Variant& Same = V;
    V = Same;
    EXPECT_EQ(Describe(V), Describe(Source)) << "copy onto itself";
    V = std::move(Same);
    EXPECT_EQ(Describe(V), Describe(Source)) << "move onto itself";
    V.Clear();
    EXPECT_TRUE(VarIsEmpty(V));
    V = Source;  // a cleared value takes a new one
    EXPECT_EQ(Describe(V), Describe(Source));
    VarClear(V);
    EXPECT_TRUE(VarIsEmpty(V));
  }
}

// The inline conversions of the numeric kinds give what the general rules give: as a double what
// arithmetic with a double reads, as an integer what VarAsType makes (or the same error), as a
// Boolean whether the number is non-zero.
TEST(VariantStorage, InlineNumberConversionsFollowTheGeneralRules) {
  const double NaN = std::numeric_limits<double>::quiet_NaN();
  const Variant Values[] = {
      Variant(),
      Variant(true),
      Variant(false),
      Variant(static_cast<signed char>(-128)),
      Variant(static_cast<unsigned char>(255)),
      Variant(static_cast<short>(-32768)),
      Variant(static_cast<unsigned short>(65535)),
      Variant(std::numeric_limits<Integer>::min()),
      Variant(std::numeric_limits<Cardinal>::max()),
      Variant(Cardinal(7)),
      Variant(-(Int64(1) << 62)),
      Variant(Int64(-5)),
      Variant(std::numeric_limits<UInt64>::max()),
      Variant(UInt64(9)),
      Variant(2.6f),
      Variant(-0.0f),
      Variant(2.5),
      Variant(-3.5),
      Variant(-0.0),
      Variant(NaN),
      Variant(std::numeric_limits<double>::infinity()),
      Variant(Currency::FromScaled(25000)),
      Variant(Currency::FromScaled(-35001)),
      VarFromDateTime(36526.75),
  };
  for (const Variant& V : Values) {
    SCOPED_TRACE(Describe(V));
    const double General = (V + Variant(0.0)).AsDouble();
    if (std::isnan(General))
      EXPECT_TRUE(std::isnan(V.AsDouble()));
    else
      EXPECT_EQ(V.AsDouble(), General);

    Integer Inline = 0, Made = 0;
    const std::string InlineError = RaisedBy([&] { Inline = V.AsInteger(); });
    const std::string MadeError = RaisedBy([&] { Made = VarAsType(V, varInteger).AsInteger(); });
    EXPECT_EQ(InlineError, MadeError);
    EXPECT_EQ(Inline, Made);

    EXPECT_EQ(V.AsBoolean(), General != 0);
  }
}
