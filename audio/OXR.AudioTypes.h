// The description of an audio stream that every track record carries, its small value types (bit
// depth, channels) and their display texts, the text forms of replay-gain and peak values, and the
// replaceable operation that asks for a file's creation and modification times.
#pragma once

#include "platform/rtl/System.Streams.h"
#include "platform/rtl/System.h"

// 0: no bit depth given; n > 0: n-bit integer samples; -n: n-bit floating-point samples.
struct TOXRBitDepth {
  static constexpr Integer MaxBits = 256;

  SmallInt Value = 0;

  // Bits below 1 give 0, bits above 256 give 256; IsFloat negates.
  static constexpr TOXRBitDepth Make(Integer Bits, Boolean IsFloat) noexcept {
    const Integer Clamped = Bits < 1 ? 0 : (Bits > MaxBits ? MaxBits : Bits);
    return TOXRBitDepth{static_cast<SmallInt>(IsFloat ? -Clamped : Clamped)};
  }
  constexpr Integer Abs() const noexcept { return Value < 0 ? -Value : Value; }
  constexpr Boolean IsFloat() const noexcept { return Value < 0; }
  constexpr Boolean IsEmpty() const noexcept { return Value == 0; }
  constexpr void Reset() noexcept { Value = 0; }
  friend constexpr bool operator==(TOXRBitDepth, TOXRBitDepth) noexcept = default;
};

// The channel count in the low 12 bits; bit 0x1000 marks joint stereo.
struct TOXRChannels {
  static constexpr Word CountMask = 0x0FFF;
  static constexpr Word JointStereo = 0x1000;

  Word Value = 0;

  // The count is held unchanged.
  static constexpr TOXRChannels Make(Integer Count) noexcept {
    return TOXRChannels{static_cast<Word>(Count)};
  }
  constexpr Integer Count() const noexcept { return Value & CountMask; }
  constexpr Boolean IsJointStereo() const noexcept { return (Value & JointStereo) != 0; }
  friend constexpr bool operator==(TOXRChannels, TOXRChannels) noexcept = default;
};

struct TOXRStreamInfo {
  TOXRBitDepth BitDepth;
  Integer Bitrate = 0;  // kilobits per second
  TOXRChannels Channels;
  Integer Duration = 0;    // milliseconds
  Integer SampleRate = 0;  // Hz
  Int64 Size = 0;          // bytes of audio data
  UnicodeString Description;

  void Clear();
  // Description (16-bit count of UTF-16 units, then the units), Bitrate, BitDepth (sign-extended to
  // 32 bits), Channels (zero-extended to 32 bits), Duration, SampleRate (32 bits each), Size (64
  // bits). A short stream raises EReadError; the fields read until then stay.
  void ReadFromStream(TStream* Stream);
  // A description of 65,536 units or more raises EWriteError before anything is written.
  void WriteToStream(TStream* Stream) const;

  friend bool operator==(const TOXRStreamInfo&, const TOXRStreamInfo&) = default;
};

// "Mono", "Stereo", "Quad", "5.0 Surround" ... "7.1 Surround" for 1, 2, 4, 5 to 8; other counts in
// decimal.
UnicodeString oxChannelsToString(Integer Count);
// Empty for 0; else "24 bit", or "32 bit float" for a negative value.
UnicodeString oxBitDepthToString(TOXRBitDepth BitDepth);
// "-6.50 dB": two decimals, point as decimal separator.
UnicodeString oxGainToString(Single Value);
// Six decimals for a value above 0; empty for 0, negative values and NaN.
UnicodeString oxPeakToString(Single Value);
// The text up to its first blank read as a number with a point as decimal separator; 0 when it
// does not read or does not fit a finite single.
Single oxStringToGainPeak(const UnicodeString& Text);

// Fetches a file's creation and last write times; false, with the outputs unchanged, when the file
// cannot be found. Replaceable for the whole process; nil until the module starts.
using TOXRGetFileTimesFunc = Boolean (*)(const UnicodeString& FileName, TDateTime& Creation,
                                         TDateTime& LastWrite);
extern TOXRGetFileTimesFunc oxGetFileTimes;

// Module start sets oxGetFileTimes to the file system's answer; the end sets it back to nil.
void InitializeAudioTypes();
void FinalizeAudioTypes();
