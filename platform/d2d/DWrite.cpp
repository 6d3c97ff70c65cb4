// The DirectWrite stand-in: the factory, text formats and text layouts over the font layer.
#include "platform/d2d/DWrite.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "platform/win/GdiObjects.h"
#include "platform/win/Libraries.h"

namespace {

// Lays out and draws strings in boxes over the font layer, with cairo as the target. A factory
// checks its arguments and turns a family, weight, style and size into a format; a layout copies
// that format's state along with the string and box. Lines and advances are worked out lazily:
// metrics and drawing both call Lay first, and a changed setting makes the next such call lay the
// text out again. The functions at the end reach the concrete classes by dynamic_cast, so
// interfaces implemented elsewhere are turned down. The counter here follows the construction and
// destruction of each object.
std::atomic<Integer> GLiveObjects{0};

class TDWObject : public TInterfacedObject {
 public:
  TDWObject() { ++GLiveObjects; }
  ~TDWObject() override { --GLiveObjects; }

 protected:
  // Intf must already be cast to the interface that was asked for: the bases of one object can sit
  // at different addresses, and the caller reads the void pointer back as exactly that type. The
  // reference added here belongs to the caller.
  template <class I>
  HRESULT Answer(I* Intf, void** Obj) {
    *Obj = Intf;
    _AddRef();
    return S_OK;
  }
  static HRESULT Refuse(void** Obj) {
    *Obj = nullptr;
    return E_NOINTERFACE;
  }
};

class TDWCollection final : public TDWObject, public IDWriteFontCollection {
 public:
  HRESULT QueryInterface(const TGUID& IID, void** Obj) override {
    if (!Obj) return E_POINTER;
    if (IID == IInterface::IID) return Answer(static_cast<IInterface*>(this), Obj);
    if (IID == IDWriteFontCollection::IID) return Answer(static_cast<IDWriteFontCollection*>(this), Obj);
    return Refuse(Obj);
  }
};

// What a format holds; a layout copies it when made.
struct TFormatState {
  // Copying the state shares this font rather than duplicating it, so a format and the layouts
  // made from it use one font object, which lives as long as the last of them.
  std::shared_ptr<gdi_detail::TGdiFont> Font;
  DWRITE_FONT_WEIGHT Weight = DWRITE_FONT_WEIGHT_NORMAL;
  DWRITE_FONT_STYLE Style = DWRITE_FONT_STYLE_NORMAL;
  Single Size = 0;
  DWRITE_TEXT_ALIGNMENT Align = DWRITE_TEXT_ALIGNMENT_LEADING;
  DWRITE_PARAGRAPH_ALIGNMENT Paragraph = DWRITE_PARAGRAPH_ALIGNMENT_NEAR;
  DWRITE_WORD_WRAPPING Wrapping = DWRITE_WORD_WRAPPING_WRAP;
};

// The format methods, shared by formats and layouts.
template <class TBase>
class TDWFormatOf : public TDWObject, public TBase {
 public:
  explicit TDWFormatOf(TFormatState AState) : F(std::move(AState)) {}
  HRESULT SetTextAlignment(DWRITE_TEXT_ALIGNMENT A) override {
    // The enumeration is unsigned and runs without gaps from 0, so one upper bound catches each
    // value outside it. The state is left as it was on refusal.
    if (A > DWRITE_TEXT_ALIGNMENT_CENTER) return E_INVALIDARG;
    F.Align = A;
    Changed();
    return S_OK;
  }
  HRESULT SetParagraphAlignment(DWRITE_PARAGRAPH_ALIGNMENT A) override {
    if (A > DWRITE_PARAGRAPH_ALIGNMENT_CENTER) return E_INVALIDARG;
    F.Paragraph = A;
    Changed();
    return S_OK;
  }
  HRESULT SetWordWrapping(DWRITE_WORD_WRAPPING W) override {
    if (W > DWRITE_WORD_WRAPPING_NO_WRAP) return E_INVALIDARG;
    F.Wrapping = W;
    Changed();
    return S_OK;
  }
  DWRITE_TEXT_ALIGNMENT GetTextAlignment() override { return F.Align; }
  DWRITE_PARAGRAPH_ALIGNMENT GetParagraphAlignment() override { return F.Paragraph; }
  DWRITE_WORD_WRAPPING GetWordWrapping() override { return F.Wrapping; }
  DWRITE_FONT_WEIGHT GetFontWeight() override { return F.Weight; }
  DWRITE_FONT_STYLE GetFontStyle() override { return F.Style; }
  Single GetFontSize() override { return F.Size; }
  const TFormatState& State() const noexcept { return F; }

