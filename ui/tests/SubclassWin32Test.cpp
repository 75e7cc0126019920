/*
 * Attaches message handlers to a real window and checks which messages the handler and the
 * window's own procedure receive, and in what order. OriginalProc and Recorder each keep a log,
 * and g_handlersAlive counts the handlers that exist. CreateTarget clears the procedure's log and
 * flag, so it has to run before each attach. Destroying the window must restore the procedure and
 * delete the handler.
 */
#include "ui/SubclassWin32.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

constexpr UINT kHandled = WM_APP + 1;
constexpr UINT kPassedOn = WM_APP + 2;
constexpr UINT kDestroySelf = WM_APP + 3;

// What the window's own procedure saw.
std::vector<UINT> g_original;
bool g_restoredAtNcDestroy = false;
int g_handlersAlive = 0;

LRESULT CALLBACK OriginalProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message >= WM_APP || message == WM_DESTROY || message == WM_NCDESTROY) g_original.push_back(message);
    // The subclass must already be undone when this last message arrives: the window has its own
    // procedure back and both lookups find nothing.
    if (message == WM_NCDESTROY)
        g_restoredAtNcDestroy = GetWindowLongPtrW(window, GWLP_WNDPROC) == reinterpret_cast<LONG_PTR>(&OriginalProc) &&
                                FindSubclass(window) == nullptr && OriginalWindowProc(window) == nullptr;
    if (message == kPassedOn) return 7;
    return DefWindowProcW(window, message, wParam, lParam);
}

class Recorder : public SubclassHandler {
public:
    // Only a reference is kept, so the vector must outlive the window that owns this handler.
    explicit Recorder(std::vector<UINT>& seen) : m_seen(seen) { ++g_handlersAlive; }
    ~Recorder() override { --g_handlersAlive; }
    bool HandleMessage(HWND window, UINT message, WPARAM, LPARAM, LRESULT& result) override {
        if (message == kDestroySelf) {
            // DestroyWindow sends its messages before it returns, so WM_DESTROY passes through
            // this same handler while the outer call is still running. Deleting the handler during
            // that nested call would make the next line use a dead object.
            DestroyWindow(window);
            m_seen.push_back(message);  // the handler outlives the window until it returns
            result = 0;
            return true;
        }
        // WM_NCDESTROY is left out of this log; only OriginalProc records it.
        if (message >= WM_APP || message == WM_DESTROY) m_seen.push_back(message);
        if (message != kHandled) return false;
        result = 42;
        return true;
    }

private:
    std::vector<UINT>& m_seen;
};

HWND CreateTarget() {
    WNDCLASSW wc{};
    wc.lpfnWndProc = &OriginalProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"VandraSubclassTarget";
    // Later calls fail because the class is already registered, which does no harm: the first
    // registration stays valid, so the result is ignored.
    RegisterClassW(&wc);
    g_original.clear();
    g_restoredAtNcDestroy = false;
    return CreateWindowW(L"VandraSubclassTarget", L"", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr, wc.hInstance,
                         nullptr);
}

}  // namespace

TEST(SubclassWin32, TheHandlerComesFirstAndTheOriginalGetsTheRest) {
    HWND window = CreateTarget();
    ASSERT_TRUE(window);
    std::vector<UINT> seen;
    SubclassHandler* handler = AttachSubclass(window, std::make_unique<Recorder>(seen));
    ASSERT_TRUE(handler);
    EXPECT_EQ(FindSubclass(window), handler);
    EXPECT_EQ(OriginalWindowProc(window), &OriginalProc);

    EXPECT_EQ(SendMessageW(window, kHandled, 0, 0), 42);
    EXPECT_EQ(SendMessageW(window, kPassedOn, 0, 0), 7);
    // A window takes one handler only; the second is refused and deleted.
    EXPECT_EQ(AttachSubclass(window, std::make_unique<Recorder>(seen)), nullptr);
    EXPECT_EQ(g_handlersAlive, 1);

    DestroyWindow(window);
    EXPECT_EQ(seen, (std::vector<UINT>{kHandled, kPassedOn, WM_DESTROY}));
    // kHandled is absent because the handler returned true for it, while WM_DESTROY appears in
    // both logs because the handler let it through.
    EXPECT_EQ(g_original, (std::vector<UINT>{kPassedOn, WM_DESTROY, WM_NCDESTROY}));
    EXPECT_TRUE(g_restoredAtNcDestroy);
    EXPECT_EQ(g_handlersAlive, 0);
    EXPECT_EQ(FindSubclass(window), nullptr);
}

TEST(SubclassWin32, AHandlerMayDestroyItsOwnWindow) {
    HWND window = CreateTarget();
    ASSERT_TRUE(window);
    std::vector<UINT> seen;
    ASSERT_TRUE(AttachSubclass(window, std::make_unique<Recorder>(seen)));
    SendMessageW(window, kDestroySelf, 0, 0);
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(g_handlersAlive, 0);
    EXPECT_TRUE(g_restoredAtNcDestroy);
    // The nested WM_DESTROY is logged first, since kDestroySelf is added only after DestroyWindow
    // returns.
    EXPECT_EQ(seen, (std::vector<UINT>{WM_DESTROY, kDestroySelf}));
    EXPECT_EQ(g_original, (std::vector<UINT>{WM_DESTROY, WM_NCDESTROY}));
}

TEST(SubclassWin32, RepeatedAttachAndDestroyFreesEveryHandler) {
    for (int i = 0; i < 100; ++i) {
        HWND window = CreateTarget();
        ASSERT_TRUE(window);
        std::vector<UINT> seen;
        ASSERT_TRUE(AttachSubclass(window, std::make_unique<Recorder>(seen)));
        DestroyWindow(window);
        ASSERT_TRUE(g_restoredAtNcDestroy);
    }
    EXPECT_EQ(g_handlersAlive, 0);
    std::vector<UINT> seen;
    // Attaching to a null window fails, and the handler passed in must still be deleted.
    EXPECT_EQ(AttachSubclass(nullptr, std::make_unique<Recorder>(seen)), nullptr);
    EXPECT_EQ(g_handlersAlive, 0);
}
