#include "imagefile/WebpFile.h"

#include "imagefile/ExifOrientation.h"
#include "imagefile/FileNames.h"
#include "imagefile/InputRule.h"
#include "imagefile/MemoryBudget.h"
#include "imagefile/OverWhite.h"
#include "imagefile/ReadStream.h"
#include "imagefile/Spool.h"
#include "imagefile/WebpLibrary.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <memory>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// "RIFF", the size of what follows, "WEBP", and the first chunk's header
// with the canvas's size in it.
constexpr size_t kHeadBytes = 30;
// The first chunks, read before the budget is asked: enough for libwebp to
// tell the kind of picture behind an extended header.
constexpr size_t kFeatureBytes = 4096;

unsigned long long Le32(const unsigned char* p)
{
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<unsigned long long>(p[3]) << 24);
}

// What libwebp allocates for a picture of this size, and the file's bytes,
// which it decodes from memory. The picture is written whole, four bytes a
// pixel with alpha; a lossless one is first decoded into a picture of four
// bytes a pixel of its own, and alpha into a plane of one; an animation
// keeps its canvas and the one before the frame. Lossy decoding keeps a few
// rows of macroblocks. The reader's own row comes last.
unsigned long long WebpMemory(unsigned long long width, unsigned long long height, const WebPBitstreamFeatures& f,
                              unsigned long long fileBytes)
{
    const unsigned long long pixels = width * height;
    const bool lossy = f.format == 1;
    unsigned long long bytes = fileBytes + pixels * (f.has_alpha || f.has_animation ? 4 : 3);
    if (f.has_animation)
        bytes += pixels * 4;
    bytes += lossy ? 0 : pixels * 4;
    bytes += f.has_alpha ? pixels : 0;
    return bytes + 64 * width + (256 << 10) + 3 * width;
}

// libwebp's status as the reader's words; "Not enough image data" is
// libpng's, which the messages already say as "the data ends early".
ReadProblem Refusal(VP8StatusCode status, ReadReport* pReport)
{
    switch (status) {
    case VP8_STATUS_OUT_OF_MEMORY:
        pReport->detail = "libwebp ran out of memory";
        return pReport->problem = ReadProblem::Damaged;
    case VP8_STATUS_UNSUPPORTED_FEATURE:
        pReport->detail = "features libwebp does not know";
        return pReport->problem = ReadProblem::Unsupported;
    case VP8_STATUS_NOT_ENOUGH_DATA:
        pReport->detail = "Not enough image data";
        return pReport->problem = ReadProblem::Damaged;
    case VP8_STATUS_OK:
    case VP8_STATUS_INVALID_PARAM:
    case VP8_STATUS_BITSTREAM_ERROR:
    case VP8_STATUS_SUSPENDED:
    case VP8_STATUS_USER_ABORT:
        break;
    }
    pReport->detail = "its compressed data is not valid";
    return pReport->problem = ReadProblem::Damaged;
}

size_t ReadFully(FILE* file, unsigned char* p, size_t n)
{
    size_t done = 0;
    while (done < n) {
        const size_t got = std::fread(p + done, 1, n - done, file);
        if (got == 0)
            break;
        done += got;
    }
    return done;
}

// An animation's frames composed on its canvas, four bytes a pixel.
struct Animation {
    const WebpLibrary& lib;
    WebPAnimDecoder* decoder = nullptr;
    ~Animation()
    {
        if (decoder)
            lib.WebPAnimDecoderDelete(decoder);
    }
};

struct Demuxer {
    const WebpLibrary& lib;
    WebPDemuxer* demux = nullptr;
    ~Demuxer()
    {
        if (demux)
            lib.WebPDemuxDelete(demux);
    }
};

struct DecodedPicture {
    const WebpLibrary& lib;
    WebPDecoderConfig config{};
    bool decoded = false;
    ~DecodedPicture()
    {
        if (decoded)
            lib.WebPFreeDecBuffer(&config.output);
    }
};

