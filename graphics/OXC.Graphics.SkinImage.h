// Skin images: the textures of the user-interface framework. A TOXCSkinImage is a 32-bit image of
// one or more frames (the states of a button, the parts of a scroll bar) laid side by side or
// stacked, drawn into any rectangle by one of three sizing rules (nine-slice margins, two tiled
// areas, or the whole frame) and one of three stretch modes. Each frame is analysed once into a
// state (fully transparent, needs blending, opaque, or one colour) so that drawing can skip, copy
// or fill instead of blending. Pixels of images nobody draws can be kept compressed (dormant
// data) and are unpacked by whatever needs them. The image is read and written in a chunked
// stream form (OXC.Graphics.SkinImage.Stream.cpp); hostile streams fail with EReadError,
// EOXCSkinImageException or a zlib error before anything is allocated for them.
//
// Drawing goes through one process-wide renderer, serialised by the lock "SkinImageRender",
// because it keeps its memory DC and state globally. An image itself is not locked: it must not
// change while another thread draws it.
#pragma once

#include <array>
#include <atomic>
#include <memory>
#include <vector>

#include "OXC/Base/OXC.Classes.h"
#include "OXC/Base/OXC.Geometry.h"
#include "OXC/Base/OXC.Utils.Common.h"
#include "graphics/OXC.Graphics.Colors.h"
#include "platform/rtl/System.Streams.h"
#include "platform/rtl/System.SysUtils.h"
#include "platform/rtl/System.Types.h"
#include "platform/win/Gdi.h"

class TBitmap;
class TCanvas;
class TOXCSkinImage;

namespace OXCSkinImageConst {
inline constexpr const char16_t* SDormantDataCorrupted = u"Dormant data has been corrupted";
inline constexpr const char16_t* SInvalidFrameInfoIndex = u"%s: %d is invalid FrameInfo index";
inline constexpr const char16_t* SInvalidState = u"InvalidState";
inline constexpr const char16_t* SGetHashCode = u"TOXCSkinImage.GetHashCode";
inline constexpr const char16_t* SRenderLockName = u"SkinImageRender";

// Sides and pixel counts beyond these are refused by the stream reader before any allocation.
inline constexpr Integer MaxSide = 16384;
inline constexpr Int64 MaxPixels = Int64(1) << 26;
}  // namespace OXCSkinImageConst

// Narrows (or puts back) the sizes the stream reader accepts, process-wide, in every form it reads
// (plain pictures too, which are refused as a short stream is); the fuzz targets keep them small.
// The start values are MaxSide and MaxPixels.
void oxSetSkinImageStreamCaps(Integer MaxSide, Int64 MaxPixels) noexcept;

OXC_EXCEPTION(EOXCSkinImageException, Exception)

// A chunk identifier: four ASCII characters in stream order, read as a little-endian int32.
constexpr Cardinal oxSkinImageChunkId(const char (&Text)[5]) noexcept {
  return Cardinal(Byte(Text[0])) | Cardinal(Byte(Text[1])) << 8 | Cardinal(Byte(Text[2])) << 16 |
         Cardinal(Byte(Text[3])) << 24;
}

// ---------------------------------------------------------------------------------------------
// The state of a frame or of the part of it inside the margins: 0 fully transparent (not
// drawn), 1 needs blending, 2 opaque with several colours; any other value is the one colour of
// every pixel as an unpremultiplied TAlphaColor, whose alpha is never 0.
using TOXCSkinImageFrameState = Integer;
using TOXCSkinImageFrameStateArray = std::vector<TOXCSkinImageFrameState>;

inline constexpr TOXCSkinImageFrameState sifsTransparent = 0;
inline constexpr TOXCSkinImageFrameState sifsBlend = 1;
inline constexpr TOXCSkinImageFrameState sifsOpaque = 2;

// Whether the state is one colour (then the state is that colour).
constexpr Boolean oxIsSkinImageFrameColor(TOXCSkinImageFrameState State) noexcept {
  return State != sifsTransparent && State != sifsBlend && State != sifsOpaque;
}

