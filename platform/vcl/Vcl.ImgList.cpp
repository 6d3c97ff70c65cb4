/*
 * Keeps images of one size in a native image list, edits, draws, saves and loads them, and runs a
 * drag image. What has to rebuild the native list (a new depth or mask setting, Assign, ReadData)
 * goes one way: the images are held as premultiplied pixels, MakeHandle builds a second list from
 * them, and TakeHandle swaps it in once it is complete. Edits end in Change, which tells the
 * registered links and OnChange, or within an update leaves that to the last EndUpdate. Drawing
 * ends in DoDraw, where disabled images pass through a process-wide filter if one is set.
 */
#include "platform/vcl/Vcl.ImgList.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>

#include "platform/rtl/System.Scope.h"
#include "platform/rtl/System.Streams.h"
#include "platform/rtl/System.TypInfo.Register.h"

OXC_PUBLISHED(
    TCustomImageList, OXC_PROPERTY(AllocBy, &TCustomImageList::AllocBy, &TCustomImageList::SetAllocBy),
    OXC_PROPERTY(BlendColor, &TCustomImageList::BlendColor, &TCustomImageList::SetBlendColor)
        .Type(TColorTypeInfo()),
    OXC_PROPERTY(BkColor, &TCustomImageList::BkColor, &TCustomImageList::SetBkColor).Type(TColorTypeInfo()),
    OXC_PROPERTY(ColorDepth, &TCustomImageList::ColorDepth, &TCustomImageList::SetColorDepth),
    OXC_PROPERTY(DrawingStyle, &TCustomImageList::DrawingStyle, &TCustomImageList::SetDrawingStyle),
    OXC_PROPERTY(Height, &TCustomImageList::Height, &TCustomImageList::SetHeight),
    OXC_PROPERTY(ImageType, &TCustomImageList::ImageType, &TCustomImageList::SetImageType),
    OXC_PROPERTY(Masked, &TCustomImageList::Masked, &TCustomImageList::SetMasked),
    OXC_PROPERTY(Width, &TCustomImageList::Width, &TCustomImageList::SetWidth),
    OXC_PROPERTY(OnChange, &TCustomImageList::OnChange, &TCustomImageList::SetOnChange))
OXC_PUBLISHED(TImageList)
OXC_PUBLISHED(TDragImageList)

namespace {

constexpr const char16_t* SInvalidImageSize = u"Invalid image size";
constexpr const char16_t* SInsertImage = u"Unable to insert an image";
constexpr const char16_t* SImageIndexError = u"Invalid ImageList Index";
constexpr Cardinal RecordVersion = 1;

TDisabledImageFilter& DisabledFilter() {
  static TDisabledImageFilter Filter = nullptr;
  return Filter;
}

COLORREF ColorRefOf(TColor Color) {
  // The markers are tested first, since the 24-bit mask below would make ordinary colours of them:
  // CLR_NONE, 0xFFFFFFFF, would turn white.
  if (Color == clNone) return CLR_NONE;
  if (Color == clDefault) return CLR_DEFAULT;
  return COLORREF(ColorToRGB(Color)) & 0xFFFFFF;
}

// A 32-bit top-down DIB section of its own size, all pixels 0, selected into a memory DC.
class TScratch {
 public:
  TScratch(Integer Width, Integer Height) {
    const BITMAPINFO Info = gdi_detail::TopDownInfo(Width, Height);
    void* Bits = nullptr;
    FBitmap = CreateDIBSection(nullptr, &Info, DIB_RGB_COLORS, &Bits, nullptr, 0);
    if (!FBitmap) return;
    FDC = CreateCompatibleDC(nullptr);
    if (!FDC) return;
    FOld = SelectObject(FDC, FBitmap);
    // Set last, so the scratch tests true only when both bitmap and DC exist; after an early
    // return the destructor frees what was made.
    FBits = static_cast<Cardinal*>(Bits);
  }
  TScratch(const TScratch&) = delete;
  TScratch& operator=(const TScratch&) = delete;
  ~TScratch() {
    if (FDC) {
      SelectObject(FDC, FOld);
      DeleteDC(FDC);
    }
    if (FBitmap) DeleteObject(FBitmap);
  }
  explicit operator bool() const noexcept { return FBits != nullptr; }
  HDC DC() const noexcept { return FDC; }
  Cardinal* Bits() const noexcept { return FBits; }
  // Hands the bitmap over (deselected); the scratch keeps nothing.
  HBITMAP Release() {
    SelectObject(FDC, FOld);
    DeleteDC(FDC);
    FDC = nullptr;
    FBits = nullptr;
    return std::exchange(FBitmap, nullptr);
  }

