/*
 * Turns a resource collection into lines of text and back, by walking published properties. After
 * a header line come blocks from "item" to "end" with "name = value" lines, where dotted names
 * lead into sub-objects. Reading runs from Read through ReadLines and SetProperty; names that are
 * no published property go to SetBinary, which has the object's DefineProperties call back into
 * DefineBinaryProperty. Writing goes through WriteObject and the same kind of callback. Both
 * classes keep the state of the running call in fields, so one object serves one call at a time.
 */
#include "ui/OXC.UI.Resources.Tables.h"

#include <cstdio>
#include <vector>

#include "platform/rtl/System.Scope.h"
#include "platform/rtl/System.Streams.h"
#include "platform/rtl/System.TypInfo.h"
#include "ui/OXC.UI.Resources.h"

namespace {

// Hexadecimal lines of bytes: 32 bytes a line.
constexpr size_t HexBytesPerLine = 32;
// Indexed by half a byte, 0 to 15. Writing gives capitals; HexValue reads small letters too.
constexpr char HexDigits[] = "0123456789ABCDEF";

// Strips blanks and tabs only. A carriage return stays, which is why NextLine removes it
// separately; a text of blanks becomes empty.
std::string Trim(std::string_view S) {
  size_t First = 0;
  size_t Last = S.size();
  while (First < Last && (S[First] == ' ' || S[First] == '\t'))
    ++First;
  while (Last > First && (S[Last - 1] == ' ' || S[Last - 1] == '\t'))
    --Last;
  return std::string(S.substr(First, Last - First));
}

// Gives 0 to 15, or -1 for any other character, which callers must test before they shift the
// digit into a number.
Integer HexValue(char C) {
  if (C >= '0' && C <= '9') return C - '0';
  if (C >= 'a' && C <= 'f') return C - 'a' + 10;
  if (C >= 'A' && C <= 'F') return C - 'A' + 10;
  return -1;
}

bool IsStringKind(TTypeKind Kind) {
  return Kind == tkString || Kind == tkLString || Kind == tkWString || Kind == tkUString;
}

// A text survives as it stands unless it has blanks at either end or starts with a quote.
std::string Quoted(const std::string& Text) {
  // One entry takes one line, so a break inside the text would be read back as the start of
  // another entry.
  if (Text.find_first_of("\r\n") != std::string::npos)
    throw EWriteError(u"A theme table holds no line breaks in texts");
  // A quote further inside needs no care: it's is written as it stands, since the reader looks for
  // quoting only at the first character.
  if (!Text.empty() && Text.front() != '\'' && Text.front() != ' ' && Text.front() != '\t' &&
      Text.back() != ' ' && Text.back() != '\t')
    return Text;
  std::string Result = "'";
  for (char C : Text) {
    // Inner quotes are doubled so the reader can tell them from the closing one: 'a becomes '''a'.
    if (C == '\'') Result += '\'';
    Result += C;
  }
  return Result + "'";
}

}  // namespace

// =============================================================================================
// Reading

void TOXCThemeTableReader::Read(TOXCCustomResourceCollection* Collection, TStream* Stream) {
  TUpdateScope Update(*Collection);
  // The table replaces what the collection held. The old items are gone even if reading fails, and
  // a failure leaves the collection empty rather than half filled.
  Collection->Items()->Clear();
  FLine = 0;
  try {
    // Reads from the current position to the end, so a table may follow other data but nothing may
    // follow it. A position past the end counts as an empty text.
    const Int64 Size = Stream->Size() - Stream->Position();
    std::string Text(size_t(std::max<Int64>(Size, 0)), '\0');
    if (!Text.empty()) Stream->ReadBuffer(Text.data(), Int64(Text.size()));
    ReadLines(Collection, Text);
  } catch (const EOXCThemeTableError&) {
    // This error already carries its line number, so it passes on unchanged, while other
    // exceptions are wrapped below.
    Collection->Items()->Clear();
    throw;
  } catch (const Exception& E) {
    // Whatever a property or an image refuses is damage of the table, told with its line.
    Collection->Items()->Clear();
    RaiseDamaged(E.Message());
  }
}

// FLine is the last line NextLine took, counted from 1. For a block of bytes over several lines
// that is the line reached, not the one with the name.
void TOXCThemeTableReader::RaiseDamaged(const UnicodeString& What) const {
  throw EOXCThemeTableError(Format(u"Theme table, line %d: %s", {FLine, What}));
}

