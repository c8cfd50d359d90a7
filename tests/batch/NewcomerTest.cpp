// What a new user meets first: a phone's and a browser's pictures, a folder
// of pictures the converter does not read, a download saved with the wrong ending, two files that would get
// one output, and the libraries' texts for damaged files, in both languages.
#include "imagefile/Formats.h"
#include "support/HeifFixtures.h"
#include "support/JpegFixtures.h"
#include "support/LibraryTools.h"
#include "support/PngFixtures.h"
#include "support/SamePicture.h"
#include "support/TempDir.h"
#include "support/Terminal.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

const std::string kBatch = NIMARU_BATCH_EXE;
// The formats read, as the English and the Japanese messages list them.
const std::string kRead = FormatNamesText(FormatRole::Read), kReadJa = FormatNamesText(FormatRole::Read, "、", "、");
const std::string kEnglish = "env -u LC_ALL -u LC_MESSAGES -u LANGUAGE LANG=C ";
const std::string kJapanese = "env -u LC_ALL -u LC_MESSAGES -u LANGUAGE LANG=ja_JP.UTF-8 ";

class Newcomer : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_jpeg = EncodeJpeg({40, 30, 3, false, 90});
        m_png = EncodePng({30, 20, 2, 8, false, {}, {}}, [](int x, int y, int c) { return unsigned(x * 8 + y * c); });
    }
    // The status of the converter run in the folder with args, in the
    // language env chooses; what it said is Err().
    int Run(const std::string& args, const std::string& env = kEnglish) const
    {
        return Shell("cd " + m_dir.path() + " && " + env + kBatch + " " + args + " 2>err.txt");
    }
    std::string Err() const { return ReadText(m_dir / "err.txt"); }
    void Put(const std::string& name, const std::vector<unsigned char>& bytes) const
    {
        fs::create_directories(fs::path(m_dir / name).parent_path());
        WriteBytes(m_dir / name, bytes);
    }
    // The output of a rightly named copy of bytes.
    std::vector<unsigned char> Expected(const std::string& ending, const std::vector<unsigned char>& bytes) const
    {
        Put("expected/x." + ending, bytes);
        EXPECT_EQ(Run("-q -o expected/x.bmp expected/x." + ending), 0) << Err();
        return ReadBytes(m_dir / "expected/x.bmp");
    }

    TempDir m_dir;
    std::vector<unsigned char> m_jpeg, m_png;
};

}  // namespace

