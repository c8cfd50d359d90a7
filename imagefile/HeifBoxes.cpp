#include "imagefile/HeifBoxes.h"

#include "imagefile/CodedSize.h"

#include <algorithm>
#include <cstdint>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include <sys/types.h>

namespace {

constexpr uint32_t Tag(const char (&name)[5])
{
    return uint32_t(uint8_t(name[0])) << 24 | uint32_t(uint8_t(name[1])) << 16 | uint32_t(uint8_t(name[2])) << 8 |
           uint32_t(uint8_t(name[3]));
}

// libheif's own bounds of what it reads: a file past them it refuses, so
// nothing past them is ever decoded.
constexpr uint64_t kMaxEntries = 20000;
constexpr uint64_t kMaxExtents = 32;
constexpr uint64_t kMaxItemData = 512ULL << 20;
// The units of coded streams (parameter sets, slices, headers) read of one
// file, at most: a valid file holds a few a picture, and each costs a read.
constexpr uint64_t kMaxUnits = 1 << 18;
// A descriptor's first bytes up to its canvas: version and flags, an
// overlay's four 16-bit fill values, then two sides of 32 bits at most.
constexpr size_t kDescriptorBytes = 2 + 8 + 2 * 4;

// The file, read where asked; the stream is moved only when it stands
// elsewhere, so that reading front to back costs no seek.
struct File {
    std::FILE* file;
    uint64_t size;
    uint64_t position = UINT64_MAX;
    uint64_t unitsLeft = kMaxUnits;

    // One more unit of a coded stream read: false once there were too many.
    bool Unit()
    {
        if (unitsLeft == 0)
            return false;
        --unitsLeft;
        return true;
    }

    bool Read(uint64_t at, unsigned char* out, size_t n)
    {
        if (at > size || n > size - at)
            return false;
        if (position != at && ::fseeko(file, static_cast<off_t>(at), SEEK_SET) != 0) {
            position = UINT64_MAX;
            return false;
        }
        position = UINT64_MAX;
        if (std::fread(out, 1, n, file) != n)
            return false;
        position = at + n;
        return true;
    }
};

// A stretch of the file read front to back, big-endian; a read past its end
// fails it and every read after.
struct Span {
    File* file = nullptr;
    uint64_t at = 0, end = 0;
    bool ok = true;

