// Seed inputs: small valid files of every kind the readers take, and the
// malformed shapes the tests keep as fixtures.
#include "fuzz/Harness.h"
#include "support/BmpBuilder.h"
#include "support/HeifFixtures.h"
#include "support/JpegFixtures.h"
#include "support/PngFixtures.h"
#include "support/TiffGifFixtures.h"
#include "support/WebpFixtures.h"

#include <algorithm>
#include <cstring>

std::vector<std::pair<std::string, std::vector<std::uint8_t>>> SeedInputs()
{
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> seeds;
    auto bmp = [&](const std::string& name, BmpBuilder b) { seeds.emplace_back(name + ".bmp", b.Build()); };

    BmpBuilder rgb;
    rgb.width = 3;
    rgb.height = 2;
    rgb.rows = {{1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 0}, {9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 0, 0}};
    bmp("rgb24", rgb);
    BmpBuilder topDown = rgb;
    topDown.height = -2;
    bmp("rgb24-topdown", topDown);
    BmpBuilder pal;
    pal.bitCount = 8;
    pal.width = 5;
    pal.height = 2;
    pal.palette = RampPalette(256);
    pal.rows = {{0, 1, 2, 200, 255, 0, 0, 0}, {5, 4, 3, 2, 1, 0, 0, 0}};
    bmp("pal8", pal);
    BmpBuilder shortPal = pal;
    shortPal.palette = RampPalette(16);
    shortPal.clrUsed = 16;
    shortPal.gap = 7;
    bmp("pal8-short-palette-gap", shortPal);
    BmpBuilder v5 = pal;
    v5.infoSize = 124;
    bmp("pal8-v5-header", v5);
    BmpBuilder rle = pal;
    rle.compression = 1;
    bmp("pal8-rle", rle);
    BmpBuilder cut = rgb;
    cut.rows.back().resize(5);
    bmp("rgb24-cut", cut);
    BmpBuilder huge = rgb;
    huge.width = huge.height = 20000;
    huge.rows.clear();
    bmp("huge-header-only", huge);
    // The converter's variants: 1- and 4-bit palettes, run-length data, bit fields.
    BmpBuilder mono = pal;
    mono.bitCount = 1;
    mono.palette = {0, 0, 0, 0, 255, 255, 255, 0};
    mono.rows = {{0xA5, 0, 0, 0}, {0x5A, 0, 0, 0}};
    bmp("mono", mono);
    BmpBuilder rle8 = pal;
    rle8.compression = 1;
    rle8.rows = {{3, 7, 0, 3, 1, 2, 3, 0, 0, 0, 0, 2, 1, 1, 2, 9, 0, 1}};
    bmp("rle8-codes", rle8);
    BmpBuilder rle4 = pal;
    rle4.bitCount = 4;
    rle4.compression = 2;
    rle4.rows = {{4, 0x12, 0, 3, 0x34, 0x50, 0, 0, 0, 1}};
    bmp("rle4-codes", rle4);
    BmpBuilder fields = rgb;
    fields.bitCount = 16;
    fields.compression = 3;
    fields.palette = {0, 0xF8, 0, 0, 0xE0, 0x07, 0, 0, 0x1F, 0, 0, 0};
    fields.rows = {{0x1F, 0xF8, 0xE0, 0x07, 0, 0, 0, 0}};
    bmp("rgb565", fields);

    for (const JpegShape& shape : {JpegShape{17, 9, 3, false, 90}, JpegShape{13, 21, 1, false, 90},
                                   JpegShape{40, 33, 3, true, 75}, JpegShape{8, 8, 4, false, 90}}) {
        std::string name = "jpeg-" + std::to_string(shape.width) + "x" + std::to_string(shape.height) + "-c" +
                           std::to_string(shape.components) + (shape.progressive ? "-progressive" : "") + ".jpg";
        seeds.emplace_back(name, EncodeJpeg(shape));
    }
    auto truncated = EncodeJpeg({64, 64, 3, false, 90});
    truncated.resize(truncated.size() * 2 / 3);
    seeds.emplace_back("jpeg-truncated.jpg", truncated);
    // Exif orientation: turned, mirrored along a diagonal (big-endian), and a
    // second APP1 marker after the first.
    seeds.emplace_back("jpeg-exif6.jpg", WithExif(EncodeJpeg({17, 9, 3, false, 90}), ExifTiff(6)));
    seeds.emplace_back("jpeg-exif7-twice.jpg",
                       WithExif(WithExif(EncodeJpeg({9, 17, 1, false, 90}), ExifTiff(7, true)), ExifTiff(2)));

    // PNG: each colour type, a low depth, 16 bits and interlacing.
    const struct {
        const char* name;
        PngShape shape;
    } pngs[] = {
        {"png-gray1.png", {9, 7, 0, 1, false, {}, {}}},
        {"png-gray16.png", {9, 7, 0, 16, false, {}, {}}},
        {"png-rgb8.png", {9, 7, 2, 8, false, {}, {}}},
        {"png-rgba16-interlaced.png", {9, 7, 6, 16, true, {}, {}}},
        {"png-gray-alpha8.png", {9, 7, 4, 8, false, {}, {}}},
        {"png-palette4.png", {9, 7, 3, 4, false, std::vector<uint8_t>(48, 90), {}}},
        {"png-exif8.png", {9, 7, 2, 8, false, {}, {}, ExifTiff(8)}},
    };
    for (const auto& p : pngs)
        seeds.emplace_back(p.name,
                           EncodePng(p.shape, [](int x, int y, int c) { return unsigned(x * 3 + y * 5 + c) % 16; }));

    // Files that declare more than they hold, for the memory target: rows
    // of 300 million pixels, many eXIf chunks (the first one damaged),
    // 4 GiB of run-length data, a palette past the end, 32-bit masks.
    const auto ones = [](int, int, int) { return 1u; };
    for (const auto& [name, shape] :
         {std::pair{"png-declares-300000000x1-gray1.png", PngShape{8, 1, 0, 1, false, {}, {}}},
          std::pair{"png-declares-300000000x1-rgba16.png", PngShape{8, 1, 6, 16, false, {}, {}}}}) {
        auto wide = EncodePng(shape, ones);
        DeclarePngSize(wide, 300'000'000, 1);
        seeds.emplace_back(name, wide);
    }
    auto exifs = EncodePng({9, 7, 2, 8, false, {}, {}}, ones);
    for (int i = 0; i < 8; ++i) {
        auto block = ExifTiff(3 + i % 4);
        block.resize(4096);
        InsertPngChunk(exifs, "eXIf", block, i == 7);
    }
    seeds.emplace_back("png-eight-exif-first-damaged.png", exifs);
    BmpBuilder rle4g = rle;
    rle4g.rows = {{2, 7, 0, 0, 2, 9, 0, 1}};
    auto rleBytes = rle4g.Build();
    std::fill_n(rleBytes.begin() + 34, 4, 0xFF);  // biSizeImage: 4 GiB
    seeds.emplace_back("bmp-rle-declares-4gib.bmp", rleBytes);
    auto farPalette = pal.Build();
    farPalette[16] = 1;  // a header of 65576 bytes: the palette past the end
    seeds.emplace_back("bmp-palette-past-end.bmp", farPalette);
    BmpBuilder wideFields;
    wideFields.bitCount = 32;
    wideFields.compression = 3;
    wideFields.width = 2;
    wideFields.palette = std::vector<uint8_t>(12, 0xFF);  // the masks after the header: all ones
    wideFields.rows = {{0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0x80}};
    bmp("bmp-fields-all-ones", wideFields);
    // Made by libtiff and giflib themselves: colour and fax pages, several
    // pages and frames, and each cut short.
    for (auto [name, bytes] : {std::pair{"tiff-rgb.tif", EncodeTiff(9, 7)},
                               {"tiff-g4.tif", EncodeTiff(33, 9, 1, true)},
                               {"tiff-pages.tif", EncodeTiff(5, 4, 3)},
                               {"gif.gif", EncodeGif(9, 7)},
                               {"gif-frames.gif", EncodeGif(6, 5, 3)}}) {
        seeds.emplace_back(name, bytes);
        bytes.resize(bytes.size() * 2 / 3);
        seeds.emplace_back(std::string("cut-") + name, bytes);
    }
    seeds.emplace_back("tiff-many-pages.tif", WithEmptyPagesAfter(EncodeTiff(4, 4), 20000));

    // WebP and HEIF/AVIF from the libraries' own encoders: lossy and
    // lossless, with alpha, turned; cut short, and declaring the largest
    // picture each can (16383 x 16383; 60000 x 60000 in 'ispe').
    const auto level = [](int x, int y, int c) { return unsigned(x * 9 + y * 5 + c * 70) % 256; };
    seeds.emplace_back("webp-lossy.webp", EncodeWebp({17, 9, false, false, 60}, level));
    seeds.emplace_back("webp-lossless-alpha.webp", EncodeWebp({9, 17, true, true}, level));
    auto webpAlpha = EncodeWebp({16, 16, true, false, 50}, level);
    seeds.emplace_back("webp-lossy-alpha.webp", webpAlpha);
    webpAlpha.resize(webpAlpha.size() * 2 / 3);
    seeds.emplace_back("webp-truncated.webp", webpAlpha);
    auto webpGiant = EncodeWebp({17, 9, false, false, 60}, level);
    webpGiant[26] = webpGiant[28] = 0xFF;  // the key frame's width and height: 14 bits each
    webpGiant[27] = webpGiant[29] = 0x3F;
    seeds.emplace_back("webp-declares-16383x16383.webp", webpGiant);
    seeds.emplace_back("heif-hevc.heic", EncodeHeif({17, 9, false, false, false, 60}, level));
    seeds.emplace_back("heif-hevc-turned-exif.heic",
                       EncodeHeif({17, 9, false, false, false, 60, 6, ExifTiff(6)}, level));
    seeds.emplace_back("heif-av1-alpha.avif", EncodeHeif({9, 17, true, true, false, 60}, level));
    auto heif = EncodeHeif({16, 16, false, false, false, 60}, level);
    auto heifGiant = heif;
    const char* ispe = "ispe";
    for (auto at = heifGiant.begin(); (at = std::search(at, heifGiant.end(), ispe, ispe + 4)) != heifGiant.end(); ++at)
        for (int i = 0; i < 2; ++i) {
            at[8 + 4 * i + 2] = 0xEA;  // 60000, big-endian
            at[8 + 4 * i + 3] = 0x60;
        }
    seeds.emplace_back("heif-declares-60000x60000.heic", heifGiant);
    heif.resize(heif.size() - 40);
    seeds.emplace_back("heif-truncated.heic", heif);
    // Grids and overlays of four 64 x 64 tiles (libheif's encoder makes a
    // picture of other sides a grid of one tile), their descriptors in
    // 'idat' and in 'mdat', and one declaring 20000 x 20000.
    std::vector<HeifTile> tiles;
    for (int i = 0; i < 4; ++i)
        tiles.push_back(HeifTileOf(
            EncodeHeif({64, 64, false, false, false, 40}, [&](int x, int y, int c) { return level(x + 64 * i, y, c); }),
            64, 64));
    HeifDerivedShape grid;
    grid.width = grid.storedWidth = 120;
    grid.height = grid.storedHeight = 100;
    grid.columns = 2;
    seeds.emplace_back("heif-grid.heic", BuildHeifDerived(grid, tiles));
    HeifDerivedShape overlay = grid;
    overlay.overlay = true;
    overlay.inIdat = false;
    overlay.ilocVersion = 2;
    overlay.wideFields = true;
    seeds.emplace_back("heif-overlay.heic", BuildHeifDerived(overlay, tiles));
    grid.width = grid.height = 20000;
    seeds.emplace_back("heif-grid-declares-20000x20000.heic", BuildHeifDerived(grid, tiles));

    // Lists of names for --files-from: lines, CR LF, NUL-ended names, and
    // names at the path limit and past it.
    const auto list = [&](const std::string& name, const std::string& text) {
        seeds.emplace_back(name + ".list", std::vector<std::uint8_t>(text.begin(), text.end()));
    };
    list("names", "a.jpg\nphotos/b.png\n\n  c d.bmp\n-\n");
    list("crlf", "a.jpg\r\nb.jpg\r\n\r\nc\r\r\n");
    list("nul", std::string("a.jpg\0b\nc.png\0\0d", 15));
    list("longest-line", std::string(4095, 'n') + "\r\n" + std::string(4096, 'n') + "\n");
    list("endless-line", std::string(200000, 'y'));
    return seeds;
}
