#include "app/ApplicationWin32.h"
#include "app/MainWindowWin32.h"

#include <windows.h>

#include <gtest/gtest.h>

// Start-up registers the main window's class only: an editor class registered here with a
// stand-in procedure would give the editors blank windows, and a second registration with the
// real procedure would fail.
TEST(ApplicationWin32, StartUpRegistersTheMainWindowClassAndNoEditorClass) {
    HINSTANCE instance = GetModuleHandleW(nullptr);
    ASSERT_TRUE(RegisterWindowClasses(instance));
    WNDCLASSEXW info{};
    info.cbSize = sizeof(info);
    EXPECT_TRUE(GetClassInfoExW(instance, MainWindow::kDefaultClassName, &info));
    for (const wchar_t* editor : {L"DrawEnvWindow", L"DrawWaveWindow", L"DrawWaveShaping"})
        EXPECT_FALSE(GetClassInfoExW(instance, editor, &info)) << editor;
    UnregisterClassW(MainWindow::kDefaultClassName, instance);
}
