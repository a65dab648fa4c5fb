/*
 * Simulates the device's boot loader and settings store byte by byte. Receive checks and logs a
 * request frame, Execute hands it by command byte to one handler, and each handler validates its
 * payload, changes program or settings memory and builds its reply with BuildReply. A settings
 * write takes three requests in order: BeginArea loads the write buffer from memory, WriteChunk
 * overwrites parts of it, and StoreArea copies it back. FinishUpload arms the reset that the next
 * PowerUp carries out.
 */
#include "sim/device_model.h"

#include <algorithm>
#include <cstring>

#include "link/device_commands.h"

namespace qv::sim {
namespace {

using namespace device::frame;

// The head record behind the serial text at the start of block 0.
constexpr uint8_t kHeadRecord[4] = {0x11, 0x22, 0x33, 0x44};
constexpr uint8_t kFirmwareVersionByte = 0x05;

// Settings address of the FAT: block 1, image offset 0.
constexpr size_t kFatAddress = 32;

// Stores v little-endian: 0x0104 puts 0x04 at `at` and 0x01 at `at + 1`.
void PutWordAt(DeviceModel::Settings& s, size_t at, uint16_t v) {
  s[at] = static_cast<uint8_t>(v & 0xFF);
  s[at + 1] = static_cast<uint8_t>(v >> 8);
}

// The checksum byte makes all bytes of a frame, itself included, add up to 0 modulo 256, so a
// frame that sums to anything else is damaged.
bool ChecksumOk(const uint8_t* frame, size_t size) {
  uint8_t sum = 0;
  for (size_t i = 0; i < size; ++i)
    sum = static_cast<uint8_t>(sum + frame[i]);
  return sum == 0;
}

// A settings range [start, start + length) that lies inside the memory.
bool InSettings(uint32_t start, uint32_t length) {
  return start + length <= DeviceModel::kSettingsBytes;
}

}  // namespace

DeviceModel::DeviceModel() : settings(DefaultSettings()) {}

// Worked: address 0 gives 0x31 and address 1 gives 0x38; address 256 gives 0x3E, because 256 * 7
// is a multiple of 256 and only 13 + 0x31 remains.
uint8_t DeviceModel::DefaultSettingsByte(size_t address) {
  // Differs between neighbours and between blocks, and takes every byte value somewhere, CR,
  // LF and the terminal control characters among them.
  return static_cast<uint8_t>(address * 7 + (address >> 8) * 13 + 0x31);
}

std::vector<StoreRecord> DeviceModel::DefaultAreas() {
  return {{64, 40}, {128, 100}, {256, 260}, {768, 68}};
}

DeviceModel::Settings DeviceModel::DefaultSettings() {
  Settings s{};
  for (size_t a = 0; a < kSettingsBytes; ++a)
    s[a] = DefaultSettingsByte(a);
  std::memcpy(s.data(), kDefaultSerial, kSerialBytes);
  std::memcpy(s.data() + kSerialBytes, kHeadRecord, 4);
  std::vector<StoreRecord> areas = DefaultAreas();
  // FAT header: byte 32 holds the entry count, 33 the firmware version byte, and 34 and 35 are
  // zero; entry i (counting from 1) follows at 32 + 4 * i.
  s[kFatAddress] = static_cast<uint8_t>(areas.size());
  s[kFatAddress + 1] = kFirmwareVersionByte;
  s[kFatAddress + 2] = 0;
  s[kFatAddress + 3] = 0;
  for (size_t i = 0; i < areas.size(); ++i) {
    // Entry 1 lands at bytes 36..39 as start 64 and length 40, both little-endian.
    PutWordAt(s, kFatAddress + 4 * (i + 1), areas[i].start);
    PutWordAt(s, kFatAddress + 4 * (i + 1) + 2, areas[i].length);
  }
  return s;
}

DeviceModel::Settings DeviceModel::FactorySettings(const Settings& before) {
  Settings s = before;
  // Writing the head record over the reset marker's bytes removes the marker, so a later PowerUp
  // does not reset again.
  std::memcpy(s.data() + device::reset_marker::kAt, kHeadRecord, sizeof kHeadRecord);
  size_t count = s[kFatAddress];
  // The count is read from memory and may be any byte; the bound keeps entries inside bytes
  // 32..127, so at most 23 entries are read.
  for (size_t i = 1; i <= count && kFatAddress + 4 * i + 4 <= kBlockBytes * 4; ++i) {
    size_t at = kFatAddress + 4 * i;
    size_t start = s[at] | s[at + 1] << 8;
    size_t length = s[at + 2] | s[at + 3] << 8;
    // The last 4 bytes of an area are never sent by a restore; the device keeps them.
    if (length < 4 || start + length > kSettingsBytes) continue;
    // Default entry 1 (start 64, length 40) fills bytes 64..99 with kFactoryByte and leaves
    // 100..103 as they were.
    std::fill(s.begin() + start, s.begin() + start + length - 4, kFactoryByte);
  }
  return s;
}

void DeviceModel::PowerUp() {
  using namespace device::reset_marker;
  bool marked = std::equal(kBytes.begin(), kBytes.end(), settings.begin() + kAt);
  if (finished_since_power_up_ && marked) settings = FactorySettings(settings);
  // Cleared on every power-up, so another reset needs another FinishUpload first.
  finished_since_power_up_ = false;
}

// The returned reference points into log_ and stays valid only until the next Receive or ClearLog,
// because emplace_back can move the vector's elements.
RequestRecord& DeviceModel::Receive(const uint8_t* frame, size_t size) {
  RequestRecord& r = log_.emplace_back();
  r.number = ++request_count_;
  r.frame.assign(frame, frame + size);
  if (size == 0) return r;
  // The frame's own length byte decides where it ends; 0 stands for 256.
  size_t announced = frame[kLengthAt] == 0 ? kMaxLength : frame[kLengthAt];
  // Sound only when the length byte matches the bytes actually received and all bytes sum to 0; a
  // frame of fewer than 2 bytes never passes.
  r.checksum_ok = size == announced && size >= 2 && ChecksumOk(frame, size);
  if (size > kAddressAt) r.address = frame[kAddressAt];
  if (size >= kMinLength) {
    r.command = frame[kCommandAt];
    // The payload stops before the last byte, the checksum, even when checksum_ok is false.
    r.payload.assign(frame + kPayloadAt, frame + size - 1);
  }
  return r;
}

bool DeviceModel::Handle(const uint8_t* frame, size_t size, std::vector<uint8_t>& reply) {
  RequestRecord& r = Receive(frame, size);
  return r.checksum_ok && Execute(r, reply);
}

bool DeviceModel::Execute(RequestRecord& r, std::vector<uint8_t>& reply) {
  // A damaged frame, or one for another device, is not ours to answer; a frame too short to
  // hold a command has command byte 0, which no request uses.
  if (!r.checksum_ok || r.address != device::kAddress) return false;
  bool ok = false;
  switch (r.command) {
    case device::kIdentify:
      ok = Identify(r, reply);
      break;
    case device::kPageChunk:
      ok = PageChunk(r, reply);
      break;
    case device::kProgramPage:
      ok = ProgramPage(r, reply);
      break;
    case device::kReadBlock:
      ok = ReadBlock(r, reply);
      break;
    case device::kBeginArea:
      ok = BeginArea(r, reply);
      break;
    case device::kWriteChunk:
      ok = WriteChunk(r, reply);
      break;
    case device::kStoreArea:
      ok = StoreArea(r, reply);
      break;
    case device::kFinishUpload:
      ok = FinishUpload(r, reply);
      break;
    default:
      break;
  }
  // A known command whose handler rejects the payload leaves executed false, just like an unknown
  // command.
  r.executed = ok;
  return ok;
}

void DeviceModel::BuildReply(uint8_t command, const uint8_t* payload, size_t size,
                             std::vector<uint8_t>& reply) {
  reply.clear();
  // The length is size + kMinLength reduced modulo kMaxLength, so a length of kMaxLength is
  // written as 0, the form Receive reads back.
  reply.push_back(static_cast<uint8_t>((size + kMinLength) % kMaxLength));
  reply.push_back(device::kAddress);
  reply.push_back(static_cast<uint8_t>(kHeaderWord & 0xFF));
  reply.push_back(static_cast<uint8_t>(kHeaderWord >> 8));
  reply.push_back(command);
  reply.insert(reply.end(), payload, payload + size);
  uint8_t sum = 0;
  for (uint8_t b : reply)
    sum = static_cast<uint8_t>(sum + b);
  // 0x100 - sum makes the frame total 0 modulo 256; when sum is already 0, the cast turns 0x100
  // into 0.
  reply.push_back(static_cast<uint8_t>(0x100 - sum));
}

bool DeviceModel::Identify(const RequestRecord& r, std::vector<uint8_t>& reply) {
  const uint8_t p[3] = {type, static_cast<uint8_t>(version & 0xFF),
                        static_cast<uint8_t>(version >> 8)};
  BuildReply(r.command, p, sizeof p, reply);
  return true;
}

bool DeviceModel::PageChunk(const RequestRecord& r, std::vector<uint8_t>& reply) {
  // The payload is one chunk index below 32, then exactly 32 data bytes; chunk 3 lands at page
  // bytes 96..127 and sets bit 0x8.
  if (r.payload.size() != 1 + kChunkBytes || r.payload[0] >= kChunksPerPage) return false;
  size_t index = r.payload[0];
  std::copy(r.payload.begin() + 1, r.payload.end(), page_buffer.begin() + index * kChunkBytes);
  chunks_received |= 1u << index;
  BuildReply(r.command, nullptr, 0, reply);
  return true;
}

bool DeviceModel::ProgramPage(const RequestRecord& r, std::vector<uint8_t>& reply) {
  if (r.payload.size() != 4) return false;
  ProgramStatus status;
  // With no queued status the default {0, 0} applies, and each attempt consumes one entry whether
  // or not it programs.
  if (!program_statuses.empty()) {
    status = program_statuses.front();
    program_statuses.pop_front();
  }
  // A failed attempt leaves the page buffer as it was, so a retry programs the same page
  // without its chunks being sent again.
  if (status.Programs()) {
    uint32_t address = DWord(r.payload, 0);
    program_memory[address] = page_buffer;
    program_log.push_back(address);
    chunks_received = 0;
  }
  const uint8_t p[2] = {status.flags, status.code};
  BuildReply(r.command, p, sizeof p, reply);
  return true;
}

bool DeviceModel::ReadBlock(const RequestRecord& r, std::vector<uint8_t>& reply) {
  if (r.payload.size() != 2) return false;
  // Block 2, for example, replies with settings bytes 64..95 as its payload.
  uint16_t block = Word(r.payload, 0);
  if (block >= kBlocks) return false;
  BuildReply(r.command, settings.data() + block * kBlockBytes, kBlockBytes, reply);
  return true;
}

bool DeviceModel::BeginArea(const RequestRecord& r, std::vector<uint8_t>& reply) {
  if (r.payload.size() != 4) return false;
  uint16_t start = Word(r.payload, 0);
  uint16_t length = Word(r.payload, 2);
  if (!InSettings(start, length)) return false;
  // Bytes of the area that no chunk carries keep the values they have in memory now.
  std::copy(settings.begin() + start, settings.end(), write_buffer.begin());
  BuildReply(r.command, nullptr, 0, reply);
  return true;
}

bool DeviceModel::WriteChunk(const RequestRecord& r, std::vector<uint8_t>& reply) {
  if (r.payload.size() < 4) return false;
  uint16_t index = Word(r.payload, 0);
  uint16_t count = Word(r.payload, 2);
  // count must be 1..32 and must equal the number of bytes that actually follow the 4-byte header.
  if (count < 1 || count > kChunkBytes || r.payload.size() != 4u + count) return false;
  // The offset is into the write buffer, whose byte 0 is the area's start: index 3 with count 10
  // writes write_buffer[96..106).
  uint32_t at = uint32_t{index} * kChunkBytes;
  if (!InSettings(at, count)) return false;
  std::copy(r.payload.begin() + 4, r.payload.end(), write_buffer.begin() + at);
  BuildReply(r.command, nullptr, 0, reply);
  return true;
}

bool DeviceModel::StoreArea(const RequestRecord& r, std::vector<uint8_t>& reply) {
  if (r.payload.size() != 4) return false;
  uint16_t start = Word(r.payload, 0);
  uint16_t length = Word(r.payload, 2);
  if (!InSettings(start, length)) return false;
  // Only the first length bytes of the write buffer go back, so BeginArea must have loaded it from
  // this same start beforehand.
  std::copy(write_buffer.begin(), write_buffer.begin() + length, settings.begin() + start);
  if (miswrite_next_store && *miswrite_next_store < length) {
    settings[start + *miswrite_next_store] ^= 0xFF;
  }
  // The fault is used up by this store even when its offset did not fit the area.
  miswrite_next_store.reset();
  store_log.push_back({start, length});
  if (on_store) on_store();
  BuildReply(r.command, nullptr, 0, reply);
  return true;
}

bool DeviceModel::FinishUpload(const RequestRecord& r, std::vector<uint8_t>& reply) {
  upload_finished = true;
  // The private flag is the one PowerUp consumes and clears; upload_finished stays set.
  finished_since_power_up_ = true;
  finish_count++;
  BuildReply(r.command, nullptr, 0, reply);
  return true;
}

std::vector<uint8_t> DeviceModel::Commands(bool executed_only) const {
  std::vector<uint8_t> out;
  for (const RequestRecord& r : log_) {
    if (!executed_only || r.executed) out.push_back(r.command);
  }
  return out;
}

std::vector<RequestRecord> DeviceModel::Requests(uint8_t command) const {
  std::vector<RequestRecord> out;
  for (const RequestRecord& r : log_) {
    if (r.command == command) out.push_back(r);
  }
  return out;
}

size_t DeviceModel::CountOf(uint8_t command) const {
  return static_cast<size_t>(
      std::count_if(log_.begin(), log_.end(),
                    [command](const RequestRecord& r) { return r.command == command; }));
}

}  // namespace qv::sim