// -R over a folder of other files says what it passed over; a run that
// found no picture in the folders given fails and says so; an empty list
// is what was asked for.
TEST_F(Newcomer, ARunSaysWhatItPassedOver)
{
    Put("others/scan.psd", {'8', 'B', 'P', 'S'});
    Put("others/art.xcf", {'g', 'i', 'm', 'p'});
    Put("one/art.xcf", {'g', 'i', 'm', 'p'});
    fs::create_directories(m_dir / "nothing");
    struct Case {
        const char* args;
        int status;
        std::string said;
        const char* env = nullptr;  // Japanese when set
    } cases[] = {
        {"-R others", 1,
         "nimaru-batch: nothing converted: the folders hold no " + kRead + " file (2 other files passed over)\n"},
        {"-q -R others", 1,
         "nimaru-batch: nothing converted: the folders hold no " + kRead + " file (2 other files passed over)\n"},
        {"-v -R others", 1,
         "nimaru-batch: others/art.xcf: passed over: not a " + kRead + " file\n" +
             "nimaru-batch: others/scan.psd: passed over: not a " + kRead + " file\n" +
             "nimaru-batch: nothing converted: the folders hold no " + kRead + " file (2 other files passed over)\n"},
        {"-R nothing", 1, "nimaru-batch: nothing converted: the folders hold no " + kRead + " file\n"},
        {"-R one", 1,
         "nimaru-batch: nothing converted: the folders hold no " + kRead + " file (1 other file passed over)\n"},
        {"--files-from /dev/null", 0, ""},
        {"-v -R others", 1,
         "nimaru-batch: others/art.xcf: 飛ばしました: " + kReadJa + " ファイルではありません\n" +
             "nimaru-batch: others/scan.psd: 飛ばしました: " + kReadJa + " ファイルではありません\n" +
             "nimaru-batch: 何も変換しませんでした: フォルダに " + kReadJa +
             " ファイルがありません（ほかのファイル 2 個は飛ばしました）\n",
         "ja"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        EXPECT_EQ(Run(c.args, c.env ? kJapanese : kEnglish), c.status);
        EXPECT_EQ(Err(), c.said);
    }

    // Among pictures, what was passed over is counted in the summary, and
    // on a terminal one picture's line gives way to the summary.
    Put("mixed/a.jpg", m_jpeg);
    Put("mixed/b.png", m_png);
    Put("mixed/notes.txt", {'x'});
    ASSERT_EQ(Run("-R mixed"), 0) << Err();
    EXPECT_EQ(Err(), "");
    EXPECT_EQ(Run("-n -R mixed"), 0);
    EXPECT_EQ(Err().rfind("nimaru-batch: 0 files converted, 0 failed, 2 skipped in ", 0), 0u) << Err();
    EXPECT_NE(Err().find(" s; 1 passed over: not a " + kRead + " file\n"), std::string::npos) << Err();
    EXPECT_EQ(Run("-n -R mixed", kJapanese), 0);
    EXPECT_NE(Err().find("。1 個は " + kReadJa + " ファイルでないため飛ばしました\n"), std::string::npos) << Err();
    fs::remove(m_dir / "mixed/b.png");
    const std::string shown = OnTerminal("cd " + m_dir.path() + " && " + kEnglish + kBatch + " -R mixed", 80, "xterm");
    EXPECT_NE(shown.find("nimaru-batch: 1 file converted, 0 failed, 0 skipped in "), std::string::npos) << shown;
    EXPECT_NE(shown.find("; 1 passed over: not a " + kRead + " file"), std::string::npos) << shown;
}

// A picture saved with another format's ending is read as what it holds,
// once, with one warning; --strict fails it; a format that is only written
// is refused by name and by content.
TEST_F(Newcomer, FilesAreTakenByWhatTheyHold)
{
    const auto expected = Expected("png", m_png);
    Put("download.jpg", m_png);
    EXPECT_EQ(Run("download.jpg"), 0);
    EXPECT_EQ(Err(), "nimaru-batch: download.jpg: warning: holds PNG data; read as PNG\n");
    EXPECT_TRUE(SamePicture(ReadBytes(m_dir / "download_bw.bmp"), expected));
    // Several at once, in a folder walk: each said once, in input order.
    Put("walk/a.jpg", m_png);
    Put("walk/b.png", m_jpeg);
    EXPECT_EQ(Run("-j2 -R walk"), 0);
    EXPECT_EQ(Err(),
              "nimaru-batch: walk/a.jpg: warning: holds PNG data; read as PNG\n"
              "nimaru-batch: walk/b.png: warning: holds JPEG data; read as JPEG\n");
    EXPECT_EQ(Run("download.jpg", kJapanese), 0);
    EXPECT_EQ(Err(), "nimaru-batch: download.jpg: 警告: PNG のデータです。PNG として読みました\n");

    fs::remove(m_dir / "download_bw.bmp");
    EXPECT_EQ(Run("--strict download.jpg"), 1);
    EXPECT_EQ(Err(), "nimaru-batch: download.jpg: holds PNG data, not what its name says (--strict)\n");
    EXPECT_FALSE(fs::exists(m_dir / "download_bw.bmp"));
    EXPECT_EQ(Run("--strict download.jpg", kJapanese), 1);
    EXPECT_EQ(Err(), "nimaru-batch: download.jpg: 名前と違い PNG のデータです（--strict）\n");

    ASSERT_EQ(Run("-q --format=pbm download.jpg"), 0);
    fs::copy_file(m_dir / "download_bw.pbm", m_dir / "made.jpg");
    EXPECT_EQ(Run("download_bw.pbm made.jpg"), 1);
    EXPECT_EQ(Err().rfind("nimaru-batch: download_bw.pbm: holds PBM data; only " + kRead +
                              " files are read\n"
                              "nimaru-batch: made.jpg: holds PBM data; only " +
                              kRead +
                              " files are read\n"
                              "nimaru-batch: 0 files converted, 2 failed, 0 skipped in ",
                          0),
              0u)
        << Err();
}

// --keep-ending keeps IMG_0001.JPG and IMG_0001.png apart; without it the
// collision names it, and names --parents for files of different folders.
TEST_F(Newcomer, EndingsAndFoldersKeepOutputsApart)
{
    const auto fromJpeg = Expected("jpg", m_jpeg);
    const auto fromPng = Expected("png", m_png);
    Put("card/IMG_0001.JPG", m_jpeg);
    Put("card/IMG_0001.png", m_png);
    Put("card2/IMG_0001.JPG", m_png);
    const char* collision =
        "nimaru-batch: card/IMG_0001.png: same output file as card/IMG_0001.JPG "
        "(card/IMG_0001_bw.bmp); --keep-ending keeps them apart\n";
    EXPECT_EQ(Run("card/IMG_0001.JPG card/IMG_0001.png"), 1);
    EXPECT_EQ(Err().rfind(collision, 0), 0u) << Err();
    EXPECT_EQ(Run("card/IMG_0001.JPG card/IMG_0001.png", kJapanese), 1);
    EXPECT_EQ(Err().rfind("nimaru-batch: card/IMG_0001.png: card/IMG_0001.JPG と同じ出力ファイルです"
                          "（card/IMG_0001_bw.bmp）。--keep-ending で別々にできます\n",
                          0),
              0u)
        << Err();

    fs::remove(m_dir / "card/IMG_0001_bw.bmp");
    EXPECT_EQ(Run("--keep-ending -R card"), 0) << Err();
    EXPECT_EQ(Err(), "");
    EXPECT_TRUE(SamePicture(ReadBytes(m_dir / "card/IMG_0001_JPG_bw.bmp"), fromJpeg));
    EXPECT_TRUE(SamePicture(ReadBytes(m_dir / "card/IMG_0001_png_bw.bmp"), fromPng));
    EXPECT_FALSE(fs::exists(m_dir / "card/IMG_0001_bw.bmp"));

    // Two cards gathered into one folder.
    EXPECT_EQ(Run("--keep-ending -R -d out card card2"), 1);
    EXPECT_EQ(Err().rfind("nimaru-batch: card2/IMG_0001.JPG: same output file as card/IMG_0001.JPG "
                          "(out/IMG_0001_JPG_bw.bmp); --parents keeps them apart\n",
                          0),
              0u)
        << Err();
    EXPECT_EQ(Run("--keep-ending --parents -R -d out2 card card2"), 0) << Err();
    EXPECT_TRUE(SamePicture(ReadBytes(m_dir / "out2/card2/IMG_0001_JPG_bw.bmp"), fromPng));
    EXPECT_TRUE(SamePicture(ReadBytes(m_dir / "out2/card/IMG_0001_JPG_bw.bmp"), fromJpeg));
}

// Damaged files are told in the user's words and language, whichever
// library read them; a dangling link under -R says where it points.
TEST_F(Newcomer, DamagedFilesAndBrokenLinksAreToldPlainly)
{
    Put("t/empty.jpg", {});
    auto crc = m_png;
    crc[29] ^= 0xff;  // the IHDR chunk's checksum
    Put("t/crc.png", crc);
    auto header = m_jpeg;
    header.resize(100);  // before the picture's first scan
    Put("t/head.jpg", header);
    auto cut = EncodePng({300, 200, 2, 8, false, {}, {}}, [](int x, int y, int c) { return unsigned(x * y * c); });
    cut.resize(cut.size() / 2);
    Put("t/cut.png", cut);
    fs::create_symlink("nowhere.jpg", m_dir / "t/gone.jpg");
    EXPECT_EQ(Run("-R t"), 1);
    EXPECT_EQ(Err().rfind("nimaru-batch: t/gone.jpg: broken symbolic link (points to nowhere.jpg); passed over\n"
                          "nimaru-batch: t/crc.png: damaged PNG file: the checksum of its IHDR chunk is wrong\n"
                          "nimaru-batch: t/cut.png: damaged PNG file: the data ends early\n"
                          "nimaru-batch: t/empty.jpg: the file is empty\n"
                          "nimaru-batch: t/head.jpg: damaged JPEG file: no picture before the data ends (is the "
                          "file cut short?)\n"
                          "nimaru-batch: 0 files converted, 4 failed, 0 skipped in ",
                          0),
              0u)
        << Err();
    EXPECT_EQ(Run("-R t", kJapanese), 1);
    EXPECT_EQ(
        Err().rfind("nimaru-batch: t/gone.jpg: リンク先のないシンボリックリンクです（nowhere.jpg を指して"
                    "います）。飛ばします\n"
                    "nimaru-batch: t/crc.png: 壊れた PNG ファイルです: IHDR チャンクのチェックサムが正しくありません\n"
                    "nimaru-batch: t/cut.png: 壊れた PNG ファイルです: データが途中で終わっています\n"
                    "nimaru-batch: t/empty.jpg: 空のファイルです\n"
                    "nimaru-batch: t/head.jpg: 壊れた JPEG ファイルです: データが終わるまでに画像がありません"
                    "（ファイルが途中で切れていませんか？）\n",
                    0),
        0u)
        << Err();
}

// A phone's HEIC (held sideways, said by its rotation and again in Exif),
// an AVIF, a browser's WebP with transparency and an animated one: -R
// converts each, upright, to the output of what the library's own tool
// decodes of it; standard input is read by its content alike.
TEST_F(Newcomer, PhonesAndBrowsersPicturesConvertAsTheirLibrariesDecodeThem)
{
    for (const char* tool : {"cwebp", "dwebp", "img2webp", "heif-convert"})
        ASSERT_TRUE(HasTool(tool)) << tool << " is missing (packages webp, libheif-examples)";
    auto sample = [](int x, int y, int c) {
        return c == 3 ? unsigned(x * 9 % 256) : unsigned((x * 5 + y * (c + 2) * 3) % 256);
    };
    const std::vector<unsigned char> png = EncodePng({50, 30, 2, 8, false, {}, {}}, sample);
    const std::vector<unsigned char> rgba = EncodePng({50, 30, 6, 8, false, {}, {}}, sample);
    Put("phone/IMG_0001.HEIC", EncodeHeif({50, 30, false, false, false, 70, 6, ExifTiff(6)}, sample));
    Put("phone/IMG_0002.avif", EncodeHeif({50, 30, true, true, false, 70}, sample));
    Put("web/logo.webp", MadeByTool(m_dir, rgba, "cwebp -q 70 IN -o OUT", "webp"));
    Put("web/f1.png", png);
    Put("web/f2.png", rgba);
    ASSERT_EQ(
        Shell("cd " + m_dir.path() + "/web && img2webp -lossless f1.png -lossy f2.png -o spin.webp >/dev/null 2>&1"),
        0);
    fs::remove(m_dir / "web/f1.png");
    fs::remove(m_dir / "web/f2.png");

    ASSERT_EQ(Run("-R phone web"), 0) << Err();
    EXPECT_EQ(
        Err(),
        "nimaru-batch: web/spin.webp: warning: holds 2 frames; the first is converted (--all-pages converts each)\n");
    // The tools' PNG, read as it is (heif-convert's carries the Exif block
    // the picture was already turned by).
    struct Case {
        const char* input;
        const char* decode;
        const char* output;
    } cases[] = {
        {"phone/IMG_0001.HEIC", "heif-convert IN OUT", "phone/IMG_0001_bw.bmp"},
        {"phone/IMG_0002.avif", "heif-convert IN OUT", "phone/IMG_0002_bw.bmp"},
        {"web/logo.webp", "dwebp IN -o OUT", "web/logo_bw.bmp"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        std::string decode = c.decode;
        decode.replace(decode.find("IN"), 2, "'" + m_dir / c.input + "'");
        decode.replace(decode.find("OUT"), 3, "'" + m_dir / "expected/tool.png" + "'");
        fs::create_directories(m_dir / "expected");
        ASSERT_TRUE(RunTool(decode));
        ASSERT_EQ(Run("-q --no-auto-orient -o expected/tool.bmp expected/tool.png"), 0) << Err();
        EXPECT_TRUE(SamePicture(ReadBytes(m_dir / "expected/tool.bmp"), ReadBytes(m_dir / c.output)));
    }
    // The animation's first frame is the first PNG, kept losslessly.
    EXPECT_EQ(ReadBytes(m_dir / "web/spin_bw.bmp"), Expected("png", png));
    // Saved under another ending, each is read as what it holds.
    for (const Case& c : cases) {
        fs::copy_file(m_dir / c.input, m_dir / "expected/download.jpg", fs::copy_options::overwrite_existing);
        ASSERT_EQ(Run("-q -o expected/download.bmp expected/download.jpg"), 0) << c.input << ": " << Err();
        EXPECT_EQ(ReadBytes(m_dir / "expected/download.bmp"), ReadBytes(m_dir / c.output)) << c.input;
    }
    // The same files piped in.
    for (const Case& c : cases) {
        ASSERT_EQ(Run("-q -o expected/piped.bmp - < " + std::string(c.input)), 0) << c.input << ": " << Err();
        EXPECT_EQ(ReadBytes(m_dir / "expected/piped.bmp"), ReadBytes(m_dir / c.output)) << c.input;
    }
}
