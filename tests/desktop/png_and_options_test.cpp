// The screenshot encoder (read back by a small PNG reader here) and the desktop game's command line.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "frontends/desktop/options.h"
#include "frontends/desktop/png_writer.h"

namespace tu::desktop {
namespace {

// Reads four bytes, most significant first, so p must have four readable bytes. The casts come
// before the shifts because a uint8_t promotes to a signed int, where a first byte such as 0x89
// shifted by 24 would reach the sign bit.
uint32_t be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

// The result of decode. On failure only the error is filled, since each early return builds a
// fresh value and drops what was read so far.
struct Decoded {
    std::string error;  // empty when the file reads back
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> rgb;
};

// Reads what encodePng writes: chunks with their CRCs, an 8-bit RGB header, one zlib stream of stored
// deflate blocks with its Adler-32, and unfiltered rows.
Decoded decode(const std::vector<uint8_t>& png) {
    Decoded d;
    const uint8_t sig[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (png.size() < 8 || std::memcmp(png.data(), sig, 8) != 0) return {"signature", 0, 0, {}};
    std::vector<uint8_t> z;
    bool ended = false;
    // A chunk takes 12 bytes besides its data: length, type and CRC, four each. Reading ends at
    // IEND, so bytes after it are not looked at.
    for (size_t pos = 8; pos < png.size() && !ended;) {
        if (pos + 12 > png.size()) return {"truncated chunk", 0, 0, {}};
        uint32_t len = be32(&png[pos]);
        std::string type(png.begin() + long(pos + 4), png.begin() + long(pos + 8));
        if (pos + 12 + len > png.size()) return {"chunk longer than the file", 0, 0, {}};
        // The CRC covers the type and the data but not the length field, hence the start at pos +
        // 4 and the len + 4 bytes.
        if (crc32(&png[pos + 4], len + 4) != be32(&png[pos + 8 + len])) return {"bad CRC in " + type, 0, 0, {}};
        const uint8_t* data = &png[pos + 8];
        if (type == "IHDR") {
            d.width = be32(data);
            d.height = be32(data + 4);
            if (len != 13 || data[8] != 8 || data[9] != 2 || data[12] != 0) return {"not 8-bit RGB", 0, 0, {}};
        } else if (type == "IDAT") {
            // The zlib stream may be split over several IDAT chunks at any byte, so it is joined
            // here and parsed only afterwards.
            z.insert(z.end(), data, data + len);
        } else if (type == "IEND") {
            ended = true;
        }
        pos += 12 + len;
    }
    if (!ended) return {"no IEND", 0, 0, {}};
    // Six bytes are the two of the header and the four of the Adler-32. The header read as one
    // big-endian number must divide by 31: 0x78 0x01 gives 30721 = 31 * 991. The low four bits
    // name the method, 8 for deflate.
    if (z.size() < 6 || ((z[0] << 8) | z[1]) % 31 != 0 || (z[0] & 0x0f) != 8) return {"zlib header", 0, 0, {}};
    std::vector<uint8_t> raw;
    size_t p = 2;
    for (bool last = false; !last;) {
        if (p + 5 > z.size()) return {"truncated deflate", 0, 0, {}};
        last = z[p] & 1;
        if ((z[p] >> 1) != 0) return {"not a stored block", 0, 0, {}};
        // Deflate stores the length and its complement low byte first, unlike the big-endian
        // fields around them. ~n is computed as an int, so it is cut back to 16 bits before
        // comparing: n = 5 gives 0xFFFA.
        uint16_t n = uint16_t(z[p + 1] | z[p + 2] << 8), nn = uint16_t(z[p + 3] | z[p + 4] << 8);
        if (uint16_t(~n) != nn) return {"stored length check", 0, 0, {}};
        p += 5;
        if (p + n > z.size()) return {"stored block past the end", 0, 0, {}};
        raw.insert(raw.end(), z.begin() + long(p), z.begin() + long(p + n));
        p += n;
    }
    // Exactly the checksum must be left after the last block. It is taken over the unpacked bytes,
    // filter bytes included.
    if (p + 4 != z.size() || be32(&z[p]) != adler32(raw.data(), raw.size())) return {"Adler-32", 0, 0, {}};
    // One filter byte precedes the pixels of each row: a picture 7 wide has rows of 22 bytes.
    size_t row = size_t(d.width) * 3 + 1;
    if (raw.size() != row * d.height) return {"image size", 0, 0, {}};
    for (uint32_t y = 0; y < d.height; ++y) {
        if (raw[y * row] != 0) return {"row filter", 0, 0, {}};
        d.rgb.insert(d.rgb.end(), raw.begin() + long(y * row + 1), raw.begin() + long((y + 1) * row));
    }
    return d;
}

TEST(PngWriterTest, PicturesReadBackPixelForPixel) {
    struct Case {
        // A stored block holds at most 65535 bytes: 200x120 unpacks to 601 * 120 = 72120, and
        // 255x257 to 766 * 257 = 196862, which takes at least four.
        int w, h, padding;  // padding: extra bytes at the end of each input row
    } cases[] = {{1, 1, 0}, {7, 3, 4}, {200, 120, 0}, {255, 257, 12}};  // the last two need several blocks
    for (const Case& c : cases) {
        // With padding the stride differs from the width, 32 bytes instead of 28 for the 7x3
        // picture, so an encoder that ignored it would shift every row after the first.
        int stride = c.w * 4 + c.padding;
        std::vector<uint8_t> rgba(size_t(stride) * size_t(c.h));
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x) {
                uint8_t* p = &rgba[size_t(y) * size_t(stride) + size_t(x) * 4];
                p[0] = uint8_t(x * 7 + y);
                p[1] = uint8_t(y * 13);
                p[2] = uint8_t(x ^ y);
                p[3] = uint8_t(x);  // alpha is dropped
            }
        Decoded d = decode(encodePng(c.w, c.h, rgba.data(), stride));
        ASSERT_EQ(d.error, "") << c.w << "x" << c.h;
        EXPECT_EQ(d.width, uint32_t(c.w));
        EXPECT_EQ(d.height, uint32_t(c.h));
        ASSERT_EQ(d.rgb.size(), size_t(c.w) * size_t(c.h) * 3);
        bool same = true;
        for (int y = 0; y < c.h && same; ++y)
            for (int x = 0; x < c.w && same; ++x)
                same = std::memcmp(&d.rgb[(size_t(y) * size_t(c.w) + size_t(x)) * 3],
                                   &rgba[size_t(y) * size_t(stride) + size_t(x) * 4], 3) == 0;
        EXPECT_TRUE(same) << c.w << "x" << c.h;
    }
}

// decode trusts these two functions, so fixed values check them independently of the round trip.
TEST(PngWriterTest, ChecksumsMatchTheirStandardValues) {
    const char* text = "123456789";  // the check value every CRC-32 and Adler-32 description gives
    EXPECT_EQ(crc32(reinterpret_cast<const uint8_t*>(text), 9), 0xCBF43926u);
    EXPECT_EQ(adler32(reinterpret_cast<const uint8_t*>(text), 9), 0x091E01DEu);
}

TEST(PngWriterTest, AnUnwritablePathFailsWithAReason) {
    uint8_t px[4] = {1, 2, 3, 4};
    std::string error;
    EXPECT_FALSE(writePng("/nonexistent-dir/shot.png", 1, 1, px, 4, error));
    EXPECT_NE(error.find("/nonexistent-dir/shot.png"), std::string::npos);
}

TEST(DesktopOptionsTest, ArgumentsAreReadOrRefusedWithAReason) {
    struct Case {
        // The arguments without the program's name.
        std::vector<const char*> args;
        bool ok;
        const char* errorPart;  // for refusals
    } cases[] = {
        {{}, true, ""},
        {{"--seed", "42", "--size", "360x640", "--prefs", "/tmp/p.db"}, true, ""},
        {{"--script", "s.sim", "--screenshot", "a.png", "--after", "2.5", "--dump-on-exit", "d.json"}, true, ""},
        {{"--seed", "-1"}, false, "--seed"},
        {{"--seed"}, false, "needs a value"},
        {{"--size", "360"}, false, "WxH"},
        {{"--size", "10x10"}, false, "WxH"},
        {{"--after", "2"}, false, "--screenshot"},
        {{"--after", "nan", "--screenshot", "a.png"}, false, "--after"},
        {{"--fullscreen", "1"}, false, "unknown option"},
        {{"stray"}, false, "unexpected"},
    };
    for (const Case& c : cases) {
        Options o;
        std::string error;
        bool ok = parseOptions(int(c.args.size()), c.args.data(), o, error);
        std::string shown;
        for (const char* a : c.args) shown += std::string(a) + " ";
        EXPECT_EQ(ok, c.ok) << shown << "-> " << error;
        if (!c.ok) {
            EXPECT_NE(error.find(c.errorPart), std::string::npos) << shown << "-> " << error;
        }
    }
    Options o;
    std::string error;
    const char* args[] = {"--seed", "42", "--size", "360x640", "--screenshot", "a.png", "--after", "2.5"};
    ASSERT_TRUE(parseOptions(8, args, o, error));
    EXPECT_EQ(o.seed.value_or(0), 42u);
    EXPECT_EQ(o.width, 360);
    EXPECT_EQ(o.height, 640);
    EXPECT_EQ(o.screenshotPath, "a.png");
    EXPECT_DOUBLE_EQ(o.after, 2.5);
    EXPECT_TRUE(o.sizeGiven);
    EXPECT_FALSE(o.verbose);
    Options quiet, loud;
    const char* verbose[] = {"--verbose", "--seed", "1"};
    // A count of zero leaves the array unread, so this shows the defaults.
    ASSERT_TRUE(parseOptions(0, verbose, quiet, error));
    EXPECT_FALSE(quiet.sizeGiven) << "no --size: the window is fitted to the screen";
    // --verbose takes no value: had it swallowed "--seed", the seed would not be read.
    ASSERT_TRUE(parseOptions(3, verbose, loud, error)) << error;
    EXPECT_TRUE(loud.verbose);
    EXPECT_EQ(loud.seed.value_or(0), 1u);
}

}  // namespace
}  // namespace tu::desktop
