// The DirectWrite stand-in over the raster stand-in's font layer: the shared factory, text formats
// (a family of the system collection at a weight, a style and a size in pixels), and text
// layouts of a string in a box, with alignment, word wrapping, underline over a range and their
// metrics. Advances are the font layer's whole pixels, as the GDI text has them, and lines are
// the face's ascent plus descent apart; the platform's own metrics are not matched.
//
// DWriteCreateFactory is reached through run-time loading ("DWRITE.DLL", RegisterDWriteLibrary).
#pragma once

#include <cairo.h>

#include "platform/d2d/D3D11.h"

enum DWRITE_FACTORY_TYPE : Cardinal { DWRITE_FACTORY_TYPE_SHARED = 0, DWRITE_FACTORY_TYPE_ISOLATED = 1 };
enum DWRITE_FONT_WEIGHT : Cardinal {
  DWRITE_FONT_WEIGHT_THIN = 100,
  DWRITE_FONT_WEIGHT_NORMAL = 400,
  DWRITE_FONT_WEIGHT_BOLD = 700,
  DWRITE_FONT_WEIGHT_BLACK = 900
};
enum DWRITE_FONT_STYLE : Cardinal {
  DWRITE_FONT_STYLE_NORMAL = 0,
  DWRITE_FONT_STYLE_OBLIQUE = 1,
  DWRITE_FONT_STYLE_ITALIC = 2
};
enum DWRITE_FONT_STRETCH : Cardinal { DWRITE_FONT_STRETCH_UNDEFINED = 0, DWRITE_FONT_STRETCH_NORMAL = 5 };
enum DWRITE_TEXT_ALIGNMENT : Cardinal {
  DWRITE_TEXT_ALIGNMENT_LEADING = 0,
  DWRITE_TEXT_ALIGNMENT_TRAILING = 1,
  DWRITE_TEXT_ALIGNMENT_CENTER = 2
};
enum DWRITE_PARAGRAPH_ALIGNMENT : Cardinal {
  DWRITE_PARAGRAPH_ALIGNMENT_NEAR = 0,
  DWRITE_PARAGRAPH_ALIGNMENT_FAR = 1,
  DWRITE_PARAGRAPH_ALIGNMENT_CENTER = 2
};
enum DWRITE_WORD_WRAPPING : Cardinal { DWRITE_WORD_WRAPPING_WRAP = 0, DWRITE_WORD_WRAPPING_NO_WRAP = 1 };

struct DWRITE_TEXT_RANGE {
  UINT startPosition = 0;
  UINT length = 0;
};
struct DWRITE_TEXT_METRICS {
  Single left = 0, top = 0;
  Single width = 0;  // of the widest line, trailing whitespace left out
  Single widthIncludingTrailingWhitespace = 0;
  Single height = 0;  // of all lines
  Single layoutWidth = 0, layoutHeight = 0;
  UINT maxBidiReorderingDepth = 1;
  UINT lineCount = 0;
};

// The fonts fontconfig knows; the only collection there is.
class IDWriteFontCollection : public virtual IUnknown {
 public:
  OXC_INTERFACE("{5A0C7E10-D3D1-4F00-9A01-0000000000E1}")
 protected:
  ~IDWriteFontCollection() = default;
};

// A family, weight, style and size, and how text is placed in its box. The setters answer
// E_INVALIDARG for a value outside their enumeration.
class IDWriteTextFormat : public virtual IUnknown {
 public:
  OXC_INTERFACE("{5A0C7E10-D3D1-4F00-9A01-0000000000E2}")
  virtual HRESULT SetTextAlignment(DWRITE_TEXT_ALIGNMENT Alignment) = 0;
  virtual HRESULT SetParagraphAlignment(DWRITE_PARAGRAPH_ALIGNMENT Alignment) = 0;
  virtual HRESULT SetWordWrapping(DWRITE_WORD_WRAPPING Wrapping) = 0;
  virtual DWRITE_TEXT_ALIGNMENT GetTextAlignment() = 0;
  virtual DWRITE_PARAGRAPH_ALIGNMENT GetParagraphAlignment() = 0;
  virtual DWRITE_WORD_WRAPPING GetWordWrapping() = 0;
  virtual DWRITE_FONT_WEIGHT GetFontWeight() = 0;
  virtual DWRITE_FONT_STYLE GetFontStyle() = 0;
  virtual Single GetFontSize() = 0;

