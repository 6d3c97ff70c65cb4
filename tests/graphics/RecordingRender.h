// A render that draws nothing and writes down every call a back end receives, with its arguments
// after the origin rule: drawing, clipping and visibility coordinates have the origin subtracted
// (point lists too), MeasureText's do not. The forms the base builds from other operations
// (TileImage, DrawDib, Polygon, the curves, the integer helpers) are not overridden, so the log
// shows what they make of the primitive calls.
//
// Each entry is one line of text: the operation's name, then its arguments separated by spaces.
// Numbers print as %g, colours as eight hexadecimal digits AARRGGBB, rectangles as (L,T,R,B),
// point lists as [X,Y X,Y], images and paths by the names this render gives them (image1,
// path1, ...), attributes as their effective alpha and tint ("255 None" for none). An entry is
// marked drawn when the call passed the rules every back end keeps (a colour to draw, a width above
// 0, a box with area, at least two points, a resource of this render, a non-empty text); the clip
// is not judged.
//
// The clip is modelled in device space: a session starts with its update rectangle, and outside
// a session nothing is clipped. IntersectClipRect answers False, saving nothing, when the
// rectangle (after origin and transform) is empty or misses the clip, as a back end that knows
// its clip does. The world transform is kept and applied to clip rectangles, not to the logged
// arguments.
//
// Shared test code: the render tests, the conformance suite and the skin model's tests use it.
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "OXC/Base/OXC.Geometry.h"
#include "graphics/OXC.Graphics.Render.h"

class TRecordingRender;

// One recorded call.
struct TRecordedCall {
  std::string Text;
  bool Drawn = false;
};

// Text forms of the arguments, for building expected entries in tests.
namespace RecordingText {

inline std::string Number(double Value) {
  char Buffer[32];
  std::snprintf(Buffer, sizeof Buffer, "%g", Value);
  return Buffer;
}

inline std::string Color(TAlphaColor Value) {
  if (Value == oxAlphaColorNone) return "None";
  if (Value == oxAlphaColorDefault) return "Default";
  char Buffer[16];
  std::snprintf(Buffer, sizeof Buffer, "%08X", static_cast<unsigned>(Value));
  return Buffer;
}

inline std::string Rect(const TRect& R) {
  return "(" + std::to_string(R.Left) + "," + std::to_string(R.Top) + "," + std::to_string(R.Right) + "," +
         std::to_string(R.Bottom) + ")";
}

inline std::string Points(const TPoint* Points, Integer Count) {
  std::string S = "[";
  for (Integer I = 0; I < Count; ++I) {
    if (I > 0) S += " ";
    S += std::to_string(Points[I].X) + "," + std::to_string(Points[I].Y);
  }
  return S + "]";
}

inline std::string Style(TOXC2DRenderStrokeStyle Value) {
  static const char* const Names[] = {"ssSolid", "ssDash", "ssDot", "ssDashDot", "ssDashDotDot"};
  return Names[static_cast<int>(Value)];
}

inline std::string Switch(TOXCBoolean Value) {
  return Value == TOXCBoolean::Default ? "Default" : Value == TOXCBoolean::False ? "False" : "True";
}

inline std::string AlphaFormat(TAlphaFormat Value) {
  static const char* const Names[] = {"afIgnored", "afDefined", "afPremultiplied"};
  return Names[static_cast<int>(Value)];
}

inline std::string Usage(TOXC2DRenderSourceUsage Value) {
  static const char* const Names[] = {"suCopy", "suReference", "suOwned"};
  return Names[static_cast<int>(Value)];
}

// The numbers of a shape call joined with spaces.
inline std::string Numbers(std::initializer_list<double> Values) {
  std::string S;
  for (double V : Values) {
    if (!S.empty()) S += " ";
    S += Number(V);
  }
  return S;
}

}  // namespace RecordingText

// ---------------------------------------------------------------------------------------------
// An image of the recording render: the pixels it reads, kept as the usage says.
class TRecordingRenderImage : public TOXC2DRenderImage {
  OXC_CLASS(TRecordingRenderImage, TOXC2DRenderImage)
 public:
  TRecordingRenderImage(TOXC2DRender* AOwner, Integer AWidth, Integer AHeight, std::string AName)
      : TOXC2DRenderImage(AOwner, AWidth, AHeight), Name(std::move(AName)) {}

