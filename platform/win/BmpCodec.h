// Our codec for the platform's bitmap files (.bmp) and packed DIBs, shared by the VCL bitmap and
// the GDI+ stand-in. It reads every form those files take in the wild: the 12-byte header of the
// oldest files and the 40-byte header with its longer successors, depths 1 to 32, run-length
// compressed rows and bit fields, either row order, short colour tables; it writes the plainest
// form, 24- or 32-bit BI_RGB. Images come from outside, so the reader trusts no count in them:
// every size, count and offset is checked against the stream and the caps before anything is
// allocated, and whatever is wrong raises EBmpError with a sentence that says what.
//
// The reader's decisions where the format leaves room:
// - Pixels without stored alpha get alpha 0. 32-bit BI_RGB stores alpha only when some pixel's
//   fourth byte is not 0 (older writers leave it 0 as padding); bit fields store it when they
//   have an alpha mask (V3 headers and later, or BI_ALPHABITFIELDS).
// - Bit fields are contiguous masks inside the depth, of any width, scaled to 8 bits with
//   rounding; a zero colour mask reads 0.
// - A colour table shorter than the depth allows (biClrUsed) leaves the missing entries black;
//   a longer one is kept up to 2^depth entries and its rest skipped. Above 8 bits a colour
//   table is only a hint for palette displays: it is skipped and Palette stays empty.
// - 12-byte headers take the depths their format has: 1, 4, 8 and 24.
// - The file header's bits offset is honoured when it points past the headers and the colour
//   table; 0, or an offset inside them, means the bits follow the table; one beyond the stream
//   raises. Its file size is not believed (writers get it wrong): the stream bounds the reading.
// - Uncompressed bits may lack the padding of their last row. Compressed rows must be
//   bottom-up, every run and delta must stay inside the image (runs never wrap to the next row),
//   pixels never written stay 0 in all four bytes, and the data ends with its end-of-bitmap
//   mark (or after the last row's end-of-line). Its length is biSizeImage where the stream holds
//   that much, else the rest of the stream. Since a few bytes may rightly leave a whole image
//   unwritten, a short compressed file can still make an image as large as the caps allow.
// - A side of 0 is an empty image without pixels; the writer writes it and the reader reads it
//   back. The stream is left after the bits read (with the last row's padding, where the
//   stream holds it).
#pragma once

#include <vector>

#include "platform/rtl/System.Streams.h"
#include "platform/rtl/System.SysUtils.h"
#include "platform/win/Gdi.h"

// A decoded bitmap: 32-bit top-down rows, B, G, R, A in memory.
struct TBmpImage {
  Integer Width = 0;
  Integer Height = 0;
  Word BitCount = 0;             // bits per pixel as stored: 1, 4, 8, 16, 24 or 32
  DWORD ColorsUsed = 0;          // the header's used-colour count as stored (0 for 12-byte headers)
  Boolean HasAlpha = false;      // the stored pixels carry alpha (32 bits, or bit fields with an alpha mask)
  std::vector<RGBQUAD> Palette;  // the colour table as read, empty above 8 bits
  std::vector<Byte> Pixels;      // Width * Height * 4 bytes; without stored alpha every alpha is 0
};

// Raised for every damaged, truncated, hostile or over-cap file; base Exception.
OXC_EXCEPTION(EBmpError, Exception)

// Reads a whole .bmp file (the 14-byte "BM" file header, then the info header) from the
// stream's position. Checks every count, offset and size against the stream and the caps
// (sides of 16384, 2^26 pixels) before it allocates anything.
TBmpImage ReadBmp(TStream& Stream);
// The same after the file header: a packed DIB (info header, colour table, bits), as the
// clipboard holds it.
TBmpImage ReadDib(TStream& Stream);
// Writes a .bmp file of Width x Height pixels from top-down B, G, R, A rows: BitCount 24 or 32,
// BI_RGB, a 40-byte header, bottom-up rows padded to 4 bytes. No resolution is stated (0 pixels
// per metre). Another BitCount, or a size the reader would refuse, raises EBmpError.
void WriteBmp(TStream& Stream, Integer Width, Integer Height, const Byte* Pixels, Word BitCount);