 private:
  HBITMAP FBitmap = nullptr;
  HDC FDC = nullptr;
  HGDIOBJ FOld = nullptr;
  Cardinal* FBits = nullptr;
};

// The bitmap as the list takes it: its own handle, or a premultiplied copy of a 32-bit bitmap of
// straight alpha, which Scratch then holds.
HBITMAP ListBitmapOf(TBitmap* Image, std::unique_ptr<TScratch>& Scratch) {
  // Scratch also tells the callers who owns the result: left null, the handle is still the
  // image's; set, the bitmap is theirs to delete, because Release has emptied the scratch.
  if (Image->PixelFormat() != pf32bit || Image->AlphaFormat() != afDefined || Image->Empty())
    return Image->Handle();
  const Integer W = Image->Width(), H = Image->Height();
  Scratch = std::make_unique<TScratch>(W, H);
  if (!*Scratch) return nullptr;
  BITMAPINFO Info = gdi_detail::TopDownInfo(W, H);
  GetDIBits(Scratch->DC(), Image->Handle(), 0, UINT(H), Scratch->Bits(), &Info, DIB_RGB_COLORS);
  // Blending expects colours already multiplied by alpha: red 255 at alpha 128 goes in as about
  // red 128.
  gdi_detail::PremultiplyPixels(reinterpret_cast<Byte*>(Scratch->Bits()), size_t(W) * size_t(H));
  return Scratch->Release();
}

}  // namespace

TDisabledImageFilter SetDisabledImageFilter(TDisabledImageFilter Filter) {
  return std::exchange(DisabledFilter(), Filter);
}

// ---------------------------------------------------------------------------------------------

TChangeLink::~TChangeLink() {
  if (FSender) FSender->UnRegisterChanges(this);
}

void TChangeLink::Change() {
  if (FOnChange) FOnChange(FSender);
}

// ---------------------------------------------------------------------------------------------

TCustomImageList::TCustomImageList(TComponent* AOwner) : TComponent(AOwner) {}

TCustomImageList::~TCustomImageList() {
  // A link's destructor calls its sender, so links that outlive the list must forget it here.
  // UnRegisterChanges would erase from FLinks while this loop walks it.
  for (TChangeLink* Link : FLinks)
    Link->SetSender(nullptr);
  if (FHandle) ImageList_Destroy(FHandle);
}

UINT TCustomImageList::CreateFlags() const {
  // Indexed by TColorDepth, so the order must follow the enum: cd32Bit, 5, picks ILC_COLOR32.
  static constexpr UINT Depths[] = {ILC_COLORDDB, ILC_COLOR4,  ILC_COLOR8,
                                    ILC_COLOR16,  ILC_COLOR24, ILC_COLOR32};
  return Depths[size_t(FColorDepth)] | (FMasked ? ILC_MASK : 0);
}

// Uses the settings of the moment; setters that alter size, depth or mask later must bring an
// existing handle into line themselves.
HIMAGELIST TCustomImageList::Handle() const {
  if (!FHandle) FHandle = ImageList_Create(FWidth, FHeight, CreateFlags(), FAllocBy, FAllocBy);
  return FHandle;
}

// Does not make the handle. A count above 0 therefore proves FHandle is set, which other methods
// rely on after their index checks.
Integer TCustomImageList::Count() const {
  return FHandle ? ImageList_GetImageCount(FHandle) : 0;
}

