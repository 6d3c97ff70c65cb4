// The device-independent 2D render: the one drawing interface through which controls, skinned
// views, menus and the design surface paint, whatever library draws underneath. A caller opens a
// paint session on a DC (or, for a window-based render, on its window), draws shapes, images,
// text and paths with alpha colours under an optional world transform and clip, and closes the
// session. This base holds what every back end shares: the render's random ID, its lock and its
// origin, the operations with their units, the forms built from other operations, and the
// resources (images, image attributes, paths) that a render makes and only that render accepts.
//
// Units: shape rectangles are four Single values X1, Y1, X2, Y2 (left, top, right, bottom) in world
// space, one unit a pixel under the identity transform; clip, image and text rectangles and point
// lists are integers. Colours are straight-alpha TAlphaColor, and None and Default draw nothing.
// Pen widths are Single pixels, and 0 or less draws nothing. Arc angles are degrees, clockwise
// from the positive x axis (y grows downwards). Pixels handed over are top-down TOXCPixel32 rows.
//
// Rules every back end keeps: the origin is subtracted from the coordinates of every drawing,
// clipping and visibility operation (point lists get it by translating the world transform around
// the call), never from MeasureText; invalid images and attributes are ignored without error; clip
// saves, transform saves and origin changes nest and are undone before EndPaint; resources outlive
// sessions and are freed by whoever asked for them. Errors of a drawing library are the back end's
// own exceptions; the base raises nothing else.
#pragma once

#include <functional>
#include <span>

#include "OXC/Base/OXC.Classes.h"
#include "OXC/Base/OXC.Threading.Lock.h"
#include "OXC/Base/OXC.Utils.Common.h"
#include "graphics/OXC.Graphics.Colors.h"
#include "platform/rtl/System.Types.h"
#include "platform/vcl/Vcl.Graphics.h"
#include "platform/win/Gdi.h"

class TOXCDib;
class TOXCImage;
class TOXC2DRender;

enum class TOXC2DRenderStrokeStyle : uint8_t { ssSolid, ssDash, ssDot, ssDashDot, ssDashDotDot };
using enum TOXC2DRenderStrokeStyle;

// What a new image does with the pixels or object it is made from: works on its own copy, borrows
// them (the caller keeps them alive and unchanged for the image's life), or takes them over and
// frees them with itself.
enum class TOXC2DRenderSourceUsage : uint8_t { suCopy, suReference, suOwned };
using enum TOXC2DRenderSourceUsage;

// ---------------------------------------------------------------------------------------------
// Something one render made. It remembers its render and that render's ID at creation: a render
// accepts it only while both match (IsValidResource), so a resource outlives neither a Release nor
// its render, even when a new render comes to sit at the old one's address.
class TOXC2DRenderResource : public TObject {
  OXC_CLASS(TOXC2DRenderResource, TObject)
 public:
  // A nil owner leaves the ID 0, which no render has.
  explicit TOXC2DRenderResource(TOXC2DRender* AOwner);
  TOXC2DRenderResource(const TOXC2DRenderResource&) = delete;
  TOXC2DRenderResource& operator=(const TOXC2DRenderResource&) = delete;

  // Forgets owner and ID: no render accepts the resource afterwards. Back ends that hold device
  // objects drop them here too.
  virtual void Release();

  TOXC2DRender* Owner() const noexcept { return FOwner; }
  Integer OwnerID() const noexcept { return FOwnerID; }

 private:
  TOXC2DRender* FOwner;  // not owned, and possibly gone: compared, never followed
  Integer FOwnerID;
};

// ---------------------------------------------------------------------------------------------
// An image of a render. Each back end derives its own class, which adds the device object.
class TOXC2DRenderImage : public TOXC2DRenderResource {
  OXC_CLASS(TOXC2DRenderImage, TOXC2DRenderResource)
 public:
  TOXC2DRenderImage(TOXC2DRender* AOwner, Integer AWidth, Integer AHeight);

  Integer Height() const noexcept { return FHeight; }
  Integer Width() const noexcept { return FWidth; }

