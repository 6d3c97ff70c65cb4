// The palette quantiser for GIF (giflib ships none). Pixels with alpha below 128 share the
// transparent index; the others count by their colour alone. When the distinct colours fit they
// are the palette, in the order they first appear; otherwise a median cut: the box of colours
// whose widest channel is widest is split at the median of that channel, weighted by how many
// pixels have each colour, until there are enough boxes; each box's weighted mean is its entry
// and every colour of a box takes its index.
#include <algorithm>
#include <unordered_map>

#include "platform/gdiplus/GdiPlusCodecs.h"

namespace gdiplus_detail {
namespace {

struct TColor {
  ARGB Rgb;
  size_t Count;
};

Integer Channel(ARGB Rgb, Integer C) {
  return Integer((Rgb >> (16 - 8 * C)) & 0xFF);
}

// The widest channel of the box and its width.
std::pair<Integer, Integer> Widest(const TColor* Begin, const TColor* End) {
  Integer Low[3] = {255, 255, 255}, High[3] = {0, 0, 0};
  for (const TColor* P = Begin; P != End; ++P)
    for (Integer C = 0; C < 3; ++C) {
      Low[C] = std::min(Low[C], Channel(P->Rgb, C));
      High[C] = std::max(High[C], Channel(P->Rgb, C));
    }
  Integer Best = 0;
  for (Integer C = 1; C < 3; ++C)
    if (High[C] - Low[C] > High[Best] - Low[Best]) Best = C;
  return {Best, High[Best] - Low[Best]};
}

}  // namespace

TQuantized Quantize(const Byte* Pixels, Integer Width, Integer Height) {
  TQuantized Q;
  const size_t Count = size_t(Width) * size_t(Height);
  std::unordered_map<ARGB, size_t> Index;  // colour -> place in Colors
  std::vector<TColor> Colors;
  Boolean AnyTransparent = false;
  for (size_t I = 0; I < Count; ++I) {
    const Byte* P = Pixels + I * 4;
    if (P[3] < 128) {
      AnyTransparent = true;
      continue;
    }
    const ARGB Rgb = (ARGB(P[2]) << 16) | (ARGB(P[1]) << 8) | P[0];
    auto [It, New] = Index.try_emplace(Rgb, Colors.size());
    if (New)
      Colors.push_back({Rgb, 1});
    else
      ++Colors[It->second].Count;
  }
  const size_t Room = AnyTransparent ? 255 : 256;
  std::vector<Byte> IndexOf(Colors.size());
  if (Colors.size() <= Room) {
    for (size_t I = 0; I < Colors.size(); ++I) {
      Q.Palette.push_back(0xFF000000u | Colors[I].Rgb);
      IndexOf[I] = Byte(I);
    }
  } else {
    // Boxes are ranges of a reordered copy; Place maps it back to the colours' first order.
    std::vector<TColor> Sorted = Colors;
    std::vector<std::pair<size_t, size_t>> Boxes{{0, Sorted.size()}};
    while (Boxes.size() < Room) {
      size_t Pick = Boxes.size();
      Integer PickWidth = 0, PickChannel = 0;
      for (size_t B = 0; B < Boxes.size(); ++B) {
        if (Boxes[B].second - Boxes[B].first < 2) continue;
        auto [C, W] = Widest(Sorted.data() + Boxes[B].first, Sorted.data() + Boxes[B].second);
        if (Pick == Boxes.size() || W > PickWidth) Pick = B, PickWidth = W, PickChannel = C;
      }
      if (Pick == Boxes.size()) break;
      auto [First, Last] = Boxes[Pick];
      std::sort(Sorted.begin() + First, Sorted.begin() + Last,
                [C = PickChannel](const TColor& A, const TColor& B) {
                  return Channel(A.Rgb, C) < Channel(B.Rgb, C) ||
                         (Channel(A.Rgb, C) == Channel(B.Rgb, C) && A.Rgb < B.Rgb);
                });
      size_t Total = 0, Seen = 0;
      for (size_t I = First; I < Last; ++I)
        Total += Sorted[I].Count;
      size_t Cut = First + 1;
      for (size_t I = First; I < Last - 1; ++I) {
        Seen += Sorted[I].Count;
        Cut = I + 1;
        if (Seen * 2 >= Total) break;
      }
      Boxes[Pick] = {First, Cut};
      Boxes.push_back({Cut, Last});
    }
    for (size_t B = 0; B < Boxes.size(); ++B) {
      double Sum[3] = {0, 0, 0};
      size_t Weight = 0;
      for (size_t I = Boxes[B].first; I < Boxes[B].second; ++I) {
        for (Integer C = 0; C < 3; ++C)
          Sum[C] += double(Channel(Sorted[I].Rgb, C)) * double(Sorted[I].Count);
        Weight += Sorted[I].Count;
        IndexOf[Index[Sorted[I].Rgb]] = Byte(B);
      }
      ARGB Entry = 0xFF000000u;
      for (Integer C = 0; C < 3; ++C)
        Entry |= ARGB(Sum[C] / double(Weight) + 0.5) << (16 - 8 * C);
      Q.Palette.push_back(Entry);
    }
  }
  if (AnyTransparent) {
    Q.Transparent = Integer(Q.Palette.size());
    Q.Palette.push_back(0);
  }
  if (Q.Palette.empty()) Q.Palette.push_back(0xFF000000u);
  Q.Indexes.resize(Count);
  for (size_t I = 0; I < Count; ++I) {
    const Byte* P = Pixels + I * 4;
    Q.Indexes[I] =
        P[3] < 128 ? Byte(Q.Transparent) : IndexOf[Index[(ARGB(P[2]) << 16) | (ARGB(P[1]) << 8) | P[0]]];
  }
  return Q;
}

}  // namespace gdiplus_detail
