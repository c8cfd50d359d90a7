// A GIF reaches the picture as giflib's own tool decodes it (gif2rgb's
// pixels), with what it leaves transparent white; an animation's frame as
// it is seen, the frames before it drawn and undone as they say. The files
// are made at test time by giflib's own tools (gifbuild, gif2rgb).
#include "imagefile/GifFile.h"
#include "imagefile/PictureSink.h"
#include "support/PageSink.h"
#include "support/SamePicture.h"
#include "support/TempDir.h"
#include "support/TiffGifFixtures.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string_view>

namespace {

bool ToolsPresent()
{
    return Shell("command -v gifbuild gif2rgb >/dev/null") == 0;
}

// The tool's first frame (the whole screen) as 24-bit rows, blue first.
std::vector<BYTE> ToolPixels(const TempDir& dir, const std::string& gif)
{
    if (Shell("cd " + dir.path() + " && gif2rgb -1 -o r.rgb " + gif + " >/dev/null 2>&1") != 0)
        return {};
    std::vector<BYTE> pixels = ReadBytes(dir / "r.rgb");
    for (size_t i = 0; i + 2 < pixels.size(); i += 3)
        std::swap(pixels[i], pixels[i + 2]);
    return pixels;
}

ReadProblem ReadFrame(const std::string& path, int frame, CImage* pImage, ReadReport* pReport = nullptr,
                      const ReadLimits& limits = {})
{
    CPageSink sink(pImage, frame);
    ReadReport report;
    return StreamGifFile(path.c_str(), &sink, limits, pReport ? pReport : &report);
}

// A gifbuild description: a screen of w x h with the colours given, then
// the rest as written.
std::string Screen(int w, int h, const std::vector<std::string>& colours, int background = 0)
{
    std::string text = "screen width " + std::to_string(w) + "\nscreen height " + std::to_string(h) +
                       "\nscreen background " + std::to_string(background) + "\nscreen map\n";
    for (const std::string& c : colours)
        text += "\trgb " + c + "\n";
    return text + "end\n";
}

// A picture whose every pixel (x, y) has its own index, hex raster.
std::string Raster(int w, int h, int colours, int shift = 0)
{
    std::string text = "image bits " + std::to_string(w) + " by " + std::to_string(h) + " hex\n";
    char hex[3];
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            std::snprintf(hex, sizeof hex, "%02x", (x * 3 + y * 5 + shift) % colours);
            text += hex;
        }
        text += "\n";
    }
    return text;
}

std::vector<std::string> Palette(int n)
{
    std::vector<std::string> colours;
    char c[16];
    for (int i = 0; i < n; ++i) {
        std::snprintf(c, sizeof c, "%03d %03d %03d", i * 37 % 256, 255 - i * 11 % 256, i * 73 % 256);
        colours.push_back(c);
    }
    return colours;
}

bool Build(const TempDir& dir, const std::string& name, const std::string& text)
{
    WriteBytes(dir / (name + ".txt"), std::vector<unsigned char>(text.begin(), text.end()));
    return Shell("cd " + dir.path() + " && gifbuild " + name + ".txt > " + name + ".gif 2>/dev/null") == 0;
}

}  // namespace

