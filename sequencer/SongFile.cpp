/*
 * Turns a Song into its text form and back, and moves that text to and from disk. On the way in,
 * LoadSongFile gathers the bytes, ReadSong strips a byte-order mark and SongReader walks the lines
 * in one fixed order, using a LineReader that keeps the position and the error. Reading stops at
 * the first line that does not fit, and the caller's song is assigned only after the whole text
 * has passed. On the way out, WriteSong forces numbers into the ranges the reader checks, so the
 * two halves must change together.
 */
#include "sequencer/SongFile.h"

#include "model/DecimalField.h"
#include "model/FileSystem.h"
#include "model/Kit.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

const char* const kMagic = "VandraSong";

struct ResolutionName {
    StepResolution resolution;
    const char* name;
};
// Used in both directions: NameOf looks up the name to write, ReadPattern the value to read. A
// resolution added here is written and accepted at once, but the error text in ReadPattern lists
// the names by hand.
constexpr ResolutionName kResolutionNames[] = {{StepResolution::Eighth, "1/8"},
                                               {StepResolution::Sixteenth, "1/16"},
                                               {StepResolution::ThirtySecond, "1/32"},
                                               {StepResolution::SixteenthTriplet, "1/16T"}};

const char* NameOf(StepResolution resolution) {
    for (const ResolutionName& entry : kResolutionNames)
        if (entry.resolution == resolution) return entry.name;
    // A value outside the table is written as a name that the reader knows, so the file stays
    // loadable.
    return "1/16";
}

// The slot codes are plain ASCII.
std::string CodeOf(int slot) {
    std::string code;
    for (const wchar_t* c = InstrumentCode[static_cast<size_t>(slot)]; *c != 0; ++c) code += static_cast<char>(*c);
    return code;
}

int Limited(int value, int low, int high) { return std::min(std::max(value, low), high); }

// The file's lines without their ends ("\n" or "\r\n"), each split at spaces and tabs.
std::vector<std::vector<std::string>> SplitLines(const std::string& text) {
    // An empty line stays in the result as an empty word list, so that an index plus one is the
    // line number in the file. "tempo 120\r\n\nend" gives {tempo, 120}, {} and {end}.
    std::vector<std::vector<std::string>> lines;
    std::vector<std::string> words;
    std::string word;
    auto endWord = [&] {
        // Skipping empty words makes a run of blanks count as one separator and lets trailing
        // blanks vanish.
        if (!word.empty()) words.push_back(word);
        word.clear();
    };
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // A "\r" ends a line only when "\n" follows; alone it stays part of the word and makes the
        // later comparison fail.
        if (c == '\n' || (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) {
            endWord();
            lines.push_back(words);
            words.clear();
            // Steps over the "\n" of the pair, which would otherwise count as a second, empty
            // line.
            if (c == '\r') ++i;
        } else if (c == ' ' || c == '\t') {
            endWord();
        } else {
            word += c;
        }
    }
    endWord();
    // The last line may lack its line end. After a final "\n" no words are left, so no extra line
    // is added.
    if (!words.empty()) lines.push_back(words);
    return lines;
}

// Reads the lines one after another, remembering where the first problem was.
class LineReader {
public:
    explicit LineReader(const std::string& text) : m_lines(SplitLines(text)) {}

    // The next line, or nullptr (with the error set) when the file ends before what.
    const std::vector<std::string>* Next(const std::string& what) {
        if (m_next >= m_lines.size()) {
            Fail(m_lines.size() + 1, "the file ends before " + what);
            return nullptr;
        }
        // After the increment m_next is the one-based number of the line handed out, which is what
        // Fail reports. The pointer stays good because m_lines does not change after construction.
        return &m_lines[m_next++];
    }
    size_t LineNumber() const { return m_next; }
    bool Fail(const std::string& reason) { return Fail(m_next, reason); }
    // Returns false so that a reading step can record the reason and give up in one statement.
    bool Fail(size_t line, const std::string& reason) {
        m_error = "line " + std::to_string(line) + ": " + reason;
        return false;
    }
    // What follows the last line read: only empty lines may.
    bool OnlyEmptyLinesLeft() {
        for (size_t i = m_next; i < m_lines.size(); ++i)
            if (!m_lines[i].empty()) return Fail(i + 1, "text after \"end\"");
        return true;
    }
    const std::string& Error() const { return m_error; }

private:
    std::vector<std::vector<std::string>> m_lines;
    size_t m_next = 0;
    std::string m_error;
};

