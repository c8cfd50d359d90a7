// Bitmaps for small displays from whole conversions: every size, layout
// and format holds exactly the PBM's pixels, through files and pipes.
#include "batch/ConvertFile.h"
#include "support/JpegFixtures.h"
#include "support/PngFixtures.h"
#include "support/TempDir.h"
#include "support/TiffGifFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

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

// Headers as a project takes them: two named in another script in one
// file, one through /dev/stdout, one in flash; each says what a set bit is.
TEST_F(Displays, HeadersOfAnyNameMeetInOneProject)
{
    if (Shell("gcc --version >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "gcc is not installed";
    ASSERT_EQ(Run("--size=8x4 -o \xe3\x83\xad\xe3\x82\xb4.h photo.png"), 0);
    ASSERT_EQ(Run("--size=8x4 --invert --progmem -o \xe5\x86\x99\xe7\x9c\x9f.h photo.png"), 0);
    ASSERT_EQ(Run("--size=8x4 --format=c -o /dev/stdout photo.png >out.h"), 0);
    const std::string logo = ReadText(m_dir / "\xe3\x83\xad\xe3\x82\xb4.h");
    const std::string photo = ReadText(m_dir / "\xe5\x86\x99\xe7\x9c\x9f.h");
    EXPECT_NE(logo.find("; a set bit is black.\n"), std::string::npos) << logo;
    EXPECT_EQ(logo.find("PROGMEM"), std::string::npos) << logo;
    EXPECT_NE(photo.find("lit on the display (--invert)"), std::string::npos) << photo;
    EXPECT_NE(photo.find("static const uint8_t bitmap_e5_86_99_e7_9c_9f[] PROGMEM = {"), std::string::npos) << photo;
    EXPECT_NE(ReadText(m_dir / "out.h").find("static const uint8_t bitmap_stdout[] = {"), std::string::npos);
    std::ofstream(m_dir / "a.c") << "#include <stdio.h>\n#include \"\xe3\x83\xad\xe3\x82\xb4.h\"\n"
                                    "#include \"\xe5\x86\x99\xe7\x9c\x9f.h\"\n#include \"out.h\"\n#include \"out.h\"\n"
                                    "int main(void) { return bitmap_e3_83_ad_e3_82_b4[0] + "
                                    "bitmap_e5_86_99_e7_9c_9f[0] * 0 + BITMAP_STDOUT_WIDTH * 0; }\n";
    EXPECT_EQ(Shell("cd " + m_dir.path() + " && gcc -std=c99 -Wall -Wextra -pedantic -Werror a.c -o a"), 0);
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

namespace {

// A stand-in of Adafruit_SSD1306 for the documents' examples: the page
// buffer the display is sent (filled at begin, as the library's splash
// screen fills it) and drawBitmap's reading order; display() prints the
// buffer as rows of '#' (lit) and '.'.
const char kStandIn[] = R"(#include <stdint.h>
#include <stdio.h>
#include <string.h>
#define SSD1306_SWITCHCAPVCC 2
#define SSD1306_WHITE 1
struct TwoWire {};
static TwoWire Wire;
inline void delay(unsigned long) {}
class Adafruit_SSD1306 {
public:
    Adafruit_SSD1306(int w, int h, TwoWire*, int) : width(w), height(h) {}
    bool begin(int, int) { memset(buffer, 0xa5, sizeof buffer); return true; }
    void clearDisplay() { memset(buffer, 0, sizeof buffer); }
    uint8_t* getBuffer() { return buffer; }
    void drawPixel(int x, int y, int color) {
        if (x >= 0 && x < width && y >= 0 && y < height && color)
            buffer[x + y / 8 * width] |= uint8_t(1 << (y & 7));
    }
    // Adafruit GFX's order: rows of whole bytes, the leftmost pixel in bit 7.
    void drawBitmap(int x, int y, const uint8_t bitmap[], int w, int h, int color) {
        const int byteWidth = (w + 7) / 8;
        uint8_t b = 0;
        for (int j = 0; j < h; j++, y++)
            for (int i = 0; i < w; i++) {
                if (i & 7) b = uint8_t(b << 1); else b = bitmap[j * byteWidth + i / 8];
                if (b & 0x80) drawPixel(x + i, y, color);
            }
    }
    void display() {
        for (int y = 0; y < height; y++, putchar('\n'))
            for (int x = 0; x < width; x++)
                putchar(buffer[x + y / 8 * width] >> (y & 7) & 1 ? '#' : '.');
    }
private:
    int width, height;
    uint8_t buffer[128 * 64 / 8];
};
)";

struct Example {
    std::string command;  // "nimaru-batch ..."
    std::string code;     // the sketch
};

// The examples of a document: a command line and the sketch after it.
std::vector<Example> ExamplesIn(const std::string& text, const std::regex& pattern, bool roff)
{
    std::vector<Example> found;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), pattern); it != std::sregex_iterator(); ++it) {
        Example e{(*it)[1], (*it)[2]};
        if (roff)
            for (std::string* part : {&e.command, &e.code}) {
                *part = std::regex_replace(*part, std::regex(R"(\\-)"), "-");
                *part = std::regex_replace(*part, std::regex(R"(\\\(aq)"), "'");
                *part = std::regex_replace(*part, std::regex(R"(\\e)"), "\\");
            }
        found.push_back(e);
    }
    return found;
}