std::vector<Cardinal> TCustomImageList::AllPixels() const {
  const Integer N = Count();
  std::vector<Cardinal> Pixels;
  if (N == 0) return Pixels;
  // Drawn transparently onto pixels of 0, each image comes out exactly as the list holds it.
  TScratch Strip(FWidth, FHeight * N);
  if (!Strip) throw EOutOfResources(u"Out of system resources");
  for (Integer I = 0; I < N; ++I)
    ImageList_Draw(FHandle, I, Strip.DC(), 0, I * FHeight, ILD_TRANSPARENT);
  // The strip is one image wide, so each image is one run of pixels: at 16 by 16, image 2 starts
  // at row 32, pixel 512.
  Pixels.assign(Strip.Bits(), Strip.Bits() + size_t(FWidth) * size_t(FHeight) * size_t(N));
  return Pixels;
}

// Takes depth and mask from the fields but the size from its arguments, so callers set the former
// first and store the size only after success. The caller owns the result. No pixels give an empty
// list; null means failure.
HIMAGELIST TCustomImageList::MakeHandle(Integer AWidth, Integer AHeight,
                                        const std::vector<Cardinal>& Pixels) const {
  HIMAGELIST List = ImageList_Create(AWidth, AHeight, CreateFlags(), FAllocBy, FAllocBy);
  const size_t ImagePixels = size_t(AWidth) * size_t(AHeight);
  const Integer N = Integer(Pixels.size() / ImagePixels);
  if (!List || N == 0) return List;
  // The images side by side, as ImageList_Add takes them, and a mask of their alpha 0 pixels, so
  // that a wholly transparent image stays transparent.
  TScratch Row(AWidth * N, AHeight), Mask(AWidth * N, AHeight);
  if (Row && Mask) {
    for (Integer I = 0; I < N; ++I)
      for (Integer Y = 0; Y < AHeight; ++Y) {
        const Cardinal* From = Pixels.data() + size_t(I) * ImagePixels + size_t(Y) * size_t(AWidth);
        // With three images 2 wide, row 1 of image 1 starts at 1*2*3 + 1*2 = 8 in the wide bitmap.
        const size_t At = size_t(Y) * size_t(AWidth) * size_t(N) + size_t(I) * size_t(AWidth);
        std::copy_n(From, AWidth, Row.Bits() + At);
        for (Integer X = 0; X < AWidth; ++X)
          Mask.Bits()[At + size_t(X)] = (From[X] >> 24) == 0 ? 0x00FFFFFFu : 0u;
      }
    // Both leave their DCs before ImageList_Add reads them, as a bitmap can be selected into only
    // one DC at a time.
    HBITMAP Image = Row.Release(), MaskBitmap = Mask.Release();
    const Integer First = ImageList_Add(List, Image, MaskBitmap);
    DeleteObject(Image);
    DeleteObject(MaskBitmap);
    // The list was empty, so success means index 0; a failure, -1, falls through to the cleanup.
    if (First == 0) return List;
  }
  ImageList_Destroy(List);
  return nullptr;
}

// Takes ownership of Value and destroys the former handle. The background colour is kept in the
// handle too, so a new one has to be given it again.
void TCustomImageList::TakeHandle(HIMAGELIST Value) {
  if (FHandle) ImageList_Destroy(FHandle);
  FHandle = Value;
  if (FHandle) ImageList_SetBkColor(FHandle, ColorRefOf(FBkColor));
}

// Expects the setter to have changed its field already. The old handle supplies the images and
// stays until the new one is complete, so a throw loses none. Without a handle there is nothing to
// convert.
void TCustomImageList::RecreateHandle() {
  if (!FHandle) return;
  const std::vector<Cardinal> Pixels = AllPixels();
  HIMAGELIST Made = MakeHandle(FWidth, FHeight, Pixels);
  if (!Made) throw EInvalidOperation(SInsertImage);
  TakeHandle(Made);
}

void TCustomImageList::SetSize(Integer AWidth, Integer AHeight) {
  // Checked before anything is stored. The limit also keeps Width * Height to 16,384 * 16,384 =
  // 268,435,456, within an Integer.
  if (AWidth < 1 || AWidth > ImageListMaxSide || AHeight < 1 || AHeight > ImageListMaxSide)
    throw EInvalidOperation(SInvalidImageSize);
  if (AWidth == FWidth && AHeight == FHeight) return;
  FWidth = AWidth;
  FHeight = AHeight;
  // This removes the images and keeps the native size equal to the fields, from which AllPixels
  // and GetBitmap size their buffers.
  if (FHandle) ImageList_SetIconSize(FHandle, AWidth, AHeight);
  Change();
}