std::string Range(int low, int high) { return std::to_string(low) + ".." + std::to_string(high); }

// Reads strictly forward, one line per step, with no way back. Counts come before what they count,
// so each loop's bound is already checked when the loop starts.
class SongReader {
public:
    explicit SongReader(const std::string& text) : m_lines(text) {}

    bool Read(Song& song) {
        const auto* line = m_lines.Next("the first line \"VandraSong " + std::to_string(kSongFileVersion) + "\"");
        if (line == nullptr) return false;
        int version = 0;
        // The size test must come first, since it guards the indexing after it. The version is
        // read with a wide range so that a well-formed but different number gets the message below
        // instead of this one.
        if (line->size() != 2 || (*line)[0] != kMagic || !ReadDecimalField((*line)[1], 0, 999999, version))
            return m_lines.Fail("the first line must be \"VandraSong " + std::to_string(kSongFileVersion) + "\"");
        if (version != kSongFileVersion)
            return m_lines.Fail("the song file is of version " + std::to_string(version) + ", this program reads version " +
                                std::to_string(kSongFileVersion));
        // Values go straight into song, so a failure further down leaves it half filled; ReadSong
        // therefore passes a local one.
        if (!Value("tempo", kMinTempoBpm, kMaxTempoBpm, song.tempoBpm)) return false;
        // At least one pattern is required, which keeps the range 0..patternCount - 1 in ReadEntry
        // from being empty.
        if (!Value("patterns", 1, kMaxPatterns, song.patternCount)) return false;
        for (int p = 0; p < song.patternCount; ++p)
            if (!ReadPattern(p, song.patterns[static_cast<size_t>(p)])) return false;
        if (!Value("chain", 0, kMaxChainEntries, song.chainLength)) return false;
        for (int i = 0; i < song.chainLength; ++i)
            if (!ReadEntry(song.patternCount, song.chain[static_cast<size_t>(i)])) return false;
        line = m_lines.Next("the line \"end\"");
        if (line == nullptr) return false;
        if (line->size() != 1 || (*line)[0] != "end") return m_lines.Fail("the line must be \"end\"");
        return m_lines.OnlyEmptyLinesLeft();
    }
    const std::string& Error() const { return m_lines.Error(); }

private:
    // A line "<name> <number>".
    bool Value(const char* name, int low, int high, int& value) {
        const auto* line = m_lines.Next(std::string("the line \"") + name + " …\"");
        if (line == nullptr) return false;
        if (line->size() != 2 || (*line)[0] != name || !ReadDecimalField((*line)[1], low, high, value))
            return m_lines.Fail(std::string("the line must be \"") + name + " <" + Range(low, high) + ">\"");
        return true;
    }

