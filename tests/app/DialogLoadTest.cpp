// Reading the head of the queue: every kind the converter reads, and each failure named.
#include "DialogFixture.h"

#include "imagefile/ReadLimits.h"
#include "platform/core/Language.h"
#include "platform/ui/Resources.h"
#include "support/BmpBuilder.h"
#include "support/HeifFixtures.h"
#include "support/JpegFixtures.h"
#include "support/PngFixtures.h"
#include "support/TiffGifFixtures.h"

#include <algorithm>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

// A fax of several pages and an animation queue one entry per page and
// frame, named as the converter's messages name them; each shows and saves
// that page, under the name and in the bytes of the converter's --all-pages.
TEST_F(DialogTest, TiffPagesAndGifFramesQueuePageEntriesSavedAsTheConverterWritesThem)
{
    WriteBytes(m_dir / "fax.tif", EncodeTiff(200, 280, 3, true));
    WriteBytes(m_dir / "anim.gif", EncodeGif(120, 90, 2));
    WriteBmp(m_dir / "one.bmp", 40, 30, 10);
    Drop({m_dir / "fax.tif", m_dir / "anim.gif", m_dir / "one.bmp"});
    const std::string fax = m_dir / "fax.tif", anim = m_dir / "anim.gif";
    EXPECT_EQ(Queue(),
              (std::vector<std::string>{fax + " (page 1 of 3)", fax + " (page 2 of 3)", fax + " (page 3 of 3)",
                                        anim + " (frame 1 of 2)", anim + " (frame 2 of 2)", m_dir / "one.bmp"}));
    EXPECT_TRUE(m_boxes.empty());

    const std::string converted = m_dir / "batch";
    const std::string cmd = std::string(NIMARU_BATCH_EXE) + " -q --all-pages -d '" + converted + "' '" + fax + "' '" +
                            anim + "' '" + (m_dir / "one.bmp") + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    const char* const outputs[] = {"fax_p1_bw.bmp",  "fax_p2_bw.bmp",  "fax_p3_bw.bmp",
                                   "anim_p1_bw.bmp", "anim_p2_bw.bmp", "one_bw.bmp"};
    std::vector<BYTE> before;
    for (const char* output : outputs) {
        ASSERT_TRUE(m_dlg.m_bLoaded) << output;
        const std::vector<BYTE> expected = ReadBytes(converted + "/" + output);
        EXPECT_EQ(Shown(), expected) << output;
        EXPECT_NE(Shown(), before) << output << ": a page of its own, not the one before";
        before = Shown();
        Click(IDOK);
        EXPECT_EQ(ReadBytes(m_dir / output), expected) << output;
    }
    EXPECT_EQ(Queue(), std::vector<std::string>{});
    EXPECT_FALSE(std::filesystem::exists(m_dir / "fax_bw.bmp"));
}

// Save & Next while a page still loads moves on to the next page, not to
// the page still being read: nothing is saved, and the next page is shown.
TEST_F(DialogTest, PageEntrySkippedWhileLoadingShowsTheNextPage)
{
    WriteBytes(m_dir / "fax.tif", EncodeTiff(200, 280, 3, true));
    const std::string converted = m_dir / "batch";
    const std::string cmd =
        std::string(NIMARU_BATCH_EXE) + " -q --all-pages -d '" + converted + "' '" + (m_dir / "fax.tif") + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    Drop({m_dir / "fax.tif"}, false);
    ASSERT_TRUE(m_dlg.m_bLoading);
    Click(IDOK);
    ASSERT_TRUE(m_dlg.m_bLoaded);
    EXPECT_EQ(Queue().size(), 2u);
    EXPECT_EQ(Shown(), ReadBytes(converted + "/fax_p2_bw.bmp"));
    EXPECT_FALSE(std::filesystem::exists(m_dir / "fax_p1_bw.bmp"));
}

