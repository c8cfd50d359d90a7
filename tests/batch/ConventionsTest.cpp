// The converter as the tools its users know behave: standard streams,
// folders and lists, resuming, and a progress bar that fits its terminal.
#include "batch/BatchOptions.h"
#include "batch/ProgressBar.h"
#include "binarize/ToneOptions.h"
#include "imagefile/BmpFile.h"
#include "imagefile/PictureSink.h"
#include "imagefile/PngFile.h"
#include "support/BmpBuilder.h"
#include "support/HeifFixtures.h"
#include "support/JpegFixtures.h"
#include "support/LibraryTools.h"
#include "support/PngFixtures.h"
#include "support/SamePicture.h"
#include "support/TempDir.h"
#include "support/Terminal.h"
#include "support/TiffGifFixtures.h"

#include "imagefile/Formats.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

const std::string kBatch = NIMARU_BATCH_EXE;

std::vector<unsigned char> SmallBmp()
{
    BmpBuilder b;
    b.width = 5;
    b.height = 3;
    for (int r = 0; r < 3; ++r)
        b.rows.push_back({uint8_t(r * 90), 20, 200, 0, 0, 0, 99, 99, 99, 255, 255, 255, 7, 7, 7, 0});
    return b.Build();
}

// Whether each pixel is black, top row first, read by hand from a 1-bit BMP
// of w x h: rows bottom first, padded to 4 bytes, most significant bit
// first, each bit an index into the palette of four-byte entries. Empty
// when the headers say otherwise.
std::vector<bool> BmpBlackPixels(const std::vector<unsigned char>& f, int w, int h)
{
    const auto u32 = [&](size_t at) { return uint32_t(f[at] | f[at + 1] << 8 | f[at + 2] << 16 | f[at + 3] << 24); };
    const size_t row = size_t(w + 31) / 32 * 4;
    if (f.size() < 62 || f[0] != 'B' || f[1] != 'M' || u32(18) != uint32_t(w) || u32(22) != uint32_t(h) || f[28] != 1 ||
        f.size() < u32(10) + row * size_t(h))
        return {};
    std::vector<bool> black;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const unsigned char byte = f[u32(10) + row * size_t(h - 1 - y) + size_t(x / 8)];
            const int index = (byte >> (7 - x % 8)) & 1;
            const unsigned char* colour = &f[54 + 4 * size_t(index)];
            black.push_back(colour[0] == 0 && colour[1] == 0 && colour[2] == 0);
        }
    return black;
}

// The same from a raw PBM (P4): rows top first, padded to a byte, 1 black.
std::vector<bool> PbmBlackPixels(const std::vector<unsigned char>& f, int w, int h)
{
    const std::string header = "P4\n" + std::to_string(w) + " " + std::to_string(h) + "\n";
    const size_t row = size_t(w + 7) / 8;
    if (f.size() != header.size() + row * size_t(h) || !std::equal(header.begin(), header.end(), f.begin()))
        return {};
    std::vector<bool> black;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            black.push_back((f[header.size() + row * size_t(y) + size_t(x / 8)] >> (7 - x % 8)) & 1);
    return black;
}

}  // namespace

