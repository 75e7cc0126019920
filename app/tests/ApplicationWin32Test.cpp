#include "app/ApplicationWin32.h"
#include "app/MainWindowWin32.h"
#include "editors/EnvelopeEditorWin32.h"
#include "editors/WaveDisplayWin32.h"

#include <windows.h>

#include <gtest/gtest.h>

// Start-up registers the main window's class and the envelope editor's classes with their real
// procedures: a stand-in procedure would give the editors blank windows. Editors not built yet
// register nothing.
TEST(ApplicationWin32, StartUpRegistersTheMainWindowClassAndTheEditorClassesWithTheirProcedures) {
    HINSTANCE instance = GetModuleHandleW(nullptr);
    ASSERT_TRUE(RegisterWindowClasses(instance));
    WNDCLASSEXW info{};
    info.cbSize = sizeof(info);
    EXPECT_TRUE(GetClassInfoExW(instance, MainWindow::kDefaultClassName, &info));
    ASSERT_TRUE(GetClassInfoExW(instance, L"DrawEnvWindow", &info));
    EXPECT_EQ(info.lpfnWndProc, &EnvelopePaneProcedure);
    ASSERT_TRUE(GetClassInfoExW(instance, L"DrawWaveWindow", &info));
    EXPECT_EQ(info.lpfnWndProc, &WaveDisplay::Procedure);
    EXPECT_FALSE(GetClassInfoExW(instance, L"DrawWaveShaping", &info));
    UnregisterClassW(MainWindow::kDefaultClassName, instance);
}
