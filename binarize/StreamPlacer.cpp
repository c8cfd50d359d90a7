/*
 * Turns the nearest-neighbour placement into lookup tables before a row is decoded, then fills the
 * working picture as source rows arrive in either of two ways. SetArea and SetOrientation have to
 * come before Begin, which reads both while it builds the tables. After that the decoder asks
 * NextWantedRow which row to deliver, hands it over through RowBuffer or as RowPiece calls, and
 * closes it with RowDone, which resets the per-row state.
 */
#include "binarize/StreamPlacer.h"

#include "binarize/BinarizePipeline.h"
#include "binarize/WorkArea.h"
#include "image/Orientation.h"
#include "platform/core/PictureLimits.h"

#include <algorithm>
#include <climits>
#include <cstring>

void CStreamPlacer::SetOrientation(int nOrientation)
{
    if (m_bAutoOrient && IsOrientation(nOrientation))
        m_orientation = nOrientation;
}

// The tables are only appended to here, so a placer serves one Begin. A FALSE return comes before
// any table is built.
BOOL CStreamPlacer::Begin(int nWidth, int nHeight)
{
    m_sourceSize = SIZE{nWidth, nHeight};
    if (!PictureFits(nWidth, nHeight))
        return FALSE;
    GrayView target;  // only its steps, for the colour picture
    if (m_pGray) {
        if (m_pGray->Create(m_area.width, m_area.height) != 0)
            return FALSE;
        static constexpr BYTE kWhite[3] = {255, 255, 255};
        // The margin goes through GrayLevelOf as well, so it gets the same level as a white source
        // pixel even if rounding puts that below 255.
        std::memset(m_pGray->GetLinePtr(0), GrayLevelOf(kWhite),
                    static_cast<size_t>(m_area.width) * static_cast<size_t>(m_area.height));
        target = m_pGray->View();
        m_placeBytes = 1;
    } else {
        if (m_pWork->Create(m_area.width, m_area.height) != 0)
            return FALSE;
        m_pWork->Fill(255);
        target = GrayViewOf(*m_pWork);
        m_placeBytes = 3;
    }

    // The rectangles and steps of FitRect, ClipBltRects and CImage::Blt, for
    // the upright picture.
    const bool swap = SwapsSides(m_orientation);
    const int width = swap ? nHeight : nWidth, height = swap ? nWidth : nHeight;
    RECT src{}, dest{};
    // With the tables left empty, NextWantedRow answers the source height and RowPiece and RowDone
    // find no line to fill; m_dest stays empty.
    if (!PlacementRects(width, height, m_area, &src, &dest))
        return TRUE;  // nothing to place: no row is wanted
    m_dest = dest;
    const int w = src.right - src.left, h = src.bottom - src.top;
    const int wD = dest.right - dest.left, hD = dest.bottom - dest.top;
    const bool sameSize = w == wD && h == hD;
    // Steps are 16.16 fixed point, rounded down. For 1000 source columns over 256 places the step
    // is 256000, so places 0, 1 and 2 show columns 0, 3 and 7.
    const long long stepX = sameSize ? 65536 : (static_cast<long long>(w) << 16) / wD;
    const long long stepY = sameSize ? 65536 : (static_cast<long long>(h) << 16) / hD;
    std::vector<int> columnOf, rowOf;  // the upright column and row each destination column and row shows
    for (long long i = 0, acc = 0; i < wD; ++i, acc += stepX)
        columnOf.push_back(src.left + static_cast<int>(acc >> 16));
    for (long long j = 0, acc = 0; j < hD; ++j, acc += stepY)
        rowOf.push_back(src.top + static_cast<int>(acc >> 16));

    // A stored row is an upright row, or an upright column when the sides
    // swap; along it, the stored columns are the other axis.
    const std::vector<int>& lines = swap ? columnOf : rowOf;
    const std::vector<int>& places = swap ? rowOf : columnOf;
    // The other coordinate can be 0, since a stored row depends on just one upright axis.
    for (size_t line = 0; line < lines.size(); ++line) {
        const StoredPoint p = swap ? StoredPointOf(m_orientation, lines[line], 0, nWidth, nHeight)
                                   : StoredPointOf(m_orientation, 0, lines[line], nWidth, nHeight);
        m_linesOfRow.emplace_back(p.y, static_cast<int>(line));
    }
    for (size_t place = 0; place < places.size(); ++place) {
        const StoredPoint p = swap ? StoredPointOf(m_orientation, 0, places[place], nWidth, nHeight)
                                   : StoredPointOf(m_orientation, places[place], 0, nWidth, nHeight);
        m_takes.emplace_back(3 * static_cast<size_t>(p.x), static_cast<int>(place));
    }
    // Mirrored orientations produce descending entries. The binary searches, the duplicate check
    // below and the forward walk in RowPiece all need ascending order.
    std::sort(m_linesOfRow.begin(), m_linesOfRow.end());
    std::sort(m_takes.begin(), m_takes.end());
    for (const auto& [row, line] : m_linesOfRow)
        if (m_wantedRows.empty() || m_wantedRows.back() != row)
            m_wantedRows.push_back(row);
    m_pOrigin = target.Pixel(dest.left, dest.top);
    // From one row of the picture to the next below it, whichever way its rows lie in memory.
    const std::ptrdiff_t down = target.lineStep;
    // When the sides swap, a line is a destination column: the next line lies one pixel to the
    // right, and the next place along it one row down.
    m_lineStep = swap ? m_placeBytes : down;
    m_pixelStep = swap ? down : m_placeBytes;
    return TRUE;
}

