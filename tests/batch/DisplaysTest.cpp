// Bitmaps for small displays from whole conversions: every size, layout
// and format holds exactly the PBM's pixels, through files and pipes.
#include "batch/ConvertFile.h"
#include "support/PngFixtures.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <regex>
#include <string>

namespace {

const std::string kBatch = NIMARU_BATCH_EXE;

struct Pixels {
    int width = 0, height = 0;
    std::vector<bool> black;
    bool operator==(const Pixels&) const = default;
};

// Raw P4, as the converter writes it: "P4\nW H\n" and rows MSB first.
Pixels FromPbm(const std::vector<unsigned char>& pbm)
{
    Pixels p;
    int offset = 0;
    const std::string head(pbm.begin(), pbm.begin() + std::min<size_t>(pbm.size(), 32));
    if (std::sscanf(head.c_str(), "P4\n%d %d\n%n", &p.width, &p.height, &offset) != 2)
        return p;
    const int rowBytes = (p.width + 7) / 8;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x)
            p.black.push_back((pbm.at(static_cast<size_t>(offset + y * rowBytes + x / 8)) >> (7 - x % 8)) & 1);
    return p;
}

// The display layouts read back by a decoder of the test's own.
Pixels FromLayout(const std::vector<unsigned char>& bytes, const std::string& layout, int w, int h)
{
    Pixels p{w, h, {}};
    const int rowBytes = (w + 7) / 8;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const size_t at =
                layout == "pages" ? static_cast<size_t>(y / 8 * w + x) : static_cast<size_t>(y * rowBytes + x / 8);
            const int bit = layout == "pages" ? y % 8 : layout == "rows-lsb" ? x % 8 : 7 - x % 8;
            if (at >= bytes.size())
                return {};
            p.black.push_back((bytes[at] >> bit) & 1);
        }
    return p;
}

// The "0x5a" bytes of a C source, in order.
std::vector<unsigned char> ListedBytes(const std::string& text)
{
    std::vector<unsigned char> bytes;
    const std::regex hex("0x([0-9a-f]{2})");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), hex); it != std::sregex_iterator(); ++it)
        bytes.push_back(static_cast<unsigned char>(std::stoi((*it)[1], nullptr, 16)));
    return bytes;
}

class Displays : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A photo-like gradient with detail, wider than high.
        WriteBytes(m_dir / "photo.png", EncodePng({97, 61, 2, 8, false, {}, {}}, [](int x, int y, int c) {
                       return unsigned((x * 5 + y * 3 + c * 40 + (x * y) % 23) & 0xFF);
                   }));
    }
    int Run(const std::string& args) const { return Shell("cd " + m_dir.path() + " && " + kBatch + " -q " + args); }
    std::vector<unsigned char> Read(const std::string& name) const { return ReadBytes(m_dir / name); }

    TempDir m_dir;
};

}  // namespace

TEST_F(Displays, EveryFormatAndLayoutHoldsThePbmPixelsAtOddSizes)
{
    for (const char* size : {"1x1", "7x9", "128x64", "296x128", "250x122"}) {
        SCOPED_TRACE(size);
        int w = 0, h = 0;
        ASSERT_EQ(std::sscanf(size, "%dx%d", &w, &h), 2);
        const std::string common = std::string(" --dither=bayer --size=") + size + " photo.png";
        ASSERT_EQ(Run("-o ref.pbm" + common), 0);
        const Pixels ref = FromPbm(Read("ref.pbm"));
        ASSERT_EQ(ref.width, w);
        ASSERT_EQ(ref.height, h);
        for (const std::string layout : {"rows-msb", "rows-lsb", "pages"}) {
            SCOPED_TRACE(layout);
            ASSERT_EQ(Run("--bytes=" + layout + " -o out.bin" + common), 0);
            EXPECT_EQ(FromLayout(Read("out.bin"), layout, w, h), ref);
            ASSERT_EQ(Run("--bytes=" + layout + " -o out.h" + common), 0);
            EXPECT_EQ(ListedBytes(ReadText(m_dir / "out.h")), Read("out.bin"));
        }
        ASSERT_EQ(Run("-o out.xbm" + common), 0);
        const std::string xbm = ReadText(m_dir / "out.xbm");
        EXPECT_NE(xbm.find("#define out_width " + std::to_string(w) + "\n"), std::string::npos);
        EXPECT_NE(xbm.find("#define out_height " + std::to_string(h) + "\n"), std::string::npos);
        EXPECT_EQ(FromLayout(ListedBytes(xbm), "rows-lsb", w, h), ref);
    }
}

TEST_F(Displays, TheDefaultSizeIsTodaysAndInvertSwapsEveryPixel)
{
    ASSERT_EQ(Run("-o plain.pbm photo.png"), 0);
    ASSERT_EQ(Run("--size=256x256 --fit=contain -o same.pbm photo.png"), 0);
    EXPECT_EQ(Read("same.pbm"), Read("plain.pbm"));
    ASSERT_EQ(Run("--invert -o inverted.pbm photo.png"), 0);
    Pixels plain = FromPbm(Read("plain.pbm"));
    const Pixels inverted = FromPbm(Read("inverted.pbm"));
    plain.black.flip();
    EXPECT_EQ(inverted, plain) << "margins and picture alike";
    // The raw bytes of --invert are the PBM's inverted, rows MSB first.
    ASSERT_EQ(Run("--invert --size=16x8 -o i.pbm photo.png"), 0);
    ASSERT_EQ(Run("--invert --size=16x8 --format=raw -o - photo.png >i.bin"), 0);
    const auto pbm = Read("i.pbm");
    EXPECT_EQ(Read("i.bin"), std::vector<unsigned char>(pbm.end() - 16, pbm.end()));
}

