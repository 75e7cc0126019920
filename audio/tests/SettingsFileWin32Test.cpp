/*
 * Runs SettingsFile against real folders and ini files on disk. The fixture gives each test its
 * own temporary base folder; a test fills the file by hand or through Write, then checks its lines
 * or reads it back into a Settings object. Read and Write return 1 on success and 0 when they
 * cannot do their work. Two tests outside the fixture cover an empty base folder, which fails
 * silently, and a folder that cannot be made, which fails with a message.
 */
#include "audio/SettingsFileWin32.h"

#include "testsupport/Recorders.h"
#include "testsupport/TemporaryFolder.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The file's lines, whichever encoding the private-profile functions chose; blank lines dropped.
std::vector<std::wstring> FileLines(const std::wstring& path) {
    std::ifstream in(path.c_str(), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::wstring text;
    // FF FE at the start marks UTF-16 little-endian text. The casts matter because a plain char
    // may be signed, and 0xFF would then compare as -1.
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF && static_cast<unsigned char>(bytes[1]) == 0xFE) {
        // Joins a low and a high byte into one character, so 41 00 gives L'A'. Starting at 2 skips
        // the mark, and testing i + 1 leaves out an odd last byte.
        for (std::size_t i = 2; i + 1 < bytes.size(); i += 2)
            text += static_cast<wchar_t>(static_cast<unsigned char>(bytes[i]) | (static_cast<unsigned char>(bytes[i + 1]) << 8));
    } else {
        // Widens byte by byte, which is right for ASCII only; the test with other scripts
        // therefore compares values read back, not lines.
        text.assign(bytes.begin(), bytes.end());
    }
    std::vector<std::wstring> lines;
    std::wistringstream stream(text);
    for (std::wstring line; std::getline(stream, line);) {
        // The file is opened in binary mode, so the carriage return of each CRLF is still there
        // after getline cuts at the line feed.
        if (!line.empty() && line.back() == L'\r') line.pop_back();
        if (!line.empty()) lines.push_back(line);
    }
    return lines;
}

class SettingsFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The base path is known only once the temporary folder exists, so the placeholder built
        // with empty names is replaced here before each test body.
        base = temporary.Root().wstring();
        file = SettingsFile(base, L"Vandra.exe");
    }
    void WriteByHand(const char* text) {
        // An ofstream creates no folders, so the folder must come first. The unnamed stream closes
        // at the end of its statement, so the text is on disk before the test reads it.
        CreateDirectoryW(file.Folder().c_str(), nullptr);
        std::ofstream(file.Path().c_str(), std::ios::binary) << text;
    }
    TemporaryFolder temporary{"vandra-settings"};
    std::wstring base;
    SettingsFile file{L"", L""};
};

TEST_F(SettingsFileTest, PlaceIsTheProgramNameUnderTheBaseFolder) {
    EXPECT_EQ(file.Folder(), base + L"\\Vandra");
    EXPECT_EQ(file.Path(), base + L"\\Vandra\\Vandra.ini");
}

