// Image lists as components: a TCustomImageList owns one HIMAGELIST (platform/win/ImageList.h),
// made when first asked for, and tells every change to its OnChange and to the change links that
// the controls using it have registered. TDragImageList adds the drag image that follows the
// pointer.
//
// The images live in the handle alone, as 32-bit premultiplied pixels (32-bit and
// device-dependent depths) or pixels with a mask (lower depths); the class keeps the settings.
// ReadData and WriteData store a record of ours: the version, the size and the count as 32-bit
// little-endian integers, then the premultiplied pixels of each image, rows top first. A
// damaged or short record raises EReadError and leaves the list as it was.
#pragma once

#include <vector>

#include "platform/rtl/System.Classes.h"
#include "platform/rtl/System.TypInfo.h"
#include "platform/vcl/Vcl.Controls.h"
#include "platform/vcl/Vcl.Graphics.h"
#include "platform/win/ImageList.h"

enum class TColorDepth : uint8_t { cdDeviceDependent, cd4Bit, cd8Bit, cd16Bit, cd24Bit, cd32Bit };
using enum TColorDepth;
OXC_ENUM_TYPE(TColorDepth, cdDeviceDependent, cd4Bit, cd8Bit, cd16Bit, cd24Bit, cd32Bit)
enum class TDrawingStyle : uint8_t { dsFocus, dsSelected, dsNormal, dsTransparent };
using enum TDrawingStyle;
OXC_ENUM_TYPE(TDrawingStyle, dsFocus, dsSelected, dsNormal, dsTransparent)
enum class TImageType : uint8_t { itImage, itMask };
using enum TImageType;
OXC_ENUM_TYPE(TImageType, itImage, itMask)

// The disabled look of premultiplied B, G, R, A pixels, installed from above by the colour
// routines (InitializeGraphics), so that a disabled image here looks as one does everywhere else.
// Without one a disabled image is drawn at half its opacity. Answers the filter it replaces.
using TDisabledImageFilter = void (*)(Cardinal* Pixels, Integer Count);
TDisabledImageFilter SetDisabledImageFilter(TDisabledImageFilter Filter);

class TCustomImageList;

// A client's line to an image list: registered with the list, told after every change of it,
// and cut when either side goes (Sender becomes nil when the list is freed).
class TChangeLink : public TObject {
  OXC_CLASS(TChangeLink, TObject)
 public:
  TChangeLink() = default;
  TChangeLink(const TChangeLink&) = delete;
  TChangeLink& operator=(const TChangeLink&) = delete;
  ~TChangeLink() override;

  TCustomImageList* Sender() const noexcept { return FSender; }
  void SetSender(TCustomImageList* Value) { FSender = Value; }
  const TNotifyEvent& OnChange() const noexcept { return FOnChange; }
  void SetOnChange(TNotifyEvent Value) { FOnChange = std::move(Value); }
  // Tells OnChange with the list as Sender.
  virtual void Change();

 private:
  TCustomImageList* FSender = nullptr;
  TNotifyEvent FOnChange;
};

class TCustomImageList : public TComponent {
  OXC_PUBLISHED_CLASS(TCustomImageList, TComponent)
 public:
  explicit TCustomImageList(TComponent* AOwner = nullptr);
  TCustomImageList(const TCustomImageList&) = delete;
  TCustomImageList& operator=(const TCustomImageList&) = delete;
  ~TCustomImageList() override;

  // Another list's settings and images, with one change; nil empties the list.
  void Assign(TPersistent* Source) override;

  // A side outside 1 .. 16,384 raises EInvalidOperation "Invalid image size". A new size drops
  // every image.
  Integer Width() const noexcept { return FWidth; }
  void SetWidth(Integer Value) { SetSize(Value, FHeight); }
  Integer Height() const noexcept { return FHeight; }
  void SetHeight(Integer Value) { SetSize(FWidth, Value); }
  void SetSize(Integer AWidth, Integer AHeight);
  Integer Count() const;
  // A new depth or mask setting keeps the images, converted.
  TColorDepth ColorDepth() const noexcept { return FColorDepth; }
  void SetColorDepth(TColorDepth Value);
  Boolean Masked() const noexcept { return FMasked; }
  void SetMasked(Boolean Value);
  // What dsNormal draws under an image (clNone: nothing) and the colour that dsFocus and
  // dsSelected mix in (clNone: the image fades; clDefault: the highlight colour).
  TColor BkColor() const noexcept { return FBkColor; }
  void SetBkColor(TColor Value);
  TColor BlendColor() const noexcept { return FBlendColor; }
  void SetBlendColor(TColor Value);
  TDrawingStyle DrawingStyle() const noexcept { return FDrawingStyle; }
  void SetDrawingStyle(TDrawingStyle Value);
  TImageType ImageType() const noexcept { return FImageType; }
  void SetImageType(TImageType Value);
  Integer AllocBy() const noexcept { return FAllocBy; }
  void SetAllocBy(Integer Value) { FAllocBy = Value; }

  // The list's handle, made on first use.
  HIMAGELIST Handle() const;
  Boolean HandleAllocated() const noexcept { return FHandle != nullptr; }

