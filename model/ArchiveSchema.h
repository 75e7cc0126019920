// A structural look at a parameter archive before Boost reads it. Boost's reader trusts the
// class numbers a file states: a number beyond the classes it has met makes it index past its
// own tables. This pass names the class behind every class number from the element it is
// declared on, so the reader can be told all of them up front (see InstrumentArchive.cpp).
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

enum class ArchiveClass {
    ParameterDrum,
    VoiceList,
    VoiceParam,
    PartialParam,
    MetallicParam,
    EnvParam,
    ControlPointList,
    ControlPointVector,
    ControlPointPtr,
    ControlPoint,
    PixelPoint,
    WaveShapingParam,
    BiquadParam,
    VCFParam,
    VCAParam,
    NoiseGeneratorParam,
    MetallicVector,
    MetallicPtr,
};

// Longest element name the structural check accepts.
constexpr size_t kMaximumElementName = 64;

// Reads the whole archive text, refusing anything larger than a parameter file can be.
bool ReadArchiveText(std::istream& in, std::string& text, std::string& error);

// The classes of the archive in the order of their class numbers (0, 1, 2 …). False when a
// class number is declared out of order, an element name is longer than kMaximumElementName, twice, on an element that holds no class, or when a
// reference names a class that was never declared.
bool DeclaredArchiveClasses(const std::string& text, std::vector<ArchiveClass>& classes, std::string& error);
