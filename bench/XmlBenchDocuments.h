// The generated documents of the XML benchmarks: the same bytes on every run, about 20 MB each
// unless another size is asked for: a view-like tree with many attributes, a text-heavy one and
// one with non-ASCII text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <map>
#include <string>
#include <utility>

namespace XmlBench {

// Builds XML text in memory from a small pseudo-random generator and keeps the shared copies in
// static storage, so that callers can hold references for the whole run. Each maker starts its own
// TRandom from the same state, appends complete elements until the wanted size is reached, then
// closes the root. Adding, dropping or moving a draw changes what is generated after it, and
// figures taken before and after no longer compare.
constexpr size_t DocumentSize = 20 * 1000 * 1000;

class TRandom {
 public:
  // A 64-bit xorshift step. Each of the three lines is reversible, so a state that is not zero
  // never becomes zero; from zero it would return zero forever. The result is bits 16 to 47 of the
  // state.
  uint32_t Next() noexcept {
    FState ^= FState << 13;
    FState ^= FState >> 7;
    FState ^= FState << 17;
    return static_cast<uint32_t>(FState >> 16);
  }
  uint32_t Below(uint32_t N) noexcept { return Next() % N; }

 private:
  uint64_t FState = 0x9E3779B97F4A7C15ull;
};

constexpr const char* ControlKinds[] = {"Button", "Label", "Image", "Slider", "Panel", "TrackBar", "Text"};
// MakeViewDocument picks from this list with the literal 20, its present length, so removing a
// word means changing those calls too.
constexpr const char* Words[] = {"play",  "pause", "the",    "skin",  "volume", "of",    "track",
                                 "and",   "list",  "window", "shows", "a",      "light", "dark",
                                 "title", "next",  "in",     "theme", "button", "image"};
// Cyrillic, Greek, CJK, and a symbol outside the basic plane (a surrogate pair in UTF-16).
constexpr const char* WideWords[] = {"громкость", "дорожка", "окно",  "μουσική", "παύση",
                                     "再生",      "音量",    "曲名",  "スキン",  "🎵",
                                     "Übersicht", "lecture", "piste", "ñandú",   "каталог"};

inline void Indent(std::string& Out, int Depth) {
  Out += '\n';
  Out.append(static_cast<size_t>(Depth) * 2, ' ');
}

// A view file: nested containers of controls, each with a dozen placement and style attributes.
inline std::string MakeViewDocument(size_t Size = DocumentSize) {
  TRandom Random;
  std::string Out = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<View Name=\"Main\" Version=\"2\">";
  int Id = 0;
  // The size is tested only between containers, so the result runs past Size by up to one
  // container and the closing tag; a Size of 0 gives an empty View.
  while (Out.size() < Size) {
    Indent(Out, 1);
    // Containers and controls share one counter, which keeps the names unique: Group1 is followed
    // by, say, Button2 and Label3.
    Out += "<Container Name=\"Group" + std::to_string(++Id) + "\" Layout=\"Anchors\" Align=\"alClient\">";
    const uint32_t Controls = 5 + Random.Below(20);
    for (uint32_t I = 0; I < Controls; ++I) {
      Indent(Out, 2);
      const char* Kind = ControlKinds[Random.Below(std::size(ControlKinds))];
      Out += "<Control Class=\"";
      Out += Kind;
      // Widths run from 16 to 315, and the colour is six digits from 100000 to 999998 after $FF,
      // so its length does not vary.
      Out += "\" Name=\"" + std::string(Kind) + std::to_string(++Id) + "\" Left=\"" +
             std::to_string(Random.Below(800)) + "\" Top=\"" + std::to_string(Random.Below(600)) +
             "\" Width=\"" + std::to_string(16 + Random.Below(300)) + "\" Height=\"" +
             std::to_string(16 + Random.Below(100)) +
             "\" Anchors=\"akLeft,akTop\" Visible=\"1\" Enabled=\"true\" Color=\"$FF" +
             std::to_string(100000 + Random.Below(899999)) + "\" Hint=\"" + Words[Random.Below(20)] + " " +
             Words[Random.Below(20)] + "\" Image=\"images/" + Words[Random.Below(20)] +
             ".png\" Placement=\"w-" + std::to_string(Random.Below(50)) + "\"";
      if (Random.Below(3) == 0) {
        Out += ">";
        Indent(Out, 3);
        Out += "<Caption>" + std::string(Words[Random.Below(20)]) + " &amp; " + Words[Random.Below(20)] +
               "</Caption>";
        Indent(Out, 2);
        Out += "</Control>";
      } else {
        Out += "/>";
      }
    }
    Indent(Out, 1);
    Out += "</Container>";
  }
  Out += "\n</View>\n";
  return Out;
}

// Paragraphs of running text with a few references, comments and CDATA sections.
inline std::string MakeTextDocument(const char* const* Vocabulary, size_t VocabularySize,
                                    size_t Size = DocumentSize) {
  TRandom Random;
  std::string Out = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Help>\n";
  while (Out.size() < Size) {
    Out += "  <Topic Title=\"";
    Out += Vocabulary[Random.Below(static_cast<uint32_t>(VocabularySize))];
    Out += "\">\n";
    const uint32_t Paragraphs = 1 + Random.Below(6);
    for (uint32_t P = 0; P < Paragraphs; ++P) {
      Out += "    <P>";
      const uint32_t Count = 40 + Random.Below(300);
      for (uint32_t W = 0; W < Count; ++W) {
        if (W > 0) Out += Random.Below(40) == 0 ? "\n      " : " ";
        Out += Vocabulary[Random.Below(static_cast<uint32_t>(VocabularySize))];
        // These 13 bytes of references stand for three characters, so the text value is not a
        // plain copy of its source.
        if (Random.Below(60) == 0) Out += " &lt;&amp;&gt;";
      }
      Out += "</P>\n";
    }
    if (Random.Below(4) == 0) Out += "    <!-- reviewed -->\n";
    if (Random.Below(8) == 0) Out += "    <Code><![CDATA[if (a < b && c > d) { run(); }]]></Code>\n";
    Out += "  </Topic>\n";
  }
  Out += "</Help>\n";
  return Out;
}

// The values serve as benchmark arguments and as indexes into the label arrays of the benchmark
// programs, so the order here and there must agree.
enum TDocumentKind { dkView, dkText, dkNonAscii };

inline const std::string& Document(int64_t Kind) {
  static const std::string View = MakeViewDocument();
  static const std::string Text = MakeTextDocument(Words, std::size(Words));
  static const std::string Wide = MakeTextDocument(WideWords, std::size(WideWords));
  return Kind == dkView ? View : Kind == dkText ? Text : Wide;
}

// The same kinds at another size, made on first use and kept.
inline const std::string& Document(int64_t Kind, size_t Size) {
  if (Size == DocumentSize) return Document(Kind);
  // Map nodes do not move when others are added, so references returned earlier stay valid.
  static std::map<std::pair<int64_t, size_t>, std::string> Made;
  // A new key starts with an empty string, which means not made yet; a finished document is never
  // empty, since it has at least its declaration and root.
  std::string& Bytes = Made[{Kind, Size}];
  if (Bytes.empty())
    Bytes = Kind == dkView   ? MakeViewDocument(Size)
            : Kind == dkText ? MakeTextDocument(Words, std::size(Words), Size)
                             : MakeTextDocument(WideWords, std::size(WideWords), Size);
  return Bytes;
}

}  // namespace XmlBench