bool TOXCThemeTableReader::NextLine(std::string& Line) {
  if (FCursor >= FText->size()) return false;
  // The last line may lack its line feed: find then gives npos, and the minimum turns that into
  // the end of the text.
  const size_t End = std::min(FText->find('\n', FCursor), FText->size());
  // Counted before the length test, so the error names the line that is too long.
  ++FLine;
  if (End - FCursor > size_t(OXCThemeTable::MaxLineLength)) RaiseDamaged(u"the line is too long");
  Line = Trim(std::string_view(*FText).substr(FCursor, End - FCursor));
  // May end up one past the size, hence the >= above. In "a\nb" the cursor goes 0, 2, 4, and 4 is
  // beyond the size of 3.
  FCursor = End + 1;
  // For lines ending in CR LF. The second Trim takes blanks that stood before the carriage return,
  // which the first one could not reach.
  if (!Line.empty() && Line.back() == '\r') Line = Trim(std::string_view(Line).substr(0, Line.size() - 1));
  return true;
}

void TOXCThemeTableReader::ReadLines(TOXCCustomResourceCollection* Collection, const std::string& Text) {
  // Borrowed for this call only. It is a field because SetBinary also draws lines through
  // NextLine, from the same cursor.
  FText = &Text;
  FCursor = 0;
  TScopeExit Forget([this] { FText = nullptr; });
  bool HeaderSeen = false;
  TOXCResourceCollectionItem* Item = nullptr;
  std::string Line;
  while (NextLine(Line)) {
    // Blank lines and comments may stand anywhere except inside a block of bytes, whose lines
    // SetBinary fetches itself.
    if (Line.empty() || Line.front() == '#') continue;
    if (!HeaderSeen) {
      if (Line != OXCThemeTable::Header) RaiseDamaged(u"this is no theme table");
      HeaderSeen = true;
    } else if (!Item) {
      // Item tells the state: nullptr between items, where only "item" may come, and set within
      // one, where "end" or a property is due.
      if (Line != "item") RaiseDamaged(u"\"item\" expected");
      // Tested before Add, so a table with exactly MaxItems items is still accepted.
      if (Collection->Items()->Count() >= OXCThemeTable::MaxItems) RaiseDamaged(u"too many items");
      Item = Collection->Items()->Add();
    } else if (Line == "end") {
      Item = nullptr;
    } else {
      // The first equals sign divides, so a value may contain more of them: "A = b=c" gives the
      // name A and the value b=c.
      const size_t Equals = Line.find('=');
      if (Equals == std::string::npos) RaiseDamaged(u"\"name = value\" expected");
      SetProperty(Item, Trim(std::string_view(Line).substr(0, Equals)),
                  Trim(std::string_view(Line).substr(Equals + 1)));
    }
  }
  // Reached without a header when the stream is empty or has nothing but blank lines and comments.
  if (!HeaderSeen) RaiseDamaged(u"this is no theme table");
  if (Item) RaiseDamaged(u"the last item has no \"end\"");
}

