/*
 * Allocates one-byte-a-pixel planes and moves gray levels between pictures through GrayView. A
 * view only borrows its pixels, so it holds until its plane is created again or destroyed. Create
 * leaves the pixels unset, while Copy fills them from another plane.
 */
#include "image/GrayPlane.h"

#include "image/CImage.h"

#include <cstring>
#include <sys/mman.h>

GrayView GrayViewOf(const CImage& image)
{
    if (!image.IsCreated())
        return {};
    const SIZE size = image.GetSize();
    BYTE* top = image.GetLinePtr(0);
    // A single row has no next one to measure to, so its step is 0.
    return GrayView{top, size.cy > 1 ? image.GetLinePtr(1) - top : 0, 3, size};
}

short CGrayPlane::Create(int nWidth, int nHeight)
{
    // Freed first, so old and new pixels are not held together and a failure below leaves the
    // plane empty.
    m_pBits.reset();
    m_size = SIZE{0, 0};
    if (nWidth <= 0 || nHeight <= 0)
        return -1;
    // Whole pages, asked for in one call rather than faulted in one by one
    // (as for a CImage's section); memory malloc hands back from an earlier
    // plane is there already.
    constexpr size_t kPage = 4096;
    // Rounded up to a multiple of the alignment: 100 x 50 pixels are 5000 bytes and take 8192.
    const size_t bytes = (static_cast<size_t>(nWidth) * static_cast<size_t>(nHeight) + kPage - 1) / kPage * kPage;
    auto* bits = static_cast<BYTE*>(std::aligned_alloc(kPage, bytes));
    if (!bits)
        return -1;
    ::madvise(bits, bytes, MADV_POPULATE_WRITE);  // older kernels: EINVAL, and the pages fault as before
    m_pBits.reset(bits);
    m_size = SIZE{nWidth, nHeight};
    return 0;
}

GrayView CGrayPlane::View() const
{
    if (!IsCreated())
        return {};
    return GrayView{m_pBits.get(), m_size.cx, 1, m_size};
}

short CGrayPlane::Copy(const CGrayPlane& source)
{
    if (!source.IsCreated() || Create(source.m_size.cx, source.m_size.cy) != 0) {
        Destroy();
        return -1;
    }
    std::memcpy(m_pBits.get(), source.m_pBits.get(), static_cast<size_t>(m_size.cx) * static_cast<size_t>(m_size.cy));
    return 0;
}

void CGrayPlane::Destroy()
{
    m_pBits.reset();
    m_size = SIZE{0, 0};
}

short GrayToImage(const GrayView& gray, CImage* pImage)
{
    if (gray.IsEmpty() || !pImage)
        return -1;
    const SIZE have = pImage->IsCreated() ? pImage->GetSize() : SIZE{0, 0};
    // A picture already of this size keeps its memory, so gray may be a view of pImage itself.
    if ((have.cx != gray.size.cx || have.cy != gray.size.cy) && pImage->Create(gray.size.cx, gray.size.cy) != 0)
        return -1;
    for (int y = 0; y < gray.size.cy; ++y) {
        const BYTE* from = gray.Line(y);
        BYTE* to = pImage->GetLinePtr(y);
        for (int x = 0; x < gray.size.cx; ++x, to += 3) {
            const BYTE v = from[static_cast<std::ptrdiff_t>(x) * gray.pixelStep];
            to[0] = to[1] = to[2] = v;
        }
    }
    return 0;
}
