#include "model/Diagnostics.h"
#include "model/KitRulesFile.h"
#include "testsupport/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Rules that use every field's extremes and every trigger mode somewhere.
KitPlayRules VariedRules() {
    KitPlayRules rules{};
    rules[0].secondNote = 36;
    rules[1].secondNote = 0;
    rules[2].secondNote = 127;
    // The values follow the order of the fields: second note, choke group, choke time in ms,
    // trigger mode, polyphony. Slots 9 and 10 share choke group 1 and take the two ends of the
    // choke time, 500 and 1.
    rules[9] = {PlayRules::kNoSecondNote, 1, 500, TriggerMode::Mono, 1};
    rules[10] = {44, 1, 1, TriggerMode::Mono, 2};
    rules[8] = {57, 8, 150, TriggerMode::OneShot, 16};
    rules[15].trigger = TriggerMode::OneShot;
    return rules;
}

// The text of a good file with line `number` (from 1) replaced by `line` (an empty optional
// line: the text as it is).
std::string GoodTextWith(int number, const std::string& line) {
    const std::string good = FormatKitRules(VariedRules());
    std::string text;
    size_t at = 0;
    for (int n = 1; at < good.size(); ++n) {
        // The text has to end in a line feed. Without one, find returns npos for the last line,
        // `end + 1` wraps to 0 and the loop starts again from the top.
        const size_t end = good.find('\n', at);
        // An empty replacement still gets its line feed, so the lines after it keep their numbers.
        text += (n == number ? line : good.substr(at, end - at)) + "\n";
        at = end + 1;
    }
    return text;
}

TEST(KitRulesFile, WrittenTextReadsBackAsTheSameRules) {
    const std::string text = FormatKitRules(VariedRules());
    EXPECT_EQ(text.substr(0, text.find('\n', text.find('\n') + 1) + 1), "Vandra kit rules 1\nBD 36 0 10 gate 16\n");
    // The line feeds at both ends make this match three whole neighbouring lines, which also pins
    // the order of slots 8, 9 and 10.
    EXPECT_NE(text.find("\nCY 57 8 150 oneshot 16\nOH none 1 500 mono 1\nCH 44 1 1 mono 2\n"), std::string::npos);
    KitPlayRules read{};
    KitRulesError error;
    ASSERT_TRUE(ParseKitRules(text, read, error)) << NarrowForTrace(error.reason);
    EXPECT_EQ(read, VariedRules());
    // The defaults as written and read again.
    read = VariedRules();
    // `read` holds the varied rules going in, so a default that the parser failed to store would
    // show in the comparison.
    ASSERT_TRUE(ParseKitRules(FormatKitRules(KitPlayRules{}), read, error));
    EXPECT_EQ(read, KitPlayRules{});
}

TEST(KitRulesFile, LineEndsBlanksAndAByteOrderMarkAreTolerated) {
    const std::string lf = FormatKitRules(VariedRules());
    std::string crlf, spaced;
    for (char c : lf) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    // The version line keeps its own single spaces; the slot lines' fields may be spread out.
    const size_t slots = lf.find('\n') + 1;
    spaced = lf.substr(0, slots);
    // Each space becomes space, tab, space, and each line feed gets blanks and a carriage return
    // before it: "BD 36" turns into "BD \t 36".
    for (char c : lf.substr(slots)) spaced += c == '\n' ? std::string(" \t \r\n") : c == ' ' ? std::string(" \t ") : std::string(1, c);
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"LF", lf},
        {"CRLF", crlf},
        {"no last line end", lf.substr(0, lf.size() - 1)},
        {"spaces and tabs between and after the fields", spaced},
        {"byte-order mark", "\xEF\xBB\xBF" + lf},
        {"empty lines after the last slot", lf + "\n  \r\n\n"},
        {"words in capitals", GoodTextWith(11, "OH NONE 1 500 MONO 1")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        KitPlayRules read{};
        KitRulesError error;
        ASSERT_TRUE(ParseKitRules(c.text, read, error)) << error.line << " " << NarrowForTrace(error.reason);
        EXPECT_EQ(read, VariedRules());
    }
}