TEST_F(SettingsFileTest, WithoutAFileEveryKeyTakesItsDefaultAndTheFolderIsMade) {
    Settings settings;
    // Both values differ from the defaults 128 and 9, so the checks below show that Read
    // overwrites what memory held.
    settings.m_audio.m_bufferCount = 64;
    settings.m_midi.m_inCh = 0;
    EXPECT_EQ(file.Read(settings), 1);
    EXPECT_EQ(settings.m_audio.m_bufferCount, 128);
    EXPECT_EQ(settings.m_audio.m_mode, 0);
    EXPECT_EQ(settings.m_audio.m_samplingRate, 44100);
    EXPECT_EQ(settings.m_audio.m_lineMap[0], 1);
    EXPECT_EQ(settings.m_audio.m_lineMap[1], 2);
    EXPECT_EQ(settings.m_midi.m_inCh, 9);
    EXPECT_NE(GetFileAttributesW(file.Folder().c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST_F(SettingsFileTest, WrittenFileHoldsEverySectionAndKeyInOrder) {
    Settings settings;
    file.Read(settings);
    settings.m_audio.m_output = L"Out: default";
    settings.m_midi.m_inOmni = 1;
    ASSERT_EQ(file.Write(settings), 1);
    std::vector<std::wstring> expected = {L"[Audio]", L"Mode=0", L"Output=Out: default", L"BufferCount=128",
                                          L"ExclMode=0", L"[ASIOLineOut]"};
    // The default line map sends 1 and 2 to the first two lines and 0 to the other 62.
    for (int n = 0; n < 64; ++n) expected.push_back(L"Line" + std::to_wstring(n) + L"=" + (n == 0 ? L"1" : n == 1 ? L"2" : L"0"));
    for (const wchar_t* line : {L"[MIDI]", L"In=", L"Out=", L"In Ch=9", L"In Omni=1", L"Note Off Enable=0",
                                L"[WaveMonitor]", L"Mode=0"})
        expected.push_back(line);
    EXPECT_EQ(FileLines(file.Path()), expected);
    // No file with the .tmp suffix may remain beside the settings once a write has succeeded.
    EXPECT_EQ(GetFileAttributesW((file.Path() + L".tmp").c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST_F(SettingsFileTest, HandWrittenValuesAreReadByTheirRulesAndSamplingRateIsKept) {
    WriteByHand("[Audio]\r\nSamplingRate=48000\r\nBufferCount=0\r\n[MIDI]\r\nNote Off Enable=5\r\n");
    Settings settings;
    ASSERT_EQ(file.Read(settings), 1);
    EXPECT_EQ(settings.m_audio.m_samplingRate, 48000);
    // Read keeps the stored 0 as it is; only EffectiveBufferCount turns it into 128. The switch
    // differs: 5 becomes 1 already while reading.
    EXPECT_EQ(settings.m_audio.m_bufferCount, 0);
    EXPECT_EQ(settings.m_audio.EffectiveBufferCount(), 128);
    EXPECT_EQ(settings.m_midi.m_noteOffEnable, 1);

    settings.m_audio.m_samplingRate = 96000;  // a rate corrected in memory is never written
    // This write goes over a file that already has a SamplingRate line, so 48000 must survive on
    // disk although memory says 96000.
    ASSERT_EQ(file.Write(settings), 1);
    auto lines = FileLines(file.Path());
    EXPECT_NE(std::find(lines.begin(), lines.end(), L"SamplingRate=48000"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), L"Note Off Enable=1"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), L"BufferCount=0"), lines.end());

    Settings again;
    file.Read(again);
    EXPECT_EQ(again.m_audio.m_samplingRate, 48000);
}

TEST_F(SettingsFileTest, NamesInAnyScriptSurviveAWriteAndARead) {
    Settings settings;
    settings.m_audio.m_output = L"スピーカー (USB オーディオ)";
    settings.m_midi.m_in = L"Ünïcode MIDI";
    ASSERT_EQ(file.Write(settings), 1);
    Settings read;
    file.Read(read);
    EXPECT_EQ(read.m_audio.m_output, settings.m_audio.m_output);
    EXPECT_EQ(read.m_midi.m_in, settings.m_midi.m_in);
}

TEST(SettingsFileUnavailable, NeitherReadsNorWritesAndKeepsMemory) {
    RecordingMessages messages;
    ScopedMessages scoped(messages);
    SettingsFile file(L"", L"Vandra.exe");
    Settings settings;
    settings.m_audio.m_bufferCount = 256;
    EXPECT_EQ(file.Read(settings), 0);
    // A refused read must leave the caller's values alone, unlike a read with a base folder but no
    // file, which resets them to defaults.
    EXPECT_EQ(settings.m_audio.m_bufferCount, 256);
    EXPECT_EQ(file.Write(settings), 0);
    EXPECT_TRUE(messages.shown.empty());
}

TEST(SettingsFileFailure, AFolderThatCannotBeMadeFailsTheWriteWithAMessage) {
    RecordingMessages messages;
    ScopedMessages scoped(messages);
    // A base folder that cannot exist: the folder cannot be made, nothing can be written.
    SettingsFile file(L"Q:\\no\\such\\place", L"Vandra.exe");
    EXPECT_EQ(file.Write(Settings{}), 0);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].text, L"File Write Error!!");
    EXPECT_EQ(messages.shown[0].caption, L"Message Box");
}

}  // namespace
