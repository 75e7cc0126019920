// A minimal PNG, ICO and BMP writer: 8-bit RGB images stored in uncompressed deflate blocks, so the
// output depends on nothing but the pixels and is byte-for-byte reproducible.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct Rgb {
    double r = 0, g = 0, b = 0;  // 0..255
};

class Image {
public:
    Image(int width, int height, Rgb fill);
    int width() const { return m_width; }
    int height() const { return m_height; }
    Rgb& at(int x, int y) { return m_pixels[static_cast<size_t>(y) * m_width + x]; }
    const Rgb& at(int x, int y) const { return m_pixels[static_cast<size_t>(y) * m_width + x]; }
    // Copies a whole image into this one with its top-left corner at (x, y).
    void paste(const Image& part, int x, int y);

private:
    int m_width, m_height;
    std::vector<Rgb> m_pixels;
};

uint32_t Crc32(const uint8_t* data, size_t size, uint32_t crc = 0);
uint32_t Adler32(const uint8_t* data, size_t size);

std::vector<uint8_t> EncodePng(const Image& image);
// An icon file holding one 32-bit uncompressed bitmap per image (fully opaque).
std::vector<uint8_t> EncodeIco(const std::vector<Image>& images);

// A 24-bit uncompressed Windows bitmap file (bottom-up rows), as resource scripts take them.
std::vector<uint8_t> EncodeBmp(const Image& image);

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes);
