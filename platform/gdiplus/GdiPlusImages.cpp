// Bitmaps over scan0, their pixels as cairo surfaces, image attributes with their colour matrix,
// and drawing a source rectangle stretched into a destination. Images are placed on whole
// pixels (no half-pixel shift), so a 1:1 draw copies pixels as they are.
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/gdiplus/GdiPlusObjects.h"

using namespace gdiplus_detail;

namespace {

Boolean FormatOk(GpPixelFormat F) {
  return F == PixelFormat32bppRGB || F == PixelFormat32bppARGB || F == PixelFormat32bppPARGB;
}

// A straight-alpha bitmap holds premultiplied pixels while a graphics draws on it.
Boolean Premultiplied(const TGpBitmap& I) {
  return I.Format == PixelFormat32bppPARGB || (I.Format == PixelFormat32bppARGB && I.Painters > 0);
}

Byte Clamp(double V) {
  return Byte(std::clamp(V, 0.0, 1.0) * 255 + 0.5);
}

// A draw of the whole source rectangle at its own size onto a premultiplied bitmap, at whole
// pixels and with nothing clipped, from a source whose pixels are each opaque or clear: the
// source over the target is then the source's pixel where it is opaque and the target's where it
// is clear, which is what cairo gives, written without a surface in between. This is how every
// decoded image becomes its premultiplied bitmap. False, with nothing done, for any other draw.
Boolean DrawWhole(GpGraphics& G, const TGpBitmap& I, Integer DstX, Integer DstY, Integer SrcX, Integer SrcY,
                  Integer Width, Integer Height) {
  TGpBitmap* T = G.Image;
  if (!T || T == &I || !(T->Format == PixelFormat32bppPARGB || T->Format == PixelFormat32bppARGB))
    return false;
  if (!(I.Format == PixelFormat24bppRGB || I.Format == PixelFormat32bppRGB ||
        I.Format == PixelFormat8bppIndexed))
    return false;
  if (!G.ClipInfinite || G.Visible.size() != 1 || G.Visible[0].left != 0 || G.Visible[0].top != 0 ||
      G.Visible[0].right != T->Width || G.Visible[0].bottom != T->Height ||
      cairo_status(G.Cr) != CAIRO_STATUS_SUCCESS)
    return false;
  const TAffine M = DeviceTransform(G, false);
  if (M.XX != 1 || M.YY != 1 || M.XY != 0 || M.YX != 0 || M.X0 != std::floor(M.X0) ||
      M.Y0 != std::floor(M.Y0))
    return false;
  const double Left = DstX + M.X0, Top = DstY + M.Y0;
  if (Left < 0 || Top < 0 || Left + Width > T->Width || Top + Height > T->Height) return false;
  // The colours of an indexed source, premultiplied; indexes past its palette are opaque black.
  uint32_t Lookup[256];
  if (I.Format == PixelFormat8bppIndexed)
    for (size_t K = 0; K < 256; ++K) {
      const ARGB C = K < I.Palette.size() ? I.Palette[K] : 0xFF000000u;
      if ((C >> 24) != 0 && (C >> 24) != 255) return false;
      Lookup[K] = C >> 24 == 0 ? 0 : C;
    }
  cairo_surface_flush(G.Surface);
  for (Integer Row = 0; Row < Height; ++Row) {
    const Byte* __restrict From = I.Bits + size_t(SrcY + Row) * size_t(I.Stride);
    Byte* __restrict To = T->Bits + size_t(Top + Row) * size_t(T->Stride) + size_t(Left) * 4;
    // Whole words, which the compiler turns into vector moves; the target's rows hold 4-byte
    // pixels, but nothing promises their alignment.
    if (I.Format == PixelFormat24bppRGB) {
      From += size_t(SrcX) * 3;
      Integer X = 0;
      // Four pixels from three words at a time: B0 G0 R0 B1 | G1 R1 B2 G2 | R2 B3 G3 R3.
      for (; X + 4 <= Width; X += 4) {
        uint32_t W[3];
        std::memcpy(W, From + 3 * X, 12);
        const uint32_t C[4] = {W[0] | 0xFF000000u, (W[0] >> 24 | W[1] << 8) | 0xFF000000u,
                               (W[1] >> 16 | W[2] << 16) | 0xFF000000u, W[2] >> 8 | 0xFF000000u};
        std::memcpy(To + 4 * X, C, 16);
      }
      for (; X < Width; ++X) {
        const uint32_t C =
            0xFF000000u | uint32_t(From[3 * X + 2]) << 16 | uint32_t(From[3 * X + 1]) << 8 | From[3 * X];
        std::memcpy(To + 4 * X, &C, 4);
      }
    } else if (I.Format == PixelFormat32bppRGB) {
      From += size_t(SrcX) * 4;
      for (Integer X = 0; X < Width; ++X) {
        uint32_t C;
        std::memcpy(&C, From + 4 * X, 4);
        C |= 0xFF000000u;
        std::memcpy(To + 4 * X, &C, 4);
      }
    } else {
      From += SrcX;
      for (Integer X = 0; X < Width; ++X) {
        uint32_t C = Lookup[From[X]];
        if (C == 0) std::memcpy(&C, To + 4 * X, 4);
        std::memcpy(To + 4 * X, &C, 4);
      }
    }
  }
  cairo_surface_mark_dirty_rectangle(G.Surface, Integer(Left), Integer(Top), Width, Height);
  return true;
}

}  // namespace

