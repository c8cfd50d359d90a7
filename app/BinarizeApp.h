// The application object: reads the command line, runs the main dialog and
// ends with it.
#pragma once

#include "app/BinarizeDlg.h"
#include "binarize/BinarizePipeline.h"
#include "platform/ui/CWinApp.h"

#include <string>
#include <vector>

class CBinarizeApp : public CWinApp {
public:
    CBinarizeApp();
    BOOL InitInstance() override;
    const AFX_MSGMAP* GetMessageMap() const override;

    // --help and --version answer without a display; an unknown option is a
    // usage error (2); "--" ends the options. -t, --dither, -m and -r preset
    // the dialog as they set the converter; --size, --fit, --invert,
    // --format, --bytes and --dither=bayer make it a display's. Files the dialog would not
    // queue (another ending, a folder, a missing file) are kept with their
    // reason and listed in one message box once the dialog is shown.
    BOOL ParseCommandLine(int argc, char** argv, std::vector<std::string>* pFiles, int* pExitCode) override;
    void OnMainWindowShown() override;
    // Files that cannot be opened ("name : reason" each), in one box owned
    // by hOwner; nothing when there are none.
    void ShowNotOpened(HWND hOwner, const std::vector<std::string>& lines);

    // Whether the dialog takes a file arriving as a drop: one whose name
    // ends as a format read does, in any case. Files named on the command
    // line arrive the same way, absolute and normalised, and were accepted
    // by the same rule, however they were spelled.
    bool TakesDroppedFile(const std::string& path);

    std::vector<std::string> m_notQueued;  // "name: reason", in the user's language
    Tone m_tone;                           // -t, --dither
    BOOL m_bMedian = FALSE;                // -m
    BOOL m_bRotate = FALSE;                // -r
    DisplayOutput m_display;               // --size, --fit, --invert, --format, --bytes
};

extern CBinarizeApp theApp;