 protected:
  ~IDWriteTextFormat() = default;
};

// A string laid out in a box of the maximum width and height, by its format as it was when the
// layout was made. Lines break at CR LF, LF and CR, and, when wrapping, before a word that would
// pass the width (a word wider than the box alone is cut between units).
class IDWriteTextLayout : public virtual IDWriteTextFormat {
 public:
  OXC_INTERFACE("{5A0C7E10-D3D1-4F00-9A01-0000000000E3}")
  // Underlines the range (clipped to the text); E_INVALIDARG for a range that wraps around.
  virtual HRESULT SetUnderline(Boolean HasUnderline, DWRITE_TEXT_RANGE TextRange) = 0;
  virtual HRESULT GetMetrics(DWRITE_TEXT_METRICS* TextMetrics) = 0;

 protected:
  ~IDWriteTextLayout() = default;
};

class IDWriteFactory : public virtual IUnknown {
 public:
  OXC_INTERFACE("{5A0C7E10-D3D1-4F00-9A01-0000000000E4}")
  virtual HRESULT GetSystemFontCollection(IDWriteFontCollection** FontCollection,
                                          Boolean CheckForUpdates = false) = 0;
  // A family name (an empty one is refused), a collection of ours or null for the system one,
  // a weight of 1 to 999, a style, a size in pixels that is positive and finite, and a locale
  // name (not used in laying out). E_INVALIDARG otherwise.
  virtual HRESULT CreateTextFormat(const char16_t* FontFamilyName, IDWriteFontCollection* FontCollection,
                                   DWRITE_FONT_WEIGHT FontWeight, DWRITE_FONT_STYLE FontStyle,
                                   DWRITE_FONT_STRETCH FontStretch, Single FontSize,
                                   const char16_t* LocaleName, IDWriteTextFormat** TextFormat) = 0;
  // Length units of the string (null only with no units) in a box whose sides are not negative
  // and not a number; E_INVALIDARG otherwise.
  virtual HRESULT CreateTextLayout(const char16_t* String, UINT StringLength, IDWriteTextFormat* TextFormat,
                                   Single MaxWidth, Single MaxHeight, IDWriteTextLayout** TextLayout) = 0;

 protected:
  ~IDWriteFactory() = default;
};

// The shared or isolated factory, asked as IDWriteFactory; E_NOINTERFACE for another interface,
// E_INVALIDARG for another type.
HRESULT DWriteCreateFactory(DWRITE_FACTORY_TYPE FactoryType, const TGUID& IID, IUnknown** Factory);
using TDWriteCreateFactory = decltype(&DWriteCreateFactory);

// Enters "DWRITE.DLL" with its entry point into the table of run-time loading.
void RegisterDWriteLibrary();

namespace DWriteTesting {
Integer LiveObjects();
}  // namespace DWriteTesting

namespace dwrite_detail {
// Masks the layout's glyphs and underlines with the context's source, the box's top left at
// Origin in the context's user space. False when it is no layout of ours.
Boolean MaskLayout(cairo_t* Cr, IDWriteTextLayout* Layout, double X, double Y);
// A layout of the string by a format (or layout) of ours in the box, or nil.
TIntfPtr<IDWriteTextLayout> LayoutOf(const char16_t* String, UINT Length, IDWriteTextFormat* Format,
                                     double Width, double Height);
// The box of a layout of ours (its maximum width and height), or false.
Boolean BoxOf(IDWriteTextLayout* Layout, double& Width, double& Height);
}  // namespace dwrite_detail
