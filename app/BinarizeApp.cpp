/*
 * Turns the command line into the dialog's starting state and runs that dialog as the whole life
 * of the application. ParseCommandLine leaves the tone, filter, rotation and display choices in
 * members, which InitInstance hands to the dialog before opening it, so parsing has to come first.
 * File arguments split two ways: accepted ones go to the caller's list, refused ones wait in
 * m_notQueued with a reason. They wait because no window exists yet to own a message box;
 * OnMainWindowShown shows and empties the list. The dialog also calls back here for the drop rule
 * and for the same refusal box.
 */
#include "app/BinarizeApp.h"

#include "app/BinarizeDlg.h"
#include "app/NimaruResources.h"
#include "binarize/ToneOptions.h"
#include "binarize/WorkArea.h"
#include "imagefile/FileNames.h"
#include "imagefile/Formats.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Resources.h"
#include "util/PathUtil.h"
#include "version/VersionInfo.h"

#include <cstdio>
#include <cstring>
#include <getopt.h>

// As a global, it is constructed before main begins, so its constructor must not count on globals
// of other source files being ready.
CBinarizeApp theApp;

CBinarizeApp::CBinarizeApp()
{
    AfxSetResourceTable(&NimaruResources());
    AfxSetDesktopIdentity("io.github.nimaru.Nimaru", "nimaru");
}

const AFX_MSGMAP* CBinarizeApp::GetMessageMap() const
{
    static const AFX_MSGMAP_ENTRY entries[] = {
        OnCommand(0, ID_HELP, &CWinApp::OnHelp),
    };
    // The base map is passed in so that messages without an entry here can still be found in
    // CWinApp's. The map is static because the caller keeps a pointer to it after the return.
    static const AFX_MSGMAP map = MakeMessageMap(CWinApp::GetMessageMap(), entries);
    return &map;
}

BOOL CBinarizeApp::InitInstance()
{
    AfxEnableControlContainer();
    Enable3dControls();

    CBinarizeDlg dlg;
    // Both presets run while the dialog has no window, so they only store their values;
    // OnInitDialog puts them on the controls. The display must be known by then, because it
    // decides whether the Bayer entry is listed and whether the rotate box is enabled.
    dlg.PresetDisplay(m_display);
    dlg.Preset(m_tone, m_bMedian, m_bRotate);
    m_pMainWnd = &dlg;
    dlg.DoModal();
    // dlg is a local, so the pointer is cleared before it goes out of scope and would dangle.
    m_pMainWnd = nullptr;
    // The dialog has closed: end the application instead of running a message loop.
    return FALSE;
}

