// A small PNG encoder for screenshots: 8-bit RGB, deflate in stored blocks (no compression library needed).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tu::desktop {

/// The PNG file for a width × height picture given as RGBA rows (`stride` bytes apart); alpha is dropped.
std::vector<uint8_t> encodePng(int width, int height, const uint8_t* rgba, int stride);

/// Writes encodePng() to path. False, with the reason in `error`, when the file cannot be written.
bool writePng(const std::string& path, int width, int height, const uint8_t* rgba, int stride, std::string& error);

/// CRC-32 as PNG chunks use it (ISO 3309, reflected, 0xEDB88320).
uint32_t crc32(const uint8_t* data, size_t size, uint32_t crc = 0);
/// Adler-32 as zlib streams end with.
uint32_t adler32(const uint8_t* data, size_t size, uint32_t adler = 1);

}  // namespace tu::desktop
