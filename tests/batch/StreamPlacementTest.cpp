// The converter places rows while they are decoded; the dialog reads the
// whole source and places it with Blt. Both must give the same bytes, and
// refuse the same files for the same reasons.
#include "binarize/BinarizePipeline.h"
#include "binarize/StreamPlacer.h"
#include "binarize/WholePicture.h"
#include "image/Orientation.h"
#include "imagefile/BmpFile.h"
#include "imagefile/JpegFile.h"
#include "platform/core/PictureLimits.h"
#include "support/BmpBuilder.h"
#include "support/JpegFixtures.h"
#include "support/SamePicture.h"
#include "support/TempDir.h"
#include "support/Testdata.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <tuple>

namespace fs = std::filesystem;

namespace {

struct Outcome {
    std::optional<ReadProblem> status;  // none when the reader threw
    std::vector<BYTE> work;
};

std::vector<BYTE> Bytes(const CImage& img)
{
    return img.IsCreated() ? std::vector<BYTE>(img.GetBits(), img.GetBits() + img.GetStride() * img.GetSize().cy)
                           : std::vector<BYTE>();
}

Outcome Full(const std::string& path, bool jpeg)
{
    CImage source, work;
    std::optional<ReadProblem> status;
    try {
        status = jpeg ? LoadJpegFile(path.c_str(), &source) : LoadBmpFile(&source, path.c_str());
    } catch (CException* e) {
        e->Delete();
    }
    if (status == ReadProblem::None)
        PlaceSourceImage(source, &work);
    return {status, status == ReadProblem::None ? Bytes(work) : std::vector<BYTE>()};
}

Outcome Streamed(const std::string& path, bool jpeg)
{
    CImage work;
    CStreamPlacer placer(&work);
    std::optional<ReadProblem> status;
    try {
        status = jpeg ? StreamJpegFile(path.c_str(), &placer) : StreamBmpFile(path.c_str(), &placer);
    } catch (CException* e) {
        e->Delete();
    }
    return {status, status == ReadProblem::None ? Bytes(work) : std::vector<BYTE>()};
}

// What the dialog reads, the converter reads alike; the converter alone
// also reads the BMP variants the dialog refuses.
void ExpectSame(const std::string& path, bool jpeg)
{
    const Outcome full = Full(path, jpeg), streamed = Streamed(path, jpeg);
    if (!jpeg && full.status != ReadProblem::None && streamed.status == ReadProblem::None)
        return;
    EXPECT_EQ(streamed.status, full.status) << path;
    EXPECT_TRUE(SamePicture(full.work, streamed.work, 768)) << path << ": the placed pictures differ";
}

// A picture whose every pixel differs from its neighbours.
void WritePatternBmp(const std::string& path, int w, int h, bool eightBit)
{
    CImage img;
    ASSERT_EQ(img.Create(w, h), 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            BYTE* p = img.GetPixelPtr(x, y);
            p[0] = BYTE(x * 7 + y * 3);
            p[1] = eightBit ? p[0] : BYTE(x ^ (y * 5));
            p[2] = eightBit ? p[0] : BYTE(x + y);
        }
    ASSERT_EQ(SaveBmpFile(&img, path.c_str()), 0);
}

}  // namespace

TEST(StreamPlacement, MatchesTheFullPictureForEverySize)
{
    TempDir dir;
    const std::pair<int, int> sizes[] = {{1, 1},     {1, 1000}, {1000, 1}, {255, 255}, {256, 256}, {257, 256},
                                         {640, 480}, {3, 7},    {333, 77}, {513, 1},   {40000, 3}};
    for (auto [w, h] : sizes) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        const std::string bmp = dir / "p.bmp";
        WritePatternBmp(bmp, w, h, false);
        ExpectSame(bmp, false);
        WriteBytes(dir / "p.jpg", EncodeJpeg({w, h, 3, false, 85}));
        ExpectSame(dir / "p.jpg", true);
    }
}