namespace {

// The option list and the file endings here are written by hand, while the refusals below build
// their format lists from the format table. A new option or format therefore has to be added to
// this text separately.
const char kHelp[] =
    "Usage: nimaru [OPTIONS] [FILE...]\n"
    "Open the Nimaru dialog: turn photographs and scans into two-colour files one\n"
    "after another, watching a black-and-white preview: 256 x 256 BMP files unless\n"
    "the options for a small display below say otherwise. FILEs (.bmp, .jpg, .jpeg,\n"
    ".jpe, .png, .tif, .tiff, .gif, .webp, .heic, .heif or .avif) are queued as if\n"
    "dropped on the dialog.\n"
    "\n"
    "  -t, --threshold N    gray level from 0 to 255 that turns white (default 127);\n"
    "                       auto, paper[:WINDOW] or sauvola[:WINDOW[,K]] as for\n"
    "                       nimaru-batch\n"
    "      --dither[=METHOD]\n"
    "                       spread the gray into dots: floyd-steinberg (default),\n"
    "                       atkinson or bayer\n"
    "  -m, --median         remove noise with a 3 x 3 median filter\n"
    "  -r, --rotate         turn the picture a quarter turn counter-clockwise\n"
    "For a small display, as for nimaru-batch (the preview shows the picture\n"
    "enlarged, Save & Next writes FILE's output in the format):\n"
    "      --size WxH       make pictures W x H pixels, each 1 to 4096\n"
    "      --fit MODE       contain (default), fill or stretch\n"
    "      --invert         swap black and white\n"
    "      --format FORMAT  bmp (default), pbm, png, xbm, c or raw\n"
    "      --bytes LAYOUT   the bytes of c and raw: rows-msb (default), rows-lsb or\n"
    "                       pages\n"
    "  -h, --help           show this help and exit\n"
    "      --version        show the version and exit\n"
    "\n"
    "The dialog speaks the language of the desktop (LANGUAGE, LC_ALL, LC_MESSAGES,\n"
    "LANG): Japanese for Japanese, English for the rest and the C locale.\n"
    "To convert files from the command line, use nimaru-batch.\n";

const char kTryHelp[] = "Try 'nimaru --help' for more information.\n";

// The refusal of a tone option, in the dialog's words.
std::string ToneErrorText(ToneError e, const char* text)
{
    // Stays empty for ToneError::None, so callers test for that value before printing.
    CString line;
    switch (e) {
    case ToneError::Threshold:
        line.Format(AfxTranslate("nimaru: invalid threshold '%s' (expected 0 to 255, auto, paper or sauvola)\n"), text);
        break;
    case ToneError::Paper:
        line.Format(AfxTranslate("nimaru: invalid local threshold '%s' (expected paper:WINDOW: an odd WINDOW from 3 to "
                                 "255)\n"),
                    text);
        break;
    case ToneError::Sauvola:
        line.Format(AfxTranslate("nimaru: invalid local threshold '%s' (expected sauvola:WINDOW,K: an odd WINDOW from "
                                 "3 to 255, K from 0 to 1)\n"),
                    text);
        break;
    case ToneError::Dither:
        line.Format(AfxTranslate("nimaru: invalid dithering '%s' (expected floyd-steinberg, atkinson or bayer)\n"),
                    text);
        break;
    case ToneError::DitherWithPaper:
    case ToneError::DitherWithSauvola:
        // Takes its word from the error code and not from text, which is null when the clash is
        // found after the scan.
        line.Format(AfxTranslate("nimaru: --dither cannot be used with -t %s: each pixel already has a threshold of "
                                 "its own\n"),
                    e == ToneError::DitherWithPaper ? "paper" : "sauvola");
        break;
    case ToneError::None:
        break;
    }
    return line.str();
}

// A usage error of the command line: the line, then where to read more.
BOOL UsageError(const CString& line, int* pExitCode)
{
    // The finished line goes through "%s", so a percent sign in the user's argument is printed as
    // it stands. The result is FALSE in every case, which lets the parser return this call
    // directly.
    std::fprintf(stderr, "%s%s", static_cast<LPCSTR>(line), AfxTranslate(kTryHelp));
    *pExitCode = 2;
    return FALSE;
}

}  // namespace

