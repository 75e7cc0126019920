// The rules of the "Export Kit…" dialog: what its fields may hold, the request they make and what
// it tells the user.
#include "app/KitExportDialogRules.h"

#include "offline/SfzWriter.h"
#include "testsupport/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Checks the rules behind the export dialog without opening a window: the formats and rates on
// offer, the turning of field contents into a KitExportRequest, and the texts shown during and
// after an export. Formats and rates are picked by their index in the offered lists, so a test
// looks up a format's index by its id and puts it into the fields. Good fields are judged by the
// request that ParseKitExportFields fills, bad ones by the KitExportField it returns. The last
// test also lays out a small exported kit in a temporary folder, because the closing text names
// and counts what lies there.
std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

// Gives the position in the offered list, which is what KitExportFields::format holds, or -1 when
// no offered format has that id.
int OfferedIndex(const char* id) {
    const auto formats = OfferedExportFormats();
    for (size_t i = 0; i < formats.size(); ++i)
        if (std::string(formats[i]->id) == id) return static_cast<int>(i);
    return -1;
}

}  // namespace

TEST(KitExportDialogRules, OffersTheTablesFormatsWithTheirWritersInItsOrder) {
    const auto formats = OfferedExportFormats();
    // Fatal on a mismatch, because formats[0] is read next and an empty list has no such element.
    ASSERT_EQ(formats.size(), kExportFormatCount) << "every format of the table has its writer";
    EXPECT_EQ(std::string(formats[0]->id), "sfz") << "the first one is the default";
    const ExportFormat* previous = nullptr;
    for (const ExportFormat* format : formats) {
        EXPECT_TRUE(ExportFormatWriter(*format)) << format->id;
        if (previous) {
            // The addresses are compared, not the ids: pointers into one array rise in the order
            // of its elements, so a format out of table order fails here.
            EXPECT_LT(previous, format) << "table order";
        }
        previous = format;
    }
    for (const char* id : {"sf2", "hydrogen", "drumgizmo"}) EXPECT_GE(OfferedIndex(id), 0) << id;
    EXPECT_EQ(ExportRateText(44100), L"44100 Hz");
}

TEST(KitExportDialogRules, RatesBeyondTheEnginesAreOfferedWithTheirConverter) {
    const std::vector<int> rates = OfferedExportRates();
    // The list depends on whether ExportConverter() gives a converter: with one it is 44100 and
    // 48000, without one just 44100. Both outcomes pass.
    EXPECT_EQ(rates, ExportConverter() ? (std::vector<int>{44100, 48000}) : std::vector<int>{44100});
    for (size_t i = 0; i < rates.size(); ++i) {
        KitExportFields fields;
        // The folder has to be set because it is empty by default and would be refused; the other
        // fields keep their defaults.
        fields.folder = L"C:\\kit";
        fields.rate = static_cast<int>(i);
        KitExportRequest request;
        ASSERT_EQ(ParseKitExportFields(fields, request), KitExportField::None) << rates[i];
        EXPECT_EQ(request.rate, rates[i]);
        EXPECT_EQ(request.options.rate, rates[i]);
        // The request carries a converter exactly when the rate differs from kExportRate: 44100
        // goes without, 48000 needs one.
        EXPECT_EQ(static_cast<bool>(request.options.convert), rates[i] != kExportRate) << rates[i];
    }
    KitExportFields beyond;
    beyond.folder = L"C:\\kit";
    // One past the last valid index: 2 when two rates are offered, 1 when there is just one.
    beyond.rate = static_cast<int>(rates.size());
    KitExportRequest request;
    EXPECT_EQ(ParseKitExportFields(beyond, request), KitExportField::Rate);
}