TEST(Conventions, StandardInputAndOutputGiveTheFilesBytes)
{
    TempDir dir;
    WriteBytes(dir / "p.jpg", EncodeJpeg({300, 200, 3, true, 90}));
    WriteBytes(dir / "s.bmp", SmallBmp());
    // Variants whose masks or codes lie past the first 54 bytes, the first
    // longer than the headers a refused stream would keep.
    BmpBuilder fields;
    fields.width = 40;
    fields.height = 30;
    fields.bitCount = 16;
    fields.compression = 3;
    fields.palette = {0, 0xF8, 0, 0, 0xE0, 0x07, 0, 0, 0x1F, 0, 0, 0};
    for (int y = 0; y < 30; ++y) {
        std::vector<uint8_t> row;
        for (int x = 0; x < 40; ++x)
            row.insert(row.end(), {uint8_t(x * 7 + y), uint8_t(x + y * 3)});
        fields.rows.push_back(row);
    }
    WriteBytes(dir / "f.bmp", fields.Build());
    BmpBuilder rle;
    rle.width = 6;
    rle.height = 2;
    rle.bitCount = 4;
    rle.compression = 2;
    rle.palette = {0, 0, 0, 0, 255, 255, 255, 0, 0, 0, 255, 0};
    rle.rows = {{4, 0x12, 0, 0, 0, 3, 0x21, 0x20, 0, 0, 0, 1}};
    WriteBytes(dir / "r.bmp", rle.Build());
    const std::string in = "cd " + dir.path() + " && ";
    for (const char* name : {"p.jpg", "s.bmp", "f.bmp", "r.bmp"}) {
        SCOPED_TRACE(name);
        ASSERT_EQ(Shell(in + kBatch + " -o file.bmp " + name), 0);
        EXPECT_EQ(Shell(in + "cat " + name + " | " + kBatch + " -o - - | cat >piped.bmp"), 0);
        EXPECT_TRUE(SamePicture(ReadBytes(dir / "file.bmp"), ReadBytes(dir / "piped.bmp")));
        // A pipe is read as standard input, also one that is named.
        fs::remove(dir / "fifo");
        ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0644), 0);
        EXPECT_EQ(Shell(in + "{ cat " + name + " >fifo & } && " + kBatch + " -o fromfifo.bmp - <fifo"), 0);
        EXPECT_TRUE(SamePicture(ReadBytes(dir / "file.bmp"), ReadBytes(dir / "fromfifo.bmp")));
    }
    // A FIFO named as an input is refused at once, with what to do instead:
    // its reader would wait for a writer, and its bytes are its reader's.
    EXPECT_EQ(Shell(in + kBatch + " -o fromfifo.bmp fifo 2>err.txt"), 1);
    EXPECT_EQ(ReadText(dir / "err.txt")
                  .rfind("nimaru-batch: fifo: a FIFO, not a regular file (give it as standard input: - < NAME)\n", 0),
              0u)
        << ReadText(dir / "err.txt");
    // A BMP stream that cannot be copied says why.
    EXPECT_EQ(Shell(in + "cat s.bmp | TMPDIR=" + dir / "missing" + " " + kBatch + " -o - - 2>err.txt >/dev/null"), 1);
    EXPECT_EQ(ReadText(dir / "err.txt"), "nimaru-batch: -: cannot read standard input: No such file or directory\n");
    EXPECT_EQ(Shell(in + "echo hello | " + kBatch + " -o - - 2>err.txt >/dev/null"), 1);
    EXPECT_EQ(ReadText(dir / "err.txt"),
              "nimaru-batch: -: standard input holds no " + FormatNamesText(FormatRole::Read) + " data\n");
    // A file read front to back from standard input is refused as a named one is.
    WriteBytes(dir / "two.jpg", EncodeJpeg({8, 8, 2, false, 90}));
    EXPECT_EQ(Shell(in + "cat two.jpg | " + kBatch + " -o - - 2>err.txt >/dev/null"), 1);
    EXPECT_EQ(ReadText(dir / "err.txt"),
              "nimaru-batch: -: a JPEG file with 2 components is not read (only grayscale, "
              "colour and CMYK ones with 8-bit samples are)\n");
    const std::string onTerminal = OnTerminal("cd " + dir.path() + " && " + kBatch + " -o - p.jpg", 80, "xterm");
    EXPECT_NE(onTerminal.find("will not write a picture to a terminal"), std::string::npos) << onTerminal;
}

TEST(Conventions, FoldersNeedRecursionAndAreWalkedInOrderWithoutFollowingLinks)
{
    TempDir dir;
    fs::create_directories(dir / "t/b/deeper");
    fs::create_directories(dir / "t/a");
    WriteBytes(dir / "t/b/deeper/3.jpg", EncodeJpeg({8, 8, 1, false, 90}));
    WriteBytes(dir / "t/a/2.bmp", SmallBmp());
    WriteBytes(dir / "t/1.JPG", EncodeJpeg({8, 8, 3, false, 90}));
    WriteBytes(dir / "t/notes.txt", {'x'});
    fs::create_directory_symlink(dir / "t", dir / "t/b/loop");  // a cycle
    const std::string in = "cd " + dir.path() + " && ";
    EXPECT_EQ(Shell(in + kBatch + " t 2>err.txt"), 1);
    EXPECT_EQ(ReadText(dir / "err.txt"), "nimaru-batch: t: is a folder (use -R)\n");
    EXPECT_EQ(Shell(in + kBatch + " -R -j1 t 2>err.txt"), 0) << ReadText(dir / "err.txt");
    for (const char* out : {"t/1_bw.bmp", "t/a/2_bw.bmp", "t/b/deeper/3_bw.bmp"})
        EXPECT_TRUE(fs::exists(dir / out)) << out;
    EXPECT_FALSE(fs::exists(dir / "t/b/loop/1_bw_bw.bmp"));
    // The order is the paths' byte order: a broken file reports where it stands.
    for (const char* out : {"t/1_bw.bmp", "t/a/2_bw.bmp", "t/b/deeper/3_bw.bmp"})
        fs::remove(dir / out);
    WriteBytes(dir / "t/a/0.jpg", {'x'});
    WriteBytes(dir / "t/b/0.jpg", {'y'});
    EXPECT_EQ(Shell(in + kBatch + " -R -n -j2 t 2>err.txt"), 1);
    EXPECT_EQ(ReadText(dir / "err.txt")
                  .rfind("nimaru-batch: t/a/0.jpg: not a JPEG file\n"
                         "nimaru-batch: t/b/0.jpg: not a JPEG file\n"
                         "nimaru-batch: 3 files converted, 2 failed, 0 skipped in ",
                         0),
              0u)
        << ReadText(dir / "err.txt");
}