TEST(StreamPlacement, MatchesForEveryKindOfJpeg)
{
    TempDir dir;
    struct Case {
        const char* what;
        JpegShape shape;
    } cases[] = {
        {"4:2:0", {700, 523, 3, false, 90, 2, 2}},
        {"4:2:2", {700, 523, 3, false, 90, 2, 1}},
        {"4:4:0", {700, 523, 3, false, 90, 1, 2}},
        {"4:4:4", {700, 523, 3, false, 90, 1, 1}},
        {"gray", {700, 523, 1, false, 90}},
        {"progressive 4:2:0", {700, 523, 3, true, 90, 2, 2}},
        {"progressive gray", {611, 999, 1, true, 80}},
        {"tall 4:2:0", {97, 2001, 3, false, 90, 2, 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteBytes(dir / "p.jpg", EncodeJpeg(c.shape));
        ExpectSame(dir / "p.jpg", true);
        auto cut = EncodeJpeg(c.shape);
        cut.resize(cut.size() / 2);
        WriteBytes(dir / "cut.jpg", cut);
        ExpectSame(dir / "cut.jpg", true);
    }
}

// Noise makes every row differ from its neighbours, so a row handed back
// from the wrong place shows. Skips that began inside a row group returned
// stale rows with 3 x 2 and 4 x 2 luma sampling.
TEST(StreamPlacement, MatchesForEverySamplingOnNoise)
{
    TempDir dir;
    const std::pair<int, int> samplings[] = {{1, 1}, {2, 1}, {1, 2}, {2, 2}, {3, 1}, {3, 2},
                                             {4, 1}, {4, 2}, {1, 3}, {2, 3}, {1, 4}, {2, 4}};
    for (bool progressive : {false, true})
        for (auto [h, v] : samplings) {
            SCOPED_TRACE(std::to_string(h) + "x" + std::to_string(v) + (progressive ? " progressive" : ""));
            JpegShape shape{701, 523, 3, progressive, 90, h, v};
            shape.content = JpegShape::Noise;
            WriteBytes(dir / "p.jpg", EncodeJpeg(shape));
            ExpectSame(dir / "p.jpg", true);
        }
}

// Damage after the last row the placement needs is still read, by both
// paths: the data is decoded to its end marker.
TEST(StreamPlacement, DamageAfterTheLastNeededRowIsRefusedByBoth)
{
    TempDir dir;
    const std::vector<uint8_t> secondFrame = {0xFF, 0xC0, 0x00, 0x0B, 0x08, 0x00, 0x10,
                                              0x00, 0x10, 0x01, 0x01, 0x11, 0x00};
    const std::vector<uint8_t> secondStart = {0xFF, 0xD8};
    for (const auto* extra : {&secondFrame, &secondStart}) {
        auto bytes = EncodeJpeg({300, 1000, 3, false, 90});
        bytes.insert(bytes.end() - 2, extra->begin(), extra->end());
        WriteBytes(dir / "p.jpg", bytes);
        EXPECT_NE(Full(dir / "p.jpg", true).status, ReadProblem::None);
        ExpectSame(dir / "p.jpg", true);
    }
}

TEST(StreamPlacement, MatchesForEightBitAndTopDownBmp)
{
    TempDir dir;
    CImage img;
    WritePatternBmp(dir / "p.bmp", 301, 203, true);
    ExpectSame(dir / "p.bmp", false);
    // The same rows stored top-down.
    auto bytes = ReadBytes(dir / "p.bmp");
    const int32_t h = -203;
    std::memcpy(&bytes[22], &h, 4);
    const size_t row = (3 * 301 + 3) / 4 * 4;
    std::vector<uint8_t> flipped(bytes.begin(), bytes.begin() + 54);
    for (int r = 202; r >= 0; --r)
        flipped.insert(flipped.end(), bytes.begin() + 54 + long(row) * r, bytes.begin() + 54 + long(row) * (r + 1));
    WriteBytes(dir / "td.bmp", flipped);
    ExpectSame(dir / "td.bmp", false);
    // Rows wider than the readers' pieces, from a palette.
    BmpBuilder wide;
    wide.bitCount = 8;
    wide.width = 40001;
    wide.height = 3;
    wide.palette = RampPalette(256);
    for (int r = 0; r < 3; ++r) {
        std::vector<uint8_t> row((40001 + 3) / 4 * 4);
        for (size_t x = 0; x < row.size(); ++x)
            row[x] = uint8_t(x * 7 + r * 50);
        wide.rows.push_back(row);
    }
    WriteBytes(dir / "wide.bmp", wide.Build());
    ExpectSame(dir / "wide.bmp", false);
}

TEST(StreamPlacement, RefusesWhatTheFullPathRefuses)
{
    TempDir dir;
    WriteBytes(dir / "junk.bmp", {'B', 'M', 1, 2, 3});
    WriteBytes(dir / "junk.jpg", {0xFF, 0xD8, 0xFF});
    auto cmyk = EncodeJpeg({16, 16, 4, false, 90});
    WriteBytes(dir / "cmyk.jpg", cmyk);
    for (const char* name : {"junk.bmp", "missing.bmp"})
        ExpectSame(dir / name, false);
    for (const char* name : {"junk.jpg", "cmyk.jpg", "missing.jpg"})
        ExpectSame(dir / name, true);
}

TEST(StreamPlacement, MatchesOnThePublicTestSuites)
{
    const fs::path dir = TestdataDir();
    if (!fs::is_directory(dir))
        GTEST_SKIP() << "no test suites at " << dir << " (set NIMARU_TESTDATA)";
    int compared = 0;
    for (const auto& e : fs::recursive_directory_iterator(dir)) {
        if (!e.is_regular_file())
            continue;
        ExpectSame(e.path().string(), false);
        ExpectSame(e.path().string(), true);
        ++compared;
    }
    EXPECT_GT(compared, 100);
}

// The streamed path refuses a source exactly where a whole picture could
// not be made.
TEST(StreamPlacement, TheSizeLimitIsThePicturesOwn)
{
    for (auto [w, h, fits] : {std::tuple{kMaxPictureWidth, 1LL, true},
                              {kMaxPictureWidth + 1, 1LL, false},
                              {23170LL, 30893LL, true},
                              {23170LL, 30894LL, false}}) {
        CImage work;
        CStreamPlacer placer(&work);
        EXPECT_EQ(placer.Begin(int(w), int(h)), fits ? TRUE : FALSE) << w << " x " << h;
    }
}

namespace {

// A picture whose every pixel differs from its neighbours in each byte.
void Distinct(CImage& img, int w, int h)
{
    ASSERT_EQ(img.Create(w, h), 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            BYTE* p = img.GetPixelPtr(x, y);
            p[0] = BYTE(x * 7 + y * 3);
            p[1] = BYTE(x * 13 + y * 29);
            p[2] = BYTE(x ^ (y * 5));
        }
}

// The stored picture handed to the placer row by row, as a reader would:
// whole rows into its buffer, or pieces of seven pixels.
void FeedRows(const CImage& stored, bool pieces, CStreamPlacer* pPlacer)
{
    const SIZE size = stored.GetSize();
    ASSERT_TRUE(pPlacer->Begin(size.cx, size.cy));
    for (int y = pPlacer->NextWantedRow(0); y < size.cy; y = pPlacer->NextWantedRow(y + 1)) {
        if (pieces)
            for (int x = 0; x < size.cx; x += 7)
                pPlacer->RowPiece(y, x, stored.GetPixelPtr(x, y), std::min(7, int(size.cx) - x));
        else
            std::memcpy(pPlacer->RowBuffer(y), stored.GetLinePtr(y), 3 * size_t(size.cx));
        pPlacer->RowDone(y);
    }
}

std::vector<BYTE> PlacedWhileRead(const CImage& stored, int orientation, bool pieces, bool autoOrient = true)
{
    CImage work;
    CStreamPlacer placer(&work, autoOrient);
    placer.SetOrientation(orientation);
    FeedRows(stored, pieces, &placer);
    return Bytes(work);
}

}  // namespace

// Placing into the turned box while the stored rows arrive gives what
// turning the whole picture upright and then placing it gives, for every
// orientation, enlarged and reduced, at odd sizes.
TEST(StreamPlacement, EveryOrientationEqualsTurningFirst)
{
    for (const auto& [w, h] :
         {std::pair{1, 1}, {3, 2}, {7, 5}, {255, 3}, {257, 129}, {600, 401}, {50, 300}, {2, 700}}) {
        CImage stored;
        Distinct(stored, w, h);
        for (int orientation = 1; orientation <= 8; ++orientation) {
            CImage upright, work;
            ASSERT_EQ(OrientPicture(stored, orientation, &upright), 0);
            ASSERT_EQ(PlaceSourceImage(upright, &work), 0);
            const std::vector<BYTE> expected = Bytes(work);
            for (const bool pieces : {false, true})
                ASSERT_TRUE(SamePicture(expected, PlacedWhileRead(stored, orientation, pieces), 768))
                    << w << "x" << h << ", orientation " << orientation << (pieces ? ", in pieces" : "");
        }
        CImage work;
        ASSERT_EQ(PlaceSourceImage(stored, &work), 0);
        EXPECT_TRUE(SamePicture(Bytes(work), PlacedWhileRead(stored, 6, false, false), 768))
            << "told not to, the placer keeps the stored picture";
    }
}

namespace {

// The gray level of a pixel as the dialog's gray step defines it, written
// out here: products and sums in double in this order, cut to a byte.
BYTE GrayOf(const BYTE* bgr)
{
    const double v = ((0.3 * bgr[2]) + (0.59 * bgr[1])) + (0.11 * bgr[0]);
    return static_cast<BYTE>(v >= 255.0 ? 255.0 : v);
}

// Rows top first, one byte a pixel.
std::vector<BYTE> GrayOfColour(const CImage& img)
{
    std::vector<BYTE> gray;
    for (int y = 0; y < img.GetSize().cy; ++y)
        for (int x = 0; x < img.GetSize().cx; ++x)
            gray.push_back(GrayOf(img.GetPixelPtr(x, y)));
    return gray;
}

// The first byte of each pixel of a picture made gray.
std::vector<BYTE> FirstBytes(const CImage& img)
{
    const SIZE size = img.GetSize();
    std::vector<BYTE> gray(size_t(size.cx) * size_t(size.cy));
    for (int y = 0; y < size.cy; ++y) {
        const BYTE* p = img.GetLinePtr(y);
        for (int x = 0; x < size.cx; ++x)
            gray[size_t(y) * size.cx + x] = p[3 * x];
    }
    return gray;
}

std::vector<BYTE> PlaneBytes(const CGrayPlane& plane)
{
    const SIZE size = plane.GetSize();
    return std::vector<BYTE>(plane.GetLinePtr(0), plane.GetLinePtr(0) + size.cx * size.cy);
}

void CopyPlane(const CGrayPlane& plane, CGrayPlane* pCopy)
{
    const SIZE size = plane.GetSize();
    ASSERT_EQ(pCopy->Create(size.cx, size.cy), 0);
    std::memcpy(pCopy->GetLinePtr(0), plane.GetLinePtr(0), size_t(size.cx) * size_t(size.cy));
}

void PlaceGrayWhileRead(const CImage& stored, int orientation, bool pieces, CGrayPlane* pGray, RECT* pPlaced = nullptr)
{
    CStreamPlacer placer(pGray);
    placer.SetOrientation(orientation);
    FeedRows(stored, pieces, &placer);
    if (pPlaced)
        *pPlaced = placer.GetPlacedRect();
}

// Every level of gray, the primaries at every level, and white beside
// black: the tones whose gray rounds down or reaches 255.
void Tones(CImage& img)
{
    ASSERT_EQ(img.Create(256, 5), 0);
    for (int x = 0; x < 256; ++x) {
        const BYTE v = BYTE(x);
        const BYTE rows[5][3] = {{v, v, v}, {0, 0, v}, {0, v, 0}, {v, 0, 0}, {BYTE(x & 1 ? 255 : 0), 255, 255}};
        for (int y = 0; y < 5; ++y)
            std::memcpy(img.GetPixelPtr(x, y), rows[y], 3);
    }
}

// The stored picture made upright by plain index arithmetic, apart from the
// readers' point mapping: each orientation swaps the axes or not, then
// mirrors left to right and top to bottom or not.
void TurnWhole(const CImage& stored, int orientation, CImage* pUpright)
{
    static const struct {
        bool swap, mirrorX, mirrorY;
    } steps[9] = {{},
                  {false, false, false},
                  {false, true, false},
                  {false, true, true},
                  {false, false, true},
                  {true, false, false},
                  {true, true, false},
                  {true, true, true},
                  {true, false, true}};
    const auto s = steps[orientation];
    const int w = stored.GetSize().cx, h = stored.GetSize().cy;
    const int uprightW = s.swap ? h : w, uprightH = s.swap ? w : h;
    ASSERT_EQ(pUpright->Create(uprightW, uprightH), 0);
    for (int v = 0; v < uprightH; ++v)
        for (int u = 0; u < uprightW; ++u) {
            const int a = s.mirrorX ? uprightW - 1 - u : u, b = s.mirrorY ? uprightH - 1 - v : v;
            std::memcpy(pUpright->GetPixelPtr(u, v), stored.GetPixelPtr(s.swap ? b : a, s.swap ? a : b), 3);
        }
}

}  // namespace

// Placing straight into gray gives the gray levels of placing in colour and
// then graying each pixel, for every orientation, enlarged and reduced, at
// odd sizes and over every tone; the median, the turn and each of the
// converter's tones that follow in the plane give what the dialog's
// pipeline gives on its 24-bit working picture, and cut at the same level.
TEST(StreamPlacement, GrayPlacementEqualsColourPlacementThenGray)
{
    const struct {
        const char* name;
        Tone tone;
    } tones[] = {
        {"cut at 0", 0},
        {"cut at 128", 128},
        {"cut at 255", 255},
        {"auto", AutoThreshold{}},
        {"paper:9", PaperParams{9}},
        {"paper:3", PaperParams{3}},
        {"sauvola", SauvolaParams{}},
        {"sauvola:3,1", SauvolaParams{3, 1000}},
        {"sauvola:31,0", SauvolaParams{31, 0}},
        {"floyd-steinberg at 100", DitherTone{DitherMethod::FloydSteinberg, 100}},
        {"floyd-steinberg, auto", DitherTone{DitherMethod::FloydSteinberg, std::nullopt}},
        {"atkinson at 100", DitherTone{DitherMethod::Atkinson, 100}},
        {"atkinson, auto", DitherTone{DitherMethod::Atkinson, std::nullopt}},
        {"bayer at 100", DitherTone{DitherMethod::Bayer, 100}},
        {"bayer, auto", DitherTone{DitherMethod::Bayer, std::nullopt}},
    };
    // Fifteen tones against the four ways of filtering: taken one in turn,
    // each tone meets every way.
    static_assert(std::size(tones) == 15);
    size_t turn = 0;
    for (const auto& [w, h] :
         {std::pair{0, 0}, {1, 1}, {3, 2}, {7, 5}, {255, 3}, {257, 129}, {600, 401}, {50, 300}, {2, 700}}) {
        CImage stored;
        if (w == 0)
            Tones(stored);
        else
            Distinct(stored, w, h);
        const SIZE size = stored.GetSize();
        for (int orientation = 1; orientation <= 8; ++orientation) {
            SCOPED_TRACE(std::to_string(size.cx) + "x" + std::to_string(size.cy) + ", orientation " +
                         std::to_string(orientation));
            CImage upright, colour;
            ASSERT_EQ(OrientPicture(stored, orientation, &upright), 0);
            ASSERT_EQ(PlaceSourceImage(upright, &colour), 0);
            for (const bool pieces : {false, true}) {
                CGrayPlane gray;
                PlaceGrayWhileRead(stored, orientation, pieces, &gray);
                ASSERT_EQ(PlaneBytes(gray), GrayOfColour(colour)) << (pieces ? "in pieces" : "whole rows");
            }
            // The steps after placing do not depend on the orientation: one
            // that swaps the sides and one that does not are enough.
            if (orientation != 1 && orientation != 6)
                continue;
            for (const BOOL median : {FALSE, TRUE})
                for (const BOOL rotate : {FALSE, TRUE}) {
                    CImage dialogGray;
                    ASSERT_EQ(dialogGray.Copy(colour), 0);
                    ASSERT_EQ(GrayWorkImage(&dialogGray, median, rotate), 0);
                    CGrayPlane filtered;
                    RECT placed{};
                    PlaceGrayWhileRead(stored, orientation, false, &filtered, &placed);
                    ASSERT_EQ(FilterGrayPlane(&filtered, median, rotate), 0);
                    const std::string filtering = std::string(median ? ", median" : "") + (rotate ? ", turned" : "");
                    ASSERT_EQ(PlaneBytes(filtered), FirstBytes(dialogGray)) << "gray" << filtering;
                    // Every tone on copies of both; the median is too slow
                    // here to run the whole way for each.
                    for (const auto& [name, tone] : tones) {
                        CImage dialog;
                        ASSERT_EQ(dialog.Copy(dialogGray), 0);
                        CGrayPlane gray;
                        CopyPlane(filtered, &gray);
                        const int level = ToneGray(GrayViewOf(dialog), placed, tone, rotate);
                        ASSERT_EQ(ToneGray(gray.View(), placed, tone, rotate), level) << name << filtering;
                        ASSERT_EQ(PlaneBytes(gray), FirstBytes(dialog)) << name << filtering;
                    }
                    // One tone in turn the whole way, as the dialog and the
                    // converter call it.
                    const auto& [name, tone] = tones[turn++ % std::size(tones)];
                    CImage dialog;
                    ASSERT_EQ(dialog.Copy(colour), 0);
                    CGrayPlane gray;
                    PlaceGrayWhileRead(stored, orientation, false, &gray);
                    int dialogLevel = -2, grayLevel = -2;
                    ASSERT_EQ(ToneWorkImage(&dialog, placed, tone, median, rotate, &dialogLevel), 0);
                    ASSERT_EQ(ToneGrayPlane(&gray, placed, tone, median, rotate, &grayLevel), 0);
                    ASSERT_EQ(grayLevel, dialogLevel) << name << filtering << ", the whole way";
                    ASSERT_EQ(PlaneBytes(gray), FirstBytes(dialog)) << name << filtering << ", the whole way";
                }
        }
    }
}

// The eight orientations by hand on a picture of 3 x 2 letters,
//   A B C
//   D E F
// as a camera's viewer shows them, and at every size the placer's result
// equals turning the picture whole that way and placing it as the dialog
// does.
TEST(StreamPlacement, EveryOrientationEqualsAnIndependentTurn)
{
    const char* upright[9] = {"",         "ABC/DEF",  "CBA/FED",  "FED/CBA", "DEF/ABC",
                              "AD/BE/CF", "DA/EB/FC", "FC/EB/DA", "CF/BE/AD"};
    CImage letters;
    ASSERT_EQ(letters.Create(3, 2), 0);
    for (int i = 0; i < 6; ++i)
        std::memset(letters.GetPixelPtr(i % 3, i / 3), 'A' + i, 3);
    for (int orientation = 1; orientation <= 8; ++orientation) {
        CImage turned;
        TurnWhole(letters, orientation, &turned);
        std::string shown;
        for (int v = 0; v < turned.GetSize().cy; ++v) {
            if (v > 0)
                shown += '/';
            for (int u = 0; u < turned.GetSize().cx; ++u)
                shown += char(turned.GetPixelPtr(u, v)[0]);
        }
        ASSERT_EQ(shown, upright[orientation]) << "orientation " << orientation;
    }
    for (const auto& [w, h] : {std::pair{1, 1}, {3, 2}, {7, 5}, {255, 3}, {257, 129}, {600, 401}, {50, 300}}) {
        CImage stored;
        Distinct(stored, w, h);
        for (int orientation = 1; orientation <= 8; ++orientation) {
            CImage turned, work;
            TurnWhole(stored, orientation, &turned);
            ASSERT_EQ(PlaceSourceImage(turned, &work), 0);
            for (const bool pieces : {false, true})
                EXPECT_TRUE(SamePicture(Bytes(work), PlacedWhileRead(stored, orientation, pieces), 768))
                    << w << "x" << h << ", orientation " << orientation << (pieces ? ", in pieces" : "");
        }
    }
}
