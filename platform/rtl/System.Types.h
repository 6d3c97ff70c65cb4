// The run-time's geometry records: integer points, sizes and rectangles, their single-precision
// forms, the side enumeration of rectangle splits and the world-transform record. A rectangle's
// Right and Bottom are exclusive: its width is Right - Left, and a point on the right or bottom
// edge lies outside it.
#pragma once

#include "platform/rtl/System.h"

struct TPoint {
  Integer X = 0;
  Integer Y = 0;

  constexpr TPoint() noexcept = default;
  constexpr TPoint(Integer AX, Integer AY) noexcept : X(AX), Y(AY) {}

  constexpr bool IsZero() const noexcept { return X == 0 && Y == 0; }
  constexpr void Offset(Integer DX, Integer DY) noexcept {
    X += DX;
    Y += DY;
  }
  constexpr void Offset(const TPoint& Delta) noexcept { Offset(Delta.X, Delta.Y); }

  friend constexpr bool operator==(const TPoint& A, const TPoint& B) noexcept = default;
  friend constexpr TPoint operator+(const TPoint& A, const TPoint& B) noexcept {
    return {A.X + B.X, A.Y + B.Y};
  }
  friend constexpr TPoint operator-(const TPoint& A, const TPoint& B) noexcept {
    return {A.X - B.X, A.Y - B.Y};
  }
};

struct TSize {
  Integer cx = 0;
  Integer cy = 0;

  constexpr TSize() noexcept = default;
  constexpr TSize(Integer ACx, Integer ACy) noexcept : cx(ACx), cy(ACy) {}

  constexpr Integer Width() const noexcept { return cx; }
  constexpr Integer Height() const noexcept { return cy; }
  constexpr bool IsZero() const noexcept { return cx == 0 && cy == 0; }

  friend constexpr bool operator==(const TSize& A, const TSize& B) noexcept = default;
  friend constexpr TSize operator+(const TSize& A, const TSize& B) noexcept {
    return {A.cx + B.cx, A.cy + B.cy};
  }
  friend constexpr TSize operator-(const TSize& A, const TSize& B) noexcept {
    return {A.cx - B.cx, A.cy - B.cy};
  }
};

struct TRect {
  Integer Left = 0;
  Integer Top = 0;
  Integer Right = 0;
  Integer Bottom = 0;

  constexpr TRect() noexcept = default;
  constexpr TRect(Integer ALeft, Integer ATop, Integer ARight, Integer ABottom) noexcept
      : Left(ALeft), Top(ATop), Right(ARight), Bottom(ABottom) {}
  constexpr TRect(const TPoint& ATopLeft, const TPoint& ABottomRight) noexcept
      : Left(ATopLeft.X), Top(ATopLeft.Y), Right(ABottomRight.X), Bottom(ABottomRight.Y) {}

  constexpr Integer Width() const noexcept { return Right - Left; }
  constexpr Integer Height() const noexcept { return Bottom - Top; }
  // Keep Left (Top) and move Right (Bottom).
  constexpr void SetWidth(Integer Value) noexcept { Right = Left + Value; }
  constexpr void SetHeight(Integer Value) noexcept { Bottom = Top + Value; }
  constexpr TSize Size() const noexcept { return {Width(), Height()}; }
  constexpr TPoint TopLeft() const noexcept { return {Left, Top}; }
  constexpr TPoint BottomRight() const noexcept { return {Right, Bottom}; }
  // Halves truncate towards zero, from the left and top sides.
  constexpr TPoint CenterPoint() const noexcept { return {Left + Width() / 2, Top + Height() / 2}; }

  // No area: Right <= Left or Bottom <= Top.
  constexpr bool IsEmpty() const noexcept { return Right <= Left || Bottom <= Top; }
  constexpr bool Contains(const TPoint& P) const noexcept {
    return P.X >= Left && P.X < Right && P.Y >= Top && P.Y < Bottom;
  }
  // Whether R lies wholly inside (its sides may lie on this one's).
  constexpr bool Contains(const TRect& R) const noexcept {
    return R.Left >= Left && R.Right <= Right && R.Top >= Top && R.Bottom <= Bottom;
  }
  // Whether the two share some area; rectangles that only touch do not.
  constexpr bool IntersectsWith(const TRect& R) const noexcept {
    return Left < R.Right && R.Left < Right && Top < R.Bottom && R.Top < Bottom;
  }

  constexpr void Offset(Integer DX, Integer DY) noexcept {
    Left += DX;
    Right += DX;
    Top += DY;
    Bottom += DY;
  }
  constexpr void Offset(const TPoint& Delta) noexcept { Offset(Delta.X, Delta.Y); }
  // Moves every side outwards (inwards for negative amounts).
  constexpr void Inflate(Integer DX, Integer DY) noexcept { Inflate(DX, DY, DX, DY); }
  constexpr void Inflate(Integer DL, Integer DT, Integer DR, Integer DB) noexcept {
    Left -= DL;
    Top -= DT;
    Right += DR;
    Bottom += DB;
  }
  // Swaps the sides where Right < Left or Bottom < Top.
  void NormalizeRect() noexcept;

