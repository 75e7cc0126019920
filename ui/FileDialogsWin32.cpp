#include "ui/FileDialogsWin32.h"

#include "model/Diagnostics.h"

#include <windows.h>
#include <commdlg.h>
#include <shlobj.h>

#include <algorithm>
#include <vector>

namespace {

// Filters are pairs of texts, each ending in a null, the list in an extra one.
const wchar_t kKitFilter[] = L"Parameters File(*.allprm)\0*.allprm\0すべてのファイル(*.*)\0*.*\0";
const wchar_t kKitSaveFilter[] = L"Parameters File(*.allprm)\0*.allprm\0";
const wchar_t kInstrumentFilter[] = L"Inst. Parameter File(*.prm)\0*.prm\0";
const wchar_t kWaveFilter[] = L"Wave File(*.wav)\0*.wav\0すべてのファイル(*.*)\0*.*\0";

enum class DialogKind { Open, Save };

// The dialog starts with initialName in its name box (cut to what the box holds).
bool AskPath(DialogKind kind, void* owner, const wchar_t* filter, const wchar_t* defaultExtension, DWORD flags,
             std::wstring& path, const std::wstring& initialName = {}) {
    std::vector<wchar_t> file(MAX_PATH, L'\0');
    initialName.copy(file.data(), std::min<size_t>(initialName.size(), file.size() - 1));
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof(ofn);
    ofn.hwndOwner = static_cast<HWND>(owner);
    ofn.lpstrFilter = filter;
    ofn.lpstrFile = file.data();
    ofn.nMaxFile = static_cast<DWORD>(file.size());
    ofn.lpstrDefExt = defaultExtension;
    ofn.Flags = flags;
    const BOOL chosen = kind == DialogKind::Open ? GetOpenFileNameW(&ofn) : GetSaveFileNameW(&ofn);
    if (!chosen) return false;
    path.assign(file.data());
    return true;
}

}  // namespace

bool AskOpenKitPath(void* owner, std::wstring& path) {
    return AskPath(DialogKind::Open, owner, kKitFilter, L"allprm", OFN_FILEMUSTEXIST | OFN_HIDEREADONLY, path);
}

bool AskSaveWavePath(void* owner, std::wstring& path) {
    return AskPath(DialogKind::Save, owner, kWaveFilter, L"wav", OFN_HIDEREADONLY, path);
}

bool AskSaveKitPath(void* owner, std::wstring& path) {
    return AskPath(DialogKind::Save, owner, kKitSaveFilter, L"allprm", OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY, path);
}

bool AskOpenInstrumentPath(void* owner, std::wstring& path) {
    return AskPath(DialogKind::Open, owner, kInstrumentFilter, L"prm", OFN_FILEMUSTEXIST | OFN_HIDEREADONLY, path);
}

bool AskSaveInstrumentPath(void* owner, const std::wstring& initialName, std::wstring& path) {
    return AskPath(DialogKind::Save, owner, kInstrumentFilter, L"prm", OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY, path,
                   initialName);
}

int RejectTypedFolderName(void* browser, const std::wstring& typed) {
    ShowUserMessage(typed, L"無効なフォルダー名が入力されました", MessageIcon::None, MessageButtons::Ok, browser);
    // Only a direct child of the browser window is searched for; without one nothing is cleared.
    if (HWND edit = FindWindowExW(static_cast<HWND>(browser), nullptr, L"Edit", nullptr)) SetWindowTextW(edit, L"");
    return 1;  // nonzero: the browser stays open
}

namespace {

int CALLBACK FolderBrowserEvent(HWND browser, UINT message, LPARAM lParam, LPARAM) {
    switch (message) {
    case BFFM_SELCHANGED: {
        wchar_t path[MAX_PATH] = {};
        // An item with no file-system path leaves the status line as it was.
        if (SHGetPathFromIDListW(reinterpret_cast<PCIDLIST_ABSOLUTE>(lParam), path))
            SendMessageW(browser, BFFM_SETSTATUSTEXTW, 0, reinterpret_cast<LPARAM>(path));
        return 0;
    }
    case BFFM_VALIDATEFAILEDW:
        return RejectTypedFolderName(browser, reinterpret_cast<const wchar_t*>(lParam));
    default:
        return 0;
    }
}

}  // namespace

bool AskFolder(void* owner, std::wstring& folder) {
    wchar_t display[MAX_PATH] = {};
    BROWSEINFOW info{};
    info.hwndOwner = static_cast<HWND>(owner);
    info.pszDisplayName = display;
    info.lpszTitle = L"フォルダの選択";
    // The callback depends on these flags: BIF_VALIDATE, which needs BIF_EDITBOX, brings the
    // failed-name message, and BIF_STATUSTEXT provides the line that the selected path is written
    // to.
    info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_EDITBOX | BIF_VALIDATE | BIF_STATUSTEXT;
    info.lpfn = &FolderBrowserEvent;
    PIDLIST_ABSOLUTE chosen = SHBrowseForFolderW(&info);
    if (!chosen) return false;
    wchar_t path[MAX_PATH] = {};
    const bool ok = SHGetPathFromIDListW(chosen, path) != FALSE;
    // The item list belongs to the caller and is freed before the result is tested, so both ways
    // out release it.
    CoTaskMemFree(chosen);
    if (!ok) return false;
    folder.assign(path);
    return true;
}
