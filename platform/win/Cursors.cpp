// Cursors: the drawn system cursors, cursor resources, the shared-cursor table and the cursor in
// force.
#include "platform/win/Cursors.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "platform/win/BmpCodec.h"
#include "platform/win/GdiObjects.h"
#include "platform/win/StockIcons.h"
#include "platform/win/SystemSettings.h"
#include "platform/win/WindowBackend.h"
#include "platform/win/WindowObjects.h"

using namespace gdi_detail;

namespace {

// ---------------------------------------------------------------------------------------------
// Drawing: every system cursor is a few strokes on a 32 by 32 grid, black with a white rim, over
// an optional white area, scaled to the cursor size.

struct TSegment {
  float X1, Y1, X2, Y2;
};

// Strokes win over the area: Render paints Fill white only where no black stroke runs, so the
// order in which lines and area are added does not matter.
struct TDrawing {
  std::vector<TSegment> Lines;
  std::vector<std::pair<float, float>> Fill;  // a closed polygon filled white, when not empty
  Integer HotX = 0;                           // on the grid
  Integer HotY = 0;
};

// The modulo joins the last point back to the first, so Points must not repeat the first one at
// the end. A filled polygon replaces D.Fill: a drawing keeps one white area, the last one given.
void Polygon(TDrawing& D, std::initializer_list<std::pair<float, float>> Points, Boolean Filled) {
  std::vector<std::pair<float, float>> P(Points);
  for (size_t I = 0; I < P.size(); ++I) {
    const auto& A = P[I];
    const auto& B = P[(I + 1) % P.size()];
    D.Lines.push_back({A.first, A.second, B.first, B.second});
  }
  if (Filled) D.Fill = P;
}

void Line(TDrawing& D, float X1, float Y1, float X2, float Y2) {
  D.Lines.push_back({X1, Y1, X2, Y2});
}

// A line with an arrow head at both ends.
void DoubleArrow(TDrawing& D, float X1, float Y1, float X2, float Y2) {
  Line(D, X1, Y1, X2, Y2);
  // The two ends must differ, as the length is divided by next.
  const float L = std::hypot(X2 - X1, Y2 - Y1);
  const float UX = (X2 - X1) / L, UY = (Y2 - Y1) / L;
  const float H = 5;
  // S turns the direction inwards at each end, and the two sums turn it 45 degrees to either side,
  // lengthened by the root of 2. From (4,16) to (28,16) the direction is (1,0): the first end gets
  // strokes to (9,21) and (9,11), the second to (23,11) and (23,21).
  for (const auto& [TX, TY, S] : {std::tuple{X1, Y1, 1.0f}, std::tuple{X2, Y2, -1.0f}}) {
    Line(D, TX, TY, TX + S * H * (UX - UY), TY + S * H * (UY + UX));
    Line(D, TX, TY, TX + S * H * (UX + UY), TY + S * H * (UY - UX));
  }
}

// Sixteen chords stand in for the circle. They cut inside it by at most about 2 percent of R, some
// 0.2 grid units for the largest ring used here, 11, which is well under the width of a stroke.
void Ring(TDrawing& D, float CX, float CY, float R) {
  constexpr Integer Steps = 16;
  for (Integer I = 0; I < Steps; ++I) {
    const float A = float(I) * 6.2831853f / Steps, B = float(I + 1) * 6.2831853f / Steps;
    Line(D, CX + R * std::cos(A), CY + R * std::sin(A), CX + R * std::cos(B), CY + R * std::sin(B));
  }
}

void Arrow(TDrawing& D) {
  Polygon(D, {{0, 0}, {0, 21}, {5, 16}, {9, 24}, {12, 23}, {8, 15}, {15, 15}}, true);
}

enum class TSystemCursor {
  Arrow,
  IBeam,
  Wait,
  Cross,
  UpArrow,
  SizeNWSE,
  SizeNESW,
  SizeWE,
  SizeNS,
  SizeAll,
  No,
  Hand,
  AppStarting,
  Help,
  Drag,
  DragCopy,
  DragMove,
  DragLink
};

// The arrow carrying a dashed box: something dragged.
void Carried(TDrawing& D) {
  Arrow(D);
  // Dashes of 2 with gaps of 2. Across they start at 14, 18, 22 and 26, so the last ends on the
  // corner at 28; down they start at 19, 23 and 27 and end at 29. Another box size needs a side of
  // 4n + 2 to close its corners this way.
  for (float X = 14; X < 28; X += 4) {
    Line(D, X, 19, X + 2, 19);
    Line(D, X, 29, X + 2, 29);
  }
  for (float Y = 19; Y < 29; Y += 4) {
    Line(D, 14, Y, 14, Y + 2);
    Line(D, 28, Y, 28, Y + 2);
  }
  D.HotX = D.HotY = 0;
}

TDrawing DrawingOf(TSystemCursor C) {
  TDrawing D;
  // The centre is the default hot spot; shapes that point with a tip set their own below, and
  // Carried sets it for the drag cursors.
  D.HotX = D.HotY = 16;
  switch (C) {
    case TSystemCursor::Arrow:
      Arrow(D);
      D.HotX = D.HotY = 0;
      break;
    case TSystemCursor::IBeam:
      Line(D, 16, 3, 16, 28);
      Line(D, 12, 3, 20, 3);
      Line(D, 12, 28, 20, 28);
      break;
    case TSystemCursor::Wait:
      Ring(D, 16, 16, 10);
      Line(D, 16, 16, 16, 9);
      Line(D, 16, 16, 21, 16);
      break;
    case TSystemCursor::Cross:
      Line(D, 16, 4, 16, 28);
      Line(D, 4, 16, 28, 16);
      break;
    case TSystemCursor::UpArrow:
      Line(D, 16, 2, 16, 30);
      Line(D, 16, 2, 10, 8);
      Line(D, 16, 2, 22, 8);
      D.HotY = 2;
      break;
    case TSystemCursor::SizeNWSE:
      DoubleArrow(D, 6, 6, 26, 26);
      break;
    case TSystemCursor::SizeNESW:
      DoubleArrow(D, 26, 6, 6, 26);
      break;
    case TSystemCursor::SizeWE:
      DoubleArrow(D, 4, 16, 28, 16);
      break;
    case TSystemCursor::SizeNS:
      DoubleArrow(D, 16, 4, 16, 28);
      break;
    case TSystemCursor::SizeAll:
      DoubleArrow(D, 4, 16, 28, 16);
      DoubleArrow(D, 16, 4, 16, 28);
      break;
    case TSystemCursor::No:
      Ring(D, 16, 16, 11);
      Line(D, 8, 8, 24, 24);
      break;
    case TSystemCursor::Hand:
      Polygon(D, {{10, 0}, {14, 0}, {14, 12}, {20, 12}, {20, 26}, {6, 26}, {6, 14}, {10, 14}}, true);
      D.HotX = 12;
      D.HotY = 0;
      break;
    case TSystemCursor::AppStarting:
      Arrow(D);
      Ring(D, 23, 24, 5);
      D.HotX = D.HotY = 0;
      break;
    case TSystemCursor::Help:
      Arrow(D);
      Line(D, 19, 4, 25, 4);
      Line(D, 25, 4, 25, 9);
      Line(D, 25, 9, 22, 9);
      Line(D, 22, 9, 22, 13);
      Line(D, 22, 16, 22, 17);
      D.HotX = D.HotY = 0;
      break;
    case TSystemCursor::Drag:
    case TSystemCursor::DragMove:
      Carried(D);
      break;
    case TSystemCursor::DragCopy:
      // A plus inside the box: a copy is made.
      Carried(D);
      Line(D, 21, 21, 21, 27);
      Line(D, 18, 24, 24, 24);
      break;
    case TSystemCursor::DragLink:
      // A bent arrow inside the box: a link to the data.
      Carried(D);
      Line(D, 17, 27, 17, 22);
      Line(D, 17, 22, 25, 22);
      Line(D, 25, 22, 22, 20);
      Line(D, 25, 22, 22, 24);
      break;
  }
  return D;
}

// Projects the point on the segment's line and clamps T to the ends, so that beyond an end the
// distance is to that end. For (16,4)-(16,28) and the point (18,30), T is 624 / 576, clamped to 1,
// and the distance is that to (16,28), about 2.83. A segment of no length takes T = 0 and acts as
// a point.
float DistanceToSegment(float PX, float PY, const TSegment& S) {
  const float DX = S.X2 - S.X1, DY = S.Y2 - S.Y1;
  const float L2 = DX * DX + DY * DY;
  float T = L2 > 0 ? ((PX - S.X1) * DX + (PY - S.Y1) * DY) / L2 : 0;
  T = std::clamp(T, 0.0f, 1.0f);
  return std::hypot(PX - (S.X1 + T * DX), PY - (S.Y1 + T * DY));
}

// Even-odd rule: counts the edges crossed by a ray going right from the point. An empty polygon
// contains nothing, as the loop does not run.
Boolean Inside(float PX, float PY, const std::vector<std::pair<float, float>>& P) {
  Boolean In = false;
  for (size_t I = 0, J = P.size() - 1; I < P.size(); J = I++) {
    const auto [XI, YI] = P[I];
    const auto [XJ, YJ] = P[J];
    // Comparing both ends with the same strict test counts a corner shared by two edges once, and
    // skips level edges, for which the division would be by zero.
    if ((YI > PY) != (YJ > PY) && PX < (XJ - XI) * (PY - YI) / (YJ - YI) + XI) In = !In;
  }
  return In;
}

// The drawing as premultiplied 0xAARRGGBB pixels, Size by Size.
std::vector<Cardinal> Render(const TDrawing& D, Integer Size) {
  std::vector<Cardinal> Pixels(size_t(Size) * size_t(Size), 0);
  const float Scale = float(Size) / 32.0f;
  for (Integer Y = 0; Y < Size; ++Y)
    for (Integer X = 0; X < Size; ++X) {
      // The pixel's centre taken back to the grid: at Size 64 the scale is 2 and pixel 0 samples
      // 0.25. Distances are then in grid units, so strokes grow with the cursor.
      const float GX = (float(X) + 0.5f) / Scale, GY = (float(Y) + 0.5f) / Scale;
      float Near = 1e9f;
      for (const TSegment& S : D.Lines)
        Near = std::min(Near, DistanceToSegment(GX, GY, S));
      Cardinal& P = Pixels[size_t(Y) * size_t(Size) + size_t(X)];
      // Black reaches 0.75 to each side of a stroke and the white rim one unit further. Black is
      // tested first, so a rim never covers a neighbouring stroke. Pixels are either opaque or
      // clear, with no smoothed edges, which makes them premultiplied as they stand.
      if (Near <= 0.75f)
        P = 0xFF000000u;
      else if (Near <= 1.75f || (!D.Fill.empty() && Inside(GX, GY, D.Fill)))
        P = 0xFFFFFFFFu;
    }
  return Pixels;
}

// ---------------------------------------------------------------------------------------------
// Shared cursors: icon objects of the table marked stock, so that they are not counted and
// DestroyCursor leaves them.

HCURSOR AddSharedCursor(Integer Width, Integer Height, const std::vector<Cardinal>& Pixels, Integer HotX,
                        Integer HotY) {
  auto Color = NewBitmap(Width, Height);
  auto Mask = NewBitmap(Width, Height);
  // The failure passes through Remember, which stores no null, so a later request tries again.
  if (!Color || !Mask) return nullptr;
  for (Integer Y = 0; Y < Height; ++Y)
    for (Integer X = 0; X < Width; ++X) {
      const Cardinal P = Pixels[size_t(Y) * size_t(Width) + size_t(X)];
      std::memcpy(PixelAt(*Color, X, Y), &P, 4);
      const Cardinal M = (P >> 24) ? 0u : 0x00FFFFFFu;  // AND mask: keep the screen where transparent
      std::memcpy(PixelAt(*Mask, X, Y), &M, 4);
    }
  auto Icon = std::make_shared<TGdiIcon>();
  Icon->Stock = true;
  Icon->Width = Width;
  Icon->Height = Height;
  Icon->IsIcon = false;
  Icon->HotspotX = DWORD(HotX);
  Icon->HotspotY = DWORD(HotY);
  Icon->HasAlpha = true;
  Icon->Mask = std::move(Mask);
  Icon->Color = std::move(Color);
  // The icon is filled in completely before it enters the table, where other threads may find it.
  AddObject(Icon);
  return HandleOf<HCURSOR>(*Icon);
}

// Lock guards all three fields. It is released before calls to the GDI table or the back end, so
// it is not held together with their locks; keep it so, or the order of locks begins to matter.
struct TCursorState {
  std::mutex Lock;
  // By a key of module kind and name: "S" and the id for the system's, "R" and the folded
  // name for resources, "O" for ole32's.
  std::unordered_map<std::u16string, HCURSOR> Shared;
  HCURSOR Current = nullptr;
  Integer DisplayCount = 0;
};

// Created on first use and not deleted, so that it can still be used while static objects are
// destroyed at the program's end.
TCursorState& State() {
  static TCursorState* S = new TCursorState;
  return *S;
}

// The shared cursor of the key while its object lives (the GDI's end forgets every object).
HCURSOR Cached(const std::u16string& Key) {
  HCURSOR C = nullptr;
  {
    TCursorState& S = State();
    std::lock_guard G(S.Lock);
    auto It = S.Shared.find(Key);
    if (It != S.Shared.end()) C = It->second;
  }
  // Checked after Lock is released. A handle whose object has gone counts as a miss; the caller
  // then makes a new cursor and Remember overwrites the stale entry.
  if (C && Find<TGdiIcon>(C, TGdiKind::Icon)) return C;
  return nullptr;
}

HCURSOR Remember(const std::u16string& Key, HCURSOR C) {
  if (!C) return nullptr;
  TCursorState& S = State();
  std::lock_guard G(S.Lock);
  S.Shared[Key] = C;
  return C;
}

HCURSOR Drawn(TSystemCursor Kind, const std::u16string& Key) {
  if (HCURSOR C = Cached(Key)) return C;
  // Read only on a miss: a cursor already cached keeps the size it was drawn at.
  const Integer Size = std::clamp(win_detail::CurrentSystemSettings().CursorSize, 16, 256);
  const TDrawing D = DrawingOf(Kind);
  const Integer Hot = Size;
  // The hot spot scales with the picture, rounded down: 16 on the grid becomes 24 at size 48, and
  // the hand's 12 becomes 18. The minimum keeps it inside the image even for a grid position of
  // 32.
  return Remember(Key, AddSharedCursor(Size, Size, Render(D, Size), std::min(Hot - 1, D.HotX * Size / 32),
                                       std::min(Hot - 1, D.HotY * Size / 32)));
}

struct TSystemEntry {
  Word Id;
  TSystemCursor Kind;
};
// The ids are those of the IDC_ constants in Cursors.h, and a new one belongs in both places. The
// drag kinds have no system id: LoadCursorW reaches Drag through ole32.dll, and DefaultDragCursor
// the other three.
constexpr TSystemEntry SystemCursors[] = {
    {32512, TSystemCursor::Arrow},       {32513, TSystemCursor::IBeam},   {32514, TSystemCursor::Wait},
    {32515, TSystemCursor::Cross},       {32516, TSystemCursor::UpArrow}, {32642, TSystemCursor::SizeNWSE},
    {32643, TSystemCursor::SizeNESW},    {32644, TSystemCursor::SizeWE},  {32645, TSystemCursor::SizeNS},
    {32646, TSystemCursor::SizeAll},     {32648, TSystemCursor::No},      {32649, TSystemCursor::Hand},
    {32650, TSystemCursor::AppStarting}, {32651, TSystemCursor::Help},
};

HCURSOR Fail(Cardinal Error) {
  SetLastError(Error);
  return nullptr;
}

// Reads the bytes where they lie, without a copy, so they must outlive the stream. The const_cast
// only satisfies SetPointer; the stream is for reading.
class TBytesStream : public TCustomMemoryStream {
 public:
  TBytesStream(const void* Data, Int64 Size) { SetPointer(const_cast<void*>(Data), Size); }
};

// Put together byte by byte, so P needs no alignment and the machine's byte order does not matter:
// 0x10, 0x01 gives 272.
Word Le16(const Byte* P) {
  return Word(P[0] | (Word(P[1]) << 8));
}

// A cursor resource as the header describes it.
HCURSOR FromResource(HINSTANCE Instance, const char16_t* Name) {
  HRSRC Info = FindResourceW(Instance, Name, RT_CURSOR);
  // The error stays as FindResourceW set it, which is what the header promises callers.
  if (!Info) return nullptr;
  const auto* Data = static_cast<const Byte*>(LockResource(LoadResource(Instance, Info)));
  const DWORD Size = SizeofResource(Instance, Info);
  // Must come before the hot spot is read, which takes the first 4 bytes, and before Size - 4,
  // which would wrap round below zero.
  if (!Data || Size < 4) return Fail(ERROR_INVALID_DATA);
  const Integer HotX = Le16(Data), HotY = Le16(Data + 2);
  TBmpImage Image;
  try {
    TBytesStream Dib(Data + 4, Size - 4);
    Image = ReadDib(Dib);
  } catch (const EBmpError&) {
    return Fail(ERROR_INVALID_DATA);
  }
  // Le16 gives no negative values, so the hot spot needs only its upper bounds checked. The limit
  // on the sides also bounds the pixel buffer allocated next.
  if (Image.Width < 1 || Image.Height < 1 || Image.Width > 256 || Image.Height > 256 || HotX >= Image.Width ||
      HotY >= Image.Height)
    return Fail(ERROR_INVALID_DATA);
  std::vector<Cardinal> Pixels(size_t(Image.Width) * size_t(Image.Height));
  for (size_t I = 0; I < Pixels.size(); ++I) {
    const Byte* P = &Image.Pixels[I * 4];
    const Cardinal A = Image.HasAlpha ? P[3] : 255;
    // Premultiplies with rounding: 200 at alpha 128 gives (25600 + 127) / 255 = 100. At alpha 255
    // a value is unchanged, and no result exceeds the alpha, as premultiplied pixels require.
    auto Pre = [A](Byte V) { return Cardinal((V * A + 127) / 255); };
    // The image's bytes lie blue, green, red, alpha.
    Pixels[I] = (A << 24) | (Pre(P[2]) << 16) | (Pre(P[1]) << 8) | Pre(P[0]);
  }
  return AddSharedCursor(Image.Width, Image.Height, Pixels, HotX, HotY);
}

// An id becomes "R#3", a name such as "Hand" becomes "RHAND", so spellings that differ in the case
// of a to z share one cursor. The text name "#3" shares the key of id 3, as Win32 takes both for
// the same resource. Name must not be null; LoadCursorW has refused that before.
std::u16string ResourceKey(const char16_t* Name) {
  std::u16string K = u"R";
  if (IS_INTRESOURCE(Name)) {
    K += u'#';
    for (char16_t C : IntToStr(Integer(reinterpret_cast<NativeUInt>(Name))))
      K += C;
    return K;
  }
  for (const char16_t* P = Name; *P; ++P)
    K += *P >= u'a' && *P <= u'z' ? char16_t(*P - (u'a' - u'A')) : *P;
  return K;
}

// Hands the cursor to show to the back end, with the window table lock held as every back-end
// call is.
void ShowCurrent(HCURSOR Cursor, Integer Count) {
  win_detail::TWindowSystem& S = win_detail::Tables();
  std::lock_guard G(S.Lock);
  win_detail::Backend().ShowPointer(Count >= 0 ? Cursor : nullptr);
}

}  // namespace