  std::string Name;
  TOXCPixel32* Pixels = nullptr;
  TAlphaFormat AlphaFormat = afPremultiplied;
};

// A path of the recording render: its own log of figure steps.
class TRecordingRenderPath : public TOXC2DRenderPath {
  OXC_CLASS(TRecordingRenderPath, TOXC2DRenderPath)
 public:
  TRecordingRenderPath(TOXC2DRender* AOwner, std::string AName)
      : TOXC2DRenderPath(AOwner), Name(std::move(AName)) {}

  void AddArc(Single CenterX, Single CenterY, Single RadiusX, Single RadiusY, Single StartAngle,
              Single SweepAngle) override {
    Add("AddArc " + RecordingText::Numbers({CenterX, CenterY, RadiusX, RadiusY, StartAngle, SweepAngle}));
  }
  void AddLine(Single X1, Single Y1, Single X2, Single Y2) override {
    Add("AddLine " + RecordingText::Numbers({X1, Y1, X2, Y2}));
  }
  void FigureClose() override { Add("FigureClose"); }
  void FigureStart() override { Add("FigureStart"); }

  // Called with each step after it is written down; may raise, to play a failing library.
  std::function<void(const std::string&)> OnStep;

  std::string Name;
  std::vector<std::string> Steps;

 private:
  void Add(std::string Step) {
    Steps.push_back(std::move(Step));
    if (OnStep) OnStep(Steps.back());
  }
};

// ---------------------------------------------------------------------------------------------
class TRecordingRender : public TOXC2DRender {
  OXC_CLASS(TRecordingRender, TOXC2DRender)
 public:
  // --- What was recorded
  const std::vector<TRecordedCall>& Calls() const noexcept { return FCalls; }
  // The text of every call, and of the drawn ones.
  std::vector<std::string> Log() const {
    std::vector<std::string> R;
    for (const TRecordedCall& C : FCalls)
      R.push_back(C.Text);
    return R;
  }
  std::vector<std::string> Drawn() const {
    std::vector<std::string> R;
    for (const TRecordedCall& C : FCalls)
      if (C.Drawn) R.push_back(C.Text);
    return R;
  }
  void ClearLog() { FCalls.clear(); }

  // Called with each entry after it is written down; may raise, to play a failing library.
  std::function<void(const TRecordedCall&)> OnCall;

  // --- The state the calls left
  Boolean Painting() const noexcept { return FPainting; }
  // Clips saved and not yet restored, and transform states handed out and not yet consumed.
  Integer ClipDepth() const noexcept { return FClipDepth; }
  Integer SavedTransforms() const noexcept { return FSavedTransforms; }
  const TRect& Clip() const noexcept { return FClip; }
  const XFORM& WorldTransform() const noexcept { return FTransform; }

  // --- Sessions
  void BeginPaintRect(HDC, const TRect& ClientRect, const TRect& UpdateRect) override {
    if (FPainting) throw EInvalidGraphicOperation(u"Render is already in paint stage");
    FPainting = true;
    FClip = UpdateRect;
    FTransform = oxXFormIdentity();
    Record("BeginPaintRect " + RecordingText::Rect(ClientRect) + " " + RecordingText::Rect(UpdateRect));
  }
  void EndPaint() override {
    FPainting = false;
    FClip = Unclipped();
    Record("EndPaint");
  }
  UnicodeString GetDisplayName() const override { return u"Recording render"; }
  UnicodeString GetShortName() const override { return u"Recording"; }

  // --- Clip
  Boolean IntersectClipRect(const TRect& R, Pointer& Data) override {
    const TRect Device = ToDevice(R);
    const Boolean Visible = Meets(Device);
    Data = nullptr;
    if (Visible) {
      Data = new TRect(FClip);
      FClip = TRect::Intersect(FClip, Device);
      ++FClipDepth;
    }
    Record("IntersectClipRect " + RecordingText::Rect(Shifted(R)) + (Visible ? " True" : " False"));
    return Visible;
  }
  void RestoreClipRegion(Pointer Data) override {
    TRect* Saved = static_cast<TRect*>(Data);
    if (Saved) {
      FClip = *Saved;
      delete Saved;
      --FClipDepth;
    }
    Record("RestoreClipRegion");
  }
  Boolean IsVisible(const TRect& R) override {
    const Boolean Visible = Meets(ToDevice(R));
    Record("IsVisible " + RecordingText::Rect(Shifted(R)) + (Visible ? " True" : " False"));
    return Visible;
  }

