// The kit file (*.allprm): one text line per instrument, "slot,file,note,level,pan".
#pragma once

#include <optional>
#include <string>
#include <vector>

struct KitLine {
    int slotNumber = 0;                  // as written: 1..16 names a slot
    std::wstring fileName;               // relative to the kit file's folder, exactly as written
    std::optional<int> note;             // none: the slot's default note
    int level = 127;                     // 0..127
    int pan = 64;                        // 0..127
};

enum class KitLineKind { Instrument, Blank, Unreadable };

// Parses one line (without its line end). Numbers are read like the standard string-to-integer
// conversion (leading white space and a sign allowed, text after the digits ignored) but never
// throw: a slot field without digits or beyond the 32-bit range, or a line with only one field,
// is Unreadable; a note, level or pan that does not read takes its default. Level and pan are
// limited to 0..127 (the mixer's range); the note is kept as written. Fields after the fifth
// are ignored.
KitLineKind ParseKitLine(const std::wstring& line, KitLine& parsed);

// Splits the kit file into lines and decodes them: code page 932 as the program writes it, or
// UTF-8 when the file starts with a UTF-8 byte-order mark. A line that does not decode is empty
// in `lines` and flagged in `undecodable`.
void DecodeKitLines(std::string bytes, std::vector<std::wstring>& lines, std::vector<bool>& undecodable);

// A whole kit file read before anything of it is used: its kit lines in reading order and the
// numbers (from 1) of the lines that are neither kit lines nor blank.
struct KitFileContent {
    std::vector<KitLine> lines;
    std::vector<size_t> unreadable;
};
KitFileContent ParseKitFile(std::string bytes);

// A file is taken as a kit file when it has a kit line and no more unreadable lines than kit
// lines: anything else (an instrument file, a text, a picture chosen by mistake) is refused whole
// rather than read as a kit with thousands of bad lines.
bool IsKitFileContent(const KitFileContent& content);

// "slot,file,note,level,pan" for slot 0..15, with the mixer values converted as the file keeps
// them: trunc(level × 127) and trunc(pan × 128) limited to 127.
std::wstring FormatKitLine(int slot, const std::wstring& fileName, int note, double level, double pan);
// The two mixer values as FormatKitLine writes them.
int KitLevelValue(double level);
int KitPanValue(double pan);

double LevelFromKitValue(int value);  // value ÷ 127
double PanFromKitValue(int value);    // ÷ 127 above 64, else ÷ 128: 64 is exactly the centre
