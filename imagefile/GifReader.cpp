#include "imagefile/GifFile.h"

#include "imagefile/GifLibrary.h"
#include "imagefile/MemoryBudget.h"
#include "imagefile/ReadStream.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <memory>
#include <vector>

namespace {

int ReadFromStream(GifFileType* pGif, GifByteType* pBytes, int nBytes)
{
    return static_cast<int>(std::fread(pBytes, 1, static_cast<size_t>(nBytes), static_cast<FILE*>(pGif->UserData)));
}

// The library's code for what went wrong, in our words where a real file
// produces it.
ReadProblem Refuse(const GifLibrary& lib, int code, ReadReport* pReport)
{
    switch (code) {
    case D_GIF_ERR_NOT_GIF_FILE:
        return pReport->problem = ReadProblem::NotThisFormat;
    case D_GIF_ERR_NOT_ENOUGH_MEM:
        return pReport->problem = ReadProblem::TooMuchMemory;
    case D_GIF_ERR_READ_FAILED:
    case D_GIF_ERR_EOF_TOO_SOON:
        pReport->detail = "the data ends early";
        break;
    default:
        const char* words = lib.GifErrorString(code);
        pReport->detail = words ? words : "unreadable";
        break;
    }
    return pReport->problem = ReadProblem::Damaged;
}

struct GifHandle {
    const GifLibrary* lib;
    GifFileType* gif = nullptr;
    ~GifHandle()
    {
        if (gif)
            lib->DGifCloseFile(gif, nullptr);
    }
};

// A part of the screen: [left, right) x [top, bottom).
struct Area {
    int left = 0, top = 0, right = 0, bottom = 0;
};

// A GIF's frames drawn on its screen one after another, from one open
// file: a read of one frame, or of a file's frames in their order.
class CGifWalk {
public:
    explicit CGifWalk(const GifLibrary& lib) : m_lib(lib), m_h{&lib} {}

    ReadProblem Open(FILE* pFile, ReadReport* pReport)
    {
        int error = 0;
        m_h.gif = m_lib.DGifOpen(pFile, ReadFromStream, &error);
        if (!m_h.gif)
            return Refuse(m_lib, error, pReport);
        m_width = m_h.gif->SWidth;
        m_height = m_h.gif->SHeight;
        return ReadProblem::None;
    }