  // --- Shapes
  void DrawEllipse(Single X1, Single Y1, Single X2, Single Y2, TAlphaColor Color, Single Width,
                   TOXC2DRenderStrokeStyle Style) override {
    Stroke("DrawEllipse", X1, Y1, X2, Y2, Color, Width, Style);
  }
  void FillEllipse(Single X1, Single Y1, Single X2, Single Y2, TAlphaColor Color) override {
    Fill("FillEllipse", X1, Y1, X2, Y2, Color);
  }
  void DrawLine(Single X1, Single Y1, Single X2, Single Y2, TAlphaColor Color, Single Width,
                TOXC2DRenderStrokeStyle Style) override {
    const TPointF D = Offset();
    Record("DrawLine " + RecordingText::Numbers({X1 - D.X, Y1 - D.Y, X2 - D.X, Y2 - D.Y}) + " " +
               RecordingText::Color(Color) + " " + RecordingText::Number(Width) + " " +
               RecordingText::Style(Style),
           oxAlphaColorIsValid(Color) && Width > 0);
  }
  void DrawLines(const TPoint* Points, Integer Count, TAlphaColor Color, Single Width,
                 TOXC2DRenderStrokeStyle Style) override {
    Record("DrawLines " + ShiftedPoints(Points, Count) + " " + RecordingText::Color(Color) + " " +
               RecordingText::Number(Width) + " " + RecordingText::Style(Style),
           Count >= 2 && oxAlphaColorIsValid(Color) && Width > 0);
  }

  // --- Images
  TOwned<TOXC2DRenderImage> CreateImage(TOXCPixel32* Colors, Integer Width, Integer Height,
                                        TAlphaFormat AlphaFormat, TOXC2DRenderSourceUsage Usage) override {
    auto Image =
        MakeOwned<TRecordingRenderImage>(this, Width, Height, "image" + std::to_string(++FImageCount));
    Image->AlphaFormat = AlphaFormat;
    Image->Pixels = Image->KeepPixels(Colors, Usage);
    Record("CreateImage " + Image->Name + " " + std::to_string(Width) + "x" + std::to_string(Height) + " " +
           RecordingText::AlphaFormat(AlphaFormat) + " " + RecordingText::Usage(Usage));
    return Image;
  }
  void DrawImage(TOXC2DRenderImage* Image, const TRect& TargetRect, const TRect& SourceRect,
                 Byte Alpha) override {
    Record("DrawImage " + ImageName(Image) + " " + RecordingText::Rect(Shifted(TargetRect)) + " " +
               RecordingText::Rect(SourceRect) + " " + std::to_string(Alpha),
           IsValidResource(Image) && !TargetRect.IsEmpty() && !SourceRect.IsEmpty());
  }
  void DrawImageAttributes(TOXC2DRenderImage* Image, const TRect& TargetRect, const TRect& SourceRect,
                           TOXC2DRenderImageAttributes* Attributes) override {
    const Boolean Own = IsValidResource(Attributes);
    const std::string Effective =
        Own ? std::to_string(Attributes->Alpha()) + " " + RecordingText::Color(Attributes->TintColor())
            : "255 None";
    Record("DrawImageAttributes " + ImageName(Image) + " " + RecordingText::Rect(Shifted(TargetRect)) + " " +
               RecordingText::Rect(SourceRect) + " " + Effective,
           IsValidResource(Image) && !TargetRect.IsEmpty() && !SourceRect.IsEmpty());
  }

  // --- Rectangles
  void DrawRectangle(Single X1, Single Y1, Single X2, Single Y2, TAlphaColor Color, Single Width,
                     TOXC2DRenderStrokeStyle Style) override {
    Stroke("DrawRectangle", X1, Y1, X2, Y2, Color, Width, Style);
  }
  void FillHatchRectangle(const TRect& R, TAlphaColor Color1, TAlphaColor Color2, Integer Size) override {
    Record("FillHatchRectangle " + RecordingText::Rect(Shifted(R)) + " " + RecordingText::Color(Color1) +
               " " + RecordingText::Color(Color2) + " " + std::to_string(Size),
           !R.IsEmpty() && Size > 0);
  }
  void FillRectangle(Single X1, Single Y1, Single X2, Single Y2, TAlphaColor Color) override {
    Fill("FillRectangle", X1, Y1, X2, Y2, Color);
  }
  void FillRectangleByGradient(const TRect& R, TAlphaColor FromColor, TAlphaColor ToColor,
                               Boolean Vertical) override {
    Record("FillRectangleByGradient " + RecordingText::Rect(Shifted(R)) + " " +
               RecordingText::Color(FromColor) + " " + RecordingText::Color(ToColor) +
               (Vertical ? " Vertical" : " Horizontal"),
           !R.IsEmpty());
  }