TEST(GifReader, EveryVariantIsTheLibraryToolsPixels)
{
    if (!ToolsPresent())
        GTEST_SKIP() << "giflib's tools (giflib-tools) are not installed";
    TempDir dir;
    std::string rgb;
    for (int y = 0; y < 29; ++y)
        for (int x = 0; x < 41; ++x)
            rgb += {char(x * 6), char(y * 8), char((x + y) * 3)};
    WriteBytes(dir / "p.rgb", std::vector<unsigned char>(rgb.begin(), rgb.end()));
    struct Variant {
        const char* name;
        std::string text;    // gifbuild's description, or empty
        const char* encode;  // else gif2rgb's encoding of p.rgb
    } variants[] = {
        {"256 colours, by gif2rgb", "", "gif2rgb -1 -c 8 -s 41 29 p.rgb > v.gif"},
        {"16 colours, by gif2rgb", "", "gif2rgb -1 -c 4 -s 41 29 p.rgb > v.gif"},
        {"2 colours, by gif2rgb", "", "gif2rgb -1 -c 1 -s 41 29 p.rgb > v.gif"},
        {"a global table", Screen(23, 17, Palette(64)) + "image # 1\n" + Raster(23, 17, 64), nullptr},
        {"interlaced", Screen(23, 17, Palette(64)) + "image # 1\nimage interlaced\n" + Raster(23, 17, 64), nullptr},
        {"a table of the frame's own",
         Screen(23, 17, Palette(4)) + "image # 1\nimage map\n" +
             [] {
                 std::string m;
                 for (const std::string& c : Palette(32))
                     m += "\trgb " + c + "\n";
                 return m + "end\n";
             }() +
             Raster(23, 17, 32, 7),
         nullptr},
        {"a frame smaller than the screen, the rest white",
         Screen(23, 17, Palette(7)) + "image # 1\nimage left 5\nimage top 3\n" + Raster(9, 8, 7), nullptr},
    };
    for (Variant& v : variants) {
        SCOPED_TRACE(v.name);
        std::remove((dir / "v.gif").c_str());
        if (v.encode)
            ASSERT_EQ(Shell("cd " + dir.path() + " && " + v.encode + " 2>/dev/null"), 0);
        else
            ASSERT_TRUE(Build(dir, "v", v.text));
        // What no frame covers is white to the reader, and gif2rgb shows
        // the screen's background colour there: white, in its table.
        std::vector<BYTE> expected = ToolPixels(dir, "v.gif");
        ASSERT_FALSE(expected.empty());
        CImage image;
        ReadReport report;
        ASSERT_EQ(ReadFrame(dir / "v.gif", 0, &image, &report), ReadProblem::None) << report.detail;
        EXPECT_EQ(report.pages.pages, 1);
        if (std::string(v.name).find("smaller") != std::string::npos)
            for (int y = 0; y < 17; ++y)
                for (int x = 0; x < 23; ++x)
                    if (x < 5 || x >= 14 || y < 3 || y >= 11)
                        std::fill_n(expected.begin() + 3 * (y * 23 + x), 3, BYTE(255));
        EXPECT_TRUE(SamePicture(expected, PicturePixels(image), 3 * size_t(image.GetSize().cx)));
    }
}

TEST(GifReader, TransparentPixelsAreWhite)
{
    if (!ToolsPresent())
        GTEST_SKIP() << "giflib's tools (giflib-tools) are not installed";
    TempDir dir;
    std::vector<std::string> colours = Palette(16);
    const std::string body = "image # 1\n" + Raster(19, 13, 16);
    ASSERT_TRUE(Build(dir, "clear", Screen(19, 13, colours) + "graphics control\n\ttransparent index 5\nend\n" + body));
    colours[5] = "255 255 255";
    ASSERT_TRUE(Build(dir, "white", Screen(19, 13, colours) + body));
    CImage image;
    ASSERT_EQ(ReadFrame(dir / "clear.gif", 0, &image), ReadProblem::None);
    EXPECT_TRUE(SamePicture(ToolPixels(dir, "white.gif"), PicturePixels(image), 3 * 19));
}

