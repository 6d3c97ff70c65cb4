/*
 * Tests the runtime type information: type records, the published property lists of classes, and
 * the routines that read and write properties by name. TFixture publishes one property for nearly
 * each kind of value, and its tables of names, values and expected errors drive the tests. A
 * request goes from a name through GetPropInfo to a property record, whose typed getter or setter
 * then works on the object; the tests check the object's fields directly to see that the value
 * arrived. The class registry and the TRttiContext view of the same records come last. Property
 * order and starting field values matter, since several tests rely on them.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/rtl/System.Classes.h"
#include "platform/rtl/System.SysUtils.h"
#include "platform/rtl/System.TypInfo.Register.h"
#include "platform/rtl/System.TypInfo.h"
#include "platform/rtl/System.Variants.h"

#include "TestSupport.h"

namespace {

// ---------------------------------------------------------------------------------------------
// Fixture types: one published property per kind, a nested persistent object, indexed,
// read-only and never-stored properties, and a derived class that declares one property again.

enum class TMode : uint8_t { mdOff, mdSlow, mdFast, mdAuto };
// Names are given in value order, starting at 0, because a name's position serves as its value:
// position 2 is mdFast.
OXC_ENUM_TYPE(TMode, mdOff, mdSlow, mdFast, mdAuto)
enum class TSide : uint8_t { sdLeft, sdTop, sdRight, sdBottom };
OXC_ENUM_TYPE(TSide, sdLeft, sdTop, sdRight, sdBottom)
using TSides = TSet<TSide, 3>;
// Elements have ordinals 0 to 3, one bit each, so a full set has the mask 0b1111 and bit 4 lies
// outside it.
OXC_SET_TYPE(TSides)
enum class TWide : uint16_t { wdA, wdB };
// The 16-bit base gives a record of two bytes although two names would fit in one.
OXC_ENUM_TYPE(TWide, wdA, wdB)
enum TLoose : int32_t { lsOne, lsTwo, lsThree };
// An unscoped enumeration with a 32-bit base, so that the four-byte case and plain enumerators are
// covered too.
OXC_ENUM_TYPE(TLoose, lsOne, lsTwo, lsThree)

class IShape : public virtual IInterface {
  OXC_INTERFACE("{5B1D6C2E-8F3A-4E57-9A61-0C2B7D4E9F10}")
 public:
  virtual Integer Corners() = 0;

 protected:
  // Protected and not virtual, so nobody can delete an object through an interface pointer.
  ~IShape() = default;
};
// Inherits IShape virtually, so an object that also gets IShape by another path holds one IShape
// part and converts to it without ambiguity.
class ISquare : public virtual IShape {
  OXC_INTERFACE("{9E2A4C71-3B5D-4F08-A6C2-71D0E83F5B24}")
 protected:
  ~ISquare() = default;
};
// The second argument becomes the parent in the record, which lets a caller walk from ISquare over
// IShape to IInterface.
OXC_INTERFACE_TYPE(IShape, IInterface)
OXC_INTERFACE_TYPE(ISquare, IShape)

// Shapes that answer queries without counting references.
class TTriangle : public TObject, public virtual IShape {
  OXC_CLASS(TTriangle, TObject)
 public:
  HRESULT QueryInterface(const TGUID& IID, void** Obj) override {
    // GetInterface does the lookup; a failed one is turned into the result code that COM-style
    // callers expect.
    return GetInterface(IID, Obj) ? S_OK : E_NOINTERFACE;
  }
  // The constant result shows that there is no count: the owner of the object decides its
  // lifetime, and releasing an interface does not destroy it.
  Integer _AddRef() override { return -1; }
  Integer _Release() override { return -1; }
  Integer Corners() override { return 3; }
};
// Offers IShape through TTriangle and ISquare through its own base, so it passes where a TTriangle
// is refused. The one Corners override serves both interfaces.
class TSquare : public TTriangle, public virtual ISquare {
  OXC_CLASS(TSquare, TTriangle)
 public:
  Integer Corners() override { return 4; }
};

// A small persistent class used as the value of object properties, with one published property of
// its own.
class TInner : public TPersistent {
  OXC_PUBLISHED_CLASS(TInner, TPersistent)
 public:
  Integer Value() const noexcept { return FValue; }
  void SetValue(Integer V) { FValue = V; }

 private:
  Integer FValue = 0;
};
OXC_PUBLISHED(TInner, OXC_PROPERTY(Value, &TInner::Value, &TInner::SetValue))

class TFixture : public TPersistent {
  OXC_PUBLISHED_CLASS(TFixture, TPersistent)
 public:
  Integer Count() const noexcept { return FCount; }
  void SetCount(Integer Value) { FCount = Value; }
  // Decides at run time whether Count is worth storing: 0 says no, 3 says yes.
  bool IsCountStored() const noexcept { return FCount != 0; }
  // Computed from Count and published without a setter, which makes it the read-only example.
  Integer Total() const noexcept { return FCount * 2; }
  // One accessor pair serves the properties First (index 0) and Second (index 1); at() throws for
  // an index outside these two.
  Integer Item(Integer Index) const { return FItems.at(Index); }
  void SetItem(Integer Index, Integer Value) { FItems.at(Index) = Value; }
  bool IsItemStored(Integer Index) const { return FItems.at(Index) != 0; }
  // Lends the pointer; the fixture object stays the owner.
  TInner* Inner() const noexcept { return FInner.get(); }

  // These fields are public so that tests can set and check them directly, beside the property
  // routines under test.
  bool Enabled = true;
  Byte Level = 0;
  Cardinal Mask = 0;
  Int64 Big = 0;
  UInt64 Huge = 0;
  Char Letter = u'a';
  AnsiChar Initial = 'a';
  // Equal to the default declared for the property, as are Enabled and Sides; the record reports
  // such a default as an ordinal, here 1.
  TMode Mode = TMode::mdSlow;
  TSides Sides{TSide::sdLeft};
  TWide Wide = TWide::wdA;
  TLoose Loose = lsOne;
  Single Ratio = 0;
  Double Scale = 0;
  Currency Price;
  TDateTime Stamp = 0;
  UnicodeString Caption;
  std::string Code;
  UnicodeString Title;
  Variant Data;
  Integer Color = 0;
  Cardinal Tint = 0;
  Integer Scratch = 0;
  // The three pointers here are borrowed: the class does not free what they point to, so the
  // objects belong to the test that sets them.
  TInner* Spare = nullptr;
  TPersistent* Any = nullptr;
  ISquare* Shape = nullptr;
  TNotifyEvent OnChange;

 private:
  Integer FCount = 0;
  std::array<Integer, 2> FItems{};
  // Made anew for each instance, so two fixtures hold different Inner objects and their addresses
  // cannot be compared.
  TOwned<TInner> FInner{CreateObject<TInner>()};
};

// clang-format off
OXC_PUBLISHED(TFixture,
  OXC_PROPERTY(Enabled, [](const TFixture& F) { return F.Enabled; }, [](TFixture& F, bool V) { F.Enabled = V; }).Default(true),
  OXC_PROPERTY(Level, [](const TFixture& F) { return F.Level; }, [](TFixture& F, Byte V) { F.Level = V; }),
  OXC_PROPERTY(Count, &TFixture::Count, &TFixture::SetCount).Default(0).Stored(&TFixture::IsCountStored),
  OXC_PROPERTY(Total, &TFixture::Total, nullptr),
  OXC_PROPERTY(Mask, [](const TFixture& F) { return F.Mask; }, [](TFixture& F, Cardinal V) { F.Mask = V; }),
  OXC_PROPERTY(Big, [](const TFixture& F) { return F.Big; }, [](TFixture& F, Int64 V) { F.Big = V; }),
  OXC_PROPERTY(Huge, [](const TFixture& F) { return F.Huge; }, [](TFixture& F, UInt64 V) { F.Huge = V; }),
  OXC_PROPERTY(Letter, [](const TFixture& F) { return F.Letter; }, [](TFixture& F, Char V) { F.Letter = V; }),
  OXC_PROPERTY(Initial, [](const TFixture& F) { return F.Initial; }, [](TFixture& F, AnsiChar V) { F.Initial = V; }),
  OXC_PROPERTY(Mode, [](const TFixture& F) { return F.Mode; }, [](TFixture& F, TMode V) { F.Mode = V; }).Default(TMode::mdSlow),
  OXC_PROPERTY(Sides, [](const TFixture& F) { return F.Sides; }, [](TFixture& F, TSides V) { F.Sides = V; }).Default(TSides{TSide::sdLeft}),
  OXC_PROPERTY(Wide, [](const TFixture& F) { return F.Wide; }, [](TFixture& F, TWide V) { F.Wide = V; }),
  OXC_PROPERTY(Loose, [](const TFixture& F) { return F.Loose; }, [](TFixture& F, TLoose V) { F.Loose = V; }),
  OXC_PROPERTY(Ratio, [](const TFixture& F) { return F.Ratio; }, [](TFixture& F, Single V) { F.Ratio = V; }),
  OXC_PROPERTY(Scale, [](const TFixture& F) { return F.Scale; }, [](TFixture& F, Double V) { F.Scale = V; }),
  OXC_PROPERTY(Price, [](const TFixture& F) { return F.Price; }, [](TFixture& F, Currency V) { F.Price = V; }),
  OXC_PROPERTY(Stamp, [](const TFixture& F) { return F.Stamp; }, [](TFixture& F, TDateTime V) { F.Stamp = V; }).Type(TDateTimeTypeInfo()),
  OXC_PROPERTY(Caption, [](const TFixture& F) { return F.Caption; }, [](TFixture& F, const UnicodeString& V) { F.Caption = V; }),
  OXC_PROPERTY(Code, [](const TFixture& F) { return F.Code; }, [](TFixture& F, const std::string& V) { F.Code = V; }),
  OXC_PROPERTY(Title, [](const TFixture& F) { return F.Title; }, [](TFixture& F, const UnicodeString& V) { F.Title = V; }).Type(WideStringTypeInfo()),
  OXC_PROPERTY(Data, [](const TFixture& F) { return F.Data; }, [](TFixture& F, const Variant& V) { F.Data = V; }),
  OXC_PROPERTY(Color, [](const TFixture& F) { return F.Color; }, [](TFixture& F, Integer V) { F.Color = V; }).Type(TColorTypeInfo()),
  OXC_PROPERTY(Tint, [](const TFixture& F) { return F.Tint; }, [](TFixture& F, Cardinal V) { F.Tint = V; }).Type(TAlphaColorTypeInfo()),
  OXC_INDEXED_PROPERTY(First, 0, &TFixture::Item, &TFixture::SetItem).Stored(&TFixture::IsItemStored),
  OXC_INDEXED_PROPERTY(Second, 1, &TFixture::Item, &TFixture::SetItem).Stored(&TFixture::IsItemStored),
  OXC_PROPERTY(Scratch, [](const TFixture& F) { return F.Scratch; }, [](TFixture& F, Integer V) { F.Scratch = V; }).Stored(false),
  OXC_PROPERTY(Inner, &TFixture::Inner, nullptr),
  OXC_PROPERTY(Spare, [](const TFixture& F) { return F.Spare; }, [](TFixture& F, TInner* V) { F.Spare = V; }),
  OXC_PROPERTY(Any, [](const TFixture& F) { return F.Any; }, [](TFixture& F, TPersistent* V) { F.Any = V; }),
  OXC_PROPERTY(Shape, [](const TFixture& F) { return F.Shape; }, [](TFixture& F, ISquare* V) { F.Shape = V; }),
  OXC_PROPERTY(OnChange, [](const TFixture& F) { return F.OnChange; }, [](TFixture& F, TNotifyEvent V) { F.OnChange = V; }))
// clang-format on

// A record, reported by its kind only.
struct TSpan {
  Integer From = 0;
  Integer To = 0;
};
// With nothing but a kind and a name on record, reading a property of this type as a Variant
// raises an error.
OXC_OPAQUE_TYPE(TSpan, tkRecord)

// Declares Caption again (read-only now) and adds properties of its own.
class TDerived : public TFixture {
  // The redeclared property is spelled caption, in lower case: it still replaces the inherited
  // Caption, and lists then show the new spelling.
  OXC_PUBLISHED_CLASS(TDerived, TFixture)
 public:
  Integer Extra = 0;
  TSpan Span;
};
// clang-format off
OXC_PUBLISHED(TDerived,
  OXC_PROPERTY(Extra, [](const TDerived& D) { return D.Extra; }, [](TDerived& D, Integer V) { D.Extra = V; }),
  OXC_PROPERTY(caption, [](const TDerived& D) { return D.Caption + u"!"; }, nullptr),
  OXC_PROPERTY(Span, [](const TDerived& D) { return D.Span; }, nullptr))
// clang-format on

// Publishes nothing of its own.
class TQuiet : public TFixture {
  // Registered as a class without a property list, so that lookups have to go on to TFixture.
  OXC_CLASS(TQuiet, TFixture)
};

// No published properties and no persistent ancestor.
class TPlain : public TObject {
  OXC_CLASS(TPlain, TObject)
};

// Turns a list into its names in list order, so that one comparison checks content and order
// together and a failure prints readable text.
std::vector<std::string> Names(const TPropList& List) {
  std::vector<std::string> R;
  for (PPropInfo P : List)
    R.push_back(U8(P->Name()));
  return R;
}

// Looks up a property that must exist on TFixture. A missing one is recorded as a failure; an
// ASSERT cannot be used here, because it returns without a value.
PPropInfo Prop(const char16_t* Name) {
  PPropInfo P = GetPropInfo(TFixture::StaticClass(), Name);
  EXPECT_NE(P, nullptr) << U8(Name);
  return P;
}

// Gives each test a fresh TFixture, as the framework builds a new test object per test. The global
// format settings are replaced by defaults meanwhile, so that converting text such as 1.25 does
// not depend on what ran before.
class TypInfoTest : public testing::Test {
 protected:
  void SetUp() override {
    FSaved = FormatSettings;
    FormatSettings = TFormatSettings();
  }
  // Put back after the test because the settings are shared by the whole process.
  void TearDown() override { FormatSettings = FSaved; }

  TOwned<TFixture> F{CreateObject<TFixture>()};

 private:
  TFormatSettings FSaved;
};

// ---------------------------------------------------------------------------------------------
TEST_F(TypInfoTest, EveryTypeHasOneRecordAndAliasesHaveTheirOwn) {
  struct TCase {
    PTypeInfo Info;
    TTypeKind Kind;
    const char16_t* Name;
    TOrdType OrdType;
    // Limits are kept as signed 64-bit numbers, so the largest UInt64, with all bits set, appears
    // as -1.
    Int64 Min, Max;
  };
  const TCase Ordinals[] = {
      {TypeInfo<bool>(), tkEnumeration, u"Boolean", otUByte, 0, 1},
      {TypeInfo<ShortInt>(), tkInteger, u"ShortInt", otSByte, -128, 127},
      {TypeInfo<Byte>(), tkInteger, u"Byte", otUByte, 0, 255},
      {TypeInfo<SmallInt>(), tkInteger, u"SmallInt", otSWord, -32768, 32767},
      {TypeInfo<Word>(), tkInteger, u"Word", otUWord, 0, 65535},
      {TypeInfo<Integer>(), tkInteger, u"Integer", otSLong, -2147483648LL, 2147483647},
      {TypeInfo<Cardinal>(), tkInteger, u"Cardinal", otULong, 0, 4294967295LL},
      {TColorTypeInfo(), tkInteger, u"TColor", otSLong, -2147483648LL, 2147483647},
      {TAlphaColorTypeInfo(), tkInteger, u"TAlphaColor", otULong, 0, 4294967295LL},
      {TypeInfo<Int64>(), tkInt64, u"Int64", otSLong, INT64_MIN, INT64_MAX},
      {TypeInfo<UInt64>(), tkInt64, u"UInt64", otULong, 0, -1},
      {TypeInfo<AnsiChar>(), tkChar, u"AnsiChar", otUByte, 0, 255},
      {TypeInfo<Char>(), tkWChar, u"Char", otUWord, 0, 65535},
  };
  for (const TCase& C : Ordinals) {
    // Adds the type's name to a failure message; otherwise a failure in a loop would not tell
    // which row it came from.
    SCOPED_TRACE(U8(C.Name));
    EXPECT_EQ(C.Info->Kind, C.Kind);
    EXPECT_EQ(U8(C.Info->Name), U8(C.Name));
    EXPECT_EQ(GetTypeData(C.Info)->OrdType, C.OrdType);
    EXPECT_EQ(GetTypeData(C.Info)->MinValue, C.Min);
    EXPECT_EQ(GetTypeData(C.Info)->MaxValue, C.Max);
  }
  // Boolean is an enumeration with two names, and the position of a name is its value: False 0,
  // True 1.
  EXPECT_EQ(GetTypeData(TypeInfo<bool>())->NameList, (std::vector<UnicodeString>{u"False", u"True"}));

  // The same type always gives the same record; the alias records stand apart from their types.
  EXPECT_EQ(TypeInfo<Integer>(), TypeInfo<int32_t>());
  // A const qualifier does not make another type.
  EXPECT_EQ(TypeInfo<const Integer>(), TypeInfo<Integer>());
  // An alias has the same kind and range as its base type, yet a record of its own; this is how a
  // color property is told from a plain number.
  EXPECT_NE(TColorTypeInfo(), TypeInfo<Integer>());
  EXPECT_NE(TAlphaColorTypeInfo(), TypeInfo<Cardinal>());
  EXPECT_NE(TDateTimeTypeInfo(), TypeInfo<Double>());
  // Both take one unsigned byte, but they differ in kind and must not share a record.
  EXPECT_NE(TypeInfo<bool>(), TypeInfo<Byte>());

  struct TOther {
    PTypeInfo Info;
    TTypeKind Kind;
    const char16_t* Name;
  };
  const TOther Others[] = {
      {TypeInfo<Single>(), tkFloat, u"Single"},
      {TypeInfo<Double>(), tkFloat, u"Double"},
      {TypeInfo<Extended>(), tkFloat, u"Extended"},
      {TypeInfo<Currency>(), tkFloat, u"Currency"},
      {TDateTimeTypeInfo(), tkFloat, u"TDateTime"},
      {TypeInfo<UnicodeString>(), tkUString, u"UnicodeString"},
      {TypeInfo<AnsiString>(), tkLString, u"AnsiString"},
      {WideStringTypeInfo(), tkWString, u"WideString"},
      {TypeInfo<Variant>(), tkVariant, u"Variant"},
      {TypeInfo<TNotifyEvent>(), tkMethod, u"TNotifyEvent"},
      {TypeInfo<TClass>(), tkClassRef, u"TClass"},
      {TypeInfo<Pointer>(), tkPointer, u"Pointer"},
  };
  for (const TOther& C : Others) {
    SCOPED_TRACE(U8(C.Name));
    EXPECT_EQ(C.Info->Kind, C.Kind);
    EXPECT_EQ(U8(C.Info->Name), U8(C.Name));
  }
  // The float type tells formats apart that share the kind tkFloat.
  EXPECT_EQ(GetTypeData(TypeInfo<Single>())->FloatType, ftSingle);
  EXPECT_EQ(GetTypeData(TypeInfo<Extended>())->FloatType, ftExtended);
  EXPECT_EQ(GetTypeData(TypeInfo<Currency>())->FloatType, ftCurr);
  // The alias keeps the storage format of Double; just its identity and name differ.
  EXPECT_EQ(GetTypeData(TDateTimeTypeInfo())->FloatType, ftDouble);
  // Events of other signatures are other types.
  EXPECT_NE(TypeInfo<TEvent<void(TObject*, Integer)>>(), TypeInfo<TNotifyEvent>());
  EXPECT_EQ(TypeInfo<TEvent<void(TObject*, Integer)>>()->Kind, tkMethod);
}

TEST_F(TypInfoTest, EnumerationAndSetRecords) {
  struct TCase {
    PTypeInfo Info;
    const char16_t* Name;
    std::vector<UnicodeString> Names;
    Integer OrdSize;
  };
  const TCase Cases[] = {
      {TypeInfo<TMode>(), u"TMode", {u"mdOff", u"mdSlow", u"mdFast", u"mdAuto"}, 1},
      {TypeInfo<TWide>(), u"TWide", {u"wdA", u"wdB"}, 2},
      {TypeInfo<TLoose>(), u"TLoose", {u"lsOne", u"lsTwo", u"lsThree"}, 4},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(U8(C.Name));
    EXPECT_EQ(C.Info->Kind, tkEnumeration);
    EXPECT_EQ(U8(C.Info->Name), U8(C.Name));
    EXPECT_EQ(GetTypeData(C.Info)->NameList, C.Names);
    EXPECT_EQ(GetTypeData(C.Info)->MinValue, 0);
    // The highest value follows from the number of names: four names in TMode give 3.
    EXPECT_EQ(GetTypeData(C.Info)->MaxValue, static_cast<Int64>(C.Names.size()) - 1);
    // The size comes from the underlying integer type and not from the number of names.
    EXPECT_EQ(GetTypeData(C.Info)->OrdSize(), C.OrdSize);
  }

  // Names and values both ways, ASCII case ignored; out of range gives nothing.
  PTypeInfo Mode = TypeInfo<TMode>();
  EXPECT_EQ(GetEnumName(Mode, 2), u"mdFast");
  // One past the last value, and -1 in the next check: both give an empty name instead of an
  // error.
  EXPECT_EQ(GetEnumName(Mode, 4), u"");
  EXPECT_EQ(GetEnumName(Mode, -1), u"");
  // An integer type has no names, so the value is written out as a number.
  EXPECT_EQ(GetEnumName(TypeInfo<Integer>(), -7), u"-7");
  EXPECT_EQ(GetEnumValue(Mode, u"MDAUTO"), 3);
  // An unknown name gives -1, which is below the valid values and so cannot be mistaken for one.
  EXPECT_EQ(GetEnumValue(Mode, u"mdNone"), -1);
  EXPECT_EQ(GetEnumValue(Mode, u""), -1);
  EXPECT_EQ(GetEnumValue(TypeInfo<bool>(), u"true"), 1);
  // A type without names answers like an unknown name does.
  EXPECT_EQ(GetEnumValue(TypeInfo<Integer>(), u"mdOff"), -1);

  PTypeInfo Sides = TypeInfo<TSides>();
  EXPECT_EQ(Sides->Kind, tkSet);
  EXPECT_EQ(U8(Sides->Name), "TSides");
  // The set's record points to the record of its elements, from which names and valid bits are
  // taken.
  EXPECT_EQ(GetTypeData(Sides)->CompType, TypeInfo<TSide>());
  // Four elements need four bits, which fit into one byte.
  EXPECT_EQ(GetTypeData(Sides)->OrdSize(), 1);
  // A set without its own name.
  EXPECT_EQ((TypeInfo<TSet<TMode, 3>>()->Name), u"set of TMode");
  // Both sets have the same size; the element type makes them different.
  EXPECT_NE((TypeInfo<TSet<TMode, 3>>()), Sides);

  struct TSetCase {
    // Bit n stands for the element with ordinal n: 0b1010 has bits 1 and 3, which are sdTop and
    // sdBottom.
    Integer Mask;
    const char* Text;
  };
  const TSetCase Texts[] = {
      {0, ""}, {1, "sdLeft"}, {0b1010, "sdTop,sdBottom"}, {0b1111, "sdLeft,sdTop,sdRight,sdBottom"}};
  // Each row goes both ways, from mask to text with and without brackets, and from the text back
  // to the mask.
  for (const TSetCase& C : Texts) {
    SCOPED_TRACE(C.Text);
    EXPECT_EQ(U8(SetToString(Sides, C.Mask)), C.Text);
    EXPECT_EQ(U8(SetToString(Sides, C.Mask, true)), "[" + std::string(C.Text) + "]");
    EXPECT_EQ(StringToSet(Sides, UTF8ToString(C.Text)), C.Mask);
  }
  // Bits beyond the element type are no elements.
  EXPECT_EQ(SetToString(Sides, 0x31), u"sdLeft");
  // Brackets, blanks and case are ignored: sdTop is bit 1 and sdRight is bit 2, together 0b0110.
  EXPECT_EQ(StringToSet(Sides, u" [ SDTOP ,sdright ] "), 0b0110);
  EXPECT_EQ(StringToSet(Sides, u"[]"), 0);
  // Unlike GetEnumValue, which answers -1, an unknown element raises here, and the message names
  // the element and not the whole text.
  ExpectRaises([&] { StringToSet(Sides, u"sdLeft,sdMiddle"); }, u"EPropertyConvertError",
               u"Invalid property element: sdMiddle");
}

TEST_F(TypInfoTest, ClassAndInterfaceRecords) {
  // A class is asked for through its pointer type; the result is the record that the class
  // reference itself leads to.
  PTypeInfo Fixture = TypeInfo<TFixture*>();
  EXPECT_EQ(Fixture, ClassTypeInfo(TFixture::StaticClass()));
  EXPECT_EQ(Fixture->Kind, tkClass);
  EXPECT_EQ(U8(Fixture->Name), "TFixture");
  EXPECT_EQ(GetTypeData(Fixture)->ClassType, TFixture::StaticClass());
  EXPECT_TRUE(GetTypeData(Fixture)->IsPersistent);
  EXPECT_FALSE(GetTypeData(Fixture)->IsComponent);
  // A component is also persistent, so both flags are set for it; the fixture has the second one
  // only.
  EXPECT_TRUE(GetTypeData(TypeInfo<TComponent*>())->IsComponent);
  EXPECT_TRUE(GetTypeData(TypeInfo<TComponent*>())->IsPersistent);
  EXPECT_FALSE(GetTypeData(TypeInfo<TPlain*>())->IsPersistent);
  // A null class gives a null record and does not raise.
  EXPECT_EQ(ClassTypeInfo(nullptr), nullptr);
  // Creation by name goes through the class record's factory.
  TOwned<TObject> Made(CreateObjectOfClass(GetTypeData(Fixture)->ClassType));
  // A fatal check, because the next line uses the object.
  ASSERT_NE(Made, nullptr);
  EXPECT_EQ(Made->ClassName(), u"TFixture");

  PTypeInfo Square = TypeInfo<ISquare*>();
  // The counting pointer and the plain pointer describe the same interface and share its record.
  EXPECT_EQ(Square, TypeInfo<TIntfPtr<ISquare>>());
  EXPECT_EQ(Square->Kind, tkInterface);
  EXPECT_EQ(U8(Square->Name), "ISquare");
  EXPECT_EQ(GetTypeData(Square)->Guid, ISquare::IID);
  // From here the parent links are followed one by one; the fatal checks stop the test before a
  // wrong or null record is used.
  PTypeInfo Shape = GetTypeData(Square)->IntfParent;
  ASSERT_EQ(Shape, TypeInfo<IShape*>());
  EXPECT_EQ(GetTypeData(Shape)->Guid, IShape::IID);
  PTypeInfo Root = GetTypeData(Shape)->IntfParent;
  ASSERT_EQ(Root, TypeInfo<IInterface*>());
  EXPECT_EQ(GetTypeData(Root)->Guid, IInterface::IID);
  // The root interface has no parent, which ends the walk.
  EXPECT_EQ(GetTypeData(Root)->IntfParent, nullptr);
}

TEST_F(TypInfoTest, PropertyListsKeepDeclarationOrderInheritedFirst) {
  // The order is that of the OXC_PUBLISHED list. Counted from 0, Caption stands at 17, a position
  // used further down.
  const std::vector<std::string> FixtureNames = {
      "Enabled", "Level",   "Count", "Total", "Mask",  "Big",   "Huge",    "Letter",
      "Initial", "Mode",    "Sides", "Wide",  "Loose", "Ratio", "Scale",   "Price",
      "Stamp",   "Caption", "Code",  "Title", "Data",  "Color", "Tint",    "First",
      "Second",  "Scratch", "Inner", "Spare", "Any",   "Shape", "OnChange"};
  EXPECT_EQ(Names(GetPropList(TFixture::StaticClass())), FixtureNames);
  // The list can be asked for by class, by instance or by type record, with the same result.
  EXPECT_EQ(Names(GetPropList(F.get())), FixtureNames);
  EXPECT_EQ(Names(GetPropList(TypeInfo<TFixture*>())), FixtureNames);
  // A class without a list of its own publishes its parent's.
  EXPECT_EQ(Names(GetPropList(TQuiet::StaticClass())), FixtureNames);

  // The derived class's Caption takes the inherited place; its new property comes last.
  std::vector<std::string> DerivedNames = FixtureNames;
  // The redeclared property keeps place 17, so the list grows by two entries, from 31 to 33, and
  // not by three.
  DerivedNames[17] = "caption";
  DerivedNames.push_back("Extra");
  DerivedNames.push_back("Span");
  const TPropList Derived = GetPropList(TDerived::StaticClass());
  EXPECT_EQ(Names(Derived), DerivedNames);
  // The owner is the class that declared the entry, which tells a redeclared property from an
  // inherited one.
  EXPECT_EQ(Derived[17]->Owner(), TDerived::StaticClass());
  EXPECT_EQ(Derived[0]->Owner(), TFixture::StaticClass());
  // Redeclaring replaces the whole entry: the setter of the inherited Caption is not carried over.
  EXPECT_FALSE(Derived[17]->HasSetter());

  // A kind filter keeps the list's order. Shape is missing because an interface is a different
  // kind from a class.
  EXPECT_EQ(Names(GetPropList(TFixture::StaticClass(), {tkClass})),
            (std::vector<std::string>{"Inner", "Spare", "Any"}));
  // Enabled is among them because Boolean counts as an enumeration.
  EXPECT_EQ(Names(GetPropList(TFixture::StaticClass(), {tkEnumeration, tkSet})),
            (std::vector<std::string>{"Enabled", "Mode", "Sides", "Wide", "Loose"}));
  EXPECT_TRUE(GetPropList(TPlain::StaticClass()).empty());
  EXPECT_TRUE(GetPropList(TPersistent::StaticClass()).empty());
  // The cast picks the overload for classes; a bare nullptr would fit several.
  EXPECT_TRUE(GetPropList(static_cast<TClass>(nullptr)).empty());
  // A type that is not a class has no properties, which is an empty list and not an error.
  EXPECT_TRUE(GetPropList(TypeInfo<Integer>()).empty());

  // Lookup by name ignores ASCII case, and may be limited to kinds.
  EXPECT_EQ(GetPropInfo(F.get(), u"CAPTION"), Prop(u"Caption"));
  // The name exists, but a string is not among the wanted kinds, so the lookup answers as for an
  // unknown name.
  EXPECT_EQ(GetPropInfo(F.get(), u"Caption", {tkInteger}), nullptr);
  EXPECT_EQ(GetPropInfo(F.get(), u"Nope"), nullptr);
  EXPECT_EQ(GetPropInfo(static_cast<TObject*>(nullptr), u"Caption"), nullptr);
  // For the derived class the search meets the redeclaration, not the entry it replaced.
  EXPECT_EQ(GetPropInfo(TypeInfo<TDerived*>(), u"CAPTION")->Owner(), TDerived::StaticClass());
  EXPECT_TRUE(IsPublishedProp(F.get(), u"mode"));
  EXPECT_FALSE(IsPublishedProp(TPlain::StaticClass(), u"Mode"));
}

TEST_F(TypInfoTest, PropertyInfoDescribesAccessorsIndexDefaultAndStored) {
  PPropInfo Count = Prop(u"Count");
  EXPECT_EQ(Count->PropType(), TypeInfo<Integer>());
  EXPECT_TRUE(Count->HasGetter());
  EXPECT_TRUE(Count->HasSetter());
  EXPECT_FALSE(Count->IsIndexed());
  EXPECT_TRUE(Count->HasDefault());
  EXPECT_EQ(Count->Default(), 0);
  // The stored test is a member function here, so the answer depends on the object and cannot be
  // read from the property record alone.
  EXPECT_EQ(Count->StoredKind(), TPropStored::Method);

  EXPECT_FALSE(Prop(u"Total")->HasSetter());
  EXPECT_FALSE(Prop(u"Level")->HasDefault());
  // Defaults are kept as ordinals whatever the type: mdSlow is 1, the set with sdLeft alone has
  // mask 1, and true is 1.
  EXPECT_EQ(Prop(u"Mode")->Default(), 1);
  EXPECT_EQ(Prop(u"Sides")->Default(), 1);
  EXPECT_EQ(Prop(u"Enabled")->Default(), 1);
  // The index is what the record passes to the shared Item and SetItem accessors.
  EXPECT_EQ(Prop(u"Second")->Index(), 1);
  EXPECT_EQ(Prop(u"First")->Index(), 0);
  EXPECT_EQ(Prop(u"Scratch")->StoredKind(), TPropStored::Constant);
  EXPECT_FALSE(Prop(u"Scratch")->StoredConstant());
  // Without a Stored clause a property counts as stored, expressed as a constant true.
  EXPECT_EQ(Prop(u"Level")->StoredKind(), TPropStored::Constant);
  EXPECT_TRUE(Prop(u"Level")->StoredConstant());
  // A property declared with an alias reports the alias record and not that of the accessor's own
  // C++ type.
  EXPECT_EQ(Prop(u"Color")->PropType(), TColorTypeInfo());
  EXPECT_EQ(Prop(u"Tint")->PropType(), TAlphaColorTypeInfo());
  EXPECT_EQ(Prop(u"Stamp")->PropType(), TDateTimeTypeInfo());
  EXPECT_EQ(Prop(u"Title")->PropType(), WideStringTypeInfo());
  EXPECT_EQ(Prop(u"OnChange")->PropType()->Kind, tkMethod);
  EXPECT_TRUE(Prop(u"OnChange")->HasSetter());

  // Stored tests: the constant, the object's answer, the indexed answer.
  EXPECT_FALSE(IsStoredProp(F.get(), u"Count"));
  // Moves Count away from 0, so the same question now gets the opposite answer from IsCountStored.
  F->SetCount(3);
  EXPECT_TRUE(IsStoredProp(F.get(), u"Count"));
  EXPECT_TRUE(IsStoredProp(F.get(), u"Level"));
  EXPECT_FALSE(IsStoredProp(F.get(), u"Scratch"));
  // Writes index 1 alone: First still holds 0 and is not stored, while Second is.
  F->SetItem(1, 5);
  EXPECT_FALSE(IsStoredProp(F.get(), u"First"));
  EXPECT_TRUE(IsStoredProp(F.get(), u"Second"));
  // A null property counts as not stored; the cast again selects the overload.
  EXPECT_FALSE(IsStoredProp(F.get(), static_cast<PPropInfo>(nullptr)));
}

TEST_F(TypInfoTest, AnAliasRecordMustMatchTheValueType) {
  // A record of another kind or size cannot stand for a property's type.
  ExpectRaises([] { TPropertyDef<TFixture>(u"X", &TFixture::Count, nullptr).Type(TDateTimeTypeInfo()); },
               u"EPropertyError", u"Invalid property type: TDateTime");
  // Word is an integer type as well, but has two bytes where the accessor returns four.
  ExpectRaises([] { TPropertyDef<TFixture>(u"X", &TFixture::Count, nullptr).Type(TypeInfo<Word>()); },
               u"EPropertyError", u"Invalid property type: Word");
  // TColor has the kind and size of the accessor's Integer, so the record is accepted.
  TPropertyDef<TFixture> Fine(u"X", &TFixture::Count, nullptr);
  Fine.Type(TColorTypeInfo());
  EXPECT_EQ(Fine.Info().PropType(), TColorTypeInfo());
}

TEST_F(TypInfoTest, OrdinalsReadAndWriteWithinTheirRange) {
  struct TCase {
    const char16_t* Name;
    Int64 Value;
    bool Accepted;
  };
  // Rows sit at the limits of a type and one step beyond: Level takes 255 and refuses 256, Mode
  // takes 3 and refuses 4. For Huge, -1 stands for all 64 bits set and is therefore valid.
  const TCase Cases[] = {
      {u"Enabled", 0, true},
      {u"Enabled", 1, true},
      {u"Enabled", 2, false},
      {u"Level", 255, true},
      {u"Level", 256, false},
      {u"Level", -1, false},
      {u"Count", -2147483648LL, true},
      {u"Count", 2147483648LL, false},
      {u"Mask", 4294967295LL, true},
      {u"Mask", -1, false},
      {u"Color", -1, true},
      {u"Tint", 4294967295LL, true},
      {u"Tint", 4294967296LL, false},
      {u"Big", INT64_MIN, true},
      {u"Huge", -1, true},
      {u"Letter", 0x263A, true},
      {u"Letter", 0x10000, false},
      {u"Initial", 0xE9, true},
      {u"Mode", 3, true},
      {u"Mode", 4, false},
      {u"Loose", 2, true},
      {u"Sides", 0b1111, true},
      {u"Sides", 0b10000, false},
      {u"First", 7, true},
      {u"Second", -7, true},
  };
  // The rows share one object, so a field ends up with its last accepted value; the checks after
  // the loop depend on that.
  for (const TCase& C : Cases) {
    SCOPED_TRACE(U8(C.Name) + " := " + std::to_string(C.Value));
    // Kept to show that a refused write leaves the property as it was.
    const Int64 Before = GetOrdProp(F.get(), C.Name);
    if (C.Accepted) {
      SetOrdProp(F.get(), C.Name, C.Value);
      EXPECT_EQ(GetOrdProp(F.get(), C.Name), C.Value);
    } else {
      ExpectRaises([&] { SetOrdProp(F.get(), C.Name, C.Value); }, u"EPropertyConvertError",
                   u"Invalid property value");
      EXPECT_EQ(GetOrdProp(F.get(), C.Name), Before);
    }
  }
  // The values reached the objects' fields through the typed accessors.
  EXPECT_EQ(F->Mask, 4294967295u);
  // The signed -1 from the table arrives as the largest unsigned value.
  EXPECT_EQ(F->Huge, UINT64_MAX);
  EXPECT_EQ(F->Letter, u'\x263A');
  EXPECT_EQ(F->Initial, '\xE9');
  // The property was written as the number 2 and reaches the field as the enumerator with that
  // value.
  EXPECT_EQ(F->Loose, lsThree);
  EXPECT_EQ(F->Sides, (TSides{TSide::sdLeft, TSide::sdTop, TSide::sdRight, TSide::sdBottom}));
  // Both properties use the same setter, so this also shows that each index reached its own slot.
  EXPECT_EQ(F->Item(0), 7);
  EXPECT_EQ(F->Item(1), -7);
  EXPECT_EQ(GetInt64Prop(F.get(), Prop(u"Big")), INT64_MIN);
  // This pair works on a property record instead of a name, which spares the lookup.
  SetInt64Prop(F.get(), Prop(u"Big"), 42);
  EXPECT_EQ(F->Big, 42);

  // Enumerations and sets by name.
  SetEnumProp(F.get(), u"Mode", u"MDFAST");
  EXPECT_EQ(F->Mode, TMode::mdFast);
  // The name may be written in another case, but it is read back as declared.
  EXPECT_EQ(GetEnumProp(F.get(), u"Mode"), u"mdFast");
  SetSetProp(F.get(), u"Sides", u"[sdTop]");
  EXPECT_EQ(F->Sides, TSides{TSide::sdTop});
  EXPECT_EQ(GetSetProp(F.get(), u"Sides", true), u"[sdTop]");
  // The name is resolved before anything is written, so Mode still holds mdFast afterwards.
  ExpectRaises([&] { SetEnumProp(F.get(), u"Mode", u"mdTurbo"); }, u"EPropertyConvertError",
               u"Invalid property element: mdTurbo");
  EXPECT_EQ(F->Mode, TMode::mdFast);
}

TEST_F(TypInfoTest, FloatsStringsVariantsObjectsAndInterfaces) {
  SetFloatProp(F.get(), u"Ratio", 0.5);
  SetFloatProp(F.get(), u"Scale", 1e-300);
  SetFloatProp(F.get(), u"Price", 12.3456);
  SetFloatProp(F.get(), u"Stamp", 45000.25);
  // 0.5 has an exact binary form, so going through Double and Single loses nothing and plain
  // equality is enough.
  EXPECT_EQ(F->Ratio, 0.5f);
  EXPECT_EQ(F->Scale, 1e-300);
  // Currency counts in ten-thousandths, so 12.3456 is held exactly as 123456.
  EXPECT_EQ(F->Price, Currency::FromScaled(123456));
  EXPECT_EQ(GetFloatProp(F.get(), u"Stamp"), 45000.25);

  SetStrProp(F.get(), u"Caption", u"Größe");
  SetStrProp(F.get(), u"Code", u"caf\u00E9");
  SetStrProp(F.get(), u"Title", u"wide");
  EXPECT_EQ(GetStrProp(F.get(), u"Caption"), u"Größe");
  // 8-bit strings hold the ANSI code page's bytes.
  EXPECT_EQ(F->Code, "caf\xE9");
  // Reading converts the single byte E9 back to the Unicode character, so the caller does not see
  // the storage form.
  EXPECT_EQ(GetStrProp(F.get(), u"Code"), u"café");
  EXPECT_EQ(GetStrProp(F.get(), u"Title"), u"wide");

  SetVariantProp(F.get(), Prop(u"Data"), Variant(Int64(5)));
  // The Variant is stored as it is, without being narrowed: a 64-bit 5 stays 64-bit.
  EXPECT_EQ(GetVariantProp(F.get(), Prop(u"Data")).VType(), varInt64);

  // Objects: the property's class decides what may be written.
  EXPECT_EQ(GetObjectProp(F.get(), u"Inner"), F->Inner());
  // The class comes from the property's type, so no object is needed to ask for it.
  EXPECT_EQ(GetObjectPropClass(Prop(u"Inner")), TInner::StaticClass());
  TOwned<TInner> Other(CreateObject<TInner>());
  // This stores a borrowed pointer; Other remains the owner and frees the object at the end of the
  // test.
  SetObjectProp(F.get(), u"Spare", Other.get());
  EXPECT_EQ(F->Spare, Other.get());
  SetObjectProp(F.get(), u"Any", Other.get());
  // With a class given, an object of another class is answered with null and not with an error, as
  // the next check shows.
  EXPECT_EQ(GetObjectProp(F.get(), u"Any", TInner::StaticClass()), Other.get());
  EXPECT_EQ(GetObjectProp(F.get(), u"Any", TComponent::StaticClass()), nullptr);
  // Persistent, but no TInner: the class check must refuse it before the setter runs, so Spare
  // keeps its old object.
  TOwned<TFixture> NotInner(CreateObject<TFixture>());
  ExpectRaises([&] { SetObjectProp(F.get(), u"Spare", NotInner.get()); }, u"EInvalidCast",
               u"Invalid class typecast");
  EXPECT_EQ(F->Spare, Other.get());
  // Null passes the class check and clears the property.
  SetObjectProp(F.get(), u"Spare", nullptr);
  EXPECT_EQ(F->Spare, nullptr);
  // The object would fit the property's class, so the missing setter is what raises.
  ExpectRaises([&] { SetObjectProp(F.get(), u"Inner", Other.get()); }, u"EPropReadOnly",
               u"Property Inner is read-only");

  // Interfaces: a value must offer the property's interface.
  TOwned<TSquare> Square(CreateObject<TSquare>());
  TOwned<TTriangle> Triangle(CreateObject<TTriangle>());
  // The value is passed as IShape although the property holds ISquare, so the routine has to ask
  // the object for the right interface.
  SetInterfaceProp(F.get(), Prop(u"Shape"), static_cast<IShape*>(Square.get()));
  ASSERT_EQ(F->Shape, static_cast<ISquare*>(Square.get()));
  // Corners gives 4, the answer of TSquare, so the call went to the object that was stored.
  EXPECT_EQ(Supports<IShape>(GetInterfaceProp(F.get(), Prop(u"Shape")).Get())->Corners(), 4);
  // A TTriangle has no ISquare to offer; the write raises and the old value stays.
  ExpectRaises([&] { SetInterfaceProp(F.get(), Prop(u"Shape"), static_cast<IShape*>(Triangle.get())); },
               u"EIntfCastError", u"Interface not supported");
  EXPECT_EQ(F->Shape, static_cast<ISquare*>(Square.get()));
  SetInterfaceProp(F.get(), Prop(u"Shape"), nullptr);
  EXPECT_EQ(F->Shape, nullptr);
}

TEST_F(TypInfoTest, GetPropValueGivesEachKindItsVariant) {
  // Sets values that would show a wrong conversion: Mask and Huge at their unsigned maximum, a
  // negative Count, and a character beyond ASCII.
  F->Enabled = true;
  F->Level = 200;
  F->SetCount(-3);
  F->Mask = 4294967295u;
  F->Big = -5;
  F->Huge = UINT64_MAX;
  F->Letter = u'Z';
  F->Initial = '\xE9';
  F->Mode = TMode::mdAuto;
  F->Sides = TSides{TSide::sdTop, TSide::sdBottom};
  F->Ratio = 0.25f;
  F->Scale = 2.5;
  F->Price = Currency::FromScaled(15000);
  F->Stamp = 2.5;
  F->Caption = u"Hello";
  F->Code = "abc";
  F->Data = Variant(Byte(9));
  F->Tint = 0x80FF0000u;

  struct TCase {
    const char16_t* Name;
    // Matters for enumerations and sets, which come back as names or as numbers; Enabled stays a
    // Boolean in both cases.
    bool PreferStrings;
    // Checked apart from the value, so that the right number in a Variant of the wrong type is
    // noticed.
    TVarType Type;
    Variant Expected;
  };
  // Total is -6 because Count is -3. Data keeps the type of the Variant it holds, and an object is
  // given as its address in a 64-bit number, 0 for null.
  const TCase Cases[] = {
      {u"Enabled", true, varBoolean, Variant(true)},
      {u"Enabled", false, varBoolean, Variant(true)},
      {u"Level", false, varInteger, Variant(200)},
      {u"Count", false, varInteger, Variant(-3)},
      {u"Total", false, varInteger, Variant(-6)},
      {u"Mask", false, varLongWord, Variant(4294967295u)},
      {u"Tint", false, varLongWord, Variant(0x80FF0000u)},
      {u"Big", false, varInt64, Variant(Int64(-5))},
      {u"Huge", false, varUInt64, Variant(UInt64(UINT64_MAX))},
      {u"Letter", false, varUString, Variant(u"Z")},
      {u"Initial", false, varUString, Variant(u"\u00E9")},
      {u"Mode", true, varUString, Variant(u"mdAuto")},
      {u"Mode", false, varInteger, Variant(3)},
      {u"Sides", true, varUString, Variant(u"sdTop,sdBottom")},
      {u"Sides", false, varInteger, Variant(0b1010)},
      {u"Ratio", false, varDouble, Variant(0.25)},
      {u"Scale", false, varDouble, Variant(2.5)},
      {u"Price", false, varCurrency, Variant(Currency::FromScaled(15000))},
      {u"Stamp", false, varDate, Variant::FromDateTime(2.5)},
      {u"Caption", false, varUString, Variant(u"Hello")},
      {u"Code", false, varUString, Variant(u"abc")},
      {u"Data", false, varByte, Variant(Byte(9))},
      {u"Inner", false, varInt64, Variant(static_cast<Int64>(reinterpret_cast<NativeInt>(F->Inner())))},
      {u"Spare", false, varInt64, Variant(Int64(0))},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(U8(C.Name) + (C.PreferStrings ? " as text" : ""));
    const Variant V = GetPropValue(F.get(), C.Name, C.PreferStrings);
    // Types are compared by name, which makes a failure readable.
    EXPECT_EQ(U8(VarTypeAsText(V.VType())), U8(VarTypeAsText(C.Type)));
    EXPECT_TRUE(V == C.Expected) << U8(VarToStr(V));
  }
  // Events and interfaces have no Variant form, so reading them this way raises and names the
  // type.
  ExpectRaises([&] { GetPropValue(F.get(), u"OnChange"); }, u"EPropertyConvertError",
               u"Invalid property type: TNotifyEvent");
  ExpectRaises([&] { GetPropValue(F.get(), u"Shape"); }, u"EPropertyConvertError",
               u"Invalid property type: ISquare");
}

TEST_F(TypInfoTest, SetPropValueConvertsVariants) {
  TOwned<TInner> Other(CreateObject<TInner>());
  struct TCase {
    const char16_t* Name;
    Variant Value;
    // Looks at the object's field itself, so a mistake shared by the reading and writing routines
    // cannot hide.
    std::function<bool(const TFixture&)> Holds;
  };
  // Rows pair a property with a Variant of another type: 7 makes a Boolean true, 2.0 becomes the
  // integer 2, and 42 becomes text. Null empties a string, but is kept as Null by the Variant
  // property.
  const TCase Cases[] = {
      {u"Enabled", Variant(u"false"), [](const TFixture& X) { return !X.Enabled; }},
      {u"Enabled", Variant(7), [](const TFixture& X) { return X.Enabled; }},
      {u"Level", Variant(u"12"), [](const TFixture& X) { return X.Level == 12; }},
      {u"Count", Variant(2.0), [](const TFixture& X) { return X.Count() == 2; }},
      {u"Mask", Variant(4294967295u), [](const TFixture& X) { return X.Mask == 4294967295u; }},
      {u"Huge", Variant(UInt64(UINT64_MAX)), [](const TFixture& X) { return X.Huge == UINT64_MAX; }},
      {u"Letter", Variant(u"q"), [](const TFixture& X) { return X.Letter == u'q'; }},
      {u"Initial", Variant(u"\u00E9"), [](const TFixture& X) { return X.Initial == '\xE9'; }},
      {u"Mode", Variant(u"mdfast"), [](const TFixture& X) { return X.Mode == TMode::mdFast; }},
      {u"Mode", Variant(0), [](const TFixture& X) { return X.Mode == TMode::mdOff; }},
      {u"Sides", Variant(u"sdRight, sdLeft"),
       [](const TFixture& X) {
         // The order of the names in the text does not matter: bits 2 and 0 give the mask 0b0101
         // either way.
         return X.Sides == TSides{TSide::sdLeft, TSide::sdRight};
       }},
      {u"Sides", Variant(0b0100), [](const TFixture& X) { return X.Sides == TSides{TSide::sdRight}; }},
      {u"Scale", Variant(u"1.25"), [](const TFixture& X) { return X.Scale == 1.25; }},
      {u"Price", Variant(Currency::FromScaled(5)),
       [](const TFixture& X) { return X.Price == Currency::FromScaled(5); }},
      {u"Stamp", Variant::FromDateTime(3.75), [](const TFixture& X) { return X.Stamp == 3.75; }},
      {u"Caption", Variant(42), [](const TFixture& X) { return X.Caption == u"42"; }},
      {u"Caption", Null(), [](const TFixture& X) { return X.Caption.empty(); }},
      {u"Data", Null(), [](const TFixture& X) { return VarIsNull(X.Data); }},
      {u"Spare", Variant(static_cast<Int64>(reinterpret_cast<NativeInt>(Other.get()))),
       [&](const TFixture& X) { return X.Spare == Other.get(); }},
      {u"Spare", Variant(Int64(0)), [](const TFixture& X) { return X.Spare == nullptr; }},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(U8(C.Name) + " := " + U8(VarToStr(C.Value)));
    // All rows write to the same object, so a later row for the same property starts from the
    // earlier row's result, as with Spare, which is set and then cleared.
    SetPropValue(F.get(), C.Name, C.Value);
    EXPECT_TRUE(C.Holds(*F));
  }
  // A round trip through GetPropValue puts every value back as it was.
  TOwned<TFixture> Copy(CreateObject<TFixture>());
  // The top bit is set, so a conversion through a signed 32-bit number would be noticed.
  F->Tint = 0xFFFFFFFFu;
  F->Huge = 1;
  // Bytes beyond ASCII have to survive the way to Unicode text and back.
  F->Code = "\xE9t\xE9";
  F->Sides = TSides{TSide::sdBottom};
  // Read-only properties are left out because writing them raises; events and interfaces are left
  // out because they have no Variant form.
  for (PPropInfo P : GetPropList(F.get()))
    if (P->HasSetter() && P->PropType()->Kind != tkMethod && P->PropType()->Kind != tkInterface)
      SetPropValue(Copy.get(), P, GetPropValue(F.get(), P));
  for (PPropInfo P : GetPropList(F.get())) {
    // Objects are skipped here as well: each fixture owns its own Inner, so the addresses differ.
    // Read-only Total is compared, since it follows from the copied Count.
    if (P->PropType()->Kind == tkMethod || P->PropType()->Kind == tkInterface ||
        P->PropType()->Kind == tkClass)
      continue;
    SCOPED_TRACE(U8(P->Name()));
    EXPECT_TRUE(GetPropValue(Copy.get(), P) == GetPropValue(F.get(), P));
  }
}

TEST_F(TypInfoTest, ErrorsOfTheGenericRoutines) {
  struct TCase {
    const char* Where;
    // Kept as a function, so that the failing call runs inside ExpectRaises and not while the
    // table is built.
    std::function<void()> Action;
    const char16_t* ClassName;
    const char16_t* Message;
  };
  TFixture* X = F.get();
  // Two rows need the derived class: the record property Span and the read-only caption are
  // declared there.
  TOwned<TDerived> D(CreateObject<TDerived>());
  TDerived* Y = D.get();
  // Each row gives the call, the exception's class and its exact text. Unknown names are quoted as
  // the caller wrote them, while a read-only property is named as declared, so asking for Caption
  // on the derived object reports caption.
  const TCase Cases[] = {
      {"unknown name", [X] { GetOrdProp(X, u"Nope"); }, u"EPropertyError", u"Unknown property: 'Nope'"},
      {"unknown name, write", [X] { SetPropValue(X, u"nope", Variant(1)); }, u"EPropertyError",
       u"Unknown property: 'nope'"},
      {"ordinal of a string", [X] { GetOrdProp(X, u"Caption"); }, u"EPropertyConvertError",
       u"Invalid property type: UnicodeString"},
      {"float of an integer", [X] { SetFloatProp(X, u"Count", 1); }, u"EPropertyConvertError",
       u"Invalid property type: Integer"},
      {"string of a float", [X] { GetStrProp(X, u"Scale"); }, u"EPropertyConvertError",
       u"Invalid property type: Double"},
      {"object of an integer", [X] { GetObjectProp(X, u"Count"); }, u"EPropertyConvertError",
       u"Invalid property type: Integer"},
      {"enumeration name of a set", [X] { GetEnumProp(X, u"Sides"); }, u"EPropertyConvertError",
       u"Invalid property type: TSides"},
      {"read-only", [X] { SetOrdProp(X, u"Total", 1); }, u"EPropReadOnly", u"Property Total is read-only"},
      {"read-only, Variant", [X] { SetPropValue(X, u"Total", Variant(1)); }, u"EPropReadOnly",
       u"Property Total is read-only"},
      {"nil instance", [] { GetOrdProp(nullptr, u"Count"); }, u"EArgumentNilException",
       u"Argument must not be nil"},
      {"nil property", [X] { GetPropValue(X, static_cast<PPropInfo>(nullptr)); }, u"EArgumentNilException",
       u"Argument must not be nil"},
      {"enumeration out of range", [X] { SetPropValue(X, u"Mode", Variant(9)); }, u"EPropertyConvertError",
       u"Invalid property value"},
      {"unknown enumeration name", [X] { SetPropValue(X, u"Mode", Variant(u"mdTurbo")); },
       u"EPropertyConvertError", u"Invalid property element: mdTurbo"},
      {"two characters", [X] { SetPropValue(X, u"Letter", Variant(u"ab")); }, u"EPropertyConvertError",
       u"Invalid property value"},
      {"text to an object", [X] { SetPropValue(X, u"Spare", Variant(u"12")); }, u"EPropertyConvertError",
       u"Invalid property value"},
      {"a record", [Y] { GetPropValue(Y, u"Span"); }, u"EPropertyConvertError",
       u"Invalid property type: TSpan"},
      {"read-only redeclaration", [Y] { SetStrProp(Y, u"Caption", u"x"); }, u"EPropReadOnly",
       u"Property caption is read-only"},
      {"event through a Variant", [X] { SetPropValue(X, u"OnChange", Variant(1)); }, u"EPropertyConvertError",
       u"Invalid property type: TNotifyEvent"},
      {"bad number text", [X] { SetPropValue(X, u"Count", Variant(u"twelve")); }, u"EVariantTypeCastError",
       u"Could not convert variant of type (UnicodeString) into type (Int64)"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Where);
    ExpectRaises(C.Action, C.ClassName, C.Message);
  }
  // The refused writes must not have changed the object: both fields still have their starting
  // values.
  EXPECT_EQ(F->Mode, TMode::mdSlow);
  EXPECT_EQ(F->Count(), 0);
}

TEST_F(TypInfoTest, ClassRegistryFindsClassesByName) {
  // The registry is shared by the process, so this expects that nobody else has registered the
  // class; the end of the test restores that state.
  EXPECT_EQ(GetClass(u"TFixture"), nullptr);
  ExpectRaises([] { FindClass(u"TFixture"); }, u"EClassNotFound", u"Class TFixture not found");

  RegisterClasses({TFixture::StaticClass(), TInner::StaticClass()});
  RegisterClass(TFixture::StaticClass());  // again: nothing happens
  // Names are matched without regard to case, as for properties.
  EXPECT_EQ(GetClass(u"tfixture"), TFixture::StaticClass());
  EXPECT_EQ(FindClass(u"TInner"), TInner::StaticClass());
  // From text to object: the name finds the class, and the class makes the instance.
  TOwned<TObject> Made(CreateObjectOfClass(FindClass(u"TINNER")));
  ASSERT_NE(Made, nullptr);
  EXPECT_EQ(Made->ClassName(), u"TInner");

  // Another class under a taken name is refused.
  struct TImpostor {
    static TClass Class() {
      // Static, so the record keeps its address after the function returns. It has the same name
      // as the real class but is a different record, and that is what makes it a conflict.
      static const TClassInfo Info{u"TFixture", TObject::StaticClass(), nullptr};
      return &Info;
    }
  };
  ExpectRaises([] { RegisterClass(TImpostor::Class()); }, u"EFilerError",
               u"A class named TFixture already exists");
  // The refused registration did not displace the first one.
  EXPECT_EQ(GetClass(u"TFixture"), TFixture::StaticClass());

  // Undone because the entries would outlive the test and break its first checks on a repeated
  // run.
  UnRegisterClass(TFixture::StaticClass());
  UnRegisterClass(TInner::StaticClass());
  EXPECT_EQ(GetClass(u"TFixture"), nullptr);
  EXPECT_EQ(GetClass(u"TInner"), nullptr);
}

TEST_F(TypInfoTest, ExtendedTypesListOwnDeclarationsFirst) {
  TRttiContext Context;
  EXPECT_EQ(Context.GetType(static_cast<TClass>(nullptr)), nullptr);
  // Neither persistent nor publishing anything, so there is no type to describe; the same holds
  // for TObject.
  EXPECT_EQ(Context.GetType(TPlain::StaticClass()), nullptr);
  EXPECT_EQ(Context.GetType(TObject::StaticClass()), nullptr);

  const TRttiType* Derived = Context.GetType(TDerived::StaticClass());
  ASSERT_NE(Derived, nullptr);
  // Both ways of asking lead to the same object, so types can be compared by address.
  EXPECT_EQ(Derived, Context.GetType(TypeInfo<TDerived*>()));
  EXPECT_EQ(Derived->Name(), u"TDerived");
  const TRttiType* Base = Derived->BaseType();
  ASSERT_NE(Base, nullptr);
  EXPECT_EQ(Base->ClassType(), TFixture::StaticClass());
  ASSERT_NE(Base->BaseType(), nullptr);
  // The chain passes through TPersistent, which publishes nothing, and stops there because TObject
  // has no type.
  EXPECT_EQ(Base->BaseType()->ClassType(), TPersistent::StaticClass());
  EXPECT_TRUE(Base->BaseType()->GetProperties().empty());
  EXPECT_EQ(Base->BaseType()->BaseType(), nullptr);

  // Own declarations, then every inherited one (the redeclared Caption appears twice).
  const auto& All = Derived->GetProperties();
  // 3 own and 31 inherited make 34. GetPropList gives 33 for this class, as it lets the redeclared
  // property replace the inherited one.
  ASSERT_EQ(All.size(), 3 + Base->GetProperties().size());
  EXPECT_EQ(All[0]->Name(), u"Extra");
  EXPECT_EQ(All[1]->Name(), u"caption");
  EXPECT_EQ(All[1]->Parent(), Derived);
  // Position 3 is the first entry after the three own ones, where the inherited list begins.
  EXPECT_EQ(All[3]->Name(), u"Enabled");
  EXPECT_EQ(All[3]->Parent(), Base);
  // This list stops at the class's own declarations.
  EXPECT_EQ(Derived->GetDeclaredProperties().size(), 3u);

  // GetProperty finds the nearest declaration, case ignored.
  EXPECT_EQ(Derived->GetProperty(u"CAPTION")->Parent(), Derived);
  // A search starts at the type it is asked on and goes towards the ancestors, so the base does
  // not see the redeclaration.
  EXPECT_EQ(Base->GetProperty(u"caption")->Parent(), Base);
  // The property object refers to the same record that GetPropInfo returns; there is no second
  // description to keep in step.
  EXPECT_EQ(Derived->GetProperty(u"Mode")->PropInfo(), Prop(u"Mode"));
  EXPECT_EQ(Derived->GetProperty(u"Nope"), nullptr);
  EXPECT_EQ(Derived->GetProperty(u"Mode")->Visibility(), mvPublished);
  EXPECT_EQ(Derived->GetProperty(u"Mode")->PropertyType(), TypeInfo<TMode>());

  // A persistent class has a type even when it publishes nothing; a quiet one inherits its list.
  const TRttiType* Quiet = Context.GetType(TQuiet::StaticClass());
  ASSERT_NE(Quiet, nullptr);
  EXPECT_TRUE(Quiet->GetDeclaredProperties().empty());
  // Nothing is added and nothing is lost: the quiet class shows as many properties as its parent.
  EXPECT_EQ(Quiet->GetProperties().size(), Base->GetProperties().size());
  // mvPublished has ordinal 3, so a set with it alone has the mask 1 << 3 = 8.
  EXPECT_EQ(TMemberVisibilities{mvPublished}.Mask(), 8u);
}

}  // namespace
