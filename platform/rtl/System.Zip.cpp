#include "platform/rtl/System.Zip.h"

struct TZipReader::TSourceState {};

EZipError::EZipError(TZipErrorCause ACause, UnicodeString AMemberName)
    : Exception(u"ZIP error"), FCause(ACause), FMemberName(std::move(AMemberName)) {}

namespace {
TZipLimits GLimits;
}

const TZipLimits& ZipLimits() noexcept {
  return GLimits;
}
void SetZipLimits(const TZipLimits& Limits) noexcept {
  GLimits = Limits;
}

bool IsSafeZipMemberName(const UnicodeString&) noexcept {
  return false;
}
void CheckZipMemberName(const UnicodeString& Name) {
  if (!IsSafeZipMemberName(Name)) throw EZipError(zcUnsafeName, Name);
}

TZipReader::TZipReader(TStream* Stream) : TZipReader(Stream, ZipLimits()) {}
TZipReader::TZipReader(TStream*, const TZipLimits& Limits) : FLimits(Limits) {
  throw EZipError(zcNotAnArchive, UnicodeString());
}
TZipReader::~TZipReader() = default;
const TZipEntry& TZipReader::Entry(Integer Index) const {
  return FEntries.at(static_cast<size_t>(Index));
}
void TZipReader::CheckReadable(Integer) const {}
void TZipReader::ReadEntry(Integer, TStream*) const {}
TOwned<TMemoryStream> TZipReader::ReadEntry(Integer) const {
  return MakeOwned<TMemoryStream>();
}

TZipWriter::TZipWriter() = default;
TZipWriter::~TZipWriter() = default;
void TZipWriter::Add(const UnicodeString&, TStream*) {}
void TZipWriter::SaveToStream(TStream*) {}

void InflateDeflate64(const Byte*, size_t, size_t, TBytes& Output, const UnicodeString&) {
  Output.clear();
}
