// Draws the knob film strips, the logo, the icons, the editor button bitmaps and the break-point
// markers of the program into a folder:
//   knobgen <output folder>
// Every picture is drawn analytically (the knob frames with 4 x 4 supersampling), so the files
// are the same on every run and every machine.
#include "ui/PngWriter.h"

#include <cmath>
#include <cstdio>
#include <functional>
#include <utility>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;
const Rgb kWindow{54, 56, 48};
const Rgb kTrack{86, 89, 78};
const Rgb kOrange{255, 150, 30};
const Rgb kWhite{240, 240, 235};

// Knob value 0 points 40 degrees below the left horizontal; the travel of 280 degrees runs
// clockwise over the top to 60 degrees below the right horizontal (mathematical angles, y up).
double PointerAngle(double value) { return 220.0 - 2.8 * value; }

Rgb Mix(const Rgb& a, const Rgb& b, double t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

double Smooth(double edge, double d) {  // 1 inside (d < edge), 0 outside, half a pixel of ramp
    return std::clamp(0.5 - (d - edge) * 2.0, 0.0, 1.0);
}

double SegmentDistance(double px, double py, double ax, double ay, double bx, double by) {
    double vx = bx - ax, vy = by - ay;
    double t = std::clamp(((px - ax) * vx + (py - ay) * vy) / (vx * vx + vy * vy), 0.0, 1.0);
    return std::hypot(px - (ax + t * vx), py - (ay + t * vy));
}

using Shader = std::function<Rgb(double x, double y)>;

Image Render(int width, int height, const Shader& shade) {
    Image image(width, height, kWindow);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            Rgb sum;
            for (int j = 0; j < 4; ++j)
                for (int i = 0; i < 4; ++i) {
                    Rgb s = shade(x + (i + 0.5) / 4.0, y + (j + 0.5) / 4.0);
                    sum.r += s.r / 16; sum.g += s.g / 16; sum.b += s.b / 16;
                }
            image.at(x, y) = sum;
        }
    return image;
}

enum class ArcFrom { Minimum, Centre };

struct KnobStyle {
    int size;
    Rgb accent;    // value arc
    Rgb pointer;
    ArcFrom from;
};

Rgb ShadeKnob(const KnobStyle& style, double value, double x, double y) {
    const double c = style.size / 2.0;
    const double ringRadius = style.size * 0.40, ringWidth = style.size * 0.07;
    const double bodyRadius = style.size * 0.31;
    const double dx = x - c, dy = c - y, r = std::hypot(dx, dy);
    Rgb colour = kWindow;

    // Track ring and the value arc on it.
    double ring = Smooth(ringWidth / 2, std::fabs(r - ringRadius));
    if (ring > 0) {
        double travel = std::fmod(220.0 - std::atan2(dy, dx) * 180.0 / kPi + 720.0, 360.0);  // 0..360
        if (travel <= 280.0) {
            double start = style.from == ArcFrom::Minimum ? 0.0 : 140.0, end = 2.8 * value;
            bool lit = travel >= std::min(start, end) && travel <= std::max(start, end);
            colour = Mix(colour, lit ? style.accent : kTrack, ring);
        }
    }
    // Body with light from above.
    double body = Smooth(bodyRadius, r);
    if (body > 0) {
        double t = std::clamp((dy / bodyRadius + 1.0) / 2.0, 0.0, 1.0);
        Rgb face = Mix(Rgb{30, 31, 27}, Rgb{120, 123, 112}, t);
        face = Mix(face, Rgb{24, 25, 22}, Smooth(1.0, bodyRadius - r));  // rim
        colour = Mix(colour, face, body);
    }
    // Pointer from near the centre to the rim.
    double a = PointerAngle(value) * kPi / 180.0;
    double ux = std::cos(a), uy = -std::sin(a);
    double d = SegmentDistance(x, y, c + ux * bodyRadius * 0.3, c + uy * bodyRadius * 0.3, c + ux * bodyRadius * 0.85,
                               c + uy * bodyRadius * 0.85);
    colour = Mix(colour, style.pointer, Smooth(style.size * 0.035, d));
    return colour;
}

Image FilmStrip(const KnobStyle& style) {
    Image strip(style.size, style.size * 101, kWindow);
    for (int v = 0; v <= 100; ++v)
        strip.paste(Render(style.size, style.size,
                           [&](double x, double y) { return ShadeKnob(style, v, x, y); }),
                    0, v * style.size);
    return strip;
}

// Capital letters as polylines in a unit box (x right, y down).
using Polyline = std::vector<std::pair<double, double>>;
std::vector<Polyline> Glyph(char letter) {
    switch (letter) {
    case 'V': return {{{0, 0}, {0.5, 1}, {1, 0}}};
    case 'A': return {{{0, 1}, {0.5, 0}, {1, 1}}, {{0.25, 0.62}, {0.75, 0.62}}};
    case 'N': return {{{0, 1}, {0, 0}, {1, 1}, {1, 0}}};
    case 'D': return {{{0, 0}, {0.55, 0}, {0.88, 0.15}, {1, 0.5}, {0.88, 0.85}, {0.55, 1}, {0, 1}, {0, 0}}};
    case 'R': return {{{0, 1}, {0, 0}, {0.7, 0}, {0.95, 0.14}, {0.95, 0.4}, {0.7, 0.54}, {0, 0.54}}, {{0.5, 0.54}, {1, 1}}};
    default: return {};
    }
}

