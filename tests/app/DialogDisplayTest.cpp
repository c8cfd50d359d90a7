// The dialog preset for a small display: the preview of the display's picture
// and Save & Next's file, held against the converter given the same options.
#include "DialogFixture.h"

#include "app/BinarizeApp.h"
#include "support/JpegFixtures.h"
#include "support/TiffGifFixtures.h"

#include <QCheckBox>
#include <QComboBox>

#include <filesystem>

class DisplayDialogTest : public DialogTest {
protected:
    void TearDown() override
    {
        theApp.m_display = DisplayOutput{};
        theApp.m_tone = Tone{};
        theApp.m_bMedian = theApp.m_bRotate = FALSE;
        DialogTest::TearDown();
    }

    // nimaru's command line with these options, as the dialog opens with it:
    // its exit code when it is refused, else -1.
    int Open(const std::vector<std::string>& options)
    {
        std::vector<std::string> files;
        int exitCode = -1;
        theApp.m_tone = Tone{};
        theApp.m_bMedian = theApp.m_bRotate = FALSE;
        if (!ParseNimaruCommandLine(options, &files, &exitCode))
            return exitCode;
        m_dlg.PresetDisplay(theApp.m_display);
        m_dlg.Preset(theApp.m_tone, theApp.m_bMedian, theApp.m_bRotate);
        return -1;
    }

    // What nimaru-batch writes for the file with the options, named as it
    // names it by default (the C array's name comes from it), in a folder of
    // its own.
    std::vector<BYTE> Converted(const std::vector<std::string>& options, const std::string& path,
                                const std::string& output)
    {
        const std::string folder = m_dir / "converted";
        std::filesystem::remove_all(folder);
        std::string cmd = NIMARU_BATCH_EXE;
        for (const std::string& o : options)
            cmd += " '" + o + "'";
        cmd += " -q -d '" + folder + "' '" + path + "'";
        EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
        return ReadBytes(folder + "/" + output);
    }
};

// The 128 x 64 C array of an OLED: the file is the converter's, and the
// preview shows each of its pixels as a 2 x 2 block, centred, sharp.
TEST_F(DisplayDialogTest, ASmallDisplaysCArrayIsTheConvertersAndShowsAtTwiceItsSize)
{
    WriteBytes(m_dir / "x.jpg", EncodeJpeg({300, 200, 3, false, 90}));
    const std::vector<std::string> options = {"--size=128x64", "--dither=bayer", "--format=c"};
    ASSERT_EQ(Open(options), -1);
    Dialog()->show();
    QApplication::processEvents();
    Drop({m_dir / "x.jpg"});
    ASSERT_TRUE(m_dlg.m_bLoaded);
    ASSERT_EQ(m_dlg.m_imgWork.GetSize().cx, 128);
    ASSERT_EQ(m_dlg.m_imgWork.GetSize().cy, 64);

    QApplication::processEvents();
    const QImage shown = Item(IDC_PREVIEW)->grab().toImage();
    const int scale = int(shown.devicePixelRatio());
    const int x0 = (shown.width() / scale - 256) / 2, y0 = (shown.height() / scale - 128) / 2;
    ASSERT_GE(x0, 1);
    ASSERT_GE(y0, 1);
    int wrong = 0, black = 0;
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 256; ++x) {
            const BYTE v = m_dlg.m_imgWork.GetPixelPtr(x / 2, y / 2)[0];
            black += v == 0;
            if (shown.pixel((x0 + x) * scale, (y0 + y) * scale) != qRgb(v, v, v))
                ++wrong;
        }
    EXPECT_EQ(wrong, 0) << shown.width() << "x" << shown.height() << " at " << scale;
    EXPECT_GT(black, 0);
    EXPECT_LT(black, 256 * 128) << "a picture with both colours";
    // Just outside the block: the preview's own background, neither colour.
    for (const QPoint outside : {QPoint(x0 - 1, y0), QPoint(x0 + 256, y0), QPoint(x0, y0 - 1), QPoint(x0, y0 + 128)})
        EXPECT_EQ(shown.pixel(outside * scale), qRgb(128, 128, 128)) << outside.x() << "," << outside.y();

    Click(IDOK);
    EXPECT_EQ(ReadBytes(m_dir / "x_bw.h"), Converted(options, m_dir / "x.jpg", "x_bw.h"));
    EXPECT_FALSE(std::filesystem::exists(m_dir / "x_bw.bmp"));
    EXPECT_TRUE(Queue().empty());
}

