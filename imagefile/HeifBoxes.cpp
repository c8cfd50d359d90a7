#include "imagefile/HeifBoxes.h"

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
// A descriptor's first bytes up to its canvas: version and flags, an
// overlay's four 16-bit fill values, then two sides of 32 bits at most.
constexpr size_t kDescriptorBytes = 2 + 8 + 2 * 4;

// The file, read where asked; the stream is moved only when it stands
// elsewhere, so that reading front to back costs no seek.
struct File {
    std::FILE* file;
    uint64_t size;
    uint64_t position = UINT64_MAX;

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
    bool referencesRead = false;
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

// The locations' entry of each grid and overlay: its first bytes and the
// length of its data, which lies in the file (construction method 0) or in
// the 'idat' box (1). False when the box itself cannot be read.
bool Locate(Span iloc, const Span* pIdat, uint64_t fileSize, std::unordered_map<uint32_t, Picture>* pPictures)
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
        auto found = pPictures->find(id);
        Picture* p = found != pPictures->end() && !found->second.located ? &found->second : nullptr;
        if (p) {
            p->located = true;
            p->readable = method == 0 || (method == 1 && pIdat);
        }
        for (uint64_t e = 0; e < extents && iloc.ok; ++e) {
            iloc.Skip(indexSize);
            const uint64_t offset = iloc.Read(offsetSize);
            const uint64_t length = iloc.Read(lengthSize);
            if (!p || !p->readable || !iloc.ok)
                continue;
            // Where the extent starts and the end of what it may lie in.
            const uint64_t origin = method == 1 ? pIdat->at : 0;
            const uint64_t limit = method == 1 ? pIdat->end : fileSize;
            if (base > limit - origin || offset > limit - origin - base || length > limit - origin - base - offset ||
                length > UINT64_MAX - p->dataBytes) {
                p->readable = false;
                continue;
            }
            const uint64_t start = origin + base + offset;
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

// The references of kind 'dimg', each item's first: whether a grid or an
// overlay is made of pictures made of others, whether an overlay is made of
// items that are no pictures (libheif 1.15 stops the program on one; it
// refuses such a grid itself), and what
// the primary picture is the identity of, when it is one ('iden'). libheif
// reads the references one after another, whatever each one's box declares.
void ReadReferences(Span iref, const std::unordered_map<uint32_t, uint32_t>& types, uint32_t primary,
                    std::unordered_map<uint32_t, Picture>* pPictures, bool* pPrimaryRead, uint32_t* pIdentityOf,
                    uint64_t* pIdentityCount)
{
    const uint64_t version = Version(&iref);
    const size_t idSize = version == 0 ? 2 : 4;
    while (iref.Left() > 0) {
        const uint64_t size = iref.Read(4);
        const auto type = static_cast<uint32_t>(iref.Read(4));
        if (size == 1)
            iref.Skip(8);
        if (type == Tag("uuid"))
            iref.Skip(16);
        const auto from = static_cast<uint32_t>(iref.Read(idSize));
        const uint64_t count = iref.Read(2);
        Picture* p = nullptr;
        bool identity = false;
        if (type == Tag("dimg")) {
            auto found = pPictures->find(from);
            if (found != pPictures->end() && !found->second.referencesRead) {
                p = &found->second;
                p->referencesRead = true;
            } else if (from == primary && !*pPrimaryRead) {
                identity = true;
                *pPrimaryRead = true;
                *pIdentityCount = count;
            }
        }
        for (uint64_t i = 0; i < count && iref.ok; ++i) {
            const auto to = static_cast<uint32_t>(iref.Read(idSize));
            if (!iref.ok)
                break;
            const auto t = types.find(to);
            const uint32_t toType = t == types.end() ? 0 : t->second;
            if (p && MadeOfOthers(toType))
                p->nested = true;
            else if (p && p->type == Tag("iovl") && !Coded(toType))
                p->strangers = true;
            if (identity && i == 0)
                *pIdentityOf = to;
        }
    }
}

int Rank(HeifCanvas::Kind kind)
{
    switch (kind) {
    case HeifCanvas::Kind::Coded:
        return 0;
    case HeifCanvas::Kind::Derived:
        return 1;
    case HeifCanvas::Kind::Unreadable:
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
}

// One 'meta' box: libheif takes the first box of each kind in it.
HeifCanvas ReadMeta(Span meta, uint64_t fileSize)
{
    HeifCanvas canvas;
    Version(&meta);
    Span pitm, iinf, iloc, iref, idat;
    std::unordered_set<uint32_t> seen;
    Box child;
    while (NextBox(&meta, &child)) {
        if (!seen.insert(child.type).second)
            continue;
        const std::pair<uint32_t, Span*> kept[] = {{Tag("pitm"), &pitm},
                                                   {Tag("iinf"), &iinf},
                                                   {Tag("iloc"), &iloc},
                                                   {Tag("iref"), &iref},
                                                   {Tag("idat"), &idat}};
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
    const uint64_t iinfVersion = Version(&iinf);
    const uint64_t entries = iinf.Read(iinfVersion == 0 ? 2 : 4);
    for (uint64_t i = 0; i < entries && i < kMaxEntries && NextBox(&iinf, &child); ++i) {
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
    const auto primaryType = types.find(primary);
    const bool identity = primaryType != types.end() && primaryType->second == Tag("iden");
    if (pictures.empty() && !identity)
        return canvas;

    bool primaryRead = false;
    uint32_t identityOf = 0;
    uint64_t identityCount = 0;
    if (seen.count(Tag("iref")))
        ReadReferences(iref, types, primary, &pictures, &primaryRead, &identityOf, &identityCount);
    const bool located =
        seen.count(Tag("iloc")) && Locate(iloc, seen.count(Tag("idat")) ? &idat : nullptr, fileSize, &pictures);

    // The picture libheif decodes for the primary one: itself, or the one
    // it is the identity of.
    uint32_t shown = primary;
    if (identity && identityCount >= 1) {
        const auto of = types.find(identityOf);
        const uint32_t ofType = of == types.end() ? 0 : of->second;
        if (ofType == Tag("iden"))
            canvas.kind = HeifCanvas::Kind::Nested;
        else if (!Coded(ofType) && !Derived(ofType))
            canvas.kind = HeifCanvas::Kind::Strangers;
        shown = identityOf;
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
    case HeifCanvas::Kind::Nested:
        pReport->detail = "a grid or overlay of pictures made of others";
        pReport->problem = ReadProblem::Unsupported;
        return false;
    }
    return true;
}
