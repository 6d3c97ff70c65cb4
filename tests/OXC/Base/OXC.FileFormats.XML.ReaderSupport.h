// Helpers of the XML reader tests: streams that hand out their bytes in small pieces, and a
// compact trace of the nodes a reader reports.
#pragma once

#include <algorithm>
#include <cstring>
#include <string>

#include "OXC/Base/OXC.FileFormats.XML.Reader.h"
#include "platform/rtl/System.Streams.h"

#include "TestSupport.h"

namespace xmltest {

// A read-only stream over bytes that returns at most Step bytes per Read.
class TStepStream : public TStream {
 public:
  // The bytes are taken by value, so the stream keeps its own copy however short-lived the
  // argument was. A step of zero or less makes the stream look empty.
  TStepStream(std::string ABytes, Int64 AStep) : FBytes(std::move(ABytes)), FStep(AStep) {}
  Int64 Read(void* Buffer, Int64 Count) override {
    // The smallest of the request, the step and the rest; at the end the rest is 0, and after a
    // Seek beyond the end it is negative, so both read as the end.
    const Int64 N = std::min({Count, FStep, static_cast<Int64>(FBytes.size()) - FPos});
    if (N <= 0) return 0;
    std::memcpy(Buffer, FBytes.data() + FPos, static_cast<size_t>(N));
    FPos += N;
    // Counts only reads that hand out bytes: "<a/>" at step 1 gives 4, without the last, empty
    // read.
    ++FReads;
    return N;
  }
  Int64 Write(const void*, Int64) override { return 0; }
  Int64 Seek(Int64 Offset, TSeekOrigin Origin) override {
    if (Origin == soBeginning) FPos = Offset;
    if (Origin == soCurrent) FPos += Offset;
    if (Origin == soEnd) FPos = static_cast<Int64>(FBytes.size()) + Offset;
    return FPos;
  }
  Int64 Reads() const { return FReads; }

 private:
  std::string FBytes;
  Int64 FStep;
  Int64 FPos = 0;
  Int64 FReads = 0;
};

// Keeps a trace on one line. The conversion to UTF-8 comes last, on the whole string, so that
// surrogate pairs are not torn apart.
inline std::string Escaped(const UnicodeString& S) {
  UnicodeString R;
  for (Char C : S) {
    if (C == u'\n')
      R += u"\\n";
    else if (C == u'\t')
      R += u"\\t";
    else if (C == u'\r')
      R += u"\\r";
    else
      R += C;
  }
  return StringToUTF8(R);
}

// One node as text: <a x=1>, </a>, T(text), W(ws), S(significant ws), C(cdata), #(comment),
// ?target(data), ?xml(declaration); WithPositions adds @line:position.
inline std::string NodeText(TOXCXMLReader& R, bool WithPositions = false) {
  std::string S;
  // Taken first, because on an attribute Name() gives the attribute's name.
  const std::string Name = U8(R.Name());
  switch (R.NodeType()) {
    case TOXCXMLNodeType::Element: {
      S = "<" + Name;
      const bool Empty = R.IsEmptyElement();
      // The node's own value is used, since the reader's GetValue trims and " 1 " would show as
      // "1".
      while (R.MoveToNextAttribute())
        S += " " + U8(R.Name()) + "=" + Escaped(R.CurrentNode()->GetValue());
      // Without this step the position added below would be that of the last attribute.
      R.MoveToElement();
      S += Empty ? "/>" : ">";
      break;
    }
    case TOXCXMLNodeType::EndElement:
      S = "</" + Name + ">";
      break;
    case TOXCXMLNodeType::Text:
      S = "T(" + Escaped(R.GetValue()) + ")";
      break;
    case TOXCXMLNodeType::Whitespace:
      // The reader's value of a Whitespace node is trimmed to nothing, so the node is asked.
      S = "W(" + Escaped(R.CurrentNode()->GetValue()) + ")";
      break;
    case TOXCXMLNodeType::SignificantWhitespace:
      S = "S(" + Escaped(R.CurrentNode()->GetValue()) + ")";
      break;
    case TOXCXMLNodeType::CDATA:
      S = "C(" + Escaped(R.GetValue()) + ")";
      break;
    case TOXCXMLNodeType::Comment:
      S = "#(" + Escaped(R.GetValue()) + ")";
      break;
    case TOXCXMLNodeType::ProcessingInstruction:
      S = "?" + Name + "(" + Escaped(R.GetValue()) + ")";
      break;
    case TOXCXMLNodeType::XmlDeclaration:
      S = "?xml(" + Escaped(R.GetValue()) + ")";
      break;
    default:
      S = "?";
      break;
  }
  if (WithPositions) S += "@" + std::to_string(R.LineNumber()) + ":" + std::to_string(R.LinePosition());
  return S;
}

// Every node of the document, blank-separated; an error ends the trace with "!message".
inline std::string Trace(const std::string& Bytes, const TOXCXMLReaderSettings& Settings = {},
                         Int64 Step = 1 << 20, bool WithPositions = false) {
  TStepStream Stream(Bytes, Step);
  std::string Out;
  try {
    auto Reader = TOXCXMLReader::CreateReader(Settings, &Stream);
    try {
      while (Reader->Read()) {
        // The blank is added before NodeText runs. An error raised while NodeText fetches a value
        // therefore leaves two blanks before "!", an error from Read only one.
        if (!Out.empty()) Out += " ";
        Out += NodeText(*Reader, WithPositions);
      }
    } catch (const Exception& E) {
      if (!Out.empty()) Out += " ";
      Out += "!" + U8(E.Message());
    }
  } catch (const Exception& E) {
    Out += "!" + U8(E.Message());
  }
  return Out;
}

// Gives the message alone, or an empty string if the document read without error. The last " !" is
// searched, so neither the documents nor the messages used here may contain that pair.
inline std::string ErrorOf(const std::string& Bytes, const TOXCXMLReaderSettings& Settings = {}) {
  const std::string T = Trace(Bytes, Settings);
  if (!T.empty() && T[0] == '!') return T.substr(1);
  const size_t P = T.rfind(" !");
  return P == std::string::npos ? std::string() : T.substr(P + 2);
}

}  // namespace xmltest