  // The object the image was made from when the image owns it (a DIB taken over with suOwned, or
  // a clone); freed with the image.
  TObject* Source() const noexcept { return FSource.get(); }
  void SetSource(TOwned<TObject> Value) noexcept { FSource = std::move(Value); }
  // The pixel buffer the image owns: its private copy for suCopy, the caller's buffer for
  // suOwned; nil for suReference.
  TOXCPixel32* Data() const noexcept { return FData.get(); }

  // Keeps Width x Height pixels at Colors as Usage says and answers the pixels the image reads:
  // a new private copy (suCopy), Colors taken over (suOwned; the buffer must come from
  // new TOXCPixel32[], as TOXCColors::ClonePixels makes it) or Colors borrowed (suReference).
  TOXCPixel32* KeepPixels(TOXCPixel32* Colors, TOXC2DRenderSourceUsage Usage);

 private:
  TOwned<TObject> FSource;
  std::unique_ptr<TOXCPixel32[]> FData;
  Integer FHeight;
  Integer FWidth;
};

// ---------------------------------------------------------------------------------------------
// The constant alpha and the tint of an image draw. A tint other than None and Default replaces
// the colour of every drawn pixel by the tint's red, green and blue, while the pixel keeps its own
// alpha times the attributes' alpha.
class TOXC2DRenderImageAttributes : public TOXC2DRenderResource {
  OXC_CLASS(TOXC2DRenderImageAttributes, TOXC2DRenderResource)
 public:
  explicit TOXC2DRenderImageAttributes(TOXC2DRender* AOwner) : TOXC2DRenderResource(AOwner) {}

  Byte Alpha() const noexcept { return FAlpha; }
  TAlphaColor TintColor() const noexcept { return FTintColor; }
  virtual void SetAlpha(Byte Value) { FAlpha = Value; }
  virtual void SetTintColor(TAlphaColor Value) { FTintColor = Value; }

 private:
  Byte FAlpha = 255;
  TAlphaColor FTintColor = oxAlphaColorNone;
};

// ---------------------------------------------------------------------------------------------
// A path of figures, used only with the render that made it.
class TOXC2DRenderPath : public TOXC2DRenderResource {
  OXC_CLASS(TOXC2DRenderPath, TOXC2DRenderResource)
 public:
  explicit TOXC2DRenderPath(TOXC2DRender* AOwner) : TOXC2DRenderResource(AOwner) {}

  // An arc of the ellipse with that centre and those radii, from StartAngle sweeping SweepAngle.
  virtual void AddArc(Single CenterX, Single CenterY, Single RadiusX, Single RadiusY, Single StartAngle,
                      Single SweepAngle) = 0;
  virtual void AddLine(Single X1, Single Y1, Single X2, Single Y2) = 0;
  // FigureStart, the lines top-left to top-right, to bottom-right, to bottom-left, then
  // FigureClose, which draws the fourth side.
  virtual void AddRect(const TRectF& R);
  // Closes the current figure.
  virtual void FigureClose() = 0;
  // Starts a new figure without closing the previous one.
  virtual void FigureStart() = 0;

  // Each radius capped at a third of its side. A radius not above 0, or within 0.0001 of it, gives
  // AddRect alone; otherwise one figure clockwise from the top edge: line, arc from 270, line, arc
  // from 0, line, arc from 90, line, arc from 180, each arc sweeping 90. The figure is closed also
  // when a step raises.
  void AddRoundRect(const TRectF& R, Single RadiusX, Single RadiusY);
};

// ---------------------------------------------------------------------------------------------
// The render. Abstract operations are each back end's; the others are built here from them and a
// back end may replace them.
class TOXC2DRender : public TOXCUnknownObject {
  OXC_CLASS(TOXC2DRender, TOXCUnknownObject)
 public:
  // Draws the render ID; the lock is made, the origin is 0,0. Back ends set up their own state
  // after this.
  TOXC2DRender();
  ~TOXC2DRender() override;
  TOXC2DRender(const TOXC2DRender&) = delete;
  TOXC2DRender& operator=(const TOXC2DRender&) = delete;

  // Makes the render's optional interfaces known by their ids before answering.
  HRESULT QueryInterface(const TGUID& IID, void** Obj) override;

