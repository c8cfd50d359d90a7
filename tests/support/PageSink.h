// A whole picture of one page (or frame) of a file of several, and a
// picture's pixels as its rows' bytes, top row first.
#pragma once

#include "imagefile/PictureSink.h"

#include <vector>

class CPageSink : public CPictureSink {
public:
    CPageSink(CImage* pImage, int nPage, bool bOrient = true) : CPictureSink(pImage), m_page(nPage), m_orient(bOrient)
    {
    }
    int WantedPage() const override { return m_page; }
    bool WantsOrientation() const override { return m_orient; }

private:
    int m_page;
    bool m_orient;
};

inline std::vector<BYTE> PicturePixels(const CImage& image)
{
    std::vector<BYTE> pixels;
    for (int y = 0; y < image.GetSize().cy; ++y)
        pixels.insert(pixels.end(), image.GetLinePtr(y), image.GetLinePtr(y) + 3 * image.GetSize().cx);
    return pixels;
}
