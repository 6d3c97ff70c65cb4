// DrawTextW: lines, word breaks, prefixes, ellipses and alignment over the measuring and
// ExtTextOutW of the font stand-in (the rules are in Gdi.h).
#include <algorithm>
#include <string>
#include <vector>

#include "platform/rtl/System.Events.h"
#include "platform/win/GdiObjects.h"

using namespace gdi_detail;

namespace {

// One output line after prefixes are resolved; Text and Under keep the same length, since drawing
// reads a unit's underline by its index.
struct TLine {
  std::u16string Text;
  std::vector<Boolean> Under;  // a prefix's underline, per unit
};

std::vector<Integer> Extents(HDC DC, const std::u16string& Text) {
  std::vector<Integer> E(Text.size());
  SIZE Size;
  if (!Text.empty())
    GetTextExtentExPointW(DC, Text.data(), Integer(Text.size()), 0, nullptr, E.data(), &Size);
  return E;
}

Integer WidthOf(HDC DC, const std::u16string& Text) {
  std::vector<Integer> E = Extents(DC, Text);
  return E.empty() ? 0 : E.back();
}

// Resolves prefixes before any measuring, so widths count only what is drawn: "a&&b&c" becomes
// "a&bc" with only c underlined. DT_HIDEPREFIX still removes the "&" but marks nothing.
TLine Prefixed(const std::u16string& Text, UINT Format) {
  TLine Line;
  const Boolean Prefix = !(Format & DT_NOPREFIX);
  for (size_t I = 0; I < Text.size(); ++I) {
    if (Prefix && Text[I] == u'&') {
      // "&&" is one "&"; a final "&" is dropped; "&x" underlines x.
      if (I + 1 >= Text.size()) break;
      ++I;
      Line.Text += Text[I];
      Line.Under.push_back(Text[I] != u'&' && !(Format & DT_HIDEPREFIX));
      continue;
    }
    Line.Text += Text[I];
    Line.Under.push_back(false);
  }
  return Line;
}

// The paragraph cut into lines no wider than Width where words allow.
void Wrap(HDC DC, const TLine& Paragraph, Integer Width, std::vector<TLine>& Lines) {
  const std::u16string& T = Paragraph.Text;
  std::vector<Integer> E = Extents(DC, T);
  auto At = [&E](size_t I) { return I == 0 ? 0 : E[I - 1]; };
  size_t Start = 0;
  while (true) {
    size_t End = Start;  // the line's units: Start .. End - 1, trailing spaces included
    size_t I = Start;
    while (I < T.size()) {
      size_t WordEnd = I;
      while (WordEnd < T.size() && T[WordEnd] != u' ')
        ++WordEnd;
      size_t SpaceEnd = WordEnd;
      while (SpaceEnd < T.size() && T[SpaceEnd] == u' ')
        ++SpaceEnd;
      // Spaces after the word don't count towards the width. The first word of a line is taken
      // even when too wide, so Start always advances and the outer loop ends. With units 10 wide
      // and Width 50, "ab cd ef" breaks before "ef": "ab cd" is exactly 50, the next word would
      // reach 80.
      if (End > Start && At(WordEnd) - At(Start) > Width) break;
      End = I = SpaceEnd;
    }
    // Spaces at a break are dropped from the line, but those ending the paragraph stay. An empty
    // paragraph still yields one empty line.
    size_t Drawn = End;
    while (Drawn > Start && T[Drawn - 1] == u' ' && End < T.size())
      --Drawn;
    TLine Line;
    Line.Text = T.substr(Start, Drawn - Start);
    Line.Under.assign(Paragraph.Under.begin() + Integer(Start), Paragraph.Under.begin() + Integer(Drawn));
    Lines.push_back(std::move(Line));
    if (End >= T.size()) break;
    Start = End;
  }
}

void Ellipsize(HDC DC, TLine& Line, Integer Width) {
  std::vector<Integer> E = Extents(DC, Line.Text);
  if (E.empty() || E.back() <= Width) return;
  const Integer Dots = WidthOf(DC, u"\u2026");
  size_t Keep = 0;
  // With units and dots 10 wide and Width 50, four units stay. When not even the dots fit, Keep is
  // 0 and they stand alone.
  while (Keep < E.size() && E[Keep] + Dots <= Width)
    ++Keep;
  // A pair is never cut in two.
  if (Keep > 0 && Keep < Line.Text.size() && Line.Text[Keep - 1] >= 0xD800 && Line.Text[Keep - 1] < 0xDC00 &&
      Line.Text[Keep] >= 0xDC00 && Line.Text[Keep] < 0xE000)
    --Keep;
  Line.Text = Line.Text.substr(0, Keep) + u"\u2026";
  Line.Under.resize(Keep);
  Line.Under.push_back(false);
}

}  // namespace

