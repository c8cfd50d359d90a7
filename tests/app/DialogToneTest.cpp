// The tone list and the command line's tone options, held against the converter.
#include "DialogFixture.h"

#include "app/BinarizeApp.h"
#include "imagefile/BmpFile.h"
#include "support/JpegFixtures.h"

#include <QComboBox>

#include <cstring>

// Each tone of the choice, with and without the median and the turn: the
// preview and the save are what nimaru-batch writes with the same options.
TEST_F(DialogTest, EveryToneSavesWhatTheConverterWrites)
{
    WriteBytes(m_dir / "p.jpg", EncodeJpeg({300, 200, 3, false, 90}));
    const struct {
        int choice;
        std::vector<std::string> options;
        bool sliderEnabled;
        const char* number = nullptr;  // beside the slider, where the tone fixes it
    } tones[] = {
        {0, {"-t", "127"}, true, "127"},
        {1, {"-t", "auto"}, false},
        {2, {"-t", "paper"}, false, "-"},
        {3, {"-t", "sauvola"}, false, "-"},
        {4, {"--dither", "-t", "127"}, true, "127"},
        {5, {"--dither=atkinson", "-t", "127"}, true, "127"},
    };
    auto* combo = static_cast<QComboBox*>(Item(IDC_COMBO_TONE));
    ASSERT_EQ(combo->count(), 6);
    for (const BOOL filters : {FALSE, TRUE})
        for (const auto& t : tones) {
            SCOPED_TRACE(std::to_string(t.choice) + (filters ? " -m -r" : ""));
            Drop({m_dir / "p.jpg"});
            if (filters != m_dlg.m_bMedian) {
                Click(IDC_CHECK_MEDIAN);
                Click(IDC_CHECK_ROTATE);
            }
            combo->setCurrentIndex(t.choice);
            emit combo->activated(t.choice);
            EXPECT_EQ(Item(IDC_SLIDER_THRESHOLD)->isEnabled(), t.sliderEnabled);
            if (t.number) {
                EXPECT_STREQ(m_dlg.GetDlgItem(IDC_STATIC_THRESHOLD)->GetWindowText(), t.number);
            }
            std::vector<std::string> options = t.options;
            if (filters)
                options.insert(options.end(), {"-m", "-r"});
            const std::vector<BYTE> expected = Batch(options, m_dir / "p.jpg");
            EXPECT_EQ(Shown(), expected) << "the preview";
            Click(IDOK);
            EXPECT_EQ(ReadBytes(m_dir / "p_bw.bmp"), expected) << "the save";
        }
}

// The dialog's command line takes the converter's tone options and presets
// the dialog with them; a refused value is a usage error (2).
TEST_F(DialogTest, CommandLineTonesPresetTheDialog)
{
    WriteBytes(m_dir / "p.jpg", EncodeJpeg({200, 300, 3, false, 90}));
    const std::vector<std::vector<std::string>> lines = {
        {"-t", "auto"},
        {"--dither"},
        {"--dither=atkinson", "-t90"},
        {"-mr", "-t", "sauvola:9,0.3"},
        {"--threshold=paper:15"},
        {"-t", "auto", "--dither", "-r"},
        {"--median", "--rotate", "-t", "60"},
    };
    for (const auto& line : lines) {
        std::vector<std::string> args = {"nimaru"};
        args.insert(args.end(), line.begin(), line.end());
        args.push_back(m_dir / "p.jpg");
        std::string shown;
        for (const auto& a : line)
            shown += a + " ";
        SCOPED_TRACE(shown);
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        std::vector<std::string> files;
        int exitCode = -1;
        theApp.m_tone = Tone{};
        theApp.m_bMedian = theApp.m_bRotate = FALSE;
        ASSERT_TRUE(theApp.ParseCommandLine(int(argv.size()), argv.data(), &files, &exitCode));
        ASSERT_EQ(files, std::vector<std::string>{m_dir / "p.jpg"});
        m_dlg.Preset(theApp.m_tone, theApp.m_bMedian, theApp.m_bRotate);
        Drop(files);
        Click(IDOK);
        EXPECT_EQ(ReadBytes(m_dir / "p_bw.bmp"), Batch(line, m_dir / "p.jpg"));
    }
    for (const std::vector<std::string>& bad : std::vector<std::vector<std::string>>{
             {"-t", "256"}, {"-t", "paper:4"}, {"--dither=ordered"}, {"-t", "sauvola", "--dither"}, {"-t"}}) {
        std::vector<std::string> args = {"nimaru"};
        args.insert(args.end(), bad.begin(), bad.end());
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        std::vector<std::string> files;
        int exitCode = -1;
        EXPECT_FALSE(theApp.ParseCommandLine(int(argv.size()), argv.data(), &files, &exitCode)) << bad[0];
        EXPECT_EQ(exitCode, 2) << bad[0];
    }
    theApp.m_tone = Tone{};
    theApp.m_bMedian = theApp.m_bRotate = FALSE;
}