HCURSOR LoadCursorW(HINSTANCE Instance, const char16_t* CursorName) {
  // Tested first because a null name would otherwise pass IS_INTRESOURCE as id 0.
  if (!CursorName) return Fail(ERROR_INVALID_PARAMETER);
  if (!Instance) {
    if (!IS_INTRESOURCE(CursorName)) return Fail(ERROR_RESOURCE_NAME_NOT_FOUND);
    const Word Id = Word(reinterpret_cast<NativeUInt>(CursorName));
    for (const TSystemEntry& E : SystemCursors)
      if (E.Id == Id) return Drawn(E.Kind, u"S" + std::u16string(1, char16_t(Id)));
    return Fail(ERROR_RESOURCE_NAME_NOT_FOUND);
  }
  if (Instance == HInstance) {
    const std::u16string Key = ResourceKey(CursorName);
    if (HCURSOR C = Cached(Key)) return C;
    // Only a success is kept; a resource that fails to load is read again at each call, which also
    // sets the error anew.
    return Remember(Key, FromResource(Instance, CursorName));
  }
  if (IsLoadedModule(Instance, u"ole32.dll")) {
    if (IS_INTRESOURCE(CursorName) && reinterpret_cast<NativeUInt>(CursorName) == Ole32DragCursorId)
      return Drawn(TSystemCursor::Drag, u"O3");
    return Fail(ERROR_RESOURCE_NAME_NOT_FOUND);
  }
  return Fail(ERROR_RESOURCE_DATA_NOT_FOUND);
}