    uint64_t Left() const { return ok ? end - at : 0; }
    uint64_t Read(size_t bytes)
    {
        unsigned char b[8] = {};
        if (!ok || bytes > 8 || bytes > end - at || (bytes && !file->Read(at, b, bytes))) {
            ok = false;
            return 0;
        }
        at += bytes;
        uint64_t value = 0;
        for (size_t i = 0; i < bytes; ++i)
            value = value << 8 | b[i];
        return value;
    }
    void Skip(uint64_t bytes)
    {
        if (!ok || bytes > end - at)
            ok = false;
        else
            at += bytes;
    }
};

struct Box {
    uint32_t type = 0;
    Span body;
};

// The next box of a span. Its size counts its header; a size of 1 is given
// in 64 bits after the type and one of 0 runs to the end of the parent; a
// box past its parent's end ends the walk, as it ends libheif's.
bool NextBox(Span* pParent, Box* pBox)
{
    if (pParent->Left() < 8)
        return false;
    const uint64_t start = pParent->at;
    uint64_t size = pParent->Read(4);
    const uint32_t type = static_cast<uint32_t>(pParent->Read(4));
    if (size == 1)
        size = pParent->Read(8);
    else if (size == 0)
        size = pParent->end - start;
    if (type == Tag("uuid"))
        pParent->Skip(16);
    if (!pParent->ok || size < pParent->at - start || size > pParent->end - start) {
        pParent->ok = false;
        return false;
    }
    pBox->type = type;
    pBox->body = Span{pParent->file, pParent->at, start + size};
    pParent->at = start + size;
    return true;
}

// A full box's version, its flags skipped.
uint64_t Version(Span* pBody)
{
    const uint64_t version = pBody->Read(1);
    pBody->Skip(3);
    return version;
}

bool Derived(uint32_t type)
{
    return type == Tag("grid") || type == Tag("iovl");
}

bool MadeOfOthers(uint32_t type)
{
    return Derived(type) || type == Tag("iden");
}

bool Coded(uint32_t type)
{
    return type == Tag("hvc1") || type == Tag("av01");
}

// What one grid or overlay declares, and what it is made of.
struct Picture {
    uint32_t type = 0;
    bool located = false;  // its first entry in the locations was read
    bool readable = false;
    unsigned char descriptor[kDescriptorBytes] = {};
    size_t got = 0;
    uint64_t dataBytes = 0;
    bool nested = false;
    bool strangers = false;  // an overlay of items that are no pictures
};

// The canvas's sides from a descriptor: false when it is too short for them.
bool CanvasOf(const Picture& p, uint64_t* pWidth, uint64_t* pHeight)
{
    if (p.got < 2)
        return false;
    const size_t field = (p.descriptor[1] & 1) ? 4 : 2;
    const size_t at = p.type == Tag("iovl") ? 2 + 8 : 4;
    if (p.got < at + 2 * field)
        return false;
    uint64_t width = 0, height = 0;
    for (size_t i = 0; i < field; ++i) {
        width = width << 8 | p.descriptor[at + i];
        height = height << 8 | p.descriptor[at + field + i];
    }
    *pWidth = width;
    *pHeight = height;
    return true;
}

// A coded picture's data, where its extents lie in the file.
struct CodedData {
    bool located = false;
    bool readable = false;
    std::vector<std::pair<uint64_t, uint64_t>> extents;  // start, length
};

// The locations' entry of each grid and overlay: its first bytes and the
// length of its data, which lies in the file (construction method 0) or in
// the 'idat' box (1); and the extents of each coded picture asked for. False
// when the box itself cannot be read.
bool Locate(Span iloc, const Span* pIdat, uint64_t fileSize, std::unordered_map<uint32_t, Picture>* pPictures,
            std::unordered_map<uint32_t, CodedData>* pCoded)
{
    const uint64_t version = Version(&iloc);
    const uint64_t sizes = iloc.Read(2);
    const size_t offsetSize = (sizes >> 12) & 15, lengthSize = (sizes >> 8) & 15, baseSize = (sizes >> 4) & 15;
    const size_t indexSize = version == 1 || version == 2 ? sizes & 15 : 0;
    for (const size_t size : {offsetSize, lengthSize, baseSize, indexSize})
        if (size != 0 && size != 4 && size != 8)
            return false;
    if (version > 2 || !iloc.ok)
        return false;
    const uint64_t count = iloc.Read(version < 2 ? 2 : 4);
    for (uint64_t i = 0; i < count && i < kMaxEntries && iloc.ok; ++i) {
        const auto id = static_cast<uint32_t>(iloc.Read(version < 2 ? 2 : 4));
        const uint64_t method = version >= 1 ? iloc.Read(2) & 15 : 0;
        iloc.Skip(2);
        const uint64_t base = iloc.Read(baseSize);
        const uint64_t extents = iloc.Read(2);
        if (extents > kMaxExtents)
            return false;
        const bool inFile = method == 0 || (method == 1 && pIdat);
        auto found = pPictures->find(id);
        Picture* p = found != pPictures->end() && !found->second.located ? &found->second : nullptr;
        if (p) {
            p->located = true;
            p->readable = inFile;
        }
        auto foundCoded = pCoded->find(id);
        CodedData* d = foundCoded != pCoded->end() && !foundCoded->second.located ? &foundCoded->second : nullptr;
        if (d) {
            d->located = true;
            d->readable = inFile;
        }
        for (uint64_t e = 0; e < extents && iloc.ok; ++e) {
            iloc.Skip(indexSize);
            const uint64_t offset = iloc.Read(offsetSize);
            const uint64_t length = iloc.Read(lengthSize);
            if (!iloc.ok || !((p && p->readable) || (d && d->readable)))
                continue;
            // Where the extent starts and the end of what it may lie in.
            const uint64_t origin = method == 1 ? pIdat->at : 0;
            const uint64_t limit = method == 1 ? pIdat->end : fileSize;
            if (base > limit - origin || offset > limit - origin - base || length > limit - origin - base - offset) {
                if (p)
                    p->readable = false;
                if (d)
                    d->readable = false;
                continue;
            }
            const uint64_t start = origin + base + offset;
            if (d && d->readable)
                d->extents.emplace_back(start, length);
            if (!p || !p->readable)
                continue;
            if (length > UINT64_MAX - p->dataBytes) {
                p->readable = false;
                continue;
            }
            p->dataBytes += length;
            const size_t wanted = static_cast<size_t>(std::min<uint64_t>(length, kDescriptorBytes - p->got));
            File* file = iloc.file;
            if (wanted && !file->Read(start, p->descriptor + p->got, wanted))
                p->readable = false;
            else
                p->got += wanted;
        }
    }
    return iloc.ok;
}

// Each reference of the box in turn: its kind, the item it is from, the
// count it declares and those it is to, as many as could be read.
template <typename Each>
void EachReference(Span iref, Each each)
{
    const uint64_t version = Version(&iref);
    const size_t idSize = version == 0 ? 2 : 4;
    std::vector<uint32_t> to;
    while (iref.Left() > 0) {
        const uint64_t size = iref.Read(4);
        const auto type = static_cast<uint32_t>(iref.Read(4));
        if (size == 1)
            iref.Skip(8);
        if (type == Tag("uuid"))
            iref.Skip(16);
        const auto from = static_cast<uint32_t>(iref.Read(idSize));
        const uint64_t count = iref.Read(2);
        to.clear();
        for (uint64_t i = 0; i < count && iref.ok; ++i) {
            const auto id = static_cast<uint32_t>(iref.Read(idSize));
            if (iref.ok)
                to.push_back(id);
        }
        each(type, from, count, to);
    }
}

// The references libheif follows as it decodes, read in one walk: the first
// of kind 'dimg' of each item made of others (a grid's or overlay's tiles,
// what an identity is of), and the items auxiliary ('auxl') to each item,
// its alpha among them. libheif holds every reference itself.
struct Links {
    std::unordered_map<uint32_t, std::vector<uint32_t>> parts;
    std::unordered_map<uint32_t, uint64_t> declared;  // how many parts each reference declares
    std::unordered_map<uint32_t, std::unordered_set<uint32_t>> auxiliary;
};

Links ReadLinks(Span iref, const std::unordered_map<uint32_t, uint32_t>& types)
{
    Links links;
    EachReference(iref, [&](uint32_t type, uint32_t from, uint64_t count, const std::vector<uint32_t>& to) {
        const auto t = types.find(from);
        const uint32_t fromType = t == types.end() ? 0 : t->second;
        if (type == Tag("dimg") && MadeOfOthers(fromType)) {
            if (links.parts.try_emplace(from, to).second)
                links.declared[from] = count;
        } else if (type == Tag("auxl") && (Coded(fromType) || MadeOfOthers(fromType)))
            for (const uint32_t id : to)
                links.auxiliary[id].insert(from);
    });
    return links;
}

// The largest size the streams of one coded picture declare.
struct CodedSize {
    bool found = false;
    bool endless = false;  // more units than are read of a file, not all read
    uint64_t width = 0, height = 0;

