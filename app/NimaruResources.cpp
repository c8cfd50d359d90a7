// The program's resources: dialogs 100 and 102, string 101 and icon 128.
#include "app/NimaruResources.h"

#include "app/Resource.h"
#include "platform/core/WinUser.h"
#include "platform/ui/CommonControls.h"
#include "platform/ui/Messages.h"

namespace {

// Constant tables describe the program's dialogs, menu text and icon, and one function hands them
// out. They build on each other: control rows are gathered by pointer and count into the dialog
// templates, and these join the strings and icons in a single root table. Each array therefore has
// to be defined before the table that points to it. Counts are worked out with sizeof, so a new
// row is included without further edits. The dialog code reaches a control by its ID, which ties a
// row here to its handler.
constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;

// Each row gives ID, window class, text, then x, y, width and height, then styles. Controls that
// need no ID of their own carry -1, while the threshold figure has one because its text changes.
// Positions must fit the dialog's 291 by 313: the file list ends at 7 + 278 = 285 across and 198 +
// 108 = 306 down.
const DialogItemTemplate kMainDialogItems[] = {
    {IDOK, "Button", "保存して次のファイルへ", 162, 145, 123, 14, kChild | BS_DEFPUSHBUTTON | WS_TABSTOP},
    {IDCANCEL, "Button", "終了", 162, 164, 123, 14, kChild | BS_PUSHBUTTON | WS_TABSTOP},
    {IDC_PREVIEW, "Button", "Image", 7, 7, 152, 171, kChild | BS_OWNERDRAW | BS_FLAT | WS_TABSTOP},
    {IDC_SLIDER_THRESHOLD, "msctls_trackbar32", "Slider1", 176, 33, 101, 15,
     kChild | TBS_BOTH | TBS_NOTICKS | WS_TABSTOP},
    {IDC_COMBO_TONE, "ComboBox", "", 167, 62, 113, 12, kChild | CBS_DROPDOWNLIST | WS_TABSTOP},
    {-1, "Static", "２値化閾値 : ", 167, 20, 39, 8, kChild | SS_LEFT | WS_GROUP},
    {IDC_STATIC_THRESHOLD, "Static", "0", 210, 20, 15, 8, kChild | SS_LEFT | WS_GROUP},
    {IDC_LIST_FILES, "SysListView32", "List1", 7, 198, 278, 108,
     kChild | LVS_REPORT | LVS_SINGLESEL | LVS_NOSORTHEADER | WS_BORDER | WS_TABSTOP},
    {-1, "Button", "画像処理オプション", 162, 7, 123, 104, kChild | BS_GROUPBOX},
    {-1, "Static", "↓ここに、BMP、JPEG、PNG、TIFF、GIFファイルをドラッグ＆ドロップしてください。", 7, 185, 278, 8,
     kChild | SS_LEFT | WS_GROUP},
    {-1, "Static", "※画像を見ながら値を調整してください", 167, 54, 115, 8, kChild | SS_LEFT | WS_GROUP},
    {IDC_CHECK_ROTATE, "Button", "画像の回転", 167, 76, 109, 10, kChild | BS_AUTOCHECKBOX | WS_TABSTOP},
    {IDC_CHECK_MEDIAN, "Button", "ノイズ除去(メディアンフィルタ)", 167, 93, 102, 10,
     kChild | BS_AUTOCHECKBOX | WS_TABSTOP},
    {-1, "Static", "Nimaru Ver1.0\n© 2026 the Nimaru developers", 162, 119, 123, 18, kChild | SS_LEFT | WS_GROUP},
};

// With SS_ICON the text "#128" names an icon by its resource number, so it must change together
// with IDR_MAINFRAME.
const DialogItemTemplate kAboutDialogItems[] = {
    {-1, "Static", "#128", 11, 17, 20, 20, kChild | SS_ICON},
    {-1, "Static", "Nimaru Version 1.0", 40, 10, 119, 8, kChild | SS_LEFT | SS_NOPREFIX | WS_GROUP},
    {-1, "Static", "© 2026 the Nimaru developers", 40, 25, 147, 8, kChild | SS_LEFT | WS_GROUP},
    {IDOK, "Button", "OK", 178, 7, 50, 14, kChild | BS_DEFPUSHBUTTON | WS_GROUP | WS_TABSTOP},
};

// WS_EX_ACCEPTFILES is what lets files be dropped on the main window; without it OnDropFiles would
// not be called. DS_SETFONT makes the font name and size given here take effect.
const DialogTemplate kDialogs[] = {
    {IDD_ABOUTBOX, "Nimaruのﾊﾞｰｼﾞｮﾝ情報", "ＭＳ Ｐゴシック", 9, 0, 0, 235, 55,
     WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT, 0, kAboutDialogItems,
     sizeof kAboutDialogItems / sizeof kAboutDialogItems[0]},
    {IDD_NIMARU_DIALOG, "Nimaru", "ＭＳ Ｐゴシック", 9, 0, 0, 291, 313,
     WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT, WS_EX_APPWINDOW | WS_EX_ACCEPTFILES,
     kMainDialogItems, sizeof kMainDialogItems / sizeof kMainDialogItems[0]},
};

// In a menu, the & marks A as the access key and is not shown itself.
const StringResource kStrings[] = {
    {IDS_ABOUTBOX, "Nimaru のﾊﾞｰｼﾞｮﾝ情報(&A)..."},
};

// A landscape, in colour on the left and in black and white on the right.
// clang-format off
const char* const kIcon32[] = {
    "................................",
    ".000000000000000000000000000000.",
    ".0eeeeeeeeeeeeeeffffffffffffff0.",
    ".0eeeeeeeeeeeeeeffffffffffffff0.",
    ".0eeeeeeeeeeeeeeffffffffffffff0.",
    ".0eeeeeeeeeeeeeeffffffffffffff0.",
    ".0eeeebbbbbeeeeeffffffffffffff0.",
    ".0eeebbbbbbbeeeeffffffffffffff0.",
    ".0eeebbbbbbbeeeeffffffffffffff0.",
    ".0eeebbbbbbbeeeeffffffffffffff0.",
    ".0eeebbbbbbbeeeeffffffffffffff0.",
    ".0eeebbbbbbbeeeeffffffffffffff0.",
    ".0eeeebbbbbeeeeeffffffffffffff0.",
    ".0eeeeeeeeeeeeeeffffffffffffff0.",
    ".0eeeeeeeeeeeeee000fffffffffff0.",
    ".0eeeeeeeeeeeee20000ffffffffff0.",
    ".0eeeeeeeeeeee2200000fffffffff0.",
    ".0eeeeeeeeeee222000000ffffffff0.",
    ".0eeeeeeeeee22220000000fffffff0.",
    ".0eeeeeeeee2222200000000ffffff0.",
    ".0eeeeeeee222222000000000fffff0.",
    ".0eeeeeee222222200000000000fff0.",
    ".0eeeeee22222222000000000000ff0.",
    ".0eeee22222222220000000000000f0.",
    ".0eee22222222222000000000000000.",
    ".0ee222222222222000000000000000.",
    ".0e2222222222222000000000000000.",
    ".022222222222222000000000000000.",
    ".022222222222222000000000000000.",
    ".022222222222222000000000000000.",
    ".000000000000000000000000000000.",
    "................................",
};
// Drawn separately for the small size, with the frame on the outermost pixels instead of one pixel
// in. The icon entry passes only the edge length 16 with the pointer, so this must stay 16 strings
// of 16 characters.
const char* const kIcon16[] = {
    "0000000000000000",
    "0eeeeeeefffffff0",
    "0eeeeeeefffffff0",
    "0eebbbeefffffff0",
    "0ebbbbeefffffff0",
    "0eebbbeefffffff0",
    "0eebbeeefffffff0",
    "0eeeeeee00fffff0",
    "0eeeeee2000ffff0",
    "0eeeee220000fff0",
    "0eeee22200000ff0",
    "0ee22222000000f0",
    "0e22222200000000",
    "0222222200000000",
    "0222222200000000",
    "0000000000000000",
};
// clang-format on

const IconResource kIcons[] = {
    {IDR_MAINFRAME, {32, kIcon32}, {16, kIcon16}},
};

// Pointer and count pairs, here 2 dialogs, 1 string and 1 icon; the icon's two sizes share one
// entry.
const ResourceTable kResources = {
    kDialogs, sizeof kDialogs / sizeof kDialogs[0], kStrings, sizeof kStrings / sizeof kStrings[0],
    kIcons,   sizeof kIcons / sizeof kIcons[0],
};

}  // namespace

// The only way to these tables from outside, as they have internal linkage. The reference is to
// static storage, so callers must not free it.
const ResourceTable& NimaruResources()
{
    return kResources;
}
