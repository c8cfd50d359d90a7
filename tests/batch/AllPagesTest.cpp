// A file of several pages (a TIFF) or frames (a GIF, an animated WebP): by
// default its first is converted with a warning that counts them;
// --all-pages writes each into an output of its own, numbered in the name,
// whole or not at all.
#include "support/LibraryTools.h"
#include "support/PngFixtures.h"
#include "support/SamePicture.h"
#include "support/TempDir.h"
#include "support/TiffGifFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>

namespace fs = std::filesystem;

namespace {

const std::string kBatch = NIMARU_BATCH_EXE;

class AllPages : public ::testing::Test {
protected:
    int Run(const std::string& args, const std::string& in = "") const
    {
        return Shell("cd " + m_dir.path() + " && " + in + "env LANG=C " + kBatch + " " + args + " 2>err.txt");
    }
    std::string Err() const { return ReadText(m_dir / "err.txt"); }
    void Put(const std::string& name, const std::vector<uint8_t>& bytes) const { WriteBytes(m_dir / name, bytes); }
    // What the converter writes of a file holding only the given page.
    std::vector<unsigned char> AloneConverted(const std::string& file, int page) const
    {
        const std::string single = "single" + std::to_string(page) + ".tif";
        EXPECT_EQ(Shell("cd " + m_dir.path() + " && tiffcp " + file + "," + std::to_string(page) + " " + single), 0);
        EXPECT_EQ(Run("-q -o single.bmp " + single), 0) << Err();
        return ReadBytes(m_dir / "single.bmp");
    }

    TempDir m_dir;
};

bool TiffToolsPresent()
{
    return Shell("command -v tiffcp tiffset >/dev/null") == 0;
}

// A little-endian TIFF of one strip a page whose page nPage's strip is said
// to lie past the end of the file.
std::vector<uint8_t> WithStripPastTheEnd(std::vector<uint8_t> tiff, int nPage)
{
    const auto number = [&](size_t at, int bytes) {
        unsigned v = 0;
        for (int i = 0; i < bytes; ++i)
            v |= unsigned(tiff[at + size_t(i)]) << (8 * i);
        return v;
    };
    size_t at = number(4, 4);
    for (int page = 0; page < nPage; ++page)
        at = number(at + 2 + 12 * number(at, 2), 4);
    for (unsigned entry = 0, count = number(at, 2); entry < count; ++entry) {
        const size_t e = at + 2 + 12 * entry;
        if (number(e, 2) == 273)  // StripOffsets, one, in the entry itself
            for (int i = 0; i < 4; ++i)
                tiff[e + 8 + size_t(i)] = uint8_t(0x7ffffff0u >> (8 * i));
    }
    return tiff;
}

bool GifToolsPresent()
{
    return Shell("command -v gifbuild >/dev/null") == 0;
}

}  // namespace

TEST_F(AllPages, TheFirstPageIsConvertedAndTheOthersCounted)
{
    Put("scan.tif", EncodeTiff(40, 30, 3));
    Put("anim.gif", EncodeGif(20, 10, 4));
    Put("one.tif", EncodeTiff(40, 30, 1));
    EXPECT_EQ(Run("scan.tif anim.gif one.tif"), 0);
    EXPECT_EQ(Err(),
              "nimaru-batch: scan.tif: warning: holds 3 pages; the first is converted (--all-pages converts "
              "each)\n"
              "nimaru-batch: anim.gif: warning: holds 4 frames; the first is converted (--all-pages converts "
              "each)\n");
    EXPECT_EQ(ReadBytes(m_dir / "scan_bw.bmp"), ReadBytes(m_dir / "one_bw.bmp")) << "the first page";
    EXPECT_TRUE(fs::exists(m_dir / "anim_bw.bmp"));
    // Pages left unread are no damage: --strict converts the first too.
    fs::remove(m_dir / "scan_bw.bmp");
    EXPECT_EQ(Run("--strict scan.tif"), 0) << Err();
    EXPECT_TRUE(fs::exists(m_dir / "scan_bw.bmp"));
    // Standard input's pages are counted as a named file's.
    EXPECT_EQ(Run("-o in.bmp -", "cat scan.tif | "), 0);
    EXPECT_EQ(Err(), "nimaru-batch: -: warning: holds 3 pages; the first is converted (--all-pages converts each)\n");
    EXPECT_EQ(ReadBytes(m_dir / "in.bmp"), ReadBytes(m_dir / "one_bw.bmp"));
}