TEST(KitExportDialogRules, FieldsMakeTheRequestOrNameTheFirstFieldThatCannotBeTaken) {
    const int sfz = OfferedIndex("sfz"), sf2 = OfferedIndex("sf2");
    // The members ending in Taken are compared only when bad is None, so the refused rows leave
    // them empty or 0.
    struct Case {
        int format;
        std::wstring folder, layers, roundRobins;
        int rate;
        KitExportField bad;
        std::wstring folderTaken;
        int layersTaken, roundRobinsTaken;
    } cases[] = {
        {sfz, L"C:\\kits\\mine", L"8", L"4", 0, KitExportField::None, L"C:\\kits\\mine", 8, 4},
        {sfz, L"  C:\\kits\\mine\\\\ ", L" 2", L"1 ", 0, KitExportField::None, L"C:\\kits\\mine", 2, 1},
        {sfz, L"C:\\", L"32", L"16", 0, KitExportField::None, L"C:\\", 32, 16},
        {sfz, L"/tmp/kit/", L"1", L"1", 0, KitExportField::None, L"/tmp/kit", 1, 1},
        // SF2 keeps no round robins: whatever the disabled field holds, one is rendered.
        {sf2, L"D:\\sf", L"8", L"abc", 0, KitExportField::None, L"D:\\sf", 8, 1},
        {sfz, L"", L"8", L"4", 0, KitExportField::Folder, L"", 0, 0},
        {sfz, L"   ", L"8", L"4", 0, KitExportField::Folder, L"", 0, 0},
        {sfz, L"C:\\k", L"0", L"4", 0, KitExportField::Layers, L"", 0, 0},
        {sfz, L"C:\\k", L"33", L"4", 0, KitExportField::Layers, L"", 0, 0},
        {sfz, L"C:\\k", L"", L"4", 0, KitExportField::Layers, L"", 0, 0},
        {sfz, L"C:\\k", L"-1", L"4", 0, KitExportField::Layers, L"", 0, 0},
        {sfz, L"C:\\k", L"8", L"17", 0, KitExportField::RoundRobins, L"", 0, 0},
        {sfz, L"C:\\k", L"8", L"0", 0, KitExportField::RoundRobins, L"", 0, 0},
        {sfz, L"C:\\k", L"8", L"4x", 0, KitExportField::RoundRobins, L"", 0, 0},
        {-1, L"C:\\k", L"8", L"4", 0, KitExportField::Format, L"", 0, 0},
        {99, L"C:\\k", L"8", L"4", 0, KitExportField::Format, L"", 0, 0},
        {sfz, L"C:\\k", L"8", L"4", 7, KitExportField::Rate, L"", 0, 0},
        {sfz, L"", L"99", L"4", 0, KitExportField::Folder, L"", 0, 0},  // the first field is named
    };
    for (const Case& c : cases) {
        const std::string what = Narrow(c.folder) + " / " + Narrow(c.layers) + " / " + Narrow(c.roundRobins);
        KitExportFields fields;
        fields.format = c.format;
        fields.folder = c.folder;
        fields.layers = c.layers;
        fields.roundRobins = c.roundRobins;
        fields.rate = c.rate;
        KitExportRequest request;
        EXPECT_EQ(ParseKitExportFields(fields, request), c.bad) << what;
        // After a refusal only the error text is checked; the contents of the request are not
        // looked at.
        if (c.bad != KitExportField::None) {
            EXPECT_FALSE(KitExportFieldErrorText(c.bad).empty()) << what;
            continue;
        }
        EXPECT_EQ(request.format, OfferedExportFormats()[static_cast<size_t>(c.format)]) << what;
        // Outer spaces and trailing separators are dropped, so "/tmp/kit/" becomes "/tmp/kit". The
        // root "C:\" keeps its backslash, since "C:" alone means the current directory of that
        // drive.
        EXPECT_EQ(request.folder, c.folderTaken) << what;
        EXPECT_EQ(request.options.layers, c.layersTaken) << what;
        EXPECT_EQ(request.options.roundRobins, c.roundRobinsTaken) << what;
        // The accepted rows all use rate index 0, so this also fixes kExportRate as the first rate
        // offered.
        EXPECT_EQ(request.rate, kExportRate) << what;
    }
    const KitExportFields defaults;
    KitExportRequest request;
    EXPECT_EQ(defaults.layers, L"8");
    EXPECT_EQ(defaults.roundRobins, L"4");
    EXPECT_EQ(ParseKitExportFields(defaults, request), KitExportField::Folder) << "no folder is chosen at first";
    EXPECT_EQ(KitExportFieldErrorText(KitExportField::Layers), L"Velocity Layers: 1 <= Layers <= 32");
    EXPECT_EQ(KitExportFieldErrorText(KitExportField::RoundRobins), L"Round Robins: 1 <= Round Robins <= 16");
}