// A folder's fax takes its pages' places among the folder's pictures, and
// what was dropped after the folder comes after them all.
TEST_F(DialogTest, FolderPageEntriesKeepTheDropsOrder)
{
    std::filesystem::create_directory(m_dir / "scans");
    WriteBytes(m_dir / "scans/a.tif", EncodeTiff(30, 20, 2));
    WriteBmp(m_dir / "scans/b.bmp", 20, 20, 0);
    WriteBmp(m_dir / "after.bmp", 20, 20, 40);
    Drop({m_dir / "scans", m_dir / "after.bmp"});
    EXPECT_EQ(Queue(),
              (std::vector<std::string>{m_dir / "scans/a.tif (page 1 of 2)", m_dir / "scans/a.tif (page 2 of 2)",
                                        m_dir / "scans/b.bmp", m_dir / "after.bmp"}));
}

// Pages named in the dialog's language: the converter's Japanese.
TEST_F(DialogTest, PageEntriesAreNamedInTheDialogsLanguage)
{
    AfxSetLanguage("ja");
    WriteBytes(m_dir / "fax.tif", EncodeTiff(30, 20, 2));
    Drop({m_dir / "fax.tif"});
    AfxSetLanguage("");
    const std::vector<std::string> queue = Queue();
    ASSERT_EQ(queue.size(), 2u);
    EXPECT_NE(queue[0], queue[1]);
    EXPECT_NE(queue[0], m_dir / "fax.tif (page 1 of 2)") << "translated";
    EXPECT_EQ(queue[1].rfind(m_dir / "fax.tif", 0), 0u) << queue[1];
}

// A file of more pages than the converter's --all-pages takes is one entry,
// its first page, saved under the file's own name, with the converter's
// warning once.
TEST_F(DialogTest, FileOfMorePagesThanCountedIsQueuedAsItsFirstPage)
{
    WriteBytes(m_dir / "many.tif", WithEmptyPagesAfter(EncodeTiff(30, 20), kCountedPages));
    WriteBytes(m_dir / "last.tif", WithEmptyPagesAfter(EncodeTiff(30, 20), kCountedPages - 1));
    Drop({m_dir / "many.tif"});
    EXPECT_EQ(Queue(), (std::vector<std::string>{m_dir / "many.tif"}));
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(std::string(m_boxes[0].text),
              m_dir / "many.tif : holds at least 10000 pages; the first is converted (--all-pages converts each)");
    ASSERT_TRUE(m_dlg.m_bLoaded);
    EXPECT_EQ(Shown(), Batch({}, m_dir / "many.tif"));
    Click(IDOK);
    EXPECT_TRUE(std::filesystem::exists(m_dir / "many_bw.bmp"));

    // Exactly as many as are counted: each a page of its own.
    m_boxes.clear();
    Drop({m_dir / "last.tif"});
    EXPECT_TRUE(m_boxes.empty());
    EXPECT_EQ(Queue().size(), static_cast<size_t>(kCountedPages));
    EXPECT_EQ(Queue().back(), m_dir / "last.tif (page 10000 of 10000)");
}

TEST_F(DialogTest, ReadFailureShowsTheErrorArtWithTheFileAndABlankPreview)
{
    // The reason is the converter's, in Japanese through the catalogue.
    AfxSetLanguage("ja");
    WriteBmp(m_dir / "good.bmp", 40, 40, 0);
    Drop({m_dir / "good.bmp"});
    WriteBytes(m_dir / "bad.jpg", {'n', 'o', 't'});
    Drop({m_dir / "bad.jpg"});
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_STREQ(m_boxes[0].caption, "エラー");
    EXPECT_EQ(m_boxes[0].type, 16u);
    CString expected;
    expected.Format(kErrorTemplate, "JPEG ファイルではありません", "JPEGファイルが読めねえぞゴルァ！");
    EXPECT_STREQ(m_boxes[0].text, expected + (m_dir / "bad.jpg : JPEG ファイルではありません").c_str());
    AfxSetLanguage("");
    EXPECT_FALSE(m_dlg.m_bLoaded);
    EXPECT_TRUE(SamePicture(std::vector<BYTE>(196608, 0), Work(), 768)) << "nothing of the previous file stays";

    // Saving now writes nothing for the bad file and moves on.
    Click(IDOK);
    EXPECT_FALSE(std::filesystem::exists(m_dir / "bad_bw.bmp"));
    EXPECT_EQ(Queue(), (std::vector<std::string>{m_dir / "good.bmp"}));
    EXPECT_TRUE(m_dlg.m_bLoaded);
}

