// The UTF-8 codec against plain reference code written here: every sequence at every offset of a
// vector block and across its edges, in ASCII and in multi-byte surroundings, for each variant
// the processor runs; random round trips; lone surrogates on the way out.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "OXC/Base/OXC.Utils.Strings.UTF8.h"

namespace {

using TBytesV = std::vector<Byte>;

// Lists the variants that can run here. Calling one the processor lacks would end the program with
// an illegal instruction, so the tests go through this list.
std::vector<TOXCUTF8Variant> Variants() {
  std::vector<TOXCUTF8Variant> R;
  for (TOXCUTF8Variant V : {TOXCUTF8Variant::Scalar, TOXCUTF8Variant::SSE2, TOXCUTF8Variant::AVX2})
    if (oxUTF8VariantSupported(V)) R.push_back(V);
  return R;
}

// ---------------------------------------------------------------------------------------------
// Reference decoder: code point by code point, from the definition of the form.

bool SoundSequence(const Byte* S, int Length, bool Allow) {
  // The lead byte carries 5, 4 or 3 bits of the code for lengths 2, 3 and 4. The caller must pass
  // one of these lengths and have that many bytes readable.
  uint32_t Code = S[0] & (Length == 2 ? 0x1Fu : Length == 3 ? 0x0Fu : 0x07u);
  for (int K = 1; K < Length; ++K) {
    if ((S[K] & 0xC0) != 0x80) return false;
    Code = (Code << 6) | (S[K] & 0x3Fu);
  }
  // The smallest code each length may carry, which exposes overlong forms. E0 9F BF decodes to
  // 0x7FF, below the 0x800 for three bytes, and is refused. At the other end F4 90 80 80 gives
  // 0x110000, just past the last code point.
  static const uint32_t Least[5] = {0, 0, 0x80, 0x800, 0x10000};
  if (Code < Least[Length] || Code > 0x10FFFF) return false;
  return Allow || Code < 0xD800 || Code > 0xDFFF;
}

// Whether some continuation of the Have bytes at S makes a sound sequence of Length bytes.
bool SoundPrefix(const Byte* S, int Have, int Length, bool Allow) {
  // Only the bytes really present are copied, so nothing past the end of the input is read. At
  // least the lead byte must be there.
  Byte Full[4] = {S[0], 0x80, 0x80, 0x80};
  for (int K = 1; K < Have; ++K)
    Full[K] = S[K];
  const int Free = Length - Have;
  // Every possible value of the missing bytes is tried, up to 262144 for three of them. That is
  // slow but follows the definition directly. E2 82 succeeds at once with 80 as its third byte,
  // while ED A0 can only become a surrogate and fails unless those are allowed.
  const int Combinations = Free == 1 ? 64 : Free == 2 ? 64 * 64 : 64 * 64 * 64;
  for (int C = 0; C < Combinations; ++C) {
    for (int K = 0; K < Free; ++K)
      Full[Have + K] = static_cast<Byte>(0x80 | ((C >> (6 * K)) & 0x3F));
    if (SoundSequence(Full, Length, Allow)) return true;
  }
  return false;
}

// What a decoder should report, its stop reason and counts, together with the units it should have
// written.
struct TRefResult {
  TOXCUTF8Decoded D;
  std::u16string Units;
};

// Decodes one character per turn and moves on only after storing it whole. Wherever it stops, the
// read count therefore points at the first byte of the character that stopped it, which is what
// the tested decoders must report too.
TRefResult ReferenceDecode(const TBytesV& In, Integer Capacity, bool Allow) {
  TRefResult R;
  size_t I = 0;
  auto Stop = [&](TOXCUTF8Stop S) {
    R.D = {static_cast<Integer>(I), static_cast<Integer>(R.Units.size()), S};
    return R;
  };
  while (I < In.size()) {
    // The room is checked before the next byte is looked at, so a full destination is reported
    // even when that byte is invalid. Input that ends exactly at the capacity has already left the
    // loop and counts as done.
    if (static_cast<Integer>(R.Units.size()) == Capacity) return Stop(TOXCUTF8Stop::DestFull);
    const Byte B = In[I];
    // Continuation bytes and leads from F8 up have no length and are refused at once. C0, C1 and
    // F5 to F7 do get a length here and fail the range check later.
    const int Length = B < 0x80 ? 1 : B < 0xC0 ? 0 : B < 0xE0 ? 2 : B < 0xF0 ? 3 : B < 0xF8 ? 4 : 0;
    if (Length == 0) return Stop(TOXCUTF8Stop::Invalid);
    if (Length == 1) {
      R.Units += static_cast<char16_t>(B);
      ++I;
      continue;
    }
    const int Have = static_cast<int>(std::min<size_t>(In.size() - I, static_cast<size_t>(Length)));
    // This has to come before SoundSequence, which reads the full length. A cut sequence is
    // truncated only if more bytes could still complete it; otherwise it is already invalid.
    if (Have < Length)
      return Stop(SoundPrefix(&In[I], Have, Length, Allow) ? TOXCUTF8Stop::Truncated : TOXCUTF8Stop::Invalid);
    if (!SoundSequence(&In[I], Length, Allow)) return Stop(TOXCUTF8Stop::Invalid);
    uint32_t Code = In[I] & (Length == 2 ? 0x1Fu : Length == 3 ? 0x0Fu : 0x07u);
    for (int K = 1; K < Length; ++K)
      Code = (Code << 6) | (In[I + K] & 0x3Fu);
    if (Code >= 0x10000) {
      // A pair is written whole or not at all. With one unit left, the character stays unread and
      // that unit unused.
      if (Capacity - static_cast<Integer>(R.Units.size()) < 2) return Stop(TOXCUTF8Stop::DestFull);
      // U+1D11E leaves 0xD11E after the subtraction, which gives the units D834 and DD1E. The low
      // half needs no subtraction, as 0x10000 has no bits in the lowest ten.
      R.Units += static_cast<char16_t>(0xD800 + ((Code - 0x10000) >> 10));
      R.Units += static_cast<char16_t>(0xDC00 + (Code & 0x3FF));
    } else {
      R.Units += static_cast<char16_t>(Code);
    }
    I += static_cast<size_t>(Length);
  }
  return Stop(TOXCUTF8Stop::Done);
}

// Runs every available variant on the same input and compares the stop reason, both counts, the
// units and the guard zone. A failed assertion leaves only this function, so the loops of the
// caller carry on.
void ExpectDecodesLikeReference(const TBytesV& In, Integer Capacity, bool Allow, const std::string& What) {
  const TRefResult Want = ReferenceDecode(In, Capacity, Allow);
  for (TOXCUTF8Variant V : Variants()) {
    // A guard zone behind the capacity catches writes past it.
    std::vector<Char> Out(static_cast<size_t>(Capacity) + 8, u'#');
    const TOXCUTF8Decoded Got =
        oxUTF8DecoderOf(V)(Out.data(), Capacity, In.data(), static_cast<Integer>(In.size()), Allow);
    const std::string Where = What + ", variant " + std::to_string(int(V)) + ", capacity " +
                              std::to_string(Capacity) + (Allow ? ", surrogates allowed" : "");
    ASSERT_EQ(int(Got.Stop), int(Want.D.Stop)) << Where;
    ASSERT_EQ(Got.Read, Want.D.Read) << Where;
    ASSERT_EQ(Got.Written, Want.D.Written) << Where;
    // Units between the written count and the capacity are not compared, so a decoder may store a
    // whole block there and count only part of it.
    ASSERT_EQ(std::u16string(Out.data(), static_cast<size_t>(Got.Written)), Want.Units) << Where;
    for (size_t K = static_cast<size_t>(Capacity); K < Out.size(); ++K)
      ASSERT_EQ(Out[K], u'#') << Where << ": written past the capacity";
  }
}

// Takes ints so that byte values above 0x7F can be listed without a cast.
TBytesV B(std::initializer_list<int> L) {
  TBytesV R;
  for (int X : L)
    R.push_back(static_cast<Byte>(X));
  return R;
}

// Sound and broken sequences, each with the surroundings it is put in.
const struct {
  // The name only labels a failure. Whether the bytes are sound is not recorded here, as the
  // reference decoder decides it.
  const char* Name;
  TBytesV Bytes;
} Sequences[] = {
    {"two bytes", B({0xC3, 0xA9})},
    {"least two", B({0xC2, 0x80})},
    {"most two", B({0xDF, 0xBF})},
    {"three bytes", B({0xE2, 0x82, 0xAC})},
    {"least three", B({0xE0, 0xA0, 0x80})},
    {"last before surrogates", B({0xED, 0x9F, 0xBF})},
    {"first after surrogates", B({0xEE, 0x80, 0x80})},
    {"U+FFFF", B({0xEF, 0xBF, 0xBF})},
    {"high surrogate encoded", B({0xED, 0xA0, 0x80})},
    {"low surrogate encoded", B({0xED, 0xBF, 0xBF})},
    {"four bytes", B({0xF0, 0x9D, 0x84, 0x9E})},
    {"last code point", B({0xF4, 0x8F, 0xBF, 0xBF})},
    {"stray continuation", B({0x80})},
    {"stray last continuation", B({0xBF})},
    {"overlong two", B({0xC0, 0x80})},
    {"overlong C1", B({0xC1, 0xBF})},
    {"overlong three", B({0xE0, 0x9F, 0xBF})},
    {"overlong four", B({0xF0, 0x8F, 0xBF, 0xBF})},
    {"above the last code point", B({0xF4, 0x90, 0x80, 0x80})},
    {"lead F5", B({0xF5, 0x80, 0x80, 0x80})},
    {"lead F8", B({0xF8, 0x88, 0x80, 0x80, 0x80})},
    {"lead FF", B({0xFF})},
    {"two broken", B({0xC3, 0x28})},
    {"three broken second", B({0xE2, 0x28, 0xAC})},
    {"three broken third", B({0xE2, 0x82, 0x28})},
    {"four broken last", B({0xF0, 0x9D, 0x84, 0x28})},
    {"two leads", B({0xC3, 0xC3, 0xA9})},
    {"three cut by a lead", B({0xE2, 0x82, 0xE2, 0x82, 0xAC})},
    {"lone lead two", B({0xC3})},
    {"lone lead three", B({0xE2, 0x82})},
    {"lone lead four", B({0xF0, 0x9D, 0x84})},
};

// ASCII, two-byte and three-byte text around the sequence, so that the blocks around it take the
// vector path.
const char* const Fillers[] = {"abcdefgh", "\xC3\xA9t\xC3\xA9 ", "\xE8\xAA\x9E\xE3\x81\x82 x",
                               "a\xD0\xB6\xE6\x9B\xB2\xCE\xBC"};

TBytesV Fill(const char* Pattern, size_t Count) {
  TBytesV R;
  const std::string P(Pattern);
  while (R.size() < Count)
    R.insert(R.end(), P.begin(), P.end());
  // Cut back to a whole character.
  R.resize(Count);
  // A complete multi-byte character at the end is dropped as well: a count of 2 on C3 A9 74 leaves
  // nothing. The result can thus be shorter than Count, so callers must go by its real size.
  while (!R.empty() && (R.back() & 0xC0) == 0x80)
    R.pop_back();
  if (!R.empty() && R.back() >= 0xC0) R.pop_back();
  return R;
}

TEST(UTF8Codec, EverySequenceAtEveryOffsetDecodesLikeTheReference) {
  for (const auto& S : Sequences)
    for (const char* Filler : Fillers)
      for (size_t Offset = 0; Offset < 66; ++Offset) {
        const TBytesV Before = Fill(Filler, Offset);
        // At the end, a lone lead is truncated and there is nothing behind it to read. In the
        // middle, the filler starts with a letter or a new lead, so the same bytes become invalid.
        for (bool AtEnd : {false, true}) {
          TBytesV In = Before;
          In.insert(In.end(), S.Bytes.begin(), S.Bytes.end());
          if (!AtEnd) {
            const TBytesV After = Fill(Filler, 40);
            In.insert(In.end(), After.begin(), After.end());
          }
          const std::string What = std::string(S.Name) + " after " + std::to_string(Before.size()) +
                                   " bytes of \"" + Filler + "\"" + (AtEnd ? " at the end" : "");
          // The input has at most 65 + 5 + 40 = 110 bytes and no byte yields more than one unit,
          // so a capacity of 200 never cuts the result short.
          for (bool Allow : {false, true})
            ExpectDecodesLikeReference(In, 200, Allow, What);
        }
      }
}

TEST(UTF8Codec, TheCapacityStopsDecodingAtEveryCharacter) {
  // Units of one and two per character, the capacity cutting anywhere, in and out of blocks.
  TBytesV In = Fill("a\xC3\xA9\xE8\xAA\x9E\xF0\x9F\x8E\xB5 \xD0\xB6", 90);
  // The invalid byte gives decoding a definite end. The text before it makes 48 units, so
  // capacities up to 48 stop with a full destination and larger ones reach this byte. At 4 the
  // first pair no longer fits, and only 3 units are written.
  In.push_back(0xFF);
  for (Integer Capacity = 0; Capacity <= 80; ++Capacity)
    ExpectDecodesLikeReference(In, Capacity, false, "mixed text");
}

// ---------------------------------------------------------------------------------------------
// Reference encoder: a lone surrogate becomes U+FFFD.

TBytesV ReferenceEncode(const std::u16string& In) {
  TBytesV R;
  // Appends one code point in the shortest form. U+20AC falls in the three-byte range and becomes
  // E2 82 AC.
  auto Put = [&](uint32_t Code) {
    if (Code < 0x80) {
      R.push_back(static_cast<Byte>(Code));
    } else if (Code < 0x800) {
      R.push_back(static_cast<Byte>(0xC0 | (Code >> 6)));
      R.push_back(static_cast<Byte>(0x80 | (Code & 0x3F)));
    } else if (Code < 0x10000) {
      R.push_back(static_cast<Byte>(0xE0 | (Code >> 12)));
      R.push_back(static_cast<Byte>(0x80 | ((Code >> 6) & 0x3F)));
      R.push_back(static_cast<Byte>(0x80 | (Code & 0x3F)));
    } else {
      R.push_back(static_cast<Byte>(0xF0 | (Code >> 18)));
      R.push_back(static_cast<Byte>(0x80 | ((Code >> 12) & 0x3F)));
      R.push_back(static_cast<Byte>(0x80 | ((Code >> 6) & 0x3F)));
      R.push_back(static_cast<Byte>(0x80 | (Code & 0x3F)));
    }
  };
  for (size_t I = 0; I < In.size(); ++I) {
    const uint32_t C = In[I];
    // Only a high half directly followed by a low half makes a pair, and a high half in last place
    // has no neighbour to look at.
    if (C >= 0xD800 && C <= 0xDBFF && I + 1 < In.size() && In[I + 1] >= 0xDC00 && In[I + 1] <= 0xDFFF) {
      // D83C DFB5 gives 0x10000 + 0xF000 + 0x3B5 = 0x1F3B5. The low half is used up as well, hence
      // the extra step.
      Put(0x10000 + ((C - 0xD800) << 10) + (In[I + 1] - 0xDC00u));
      ++I;
    } else {
      // Each lone half is replaced by itself, so a reversed pair becomes two replacement
      // characters, six bytes in all. In DBFF DBFF DC00 only the first half is alone.
      Put(C >= 0xD800 && C <= 0xDFFF ? 0xFFFD : C);
    }
  }
  return R;
}

void ExpectEncodesLikeReference(const std::u16string& In, const std::string& What) {
  const TBytesV Want = ReferenceEncode(In);
  const Integer Count = static_cast<Integer>(In.size());
  for (TOXCUTF8Variant V : Variants()) {
    // The room is what the codec itself asks for with this number of units. The 8 bytes behind it
    // must keep their fill value, while those between the result and the room may be overwritten.
    const size_t Room = static_cast<size_t>(oxUTF8EncodeRoom(Count));
    TBytesV Out(Room + 8, 0xEE);
    const Integer N = oxUTF8EncoderOf(V)(Out.data(), In.data(), Count);
    // A negative count is treated as no output, so it fails the comparison and does not form a
    // range that ends before it begins.
    ASSERT_EQ(TBytesV(Out.begin(), Out.begin() + std::max<Integer>(N, 0)), Want)
        << What << ", variant " << int(V);
    for (size_t K = Room; K < Out.size(); ++K)
      ASSERT_EQ(Out[K], 0xEE) << What << ", variant " << int(V) << ": written past the room";
  }
}

TEST(UTF8Codec, EveryUnitSequenceAtEveryOffsetEncodesLikeTheReference) {
  // Units that can or cannot pair up, and the last and first codes of each encoded length, with
  // both neighbours of the surrogate range.
  const struct {
    const char* Name;
    std::u16string Units;
  } Cases[] = {
      {"a pair", u"\U0001F3B5"},
      {"a lone high surrogate", std::u16string(1, char16_t(0xD83C))},
      {"a lone low surrogate", std::u16string(1, char16_t(0xDFB5))},
      {"a reversed pair", {char16_t(0xDFB5), char16_t(0xD83C)}},
      {"a high surrogate before a letter", {char16_t(0xD83C), u'x'}},
      {"two high surrogates and a low", {char16_t(0xDBFF), char16_t(0xDBFF), char16_t(0xDC00)}},
      {"the edges of the lengths", {0x7F, 0x80, 0x7FF, 0x800, 0xD7FF, 0xE000, 0xFFFF}},
  };
  const std::u16string Fillers16[] = {u"abcdefgh", u"\u00E9t\u00E9 ", u"\u8A9E\u3042 x",
                                      u"a\u0436\u66F2\u03BC"};
  for (const auto& C : Cases)
    for (const std::u16string& Filler : Fillers16)
      for (size_t Offset = 0; Offset < 40; ++Offset)
        for (bool AtEnd : {false, true}) {
          std::u16string In;
          while (In.size() < Offset)
            In += Filler;
          // The fillers contain no surrogate pairs, so the cut cannot split a character and the
          // tested units start exactly at Offset.
          In.resize(Offset);
          In += C.Units;
          // Without text behind it, a high surrogate is the last unit of the input, and the
          // encoder must not look beyond it for a partner.
          if (!AtEnd)
            for (int K = 0; K < 5; ++K)
              In += Filler;
          ExpectEncodesLikeReference(
              In, std::string(C.Name) + " at " + std::to_string(Offset) + (AtEnd ? " at the end" : ""));
        }
}

// ---------------------------------------------------------------------------------------------

TEST(UTF8Codec, RandomTextRoundTrips) {
  std::mt19937 Random(20240517);
  // Runs of one kind of character, as real text has them, with every kind mixed in.
  const uint32_t Ranges[][2] = {
      {0x20, 0x7E}, {0x80, 0x7FF}, {0x800, 0xD7FF}, {0xE000, 0xFFFF}, {0x10000, 0x10FFFF}};
  for (int Round = 0; Round < 300; ++Round) {
    std::u16string Units;
    const int Length = static_cast<int>(Random() % 400);
    // Length is the least number of units, not an exact one, as the last run is always finished. A
    // length of 0 gives an empty text.
    while (static_cast<int>(Units.size()) < Length) {
      const auto& R = Ranges[Random() % 5];
      for (int Run = 1 + static_cast<int>(Random() % 12); Run > 0; --Run) {
        // Both ends of a range are included, and the ranges leave out the surrogates. No unit is
        // then replaced while encoding, which the exact round trip depends on.
        const uint32_t Code = R[0] + Random() % (R[1] - R[0] + 1);
        if (Code >= 0x10000) {
          Units += static_cast<char16_t>(0xD800 + ((Code - 0x10000) >> 10));
          Units += static_cast<char16_t>(0xDC00 + (Code & 0x3FF));
        } else {
          Units += static_cast<char16_t>(Code);
        }
      }
    }
    // The bytes come from the reference encoder, so the decoders are judged on their own even if a
    // tested encoder is wrong.
    const TBytesV Bytes = ReferenceEncode(Units);
    ExpectEncodesLikeReference(Units, "round " + std::to_string(Round));
    for (TOXCUTF8Variant V : Variants()) {
      // The spare unit keeps the buffer from being empty when the text is.
      std::vector<Char> Out(Units.size() + 1);
      const TOXCUTF8Decoded D = oxUTF8DecoderOf(V)(Out.data(), static_cast<Integer>(Out.size()), Bytes.data(),
                                                   static_cast<Integer>(Bytes.size()), false);
      ASSERT_EQ(int(D.Stop), int(TOXCUTF8Stop::Done)) << "round " << Round << ", variant " << int(V);
      // The whole input must be consumed, as a correct text with a wrong read count would mislead
      // a caller that continues from there.
      ASSERT_EQ(D.Read, static_cast<Integer>(Bytes.size()));
      ASSERT_EQ(std::u16string(Out.data(), static_cast<size_t>(D.Written)), Units)
          << "round " << Round << ", variant " << int(V);
    }
  }
}

TEST(UTF8Codec, ModuleStartChoosesARunnableVariant) {
  // The variant in use has to be one this processor supports, and both function pointers must
  // belong to it, so that encoder and decoder are not chosen apart.
  EXPECT_TRUE(oxUTF8VariantSupported(oxUTF8Variant()));
  EXPECT_EQ(oxUTF8Decode, oxUTF8DecoderOf(oxUTF8Variant()));
  EXPECT_EQ(oxUTF8Encode, oxUTF8EncoderOf(oxUTF8Variant()));
}

}  // namespace