    bool ReadPattern(int index, Pattern& pattern) {
        const std::string expected = "\"pattern " + std::to_string(index) + " length <" + Range(1, kMaxSteps) +
                                     "> resolution <1/8, 1/16, 1/32 or 1/16T> swing <" +
                                     Range(kMinSwingPercent, kMaxSwingPercent) + ">\"";
        const auto* line = m_lines.Next("the line of pattern " + std::to_string(index));
        if (line == nullptr) return false;
        // Only receives the parsed number. The range index..index admits just the expected one, so
        // patterns must stand in order without gaps.
        int number = -1;
        const auto& w = *line;
        // Evaluated left to right: the word count protects the indexing, and pattern.length is set
        // here before ReadRow relies on it.
        bool good = w.size() == 8 && w[0] == "pattern" && ReadDecimalField(w[1], index, index, number) && w[2] == "length" &&
                    ReadDecimalField(w[3], 1, kMaxSteps, pattern.length) && w[4] == "resolution" && w[6] == "swing" &&
                    ReadDecimalField(w[7], kMinSwingPercent, kMaxSwingPercent, pattern.swingPercent);
        if (good) {
            // The line counts as bad again until its sixth word matches a name of the table
            // exactly.
            good = false;
            for (const ResolutionName& entry : kResolutionNames) {
                if (w[5] == entry.name) {
                    pattern.resolution = entry.resolution;
                    good = true;
                }
            }
        }
        if (!good) return m_lines.Fail("the line must be " + expected);
        for (int slot = 0; slot < kSlotCount; ++slot)
            if (!ReadRow(slot, pattern)) return false;
        return true;
    }

    // "row <code> mute <0|1> solo <0|1> velocities v0 .. v(length-1)".
    bool ReadRow(int slot, Pattern& pattern) {
        const std::string code = CodeOf(slot);
        const auto* line = m_lines.Next("the row of " + code);
        if (line == nullptr) return false;
        const auto& w = *line;
        int mute = 0, solo = 0;
        // Seven fixed words come before the velocities, so a pattern of length 16 needs 23 words.
        // This exact count is what makes the index 7 + step below valid.
        const bool good = w.size() == static_cast<size_t>(7 + pattern.length) && w[0] == "row" && w[1] == code &&
                          w[2] == "mute" && ReadDecimalField(w[3], 0, 1, mute) && w[4] == "solo" &&
                          ReadDecimalField(w[5], 0, 1, solo) && w[6] == "velocities";
        if (!good)
            return m_lines.Fail("the line must be \"row " + code + " mute <0 or 1> solo <0 or 1> velocities\" and " +
                                std::to_string(pattern.length) + " velocities");
        for (int step = 0; step < pattern.length; ++step) {
            int velocity = 0;
            // The message counts steps from 1, while the index counts from 0.
            if (!ReadDecimalField(w[static_cast<size_t>(7 + step)], 0, 127, velocity))
                return m_lines.Fail("the velocity of step " + std::to_string(step + 1) + " must be 0..127");
            pattern.velocity[static_cast<size_t>(slot)][static_cast<size_t>(step)] = static_cast<std::uint8_t>(velocity);
        }
        pattern.mute[static_cast<size_t>(slot)] = mute == 1;
        pattern.solo[static_cast<size_t>(slot)] = solo == 1;
        return true;
    }

    // patternCount is the count already read from this file, so an entry cannot name a pattern the
    // song lacks.
    bool ReadEntry(int patternCount, ChainEntry& entry) {
        const auto* line = m_lines.Next("the chain's entries");
        if (line == nullptr) return false;
        const auto& w = *line;
        if (w.size() != 4 || w[0] != "entry" || !ReadDecimalField(w[1], 0, patternCount - 1, entry.pattern) ||
            w[2] != "repeats" || !ReadDecimalField(w[3], 1, kMaxRepeats, entry.repeats))
            return m_lines.Fail("the line must be \"entry <pattern " + Range(0, patternCount - 1) + "> repeats <" +
                                Range(1, kMaxRepeats) + ">\"");
        return true;
    }

    LineReader m_lines;
};

}  // namespace

bool ReadSong(const std::string& text, Song& song, std::string& error) {
    // Tested before the text is copied and split, which bounds the memory that oversized input can
    // cost.
    if (text.size() > kMaxSongFileBytes) {
        error = "line 1: the file is far larger than a song file";
        return false;
    }
    std::string body = text;
    // An editor may have saved it with a byte-order mark.
    if (body.compare(0, 3, "\xEF\xBB\xBF") == 0) body.erase(0, 3);
    // Filled in place of song, so that a failure halfway leaves the caller's song as it was.
    Song read;
    SongReader reader(body);
    if (!reader.Read(read)) {
        error = reader.Error();
        return false;
    }
    song = read;
    return true;
}

