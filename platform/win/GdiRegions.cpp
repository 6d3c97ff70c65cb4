// Regions over pixman's banded 32-bit regions, whose rectangles come in the same bands the
// platform's region data has: top to bottom, left to right within a band, bands never touching
// with equal spans.
#include <pixman.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <new>
#include <vector>

#include "platform/rtl/System.Events.h"
#include "platform/win/GdiObjects.h"

namespace gdi_detail {

struct TRegion::TImpl {
  pixman_region32_t R;
  TImpl() { pixman_region32_init(&R); }
  ~TImpl() { pixman_region32_fini(&R); }
  TImpl(const TImpl&) = delete;
  TImpl& operator=(const TImpl&) = delete;
};

namespace {

// The rectangle with its sides put in order, as the platform does for every rectangle given to
// a region routine.
pixman_box32_t Ordered(const RECT& R) {
  pixman_box32_t B;
  B.x1 = R.left < R.right ? R.left : R.right;
  B.x2 = R.left < R.right ? R.right : R.left;
  B.y1 = R.top < R.bottom ? R.top : R.bottom;
  B.y2 = R.top < R.bottom ? R.bottom : R.top;
  return B;
}

}  // namespace

TRegion::TRegion() : F(std::make_unique<TImpl>()) {}

TRegion::TRegion(const RECT& R) : TRegion() {
  SetRect(R);
}

TRegion::TRegion(const TRegion& Other) : TRegion() {
  pixman_region32_copy(&F->R, &Other.F->R);
}

TRegion& TRegion::operator=(const TRegion& Other) {
  if (this != &Other && !pixman_region32_copy(&F->R, &Other.F->R)) pixman_region32_clear(&F->R);
  return *this;
}

TRegion::~TRegion() = default;

void TRegion::SetRect(const RECT& R) {
  pixman_box32_t B = Ordered(R);
  pixman_region32_fini(&F->R);
  if (B.x1 == B.x2 || B.y1 == B.y2)
    pixman_region32_init(&F->R);
  else
    // The sides may lie at the two ends of 32 bits, whose distance only 64 bits hold.
    pixman_region32_init_rect(&F->R, B.x1, B.y1, unsigned(Int64(B.x2) - B.x1), unsigned(Int64(B.y2) - B.y1));
}

namespace {

// Whether the rectangles are already a region's own bands, as GetRegionData writes them: rows of
// rectangles that share their top and bottom, top to bottom without overlap; within a row left
// to right with gaps between them; and no two touching rows with the same spans (they would be
// one). Such a list is the region as it stands and needs no sorting. Extents receives its bounds.
Boolean IsBanded(const RECT* R, size_t Count, pixman_box32_t& Extents) {
  Extents = {R[0].left, R[0].top, R[0].right, R[0].bottom};
  size_t PreviousStart = 0, PreviousCount = 0;
  for (size_t Start = 0; Start < Count;) {
    const LONG Top = R[Start].top, Bottom = R[Start].bottom;
    if (Top >= Bottom) return false;
    size_t End = Start;
    for (; End < Count && R[End].top == Top && R[End].bottom == Bottom; ++End) {
      if (R[End].left >= R[End].right) return false;
      if (End > Start && R[End - 1].right >= R[End].left) return false;
    }
    if (PreviousCount > 0) {
      const RECT& Above = R[PreviousStart];
      if (Above.bottom > Top) return false;
      if (Above.bottom == Top && End - Start == PreviousCount &&
          std::equal(R + Start, R + End, R + PreviousStart,
                     [](const RECT& A, const RECT& B) { return A.left == B.left && A.right == B.right; }))
        return false;
    }
    Extents.x1 = std::min(Extents.x1, R[Start].left);
    Extents.x2 = std::max(Extents.x2, R[End - 1].right);
    Extents.y2 = Bottom;
    PreviousStart = Start;
    PreviousCount = End - Start;
    Start = End;
  }
  return true;
}

}  // namespace

Boolean TRegion::SetRects(const RECT* Rects, size_t Count) {
  pixman_box32_t Extents;
  if (Count > 1 && Count <= size_t(std::numeric_limits<long>::max() / 16) &&
      IsBanded(Rects, Count, Extents)) {
    // The bands as pixman keeps them (its region data, then the boxes right after it), copied in:
    // no sorting, so a large region costs one pass.
    const size_t Bytes = sizeof(pixman_region32_data_t) + Count * sizeof(pixman_box32_t);
    std::unique_ptr<Byte[]> Buffer(new (std::nothrow) Byte[Bytes]);
    if (!Buffer) return false;
    auto* Data = new (Buffer.get()) pixman_region32_data_t{long(Count), long(Count)};
    auto* Boxes = reinterpret_cast<pixman_box32_t*>(Data + 1);
    for (size_t I = 0; I < Count; ++I)
      Boxes[I] = {Rects[I].left, Rects[I].top, Rects[I].right, Rects[I].bottom};
    pixman_region32_t Source{Extents, Data};
    pixman_region32_fini(&F->R);
    pixman_region32_init(&F->R);
    if (pixman_region32_copy(&F->R, &Source)) return true;
    pixman_region32_fini(&F->R);
    pixman_region32_init(&F->R);
    return false;
  }
  std::vector<pixman_box32_t> Boxes;
  Boxes.reserve(Count);
  for (size_t I = 0; I < Count; ++I) {
    pixman_box32_t B = Ordered(Rects[I]);
    if (B.x1 != B.x2 && B.y1 != B.y2) Boxes.push_back(B);
  }
  pixman_region32_fini(&F->R);
  // pixman sorts the boxes into bands and merges them: the union, whatever their order.
  if (Boxes.size() <= size_t(std::numeric_limits<int>::max()) &&
      pixman_region32_init_rects(&F->R, Boxes.data(), int(Boxes.size())))
    return true;
  pixman_region32_init(&F->R);
  return false;
}

void TRegion::Offset(Integer DX, Integer DY) {
  pixman_region32_translate(&F->R, DX, DY);
}

Integer TRegion::Complexity() const {
  Integer N = pixman_region32_n_rects(&F->R);
  return N == 0 ? NULLREGION : N == 1 ? SIMPLEREGION : COMPLEXREGION;
}

RECT TRegion::Box() const {
  if (!pixman_region32_not_empty(&F->R)) return {};
  const pixman_box32_t* B = pixman_region32_extents(&F->R);
  return {B->x1, B->y1, B->x2, B->y2};
}

std::vector<RECT> TRegion::Rects() const {
  Integer N = 0;
  const pixman_box32_t* B = pixman_region32_rectangles(&F->R, &N);
  std::vector<RECT> Result;
  Result.reserve(size_t(N));
  for (Integer I = 0; I < N; ++I)
    Result.push_back({B[I].x1, B[I].y1, B[I].x2, B[I].y2});
  return Result;
}

Boolean TRegion::Intersects(const RECT& R) const {
  pixman_box32_t B = Ordered(R);
  if (B.x1 == B.x2 || B.y1 == B.y2) return false;
  return pixman_region32_contains_rectangle(&F->R, &B) != PIXMAN_REGION_OUT;
}

Boolean TRegion::Contains(Integer X, Integer Y) const {
  return pixman_region32_contains_point(&F->R, X, Y, nullptr);
}

Boolean TRegion::Combine(const TRegion& A, const TRegion& B, Integer Mode) {
  pixman_region32_t* D = &F->R;
  pixman_bool_t Ok = false;
  switch (Mode) {
    case RGN_AND:
      Ok = pixman_region32_intersect(D, &A.F->R, &B.F->R);
      break;
    case RGN_OR:
      Ok = pixman_region32_union(D, &A.F->R, &B.F->R);
      break;
    case RGN_DIFF:
      Ok = pixman_region32_subtract(D, &A.F->R, &B.F->R);
      break;
    case RGN_XOR: {
      // (A - B) | (B - A); pixman has no exclusive-or of its own.
      TRegion AB, BA;
      Ok = pixman_region32_subtract(&AB.F->R, &A.F->R, &B.F->R) &&
           pixman_region32_subtract(&BA.F->R, &B.F->R, &A.F->R) &&
           pixman_region32_union(D, &AB.F->R, &BA.F->R);
      break;
    }
    default:
      return false;
  }
  if (!Ok) pixman_region32_clear(D);
  return Ok;
}

}  // namespace gdi_detail