    // keyLimit >= 0: *pKey is set to the last frame up to keyLimit that
    // covers the whole screen without transparency and is not undone to
    // what was before it, after which nothing before it shows. Frames
    // before firstDrawn are not drawn. bOnward: the frames after the wanted
    // one are left for a later read rather than counted.
    ReadProblem Frames(IRowSink* pSink, const ReadLimits& limits, ReadReport* pReport, int keyLimit = -1,
                       int* pKey = nullptr, int firstDrawn = 0, bool bOnward = false);

private:
    const GifLibrary& m_lib;
    GifHandle m_h;
    int m_width = 0, m_height = 0;
    // The screen as the frames leave it, a copy of what a frame that is to
    // be undone covered, and a frame's row.
    std::vector<BYTE> m_screen, m_saved, m_line;
    bool m_drawn = false;  // a frame is on the screen: before one, all of it is white
    GraphicsControlBlock m_control{DISPOSAL_UNSPECIFIED, false, 0, NO_TRANSPARENT_COLOR};
    int m_previousDisposal = DISPOSAL_UNSPECIFIED;
    Area m_previous;
    int m_frames = 0;  // the frames walked so far
};

ReadProblem CGifWalk::Frames(IRowSink* pSink, const ReadLimits& limits, ReadReport* pReport, int keyLimit, int* pKey,
                             int firstDrawn, bool bOnward)
{
    const GifLibrary& lib = m_lib;
    GifFileType* gif = m_h.gif;
    const int width = m_width, height = m_height;
    pReport->width = width;
    pReport->height = height;
    // Below 0: no frame is wanted, they are only counted, which holds no
    // pixel, so a screen of any size is counted.
    const int wanted = pSink->WantedPage();
    if (wanted >= 0 && !AdmitPicture(limits, width, height, pReport))
        return pReport->problem;
    // The screen, the copy of what is undone, a frame's row, and the
    // library's decoder.
    const unsigned long long screenBytes =
        wanted < 0 ? 0 : 3ULL * static_cast<unsigned>(width) * static_cast<unsigned>(height);
    CMemoryReservation reservation;
    if (wanted >= 0 && !AdmitMemory(limits, screenBytes * (wanted > 0 ? 2 : 1) + 65536 + 32768, &reservation, pReport))
        return pReport->problem;

    if (m_screen.size() != screenBytes)
        m_screen.assign(screenBytes, 255);
    std::vector<BYTE>& screen = m_screen;
    std::vector<BYTE>& saved = m_saved;
    std::vector<BYTE>& line = m_line;
    const auto at = [&](int x, int y) { return screen.data() + 3 * (static_cast<size_t>(y) * width + x); };
    GraphicsControlBlock& control = m_control;
    PageCount count{m_frames, false, true};
    bool delivered = wanted < 0;
    // What is left after the wanted frame is only counted: a fault there
    // ends the count, not the picture.
    const auto fail = [&](int code) {
        if (delivered)
            return ReadProblem::None;
        return Refuse(lib, code, pReport);
    };
    const auto skipData = [&] {
        int size = 0;
        GifByteType* block = nullptr;
        if (lib.DGifGetCode(gif, &size, &block) == GIF_ERROR)
            return false;
        while (block)
            if (lib.DGifGetCodeNext(gif, &block) == GIF_ERROR)
                return false;
        return true;
    };
    for (bool done = false; !done;) {
        if (ReadAbandoned(limits, pReport))
            return pReport->problem;
        GifRecordType type = UNDEFINED_RECORD_TYPE;
        if (lib.DGifGetRecordType(gif, &type) == GIF_ERROR) {
            if (fail(gif->Error) != ReadProblem::None)
                return pReport->problem;
            break;
        }
        switch (type) {
        case EXTENSION_RECORD_TYPE: {
            int code = 0;
            GifByteType* data = nullptr;
            if (lib.DGifGetExtension(gif, &code, &data) == GIF_ERROR) {
                if (fail(gif->Error) != ReadProblem::None)
                    return pReport->problem;
                done = true;
                break;
            }
            if (code == GRAPHICS_EXT_FUNC_CODE && data && data[0] >= 4)
                lib.DGifExtensionToGCB(data[0], data + 1, &control);
            while (data)
                if (lib.DGifGetExtensionNext(gif, &data) == GIF_ERROR) {
                    if (fail(gif->Error) != ReadProblem::None)
                        return pReport->problem;
                    done = true;
                    break;
                }
            break;
        }
        case IMAGE_DESC_RECORD_TYPE: {
            if (lib.DGifGetImageDesc(gif) == GIF_ERROR) {
                if (fail(gif->Error) != ReadProblem::None)
                    return pReport->problem;
                done = true;
                break;
            }
            if (count.pages == kCountedPages) {
                count.atLeast = true;
                done = true;
                break;
            }
            const int index = count.pages++;
            m_frames = count.pages;
            const GifImageDesc& d = gif->Image;
            // One undone to what was before it leaves the frames before it seen.
            if (index <= keyLimit && d.Left == 0 && d.Top == 0 && d.Width >= width && d.Height >= height &&
                control.TransparentColor == NO_TRANSPARENT_COLOR && control.DisposalMode != DISPOSE_PREVIOUS)
                *pKey = index;
            if (delivered || index < firstDrawn || d.Width <= 0 || d.Height <= 0) {
                if (!skipData()) {
                    if (fail(gif->Error) != ReadProblem::None)
                        return pReport->problem;
                    done = true;
                }
                control = GraphicsControlBlock{DISPOSAL_UNSPECIFIED, false, 0, NO_TRANSPARENT_COLOR};
                break;
            }
            // The frame before is undone as it asked, once it was seen; one
            // drawn on the untouched screen is undone to white.
            if (m_previousDisposal == DISPOSE_BACKGROUND || m_previousDisposal == DISPOSE_PREVIOUS)
                for (int y = m_previous.top; y < m_previous.bottom; ++y) {
                    BYTE* p = at(m_previous.left, y);
                    const size_t n = 3 * static_cast<size_t>(m_previous.right - m_previous.left);
                    if (m_previousDisposal == DISPOSE_BACKGROUND || saved.empty())
                        std::fill(p, p + n, BYTE(255));
                    else
                        std::copy_n(saved.begin() + static_cast<std::ptrdiff_t>((y - m_previous.top) * n), n, p);
                }
            const ColorMapObject* map = d.ColorMap ? d.ColorMap : gif->SColorMap;
            if (!map) {
                pReport->detail = "a frame without a colour table";
                return pReport->problem = ReadProblem::Damaged;
            }
            // Each frame decoded costs its own pixels, wherever they land:
            // one too large is refused by its own size.
            if (!AdmitPixels(limits, d.Width, d.Height, pReport)) {
                pReport->width = d.Width;
                pReport->height = d.Height;
                return pReport->problem;
            }
            const Area area{std::min(d.Left, width), std::min(d.Top, height), std::min(d.Left + d.Width, width),
                            std::min(d.Top + d.Height, height)};
            saved.clear();
            if (control.DisposalMode == DISPOSE_PREVIOUS && (index < wanted || bOnward) && m_drawn)
                for (int y = area.top; y < area.bottom; ++y)
                    saved.insert(saved.end(), at(area.left, y), at(area.right, y));
            line.resize(static_cast<size_t>(d.Width));
            // Each index's pixel, blue first (black past the table), looked
            // up once a frame rather than once a pixel.
            BYTE colours[256][3] = {};
            for (int i = 0; i < std::min(map->ColorCount, 256); ++i) {
                colours[i][0] = map->Colors[i].Blue;
                colours[i][1] = map->Colors[i].Green;
                colours[i][2] = map->Colors[i].Red;
            }
            const int transparent = control.TransparentColor;
            static constexpr int kStart[] = {0, 4, 2, 1}, kStep[] = {8, 8, 4, 2};
            const int passes = d.Interlace ? 4 : 1;
            // The screen is drawn on from here: a fault leaves it half drawn.
            m_drawn = true;
            for (int pass = 0; pass < passes; ++pass)
                for (int row = d.Interlace ? kStart[pass] : 0; row < d.Height; row += d.Interlace ? kStep[pass] : 1) {
                    if (ReadAbandoned(limits, pReport))
                        return pReport->problem;
                    if (lib.DGifGetLine(gif, line.data(), d.Width) == GIF_ERROR)
                        return Refuse(lib, gif->Error, pReport);
                    const int y = d.Top + row;
                    if (y >= area.bottom)
                        continue;
                    const GifPixelType* from = line.data() + (area.left - d.Left);
                    BYTE* p = at(area.left, y);
                    const int n = area.right - area.left;
                    if (transparent < 0)
                        for (int i = 0; i < n; ++i, p += 3)
                            std::memcpy(p, colours[from[i]], 3);
                    else
                        for (int i = 0; i < n; ++i, p += 3)
                            if (from[i] != transparent)
                                std::memcpy(p, colours[from[i]], 3);
                }
            m_previousDisposal = control.DisposalMode;
            m_previous = area;
            control = GraphicsControlBlock{DISPOSAL_UNSPECIFIED, false, 0, NO_TRANSPARENT_COLOR};
            if (index != wanted)
                break;
            if (!pSink->Begin(width, height))
                return pReport->problem = ReadProblem::PictureTooLarge;
            for (int y = pSink->NextWantedRow(0); y < height; y = pSink->NextWantedRow(y + 1)) {
                pSink->RowPiece(y, 0, at(0, y), width);
                pSink->RowDone(y);
            }
            delivered = true;
            if (bOnward)
                return ReadProblem::None;
            screen = {};
            break;
        }
        case TERMINATE_RECORD_TYPE:
            done = true;
            break;
        case UNDEFINED_RECORD_TYPE:
        case SCREEN_DESC_RECORD_TYPE:
            if (fail(D_GIF_ERR_WRONG_RECORD) != ReadProblem::None)
                return pReport->problem;
            done = true;
            break;
        }
    }
    count.pages = std::max(count.pages, 1);
    pReport->pages = count;
    if (!delivered) {
        pReport->detail = count.pages > wanted ? "no picture before the data ends" : "a frame is missing";
        return pReport->problem = ReadProblem::Damaged;
    }
    return ReadProblem::None;
}

ReadProblem DecodeGif(FILE* pFile, IRowSink* pSink, const ReadLimits& limits, ReadReport* pReport, int keyLimit = -1,
                      int* pKey = nullptr, int firstDrawn = 0)
{
    const GifLibrary* loaded = Gif(&pReport->detail);
    if (!loaded) {
        pReport->osError = ELIBACC;
        return pReport->problem = ReadProblem::CannotOpen;
    }
    CGifWalk walk(*loaded);
    if (walk.Open(pFile, pReport) != ReadProblem::None)
        return pReport->problem;
    return walk.Frames(pSink, limits, pReport, keyLimit, pKey, firstDrawn);
}

// What counts frames wants none of them.
class CNoFrame : public IRowSink {
public:
    int WantedPage() const override { return -1; }
    BOOL Begin(int, int) override { return TRUE; }
    int NextWantedRow(int) const override { return INT_MAX; }
    BYTE* RowBuffer(int) override { return nullptr; }
    void RowDone(int) override {}
};

}  // namespace

