#include "platform/core/GdiObjects.h"

#include "platform/core/PictureLimits.h"
#include "platform/core/WinGdi.h"
#include "platform/core/WinUser.h"

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <sys/mman.h>
#include <unordered_set>

namespace {

// Reached from static initialisation (the work window), so built on first use
// and never destroyed.
struct HandleTables {
    std::mutex mutex;
    std::unordered_set<const void*> objects;
    std::unordered_set<const void*> dcs;
};

HandleTables& Tables()
{
    static auto* tables = new HandleTables;
    return *tables;
}

void Track(const void* p)
{
    std::lock_guard lock(Tables().mutex);
    Tables().objects.insert(p);
}

bool Untrack(const void* p)
{
    std::lock_guard lock(Tables().mutex);
    return Tables().objects.erase(p) == 1;
}

HGDIOBJ MakeStock(HGDIOBJ__* p)
{
    p->stock = true;
    Track(p);
    return p;
}

// Selection counts guard deletion; stock objects are never deleted, and are
// shared by every thread, so they are not counted.
void Retain(HGDIOBJ h)
{
    if (h && !h->stock)
        h->selectedIn++;
}

void Release(HGDIOBJ h)
{
    if (h && !h->stock)
        h->selectedIn--;
}

}  // namespace

GdiBitmap::~GdiBitmap()
{
    if (!ownsBits)
        return;
    if (mappedBytes)
        ::munmap(bits, mappedBytes);
    else
        std::free(bits);
}

namespace {

// Every pixel of a section is written before it is read, so the pages of
// one of a few hundred kilobytes (the working picture is 48 pages) are
// asked for in one call rather than faulted in one by one, which costs
// 10 µs or more a page on a virtual machine. Memory malloc hands back from
// an earlier picture is there already, and the call finds nothing to do.
// Sections of 4 MiB and more are mapped directly: the pages arrive zeroed
// from the system, in huge pages where it has them, and fault as they are
// filled.
constexpr size_t kPopulateThreshold = 128u << 10;
constexpr size_t kMapThreshold = 4u << 20;

void* AllocateZeroed(size_t bytes, size_t* pMapped)
{
    *pMapped = 0;
    if (bytes < kMapThreshold) {
        void* p = std::calloc(bytes, 1);
        if (p && bytes >= kPopulateThreshold) {
            const uintptr_t page = 4096, first = (reinterpret_cast<uintptr_t>(p) + page - 1) & ~(page - 1);
            const uintptr_t end = (reinterpret_cast<uintptr_t>(p) + bytes) & ~(page - 1);
            if (end > first)
                ::madvise(reinterpret_cast<void*>(first), end - first, MADV_POPULATE_WRITE);  // older kernels: EINVAL
        }
        return p;
    }
    void* p = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED)
        return nullptr;
    ::madvise(p, bytes, MADV_HUGEPAGE);
    *pMapped = bytes;
    return p;
}

}  // namespace

HGDIOBJ TrackGdiObject(HGDIOBJ__* p)
{
    Track(p);
    return p;
}

bool IsLiveGdiObject(HGDIOBJ h)
{
    std::lock_guard lock(Tables().mutex);
    return h && Tables().objects.count(h) == 1;
}

bool IsLiveDC(HDC h)
{
    std::lock_guard lock(Tables().mutex);
    return h && Tables().dcs.count(h) == 1;
}

void RegisterDC(HDC h)
{
    std::lock_guard lock(Tables().mutex);
    Tables().dcs.insert(h);
}

static bool UnregisterDC(HDC h)
{
    std::lock_guard lock(Tables().mutex);
    return Tables().dcs.erase(h) == 1;
}

// A new memory device context holds this 1 × 1 bitmap until another is selected.
GdiBitmap* StockBitmap()
{
    static GdiBitmap* stock = [] {
        auto* bmp = new GdiBitmap;
        bmp->width = bmp->height = 1;
        bmp->stride = 4;
        bmp->bits = static_cast<BYTE*>(std::calloc(1, 4));
        MakeStock(bmp);
        return bmp;
    }();
    return stock;
}

GdiFont* StockFont()
{
    static GdiFont* stock = [] {
        auto* font = new GdiFont;
        font->faceName = "ＭＳ Ｐゴシック";
        font->height = -12;
        MakeStock(font);
        return font;
    }();
    return stock;
}