// Frames side by side, or stacked.
enum class TOXCSkinImageLayout : Byte { Horizontal = 0, Vertical = 1 };
// Which of the sizing rules may be used: 0 both (tiled areas first), 1 margins only, 2 tiled
// areas only.
enum class TOXCSkinImageSizingMode : Byte { Auto = 0, Margins = 1, TiledAreas = 2 };
// The sizing rule a draw actually uses.
enum class TOXCSkinImageActualSizing : Byte { None, Margins, TiledAreas };
// The zlib levels of dormant data and of "bitz" chunks: 0, 1, -1 and 9.
enum class TOXCSkinImageCompressionLevel : Byte { None, Fastest, Default, Max };

// Two stretched areas along one axis, in frame pixels; empty when both sizes are 0.
struct TOXCSkinImageTiledAreas {
  Integer Area1Start = 0;
  Integer Area1Size = 0;
  Integer Area2Start = 0;
  Integer Area2Size = 0;

  Boolean IsEmpty() const noexcept { return Area1Size == 0 && Area2Size == 0; }
  friend constexpr bool operator==(const TOXCSkinImageTiledAreas&, const TOXCSkinImageTiledAreas&) = default;
};

using TOXCSkinImageTiledParts = std::array<TRect, 5>;

void oxCopyTiledAreas(TOXCSkinImageTiledAreas& Target, const TOXCSkinImageTiledAreas& Source) noexcept;
// The five parts of R for the areas: 0 fixed start, 1 area 1, 2 fixed middle, 3 area 2, 4 fixed
// end, along the width (or, Vertical, the height) of an image ImageWidth x ImageHeight.
void oxSplitTiledAreas(const TRect& R, const TOXCSkinImageTiledAreas& Areas, Integer ImageWidth,
                       Integer ImageHeight, Boolean Vertical, TOXCSkinImageTiledParts& Parts) noexcept;

// What the renderer has done since the start (or since the counts were set to 0): blends, copies,
// single-colour fills and pre-tiled temporary DIBs. Tests read them to tell the paths apart.
struct TOXCSkinImageRenderStats {
  std::atomic<Integer> Blends{0};
  std::atomic<Integer> Copies{0};
  std::atomic<Integer> Fills{0};
  std::atomic<Integer> TemporaryDibs{0};
};
TOXCSkinImageRenderStats& oxSkinImageRenderStats() noexcept;

// ---------------------------------------------------------------------------------------------
// The compressed pixel bytes of a dormant image: one zlib stream (with header and Adler-32).
class TOXCSkinFrameDormantData : public TObject {
  OXC_CLASS(TOXCSkinFrameDormantData, TObject)
 public:
  TOXCSkinFrameDormantData() = default;
  explicit TOXCSkinFrameDormantData(std::vector<Byte> AData) : FData(std::move(AData)) {}

  const Byte* Data() const noexcept { return FData.data(); }
  Integer Size() const noexcept { return static_cast<Integer>(FData.size()); }
  const std::vector<Byte>& Bytes() const noexcept { return FData; }

  TOwned<TOXCSkinFrameDormantData> Clone() const;
  // Same class, same size, same bytes.
  virtual Boolean Equals(const TObject* Other) const;
  // The CRC-32 of the bytes.
  virtual Integer GetHashCode() const;

 private:
  std::vector<Byte> FData;
};

// ---------------------------------------------------------------------------------------------
class TOXCSkinImage : public TOXCUnknownPersistent, public IOXCColorSchema {
  OXC_CLASS(TOXCSkinImage, TOXCUnknownPersistent)
 public:
  TOXCSkinImage();
  ~TOXCSkinImage() override;
  TOXCSkinImage(const TOXCSkinImage&) = delete;
  TOXCSkinImage& operator=(const TOXCSkinImage&) = delete;

  HRESULT QueryInterface(const TGUID& IID, void** Obj) override;
  Integer _AddRef() override { return -1; }
  Integer _Release() override { return -1; }

  // The zlib level of new dormant data and "bitz" chunks, process-wide; Fastest at start.
  static TOXCSkinImageCompressionLevel CompressionLevel() noexcept {
    return FCompressionLevel.load(std::memory_order_relaxed);
  }
  static void SetCompressionLevel(TOXCSkinImageCompressionLevel Value) noexcept {
    FCompressionLevel.store(Value, std::memory_order_relaxed);
  }
  // Whether images held by nobody but their set may go dormant, process-wide; on at start.
  static Boolean DormantEnabled() noexcept { return FDormantEnabled.load(std::memory_order_relaxed); }
  static void SetDormantEnabled(Boolean Value) noexcept {
    FDormantEnabled.store(Value, std::memory_order_relaxed);
  }

