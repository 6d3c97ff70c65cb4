// Helpers of the document-model tests: a compact text of a tree, loading from bytes and saving
// to bytes.
#pragma once

#include <string>

#include "OXC.FileFormats.XML.ReaderSupport.h"
#include "OXC/Base/OXC.FileFormats.XML.h"

#include "TestSupport.h"

namespace xmldoctest {

// name[attr=value,...]{value}(child child ...); values are escaped as in the reader traces.
inline std::string Dump(const TOXCXMLNode* Node) {
  std::string S = U8(Node->NodeName());
  if (Node->Attributes()->Count() > 0) {
    S += "[";
    bool First = true;
    for (const TOXCXMLAttribute& A : Node->Attributes()->Items()) {
      if (!First) S += ",";
      First = false;
      S += U8(A.Name) + "=" + xmltest::Escaped(A.Value);
    }
    S += "]";
  }
  if (!Node->NodeValue().empty()) S += "{" + xmltest::Escaped(Node->NodeValue()) + "}";
  if (Node->Count() > 0) {
    S += "(";
    for (Integer I = 0; I < Node->Count(); ++I) {
      if (I) S += " ";
      S += Dump(Node->GetSubNode(I));
    }
    S += ")";
  }
  return S;
}

// The document's root as Dump gives it; "" for an empty document.
inline std::string DumpDocument(const TOXCXMLDocument& Document) {
  std::string S;
  for (const TOXCXMLNode* Root : Document.SubNodes())
    S += Dump(Root);
  return S;
}

inline std::string Bytes(TMemoryStream& Stream) {
  return std::string(static_cast<const char*>(Stream.Memory()), static_cast<size_t>(Stream.Size()));
}

inline std::string Save(TOXCXMLDocument& Document,
                        TOXCXMLDocumentFormatSettings Settings = TOXCXMLDocumentFormatSettings::Default()) {
  TMemoryStream Stream;
  Document.SaveToStream(&Stream, Settings);
  return Bytes(Stream);
}

inline void Load(TOXCXMLDocument& Document, const std::string& Data, Int64 Step = 1 << 20) {
  xmltest::TStepStream Stream(Data, Step);
  Document.LoadFromStream(&Stream);
}

// The tree, or "!" and the class name, message and position of what the load raised.
inline std::string Outcome(const std::string& Data, Int64 Step = 1 << 20) {
  TOXCXMLDocument Document;
  try {
    Load(Document, Data, Step);
  } catch (const EOXCXMLException& E) {
    return "!" + U8(E.ClassName()) + ":" + U8(E.Message()) + "@" + std::to_string(E.LineNumber()) + ":" +
           std::to_string(E.LinePosition()) + (Document.Count() ? " (not empty)" : "");
  } catch (const Exception& E) {
    return "!" + U8(E.ClassName()) + ":" + U8(E.Message()) + (Document.Count() ? " (not empty)" : "");
  }
  return DumpDocument(Document);
}

}  // namespace xmldoctest