 protected:
  // Called after a setter has stored its value. A plain format caches nothing and needs no answer;
  // a layout overrides this to drop its lines.
  virtual void Changed() {}
  TFormatState F;
};

class TDWFormat final : public TDWFormatOf<IDWriteTextFormat> {
 public:
  using TDWFormatOf::TDWFormatOf;
  HRESULT QueryInterface(const TGUID& IID, void** Obj) override {
    if (!Obj) return E_POINTER;
    if (IID == IInterface::IID) return Answer(static_cast<IInterface*>(this), Obj);
    if (IID == IDWriteTextFormat::IID) return Answer(static_cast<IDWriteTextFormat*>(this), Obj);
    return Refuse(Obj);
  }
};

// The one test for whitespace here: it decides both what is trimmed from a line's width and which
// glyphs are not drawn.
Boolean Space(char16_t C) {
  return C == u' ' || C == u'\t';
}

struct TLine {
  Integer Start = 0;
  Integer Count = 0;  // units, the break left out
  double Width = 0;   // trailing whitespace left out
  double FullWidth = 0;
};

class TDWLayout final : public TDWFormatOf<IDWriteTextLayout> {
 public:
  TDWLayout(TFormatState AState, std::u16string AText, double AWidth, double AHeight)
      : TDWFormatOf(std::move(AState)), FText(std::move(AText)), FWidth(AWidth), FHeight(AHeight) {
    // One flag for each UTF-16 unit, so the flags share their index with the text and the
    // advances.
    FUnderline.assign(FText.size(), false);
  }
  HRESULT QueryInterface(const TGUID& IID, void** Obj) override {
    if (!Obj) return E_POINTER;
    if (IID == IInterface::IID) return Answer(static_cast<IInterface*>(this), Obj);
    // A layout also answers as a format, so it can be handed to CreateTextLayout as the source of
    // another layout's settings.
    if (IID == IDWriteTextFormat::IID) return Answer(static_cast<IDWriteTextFormat*>(this), Obj);
    if (IID == IDWriteTextLayout::IID) return Answer(static_cast<IDWriteTextLayout*>(this), Obj);
    return Refuse(Obj);
  }
  HRESULT SetUnderline(Boolean HasUnderline, DWRITE_TEXT_RANGE R) override {
    // The sum is taken in 64 bits, since in 32 it could wrap to a small end and pass.
    if (UInt64(R.startPosition) + R.length > 0xFFFFFFFFull) return E_INVALIDARG;
    // With 5 units of text, start 3 and length 10 give an end of 5, so units 3 and 4 change; a
    // start past the text changes nothing. The lines stay valid because underlining affects no
    // width.
    const std::size_t End = std::min<std::size_t>(FText.size(), std::size_t(R.startPosition) + R.length);
    for (std::size_t I = R.startPosition; I < End; ++I)
      FUnderline[I] = HasUnderline;
    return S_OK;
  }
  HRESULT GetMetrics(DWRITE_TEXT_METRICS* M) override {
    if (!M) return E_INVALIDARG;
    Lay();
    *M = DWRITE_TEXT_METRICS{};
    double Left = 0, Width = 0, Full = 0;
    for (std::size_t N = 0; N < FLines.size(); ++N) {
      const double L = LeftOf(FLines[N]);
      // The first line sets the value, as starting from 0 would hide positive offsets. Centred in
      // a width of 100, lines of 40 and 60 begin at 30 and 20, so left is 20 and width 60. It is
      // negative when an aligned line is wider than the box.
      if (N == 0 || L < Left) Left = L;
      Width = std::max(Width, FLines[N].Width);
      Full = std::max(Full, FLines[N].FullWidth);
    }
    M->left = Single(Left);
    M->top = Single(TopOf());
    M->width = Single(Width);
    M->widthIncludingTrailingWhitespace = Single(Full);
    M->height = Single(FLineHeight * double(FLines.size()));
    M->layoutWidth = Single(FWidth);
    M->layoutHeight = Single(FHeight);
    M->lineCount = UINT(FLines.size());
    return S_OK;
  }