// Exif's orientation from the first EXIF chunk, which holds the TIFF
// structure, after "Exif\0\0" when a writer put that first.
void ReadOrientation(const WebpLibrary& lib, WebPDemuxer* demux, ReadReport* pReport)
{
    WebPChunkIterator chunk{};
    if (!lib.WebPDemuxGetChunk(demux, "EXIF", 1, &chunk))
        return;
    const unsigned char* bytes = chunk.chunk.bytes;
    size_t size = chunk.chunk.size;
    if (size >= sizeof kExifSignature && std::memcmp(bytes, kExifSignature, sizeof kExifSignature) == 0) {
        bytes += sizeof kExifSignature;
        size -= sizeof kExifSignature;
    }
    if (ReadExifOrientation(bytes, size, &pReport->orientation) == ExifOrientationResult::Damaged &&
        pReport->warnings++ == 0)
        pReport->firstWarning = "damaged Exif block, its orientation ignored";
    lib.WebPDemuxReleaseChunkIterator(&chunk);
}

// A file's picture, or its animation's frames one after another, from one
// read of the file.
class CWebpWalk {
public:
    // The header and the first chunks, enough to know the picture.
    ReadProblem Start(FILE* file, ReadReport* pReport);
    // The budget of one frame's read, and the rest of the file.
    ReadProblem Admit(const ReadLimits& limits, CMemoryReservation* pReservation, ReadReport* pReport);
    ReadProblem Rest(FILE* file, ReadReport* pReport);
    // The sink's frame, composed on the frames before it that were not
    // composed yet.
    ReadProblem Frame(IRowSink* pSink, const ReadLimits& limits, ReadReport* pReport);

private:
    const WebpLibrary* m_lib = nullptr;
    std::vector<unsigned char> m_data;
    size_t m_got = 0;
    unsigned long long m_fileBytes = 0;
    WebPBitstreamFeatures m_features{};
    PageCount m_pages;
    std::unique_ptr<Demuxer> m_demuxer;
    std::unique_ptr<Animation> m_animation;
    int m_composed = 0;  // the animation's frames composed so far
};

ReadProblem CWebpWalk::Start(FILE* file, ReadReport* pReport)
{
    std::vector<unsigned char>& data = m_data;
    data.resize(kFeatureBytes);
    size_t got = ReadFully(file, data.data(), kHeadBytes);
    if (!HoldsWebp(data.data(), got)) {
        pReport->detail = ImageFileKindName(ImageFileKindOfContent(data.data(), got));
        return pReport->problem = ReadProblem::NotThisFormat;
    }
    m_lib = Webp(&pReport->detail);
    if (!m_lib) {
        pReport->osError = ELIBACC;
        return pReport->problem = ReadProblem::CannotOpen;
    }
    const WebpLibrary& lib = *m_lib;
    // The file as far as its header declares it, and no further than it goes.
    unsigned long long fileBytes = Le32(data.data() + 4) + 8;
    if (struct stat st{}; ::fstat(::fileno(file), &st) == 0 && S_ISREG(st.st_mode))
        fileBytes = std::min<unsigned long long>(fileBytes, static_cast<unsigned long long>(st.st_size));
    // A header declaring less than itself ends there.
    const size_t featureBytes = static_cast<size_t>(std::min<unsigned long long>(fileBytes, kFeatureBytes));
    got = featureBytes > got ? got + ReadFully(file, data.data() + got, featureBytes - got) : featureBytes;
    m_got = got;
    m_fileBytes = fileBytes;

    if (const VP8StatusCode status =
            lib.WebPGetFeaturesInternal(data.data(), got, &m_features, WEBP_DECODER_ABI_VERSION);
        status != VP8_STATUS_OK)
        return Refusal(status, pReport);
    return ReadProblem::None;
}

ReadProblem CWebpWalk::Admit(const ReadLimits& limits, CMemoryReservation* pReservation, ReadReport* pReport)
{
    const int width = m_features.width, height = m_features.height;
    pReport->width = width;
    pReport->height = height;
    if (!AdmitPicture(limits, width, height, pReport))
        return pReport->problem;
    if (!AdmitMemory(limits, WebpMemory(width, height, m_features, m_fileBytes), pReservation, pReport))
        return pReport->problem;
    return ReadProblem::None;
}

