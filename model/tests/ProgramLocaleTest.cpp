/*
 * Checks that a Japanese voice name survives an archive round trip after the program locale is
 * installed, then restores the process-wide locales for later tests.
 */
#include "model/ProgramLocale.h"
#include "model/tests/ArchiveTestSupport.h"

#include <gtest/gtest.h>

#include <clocale>
#include <locale>

namespace {

TEST(ProgramLocale, InstallsOrKeepsTheDefaultAndNamesStillSurvive) {
    const std::locale previous;
    // Copied into a string because a later setlocale call may overwrite the returned buffer.
    const std::string previousC = std::setlocale(LC_ALL, nullptr);
    InstallProgramLocale();  // either outcome is allowed; it must not throw
    Kit kit;
    initDefaultKit(kit);
    kit.Voice(0)->m_name = L"\u30d0\u30b9\u30c9\u30e9\u30e0";
    ParameterDrum drum;
    ASSERT_TRUE(ReadArchiveString(WriteVoiceArchive(*kit.Voice(0), L"BD"), drum));
    EXPECT_EQ(drum.VoiceParam->front()->m_name, L"\u30d0\u30b9\u30c9\u30e9\u30e0");
    ReleaseLoadedObjects(drum);
    // Setting the global C++ locale can also change the C locale, so the C one is restored last.
    std::locale::global(previous);
    std::setlocale(LC_ALL, previousC.c_str());
}

}  // namespace