// A TIFF on standard input is kept whole while it is read (its directories
// lie anywhere), within the memory limit beside its conversion.
TEST_F(AllPages, ATiffOnStandardInputIsKeptWithinTheMemoryLimit)
{
    // 991800 bytes of samples: past the 1 MiB less the 80 KiB its conversion holds.
    Put("large.tif", EncodeTiff(580, 570));
    EXPECT_EQ(Run("--max-memory=1M -o in.bmp -", "cat large.tif | "), 1);
    EXPECT_EQ(Err(),
              "nimaru-batch: -: standard input is kept whole to read its TIFF data, which with its conversion needs "
              "more than the limit of 1 MiB (--max-memory)\n");
    EXPECT_FALSE(fs::exists(m_dir / "in.bmp"));
    EXPECT_EQ(Run("--max-memory=8M -o in.bmp -", "cat large.tif | "), 0) << Err();
    EXPECT_EQ(Run("-q -o named.bmp large.tif"), 0);
    EXPECT_EQ(ReadBytes(m_dir / "in.bmp"), ReadBytes(m_dir / "named.bmp"));
}

// Two pages are already several: the limit and one under it.
TEST_F(AllPages, TwoPagesAreSeveralAndOneIsNot)
{
    Put("two.tif", EncodeTiff(40, 30, 2));
    Put("one.tif", EncodeTiff(40, 30, 1));
    EXPECT_EQ(Run("two.tif one.tif"), 0);
    EXPECT_EQ(Err(),
              "nimaru-batch: two.tif: warning: holds 2 pages; the first is converted (--all-pages converts "
              "each)\n");
    EXPECT_EQ(Run("--all-pages two.tif one.tif"), 0) << Err();
    EXPECT_EQ(Err(), "");
    for (const char* name : {"two_p1_bw.bmp", "two_p2_bw.bmp", "one_bw.bmp"})
        EXPECT_TRUE(fs::exists(m_dir / name)) << name;
    EXPECT_FALSE(fs::exists(m_dir / "one_p1_bw.bmp"));
    // A name without an ending takes the number at its end, also in a folder with a dot.
    fs::create_directory(m_dir / "scans.v2");
    EXPECT_EQ(Run("--all-pages --format=pbm -o scans.v2/page two.tif"), 0) << Err();
    for (const char* name : {"scans.v2/page_p1", "scans.v2/page_p2"})
        EXPECT_TRUE(fs::exists(m_dir / name)) << name;
}

