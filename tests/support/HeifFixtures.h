// Small HEIF and AVIF files made with libheif's own encoders (x265, aom),
// with the rotation and mirroring a camera writes and an Exif block.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct HeifShape {
    int width = 37;
    int height = 23;
    bool alpha = false;
    bool av1 = false;  // AVIF, else HEVC
    bool lossless = false;
    int quality = 80;
    int orientation = 1;             // Exif's numbering, written as the file's irot and imir
    std::vector<uint8_t> exif = {};  // an Exif block (its TIFF structure), when not empty
    const char* chroma = nullptr;    // the encoder's chroma sampling ("420", "422", "444"), else its own
    bool gray = false;               // one plane of luma (red's samples)
    int matrix = -1;                 // the colour profile's matrix, full or limited range; -1: the library's
    bool fullRange = true;
    bool premultiplied = false;  // the samples given are said to be multiplied by alpha
    int bits = 8;                // past 8, the samples given scaled up to this depth
};

// Sample c (red, green, blue, alpha) of pixel (x, y) of the picture upright.
using HeifSamples = std::function<unsigned(int x, int y, int c)>;

// The file's bytes, or empty with the library's words in *pError.
std::vector<uint8_t> EncodeHeif(const HeifShape& shape, const HeifSamples& sample, std::string* pError = nullptr);

// The file with the stored size in every 'ispe' property rewritten.
std::vector<uint8_t> StoredAs(std::vector<uint8_t> bytes, uint32_t width, uint32_t height);

// The coded parts of a file EncodeHeif made of one HEVC picture: its 'hvcC'
// box whole and the data of its 'mdat' box (of an AV1 one: its 'av1C').
struct HeifTile {
    std::vector<uint8_t> hvcC;
    std::vector<uint8_t> data;
    uint32_t width = 0, height = 0;
};
HeifTile HeifTileOf(const std::vector<uint8_t>& file, uint32_t width, uint32_t height);

// A file whose primary picture is made of the tiles: a grid of `columns`
// tiles a row, or an overlay placing them as that grid would, on a canvas
// of width × height.
struct HeifDerivedShape {
    bool overlay = false;
    uint32_t width = 0, height = 0;              // the canvas its descriptor declares
    uint32_t storedWidth = 0, storedHeight = 0;  // its 'ispe', when not 0; else the canvas
    int columns = 1;
    bool av1 = false;         // tiles of AV1, each with its 'av1C' as its 'hvcC'
    bool wideFields = false;  // sides of 32 bits
    bool inIdat = true;       // the descriptor in 'idat', else in 'mdat' after the tiles
    int ilocVersion = 1;
    int offsetSize = 4, lengthSize = 4, baseSize = 0;  // bytes of the locations' fields
    bool largeMeta = false;                            // 'meta' with a 64-bit size
    bool openMdat = false;                             // 'mdat' with a size of 0 (to the end)
    std::vector<uint8_t> leading = {};                 // boxes between 'ftyp' and 'meta'
    bool identity = false;                             // the primary picture the identity ('iden') of it
    // Faults of the descriptor's location: its bytes instead of the ones
    // made, its construction method, how far past its data it starts, and
    // whether the grid is located at all, is a tile of itself or of nothing.
    std::vector<uint8_t> descriptor = {};
    int method = -1;
    uint32_t shift = 0;
    bool located = true;
    bool ofItself = false;
    bool ofNothing = false;  // its last tile an item the file does not hold
    // Alpha pictures ('auxl') of the items they name (0: a hidden picture
    // of no other), each coded, or the identity ('iden') of the item it
    // names: they follow the file's items in turn, each stored at the size
    // of what it is of (of a tile when of no other).
    struct Alpha {
        uint32_t of = 0;
        HeifTile picture = {};
        uint32_t identityOf = 0;
    };
    std::vector<Alpha> alphas = {};
};
std::vector<uint8_t> BuildHeifDerived(const HeifDerivedShape& shape, const std::vector<HeifTile>& tiles);