  // 1..2147483647, drawn at random when the render was made.
  Integer RenderID() const noexcept { return FRenderID; }
  // Held by back ends whose instances are shared between threads, for a whole paint session.
  TOXCCriticalSection& Lock() const noexcept { return *FLock; }
  // Subtracted from every drawing, clipping and visibility coordinate.
  const TPoint& Origin() const noexcept { return FOrigin; }

  // --- Paint sessions
  // BeginPaintRect with the DC's clip box as both rectangles.
  virtual void BeginPaint(HDC DC);
  // Starts a session on the DC, or, for a window-based render given DC 0, on its window. ClientRect
  // is the whole target, UpdateRect the part that needs painting.
  virtual void BeginPaintRect(HDC DC, const TRect& ClientRect, const TRect& UpdateRect) = 0;
  // BeginPaint with the canvas's handle.
  virtual void BeginPaintCanvas(TCanvas* Canvas);
  // Ends the session and delivers the drawing to the target.
  virtual void EndPaint() = 0;
  virtual UnicodeString GetDisplayName() const = 0;
  virtual UnicodeString GetShortName() const = 0;

  // --- Clip
  // False, saving nothing, when the back end finds R not visible; otherwise the current clip goes
  // into Data, the clip is narrowed to R, and every such True is paired with RestoreClipRegion.
  virtual Boolean IntersectClipRect(const TRect& R, Pointer& Data) = 0;
  // Puts back the clip saved in Data and frees it.
  virtual void RestoreClipRegion(Pointer Data) = 0;
  // True when R meets the clip; a back end that cannot tell answers True.
  virtual Boolean IsVisible(const TRect& R) = 0;

  // --- Shapes
  // A solid polyline through the points (the tension is not used); nothing for no points.
  virtual void DrawCurve(TAlphaColor Color, std::span<const TPoint> Points, Single Tension, Single Width);
  // FillPolygon of the points (the tension is not used).
  virtual void FillCurve(TAlphaColor Color, std::span<const TPoint> Points, Single Tension);
  // The outline of the ellipse inscribed in the box.
  virtual void DrawEllipse(Single X1, Single Y1, Single X2, Single Y2, TAlphaColor Color, Single Width,
                           TOXC2DRenderStrokeStyle Style) = 0;
  virtual void FillEllipse(Single X1, Single Y1, Single X2, Single Y2, TAlphaColor Color) = 0;
  virtual void DrawLine(Single X1, Single Y1, Single X2, Single Y2, TAlphaColor Color, Single Width,
                        TOXC2DRenderStrokeStyle Style) = 0;
  // An open polyline through Count points.
  virtual void DrawLines(const TPoint* Points, Integer Count, TAlphaColor Color, Single Width,
                         TOXC2DRenderStrokeStyle Style) = 0;

