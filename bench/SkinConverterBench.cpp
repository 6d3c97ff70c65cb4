// The converter on a generated 2500 skin of 300 views against libxml2 doing the XML work the six
// steps stand on: every XML member parsed and written back indented, six times over.
// - Ours: TEKOSkinConverter::Execute (skin, 4200) on a fresh container holding the skin's members
//   (the container is filled while the clock is stopped), so all six steps run with their renames,
//   copies and added members;
// - Peer: six rounds over the same XML members, each parsing what the previous round wrote with
//   xmlReadMemory and writing it with xmlDocDumpFormatMemory (indented); goal: at most 1.5 times.
// The views are made here from a fixed seed: trees of about 60 elements of 8 attributes, whose
// names mix the ids the steps look for (the 2700 control names, the file chooser's, the sleep
// timer's, the playlist's) with names no step knows, under views\ and the device folders; their
// member names cover the views the steps treat apart (main, player, playlist, item, sleep timer,
// navigator, dsp). Before timing, the program upgrades the skin once and ends if the result is
// not a 4200 skin with the summary view. Report the ratio of the Ours_ median to the Peer_
// median, with the spread of the repetitions.
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "SkinBenchSupport.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Converter.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.h"

namespace {

constexpr int ViewCount = 300;
constexpr int Rounds = 6;
constexpr int LibXml2Options = XML_PARSE_NONET | XML_PARSE_NOBLANKS;

struct TMember {
  UnicodeString Name;
  std::string Bytes;
  bool Xml = false;
};

std::vector<TMember> Members;

// ---------------------------------------------------------------------------------------------
// The generated skin

const char* const KnownNames[] = {
    "btnPlay",
    "btnPause",
    "btnNext",
    "btnPrev",
    "btnMenu",
    "btnPLAdd",
    "btnPLSearchMode",
    "btnPLDeleteMode",
    "btnPLSortMode",
    "lvPlaylist",
    "tcSongName",
    "sbSeekBar",
    "ivCAD",
    "qfiTitle",
    "slEqBand3",
    "lbCaption",
    "fileChooser.label.text",
    "fileChooser.mark.type",
    "navigator.list",
    "dialogs.playlist.list",
    "dialogs.sleepTimer.value.atEndOfPlaylist",
    "common.playlist",
};
const char* const Classes[] = {
    "com.orvo.skinengine.controls.SkinnedContainer",
    "com.orvo.skinengine.controls.SkinnedLabel",
    "com.orvo.skinengine.controls.SkinnedButton",
    "com.orvo.skinengine.controls.SkinnedImageDisplay",
    "com.orvo.skinengine.controls.SkinnedDragSortListView",
};

class TViewWriter {
 public:
  explicit TViewWriter(unsigned Seed) : FRandom(Seed) {}

  std::string View(int Elements) {
    FText = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n";
    FLeft = Elements;
    Element(0, "pnlRoot");
    return FText;
  }

 private:
  std::string Name() {
    const unsigned Pick = FRandom() % 4;
    if (Pick == 0) return "_custom" + std::to_string(FRandom() % 1000);
    if (Pick == 1) return "pnlPLBottom";
    return KnownNames[FRandom() % std::size(KnownNames)];
  }

  void Element(int Depth, const std::string& ElementName) {
    --FLeft;
    const std::string Class = Classes[FRandom() % std::size(Classes)];
    std::string Indent(size_t(Depth) * 2, ' ');
    FText += Indent + "<" + Class + " name=\"" + ElementName + "\" placement_anchors=\"1 1 0 0\"" +
             " placement_margins=\"" + std::to_string(FRandom() % 64) + " 8 0 0\" placement_size=\"" +
             std::to_string(FRandom() % 400) + " 48\" binder=\"old.binder\" text_size=\"" +
             std::to_string(12 + FRandom() % 30) + "\" text_color=\"@colors.text\" background_color=\"#FF" +
             std::to_string(100000 + FRandom() % 800000) + "\"";
    const int Children = Depth < 4 && FLeft > 0 ? int(FRandom() % 5) : 0;
    if (Children == 0) {
      FText += "/>\n";
      return;
    }
    FText += ">\n";
    for (int I = 0; I < Children && FLeft > 0; ++I)
      Element(Depth + 1, Name());
    FText += Indent + "</" + Class + ">\n";
  }

