/*
 * Holds the table of formats and answers questions about it by walking it from the top. Lookups by
 * kind, ending, word or first bytes return a pointer to the first record that fits, or nullptr,
 * and the text builders gather one field of the records that play a role and join them for
 * messages. Whether a format is read or written follows from which function pointers its record
 * fills, so a record changes the lookups and the messages together. The table is built once and
 * not altered afterwards, which lets callers keep the pointers.
 */
#include "imagefile/Formats.h"

#include "imagefile/BmpFile.h"
#include "imagefile/DisplayFile.h"
#include "imagefile/FileNames.h"
#include "imagefile/GifFile.h"
#include "imagefile/HeifFile.h"
#include "imagefile/JpegFile.h"
#include "imagefile/MonoFile.h"
#include "imagefile/PngFile.h"
#include "imagefile/Spool.h"
#include "imagefile/TiffFile.h"
#include "imagefile/WebpFile.h"

#include <algorithm>

namespace {

// The lambda takes an unsigned char because tolower is undefined for negative values, which a
// plain char past ASCII can be.
std::string Lower(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

// The name's ending, lower-cased; empty with *pHas clear when it has none.
std::string EndingOf(const CString& strPath, bool* pHas)
{
    // A name that stops at its dot, such as "out.", has an ending that is empty: *pHas is set and
    // the text is "". That is why callers test the flag and not the string.
    const int dot = EndingDot(strPath);
    *pHas = dot >= 0;
    return *pHas ? Lower(strPath.Mid(dot + 1).str()) : std::string();
}

// The separator goes before an item, so the first gets none and the last gets lastJoin. With ", "
// and " or " three items read "BMP, JPEG or PNG", two read "BMP or JPEG", and one stands alone. No
// items give an empty text.
std::string Joined(const std::vector<std::string>& items, const char* join, const char* lastJoin)
{
    std::string text;
    for (size_t i = 0; i < items.size(); ++i)
        text += (i == 0 ? "" : i + 1 == items.size() ? lastJoin : join) + items[i];
    return text;
}

}  // namespace

bool PlaysRole(const FileFormat& f, FormatRole role)
{
    switch (role) {
    case FormatRole::Read:
    case FormatRole::Dialog:
        // The dialog reads what the converter reads, through the same readers.
        return f.Reads();
    case FormatRole::Written:
        return f.Writes();
    case FormatRole::Layout:
        // Writing alone is not enough: BMP is written but takes no layout, so this leaves the C
        // array and raw.
        return f.Writes() && f.output.takesLayout;
    }
    // Reached just by a value outside the enumeration; such a role is played by no format.
    return false;
}

const std::vector<FileFormat>& FileFormats()
{
    // The fields are given by position: after the signature come the file reader, the stream
    // reader, the spooler and the text of what is read, then the output, then holds, countPages
    // and openPages. A nullptr there keeps its place, and leaving one out would shift what
    // follows. Records that are read fill either the stream reader or the spooler. Order matters
    // too, since searches stop at the first match and messages list formats in this order; no
    // ending appears in two records.
    static const std::vector<FileFormat> formats = {
        {ImageFileKind::Bmp,
         "BMP",
         "bmp",
         {"bmp"},
         {"image/bmp", "image/x-bmp", "image/x-ms-bmp"},
         {'B', 'M'},
         [](const CString& p, IRowSink* s, const ReadLimits& l, ReadReport* r) { return StreamBmpFile(p, s, l, r); },
         nullptr,
         SpoolBmpStream,
         nullptr,
         {.fileBytes = [](const GrayView& i, const OutputSettings&) { return MonoBmpFileBytes(i); },
          .isComplete = IsWholeMonoBmp}},
        {ImageFileKind::Jpeg,
         "JPEG",
         "jpeg",
         {"jpg", "jpeg", "jpe"},
         {"image/jpeg"},
         {0xFF, 0xD8},
         [](const CString& p, IRowSink* s, const ReadLimits& l, ReadReport* r) { return StreamJpegFile(p, s, l, r); },
         StreamJpegStream,
         nullptr,
         "grayscale, colour and CMYK ones with 8-bit samples",
         {}},
        {ImageFileKind::Pbm,
         "PBM",
         "pbm",
         {"pbm"},
         {},
         {'P', '4'},
         nullptr,
         nullptr,
         nullptr,
         nullptr,
         {.fileBytes = [](const GrayView& i, const OutputSettings&) { return MonoPbmFileBytes(i); },
          .isComplete = IsWholeMonoPbm}},
        {ImageFileKind::Png,
         "PNG",
         "png",
         {"png"},
         {"image/png"},
         {0x89, 'P'},
         [](const CString& p, IRowSink* s, const ReadLimits& l, ReadReport* r) { return StreamPngFile(p, s, l, r); },
         StreamPngStream,
         nullptr,
         nullptr,
         {.fileBytes = [](const GrayView& i, const OutputSettings&) { return MonoPngFileBytes(i); },
          .needs = CanLoadPng,
          .isComplete = IsWholeMonoPng}},
        // Sought all over: a stream is spooled to a file first.
        {ImageFileKind::Tiff,
         "TIFF",
         "tiff",
         {"tif", "tiff"},
         {"image/tiff"},
         {},
         [](const CString& p, IRowSink* s, const ReadLimits& l, ReadReport* r) { return StreamTiffFile(p, s, l, r); },
         nullptr,
         SpoolWholeStream,
         nullptr,
         {},
         HoldsTiff,
         CountTiffPages,
         OpenTiffPages},
        {ImageFileKind::Gif,
         "GIF",
         "gif",
         {"gif"},
         {"image/gif"},
         {},
         [](const CString& p, IRowSink* s, const ReadLimits& l, ReadReport* r) { return StreamGifFile(p, s, l, r); },
         StreamGifStream,
         nullptr,
         nullptr,
         {},
         HoldsGif,
         CountGifFrames,
         OpenGifFrames},
        {ImageFileKind::Webp,
         "WebP",
         "webp",
         {"webp"},
         {"image/webp"},
         {},
         [](const CString& p, IRowSink* s, const ReadLimits& l, ReadReport* r) { return StreamWebpFile(p, s, l, r); },
         nullptr,
         SpoolWebpStream,
         nullptr,
         {},
         HoldsWebp,
         CountWebpFrames,
         OpenWebpFrames},
        // HEIF and AVIF are one kind of file with two codecs, read alike
        // through libheif; they are two records since users, their MIME
        // types and their endings tell them apart.
        {ImageFileKind::Heif,
         "HEIF",
         "heif",
         {"heic", "heif"},
         {"image/heic", "image/heif"},
         {},
         [](const CString& p, IRowSink* s, const ReadLimits& l, ReadReport* r) { return StreamHeifFile(p, s, l, r); },
         nullptr,
         SpoolWholeStream,
         nullptr,
         {},
         HoldsHeif},
        {ImageFileKind::Avif,
         "AVIF",
         "avif",
         {"avif"},
         {"image/avif"},
         {},
         [](const CString& p, IRowSink* s, const ReadLimits& l, ReadReport* r) { return StreamHeifFile(p, s, l, r); },
         nullptr,
         SpoolWholeStream,
         nullptr,
         {},
         HoldsAvif},
        // The bitmaps for small displays, named after the output.
        {ImageFileKind::Xbm,
         "XBM",
         "xbm",
         {"xbm"},
         {},
         {},
         nullptr,
         nullptr,
         nullptr,
         nullptr,
         {.fileBytes = XbmOutputBytes, .isComplete = IsWholeXbm}},
        {ImageFileKind::CArray,
         "C",
         "c",
         {"h", "c"},
         {},
         {},
         nullptr,
         nullptr,
         nullptr,
         nullptr,
         {.fileBytes = CArrayOutputBytes,
          .takesLayout = true,
          .isComplete = IsWholeCArray,
          .framesBytes = CArrayFramesBytes}},
        {ImageFileKind::Raw,
         "raw",
         "raw",
         {"bin"},
         {},
         {},
         nullptr,
         nullptr,
         nullptr,
         nullptr,
         {.fileBytes = RawOutputBytes, .takesLayout = true, .isComplete = IsWholeRaw, .framesBytes = RawFramesBytes}},
    };
    return formats;
}

const FileFormat* FormatOfKind(ImageFileKind kind)
{
    // Unknown has no record and so ends in nullptr, which callers have to expect.
    for (const FileFormat& f : FileFormats())
        if (f.kind == kind)
            return &f;
    return nullptr;
}

const FileFormat* ReadFormatOfName(const CString& strPath)
{
    const FileFormat* format = FormatOfEnding(strPath);
    // The ending is looked up among all formats first and then checked for a reader, so "a.pbm"
    // finds the PBM record but gives nullptr here. This works because no two records share an
    // ending.
    return format && format->Reads() ? format : nullptr;
}

const FileFormat* FormatOfEnding(const CString& strPath)
{
    // The flag is tested in the loop, so a name without an ending matches nothing.
    bool has = false;
    const std::string ending = EndingOf(strPath, &has);
    for (const FileFormat& f : FileFormats())
        if (has && std::find(f.endings.begin(), f.endings.end(), ending) != f.endings.end())
            return &f;
    return nullptr;
}

ReadProblem FileFormat::StreamFile(const CString& path, IRowSink* pSink, const ReadLimits& limits,
                                   ReadReport* pReport) const
{
    // The problem is stored in the report and returned by the same expression, so both tell the
    // caller the same thing. The sink is not touched.
    if (!streamFile)
        return pReport->problem = ReadProblem::NotRead;
    return streamFile(path, pSink, limits, pReport);
}

const FileFormat* FormatOfContent(const unsigned char* pHead, size_t nLength)
{
    // A record's holds function, where there is one, decides alone and its signature is not
    // consulted. Otherwise the signature must not be empty, since an empty range equals anything
    // and XBM would claim every file that got that far. The length is compared before the bytes,
    // so a single 0xFF is not taken for JPEG and nothing is read past nLength. A format that is
    // not read can be the answer: "P4" gives PBM.
    for (const FileFormat& f : FileFormats())
        if (f.holds ? f.holds(pHead, nLength)
                    : !f.signature.empty() && nLength >= f.signature.size() &&
                          std::equal(f.signature.begin(), f.signature.end(), pHead))
            return &f;
    return nullptr;
}

bool TakesFrames(ImageFileKind kind)
{
    // A kind without a record answers false.
    const FileFormat* format = FormatOfKind(kind);
    return format && format->output.TakesFrames();
}

const FileFormat* WriteFormatNamed(std::string_view word)
{
    // The word is compared exactly, in lower case as the table has it: "png" is found, "PNG" is
    // not, and "jpeg" gives nullptr because JPEG has no writer.
    for (const FileFormat& f : FileFormats())
        if (f.Writes() && word == f.word)
            return &f;
    return nullptr;
}

const FileFormat* WriteFormatOfName(const CString& strPath, bool* pHasEnding)
{
    // EndingOf sets *pHasEnding before the search, so it holds whatever is returned: "out.jpg"
    // gives nullptr with it set, "out" gives nullptr with it clear. The pointer must not be null.
    const std::string ending = EndingOf(strPath, pHasEnding);
    for (const FileFormat& f : FileFormats())
        if (*pHasEnding && f.Writes() && std::find(f.endings.begin(), f.endings.end(), ending) != f.endings.end())
            return &f;
    return nullptr;
}

std::string FormatNamesText(FormatRole role, const char* join, const char* lastJoin)
{
    // Names are collected before joining because the last separator depends on how many formats
    // play the role.
    std::vector<std::string> names;
    for (const FileFormat& f : FileFormats())
        if (PlaysRole(f, role))
            names.push_back(f.name);
    return Joined(names, join, lastJoin);
}

std::string FormatEndingsText(FormatRole role, const char* join, const char* lastJoin)
{
    // Endings of all the chosen formats go into one flat list, so lastJoin stands before the last
    // ending and not before the last format: the layout role gives ".h, .c or .bin" with the
    // default separators.
    std::vector<std::string> endings;
    for (const FileFormat& f : FileFormats())
        if (PlaysRole(f, role))
            for (const std::string& e : f.endings)
                endings.push_back("." + e);
    return Joined(endings, join, lastJoin);
}

std::string FormatWordsText(FormatRole role, const char* join, const char* lastJoin)
{
    // These are the words WriteFormatNamed compares with, so a message can be typed back as it
    // stands; the layout role gives "c or raw".
    std::vector<std::string> words;
    for (const FileFormat& f : FileFormats())
        if (PlaysRole(f, role))
            words.push_back(f.word);
    return Joined(words, join, lastJoin);
}

std::string ByteLayoutWordsText(const char* join, const char* lastJoin)
{
    std::vector<std::string> words;
    for (const auto& [word, layout] : kByteLayoutWords)
        words.push_back(word);
    // The words keep the order of kByteLayoutWords.
    return Joined(words, join, lastJoin);
}

std::string DialogMimeTypes()
{
    std::string text;
    // The separator follows each type, the last one included, so Joined does not fit here. The
    // text starts "image/bmp;image/x-bmp;".
    for (const FileFormat& f : FileFormats())
        if (f.streamFile)
            for (const std::string& m : f.mimeTypes)
                text += m + ";";
    return text;
}
