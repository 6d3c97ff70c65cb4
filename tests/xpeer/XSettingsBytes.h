// Writes settings properties in the XSETTINGS layout, for the peer program that plays a settings
// manager and for the reader's own tests and fuzz seeds. Plain C++ so that both sides can use it;
// the count can be given falsely to make hostile properties.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace xsettings_bytes {

class TWriter {
 public:
  explicit TWriter(bool BigEndian = false, uint32_t Serial = 0) : FBig(BigEndian), FSerial(Serial) {}

  TWriter& Integer(std::string_view Name, int32_t Value) {
    Head(0, Name);
    Card32(uint32_t(Value));
    ++FCount;
    return *this;
  }
  TWriter& String(std::string_view Name, std::string_view Value) {
    Head(1, Name);
    Card32(uint32_t(Value.size()));
    Padded(Value);
    ++FCount;
    return *this;
  }
  // The format keeps the channels as red, blue, green, alpha.
  TWriter& Color(std::string_view Name, uint16_t Red, uint16_t Green, uint16_t Blue, uint16_t Alpha) {
    Head(2, Name);
    for (uint16_t V : {Red, Blue, Green, Alpha})
      Card16(V);
    ++FCount;
    return *this;
  }
  // The whole property; Count in place of the number of entries written, when given.
  std::vector<uint8_t> Bytes(std::optional<uint32_t> Count = std::nullopt) const {
    TWriter Header(FBig);
    Header.FOut.push_back(FBig ? 1 : 0);
    Header.FOut.insert(Header.FOut.end(), 3, 0);
    Header.Card32(FSerial);
    Header.Card32(Count.value_or(FCount));
    std::vector<uint8_t> All = Header.FOut;
    All.insert(All.end(), FOut.begin(), FOut.end());
    return All;
  }
  std::string Text(std::optional<uint32_t> Count = std::nullopt) const {
    const std::vector<uint8_t> B = Bytes(Count);
    return std::string(B.begin(), B.end());
  }

 private:
  void Head(uint8_t Type, std::string_view Name) {
    FOut.push_back(Type);
    FOut.push_back(0);
    Card16(uint16_t(Name.size()));
    Padded(Name);
    Card32(FSerial);  // the entry's last change
  }
  void Card16(uint16_t V) {
    if (FBig) {
      FOut.push_back(uint8_t(V >> 8));
      FOut.push_back(uint8_t(V));
    } else {
      FOut.push_back(uint8_t(V));
      FOut.push_back(uint8_t(V >> 8));
    }
  }
  void Card32(uint32_t V) {
    for (int I = 0; I < 4; ++I)
      FOut.push_back(uint8_t(FBig ? V >> (24 - 8 * I) : V >> (8 * I)));
  }
  void Padded(std::string_view Bytes) {
    FOut.insert(FOut.end(), Bytes.begin(), Bytes.end());
    FOut.insert(FOut.end(), (4 - Bytes.size() % 4) % 4, 0);
  }

  bool FBig;
  uint32_t FSerial;
  uint32_t FCount = 0;
  std::vector<uint8_t> FOut;
};

}  // namespace xsettings_bytes
