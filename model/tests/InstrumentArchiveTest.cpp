/*
 * Pins down the XML that a voice is saved as and what comes back when it is read. The SlotOneFile
 * tests write slot 0 of a default kit, split the text into rows of depth, name, attributes and
 * text, and compare these with the expected layout and Boost numbering. The remaining tests read
 * archives into a ParameterDrum: a stored file of the first format, whose lacking fields must get
 * defaults, and a freshly written one, whose values must survive. Reading changes a marker size
 * shared by all points, so those tests use a fixture that puts it back.
 */
#include "model/tests/ArchiveTestSupport.h"
#include "testsupport/Recorders.h"

#include <gtest/gtest.h>

#include <boost/archive/basic_archive.hpp>

#include <clocale>
#include <locale>

namespace {

using Attributes = std::map<std::string, std::string>;

// The attributes Boost writes at the first use of a class. Later uses carry fewer, which the
// numbering test relies on.
Attributes ClassAttributes(const char* classId, const char* tracking, const char* version) {
    return {{"class_id", classId}, {"tracking_level", tracking}, {"version", version}};
}

// Takes the map by value, so the caller's attributes stay unchanged. Only classes with tracking
// level 1 get an object id here.
Attributes WithObject(Attributes attributes, const char* objectId) {
    attributes["object_id"] = objectId;
    return attributes;
}

class SlotOneFile : public ::testing::Test {
protected:
    void SetUp() override {
        initDefaultKit(kit);
        // The instrument code passed in becomes the text of the "type" element, BD for slot 0.
        text = WriteVoiceArchive(*kit.Voice(0), InstrumentCode[0]);
        rows = XmlRows(text);
    }
    // Finds the first row with this name at or after index from, or null when there is none. The
    // pointer leads into rows, so subtracting rows.data() gives its index, and rows must not
    // change while it is in use.
    const XmlRow* First(const std::string& name, size_t from = 0) const {
        for (size_t i = from; i < rows.size(); ++i)
            if (rows[i].name == name) return &rows[i];
        return nullptr;
    }
    std::vector<const XmlRow*> All(const std::string& name) const {
        std::vector<const XmlRow*> found;
        for (const XmlRow& row : rows)
            if (row.name == name) found.push_back(&row);
        return found;
    }
    Kit kit;
    std::string text;
    std::vector<XmlRow> rows;
};

TEST_F(SlotOneFile, OpensElementByElementAsTheFormatTableShows) {
    // Class ids count up in order of first appearance: Root is 0, the voice list 1, the voice 2,
    // its first partial 3. Moving, adding or removing a serialized field shifts the rows after it
    // and can renumber classes.
    const std::vector<XmlRow> expected = {
        {1, "Root", ClassAttributes("0", "0", "1"), ""},
        {2, "type", {}, "BD"},
        {2, "ManualOffsetNote", {}, "0"},
        {2, "VoiceParam", WithObject(ClassAttributes("1", "1", "0"), "_0"), ""},
        {3, "count", {}, "1"},
        {3, "item_version", {}, "0"},
        {3, "item", WithObject(ClassAttributes("2", "1", "1"), "_1"), ""},
        {4, "m_name", {}, "NO NAME"},
        {4, "m_bON", {}, "1"},
        {4, "m_voiceNo", {}, "0"},
        {4, "m_partialParam1", ClassAttributes("3", "0", "1"), ""},
        {5, "gNoteNo", {}, "60"},
        {5, "m_detune", {}, "0.00000000000000000e+00"},
        {5, "m_type", {}, "2"},
        {5, "m_metallicNo", {}, "0"},
        {5, "m_duty", {}, "5.00000000000000000e-01"},
        {5, "m_InitPhase", {}, "0.00000000000000000e+00"},
        {5, "m_metallic", WithObject(ClassAttributes("4", "1", "0"), "_2"), ""},
        {6, "m_bThru", {}, "1"},
        {6, "m_freqencyH", {}, "1.20200000000000000e+03"},
        {6, "m_freqencyL", {}, "4.00000000000000000e+02"},
        {6, "m_num", {}, "6"},
        {6, "m_duty", {}, "5.00000000000000000e-01"},
        {6, "m_bVandraSet", {}, "0"},
        {5, "m_pitchEnv", ClassAttributes("5", "0", "0"), ""},
        {6, "m_controlPoints", ClassAttributes("6", "0", "0"), ""},
    };
    // Must be strictly greater: row 0 is the outer boost_serialization element, so the 26 expected
    // rows are compared with rows 1 to 26 and at least 27 are needed.
    ASSERT_GT(rows.size(), expected.size());
    EXPECT_EQ(rows[0].depth, 0);
    EXPECT_EQ(rows[0].name, "boost_serialization");
    EXPECT_EQ(rows[0].attributes.at("signature"), "serialization::archive");
    // Asks the linked Boost library for its version, so the test does not depend on one release.
    EXPECT_EQ(rows[0].attributes.at("version"), std::to_string(boost::archive::BOOST_ARCHIVE_VERSION()));
    for (size_t i = 0; i < expected.size(); ++i) {
        const XmlRow& row = rows[i + 1];
        SCOPED_TRACE("row " + std::to_string(i + 1) + " " + expected[i].name);
        EXPECT_EQ(row.depth, expected[i].depth);
        EXPECT_EQ(row.name, expected[i].name);
        EXPECT_EQ(row.attributes, expected[i].attributes);
        EXPECT_EQ(row.text, expected[i].text);
    }
}

TEST_F(SlotOneFile, LaterClassesAndObjectsAreNumberedInOrderOfFirstUse) {
    EXPECT_EQ(First("list")->attributes, ClassAttributes("7", "0", "0"));
    // The search starts at the first "list" because the voice itself is also stored as an "item"
    // further up and would be found first.
    const XmlRow* firstItem = First("item", static_cast<size_t>(First("list") - rows.data()));
    EXPECT_EQ(firstItem->attributes, ClassAttributes("8", "0", "1"));
    EXPECT_EQ(First("px")->attributes, WithObject(ClassAttributes("9", "1", "1"), "_3"));
    EXPECT_EQ(First("bpPoint")->attributes, ClassAttributes("10", "0", "0"));
    EXPECT_EQ(First("m_waveShaping")->attributes, ClassAttributes("11", "0", "0"));
    EXPECT_EQ(First("m_biquad1")->attributes, ClassAttributes("12", "0", "0"));
    // An untracked class is described only once, so its second member, like m_partialParam2 below,
    // has no attributes at all.
    EXPECT_TRUE(First("m_biquad2")->attributes.empty());
    EXPECT_EQ(First("m_vcfParam")->attributes, ClassAttributes("13", "0", "1"));
    EXPECT_EQ(First("m_vcaParam")->attributes, ClassAttributes("14", "0", "0"));
    EXPECT_TRUE(First("m_partialParam2")->attributes.empty());
    const auto metallic = All("m_metallic");
    ASSERT_EQ(metallic.size(), 8u);
    // A tracked member still needs its own object id, but its class is already known from the
    // first partial.
    EXPECT_EQ(metallic[1]->attributes.size(), 1u);
    EXPECT_EQ(metallic[1]->attributes.count("object_id"), 1u);
    const auto points = All("px");
    // One point each for pitch and oscillator amplitude and two each for cutoff, amplifier and
    // shaping make 8 per partial, so 64 for the voice.
    ASSERT_EQ(points.size(), 8u * 8u);  // eight points per partial
    // Points are stored through pointers, so each later one names its class again by reference.
    // The first point was object _3, so the second is _4.
    EXPECT_EQ(points[1]->attributes.at("class_id_reference"), "9");
    EXPECT_EQ(points[1]->attributes.at("object_id"), "_4");
    EXPECT_EQ(points[1]->attributes.size(), 2u);
    // The voice ends with level, note-off action and pan, in that order.
    const size_t level = static_cast<size_t>(First("m_voiceLevel") - rows.data());
    EXPECT_EQ(rows[level + 1].name, "m_noteOffAction");
    EXPECT_EQ(rows[level + 2].name, "m_voicePan");
    // Depth 4 is that of m_name, so the pan belongs to the voice and not to a partial.
    EXPECT_EQ(rows[level + 2].depth, 4);
}

TEST_F(SlotOneFile, TracesTheRootTheNameAndEachPartial) {
    RecordingTrace trace;
    ScopedTrace scope(trace);
    ParameterDrum drum;
    ASSERT_TRUE(ReadArchiveString(text, drum));
    // Released before the trace is checked, so an ASSERT that leaves the test early below cannot
    // skip it.
    ReleaseLoadedObjects(drum);
    const auto lines = trace.lines();
    ASSERT_GE(lines.size(), 10u);
    EXPECT_EQ(lines[0], "-- ParameterDrum --\n");
    EXPECT_EQ(lines[1], "NO NAME\n");
    EXPECT_EQ(lines[2], "-P1\n");
    EXPECT_TRUE(trace.Contains("-P8"));
}

// Builds the path from the source directory set at compile time, so the tests find their data from
// any working directory.
std::string DataFile(const char* name) { return ReadFileBytes(std::string(VANDRA_SOURCE_DIR) + "/model/tests/data/" + name); }

// Restores the marker size every point shares, which reading a file changes.
class SharedMarkerSize : public ::testing::Test {
protected:
    // Runs even when an ASSERT has ended the test early, so the changed size cannot leak into the
    // next test.
    void TearDown() override { ControlPoint::AcceptSharedValues(kMarkerSize, kMarkerSize, kMarkerSize / 2, kMarkerSize / 2); }
};

using FirstFormat = SharedMarkerSize;

// Mixes three kinds of checks: values taken from the file, defaults for fields the first format
// did not have, and values that loading changes.
TEST_F(FirstFormat, ReadsWithTheDefaultsOfTheFieldsItLacks) {
    RecordingTrace trace;
    ScopedTrace scope(trace);
    ParameterDrum drum;
    std::string why;
    ASSERT_TRUE(ReadArchiveString(DataFile("version0.prm"), drum, &why)) << why;
    ASSERT_NE(drum.VoiceParam, nullptr);
    ASSERT_EQ(drum.VoiceParam->size(), 1u);
    const VoiceParam& voice = *drum.VoiceParam->front();
    EXPECT_EQ(drum.type, L"BD");
    EXPECT_TRUE(drum.ManualOffsetNote);
    EXPECT_EQ(voice.m_name, L"OLD KICK");
    EXPECT_DOUBLE_EQ(voice.m_voiceLevel, 0.8);
    EXPECT_DOUBLE_EQ(voice.m_voicePan, 0.5);  // no pan in the first format
    const PartialParam& p1 = voice.m_partialParam1;
    EXPECT_EQ(p1.gNoteNo, 49);
    EXPECT_DOUBLE_EQ(p1.m_metallic.m_freqencyH, 1202.0);  // no metallic block: defaults
    EXPECT_EQ(p1.m_metallic.m_num, 6);
    // The reader has to set 1.0 itself for this format; if it left the field alone, the
    // constructed 0.0 would remain.
    EXPECT_DOUBLE_EQ(p1.m_vcfParam.m_velocityDepth, 1.0);  // not the constructor's 0.0
    EXPECT_DOUBLE_EQ(p1.m_vcfParam.m_offsetFreq, 10.0);    // 5.0 in the file
    EXPECT_DOUBLE_EQ(voice.m_partialParam2.m_vcfParam.m_offsetFreq, 200.0);
    EXPECT_DOUBLE_EQ(p1.m_vcfParam.m_resonance, 2.5);
    const ControlPoint& point = *p1.m_vcaParam.m_envParam.m_controlPoints.Points().at(0);
    EXPECT_EQ(point.Type, CP_ROLE_NORMAL);
    EXPECT_EQ(point.bpPoint, (PixelPoint{12, 34}));
    // A curve stored without points stays empty; reading does not put in the two points a default
    // kit would have.
    EXPECT_TRUE(voice.m_partialParam3.m_waveShaping.m_controlPoints.Points().empty());
    // The last point read decides the marker size every point shares.
    EXPECT_EQ(ControlPoint::sizeX, 9);
    ASSERT_NE(drum.NoiseGeneratorParam, nullptr);
    ASSERT_EQ(drum.NoiseGeneratorParam->Metallic.size(), 2u);
    EXPECT_EQ(drum.NoiseGeneratorParam->Metallic[0], drum.NoiseGeneratorParam->Metallic[1]);
    // The trace has been recording since before the read, so this also catches an error that was
    // reported while the read still returned true.
    EXPECT_FALSE(trace.Contains("Error!!"));
    ReleaseLoadedObjects(drum);
}

// The counterpart of the first-format test: 0.25 must come back as written, and the untouched
// partial 1 must keep 0.0. A 1.0 there would mean that the old format's default was applied to a
// current file.
TEST_F(SharedMarkerSize, VelocityDepthOfTheCurrentFormatIsKept) {
    Kit kit;
    initDefaultKit(kit);
    kit.Voice(2)->m_partialParam4.m_vcfParam.m_velocityDepth = 0.25;
    ParameterDrum drum;
    ASSERT_TRUE(ReadArchiveString(WriteVoiceArchive(*kit.Voice(2), L"LT"), drum));
    EXPECT_DOUBLE_EQ(drum.VoiceParam->front()->m_partialParam4.m_vcfParam.m_velocityDepth, 0.25);
    EXPECT_DOUBLE_EQ(drum.VoiceParam->front()->m_partialParam1.m_vcfParam.m_velocityDepth, 0.0);
    ReleaseLoadedObjects(drum);
}

}  // namespace
