#include "app/FileLoad.h"

#include "binarize/StreamPlacer.h"

namespace {

// The placer's sink, refusing further rows once the load is abandoned, and
// telling the observer when the picture begins.
class CLoadSink : public IRowSink {
public:
    CLoadSink(CStreamPlacer* pPlacer, const CFileLoad& load, const std::atomic<bool>& abandoned,
              const CFileLoad::Observer& observer, int* pRows)
        : m_placer(*pPlacer),
          m_load(load),
          m_abandoned(abandoned),
          m_observer(observer),
          m_pRows(pRows)
    {
    }
    void SetOrientation(int nOrientation) override { m_placer.SetOrientation(nOrientation); }
    bool WantsOrientation() const override { return m_placer.WantsOrientation(); }
    int WantedPage() const override { return m_placer.WantedPage(); }
    BOOL Begin(int nWidth, int nHeight) override
    {
        m_height = nHeight;
        const BOOL begun = m_placer.Begin(nWidth, nHeight);
        if (begun && m_observer)
            m_observer(CFileLoad::Stage::Begun, m_load);
        return begun;
    }
    int NextWantedRow(int y) const override { return m_abandoned.load() ? m_height : m_placer.NextWantedRow(y); }
    BYTE* RowBuffer(int y) override { return m_placer.RowBuffer(y); }
    void RowPiece(int y, int xFirst, const BYTE* pPixels, int nPixels) override
    {
        m_placer.RowPiece(y, xFirst, pPixels, nPixels);
    }
    void RowDone(int y) override
    {
        ++*m_pRows;
        m_placer.RowDone(y);
    }

private:
    CStreamPlacer& m_placer;
    const CFileLoad& m_load;
    const std::atomic<bool>& m_abandoned;
    const CFileLoad::Observer& m_observer;
    int* m_pRows;
    int m_height = 0;
};

}  // namespace

CFileLoad::CFileLoad(const CString& strPath, int nPage, std::function<void()> fnEnded, Observer observer,
                     const WorkArea& area)
    : m_strPath(strPath),
      m_nPage(nPage),
      m_area(area),
      m_fnEnded(std::move(fnEnded)),
      m_observer(std::move(observer))
{
    m_thread = std::thread([this] { Run(); });
}

CFileLoad::~CFileLoad()
{
    Abandon();
    Wait();
}

void CFileLoad::Run()
{
    // Read as the converter reads it: the input rule (a FIFO or a device is
    // refused before anything could block on it), the same table, reader and
    // placement. The path goes as listed, byte for byte.
    m_input = ResolveInputFormat(m_strPath, FormatRole::Dialog);
    m_report = m_input.refusal;
    if (m_input.format) {
        CStreamPlacer placer(&m_gray);
        placer.SetPage(m_nPage);
        placer.SetArea(m_area);
        CLoadSink sink(&placer, *this, m_abandoned, m_observer, &m_nRowsPlaced);
        ReadLimits limits;
        limits.pAbandoned = &m_abandoned;
        m_input.format->StreamFile(m_strPath, &sink, limits, &m_report);
        m_rcPlaced = placer.GetPlacedRect();
    }
    // What an abandoned load read goes now, not when the dialog hears of it.
    if (IsAbandoned())
        m_gray.Destroy();
    if (m_observer)
        m_observer(Stage::Ended, *this);
    if (m_fnEnded)
        m_fnEnded();
}
