// The text form of resource collections: the built-in light and dark theme tables are kept in it,
// and any collection can be written in it and read back. No generic component stream exists in
// this system (forms are built in code), so the tables have a small filer of their own: one block
// per item, holding the item's published properties and, under "Resource.", those of its resource
// that differ from their defaults, one "name = value" line each:
//
//   oxc-theme-table 1
//   # a comment
//   item
//     ID = Labels.Colors.Text
//     ResourceClassName = TOXCResourceColor
//     Resource.ID = Common.Colors.Text
//   end
//
// Integers are decimal or $-hexadecimal (colours are written $AARRGGBB), enumerations by name, sets
// as "[a,b]", texts as they stand or quoted with ' (a quote doubled inside) when they would not
// survive as they stand. What an object keeps beyond its published properties (a texture's image
// set, "Data") goes through DefineProperties as hexadecimal bytes between braces, on one line or
// on the lines up to a lone "}". In the tables as they are kept in the source tree, "Data" names an
// art folder instead; the build packs the folder's frames into the image-set stream, so programs
// only ever see the packed form. Both filers take hooks for the art: the reader one that packs a
// folder, the writer one that keeps the bytes in a folder (to draw the art again from a table).
//
// Reading is all or nothing: a damaged table raises EOXCThemeTableError (with the line) and
// leaves the collection empty. Beside what the skin images refuse, the reader keeps to 65,536
// items and 1 MiB a line.
#pragma once

#include <functional>

#include "platform/rtl/System.Classes.h"
#include "platform/rtl/System.SysUtils.h"

class TOXCCustomResourceCollection;
class TPropInfo;
class TStream;

OXC_EXCEPTION(EOXCThemeTableError, EReadError)

namespace OXCThemeTable {
inline constexpr Integer MaxItems = 65536;
inline constexpr Integer MaxLineLength = 1 << 20;
// The first line of every table.
inline constexpr const char* Header = "oxc-theme-table 1";
}  // namespace OXCThemeTable

// Turns a "Data" value that names an art folder into the image-set stream it stands for.
using TOXCThemeTableArt = std::function<void(const UnicodeString& Folder, TStream* Output)>;

class TOXCThemeTableReader : public TFiler {
  OXC_CLASS(TOXCThemeTableReader, TFiler)
 public:
  // Without Art, a "Data" value that is no bytes is damage.
  explicit TOXCThemeTableReader(TOXCThemeTableArt AArt = {}) : FArt(std::move(AArt)) {}

  // Clears Collection and reads the items of the table that starts at the stream's position, all
  // inside one update of the collection.
  void Read(TOXCCustomResourceCollection* Collection, TStream* Stream);

  void DefineBinaryProperty(const UnicodeString& Name, const TStreamProc& ReadData,
                            const TStreamProc& WriteData, bool HasData) override;

 private:
  void ReadLines(TOXCCustomResourceCollection* Collection, const std::string& Text);
  // The next line without blanks at its ends (and without a "\r" before its "\n"); false at the end.
  bool NextLine(std::string& Line);
  void SetProperty(TObject* Item, const std::string& Name, const std::string& Value);
  void SetBinary(TPersistent* Instance, const std::string& Name, const std::string& Value);
  [[noreturn]] void RaiseDamaged(const UnicodeString& What) const;

  TOXCThemeTableArt FArt;
  Integer FLine = 0;
  // The block DefineProperties is asked for, while it is asked.
  UnicodeString FPendingName;
  TStream* FPendingData = nullptr;
  bool FPendingTaken = false;
  bool FProbing = false;
  // The lines of a block that spans several, while they are read.
  const std::string* FText = nullptr;
  size_t FCursor = 0;
};

// The other way round, for a writer that keeps the art in folders: gets the ID of the item being
// written, the block's name and its bytes, stores them and answers the folder name to write in
// their place (empty: write the bytes).
using TOXCThemeTableArtSink =
    std::function<UnicodeString(const UnicodeString& ItemID, const UnicodeString& Name, TStream* Data)>;

class TOXCThemeTableWriter : public TFiler {
  OXC_CLASS(TOXCThemeTableWriter, TFiler)
 public:
  explicit TOXCThemeTableWriter(TOXCThemeTableArtSink AArt = {}) : FArt(std::move(AArt)) {}

  // The header, then one block per item of Collection.
  void Write(TOXCCustomResourceCollection* Collection, TStream* Stream);

  void DefineBinaryProperty(const UnicodeString& Name, const TStreamProc& ReadData,
                            const TStreamProc& WriteData, bool HasData) override;

 private:
  void WriteObject(TObject* Instance, const std::string& Prefix);
  void WriteLine(const std::string& Line);

  TOXCThemeTableArtSink FArt;
  TStream* FStream = nullptr;
  std::string FPrefix;
  UnicodeString FItemID;
};

// The collection reader the theme-table filer installs (oxSetResourceCollectionReader).
void oxReadThemeTable(TOXCCustomResourceCollection* Collection, TStream* Stream);
void oxWriteThemeTable(TOXCCustomResourceCollection* Collection, TStream* Stream);
