// Random tokens and identifiers from getrandom(2); SHA-256 and HMAC from OpenSSL's libcrypto.
#include "server/crypto.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <sys/random.h>

#include <cerrno>
#include <vector>

namespace server {
namespace {

// Turns kernel randomness and OpenSSL digests into lower-case hex strings or 32-bit seeds.
// randomHex and sha256Hex send their bytes through toHex, which writes the high half of each byte
// first, so 0x3f becomes "3f". No state is kept between calls.
std::string toHex(const unsigned char* data, std::size_t size) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(size * 2);
    for (std::size_t i = 0; i < size; ++i) {
        out.push_back(kDigits[data[i] >> 4]);
        out.push_back(kDigits[data[i] & 15]);
    }
    return out;
}

bool fillRandom(unsigned char* out, std::size_t size) {
    std::size_t got = 0;
    // getrandom may deliver fewer bytes than asked or be interrupted by a signal, so the loop
    // continues from what it already has.
    while (got < size) {
        ssize_t n = getrandom(out + got, size - got, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        got += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

std::string randomHex(std::size_t bytes) {
    std::vector<unsigned char> raw(bytes);
    // A partly filled buffer is dropped, so callers can test for an empty string.
    if (!fillRandom(raw.data(), raw.size())) return {};
    return toHex(raw.data(), raw.size());
}

std::uint32_t randomSeed() {
    unsigned char raw[4] = {};
    fillRandom(raw, sizeof raw);
    return std::uint32_t(raw[0]) << 24 | std::uint32_t(raw[1]) << 16 | std::uint32_t(raw[2]) << 8 | raw[3];
}

std::string sha256Hex(std::string_view data) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EVP_Digest(data.data(), data.size(), digest, &size, EVP_sha256(), nullptr);
    return toHex(digest, size);
}

std::uint32_t hmacSeed(std::string_view key, std::string_view message) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(message.data()),
         message.size(), digest, &size);
    // Explicit shifts make the first byte the most significant on every host: 00 00 01 02 gives
    // 258.
    return std::uint32_t(digest[0]) << 24 | std::uint32_t(digest[1]) << 16 | std::uint32_t(digest[2]) << 8 | digest[3];
}

}  // namespace server