  // --- Images
  // An image over Width x Height pixels read as AlphaFormat says, keeping them as Usage says
  // (with suOwned the buffer must come from new TOXCPixel32[]; it stays the caller's when no image
  // is made).
  virtual TOwned<TOXC2DRenderImage> CreateImage(TOXCPixel32* Colors, Integer Width, Integer Height,
                                                TAlphaFormat AlphaFormat, TOXC2DRenderSourceUsage Usage) = 0;
  // Nil for a missing or empty DIB. The pixels are always premultiplied. With suOwned the image
  // borrows the pixels and takes the DIB itself over as its source object, freeing it with itself;
  // when no image is made the DIB stays the caller's.
  virtual TOwned<TOXC2DRenderImage> CreateImageFromDib(TOXCDib* Dib, TOXC2DRenderSourceUsage Usage);
  // Nil for a missing or empty image or one whose bits cannot be locked. The pixels are read in
  // the image's own format when it has 32 bits a pixel (RGB ignored, ARGB straight, PARGB
  // premultiplied), else as straight 32-bit ARGB; with suOwned the image borrows them and takes
  // the TOXCImage over as its source object. The bits are unlocked before this returns, so pixels
  // that were converted for the lock are always handed to CreateImage as suCopy, whatever Usage
  // asked. Another locked format raises EInvalidArgument "Unexpected pixel format".
  virtual TOwned<TOXC2DRenderImage> CreateImageFromImage(TOXCImage* Image, TOXC2DRenderSourceUsage Usage);
  // New attributes bound to this render.
  virtual TOwned<TOXC2DRenderImageAttributes> CreateImageAttributes();
  // The whole DIB into TargetRect at full opacity. Without a cache a borrowing image is made for
  // the draw and freed; with one, the cached image is used while this render accepts it, and is
  // otherwise freed and made again (the DIB must outlive the cached image, which borrows it).
  virtual void DrawDib(TOXCDib* Dib, const TRect& TargetRect, TOwned<TOXC2DRenderImage>* Cache = nullptr);
  // The image's SourceRect stretched into TargetRect at the constant Alpha; an image that this
  // render does not accept is ignored.
  virtual void DrawImage(TOXC2DRenderImage* Image, const TRect& TargetRect, const TRect& SourceRect,
                         Byte Alpha) = 0;
  // As DrawImage with the alpha and tint of the attributes; attributes this render does not accept
  // count as none.
  virtual void DrawImageAttributes(TOXC2DRenderImage* Image, const TRect& TargetRect, const TRect& SourceRect,
                                   TOXC2DRenderImageAttributes* Attributes) = 0;
  // SourceRect-sized tiles laid row by row from TargetRect's top-left, clipped to TargetRect; the
  // clip comes back also when a draw raises. Nothing for a target extent below 1 or a tile extent
  // of 0 or less, nor when the clip answers that the target is not visible.
  virtual void TileImage(TOXC2DRenderImage* Image, const TRect& TargetRect, const TRect& SourceRect,
                         TOXC2DRenderImageAttributes* Attributes);

  // --- Rectangles
  virtual void DrawRectangle(Single X1, Single Y1, Single X2, Single Y2, TAlphaColor Color, Single Width,
                             TOXC2DRenderStrokeStyle Style) = 0;
  // A checkerboard of Size-pixel cells: in every 2 x 2 block the top-left cell and its diagonal
  // neighbour take Color2, the other two Color1.
  virtual void FillHatchRectangle(const TRect& R, TAlphaColor Color1, TAlphaColor Color2, Integer Size) = 0;
  virtual void FillRectangle(Single X1, Single Y1, Single X2, Single Y2, TAlphaColor Color) = 0;
  // A linear gradient, top to bottom when Vertical, else left to right.
  virtual void FillRectangleByGradient(const TRect& R, TAlphaColor FromColor, TAlphaColor ToColor,
                                       Boolean Vertical) = 0;

  // --- Text
  // R becomes the bounds of the text laid out from R's left and top (with WordWrap, within R's
  // width). The origin does not move it.
  virtual void MeasureText(const UnicodeString& Text, TFont* Font, TRect& R, Boolean WordWrap) = 0;
  // The text inside R with the alignments; on one line without WordWrap. Nothing for an empty
  // text or R.
  virtual void DrawText(const UnicodeString& Text, const TRect& R, TAlphaColor Color, TFont* Font,
                        TAlignment HorzAlign, TVerticalAlignment VertAlign, Boolean WordWrap) = 0;

  // --- Paths and polygons
  virtual TOwned<TOXC2DRenderPath> CreatePath() = 0;
  virtual void DrawPath(TOXC2DRenderPath* Path, TAlphaColor Color, Single Width,
                        TOXC2DRenderStrokeStyle Style) = 0;
  virtual void FillPath(TOXC2DRenderPath* Path, TAlphaColor Color) = 0;
  // FillPolygon with the fill colour, then DrawPolygon with the stroke.
  virtual void Polygon(std::span<const TPoint> Points, TAlphaColor FillColor, TAlphaColor StrokeColor,
                       Single Width, TOXC2DRenderStrokeStyle Style);
  // A closed outline; fewer than two points draw nothing.
  virtual void DrawPolygon(std::span<const TPoint> Points, TAlphaColor Color, Single Width,
                           TOXC2DRenderStrokeStyle Style) = 0;
  // Fewer than two points draw nothing.
  virtual void FillPolygon(std::span<const TPoint> Points, TAlphaColor Color) = 0;