void TCustomImageList::SetColorDepth(TColorDepth Value) {
  if (Value == FColorDepth) return;
  const TColorDepth Old = FColorDepth;
  // RecreateHandle reads the field, so it changes first and is put back on a throw, or it would no
  // longer match the handle.
  FColorDepth = Value;
  try {
    RecreateHandle();
  } catch (...) {
    FColorDepth = Old;
    throw;
  }
  Change();
}

void TCustomImageList::SetMasked(Boolean Value) {
  if (Value == FMasked) return;
  FMasked = Value;
  try {
    RecreateHandle();
  } catch (...) {
    FMasked = !Value;
    throw;
  }
  Change();
}

void TCustomImageList::SetBkColor(TColor Value) {
  if (Value == FBkColor) return;
  FBkColor = Value;
  if (FHandle) ImageList_SetBkColor(FHandle, ColorRefOf(Value));
  Change();
}

// Blend colour, drawing style and image type are read at each draw, not kept in the handle, so
// their setters just store and tell.
void TCustomImageList::SetBlendColor(TColor Value) {
  if (Value == FBlendColor) return;
  FBlendColor = Value;
  Change();
}

void TCustomImageList::SetDrawingStyle(TDrawingStyle Value) {
  if (Value == FDrawingStyle) return;
  FDrawingStyle = Value;
  Change();
}

void TCustomImageList::SetImageType(TImageType Value) {
  if (Value == FImageType) return;
  FImageType = Value;
  Change();
}

// Last is inclusive: Insert passes Count to allow appending, the others Count - 1, which for an
// empty list is -1 and refuses every index.
void TCustomImageList::CheckIndex(Integer Index, Integer Last) const {
  if (Index < 0 || Index > Last) throw EInvalidOperation(SImageIndexError);
}

Integer TCustomImageList::Add(TBitmap* Image, TBitmap* Mask) {
  if (!Image) return -1;
  std::unique_ptr<TScratch> Copy;
  HBITMAP Bitmap = ListBitmapOf(Image, Copy);
  const Integer Result = ImageList_Add(Handle(), Bitmap, Mask ? Mask->Handle() : nullptr);
  // Freed before the result is tested, so the throw cannot leak the copy.
  if (Copy) DeleteObject(Bitmap);
  if (Result < 0) throw EInvalidOperation(SInsertImage);
  Change();
  return Result;
}

Integer TCustomImageList::AddMasked(TBitmap* Image, TColor MaskColor) {
  if (!Image) return -1;
  std::unique_ptr<TScratch> Copy;
  HBITMAP Bitmap = ListBitmapOf(Image, Copy);
  const Integer Result = ImageList_AddMasked(Handle(), Bitmap, ColorRefOf(MaskColor) & 0xFFFFFF);
  if (Copy) DeleteObject(Bitmap);
  if (Result < 0) throw EInvalidOperation(SInsertImage);
  Change();
  return Result;
}

void TCustomImageList::Insert(Integer Index, TBitmap* Image, TBitmap* Mask) {
  CheckIndex(Index, Count());
  if (!Image) return;
  // Holds back the change Add announces until the images stand in their final places.
  TUpdateScope Update(*this);
  const Integer First = Add(Image, Mask);
  // The new images came at the end: each walks down to its place.
  const Integer Added = Count() - First;
  // Inserting X and Y at 1 into A B C starts from A B C X Y with First 3. X swaps down to give A X
  // B C Y, then Y stops one place later: A X Y B C.
  for (Integer I = 0; I < Added; ++I)
    for (Integer At = First + I; At > Index + I; --At)
      ImageList_Copy(FHandle, At, FHandle, At - 1, ILCF_SWAP);
}