  // Draws with whatever source the context has set, walking each line from its left offset and
  // moving by the same advances that were used for breaking. Nothing is clipped to the box here.
  void Mask(cairo_t* Cr, double X, double Y) {
    Lay();
    gdi_detail::TFace& Face = gdi_detail::FaceOf(*F.Font);
    const gdi_detail::TFaceMetrics& FM = gdi_detail::MetricsOf(Face);
    const double Top = TopOf();
    for (std::size_t N = 0; N < FLines.size(); ++N) {
      const TLine& Line = FLines[N];
      // Glyphs start on whole coordinates, as the advances are whole.
      double GX = std::floor(X + LeftOf(Line) + 0.5);
      // Rounded to a whole coordinate before the ascent is added. With Y 10.4, top 0, line height
      // 15 and ascent 12, the second line has floor(25.9) + 12 = 37.
      const double Baseline = std::floor(Y + Top + FLineHeight * double(N) + 0.5) + FAscent;
      for (Integer I = Line.Start; I < Line.Start + Line.Count; ++I) {
        const double Advance = FAdvances[std::size_t(I)];
        // Drawn unit by unit and before the whitespace test below, so underlined spaces get their
        // line too; it is at least 1 thick.
        if (FUnderline[std::size_t(I)]) {
          cairo_rectangle(Cr, GX, Baseline + FM.UnderlineTop, Advance,
                          std::max<Integer>(1, FM.UnderlineSize));
          cairo_fill(Cr);
        }
        Boolean Pair = false;
        const char32_t C = gdi_detail::CodePointAt(FText.data(), Integer(FText.size()), I, Pair);
        // The shared pointer is kept in a local so that the image outlives the reference taken
        // from it on the next line.
        const std::shared_ptr<const gdi_detail::TGlyphImage> Image = gdi_detail::GlyphOf(Face, C);
        const gdi_detail::TGlyphImage& G = *Image;
        if (G.Width > 0 && G.Height > 0 && !Space(FText[std::size_t(I)])) {
          cairo_surface_t* S = cairo_image_surface_create(CAIRO_FORMAT_A8, G.Width, G.Height);
          if (cairo_surface_status(S) == CAIRO_STATUS_SUCCESS) {
            // Cairo requires a flush before its pixels are touched directly and a mark-dirty
            // afterwards; without the latter it may draw from stale contents.
            cairo_surface_flush(S);
            Byte* Data = cairo_image_surface_get_data(S);
            const Integer Stride = cairo_image_surface_get_stride(S);
            // Copied row by row because the two row lengths can differ: cairo pads A8 rows to 4
            // bytes, so a glyph 5 wide has a stride of 8.
            for (Integer R = 0; R < G.Height; ++R)
              std::copy_n(G.Coverage.data() + std::size_t(R) * G.Pitch, G.Width,
                          Data + std::size_t(R) * Stride);
            cairo_surface_mark_dirty(S);
            cairo_mask_surface(Cr, S, GX + G.Left, Baseline - G.Top);
          }
          // Also right for a surface that failed to be created, since cairo then returns an error
          // object instead of null.
          cairo_surface_destroy(S);
        }
        GX += Advance;
        // Steps over the second half of a surrogate pair, whose glyph was already drawn with the
        // first.
        if (Pair) ++I;
      }
    }
  }
  double BoxWidth() const noexcept { return FWidth; }
  double BoxHeight() const noexcept { return FHeight; }

 private:
  void Changed() override { FLaid = false; }

  // Uses the width without trailing whitespace, so a space left at a break doesn't shift the text.
  // In a box of 100, a line of 40 starts at 30 centred and at 60 trailing.
  double LeftOf(const TLine& L) const {
    return F.Align == DWRITE_TEXT_ALIGNMENT_CENTER     ? (FWidth - L.Width) / 2
           : F.Align == DWRITE_TEXT_ALIGNMENT_TRAILING ? FWidth - L.Width
                                                       : 0;
  }
  // Depends on the line count and line height, so Lay must have run. Text taller than the box
  // gives a negative top when centred or far.
  double TopOf() const {
    const double Total = FLineHeight * double(FLines.size());
    return F.Paragraph == DWRITE_PARAGRAPH_ALIGNMENT_CENTER ? (FHeight - Total) / 2
           : F.Paragraph == DWRITE_PARAGRAPH_ALIGNMENT_FAR  ? FHeight - Total
                                                            : 0;
  }

