// The metadata of one audio track: 26 tag texts behind published properties, beats per minute and
// rating, the file's name, size and dates, the stream description, custom fields, a compilation
// flag and an optional embedded data block. Tag texts are normalised as they are set, changes are
// reported once per update, and records copy, compare, merge, intersect and stream themselves.
#pragma once

#include <array>
#include <utility>

#include "OXC/Base/OXC.Classes.ByteBuffer.h"
#include "OXC/Base/OXC.Classes.Collections.h"
#include "OXC/Base/OXC.Classes.h"
#include "audio/OXR.AudioTypes.h"
#include "platform/rtl/System.Streams.h"
#include "platform/rtl/System.h"

// The tag texts by index; the stream form keeps them in this order.
enum class TOXRTag : uint8_t {
  Album,
  AlbumArtist,
  Artist,
  Comment,
  Composer,
  Copyright,
  Date,
  EncodedBy,
  Genre,
  CueSheet,
  Link,
  Lyrics,
  Title,
  Track,
  Disk,
  Publisher,
  AlbumGain,
  AlbumPeak,
  TrackGain,
  TrackPeak,
  Mood,
  ISRC,
  Catalog,
  Lyricist,
  Conductor,
  Key
};
inline constexpr Integer oxrTagCount = 26;

// Lengths, in UTF-16 units, to which normalisation cuts the texts.
inline constexpr Integer oxrLongTextLimit = 524288;  // Comment, CueSheet, Lyrics
inline constexpr Integer oxrLinkLimit = 2048;
inline constexpr Integer oxrTextLimit = 360;  // every other text but the gains and peaks

// "number/total" texts of the Track and Disk tags.
class TOXRFileInfoTrackNumbersHelper : public TObject {
  OXC_CLASS(TOXRFileInfoTrackNumbersHelper, TObject)
 public:
  TOXRFileInfoTrackNumbersHelper() = delete;

  // Splits at the first "/"; without one the number is the whole text and the total empty.
  static void Split(const UnicodeString& Text, UnicodeString& Number, UnicodeString& Total);
  // Number + "/" + Total when Total is not empty and Number holds no "/"; else Number.
  static UnicodeString Join(const UnicodeString& Number, const UnicodeString& Total);
};

// Tag bytes of undetermined encoding to text: UTF-8, UTF-8 encoded twice, or 8-bit text of the
// system's code page, with a word rule for Cyrillic text that came through a Latin code page.
class TOXRTagsEncoding : public TObject {
  OXC_CLASS(TOXRTagsEncoding, TObject)
 public:
  static constexpr Byte ClassSingleByte = 1;
  static constexpr Byte ClassCyrillic = 2;
  static constexpr Byte ClassMultiByte = 255;

  TOXRTagsEncoding() = delete;

  static UnicodeString Decode(const RawByteString& Bytes);
  // The class of oxDefaultCodePage (0 meaning the system ANSI code page), cached until that value
  // changes.
  static Byte SystemCodePageClass();
  // ClassMultiByte for a code page whose characters can take more than one byte, ClassCyrillic for
  // 1251, ClassSingleByte for every other one.
  static Byte CodePageClass(Integer CodePage);
};

// One custom field as found in a file's tags: name and value are bytes, not decoded.
class TOXRFileInfoCustomField : public TObject {
  OXC_CLASS(TOXRFileInfoCustomField, TObject)
 public:
  TOXRFileInfoCustomField() = default;
  TOXRFileInfoCustomField(AnsiString AName, AnsiString AValue)
      : FName(std::move(AName)), FValue(std::move(AValue)) {}

  const AnsiString& Name() const noexcept { return FName; }
  void SetName(AnsiString Value) { FName = std::move(Value); }
  const AnsiString& Value() const noexcept { return FValue; }
  void SetValue(AnsiString Value) { FValue = std::move(Value); }

 private:
  AnsiString FName;
  AnsiString FValue;
};

// The custom fields in insertion order; names may repeat. Owns its fields.
class TOXRFileInfoCustomFields : public TOXCObjectList {
  OXC_CLASS(TOXRFileInfoCustomFields, TOXCObjectList)
 public:
  TOXRFileInfoCustomFields() : TOXCObjectList(true) {}

  // Appends without looking for the name.
  TOXRFileInfoCustomField* Add(const AnsiString& Name, const AnsiString& Value);
  // Clears, then appends copies of Source's fields. Assigning the list to itself does nothing.
  void Assign(const TOXRFileInfoCustomFields* Source);
  // The last field of exactly that name, or -1.
  Integer IndexOf(const AnsiString& Name) const;
  Boolean Find(const AnsiString& Name, AnsiString& Value) const;
  // Keeps only the fields for which Other has a field of the same name and value.
  void Intersect(const TOXRFileInfoCustomFields* Other);
  // Appends every field of Other whose name is not here.
  void Merge(const TOXRFileInfoCustomFields* Other);

