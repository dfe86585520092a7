// Random tokens and identifiers, and the hashes the server keeps instead of secrets (OpenSSL).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace server {

/// `bytes` bytes from the kernel's generator, as lower-case hex; empty if the kernel refuses.
std::string randomHex(std::size_t bytes);
std::uint32_t randomSeed();
/// SHA-256 of `data`, lower-case hex.
std::string sha256Hex(std::string_view data);
/// HMAC-SHA256 of `message` under `key`, the first four bytes as a number (the daily round's seed).
std::uint32_t hmacSeed(std::string_view key, std::string_view message);

}  // namespace server