  std::mt19937 FRandom;
  std::string FText;
  int FLeft = 0;
};

std::string SkinXml() {
  std::string Text =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
      "<skin name=\"Generated\" author=\"bench\" density=\"1.5\" version=\"2500\" colorationMode=\"1\">\n"
      "  <colors>\n";
  for (int I = 0; I < 60; ++I)
    Text += "    <color name=\"color" + std::to_string(I) + "\" value=\"255 " + std::to_string(I) +
            " 40 90\"/>\n";
  return Text + "  </colors>\n</skin>\n";
}

void MakeSkin() {
  // The views the steps treat apart, in each of three folders, then plain views up to the count.
  const char* const Special[] = {"main",
                                 "main.player",
                                 "main.playlist",
                                 "common.playlist",
                                 "common.playlist.item",
                                 "filedialog.files.item",
                                 "sleeptimer",
                                 "navigator",
                                 "dspmanager"};
  const char* const Folders[] = {"views\\", "views\\phone\\", "views\\tablet\\"};
  Members.push_back({u"skin.xml", SkinXml(), true});
  TViewWriter Writer(2500);
  int Made = 0;
  for (const char* Folder : Folders)
    for (const char* View : Special) {
      Members.push_back({UTF8ToString(std::string(Folder) + View + ".xml"), Writer.View(60), true});
      ++Made;
    }
  for (int I = 0; Made < ViewCount; ++I, ++Made)
    Members.push_back({UTF8ToString(std::string(Folders[I % 3]) + "view" + std::to_string(I) + ".xml"),
                       Writer.View(60), true});
  // Members no step reads.
  Members.push_back({u"skin.png", std::string(200000, '\x5A'), false});
  Members.push_back({u"logo.png", std::string(20000, '\x33'), false});
}

TOwned<TEKOSkin> FreshSkin() {
  auto Skin = MakeOwned<TEKOSkin>();
  for (const TMember& M : Members) {
    TMemoryStream* Stream = Skin->Files()->OpenWrite(M.Name);
    Stream->WriteBuffer(M.Bytes.data(), Int64(M.Bytes.size()));
  }
  Skin->Details()->SetVersion(2500);
  return Skin;
}

size_t XmlBytes() {
  size_t Total = 0;
  for (const TMember& M : Members)
    if (M.Xml) Total += M.Bytes.size();
  return Total;
}

int Prepare() {
  MakeSkin();
  try {
    auto Skin = FreshSkin();
    TEKOSkinConverter::Execute(Skin.get(), 4200);
    if (Skin->Details()->Version() != 4200 ||
        !Skin->Files()->Contains(u"views\\common.playlist.summary.xml")) {
      std::fprintf(stderr, "the upgrade did not give a 4200 skin\n");
      return 1;
    }
    std::fprintf(stderr, "2500 skin: %zu members, %zu bytes of XML; %d members after the upgrade\n",
                 Members.size(), XmlBytes(), Skin->Files()->Count());
  } catch (const Exception& E) {
    std::fprintf(stderr, "the upgrade failed: %s\n", StringToUTF8(E.Message()).c_str());
    return 1;
  }
  return 0;
}

// ---------------------------------------------------------------------------------------------

void BM_Ours_Upgrade(benchmark::State& State) {
  for (auto _ : State) {
    State.PauseTiming();
    auto Skin = FreshSkin();
    State.ResumeTiming();
    TEKOSkinConverter::Execute(Skin.get(), 4200);
    benchmark::DoNotOptimize(Skin->Files());
    State.PauseTiming();
    Skin.reset();
    State.ResumeTiming();
  }
  State.SetBytesProcessed(State.iterations() * Int64(XmlBytes()) * Rounds);
}

void BM_Peer_LibXml2SixRounds(benchmark::State& State) {
  std::vector<std::string> Texts;
  for (auto _ : State) {
    State.PauseTiming();
    Texts.clear();
    for (const TMember& M : Members)
      if (M.Xml) Texts.push_back(M.Bytes);
    State.ResumeTiming();
    for (int Round = 0; Round < Rounds; ++Round)
      for (std::string& Text : Texts) {
        xmlDocPtr Doc = xmlReadMemory(Text.data(), int(Text.size()), "view.xml", nullptr, LibXml2Options);
        if (!Doc) {
          State.SkipWithError("libxml2 did not parse a view");
          return;
        }
        xmlChar* Memory = nullptr;
        int Size = 0;
        xmlDocDumpFormatMemory(Doc, &Memory, &Size, 1);
        Text.assign(reinterpret_cast<const char*>(Memory), size_t(Size));
        xmlFree(Memory);
        xmlFreeDoc(Doc);
      }
    benchmark::DoNotOptimize(Texts.data());
  }
  State.SetBytesProcessed(State.iterations() * Int64(XmlBytes()) * Rounds);
}

BENCHMARK(BM_Ours_Upgrade)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Peer_LibXml2SixRounds)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  xmlInitParser();
  const std::string Peer = std::string("libxml2 ") + xmlParserVersion +
                           ": xmlReadMemory and xmlDocDumpFormatMemory over every XML member, six rounds";
  const int Result = oxSkinAudioBenchMain(argc, argv, Peer.c_str(), Prepare, [] { Members.clear(); });
  xmlCleanupParser();
  return Result;
}