TEST_F(AllPages, EachPageIsWrittenUnderItsNumberPaddedToTheCount)
{
    if (!TiffToolsPresent())
        GTEST_SKIP() << "libtiff's tools (libtiff-tools) are not installed";
    Put("scan.tif", EncodeTiff(40, 30, 3, true));
    Put("long.tif", EncodeTiff(8, 8, 12));
    Put("nine.tif", EncodeTiff(8, 8, 9));
    Put("ten.tif", EncodeTiff(8, 8, 10));
    EXPECT_EQ(Run("--all-pages scan.tif long.tif nine.tif ten.tif"), 0) << Err();
    EXPECT_EQ(Err(), "");
    for (int page = 0; page < 3; ++page)
        EXPECT_TRUE(SamePicture(AloneConverted("scan.tif", page),
                                ReadBytes(m_dir / ("scan_p" + std::to_string(page + 1) + "_bw.bmp"))))
            << page;
    for (const char* name : {"long_p01_bw.bmp", "long_p09_bw.bmp", "long_p10_bw.bmp", "long_p12_bw.bmp"})
        EXPECT_TRUE(fs::exists(m_dir / name)) << name;
    EXPECT_FALSE(fs::exists(m_dir / "long_bw.bmp"));
    EXPECT_FALSE(fs::exists(m_dir / "long_p13_bw.bmp"));
    // Nine pages take one digit, ten take two.
    for (const char* name : {"nine_p1_bw.bmp", "nine_p9_bw.bmp", "ten_p01_bw.bmp", "ten_p10_bw.bmp"})
        EXPECT_TRUE(fs::exists(m_dir / name)) << name;
    EXPECT_FALSE(fs::exists(m_dir / "ten_p1_bw.bmp"));

    // -o's name takes the number before its ending; -d and --keep-ending
    // keep theirs.
    EXPECT_EQ(Run("--all-pages -o out.png scan.tif"), 0) << Err();
    for (const char* name : {"out_p1.png", "out_p2.png", "out_p3.png"})
        EXPECT_TRUE(fs::exists(m_dir / name)) << name;
    // A name given that looks like a default one is still the user's.
    EXPECT_EQ(Run("--all-pages -o given_bw.bmp scan.tif"), 0) << Err();
    EXPECT_TRUE(fs::exists(m_dir / "given_bw_p1.bmp"));
    EXPECT_FALSE(fs::exists(m_dir / "given_p1_bw.bmp"));
    EXPECT_EQ(Run("--all-pages --keep-ending -d made scan.tif"), 0) << Err();
    EXPECT_TRUE(SamePicture(ReadBytes(m_dir / "scan_p2_bw.bmp"), ReadBytes(m_dir / "made/scan_tif_p2_bw.bmp")));

    // -n converts again only the page whose output is missing.
    fs::remove(m_dir / "scan_p2_bw.bmp");
    const auto kept = fs::last_write_time(m_dir / "scan_p1_bw.bmp");
    EXPECT_EQ(Run("-n --all-pages scan.tif"), 0) << Err();
    EXPECT_TRUE(fs::exists(m_dir / "scan_p2_bw.bmp"));
    EXPECT_EQ(fs::last_write_time(m_dir / "scan_p1_bw.bmp"), kept);
    // The first and the last missing: the pages passed over between them,
    // side by side with the first, pass their turns on.
    const std::vector<unsigned char> first = ReadBytes(m_dir / "long_p01_bw.bmp");
    fs::remove(m_dir / "long_p01_bw.bmp");
    fs::remove(m_dir / "long_p12_bw.bmp");
    EXPECT_EQ(Run("-n -j 4 --all-pages long.tif"), 0) << Err();
    EXPECT_EQ(ReadBytes(m_dir / "long_p01_bw.bmp"), first);
    EXPECT_TRUE(fs::exists(m_dir / "long_p12_bw.bmp"));
}

// Each page read in its turn from one walk of the file is the page read
// alone, however the pages before it differ from it.
TEST_F(AllPages, PagesOfEveryKindInOneFileAreEachAsReadAlone)
{
    if (!TiffToolsPresent())
        GTEST_SKIP() << "libtiff's tools (libtiff-tools) are not installed";
    Put("rgb.tif", EncodeTiff(40, 30, 2));
    Put("fax.tif", EncodeTiff(97, 61, 1, true));
    Put("tall.tif", EncodeTiff(7, 90, 1));
    ASSERT_EQ(Shell("cd " + m_dir.path() + " && tiffcp rgb.tif,0 fax.tif tall.tif rgb.tif,1 mixed.tif"), 0);
    EXPECT_EQ(Run("--all-pages mixed.tif"), 0) << Err();
    EXPECT_EQ(Err(), "");
    for (int page = 0; page < 4; ++page)
        EXPECT_EQ(AloneConverted("mixed.tif", page),
                  ReadBytes(m_dir / ("mixed_p" + std::to_string(page + 1) + "_bw.bmp")))
            << page;
    // -n passes over the pages already written, however many.
    const std::vector<unsigned char> last = ReadBytes(m_dir / "mixed_p4_bw.bmp");
    fs::remove(m_dir / "mixed_p4_bw.bmp");
    EXPECT_EQ(Run("-n --all-pages mixed.tif"), 0) << Err();
    EXPECT_EQ(ReadBytes(m_dir / "mixed_p4_bw.bmp"), last);
}