void TCustomImageList::Replace(Integer Index, TBitmap* Image, TBitmap* Mask) {
  CheckIndex(Index, Count() - 1);
  if (!Image) return;
  std::unique_ptr<TScratch> Copy;
  HBITMAP Bitmap = ListBitmapOf(Image, Copy);
  const Boolean Done = ImageList_Replace(FHandle, Index, Bitmap, Mask ? Mask->Handle() : nullptr);
  if (Copy) DeleteObject(Bitmap);
  if (!Done) throw EInvalidOperation(SInsertImage);
  Change();
}

void TCustomImageList::Delete(Integer Index) {
  CheckIndex(Index, Count() - 1);
  ImageList_Remove(FHandle, Index);
  Change();
}

void TCustomImageList::Move(Integer CurIndex, Integer NewIndex) {
  CheckIndex(CurIndex, Count() - 1);
  CheckIndex(NewIndex, Count() - 1);
  if (CurIndex == NewIndex) return;
  // Neighbours are swapped step by step, which keeps the order of the rest: moving 1 to 3 in A B C
  // D gives A C B D, then A C D B.
  const Integer Step = NewIndex > CurIndex ? 1 : -1;
  for (Integer At = CurIndex; At != NewIndex; At += Step)
    ImageList_Copy(FHandle, At + Step, FHandle, At, ILCF_SWAP);
  Change();
}

void TCustomImageList::Clear() {
  // Index -1 removes all images but keeps the handle. The change is told even if the list was
  // already empty.
  if (FHandle) ImageList_Remove(FHandle, -1);
  Change();
}

Boolean TCustomImageList::GetBitmap(Integer Index, TBitmap* Image) const {
  if (!Image || Index < 0 || Index >= Count()) return false;
  TScratch Pixels(FWidth, FHeight);
  if (!Pixels) return false;
  ImageList_Draw(FHandle, Index, Pixels.DC(), 0, 0, ILD_TRANSPARENT);
  HBITMAP Bitmap = Pixels.Release();
  Image->SetPixelFormat(pf32bit);
  Image->SetAlphaFormat(afPremultiplied);
  Image->SetHandle(Bitmap);
  return true;
}

void TCustomImageList::Draw(TCanvas* Canvas, Integer X, Integer Y, Integer Index, Boolean Enabled) {
  Draw(Canvas, X, Y, Index, FDrawingStyle, FImageType, Enabled);
}

void TCustomImageList::Draw(TCanvas* Canvas, Integer X, Integer Y, Integer Index, TDrawingStyle ADrawingStyle,
                            TImageType AImageType, Boolean Enabled) {
  if (!Canvas || Index < 0 || Index >= Count()) return;
  static constexpr UINT Styles[] = {ILD_FOCUS, ILD_SELECTED, ILD_NORMAL, ILD_TRANSPARENT};
  const UINT Style = Styles[size_t(ADrawingStyle)] | (AImageType == itMask ? ILD_MASK : 0);
  DoDraw(Index, Canvas, X, Y, Style, Enabled);
}

void TCustomImageList::DoDraw(Integer Index, TCanvas* Canvas, Integer X, Integer Y, UINT Style,
                              Boolean Enabled) {
  HDC DC = Canvas->Handle();
  if (Enabled) {
    ImageList_DrawEx(FHandle, Index, DC, X, Y, 0, 0, ColorRefOf(FBkColor), ColorRefOf(FBlendColor), Style);
    return;
  }
  // The image by itself, turned to the disabled look, then blended onto the canvas.
  TScratch Pixels(FWidth, FHeight);
  if (!Pixels) return;
  // CLR_NONE and ILD_TRANSPARENT keep the background colour out of the scratch, so the filter
  // works on the image's own pixels alone.
  ImageList_DrawEx(FHandle, Index, Pixels.DC(), 0, 0, 0, 0, CLR_NONE, ColorRefOf(FBlendColor),
                   Style | ILD_TRANSPARENT);
  const TDisabledImageFilter Filter = DisabledFilter();
  if (Filter) Filter(Pixels.Bits(), FWidth * FHeight);
  // Filtered pixels go on at full strength. Without a filter 128 of 255 halves them: alpha 200
  // covers like about 100.
  const BLENDFUNCTION Blend{AC_SRC_OVER, 0, Byte(Filter ? 255 : 128), AC_SRC_ALPHA};
  AlphaBlend(DC, X, Y, FWidth, FHeight, Pixels.DC(), 0, 0, FWidth, FHeight, Blend);
}

