// Helpers shared by the parameter-file tests: writing a voice as an archive text, reading one
// back, and reading the XML element by element.
#pragma once

#include "model/DefaultKit.h"
#include "model/InstrumentArchive.h"
#include "model/Kit.h"

#include <gtest/gtest.h>

#include <boost/property_tree/ptree.hpp>
#include <boost/property_tree/xml_parser.hpp>

#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

// Moves one voice between memory and archive text without touching a disk, and turns such text
// into rows a test can compare. WriteVoiceArchive lends the voice to a local drum through a local
// vector, so the caller keeps ownership. ReadArchiveString parses text back into a drum, XmlRows
// parses the same text as plain XML, and ReadFileBytes supplies text from a stored file.
inline std::string WriteVoiceArchive(VoiceParam& voice, const std::wstring& type) {
    std::vector<VoiceParam*> voices{&voice};
    ParameterDrum drum;
    drum.type = type;
    drum.VoiceParam = &voices;
    std::ostringstream out;
    EXPECT_TRUE(WriteParameterArchive(out, drum));
    return out.str();
}

// Reads text; on success the caller owns what drum points at (ReleaseLoadedObjects).
inline bool ReadArchiveString(const std::string& text, ParameterDrum& drum, std::string* why = nullptr) {
    std::istringstream in(text);
    std::string error;
    const bool ok = ReadParameterArchive(in, drum, error);
    if (why) *why = error;
    return ok;
}

struct XmlRow {
    int depth;
    std::string name;
    std::map<std::string, std::string> attributes;
    std::string text;
};

// Adds a row before descending into its children, so rows keep document order. `<a
// x="1"><b>t</b></a>` gives a at depth 0 with x = 1, then b at depth 1 with text t.
inline void FlattenXml(const boost::property_tree::ptree& node, int depth, std::vector<XmlRow>& rows) {
    for (const auto& child : node) {
        if (child.first == "<xmlattr>" || child.first == "<xmlcomment>") continue;
        XmlRow row{depth, child.first, {}, child.second.data()};
        if (auto attributes = child.second.get_child_optional("<xmlattr>"))
            for (const auto& a : *attributes) row.attributes[a.first] = a.second.data();
        rows.push_back(row);
        FlattenXml(child.second, depth + 1, rows);
    }
}

inline std::vector<XmlRow> XmlRows(const std::string& text) {
    std::istringstream in(text);
    boost::property_tree::ptree tree;
    // Trimming keeps the indentation between elements out of row.text; malformed XML throws from
    // here.
    boost::property_tree::read_xml(in, tree, boost::property_tree::xml_parser::trim_whitespace);
    std::vector<XmlRow> rows;
    FlattenXml(tree, 0, rows);
    return rows;
}

inline std::string ReadFileBytes(const std::string& path) {
    // Binary mode keeps line ends as stored; a file that cannot be opened yields an empty string.
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}