// Page 2's strip lies past the end: page 1 is written whole, page 2 fails
// with its reason, and the pages after it are read as they would be alone.
TEST_F(AllPages, APageDamagedInTheMiddleFailsAloneWithItsReason)
{
    Put("whole.tif", EncodeTiff(40, 30, 4));
    Put("broken.tif", WithStripPastTheEnd(EncodeTiff(40, 30, 4), 1));
    EXPECT_EQ(Run("--all-pages whole.tif"), 0) << Err();
    EXPECT_EQ(Run("--all-pages -j 1 broken.tif"), 1);
    EXPECT_EQ(Err(),
              "nimaru-batch: broken.tif (page 2 of 4): damaged TIFF file: the data ends early\n"
              "nimaru-batch: 3 files converted, 1 failed, 0 skipped in " +
                  Err().substr(Err().rfind(" in ") + 4));
    for (const char* page : {"1", "3", "4"})
        EXPECT_EQ(ReadBytes(m_dir / ("broken_p" + std::string(page) + "_bw.bmp")),
                  ReadBytes(m_dir / ("whole_p" + std::string(page) + "_bw.bmp")))
            << page;
    EXPECT_FALSE(fs::exists(m_dir / "broken_p2_bw.bmp"));
}

// Page 1 names its document in text without an end: libtiff says so as it
// reads that page, and only page 1 is damaged for --strict.
TEST_F(AllPages, APageWarnsOfItsOwnDamageOnly)
{
    if (!TiffToolsPresent())
        GTEST_SKIP() << "libtiff's tools (libtiff-tools) are not installed";
    const std::vector<uint8_t> tiff = EncodeTiff(40, 30, 2);
    Put("two.tif", tiff);
    ASSERT_EQ(Shell("cd " + m_dir.path() + " && tiffset -d 0 -s 269 abc two.tif"), 0);
    std::vector<uint8_t> bytes = ReadBytes(m_dir / "two.tif");
    // "abc" and its end, in the entry itself: the end becomes a "d".
    const std::string abc = std::string("abc") + '\0';
    const auto found = std::search(bytes.begin(), bytes.end(), abc.begin(), abc.end());
    ASSERT_NE(found, bytes.end());
    found[3] = 'd';
    Put("two.tif", bytes);
    EXPECT_EQ(Run("--all-pages --strict two.tif"), 1);
    EXPECT_EQ(Err(),
              "nimaru-batch: two.tif (page 1 of 2): damaged data decoded past (ASCII value for tag \"DocumentName\" "
              "does not end in null byte) (--strict)\n"
              "nimaru-batch: 1 file converted, 1 failed, 0 skipped in " +
                  Err().substr(Err().rfind(" in ") + 4));
    EXPECT_TRUE(fs::exists(m_dir / "two_p2_bw.bmp"));
}

// Frames that depend on the ones before them (undone to what was before,
// cleared to the background) come out the same whether their jobs run
// one at a time or side by side, and -n makes a missing one again as it was.
TEST_F(AllPages, AnimationFramesAreTheSameWhateverRunsThem)
{
    if (!GifToolsPresent())
        GTEST_SKIP() << "giflib's tools (giflib-tools) are not installed";
    std::string text =
        "screen width 8\nscreen height 6\nscreen map\n\trgb 255 255 255\n\trgb 000 000 000\n"
        "\trgb 255 000 000\n\trgb 000 000 255\nend\n"
        "image # 1\nimage bits 8 by 6 hex\n";
    for (int y = 0; y < 6; ++y)
        text += "0202020202020202\n";
    for (int frame = 0; frame < 11; ++frame) {
        const int x = frame % 6, y = frame % 4;
        text += "graphics control\n\tdisposal mode " +
                std::to_string(frame % 3 == 0   ? 3
                               : frame % 3 == 1 ? 2
                                                : 1) +
                "\nend\nimage # " + std::to_string(frame + 2) + "\nimage left " + std::to_string(x) + "\nimage top " +
                std::to_string(y) + "\nimage bits 2 by 2 hex\n0" + std::to_string(1 + frame % 3) + "03\n0100\n";
    }
    Put("anim.txt", std::vector<uint8_t>(text.begin(), text.end()));
    ASSERT_EQ(Shell("cd " + m_dir.path() + " && gifbuild anim.txt > anim.gif 2>/dev/null"), 0);
    EXPECT_EQ(Run("--all-pages -j 1 -d one anim.gif"), 0) << Err();
    EXPECT_EQ(Run("--all-pages -j 4 -d four anim.gif"), 0) << Err();
    std::set<std::vector<unsigned char>> seen;
    for (int frame = 1; frame <= 12; ++frame) {
        const std::string name = "anim_p" + std::string(frame < 10 ? "0" : "") + std::to_string(frame) + "_bw.bmp";
        EXPECT_EQ(ReadBytes(m_dir / ("one/" + name)), ReadBytes(m_dir / ("four/" + name))) << name;
        seen.insert(ReadBytes(m_dir / ("one/" + name)));
    }
    EXPECT_GT(seen.size(), 6u) << "the frames differ";
    const std::vector<unsigned char> seventh = ReadBytes(m_dir / "one/anim_p07_bw.bmp");
    fs::remove(m_dir / "one/anim_p07_bw.bmp");
    EXPECT_EQ(Run("-n --all-pages -d one anim.gif"), 0) << Err();
    EXPECT_EQ(ReadBytes(m_dir / "one/anim_p07_bw.bmp"), seventh);
}