bool HoldsGif(const unsigned char* pHead, size_t nLength)
{
    return nLength >= 6 && (std::memcmp(pHead, "GIF87a", 6) == 0 || std::memcmp(pHead, "GIF89a", 6) == 0);
}

ReadProblem StreamGifStream(FILE* pFile, IRowSink* pSink, const ReadLimits& limits, ReadReport* pReport)
{
    ReadReport report;
    return DecodeGif(pFile, pSink, limits, pReport ? pReport : &report);
}

ReadProblem StreamGifFile(const CString& strPath, IRowSink* pSink, const ReadLimits& limits, ReadReport* pReport)
{
    ReadReport report;
    if (!pReport)
        pReport = &report;
    return DecodeNamedFile(strPath, pReport, [&](FILE* pFile) {
        // A first walk, which decodes nothing, finds the last frame before
        // the wanted one that hides all before it: an animation's frame n
        // then costs the frames since its last whole one, not n frames.
        int first = 0;
        if (const int wanted = pSink->WantedPage(); wanted > 0 && std::fseek(pFile, 0, SEEK_CUR) == 0) {
            CNoFrame none;
            ReadReport walk;
            DecodeGif(pFile, &none, limits, &walk, wanted, &first);
            if (std::fseek(pFile, 0, SEEK_SET) != 0) {
                pReport->osError = errno;
                return pReport->problem = ReadProblem::ReadFailed;
            }
        }
        return DecodeGif(pFile, pSink, limits, pReport, -1, nullptr, first);
    });
}