void TOXCThemeTableReader::SetProperty(TObject* Item, const std::string& Name, const std::string& Value) {
  // The path: objects reached through object properties, then the property to set.
  std::vector<std::string> Path;
  // "A.B.C" becomes A, B and C. A leading, trailing or doubled dot gives an empty part and is
  // refused.
  for (size_t Start = 0;;) {
    const size_t Dot = Name.find('.', Start);
    Path.push_back(Name.substr(Start, Dot == std::string::npos ? std::string::npos : Dot - Start));
    if (Path.back().empty()) RaiseDamaged(u"a property name is empty");
    if (Dot == std::string::npos) break;
    Start = Dot + 1;
  }
  TObject* Target = Item;
  // Follows all parts but the last. Each must be an object property that holds an object now; the
  // reader does not create any.
  for (size_t I = 0; I + 1 < Path.size(); ++I) {
    PPropInfo Info = GetPropInfo(Target, UTF8ToString(Path[I]));
    if (!Info || Info->PropType()->Kind != tkClass)
      RaiseDamaged(Format(u"%s is no object property", {UTF8ToString(Path[I])}));
    Target = GetObjectProp(Target, Info);
    if (!Target) RaiseDamaged(Format(u"%s is not there", {UTF8ToString(Path[I])}));
  }
  const UnicodeString Last = UTF8ToString(Path.back());
  PPropInfo Info = GetPropInfo(Target, Last);
  // No published property has this name, so it may be a binary block the object defines in
  // DefineProperties, which only a TPersistent can.
  if (!Info) {
    auto* Persistent = dynamic_cast<TPersistent*>(Target);
    if (!Persistent) RaiseDamaged(Format(u"Unknown property: '%s'", {Last}));
    SetBinary(Persistent, Path.back(), Value);
    return;
  }
  if (!Info->HasSetter()) RaiseDamaged(Format(u"Property %s is read-only", {Last}));
  const TTypeKind Kind = Info->PropType()->Kind;
  if (Kind == tkInteger || Kind == tkInt64) {
    // $ and up to 16 hexadecimal digits, or a decimal number; the property checks the range.
    Int64 Number = 0;
    bool Good = !Value.empty();
    if (Good && Value.front() == '$') {
      // 17 is the $ and 16 digits, the most that 64 bits hold.
      Good = Value.size() > 1 && Value.size() <= 17;
      uint64_t Bits = 0;
      for (size_t I = 1; Good && I < Value.size(); ++I) {
        const Integer Digit = HexValue(Value[I]);
        Good = Digit >= 0;
        // Each digit moves the earlier ones up four bits: $1F gives 1, then 1 * 16 + 15 = 31.
        // Unsigned bits let 16 digits fill the sign too, so $FFFFFFFFFFFFFFFF ends as -1.
        Bits = Bits << 4 | uint64_t(Digit < 0 ? 0 : Digit);
      }
      Number = Int64(Bits);
    } else if (Good) {
      const bool Negative = Value.front() == '-';
      const size_t First = Negative ? 1 : 0;
      // At most 18 digits, since any such number fits Int64 and the sum below cannot overflow. A
      // lone minus sign has no digits and fails here.
      Good = Value.size() > First && Value.size() - First <= 18;
      for (size_t I = First; Good && I < Value.size(); ++I) {
        Good = Value[I] >= '0' && Value[I] <= '9';
        Number = Number * 10 + (Value[I] - '0');
      }
      if (Negative) Number = -Number;
    }
    if (!Good) RaiseDamaged(Format(u"%s is no number", {UTF8ToString(Value)}));
    if (Kind == tkInt64)
      SetInt64Prop(Target, Info, Number);
    else
      SetOrdProp(Target, Info, Number);
  } else if (Kind == tkEnumeration) {
    // The name is resolved by the type information; an exception raised for a name it refuses
    // becomes a table error with its line in Read.
    SetEnumProp(Target, Info, UTF8ToString(Value));
  } else if (Kind == tkSet) {
    SetSetProp(Target, Info, UTF8ToString(Value));
  } else if (IsStringKind(Kind)) {
    std::string Text = Value;
    if (!Value.empty() && Value.front() == '\'') {
      Text.clear();
      size_t I = 1;
      for (;; ++I) {
        if (I >= Value.size()) RaiseDamaged(u"a quoted text has no end");
        if (Value[I] == '\'') {
          // Two quotes stand for one and the loop goes on; a single one ends the text. 'it''s' is
          // read as it's.
          if (I + 1 < Value.size() && Value[I + 1] == '\'') {
            Text += '\'';
            ++I;
            continue;
          }
          break;
        }
        Text += Value[I];
      }
      if (I + 1 != Value.size()) RaiseDamaged(u"text after a quoted text");
    }
    // A line break inside a text could not be written again.
    if (Text.find('\r') != std::string::npos) RaiseDamaged(u"a text holds a line break");
    SetStrProp(Target, Info, UTF8ToString(Text));
  } else {
    RaiseDamaged(Format(u"%s cannot be read from a theme table", {Last}));
  }
}