// Frame 2 is past the pixel limit: it is refused before its data is read,
// and frame 3, which hides it, is read as it would be alone.
TEST_F(AllPages, AFrameRefusedByALimitLeavesTheFramesThatHideIt)
{
    if (!GifToolsPresent())
        GTEST_SKIP() << "giflib's tools (giflib-tools) are not installed";
    std::string text = "screen width 8\nscreen height 8\nscreen map\n\trgb 255 255 255\n\trgb 000 000 000\nend\n";
    const auto frame = [&](int w, int h) {
        text += "image # 1\nimage bits " + std::to_string(w) + " by " + std::to_string(h) + " hex\n";
        for (int y = 0; y < h; ++y)
            for (int x = 0; x <= w; ++x)
                text += x == w ? "\n" : (x + y) % 3 ? "00" : "01";
    };
    frame(8, 8);
    frame(30, 4);
    frame(8, 8);
    Put("wide.txt", std::vector<uint8_t>(text.begin(), text.end()));
    ASSERT_EQ(Shell("cd " + m_dir.path() + " && gifbuild wide.txt > wide.gif 2>/dev/null"), 0);
    EXPECT_EQ(Run("--all-pages --max-pixels=100 wide.gif"), 1);
    EXPECT_EQ(Err(),
              "nimaru-batch: wide.gif (frame 2 of 3): 30 x 4 pixels (120) is more than the limit of 100 pixels "
              "(--max-pixels)\n"
              "nimaru-batch: 2 files converted, 1 failed, 0 skipped in " +
                  Err().substr(Err().rfind(" in ") + 4));
    EXPECT_EQ(ReadBytes(m_dir / "wide_p1_bw.bmp"), ReadBytes(m_dir / "wide_p3_bw.bmp")) << "frames 1 and 3 are alike";
    EXPECT_FALSE(fs::exists(m_dir / "wide_p2_bw.bmp"));
}

// Room for one page at a time: a page waits for its turn holding nothing,
// so the page being read never waits for what a later one holds. One byte
// less and no page fits.
TEST_F(AllPages, PagesWaitingForTheirTurnHoldNoMemory)
{
    Put("six.tif", EncodeTiff(40, 30, 6));
    EXPECT_EQ(Run("--all-pages -d alone six.tif"), 0) << Err();
    // 81920 bytes of conversion (a 256 x 256 plane and its placement) and
    // 4120 of decoding: the strip's 3600, two rows of samples, a row of
    // packed pixels and the sink's row.
    EXPECT_EQ(Run("--all-pages -j 4 --max-memory=86040 six.tif"), 0) << Err();
    for (int page = 1; page <= 6; ++page) {
        const std::string name = "six_p" + std::to_string(page) + "_bw.bmp";
        EXPECT_EQ(ReadBytes(m_dir / name), ReadBytes(m_dir / ("alone/" + name))) << name;
    }
    EXPECT_EQ(Run("--all-pages -j 4 --max-memory=86039 -d less six.tif"), 1);
    EXPECT_EQ(Err().substr(0, Err().find('\n') + 1),
              "nimaru-batch: six.tif (page 1 of 6): decoding 40 x 30 pixels needs 4120 bytes beside the 81920 bytes "
              "its conversion holds, more than the limit of 86039 bytes (--max-memory)\n");
}

