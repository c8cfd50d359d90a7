// A whole picture from a streaming reader: rows go straight into a CImage,
// every one of them, made upright when the file says how it was held. The
// whole-picture loaders (LoadBmpFile, LoadJpegFile) read through it, and so
// may anyone who wants a file whole, without the converter's placement.
#pragma once

#include "image/CImage.h"
#include "image/Orientation.h"
#include "image/RowSink.h"

#include <cstring>
#include <vector>

class CPictureSink : public IRowSink {
public:
    explicit CPictureSink(CImage* pImage) : m_pImage(pImage) {}
    void SetOrientation(int nOrientation) override
    {
        if (IsOrientation(nOrientation))
            m_orientation = nOrientation;
    }
    BOOL Begin(int nWidth, int nHeight) override
    {
        m_size = SIZE{nWidth, nHeight};
        const bool swap = SwapsSides(m_orientation);
        return m_pImage->Create(swap ? nHeight : nWidth, swap ? nWidth : nHeight) == 0;
    }
    int NextWantedRow(int y) const override { return y; }
    BYTE* RowBuffer(int y) override
    {
        if (m_orientation == kOrientationUpright)
            return m_pImage->GetLinePtr(y);
        m_row.resize(3 * static_cast<size_t>(m_size.cx));
        return m_row.data();
    }
    void RowDone(int y) override
    {
        if (m_orientation == kOrientationUpright)
            return;
        for (int x = 0; x < m_size.cx; ++x) {
            const StoredPoint p = UprightPointOf(m_orientation, x, y, m_size.cx, m_size.cy);
            std::memcpy(m_pImage->GetPixelPtr(p.x, p.y), &m_row[3 * static_cast<size_t>(x)], 3);
        }
    }

private:
    CImage* m_pImage;
    int m_orientation = kOrientationUpright;
    SIZE m_size{0, 0};
    std::vector<BYTE> m_row;  // a stored row, before it is put in its place
};
