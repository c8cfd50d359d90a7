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

#include <filesystem>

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
    return Shell("command -v tiffcp >/dev/null") == 0;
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
    EXPECT_EQ(Run("--all-pages scan.tif long.tif"), 0) << Err();
    EXPECT_EQ(Err(), "");
    for (int page = 0; page < 3; ++page)
        EXPECT_TRUE(SamePicture(AloneConverted("scan.tif", page),
                                ReadBytes(m_dir / ("scan_p" + std::to_string(page + 1) + "_bw.bmp"))))
            << page;
    for (const char* name : {"long_p01_bw.bmp", "long_p09_bw.bmp", "long_p10_bw.bmp", "long_p12_bw.bmp"})
        EXPECT_TRUE(fs::exists(m_dir / name)) << name;
    EXPECT_FALSE(fs::exists(m_dir / "long_bw.bmp"));
    EXPECT_FALSE(fs::exists(m_dir / "long_p13_bw.bmp"));

    // -o's name takes the number before its ending; -d and --keep-ending
    // keep theirs.
    EXPECT_EQ(Run("--all-pages -o out.png scan.tif"), 0) << Err();
    for (const char* name : {"out_p1.png", "out_p2.png", "out_p3.png"})
        EXPECT_TRUE(fs::exists(m_dir / name)) << name;
    EXPECT_EQ(Run("--all-pages --keep-ending -d made scan.tif"), 0) << Err();
    EXPECT_TRUE(SamePicture(ReadBytes(m_dir / "scan_p2_bw.bmp"), ReadBytes(m_dir / "made/scan_tif_p2_bw.bmp")));

    // -n converts again only the page whose output is missing.
    fs::remove(m_dir / "scan_p2_bw.bmp");
    const auto kept = fs::last_write_time(m_dir / "scan_p1_bw.bmp");
    EXPECT_EQ(Run("-n --all-pages scan.tif"), 0) << Err();
    EXPECT_TRUE(fs::exists(m_dir / "scan_p2_bw.bmp"));
    EXPECT_EQ(fs::last_write_time(m_dir / "scan_p1_bw.bmp"), kept);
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