// Sizes, fits, formats, layouts and --invert: Save & Next writes beside the
// picture what the converter writes.
TEST_F(DisplayDialogTest, EverySaveIsTheConvertersFile)
{
    WriteBytes(m_dir / "pic.jpg", EncodeJpeg({300, 200, 3, false, 90}));
    const struct {
        std::vector<std::string> options;
        const char* output;
    } cases[] = {
        {{"--size=64x48", "--fit=fill", "--format=xbm"}, "pic_bw.xbm"},
        {{"--size=100x30", "--fit=stretch", "--format=raw", "--bytes=pages", "--invert"}, "pic_bw.bin"},
        {{"--size=96x96", "--format=c", "--bytes=rows-lsb", "-t", "auto", "-r"}, "pic_bw.h"},
        {{"--size=128x64", "--format=c", "--invert", "--bytes=pages"}, "pic_bw.h"},
        {{"--size=13x7", "--format=raw", "--bytes=rows-msb", "--dither=atkinson"}, "pic_bw.bin"},
        {{"--size=300x200", "--format=pbm", "--invert", "-t", "90"}, "pic_bw.pbm"},
        {{"--size=40x120", "--fit=contain", "--format=png"}, "pic_bw.png"},
        {{"--invert"}, "pic_bw.bmp"},
        {{"--dither=bayer", "-m"}, "pic_bw.bmp"},
        {{"--size=1x1", "--format=c", "--bytes=pages"}, "pic_bw.h"},
    };
    for (const auto& c : cases) {
        std::string shown;
        for (const auto& o : c.options)
            shown += o + " ";
        SCOPED_TRACE(shown);
        ASSERT_EQ(Open(c.options), -1);
        Drop({m_dir / "pic.jpg"});
        ASSERT_TRUE(m_dlg.m_bLoaded);
        Click(IDOK);
        EXPECT_EQ(ReadBytes(m_dir / c.output), Converted(c.options, m_dir / "pic.jpg", c.output));
        std::filesystem::remove(m_dir / c.output);
    }
}

// The ordered dither joins the tone list for a display, and cuts at the
// slider as the converter's does; the dialog without the options keeps its six.
TEST_F(DisplayDialogTest, TheOrderedDitherIsChosenFromTheList)
{
    auto* combo = static_cast<QComboBox*>(Item(IDC_COMBO_TONE));
    ASSERT_EQ(combo->count(), 6);
    WriteBytes(m_dir / "pic.jpg", EncodeJpeg({200, 300, 3, false, 90}));
    ASSERT_EQ(Open({"--size=128x64", "--format=xbm", "-t", "100"}), -1);
    ASSERT_EQ(combo->count(), 7);
    EXPECT_EQ(combo->currentIndex(), 0);
    EXPECT_FALSE(Item(IDC_CHECK_ROTATE)->isEnabled()) << "a quarter turn needs a square";
    Drop({m_dir / "pic.jpg"});
    combo->setCurrentIndex(6);
    emit combo->activated(6);
    EXPECT_TRUE(Item(IDC_SLIDER_THRESHOLD)->isEnabled());
    Click(IDOK);
    EXPECT_EQ(
        ReadBytes(m_dir / "pic_bw.xbm"),
        Converted({"--size=128x64", "--format=xbm", "--dither=bayer", "-t", "100"}, m_dir / "pic.jpg", "pic_bw.xbm"));
    ASSERT_EQ(Open({"--dither=bayer"}), -1);
    EXPECT_EQ(combo->currentIndex(), 6);
}

