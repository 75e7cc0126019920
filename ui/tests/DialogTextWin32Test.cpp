#include "ui/DialogTextWin32.h"

#include "ui/tests/ControlHostWin32.h"

#include <string>

namespace {

using DialogTextWin32 = control_host::ControlHost;

}  // namespace

// Every text comes back whole: no length of a buffer cuts it, an empty box gives an empty text.
TEST_F(DialogTextWin32, ItemTextGivesTheWholeTextOfAnyLength) {
    HWND edit = AddControl(L"EDIT", ES_AUTOHSCROLL);
    ASSERT_TRUE(edit);
    SendMessageW(edit, EM_SETLIMITTEXT, 0, 0);  // no limit of the box itself
    const std::wstring texts[] = {L"", L"1", L"Snare ドラム 2", std::wstring(127, L'a') + L"b",
                                  std::wstring(600, L'x') + L"end", std::wstring(40000, L'k')};
    for (const std::wstring& text : texts) {
        SetWindowTextW(edit, text.c_str());
        EXPECT_EQ(ItemText(parent, control_host::kControlId), text) << "a text of " << text.size() << " characters";
    }
}

TEST_F(DialogTextWin32, ItemTextOfAMissingControlIsEmpty) {
    EXPECT_EQ(ItemText(parent, control_host::kControlId + 1), L"");
    EXPECT_EQ(ItemText(nullptr, control_host::kControlId), L"");
}