TEST_F(DialogTest, ReaderFollowsTheEndingAndGetsThePathAsListed)
{
    std::filesystem::create_directory(m_dir / "scans.jpg");
    WriteBmp(m_dir / "scans.jpg/Page.BMP", 20, 30, 0);
    Drop({m_dir / "scans.jpg/Page.BMP"});
    EXPECT_TRUE(m_boxes.empty());
    EXPECT_TRUE(m_dlg.m_bLoaded);
}

// What only the converter read before: the dialog reads it through the
// same readers, to the same bytes.
TEST_F(DialogTest, EveryKindTheConverterReadsIsReadAlike)
{
    // A 4-bit and a run-length 8-bit BMP, a PNG, a CMYK JPEG, a photo held
    // on its side (Exif orientation 6), and a phone's HEIC held so too
    // (its rotation), an AVIF with transparency.
    BmpBuilder four;
    four.bitCount = 4;
    four.width = 6;
    four.height = 4;
    four.palette = RampPalette(16);
    four.rows = {{0x01, 0x23, 0x45, 0}, {0x67, 0x89, 0xAB, 0}, {0xCD, 0xEF, 0x01, 0}, {0xF0, 0x0F, 0x55, 0}};
    WriteBytes(m_dir / "four.bmp", four.Build());
    BmpBuilder rle;
    rle.bitCount = 8;
    rle.compression = 1;
    rle.width = 5;
    rle.height = 2;
    rle.palette = RampPalette(256);
    rle.rows = {{3, 200, 2, 10, 0, 0}, {5, 90, 0, 1}};
    WriteBytes(m_dir / "rle.bmp", rle.Build());
    WriteBytes(m_dir / "cmyk.jpg", EncodeJpeg({40, 30, 4, false, 90}));
    WriteBytes(m_dir / "side.jpg", WithExif(EncodeJpeg({60, 20, 3, false, 90}), ExifTiff(6)));
    WriteBytes(m_dir / "p.png", EncodePng(PngShape{30, 20, 2, 8, false, {}, {}, {}},
                                          [](int x, int y, int c) { return unsigned(x * 8 + y * c * 5); }));
    auto sample = [](int x, int y, int c) { return unsigned(x * 8 + y * c * 5); };
    WriteBytes(m_dir / "side.heic", EncodeHeif({30, 20, false, false, false, 70, 6}, sample));
    WriteBytes(m_dir / "clear.avif", EncodeHeif({30, 20, true, true, false, 70}, sample));
    for (const char* name : {"four.bmp", "rle.bmp", "cmyk.jpg", "side.jpg", "p.png", "side.heic", "clear.avif"}) {
        m_boxes.clear();
        Drop({m_dir / name});
        EXPECT_TRUE(m_boxes.empty()) << name << ": " << (m_boxes.empty() ? "" : m_boxes[0].text);
        EXPECT_TRUE(m_dlg.m_bLoaded) << name;
        EXPECT_EQ(Shown(), Batch({}, m_dir / name)) << name;
        Click(IDOK);
    }
}

