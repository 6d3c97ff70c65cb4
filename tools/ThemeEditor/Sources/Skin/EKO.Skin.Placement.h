// Placement of a skinned control inside its parent: the anchors, four margins, a size and an
// auto-hide condition. Margins, sizes and the condition are placement values, a plain number or a
// text in a small expression dialect that reads the parent, other controls of the same view by ID,
// palette colours and percentages of the parent's size. The record turns them into bounds at every
// layout, reads and writes them as attributes of a view element, turns dragged bounds back into
// plain margins and size, and has a compact stream form for the undo history.
//
// Compiled expressions never hold a control: references are resolved by ID at every evaluation,
// so renaming, adding or deleting controls takes effect at the next layout. The control tree sits
// above this module; it reaches the controls only through IEKOPlaceTarget, which every control
// implements.
#pragma once

#include <atomic>

#include "OXC/Base/OXC.Expressions.Math.h"
#include "OXC/Base/OXC.FileFormats.XML.h"
#include "OXC/Base/OXC.Geometry.h"
#include "platform/rtl/System.Classes.h"
#include "platform/rtl/System.Types.h"
#include "platform/rtl/System.Variants.h"
#include "platform/rtl/System.h"

// ---------------------------------------------------------------------------------------------
// What placement needs of a control. The control tree's controls implement it; the dialect finds
// it on an evaluation context with dynamic_cast, so a context that is no control simply reads 0.
class IEKOPlaceTarget {
 public:
  // The control itself, passed as context when an expression is evaluated against it.
  virtual TObject* PlaceObject() = 0;
  // The parent control, nullptr for the root of a view.
  virtual IEKOPlaceTarget* PlaceParent() const = 0;
  // The bounds the last layout gave the control (the coordinates CalcBounds returns).
  virtual TRect PlaceBounds() const = 0;
  // Shown: the control's own visibility and, under a paginated container, being its active page.
  virtual Boolean PlaceVisible() const = 0;
  // The control with that ID among the descendants of this control's view root (IDs ignore case);
  // nullptr when there is none.
  virtual IEKOPlaceTarget* PlaceFindInView(const UnicodeString& ID) const = 0;

 protected:
  ~IEKOPlaceTarget() = default;
};

// ---------------------------------------------------------------------------------------------
// Anchors: the sides of the parent a control keeps its distance to.
using TEKOAnchors = Byte;
inline constexpr TEKOAnchors akLeft = 1;
inline constexpr TEKOAnchors akTop = 2;
inline constexpr TEKOAnchors akRight = 4;
inline constexpr TEKOAnchors akBottom = 8;

// One placement value: a number, a text or empty, and the compiled expression of a text that is
// not constant (owned).
struct TEKONumeric {
  Variant Value;
  TOwned<TOXCExpression> Expression;

  // The value as an integer against Owner (halves to even); anything that fails gives 0.
  Integer Evaluate(TObject* Owner) const noexcept;
  // Empty, an empty text or a number equal to 0.
  Boolean IsDefault() const;
  // Numbers numerically, else texts case-sensitively (a number's text is its decimal form).
  static Boolean ValuesEqual(const Variant& A, const Variant& B);
};

// ---------------------------------------------------------------------------------------------
// Four placement values with a change notice; odd indices are vertical.
class TEKONumerics : public TPersistent {
  OXC_CLASS(TEKONumerics, TPersistent)
 public:
  // The control's placement notice; the sender is the numerics or the placement record.
  using TChangeEvent = TEvent<void(TPersistent* Sender)>;

  TEKONumerics(TObject* AOwner, TChangeEvent AOnChange);

  // The stored value: the number, or the text as written.
  Variant GetValue(Integer Index) const;
  // Compiles and replaces the value when it differs, then notifies. A text the compiler rejects
  // raises its error and leaves the old value with its expression.
  void SetValue(Integer Index, const Variant& Value);
  Integer Evaluate(Integer Index) const noexcept;
  Boolean HasExpressions() const noexcept;
  Boolean IsValueStored(Integer Index) const;
  const TEKONumeric& Numeric(Integer Index) const;

  // Index 0 when all used values are equal, else 0; the setter sets them in index order.
  Variant All() const;
  void SetAll(const Variant& Value);
  // Values in use: four margins, two sizes.
  virtual Integer UsedCount() const noexcept { return 4; }

