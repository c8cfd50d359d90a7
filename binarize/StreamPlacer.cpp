#include "binarize/StreamPlacer.h"

#include "binarize/BinarizePipeline.h"
#include "platform/core/PictureLimits.h"

#include <algorithm>
#include <climits>
#include <cstring>

BOOL CStreamPlacer::Begin(int nWidth, int nHeight)
{
    m_sourceSize = SIZE{nWidth, nHeight};
    if (!PictureFits(nWidth, nHeight))
        return FALSE;
    if (m_pWork->Create(kWorkImageSize, kWorkImageSize) != 0)
        return FALSE;
    m_pWork->Fill(255);

    // The rectangles and steps of FitRect, ClipBltRects and CImage::Blt.
    RECT src{0, 0, nWidth, nHeight};
    RECT dest = CImage::FitRect(src, m_pWork->GetRect());
    if (!ClipBltRects(nWidth, nHeight, kWorkImageSize, kWorkImageSize, src, dest))
        return TRUE;  // nothing to place: no row is wanted
    m_dest = dest;
    const int w = src.right - src.left, h = src.bottom - src.top;
    const int wD = dest.right - dest.left, hD = dest.bottom - dest.top;
    const bool sameSize = w == wD && h == hD;
    const long long stepX = sameSize ? 65536 : (static_cast<long long>(w) << 16) / wD;
    const long long stepY = sameSize ? 65536 : (static_cast<long long>(h) << 16) / hD;
    for (long long i = 0, acc = 0; i < hD; ++i, acc += stepY)
        m_rowOfDestRow.push_back(src.top + static_cast<int>(acc >> 16));
    for (long long j = 0, acc = 0; j < wD; ++j, acc += stepX)
        m_columnBytes.push_back(3 * static_cast<size_t>(src.left + (acc >> 16)));
    m_wantedRows = m_rowOfDestRow;
    m_wantedRows.erase(std::unique(m_wantedRows.begin(), m_wantedRows.end()), m_wantedRows.end());
    return TRUE;
}

int CStreamPlacer::NextWantedRow(int y) const
{
    const auto it = std::lower_bound(m_wantedRows.begin(), m_wantedRows.end(), y);
    return it == m_wantedRows.end() ? m_sourceSize.cy : *it;
}

BYTE* CStreamPlacer::RowBuffer(int)
{
    m_row.resize(3 * static_cast<size_t>(m_sourceSize.cx));
    m_rowInBuffer = true;
    return m_row.data();
}

void CStreamPlacer::RowPiece(int y, int xFirst, const BYTE* pPixels, int nPixels)
{
    const auto first = std::lower_bound(m_rowOfDestRow.begin(), m_rowOfDestRow.end(), y);
    if (first == m_rowOfDestRow.end() || *first != y)
        return;
    BYTE* dst = m_pWork->GetPixelPtr(m_dest.left, m_dest.top + static_cast<int>(first - m_rowOfDestRow.begin()));
    const size_t firstByte = 3 * static_cast<size_t>(xFirst), endByte = firstByte + 3 * static_cast<size_t>(nPixels);
    for (; m_nextColumn < m_columnBytes.size() && m_columnBytes[m_nextColumn] < endByte; ++m_nextColumn)
        if (m_columnBytes[m_nextColumn] >= firstByte)
            std::memcpy(dst + 3 * m_nextColumn, pPixels + (m_columnBytes[m_nextColumn] - firstByte), 3);
}

void CStreamPlacer::RowDone(int y)
{
    // Destination rows showing source row y are consecutive: the mapping only grows.
    const auto first = std::lower_bound(m_rowOfDestRow.begin(), m_rowOfDestRow.end(), y);
    const BYTE* placed = nullptr;  // the row as placed from its pieces
    for (auto it = first; it != m_rowOfDestRow.end() && *it == y; ++it) {
        BYTE* dst = m_pWork->GetPixelPtr(m_dest.left, m_dest.top + static_cast<int>(it - m_rowOfDestRow.begin()));
        if (!m_rowInBuffer) {
            if (placed)
                std::memcpy(dst, placed, 3 * m_columnBytes.size());
            placed = dst;
            continue;
        }
        for (size_t offset : m_columnBytes) {
            std::memcpy(dst, &m_row[offset], 3);
            dst += 3;
        }
    }
    m_rowInBuffer = false;
    m_nextColumn = 0;
}