  static constexpr TRect Empty() noexcept { return {}; }
  // The common area; the empty rectangle (0, 0, 0, 0) when there is none.
  static TRect Intersect(const TRect& A, const TRect& B) noexcept;
  // The smallest rectangle holding both; an empty one does not count, and two empty ones give
  // (0, 0, 0, 0).
  static TRect Union(const TRect& A, const TRect& B) noexcept;

  friend constexpr bool operator==(const TRect& A, const TRect& B) noexcept = default;
};

struct TPointF {
  Single X = 0;
  Single Y = 0;

  constexpr TPointF() noexcept = default;
  constexpr TPointF(Single AX, Single AY) noexcept : X(AX), Y(AY) {}
  constexpr TPointF(const TPoint& P) noexcept : X(static_cast<Single>(P.X)), Y(static_cast<Single>(P.Y)) {}

  // Each coordinate rounded to the nearest integer, halves to the even one.
  TPoint Round() const noexcept;
  // Each coordinate cut towards zero.
  TPoint Truncate() const noexcept;

  friend constexpr bool operator==(const TPointF& A, const TPointF& B) noexcept = default;
  friend constexpr TPointF operator+(const TPointF& A, const TPointF& B) noexcept {
    return {A.X + B.X, A.Y + B.Y};
  }
  friend constexpr TPointF operator-(const TPointF& A, const TPointF& B) noexcept {
    return {A.X - B.X, A.Y - B.Y};
  }
};

struct TRectF {
  Single Left = 0;
  Single Top = 0;
  Single Right = 0;
  Single Bottom = 0;

  constexpr TRectF() noexcept = default;
  constexpr TRectF(Single ALeft, Single ATop, Single ARight, Single ABottom) noexcept
      : Left(ALeft), Top(ATop), Right(ARight), Bottom(ABottom) {}
  constexpr TRectF(const TRect& R) noexcept
      : Left(static_cast<Single>(R.Left)),
        Top(static_cast<Single>(R.Top)),
        Right(static_cast<Single>(R.Right)),
        Bottom(static_cast<Single>(R.Bottom)) {}

  constexpr Single Width() const noexcept { return Right - Left; }
  constexpr Single Height() const noexcept { return Bottom - Top; }
  constexpr TPointF TopLeft() const noexcept { return {Left, Top}; }
  constexpr TPointF BottomRight() const noexcept { return {Right, Bottom}; }
  constexpr bool IsEmpty() const noexcept { return Right <= Left || Bottom <= Top; }
  constexpr void Offset(Single DX, Single DY) noexcept {
    Left += DX;
    Right += DX;
    Top += DY;
    Bottom += DY;
  }
  // Each side rounded to the nearest integer, halves to the even one.
  TRect Round() const noexcept;

  friend constexpr bool operator==(const TRectF& A, const TRectF& B) noexcept = default;
};

// The side of a rectangle at which a split takes its part.
enum class TSplitRectType : uint8_t { srLeft, srRight, srTop, srBottom };
using enum TSplitRectType;

// GDI's world transform: x' = x * eM11 + y * eM21 + eDx, y' = x * eM12 + y * eM22 + eDy.
struct XFORM {
  Single eM11 = 0;
  Single eM12 = 0;
  Single eM21 = 0;
  Single eM22 = 0;
  Single eDx = 0;
  Single eDy = 0;

  friend constexpr bool operator==(const XFORM& A, const XFORM& B) noexcept = default;
};

// ---------------------------------------------------------------------------------------------
// The free forms of the records' operations.
constexpr TPoint Point(Integer X, Integer Y) noexcept {
  return {X, Y};
}
constexpr TPointF PointF(Single X, Single Y) noexcept {
  return {X, Y};
}
constexpr TRect Rect(Integer Left, Integer Top, Integer Right, Integer Bottom) noexcept {
  return {Left, Top, Right, Bottom};
}
constexpr TRectF RectF(Single Left, Single Top, Single Right, Single Bottom) noexcept {
  return {Left, Top, Right, Bottom};
}
// The rectangle at (Left, Top) of the given width and height.
constexpr TRect Bounds(Integer Left, Integer Top, Integer Width, Integer Height) noexcept {
  return {Left, Top, Left + Width, Top + Height};
}
constexpr TPoint CenterPoint(const TRect& R) noexcept {
  return R.CenterPoint();
}
constexpr bool IsRectEmpty(const TRect& R) noexcept {
  return R.IsEmpty();
}
constexpr bool PtInRect(const TRect& R, const TPoint& P) noexcept {
  return R.Contains(P);
}
constexpr bool EqualRect(const TRect& A, const TRect& B) noexcept {
  return A == B;
}
// Dest := the common area of A and B; false, with Dest (0, 0, 0, 0), when there is none.
bool IntersectRect(TRect& Dest, const TRect& A, const TRect& B) noexcept;
// Dest := the smallest rectangle holding both, empty ones not counting; false, with Dest
// (0, 0, 0, 0), when both are empty.
bool UnionRect(TRect& Dest, const TRect& A, const TRect& B) noexcept;
constexpr void OffsetRect(TRect& R, Integer DX, Integer DY) noexcept {
  R.Offset(DX, DY);
}
constexpr void InflateRect(TRect& R, Integer DX, Integer DY) noexcept {
  R.Inflate(DX, DY);
}