HICON LoadIconW(HINSTANCE Instance, const char16_t* IconName) {
  using win_detail::TStockIcon;
  if (!IconName) return static_cast<HICON>(Fail(ERROR_INVALID_PARAMETER));
  if (Instance) return static_cast<HICON>(Fail(ERROR_RESOURCE_TYPE_NOT_FOUND));
  static constexpr std::pair<Word, TStockIcon> Icons[] = {
      {32512, TStockIcon::Application}, {32513, TStockIcon::Error},       {32514, TStockIcon::Question},
      {32515, TStockIcon::Warning},     {32516, TStockIcon::Information},
  };
  // A text name falls through to the same error as an unknown id.
  if (IS_INTRESOURCE(IconName))
    for (const auto& [Id, Kind] : Icons)
      if (Id == reinterpret_cast<NativeUInt>(IconName)) return win_detail::SharedStockIcon(Kind, 32);
  return static_cast<HICON>(Fail(ERROR_RESOURCE_NAME_NOT_FOUND));
}

HCURSOR SetCursor(HCURSOR Cursor) {
  HCURSOR Old;
  Integer Count;
  {
    TCursorState& S = State();
    std::lock_guard G(S.Lock);
    Old = S.Current;
    S.Current = Cursor;
    Count = S.DisplayCount;
  }
  // Setting the cursor already in force costs no call to the back end. With a negative display
  // count the back end is handed none, and the new cursor appears once ShowCursor brings the count
  // back to 0.
  if (Old != Cursor) ShowCurrent(Cursor, Count);
  return Old;
}

