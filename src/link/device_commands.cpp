/*
 * Encodes the device's requests over DeviceRequests. Each one sets the reply time-out for its
 * exchange, builds the request with the fixed address and a command, and sends it. It reads the
 * answer only after checking that the reply holds enough unread payload. Words and double words go
 * out through PutWord and PutDWord.
 */
#include "link/device_commands.h"

#include "common/exception.h"
#include "link/device_requests.h"
#include "link/link_texts.h"

namespace qv::device {
namespace {

// Raises kShortReply before any Get, so a short reply fails here instead of being read past its
// end.
void RequirePayload(DeviceRequests& link, size_t bytes) {
  if (link.UnreadPayload() < static_cast<int>(bytes)) throw Exception(texts::kShortReply);
}

}  // namespace

Identity Identify(DeviceRequests& link) {
  link.SetReplyTimeout(timeout::kIdentify);
  link.Request(kAddress, kIdentify);
  // Three bytes: the type byte and the version word.
  RequirePayload(link, 3);
  Identity id;
  id.type = link.GetByte();
  id.version = link.GetWord();
  return id;
}

void PageChunk(DeviceRequests& link, uint8_t index, const uint8_t* data) {
  link.SetReplyTimeout(timeout::kPageChunk);
  link.StartRequest(kAddress, kPageChunk);
  link.PutByte(index);
  // data must hold kChunkBytes bytes; the chunk index is sent ahead of them.
  for (size_t i = 0; i < kChunkBytes; ++i)
    link.PutByte(data[i]);
  link.Transact();
}

PageStatus ProgramPage(DeviceRequests& link, uint32_t address) {
  link.SetReplyTimeout(timeout::kProgramPage);
  link.StartRequest(kAddress, kProgramPage);
  link.PutDWord(address);
  link.Transact();
  RequirePayload(link, 2);
  PageStatus status;
  status.flags = link.GetByte();
  status.code = link.GetByte();
  return status;
}

void ReadBlock(DeviceRequests& link, uint16_t block, uint8_t* out, size_t count,
               uint16_t reply_timeout) {
  link.SetReplyTimeout(reply_timeout);
  link.StartRequest(kAddress, kReadBlock);
  link.PutWord(block);
  link.Transact();
  RequirePayload(link, count);
  for (size_t i = 0; i < count; ++i)
    out[i] = link.GetByte();
}

void BeginArea(DeviceRequests& link, uint16_t start, uint16_t length, uint16_t reply_timeout) {
  link.SetReplyTimeout(reply_timeout);
  link.StartRequest(kAddress, kBeginArea);
  link.PutWord(start);
  link.PutWord(length);
  link.Transact();
}

void WriteChunk(DeviceRequests& link, uint16_t index, const uint8_t* data, uint16_t count,
                uint16_t reply_timeout) {
  link.SetReplyTimeout(reply_timeout);
  link.StartRequest(kAddress, kWriteChunk);
  link.PutWord(index);
  // The count goes out ahead of the bytes, so the device learns how many follow.
  link.PutWord(count);
  for (uint16_t i = 0; i < count; ++i)
    link.PutByte(data[i]);
  link.Transact();
}

void StoreArea(DeviceRequests& link, uint16_t start, uint16_t length, uint16_t reply_timeout) {
  link.SetReplyTimeout(reply_timeout);
  link.StartRequest(kAddress, kStoreArea);
  link.PutWord(start);
  link.PutWord(length);
  link.Transact();
}

void FinishUpload(DeviceRequests& link) {
  link.SetReplyTimeout(timeout::kUploadClosing);
  link.Request(kAddress, kFinishUpload);
}

}  // namespace qv::device
