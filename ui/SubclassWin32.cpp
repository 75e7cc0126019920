#include "ui/SubclassWin32.h"

namespace {

const wchar_t kRecordProperty[] = L"Vandra.Subclass";

struct SubclassRecord {
    WNDPROC original = nullptr;
    std::unique_ptr<SubclassHandler> handler;
    int depth = 0;           // calls of the shared procedure for this window now on the stack
    bool destroyed = false;  // WM_DESTROY handled: the handler gets no more messages
    bool finished = false;   // WM_NCDESTROY seen: the window is no longer ours
};

SubclassRecord* RecordOf(HWND window) {
    return window ? static_cast<SubclassRecord*>(GetPropW(window, kRecordProperty)) : nullptr;
}

// A handler may destroy its own window from inside a message, so the handler and the record are
// only deleted when the outermost call for the window returns.
void Tidy(SubclassRecord* record) {
    if (record->depth > 0) return;
    if (record->destroyed) record->handler.reset();
    if (record->finished) delete record;
}

LRESULT CALLBACK SharedSubclassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    SubclassRecord* record = RecordOf(window);
    if (!record) return DefWindowProcW(window, message, wParam, lParam);
    const WNDPROC original = record->original;
    if (message == WM_NCDESTROY) {
        // The window's last message: it goes to the original procedure with the window given
        // back to it, so that whatever that procedure frees at this point is freed.
        RemovePropW(window, kRecordProperty);
        if (GetWindowLongPtrW(window, GWLP_WNDPROC) == reinterpret_cast<LONG_PTR>(&SharedSubclassProc))
            SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(original));
        record->destroyed = true;
        record->finished = true;
        Tidy(record);
        return CallWindowProcW(original, window, message, wParam, lParam);
    }
    ++record->depth;
    LRESULT result = 0;
    const bool consumed = !record->destroyed && record->handler &&
                          record->handler->HandleMessage(window, message, wParam, lParam, result);
    if (!consumed) result = CallWindowProcW(original, window, message, wParam, lParam);
    --record->depth;
    if (message == WM_DESTROY) record->destroyed = true;
    Tidy(record);
    return result;
}

}  // namespace

SubclassHandler* AttachSubclass(HWND window, std::unique_ptr<SubclassHandler> handler) {
    if (!handler || !window || !IsWindow(window) || RecordOf(window)) return nullptr;
    auto record = std::make_unique<SubclassRecord>();
    record->original = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(window, GWLP_WNDPROC));
    record->handler = std::move(handler);
    if (!record->original || !SetPropW(window, kRecordProperty, record.get())) return nullptr;
    if (!SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&SharedSubclassProc))) {
        RemovePropW(window, kRecordProperty);
        return nullptr;
    }
    return record.release()->handler.get();
}

SubclassHandler* FindSubclass(HWND window) {
    SubclassRecord* record = RecordOf(window);
    return record && !record->destroyed ? record->handler.get() : nullptr;
}

WNDPROC OriginalWindowProc(HWND window) {
    SubclassRecord* record = RecordOf(window);
    return record ? record->original : nullptr;
}