void TCustomImageList::EndUpdate() {
  // A surplus call is ignored, so the count stays at 0 or above. Of nested updates, the outermost
  // end does the telling, if something changed.
  if (FUpdateCount == 0) return;
  if (--FUpdateCount == 0 && FChangedInUpdate) Change();
}

void TCustomImageList::Change() {
  if (FUpdateCount > 0) {
    FChangedInUpdate = true;
    return;
  }
  FChangedInUpdate = false;
  // A link may go while it is told: the list is walked over a copy, asking each time.
  const std::vector<TChangeLink*> Links = FLinks;
  for (TChangeLink* Link : Links)
    if (std::find(FLinks.begin(), FLinks.end(), Link) != FLinks.end()) Link->Change();
  if (FOnChange) FOnChange(this);
}

void TCustomImageList::RegisterChanges(TChangeLink* Value) {
  if (!Value || std::find(FLinks.begin(), FLinks.end(), Value) != FLinks.end()) return;
  // A link serves one list at a time. The old list must let go first, because its
  // UnRegisterChanges sets the sender to null.
  if (Value->Sender() && Value->Sender() != this) Value->Sender()->UnRegisterChanges(Value);
  Value->SetSender(this);
  FLinks.push_back(Value);
}

void TCustomImageList::UnRegisterChanges(TChangeLink* Value) {
  auto Found = std::find(FLinks.begin(), FLinks.end(), Value);
  if (Found == FLinks.end()) return;
  FLinks.erase(Found);
  Value->SetSender(nullptr);
}

void TCustomImageList::Assign(TPersistent* Source) {
  if (!Source) {
    Clear();
    return;
  }
  auto* From = dynamic_cast<TCustomImageList*>(Source);
  if (!From) {
    TComponent::Assign(Source);
    return;
  }
  if (From == this) return;
  const std::vector<Cardinal> Pixels = From->AllPixels();
  TUpdateScope Update(*this);
  // MakeHandle reads depth, mask and AllocBy, and TakeHandle applies FBkColor, so these are copied
  // first.
  FColorDepth = From->FColorDepth;
  FMasked = From->FMasked;
  FAllocBy = From->FAllocBy;
  FBlendColor = From->FBlendColor;
  FDrawingStyle = From->FDrawingStyle;
  FImageType = From->FImageType;
  FBkColor = From->FBkColor;
  HIMAGELIST Made = MakeHandle(From->FWidth, From->FHeight, Pixels);
  if (!Made) throw EInvalidOperation(SInsertImage);
  FWidth = From->FWidth;
  FHeight = From->FHeight;
  TakeHandle(Made);
  Change();
}

void TCustomImageList::WriteData(TStream* Stream) const {
  const std::vector<Cardinal> Pixels = AllPixels();
  // The count comes from the pixels: three images of 16 by 16 give 768 / 256 = 3, so 16 header
  // bytes and 3,072 bytes of pixels are written.
  const Cardinal Header[] = {RecordVersion, Cardinal(FWidth), Cardinal(FHeight),
                             Cardinal(Pixels.size() / (size_t(FWidth) * size_t(FHeight)))};
  Stream->WriteBuffer(Header, sizeof(Header));
  if (!Pixels.empty()) Stream->WriteBuffer(Pixels.data(), Int64(Pixels.size()) * 4);
}

