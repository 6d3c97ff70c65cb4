// Save-time optimisation of the skin archive's members. Two process-wide switches steer it (the
// editor's settings set them, from any thread, hence atomics), and every writer of an XML member
// (the view filer, the re-saving of XML members before the archive is written) takes its form
// from one function here, so that a view file saved by the filer already has the form the
// archive save would give it.
//
// Before a save every member gets a task of its own (TEKOSkinFiles::Optimize runs them all and
// waits): XML members are parsed and written again in the switch's form, PNG members are handed
// to the external optimisers on a temporary copy. Nothing a tool does can damage a member: a run
// counts only when the tool ends by itself with status 0 within the time limit, and its file is
// taken only when it is smaller, decodes as a PNG and keeps the member's width and height. A
// member is never emptied half-way: its new bytes are made aside and taken whole.
#pragma once

#include <atomic>
#include <vector>

#include "OXC/Base/OXC.FileFormats.XML.h"
#include "OXC/Base/OXC.Threading.Pool.h"
#include "platform/rtl/System.Streams.h"
#include "platform/rtl/System.h"

// Shrink PNG members with the external tools; true at start-up.
extern std::atomic<Boolean> OptimizePNG;
// Write XML members compactly; true at start-up.
extern std::atomic<Boolean> OptimizeXML;

// Text XML with its three flags (indentation, a new line per attribute and the one no writer
// reads) all the opposite of OptimizeXML: one compact line when it is on, indented with one
// attribute per line when it is off.
TOXCXMLDocumentFormatSettings GetXMLSaveSettings() noexcept;

// ---------------------------------------------------------------------------------------------
// The external tools. Each template is the tool's argument vector without the file, which every
// run appends: the tool's full path, then its arguments one element each; empty when the tool was
// not found, and then it is skipped. They are set at start-up (or by a test) while no save runs,
// and only read by the tasks.

// optipng, lossless, for every PNG member: path, "-strip", "all".
const std::vector<UnicodeString>& OptiPNGTemplate() noexcept;
// pngquant, lossy, for previews before optipng: path, "--force", "--ext=", "--strip",
// "--quality=80-100". "--ext=" with "--force" makes it rewrite the given file in place.
const std::vector<UnicodeString>& PNGQuantTemplate() noexcept;

// Looks for each tool as ToolsFolder + "optipng" (+ "pngquant"), then in every folder of
// SearchPath (a list separated by ":" like PATH; empty entries are skipped, never the current
// folder), taking the first executable file; sets both templates.
void FindOptimizeTools(const UnicodeString& ToolsFolder, const UnicodeString& SearchPath);
void ClearOptimizeTools() noexcept;

// How long one tool run may take, in milliseconds; 60 000 at start-up. A run still going at the
// limit is killed with everything it started, and the member stays as it was.
Cardinal OptimizeToolTimeLimit() noexcept;
void SetOptimizeToolTimeLimit(Cardinal Milliseconds) noexcept;

// Start-up: the tools of the program's "Tools/" folder, else of PATH. Module end: none.
void InitializeOptimize();
void FinalizeOptimize() noexcept;

// ---------------------------------------------------------------------------------------------
// The optimisation of one member, as a background task. It reads and writes only its member's
// stream (borrowed: the container keeps it alive while the task runs) and its own temporary file.
class TEKOOptimizeStream : public TOXCTask {
  OXC_CLASS(TEKOOptimizeStream, TOXCTask)
 public:
  TEKOOptimizeStream(TMemoryStream* AStream, const UnicodeString& AName);

  TMemoryStream* Stream() const noexcept { return FStream; }
  const UnicodeString& Name() const noexcept { return FName; }
  UnicodeString GetName() override { return FName; }

 protected:
  // Rewinds the member; ".xml" (any case) is written again in the switch's form, a member that
  // does not parse raising the parser's error with its bytes untouched; ".png" (any case) goes
  // through the tools when OptimizePNG is on (pngquant and then optipng for a name ending
  // "preview.png" in any case, else optipng alone); every other member is left alone. The member
  // is at position 0 afterwards.
  void Execute() override;

 private:
  void OptimizeXMLMember();
  void OptimizePNGMember(const std::vector<const std::vector<UnicodeString>*>& Tools);

  TMemoryStream* FStream = nullptr;
  UnicodeString FName;
};