void CStreamPlacer::Put(BYTE* pPlace, const BYTE* pBgr) const
{
    if (m_placeBytes == 1)
        *pPlace = GrayLevelOf(pBgr);
    else
        std::memcpy(pPlace, pBgr, 3);
}

int CStreamPlacer::NextWantedRow(int y) const
{
    // Rows already passed are skipped; the source height means that no further row is needed.
    const auto it = std::lower_bound(m_wantedRows.begin(), m_wantedRows.end(), y);
    return it == m_wantedRows.end() ? m_sourceSize.cy : *it;
}

BYTE* CStreamPlacer::RowBuffer(int)
{
    // One buffer serves each row in turn, so its pixels must be used by RowDone before the next
    // row overwrites them.
    m_row.resize(3 * static_cast<size_t>(m_sourceSize.cx));
    m_rowInBuffer = true;
    return m_row.data();
}

void CStreamPlacer::RowPiece(int y, int xFirst, const BYTE* pPixels, int nPixels)
{
    // INT_MIN sorts before any line number, so this finds the first line showing row y. Only that
    // line is filled here; RowDone copies it to the others.
    const auto first = std::lower_bound(m_linesOfRow.begin(), m_linesOfRow.end(), std::pair{y, INT_MIN});
    if (first == m_linesOfRow.end() || first->first != y)
        return;
    BYTE* line = Line(first->second);
    const size_t firstByte = 3 * static_cast<size_t>(xFirst), endByte = firstByte + 3 * static_cast<size_t>(nPixels);
    // Pieces of a row must come left to right, because m_nextTake never moves back: a take that
    // lies before the piece is passed over for good. A piece with xFirst 100 and 50 pixels covers
    // bytes 300 to 449, so a take at offset 330 reads pPixels + 30.
    for (; m_nextTake < m_takes.size() && m_takes[m_nextTake].first < endByte; ++m_nextTake) {
        const auto [offset, place] = m_takes[m_nextTake];
        if (offset >= firstByte)
            Put(line + place * m_pixelStep, pPixels + (offset - firstByte));
    }
}

void CStreamPlacer::RowDone(int y)
{
    const auto first = std::lower_bound(m_linesOfRow.begin(), m_linesOfRow.end(), std::pair{y, INT_MIN});
    if (first != m_linesOfRow.end() && first->first == y) {
        BYTE* placed = Line(first->second);
        if (m_rowInBuffer)
            for (const auto& [offset, place] : m_takes)
                Put(placed + place * m_pixelStep, &m_row[offset]);
        // The other lines that show the same row (an enlarged source) are copies.
        for (auto it = first + 1; it != m_linesOfRow.end() && it->first == y; ++it) {
            BYTE* line = Line(it->second);
            // Copied place by place, since neighbouring places are not adjacent in memory when a
            // line is a column. The bytes are already in their final form, so no gray level is
            // computed twice.
            for (const auto& take : m_takes)
                std::memcpy(line + take.second * m_pixelStep, placed + take.second * m_pixelStep, m_placeBytes);
        }
    }
    m_rowInBuffer = false;
    m_nextTake = 0;
}

bool PlacementRects(int w, int h, const WorkArea& area, RECT* pSrc, RECT* pDest)
{
    RECT src{0, 0, w, h}, dest{0, 0, area.width, area.height};
    switch (area.fit) {
    case FitMode::Contain:
        dest = CImage::FitRect(src, dest);
        break;
    case FitMode::Fill: {
        if (w <= 0 || h <= 0)
            break;
        // The largest centred part of the source with the area's aspect.
        const long long wide = static_cast<long long>(w) * area.height, tall = static_cast<long long>(h) * area.width;
        // Comparing cross products avoids fractions. A 400 x 300 source in a 256 x 256 area gives
        // 102400 against 76800, so 300 columns are shown, from 50 up to 350. The max keeps at
        // least one column of an extremely wide source.
        if (wide > tall) {
            const int shown = std::max(1, static_cast<int>((tall + area.height / 2) / area.height));
            src.left = (w - shown) / 2;
            src.right = src.left + shown;
        } else if (tall > wide) {
            const int shown = std::max(1, static_cast<int>((wide + area.width / 2) / area.width));
            src.top = (h - shown) / 2;
            src.bottom = src.top + shown;
        }
        break;
    }
    case FitMode::Stretch:
        break;  // the whole source over the whole area
    }
    // The outputs are written only when something is left to place, so on false the caller's
    // rectangles are unchanged.
    if (!ClipBltRects(w, h, area.width, area.height, src, dest))
        return false;
    *pSrc = src;
    *pDest = dest;
    return true;
}