TEST(KitRulesFile, DamagedFilesNameTheirFirstBadLineAndLeaveTheRulesAlone) {
    const std::string good = FormatKitRules(VariedRules());
    // The NUL case passes the length 21 because a string built from the literal alone would stop
    // at the first NUL. It counts 19 visible characters, the NUL written out and the one that ends
    // the literal.
    const struct {
        const char* name;
        std::string text;
        int line;
        const wchar_t* reason;
    } cases[] = {
        {"empty file", "", 1, L"the first line must be \"Vandra kit rules 1\""},
        {"a kit file instead", "1,BD.prm,35,127,64\n", 1, L"the first line must be \"Vandra kit rules 1\""},
        {"newer version", GoodTextWith(1, "Vandra kit rules 2"), 1,
         L"the file is of a rules version this program does not know"},
        {"only the version line", "Vandra kit rules 1\n", 2, L"the file ends before the line of BD"},
        {"cut after SD", good.substr(0, good.find("LT ")), 4, L"the file ends before the line of LT"},
        {"slots swapped", GoodTextWith(2, "SD 36 0 10 gate 16"), 2, L"the line of slot 1 must begin with its code BD"},
        {"empty slot line", GoodTextWith(5, ""), 5, L"the line of slot 4 must begin with its code MT"},
        {"a field missing", GoodTextWith(3, "SD 0 0 10 gate"), 3,
         L"the line of SD must hold six fields: code, second note, choke group, choke time, trigger mode, polyphony"},
        {"a field too many", GoodTextWith(3, "SD 0 0 10 gate 16 x"), 3,
         L"the line of SD must hold six fields: code, second note, choke group, choke time, trigger mode, polyphony"},
        {"note 128", GoodTextWith(2, "BD 128 0 10 gate 16"), 2, L"the second note must be 0..127 or none"},
        {"negative note", GoodTextWith(2, "BD -1 0 10 gate 16"), 2, L"the second note must be 0..127 or none"},
        {"note with a sign", GoodTextWith(2, "BD +36 0 10 gate 16"), 2, L"the second note must be 0..127 or none"},
        {"note past any integer", GoodTextWith(2, "BD 99999999999999999999 0 10 gate 16"), 2,
         L"the second note must be 0..127 or none"},
        {"note as a fraction", GoodTextWith(2, "BD 36.0 0 10 gate 16"), 2, L"the second note must be 0..127 or none"},
        {"note nan", GoodTextWith(2, "BD nan 0 10 gate 16"), 2, L"the second note must be 0..127 or none"},
        {"group 9", GoodTextWith(11, "OH none 9 500 mono 1"), 11, L"the choke group must be 0..8 (0: none)"},
        {"group in hex", GoodTextWith(11, "OH none 0x1 500 mono 1"), 11, L"the choke group must be 0..8 (0: none)"},
        {"choke 0 ms", GoodTextWith(12, "CH 44 1 0 mono 2"), 12, L"the choke time must be 1..500 ms"},
        {"choke 501 ms", GoodTextWith(12, "CH 44 1 501 mono 2"), 12, L"the choke time must be 1..500 ms"},
        {"choke inf", GoodTextWith(12, "CH 44 1 inf mono 2"), 12, L"the choke time must be 1..500 ms"},
        {"choke in exponent form", GoodTextWith(12, "CH 44 1 1e2 mono 2"), 12, L"the choke time must be 1..500 ms"},
        {"unknown mode", GoodTextWith(17, "MA none 0 10 toggle 16"), 17, L"the trigger mode must be oneshot, gate or mono"},
        {"mode as a number", GoodTextWith(17, "MA none 0 10 1 16"), 17, L"the trigger mode must be oneshot, gate or mono"},
        {"polyphony 0", GoodTextWith(17, "MA none 0 10 gate 0"), 17, L"the polyphony must be 1..16"},
        {"polyphony 17", GoodTextWith(17, "MA none 0 10 gate 17"), 17, L"the polyphony must be 1..16"},
        {"a NUL in a line", GoodTextWith(9, std::string("CB none 0 10 gate 1\0", 21)), 9, L"the polyphony must be 1..16"},
        {"a line after the last slot", good + "BD 36 0 10 gate 16\n", 18,
         L"nothing may follow the line of the last slot, MA"},
        {"text after empty lines", good + "\n\nx\n", 20, L"nothing may follow the line of the last slot, MA"},
        {"far too large", good + std::string(kMaxKitRulesFileBytes, '\n'), 0, L"the file is far larger than a rules file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        KitPlayRules read = VariedRules();
        read[3].polyphony = 5;  // whatever the caller had
        const KitPlayRules before = read;
        KitRulesError error;
        EXPECT_FALSE(ParseKitRules(c.text, read, error));
        EXPECT_EQ(error.line, c.line);
        EXPECT_EQ(error.reason, c.reason);
        EXPECT_EQ(read, before);
    }
}

TEST(KitRulesFile, RulesOutOfRangeAreWrittenAsTheKitWouldHoldThem) {
    KitPlayRules wild{};
    // Each field is out of range in its own way. The second note 300 becomes none and is not cut
    // to 127, the group -4 becomes 0, 9000 ms is cut to 500, the unknown mode becomes gate, and
    // polyphony 0 is raised to 1.
    wild[0] = {300, -4, 9000, static_cast<TriggerMode>(7), 0};
    const std::string text = FormatKitRules(wild);
    EXPECT_NE(text.find("\nBD none 0 500 gate 1\n"), std::string::npos);
    KitPlayRules read{};
    KitRulesError error;
    ASSERT_TRUE(ParseKitRules(text, read, error));
    EXPECT_EQ(read[0], LimitPlayRules(wild[0]));
}

TEST(KitRulesFile, TheFileLiesBesideTheKitFileAndIsReplacedWhole) {
    EXPECT_EQ(KitRulesPath(L"C:\\Kits\\default.allprm"), L"C:\\Kits\\default.allprm.rules");
    TemporaryFolder folder;
    ASSERT_TRUE(WriteKitRulesFile(folder.Path("kit.allprm.rules"), VariedRules()));
    EXPECT_EQ(folder.Read("kit.allprm.rules"), FormatKitRules(VariedRules()));
    ASSERT_TRUE(WriteKitRulesFile(folder.Path("kit.allprm.rules"), KitPlayRules{}));
    EXPECT_EQ(folder.Read("kit.allprm.rules"), FormatKitRules(KitPlayRules{}));
    // When the new file cannot be made, the old one stays as it was.
    std::filesystem::create_directory(folder.Path("kit.allprm.rules.tmp"));
    // A folder now occupies the target's name plus ".tmp", so no file can be created there, and
    // the write must fail before it touches the target.
    EXPECT_FALSE(WriteKitRulesFile(folder.Path("kit.allprm.rules"), VariedRules()));
    EXPECT_EQ(folder.Read("kit.allprm.rules"), FormatKitRules(KitPlayRules{}));
}

}  // namespace
