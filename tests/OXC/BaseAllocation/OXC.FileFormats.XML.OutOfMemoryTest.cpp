#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "FailingAllocator.h"
#include "OXC/Base/OXC.FileFormats.XML.h"
#include "OXC/Base/OXC.Utils.Logger.h"

namespace {

// Enough nodes that freeing what a load built needs a deep and wide walk.
std::string Sample() {
  std::string S = "<r>";
  for (int I = 0; I < 3000; ++I)
    S += "<e name=\"element-" + std::to_string(I) + "\"><f>a value long enough for the heap</f></e>";
  return S + "<d><d><d><d>deep</d></d></d></d></r>";
}

std::string SavedAs(const std::string& Text, TOXCXMLDocumentFormatSettings Settings) {
  TOXCXMLDocument Doc;
  TMemoryStream In;
  In.WriteBuffer(Text.data(), static_cast<Int64>(Text.size()));
  In.SetPosition(0);
  Doc.LoadFromStream(&In);
  TMemoryStream Out;
  Doc.SaveToStream(&Out, Settings);
  return std::string(static_cast<const char*>(Out.Memory()), static_cast<size_t>(Out.Size()));
}

// Allocations a whole load from memory takes, so that failures can be placed across all of it.
long AllocationsOfLoad(const std::string& Bytes) {
  TMemoryStream In;
  In.WriteBuffer(Bytes.data(), static_cast<Int64>(Bytes.size()));
  In.SetPosition(0);
  TOXCXMLDocument Doc;
  failalloc::ResetCount();
  Doc.LoadFromStream(&In);
  return failalloc::Allocations();
}

std::vector<long> FailurePoints(long Total) {
  std::vector<long> Points{0, 1, 2, 5, 10, 50};
  for (int Step = 1; Step < 12; ++Step)
    Points.push_back(Total * Step / 12);
  Points.push_back(Total - 1);
  return Points;
}

}  // namespace

// Memory that runs out anywhere in a load (and stays out while the load cleans up) ends in the
// load's own error: the stream form raises, the document is empty; nothing terminates.
TEST(XMLDocumentOutOfMemory, AStreamLoadRaisesAndLeavesTheDocumentEmpty) {
  const std::string Text = Sample();
  for (const std::string& Bytes : {Text, SavedAs(Text, TOXCXMLDocumentFormatSettings::Binary())}) {
    const long Total = AllocationsOfLoad(Bytes);
    ASSERT_GT(Total, 3000);
    for (const bool Once : {false, true})
      for (const long At : FailurePoints(Total)) {
        TMemoryStream In;
        In.WriteBuffer(Bytes.data(), static_cast<Int64>(Bytes.size()));
        In.SetPosition(0);
        TOXCXMLDocument Doc;
        bool Raised = false;
        failalloc::Arm(At, Once);
        try {
          Doc.LoadFromStream(&In);
        } catch (const std::bad_alloc&) {
          Raised = true;
        } catch (const Exception&) {
          Raised = true;  // the reader may report it as its own error
        }
        failalloc::Disarm();
        ASSERT_TRUE(failalloc::Struck()) << At;
        // Without an error the failure came after the root was complete and was logged.
        if (Raised) {
          EXPECT_EQ(Doc.Count(), 0) << "failure at allocation " << At << (Once ? " once" : "");
        }
      }
  }
}

// LoadFromFile never raises, also when memory runs out.
TEST(XMLDocumentOutOfMemory, AFileLoadReturnsAnEmptyDocument) {
  const std::filesystem::path Dir =
      std::filesystem::temp_directory_path() / ("xmldoc-oom-" + std::to_string(getpid()));
  std::filesystem::create_directories(Dir);
  const UnicodeString SavedLog = LogFileName();
  SetLogFileName(UTF8ToString((Dir / "log.txt").string()));
  const std::string Text = Sample();
  const std::string Path = (Dir / "doc.xml").string();
  std::ofstream(Path, std::ios::binary) << Text;
  const long Total = AllocationsOfLoad(Text);
  const UnicodeString Name = UTF8ToString(Path);
  for (const long At : FailurePoints(Total)) {
    TOXCXMLDocument Doc;
    Doc.Add(u"old");
    bool Raised = false;
    failalloc::Arm(At);
    try {
      Doc.LoadFromFile(Name);
    } catch (...) {
      Raised = true;
    }
    failalloc::Disarm();
    EXPECT_FALSE(Raised) << At;
    // Empty, or whole when the failure came after the root was complete.
    EXPECT_TRUE(Doc.Count() == 0 || Doc.GetSubNode(0)->Count() == 3001) << At;
  }
  // And with memory back, the same file loads whole.
  TOXCXMLDocument Doc;
  Doc.LoadFromFile(UTF8ToString(Path));
  ASSERT_EQ(Doc.Count(), 1);
  EXPECT_EQ(Doc.GetSubNode(0)->Count(), 3001);
  SetLogFileName(SavedLog);
  std::filesystem::remove_all(Dir);
}