  Boolean Equals(const TEKONumerics* Other) const;
  void Assign(TPersistent* Source) override;

  // Four UTF-16 texts with 16-bit counts, in index order.
  void SaveToStream(TStream* Stream) const;
  void LoadFromStream(TStream* Stream);

  TObject* Owner() const noexcept { return FOwner; }
  const TChangeEvent& OnChange() const noexcept { return FOnChange; }
  void SetOnChange(TChangeEvent Value) { FOnChange = std::move(Value); }

 protected:
  static void CheckIndex(Integer Index);

 private:
  TObject* FOwner;
  TChangeEvent FOnChange;
  TEKONumeric FValues[4];
};

class TEKOPlaceMargins : public TEKONumerics {
  OXC_PUBLISHED_CLASS(TEKOPlaceMargins, TEKONumerics)
 public:
  using TEKONumerics::TEKONumerics;

  Variant Left() const { return GetValue(0); }
  void SetLeft(const Variant& V) { SetValue(0, V); }
  Variant Top() const { return GetValue(1); }
  void SetTop(const Variant& V) { SetValue(1, V); }
  Variant Right() const { return GetValue(2); }
  void SetRight(const Variant& V) { SetValue(2, V); }
  Variant Bottom() const { return GetValue(3); }
  void SetBottom(const Variant& V) { SetValue(3, V); }

  // The four evaluated margins as (left, top, right, bottom).
  TRect GetRect() const noexcept;
  // Plain integers, set Bottom, Left, Right, Top.
  void SetRect(const TRect& R);
  // "Left,Top,Right,Bottom" of the values as written.
  UnicodeString ToString() const override;
};

class TEKOPlaceSize : public TEKONumerics {
  OXC_PUBLISHED_CLASS(TEKOPlaceSize, TEKONumerics)
 public:
  using TEKONumerics::TEKONumerics;

  Variant Width() const { return GetValue(0); }
  void SetWidth(const Variant& V) { SetValue(0, V); }
  Variant Height() const { return GetValue(1); }
  void SetHeight(const Variant& V) { SetValue(1, V); }

  Integer UsedCount() const noexcept override { return 2; }
  TSize GetSize() const noexcept;
  // Plain integers, Height first.
  void SetSize(const TSize& S);
  // "Width x Height" of the values as written.
  UnicodeString ToString() const override;
};

// ---------------------------------------------------------------------------------------------
class TEKOPlaceInfo : public TPersistent {
  OXC_PUBLISHED_CLASS(TEKOPlaceInfo, TPersistent)
 public:
  using TChangeEvent = TEKONumerics::TChangeEvent;

  // Anchored left and top, no condition; margins and size share the owner and the handler.
  TEKOPlaceInfo(TObject* AOwner, TChangeEvent AOnChange);

  TEKOAnchors Anchors() const noexcept { return FAnchors; }
  void SetAnchors(TEKOAnchors Value);
  Variant AutoHideCondition() const { return FAutoHide.Value; }
  // Compiles a differing condition and replaces it; sends no notice.
  void SetAutoHideCondition(const Variant& Value);
  const TEKONumeric& AutoHide() const noexcept { return FAutoHide; }
  TEKOPlaceMargins* Margins() const noexcept { return FMargins.get(); }
  TEKOPlaceSize* Size() const noexcept { return FSize.get(); }
  TObject* Owner() const noexcept { return FOwner; }

  void Changed();
  // The control's bounds inside ParentRect.
  TRect CalcBounds(const TRect& ParentRect) const;
  // Margins and size from dragged bounds, all six written back as plain integers.
  void SetBounds(const TRect& Bounds, const TRect& ParentRect);
  // True when a non-constant condition evaluates to a non-zero value; evaluation errors propagate.
  Boolean EvaluateAutoHide() const;

  // Attribute names ignore case; a text that does not compile raises and keeps that value.
  void LoadFromXML(const TOXCXMLNode* Node);
  void SaveToXML(TOXCXMLNode* Node) const;

  static TEKOAnchors AnchorsFromFlags(const TRect& Flags) noexcept;
  static TRect AnchorsToFlags(TEKOAnchors Anchors) noexcept;