  // Inside one update: DoAssign, then Changed. Assigning the image to itself does nothing.
  void Assign(TPersistent* Source) override;

  // Frees the pixels and dormant data; size 0, HasAlpha unknown, not premultiplied, states not
  // valid. The parameters stay.
  virtual void Clear();
  // Packs the pixels when there are any and at least 256 of them; the DIB section goes.
  virtual void MakeDormant();

  void SetSize(Integer AWidth, Integer AHeight);
  // The bitmap's pixels; 1 to 24 bits per pixel are made transparent at magenta.
  void LoadFromBitmap(TBitmap* Bitmap);
  // RT_BITMAP through a bitmap (so transparent at magenta up to 24 bits), any other type as a
  // stream. A missing resource raises EResNotFound and leaves the image as it was.
  void LoadFromResource(HINSTANCE Module, const UnicodeString& Name, const char16_t* ResourceType);
  // Any of the stream forms from the stream's position, inside one update.
  void LoadFromStream(TStream* Stream);
  // The chunked form at the stream's position; the stream is left after it.
  virtual void SaveToStream(TStream* Stream);

  // Nothing when empty or R is not visible; an index outside the frames draws frame 0.
  void Draw(TCanvas* Canvas, const TRect& R, Byte Alpha = 255, Integer FrameIndex = 0);
  // Disabled frames are greyed in a DIB drawn at 255 and blended at Alpha without smoothing.
  void DrawWithState(TCanvas* Canvas, const TRect& R, Byte Alpha, Boolean Enabled, Integer FrameIndex = 0);

  // IOXCColorSchema: nothing when empty, not allowed or unassigned; tints unpremultiplied pixels.
  void ApplyColorSchema(const TOXCColorSchema& Schema) override;

  // Same class and parameters; then the dormant data when this image is dormant, else the pixels.
  virtual Boolean Equals(const TObject* Other) const;
  // Raises ENotSupportedException "TOXCSkinImage.GetHashCode".
  [[noreturn]] virtual Integer GetHashCode() const;

  void ListenerAdd(const TNotifyEvent& Listener);
  void ListenerRemove(const TNotifyEvent& Listener);
  void BeginUpdate() noexcept { ++FUpdateCount; }
  void EndUpdate();
  // States and HasAlpha become unknown (unless loading); the listeners hear it at update count 0.
  void Changed();

  // Derived values.
  Integer FrameWidth() const noexcept;
  Integer FrameHeight() const noexcept;
  // An index outside the frames counts as 0.
  TRect FrameRect(Integer Index) const noexcept;
  Boolean IsEmpty() const noexcept { return FPixelCount == 0; }
  Boolean IsDormant() const noexcept { return FDormantData != nullptr; }
  // Computed once (unpacking dormant pixels) and cached until the next change.
  Boolean HasAlpha();
  // Analyses the frames when the states are not valid; an index outside them raises
  // EInvalidArgument.
  TOXCSkinImageFrameState GetFrameState(Integer Index);
  TOXCSkinImageFrameState GetInnerFrameState(Integer Index);
  TOXCSkinImageActualSizing ActualSizing() const noexcept;
  void SetPremultiplied(Boolean Value);

  // Properties.
  Boolean AllowColoration() const noexcept { return FAllowColoration; }
  void SetAllowColoration(Boolean Value);
  const TRect& AuxRect() const noexcept { return FAuxRect; }
  void SetAuxRect(const TRect& Value);
  Integer FrameCount() const noexcept { return FFrameCount; }
  void SetFrameCount(Integer Value);
  Byte FrameByte() const noexcept { return FFrameByte; }
  void SetFrameByte(Byte Value);
  Integer FrameValue() const noexcept { return FFrameValue; }
  void SetFrameValue(Integer Value);
  TOXCSkinImageLayout Layout() const noexcept { return FLayout; }
  void SetLayout(TOXCSkinImageLayout Value);
  const TRect& Margins() const noexcept { return FMargins; }
  void SetMargins(const TRect& Value);
  TOXCSkinImageSizingMode SizingMode() const noexcept { return FSizingMode; }
  void SetSizingMode(TOXCSkinImageSizingMode Value);
  TOXCStretchMode StretchMode() const noexcept { return FStretchMode; }
  void SetStretchMode(TOXCStretchMode Value);
  const TOXCSkinImageTiledAreas& TiledAreas() const noexcept { return FTiledAreas; }
  void SetTiledAreas(const TOXCSkinImageTiledAreas& Value);
  TOXCSkinImageLayout TiledAreasMode() const noexcept { return FTiledAreasMode; }
  void SetTiledAreasMode(TOXCSkinImageLayout Value);