TEST_F(AllPages, AFrameThatFailsIsNamedAndTheOthersAreWritten)
{
    std::vector<uint8_t> gif = EncodeGif(20, 10, 3);
    gif.resize(gif.size() - 8);
    Put("cut.gif", gif);
    EXPECT_EQ(Run("--all-pages cut.gif"), 1);
    EXPECT_EQ(Err(),
              "nimaru-batch: cut.gif (frame 3 of 3): damaged GIF file: the data ends early\n"
              "nimaru-batch: 2 files converted, 1 failed, 0 skipped in " +
                  Err().substr(Err().rfind(" in ") + 4));
    EXPECT_TRUE(fs::exists(m_dir / "cut_p1_bw.bmp"));
    EXPECT_TRUE(fs::exists(m_dir / "cut_p2_bw.bmp"));
    EXPECT_FALSE(fs::exists(m_dir / "cut_p3_bw.bmp"));
}

TEST_F(AllPages, PagesThatCannotAllBeWrittenAreRefusedBeforeAnyIs)
{
    Put("scan.tif", EncodeTiff(40, 30, 3));
    Put("million.tif", WithEmptyPagesAfter(EncodeTiff(8, 8, 1), 1'000'000));
    EXPECT_EQ(Run("--all-pages -o - scan.tif >out.bmp"), 1);
    EXPECT_EQ(Err(), "nimaru-batch: scan.tif: holds 3 pages: --all-pages cannot write them to standard output\n");
    EXPECT_EQ(Run("--all-pages million.tif"), 1);
    EXPECT_EQ(Err(), "nimaru-batch: million.tif: holds more than 10000 pages, more than --all-pages converts\n");
    EXPECT_EQ(m_dir.EntryCount(), 4u) << "nothing written but the redirections";
    // Without --all-pages the first is converted, the count bounded.
    EXPECT_EQ(Run("million.tif"), 0);
    EXPECT_EQ(Err(),
              "nimaru-batch: million.tif: warning: holds at least 10000 pages; the first is converted "
              "(--all-pages converts each)\n");
}

// Each frame covers the whole canvas unblended, so the frame webpmux takes
// out, decoded by dwebp, is the picture the animation shows there.
TEST_F(AllPages, EachWebpFrameIsTheFrameWebpmuxTakesOut)
{
    for (const char* tool : {"cwebp", "dwebp", "webpmux"})
        ASSERT_TRUE(HasTool(tool)) << tool << " is missing (package webp)";
    const struct {
        int type;
        unsigned (*sample)(int, int, int);
    } frames[] = {
        {2, [](int x, int y, int c) { return unsigned(x * 6 + y * (c + 2) * 5); }},
        {6,
         [](int x, int y, int c) { return c == 3 ? unsigned(x * 7 + y * 3) % 256 : unsigned(255 - x * 5 - c * 30); }},
        {2, [](int x, int y, int c) { return unsigned((x / 4 + y / 4 + c) % 2) * 255; }},
    };
    std::string mux = "webpmux";
    for (int i = 0; i < 3; ++i) {
        const std::string name = "f" + std::to_string(i + 1);
        Put(name + ".png", EncodePng({40, 30, frames[i].type, 8, false, {}, {}}, frames[i].sample));
        ASSERT_EQ(Shell("cd " + m_dir.path() + " && cwebp -quiet -lossless " + name + ".png -o " + name + ".webp"), 0);
        mux += " -frame " + name + ".webp +100+0+0+0-b";
    }
    ASSERT_EQ(Shell("cd " + m_dir.path() + " && " + mux + " -loop 0 -o anim.webp >/dev/null 2>&1"), 0);
    EXPECT_EQ(Run("anim.webp"), 0) << Err();
    EXPECT_EQ(Err(),
              "nimaru-batch: anim.webp: warning: holds 3 frames; the first is converted (--all-pages converts "
              "each)\n");
    EXPECT_EQ(Run("--all-pages anim.webp"), 0) << Err();
    EXPECT_EQ(Err(), "");
    for (int frame = 1; frame <= 3; ++frame) {
        SCOPED_TRACE(frame);
        const std::string n = std::to_string(frame);
        ASSERT_EQ(Shell("cd " + m_dir.path() + " && webpmux -get frame " + n + " anim.webp -o g" + n +
                        ".webp >/dev/null 2>&1 && dwebp -quiet g" + n + ".webp -o g" + n + ".png"),
                  0);
        ASSERT_EQ(Run("-q -o g" + n + "_bw.bmp g" + n + ".png"), 0) << Err();
        EXPECT_EQ(ReadBytes(m_dir / ("anim_p" + n + "_bw.bmp")), ReadBytes(m_dir / ("g" + n + "_bw.bmp")));
    }
    EXPECT_NE(ReadBytes(m_dir / "anim_p1_bw.bmp"), ReadBytes(m_dir / "anim_p2_bw.bmp")) << "the frames differ";
    EXPECT_NE(ReadBytes(m_dir / "anim_p2_bw.bmp"), ReadBytes(m_dir / "anim_p3_bw.bmp")) << "the frames differ";
}

