// Track-info templates such as "%R - %T": the template dialect extended with macros for the tags,
// stream information and file properties of one track, a few functions, and a context that binds a
// template to one track and its place in a list. The editor has no real tracks, so it formats the
// templates of its labels against a demo track with fixed sample values (TOXRFileInfoPreview).
//
// The dialect never raises on a syntax error: a faulty template shows the text compiled before
// the fault, or its own source text.
#pragma once

#include "OXC/Base/OXC.Expressions.FormatString.h"
#include "audio/OXR.FileInfo.h"

namespace OXRFileInfoFormatterConst {
// Raised when a track macro runs without a context that holds a track.
inline constexpr const char16_t* SNoTrack = u"No track to format";
}  // namespace OXRFileInfoFormatterConst

// Function categories of the track-info templates, after those of the plain templates.
inline constexpr Byte fcTrack = 10;
inline constexpr Byte fcFile = 11;

// What the macros read: the track, its position in its list and two values fetched on first use.
class TOXRFileInfoFormatStringContext : public TObject {
  OXC_CLASS(TOXRFileInfoFormatStringContext, TObject)
 public:
  TOXRFileInfoFormatStringContext() = default;

  // Binds the context to a track (not owned); an empty file format is computed on first use.
  // Clears the cached file name, so a context serves one track after another.
  virtual void Setup(TOXRFileInfo* AFileInfo, Integer AIndex, Integer ATotal,
                     const UnicodeString& AFileFormat);

  TOXRFileInfo* FileInfo() const noexcept { return FFileInfo; }
  // The text of the FileFormat macro; when empty, GetFileFormat is asked and its answer kept.
  const UnicodeString& FileFormat();
  // 1-based; below 1 means unknown, and then GetIndex is asked and its answer kept.
  Integer Index();
  Integer Total();
  // The track's file name, fetched once per setup.
  const UnicodeString& FileName();

 protected:
  // Empty for a URL; otherwise the extension of the file name without its dot, upper-cased.
  virtual UnicodeString GetFileFormat();
  // No list is known here.
  virtual Integer GetIndex() { return 0; }
  virtual Integer GetTotal() { return 0; }
  virtual UnicodeString GetFileName();

 private:
  UnicodeString FFileFormat;
  TOXRFileInfo* FFileInfo = nullptr;
  Integer FIndex = 0;
  Integer FTotal = 0;
  UnicodeString FFileNameCache;
  Boolean FFileNameFetched = false;
};

// A compiled track-info template.
class TOXRFileInfoFormatString : public TOXCFormatString {
  OXC_CLASS(TOXRFileInfoFormatString, TOXCFormatString)
 public:
  using TOXCFormatString::TOXCFormatString;
};

// The dialect. Descendants may replace the three registration points below and add macros of
// their own in RegisterFunctions.
class TOXRFileInfoFormatStringFactory : public TOXCFormatStringFactory {
  OXC_CLASS(TOXRFileInfoFormatStringFactory, TOXCFormatStringFactory)
 public:
  // Largest bound of Random; larger arguments are held to it.
  static constexpr Integer MaxRandomBound = 127;
  // Random without an argument.
  static constexpr Integer DefaultRandomBound = 100;

  // Registers the functions, then switches syntax errors off.
  void AfterConstruction() override;
  TOwned<TOXCExpression> CreateExpression(const UnicodeString& Text,
                                          TOwned<TOXCExpressionElement> Root) override;

  // The Comment macro: the track's Comment tag.
  virtual void MacroComment(TObject* Context, UnicodeString& Value);
  // The folder naming of FileDir (level below 1: the whole folder) and FileParentDir (the last
  // Level folder names; a disc folder such as "CD1" at level 1 brings its parent along; a file in
  // a drive root gives the drive's display name).
  virtual void GetFileDir(const UnicodeString& FileName, Integer Level, UnicodeString& Value);
  // Random(N): 0 to N - 1, N held to 1..MaxRandomBound; DefaultRandomBound without an argument.
  virtual void FunctionRandom(TObject* Context, const TOXCExpressionElements& Params, Variant& Value);

  // "CD" and a digit; or "DISC"/"DISK" in any ASCII case, optional spaces and a digit. Digits may
  // be full-width.
  static Boolean IsDiscFolderName(const UnicodeString& Name) noexcept;

 protected:
  // The template functions, then Random, Today, PrefixToTail, PrefixTrim, the track macros, Tag,
  // the file macros, FileDir, FileName, FileParentDir and the short aliases.
  void RegisterFunctions() override;

 private:
  void FunctionFileDir(TObject* Context, const TOXCExpressionElements& Params, Variant& Value);
  void FunctionFileParentDir(TObject* Context, const TOXCExpressionElements& Params, Variant& Value);
};

// The demo track: fixed stream values, tags and file dates, a file "DemoTrack.mp3" in the user's
// music folder, and tags by name that answer with the name itself.
class TOXRFileInfoPreview : public TOXRFileInfo {
  OXC_CLASS(TOXRFileInfoPreview, TOXRFileInfo)
 public:
  TOXRFileInfoPreview();

  // The name asked for, so "%Tag(Mood)" shows "Mood".
  UnicodeString GetValue(const UnicodeString& PropertyName) override;

  // The process-wide demo track, made on first use (main thread) and freed by
  // FinalizeFileInfoFormatter.
  static TOXRFileInfoPreview* Instance();

 protected:
  // 2006-08-08 01:13:25 and 2021-12-31 08:26:13, whatever the file system says.
  void FetchFileTimes(TDateTime& Creation, TDateTime& Modification) override;
};

// Module end: frees the demo track.
void FinalizeFileInfoFormatter();