  // Rebuilds the lines, advances and line height from the text and the current format, unless they
  // are still valid. Code that reads any of these must call this first.
  void Lay() {
    if (FLaid) return;
    FLaid = true;
    FLines.clear();
    gdi_detail::TFace& Face = gdi_detail::FaceOf(*F.Font);
    const Integer Length = Integer(FText.size());
    FAdvances.assign(FText.size(), 0);
    if (Length > 0) gdi_detail::AdvancesOf(Face, FText.data(), Length, FAdvances.data());
    const gdi_detail::TFaceMetrics& M = gdi_detail::MetricsOf(Face);
    FLineHeight = M.Ascent + M.Descent;
    FAscent = M.Ascent;
    const Boolean Wrap = F.Wrapping == DWRITE_WORD_WRAPPING_WRAP;
    const double Max = FWidth;
    const char16_t* Text = FText.data();
    // Receives each line as a half-open range of units. For "ab" and two spaces, at 7 a unit, Last
    // stops at 2: Width collects 14, FullWidth first collects only the trailing 14, and adding
    // Width then makes it 28.
    auto Close = [&](Integer Start, Integer End) {
      TLine Line{Start, End - Start, 0, 0};
      Integer Last = End;
      while (Last > Start && Space(Text[Last - 1]))
        --Last;
      for (Integer I = Start; I < End; ++I)
        (I < Last ? Line.Width : Line.FullWidth) += FAdvances[std::size_t(I)];
      Line.FullWidth += Line.Width;
      FLines.push_back(Line);
    };
    gdi_detail::BreakLines(Text, Length, FAdvances.data(), Wrap, Max, Close);
  }

  std::u16string FText;
  double FWidth = 0, FHeight = 0;
  std::vector<Boolean> FUnderline;
  Boolean FLaid = false;
  std::vector<TLine> FLines;
  std::vector<Integer> FAdvances;
  double FLineHeight = 0, FAscent = 0;
};

class TDWFactory final : public TDWObject, public IDWriteFactory {
 public:
  HRESULT QueryInterface(const TGUID& IID, void** Obj) override {
    if (!Obj) return E_POINTER;
    if (IID == IInterface::IID) return Answer(static_cast<IInterface*>(this), Obj);
    if (IID == IDWriteFactory::IID) return Answer(static_cast<IDWriteFactory*>(this), Obj);
    return Refuse(Obj);
  }
  HRESULT GetSystemFontCollection(IDWriteFontCollection** Collection, Boolean) override {
    if (!Collection) return E_INVALIDARG;
    // Made on first request and held by the factory, so later calls on the same factory return the
    // same object. The extra reference below is the caller's; the update flag has no effect.
    if (!FSystem) FSystem = new TDWCollection();
    *Collection = FSystem.Get();
    (*Collection)->_AddRef();
    return S_OK;
  }
  HRESULT CreateTextFormat(const char16_t* Family, IDWriteFontCollection* Collection,
                           DWRITE_FONT_WEIGHT Weight, DWRITE_FONT_STYLE Style, DWRITE_FONT_STRETCH,
                           Single Size, const char16_t* Locale, IDWriteTextFormat** Format) override {
    if (!Format) return E_INVALIDARG;
    *Format = nullptr;
    // The collection is only checked, not stored, and the locale must merely be present. Testing
    // for a finite size here keeps NaN and infinity away from the rounding below.
    if (!Family || !Family[0] || !Locale || (Collection && !dynamic_cast<TDWCollection*>(Collection)) ||
        Weight < 1 || Weight > 999 || Style > DWRITE_FONT_STYLE_ITALIC || !std::isfinite(Size) || !(Size > 0))
      return E_INVALIDARG;
    TFormatState S;
    S.Weight = Weight;
    S.Style = Style;
    S.Size = Size;
    S.Font = std::make_shared<gdi_detail::TGdiFont>();
    LOGFONTW& L = S.Font->Log;
    // The font layer takes a negative height as the em size in pixels.
    L.lfHeight = -std::max<LONG>(1, LONG(std::lround(std::min<double>(Size, 4096))));
    L.lfWeight = LONG(Weight);
    // Oblique and italic both ask for an italic face; only the stored style keeps them apart.
    L.lfItalic = Style != DWRITE_FONT_STYLE_NORMAL;
    // A longer family name is cut to LF_FACESIZE - 1 units, leaving the last one for the
    // terminator.
    for (Integer I = 0; I < LF_FACESIZE - 1 && Family[I]; ++I)
      L.lfFaceName[I] = Family[I];
    const TIntfPtr<TDWFormat> R(new TDWFormat(std::move(S)));
    // The query adds the caller's reference before R gives up its own, so the object survives the
    // return with one owner.
    return R->QueryInterface(IDWriteTextFormat::IID, reinterpret_cast<void**>(Format));
  }
  HRESULT CreateTextLayout(const char16_t* String, UINT Length, IDWriteTextFormat* Format, Single MaxWidth,
                           Single MaxHeight, IDWriteTextLayout** Layout) override {
    if (!Layout) return E_INVALIDARG;
    *Layout = nullptr;
    const TFormatState* S = nullptr;
    // Both casts yield null for a null format or a foreign one, which is refused below. A layout
    // as the source passes on its settings, not its underlines.
    if (auto* F = dynamic_cast<TDWFormat*>(Format))
      S = &F->State();
    else if (auto* L = dynamic_cast<TDWLayout*>(Format))
      S = &L->State();
    // NaN needs its own test, as comparing it with 0 is false. Zero and infinite sides are
    // accepted.
    if (!S || (!String && Length) || std::isnan(MaxWidth) || std::isnan(MaxHeight) || MaxWidth < 0 ||
        MaxHeight < 0)
      return E_INVALIDARG;
    // Exactly Length units are copied, so the string needs no terminator, may contain zeros and
    // may be freed after the call.
    const TIntfPtr<TDWLayout> R(
        new TDWLayout(*S, std::u16string(String ? String : u"", Length), MaxWidth, MaxHeight));
    return R->QueryInterface(IDWriteTextLayout::IID, reinterpret_cast<void**>(Layout));
  }