// A turn set before a display's size that is not square is taken off: the
// converter turns only a square.
TEST_F(DisplayDialogTest, AWideDisplayTakesTheTurnOff)
{
    WriteBytes(m_dir / "pic.jpg", EncodeJpeg({200, 300, 3, false, 90}));
    Click(IDC_CHECK_ROTATE);
    ASSERT_TRUE(m_dlg.m_bRotate);
    DisplayOutput display;
    display.bOn = true;
    display.area = WorkArea{128, 64, FitMode::Contain};
    display.format = ImageFileKind::Pbm;
    m_dlg.PresetDisplay(display);
    EXPECT_FALSE(m_dlg.m_bRotate);
    EXPECT_FALSE(static_cast<QCheckBox*>(Item(IDC_CHECK_ROTATE))->isChecked());
    Drop({m_dir / "pic.jpg"});
    Click(IDOK);
    EXPECT_EQ(ReadBytes(m_dir / "pic_bw.pbm"),
              Converted({"--size=128x64", "--format=pbm"}, m_dir / "pic.jpg", "pic_bw.pbm"));
}

// A fax's pages and a GIF's frames saved as a C array or raw bytes are the
// frames of the file's one output, written whole once its last entry is
// saved: the converter's --all-pages with that output named. A PBM page
// is a file of its own, as the converter's --all-pages writes it.
TEST_F(DisplayDialogTest, APagedFilesFramesAreOneOutputAsTheConverterWritesThem)
{
    WriteBytes(m_dir / "fax.tif", EncodeTiff(200, 280, 3, true));
    WriteBytes(m_dir / "anim.gif", EncodeGif(120, 90, 2));
    const struct {
        std::vector<std::string> options;
        const char* ending;
    } cases[] = {
        {{"--size=128x64", "--format=c", "--dither=bayer"}, ".h"},
        {{"--size=64x48", "--format=raw", "--bytes=pages", "--invert"}, ".bin"},
    };
    for (const auto& c : cases)
        for (const auto& [input, pages] : {std::pair<std::string, int>{"fax", 3}, {"anim", 2}}) {
            const std::string output = input + "_bw" + c.ending;
            SCOPED_TRACE(output);
            ASSERT_EQ(Open(c.options), -1);
            Drop({m_dir / (input + (pages == 3 ? ".tif" : ".gif"))});
            ASSERT_EQ(Queue().size(), size_t(pages));
            for (int page = 0; page < pages; ++page) {
                EXPECT_FALSE(std::filesystem::exists(m_dir / output)) << "written whole, at the last page";
                ASSERT_TRUE(m_dlg.m_bLoaded);
                Click(IDOK);
            }
            const std::string converted = m_dir / "converted";
            std::filesystem::remove_all(converted);
            std::filesystem::create_directory(converted);
            std::string cmd = NIMARU_BATCH_EXE;
            for (const std::string& o : c.options)
                cmd += " '" + o + "'";
            cmd += " -q --all-pages -o '" + converted + "/" + output + "' '" + (m_dir / input) +
                   (pages == 3 ? ".tif'" : ".gif'");
            ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
            EXPECT_EQ(ReadBytes(m_dir / output), ReadBytes(converted + "/" + output));
            std::vector<std::string> allPages = c.options;
            allPages.push_back("--all-pages");
            EXPECT_EQ(ReadBytes(m_dir / output),
                      Converted(allPages, m_dir / (input + (pages == 3 ? ".tif" : ".gif")), output))
                << "without -o too";
            EXPECT_FALSE(std::filesystem::exists(m_dir / (input + "_p1_bw" + c.ending)));
            if (std::string(c.ending) == ".h") {
                EXPECT_NE(ReadText(m_dir / output)
                              .find("#define " + std::string(pages == 3 ? "FAX" : "ANIM") + "_BW_FRAMES " +
                                    std::to_string(pages) + "\n"),
                          std::string::npos);
            }
            std::filesystem::remove(m_dir / output);
        }

    const std::vector<std::string> pbm = {"--size=64x48", "--format=pbm"};
    ASSERT_EQ(Open(pbm), -1);
    Drop({m_dir / "anim.gif"});
    Click(IDOK);
    Click(IDOK);
    for (const char* output : {"anim_p1_bw.pbm", "anim_p2_bw.pbm"})
        EXPECT_EQ(ReadBytes(m_dir / output),
                  Converted({"--size=64x48", "--format=pbm", "--all-pages"}, m_dir / "anim.gif", output))
            << output;
    EXPECT_FALSE(std::filesystem::exists(m_dir / "anim_bw.pbm"));
}