HCURSOR GetCursor() {
  TCursorState& S = State();
  std::lock_guard G(S.Lock);
  return S.Current;
}

Boolean DestroyCursor(HCURSOR Cursor) {
  auto Icon = Find<TGdiIcon>(Cursor, TGdiKind::Icon);
  // A handle that is not a live icon object gives False, while a shared cursor gives True and
  // stays.
  if (!Icon) return false;
  if (Icon->Stock) return true;
  return DestroyIcon(static_cast<HICON>(Cursor));
}

Integer ShowCursor(Boolean Show) {
  HCURSOR Cursor;
  Integer Count;
  Boolean Crossed;
  {
    TCursorState& S = State();
    std::lock_guard G(S.Lock);
    const Integer Before = S.DisplayCount;
    S.DisplayCount += Show ? 1 : -1;
    Count = S.DisplayCount;
    // The back end is told only when the count passes between -1 and 0: 0 to -1 hides and -1 to 0
    // shows, while 1 to 0 or -1 to -2 changes nothing on the screen.
    Crossed = (Before >= 0) != (Count >= 0);
    Cursor = S.Current;
  }
  if (Crossed) ShowCurrent(Cursor, Count);
  return Count;
}

void RegisterOle32Library() {
  // LoadCursorW recognises the module by this same name, so the two must agree.
  RegisterLibrary(u"ole32.dll", {});
}

namespace win_detail {

HCURSOR DefaultDragCursor(TDragCursorKind Kind) {
  switch (Kind) {
    case TDragCursorKind::Copy:
      // These keys begin with D, apart from the S, R and O of the other cursors, so they cannot
      // meet a resource name.
      return Drawn(TSystemCursor::DragCopy, u"DC");
    case TDragCursorKind::Move:
      return Drawn(TSystemCursor::DragMove, u"DM");
    case TDragCursorKind::Link:
      return Drawn(TSystemCursor::DragLink, u"DL");
    case TDragCursorKind::NoDrop:
      break;
  }
  // Goes through LoadCursorW so that the drag loop shares the handle, and the cache entry, of the
  // system's own cursor.
  return LoadCursorW(nullptr, IDC_NO);
}

}  // namespace win_detail