// The object is asked twice through DefineProperties: first whether it has a block of this name,
// then to read it. In between, the bytes are gathered from hexadecimal digits or from the art
// function.
void TOXCThemeTableReader::SetBinary(TPersistent* Instance, const std::string& Name,
                                     const std::string& Value) {
  FPendingName = UTF8ToString(Name);
  // Asked once without data: is it a block of the object's at all (before art is packed for it)?
  FPendingTaken = false;
  FProbing = true;
  {
    // The flag must be down before the second pass, or DefineBinaryProperty would claim the block
    // without reading it; it is also lowered when DefineProperties throws.
    TScopeExit Done([this] { FProbing = false; });
    TFiler::DefineProperties(Instance, this);
  }
  if (!FPendingTaken) RaiseDamaged(Format(u"Unknown property: '%s'", {FPendingName}));
  TMemoryStream Data;
  if (!Value.empty() && Value.front() == '{') {
    std::string Hex;
    // The short form with both braces on one line; "{}" is a block without bytes.
    if (Value.size() > 1 && Value.back() == '}') {
      Hex = Value.substr(1, Value.size() - 2);
    } else {
      if (Value != "{") RaiseDamaged(u"bytes must end with \"}\"");
      // The lines up to a lone "}".
      for (std::string Line;;) {
        if (!NextLine(Line)) RaiseDamaged(u"bytes without \"}\"");
        if (Line == "}") break;
        Hex += Line;
      }
    }
    // Tested on the joined digits, so a byte may be split between two lines as long as the total
    // is even.
    if (Hex.size() % 2) RaiseDamaged(u"an odd number of hexadecimal digits");
    std::vector<Byte> Bytes(Hex.size() / 2);
    for (size_t I = 0; I < Bytes.size(); ++I) {
      const Integer High = HexValue(Hex[2 * I]);
      const Integer Low = HexValue(Hex[2 * I + 1]);
      if (High < 0 || Low < 0) RaiseDamaged(u"bytes must be hexadecimal digits");
      // The first digit is the upper half: 7F gives 7 * 16 + 15 = 127.
      Bytes[I] = Byte(High << 4 | Low);
    }
    if (!Bytes.empty()) Data.WriteBuffer(Bytes.data(), Int64(Bytes.size()));
  } else if (FArt) {
    FArt(UTF8ToString(Value), &Data);
  } else {
    RaiseDamaged(Format(u"%s names the art %s, which only the build reads",
                        {UTF8ToString(Name), UTF8ToString(Value)}));
  }
  // Filling the stream left its position at the end, and the object must read from the start.
  Data.SetPosition(0);
  FPendingData = &Data;
  // Cleared again, so that the test after the second pass shows whether the block was really read
  // and not just found by the probe.
  FPendingTaken = false;
  TScopeExit Forget([this] { FPendingData = nullptr; });
  TFiler::DefineProperties(Instance, this);
  if (!FPendingTaken) RaiseDamaged(Format(u"Unknown property: '%s'", {FPendingName}));
  // The object must use up the whole block. Too many bytes mean that the data does not fit what it
  // expects.
  if (Data.Position() != Data.Size()) RaiseDamaged(Format(u"%s has bytes left over", {FPendingName}));
}

void TOXCThemeTableReader::DefineBinaryProperty(const UnicodeString& Name, const TStreamProc& ReadData,
                                                const TStreamProc&, bool) {
  // An object may define several blocks and calls this for each. Only the first with the wanted
  // name is taken, whatever the case of its letters.
  if (FPendingTaken || !SameText(Name, FPendingName)) return;
  if (FProbing) {
    FPendingTaken = true;
  } else if (FPendingData) {
    FPendingTaken = true;
    ReadData(FPendingData);
  }
}

// =============================================================================================
// Writing

void TOXCThemeTableWriter::Write(TOXCCustomResourceCollection* Collection, TStream* Stream) {
  FStream = Stream;
  TScopeExit Forget([this] { FStream = nullptr; });
  WriteLine(OXCThemeTable::Header);
  for (Integer I = 0; I < Collection->Items()->Count(); ++I) {
    WriteLine("item");
    // Kept for DefineBinaryProperty, which is called from deep inside WriteObject and passes the
    // ID on to the art function.
    FItemID = Collection->Items()->Items(I)->ID();
    WriteObject(Collection->Items()->Items(I), {});
    WriteLine("end");
  }
}

void TOXCThemeTableWriter::WriteLine(const std::string& Line) {
  // Ends in a bare line feed on every platform, as the text goes out as bytes.
  FStream->WriteBuffer(Line.data(), Int64(Line.size()));
  FStream->WriteBuffer("\n", 1);
}