TEST_F(Displays, StandardOutputAndNames)
{
    // Standard output holds the file's bytes; the array is named after the
    // output's stem, or the input's when it goes to standard output.
    ASSERT_EQ(Run("--size=8x8 -o \"my logo.h\" photo.png"), 0);
    ASSERT_EQ(Run("--size=8x8 --format=c -o - photo.png >piped.h"), 0);
    const std::string file = ReadText(m_dir / "my logo.h"), piped = ReadText(m_dir / "piped.h");
    EXPECT_NE(file.find("const uint8_t my_logo[] = {"), std::string::npos) << file;
    EXPECT_NE(file.find("#define MY_LOGO_WIDTH 8\n"), std::string::npos) << file;
    EXPECT_NE(piped.find("const uint8_t photo[] = {"), std::string::npos) << piped;
    EXPECT_EQ(ListedBytes(piped), ListedBytes(file));
    // Only the last "." ends the stem.
    ASSERT_EQ(Run("--size=8x8 -o logo.v2.h photo.png"), 0);
    const std::string dotted = ReadText(m_dir / "logo.v2.h");
    EXPECT_NE(dotted.find("const uint8_t logo_v2[] = {"), std::string::npos) << dotted;
    // The default name takes the format's first ending.
    ASSERT_EQ(Run("--size=8x8 --format=c photo.png"), 0);
    EXPECT_NE(ReadText(m_dir / "photo_bw.h").find("const uint8_t photo_bw[]"), std::string::npos);
    ASSERT_EQ(Run("--size=8x8 --format=raw photo.png"), 0);
    EXPECT_EQ(Read("photo_bw.bin").size(), 8u);
}

TEST_F(Displays, FillAndStretchCoverTheArea)
{
    // A black picture leaves no white margin when it fills or stretches.
    WriteBytes(m_dir / "black.png", EncodePng({40, 10, 0, 8, false, {}, {}}, [](int, int, int) { return 0u; }));
    for (const char* fit : {"fill", "stretch"}) {
        ASSERT_EQ(Run(std::string("--fit=") + fit + " --size=12x12 -o f.pbm black.png"), 0) << fit;
        const Pixels p = FromPbm(Read("f.pbm"));
        EXPECT_EQ(std::count(p.black.begin(), p.black.end(), true), 144) << fit;
    }
    ASSERT_EQ(Run("--size=12x12 -o c.pbm black.png"), 0);
    const Pixels contained = FromPbm(Read("c.pbm"));
    EXPECT_EQ(std::count(contained.black.begin(), contained.black.end(), true), 12 * 3) << "12 x 3, centred";
}

// X BitMaps as another program reads them; skipped without ImageMagick.
TEST_F(Displays, ImageMagickReadsTheXbm)
{
    if (Shell("convert -version 2>/dev/null | grep -q '^Version: ImageMagick'") != 0)
        GTEST_SKIP() << "ImageMagick is not installed";
    for (const char* size : {"1x1", "7x9", "250x122"}) {
        ASSERT_EQ(Run(std::string("--dither=bayer --size=") + size + " -o ref.pbm photo.png"), 0);
        ASSERT_EQ(Run(std::string("--dither=bayer --size=") + size + " -o out.xbm photo.png"), 0);
        ASSERT_EQ(Shell("cd " + m_dir.path() + " && convert out.xbm pbm:back.pbm"), 0);
        EXPECT_EQ(FromPbm(Read("back.pbm")), FromPbm(Read("ref.pbm"))) << size;
    }
}

TEST_F(Displays, TheTurnKeepsTheToneInsideThePictureAtAnySquareSize)
{
    // 40 x 20 of gray 128 in 40 x 40: rows 10 to 29, after the turn columns 10 to 29.
    WriteBytes(m_dir / "gray.png", EncodePng({40, 20, 0, 8, false, {}, {}}, [](int, int, int) { return 128u; }));
    ASSERT_EQ(Run("-r --dither=bayer --size=40x40 -o t.pbm gray.png"), 0);
    const Pixels p = FromPbm(Read("t.pbm"));
    ASSERT_EQ(p.width, 40);
    int inside = 0, outside = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x)
            (x >= 10 && x < 30 ? inside : outside) += p.black[static_cast<size_t>(y * 40 + x)];
    EXPECT_EQ(outside, 0) << "the margins stay white";
    EXPECT_EQ(inside, 400) << "half of 20 x 40 is dots";
}

// --invert swaps black and white after whatever tone made them: the
// converter's own tones work on another picture than the fixed threshold,
// and each must come out swapped in every pixel, margins included.
TEST_F(Displays, InvertSwapsEveryPixelWhateverTheTone)
{
    for (const char* tone : {"-t 90", "-t auto", "-t paper", "-t sauvola", "--dither", "--dither=atkinson",
                             "--dither=bayer", "-m -r -t auto"}) {
        for (const char* size : {"256x256", "61x37"}) {
            if (std::string(tone).find("-r") != std::string::npos && std::string(size) != "256x256")
                continue;  // the turn needs a square
            SCOPED_TRACE(std::string(tone) + " --size=" + size);
            const std::string common = std::string(" ") + tone + " --size=" + size + " photo.png";
            ASSERT_EQ(Run("-o plain.pbm" + common), 0);
            ASSERT_EQ(Run("--invert -o inverted.pbm" + common), 0);
            Pixels plain = FromPbm(Read("plain.pbm"));
            ASSERT_FALSE(plain.black.empty());
            plain.black.flip();
            EXPECT_EQ(FromPbm(Read("inverted.pbm")), plain);
        }
    }
}
