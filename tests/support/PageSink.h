// A whole picture of one page (or frame) of a file of several, as the file
// says it was held or as stored (bOrient false).
#pragma once

#include "imagefile/PictureSink.h"
#include "support/PicturePixels.h"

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