std::string WriteSong(const Song& song) {
    std::string text = std::string(kMagic) + " " + std::to_string(kSongFileVersion) + "\n";
    text += "tempo " + std::to_string(Limited(song.tempoBpm, kMinTempoBpm, kMaxTempoBpm)) + "\n";
    const int patternCount = Limited(song.patternCount, 1, kMaxPatterns);
    text += "patterns " + std::to_string(patternCount) + "\n";
    for (int p = 0; p < patternCount; ++p) {
        const Pattern& pattern = song.patterns[static_cast<size_t>(p)];
        // The same limited length goes into the pattern line and the rows; ReadRow refuses a row
        // whose velocity count differs.
        const int length = Limited(pattern.length, 1, kMaxSteps);
        text += "pattern " + std::to_string(p) + " length " + std::to_string(length) + " resolution " +
                NameOf(pattern.resolution) + " swing " +
                std::to_string(Limited(pattern.swingPercent, kMinSwingPercent, kMaxSwingPercent)) + "\n";
        for (int slot = 0; slot < kSlotCount; ++slot) {
            const auto s = static_cast<size_t>(slot);
            text += "row " + CodeOf(slot) + " mute " + (pattern.mute[s] ? "1" : "0") + " solo " +
                    (pattern.solo[s] ? "1" : "0") + " velocities";
            for (int step = 0; step < length; ++step)
                text += " " + std::to_string(std::min<int>(pattern.velocity[s][static_cast<size_t>(step)], 127));
            text += "\n";
        }
    }
    // Entries that name no pattern of the song are left out.
    std::string entries;
    // The count precedes the entries in the file but is known only after filtering, so the entries
    // are collected apart. With 2 patterns, entries for patterns 0, 5 and 1 become "chain 2" and
    // two lines; the 5 would make ReadEntry refuse the file.
    int entryCount = 0;
    for (int i = 0; i < Limited(song.chainLength, 0, kMaxChainEntries); ++i) {
        const ChainEntry& entry = song.chain[static_cast<size_t>(i)];
        if (entry.pattern < 0 || entry.pattern >= patternCount) continue;
        entries += "entry " + std::to_string(entry.pattern) + " repeats " +
                   std::to_string(Limited(entry.repeats, 1, kMaxRepeats)) + "\n";
        ++entryCount;
    }
    text += "chain " + std::to_string(entryCount) + "\n" + entries + "end\n";
    return text;
}

bool SaveSongFile(const std::filesystem::path& path, const Song& song, std::string& error) {
    // The text is complete in memory before anything is written.
    const std::string text = WriteSong(song);
    if (!WriteFileSafely(path, text.data(), text.size())) {
        error = "the file could not be written";
        return false;
    }
    return true;
}

bool LoadSongFile(const std::filesystem::path& path, Song& song, std::string& error) {
    // Binary mode keeps the bytes as they are; SplitLines deals with "\r\n" itself.
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        error = "the file could not be opened";
        return false;
    }
    std::string text;
    char buffer[4096];
    // A short last block makes read fail although bytes arrived, hence the gcount test. A file of
    // 5000 bytes gives 4096, then 904, then nothing, which ends the loop.
    while (file.read(buffer, sizeof buffer) || file.gcount() > 0) {
        text.append(buffer, static_cast<size_t>(file.gcount()));
        // Checked per block, so an endless or huge source is given up at most one buffer past the
        // limit.
        if (text.size() > kMaxSongFileBytes) {
            error = "line 1: the file is far larger than a song file";
            return false;
        }
    }
    // Reaching the end sets only the eof and fail bits; bad means a real read error, and the text
    // may be cut short.
    if (file.bad()) {
        error = "the file could not be read";
        return false;
    }
    return ReadSong(text, song, error);
}
