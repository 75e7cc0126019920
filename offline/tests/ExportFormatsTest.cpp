// The table of export formats both the command line and the dialog offer.
#include "offline/ExportFormats.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

// Walks the table once, letting set insertion catch a repeated id or name, then checks lookup and
// the exact set of ids, so a new format must be added to the expected set too.
TEST(ExportFormats, EachIdFindsItsOwnEntryAndOnlySf2LacksRoundRobins) {
    std::set<std::string> ids;
    std::set<std::wstring> names;
    for (const ExportFormat& format : kExportFormats) {
        EXPECT_TRUE(ids.insert(format.id).second) << format.id;
        EXPECT_TRUE(names.insert(format.name).second) << format.id;
        // Compared by address: the lookup must return the table's own entry.
        EXPECT_EQ(FindExportFormat(format.id), &format);
        EXPECT_EQ(format.roundRobins, std::string(format.id) != "sf2") << format.id;
    }
    EXPECT_EQ(ids, (std::set<std::string>{"sfz", "sf2", "hydrogen", "drumgizmo"}));
    for (const char* unknown : {"", "SFZ", "sf", "gig"}) EXPECT_EQ(FindExportFormat(unknown), nullptr) << unknown;
}