// Back from a tone that chose its level from the picture to one that cuts at
// the slider: the slider starts at the level chosen, not where it was before;
// a tone with a threshold of each pixel's own leaves it where it was.
TEST_F(DialogTest, ALevelChosenFromThePictureIsWhereTheSliderStarts)
{
    // Dark on the left, light on the right: Otsu's level lies far from 127.
    CImage img;
    img.Create(64, 64);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            std::memset(img.GetPixelPtr(x, y), x < 32 ? 20 : 60, 3);
    ASSERT_EQ(SaveBmpFile(&img, (m_dir / "two.bmp").c_str()), 0);
    Drop({m_dir / "two.bmp"});
    auto* combo = static_cast<QComboBox*>(Item(IDC_COMBO_TONE));
    auto choose = [&](int choice) {
        combo->setCurrentIndex(choice);
        emit combo->activated(choice);
    };
    const struct {
        int from, to;
        int slider;  // -1: the level chosen
    } cases[] = {{1, 0, -1}, {1, 4, -1}, {1, 5, -1}, {2, 0, 127}, {3, 4, 127}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + " to " + std::to_string(c.to));
        choose(0);
        m_dlg.m_sliderThreshold.SetPos(127);
        choose(c.from);
        const std::string shown = m_dlg.GetDlgItem(IDC_STATIC_THRESHOLD)->GetWindowText().str();
        if (c.slider < 0) {
            // The dark half's gray comes out as 19 (the pipeline's rounding):
            // white from 20 up parts the two halves.
            ASSERT_EQ(shown, "20");
        }
        choose(c.to);
        const int expected = c.slider < 0 ? 20 : c.slider;
        EXPECT_EQ(m_dlg.m_sliderThreshold.GetPos(), expected);
        EXPECT_STREQ(m_dlg.GetDlgItem(IDC_STATIC_THRESHOLD)->GetWindowText(), std::to_string(expected).c_str());
        std::vector<std::string> options = {"-t", std::to_string(expected)};
        if (c.to == 4)
            options.push_back("--dither");
        if (c.to == 5)
            options.push_back("--dither=atkinson");
        EXPECT_EQ(Shown(), Batch(options, m_dir / "two.bmp"));
    }
}

// The tone list shows the tone the command line gave, whichever it is.
TEST_F(DialogTest, TheToneListShowsThePresetTone)
{
    auto* combo = static_cast<QComboBox*>(Item(IDC_COMBO_TONE));
    const struct {
        Tone tone;
        int choice;
    } tones[] = {
        {FixedThreshold{90}, 0},
        {AutoThreshold{}, 1},
        {PaperParams{}, 2},
        {SauvolaParams{}, 3},
        {DitherTone{DitherMethod::FloydSteinberg, 90}, 4},
        {DitherTone{DitherMethod::Atkinson, std::nullopt}, 5},
    };
    for (const auto& t : tones) {
        m_dlg.Preset(t.tone, FALSE, FALSE);
        EXPECT_EQ(combo->currentIndex(), t.choice);
    }
    m_dlg.Preset(Tone{}, FALSE, FALSE);
}