// Worked by hand: red, black, blue and white on a 4 x 3 screen.
TEST(GifReader, AFrameIsSeenWithTheFramesBeforeItDrawnAndUndone)
{
    if (!ToolsPresent())
        GTEST_SKIP() << "giflib's tools (giflib-tools) are not installed";
    TempDir dir;
    const std::string screen = Screen(4, 3, {"255 255 255", "000 000 000", "255 000 000", "000 000 255"});
    const std::string allRed = "image # 1\nimage bits 4 by 3 hex\n02020202\n02020202\n02020202\n";
    // Frame 2 draws blue, black and a transparent pixel and is cleared
    // after it is seen; frame 3 reaches far past the screen's corner.
    ASSERT_TRUE(Build(dir, "cleared",
                      screen + allRed +
                          "graphics control\n\tdisposal mode 2\n\ttransparent index 0\nend\n"
                          "image # 2\nimage left 1\nimage top 1\nimage bits 2 by 2 hex\n0301\n0100\n"
                          "image # 3\nimage left 3\nimage top 2\nimage bits 5 by 5 hex\n"
                          "0101010101\n0101010101\n0101010101\n0101010101\n0101010101\n"));
    // Frame 2 puts blue in the corner and asks for what was there before.
    ASSERT_TRUE(Build(dir, "restored",
                      screen + allRed +
                          "graphics control\n\tdisposal mode 3\nend\n"
                          "image # 2\nimage bits 1 by 1 hex\n03\n"
                          "image # 3\nimage left 3\nimage bits 1 by 1 hex\n01\n"));
    // Frame 2 covers the whole screen in blue: what frame 3 shows never
    // depends on frame 1, unless frame 2 is undone to what was before it.
    const std::string allBlue = "image # 2\nimage bits 4 by 3 hex\n03030303\n03030303\n03030303\n";
    const std::string blackCorner = "image # 3\nimage left 3\nimage bits 1 by 1 hex\n01\n";
    ASSERT_TRUE(Build(dir, "covered", screen + allRed + allBlue + blackCorner));
    ASSERT_TRUE(Build(dir, "uncovered",
                      screen + allRed + "graphics control\n\tdisposal mode 3\nend\n" + allBlue + blackCorner));
    ASSERT_TRUE(Build(dir, "seen-through",
                      screen + allRed + "graphics control\n\ttransparent index 0\nend\n" +
                          "image # 2\nimage bits 4 by 3 hex\n00030303\n03030303\n03030303\n" + blackCorner));
    // The first frame asks for what was before it: the untouched, white screen.
    ASSERT_TRUE(Build(dir, "first-undone",
                      screen + "graphics control\n\tdisposal mode 3\nend\nimage # 1\nimage bits 1 by 1 hex\n03\n" +
                          blackCorner + "image # 4\nimage left 1\nimage top 1\nimage bits 1 by 1 hex\n02\n"));
    // Two frames in turn ask for what was before them, red under the first
    // and blue under the second: each gets back its own.
    ASSERT_TRUE(Build(dir, "twice-restored",
                      screen + "image # 1\nimage bits 4 by 3 hex\n02020202\n02020202\n02020203\n" +
                          "graphics control\n\tdisposal mode 3\nend\nimage # 2\nimage bits 1 by 1 hex\n03\n" +
                          "graphics control\n\tdisposal mode 3\nend\n" +
                          "image # 3\nimage left 3\nimage top 2\nimage bits 1 by 1 hex\n01\n" +
                          "image # 4\nimage left 1\nimage bits 1 by 1 hex\n01\n"));
    const char R[] = "\x00\x00\xff", K[] = "\x00\x00\x00", B[] = "\xff\x00\x00", W[] = "\xff\xff\xff";
    const auto picture = [](std::initializer_list<const char*> pixels) {
        std::vector<BYTE> bytes;
        for (const char* p : pixels)
            bytes.insert(bytes.end(), p, p + 3);
        return bytes;
    };
    struct Case {
        const char* file;
        int frame;
        std::vector<BYTE> expected;
        int frames = 3;
    } cases[] = {
        {"cleared", 0, picture({R, R, R, R, R, R, R, R, R, R, R, R})},
        {"restored", 0, picture({R, R, R, R, R, R, R, R, R, R, R, R})},
        {"uncovered", 1, picture({B, B, B, B, B, B, B, B, B, B, B, B})},
        {"cleared", 1, picture({R, R, R, R, R, B, K, R, R, K, R, R})},
        {"cleared", 2, picture({R, R, R, R, R, W, W, R, R, W, W, K})},
        {"restored", 1, picture({B, R, R, R, R, R, R, R, R, R, R, R})},
        {"restored", 2, picture({R, R, R, K, R, R, R, R, R, R, R, R})},
        {"covered", 2, picture({B, B, B, K, B, B, B, B, B, B, B, B})},
        {"uncovered", 2, picture({R, R, R, K, R, R, R, R, R, R, R, R})},
        {"seen-through", 2, picture({R, B, B, K, B, B, B, B, B, B, B, B})},
        {"first-undone", 0, picture({B, W, W, W, W, W, W, W, W, W, W, W})},
        {"first-undone", 1, picture({W, W, W, K, W, W, W, W, W, W, W, W})},
        {"first-undone", 2, picture({W, W, W, K, W, R, W, W, W, W, W, W})},
        {"twice-restored", 2, picture({R, R, R, R, R, R, R, R, R, R, R, K}), 4},
        {"twice-restored", 3, picture({R, K, R, R, R, R, R, R, R, R, R, B}), 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " frame " + std::to_string(c.frame));
        CImage image;
        ReadReport report;
        ASSERT_EQ(ReadFrame(dir / (std::string(c.file) + ".gif"), c.frame, &image, &report), ReadProblem::None)
            << report.detail;
        EXPECT_EQ(report.pages.pages, c.frames);
        EXPECT_TRUE(report.pages.frames);
        EXPECT_TRUE(SamePicture(c.expected, PicturePixels(image), 12));
    }
    // One walk of a file's frames sees each as its own read does, whether
    // it hands over every frame in turn or passes over those before the last.
    for (const bool passing : {false, true})
        for (const char* file : {"cleared", "restored", "uncovered", "first-undone", "twice-restored"}) {
            SCOPED_TRACE(std::string(file) + (passing ? ", the last frame alone" : ", every frame"));
            const std::unique_ptr<IPageReader> walk = OpenGifFrames((dir / (std::string(file) + ".gif")).c_str());
            for (const Case& c : cases) {
                if (c.file != std::string_view(file) || (passing && c.frame != c.frames - 1))
                    continue;
                CImage image;
                CPageSink sink(&image, c.frame);
                ReadReport report;
                ASSERT_EQ(walk->ReadPage(&sink, {}, &report), ReadProblem::None) << report.detail;
                EXPECT_TRUE(SamePicture(c.expected, PicturePixels(image), 12)) << "frame " << c.frame;
            }
        }
    const PageCount count = CountGifFrames((dir / "cleared.gif").c_str());
    EXPECT_EQ(count.pages, 3);
    EXPECT_FALSE(count.atLeast);
    CImage none;
    EXPECT_EQ(ReadFrame(dir / "cleared.gif", 3, &none), ReadProblem::Damaged);
}