  void Assign(TPersistent* Source) override;
  Boolean Equals(const TEKOPlaceInfo* Other) const;
  // A record for the same owner without a change handler.
  TOwned<TEKOPlaceInfo> Clone() const;

  const TChangeEvent& OnChange() const noexcept { return FOnChange; }
  void SetOnChange(TChangeEvent Value);

 private:
  TObject* FOwner;
  TChangeEvent FOnChange;
  TEKOAnchors FAnchors = akLeft | akTop;
  TEKONumeric FAutoHide;
  TOwned<TEKOPlaceMargins> FMargins;
  TOwned<TEKOPlaceSize> FSize;
};

// ---------------------------------------------------------------------------------------------
// The placement dialect: the math dialect plus "." and the control functions, percent tokens and
// bare IDs as object references.
class TEKOPlaceExpressions : public TOXCMathExpressionFactory {
  OXC_CLASS(TEKOPlaceExpressions, TOXCMathExpressionFactory)
 public:
  class TCompiler;
  class TObjectReference;
  class TPercentValue;

  void AfterConstruction() override;
  TOwned<TOXCExpressionCompiler> CreateCompiler() override;
  // A compiler whose percentages use the parent's height (Vertical) or width.
  TOwned<TOXCExpressionCompiler> CreateCompiler(Boolean Vertical);

  static TEKOPlaceExpressions* Instance();
  // A number kept; an empty text Default; a decimal integer text that integer; anything else
  // compiled, a constant root evaluated once and kept as its value. Raises the compiler's error.
  static void MakeNumeric(const Variant& Value, Boolean Vertical, TEKONumeric& Numeric,
                          const Variant& Default);

  // Object references as values: their own kind, never a number. Null for an empty reference.
  static Variant MakeReference(TObject* Object);
  static Boolean IsReference(const Variant& V) noexcept;
  static TObject* ReferenceObject(const Variant& V) noexcept;
};

class TEKOPlaceExpressions::TCompiler : public TOXCMathExpressionCompiler {
  OXC_CLASS(TEKOPlaceExpressions::TCompiler, TOXCMathExpressionCompiler)
 public:
  TCompiler(TOXCCustomExpressionFactory* AFactory, Boolean AVertical);

  // A number directly followed by "%" becomes a percent token.
  Boolean GetTokenCore(const Char*& P, Integer& Remaining, TOXCParserToken& Token) override;
  Boolean Vertical() const noexcept { return FVertical; }

 protected:
  // Percent tokens and names that are no function or operator.
  Boolean ProcessToken() override;
  TOwned<TOXCExpressionElement> CompileCore() override;

 private:
  Boolean FVertical;
};

// A control of the view by ID, looked up at every evaluation.
class TEKOPlaceExpressions::TObjectReference : public TOXCExpressionElement {
  OXC_CLASS(TEKOPlaceExpressions::TObjectReference, TOXCExpressionElement)
 public:
  explicit TObjectReference(UnicodeString AID) : FID(std::move(AID)) {}
  const UnicodeString& ID() const noexcept { return FID; }
  void Evaluate(TObject* Context, Variant& Value) const override;

 protected:
  void WriteText(TOXCExpressionTextWriter& Writer, TOXCCustomExpressionFactory* Factory) const override;

 private:
  UnicodeString FID;
};

// A fraction of the parent's width or height.
class TEKOPlaceExpressions::TPercentValue : public TOXCExpressionElement {
  OXC_CLASS(TEKOPlaceExpressions::TPercentValue, TOXCExpressionElement)
 public:
  TPercentValue(Double AFraction, Boolean AVertical) : FFraction(AFraction), FVertical(AVertical) {}
  Double Fraction() const noexcept { return FFraction; }
  Boolean Vertical() const noexcept { return FVertical; }
  void Evaluate(TObject* Context, Variant& Value) const override;

 protected:
  void WriteText(TOXCExpressionTextWriter& Writer, TOXCCustomExpressionFactory* Factory) const override;

 private:
  Double FFraction;
  Boolean FVertical;
};

// The placement insets rectangle (all sides 0), made by InitializePlacement.
TOXCRect* EKOPlacementInsets() noexcept;
// Module start and end: the insets rectangle (the factory is freed with the shared factories).
void InitializePlacement();
void FinalizePlacement();