// A file that cannot be read is named with the true reason, in both
// languages, and leaves the preview blank.
TEST_F(DialogTest, AFailedLoadNamesTheFileAndTheReason)
{
    WriteBytes(m_dir / "denied.jpg", EncodeJpeg({8, 8, 3, false, 90}));
    ::chmod((m_dir / "denied.jpg").c_str(), 0);
    // Root reads every file: the denied one is read as nobody then (the
    // real user stays root, so the test can become root again).
    const bool root = geteuid() == 0;
    WriteBytes(m_dir / "cut.bmp", {'B', 'M', 1, 2, 3});
    WriteBytes(m_dir / "jpeginside.bmp", [] {
        BmpBuilder b;
        b.width = b.height = 2;
        b.bitCount = 24;
        b.compression = 4;
        return b.Build();
    }());
    // A PNG that fails after its size is known: the picture had been
    // begun, and none of it may show.
    std::vector<uint8_t> damaged = EncodePng({}, [](int x, int, int) { return x * 16u; });
    const std::string idat = "IDAT";
    const auto at = std::search(damaged.begin(), damaged.end(), idat.begin(), idat.end());
    ASSERT_NE(at, damaged.end());
    at[6] ^= 0xFF;
    WriteBytes(m_dir / "damaged.png", damaged);
    WriteBytes(m_dir / "noimage.jpg", {0xFF, 0xD8, 0xFF, 0xD9});
    // The header chunk's checksum, after its 8-byte signature, length, name
    // and 13 bytes of data.
    std::vector<uint8_t> badCrc = EncodePng({}, [](int x, int, int) { return x * 16u; });
    badCrc[8 + 4 + 4 + 13] ^= 0xFF;
    WriteBytes(m_dir / "badcrc.png", badCrc);
    const struct {
        const char* name;
        const char* ja;
        const char* en;
        int osError = 0;  // its words follow, in the language shown
    } cases[] = {
        {"gone.png", "開けません: ", "cannot open: ", ENOENT},
        // The libraries' own English, in the dialog's words and language.
        {"badcrc.png", "壊れた PNG ファイルです: IHDR チャンクのチェックサムが正しくありません",
         "damaged PNG file: the checksum of its IHDR chunk is wrong"},
        {"noimage.jpg", "壊れた JPEG ファイルです: データが終わるまでに画像がありません",
         "damaged JPEG file: no picture before the data ends"},
        {"damaged.png", "壊れた PNG ファイルです", "damaged PNG file"},
        {"denied.jpg", "開けません: ", "cannot open: ", EACCES},
        {"cut.bmp", "BMP ファイルではありません", "not a BMP file"},
        {"jpeginside.bmp", "中身が JPEG のもの の BMP ファイルは読めません",
         "a BMP file with JPEG data inside is not read"},
    };
    for (const char* language : {"ja", "en"}) {
        AfxSetLanguage(language);
        const bool english = *language == 'e';
        for (const auto& c : cases) {
            WriteBmp(m_dir / "good.bmp", 40, 40, 0);
            Drop({m_dir / "good.bmp"});
            ASSERT_TRUE(m_dlg.m_bLoaded);
            m_boxes.clear();
            const bool asNobody = root && std::string(c.name) == "denied.jpg";
            if (asNobody) {
                ASSERT_EQ(seteuid(65534), 0);
            }
            Drop({m_dir / c.name});
            if (asNobody) {
                ASSERT_EQ(seteuid(0), 0);
            }
            ASSERT_EQ(m_boxes.size(), 1u) << c.name;
            const std::string text(m_boxes[0].text);
            const std::string line = english ? m_dir / c.name + " could not be read: " : m_dir / c.name + " : ";
            EXPECT_NE(text.find(line), std::string::npos) << text;
            const std::string reason = std::string(english ? c.en : c.ja) + (c.osError ? std::strerror(c.osError) : "");
            EXPECT_NE(text.find(reason), std::string::npos) << text;
            EXPECT_FALSE(m_dlg.m_bLoaded);
            EXPECT_TRUE(SamePicture(std::vector<BYTE>(196608, 0), Work(), 768)) << c.name;
            Click(IDOK);
            Click(IDOK);
        }
    }
    AfxSetLanguage("");
}
