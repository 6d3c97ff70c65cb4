/*
 * Saves and loads the description of an audio stream as raw binary fields, turns its values into
 * display texts, and parses gain and peak texts back into numbers. ReadFromStream and
 * WriteToStream mirror each other field by field, so a change to one needs the same change in the
 * other. The file-time lookup goes through a process-wide pointer that is null before
 * InitializeAudioTypes and again after FinalizeAudioTypes.
 */
#include "audio/OXR.AudioTypes.h"

#include <cmath>
#include <limits>

#include "OXC/Base/OXC.Utils.Common.h"
#include "OXC/Base/OXC.Utils.FileSystem.h"
#include "OXC/Base/OXC.Utils.Stream.h"
#include "OXC/Base/OXC.Utils.Strings.h"

TOXRGetFileTimesFunc oxGetFileTimes = nullptr;

namespace {

// The bytes are copied as they lie in memory, so T must be trivially copyable, and the stored
// width and byte order are those of T on this platform.
template <class T>
T ReadValue(TStream* Stream) {
  T Value{};
  Stream->ReadBuffer(&Value, sizeof(T));
  return Value;
}

template <class T>
void WriteValue(TStream* Stream, T Value) {
  Stream->WriteBuffer(&Value, sizeof(T));
}

Boolean GetFileTimesFromFileSystem(const UnicodeString& FileName, TDateTime& Creation, TDateTime& LastWrite) {
  TOXCFileInfo Info;
  if (!oxFileGetInfo(FileName, Info)) return false;
  Creation = Info.CreationTime;
  LastWrite = Info.LastWriteTime;
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------------------------

void TOXRStreamInfo::Clear() {
  *this = TOXRStreamInfo();
  Channels = TOXRChannels::Make(0);
}

void TOXRStreamInfo::ReadFromStream(TStream* Stream) {
  Description = oxStreamReadWideStringWithLength(Stream);
  Bitrate = ReadValue<Integer>(Stream);
  BitDepth.Value = static_cast<SmallInt>(ReadValue<Integer>(Stream));
  // The low 16 bits hold all that WriteToStream put there: 0x1002 comes back as two channels with
  // the joint stereo mark.
  Channels.Value = static_cast<Word>(ReadValue<Integer>(Stream));
  Duration = ReadValue<Integer>(Stream);
  SampleRate = ReadValue<Integer>(Stream);
  Size = ReadValue<Int64>(Stream);
}

void TOXRStreamInfo::WriteToStream(TStream* Stream) const {
  oxStreamWriteWideStringWithLength(Stream, Description);
  WriteValue<Integer>(Stream, Bitrate);
  WriteValue<Integer>(Stream, BitDepth.Value);
  WriteValue<Cardinal>(Stream, Channels.Value);
  WriteValue<Integer>(Stream, Duration);
  WriteValue<Integer>(Stream, SampleRate);
  WriteValue<Int64>(Stream, Size);
}

// ---------------------------------------------------------------------------------------------

UnicodeString oxChannelsToString(Integer Count) {
  switch (Count) {
    case 1:
      return u"Mono";
    case 2:
      return u"Stereo";
    case 4:
      return u"Quad";
    case 5:
      return u"5.0 Surround";
    case 6:
      return u"5.1 Surround";
    case 7:
      return u"7.0 Surround";
    case 8:
      return u"7.1 Surround";
    default:
      return IntToStr(Count);
  }
}

UnicodeString oxBitDepthToString(TOXRBitDepth BitDepth) {
  if (BitDepth.IsEmpty()) return {};
  UnicodeString Result = IntToStr(BitDepth.Abs()) + u" bit";
  if (BitDepth.IsFloat()) Result += u" float";
  return Result;
}

UnicodeString oxGainToString(Single Value) {
  return oxFormatFloat(u"0.00", Value) + u" dB";
}

UnicodeString oxPeakToString(Single Value) {
  // Written as a negated test because NaN fails every ordered comparison; Value <= 0 would let it
  // through.
  if (!(Value > 0)) return {};
  return oxFormatFloat(u"0.000000", Value);
}

Single oxStringToGainPeak(const UnicodeString& Text) {
  UnicodeString::size_type End = 0;
  // Stopping at the blank drops the unit: "-6.50 dB" is cut to "-6.50" and gives -6.5, so texts
  // from oxGainToString read back, to two decimals.
  while (End < Text.size() && !oxIsBlank(Text[End]))
    ++End;
  Extended Value = 0;
  if (!TryStrToFloat(Text.substr(0, End), Value, oxInvariantFormatSettings())) return 0;
  // "NAN", "INF" and numbers beyond the single range would make texts no gain can have.
  if (!std::isfinite(Value) || std::fabs(Value) > std::numeric_limits<Single>::max()) return 0;
  return static_cast<Single>(Value);
}

// ---------------------------------------------------------------------------------------------

void InitializeAudioTypes() {
  oxGetFileTimes = GetFileTimesFromFileSystem;
}

void FinalizeAudioTypes() {
  oxGetFileTimes = nullptr;
}