  // --- Text: measured as eight pixels a character on one sixteen-pixel line per text, so that
  // callers' layouts can be checked without fonts.
  void MeasureText(const UnicodeString& Text, TFont*, TRect& R, Boolean WordWrap) override {
    Record("MeasureText \"" + StringToUTF8(Text) + "\" " + RecordingText::Rect(R) +
           (WordWrap ? " WordWrap" : ""));
    R = TRect(R.Left, R.Top, R.Left + 8 * static_cast<Integer>(Text.size()), R.Top + (Text.empty() ? 0 : 16));
  }
  void DrawText(const UnicodeString& Text, const TRect& R, TAlphaColor Color, TFont*, TAlignment HorzAlign,
                TVerticalAlignment VertAlign, Boolean WordWrap) override {
    static const char* const Horz[] = {"taLeftJustify", "taRightJustify", "taCenter"};
    static const char* const Vert[] = {"taAlignTop", "taAlignBottom", "taVerticalCenter"};
    Record("DrawText \"" + StringToUTF8(Text) + "\" " + RecordingText::Rect(Shifted(R)) + " " +
               RecordingText::Color(Color) + " " + Horz[static_cast<int>(HorzAlign)] + " " +
               Vert[static_cast<int>(VertAlign)] + (WordWrap ? " WordWrap" : ""),
           !Text.empty() && !R.IsEmpty() && oxAlphaColorIsValid(Color));
  }

  // --- Paths and polygons
  TOwned<TOXC2DRenderPath> CreatePath() override {
    auto Path = MakeOwned<TRecordingRenderPath>(this, "path" + std::to_string(++FPathCount));
    Record("CreatePath " + Path->Name);
    return Path;
  }
  void DrawPath(TOXC2DRenderPath* Path, TAlphaColor Color, Single Width,
                TOXC2DRenderStrokeStyle Style) override {
    Record("DrawPath " + PathName(Path) + " " + RecordingText::Color(Color) + " " +
               RecordingText::Number(Width) + " " + RecordingText::Style(Style),
           IsValidResource(Path) && oxAlphaColorIsValid(Color) && Width > 0);
  }
  void FillPath(TOXC2DRenderPath* Path, TAlphaColor Color) override {
    Record("FillPath " + PathName(Path) + " " + RecordingText::Color(Color),
           IsValidResource(Path) && oxAlphaColorIsValid(Color));
  }
  void DrawPolygon(std::span<const TPoint> Points, TAlphaColor Color, Single Width,
                   TOXC2DRenderStrokeStyle Style) override {
    const Integer Count = static_cast<Integer>(Points.size());
    Record("DrawPolygon " + ShiftedPoints(Points.data(), Count) + " " + RecordingText::Color(Color) + " " +
               RecordingText::Number(Width) + " " + RecordingText::Style(Style),
           Count >= 2 && oxAlphaColorIsValid(Color) && Width > 0);
  }
  void FillPolygon(std::span<const TPoint> Points, TAlphaColor Color) override {
    const Integer Count = static_cast<Integer>(Points.size());
    Record("FillPolygon " + ShiftedPoints(Points.data(), Count) + " " + RecordingText::Color(Color),
           Count >= 2 && oxAlphaColorIsValid(Color));
  }

