// The dialog tests run real widgets on Qt's offscreen platform.
#include "app/BinarizeApp.h"
#include "app/NimaruResources.h"
#include "platform/ui/CWinApp.h"
#include "platform/ui/QtAccess.h"
#include "platform/ui/Resources.h"

#include <gtest/gtest.h>

#include <cstdlib>

// Fontconfig, loaded by Qt, keeps a cache it never frees, and x265 (the
// tests' HEIF encoder) a few blocks; not ours to chase.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\nleak:libx265.so\n";
}

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    testing::InitGoogleTest(&argc, argv);
    // The program's own application object, with its message map; named as
    // the program's entry point names it.
    theApp.m_pszAppName = "nimaru";
    // The texts as written (Japanese), whatever the environment; the language
    // tests choose their own.
    AfxSetLanguage("");
    AfxSetResourceTable(&NimaruResources());
    AfxStartDesktop(argc, argv);
    return RUN_ALL_TESTS();
}
