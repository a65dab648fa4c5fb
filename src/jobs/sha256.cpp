/*
 * Computes a SHA-256 digest of a buffer in one pass and formats it as hex. Sha256 feeds each whole
 * 64-byte block of the input to Compress. It then builds one or two final blocks from the leftover
 * bytes, a 0x80 byte and the length in bits. Last, it writes the eight state words into the
 * 32-byte digest, most significant byte first. Compress changes only the state passed to it, and
 * nothing is kept between calls.
 */
#include "jobs/sha256.h"

namespace qv {
namespace {

constexpr std::array<uint32_t, 64> kRoundConstants = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

constexpr size_t kBlockBytes = 64;

// Every shift count used here lies between 2 and 25, never 0, so the left shift never reaches 32
// bits.
uint32_t RotateRight(uint32_t x, int n) {
  return (x >> n) | (x << (32 - n));
}

// One 64-byte block into the state.
void Compress(std::array<uint32_t, 8>& state, const uint8_t* block) {
  // The first 16 words are the block's bytes read big-endian; each of the other 48 is mixed from
  // four earlier words.
  std::array<uint32_t, 64> w{};
  for (size_t t = 0; t < 16; ++t) {
    w[t] = uint32_t{block[4 * t]} << 24 | uint32_t{block[4 * t + 1]} << 16 |
           uint32_t{block[4 * t + 2]} << 8 | uint32_t{block[4 * t + 3]};
  }
  for (size_t t = 16; t < 64; ++t) {
    uint32_t s0 = RotateRight(w[t - 15], 7) ^ RotateRight(w[t - 15], 18) ^ (w[t - 15] >> 3);
    uint32_t s1 = RotateRight(w[t - 2], 17) ^ RotateRight(w[t - 2], 19) ^ (w[t - 2] >> 10);
    w[t] = w[t - 16] + s0 + w[t - 7] + s1;
  }
  // The eight working words are copies; state changes only by the additions at the end.
  auto [a, b, c, d, e, f, g, h] = state;
  for (size_t t = 0; t < 64; ++t) {
    uint32_t s1 = RotateRight(e, 6) ^ RotateRight(e, 11) ^ RotateRight(e, 25);
    uint32_t choice = (e & f) ^ (~e & g);
    uint32_t t1 = h + s1 + choice + kRoundConstants[t] + w[t];
    uint32_t s0 = RotateRight(a, 2) ^ RotateRight(a, 13) ^ RotateRight(a, 22);
    uint32_t majority = (a & b) ^ (a & c) ^ (b & c);
    h = g;
    g = f;
    f = e;
    e = d + t1;
    d = c;
    c = b;
    b = a;
    a = t1 + s0 + majority;
  }
  const uint32_t worked[8] = {a, b, c, d, e, f, g, h};
  for (size_t i = 0; i < 8; ++i)
    state[i] += worked[i];
}

}  // namespace

Sha256Digest Sha256(const uint8_t* data, size_t size) {
  std::array<uint32_t, 8> state = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                   0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
  // whole is the size rounded down to a multiple of 64: for 100 bytes it is 64, leaving 36 bytes
  // for the tail.
  size_t whole = size / kBlockBytes * kBlockBytes;
  for (size_t at = 0; at < whole; at += kBlockBytes)
    Compress(state, data + at);

  // The rest, the 0x80 byte, zeros and the message's length in bits (big-endian) fill one block,
  // or two when fewer than 9 bytes of the first are left.
  std::array<uint8_t, 2 * kBlockBytes> tail{};
  size_t rest = size - whole;
  for (size_t i = 0; i < rest; ++i)
    tail[i] = data[whole + i];
  // tail starts zeroed, so the padding zeros after the 0x80 byte need no writing.
  tail[rest] = 0x80;
  // With rest 55, 55 + 9 = 64 fits in one block; with rest 56, the 0x80 byte and the 8 length
  // bytes no longer fit, so two blocks are compressed.
  size_t tail_bytes = rest + 9 <= kBlockBytes ? kBlockBytes : 2 * kBlockBytes;
  uint64_t bits = static_cast<uint64_t>(size) * 8;
  // The length goes into the last 8 bytes of the last tail block, least significant byte at the
  // very end.
  for (size_t i = 0; i < 8; ++i)
    tail[tail_bytes - 1 - i] = static_cast<uint8_t>(bits >> (8 * i));
  for (size_t at = 0; at < tail_bytes; at += kBlockBytes)
    Compress(state, tail.data() + at);

  Sha256Digest digest{};
  for (size_t i = 0; i < 8; ++i) {
    // Each word gives four bytes, highest first.
    for (size_t j = 0; j < 4; ++j)
      digest[4 * i + j] = static_cast<uint8_t>(state[i] >> (24 - 8 * j));
  }
  return digest;
}

std::string HexText(const Sha256Digest& digest) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(2 * digest.size());
  for (uint8_t b : digest) {
    // The high nibble is written first, so 0x0f gives "0f".
    text += kDigits[b >> 4];
    text += kDigits[b & 0x0F];
  }
  return text;
}

}  // namespace qv