  Integer Width() const noexcept { return FWidth; }
  Integer Height() const noexcept { return FHeight; }
  Integer PixelCount() const noexcept { return FPixelCount; }
  Boolean Premultiplied() const noexcept { return FPremultiplied; }
  Boolean StatesValid() const noexcept { return FStatesValid; }
  Boolean Loading() const noexcept { return FLoading; }
  HBITMAP Bitmap() const noexcept { return FBitmap; }
  // Nil while empty or dormant; top-down B, G, R, A rows of Width pixels.
  TOXCPixel32* Pixels() noexcept { return FPixels; }
  const TOXCPixel32* Pixels() const noexcept { return FPixels; }
  const TOXCSkinFrameDormantData* DormantData() const noexcept { return FDormantData.get(); }
  Integer LastCompressedSize() const noexcept { return FLastCompressedSize; }

 protected:
  virtual void DoAssign(TPersistent* Source);
  virtual void DoAssignParams(TOXCSkinImage* Source);
  // One chunk whose data starts at the stream's position; the caller then puts the stream at
  // the data's end.
  virtual void ReadChunk(TStream* Stream, Cardinal ID, Integer Size);
  // Writes this image's chunks, counting each.
  virtual void WriteChunks(TStream* Stream, Integer& Count);

  // Unpacks dormant pixels when there are no pixels; True when pixels are there afterwards.
  Boolean CheckUnpacked();

 private:
  friend class TOXCSkinImageRenderer;

  void ReadOlderForm(TStream* Stream, Boolean WithFrameBytes);
  void LoadPicture(TStream* Stream);
  void AnalyzeFrames();
  void Unpack();
  std::vector<Byte> Compress() const;

  static inline std::atomic<TOXCSkinImageCompressionLevel> FCompressionLevel{
      TOXCSkinImageCompressionLevel::Fastest};
  static inline std::atomic<Boolean> FDormantEnabled{true};

  HBITMAP FBitmap = nullptr;
  TOXCSkinImageFrameStateArray FInnerFrameStates;
  Boolean FAllowColoration = true;
  Integer FPixelCount = 0;
  TOXCPixel32* FPixels = nullptr;
  Boolean FPremultiplied = false;
  TRect FAuxRect;
  TOwned<TOXCSkinFrameDormantData> FDormantData;
  Integer FLastCompressedSize = 0;
  Integer FFrameCount = 1;
  TOXCSkinImageFrameStateArray FFrameStates;
  Boolean FStatesValid = false;
  TOXCBoolean FHasAlpha = TOXCBoolean::Default;
  Integer FHeight = 0;
  Byte FFrameByte = 0;
  Integer FFrameValue = 0;
  TOXCSkinImageLayout FLayout = TOXCSkinImageLayout::Horizontal;
  Boolean FLoading = false;
  TRect FMargins;
  TOXCSkinImageSizingMode FSizingMode = TOXCSkinImageSizingMode::Auto;
  TOXCStretchMode FStretchMode = TOXCStretchMode::isStretch;
  TOXCSkinImageTiledAreas FTiledAreas;
  TOXCSkinImageLayout FTiledAreasMode = TOXCSkinImageLayout::Horizontal;
  Integer FUpdateCount = 0;
  Integer FWidth = 0;
  std::vector<TNotifyEvent> FListeners;
};

// The renderer's lock and memory DC: made by InitializeSkinImages (run by InitializeGraphics),
// freed by FinalizeSkinImages, which also puts the process-wide switches back to their start.
void InitializeSkinImages();
void FinalizeSkinImages();