BOOL CBinarizeApp::ParseCommandLine(int argc, char** argv, std::vector<std::string>* pFiles, int* pExitCode)
{
    // Codes for options without a short letter start at 0x100, above any character, so kDither
    // (0x101) cannot be mistaken for 't' or for getopt's '?' and ':'.
    enum { kVersion = 0x100, kDither, kSize, kFit, kInvert, kFormat, kBytes };
    // The null third field makes getopt_long return the fourth as the option's code, and the
    // all-zero row ends the table. An optional argument counts only when attached:
    // "--dither=atkinson" names a method, while "--dither atkinson" leaves "atkinson" to be read
    // as a file.
    static const option kOptions[] = {
        {"threshold", required_argument, nullptr, 't'}, {"dither", optional_argument, nullptr, kDither},
        {"size", required_argument, nullptr, kSize},    {"fit", required_argument, nullptr, kFit},
        {"invert", no_argument, nullptr, kInvert},      {"format", required_argument, nullptr, kFormat},
        {"bytes", required_argument, nullptr, kBytes},  {"median", no_argument, nullptr, 'm'},
        {"rotate", no_argument, nullptr, 'r'},          {"help", no_argument, nullptr, 'h'},
        {"version", no_argument, nullptr, kVersion},    {nullptr, 0, nullptr, 0},
    };
    CToneOptions tones;
    DisplayOutput display;
    // Records that --bytes was given at all, since naming the default layout leaves display.bytes
    // looking untouched.
    bool bytesGiven = false;
    CString line;
    optind = 0;  // a fresh scan, also for a second call
    // Silences getopt's own English messages; the default case prints translated ones instead.
    opterr = 0;
    // The leading ':' makes a missing argument come back as ':' and not '?', so the two errors can
    // be worded apart. before holds optind from ahead of each call: in "-mxr" the bad x leaves
    // optind on the same word, while in "-m -x" it has already moved one past it.
    for (int c, before = optind; (c = getopt_long(argc, argv, ":t:mrh", kOptions, nullptr)) != -1; before = optind) {
        switch (c) {
        case 't':
        case kDither:
            if (const ToneError e = c == 't' ? tones.SetThreshold(optarg) : tones.SetDither(optarg, true);
                e != ToneError::None) {
                std::fprintf(stderr, "%s%s", ToneErrorText(e, optarg).c_str(), AfxTranslate(kTryHelp));
                *pExitCode = 2;
                return FALSE;
            }
            break;
        case kSize:
            // Giving a display option is enough to switch the mode on, even with a default value:
            // "--format bmp" saves through the display path, not the plain BMP one.
            display.bOn = true;
            if (!ReadWorkSize(optarg, &display.area)) {
                line.Format(AfxTranslate("nimaru: invalid size '%s' (expected WIDTHxHEIGHT, each from 1 to %d)\n"),
                            optarg, kMaxWorkSide);
                return UsageError(line, pExitCode);
            }
            break;
        case kFit:
            display.bOn = true;
            if (!ReadFitMode(optarg, &display.area.fit)) {
                line.Format(AfxTranslate("nimaru: invalid fit '%s' (expected contain, fill or stretch)\n"), optarg);
                return UsageError(line, pExitCode);
            }
            break;
        case kInvert:
            display.bOn = display.bInvert = true;
            break;
        case kFormat:
            display.bOn = true;
            if (const FileFormat* format = WriteFormatNamed(optarg)) {
                display.format = format->kind;
            } else {
                line.Format(AfxTranslate("nimaru: invalid format '%s' (expected %s)\n"), optarg,
                            FormatWordsText(FormatRole::Written, AfxTranslate(", "), AfxTranslate(" or ")).c_str());
                return UsageError(line, pExitCode);
            }
            break;
        case kBytes:
            display.bOn = bytesGiven = true;
            if (!ReadByteLayout(optarg, &display.bytes)) {
                line.Format(AfxTranslate("nimaru: invalid byte layout '%s' (expected %s)\n"), optarg,
                            ByteLayoutWordsText(AfxTranslate(", "), AfxTranslate(" or ")).c_str());
                return UsageError(line, pExitCode);
            }
            break;
        case 'm':
            m_bMedian = TRUE;
            break;
        case 'r':
            m_bRotate = TRUE;
            break;
        case 'h':
            // Answered as soon as it is met, so "-h --size bad" prints the help and "--size bad
            // -h" is a usage error.
            std::fputs(AfxTranslate(kHelp), stdout);
            *pExitCode = 0;
            return FALSE;
        case kVersion:
            std::printf("nimaru (Nimaru) %u.%u.%u.%u\n", kVersionInfo.fileVersion[0], kVersionInfo.fileVersion[1],
                        kVersionInfo.fileVersion[2], kVersionInfo.fileVersion[3]);
            *pExitCode = 0;
            return FALSE;
        default: {
            // The word getopt was reading: still at optind inside a bundle.
            const int current = optind == before && before > 0 ? optind : optind - 1;
            const char* word = current > 0 && current < argc ? argv[current] : "";
            if (c == ':')
                std::fprintf(stderr,
                             AfxTranslate("nimaru: option '%s' requires an argument\nTry 'nimaru --help' for more "
                                          "information.\n"),
                             word);
            else
                std::fprintf(
                    stderr,
                    AfxTranslate("nimaru: unrecognized option '%s'\nTry 'nimaru --help' for more information.\n"),
                    word);
            *pExitCode = 2;
            return FALSE;
        }
        }
    }
    // Asked after the loop, when all tone options have been seen. It also runs when none was
    // given, so m_tone is set either way.
    if (const ToneError e = tones.Result(&m_tone); e != ToneError::None) {
        std::fprintf(stderr, "%s%s", ToneErrorText(e, nullptr).c_str(), AfxTranslate(kTryHelp));
        *pExitCode = 2;
        return FALSE;
    }
    // The ordered dither is a display's: its pattern stays still from frame to frame.
    if (const DitherTone* dither = std::get_if<DitherTone>(&m_tone); dither && dither->kernel == DitherMethod::Bayer)
        display.bOn = true;
    // Checked against the final format, so --bytes and --format may come in either order.
    if (const FileFormat* written = FormatOfKind(display.format); bytesGiven && !written->output.takesLayout) {
        line.Format(AfxTranslate("nimaru: --bytes cannot be used with --format=%s: only the %s formats take a byte "
                                 "layout\n"),
                    written->word,
                    FormatWordsText(FormatRole::Layout, AfxTranslate(", "), AfxTranslate(" and ")).c_str());
        return UsageError(line, pExitCode);
    }
    // A quarter turn swaps the sides, so "--size 128x64 -r" is refused while "--size 64x64 -r"
    // passes, in either order.
    if (m_bRotate && display.area.width != display.area.height)
        return UsageError(AfxTranslate("nimaru: --rotate needs a square --size\n"), pExitCode);
    // Stored only once the checks have passed; a refused command line leaves the previous
    // m_display in place.
    m_display = display;
    // getopt_long moves file names behind the options unless POSIXLY_CORRECT is set, so "a.png -m"
    // still sets the median and leaves a.png here.
    for (int i = optind; i < argc; ++i) {
        const std::string arg = argv[i];
        // A folder is walked when it arrives, as a dropped one is.
        const int kind = GetPathKind(arg.c_str());
        // Kind 0 is a missing path and kind 1 is judged by its name below. Kind 2, which
        // OnDropFiles walks as a folder, matches neither test, keeps an empty reason and is
        // queued.
        CString reason = kind == 0 ? AfxTranslate("ファイルがありません") : "";
        if (kind == 1 && !ReadFormatOfName(arg.c_str()))
            reason.Format(AfxTranslate("名前が%sで終わっていません（読むのは%sのファイルです）"),
                          FormatEndingsText(FormatRole::Read, AfxTranslate("、"), AfxTranslate("、または")).c_str(),
                          FormatNamesText(FormatRole::Read, AfxTranslate("、"), AfxTranslate("、または")).c_str());
        if (!reason.IsEmpty()) {
            CString line;
            line.Format(AfxTranslate("%s : %s"), arg.c_str(), static_cast<LPCSTR>(reason));
            m_notQueued.push_back(line.str());
        } else {
            pFiles->push_back(arg);
        }
    }
    // Refused files do not fail the parse: even if none was accepted the result is TRUE, and
    // *pExitCode is left unwritten.
    return TRUE;
}

bool CBinarizeApp::TakesDroppedFile(const std::string& path)
{
    // Looks at the name alone; the contents are first examined when the dialog loads the file.
    return ReadFormatOfName(path.c_str()) != nullptr;
}

void CBinarizeApp::OnMainWindowShown()
{
    // Without a main window the box simply has no owner.
    ShowNotOpened(m_pMainWnd ? m_pMainWnd->m_hWnd : nullptr, m_notQueued);
    // Emptied so that a second call shows nothing.
    m_notQueued.clear();
}

void CBinarizeApp::ShowNotOpened(HWND hOwner, const std::vector<std::string>& lines)
{
    // Lets callers pass their list unconditionally, as OnDropFiles does after each drop.
    if (lines.empty())
        return;
    std::string text = AfxTranslate("次のファイルは開けません。");
    for (const std::string& line : lines)
        text += "\n" + line;
    ::MessageBox(hOwner, text.c_str(), AfxTranslate(m_pszAppName), MB_ICONEXCLAMATION);
}
