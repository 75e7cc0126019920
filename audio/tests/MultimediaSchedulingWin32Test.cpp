/*
 * Loads the real scheduling library and checks that Load sets the module handle and entry points,
 * that Unload clears them, and that the module comes from the system folder.
 */
#include "audio/MultimediaSchedulingWin32.h"

#include <gtest/gtest.h>

#include <cwctype>
#include <string>

namespace {
std::wstring Lower(std::wstring text) {
    for (wchar_t& c : text) c = static_cast<wchar_t>(std::towlower(c));
    return text;
}
}  // namespace

TEST(MultimediaSchedulingWin32, LoadsTheSystemCopyWithBothEntryPointsAndUnloads) {
    MultimediaScheduling scheduling;
    scheduling.Load();
    ASSERT_NE(scheduling.Module(), nullptr);
    EXPECT_NE(scheduling.m_setCharacteristics, nullptr);
    EXPECT_NE(scheduling.m_revertCharacteristics, nullptr);

    wchar_t system[MAX_PATH] = {};
    wchar_t loaded[MAX_PATH] = {};
    ASSERT_GT(GetSystemDirectoryW(system, MAX_PATH), 0u);
    ASSERT_GT(GetModuleFileNameW(scheduling.Module(), loaded, MAX_PATH), 0u);
    // Windows paths ignore case, so both sides are lowered; rfind with position 0 can match only
    // at the start, which makes this a prefix test.
    EXPECT_EQ(Lower(loaded).rfind(Lower(system), 0), 0u) << "loaded from outside the system folder";

    scheduling.Load();  // a second load keeps the first module
    // One Unload is enough after two Loads, so loads are not counted.
    scheduling.Unload();
    EXPECT_EQ(scheduling.Module(), nullptr);
    EXPECT_EQ(scheduling.m_setCharacteristics, nullptr);
    scheduling.Unload();  // harmless when nothing is loaded
}
