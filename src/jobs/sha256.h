#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qv {

// SHA-256 (FIPS 180-4), small and on its own, so that a record of a job can name the files that
// went into a device without the program carrying a cryptography library.
using Sha256Digest = std::array<uint8_t, 32>;

Sha256Digest Sha256(const uint8_t* data, size_t size);
inline Sha256Digest Sha256(const std::vector<uint8_t>& bytes) {
  return Sha256(bytes.data(), bytes.size());
}

// The digest as 64 lowercase hex digits, as sha256sum prints it.
std::string HexText(const Sha256Digest& digest);

}  // namespace qv
