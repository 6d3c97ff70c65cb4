/*
 * Loads, holds, draws, converts and saves pictures through GDI+, and passes them to and from the
 * clipboard. InitializeImages fills a process-wide, locked list of formats; loading peeks at the
 * stream's first bytes to pick one, and its Load hands the decoded GDI+ handle to the image, which
 * settles the final format and pixel form. The image owns its handle and, for pictures made from
 * raw bits, also the pixel vector that the bitmap lies over, so the handle must go before the
 * vector. New pictures enter through TakeHandle, while ReplaceHandle does the disposal and raises
 * the change notification.
 */
#include "graphics/OXC.Graphics.Images.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <utility>

#include "OXC/Base/OXC.Utils.Clipboard.h"
#include "graphics/OXC.Graphics.Dib.h"
#include "platform/rtl/System.Scope.h"
#include "platform/vcl/Vcl.Clipbrd.h"
#include "platform/win/Clipboard.h"
#include "platform/win/Gdi.h"
#include "platform/win/Resources.h"

using namespace OXCImagesConst;

namespace {

// Lock guards both fields while they are changed or searched. MaxSignatureLength is the longest
// signature among Formats, so one read of that many bytes serves each format's test.
struct TRepository {
  std::mutex Lock;
  std::vector<TOXCImageFormatClass> Formats;
  Integer MaxSignatureLength = 0;
};

// Made on first use, so registration does not depend on the order in which static objects of
// different modules are constructed.
TRepository& Repository() {
  static TRepository Instance;
  return Instance;
}

// For example the bytes 01 40 give 256 + 64 = 320.
Integer BigEndian16(const Byte* P) noexcept {
  return (Integer(P[0]) << 8) | P[1];
}
Integer LittleEndian16(const Byte* P) noexcept {
  return Integer(P[0]) | (Integer(P[1]) << 8);
}
// The value is taken as signed before it is widened: 80 00 00 00 becomes -2147483648, which
// PositiveSize then refuses. An accepted side therefore fits an Integer.
Int64 BigEndian32(const Byte* P) noexcept {
  return Int64(int32_t((uint32_t(P[0]) << 24) | (uint32_t(P[1]) << 16) | (uint32_t(P[2]) << 8) | P[3]));
}
Int64 LittleEndian32(const Byte* P) noexcept {
  return Int64(
      int32_t(uint32_t(P[0]) | (uint32_t(P[1]) << 8) | (uint32_t(P[2]) << 16) | (uint32_t(P[3]) << 24)));
}

// Size is written only when both sides are above 0; otherwise the answer is False and the caller's
// value stays as it was.
Boolean PositiveSize(Int64 Width, Int64 Height, TSize& Size) noexcept {
  if (Width <= 0 || Height <= 0) return false;
  Size = TSize{Integer(Width), Integer(Height)};
  return true;
}

// The three layouts with four bytes a pixel, which ToBitmap can copy straight into TOXCPixel32
// elements.
Boolean Is32BitFormat(GpPixelFormat Format) noexcept {
  return Format == PixelFormat32bppRGB || Format == PixelFormat32bppARGB || Format == PixelFormat32bppPARGB;
}

// Values other than 1 and 2 give the GDI+ default. Draw does not ask for 0 at all, but leaves the
// graphics object's own mode in place.
GpPixelOffsetMode GdipPixelOffsetMode(Byte Value) noexcept {
  switch (Value) {
    case 1:
      return PixelOffsetModeHalf;
    case 2:
      return PixelOffsetModeNone;
    default:
      return PixelOffsetModeDefault;
  }
}

GpInterpolationMode GdipInterpolationMode(Byte Value) noexcept {
  switch (Value) {
    case 1:
      return InterpolationModeNearestNeighbor;
    case 2:
      return InterpolationModeHighQuality;
    default:
      return InterpolationModeDefault;
  }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Formats

void TOXCImageFormat::Load(TStream* Stream, TOXCImage* Image) const {
  // The decoders get a stream of their own from the position on, so that they never see what
  // lies before the image and the caller's stream is read only once.
  auto Memory = MakeOwned<TMemoryStream>();
  // Only the bytes from the current position to the end count; with none left the memory stream
  // stays empty and the decoding below fails.
  Int64 Count = Stream->Size() - Stream->Position();
  if (Count > 0) {
    // Room for all of it first, so that the copy never moves what it has written.
    Memory->SetCapacity(Count);
    Memory->CopyFrom(Stream, Count);
  }
  Memory->SetPosition(0);
  // The adapter takes over the memory stream and is reference counted. GDI+ may read the source
  // again while the image lives, so the bytes must not depend on the caller's stream.
  TIntfPtr<IStream> Adapter(new TOXCGdiplusStream(Memory.release(), soOwned));
  GpImage* Handle = nullptr;
  // The decoder that applies embedded colour profiles is tried first. When it fails, the stream is
  // rewound, since the attempt may have read part of it, and the plain decoder gets its turn; only
  // that second failure is raised.
  if (GdipLoadImageFromStreamICM(Adapter.Get(), &Handle) != Ok) {
    Adapter->Seek(0, STREAM_SEEK_SET, nullptr);
    GpBitmap* Bitmap = nullptr;
    GpCheck(GdipCreateBitmapFromStream(Adapter.Get(), &Bitmap));
    Handle = Bitmap;
  }
  // The image owns the handle from here on, and may replace the format passed here by the one GDI+
  // reports.
  Image->SetHandle(Handle, this);
}

// No encoder parameters are passed, so the encoder works with its defaults.
void TOXCImageFormat::Save(TStream* Stream, TOXCImage* Image) const {
  GpSaveImageToStream(Image->Handle(), Stream, MimeType(), nullptr);
}

// One shared object for the whole process. Register, and the format tests of the image, compare
// formats by address, so a second instance would count as a different format.
TOXCImageFormatClass TOXCImageFormatPNG::Instance() {
  static const TOXCImageFormatPNG Format;
  return &Format;
}

Boolean TOXCImageFormatPNG::CheckSignature(const Byte* Bytes, Integer Length) const {
  return Length >= 4 && Bytes[1] == 'P' && Bytes[2] == 'N' && Bytes[3] == 'G';
}

// Windows answers the same number for the same name in every process, so other programs that
// register "PNG" meet this format. The number is asked for once and kept.
Cardinal TOXCImageFormatPNG::ClipboardFormat() const {
  static const Cardinal Format = RegisterClipboardFormatW(u"PNG");
  return Format;
}

// Reads the signature alone first, so a short stream of another kind answers False instead of
// raising for a missing header. The next 16 bytes are the chunk length, the type at offset 12, the
// width at 16 and the height at 20.
Boolean TOXCImageFormatPNG::GetSize(TStream* Stream, TSize& Size) const {
  static constexpr Byte Signature[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
  Byte Header[24];
  Stream->ReadBuffer(Header, sizeof(Signature));
  if (std::memcmp(Header, Signature, sizeof(Signature)) != 0) return false;
  Stream->ReadBuffer(Header + 8, 16);
  if (std::memcmp(Header + 12, "IHDR", 4) != 0) return false;
  return PositiveSize(BigEndian32(Header + 16), BigEndian32(Header + 20), Size);
}

TOXCImageFormatClass TOXCImageFormatBMP::Instance() {
  static const TOXCImageFormatBMP Format;
  return &Format;
}

Boolean TOXCImageFormatBMP::CheckSignature(const Byte* Bytes, Integer Length) const {
  return Length >= 2 && Bytes[0] == 'B' && Bytes[1] == 'M';
}

Cardinal TOXCImageFormatBMP::ClipboardFormat() const {
  return CF_BITMAP;
}

// The 14-byte file header is followed by the size of the info header, which decides the layout. A
// size of 12 means the old core header with 16-bit sides at 18 and 20; others are read with signed
// 32-bit sides at 18 and 22.
Boolean TOXCImageFormatBMP::GetSize(TStream* Stream, TSize& Size) const {
  Byte Header[14 + 12];
  Stream->ReadBuffer(Header, 14);
  if (Header[0] != 'B' || Header[1] != 'M') return false;
  Stream->ReadBuffer(Header + 14, 4);
  if (LittleEndian32(Header + 14) == 12) {
    Stream->ReadBuffer(Header + 18, 4);
    return PositiveSize(LittleEndian16(Header + 18), LittleEndian16(Header + 20), Size);
  }
  Stream->ReadBuffer(Header + 18, 8);
  return PositiveSize(LittleEndian32(Header + 18), LittleEndian32(Header + 22), Size);
}

TOXCImageFormatClass TOXCImageFormatGIF::Instance() {
  static const TOXCImageFormatGIF Format;
  return &Format;
}

Boolean TOXCImageFormatGIF::CheckSignature(const Byte* Bytes, Integer Length) const {
  return Length >= 3 && Bytes[0] == 'G' && Bytes[1] == 'I' && Bytes[2] == 'F';
}

// The size is that of the logical screen, which follows the six signature and version bytes. Bytes
// 40 01 at offset 6 give a width of 64 + 256 = 320.
Boolean TOXCImageFormatGIF::GetSize(TStream* Stream, TSize& Size) const {
  Byte Header[10];
  Stream->ReadBuffer(Header, sizeof(Header));
  if (!CheckSignature(Header, sizeof(Header))) return false;
  return PositiveSize(LittleEndian16(Header + 6), LittleEndian16(Header + 8), Size);
}

TOXCImageFormatClass TOXCImageFormatJPEG::Instance() {
  static const TOXCImageFormatJPEG Format;
  return &Format;
}

Boolean TOXCImageFormatJPEG::CheckSignature(const Byte* Bytes, Integer Length) const {
  return Length >= 3 && Bytes[0] == 0xFF && Bytes[1] == 0xD8 && Bytes[2] == 0xFF;
}

// GDI+ gets the address of QualityValue, not its value, so the variable must live until the save
// returns.
void TOXCImageFormatJPEG::Save(TStream* Stream, TOXCImage* Image) const {
  int32_t QualityValue = Quality();
  EncoderParameters Parameters;
  Parameters.Count = 1;
  Parameters.Parameter[0].Guid = EncoderQuality;
  Parameters.Parameter[0].NumberOfValues = 1;
  Parameters.Parameter[0].Type = EncoderParameterValueTypeLong;
  Parameters.Parameter[0].Value = &QualityValue;
  GpSaveImageToStream(Image->Handle(), Stream, MimeType(), &Parameters);
}

// Walks the marker segments until a start-of-frame segment gives the size. Anything but 0xFF where
// a marker should begin ends the walk with False.
Boolean TOXCImageFormatJPEG::GetSize(TStream* Stream, TSize& Size) const {
  for (;;) {
    Byte Marker[2];
    Stream->ReadBuffer(Marker, 2);
    if (Marker[0] != 0xFF) return false;
    const Byte Code = Marker[1];
    // The start-of-image marker has no length field, so the next marker follows at once.
    if (Code == 0xD8) continue;
    // At the end of the image or the start of the scan data no frame header has been met, and what
    // follows is no longer a plain chain of segments.
    if (Code == 0xD9 || Code == 0xDA) return false;
    Byte LengthBytes[2];
    Stream->ReadBuffer(LengthBytes, 2);
    const Integer Length = BigEndian16(LengthBytes);
    // The codes C0 to CF are frame headers except C4 (Huffman tables), C8 (reserved) and CC
    // (arithmetic coding conditions), whose contents would be misread as a size.
    const Boolean StartOfFrame = Code >= 0xC0 && Code <= 0xCF && Code != 0xC4 && Code != 0xC8 && Code != 0xCC;
    if (StartOfFrame) {
      Byte Frame[5];
      Stream->ReadBuffer(Frame, sizeof(Frame));
      // The frame holds the precision, then the height, then the width: 08 00 64 00 C8 is 200 wide
      // and 100 high.
      return PositiveSize(BigEndian16(Frame + 3), BigEndian16(Frame + 1), Size);
    }
    // The length counts its own two bytes; less than that cannot be walked past.
    if (Length < 2) return false;
    // Skipped by reading, so that a segment cut short raises as a short header does.
    Byte Skip[256];
    // A length of 600 leaves 598 bytes, read as 256, 256 and 86; a length of 2 leaves nothing to
    // skip.
    for (Integer Left = Length - 2; Left > 0;) {
      const Integer Part = std::min<Integer>(Left, sizeof(Skip));
      Stream->ReadBuffer(Skip, Part);
      Left -= Part;
    }
  }
}

TOXCImageFormatClass TOXCImageFormatJPEG2::Instance() {
  static const TOXCImageFormatJPEG2 Format;
  return &Format;
}

TOXCImageFormatClass TOXCImageFormatJPG::Instance() {
  static const TOXCImageFormatJPG Format;
  return &Format;
}

// ---------------------------------------------------------------------------------------------
// The repository

void TOXCImageFormatRepository::Register(TOXCImageFormatClass Format) {
  // A format that reports itself unsupported is left out silently, as is one already listed.
  if (!Format || !Format->IsSupported()) return;
  TRepository& R = Repository();
  std::lock_guard Guard(R.Lock);
  if (std::find(R.Formats.begin(), R.Formats.end(), Format) != R.Formats.end()) return;
  R.Formats.push_back(Format);
  R.MaxSignatureLength = std::max(R.MaxSignatureLength, Format->SignatureLength());
}

void TOXCImageFormatRepository::Clear() {
  TRepository& R = Repository();
  std::lock_guard Guard(R.Lock);
  R.Formats.clear();
  R.MaxSignatureLength = 0;
}

// Answers the first registered format whose signature fits, so the order of registration decides
// between formats that accept the same bytes. The lock is held while the stream is read.
TOXCImageFormatClass TOXCImageFormatRepository::Recognize(TStream* Stream) {
  TRepository& R = Repository();
  std::lock_guard Guard(R.Lock);
  if (R.MaxSignatureLength <= 0) return nullptr;
  std::vector<Byte> Bytes(size_t(R.MaxSignatureLength));
  const Int64 Start = Stream->Position();
  const Int64 Count = Stream->Read(Bytes.data(), R.MaxSignatureLength);
  // Put back before any answer, since Load copies from the current position and needs the
  // signature bytes as well.
  Stream->SetPosition(Start);
  // Each test may look at as many bytes as the longest signature, so a stream with fewer left is
  // answered as unknown; LoadFromStream then goes on with BMP.
  if (Count < R.MaxSignatureLength) return nullptr;
  for (TOXCImageFormatClass Format : R.Formats)
    if (Format->SignatureLength() <= Count && Format->CheckSignature(Bytes.data(), Integer(Count)))
      return Format;
  return nullptr;
}

const std::vector<TOXCImageFormatClass>& TOXCImageFormatRepository::Formats() {
  return Repository().Formats;
}

Integer TOXCImageFormatRepository::MaxSignatureLength() {
  return Repository().MaxSignatureLength;
}

// ---------------------------------------------------------------------------------------------
// The image

TOXCImage::~TOXCImage() {
  // The members are destroyed after this body, so the bitmap is gone before the pixels it may lie
  // over.
  if (FHandle) GdipDisposeImage(FHandle);
}

TOwned<TOXCImage> TOXCImage::CreateFromBitmap(TBitmap* Bitmap, TAlphaFormat AlphaFormat) {
  auto Image = MakeOwned<TOXCImage>();
  Image->LoadFromBitmap(Bitmap, AlphaFormat);
  return Image;
}

// Rewinds the stream first, unlike LoadFromStream, which starts at the current position.
TOwned<TOXCImage> TOXCImage::CreateFromStream(TStream* Stream) {
  auto Image = MakeOwned<TOXCImage>();
  Stream->SetPosition(0);
  Image->LoadFromStream(Stream);
  return Image;
}

// A TBitmap is also a TGraphic, so it must be tested first to keep its direct path. Other graphics
// are drawn into a premultiplied DIB, and a picture hands on its graphic, where none clears the
// image.
void TOXCImage::Assign(TPersistent* Source) {
  if (!Source) {
    Clear();
  } else if (auto* Bitmap = dynamic_cast<TBitmap*>(Source)) {
    LoadFromBitmap(Bitmap, afPremultiplied);
  } else if (auto* Graphic = dynamic_cast<TGraphic*>(Source)) {
    TOXCDib Dib;
    Dib.Assign(Graphic);
    LoadFromDib(&Dib, afPremultiplied);
  } else if (auto* Image = dynamic_cast<TOXCImage*>(Source)) {
    CopyFrom(Image);
  } else if (auto* Picture = dynamic_cast<TPicture*>(Source)) {
    Assign(Picture->Graphic());
  } else {
    TPersistent::Assign(Source);
  }
}

void TOXCImage::AssignTo(TPersistent* Dest) {
  auto* Picture = dynamic_cast<TPicture*>(Dest);
  if (!Picture) {
    TPersistent::AssignTo(Dest);
    return;
  }
  // Saving an empty image raises, so this case is settled before the stream is made.
  if (Empty()) {
    Picture->SetGraphic(nullptr);
    return;
  }
  // The picture gets the image in its encoded form and decodes it itself, so the two share no
  // handle.
  TMemoryStream Stream;
  SaveToStream(&Stream);
  Stream.SetPosition(0);
  Picture->LoadFromStream(&Stream);
}

void TOXCImage::CopyFrom(const TOXCImage* Source) {
  // Copying onto itself would release the handle that is being copied.
  if (Source == this) return;
  FPixelOffsetMode = Source->FPixelOffsetMode;
  FInterpolation = Source->FInterpolation;
  if (!Source->FHandle) {
    Clear();
    return;
  }
  // A bitmap over FPixels does not own its memory. The copy therefore gets a vector of its own and
  // a bitmap over that, in the same pixel format so that alpha keeps its meaning; otherwise it
  // could outlive the source's pixels.
  if (!Source->FPixels.empty()) {
    GpPixelFormat PixelFormat = 0;
    GpCheck(GdipGetImagePixelFormat(Source->FHandle, &PixelFormat));
    TOXCPixel32DynArray Pixels = Source->FPixels;
    GpBitmap* Bitmap = GpCreateBitmap(Source->Width(), Source->Height(), Pixels.data(), PixelFormat);
    if (!Bitmap) GpCheck(OutOfMemory);
    TakeHandle(Bitmap, std::move(Pixels), Source->FFormat);
    return;
  }
  GpImage* Clone = nullptr;
  // A failed clone empties this image instead of raising.
  if (GdipCloneImage(Source->FHandle, &Clone) != Ok) {
    Clear();
    return;
  }
  // The format goes along because a bitmap converted in memory no longer tells which file form it
  // came from.
  TakeHandle(Clone, {}, Source->FFormat);
}

Integer TOXCImage::Width() const {
  UINT Value = 0;
  if (!FHandle || GdipGetImageWidth(FHandle, &Value) != Ok) return 0;
  return Integer(Value);
}

Integer TOXCImage::Height() const {
  UINT Value = 0;
  if (!FHandle || GdipGetImageHeight(FHandle, &Value) != Ok) return 0;
  return Integer(Value);
}

TRect TOXCImage::ClientRect() const {
  REAL W = 0, H = 0;
  if (!FHandle || GdipGetImageDimension(FHandle, &W, &H) != Ok) return TRect{};
  return TRect{0, 0, Integer(W), Integer(H)};
}

void TOXCImage::Clear() {
  // An image already empty sends no change notification.
  if (!FHandle && FPixels.empty()) return;
  ReplaceHandle(nullptr, {});
  FFormat = nullptr;
}

TOwned<TOXCImage> TOXCImage::Clone() const {
  auto Result = MakeOwned<TOXCImage>();
  Result->CopyFrom(this);
  return Result;
}

// Takes over handle, pixels and format without copying and leaves the source empty. ReplaceHandle
// is enough here, since the picture already went through TakeHandle when the source got it.
void TOXCImage::MoveFrom(TOXCImage* Source) {
  if (!Source || Source == this) return;
  FPixelOffsetMode = Source->FPixelOffsetMode;
  FInterpolation = Source->FInterpolation;
  const Boolean HadPicture = Source->FHandle || !Source->FPixels.empty();
  GpImage* Handle = std::exchange(Source->FHandle, nullptr);
  // A moved vector keeps its storage, which is what the bitmap lies over.
  TOXCPixel32DynArray Pixels = std::move(Source->FPixels);
  // The language leaves a moved-from vector in an unspecified state; clearing it makes the source
  // truly empty.
  Source->FPixels.clear();
  const TOXCImageFormatClass Format = std::exchange(Source->FFormat, nullptr);
  if (HadPicture) Source->Changed();
  ReplaceHandle(Handle, std::move(Pixels));
  FFormat = Format;
}

void TOXCImage::LoadFromBitmap(TBitmap* Bitmap, TAlphaFormat AlphaFormat) {
  // GDI+ drops the alpha of a bitmap handle, so 32-bit pixels are read out and passed on as bits.
  // That read uses the shared measuring canvas, which ties this path to the UI thread. Other
  // depths go through the handle, and AlphaFormat has no effect on them.
  if (Bitmap->PixelFormat() == pf32bit) {
    TOXCPixel32DynArray Pixels;
    oxBitmapGetPixels(Bitmap, Pixels);
    LoadFromBits(Pixels.data(), Bitmap->Width(), Bitmap->Height(), AlphaFormat);
    return;
  }
  GpBitmap* Handle = nullptr;
  GpCheck(GdipCreateBitmapFromHBITMAP(Bitmap->Handle(), Bitmap->Palette(), &Handle));
  SetHandle(Handle, nullptr);
}

void TOXCImage::LoadFromDib(TOXCDib* Dib, TAlphaFormat AlphaFormat) {
  LoadFromBits(Dib->Colors(), Dib->Width(), Dib->Height(), AlphaFormat);
}

// Copies the bits, so the caller may free them afterwards. Sides of 0 or less clear the image.
void TOXCImage::LoadFromBits(const TOXCPixel32* Bits, Integer AWidth, Integer AHeight,
                             TAlphaFormat AlphaFormat) {
  if (AWidth <= 0 || AHeight <= 0) {
    Clear();
    return;
  }
  // Multiplied as size_t because the product can exceed an Integer: 50000 x 50000 is 2500000000.
  TOXCPixel32DynArray Pixels(Bits, Bits + size_t(AWidth) * size_t(AHeight));
  if (AlphaFormat == afIgnored)
    for (TOXCPixel32& P : Pixels)
      P.A = 255;
  // Only afPremultiplied is taken as premultiplied. With afIgnored each alpha is now 255, where
  // straight and premultiplied colours are the same.
  const GpPixelFormat PixelFormat =
      AlphaFormat == afPremultiplied ? PixelFormat32bppPARGB : PixelFormat32bppARGB;
  GpBitmap* Bitmap = GpCreateBitmap(AWidth, AHeight, Pixels.data(), PixelFormat);
  if (!Bitmap) GpCheck(OutOfMemory);
  TakeHandle(Bitmap, std::move(Pixels), nullptr);
}

void TOXCImage::LoadFromStream(TStream* Stream) {
  TOXCImageFormatClass Found = TOXCImageFormatRepository::Recognize(Stream);
  // BMP stands in for an unknown signature; TakeHandle still corrects the format when GDI+ reports
  // a GIF, JPEG or PNG.
  if (!Found) Found = TOXCImageFormatBMP::Instance();
  Found->Load(Stream, this);
}

void TOXCImage::LoadFromResource(HINSTANCE Module, const UnicodeString& Name, const char16_t* Type) {
  TResourceStream Stream(Module, Name, Type);
  LoadFromStream(&Stream);
}

void TOXCImage::SaveToStream(TStream* Stream) {
  SaveToStream(Stream, FFormat ? FFormat : TOXCImageFormatBMP::Instance());
}

void TOXCImage::SaveToStream(TStream* Stream, TOXCImageFormatClass AFormat) {
  if (Empty()) throw EInvalidOperation(SImageIsEmpty);
  AFormat->Save(Stream, this);
}

// An image whose lock gives a 32-bit layout is copied with its alpha and converted to AlphaFormat.
// Other layouts are left to GDI+, without regard to AlphaFormat, and an empty image gives an empty
// bitmap.
TOwned<TOXCBitmap> TOXCImage::ToBitmap(TAlphaFormat AlphaFormat) {
  auto Result = MakeOwned<TOXCBitmap>();
  BitmapData Data;
  const Boolean Locked = BeginLock(Data);
  if (Locked && Is32BitFormat(Data.PixelFormat)) {
    TScopeExit Unlock([this, &Data] { EndLock(Data); });
    const Integer W = Integer(Data.Width), H = Integer(Data.Height);
    TOXCPixel32DynArray Pixels(size_t(W) * size_t(H));
    // Copied row by row because Stride is the distance between rows in the locked data: it may be
    // larger than W * 4, or negative for bottom-up data.
    for (Integer Y = 0; Y < H; ++Y)
      std::memcpy(Pixels.data() + size_t(Y) * size_t(W),
                  static_cast<const Byte*>(Data.Scan0) + Int64(Y) * Data.Stride,
                  size_t(W) * sizeof(TOXCPixel32));
    Result->SetHandleType(bmDIB);
    if (Data.PixelFormat == PixelFormat32bppRGB) {
      // The fourth byte of this layout has no defined value, so it is set to opaque before the
      // pixels are used as 32-bit ones.
      for (TOXCPixel32& P : Pixels)
        P.A = 255;
      Result->SetHandle(CreateBitmap(W, H, 1, 32, Pixels.data()));
      Result->SetAlphaFormat(afIgnored);
      return Result;
    }
    // The bitmap is told what its pixels are first, so that the change to the format asked for
    // converts them.
    Result->SetAlphaFormat(Data.PixelFormat == PixelFormat32bppPARGB ? afPremultiplied : afDefined);
    Result->SetHandle(CreateBitmap(W, H, 1, 32, Pixels.data()));
    Result->SetAlphaFormat(AlphaFormat);
    return Result;
  }
  // GDI+ refuses other work on a locked bitmap, so the lock must end before the handle is made.
  if (Locked) EndLock(Data);
  HBITMAP Handle = nullptr;
  if (FHandle && GdipCreateHBITMAPFromBitmap(static_cast<GpBitmap*>(FHandle), &Handle, 0) == Ok)
    Result->SetHandle(Handle);
  return Result;
}

void TOXCImage::Draw(TCanvas* Canvas, const TRect& Rect, Byte Alpha, Boolean Tile) {
  if (!FHandle) return;
  GpGraphics* Graphics = nullptr;
  GpCheck(GdipCreateFromHDC(Canvas->Handle(), &Graphics));
  TScopeExit Delete([Graphics] { GdipDeleteGraphics(Graphics); });
  GpPixelOffsetMode OldOffset = PixelOffsetModeDefault;
  GpInterpolationMode OldInterpolation = InterpolationModeDefault;
  if (FPixelOffsetMode != 0) {
    GdipGetPixelOffsetMode(Graphics, &OldOffset);
    GdipSetPixelOffsetMode(Graphics, GdipPixelOffsetMode(FPixelOffsetMode));
  }
  if (FInterpolation != 0) {
    GdipGetInterpolationMode(Graphics, &OldInterpolation);
    GdipSetInterpolationMode(Graphics, GdipInterpolationMode(FInterpolation));
  }
  // Declared after Delete and therefore run before it, while the graphics object still exists. The
  // tests match those above, so only a mode that was changed is put back.
  TScopeExit PutBack([&] {
    if (FPixelOffsetMode != 0) GdipSetPixelOffsetMode(Graphics, OldOffset);
    if (FInterpolation != 0) GdipSetInterpolationMode(Graphics, OldInterpolation);
  });
  GpDrawImage(Graphics, FHandle, Rect, ClientRect(), Tile, Alpha);
}

// Locks the whole picture. A PixelFormat of 0 stands for the image's own format; another one makes
// GDI+ convert. After True the caller must call EndLock with the same Data, after False it must
// not.
Boolean TOXCImage::BeginLock(BitmapData& Data, GpPixelFormat PixelFormat, UINT LockMode) {
  if (!FHandle) return false;
  if (PixelFormat == 0 && GdipGetImagePixelFormat(FHandle, &PixelFormat) != Ok) return false;
  return GdipBitmapLockBits(static_cast<GpBitmap*>(FHandle), nullptr, LockMode, PixelFormat, &Data) == Ok;
}

Boolean TOXCImage::EndLock(BitmapData& Data) {
  return FHandle && GdipBitmapUnlockBits(static_cast<GpBitmap*>(FHandle), &Data) == Ok;
}

// Compares sizes first, then the locked bytes. Two different objects that are both empty answer
// False, since neither can be locked.
Boolean TOXCImage::Equals(const TObject* Obj) {
  if (Obj == this) return true;
  auto* Other = dynamic_cast<TOXCImage*>(const_cast<TObject*>(Obj));
  if (!Other || Other->Width() != Width() || Other->Height() != Height()) return false;
  BitmapData Mine, Theirs;
  if (!BeginLock(Mine)) return false;
  TScopeExit UnlockMine([this, &Mine] { EndLock(Mine); });
  if (!Other->BeginLock(Theirs)) return false;
  TScopeExit UnlockTheirs([Other, &Theirs] { Other->EndLock(Theirs); });
  if (Mine.Width != Theirs.Width || Mine.Height != Theirs.Height || Mine.Stride != Theirs.Stride)
    return false;
  return std::memcmp(Mine.Scan0, Theirs.Scan0, size_t(Mine.Height) * size_t(std::abs(Mine.Stride))) == 0;
}

void TOXCImage::SetHandle(GpImage* AHandle, TOXCImageFormatClass AFormat) {
  TakeHandle(AHandle, {}, AFormat);
}

// Takes ownership of AHandle. Pixels must be the vector the new bitmap lies over, or empty when
// the bitmap has memory of its own.
void TOXCImage::ReplaceHandle(GpImage* AHandle, TOXCPixel32DynArray Pixels) {
  // Handing in the current handle must not dispose it, as it stays in use.
  if (AHandle != FHandle) {
    if (FHandle) GdipDisposeImage(FHandle);
    FHandle = AHandle;
  }
  // Only now may the old pixels go: the old bitmap lay over them.
  FPixels = std::move(Pixels);
  Changed();
}

// The way in for new pictures: it takes ownership first, so the image releases the handle even if
// a later step raises, then settles the format and converts where needed.
void TOXCImage::TakeHandle(GpImage* AHandle, TOXCPixel32DynArray Pixels, TOXCImageFormatClass AFormat) {
  ReplaceHandle(AHandle, std::move(Pixels));
  // A missing format counts as BMP, until GDI+ names a better one below. A JPEG always ends as the
  // JPG instance, whichever of the JPEG formats recognised it.
  FFormat = AFormat ? AFormat : TOXCImageFormatBMP::Instance();
  if (!FHandle) return;
  TGUID RawFormat{};
  GdipGetImageRawFormat(FHandle, &RawFormat);
  if (RawFormat == ImageFormatGIF)
    FFormat = TOXCImageFormatGIF::Instance();
  else if (RawFormat == ImageFormatJPEG)
    FFormat = TOXCImageFormatJPG::Instance();
  else if (RawFormat == ImageFormatPNG)
    FFormat = TOXCImageFormatPNG::Instance();
  else if (RawFormat == ImageFormatMemoryBMP)
    return;
  // PNG pictures keep the handle GDI+ decoded; bitmaps made in memory have already returned above
  // with the format they were given.
  if (FFormat == TOXCImageFormatPNG::Instance()) return;
  // Decoded JPEG, GIF and BMP forms become one premultiplied 32-bit bitmap, which every later
  // draw and lock takes without a conversion of its own.
  const Integer W = Width(), H = Height();
  GpBitmap* Converted = GpCreateBitmap(W, H, nullptr, PixelFormat32bppPARGB);
  if (!Converted) throw Exception(SInternalError);
  GpGraphics* Graphics = nullptr;
  if (GdipGetImageGraphicsContext(Converted, &Graphics) != Ok) {
    GdipDisposeImage(Converted);
    throw Exception(SInternalError);
  }
  const GpStatus Status =
      GdipDrawImageRectRectI(Graphics, FHandle, 0, 0, W, H, 0, 0, W, H, UnitPixel, nullptr, nullptr, nullptr);
  GdipDeleteGraphics(Graphics);
  // The new bitmap is not yet the image's, so it is released here before the status is raised; the
  // image keeps the handle it took.
  if (Status != Ok) {
    GdipDisposeImage(Converted);
    GpCheck(Status);
  }
  // Disposes the decoded original, which is possible only now that the drawing from it is done.
  // The new bitmap has its own memory, so no pixels go with it, and FFormat still names the
  // original form for later saves.
  ReplaceHandle(Converted, {});
}

// ---------------------------------------------------------------------------------------------
// The clipboard

Boolean TOXCImageTools::ClipboardHasImage() {
  // Tests the same two forms that PasteFromClipboard reads, and needs no open clipboard for it.
  return IsClipboardFormatAvailable(CF_BITMAP) ||
         IsClipboardFormatAvailable(TOXCImageFormatPNG::Instance()->ClipboardFormat());
}

void TOXCImageTools::CopyToClipboard(TOXCImage* Image) {
  // Both forms are made before the clipboard is opened, so that a failure leaves its content.
  TMemoryStream Png;
  // Raises for an empty image, before the clipboard is touched.
  Image->SaveToStream(&Png, TOXCImageFormatPNG::Instance());
  TOwned<TOXCBitmap> Bitmap = Image->ToBitmap(afPremultiplied);
  Cardinal Format = 0;
  HANDLE Data = nullptr;
  HPALETTE Palette = nullptr;
  Bitmap->SaveToClipboardFormat(Format, Data, Palette);
  // The bitmap and its palette are ours until the clipboard takes them.
  TScopeExit FreeBitmap([&Data] {
    if (Data) DeleteObject(Data);
  });
  TScopeExit FreePalette([&Palette] {
    if (Palette) DeleteObject(Palette);
  });
  TClipboard* Board = Clipboard();
  Board->Open();
  // Scope exits run in reverse order, so the clipboard is closed before any handle still ours is
  // deleted.
  TScopeExit Close([Board] { Board->Close(); });
  Board->Clear();
  // Data is emptied before the call, so FreeBitmap will not delete a handle that the clipboard
  // owns.
  HANDLE Given = std::exchange(Data, nullptr);
  Board->SetAsHandle(Format, Given);
  if (Palette) Board->SetAsHandle(CF_PALETTE, std::exchange(Palette, nullptr));
  oxClipboardSetStream(TOXCImageFormatPNG::Instance()->ClipboardFormat(), &Png);
}

// Answers PNG data from either form, or nil when the clipboard holds neither. PNG is asked for
// first because it carries the alpha channel reliably.
TIntfPtr<IOXCDataContainer> TOXCImageTools::PasteFromClipboard() {
  TClipboard* Board = Clipboard();
  Board->Open();
  TScopeExit Close([Board] { Board->Close(); });
  if (HGLOBAL Block = Board->GetAsHandle(TOXCImageFormatPNG::Instance()->ClipboardFormat())) {
    TOXCGlobalMemoryStream Stream(Block);
    return TIntfPtr<IOXCDataContainer>(new TOXCDataContainer(&Stream, Integer(Stream.Size())));
  }
  // A bitmap handle, also one the clipboard makes from a packed DIB; both stay the clipboard's.
  if (HANDLE Handle = Board->GetAsHandle(CF_BITMAP)) {
    TOXCBitmap Bitmap;
    Bitmap.LoadFromClipboardFormat(CF_BITMAP, Handle, static_cast<HPALETTE>(Board->GetAsHandle(CF_PALETTE)));
    TOXCImage Image;
    Image.LoadFromBitmap(&Bitmap, afPremultiplied);
    TIntfPtr<IOXCDataContainer> Result(new TOXCDataContainer());
    // Encoded as PNG so that callers get one data form whatever was on the clipboard; the stream
    // is then rewound for the reader.
    Image.SaveToStream(Result->GetDataStream(), TOXCImageFormatPNG::Instance());
    Result->GetDataStream()->SetPosition(0);
    return Result;
  }
  return nullptr;
}

// ---------------------------------------------------------------------------------------------

void InitializeImages() {
  TOXCImageFormatRepository::Register(TOXCImageFormatPNG::Instance());
  TOXCImageFormatRepository::Register(TOXCImageFormatBMP::Instance());
  TOXCImageFormatRepository::Register(TOXCImageFormatGIF::Instance());
  TOXCImageFormatRepository::Register(TOXCImageFormatJPEG::Instance());
  TOXCImageFormatRepository::Register(TOXCImageFormatJPEG2::Instance());
  TOXCImageFormatRepository::Register(TOXCImageFormatJPG::Instance());
  TOXCImageFormatJPEG::SetQuality(90);
}

void FinalizeImages() {
  // Only the list is emptied; the format objects are static and stay valid for images that still
  // refer to them.
  TOXCImageFormatRepository::Clear();
}