 private:
  TIntfPtr<TDWCollection> FSystem;
};

}  // namespace

HRESULT DWriteCreateFactory(DWRITE_FACTORY_TYPE FactoryType, const TGUID& IID, IUnknown** Factory) {
  if (!Factory) return E_INVALIDARG;
  *Factory = nullptr;
  if (FactoryType > DWRITE_FACTORY_TYPE_ISOLATED) return E_INVALIDARG;
  // Each call makes a new factory, whichever type is asked for. If the interface is not supported,
  // F frees it on return and the caller gets null.
  const TIntfPtr<TDWFactory> F(new TDWFactory());
  return F->QueryInterface(IID, reinterpret_cast<void**>(Factory));
}

void RegisterDWriteLibrary() {
  RegisterLibrary(u"DWRITE.DLL", {{"DWriteCreateFactory", reinterpret_cast<FARPROC>(&DWriteCreateFactory)}});
}

namespace DWriteTesting {
// Counts factories, collections, formats and layouts alike; a factory that has handed out its
// collection accounts for two.
Integer LiveObjects() {
  return GLiveObjects;
}
}  // namespace DWriteTesting

namespace dwrite_detail {

Boolean MaskLayout(cairo_t* Cr, IDWriteTextLayout* Layout, double X, double Y) {
  auto* L = dynamic_cast<TDWLayout*>(Layout);
  if (!L) return false;
  L->Mask(Cr, X, Y);
  return true;
}

TIntfPtr<IDWriteTextLayout> LayoutOf(const char16_t* String, UINT Length, IDWriteTextFormat* Format,
                                     double Width, double Height) {
  // A temporary factory is enough, since a layout keeps no reference to the factory that made it.
  const TIntfPtr<TDWFactory> F(new TDWFactory());
  IDWriteTextLayout* L = nullptr;
  const HRESULT R = F->CreateTextLayout(String, Length, Format, Single(Width), Single(Height), &L);
  // The result takes its own reference first and the one from creation is released after, leaving
  // a single owner. A refused call leaves L null and returns nil.
  TIntfPtr<IDWriteTextLayout> Result(R == S_OK ? L : nullptr);
  if (L) L->_Release();
  return Result;
}

// Returns the sides given at creation, not the extent of the text, and needs no laying out. On
// false, Width and Height are left untouched.
Boolean BoxOf(IDWriteTextLayout* Layout, double& Width, double& Height) {
  auto* L = dynamic_cast<TDWLayout*>(Layout);
  if (!L) return false;
  Width = L->BoxWidth();
  Height = L->BoxHeight();
  return true;
}

}  // namespace dwrite_detail