// Save & Next on a GIF still being counted passes its first frame over; the
// frames saved after it make the file, once the last has left the queue.
TEST_F(DisplayDialogTest, AFramePassedOverBeforeItIsCountedLeavesTheOthersInTheFile)
{
    const std::string anim = m_dir / "anim.gif";
    WriteBytes(anim, EncodeGif(120, 90, 3));
    ASSERT_EQ(Open({"--size=64x48", "--format=raw"}), -1);
    DropAndSaveBeforeCounted({anim});
    EXPECT_EQ(Queue(), (std::vector<std::string>{anim + " (frame 2 of 3)", anim + " (frame 3 of 3)"}));
    Click(IDOK);
    EXPECT_FALSE(std::filesystem::exists(m_dir / "anim_bw.bin"));
    Click(IDOK);
    const std::vector<std::string> pages = {"--size=64x48", "--format=raw", "--all-pages"};
    const std::vector<BYTE> all = Converted(pages, anim, "anim_bw.bin");
    ASSERT_EQ(all.size(), 3u * 48 * 8) << "the converter's three frames";
    EXPECT_EQ(ReadBytes(m_dir / "anim_bw.bin"), std::vector<BYTE>(all.begin() + 48 * 8, all.end()));
}

// Values the converter refuses are usage errors (2) here too.
TEST_F(DisplayDialogTest, RefusedValuesAreUsageErrors)
{
    const std::vector<std::vector<std::string>> refused = {
        {"--size=0x64"},         {"--size=4097x1"},    {"--size=128"},    {"--fit=cover"},
        {"--format=jpeg"},       {"--bytes=cols"},     {"--bytes=pages"}, {"--format=xbm", "--bytes=pages"},
        {"--size=128x64", "-r"}, {"--dither=ordered"},
    };
    for (const std::vector<std::string>& bad : refused) {
        EXPECT_EQ(Open(bad), 2) << bad[0];
    }
    EXPECT_EQ(Open({"--size=4096x1", "--format=raw", "--bytes=pages"}), -1);
}

// The refusals in either language, the lists joined as the language joins them.
TEST(DisplayProgram, RefusalsSpeakTheDesktopsLanguage)
{
    TempDir dir;
    const auto refusal = [&](const char* lang, const std::string& args) {
        const std::string cmd =
            std::string("env -u DISPLAY -u LC_ALL -u LC_MESSAGES -u LANGUAGE -u NIMARU_LOCALEDIR ") + "LANG=" + lang +
            " " + NIMARU_EXE + " " + args + " 2>" + dir / "err.txt";
        EXPECT_EQ(std::system(cmd.c_str()), 2 << 8) << cmd;
        const auto b = ReadBytes(dir / "err.txt");
        return std::string(b.begin(), b.end());
    };
    const struct {
        const char* lang;
        const char* args;
        const char* said;
    } cases[] = {
        {"ja_JP.UTF-8", "--format=jpeg", "nimaru: 形式 'jpeg' は使えません（bmp、pbm、png、xbm、c、raw）\n"},
        {"en_US.UTF-8", "--format=jpeg", "nimaru: invalid format 'jpeg' (expected bmp, pbm, png, xbm, c or raw)\n"},
        {"ja_JP.UTF-8", "--format=xbm --bytes=pages",
         "nimaru: --bytes は --format=xbm とは使えません: バイトの並びを選べるのは c と raw 形式だけです\n"},
        {"C", "--bytes=pages",
         "nimaru: --bytes cannot be used with --format=bmp: only the c and raw formats take a byte layout\n"},
        {"ja_JP.UTF-8", "--bytes=columns",
         "nimaru: バイトの並び 'columns' は使えません（rows-msb、rows-lsb、pages）\n"},
        {"C", "--bytes=columns", "nimaru: invalid byte layout 'columns' (expected rows-msb, rows-lsb or pages)\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(refusal(c.lang, c.args),
                  std::string(c.said) + (c.lang[0] == 'j' ? "詳しくは 'nimaru --help' を見てください。\n"
                                                          : "Try 'nimaru --help' for more information.\n"));
}
