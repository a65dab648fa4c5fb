#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// The facts of the device protocol, each named once: the wire frame's layout, the device's
// address and line speed, the command codes and what a ProgramPage reply reports.
namespace qv::device {

// The line speed of every port the link talks to the device on.
inline constexpr uint32_t kBaudRate = 115200;

// Every request of the system goes to this device address.
inline constexpr uint8_t kAddress = 244;

enum Command : uint8_t {
  kIdentify = 1,
  kWriteChunk = 4,
  kReadBlock = 5,
  kFinishUpload = 6,
  kStoreArea = 7,
  kPageChunk = 10,
  kBeginArea = 12,
  kProgramPage = 20,
};

// The command byte of a reply from a device that is busy (in local control) and did nothing.
inline constexpr uint8_t kBusyCommand = 255;

// The status that a ProgramPage reply carries: a flags byte, then a code. Other flag bits and
// codes above kWriteFailed2 are not failures.
namespace page_status {
inline constexpr uint8_t kLowSupply = 0x01;    // flags bit 0: the device's supply is too low
inline constexpr uint8_t kEraseFailed = 0x02;  // flags bit 1: erasing the program memory failed
enum Code : uint8_t {
  kSuccess = 0,
  kAddressError1 = 1,
  kAddressError2 = 2,
  kWriteFailed1 = 3,
  kWriteFailed2 = 4,
};
}  // namespace page_status

// The reset marker. The closing sequence of a firmware upload writes it into bytes 16 to 19 of
// the head of settings block 0 (the first 20 bytes, the rest of the head kept as read), and the
// device, when it next starts, puts its settings back to the factory's.
namespace reset_marker {
inline constexpr uint16_t kHeadBytes = 20;
inline constexpr size_t kAt = 16;
inline constexpr std::array<uint8_t, 4> kBytes = {0x00, 0x55, 0xFF, 0xAA};
}  // namespace reset_marker

// A frame on the wire, request and reply alike: length (the whole frame modulo 256), address,
// header word, command, payload..., checksum; multi-byte fields little-endian.
namespace frame {
inline constexpr int kLengthAt = 0;
inline constexpr int kAddressAt = 1;
inline constexpr int kHeaderWordAt = 2;  // two bytes
inline constexpr int kCommandAt = 4;
inline constexpr int kPayloadAt = 5;
// The header word of every request.
inline constexpr uint16_t kHeaderWord = 1;
// A header and a checksum with no payload: no reply is shorter.
inline constexpr int kMinLength = kPayloadAt + 1;
// The longest frame the length byte can describe (256 is carried as 0).
inline constexpr int kMaxLength = 256;
}  // namespace frame

}  // namespace qv::device
