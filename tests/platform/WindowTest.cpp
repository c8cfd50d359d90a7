// Contract: windows are records of registered classes; their procedure sees
// WM_CREATE at creation and WM_DESTROY at destruction; a window hands out
// device contexts that go back with ReleaseDC.
#include "platform/core/WinGdi.h"
#include "platform/core/WinUser.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Filled by RecordingProc and shared by the whole file, so a test must clear it before the
// messages it wants to compare.
std::vector<UINT> g_seen;

// Logs the message first, then hands it on to DefWindowProc, whose result decides whether creation
// goes ahead. The quit code 7 is posted from WM_DESTROY, so finding it later proves that the
// procedure ran.
LRESULT CALLBACK RecordingProc(HWND hWnd, UINT nMsg, WPARAM wParam, LPARAM lParam)
{
    g_seen.push_back(nMsg);
    if (nMsg == WM_DESTROY)
        PostQuitMessage(7);
    return DefWindowProc(hWnd, nMsg, wParam, lParam);
}

WNDCLASSEX RecordingClass(const char* name)
{
    WNDCLASSEX wc{};
    wc.cbSize = sizeof(WNDCLASSEX);
    wc.lpfnWndProc = RecordingProc;
    wc.hInstance = GetModuleHandle(nullptr);
    wc.hIcon = LoadIcon(nullptr, IDI_APPLICATION);
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    wc.lpszClassName = name;
    return wc;
}

}  // namespace

TEST(RegisterClassEx, RegistersEachNameOnce)
{
    WNDCLASSEX wc = RecordingClass("TestOnce");
    EXPECT_NE(RegisterClassEx(&wc), 0);
    EXPECT_EQ(RegisterClassEx(&wc), 0) << "the class exists already";
    wc.cbSize = 48 + 1;
    // A fresh name, so that the refusal can only come from cbSize and not from the duplicate check
    // above.
    wc.lpszClassName = "TestBadSize";
    EXPECT_EQ(RegisterClassEx(&wc), 0) << "cbSize must be the structure's size";
    EXPECT_TRUE(UnregisterClass("TestOnce", nullptr));
}

TEST(CreateWindowEx, DeliversCreateAndDestroyAndPostsQuit)
{
    WNDCLASSEX wc = RecordingClass("TestLife");
    ASSERT_NE(RegisterClassEx(&wc), 0);
    EXPECT_EQ(CreateWindowEx(0, "NoSuchClass", "", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr), nullptr);

    g_seen.clear();
    HWND hWnd = CreateWindowEx(0, "TestLife", "title", WS_CAPTION, 10, 10, 300, 50, nullptr, nullptr,
                               GetModuleHandle(nullptr), nullptr);
    ASSERT_NE(hWnd, nullptr);
    // Compares the whole list, so an extra message during creation fails the test too.
    EXPECT_EQ(g_seen, std::vector<UINT>{WM_CREATE});

    HDC hdc = GetDC(hWnd);
    ASSERT_NE(hdc, nullptr);
    EXPECT_EQ(ReleaseDC(hWnd, hdc), 1);
    EXPECT_EQ(ReleaseDC(hWnd, hdc), 0) << "released twice";

    EXPECT_TRUE(DestroyWindow(hWnd));
    // The order matters as well: WM_NCDESTROY comes last, after WM_DESTROY.
    EXPECT_EQ(g_seen, (std::vector<UINT>{WM_CREATE, WM_DESTROY, WM_NCDESTROY}));
    // Starts at a value the procedure never posts, so a 7 must have been written by GetPostedQuit.
    int code = -1;
    EXPECT_TRUE(GetPostedQuit(&code));
    EXPECT_EQ(code, 7);
    EXPECT_FALSE(IsWindow(hWnd));
    EXPECT_FALSE(DestroyWindow(hWnd));
    // Comes after the window is destroyed, since a class with living windows cannot be
    // unregistered.
    UnregisterClass("TestLife", nullptr);
}

TEST(StockObjects, AreSharedAndSurviveDeletion)
{
    HGDIOBJ white = GetStockObject(WHITE_BRUSH);
    ASSERT_NE(white, nullptr);
    EXPECT_EQ(GetStockObject(WHITE_BRUSH), white);
    // Deleting a stock object reports success but has no effect: the next call still returns the
    // same handle.
    EXPECT_TRUE(DeleteObject(white));
    EXPECT_EQ(GetStockObject(WHITE_BRUSH), white);
    EXPECT_EQ(GetStockObject(99), nullptr);
    EXPECT_EQ(GetModuleHandle(nullptr), GetModuleHandle(nullptr));
    EXPECT_NE(LoadIcon(nullptr, IDI_APPLICATION), nullptr);
}