Integer DrawTextW(HDC DC, const char16_t* Text, Integer Count, RECT* Rect, UINT Format) {
  TEXTMETRICW TM;
  if (!GetTextMetricsW(DC, &TM)) return 0;
  if (!Rect || (Count != 0 && !Text) || Count < -1) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::u16string All;
  if (Count == -1)
    All = Text;
  else if (Count > 0)
    All.assign(Text, size_t(Count));
  // Taken in 64 bits, as right - left can overflow; an inverted rectangle counts as width 0.
  const Int64 Width = std::max<Int64>(0, Int64(Rect->right) - Rect->left);

  std::vector<TLine> Lines;
  std::vector<std::u16string> Paragraphs;
  if (Format & DT_SINGLELINE) {
    Paragraphs.push_back(All);
  } else {
    std::u16string Current;
    for (size_t I = 0; I < All.size(); ++I) {
      if (All[I] == u'\r' || All[I] == u'\n') {
        // CR LF is one break; a lone CR or LF is one too.
        if (All[I] == u'\r' && I + 1 < All.size() && All[I + 1] == u'\n') ++I;
        Paragraphs.push_back(Current);
        Current.clear();
        continue;
      }
      Current += All[I];
    }
    // Pushed even when empty, so text ending in a break has a last blank line that counts in the
    // height.
    Paragraphs.push_back(Current);
  }
  for (const std::u16string& P : Paragraphs) {
    TLine Line = Prefixed(P, Format);
    if ((Format & DT_WORDBREAK) && !(Format & DT_SINGLELINE))
      Wrap(DC, Line, Integer(std::min<Int64>(Width, 0x7FFFFFFF)), Lines);
    else
      Lines.push_back(std::move(Line));
  }
  if (Format & DT_END_ELLIPSIS)
    for (TLine& Line : Lines)
      Ellipsize(DC, Line, Integer(std::min<Int64>(Width, 0x7FFFFFFF)));
  const Integer H = TM.tmHeight;
  // Keeps only lines that fit whole, but at least one: a rectangle 50 high with H 16 keeps three.
  // This comes before DT_CALCRECT, so the measured height is cut as well.
  if ((Format & DT_EDITCONTROL) && Lines.size() > 1) {
    const Int64 Room = std::max<Int64>(1, (Int64(Rect->bottom) - Rect->top) / std::max(1, H));
    if (Int64(Lines.size()) > Room) Lines.resize(size_t(Room));
  }
  const Integer Height = Integer(std::min<Int64>(Int64(Lines.size()) * H, 0x7FFFFFFF));

  if (Format & DT_CALCRECT) {
    Rect->bottom = Clamped(Int64(Rect->top) + Height);
    Integer Widest = 0;
    for (const TLine& Line : Lines)
      Widest = std::max(Widest, WidthOf(DC, Line.Text));
    Rect->right = Clamped(Int64(Rect->left) + Widest);
    return Height;
  }

  Int64 Top = Rect->top;
  Integer Answer = Height;
  if (Format & DT_SINGLELINE) {
    if (Format & DT_VCENTER)
      Top += (Int64(Rect->bottom) - Rect->top - H) / 2;
    else if (Format & DT_BOTTOM)
      Top = Int64(Rect->bottom) - H;
    // The answer runs from the rectangle's top to the text's bottom: 100 high with H 20, centred
    // text starts at 40 and gives 60, bottom-aligned gives 100.
    if (Format & (DT_VCENTER | DT_BOTTOM))
      Answer = Integer(std::clamp<Int64>(Top + H - Rect->top, 0, 0x7FFFFFFF));
  }
  const Boolean Clip = !(Format & DT_NOCLIP);
  if (Clip && (Rect->left >= Rect->right || Rect->top >= Rect->bottom)) return Answer;
  // X and Top below are top-left positions, so the DC's own alignment is set aside and restored at
  // the end.
  const UINT Align = SetTextAlign(DC, TA_TOP | TA_LEFT);
  HBRUSH Ink = CreateSolidBrush(GetTextColor(DC));
  for (const TLine& Line : Lines) {
    const Integer W = WidthOf(DC, Line.Text);
    Int64 X = Rect->left;
    // A line wider than the rectangle gives a negative offset and overhangs both sides equally.
    if (Format & DT_CENTER)
      X += (Width - W) / 2;
    else if (Format & DT_RIGHT)
      X = Int64(Rect->right) - W;
    ExtTextOutW(DC, Clamped(X), Clamped(Top), Clip ? ETO_CLIPPED : 0, Rect, Line.Text.data(),
                UINT(Line.Text.size()), nullptr);
    std::vector<Integer> E = Extents(DC, Line.Text);
    for (size_t I = 0; I < Line.Under.size(); ++I) {
      if (!Line.Under[I]) continue;
      const Int64 L = X + (I ? E[I - 1] : 0), R = X + E[I];
      // One row below the ascent, but held within the line's last row.
      const Int64 Y = Top + std::min(TM.tmAscent + 1, H - 1);
      RECT U{Clamped(L), Clamped(Y), Clamped(R), Clamped(Y + 1)};
      // FillRect knows nothing of Rect, so the underline is cut to it here, as ETO_CLIPPED does
      // for the text.
      if (Clip)
        U = {std::max(U.left, Rect->left), std::max(U.top, Rect->top), std::min(U.right, Rect->right),
             std::min(U.bottom, Rect->bottom)};
      if (U.left < U.right && U.top < U.bottom) FillRect(DC, &U, Ink);
    }
    Top += H;
  }
  DeleteObject(Ink);
  SetTextAlign(DC, Align);
  return Answer;
}