// Writes an object's properties and then its binary blocks. Sub-objects are entered with a longer
// prefix, so property B of the object in A appears as "A.B", the path that SetProperty follows.
void TOXCThemeTableWriter::WriteObject(TObject* Instance, const std::string& Prefix) {
  for (PPropInfo Info : GetPropList(Instance)) {
    const TTypeKind Kind = Info->PropType()->Kind;
    const std::string Name = Prefix + StringToUTF8(Info->Name());
    if (Kind == tkClass) {
      // Objects a component owns are written inside it; components stand on their own.
      TObject* Child = GetObjectProp(Instance, Info);
      if (Child && dynamic_cast<TPersistent*>(Child) && !dynamic_cast<TComponent*>(Child))
        WriteObject(Child, Name + ".");
      continue;
    }
    // The reader refuses properties without a setter, so writing one would make a table that
    // cannot be read back.
    if (!Info->HasSetter() || !IsStoredProp(Instance, Info)) continue;
    std::string Value;
    if (Kind == tkInteger || Kind == tkInt64 || Kind == tkEnumeration || Kind == tkSet) {
      const Int64 Ordinal = Kind == tkInt64 ? GetInt64Prop(Instance, Info) : GetOrdProp(Instance, Info);
      // A value equal to the declared default is left out, so a newly added item must start with
      // that default for the table to read back the same.
      if (Info->HasDefault() && Ordinal == Info->Default()) continue;
      if (Kind == tkEnumeration) {
        Value = StringToUTF8(GetEnumProp(Instance, Info));
      } else if (Kind == tkSet) {
        Value = StringToUTF8(GetSetProp(Instance, Info, true));
      } else if (Info->PropType() == TAlphaColorTypeInfo()) {
        char Text[16];
        // The low 32 bits as eight digits with leading zeros: 255 becomes $000000FF. With the $
        // and the closing zero that is 10 of the 16 characters.
        std::snprintf(Text, sizeof(Text), "$%08X", unsigned(Cardinal(Ordinal)));
        Value = Text;
      } else {
        Value = std::to_string(Ordinal);
      }
    } else if (IsStringKind(Kind)) {
      Value = StringToUTF8(GetStrProp(Instance, Info));
      // An empty text is not written, so on reading the property keeps what a new item has.
      if (Value.empty()) continue;
      Value = Quoted(Value);
    } else {
      continue;
    }
    WriteLine("  " + Name + " = " + Value);
  }
  if (auto* Persistent = dynamic_cast<TPersistent*>(Instance)) {
    // Set only after the loop, because the calls for sub-objects overwrite the field with their
    // own prefixes.
    FPrefix = Prefix;
    TFiler::DefineProperties(Persistent, this);
  }
}

void TOXCThemeTableWriter::DefineBinaryProperty(const UnicodeString& Name, const TStreamProc&,
                                                const TStreamProc& WriteData, bool HasData) {
  if (!HasData) return;
  TMemoryStream Data;
  // Written to memory first, since the art function may decline the block and the bytes are then
  // needed again for the hexadecimal form.
  WriteData(&Data);
  if (FArt) {
    Data.SetPosition(0);
    const UnicodeString Folder = FArt(FItemID, Name, &Data);
    // An empty folder name means that the art function did not take the block, and it is written
    // out as digits below.
    if (!Folder.empty()) {
      const std::string Text = StringToUTF8(Folder);
      // The reader takes the rest of the line as the folder, as it stands.
      if (Text.front() == '{' || Text != Trim(Text) || Text.find_first_of("\r\n") != std::string::npos)
        throw EWriteError(Format(u"The art folder %s cannot be written in a theme table", {Folder}));
      WriteLine("  " + FPrefix + StringToUTF8(Name) + " = " + Text);
      return;
    }
  }
  WriteLine("  " + FPrefix + StringToUTF8(Name) + " = {");
  const auto* Bytes = static_cast<const Byte*>(Data.Memory());
  const size_t Size = size_t(Data.Size());
  std::string Line;
  // 70 bytes make lines of 32, 32 and 6 bytes. Without bytes only the two braces are written,
  // which the reader takes as an empty block.
  for (size_t Start = 0; Start < Size; Start += HexBytesPerLine) {
    Line = "    ";
    for (size_t I = Start; I < std::min(Size, Start + HexBytesPerLine); ++I) {
      // Upper half first, as SetBinary reads it: the byte 127 becomes 7F.
      Line += HexDigits[Bytes[I] >> 4];
      Line += HexDigits[Bytes[I] & 15];
    }
    WriteLine(Line);
  }
  WriteLine("  }");
}

// =============================================================================================

void oxReadThemeTable(TOXCCustomResourceCollection* Collection, TStream* Stream) {
  // No art function is set here, so a table that names art folders is refused; its blocks must be
  // in hexadecimal digits.
  TOXCThemeTableReader Reader;
  Reader.Read(Collection, Stream);
}

void oxWriteThemeTable(TOXCCustomResourceCollection* Collection, TStream* Stream) {
  // Without an art function each block goes out as digits, so oxReadThemeTable can read the result
  // without any folders.
  TOXCThemeTableWriter Writer;
  Writer.Write(Collection, Stream);
}