    void Take(uint64_t w, uint64_t h)
    {
        found = true;
        width = std::max(width, w);
        height = std::max(height, h);
    }
};

// Bytes lying in extents of the file, read as one stretch.
struct Pieces {
    File* file;
    std::vector<std::pair<uint64_t, uint64_t>> extents;

    uint64_t Size() const
    {
        uint64_t total = 0;
        for (const auto& [start, length] : extents)
            total += length;
        return total;
    }
    bool Read(uint64_t at, unsigned char* out, size_t n)
    {
        for (const auto& [start, length] : extents) {
            if (n == 0)
                break;
            if (at >= length) {
                at -= length;
                continue;
            }
            const size_t here = static_cast<size_t>(std::min<uint64_t>(n, length - at));
            if (!file->Read(start + at, out, here))
                return false;
            out += here;
            n -= here;
            at = 0;
        }
        return n == 0;
    }
    // The first bytes of a unit of `length` at `at`, as many as its size needs.
    std::vector<unsigned char> Head(uint64_t at, uint64_t length)
    {
        std::vector<unsigned char> head(static_cast<size_t>(std::min<uint64_t>(length, kCodedHeaderBytes)));
        if (!Read(at, head.data(), head.size()))
            head.clear();
        return head;
    }
};

// One HEVC unit of `length` at `at`: its sizes when it is a sequence
// parameter set, whose first bytes alone are read; else only its kind.
void HevcUnit(Pieces* pData, uint64_t at, uint64_t length, CodedSize* pSize)
{
    constexpr unsigned kParameterSet = 33;
    unsigned char kind = 0;
    if (length == 0 || !pData->Read(at, &kind, 1) || ((kind >> 1) & 63) != kParameterSet)
        return;
    const std::vector<unsigned char> head = pData->Head(at, length);
    uint64_t width = 0, height = 0;
    if (HevcSpsSize(head.data(), head.size(), &width, &height))
        pSize->Take(width, height);
}

// HEVC units of four bytes of length each, as libheif hands them on.
void HevcUnits(Pieces data, CodedSize* pSize)
{
    const uint64_t total = data.Size();
    uint64_t at = 0;
    while (total - at >= 4) {
        if (!data.file->Unit()) {
            pSize->endless = true;
            return;
        }
        unsigned char b[4];
        if (!data.Read(at, b, 4))
            return;
        at += 4;
        const uint64_t length = uint64_t(b[0]) << 24 | uint64_t(b[1]) << 16 | uint64_t(b[2]) << 8 | b[3];
        if (length > total - at)
            return;
        HevcUnit(&data, at, length, pSize);
        at += length;
    }
}

// AV1 units, each its header, an extension byte, and its size when it has one.
void Av1Units(Pieces data, CodedSize* pSize)
{
    constexpr unsigned kSequenceHeader = 1;
    const uint64_t total = data.Size();
    uint64_t at = 0;
    while (at < total) {
        if (!data.file->Unit()) {
            pSize->endless = true;
            return;
        }
        unsigned char header = 0;
        if (!data.Read(at, &header, 1))
            return;
        at += (header & 4) ? 2 : 1;
        uint64_t length = total - std::min(at, total);
        if (header & 2) {
            length = 0;
            for (int i = 0; i < 8; ++i) {
                unsigned char b = 0;
                if (!data.Read(at++, &b, 1))
                    return;
                length |= uint64_t(b & 127) << (7 * i);
                if (!(b & 128))
                    break;
            }
        }
        if (at > total || length > total - at)
            return;
        uint64_t width = 0, height = 0;
        if (((header >> 3) & 15) == kSequenceHeader) {
            const std::vector<unsigned char> head = data.Head(at, length);
            if (Av1SequenceSize(head.data(), head.size(), &width, &height))
                pSize->Take(width, height);
        }
        at += length;
    }
}

// An 'hvcC' property: its parameter sets in arrays after 22 bytes of settings.
void HevcConfiguration(Span body, CodedSize* pSize)
{
    body.Skip(22);
    const uint64_t arrays = body.Read(1);
    for (uint64_t a = 0; a < arrays && body.ok; ++a) {
        body.Skip(1);
        const uint64_t count = body.Read(2);
        for (uint64_t i = 0; i < count && body.ok; ++i) {
            if (!body.file->Unit()) {
                pSize->endless = true;
                return;
            }
            const uint64_t length = body.Read(2);
            if (!body.ok || length > body.Left())
                return;
            Pieces unit{body.file, {{body.at, length}}};
            HevcUnit(&unit, 0, length, pSize);
            body.Skip(length);
        }
    }
}

// The coded size of each picture asked for, from the properties the
// associations give it ('ipma', of 8- or 16-bit indexes into 'ipco') and
// from its own data.
std::unordered_map<uint32_t, CodedSize> MeasureCoded(File* pFile, Span iprp,
                                                     const std::unordered_map<uint32_t, uint32_t>& types,
                                                     const std::unordered_map<uint32_t, CodedData>& data)
{
    std::vector<Box> properties;
    std::unordered_map<uint32_t, std::vector<uint64_t>> associated;
    Box child;
    bool ipco = false;
    while (NextBox(&iprp, &child)) {
        if (child.type == Tag("ipco") && !ipco) {
            ipco = true;
            Box property;
            while (properties.size() < kMaxEntries && NextBox(&child.body, &property))
                properties.push_back(property);
        } else if (child.type == Tag("ipma")) {
            Span ipma = child.body;
            const uint64_t version = ipma.Read(1);
            const uint64_t flags = ipma.Read(3);
            const uint64_t entries = ipma.Read(4);
            for (uint64_t i = 0; i < entries && ipma.ok; ++i) {
                const auto id = static_cast<uint32_t>(ipma.Read(version < 1 ? 2 : 4));
                const uint64_t count = ipma.Read(1);
                auto wanted = data.count(id) ? &associated[id] : nullptr;
                for (uint64_t j = 0; j < count && ipma.ok; ++j) {
                    const uint64_t index = (flags & 1) ? ipma.Read(2) & 0x7FFF : ipma.Read(1) & 0x7F;
                    if (wanted && ipma.ok && wanted->size() < kMaxEntries)
                        wanted->push_back(index);
                }
            }
        }
    }
    std::unordered_map<uint64_t, CodedSize> ofProperty;
    std::unordered_map<uint32_t, CodedSize> sizes;
    for (const auto& [id, where] : data) {
        const auto type = types.find(id);
        const bool hevc = type != types.end() && type->second == Tag("hvc1");
        CodedSize& size = sizes[id];
        for (const uint64_t index : associated[id]) {
            if (index == 0 || index > properties.size())
                continue;
            const Box& property = properties[index - 1];
            auto [known, fresh] = ofProperty.try_emplace(index);
            if (fresh && property.type == Tag("hvcC"))
                HevcConfiguration(property.body, &known->second);
            else if (fresh && property.type == Tag("av1C") && property.body.Left() >= 4)
                Av1Units({property.body.file, {{property.body.at + 4, property.body.Left() - 4}}}, &known->second);
            if (known->second.found)
                size.Take(known->second.width, known->second.height);
            size.endless = size.endless || known->second.endless;
        }
        if (where.located && where.readable) {
            Pieces pieces{pFile, where.extents};
            if (hevc)
                HevcUnits(pieces, &size);
            else
                Av1Units(pieces, &size);
        }
    }
    return sizes;
}

int Rank(HeifCanvas::Kind kind)
{
    switch (kind) {
    case HeifCanvas::Kind::Coded:
        return 0;
    case HeifCanvas::Kind::Derived:
        return 1;
    case HeifCanvas::Kind::Unreadable:
    case HeifCanvas::Kind::Unsized:
        return 2;
    case HeifCanvas::Kind::Strangers:
        return 3;
    case HeifCanvas::Kind::Nested:
        return 4;
    }
    return 0;
}

// The worse of two readings, and the larger of their canvases.
void Combine(const HeifCanvas& other, HeifCanvas* pInto)
{
    if (Rank(other.kind) > Rank(pInto->kind))
        pInto->kind = other.kind;
    pInto->width = std::max(pInto->width, other.width);
    pInto->height = std::max(pInto->height, other.height);
    pInto->dataBytes = std::max(pInto->dataBytes, other.dataBytes);
    pInto->codedWidth = std::max(pInto->codedWidth, other.codedWidth);
    pInto->codedHeight = std::max(pInto->codedHeight, other.codedHeight);
    pInto->tileWidth = std::max(pInto->tileWidth, other.tileWidth);
    pInto->tileHeight = std::max(pInto->tileHeight, other.tileHeight);
    pInto->tiles = std::max(pInto->tiles, other.tiles);
}

// One 'meta' box: libheif takes the first box of each kind in it.
HeifCanvas ReadMeta(Span meta, uint64_t fileSize)
{
    HeifCanvas canvas;
    Version(&meta);
    Span pitm, iinf, iloc, iref, idat, iprp;
    std::unordered_set<uint32_t> seen;
    Box child;
    while (NextBox(&meta, &child)) {
        if (!seen.insert(child.type).second)
            continue;
        const std::pair<uint32_t, Span*> kept[] = {{Tag("pitm"), &pitm}, {Tag("iinf"), &iinf}, {Tag("iloc"), &iloc},
                                                   {Tag("iref"), &iref}, {Tag("idat"), &idat}, {Tag("iprp"), &iprp}};
        for (const auto& [tag, span] : kept)
            if (child.type == tag)
                *span = child.body;
    }
    if (!seen.count(Tag("pitm")) || !seen.count(Tag("iinf")))
        return canvas;
    const uint64_t pitmVersion = Version(&pitm);
    const auto primary = static_cast<uint32_t>(pitm.Read(pitmVersion == 0 ? 2 : 4));
    if (!pitm.ok)
        return canvas;

    // Each item's type, from its first entry ('infe' of version 2 or 3
    // names it; earlier ones name none).
    std::unordered_map<uint32_t, uint32_t> types;
    std::unordered_map<uint32_t, Picture> pictures;
    // libheif reads every entry the box holds, whatever count it declares (a
    // count of 2 before 5 entries, found by fuzzing, hid a primary grid).
    const uint64_t iinfVersion = Version(&iinf);
    iinf.Skip(iinfVersion == 0 ? 2 : 4);
    for (uint64_t i = 0; i < kMaxEntries && NextBox(&iinf, &child); ++i) {
        if (child.type != Tag("infe"))
            continue;
        Span infe = child.body;
        const uint64_t version = Version(&infe);
        uint32_t id = 0, type = 0;
        if (version >= 2) {
            id = static_cast<uint32_t>(infe.Read(version == 2 ? 2 : 4));
            infe.Skip(2);
            type = static_cast<uint32_t>(infe.Read(4));
        } else {
            id = static_cast<uint32_t>(infe.Read(2));
        }
        if (infe.ok && types.emplace(id, type).second && Derived(type))
            pictures[id].type = type;
    }
    auto typeOf = [&](uint32_t id) {
        const auto found = types.find(id);
        return found == types.end() ? 0 : found->second;
    };
    const Links links = seen.count(Tag("iref")) ? ReadLinks(iref, types) : Links{};

    // A grid or overlay made of pictures made of others, or an overlay of
    // items that are no pictures (libheif 1.15 stops the program on one; it
    // refuses such a grid itself).
    for (auto& [id, p] : pictures)
        if (const auto parts = links.parts.find(id); parts != links.parts.end())
            for (const uint32_t part : parts->second) {
                const uint32_t partType = typeOf(part);
                if (MadeOfOthers(partType))
                    p.nested = true;
                else if (p.type == Tag("iovl") && !Coded(partType))
                    p.strangers = true;
            }

    // The picture libheif decodes for the primary one: itself, or the one
    // it is the identity of ('iden').
    uint32_t shown = primary;
    if (const auto of = links.parts.find(primary);
        typeOf(primary) == Tag("iden") && of != links.parts.end() && links.declared.at(primary) >= 1) {
        const uint32_t identityOf = of->second.empty() ? 0 : of->second.front();
        const uint32_t ofType = typeOf(identityOf);
        if (ofType == Tag("iden"))
            canvas.kind = HeifCanvas::Kind::Nested;
        else if (!Coded(ofType) && !Derived(ofType))
            canvas.kind = HeifCanvas::Kind::Strangers;
        shown = identityOf;
    }
    // The coded pictures libheif decodes for it: itself, or what it is made
    // of, and the alpha of every picture it decodes (of a tile, of an alpha
    // too), each reached once; a grid's or overlay's are its tiles.
    std::unordered_map<uint32_t, CodedData> coded;
    std::unordered_set<uint32_t> tiles, whole;
    {
        std::vector<std::pair<uint32_t, bool>> next = {{primary, false}};  // an item, and whether it is a tile
        std::unordered_set<uint64_t> reached;
        while (!next.empty()) {
            const auto [id, tile] = next.back();
            next.pop_back();
            if (!reached.insert(uint64_t{id} << 1 | uint64_t{tile}).second)
                continue;
            const uint32_t type = typeOf(id);
            const auto parts = links.parts.find(id);
            if (Coded(type) && coded.size() < kMaxEntries) {
                coded[id];
                (tile ? tiles : whole).insert(id);
            } else if (parts != links.parts.end() && Derived(type)) {
                for (const uint32_t part : parts->second)
                    next.emplace_back(part, true);
            } else if (parts != links.parts.end() && type == Tag("iden") && !parts->second.empty()) {
                next.emplace_back(parts->second.front(), tile);
            }
            if (const auto auxiliary = links.auxiliary.find(id); auxiliary != links.auxiliary.end())
                for (const uint32_t alpha : auxiliary->second)
                    next.emplace_back(alpha, false);
        }
        // One decoded whole as well as a tile costs what a whole picture does.
        for (const uint32_t id : whole)
            tiles.erase(id);
    }
    const bool located =
        seen.count(Tag("iloc")) && Locate(iloc, seen.count(Tag("idat")) ? &idat : nullptr, fileSize, &pictures, &coded);
    if (!coded.empty()) {
        HeifCanvas one;
        one.tiles = tiles.size();
        for (const auto& [id, size] : MeasureCoded(meta.file, iprp, types, coded)) {
            if (!size.found || size.endless)
                one.kind = HeifCanvas::Kind::Unsized;
            const bool tile = tiles.count(id) != 0;
            unsigned long long& width = tile ? one.tileWidth : one.codedWidth;
            unsigned long long& height = tile ? one.tileHeight : one.codedHeight;
            width = std::max<unsigned long long>(width, size.width);
            height = std::max<unsigned long long>(height, size.height);
        }
        Combine(one, &canvas);
    }
    for (const auto& [id, p] : pictures) {
        HeifCanvas one;
        uint64_t width = 0, height = 0;
        const bool measured = located && p.readable && CanvasOf(p, &width, &height);
        if (p.nested)
            one.kind = HeifCanvas::Kind::Nested;
        else if (p.strangers)
            one.kind = HeifCanvas::Kind::Strangers;
        else if (!measured)
            one.kind = id == shown ? HeifCanvas::Kind::Unreadable : HeifCanvas::Kind::Coded;
        else
            one.kind = HeifCanvas::Kind::Derived;
        if (measured) {
            one.width = width;
            one.height = height;
            one.dataBytes = p.dataBytes;
        }
        Combine(one, &canvas);
    }
    return canvas;
}

}  // namespace

