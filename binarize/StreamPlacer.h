// Places a source into the working picture while its rows are decoded:
// only the rows and columns that the nearest-neighbour placement of
// PlaceSourceImage reads are ever looked at, and nothing of the source is
// kept beyond one row. The result is byte for byte PlaceSourceImage's, of
// the source made upright first when the file says how it was held. Placed
// into a gray plane, each pixel is the gray level that PlaceSourceImage and
// then the pipeline's gray step give it.
#pragma once

#include "binarize/WorkArea.h"
#include "image/CImage.h"
#include "image/GrayPlane.h"
#include "image/RowSink.h"

#include <utility>
#include <vector>

class CStreamPlacer : public IRowSink {
public:
    // bAutoOrient false: the source is placed as stored, whatever the file says.
    explicit CStreamPlacer(CImage* pWork, bool bAutoOrient = true) : m_pWork(pWork), m_bAutoOrient(bAutoOrient) {}
    explicit CStreamPlacer(CGrayPlane* pGray, bool bAutoOrient = true) : m_pGray(pGray), m_bAutoOrient(bAutoOrient) {}

    void SetOrientation(int nOrientation) override;
    bool WantsOrientation() const override { return m_bAutoOrient; }
    // The page (or frame) of a file of several that is placed, from 0.
    void SetPage(int nPage) { m_page = nPage; }
    int WantedPage() const override { return m_page; }
    // Refuses a source that CImage::Create would refuse, so that the streamed
    // path fails exactly where reading the whole source would.
    BOOL Begin(int nWidth, int nHeight) override;
    int NextWantedRow(int y) const override;
    BYTE* RowBuffer(int y) override;
    // Takes only the sampled columns of each piece, so a row of any width
    // costs no buffer of its width.
    void RowPiece(int y, int xFirst, const BYTE* pPixels, int nPixels) override;
    void RowDone(int y) override;

    // The working picture's size and fit, before Begin (the default: 256 x
    // 256, contained).
    void SetArea(const WorkArea& area) { m_area = area; }

    // Where the source lies in the working picture; empty when nowhere.
    RECT GetPlacedRect() const { return m_dest; }

private:
    BYTE* Line(int nLine) const { return m_pOrigin + nLine * m_lineStep; }
    // One source pixel (blue, green, red) into its place.
    void Put(BYTE* pPlace, const BYTE* pBgr) const;

    CImage* m_pWork = nullptr;  // one of the two
    CGrayPlane* m_pGray = nullptr;
    bool m_bAutoOrient;
    WorkArea m_area;
    int m_orientation = 1;
    int m_page = 0;
    SIZE m_sourceSize{0, 0};
    RECT m_dest{0, 0, 0, 0};
    // A source row fills whole lines of the destination: its rows, or its
    // columns when the orientation swaps width and height.
    BYTE* m_pOrigin = nullptr;
    std::ptrdiff_t m_lineStep = 0, m_pixelStep = 0;
    int m_placeBytes = 3;                           // 1 in a gray plane
    std::vector<std::pair<int, int>> m_linesOfRow;  // (source row, line), ascending
    std::vector<int> m_wantedRows;                  // the distinct source rows, ascending
    // (byte offset in a source row, place along a line), by offset: what
    // each place of a line shows.
    std::vector<std::pair<size_t, int>> m_takes;
    std::vector<BYTE> m_row;     // a whole source row, for readers that fill one
    bool m_rowInBuffer = false;  // the current row came through RowBuffer
    size_t m_nextTake = 0;       // the next take a piece may fill
};
