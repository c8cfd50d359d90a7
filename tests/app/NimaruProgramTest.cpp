// The program as a terminal runs it: help, version, usage errors and a missing display.
#include "imagefile/Formats.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sys/wait.h>

TEST(NimaruProgram, WithoutADisplayItSaysSoAndExitsWithOne)
{
    TempDir dir;
    // QT_QPA_PLATFORM goes too, because a platform such as offscreen would let Qt start with no
    // display at all. The order of the redirections matters: stdout is sent to the file first, so
    // 2>&1 sends stderr there as well.
    const std::string cmd = "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM " + std::string(NIMARU_EXE) + " >" +
                            dir / "out.txt" + " 2>&1";
    const int status = std::system(cmd.c_str());
    // WEXITSTATUS means something only after a normal exit, so the test stops here otherwise.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    const auto out = ReadBytes(dir / "out.txt");
    const std::string text(out.begin(), out.end());
    EXPECT_NE(text.find("no display"), std::string::npos) << text;
    EXPECT_NE(text.find("neither DISPLAY nor WAYLAND_DISPLAY"), std::string::npos) << text;
    EXPECT_NE(text.find("nimaru-batch"), std::string::npos) << text;
    // One newline in both streams together: the message ends its line, and nothing else, such as a
    // message of Qt's, comes with it.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << "one line";
}

TEST(NimaruProgram, HelpVersionAndUsageErrorsNeedNoDisplay)
{
    TempDir dir;
    // Each run empties out.txt and err.txt before the program starts, so text() has to be read
    // before the next run. A shell that did not exit normally gives -1, which no exit status can
    // equal.
    auto run = [&](const std::string& args) {
        const std::string cmd = "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM " + std::string(NIMARU_EXE) +
                                " " + args + " >" + dir / "out.txt" + " 2>" + dir / "err.txt";
        const int status = std::system(cmd.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    auto text = [&](const char* name) {
        const auto b = ReadBytes(dir / name);
        return std::string(b.begin(), b.end());
    };
    EXPECT_EQ(run("--help"), 0);
    // With a start position of 0, rfind can match only at the very beginning, so 0 means the text
    // starts with these words.
    EXPECT_EQ(text("out.txt").rfind("Usage: nimaru", 0), 0u) << text("out.txt");
    EXPECT_EQ(run("--version"), 0);
    EXPECT_EQ(text("out.txt"), "nimaru (Nimaru) 1.0.0.1\n");
    EXPECT_EQ(run("--frobnicate"), 2);
    EXPECT_NE(text("err.txt").find("unrecognized option '--frobnicate'"), std::string::npos) << text("err.txt");
    // The help is written again because the refused option's run has emptied out.txt.
    EXPECT_EQ(run("--help"), 0);
    const std::string english = text("out.txt");
    // The help is wrapped, so the list of endings may run over a line break; with newlines turned
    // into spaces it is found wherever it wraps. The expected list comes from the format table
    // itself.
    std::string flowed = english;
    std::replace(flowed.begin(), flowed.end(), '\n', ' ');
    EXPECT_NE(flowed.find("FILEs (" + FormatEndingsText(FormatRole::Dialog) + ") are queued"), std::string::npos)
        << "the endings of the table: " << english;
    // LC_ALL and LC_MESSAGES override LANG, and gettext puts LANGUAGE before them all, so LANG
    // chooses the language only once these are gone.
    const std::string cmd = "env -u DISPLAY -u LC_ALL -u LC_MESSAGES -u LANGUAGE LANG=ja_JP.UTF-8 " +
                            std::string(NIMARU_EXE) + " --help >" + dir / "out.txt";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
    EXPECT_EQ(text("out.txt").rfind("使い方: nimaru", 0), 0u) << text("out.txt");
    // From the build tree, with no variable to say where the catalogues are.
    const std::string found =
        "env -u DISPLAY -u LC_ALL -u LC_MESSAGES -u LANGUAGE -u NIMARU_LOCALEDIR "
        "LANG=ja_JP.UTF-8 " +
        std::string(NIMARU_EXE) + " -t 300 2>" + dir / "err.txt";
    const int refused = std::system(found.c_str());
    EXPECT_TRUE(WIFEXITED(refused) && WEXITSTATUS(refused) == 2) << refused;
    EXPECT_EQ(text("err.txt"),
              "nimaru: 閾値 '300' は使えません（0 から 255、auto、paper、sauvola のどれか）\n"
              "詳しくは 'nimaru --help' を見てください。\n");
    // English comes from the build tree's catalogue, found the same way.
    const std::string inEnglish =
        "env -u DISPLAY -u LC_ALL -u LC_MESSAGES -u LANGUAGE -u NIMARU_LOCALEDIR LANG=en_US.UTF-8 " +
        std::string(NIMARU_EXE) + " -t 300 2>" + dir / "err.txt";
    // The wait status holds the exit code in its second byte: 2 << 8 is 512, a normal exit with
    // status 2 and no signal.
    EXPECT_EQ(std::system(inEnglish.c_str()), 2 << 8);
    EXPECT_EQ(text("err.txt"),
              "nimaru: invalid threshold '300' (expected 0 to 255, auto, paper or sauvola)\n"
              "Try 'nimaru --help' for more information.\n");

    // A display that cannot be opened: a sentence and status 1, as the
    // manual says, not Qt's abort (134).
    const std::string unreachable = "env -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u LANGUAGE LC_ALL=C DISPLAY=:4711 " +
                                    std::string(NIMARU_EXE) + " 2>" + dir / "err.txt";
    const int status = std::system(unreachable.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    EXPECT_NE(text("err.txt").find("nimaru: cannot open the display (DISPLAY=:4711): "), std::string::npos)
        << text("err.txt");
    // Without its first letter the word is found as "Reinstall" or "reinstall", so Qt's advice to
    // reinstall the application is caught either way.
    EXPECT_EQ(text("err.txt").find("einstall"), std::string::npos) << text("err.txt");
    const std::string japanese =
        "env -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u LANGUAGE -u LC_ALL -u LC_MESSAGES "
        "LANG=ja_JP.UTF-8 DISPLAY=:4711 " +
        std::string(NIMARU_EXE) + " 2>" + dir / "err.txt";
    // 1 << 8 is 256, a normal exit with status 1: the language changes the sentence but not the
    // status.
    EXPECT_EQ(std::system(japanese.c_str()), 1 << 8);
    EXPECT_NE(text("err.txt").find("nimaru: ディスプレイを開けません（DISPLAY=:4711）。"), std::string::npos)
        << text("err.txt");
}