// Without -o, a paged file in a format that takes frames is one output of
// frames under the name its single output has: the bytes -o writes.
TEST_F(AllPages, APagedFilesFramesAreOneOutputUnderItsOwnName)
{
    Put("scan.tif", EncodeTiff(40, 30, 3, true));
    Put("anim.gif", EncodeGif(40, 30, 3));
    fs::create_directory(m_dir / "ref");
    for (const auto& [format, ending] : {std::pair<std::string, std::string>{"c", ".h"}, {"raw", ".bin"}})
        for (const std::string stem : {"scan", "anim"}) {
            const std::string input = stem + (stem == "scan" ? ".tif" : ".gif"), output = stem + "_bw" + ending;
            SCOPED_TRACE(output);
            const std::string common = "--size=32x16 --all-pages --format=" + format + " ";
            ASSERT_EQ(Run(common + "-o ref/" + output + " " + input), 0) << Err();
            ASSERT_EQ(Run(common + input), 0) << Err();
            EXPECT_EQ(Err(), "");
            EXPECT_EQ(ReadBytes(m_dir / output), ReadBytes(m_dir / ("ref/" + output)));
            if (format == "raw")
                EXPECT_EQ(ReadBytes(m_dir / output).size(), 3u * 64u) << "three frames of 32 x 16";
            else
                EXPECT_NE(ReadText(m_dir / output).find("_BW_FRAMES 3\n"), std::string::npos);
            EXPECT_FALSE(fs::exists(m_dir / (stem + "_p1_bw" + ending)));
        }
}

// -R over a folder: each paged file its own frames, a file of one page its
// ordinary output, and two paged files of one name kept apart as any two.
TEST_F(AllPages, EachFileOfAFolderHasItsOwnOutputOfFrames)
{
    fs::create_directory(m_dir / "shots");
    Put("shots/scan.tif", EncodeTiff(40, 30, 3));
    Put("shots/anim.gif", EncodeGif(40, 30, 2));
    Put("shots/one.tif", EncodeTiff(40, 30, 1));
    EXPECT_EQ(Run("--format=c -d alone shots/one.tif"), 0) << Err();
    EXPECT_EQ(Run("--format=c --all-pages -o scan_bw.h shots/scan.tif"), 0) << Err();
    EXPECT_EQ(Run("--format=c --all-pages -R shots"), 0) << Err();
    EXPECT_EQ(Err(), "");
    EXPECT_EQ(ReadBytes(m_dir / "shots/one_bw.h"), ReadBytes(m_dir / "alone/one_bw.h"));
    EXPECT_EQ(ReadBytes(m_dir / "shots/scan_bw.h"), ReadBytes(m_dir / "scan_bw.h"));
    EXPECT_NE(ReadText(m_dir / "shots/anim_bw.h").find("#define ANIM_BW_FRAMES 2\n"), std::string::npos);
    EXPECT_EQ(std::distance(fs::directory_iterator(m_dir / "shots"), fs::directory_iterator()), 6)
        << "three pictures, three headers";

    Put("shots/scan.gif", EncodeGif(40, 30, 2));
    EXPECT_EQ(Run("--size=32x16 --format=raw --all-pages -d out shots/scan.gif shots/scan.tif"), 1);
    EXPECT_EQ(Err(),
              "nimaru-batch: shots/scan.tif: same output file as shots/scan.gif (out/scan_bw.bin); --keep-ending keeps "
              "them apart\nnimaru-batch: 2 files converted, 1 failed, 0 skipped in " +
                  Err().substr(Err().rfind(" in ") + 4));
    EXPECT_EQ(ReadBytes(m_dir / "out/scan_bw.bin").size(), 2u * 64u) << "the GIF's two frames of 32 x 16";
}