namespace {

class CGifFrames : public IPageReader {
public:
    explicit CGifFrames(const CString& strPath) : m_path(strPath) {}
    ReadProblem ReadPage(IRowSink* pSink, const ReadLimits& limits, ReadReport* pReport) override
    {
        if (!m_walk) {
            m_file = std::make_unique<CReadStream>(m_path, pReport);
            if (!m_file->get())
                return pReport->problem;
            const GifLibrary* loaded = Gif(&pReport->detail);
            if (!loaded) {
                pReport->osError = ELIBACC;
                return pReport->problem = ReadProblem::CannotOpen;
            }
            m_walk = std::make_unique<CGifWalk>(*loaded);
            if (m_walk->Open(m_file->get(), pReport) != ReadProblem::None)
                return pReport->problem;
        }
        return m_walk->Frames(pSink, limits, pReport, -1, nullptr, 0, true);
    }

private:
    CString m_path;
    std::unique_ptr<CReadStream> m_file;
    std::unique_ptr<CGifWalk> m_walk;
};

}  // namespace

std::unique_ptr<IPageReader> OpenGifFrames(const CString& strPath)
{
    return std::make_unique<CGifFrames>(strPath);
}

PageCount CountGifFrames(const CString& strPath)
{
    CNoFrame none;
    ReadReport report;
    StreamGifFile(strPath, &none, {}, &report);
    return report.pages;
}
