// Private to the readers: rows go straight into a CImage, every one of them.
#pragma once

#include "image/CImage.h"
#include "image/RowSink.h"

class CPictureSink : public IRowSink {
public:
    explicit CPictureSink(CImage* pImage) : m_pImage(pImage) {}
    BOOL Begin(int nWidth, int nHeight) override { return m_pImage->Create(nWidth, nHeight) == 0; }
    int NextWantedRow(int y) const override { return y; }
    BYTE* RowBuffer(int y) override { return m_pImage->GetLinePtr(y); }
    void RowDone(int) override {}

private:
    CImage* m_pImage;
};