  // Raises EListError for an index outside the list.
  TOXRFileInfoCustomField* Item(Integer Index) const {
    return static_cast<TOXRFileInfoCustomField*>(GetItem(Index));
  }
};

// The record without custom fields and compilation flag. DoChanged does nothing here.
class TOXRCustomFileInfo : public TOXCUnknownObject, public IOXCUpdateLock {
  OXC_PUBLISHED_CLASS(TOXRCustomFileInfo, TOXCUnknownObject)
 public:
  // Texts empty, numbers 0, file times not fetched.
  TOXRCustomFileInfo();
  ~TOXRCustomFileInfo() override;
  // Nothing is reported while the record dies.
  void BeforeDestruction() override;

  // Nil clears the record; otherwise DoAssign runs inside one update, with texts and the file name
  // taken as they are (not normalised). Assigning the record to itself does nothing.
  void Assign(const TOXRCustomFileInfo* Source);
  // A new record of the class ClassType names (made through its default constructor), assigned from
  // this one.
  virtual TOwned<TOXRCustomFileInfo> Clone() const;

  void BeginUpdate() override;
  // Reports a pending change when the outermost update ends.
  void EndUpdate() override;
  // Marks a change; reports it at once (DoChanged) when no update is open.
  void Changed();
  Integer UpdateCount() const noexcept { return FUpdateCount; }

  // Stream information and file size cleared, ClearTags, then one change reported.
  virtual void Clear();
  // Rating, BPM and every text emptied.
  virtual void ClearTags();
  // BPM and Rating 0 and every text empty.
  virtual Boolean IsEmpty() const;
  // The text of the published property of that name (ASCII case ignored); empty for none.
  virtual UnicodeString GetValue(const UnicodeString& PropertyName);
  virtual UnicodeString GetArtist() const { return Text(TOXRTag::Artist); }
  virtual UnicodeString GetTitle() const { return Text(TOXRTag::Title); }

  // Keeps what both records share: texts that differ ignoring case become empty, a different BPM
  // or Rating 0.
  virtual void Intersect(const TOXRCustomFileInfo* Other);
  // Takes each text by MergeText, and BPM and Rating from Source where they are 0 here.
  virtual void Merge(const TOXRCustomFileInfo* Source, Boolean Replace);
  // Whether a merge from this record keeps the target's non-empty texts even with Replace.
  virtual Boolean IsMergeLocked() const { return false; }
  // An empty source changes nothing. Without Replace, or Locked, the own text is kept unless empty.
  // With Replace a source text with characters of code 127 or more wins over an own text without;
  // else, when both or neither have them, the longer source text wins.
  static UnicodeString MergeText(const UnicodeString& Own, const UnicodeString& Source, Boolean Replace,
                                 Boolean Locked);

  // The record's stream form, without file name and dates. Loading stores the values as read: no
  // normalisation, no clamping, no notification. A short or damaged stream raises EReadError; the
  // fields read until then stay.
  virtual void LoadFromStream(TStream* Stream);
  virtual void SaveToStream(TStream* Stream) const;

  // Both file dates to "not fetched"; they are fetched again when next read.
  virtual void ResetFileTimes();

  // Index checks raise EArgumentOutOfRangeException.
  const UnicodeString& Text(TOXRTag Tag) const;
  // Normalised (unless an assignment runs); reports a change when the stored text changes.
  void SetText(TOXRTag Tag, const UnicodeString& Value);
  // Cuts, trims and rewrites a text as the tag at Index keeps it.
  virtual void NormalizeText(Integer Index, UnicodeString& Value);

  // The parts of the Track and Disk texts before and after their first "/".
  UnicodeString TrackNumber() const;
  UnicodeString TrackTotal() const;
  UnicodeString DiskNumber() const;
  UnicodeString DiskTotal() const;
  void SetTrackNumber(const UnicodeString& Value);
  void SetTrackTotal(const UnicodeString& Value);
  void SetDiskNumber(const UnicodeString& Value);
  void SetDiskTotal(const UnicodeString& Value);

  // A gain or peak text as a number, and back in the form of its kind.
  Single TextAsSingle(TOXRTag Tag) const;
  void SetTextAsSingle(TOXRTag Tag, Single Value);

  SmallInt BPM() const noexcept { return FBPM; }
  // Values below 1 become 0.
  void SetBPM(SmallInt Value);
  SmallInt Rating() const noexcept { return FRating; }
  // Stored without notification.
  void SetRating(SmallInt Value) noexcept { FRating = Value; }