TEST(KitExportDialogRules, TextsOfTheRoundRobinNoteProgressKitNameAndTheFinishedExport) {
    const auto formats = OfferedExportFormats();
    const ExportFormat& sfz = *formats[static_cast<size_t>(OfferedIndex("sfz"))];
    const ExportFormat& sf2 = *formats[static_cast<size_t>(OfferedIndex("sf2"))];
    EXPECT_EQ(ExportRoundRobinNote(sfz), L"");
    EXPECT_EQ(ExportRoundRobinNote(sf2), L"SF2 has no round robins: each layer plays the first hit only.");

    // The position counts in thousandths: 12 of 400 gives 12 * 1000 / 400 = 30. A count outside
    // the range is clamped, 401 to 400 and -3 to 0, and a total of 0 gives the plain text and
    // position 0 instead of a division.
    const struct { int done, total; std::wstring text; int position; } progress[] = {
        {0, 0, L"Rendering...", 0}, {0, 400, L"Rendering hit 0 of 400", 0}, {12, 400, L"Rendering hit 12 of 400", 30},
        {400, 400, L"Rendering hit 400 of 400", 1000}, {401, 400, L"Rendering hit 400 of 400", 1000},
        {-3, 10, L"Rendering hit 0 of 10", 0}};
    for (const auto& p : progress) {
        EXPECT_EQ(ExportProgressText(p.done, p.total), p.text) << p.done << "/" << p.total;
        EXPECT_EQ(ExportProgressPosition(p.done, p.total), p.position) << p.done << "/" << p.total;
    }

    // The kit is named after the last folder of the path, with or without a trailing separator. A
    // bare drive or an empty path has no such folder and falls back to "Vandra".
    const struct { std::wstring folder, name; } names[] = {
        {L"C:\\exports\\My Kit", L"My Kit"}, {L"C:\\exports\\My Kit\\", L"My Kit"}, {L"/tmp/kit", L"kit"},
        {L"C:\\", L"Vandra"}, {L"D:", L"Vandra"}, {L"", L"Vandra"}};
    for (const auto& n : names) EXPECT_EQ(ExportKitName(n.folder), n.name) << Narrow(n.folder);

    TemporaryFolder temp("vandra-export-text");
    // create_directories returns true only when it makes a directory, so this also fails if the
    // samples folder was already there.
    ASSERT_TRUE(std::filesystem::create_directories(temp.Path("kit/samples")));
    ASSERT_TRUE(temp.Write("kit/kit.sfz", "<region>"));
    for (const char* hit : {"kit/samples/a.wav", "kit/samples/b.wav", "kit/samples/c.wav"}) ASSERT_TRUE(temp.Write(hit, "x"));
    // Filled by hand rather than parsed, so this part tests the text alone.
    KitExportRequest request;
    request.format = &sfz;
    request.folder = temp.Wide("kit");
    request.options.layers = 2;
    request.options.roundRobins = 1;
    request.rate = 44100;
    // One round robin beside two layers checks singular and plural in one line. The request holds
    // no file count, so the 3 has to come from the sample files written above.
    EXPECT_EQ(ExportDoneText(request), L"The kit was exported as SFZ (2 layers, 1 round robin, 44100 Hz) into\r\n" +
                                           temp.Wide("kit") + L"\r\n\r\nkit.sfz\r\nsamples: 3 files");
}
