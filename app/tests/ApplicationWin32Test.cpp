#include "app/ApplicationWin32.h"
#include "app/MainWindowWin32.h"
#include "editors/EnvelopeEditorWin32.h"
#include "editors/WaveDisplayWin32.h"

#include <windows.h>

#include <gtest/gtest.h>

// Start-up registers the main window's class and the editors' drawing classes with their real
// procedures: a stand-in procedure would give the editors blank windows.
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
    ASSERT_TRUE(GetClassInfoExW(instance, L"DrawWaveShaping", &info));
    EXPECT_NE(info.lpfnWndProc, &DefWindowProcW);
    UnregisterClassW(MainWindow::kDefaultClassName, instance);
}
