/*
 * Makes HEIF and AVIF files in memory, either by running a picture through libheif's encoders or
 * by writing the boxes of a derived picture by hand. A derived file takes three steps: EncodeHeif
 * for a tile, HeifTileOf to cut the coded parts out of its file, and BuildHeifDerived to wrap the
 * tiles in one grid or overlay. The hand-made boxes are built from the inside out, since a box
 * starts with its size, which is taken from the finished payload.
 */
#include "support/HeifFixtures.h"

#include <libheif/heif.h>

#include <algorithm>
#include <cstring>

// A step that fails leaves the do block by break, so the releases below it run on success and
// failure alike. The bytes then come back empty, and *pError is written only on failure.
std::vector<uint8_t> EncodeHeif(const HeifShape& shape, const HeifSamples& sample, std::string* pError)
{
    std::string ignored;
    std::string& error = pError ? *pError : ignored;
    auto failed = [&](const heif_error& e) {
        if (e.code == heif_error_Ok)
            return false;
        error = e.message ? e.message : "failed";
        return true;
    };
    std::vector<uint8_t> bytes;
    heif_context* context = heif_context_alloc();
    heif_encoder* encoder = nullptr;
    heif_image* image = nullptr;
    heif_encoding_options* options = heif_encoding_options_alloc();
    heif_image_handle* handle = nullptr;
    heif_color_profile_nclx* nclx = nullptr;
    const int channels = shape.alpha ? 4 : 3;
    do {
        if (failed(heif_context_get_encoder_for_format(
                context, shape.av1 ? heif_compression_AV1 : heif_compression_HEVC, &encoder)))
            break;
        if (failed(shape.lossless ? heif_encoder_set_lossless(encoder, 1)
                                  : heif_encoder_set_lossy_quality(encoder, shape.quality)))
            break;
        // Lossless coding would still lose colour with reduced chroma planes, so 4:4:4 is asked
        // for unless the shape names a sampling; a lossy shape that names none keeps the encoder's
        // default.
        if (shape.lossless || shape.chroma)
            heif_encoder_set_parameter_string(encoder, "chroma", shape.chroma ? shape.chroma : "444");
        if (shape.gray) {
            if (failed(heif_image_create(shape.width, shape.height, heif_colorspace_monochrome, heif_chroma_monochrome,
                                         &image)) ||
                failed(heif_image_add_plane(image, heif_channel_Y, shape.width, shape.height, 8)) ||
                (shape.alpha && failed(heif_image_add_plane(image, heif_channel_Alpha, shape.width, shape.height, 8))))
                break;
            for (const heif_channel channel : {heif_channel_Y, heif_channel_Alpha}) {
                if (channel == heif_channel_Alpha && !shape.alpha)
                    continue;
                int stride = 0;
                uint8_t* plane = heif_image_get_plane(image, channel, &stride);
                for (int y = 0; y < shape.height; ++y)
                    for (int x = 0; x < shape.width; ++x)
                        plane[y * stride + x] = static_cast<uint8_t>(sample(x, y, channel == heif_channel_Y ? 0 : 3));
            }
        } else if (shape.bits > 8) {
            const heif_chroma deep =
                shape.alpha ? heif_chroma_interleaved_RRGGBBAA_LE : heif_chroma_interleaved_RRGGBB_LE;
            if (failed(heif_image_create(shape.width, shape.height, heif_colorspace_RGB, deep, &image)) ||
                failed(heif_image_add_plane(image, heif_channel_interleaved, shape.width, shape.height, shape.bits)))
                break;
            int stride = 0;
            uint8_t* plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
            for (int y = 0; y < shape.height; ++y)
                for (int x = 0; x < shape.width; ++x)
                    for (int c = 0; c < channels; ++c) {
                        // The 8-bit sample moves to the top of the deeper range and goes in low
                        // byte first, as the LE layouts want: 255 at 10 bits is 1020, stored as
                        // 0xFC, 0x03.
                        const unsigned value = sample(x, y, c) << (shape.bits - 8);
                        plane[y * stride + 2 * (x * channels + c)] = static_cast<uint8_t>(value);
                        plane[y * stride + 2 * (x * channels + c) + 1] = static_cast<uint8_t>(value >> 8);
                    }
        } else {
            if (failed(heif_image_create(shape.width, shape.height, heif_colorspace_RGB,
                                         shape.alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB,
                                         &image)) ||
                failed(heif_image_add_plane(image, heif_channel_interleaved, shape.width, shape.height, 8)))
                break;
            int stride = 0;
            uint8_t* plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
            for (int y = 0; y < shape.height; ++y)
                for (int x = 0; x < shape.width; ++x)
                    for (int c = 0; c < channels; ++c)
                        plane[y * stride + x * channels + c] = static_cast<uint8_t>(sample(x, y, c));
        }
        if (shape.premultiplied)
            heif_image_set_premultiplied_alpha(image, 1);
        options->image_orientation = static_cast<heif_orientation>(shape.orientation);
        if (shape.matrix >= 0) {
            nclx = heif_nclx_color_profile_alloc();
            nclx->matrix_coefficients = static_cast<heif_matrix_coefficients>(shape.matrix);
            nclx->full_range_flag = shape.fullRange ? 1 : 0;
            // The options only point to the profile, so it has to live until the encoding is over
            // and is freed after the do block.
            options->output_nclx_profile = nclx;
            options->macOS_compatibility_workaround_no_nclx_profile = 0;
            if (failed(heif_image_set_nclx_color_profile(image, nclx)))
                break;
        }
        if (failed(heif_context_encode_image(context, image, encoder, options, &handle)))
            break;
        if (!shape.exif.empty()) {
            if (failed(heif_context_add_exif_metadata(context, handle, shape.exif.data(),
                                                      static_cast<int>(shape.exif.size()))))
                break;
        }
        heif_writer writer{};
        writer.writer_api_version = 1;
        writer.write = [](heif_context*, const void* data, size_t size, void* out) {
            auto* b = static_cast<std::vector<uint8_t>*>(out);
            b->insert(b->end(), static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
            return heif_error{heif_error_Ok, heif_suberror_Unspecified, ""};
        };
        // A failed write can leave part of a file in bytes; clearing it keeps an empty result the
        // sign of failure.
        if (failed(heif_context_write(context, &writer, &bytes)))
            bytes.clear();
    } while (false);
    if (handle)
        heif_image_handle_release(handle);
    heif_encoding_options_free(options);
    if (nclx)
        heif_nclx_color_profile_free(nclx);
    if (image)
        heif_image_release(image);
    if (encoder)
        heif_encoder_release(encoder);
    heif_context_free(context);
    return bytes;
}

// x265 keeps a few of its blocks until the process ends, each encoder's
// alike, and libheif 1.15 loses the block of an empty AV1 picture it hands
// dav1d (fuzz/regressions/heif): the libraries', not leaks of the tests or
// the readers. A test program with its own list says so in it.
extern "C" __attribute__((weak)) const char* __lsan_default_suppressions()
{
    return "leak:libx265.so\nleak:libdav1d.so\n";
}

namespace {

using Bytes = std::vector<uint8_t>;

// Appends the low bytes of value, highest first: 0x1234 in 4 bytes gives 00 00 12 34. A width of 0
// appends nothing, which lets the 'iloc' code write its optional fields without a test.
void Put(Bytes* b, uint64_t value, int bytes)
{
    for (int i = bytes - 1; i >= 0; --i)
        b->push_back(static_cast<uint8_t>(value >> (8 * i)));
}

void PutTag(Bytes* b, const char* tag)
{
    for (int i = 0; i < 4; ++i)
        b->push_back(static_cast<uint8_t>(tag[i]));
}

// The size counts the header too, 8 bytes or, when large, 16: there the 32-bit field holds 1 and
// the real size follows the type. A payload of 4 bytes makes a box of 12, or of 20 when large.
Bytes MakeBox(const char* type, const Bytes& payload, bool large = false)
{
    Bytes b;
    Put(&b, large ? 1 : payload.size() + 8, 4);
    PutTag(&b, type);
    if (large)
        Put(&b, payload.size() + 16, 8);
    b.insert(b.end(), payload.begin(), payload.end());
    return b;
}

// Puts the version byte and 24 bits of flags ahead of the payload, so MakeBox counts them as
// content: the 8 bytes of an 'ispe' make a box of 8 + 4 + 8 = 20.
Bytes FullBox(const char* type, int version, uint32_t flags, const Bytes& payload)
{
    Bytes b;
    Put(&b, static_cast<uint64_t>(version), 1);
    Put(&b, flags, 3);
    b.insert(b.end(), payload.begin(), payload.end());
    return MakeBox(type, b);
}

Bytes Join(std::initializer_list<Bytes> parts)
{
    Bytes b;
    for (const Bytes& p : parts)
        b.insert(b.end(), p.begin(), p.end());
    return b;
}

uint32_t BigEndian32(const Bytes& b, size_t at)
{
    return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | b[at + 3];
}

}  // namespace

std::vector<uint8_t> StoredAs(std::vector<uint8_t> bytes, uint32_t width, uint32_t height)
{
    // The property is found by its four letters, not by walking the boxes, and is overwritten in
    // place, so no size or offset in the file changes.
    const char* ispe = "ispe";
    for (auto at = bytes.begin(); (at = std::search(at, bytes.end(), ispe, ispe + 4)) != bytes.end(); ++at)
        for (int i = 0; i < 4; ++i) {
            // at points to the tag, with 4 bytes of version and flags behind it, so the width
            // starts 8 bytes on and the height 12.
            at[8 + i] = uint8_t(width >> (24 - 8 * i));
            at[12 + i] = uint8_t(height >> (24 - 8 * i));
        }
    return bytes;
}

HeifTile HeifTileOf(const std::vector<uint8_t>& file, uint32_t width, uint32_t height)
{
    HeifTile tile;
    tile.width = width;
    tile.height = height;
    auto boxAt = [&](const char* type) {
        const auto at = std::search(file.begin(), file.end(), type, type + 4);
        return at == file.end() ? file.size() : static_cast<size_t>(at - file.begin()) - 4;
    };
    // boxAt answers file.size() for a box it does not find, so the minimum picks whichever codec
    // box is there.
    const size_t hvcC = std::min(boxAt("hvcC"), boxAt("av1C")), mdat = boxAt("mdat");
    if (hvcC >= file.size() || mdat >= file.size())
        return tile;
    // The codec box keeps its header, as it goes into 'ipco' whole; of 'mdat' only the content is
    // taken, past a header of 8 bytes, so its size has to be in the 32-bit field.
    tile.hvcC.assign(file.begin() + ptrdiff_t(hvcC), file.begin() + ptrdiff_t(hvcC + BigEndian32(file, hvcC)));
    tile.data.assign(file.begin() + ptrdiff_t(mdat + 8), file.begin() + ptrdiff_t(mdat + BigEndian32(file, mdat)));
    return tile;
}

// Items are numbered from 1: the n tiles, the grid or overlay as n + 1, its identity, if asked
// for, as n + 2, then the alpha pictures. There must be at least one tile, since tiles[0] gives
// the placing step and the stored tile size, and columns must not be 0, as it divides.
std::vector<uint8_t> BuildHeifDerived(const HeifDerivedShape& shape, const std::vector<HeifTile>& tiles)
{
    const auto n = static_cast<uint32_t>(tiles.size());
    const uint32_t derived = n + 1;
    const int field = shape.wideFields ? 4 : 2;
    Bytes descriptor = {0, static_cast<uint8_t>(shape.wideFields ? 1 : 0)};
    if (shape.overlay) {
        Put(&descriptor, 0xFFFFFFFFFFFFFFFFULL, 8);  // white, opaque
    } else {
        // Rounds up, so a last row that is not full still counts: 5 tiles in 3 columns give (5 +
        // 2) / 3 = 2 rows. Both counts are stored less one, here as 1 and 2.
        const int rows = static_cast<int>((n + uint32_t(shape.columns) - 1) / uint32_t(shape.columns));
        Put(&descriptor, static_cast<uint64_t>(rows - 1), 1);
        Put(&descriptor, static_cast<uint64_t>(shape.columns - 1), 1);
    }
    Put(&descriptor, shape.width, field);
    Put(&descriptor, shape.height, field);
    if (shape.overlay)
        for (uint32_t i = 0; i < n; ++i) {
            Put(&descriptor, (i % uint32_t(shape.columns)) * tiles[0].width, field);
            Put(&descriptor, (i / uint32_t(shape.columns)) * tiles[0].height, field);
        }
    if (!shape.descriptor.empty())
        descriptor = shape.descriptor;
    // By default 1, an offset into 'idat', or 0, an offset into the file. A given method changes
    // only the number written, not where the descriptor is put.
    const int method = shape.method >= 0 ? shape.method : (shape.inIdat ? 1 : 0);

    // The meta box, with the tiles' data at mdatStart onwards.
    auto meta = [&](uint64_t mdatStart) {
        Bytes hdlr(4, 0);
        PutTag(&hdlr, "pict");
        hdlr.insert(hdlr.end(), 13, 0);
        const uint32_t identity = derived + 1, items = shape.identity ? identity : derived;
        const auto alphas = static_cast<uint32_t>(shape.alphas.size());
        Bytes pitm;
        Put(&pitm, shape.identity ? identity : derived, 2);
        Bytes iinf;
        Put(&iinf, items + alphas, 2);
        for (uint32_t id = 1; id <= items; ++id) {
            Bytes infe;
            Put(&infe, id, 2);
            Put(&infe, 0, 2);
            PutTag(&infe, id == identity  ? "iden"
                          : id == derived ? (shape.overlay ? "iovl" : "grid")
                          : shape.av1     ? "av01"
                                          : "hvc1");
            infe.push_back(0);
            // Flag 1 hides an item, so the tiles are hidden while the derived picture and its
            // identity are not.
            iinf = Join({iinf, FullBox("infe", 2, id < derived ? 1 : 0, infe)});
        }
        for (uint32_t k = 0; k < alphas; ++k) {
            Bytes infe;
            Put(&infe, items + 1 + k, 2);
            Put(&infe, 0, 2);
            PutTag(&infe, shape.alphas[k].identityOf ? "iden" : shape.av1 ? "av01" : "hvc1");
            infe.push_back(0);
            iinf = Join({iinf, FullBox("infe", 2, 1, infe)});
        }
        Bytes iloc;
        // Three sizes in 4 bits each, the last 4 bits left 0: 4, 4 and 0 become 0x4400.
        Put(&iloc, uint64_t(shape.offsetSize << 12 | shape.lengthSize << 8 | shape.baseSize << 4), 2);
        const uint32_t located = shape.located ? n + 1 : n;
        Put(&iloc, located + (shape.identity ? 1 : 0) + alphas, shape.ilocVersion < 2 ? 2 : 4);
        uint64_t at = mdatStart;
        for (uint32_t id = 1; id <= located; ++id) {
            const bool isDerived = id == derived;
            Put(&iloc, id, shape.ilocVersion < 2 ? 2 : 4);
            if (shape.ilocVersion >= 1)
                Put(&iloc, isDerived ? uint64_t(method) : 0, 2);
            Put(&iloc, 0, 2);
            // The base carries the whole offset when it has a field.
            const uint64_t offset = (isDerived && shape.inIdat ? 0 : at) + (isDerived ? shape.shift : 0);
            Put(&iloc, shape.baseSize ? offset : 0, shape.baseSize);
            Put(&iloc, 1, 2);
            Put(&iloc, shape.baseSize ? 0 : offset, shape.offsetSize);
            const uint64_t length = isDerived ? descriptor.size() : tiles[id - 1].data.size();
            Put(&iloc, length, shape.lengthSize);
            // A descriptor in 'idat' takes no room in 'mdat', so the position must not move past
            // it.
            if (!isDerived || !shape.inIdat)
                at += length;
        }
        if (shape.identity) {  // libheif wants every item located, an identity's data of no extent
            Put(&iloc, identity, shape.ilocVersion < 2 ? 2 : 4);
            Put(&iloc, 0, shape.ilocVersion >= 1 ? 4 : 2);
            Put(&iloc, 0, shape.baseSize);
            Put(&iloc, 0, 2);
        }
        // The alpha data follow the tiles and a descriptor stored in 'mdat', the order in which
        // mdat is joined below. The sum is made afresh because `at` has not passed a descriptor
        // that is left unlocated but still takes up room.
        uint64_t alphaAt = mdatStart + (shape.inIdat ? 0 : descriptor.size());
        for (const HeifTile& t : tiles)
            alphaAt += t.data.size();
        for (uint32_t k = 0; k < alphas; ++k) {
            const HeifTile& alpha = shape.alphas[k].picture;
            Put(&iloc, items + 1 + k, shape.ilocVersion < 2 ? 2 : 4);
            Put(&iloc, 0, shape.ilocVersion >= 1 ? 4 : 2);
            Put(&iloc, shape.baseSize ? alphaAt : 0, shape.baseSize);
            Put(&iloc, 1, 2);
            Put(&iloc, shape.baseSize ? 0 : alphaAt, shape.offsetSize);
            Put(&iloc, alpha.data.size(), shape.lengthSize);
            alphaAt += alpha.data.size();
        }
        Bytes dimg;
        Put(&dimg, derived, 2);
        Put(&dimg, n, 2);
        // Only the last reference can be made faulty: with 4 tiles it is 4, or 5, the derived
        // picture itself, for ofItself, or 99 for ofNothing, which names no item as long as the
        // file holds fewer.
        for (uint32_t id = 1; id <= n; ++id)
            Put(&dimg, id < n ? id : shape.ofItself ? derived : shape.ofNothing ? 99 : id, 2);
        Bytes iref = MakeBox("dimg", dimg);
        // One reference in 16-bit fields: from, count, to. The ids are written in their low byte
        // alone, so they have to stay below 256.
        if (shape.identity)
            iref = Join({iref, MakeBox("dimg", {0, uint8_t(identity), 0, 1, 0, uint8_t(derived)})});
        for (uint32_t k = 0; k < alphas; ++k) {
            const HeifDerivedShape::Alpha& alpha = shape.alphas[k];
            if (alpha.of)
                iref = Join({iref, MakeBox("auxl", {0, uint8_t(items + 1 + k), 0, 1, 0, uint8_t(alpha.of)})});
            if (alpha.identityOf)
                iref = Join({iref, MakeBox("dimg", {0, uint8_t(items + 1 + k), 0, 1, 0, uint8_t(alpha.identityOf)})});
        }
        // Properties are linked by their place here, counted from 1: the tiles' codec boxes 1 to
        // n, the tile size n + 1, the canvas size n + 2, the alpha type n + 3, the alphas' codec
        // boxes from n + 4. An alpha that is an identity must have an empty hvcC, or the places
        // after it would shift.
        Bytes ipco;
        for (const HeifTile& t : tiles)
            ipco = Join({ipco, t.hvcC});
        Bytes ispe;
        Put(&ispe, tiles[0].width, 4);
        Put(&ispe, tiles[0].height, 4);
        Bytes canvasIspe;
        Put(&canvasIspe, shape.storedWidth ? shape.storedWidth : shape.width, 4);
        Put(&canvasIspe, shape.storedHeight ? shape.storedHeight : shape.height, 4);
        ipco = Join({ipco, FullBox("ispe", 0, 0, ispe), FullBox("ispe", 0, 0, canvasIspe)});
        const char kAlpha[] = "urn:mpeg:hevc:2015:auxid:1";
        ipco = Join({ipco, FullBox("auxC", 0, 0, Bytes(kAlpha, kAlpha + sizeof kAlpha))});
        for (const HeifDerivedShape::Alpha& alpha : shape.alphas)
            ipco = Join({ipco, alpha.picture.hvcC});
        Bytes ipma;
        Put(&ipma, items + alphas, 4);
        for (uint32_t id = 1; id <= n; ++id) {
            Put(&ipma, id, 2);
            Put(&ipma, 2, 1);
            // The top bit marks the property as essential, leaving 7 bits for its place, so places
            // must stay below 128.
            Put(&ipma, 0x80 | id, 1);
            Put(&ipma, n + 1, 1);
        }
        Put(&ipma, derived, 2);
        Put(&ipma, 1, 1);
        Put(&ipma, n + 2, 1);
        if (shape.identity) {
            Put(&ipma, identity, 2);
            Put(&ipma, 1, 1);
            Put(&ipma, n + 2, 1);
        }
        for (uint32_t k = 0, coded = 0; k < alphas; ++k) {
            // Of the size of what it is of, as libheif attaches no other.
            const HeifDerivedShape::Alpha& alpha = shape.alphas[k];
            Put(&ipma, items + 1 + k, 2);
            Put(&ipma, alpha.identityOf ? 2 : 3, 1);
            // coded counts only the alphas with a codec box of their own: with 4 tiles the first
            // one links to 4 + 4 = 8, written as 0x88.
            if (!alpha.identityOf)
                Put(&ipma, 0x80 | (n + 4 + coded++), 1);
            Put(&ipma, alpha.of == derived || alpha.of == identity ? n + 2 : n + 1, 1);
            Put(&ipma, n + 3, 1);
        }
        Bytes body(4, 0);
        body = Join({body, FullBox("hdlr", 0, 0, hdlr), FullBox("pitm", 0, 0, pitm), FullBox("iinf", 0, 0, iinf),
                     FullBox("iloc", shape.ilocVersion, 0, iloc), FullBox("iref", 0, 0, iref),
                     MakeBox("iprp", Join({MakeBox("ipco", ipco), FullBox("ipma", 0, 0, ipma)}))});
        if (shape.inIdat)
            body = Join({body, MakeBox("idat", descriptor)});
        return MakeBox("meta", body, shape.largeMeta);
    };
    Bytes ftyp;
    PutTag(&ftyp, "heic");
    Put(&ftyp, 0, 4);
    PutTag(&ftyp, "mif1");
    PutTag(&ftyp, "heic");
    ftyp = MakeBox("ftyp", ftyp);
    ftyp = Join({ftyp, shape.leading});
    // A first meta box is made only to be measured: its offsets are fields of fixed width, so its
    // size is the same whatever the start. The 8 is the header of 'mdat'.
    const uint64_t mdatStart = ftyp.size() + meta(0).size() + 8;
    Bytes mdat;
    for (const HeifTile& t : tiles)
        mdat = Join({mdat, t.data});
    if (!shape.inIdat)
        mdat = Join({mdat, descriptor});
    for (const HeifDerivedShape::Alpha& alpha : shape.alphas)
        mdat = Join({mdat, alpha.picture.data});
    mdat = MakeBox("mdat", mdat);
    // A size of 0 means the box runs to the end of the file, which holds as 'mdat' comes last; its
    // length stays the same, so the offsets do too.
    if (shape.openMdat)
        std::fill_n(mdat.begin(), 4, 0);
    return Join({ftyp, meta(mdatStart), mdat});
}
