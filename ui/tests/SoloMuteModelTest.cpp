#include "ui/SoloMuteModel.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

namespace {

// One character per partial P1..P8.
std::string Flags(const SoloMuteModel& m) {
    std::string s;
    for (int k = 0; k < SoloMuteModel::kPartials; ++k) s += m.MuteFlag(k) ? '1' : '0';
    return s;
}
std::string Lit(const SoloMuteModel& m) {
    std::string s;
    for (int k = 0; k < SoloMuteModel::kPartials; ++k) s += m.SoloLit(k) ? 'S' : m.MuteLit(k) ? 'M' : '.';
    return s;
}

struct Click {
    char button;  // 'S' or 'M'
    int partial;  // 1..8
    const char* flags;
    const char* lit;
};

void Clicks(SoloMuteModel& model, std::initializer_list<Click> clicks) {
    for (const Click& c : clicks) {
        if (c.button == 'S')
            model.ClickSolo(c.partial - 1);
        else
            model.ClickMute(c.partial - 1);
        EXPECT_EQ(Flags(model), c.flags) << c.button << c.partial;
        EXPECT_EQ(Lit(model), c.lit) << c.button << c.partial;
    }
}

}  // namespace

TEST(SoloMuteModel, TwoSolosThenReleasingThem) {
    SoloMuteModel model;
    Clicks(model, {
        {'S', 2, "10111111", "MSMMMMMM"},
        {'S', 3, "10011111", "MSSMMMMM"},  // both audible, the rest muted
        {'S', 3, "10111111", "MSMMMMMM"},  // P2 still solo: P3 now muted by the user
        {'S', 2, "00100000", "..M....."},  // P3 stays muted after the last solo is released
        {'M', 3, "00000000", "........"},
    });
}

TEST(SoloMuteModel, MutingASoloedPartialClearsItsSolo) {
    SoloMuteModel model;
    Clicks(model, {
        {'M', 5, "00001000", "....M..."},
        {'S', 1, "01111111", "SMMMMMMM"},
        {'M', 1, "10001000", "M...M..."},  // the last solo went: audible again unless muted by the user
        {'S', 1, "01111111", "SMMMMMMM"},  // a solo unmutes its own partial
        {'M', 8, "01111111", "SMMMMMMM"},  // muted by solo and now also by the user
        {'S', 1, "00001001", "....M..M"},
    });
}

// The dialog opens on a voice whose partials were muted before: their M buttons show it, and
// one click unmutes.
TEST(SoloMuteModel, RecordsStartFromThePartialsMuteFlags) {
    SoloMuteModel model;
    model.ClickSolo(3);  // left over from an earlier voice
    model.LoadFromMuteFlags({0, 1, 0, 0, 0, 0, 1, 0});
    EXPECT_EQ(Flags(model), "01000010");
    EXPECT_EQ(Lit(model), ".M....M.");
    Clicks(model, {
        {'M', 2, "00000010", "......M."},
        {'S', 4, "11101111", "MMMSMMMM"},
        {'S', 4, "00000010", "......M."},
    });
    model.ClickSolo(8);  // out of range: ignored
    model.ClickMute(-1);
    EXPECT_EQ(Flags(model), "00000010");
}