  const UnicodeString& FileName() const noexcept { return FFileName; }
  // Trimmed and expanded (unless an assignment runs); a new name resets the file times.
  void SetFileName(const UnicodeString& Value);
  Int64 FileSize() const noexcept { return FFileSize; }
  void SetFileSize(Int64 Value);
  // Fetched on first read (FetchFileTimes); a file that cannot be found reads 0 for both until the
  // file times are reset.
  TDateTime FileDateOfCreation() { return FileDate(0); }
  TDateTime FileDateOfModification() { return FileDate(1); }

  const TOXRStreamInfo& StreamInfo() const noexcept { return FStreamInfo; }
  TOXRStreamInfo& StreamInfo() noexcept { return FStreamInfo; }

  // The embedded data block, shared by reference; only TOXRFileInfo copies and streams it.
  IOXCDataContainer* EmbeddedData() const noexcept { return FEmbeddedData.Get(); }
  void SetEmbeddedData(IOXCDataContainer* Value);

 protected:
  static constexpr Word StateAssigning = 1;
  static constexpr Word StateChangePending = 2;

  virtual void DoAssign(const TOXRCustomFileInfo* Source);
  virtual void DoChanged() {}
  // Asks oxGetFileTimes for FileName; the outputs stay as they are when it cannot tell.
  virtual void FetchFileTimes(TDateTime& Creation, TDateTime& Modification);

  Boolean IsAssigning() const noexcept { return (FState & StateAssigning) != 0; }
  // Direct access for the operations that change texts without notification.
  UnicodeString& TextRef(TOXRTag Tag);

  TIntfPtr<IOXCDataContainer> FEmbeddedData;

 private:
  TDateTime FileDate(Integer Index);
  UnicodeString IndexedText(Integer Index) const;
  void SetIndexedText(Integer Index, const UnicodeString& Value);
  Single IndexedSingle(Integer Index) const;
  void SetIndexedSingle(Integer Index, Single Value);
  void SetNumberPart(TOXRTag Tag, Boolean IsTotal, const UnicodeString& Value);

  SmallInt FBPM = 0;
  SmallInt FRating = 0;
  Word FState = 0;
  Word FUpdateCount = 0;
  std::array<UnicodeString, oxrTagCount> FTexts;
  TDateTime FFileDateOfCreation = -1.0;
  TDateTime FFileDateOfModification = -1.0;
  Int64 FFileSize = 0;
  UnicodeString FFileName;
  TOXRStreamInfo FStreamInfo;
};

// The full record: custom fields (whose changes are the record's), the compilation flag, the
// embedded data block and a change event.
class TOXRFileInfo : public TOXRCustomFileInfo {
  OXC_PUBLISHED_CLASS(TOXRFileInfo, TOXRCustomFileInfo)
 public:
  TOXRFileInfo();
  ~TOXRFileInfo() override;

  // Also drops the data block, the compilation flag and the custom fields.
  void ClearTags() override;
  // Also no custom field, no data block and no compilation flag.
  Boolean IsEmpty() const override;
  // A name that no published property has reads the last custom field of that name (the name in
  // the system ANSI code page, bytes compared exactly), decoded and trimmed.
  UnicodeString GetValue(const UnicodeString& PropertyName) override;

  // With another TOXRFileInfo also: fields kept only where the other has the same name and value,
  // a different compilation flag false, the data block dropped unless both have equal bytes.
  void Intersect(const TOXRCustomFileInfo* Other) override;
  // With another TOXRFileInfo also: the compilation flag set when either has it, the source's data
  // block taken when there is none here, source fields of names not here appended.
  void Merge(const TOXRCustomFileInfo* Source, Boolean Replace) override;
  // After the base form: compilation flag (1 byte), the custom fields (32-bit count; each a 16-bit
  // counted name and a 32-bit counted value) and the data block (32-bit size, then the bytes).
  void LoadFromStream(TStream* Stream) override;
  void SaveToStream(TStream* Stream) const override;

  TOXRFileInfoCustomFields* CustomFields() const noexcept { return FCustomFields.get(); }
  Boolean PartOfCompilation() const noexcept { return FPartOfCompilation; }
  void SetPartOfCompilation(Boolean Value);

  const TNotifyEvent& OnChange() const noexcept { return FOnChange; }
  void SetOnChange(TNotifyEvent Value) { FOnChange = std::move(Value); }

 protected:
  void DoAssign(const TOXRCustomFileInfo* Source) override;
  // Calls OnChange.
  void DoChanged() override;

 private:
  void CustomFieldsChanged(TObject* Sender);

  TOwned<TOXRFileInfoCustomFields> FCustomFields;
  Boolean FPartOfCompilation = false;
  TNotifyEvent FOnChange;
};