ReadProblem CWebpWalk::Rest(FILE* file, ReadReport* pReport)
{
    const WebpLibrary& lib = *m_lib;
    std::vector<unsigned char>& data = m_data;
    size_t got = m_got;
    data.resize(m_fileBytes);
    got += ReadFully(file, data.data() + got, m_fileBytes - got);
    if (std::ferror(file)) {
        pReport->osError = errno;
        return pReport->problem = ReadProblem::ReadFailed;
    }
    data.resize(got);
    const WebPData whole{data.data(), data.size()};
    WebPDemuxState state = WEBP_DEMUX_PARSE_ERROR;
    m_demuxer.reset(new Demuxer{lib, lib.WebPDemuxInternal(&whole, 1, &state, WEBP_DEMUX_ABI_VERSION)});
    if (!m_demuxer->demux || state != WEBP_DEMUX_DONE)
        return Refusal(state == WEBP_DEMUX_PARSE_ERROR ? VP8_STATUS_BITSTREAM_ERROR : VP8_STATUS_NOT_ENOUGH_DATA,
                       pReport);
    // The demuxer has read every frame's header already: counting costs nothing.
    const unsigned frames = lib.WebPDemuxGetI(m_demuxer->demux, WEBP_FF_FRAME_COUNT);
    m_pages.pages = static_cast<int>(std::clamp<unsigned>(frames, 1, kCountedPages));
    m_pages.atLeast = frames > static_cast<unsigned>(kCountedPages);
    m_pages.frames = m_features.has_animation != 0;
    return ReadProblem::None;
}

ReadProblem CWebpWalk::Frame(IRowSink* pSink, const ReadLimits& limits, ReadReport* pReport)
{
    const WebpLibrary& lib = *m_lib;
    const int width = m_features.width, height = m_features.height;
    const WebPBitstreamFeatures& features = m_features;
    pReport->pages = m_pages;
    const int wanted = pSink->WantedPage();
    if (wanted >= pReport->pages.pages) {
        pReport->detail = "a frame is missing";
        return pReport->problem = ReadProblem::Damaged;
    }
    if (pSink->WantsOrientation())
        ReadOrientation(lib, m_demuxer->demux, pReport);

    const BYTE* pixels = nullptr;
    size_t stride = 0;
    bool alpha = true;
    DecodedPicture picture{lib};
    if (features.has_animation) {
        if (!m_animation) {
            m_animation.reset(new Animation{lib});
            WebPAnimDecoderOptions options{};
            if (!lib.WebPAnimDecoderOptionsInitInternal(&options, WEBP_DEMUX_ABI_VERSION))
                return Refusal(VP8_STATUS_INVALID_PARAM, pReport);
            options.color_mode = MODE_BGRA;
            const WebPData whole{m_data.data(), m_data.size()};
            m_animation->decoder = lib.WebPAnimDecoderNewInternal(&whole, &options, WEBP_DEMUX_ABI_VERSION);
        }
        uint8_t* canvas = nullptr;
        int timestamp = 0;
        // Each frame is composed on the canvas the ones before it left.
        for (; m_composed <= wanted; ++m_composed) {
            if (ReadAbandoned(limits, pReport))
                return pReport->problem;
            if (!m_animation->decoder || !lib.WebPAnimDecoderGetNext(m_animation->decoder, &canvas, &timestamp))
                return Refusal(VP8_STATUS_BITSTREAM_ERROR, pReport);
        }
        pixels = canvas;
        stride = 4 * static_cast<size_t>(width);
    } else {
        if (!lib.WebPInitDecoderConfigInternal(&picture.config, WEBP_DECODER_ABI_VERSION))
            return Refusal(VP8_STATUS_INVALID_PARAM, pReport);
        alpha = features.has_alpha != 0;
        picture.config.output.colorspace = alpha ? MODE_BGRA : MODE_BGR;
        if (ReadAbandoned(limits, pReport))
            return pReport->problem;
        const VP8StatusCode status = lib.WebPDecode(m_data.data(), m_data.size(), &picture.config);
        picture.decoded = true;
        if (status != VP8_STATUS_OK)
            return Refusal(status, pReport);
        const WebPDecBuffer& out = picture.config.output;
        if (out.width != width || out.height != height)
            return Refusal(VP8_STATUS_BITSTREAM_ERROR, pReport);
        pixels = out.u.RGBA.rgba;
        stride = static_cast<size_t>(out.u.RGBA.stride);
    }

    // What was decoded goes as soon as the decode is done.
    if (ReadAbandoned(limits, pReport))
        return pReport->problem;
    if (pReport->orientation != 1)
        pSink->SetOrientation(pReport->orientation);
    if (!pSink->Begin(width, height))
        return pReport->problem = ReadProblem::PictureTooLarge;
    std::vector<BYTE> row(3 * static_cast<size_t>(width));
    for (int y = pSink->NextWantedRow(0); y < height; y = pSink->NextWantedRow(y + 1)) {
        const BYTE* from = pixels + static_cast<size_t>(y) * stride;
        if (alpha)
            RowOverWhite(from, row.data(), width, true, false);
        pSink->RowPiece(y, 0, alpha ? row.data() : from, width);
        pSink->RowDone(y);
    }
    // Given up while its rows were handed over, it says so as every reader does.
    return ReadAbandoned(limits, pReport) ? pReport->problem : ReadProblem::None;
}

