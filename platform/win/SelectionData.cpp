#include "platform/win/SelectionData.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>

#include "platform/rtl/System.Encoding.h"
#include "platform/rtl/System.Streams.h"
#include "platform/rtl/System.SysUtils.h"
#include "platform/win/BmpCodec.h"
#include "platform/win/Clipboard.h"

namespace win_detail {

namespace {

// The registered formats whose targets are not their own names.
Cardinal PngFormat() {
  return RegisterClipboardFormatW(u"PNG");
}
Cardinal UrlFormat() {
  return RegisterClipboardFormatW(u"UniformResourceLocatorW");
}
Cardinal ShellIdListFormat() {
  return RegisterClipboardFormatW(u"Shell IDList Array");
}

const char* const TextTargets[] = {"UTF8_STRING", "text/plain;charset=utf-8", "STRING", "TEXT"};

bool IsTextTarget(const std::string& Target) {
  return std::find(std::begin(TextTargets), std::end(TextTargets), Target) != std::end(TextTargets);
}

bool IsTextFormat(Cardinal Format) {
  return Format == CF_UNICODETEXT || Format == CF_TEXT;
}

bool IsDibFormat(Cardinal Format) {
  return Format == CF_DIB || Format == CF_BITMAP;
}

// A registered format whose target is its own name: its name, else empty.
std::string OwnNameTarget(Cardinal Format) {
  if (Format < CF_REGISTERED_FIRST || Format > CF_REGISTERED_LAST) return {};
  if (Format == PngFormat() || Format == UrlFormat() || Format == ShellIdListFormat()) return {};
  Char Name[256];
  const Integer Length = GetClipboardFormatNameW(Format, Name, 256);
  if (Length <= 0) return {};
  return StringToUTF8(std::u16string_view(Name, std::size_t(Length)));
}

std::size_t LengthToZero(const Byte* P, std::size_t Size) {
  const void* Zero = Size ? std::memchr(P, 0, Size) : nullptr;
  return Zero ? std::size_t(static_cast<const Byte*>(Zero) - P) : Size;
}

// The text a text format's block holds.
UnicodeString TextOfFormat(Cardinal Format, const TBytes& Block) {
  return TextOfBlock(Block.data(), Block.size(), Format == CF_UNICODETEXT);
}

TBytes WideBlock(const UnicodeString& Text) {
  TBytes Block((Text.size() + 1) * sizeof(Char));
  std::memcpy(Block.data(), Text.c_str(), Block.size());
  return Block;
}

// A text format's block of the text, with its terminating zero.
TBytes BlockOfText(Cardinal Format, const UnicodeString& Text) {
  if (Format == CF_UNICODETEXT) return WideBlock(Text);
  TBytes Block = Text.empty() ? TBytes() : TEncoding::ANSI()->GetBytes(Text);
  Block.push_back(0);
  return Block;
}

// The characters up to U+00FF as themselves, every other character (a surrogate pair as one)
// as "?".
TBytes Latin1OfText(const UnicodeString& Text) {
  TBytes Bytes;
  Bytes.reserve(Text.size());
  for (std::size_t I = 0; I < Text.size(); ++I) {
    const Char C = Text[I];
    if (C >= 0xD800 && C <= 0xDBFF && I + 1 < Text.size() && Text[I + 1] >= 0xDC00 && Text[I + 1] <= 0xDFFF)
      ++I;
    Bytes.push_back(C <= 0xFF ? Byte(C) : Byte('?'));
  }
  return Bytes;
}

// A text target's bytes up to their first zero: STRING in Latin-1, every other as UTF-8 (a
// leading byte-order mark dropped).
UnicodeString TextOfTarget(const std::string& Target, const TBytes& Bytes) {
  const Byte* P = Bytes.data();
  std::size_t Length = LengthToZero(P, Bytes.size());
  if (Target == "STRING") {
    UnicodeString Text(Length, u'\0');
    for (std::size_t I = 0; I < Length; ++I)
      Text[I] = Char(P[I]);
    return Text;
  }
  if (Length >= 3 && P[0] == 0xEF && P[1] == 0xBB && P[2] == 0xBF) {
    P += 3;
    Length -= 3;
  }
  return UTF8ToString(std::string_view(reinterpret_cast<const char*>(P), Length));
}

TBytes BytesOfString(const std::string& S) {
  return TBytes(S.begin(), S.end());
}

bool IsPng(const TBytes& Bytes) {
  static const Byte Signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  return Bytes.size() > sizeof Signature && std::memcmp(Bytes.data(), Signature, sizeof Signature) == 0;
}

// An image read by our codec, written again in its plainest form: a whole file with its head, or
// the packed DIB after it.
bool RewriteBitmap(const TBytes& In, bool InIsFile, bool OutIsFile, TBytes& Out) {
  constexpr std::size_t FileHeader = 14;
  try {
    TBytesStream Source(In);
    const TBmpImage Image = InIsFile ? ReadBmp(Source) : ReadDib(Source);
    if (Image.Width <= 0 || Image.Height <= 0) return false;
    TMemoryStream File;
    WriteBmp(File, Image.Width, Image.Height, Image.Pixels.data(), Image.HasAlpha ? 32 : 24);
    const auto* P = static_cast<const Byte*>(File.Memory());
    const std::size_t Skip = OutIsFile ? 0 : FileHeader;
    Out.assign(P + Skip, P + std::size_t(File.Size()));
    return true;
  } catch (const Exception&) {
    return false;
  }
}

// The address of a UniformResourceLocatorW block.
UnicodeString UrlOfBlock(const TBytes& Block) {
  return Trim(TextOfBlock(Block.data(), Block.size(), true));
}

// The address of a text/x-moz-url (UTF-16 "address\ntitle"), in either byte order.
UnicodeString UrlOfMozUrl(const TBytes& Bytes) {
  UnicodeString Text = TextOfBlock(Bytes.data(), Bytes.size(), true);
  if (!Text.empty() && Text[0] == 0xFFFE) {
    for (Char& C : Text)
      C = Char((C >> 8) | (C << 8));
  }
  if (!Text.empty() && Text[0] == 0xFEFF) Text.erase(0, 1);
  const std::size_t End = Text.find_first_of(u"\r\n");
  return Trim(End == UnicodeString::npos ? Text : Text.substr(0, End));
}

bool IsUnreserved(Byte B) {
  return (B >= 'A' && B <= 'Z') || (B >= 'a' && B <= 'z') || (B >= '0' && B <= '9') || B == '-' || B == '.' ||
         B == '_' || B == '~';
}

int HexValue(char C) {
  return C >= '0' && C <= '9'   ? C - '0'
         : C >= 'a' && C <= 'f' ? C - 'a' + 10
         : C >= 'A' && C <= 'F' ? C - 'A' + 10
                                : -1;
}

bool EqualNoCase(const std::string& A, const std::string& B) {
  return A.size() == B.size() && std::equal(A.begin(), A.end(), B.begin(), [](char X, char Y) {
           return std::tolower(static_cast<unsigned char>(X)) == std::tolower(static_cast<unsigned char>(Y));
         });
}

bool IsThisHost(const std::string& Host) {
  if (Host.empty() || EqualNoCase(Host, "localhost")) return true;
  char Name[256] = {};
  return gethostname(Name, sizeof Name - 1) == 0 && EqualNoCase(Host, Name);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
UnicodeString TextOfBlock(const void* Block, std::size_t Size, Boolean Wide) {
  const auto* P = static_cast<const Byte*>(Block);
  if (!P) return {};
  if (!Wide) {
    const std::size_t Length = LengthToZero(P, Size);
    return Length ? TEncoding::ANSI()->GetString(P, static_cast<Integer>(Length)) : UnicodeString();
  }
  UnicodeString Text;
  Text.reserve(Size / 2);
  for (std::size_t I = 0; I + sizeof(Char) <= Size; I += sizeof(Char)) {
    Char C;
    std::memcpy(&C, P + I, sizeof(C));
    if (C == 0) break;
    Text += C;
  }
  return Text;
}

std::vector<std::string> TargetsOfFormat(Cardinal Format) {
  if (IsTextFormat(Format)) return {std::begin(TextTargets), std::end(TextTargets)};
  if (Format == CF_HDROP) return {"text/uri-list"};
  if (IsDibFormat(Format)) return {"image/bmp"};
  if (Format < CF_REGISTERED_FIRST) return {};
  if (Format == PngFormat()) return {"image/png"};
  if (Format == UrlFormat()) return {"text/x-moz-url"};
  std::string Name = OwnNameTarget(Format);
  if (Name.empty()) return {};
  return {std::move(Name)};
}

Cardinal FormatOfTarget(const std::string& Target) {
  if (IsTextTarget(Target)) return CF_UNICODETEXT;
  if (Target == "text/uri-list") return CF_HDROP;
  if (Target == "image/bmp") return CF_DIB;
  if (Target == "image/png") return PngFormat();
  if (Target == "text/x-moz-url") return UrlFormat();
  const Cardinal Format = FindClipboardFormat(UTF8ToString(Target));
  return Format && !OwnNameTarget(Format).empty() ? Format : 0;
}

std::string TypeOfTarget(const std::string& Target) {
  return Target == "TEXT" ? "UTF8_STRING" : Target;
}

Boolean AnswerFitsTarget(const std::string& Target, const std::string& Type, int Format,
                         std::string& DecodeAs) {
  DecodeAs.clear();
  if (Format != 8) return false;
  if (Target == "TEXT") {
    if (Type == "STRING")
      DecodeAs = "STRING";
    else if (Type == "UTF8_STRING" || Type == "TEXT")
      DecodeAs = "UTF8_STRING";
    return !DecodeAs.empty();
  }
  if (Type == Target || (Target == "text/plain;charset=utf-8" && Type == "UTF8_STRING")) {
    DecodeAs = Target;
    return true;
  }
  return false;
}

// ---------------------------------------------------------------------------------------------
std::string FileUri(const UnicodeString& Path) {
  if (Path.empty() || Path[0] != u'/' || Path.find(u'\0') != UnicodeString::npos) return {};
  static const char Hex[] = "0123456789ABCDEF";
  std::string Uri = "file://";
  for (const char C : StringToUTF8(Path)) {
    const auto B = static_cast<Byte>(C);
    if (IsUnreserved(B) || B == '/') {
      Uri += C;
    } else {
      Uri += '%';
      Uri += Hex[B >> 4];
      Uri += Hex[B & 15];
    }
  }
  return Uri;
}

Boolean FileNameOfUri(const std::string& Uri, UnicodeString& Path) {
  Path.clear();
  if (Uri.size() < 6 || !EqualNoCase(Uri.substr(0, 5), "file:")) return false;
  std::size_t Start = 5;
  if (Uri.compare(Start, 2, "//") == 0) {
    const std::size_t Slash = Uri.find('/', Start + 2);
    if (Slash == std::string::npos || !IsThisHost(Uri.substr(Start + 2, Slash - Start - 2))) return false;
    Start = Slash;
  }
  if (Uri[Start] != '/') return false;
  std::string Bytes;
  Bytes.reserve(Uri.size() - Start);
  for (std::size_t I = Start; I < Uri.size(); ++I) {
    char C = Uri[I];
    if (C == '%') {
      const int High = I + 2 < Uri.size() ? HexValue(Uri[I + 1]) : -1;
      const int Low = High >= 0 ? HexValue(Uri[I + 2]) : -1;
      if (Low < 0) return false;
      C = static_cast<char>(High * 16 + Low);
      I += 2;
    }
    if (C == '\0') return false;
    Bytes += C;
  }
  Path = UTF8ToString(Bytes);
  return true;
}

std::vector<std::string> UrisOfList(const TBytes& Bytes) {
  std::vector<std::string> Uris;
  const auto* P = reinterpret_cast<const char*>(Bytes.data());
  const std::size_t Size = Bytes.size();
  auto IsBlank = [](char C) { return C == ' ' || C == '\t' || C == '\r'; };
  for (std::size_t Line = 0; Line < Size;) {
    const void* Feed = std::memchr(P + Line, '\n', Size - Line);
    const std::size_t End = Feed ? std::size_t(static_cast<const char*>(Feed) - P) : Size;
    std::size_t First = Line, Last = End;
    while (First < Last && IsBlank(P[First]))
      ++First;
    while (Last > First && IsBlank(P[Last - 1]))
      --Last;
    if (First < Last && P[First] != '#') Uris.emplace_back(P + First, Last - First);
    Line = End + 1;
  }
  return Uris;
}

// ---------------------------------------------------------------------------------------------
Boolean EncodeTarget(Cardinal Format, const TBytes& Block, const std::string& Target, TBytes& Bytes) {
  Bytes.clear();
  const std::vector<std::string> Targets = TargetsOfFormat(Format);
  if (std::find(Targets.begin(), Targets.end(), Target) == Targets.end() || Block.size() > MaxTransferBytes)
    return false;
  if (IsTextFormat(Format)) {
    const UnicodeString Text = TextOfFormat(Format, Block);
    Bytes = Target == "STRING" ? Latin1OfText(Text) : BytesOfString(StringToUTF8(Text));
    return true;
  }
  if (Format == CF_HDROP) {
    std::vector<UnicodeString> Names;
    if (!ReadDropFiles(Block.data(), Block.size(), Names)) return false;
    std::string List;
    for (const UnicodeString& Name : Names) {
      const std::string Uri = FileUri(Name);
      if (!Uri.empty()) List += Uri + "\r\n";
    }
    Bytes = BytesOfString(List);
    return !Bytes.empty();
  }
  if (IsDibFormat(Format)) return RewriteBitmap(Block, false, true, Bytes);
  if (Format == PngFormat()) {
    if (!IsPng(Block)) return false;
    Bytes = Block;
    return true;
  }
  if (Format == UrlFormat()) {
    const UnicodeString Url = UrlOfBlock(Block);
    if (Url.empty()) return false;
    const UnicodeString MozUrl = Url + u"\n" + Url;  // the title is the address itself
    Bytes.resize(MozUrl.size() * sizeof(Char));
    std::memcpy(Bytes.data(), MozUrl.data(), Bytes.size());
    return true;
  }
  Bytes = Block;
  return true;
}

Boolean DecodeTarget(const std::string& Target, const TBytes& Bytes, Cardinal Format, TBytes& Block) {
  Block.clear();
  if (Bytes.size() > MaxTransferBytes) return false;
  if (IsTextTarget(Target)) {
    if (!IsTextFormat(Format)) return false;
    Block = BlockOfText(Format, TextOfTarget(Target, Bytes));
    return true;
  }
  if (Target == "text/uri-list") {
    const std::vector<std::string> Uris = UrisOfList(Bytes);
    if (Format == CF_HDROP) {
      std::vector<UnicodeString> Names;
      UnicodeString Name;
      for (const std::string& Uri : Uris)
        if (FileNameOfUri(Uri, Name)) Names.push_back(Name);
      Block = MakeDropFiles(Names);
    } else if (Format == UrlFormat() && !Uris.empty()) {
      Block = WideBlock(UTF8ToString(Uris.front()));
    }
    return !Block.empty();
  }
  if (Target == "text/x-moz-url") {
    if (Format != UrlFormat()) return false;
    const UnicodeString Url = UrlOfMozUrl(Bytes);
    if (Url.empty()) return false;
    Block = WideBlock(Url);
    return true;
  }
  if (Target == "image/bmp") return IsDibFormat(Format) && RewriteBitmap(Bytes, true, false, Block);
  if (Target == "image/png") {
    if (Format != PngFormat() || !IsPng(Bytes)) return false;
    Block = Bytes;
    return true;
  }
  if (Format == 0 || FormatOfTarget(Target) != Format) return false;
  Block = Bytes;
  return true;
}

// ---------------------------------------------------------------------------------------------
TBytes MakeDropFiles(const std::vector<UnicodeString>& Names) {
  // An empty name would end the list early and one holding a zero would split in two.
  auto Kept = [](const UnicodeString& Name) {
    return !Name.empty() && Name.find(u'\0') == UnicodeString::npos;
  };
  std::size_t Size = sizeof(DROPFILES) + sizeof(Char);  // the empty name that ends the list
  std::size_t Count = 0;
  for (const UnicodeString& Name : Names)
    if (Kept(Name)) {
      Size += (Name.size() + 1) * sizeof(Char);
      ++Count;
    }
  if (Count == 0) return {};
  DROPFILES Head;
  Head.pFiles = sizeof(DROPFILES);
  Head.fWide = 1;
  TBytes Bytes(Size);
  std::memcpy(Bytes.data(), &Head, sizeof(Head));
  std::size_t Offset = sizeof(DROPFILES);
  for (const UnicodeString& Name : Names)
    if (Kept(Name)) {
      std::memcpy(Bytes.data() + Offset, Name.c_str(), (Name.size() + 1) * sizeof(Char));
      Offset += (Name.size() + 1) * sizeof(Char);
    }
  return Bytes;
}

Boolean ReadDropFiles(const void* Block, std::size_t Size, std::vector<UnicodeString>& Names) {
  Names.clear();
  const auto* Data = static_cast<const Byte*>(Block);
  if (!Data || Size < sizeof(DROPFILES)) return false;
  DROPFILES Head;
  std::memcpy(&Head, Data, sizeof(Head));
  if (Head.pFiles > Size) return false;
  const bool Wide = Head.fWide != 0;
  const std::size_t Unit = Wide ? sizeof(Char) : 1;
  for (std::size_t Offset = Head.pFiles;;) {
    // Each name ends with a zero inside the block; the empty name ends the list.
    std::size_t End = Offset;
    while (true) {
      if (End + Unit > Size) {
        Names.clear();
        return false;
      }
      if (Wide ? (Data[End] == 0 && Data[End + 1] == 0) : Data[End] == 0) break;
      End += Unit;
    }
    if (End == Offset) return true;
    Names.push_back(TextOfBlock(Data + Offset, End - Offset, Wide));
    Offset = End + Unit;
  }
}

// ---------------------------------------------------------------------------------------------
Boolean TPiecedTransfer::Begin(std::size_t Announced) {
  FBytes = TBytes();
  FStarted = true;
  FRefused = false;
  FAnnounced = Announced;
  if (Announced > MaxTransferBytes) {
    Refuse();
    return false;
  }
  // The announcement is the peer's word: room for a part of it only, the rest as it comes.
  FBytes.reserve(std::min<std::size_t>(Announced, std::size_t(16) << 20));
  return true;
}

Boolean TPiecedTransfer::Add(const Byte* Data, std::size_t Size) {
  if (!FStarted || FRefused) return false;
  if (Size > MaxTransferBytes - FBytes.size()) {
    Refuse();
    return false;
  }
  if (Size) FBytes.insert(FBytes.end(), Data, Data + Size);
  return true;
}

Boolean TPiecedTransfer::Finish(TBytes& Whole) {
  Whole.clear();
  if (!FStarted || FRefused) return false;
  if (FBytes.size() < FAnnounced) {
    Refuse();
    return false;
  }
  Whole = std::move(FBytes);
  FBytes = TBytes();
  FStarted = false;
  return true;
}

void TPiecedTransfer::Refuse() {
  FRefused = true;
  FBytes = TBytes();
}

}  // namespace win_detail