HGDIOBJ GetStockObject(int i)
{
    static HGDIOBJ brushes[] = {
        MakeStock(new GdiBrush(RGB(255, 255, 255))), MakeStock(new GdiBrush(RGB(192, 192, 192))),
        MakeStock(new GdiBrush(RGB(128, 128, 128))), MakeStock(new GdiBrush(RGB(64, 64, 64))),
        MakeStock(new GdiBrush(RGB(0, 0, 0))),       MakeStock(new GdiBrush(0, true)),
    };
    if (i == SYSTEM_FONT || i == DEFAULT_GUI_FONT)
        return StockFont();
    if (i < 0 || i > NULL_BRUSH)
        return nullptr;
    return brushes[i];
}

// The device context and the section offset are ignored: memory is always fresh and owned by the bitmap.
HBITMAP CreateDIBSection(HDC, const BITMAPINFO* pbmi, UINT usage, void** ppvBits, HANDLE hSection, DWORD)
{
    if (ppvBits)
        *ppvBits = nullptr;
    if (!pbmi || usage != DIB_RGB_COLORS || hSection)
        return nullptr;
    const BITMAPINFOHEADER& h = pbmi->bmiHeader;
    if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biPlanes != 1 || h.biBitCount != 24 || h.biCompression != BI_RGB ||
        h.biWidth < 1 || h.biHeight < 1)
        return nullptr;

    // The memory must be addressable with the 32-bit sizes that callers keep.
    if (!PictureFits(h.biWidth, h.biHeight))
        return nullptr;
    const long long stride = PictureRowBytes(h.biWidth);
    const long long bytes = stride * h.biHeight;

    size_t mapped = 0;
    void* bits = AllocateZeroed(static_cast<size_t>(bytes), &mapped);
    if (!bits)
        return nullptr;
    auto* bmp = new GdiBitmap;
    bmp->mappedBytes = mapped;
    bmp->width = h.biWidth;
    bmp->height = h.biHeight;
    bmp->stride = static_cast<int>(stride);
    bmp->bits = static_cast<BYTE*>(bits);
    Track(bmp);
    if (ppvBits)
        *ppvBits = bits;
    return bmp;
}

void InitDCDefaults(HDC hdc)
{
    hdc->font = StockFont();
    hdc->brush = GetStockObject(WHITE_BRUSH);
}

HDC CreateCompatibleDC(HDC)
{
    auto* dc = new HDC__;
    dc->kind = DcKind::Memory;
    dc->bitmap = StockBitmap();
    InitDCDefaults(dc);
    RegisterDC(dc);
    return dc;
}

HGDIOBJ SelectObject(HDC hdc, HGDIOBJ h)
{
    if (!IsLiveDC(hdc) || !IsLiveGdiObject(h))
        return nullptr;
    switch (h->kind) {
    case GdiKind::Bitmap: {
        if (hdc->kind != DcKind::Memory)
            return nullptr;
        auto* bmp = static_cast<GdiBitmap*>(h);
        // A bitmap can be selected into one memory device context at a time.
        if (bmp->selectedIn > 0 && bmp != hdc->bitmap && !bmp->stock)
            return nullptr;
        GdiBitmap* old = hdc->bitmap;
        Release(old);
        Retain(bmp);
        hdc->bitmap = bmp;
        return old;
    }
    case GdiKind::Brush: {
        HGDIOBJ old = hdc->brush;
        Release(old);
        Retain(h);
        hdc->brush = h;
        return old;
    }
    case GdiKind::Font: {
        HGDIOBJ old = hdc->font;
        Release(old);
        Retain(h);
        hdc->font = h;
        return old;
    }
    }
    return nullptr;
}

BOOL DeleteObject(HGDIOBJ ho)
{
    if (!IsLiveGdiObject(ho))
        return FALSE;
    if (ho->stock)
        return TRUE;  // stock objects are never deleted; the call succeeds
    if (ho->selectedIn > 0)
        return FALSE;  // still selected into a device context
    Untrack(ho);
    delete ho;
    return TRUE;
}

BOOL DeleteDC(HDC hdc)
{
    if (!UnregisterDC(hdc))
        return FALSE;
    if (hdc->kind == DcKind::Memory)
        Release(hdc->bitmap);
    Release(hdc->font);
    Release(hdc->brush);
    delete hdc;
    return TRUE;
}