Image Logo() {
    const int w = 220, h = 37;
    struct Stroke { double ax, ay, bx, by; };
    std::vector<Stroke> strokes;
    const double left = 10, top = 8, glyphW = 17, glyphH = 21, advance = 25;
    const char* word = "VANDRA";
    for (int i = 0; word[i]; ++i)
        for (const Polyline& line : Glyph(word[i]))
            for (size_t k = 1; k < line.size(); ++k)
                strokes.push_back({left + i * advance + line[k - 1].first * glyphW, top + line[k - 1].second * glyphH,
                                   left + i * advance + line[k].first * glyphW, top + line[k].second * glyphH});
    // A decaying drum stroke after the name.
    std::vector<std::pair<double, double>> wave;
    for (int i = 0; i <= 120; ++i) {
        double t = i / 120.0;
        wave.push_back({164 + t * 50, 18.5 - 12.0 * std::exp(-4.0 * t) * std::sin(2 * kPi * 5.0 * t)});
    }
    return Render(w, h, [&](double x, double y) {
        Rgb colour = kWindow;
        double d = 1e9;
        for (const Stroke& s : strokes) d = std::min(d, SegmentDistance(x, y, s.ax, s.ay, s.bx, s.by));
        colour = Mix(colour, kOrange, Smooth(1.6, d));
        double wd = 1e9;
        for (size_t k = 1; k < wave.size(); ++k)
            wd = std::min(wd, SegmentDistance(x, y, wave[k - 1].first, wave[k - 1].second, wave[k].first, wave[k].second));
        colour = Mix(colour, kWhite, Smooth(0.7, wd));
        colour = Mix(colour, kTrack, Smooth(0.5, std::fabs(y - 33.5)) * (x > 10 && x < 214 ? 1.0 : 0.0));
        return colour;
    });
}

Image Icon(int size) {
    KnobStyle style{size, kOrange, kWhite, ArcFrom::Minimum};
    return Render(size, size, [&](double x, double y) { return ShadeKnob(style, 75, x, y); });
}

// Black line art on white for the editor buttons of the voice edit dialog. White is their
// transparent colour, so pixels are either ink or paper: a pixel is ink when its centre lies
// within `halfWidth` of a line.
using Polylines = std::vector<std::vector<std::pair<double, double>>>;

Image LineArt(int size, const Polylines& lines, double halfWidth) {
    Image image(size, size, Rgb{255, 255, 255});
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            double d = 1e9;
            for (const auto& line : lines)
                for (size_t k = 1; k < line.size(); ++k)
                    d = std::min(d, SegmentDistance(x + 0.5, y + 0.5, line[k - 1].first, line[k - 1].second,
                                                    line[k].first, line[k].second));
            if (d <= halfWidth) image.at(x, y) = Rgb{0, 0, 0};
        }
    return image;
}

// Attack, decay, sustain and release over a base line.
Image EnvelopeButton() {
    return LineArt(32, {{{2.5, 28.5}, {29.5, 28.5}}, {{3.5, 28.5}, {9.5, 4.5}, {15.5, 14.5}, {22.5, 14.5}, {28.5, 28.5}}},
                   0.75);
}

// An S-shaped transfer curve on crossed axes.
Image WaveShapingButton() {
    std::vector<std::pair<double, double>> curve;
    for (int i = 0; i <= 64; ++i) {
        double t = -1.0 + i / 32.0;
        curve.push_back({16.0 + 13.0 * t, 16.0 - 13.0 * std::tanh(2.5 * t) / std::tanh(2.5)});
    }
    return LineArt(32, {{{2.5, 16.0}, {29.5, 16.0}}, {{16.0, 2.5}, {16.0, 29.5}}, curve}, 0.75);
}

// The break-point markers of the curve editors: a 7 x 7 square at the top-left corner (a black
// frame around a 5 x 5 fill) on a 48 x 48 white field, white being their transparent colour.
Image Marker(Rgb fill) {
    Image image(48, 48, Rgb{255, 255, 255});
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 7; ++x) image.at(x, y) = (x == 0 || y == 0 || x == 6 || y == 6) ? Rgb{0, 0, 0} : fill;
    return image;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: knobgen <output folder>\n");
        return 2;
    }
    const std::string dir = argv[1];
    const std::vector<std::pair<std::string, std::vector<uint8_t>>> files = {
        {"vandra_orange_40.png", EncodePng(FilmStrip({40, kOrange, kWhite, ArcFrom::Minimum}))},
        {"vandra_white_40.png", EncodePng(FilmStrip({40, kWhite, kOrange, ArcFrom::Centre}))},
        {"vandra_volume3.png", EncodePng(FilmStrip({50, kOrange, kOrange, ArcFrom::Minimum}))},
        {"vandra_logo.png", EncodePng(Logo())},
        {"vandra.ico", EncodeIco({Icon(32), Icon(16)})},
        {"vandra_small.ico", EncodeIco({Icon(16)})},
        {"envelope_button.bmp", EncodeBmp(EnvelopeButton())},
        {"wave_shaping_button.bmp", EncodeBmp(WaveShapingButton())},
        {"marker_green.bmp", EncodeBmp(Marker(Rgb{0, 255, 0}))},
        {"marker_red.bmp", EncodeBmp(Marker(Rgb{255, 0, 0}))},
        {"marker_cyan.bmp", EncodeBmp(Marker(Rgb{0, 255, 255}))},
        {"marker_yellow.bmp", EncodeBmp(Marker(Rgb{255, 255, 0}))},
        {"marker_magenta.bmp", EncodeBmp(Marker(Rgb{255, 0, 255}))},
    };
    for (const auto& file : files)
        if (!WriteFile(dir + "/" + file.first, file.second)) {
            std::fprintf(stderr, "knobgen: cannot write %s/%s\n", dir.c_str(), file.first.c_str());
            return 1;
        }
    return 0;
}