// -n judges the output of frames by all its frames: kept whole, made again
// when cut short or holding fewer frames than the file has pages.
TEST_F(AllPages, NoClobberJudgesTheFramesAsOneOutput)
{
    Put("anim.gif", EncodeGif(40, 30, 3));
    ASSERT_EQ(Run("--format=c --all-pages anim.gif"), 0) << Err();
    const std::vector<unsigned char> whole = ReadBytes(m_dir / "anim_bw.h");
    const auto kept = fs::last_write_time(m_dir / "anim_bw.h");
    EXPECT_EQ(Run("-n -v --format=c --all-pages anim.gif"), 0);
    EXPECT_EQ(Err(),
              "nimaru-batch: 0 files converted, 0 failed, 3 skipped in " + Err().substr(Err().rfind(" in ") + 4));
    EXPECT_EQ(fs::last_write_time(m_dir / "anim_bw.h"), kept);

    WriteBytes(m_dir / "anim_bw.h", {whole.begin(), whole.end() - 9});
    EXPECT_EQ(Run("-n -v --format=c --all-pages anim.gif"), 0);
    EXPECT_EQ(ReadBytes(m_dir / "anim_bw.h"), whole);
    const std::string said = Err();
    EXPECT_EQ(said.find(": converted again: "), said.rfind(": converted again: ")) << said;
    EXPECT_EQ(said.rfind("nimaru-batch: anim.gif (frame 1 of 3): converted again: anim_bw.h is there, but ", 0), 0u)
        << said;

    Put("two.gif", EncodeGif(40, 30, 2));
    ASSERT_EQ(Run("--format=c --all-pages -o anim_bw.h two.gif"), 0) << Err();
    EXPECT_EQ(Run("-n --format=c --all-pages anim.gif"), 0);
    EXPECT_EQ(ReadBytes(m_dir / "anim_bw.h"), whole);
}

// A frame that fails leaves the output as it was, as with -o.
TEST_F(AllPages, AFrameThatFailsLeavesNoOutputOfFrames)
{
    std::vector<uint8_t> gif = EncodeGif(20, 10, 3);
    gif.resize(gif.size() - 8);
    Put("cut.gif", gif);
    Put("cut_bw.bin", {1, 2, 3});
    Put("scan.tif", EncodeTiff(20, 10, 2));
    EXPECT_EQ(Run("--format=raw --all-pages -j 1 -o out/cut_bw.bin cut.gif"), 1);
    const std::string withOutput = Err();
    EXPECT_EQ(Run("--format=raw --all-pages -j 1 -d out cut.gif scan.tif"), 1);
    EXPECT_EQ(Err(),
              "nimaru-batch: cut.gif (frame 3 of 3): damaged GIF file: the data ends early\n"
              "nimaru-batch: out/cut_bw.bin: not written: 1 of 3 frames failed\n"
              "nimaru-batch: 2 files converted, 1 failed, 0 skipped in " +
                  Err().substr(Err().rfind(" in ") + 4));
    EXPECT_EQ(withOutput.substr(0, withOutput.rfind("nimaru-batch: 0 files")),
              Err().substr(0, Err().find("nimaru-batch: 2 files")));
    EXPECT_FALSE(fs::exists(m_dir / "out/cut_bw.bin"));
    EXPECT_TRUE(fs::exists(m_dir / "out/scan_bw.bin"));
    EXPECT_EQ(Run("--format=raw --all-pages cut.gif"), 1);
    EXPECT_EQ(ReadBytes(m_dir / "cut_bw.bin"), (std::vector<unsigned char>{1, 2, 3}));

    // Frames that cannot be written are not counted as converted.
    Put("one.tif", EncodeTiff(20, 10, 1));
    fs::create_directories(m_dir / "held/scan_bw.bin");
    EXPECT_EQ(Run("--format=raw --all-pages -d held scan.tif one.tif"), 1);
    EXPECT_EQ(Err(),
              "nimaru-batch: cannot write held/scan_bw.bin: Is a directory\n"
              "nimaru-batch: 1 file converted, 1 failed, 0 skipped in " +
                  Err().substr(Err().rfind(" in ") + 4));
}