ReadProblem DecodeWebp(FILE* file, IRowSink* pSink, const ReadLimits& limits, ReadReport* pReport)
{
    CWebpWalk walk;
    CMemoryReservation reservation;
    if (walk.Start(file, pReport) != ReadProblem::None ||
        walk.Admit(limits, &reservation, pReport) != ReadProblem::None || walk.Rest(file, pReport) != ReadProblem::None)
        return pReport->problem;
    return walk.Frame(pSink, limits, pReport);
}

// An animation's frames, each composed once: the file is read whole at the
// first frame and kept, and each frame's read takes its budget again.
class CWebpFrames : public IPageReader {
public:
    explicit CWebpFrames(const CString& strPath) : m_path(strPath) {}
    ReadProblem ReadPage(IRowSink* pSink, const ReadLimits& limits, ReadReport* pReport) override
    {
        CMemoryReservation reservation;
        if (!m_started) {
            m_started = true;
            const CReadStream file(m_path, pReport);
            if (!file.get() || m_walk.Start(file.get(), pReport) != ReadProblem::None ||
                m_walk.Admit(limits, &reservation, pReport) != ReadProblem::None ||
                m_walk.Rest(file.get(), pReport) != ReadProblem::None)
                return pReport->problem;
        } else if (m_walk.Admit(limits, &reservation, pReport) != ReadProblem::None) {
            return pReport->problem;
        }
        return m_walk.Frame(pSink, limits, pReport);
    }

private:
    CString m_path;
    bool m_started = false;
    CWebpWalk m_walk;
};

}  // namespace

bool HoldsWebp(const unsigned char* pHead, size_t nLength)
{
    return nLength >= 12 && std::memcmp(pHead, "RIFF", 4) == 0 && std::memcmp(pHead + 8, "WEBP", 4) == 0;
}

ReadProblem StreamWebpFile(const CString& strPath, IRowSink* pSink, const ReadLimits& limits, ReadReport* pReport)
{
    ReadReport report;
    if (!pReport)
        pReport = &report;
    return DecodeNamedFile(strPath, pReport, [&](FILE* pFile) { return DecodeWebp(pFile, pSink, limits, pReport); });
}

int SpoolWebpStream(int fdFrom, const void* pPrefix, size_t nPrefix, const ReadLimits&, ReadReport* pReport)
{
    // Standard input was told from the others by its first bytes, which
    // hold the RIFF header; without them the stream is copied whole.
    SpoolPlan plan;
    if (nPrefix >= 8)
        plan.head.last = Le32(static_cast<const unsigned char*>(pPrefix) + 4) + 8;
    return SpoolStream(fdFrom, pPrefix, nPrefix, plan, pReport);
}

std::unique_ptr<IPageReader> OpenWebpFrames(const CString& strPath)
{
    return std::make_unique<CWebpFrames>(strPath);
}

PageCount CountWebpFrames(const CString& strPath)
{
    PageCount count;
    ReadReport refused;
    const int fd = OpenInputFile(strPath, &refused);
    if (fd < 0)
        return count;
    // Each frame of an animation is a chunk of its own: the chunks' headers
    // are walked, their data never read.
    unsigned char head[12] = {};
    if (::pread(fd, head, sizeof head, 0) == static_cast<ssize_t>(sizeof head) && HoldsWebp(head, sizeof head)) {
        const unsigned long long end = Le32(head + 4) + 8;
        int frames = 0;
        unsigned char chunk[8] = {};
        for (unsigned long long at = 12, size = 0;
             at + 8 <= end && ::pread(fd, chunk, sizeof chunk, static_cast<off_t>(at)) == 8;
             at += 8 + size + (size & 1)) {
            size = Le32(chunk + 4);
            if (std::memcmp(chunk, "ANMF", 4) != 0)
                continue;
            if (frames == kCountedPages) {
                count.atLeast = true;
                break;
            }
            ++frames;
        }
        if (frames > 0)
            count = {frames, count.atLeast, true};
    }
    ::close(fd);
    return count;
}