void TCustomImageList::ReadData(TStream* Stream) {
  Cardinal Header[4];
  Stream->ReadBuffer(Header, sizeof(Header));
  const auto [Version, W, H, N] = Header;
  // The sides are tested before the product, which therefore stays below 2^32 * 2^14 * 2^14 = 2^60
  // and fits an Int64.
  if (Version != RecordVersion || W < 1 || W > Cardinal(ImageListMaxSide) || H < 1 ||
      H > Cardinal(ImageListMaxSide) || Int64(N) * W * H > ImageListMaxPixels)
    RaiseReadError();
  // Read as the bytes come, so that a short record claiming many images takes no more memory
  // than it holds.
  const size_t Total = size_t(N) * W * H;
  std::vector<Cardinal> Pixels;
  constexpr size_t Chunk = size_t(1) << 18;
  while (Pixels.size() < Total) {
    const size_t At = Pixels.size();
    const size_t Part = std::min(Chunk, Total - At);
    Pixels.resize(At + Part);
    Stream->ReadBuffer(Pixels.data() + At, Int64(Part) * 4);
  }
  // The images take this list's own depth and mask, as the record carries neither. No field has
  // changed yet, so a failure leaves the list as it was.
  HIMAGELIST Made = MakeHandle(Integer(W), Integer(H), Pixels);
  if (!Made) RaiseReadError();
  FWidth = Integer(W);
  FHeight = Integer(H);
  TakeHandle(Made);
  Change();
}

// ---------------------------------------------------------------------------------------------

TDragImageList::~TDragImageList() {
  // Must run here, before the base destructor destroys the images.
  EndDrag();
}

Boolean TDragImageList::Dragging() const {
  // The process has one drag window; comparing it with the one noted in BeginDrag tells this
  // list's drag from another's.
  return FDragWindow && ImageList_DragWindow() == FDragWindow;
}

Boolean TDragImageList::BeginDrag(HWND Window, Integer X, Integer Y) {
  // SetDragImage checks too, but images may have gone since, and the default index 0 fails on an
  // empty list.
  if (FDragIndex < 0 || FDragIndex >= Count()) return false;
  if (!ImageList_BeginDrag(Handle(), FDragIndex, FHotSpot.X, FHotSpot.Y)) return false;
  FDragWindow = ImageList_DragWindow();
  // Kept so that SetDragImage can enter the same window again.
  FLockWindow = Window;
  return ImageList_DragEnter(Window, X, Y);
}

Boolean TDragImageList::DragMove(Integer X, Integer Y) {
  if (!Dragging()) {
    FDragWindow = nullptr;
    return false;
  }
  return ImageList_DragMove(X, Y);
}

Boolean TDragImageList::DragEnter(HWND Window, Integer X, Integer Y) {
  if (!Dragging()) return false;
  FLockWindow = Window;
  return ImageList_DragEnter(Window, X, Y);
}

Boolean TDragImageList::DragLeave(HWND Window) {
  if (!Dragging()) return false;
  return ImageList_DragLeave(Window);
}

Boolean TDragImageList::EndDrag() {
  const Boolean Was = Dragging();
  // Another list's drag is left running. The noted windows are cleared either way, so a second
  // call answers false.
  if (Was) ImageList_EndDrag();
  FDragWindow = nullptr;
  FLockWindow = nullptr;
  return Was;
}

void TDragImageList::ShowDragImage() {
  if (Dragging()) ImageList_DragShowNolock(true);
}

void TDragImageList::HideDragImage() {
  if (Dragging()) ImageList_DragShowNolock(false);
}

Boolean TDragImageList::SetDragImage(Integer Index, Integer HotSpotX, Integer HotSpotY) {
  if (Index < 0 || Index >= Count()) return false;
  FDragIndex = Index;
  FHotSpot = TPoint(HotSpotX, HotSpotY);
  if (Dragging()) {
    // The drag goes on with the new image, where the old one was.
    POINT At;
    ImageList_GetDragImage(&At, nullptr);
    const HWND Lock = FLockWindow;
    return BeginDrag(Lock, At.x, At.y);
  }
  return true;
}

Boolean ReplaceWatchedImages(TComponent* Follower, TChangeLink* Link, TCustomImageList*& Held,
                             TCustomImageList* Value) {
  if (Held == Value) return false;
  if (Held) {
    // Both ties to the old list go, or the follower would still hear of its changes and its end.
    Held->UnRegisterChanges(Link);
    Held->RemoveFreeNotification(Follower);
  }
  Held = Value;
  // A null Value just lets go of the old list. Held, the caller's own variable, already names the
  // new list when the ties are made.
  if (Value) {
    Value->RegisterChanges(Link);
    Value->FreeNotification(Follower);
  }
  return true;
}