namespace gdiplus_detail {

cairo_surface_t* SourceOf(const TGpBitmap& Image, Integer X, Integer Y, Integer Width, Integer Height,
                          const GpImageAttributes* Attributes) {
  cairo_surface_t* S = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, Width, Height);
  if (cairo_surface_status(S) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(S);
    return nullptr;
  }
  cairo_surface_flush(S);
  Byte* Data = cairo_image_surface_get_data(S);
  const Integer Stride = cairo_image_surface_get_stride(S);
  const Boolean Pre = Premultiplied(Image);
  const ColorMatrix* M = Attributes && Attributes->HasMatrix ? &Attributes->Matrix : nullptr;
  for (Integer Row = 0; Row < Height; ++Row) {
    const Byte* RowBits = Image.Bits + size_t(Y + Row) * Image.Stride;
    Byte* To = Data + size_t(Row) * Stride;
    for (Integer Col = 0; Col < Width; ++Col, To += 4) {
      const Byte* From = FormatOk(Image.Format) ? RowBits + size_t(X + Col) * 4 : RowBits;
      ARGB C;
      if (!FormatOk(Image.Format)) {
        // Decoded formats of other depths: From does not step through them.
        C = PixelOf(Image, X + Col, Y + Row);
      } else if (Image.Format == PixelFormat32bppRGB) {
        C = 0xFF000000u | (ARGB(From[2]) << 16) | (ARGB(From[1]) << 8) | From[0];
      } else if (Pre) {
        if (!M) {
          std::memcpy(To, From, 4);
          continue;
        }
        C = Unpremultiply(From);
      } else {
        C = (ARGB(From[3]) << 24) | (ARGB(From[2]) << 16) | (ARGB(From[1]) << 8) | From[0];
      }
      if (M) {
        // The colour (R, G, B, A, 1) times the matrix, on straight values; the fifth column,
        // which would only make a fifth value, is not used.
        const double In[5] = {((C >> 16) & 0xFF) / 255.0, ((C >> 8) & 0xFF) / 255.0, (C & 0xFF) / 255.0,
                              (C >> 24) / 255.0, 1.0};
        double Out[4];
        for (Integer J = 0; J < 4; ++J) {
          Out[J] = 0;
          for (Integer I = 0; I < 5; ++I)
            Out[J] += In[I] * M->m[I][J];
        }
        C = (ARGB(Clamp(Out[3])) << 24) | (ARGB(Clamp(Out[0])) << 16) | (ARGB(Clamp(Out[1])) << 8) |
            Clamp(Out[2]);
      }
      Premultiply(C, To);
    }
  }
  cairo_surface_mark_dirty(S);
  return S;
}

cairo_surface_t* TargetOf(TGpBitmap& Image) {
  const cairo_format_t F = Image.Format == PixelFormat32bppRGB ? CAIRO_FORMAT_RGB24 : CAIRO_FORMAT_ARGB32;
  return cairo_image_surface_create_for_data(Image.Bits, F, Image.Width, Image.Height, Image.Stride);
}

