#include "platform/zip_writer.h"

#include <zlib.h>

#include <algorithm>
#include <limits>

#include "platform/file_replace.h"

namespace qv::platform {
namespace {

constexpr uint32_t kLocalHeaderSignature = 0x04034b50;
constexpr uint32_t kCentralHeaderSignature = 0x02014b50;
constexpr uint32_t kEndSignature = 0x06054b50;
// Version 2.0: deflate and folders; what every unzip reads.
constexpr uint16_t kVersionNeeded = 20;
// Made by: Unix (3) with version 2.0, so that unzip restores the permission bits below.
constexpr uint16_t kVersionMadeBy = (3 << 8) | 20;
// General purpose bit 11: the entry's name is UTF-8.
constexpr uint16_t kUtf8Names = 0x0800;
constexpr uint16_t kStored = 0;
constexpr uint16_t kDeflated = 8;
// A regular file, readable by everyone, writable by its owner (rw-r--r--), in the high half.
constexpr uint32_t kFileAttributes = 0100644u << 16;

// Little-endian fields, as zip writes every number.
class Bytes {
 public:
  explicit Bytes(std::vector<uint8_t>& out) : out_(out) {}
  void U16(uint32_t value) {
    out_.push_back(static_cast<uint8_t>(value));
    out_.push_back(static_cast<uint8_t>(value >> 8));
  }
  void U32(uint32_t value) {
    U16(value & 0xffff);
    U16(value >> 16);
  }
  void Text(const std::string& text) { out_.insert(out_.end(), text.begin(), text.end()); }

 private:
  std::vector<uint8_t>& out_;
};

struct DosTime {
  uint16_t time = 0;
  uint16_t date = 0;
};

DosTime DosTimeOf(const ZonedTime& t) {
  if (t.year < 1980) return {0, (1 << 5) | 1};  // 1980-01-01 00:00:00
  const int year = std::min(t.year, 2107) - 1980;
  DosTime dos;
  dos.time = static_cast<uint16_t>((t.hour << 11) | (t.minute << 5) | (std::min(t.second, 59) / 2));
  dos.date = static_cast<uint16_t>((year << 9) | (t.month << 5) | t.day);
  return dos;
}

// The entry's bytes as raw deflate; empty when zlib refuses or they would not get smaller.
std::string Deflated(const std::string& bytes) {
  z_stream stream{};
  if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) !=
      Z_OK) {
    return {};
  }
  std::string out(deflateBound(&stream, static_cast<uLong>(bytes.size())), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  stream.avail_in = static_cast<uInt>(bytes.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  const int result = deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  if (result != Z_STREAM_END || out.size() >= bytes.size()) return {};
  return out;
}

// What the central directory repeats of an entry's local header.
struct Written {
  uint16_t method = kStored;
  DosTime time;
  uint32_t crc = 0;
  uint32_t packed = 0;
  uint32_t size = 0;
  uint32_t offset = 0;
};

// The header fields from "version needed" to the name's length, the same in both headers.
void CommonFields(Bytes& out, const Written& w, const std::string& name) {
  out.U16(kVersionNeeded);
  out.U16(kUtf8Names);
  out.U16(w.method);
  out.U16(w.time.time);
  out.U16(w.time.date);
  out.U32(w.crc);
  out.U32(w.packed);
  out.U32(w.size);
  out.U16(static_cast<uint32_t>(name.size()));
  out.U16(0);  // no extra field
}

constexpr uint64_t kLimit = std::numeric_limits<uint32_t>::max();

}  // namespace

uint32_t ZipCrc32(const std::string& bytes) {
  uLong crc = crc32(0L, Z_NULL, 0);
  // zlib takes at most a uInt at a time.
  for (size_t at = 0; at < bytes.size();) {
    const size_t piece = std::min<size_t>(bytes.size() - at, 1u << 30);
    crc = crc32(crc, reinterpret_cast<const Bytef*>(bytes.data() + at), static_cast<uInt>(piece));
    at += piece;
  }
  return static_cast<uint32_t>(crc);
}

std::vector<uint8_t> BuildZip(const std::vector<ZipEntry>& entries, std::error_code& ec) {
  ec.clear();
  std::vector<uint8_t> zip;
  Bytes out(zip);
  std::vector<Written> written;
  if (entries.size() >= 0xffff) ec = std::make_error_code(std::errc::file_too_large);
  for (size_t i = 0; !ec && i < entries.size(); ++i) {
    const ZipEntry& entry = entries[i];
    std::string deflated = Deflated(entry.bytes);
    const std::string& body = deflated.empty() ? entry.bytes : deflated;
    if (entry.bytes.size() > kLimit || zip.size() + body.size() + 30 + entry.name.size() > kLimit ||
        entry.name.size() > 0xffff) {
      ec = std::make_error_code(std::errc::file_too_large);
      break;
    }
    Written w{deflated.empty() ? kStored : kDeflated,
              DosTimeOf(entry.modified),
              ZipCrc32(entry.bytes),
              static_cast<uint32_t>(body.size()),
              static_cast<uint32_t>(entry.bytes.size()),
              static_cast<uint32_t>(zip.size())};
    out.U32(kLocalHeaderSignature);
    CommonFields(out, w, entry.name);
    out.Text(entry.name);
    out.Text(body);
    written.push_back(w);
  }
  const uint64_t directory_at = zip.size();
  for (size_t i = 0; !ec && i < entries.size(); ++i) {
    out.U32(kCentralHeaderSignature);
    out.U16(kVersionMadeBy);
    CommonFields(out, written[i], entries[i].name);
    out.U16(0);  // no comment
    out.U16(0);  // disk 0
    out.U16(0);  // no internal attributes
    out.U32(kFileAttributes);
    out.U32(written[i].offset);
    out.Text(entries[i].name);
  }
  if (!ec && zip.size() + 22 > kLimit) ec = std::make_error_code(std::errc::file_too_large);
  if (ec) return {};
  const auto count = static_cast<uint32_t>(entries.size());
  const auto directory_size = static_cast<uint32_t>(zip.size() - directory_at);
  out.U32(kEndSignature);
  out.U16(0);  // this disk
  out.U16(0);  // the disk the directory starts on
  out.U16(count);
  out.U16(count);
  out.U32(directory_size);
  out.U32(static_cast<uint32_t>(directory_at));
  out.U16(0);  // no comment
  return zip;
}

std::error_code WriteZipFile(const std::filesystem::path& path,
                             const std::vector<ZipEntry>& entries) {
  std::error_code ec;
  std::vector<uint8_t> zip = BuildZip(entries, ec);
  if (ec) return ec;
  return ReplaceFileContents(path, zip.data(), zip.size());
}

}  // namespace qv::platform