  // --- World transform
  // Hands out the current transform as a state that RestoreWorldTransform consumes exactly once.
  virtual void SaveWorldTransform(Pointer& State) = 0;
  virtual void RestoreWorldTransform(Pointer State) = 0;
  // Multiplies the transform by XForm, which applies to coordinates first.
  virtual void ModifyWorldTransform(const XFORM& XForm) = 0;
  virtual void ScaleWorldTransform(Single ScaleX, Single ScaleY);
  virtual void SetWorldTransform(const XFORM& XForm) = 0;
  // Maps the points in place through the current transform.
  virtual void TransformPoints(TPointF* Points, Integer Count) = 0;
  virtual void TranslateWorldTransform(Single OffsetX, Single OffsetY);

  // --- Origin
  // Answers the current origin and subtracts the deltas from it, so that what is drawn afterwards
  // lands DeltaX to the right and DeltaY further down.
  virtual TPoint ModifyOrigin(Integer DeltaX, Integer DeltaY);
  // Sets the origin to a value that ModifyOrigin answered.
  virtual void RestoreOrigin(const TPoint& AOrigin);

  // --- Quality: anti-aliasing of shapes and text, interpolation of scaled images, pixel offset.
  // Back ends that have the switch override them.
  virtual void SetGeometrySmoothing(TOXCBoolean) {}
  virtual void SetImageSmoothing(TOXCBoolean) {}
  virtual void SetPixelOffset(TOXCBoolean) {}

  // --- Helpers over the operations above
  // BeginPaintRect with R as both rectangles.
  void BeginPaintDC(HDC DC, const TRect& R);
  void DrawRectangleI(const TRect& R, TAlphaColor Color, Single Width,
                      TOXC2DRenderStrokeStyle Style = ssSolid);
  // Nothing for an empty rectangle.
  void FillRectangleI(const TRect& R, TAlphaColor Color);
  void DrawEllipseI(const TRect& R, TAlphaColor Color, Single Width, TOXC2DRenderStrokeStyle Style = ssSolid);
  void FillEllipseI(const TRect& R, TAlphaColor Color);
  // FillEllipseI with the fill colour, then DrawEllipseI with the stroke.
  void EllipseI(const TRect& R, TAlphaColor FillColor, TAlphaColor StrokeColor, Single Width,
                TOXC2DRenderStrokeStyle Style = ssSolid);
  void ScaleWorldTransformUniform(Single Scale);
  // DrawImage of the whole image; nothing for nil.
  void DrawImageWhole(TOXC2DRenderImage* Image, const TRect& TargetRect, Byte Alpha = 255);
  // DrawLines over the array; nothing for an empty one.
  void DrawLinesArray(std::span<const TPoint> Points, TAlphaColor Color, Single Width,
                      TOXC2DRenderStrokeStyle Style = ssSolid);
  // True when the resource is not nil, was made by this render object and carries its ID.
  Boolean IsValidResource(const TOXC2DRenderResource* Resource) const noexcept;

 private:
  Integer FRenderID;
  TOwned<TOXCCriticalSection> FLock;
  TPoint FOrigin;
};

// ---------------------------------------------------------------------------------------------
// Optional abilities of a render, asked for at run time.

// A render that lends a GDI device context of its current target while it paints, so that GDI
// drawing can be mixed into a session. The procedure gets the DC and a rectangle variable, in
// which it reports the area that GDI changed. Callers fall back to drawing with the render when a
// render does not have this.
using TOXC2DRenderGdiDrawProc = std::function<void(HDC DC, TRect& Changed)>;

class IOXC2DRenderGdiCompatible : public virtual IInterface {
  OXC_INTERFACE("{D4065B50-E628-4E99-AD58-DF771293C551}")
 public:
  virtual void GdiDraw(const TOXC2DRenderGdiDrawProc& Proc) = 0;

 protected:
  ~IOXC2DRenderGdiCompatible() = default;
};

// A render that paints its own window: bound with SetWndHandle (0 unbinds), its sessions open with
// DC 0 and the client rectangle, and it presents the frame itself.
class IOXC2DRenderWndBased : public virtual IInterface {
  OXC_INTERFACE("{90451EAC-9428-467B-8702-42035FDF253B}")
 public:
  virtual void SetWndHandle(HWND Wnd) = 0;

 protected:
  ~IOXC2DRenderWndBased() = default;
};
