/*
 * Turns an in-memory grid of floating-point colours into complete PNG, ICO and BMP files held as
 * byte vectors, which can then be written to disk in one call. Pixels stay as doubles until an
 * encoder reads them, and Channel is the one place where they become bytes. The PNG path builds
 * filtered rows, wraps them in a zlib stream of stored blocks and frames that in checksummed
 * chunks, while the two bitmap paths emit bottom-up BGR rows. Byte order matters throughout: PNG
 * fields go through PutBig32, ICO and BMP fields through PutLittle.
 */
#include "ui/PngWriter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

Image::Image(int width, int height, Rgb fill)
    : m_width(width), m_height(height), m_pixels(static_cast<size_t>(width) * height, fill) {}

// Clips pixel by pixel, so a part may hang over any edge. The test is needed because at() does no
// bounds check: an x past the right edge would land in the next row.
void Image::paste(const Image& part, int x, int y) {
    for (int j = 0; j < part.height(); ++j)
        for (int i = 0; i < part.width(); ++i)
            if (x + i >= 0 && x + i < m_width && y + j >= 0 && y + j < m_height) at(x + i, y + j) = part.at(i, j);
}

// Inverting on entry and exit lets a caller pass an earlier result as `crc` and continue over the
// next piece of data.
uint32_t Crc32(const uint8_t* data, size_t size, uint32_t crc) {
    crc = ~crc;
    for (size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        // The subtraction yields an all-ones mask when the low bit is set and zero otherwise, so
        // the polynomial is applied without a branch.
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// Empty input gives 1. The single byte 97 makes both sums 98, hence 0x00620062.
uint32_t Adler32(const uint8_t* data, size_t size) {
    uint32_t a = 1, b = 0;
    for (size_t i = 0; i < size; ++i) {
        a = (a + data[i]) % 65521u;
        b = (b + a) % 65521u;
    }
    return (b << 16) | a;
}

namespace {

// Clamping comes before the cast, so 300 becomes 255 instead of wrapping; 127.5 rounds up to 128.
uint8_t Channel(double v) { return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0, 255.0))); }