  // --- World transform
  void SaveWorldTransform(Pointer& State) override {
    State = new XFORM(FTransform);
    ++FSavedTransforms;
    Record("SaveWorldTransform");
  }
  void RestoreWorldTransform(Pointer State) override {
    XFORM* Saved = static_cast<XFORM*>(State);
    FTransform = *Saved;
    delete Saved;
    --FSavedTransforms;
    Record("RestoreWorldTransform");
  }
  void ModifyWorldTransform(const XFORM& XForm) override {
    FTransform = oxXFormMultiply(XForm, FTransform);
    Record("ModifyWorldTransform " + TransformText(XForm));
  }
  void SetWorldTransform(const XFORM& XForm) override {
    FTransform = XForm;
    Record("SetWorldTransform " + TransformText(XForm));
  }
  void TransformPoints(TPointF* Points, Integer Count) override {
    for (Integer I = 0; I < Count; ++I)
      Points[I] = oxXFormTransformPoint(FTransform, Points[I]);
    Record("TransformPoints " + std::to_string(Count));
  }

  // --- Quality
  void SetGeometrySmoothing(TOXCBoolean Value) override {
    Record("SetGeometrySmoothing " + RecordingText::Switch(Value));
  }
  void SetImageSmoothing(TOXCBoolean Value) override {
    Record("SetImageSmoothing " + RecordingText::Switch(Value));
  }
  void SetPixelOffset(TOXCBoolean Value) override {
    Record("SetPixelOffset " + RecordingText::Switch(Value));
  }

 private:
  static TRect Unclipped() noexcept { return TRect(-1000000000, -1000000000, 1000000000, 1000000000); }

  void Record(std::string Text, bool Drawn = false) {
    FCalls.push_back({std::move(Text), Drawn});
    if (OnCall) OnCall(FCalls.back());
  }

  // An empty rectangle meets nothing, not even a clip around it.
  Boolean Meets(const TRect& Device) const noexcept {
    return !Device.IsEmpty() && Device.IntersectsWith(FClip);
  }
  TPointF Offset() const noexcept { return TPointF(Origin()); }
  TRect Shifted(const TRect& R) const noexcept {
    TRect S = R;
    S.Offset(-Origin().X, -Origin().Y);
    return S;
  }
  TRect ToDevice(const TRect& R) const noexcept {
    TRect D = oxXFormTransformRect(FTransform, Shifted(R));
    D.NormalizeRect();
    return D;
  }
  std::string ShiftedPoints(const TPoint* Points, Integer Count) const {
    std::vector<TPoint> S(Points, Points + Count);
    for (TPoint& P : S)
      P.Offset(-Origin().X, -Origin().Y);
    return RecordingText::Points(S.data(), Count);
  }
  static std::string TransformText(const XFORM& X) {
    return RecordingText::Numbers({X.eM11, X.eM12, X.eM21, X.eM22, X.eDx, X.eDy});
  }
  static std::string ImageName(const TOXC2DRenderImage* Image) {
    if (!Image) return "nil";
    const auto* Own = dynamic_cast<const TRecordingRenderImage*>(Image);
    return Own ? Own->Name : "foreign";
  }
  static std::string PathName(const TOXC2DRenderPath* Path) {
    if (!Path) return "nil";
    const auto* Own = dynamic_cast<const TRecordingRenderPath*>(Path);
    return Own ? Own->Name : "foreign";
  }

  void Stroke(const char* Name, Single X1, Single Y1, Single X2, Single Y2, TAlphaColor Color, Single Width,
              TOXC2DRenderStrokeStyle Style) {
    const TPointF D = Offset();
    Record(std::string(Name) + " " + RecordingText::Numbers({X1 - D.X, Y1 - D.Y, X2 - D.X, Y2 - D.Y}) + " " +
               RecordingText::Color(Color) + " " + RecordingText::Number(Width) + " " +
               RecordingText::Style(Style),
           X2 > X1 && Y2 > Y1 && oxAlphaColorIsValid(Color) && Width > 0);
  }
  void Fill(const char* Name, Single X1, Single Y1, Single X2, Single Y2, TAlphaColor Color) {
    const TPointF D = Offset();
    Record(std::string(Name) + " " + RecordingText::Numbers({X1 - D.X, Y1 - D.Y, X2 - D.X, Y2 - D.Y}) + " " +
               RecordingText::Color(Color),
           X2 > X1 && Y2 > Y1 && oxAlphaColorIsValid(Color));
  }

  std::vector<TRecordedCall> FCalls;
  Boolean FPainting = false;
  Integer FClipDepth = 0;
  Integer FSavedTransforms = 0;
  TRect FClip = Unclipped();
  XFORM FTransform = oxXFormIdentity();
  Integer FImageCount = 0;
  Integer FPathCount = 0;
};