void BeginPainting(TGpBitmap& Image) {
  if (Image.Painters++ > 0 || Image.Format != PixelFormat32bppARGB) return;
  for (Integer Y = 0; Y < Image.Height; ++Y) {
    Byte* P = Image.Bits + size_t(Y) * Image.Stride;
    for (Integer X = 0; X < Image.Width; ++X, P += 4)
      Premultiply((ARGB(P[3]) << 24) | (ARGB(P[2]) << 16) | (ARGB(P[1]) << 8) | P[0], P);
  }
}

void EndPainting(TGpBitmap& Image) {
  if (--Image.Painters > 0 || Image.Format != PixelFormat32bppARGB) return;
  for (Integer Y = 0; Y < Image.Height; ++Y) {
    Byte* P = Image.Bits + size_t(Y) * Image.Stride;
    for (Integer X = 0; X < Image.Width; ++X, P += 4) {
      const ARGB C = Unpremultiply(P);
      P[0] = Byte(C), P[1] = Byte(C >> 8), P[2] = Byte(C >> 16), P[3] = Byte(C >> 24);
    }
  }
}

}  // namespace gdiplus_detail

// ---------------------------------------------------------------------------------------------
// Bitmaps

GpStatus GdipCreateBitmapFromScan0(Integer Width, Integer Height, Integer Stride, GpPixelFormat Format,
                                   Byte* Scan0, GpBitmap** Bitmap) {
  if (!Bitmap) return InvalidParameter;
  *Bitmap = nullptr;
  if (Width <= 0 || Height <= 0 || !FormatOk(Format)) return InvalidParameter;
  if (Int64(Width) * Height * 4 > 0x7FFFFFFF) return OutOfMemory;
  if (Scan0 ? Stride != Width * 4 : Stride != 0 && Stride != Width * 4) return InvalidParameter;
  if (!Started()) return GdiplusNotInitialized;
  auto B = std::make_unique<TGpBitmap>();
  B->Width = Width;
  B->Height = Height;
  B->Stride = Width * 4;
  B->Format = Format;
  if (Scan0) {
    B->Bits = Scan0;
  } else {
    B->Own = NewClearPixels(size_t(B->Stride) * size_t(Height));
    if (!B->Own) return OutOfMemory;
    B->Bits = B->Own.get();
  }
  *Bitmap = B.release();
  return Ok;
}

GpStatus GdipDisposeImage(GpImage* Image) {
  TGpBitmap* I = Live<TGpBitmap>(Image);
  if (!I) return InvalidParameter;
  if (I->Painters > 0) return ObjectBusy;
  delete I;
  return Ok;
}

GpStatus GdipGetImageWidth(GpImage* Image, UINT* Width) {
  TGpBitmap* I = Live<TGpBitmap>(Image);
  if (!I || !Width) return InvalidParameter;
  *Width = UINT(I->Width);
  return Ok;
}

GpStatus GdipGetImageHeight(GpImage* Image, UINT* Height) {
  TGpBitmap* I = Live<TGpBitmap>(Image);
  if (!I || !Height) return InvalidParameter;
  *Height = UINT(I->Height);
  return Ok;
}

GpStatus GdipGetImagePixelFormat(GpImage* Image, GpPixelFormat* Format) {
  TGpBitmap* I = Live<TGpBitmap>(Image);
  if (!I || !Format) return InvalidParameter;
  *Format = I->Format;
  return Ok;
}

GpStatus GdipBitmapGetPixel(GpBitmap* Bitmap, Integer X, Integer Y, ARGB* Color) {
  TGpBitmap* B = Live<TGpBitmap>(Bitmap);
  if (!B || !Color || X < 0 || Y < 0 || X >= B->Width || Y >= B->Height) return InvalidParameter;
  const Byte* P = B->Bits + size_t(Y) * B->Stride + size_t(X) * 4;
  if (!FormatOk(B->Format))
    *Color = PixelOf(*B, X, Y);
  else if (B->Format == PixelFormat32bppRGB)
    *Color = 0xFF000000u | (ARGB(P[2]) << 16) | (ARGB(P[1]) << 8) | P[0];
  else if (Premultiplied(*B))
    *Color = Unpremultiply(P);
  else
    *Color = (ARGB(P[3]) << 24) | (ARGB(P[2]) << 16) | (ARGB(P[1]) << 8) | P[0];
  return Ok;
}

