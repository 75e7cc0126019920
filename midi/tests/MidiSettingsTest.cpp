/*
 * Checks that MIDI settings start with the expected defaults and survive the round trip of a
 * dialog: settings to copy, edits on the copy, copy assigned back.
 */
#include "midi/MidiSettings.h"

#include <gtest/gtest.h>

namespace {

TEST(MidiSettings, CopiesAndAssignmentsCarryEveryValue) {
    MidiSettings settings;
    EXPECT_EQ(settings.m_inCh.load(), 9);
    EXPECT_EQ(settings.m_inOmni.load(), 0);
    EXPECT_EQ(settings.m_noteOffEnable.load(), 0);
    settings.m_in = L"In Port";
    settings.m_out = L"Out Port";
    settings.m_inCh = 3;
    settings.m_inOmni = 1;
    const bool enabled = true;
    settings.m_noteOffEnable = enabled ? 1 : 0;  // as the menu command writes it

    MidiSettings copy(settings);  // what a dialog stages
    EXPECT_EQ(copy.m_in, L"In Port");
    EXPECT_EQ(copy.m_out, L"Out Port");
    EXPECT_EQ(copy.m_inCh.load(), 3);
    EXPECT_EQ(copy.m_inOmni.load(), 1);
    EXPECT_NE(copy.m_noteOffEnable, 0);

    copy.m_inCh = 15;
    copy.m_out = L"Other";
    copy.m_inOmni = 0;
    settings = copy;  // OK stores it back
    EXPECT_EQ(settings.m_inCh.load(), 15);
    EXPECT_EQ(settings.m_out, L"Other");
    EXPECT_EQ(settings.m_inOmni.load(), 0);
    // The copy never touched this value, so the 1 written at the start must have passed through
    // both the copy constructor and the assignment.
    EXPECT_EQ(settings.m_noteOffEnable.load(), 1);
}

}  // namespace
