#include "imagefile/CodedSize.h"

#include <vector>

namespace {

// Bits read first to last; a read past the end fails it and every read after.
struct Bits {
    const uint8_t* data;
    size_t bytes;
    size_t at = 0;  // in bits
    bool ok = true;

    uint64_t Read(unsigned n)
    {
        uint64_t value = 0;
        for (unsigned i = 0; i < n; ++i) {
            if (!ok || at >= 8 * bytes) {
                ok = false;
                return 0;
            }
            value = value << 1 | ((data[at / 8] >> (7 - at % 8)) & 1);
            ++at;
        }
        return value;
    }
    void Skip(size_t n)
    {
        if (!ok || n > 8 * bytes - at)
            ok = false;
        else
            at += n;
    }
    // Exp-Golomb: libde265 takes no more than 20 leading zeros.
    uint64_t Golomb()
    {
        unsigned zeros = 0;
        while (ok && Read(1) == 0)
            if (++zeros > 20)
                ok = false;
        return ok ? (uint64_t{1} << zeros) - 1 + Read(zeros) : 0;
    }
    // AV1's variable length code: 32 leading zeros end it, as they end dav1d's.
    uint64_t Uvlc()
    {
        unsigned zeros = 0;
        while (ok && Read(1) == 0)
            if (++zeros == 32)
                return UINT32_MAX;
        return ok ? (uint64_t{1} << zeros) - 1 + Read(zeros) : 0;
    }
};

constexpr unsigned kHevcSps = 33;
// A profile's bits in profile_tier_level, up to its level.
constexpr size_t kProfileBits = 88;

}  // namespace

bool HevcSpsSize(const uint8_t* pNal, size_t n, uint64_t* pWidth, uint64_t* pHeight)
{
    if (n < 2 || ((pNal[0] >> 1) & 63) != kHevcSps)
        return false;
    // The payload without the zero zero three that keeps it from holding a
    // start code.
    std::vector<uint8_t> rbsp;
    rbsp.reserve(n);
    unsigned zeros = 0;
    for (size_t i = 2; i < n; ++i) {
        if (zeros >= 2 && pNal[i] == 3) {
            zeros = 0;
            continue;
        }
        zeros = pNal[i] == 0 ? zeros + 1 : 0;
        rbsp.push_back(pNal[i]);
    }
    Bits bits{rbsp.data(), rbsp.size()};
    bits.Skip(4);  // its video parameter set
    const auto subLayers = static_cast<unsigned>(bits.Read(3));
    bits.Skip(1);
    bits.Skip(kProfileBits + 8);
    bool profile[8] = {}, level[8] = {};
    for (unsigned i = 0; i < subLayers; ++i) {
        profile[i] = bits.Read(1) != 0;
        level[i] = bits.Read(1) != 0;
    }
    if (subLayers > 0)
        bits.Skip(2 * (8 - subLayers));
    for (unsigned i = 0; i < subLayers; ++i)
        bits.Skip((profile[i] ? kProfileBits : 0) + (level[i] ? 8 : 0));
    bits.Golomb();  // its own identifier
    const uint64_t chroma = bits.Golomb();
    const bool planesApart = chroma == 3 && bits.Read(1) != 0;
    uint64_t width = bits.Golomb();
    uint64_t height = bits.Golomb();
    if (!bits.ok)
        return false;
    // The window's offsets count chroma samples. A window trimming less
    // than a coding block (the rows and columns an encoder adds to fill
    // its last blocks) gives the picture's own size, the one its file
    // stores; a wider one is cropping, and decoding still costs the whole.
    if (bits.Read(1) != 0) {
        const uint64_t across = !planesApart && (chroma == 1 || chroma == 2) ? 2 : 1;
        const uint64_t down = !planesApart && chroma == 1 ? 2 : 1;
        const uint64_t left = bits.Golomb(), right = bits.Golomb();
        const uint64_t top = bits.Golomb(), bottom = bits.Golomb();
        constexpr uint64_t kCodingBlock = 64;
        const uint64_t trimmedAcross = across * (left + right), trimmedDown = down * (top + bottom);
        if (bits.ok && trimmedAcross < kCodingBlock && trimmedAcross < width)
            width -= trimmedAcross;
        if (bits.ok && trimmedDown < kCodingBlock && trimmedDown < height)
            height -= trimmedDown;
    }
    *pWidth = width;
    *pHeight = height;
    return true;
}

bool Av1SequenceSize(const uint8_t* pPayload, size_t n, uint64_t* pWidth, uint64_t* pHeight)
{
    Bits bits{pPayload, n};
    bits.Skip(3 + 1);  // profile, still picture
    if (bits.Read(1)) {
        bits.Skip(5);  // the one level of a reduced header
    } else {
        bool decoderModel = false;
        unsigned delayBits = 0;
        if (bits.Read(1)) {  // timing
            bits.Skip(32 + 32);
            if (bits.Read(1))
                bits.Uvlc();
            decoderModel = bits.Read(1) != 0;
            if (decoderModel) {
                delayBits = static_cast<unsigned>(bits.Read(5)) + 1;
                bits.Skip(32 + 5 + 5);
            }
        }
        const bool initialDelay = bits.Read(1) != 0;
        const auto points = static_cast<unsigned>(bits.Read(5)) + 1;
        for (unsigned i = 0; i < points && bits.ok; ++i) {
            bits.Skip(12);
            if (bits.Read(5) > 7)
                bits.Skip(1);  // tier
            if (decoderModel && bits.Read(1))
                bits.Skip(2 * delayBits + 1);
            if (initialDelay && bits.Read(1))
                bits.Skip(4);
        }
    }
    const auto widthBits = static_cast<unsigned>(bits.Read(4)) + 1;
    const auto heightBits = static_cast<unsigned>(bits.Read(4)) + 1;
    const uint64_t width = bits.Read(widthBits) + 1;
    const uint64_t height = bits.Read(heightBits) + 1;
    if (!bits.ok)
        return false;
    *pWidth = width;
    *pHeight = height;
    return true;
}