void PutBig32(std::vector<uint8_t>& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

void PutLittle(std::vector<uint8_t>& out, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// The length field counts the body alone, whereas the CRC covers the type and the body, which is
// why the two are joined first.
void PutChunk(std::vector<uint8_t>& out, const char type[4], const std::vector<uint8_t>& body) {
    PutBig32(out, static_cast<uint32_t>(body.size()));
    std::vector<uint8_t> typed(type, type + 4);
    typed.insert(typed.end(), body.begin(), body.end());
    out.insert(out.end(), typed.begin(), typed.end());
    PutBig32(out, Crc32(typed.data(), typed.size()));
}

// zlib stream of stored (uncompressed) deflate blocks.
std::vector<uint8_t> StoredZlib(const std::vector<uint8_t>& raw) {
    std::vector<uint8_t> out = {0x78, 0x01};
    size_t pos = 0;
    // A stored block's length field has 16 bits, so 70000 bytes become blocks of 65535 and 4465.
    // Testing at the end still emits one final block for empty input, which the stream needs.
    do {
        size_t n = std::min<size_t>(65535, raw.size() - pos);
        bool last = pos + n == raw.size();
        out.push_back(last ? 1 : 0);
        PutLittle(out, static_cast<uint32_t>(n), 2);
        // The format repeats the length as its ones' complement.
        PutLittle(out, static_cast<uint32_t>(~n & 0xFFFF), 2);
        out.insert(out.end(), raw.begin() + static_cast<long>(pos), raw.begin() + static_cast<long>(pos + n));
        pos += n;
    } while (pos < raw.size());
    // The checksum is taken over the raw bytes, not the blocks, and is big-endian unlike the block
    // lengths.
    PutBig32(out, Adler32(raw.data(), raw.size()));
    return out;
}

}  // namespace

std::vector<uint8_t> EncodePng(const Image& image) {
    std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    std::vector<uint8_t> header;
    PutBig32(header, static_cast<uint32_t>(image.width()));
    PutBig32(header, static_cast<uint32_t>(image.height()));
    header.insert(header.end(), {8, 2, 0, 0, 0});  // 8 bits, RGB, deflate, no filter choice, no interlace
    PutChunk(out, "IHDR", header);
    std::vector<uint8_t> raw;
    raw.reserve(static_cast<size_t>(image.height()) * (1 + 3 * image.width()));
    for (int y = 0; y < image.height(); ++y) {
        raw.push_back(0);  // filter type None
        for (int x = 0; x < image.width(); ++x) {
            const Rgb& p = image.at(x, y);
            raw.insert(raw.end(), {Channel(p.r), Channel(p.g), Channel(p.b)});
        }
    }
    PutChunk(out, "IDAT", StoredZlib(raw));
    PutChunk(out, "IEND", {});
    return out;
}

std::vector<uint8_t> EncodeIco(const std::vector<Image>& images) {
    std::vector<uint8_t> out;
    PutLittle(out, 0, 2);
    PutLittle(out, 1, 2);
    PutLittle(out, static_cast<uint32_t>(images.size()), 2);
    std::vector<std::vector<uint8_t>> bodies;
    for (const Image& image : images) {
        std::vector<uint8_t> body;
        const int w = image.width(), h = image.height();
        // These fields and the six zero words below add up to the 40 bytes announced here.
        PutLittle(body, 40, 4);
        PutLittle(body, static_cast<uint32_t>(w), 4);
        PutLittle(body, static_cast<uint32_t>(2 * h), 4);  // colour and mask halves
        PutLittle(body, 1, 2);
        PutLittle(body, 32, 2);
        for (int i = 0; i < 6; ++i) PutLittle(body, 0, 4);
        for (int y = h - 1; y >= 0; --y)
            for (int x = 0; x < w; ++x) {
                const Rgb& p = image.at(x, y);
                body.insert(body.end(), {Channel(p.b), Channel(p.g), Channel(p.r), 255});
            }
        // The mask has one bit per pixel, with rows padded to 32 bits: width 48 needs 8 bytes.
        const int maskRow = ((w + 31) / 32) * 4;
        body.insert(body.end(), static_cast<size_t>(maskRow) * h, 0);
        bodies.push_back(body);
    }
    // Image data starts after the 6-byte header and one 16-byte entry per image, so at 38 for two
    // images.
    uint32_t offset = 6 + 16 * static_cast<uint32_t>(images.size());
    for (size_t i = 0; i < images.size(); ++i) {
        // The directory has one byte per dimension; 256 is stored as 0, which the format reads as
        // 256.
        out.push_back(static_cast<uint8_t>(images[i].width() & 0xFF));
        out.push_back(static_cast<uint8_t>(images[i].height() & 0xFF));
        out.insert(out.end(), {0, 0});
        PutLittle(out, 1, 2);
        PutLittle(out, 32, 2);
        PutLittle(out, static_cast<uint32_t>(bodies[i].size()), 4);
        PutLittle(out, offset, 4);
        offset += static_cast<uint32_t>(bodies[i].size());
    }
    for (const auto& body : bodies) out.insert(out.end(), body.begin(), body.end());
    return out;
}

std::vector<uint8_t> EncodeBmp(const Image& image) {
    const int w = image.width(), h = image.height();
    // Rows are padded to a multiple of four bytes: width 5 has 15 colour bytes and a row of 16.
    const uint32_t row = (static_cast<uint32_t>(w) * 3 + 3) / 4 * 4;
    const uint32_t pixels = row * static_cast<uint32_t>(h);
    std::vector<uint8_t> out = {'B', 'M'};
    PutLittle(out, 14 + 40 + pixels, 4);
    PutLittle(out, 0, 4);
    PutLittle(out, 14 + 40, 4);
    PutLittle(out, 40, 4);
    PutLittle(out, static_cast<uint32_t>(w), 4);
    PutLittle(out, static_cast<uint32_t>(h), 4);
    PutLittle(out, 1, 2);
    PutLittle(out, 24, 2);
    PutLittle(out, 0, 4);
    PutLittle(out, pixels, 4);
    PutLittle(out, 2835, 4);  // 72 dots per inch
    PutLittle(out, 2835, 4);
    PutLittle(out, 0, 4);
    PutLittle(out, 0, 4);
    for (int y = h - 1; y >= 0; --y) {
        for (int x = 0; x < w; ++x) {
            const Rgb& p = image.at(x, y);
            out.insert(out.end(), {Channel(p.b), Channel(p.g), Channel(p.r)});
        }
        out.insert(out.end(), row - static_cast<uint32_t>(w) * 3, 0);
    }
    return out;
}

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose comes first in the expression so that the file is closed even after a short write.
    // Its result counts too, since buffered data may fail to reach the disk only then.
    return std::fclose(f) == 0 && ok;
}