// ---------------------------------------------------------------------------------------------
// Attributes

GpStatus GdipCreateImageAttributes(GpImageAttributes** Attributes) {
  if (!Attributes) return InvalidParameter;
  *Attributes = nullptr;
  if (!Started()) return GdiplusNotInitialized;
  *Attributes = new GpImageAttributes;
  return Ok;
}

GpStatus GdipDisposeImageAttributes(GpImageAttributes* Attributes) {
  GpImageAttributes* A = Live<GpImageAttributes>(Attributes);
  if (!A) return InvalidParameter;
  delete A;
  return Ok;
}

GpStatus GdipSetImageAttributesColorMatrix(GpImageAttributes* Attributes, GpColorAdjustType Type,
                                           Boolean Enable, const ColorMatrix* Matrix,
                                           const ColorMatrix* /*Gray*/, GpColorMatrixFlags Flags) {
  GpImageAttributes* A = Live<GpImageAttributes>(Attributes);
  if (!A || (Enable && !Matrix)) return InvalidParameter;
  if (Type != ColorAdjustTypeDefault || Flags != ColorMatrixFlagsDefault) return NotImplemented;
  if (Enable)
    for (const auto& Row : Matrix->m)
      for (REAL V : Row)
        if (!Finite(V)) return InvalidParameter;
  A->HasMatrix = Enable;
  if (Enable) A->Matrix = *Matrix;
  return Ok;
}

// ---------------------------------------------------------------------------------------------
// Drawing

GpStatus GdipDrawImageRectRectI(GpGraphics* Graphics, GpImage* Image, Integer DstX, Integer DstY,
                                Integer DstWidth, Integer DstHeight, Integer SrcX, Integer SrcY,
                                Integer SrcWidth, Integer SrcHeight, GpUnit SrcUnit,
                                const GpImageAttributes* Attributes, DrawImageAbort /*Callback*/,
                                void* /*CallbackData*/) {
  GpGraphics* G = nullptr;
  if (GpStatus S = Ready(Graphics, G); S != Ok) return S;
  TGpBitmap* I = Live<TGpBitmap>(Image);
  const GpImageAttributes* A = Attributes ? Live<GpImageAttributes>(Attributes) : nullptr;
  if (!I || (Attributes && !A) || SrcUnit != UnitPixel) return InvalidParameter;
  if (DstWidth <= 0 || DstHeight <= 0 || SrcWidth <= 0 || SrcHeight <= 0) return Ok;
  if (SrcX < 0 || SrcY < 0 || SrcX > I->Width - SrcWidth || SrcY > I->Height - SrcHeight)
    return InvalidParameter;
  if (!A && SrcWidth == DstWidth && SrcHeight == DstHeight && Invertible(G->World) &&
      DrawWhole(*G, *I, DstX, DstY, SrcX, SrcY, SrcWidth, SrcHeight))
    return Ok;
  if (!Begin(*G, false)) return Ok;
  cairo_surface_t* Source = SourceOf(*I, SrcX, SrcY, SrcWidth, SrcHeight, A);
  if (!Source) return OutOfMemory;
  cairo_pattern_t* P = cairo_pattern_create_for_surface(Source);
  cairo_surface_destroy(Source);
  // Beyond the rectangle the source's own edge pixels, never its neighbours in the image.
  cairo_pattern_set_extend(P, CAIRO_EXTEND_PAD);
  cairo_pattern_set_filter(P, cairo_filter_t(FilterOf(*G)));
  const double SX = double(SrcWidth) / DstWidth, SY = double(SrcHeight) / DstHeight;
  cairo_matrix_t M;
  cairo_matrix_init(&M, SX, 0, 0, SY, -DstX * SX, -DstY * SY);
  cairo_pattern_set_matrix(P, &M);
  cairo_set_source(G->Cr, P);
  cairo_pattern_destroy(P);
  cairo_rectangle(G->Cr, DstX, DstY, DstWidth, DstHeight);
  cairo_fill(G->Cr);
  return Finish(*G);
}