TEST(GifReader, HostileFilesAreRefusedOrReadWithinTheLimits)
{
    if (!ToolsPresent())
        GTEST_SKIP() << "giflib's tools (giflib-tools) are not installed";
    TempDir dir;
    const std::string colours = Screen(8, 8, {"255 255 255", "000 000 000"});
    ASSERT_TRUE(Build(dir, "outside", colours + "image # 1\nimage left 60000\nimage top 60000\n" + Raster(3, 3, 2)));
    ASSERT_TRUE(Build(dir, "whole", colours + "image # 1\n" + Raster(8, 8, 2)));
    CImage image;
    ReadReport report;
    ASSERT_EQ(ReadFrame(dir / "outside.gif", 0, &image, &report), ReadProblem::None) << report.detail;
    EXPECT_EQ(PicturePixels(image), std::vector<BYTE>(3 * 64, 255)) << "nothing of it on the screen";
    // Frames are counted no further than the bound.
    WriteBytes(dir / "many.gif", EncodeGif(1, 1, kCountedPages + 1));
    const PageCount many = CountGifFrames((dir / "many.gif").c_str());
    EXPECT_EQ(many.pages, kCountedPages);
    EXPECT_TRUE(many.atLeast);
    ASSERT_EQ(ReadFrame(dir / "many.gif", 0, &image, &report), ReadProblem::None) << report.detail;
    EXPECT_EQ(report.pages.pages, kCountedPages);
    EXPECT_TRUE(report.pages.atLeast);
    WriteBytes(dir / "bound.gif", EncodeGif(1, 1, kCountedPages));
    EXPECT_FALSE(CountGifFrames((dir / "bound.gif").c_str()).atLeast);
    // Counting holds no pixel: a screen past any limit is counted as any other.
    ASSERT_TRUE(Build(dir, "vast",
                      Screen(30000, 30000, {"255 255 255", "000 000 000"}) + "image # 1\n" + Raster(2, 2, 2) +
                          "image # 2\n" + Raster(2, 2, 2) + "image # 3\n" + Raster(2, 2, 2)));
    EXPECT_EQ(CountGifFrames((dir / "vast.gif").c_str()).pages, 3);
    // A frame larger than the pixel limit, on a screen within it, is
    // refused by its own size.
    ASSERT_TRUE(Build(dir, "wide", colours + "image # 1\n" + Raster(300, 2, 2)));
    EXPECT_EQ(ReadFrame(dir / "wide.gif", 0, &image, &report, ReadLimits{100}), ReadProblem::TooManyPixels);
    EXPECT_EQ(report.width, 300);
    EXPECT_EQ(report.amount, 600u);

    std::vector<unsigned char> whole = ReadBytes(dir / "whole.gif");
    WriteBytes(dir / "cut.gif", std::vector<unsigned char>(whole.begin(), whole.end() - 6));
    std::vector<unsigned char> huge = whole, empty = whole;
    huge[6] = huge[7] = huge[8] = huge[9] = 0xff;
    empty[6] = empty[7] = 0;
    WriteBytes(dir / "huge.gif", huge);
    WriteBytes(dir / "empty.gif", empty);
    struct Case {
        const char* file;
        ReadLimits limits;
        ReadProblem problem;
        const char* detail;
    } cases[] = {
        {"cut.gif", {}, ReadProblem::Damaged, "the data ends early"},
        {"huge.gif", {}, ReadProblem::PictureTooLarge, ""},  // more than any picture can hold, before any limit
        {"empty.gif", {}, ReadProblem::NoPixels, ""},
        {"whole.gif", ReadLimits{63}, ReadProblem::TooManyPixels, ""},
        {"whole.gif", ReadLimits{ReadLimits::kDefaultMaxPixels, 1000}, ReadProblem::TooMuchMemory, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        CImage picture;
        ReadReport r;
        EXPECT_EQ(ReadFrame(dir / c.file, 0, &picture, &r, c.limits), c.problem) << r.detail;
        EXPECT_NE(r.detail.find(c.detail), std::string::npos) << r.detail;
    }
}
