// A receiver of a picture's rows as a file reader decodes them, top row
// first, each in the picture's own row layout (blue, green, red). A reader
// hands over only the rows the receiver asks for.
#pragma once

#include "platform/core/WinTypes.h"

#include <cstring>

class IRowSink {
public:
    virtual ~IRowSink() = default;
    // Exif's Orientation of the picture (image/Orientation.h), when the file
    // holds one other than 1; told before Begin. By default it is ignored
    // and the picture is taken as stored.
    virtual void SetOrientation(int) {}
    // False when the picture is taken as stored whatever the file says: the
    // reader then leaves the Exif block unread and unjudged.
    virtual bool WantsOrientation() const { return true; }
    // Which page of a file of several (a TIFF's pages, a GIF's frames) is
    // read, from 0; by default the first.
    virtual int WantedPage() const { return 0; }
    // The picture's size, once the file's header is read; FALSE when a
    // picture of that size cannot be made, and the reader then fails as it
    // does when CImage::Create fails.
    virtual BOOL Begin(int nWidth, int nHeight) = 0;
    // The first row at or after y that is needed, or the height when none is.
    virtual int NextWantedRow(int y) const = 0;
    // Where row y is to be written: 3 × width bytes.
    virtual BYTE* RowBuffer(int y) = 0;
    // nPixels pixels of row y from column xFirst, for readers that hand a
    // row over in pieces of bounded size (a row may be far wider than any
    // buffer worth having). By default they go into RowBuffer(y).
    virtual void RowPiece(int y, int xFirst, const BYTE* pPixels, int nPixels);
    // Row y is complete, in its buffer or through its pieces.
    virtual void RowDone(int y) = 0;
};

inline void IRowSink::RowPiece(int y, int xFirst, const BYTE* pPixels, int nPixels)
{
    std::memcpy(RowBuffer(y) + 3 * static_cast<size_t>(xFirst), pPixels, 3 * static_cast<size_t>(nPixels));
}