HeifCanvas ReadHeifCanvas(std::FILE* pFile, unsigned long long fileSize)
{
    // libheif takes the last 'meta' box it reads before a box it cannot:
    // every one is measured, so that no choice between them matters.
    const off_t position = ::ftello(pFile);
    File file{pFile, fileSize};
    Span top{&file, 0, fileSize};
    HeifCanvas canvas;
    Box box;
    while (NextBox(&top, &box))
        if (box.type == Tag("meta"))
            Combine(ReadMeta(box.body, fileSize), &canvas);
    canvas.dataBytes = std::min<unsigned long long>(canvas.dataBytes, kMaxItemData);
    // libheif moves the stream wherever it reads, but is handed it as found.
    if (position >= 0)
        ::fseeko(pFile, position, SEEK_SET);
    return canvas;
}

bool AdmitCanvas(const HeifCanvas& canvas, ReadReport* pReport)
{
    switch (canvas.kind) {
    case HeifCanvas::Kind::Coded:
    case HeifCanvas::Kind::Derived:
        return true;
    case HeifCanvas::Kind::Unreadable:
        pReport->detail = "a grid or overlay whose canvas size cannot be read";
        pReport->problem = ReadProblem::Damaged;
        return false;
    case HeifCanvas::Kind::Strangers:
        pReport->detail = "an overlay of items that are not pictures";
        pReport->problem = ReadProblem::Damaged;
        return false;
    case HeifCanvas::Kind::Unsized:
        pReport->detail = "a coded picture whose stream size cannot be read";
        pReport->problem = ReadProblem::Damaged;
        return false;
    case HeifCanvas::Kind::Nested:
        pReport->detail = "a grid or overlay of pictures made of others";
        pReport->problem = ReadProblem::Unsupported;
        return false;
    }
    return true;
}