// A name given is a name: "?" and "*" in it are its own characters, never
// a pattern that could match a folder beside it, with or without -R.
TEST(Conventions, WildcardCharactersInANameAreTheName)
{
    TempDir dir;
    const auto jpeg = EncodeJpeg({40, 30, 3, false, 90});
    WriteBytes(dir / "photo.jpg", jpeg);
    ASSERT_EQ(Shell("cd " + dir.path() + " && " + kBatch + " -q -o expected.bmp photo.jpg"), 0);
    const auto expected = ReadBytes(dir / "expected.bmp");
    struct Case {
        std::string file;
        const char* options;
        const char* output;
    } cases[] = {
        {"what?.jpg", "", "what?_bw.bmp"},
        {"a*.jpg", "", "a*_bw.bmp"},
        {"d*.jpg", "-R ", "d*_bw.bmp"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        WriteBytes(dir / c.file, jpeg);
        // Folders beside it that the name matches as a pattern: several, so
        // that whichever the folder lists first, one of them would be taken.
        const size_t wild = c.file.find_first_of("?*");
        std::vector<std::string> folders;
        for (const char letter : std::string("ABCDEFGHIJ"))
            folders.push_back(std::string(c.file).replace(wild, 1, 1, letter));
        for (const auto& folder : folders)
            fs::create_directory(dir / folder);
        EXPECT_EQ(Shell("cd " + dir.path() + " && " + kBatch + " -q " + c.options + "'" + c.file + "' 2>err.txt"), 0)
            << ReadText(dir / "err.txt");
        EXPECT_TRUE(SamePicture(expected, ReadBytes(dir / c.output)));
        fs::remove(dir / c.file);
        fs::remove(dir / c.output);
        for (const auto& folder : folders)
            fs::remove(dir / folder);
    }
}

TEST(Conventions, FileListsTakeAnyNameAndNoClobberResumes)
{
    TempDir dir;
    const std::vector<std::string> names = {"with space.jpg", "new\nline.jpg", "plain.bmp"};
    std::string nul, lines;
    for (const auto& n : names) {
        if (n.find(".bmp") != std::string::npos)
            WriteBytes(dir / n, SmallBmp());
        else
            WriteBytes(dir / n, EncodeJpeg({20, 10, 3, false, 90}));
        nul += n + '\0';
    }
    WriteBytes(dir / "list0", std::vector<unsigned char>(nul.begin(), nul.end()));
    const std::string in = "cd " + dir.path() + " && ";
    EXPECT_EQ(Shell(in + kBatch + " -0 --files-from list0 2>err.txt"), 0) << ReadText(dir / "err.txt");
    for (const auto& n : {"with space_bw.bmp", "new\nline_bw.bmp", "plain_bw.bmp"})
        EXPECT_TRUE(fs::exists(dir / n)) << n;
    lines = "with space.jpg\nplain.bmp\n";
    WriteBytes(dir / "list", std::vector<unsigned char>(lines.begin(), lines.end()));
    EXPECT_EQ(Shell(in + "cat list | " + kBatch + " --files-from - 2>err.txt"), 0) << ReadText(dir / "err.txt");

    // A resumed run skips what is done and says so; the outputs stay, the
    // very files they were.
    struct stat done {};
    ASSERT_EQ(stat((dir / "plain_bw.bmp").c_str(), &done), 0);
    fs::remove(dir / "with space_bw.bmp");
    EXPECT_EQ(Shell(in + kBatch + " -n -0 --files-from list0 2>err.txt"), 0);
    EXPECT_EQ(ReadText(dir / "err.txt").rfind("nimaru-batch: 1 file converted, 0 failed, 2 skipped in ", 0), 0u)
        << ReadText(dir / "err.txt");
    struct stat after {};
    ASSERT_EQ(stat((dir / "plain_bw.bmp").c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, done.st_ino);
    EXPECT_TRUE(fs::exists(dir / "with space_bw.bmp"));
}

TEST(Conventions, TheProgressBarFitsItsTerminalAndADumbOneGetsNone)
{
    TempDir dir;
    std::string files;
    for (int i = 0; i < 30; ++i) {
        const std::string name = "a-rather-long-file-name-that-does-not-fit-" + std::to_string(i) + ".jpg";
        WriteBytes(dir / name, EncodeJpeg({200, 150, 3, false, 90}));
        files += " " + name;
    }
    const std::string cmd = "cd " + dir.path() + " && " + kBatch + " -j1" + files + " </dev/null >/dev/null";
    const std::string shown = OnTerminal(cmd, 40, "xterm");
    ASSERT_NE(shown.find("[30/30] 100%"), std::string::npos) << shown;
    EXPECT_NE(shown.find("30 files converted, 0 failed, 0 skipped in "), std::string::npos) << shown;
    // Every state of the bar, between returns and without the erase
    // sequence, fits in 40 columns.
    std::string line;
    for (size_t i = 0; i <= shown.size(); ++i) {
        if (i == shown.size() || shown[i] == '\r' || shown[i] == '\n') {
            if (line.rfind("[", 0) == 0) {
                EXPECT_LE(TextColumns(line), 40u) << line;
            }
            line.clear();
        } else if (shown.compare(i, 3, "\033[K") == 0) {
            i += 2;
        } else {
            line += shown[i];
        }
    }
    const std::string dumb = OnTerminal(cmd, 40, "dumb");
    EXPECT_EQ(dumb.find('\033'), std::string::npos) << dumb;
    EXPECT_EQ(dumb.find("[30/30]"), std::string::npos) << dumb;
}

// The line takes every column but the last (writing into it makes some
// terminals wrap), counted as the terminal counts them: a wide character
// takes two. "[3/10]  30% 3.0 files/s 0:02 left" is 33 columns; in 50 the
// name gets 50 - 1 - 33 - 1 = 15 of them.
TEST(Conventions, TheProgressLineTakesAllButTheLastColumn)
{
    CProgressBar bar(stderr, false, 10);
    const std::string counts = "[3/10]  30% 3.0 files/s 0:02 left";
    ASSERT_EQ(bar.Line(3, "", 1.0, 50), counts);
    const struct {
        std::string name, shown;
    } cases[] = {
        {"abcdefghijklmno", "abcdefghijklmno"},        // 15 columns: whole
        {"abcdefghijklmnop", "abcdefg\u2026jklmnop"},  // 16: cut to 7 + 1 + 7
        {"写真写真写真写", "写真写真写真写"},          // 14 columns in 7 characters
        {"写真写真写真写真", "写真写\u2026真写真"},    // 16: 6 + 1 + 6, as 7 + 1 + 7 would split a character
        {"e\u0301te\u0301te\u0301te\u0301te\u0301",
         "e\u0301te\u0301te\u0301te\u0301te\u0301"},  // combining accents take none
    };
    for (const auto& c : cases) {
        const std::string line = bar.Line(3, c.name, 1.0, 50);
        EXPECT_EQ(line, counts + " " + c.shown) << c.name;
        EXPECT_LE(TextColumns(line), 49u) << c.name;
    }
    EXPECT_EQ(TextColumns("写真"), 4u);
    EXPECT_EQ(TextColumns("ｶﾒﾗ"), 3u) << "half-width katakana";
    EXPECT_EQ(TextColumns("\xe9t\xe9"), 3u) << "a stray byte takes a column";
    EXPECT_EQ(bar.Line(3, "name", 1.0, 30), counts.substr(0, 29)) << "the counts alone are cut";
}

// The help in both languages: no line wider than 79 columns, and every
// option's words in one column (a long option name gets a line of its own
// rather than pushing them right).
TEST(Conventions, TheHelpKeepsItsColumns)
{
    TempDir dir;
    for (const char* language : {"C", "ja_JP.UTF-8"}) {
        SCOPED_TRACE(language);
        ASSERT_EQ(Shell("env -u LC_ALL -u LC_MESSAGES -u LANGUAGE LANG=" + std::string(language) + " " + kBatch +
                        " --help >" + dir / "help.txt"),
                  0);
        const std::string help = ReadText(dir / "help.txt");
        size_t options = 0;
        for (size_t at = 0, end; at < help.size(); at = end + 1) {
            end = help.find('\n', at);
            const std::string line = help.substr(at, end - at);
            EXPECT_LE(TextColumns(line), 79u) << line;
            if (line.rfind("  -", 0) != 0 && line.rfind("      --", 0) != 0)
                continue;
            ++options;
            // "  -t, --threshold N    words": the words start at column 23.
            const size_t gap = line.find("  ", line.find('-'));
            if (gap != std::string::npos) {
                EXPECT_EQ(line.find_first_not_of(' ', gap), 23u) << line;
            }
        }
        EXPECT_GE(options, 19u);
    }
}

TEST(Conventions, NamesAreShortenedInTheMiddle)
{
    EXPECT_EQ(ShortenMiddle("abcdefghij", 10), "abcdefghij");
    EXPECT_EQ(ShortenMiddle("abcdefghij", 5), "ab\u2026ij");
    EXPECT_EQ(ShortenMiddle("äöüßäöüß", 4), "ä\u2026üß") << "characters, not bytes";
    EXPECT_EQ(TextColumns(ShortenMiddle("äöüßäöüß", 4)), 4u);
}

// The converter's own tones give the same bytes whatever -j, and a PNG
// converts from its name and from standard input alike.
TEST(Conventions, TonesAreDeterministicAndPngReadsLikeTheOthers)
{
    TempDir dir;
    std::string files;
    for (int i = 0; i < 6; ++i) {
        const std::string name = "p" + std::to_string(i) + ".jpg";
        JpegShape shape{300 + 40 * i, 200, 3, i % 2 == 1, 90};
        shape.content = JpegShape::Noise;
        WriteBytes(dir / name, EncodeJpeg(shape));
        files += " " + name;
    }
    WriteBytes(dir / "g.png",
               EncodePng({90, 60, 0, 8, false, {}, {}}, [](int x, int y, int) { return unsigned(x + y); }));
    files += " g.png";
    const std::string in = "cd " + dir.path() + " && " + kBatch;
    for (const char* tones :
         {"-t auto", "--dither", "--dither=atkinson -t auto", "-t sauvola -m -r", "-t paper:15 -r"}) {
        SCOPED_TRACE(tones);
        fs::create_directories(dir / "one");
        fs::create_directories(dir / "two");
        ASSERT_EQ(Shell(in + " -q -j1 -d one " + tones + files), 0);
        ASSERT_EQ(Shell(in + " -q -j2 -d two " + tones + files), 0);
        for (const auto& e : fs::directory_iterator(dir / "one"))
            EXPECT_TRUE(SamePicture(ReadBytes(e.path()), ReadBytes(dir / "two" / e.path().filename()))) << e.path();
        fs::remove_all(dir / "one");
        fs::remove_all(dir / "two");
    }
    EXPECT_EQ(Shell(in + " -o file.bmp g.png && cat g.png | " + kBatch + " -o - - >piped.bmp"), 0);
    EXPECT_TRUE(SamePicture(ReadBytes(dir / "file.bmp"), ReadBytes(dir / "piped.bmp")));
}

// PBM and PNG outputs hold exactly the pixels of the default BMP output,
// whichever way the format is chosen, and a rerun passes over them.
TEST(Conventions, EveryOutputFormatHoldsTheBmpsPixels)
{
    TempDir dir;
    fs::create_directories(dir / "t");
    WriteBytes(dir / "t/p.jpg", EncodeJpeg({301, 203, 3, false, 90}));
    const std::string in = "cd " + dir.path() + " && " + kBatch + " -q ";
    ASSERT_EQ(Shell(in + "-o ref.bmp t/p.jpg"), 0);
    ASSERT_EQ(Shell(in + "-R --format=png t && " + kBatch + " -q -R --format=png t 2>err.txt"), 0);
    EXPECT_FALSE(fs::exists(dir / "t/p_bw_bw.png")) << "a rerun takes its own PNG output as input";
    ASSERT_EQ(Shell(in + "-o x.PBM t/p.jpg && " + kBatch + " --format=pbm -o - t/p.jpg >piped.pbm"), 0);
    ASSERT_EQ(Shell(in + "--format=pbm -d out t/p.jpg"), 0);

    // Each file read by its own layout, not by writing the picture again.
    const std::vector<bool> reference = BmpBlackPixels(ReadBytes(dir / "ref.bmp"), 256, 256);
    ASSERT_EQ(reference.size(), 256u * 256u);
    ASSERT_NE(std::count(reference.begin(), reference.end(), true), 0) << "a picture with black and white";
    ASSERT_NE(std::count(reference.begin(), reference.end(), false), 0) << "a picture with black and white";
    CImage picture;
    CPictureSink sink(&picture);
    ASSERT_EQ(StreamPngFile((dir / "t/p_bw.png").c_str(), &sink), ReadProblem::None);
    ASSERT_EQ(picture.GetSize().cx, 256);
    ASSERT_EQ(picture.GetSize().cy, 256);
    std::vector<bool> png;
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x)
            png.push_back(picture.GetPixelPtr(x, y)[0] == 0);
    EXPECT_EQ(png, reference) << "PNG";
    for (const char* pbm : {"x.PBM", "piped.pbm", "out/p_bw.pbm"})
        EXPECT_EQ(PbmBlackPixels(ReadBytes(dir / pbm), 256, 256), reference) << pbm;

    EXPECT_EQ(Shell(in + "-o x.jpg t/p.jpg 2>err.txt"), 2);
    EXPECT_FALSE(fs::exists(dir / "x.jpg"));
    EXPECT_NE(ReadText(dir / "err.txt").find("its ending is not .bmp, .pbm, .png, .xbm, .h, .c or .bin"),
              std::string::npos)
        << ReadText(dir / "err.txt");
}

// Without libpng no PNG can be written: the failure names the library in
// the loader's words, as a PNG that cannot be read does, and nothing is
// written. It is known as the run is planned, before any picture is
// decoded: a damaged one fails for the write too. libpng is hidden from the
// converter alone.
TEST(Conventions, WritingAPngWithoutLibpngNamesTheLibrary)
{
    if (geteuid() != 0 || Shell("unshare -m true 2>/dev/null") != 0)
        GTEST_SKIP() << "only root may hide a library in a mount namespace of its own";
    TempDir dir;
    WriteBytes(dir / "p.jpg", EncodeJpeg({40, 30, 3, false, 90}));
    // A frame of no height, which libjpeg refuses as it starts to decode.
    WriteBytes(dir / "bad.jpg", {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J',  'F',  'I',  'F',  0x00, 0x01,
                                 0x01, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0xFF, 0xC0, 0x00, 0x0B,
                                 0x08, 0x00, 0x00, 0x00, 0x10, 0x01, 0x01, 0x11, 0x00, 0xFF, 0xD9});
    const std::string hidden =
        "cd " + dir.path() +
        " && lib=$(ldconfig -p | sed -n 's/^\tlibpng16.so.16 .* => //p' | head -n 1) && [ -n \"$lib\" ] && "
        "unshare -m sh -c 'mount --bind /dev/null \"$(readlink -f \"$0\")\" && exec \"$@\"' \"$lib\" " +
        kBatch;
    struct Case {
        const char* args;
        const char* message;
    } cases[] = {
        {" -o out.png p.jpg", "nimaru-batch: p.jpg: cannot write out.png: Can not access a needed shared library ("},
        {" --format=png -o - p.jpg > out.png",
         "nimaru-batch: p.jpg: cannot write standard output: Can not access a needed shared library ("},
        {" -o out.png bad.jpg",
         "nimaru-batch: bad.jpg: cannot write out.png: Can not access a needed shared library ("},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        fs::remove(dir / "out.png");
        EXPECT_EQ(Shell(hidden + c.args + " 2>err.txt"), 1);
        const std::string err = ReadText(dir / "err.txt");
        EXPECT_EQ(err.rfind(c.message, 0), 0u) << err;
        EXPECT_NE(err.find("libpng16.so.16"), std::string::npos) << err;
        EXPECT_TRUE(!fs::exists(dir / "out.png") || fs::file_size(dir / "out.png") == 0);
    }
    // An output -n finds finished needs nothing written.
    ASSERT_EQ(Shell("cd " + dir.path() + " && " + kBatch + " -o done.png p.jpg"), 0);
    EXPECT_EQ(Shell(hidden + " -n -o done.png p.jpg 2>err.txt"), 0) << ReadText(dir / "err.txt");
    // Nor does an output of any other format.
    EXPECT_EQ(Shell(hidden + " -o out.bmp p.jpg 2>err.txt"), 0) << ReadText(dir / "err.txt");
    EXPECT_EQ(ReadText(dir / "err.txt"), "");
    EXPECT_TRUE(fs::exists(dir / "out.bmp"));
}

// Each format's library is loaded when a file of it is first read: a run
// over a JPEG loads none of them (bench/start-up), a WebP loads libwebp
// alone; a library that cannot be loaded refuses its files and names itself
// in the loader's words, and a JPEG converts as ever.
TEST(Conventions, AFormatsLibraryIsLoadedOnlyForItsFiles)
{
    TempDir dir;
    WriteBytes(dir / "p.jpg", EncodeJpeg({40, 30, 3, false, 90}));
    WriteBytes(dir / "scan.tif", EncodeTiff(40, 30));
    WriteBytes(dir / "anim.gif", EncodeGif(40, 30));
    WriteBytes(dir / "p.webp",
               MadeByTool(dir, EncodePng({8, 8, 2, 8, false, {}, {}}, [](int x, int, int) { return unsigned(x * 30); }),
                          "cwebp IN -o OUT", "webp"));
    WriteBytes(dir / "p.heic", EncodeHeif({8, 8}, [](int x, int, int) { return unsigned(x * 30); }));
    ASSERT_GT(fs::file_size(dir / "p.webp"), 0u) << "cwebp is missing (package webp)";
    struct Case {
        const char* input;
        std::vector<std::string> loaded, unloaded;
    } cases[] = {
        {"p.jpg", {}, {"libpng", "libtiff", "libgif", "libwebp", "libheif"}},
        {"scan.tif", {"libtiff.so"}, {"libpng", "libgif", "libheif"}},
        {"anim.gif", {"libgif.so"}, {"libpng", "libtiff", "libwebp", "libheif"}},
        {"p.webp", {"libwebp.so", "libwebpdemux.so"}, {"libpng", "libtiff", "libgif", "libheif"}},
        {"p.heic", {"libheif.so"}, {"libpng", "libtiff", "libgif", "libwebp"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        ASSERT_EQ(
            Shell("cd " + dir.path() + " && LD_DEBUG=files " + kBatch + " -o out.bmp " + c.input + " 2>loads.txt"), 0);
        const std::string loads = ReadText(dir / "loads.txt");
        for (const std::string& name : c.loaded)
            EXPECT_NE(loads.find("file=" + name), std::string::npos) << name;
        for (const std::string& name : c.unloaded)
            EXPECT_EQ(loads.find("file=" + name), std::string::npos) << name;
    }
    fs::remove(dir / "out.bmp");
    if (geteuid() != 0 || Shell("unshare -m true 2>/dev/null") != 0)
        GTEST_SKIP() << "only root may hide a library in a mount namespace of its own";
    const auto hiding = [&](const std::string& soname) {
        return "cd " + dir.path() + " && lib=$(ldconfig -p | sed -n 's/^\t" + soname +
               " .* => //p' | head -n 1) && [ -n \"$lib\" ] && "
               "unshare -m sh -c 'mount --bind /dev/null \"$(readlink -f \"$0\")\" && exec \"$@\"' \"$lib\" " +
               kBatch;
    };
    for (const auto& [input, library] : {std::pair{"scan.tif", "libtiff.so.6"}, std::pair{"anim.gif", "libgif.so.7"},
                                         std::pair{"p.webp", "libwebp.so.7"}, std::pair{"p.heic", "libheif.so.1"}}) {
        SCOPED_TRACE(library);
        EXPECT_EQ(Shell(hiding(library) + " -o out.bmp " + input + " 2>err.txt"), 1);
        const std::string err = ReadText(dir / "err.txt");
        EXPECT_EQ(
            err.rfind(std::string("nimaru-batch: ") + input + ": cannot open: Can not access a needed shared library (",
                      0),
            0u)
            << err;
        EXPECT_NE(err.find(library), std::string::npos) << err;
        EXPECT_FALSE(fs::exists(dir / "out.bmp"));
        EXPECT_EQ(Shell(hiding(library) + " -o out.bmp p.jpg 2>err.txt"), 0) << ReadText(dir / "err.txt");
        EXPECT_TRUE(fs::exists(dir / "out.bmp"));
        fs::remove(dir / "out.bmp");
    }
}

// A photo held sideways converts upright; --no-auto-orient keeps it as stored.
TEST(Conventions, NoAutoOrientPlacesThePhotoAsStored)
{
    TempDir dir;
    const auto jpeg = EncodeJpeg({300, 200, 3, false, 90});
    WriteBytes(dir / "plain.jpg", jpeg);
    WriteBytes(dir / "held.jpg", WithExif(jpeg, ExifTiff(6, true)));
    const std::string in = "cd " + dir.path() + " && " + kBatch + " -q ";
    ASSERT_EQ(Shell(in + "-o plain.bmp plain.jpg && " + kBatch + " -q -o upright.bmp held.jpg && " + kBatch +
                    " -q --no-auto-orient -o stored.bmp held.jpg"),
              0);
    EXPECT_TRUE(SamePicture(ReadBytes(dir / "plain.bmp"), ReadBytes(dir / "stored.bmp")));
    EXPECT_NE(ReadBytes(dir / "plain.bmp"), ReadBytes(dir / "upright.bmp"));
}

// -v says the level each file was cut at, or that the threshold was local.
TEST(Conventions, VerboseSaysTheLevelOrThatTheThresholdWasLocal)
{
    TempDir dir;
    WriteBytes(dir / "s.bmp", SmallBmp());
    const std::string in = "cd " + dir.path() + " && " + kBatch + " -q -v -o o.bmp s.bmp 2>err.txt ";
    for (const auto& [tone, said] : {std::pair{"", "threshold 127"},
                                     {"-t 90", "threshold 90"},
                                     {"-t paper", "local threshold (paper)"},
                                     {"-t sauvola:5", "local threshold (sauvola)"}}) {
        ASSERT_EQ(Shell(in + tone), 0) << tone;
        EXPECT_EQ(ReadText(dir / "err.txt"), std::string("nimaru-batch: s.bmp: ") + said + "\n") << tone;
    }
}

// -v names every tone: the level cut at for those that cut at one (a
// picture of two gray levels, 60 and 180, is cut by Otsu's method at 61, the
// lowest of the levels that part them), the -t word for those whose every
// pixel has a threshold of its own. The rows cover every kind of tone.
TEST(Conventions, VerboseNamesEveryTone)
{
    TempDir dir;
    BmpBuilder halves;
    halves.width = halves.height = 256;
    std::vector<uint8_t> row;
    for (int x = 0; x < 256; ++x)
        row.insert(row.end(), 3, x < 128 ? 60 : 180);
    halves.rows.assign(256, row);
    WriteBytes(dir / "h.bmp", halves.Build());
    const struct {
        std::vector<const char*> args;
        const char* said;
        const char* local;  // the tone's -t word, where its threshold is local
    } rows[] = {
        {{}, "threshold 127", nullptr},
        {{"-t", "90"}, "threshold 90", nullptr},
        {{"-t", "auto"}, "threshold 61", nullptr},
        {{"-t", "paper:9"}, "local threshold (paper)", "paper"},
        {{"-t", "sauvola:5,0.3"}, "local threshold (sauvola)", "sauvola"},
        {{"--dither=atkinson", "-t", "90"}, "threshold 90", nullptr},
        {{"--dither", "-t", "auto"}, "threshold 61", nullptr},
        {{"--dither=bayer"}, "threshold 127", nullptr},
    };
    std::set<size_t> kinds;
    for (const auto& r : rows) {
        std::vector<const char*> argv{"nimaru-batch"};
        argv.insert(argv.end(), r.args.begin(), r.args.end());
        argv.push_back("h.bmp");
        std::string args, error;
        for (size_t i = 1; i + 1 < argv.size(); ++i)
            args += std::string(argv[i]) + " ";
        BatchOptions options;
        ASSERT_EQ(ParseBatchOptions(static_cast<int>(argv.size()), argv.data(), &options, &error),
                  BatchCommand::Convert)
            << args;
        kinds.insert(options.settings.tone.index());
        const char* local = LocalThresholdWord(options.settings.tone);
        EXPECT_EQ(local ? std::string(local) : "(none)", r.local ? std::string(r.local) : "(none)") << args;
        ASSERT_EQ(Shell("cd " + dir.path() + " && " + kBatch + " -q -v " + args + "-o o.bmp h.bmp 2>err.txt"), 0)
            << args;
        EXPECT_EQ(ReadText(dir / "err.txt"), std::string("nimaru-batch: h.bmp: ") + r.said + "\n") << args;
    }
    EXPECT_EQ(kinds.size(), std::variant_size_v<Tone>) << "a kind of tone has no row";
}

// The converter's messages are written in English; a Japanese desktop gets
// them from the Japanese catalogue, every other language as written.
TEST(Conventions, MessagesSpeakTheDesktopsLanguage)
{
    TempDir dir;
    const struct {
        const char* env;
        const char* said;
    } cases[] = {
        {"LANG=ja_JP.UTF-8", "nimaru-batch: missing.jpg: 開けません: "},
        {"LANG=C", "nimaru-batch: missing.jpg: cannot open: No such file or directory\n"},
        {"LANG=de_DE.UTF-8", "nimaru-batch: missing.jpg: cannot open: "},
        {"LANG=en_US.UTF-8 LANGUAGE=ja", "nimaru-batch: missing.jpg: 開けません: "},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Shell("cd " + dir.path() + " && env -u LC_ALL -u LC_MESSAGES -u LANGUAGE " + c.env + " " + kBatch +
                        " missing.jpg 2>err.txt"),
                  1);
        EXPECT_EQ(ReadText(dir / "err.txt").rfind(c.said, 0), 0u) << c.env << ": " << ReadText(dir / "err.txt");
    }
    EXPECT_EQ(Shell("cd " + dir.path() + " && env -u LC_ALL -u LC_MESSAGES -u LANGUAGE LANG=ja_JP.UTF-8 " + kBatch +
                    " --help >out.txt"),
              0);
    EXPECT_EQ(ReadText(dir / "out.txt").rfind("使い方: nimaru-batch", 0), 0u);
}
