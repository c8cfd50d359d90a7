// Places a source into the working picture while its rows are decoded:
// only the rows and columns that the nearest-neighbour placement of
// PlaceSourceImage reads are ever looked at, and nothing of the source is
// kept beyond one row. The result is byte for byte PlaceSourceImage's.
#pragma once

#include "image/CImage.h"
#include "image/RowSink.h"

#include <vector>

class CStreamPlacer : public IRowSink {
public:
    explicit CStreamPlacer(CImage* pWork) : m_pWork(pWork) {}

    // Refuses a source that CImage::Create would refuse, so that the streamed
    // path fails exactly where reading the whole source would.
    BOOL Begin(int nWidth, int nHeight) override;
    int NextWantedRow(int y) const override;
    BYTE* RowBuffer(int y) override;
    // Takes only the sampled columns of each piece, so a row of any width
    // costs no buffer of its width.
    void RowPiece(int y, int xFirst, const BYTE* pPixels, int nPixels) override;
    void RowDone(int y) override;

    // Where the source lies in the working picture; empty when nowhere.
    RECT GetPlacedRect() const { return m_dest; }

private:
    CImage* m_pWork;
    SIZE m_sourceSize{0, 0};
    RECT m_dest{0, 0, 0, 0};
    std::vector<int> m_rowOfDestRow;    // source row shown by each destination row
    std::vector<int> m_wantedRows;      // the distinct source rows, ascending
    std::vector<size_t> m_columnBytes;  // byte offset in a source row of each destination column
    std::vector<BYTE> m_row;            // a whole source row, for readers that fill one
    bool m_rowInBuffer = false;         // the current row came through RowBuffer
    size_t m_nextColumn = 0;            // the next destination column a piece may fill
};