std::string ReadSource(const std::string& name)
{
    return ReadText(std::string(NIMARU_SOURCE_DIR) + "/" + name);
}

}  // namespace

// The README's and the man page's sketches, as they stand there, compiled
// against the stand-in and run on the output of the command before each:
// the display shows the PBM of the same run, frame after frame, lit for a
// set bit.
TEST_F(Displays, TheDocumentsExamplesShowThePicture)
{
    if (Shell("g++ --version >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "g++ is not installed";
    std::ofstream(m_dir / "Adafruit_SSD1306.h") << kStandIn;
    std::ofstream(m_dir / "main.cpp") << "void setup();\nvoid loop();\nint main() { setup(); loop(); }\n";
    const struct {
        const char* document;
        std::regex pattern;
        bool roff;
        std::set<std::string> kinds;
    } documents[] = {
        {"README.md",
         std::regex("\n    (nimaru-batch [^\n]*)\n\n```c\n([^`]*)```"),
         false,
         {"rows-msb", "pages", "frames"}},
        {"batch/nimaru-batch.1",
         std::regex(R"(\n\.nf\n\$ (nimaru\\-batch [^\n]*)\n\.fi\n\.RE\n\.PP\n\.RS\n\.nf\n(#include[^]*?)\.fi\n)"),
         true,
         {"rows-msb", "pages"}},
    };
    for (const auto& d : documents) {
        SCOPED_TRACE(d.document);
        std::set<std::string> kinds;
        for (const Example& e : ExamplesIn(ReadSource(d.document), d.pattern, d.roff)) {
            SCOPED_TRACE(e.command);
            // The reference: the same run as PBM files, without the array's
            // options; the pictures, of every name the command reads.
            std::istringstream words(e.command);
            std::string word, reference = "--format=pbm -d ref";
            std::vector<std::string> inputs;
            words >> word;
            while (words >> word)
                if (word == "-o")
                    words >> word;
                else if (word != "--progmem" && word.rfind("--bytes=", 0) != 0)
                    reference += " " + word;
            const auto ends = [](const std::string& w, const char* end) {
                return w.size() > 4 && w.compare(w.size() - 4, 4, end) == 0;
            };
            std::istringstream again(e.command);
            while (again >> word)
                if (ends(word, ".jpg") || ends(word, ".png"))
                    inputs.push_back(word);
            for (size_t i = 0; i < inputs.size(); ++i)
                WriteBytes(m_dir / inputs[i],
                           ends(inputs[i], ".jpg")
                               ? EncodeJpeg({200, 120 + int(i) * 16, 3})
                               : EncodePng({150 + int(i) * 9, 90, 2, 8, false, {}, {}}, [i](int x, int y, int c) {
                                     return unsigned((x * 3 + y * int(i + 2) + c * 60) & 0xFF);
                                 }));
            kinds.insert(inputs.size() > 1                                      ? "frames"
                         : e.command.find("--bytes=pages") != std::string::npos ? "pages"
                                                                                : "rows-msb");
            ASSERT_EQ(Run(e.command.substr(std::string("nimaru-batch ").size())), 0);
            ASSERT_EQ(Run(reference), 0);
            std::string expected;
            for (const std::string& input : inputs) {
                const Pixels ref = FromPbm(Read("ref/" + input.substr(0, input.size() - 4) + "_bw.pbm"));
                ASSERT_EQ(ref.width, 128);
                ASSERT_EQ(ref.height, 64);
                for (int y = 0; y < ref.height; ++y, expected += '\n')
                    for (int x = 0; x < ref.width; ++x)
                        expected += ref.black[static_cast<size_t>(y * ref.width + x)] ? '#' : '.';
            }
            std::ofstream(m_dir / "sketch.cpp") << e.code;
            ASSERT_EQ(Shell("cd " + m_dir.path() +
                            " && g++ -std=c++17 -Wall -Wextra -Werror -I. sketch.cpp main.cpp "
                            "-o sketch && ./sketch >shown.txt"),
                      0)
                << e.code;
            EXPECT_EQ(ReadText(m_dir / "shown.txt"), expected);
        }
        EXPECT_EQ(kinds, d.kinds) << "drawBitmap's, the page buffer's and the frames' examples";
    }
}

// Several inputs with one -o in c or raw are the frames of an animation:
// one array, the frames in the order given, each the bytes its own run
// writes. Any other format keeps one input for -o.
TEST_F(Displays, FramesAreTheSingleOutputsOneAfterAnother)
{
    for (int i = 1; i <= 3; ++i)
        WriteBytes(m_dir / ("f" + std::to_string(i) + ".png"),
                   EncodePng({60 + i * 7, 40, 2, 8, false, {}, {}},
                             [i](int x, int y, int c) { return unsigned((x * i * 3 + y * 5 + c * 50) & 0xFF); }));
    const std::string common = " --size=128x64 --dither=bayer";
    std::vector<unsigned char> singles[3];
    std::vector<unsigned char> raw, listed;
    for (int i = 0; i < 3; ++i) {
        const std::string f = "f" + std::to_string(i + 1);
        ASSERT_EQ(Run(common + " --bytes=pages -o " + f + ".bin " + f + ".png"), 0);
        singles[i] = Read(f + ".bin");
        raw.insert(raw.end(), singles[i].begin(), singles[i].end());
        ASSERT_EQ(Run(common + " --format=c -o " + f + ".h " + f + ".png"), 0);
        const std::vector<unsigned char> bytes = ListedBytes(ReadText(m_dir / (f + ".h")));
        listed.insert(listed.end(), bytes.begin(), bytes.end());
    }
    ASSERT_EQ(Run(common + " --format=c -o anim.h f1.png f2.png f3.png"), 0);
    const std::string anim = ReadText(m_dir / "anim.h");
    EXPECT_EQ(ListedBytes(anim), listed);
    EXPECT_NE(anim.find("/* 3 frames of 128 x 64 pixels; a set bit is black.\n"), std::string::npos) << anim;
    EXPECT_NE(anim.find("#define ANIM_WIDTH 128\n#define ANIM_HEIGHT 64\n#define ANIM_FRAMES 3\n"), std::string::npos);
    EXPECT_NE(anim.find("static const uint8_t anim[3][1024] = {"), std::string::npos);
    ASSERT_EQ(Run(common + " --bytes=pages -o anim.bin f1.png f2.png f3.png"), 0);
    EXPECT_EQ(Read("anim.bin"), raw);
    // In the order given, through standard output too.
    ASSERT_EQ(Run(common + " --bytes=pages --format=raw -o - f3.png f1.png >back.bin"), 0);
    std::vector<unsigned char> back = singles[2];
    back.insert(back.end(), singles[0].begin(), singles[0].end());
    EXPECT_EQ(Read("back.bin"), back);
    // -n keeps a whole animation, silently, and makes one cut short again.
    for (const char* whole : {" --format=c -o anim.h", " --bytes=pages -o anim.bin"}) {
        ASSERT_EQ(Run(common + " -n -v" + whole + " f1.png f2.png f3.png 2>err.txt"), 0);
        EXPECT_EQ(ReadText(m_dir / "err.txt"), "") << whole;
    }
    // One note for the one output; a single picture's header is no
    // animation, nor are two frames' raw bytes three.
    WriteBytes(m_dir / "anim.h", {anim.begin(), anim.end() - 9});
    ASSERT_EQ(Run(common + " -n -v --format=c -o anim.h f1.png f2.png f3.png 2>err.txt"), 0);
    EXPECT_EQ(ReadText(m_dir / "anim.h"), anim);
    const std::string said = ReadText(m_dir / "err.txt");
    EXPECT_EQ(said.find(": converted again: "), said.rfind(": converted again: ")) << said;
    EXPECT_NE(said.find(": converted again: "), std::string::npos) << said;
    WriteBytes(m_dir / "anim.h", ReadBytes(m_dir / "f1.h"));
    ASSERT_EQ(Run(common + " -n --format=c -o anim.h f1.png f2.png f3.png"), 0);
    EXPECT_EQ(ReadText(m_dir / "anim.h"), anim);
    WriteBytes(m_dir / "anim.bin", {raw.begin(), raw.begin() + 2048});
    ASSERT_EQ(Run(common + " -n --bytes=pages -o anim.bin f1.png f2.png f3.png"), 0);
    EXPECT_EQ(Read("anim.bin"), raw);
    // A frame that fails leaves no animation; other formats take one input.
    WriteBytes(m_dir / "bad.png", {0x89, 'P', 'N', 'G'});
    EXPECT_EQ(Run(common + " --format=c -o broken.h f1.png bad.png 2>err.txt"), 1);
    EXPECT_FALSE(std::filesystem::exists(m_dir / "broken.h"));
    EXPECT_NE(ReadText(m_dir / "err.txt").find("broken.h"), std::string::npos) << ReadText(m_dir / "err.txt");
    EXPECT_EQ(Run("-o anim.pbm f1.png f2.png 2>err.txt"), 2);
    EXPECT_NE(ReadText(m_dir / "err.txt").find("--output takes one input file only"), std::string::npos);
}

// The pages of a TIFF or the frames of a GIF are an animation's frames
// under --all-pages in c or raw: each the bytes its page's own output holds
// (a PBM's rows are raw's), with -o or under the file's own name.
TEST_F(Displays, AllPagesOfOneInputAreFrames)
{
    WriteBytes(m_dir / "anim.gif", EncodeGif(40, 30, 3));
    WriteBytes(m_dir / "pages.tif", EncodeTiff(30, 40, 2));
    for (const char* input : {"anim.gif", "pages.tif"}) {
        SCOPED_TRACE(input);
        const std::string common = std::string(" --size=16x12 --dither=bayer --all-pages ") + input;
        ASSERT_EQ(Run("--format=pbm -d out" + common), 0);
        const std::string stem = std::string(input).substr(0, std::string(input).find('.'));
        std::vector<unsigned char> pages;
        for (int page = 1; page <= (stem == "anim" ? 3 : 2); ++page) {
            const std::vector<unsigned char> one = Read("out/" + stem + "_p" + std::to_string(page) + "_bw.pbm");
            ASSERT_EQ(one.size(), 9u + 24u) << "P4 16 12, then 12 rows of 2 bytes";
            pages.insert(pages.end(), one.end() - 24, one.end());
        }
        ASSERT_EQ(Run("-o frames.bin" + common), 0);
        EXPECT_EQ(Read("frames.bin"), pages);
        ASSERT_EQ(Run("--format=raw -d out" + common), 0);
        EXPECT_EQ(Read("out/" + stem + "_bw.bin"), pages);
        ASSERT_EQ(Run("-o frames.h" + common), 0);
        EXPECT_EQ(ListedBytes(ReadText(m_dir / "frames.h")), pages);
    }
}