  // Each image of the bitmap (its width a row of images) with the mask's transparent pixels
  // (any colour but black; nil for none); a 32-bit bitmap of straight alpha is premultiplied
  // first. Answers the index of the first; a nil image adds nothing and answers -1, and one the
  // list cannot take raises EInvalidOperation "Unable to insert an image".
  Integer Add(TBitmap* Image, TBitmap* Mask);
  // As Add, the pixels of MaskColor being transparent.
  Integer AddMasked(TBitmap* Image, TColor MaskColor);
  // The images of the bitmap before image Index (Count appends). Index outside 0 .. Count, and
  // for Replace, Delete and Move outside 0 .. Count - 1, raises EInvalidOperation "Invalid
  // ImageList Index".
  void Insert(Integer Index, TBitmap* Image, TBitmap* Mask);
  void Replace(Integer Index, TBitmap* Image, TBitmap* Mask);
  void Delete(Integer Index);
  // Image CurIndex moves to NewIndex; the ones between shift by one.
  void Move(Integer CurIndex, Integer NewIndex);
  void Clear();
  // Image Index as a 32-bit premultiplied bitmap of the list's size; False (Image unchanged)
  // for nil or an index out of range.
  Boolean GetBitmap(Integer Index, TBitmap* Image) const;

  // Image Index at (X, Y) with the list's drawing style, image type and colours; disabled, in the
  // disabled look. An index out of range draws nothing.
  void Draw(TCanvas* Canvas, Integer X, Integer Y, Integer Index, Boolean Enabled = true);
  void Draw(TCanvas* Canvas, Integer X, Integer Y, Integer Index, TDrawingStyle ADrawingStyle,
            TImageType AImageType, Boolean Enabled = true);

  // Changes within an update are told once, at the last EndUpdate (TUpdateScope holds the pair).
  void BeginUpdate() noexcept { ++FUpdateCount; }
  void EndUpdate();

  void RegisterChanges(TChangeLink* Value);
  void UnRegisterChanges(TChangeLink* Value);

  // The record described above; WriteData of a list without images writes the header alone.
  void ReadData(TStream* Stream);
  void WriteData(TStream* Stream) const;

  const TNotifyEvent& OnChange() const noexcept { return FOnChange; }
  void SetOnChange(TNotifyEvent Value) { FOnChange = std::move(Value); }

 protected:
  // Tells the links and OnChange, or, within an update, once at its end.
  virtual void Change();
  virtual void DoDraw(Integer Index, TCanvas* Canvas, Integer X, Integer Y, UINT Style, Boolean Enabled);

 private:
  UINT CreateFlags() const;
  // The images as premultiplied pixels, Width * Height each.
  std::vector<Cardinal> AllPixels() const;
  // A new handle of the list's settings holding the pixels, or nullptr when it cannot hold them.
  HIMAGELIST MakeHandle(Integer AWidth, Integer AHeight, const std::vector<Cardinal>& Pixels) const;
  void TakeHandle(HIMAGELIST Value);
  void RecreateHandle();
  void CheckIndex(Integer Index, Integer Last) const;

  mutable HIMAGELIST FHandle = nullptr;
  Integer FWidth = 16;
  Integer FHeight = 16;
  TColorDepth FColorDepth = cdDeviceDependent;
  Boolean FMasked = true;
  TColor FBkColor = clNone;
  TColor FBlendColor = clNone;
  TDrawingStyle FDrawingStyle = dsNormal;
  TImageType FImageType = itImage;
  Integer FAllocBy = 4;
  Integer FUpdateCount = 0;
  Boolean FChangedInUpdate = false;
  std::vector<TChangeLink*> FLinks;
  TNotifyEvent FOnChange;
};

class TImageList : public TCustomImageList {
  OXC_PUBLISHED_CLASS(TImageList, TCustomImageList)
 public:
  using TCustomImageList::TCustomImageList;
};

// The image list of a drag: one of its images, with a hot spot, follows the pointer in a window
// of its own. One drag runs in the process at a time; freeing the list ends its drag.
class TDragImageList : public TCustomImageList {
  OXC_PUBLISHED_CLASS(TDragImageList, TCustomImageList)
 public:
  using TCustomImageList::TCustomImageList;
  ~TDragImageList() override;

  // Starts the drag of the drag image over Window (nil or the desktop window: the screen) at
  // (X, Y) of it and shows the image there minus the hot spot. False for an image out of range.
  Boolean BeginDrag(HWND Window, Integer X, Integer Y);
  // False without a drag of this list (also once someone else destroyed the drag's window).
  Boolean DragMove(Integer X, Integer Y);
  Boolean DragEnter(HWND Window, Integer X, Integer Y);
  Boolean DragLeave(HWND Window);
  Boolean EndDrag();
  void ShowDragImage();
  void HideDragImage();
  // The image and hot spot of the next drag; during a drag the image changes at once. False for
  // an index out of range.
  Boolean SetDragImage(Integer Index, Integer HotSpotX, Integer HotSpotY);
  TPoint GetHotSpot() const noexcept { return FHotSpot; }
  Integer DragIndex() const noexcept { return FDragIndex; }
  // Kept for the drag's owner, which shows it as the pointer's cursor.
  TCursor DragCursor() const noexcept { return FDragCursor; }
  void SetDragCursor(TCursor Value) { FDragCursor = Value; }
  Boolean Dragging() const;

 private:
  Integer FDragIndex = 0;
  TPoint FHotSpot;
  TCursor FDragCursor = crNone;
  HWND FDragWindow = nullptr;  // the drag's window while this list drags
  HWND FLockWindow = nullptr;
};

// Points a component's image-list property at Value: the change link and the free notification
// move from the list held to the new one. False (nothing done) when Value is the list held.
Boolean ReplaceWatchedImages(TComponent* Follower, TChangeLink* Link, TCustomImageList*& Held,
                             TCustomImageList* Value);
