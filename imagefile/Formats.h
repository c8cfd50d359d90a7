// Every file format the program knows, each in one record: its name, its
// endings and signature, its readers, what its refusals say it reads, and
// its output whole (writer, byte layout, what it needs, judge of a complete
// file). The converter's choice of reader, standard input's sniffing, the
// refusal messages, --format, --bytes, -n, the dialog's command line and
// the desktop entry's MIME types all read this table; a new format is a
// record here and its reader or writer beside the others.
#pragma once

#include "image/CImage.h"
#include "image/GrayPlane.h"
#include "image/RowSink.h"
#include "imagefile/OutputSettings.h"
#include "imagefile/PageReader.h"
#include "imagefile/ReadLimits.h"
#include "platform/core/CString.h"

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

enum class ImageFileKind { Bmp, Jpeg, Png, Pbm, Xbm, CArray, Raw, Tiff, Gif, Webp, Heif, Avif, Unknown };

// Everything about a format's output; a format without a writer is not
// written.
struct InkPlane;

struct OutputFormat {
    // The whole file for a working picture, white where its gray is
    // non-zero, as the run's settings ask (nullptr: not written).
    std::vector<BYTE> (*fileBytes)(const GrayView& image, const OutputSettings& settings) = nullptr;
    // Whether --bytes chooses its layout.
    bool takesLayout = false;
    // What it needs before anything is written, loaded on the first call
    // (libpng): false when missing, the loader's words in *pMissing
    // (nullptr: nothing).
    bool (*needs)(std::string* pMissing) = nullptr;
    // Whether an existing file is exactly what fileBytes makes of some
    // picture of the settings' size with those settings (its pixels are
    // not judged). nullptr: never, so -n makes such an output again.
    bool (*isComplete)(const WrittenFile& file, const OutputSettings& settings) = nullptr;
    // The whole file of an animation's frames, in their order, each as
    // fileBytes makes it of its picture (nullptr: the format holds one
    // picture, and -o takes one input).
    std::vector<BYTE> (*framesBytes)(const std::vector<InkPlane>& frames, const OutputSettings& settings) = nullptr;

    bool Ready(std::string* pMissing) const { return !needs || needs(pMissing); }
    bool TakesFrames() const { return framesBytes != nullptr; }
};

struct FileFormat {
    ImageFileKind kind;
    const char* name;                      // "JPEG": in messages
    const char* word;                      // "jpeg": --format's word
    std::vector<std::string> endings;      // lower case, no dot; the first is the one written
    std::vector<std::string> mimeTypes;    // claimed by the desktop entry when read
    std::vector<unsigned char> signature;  // a file's first bytes (standard input is sniffed by them)

    // The converter's reader of a named file (nullptr: not read), and of a
    // stream read front to back (nullptr: a stream is first spooled to a
    // file that can be sought, and the file reader reads that).
    ReadProblem (*streamFile)(const CString& path, IRowSink* pSink, const ReadLimits& limits, ReadReport* pReport);
    ReadProblem (*streamStream)(FILE* pFile, IRowSink* pSink, const ReadLimits& limits, ReadReport* pReport);
    // Copies a stream that cannot seek into a file that can, as far as the
    // reader needs (the file, or -1 with the refusal in the report).
    int (*spool)(int fd, const void* pPrefix, size_t nPrefix, const ReadLimits& limits, ReadReport* pReport);
    // What of the format is read, for a refusal of what is not: "grayscale
    // and colour ones with 8-bit samples" (nullptr: everything the reader
    // knows, said without a list).
    const char* readKinds;

    OutputFormat output;

    // Whether a file's first bytes are of this format, where no fixed
    // signature says it (an ISO box's brands; nullptr: the signature does).
    bool (*holds)(const unsigned char* pHead, size_t nLength) = nullptr;

    // The pages (a TIFF's) or frames (a GIF's, an animated WebP's) of a
    // file, for --all-pages (nullptr: one picture a file); a reader tells
    // their count in its report too.
    PageCount (*countPages)(const CString& path) = nullptr;
    // The same pages read in their order from one open file (nullptr: each
    // page is read as StreamFile reads it).
    std::unique_ptr<IPageReader> (*openPages)(const CString& path) = nullptr;

    // The converter reads a named file through here, never through
    // streamFile: a format that is only written refuses the file
    // (ReadProblem::NotRead) instead of calling a reader it lacks.
    ReadProblem StreamFile(const CString& path, IRowSink* pSink, const ReadLimits& limits, ReadReport* pReport) const;
    bool Reads() const { return streamFile != nullptr; }
    bool Writes() const { return output.fileBytes != nullptr; }
};

// Every format, BMP (the dialog's output, the default) first; lists in
// messages follow this order.
const std::vector<FileFormat>& FileFormats();
const FileFormat* FormatOfKind(ImageFileKind kind);

// The format the converter reads by the name's ending after its last ".",
// in any case; nullptr when it reads none by that ending.
const FileFormat* ReadFormatOfName(const CString& strPath);
// The format any of whose endings is the name's ending (FileNames.h), in
// any case, read or not; nullptr for another ending or none.
const FileFormat* FormatOfEnding(const CString& strPath);
// The format whose signature the first bytes carry, whatever the name; as
// many bytes as a file has of kSniffedBytes (an ISO box's brands follow
// its header).
constexpr size_t kSniffedBytes = 64;
const FileFormat* FormatOfContent(const unsigned char* pHead, size_t nLength);

// What a format is to a program: read by the converter, written by it
// (Layout: in the byte layout --bytes gives), or read by the dialog.
enum class FormatRole { Read, Written, Layout, Dialog };

// Whether the format plays role: the dialog reads what the converter reads.
// How a named file is read is decided by ResolveInputFormat (InputRule.h).
bool PlaysRole(const FileFormat& format, FormatRole role);

// Whether one file of the format holds the frames of an animation.
bool TakesFrames(ImageFileKind kind);

// The written format whose word --format gives, or nullptr.
const FileFormat* WriteFormatNamed(std::string_view word);
// What an output's name says of its format: the written format one of its
// endings names (in any case); nullptr with *pHasEnding set for another ending, or
// with *pHasEnding clear for a name without one (/dev/stdout, "out").
const FileFormat* WriteFormatOfName(const CString& strPath, bool* pHasEnding);

// Lists for messages, from the table, of the formats that play role: their
// names ("BMP, JPEG or PNG" of the formats read), their endings (".bmp,
// .jpg, .jpeg, .jpe or .png") and their --format words ("c and raw" of
// FormatRole::Layout).
std::string FormatNamesText(FormatRole role, const char* join = ", ", const char* lastJoin = " or ");
std::string FormatEndingsText(FormatRole role, const char* join = ", ", const char* lastJoin = " or ");
std::string FormatWordsText(FormatRole role, const char* join = ", ", const char* lastJoin = " or ");
// --bytes's words (kByteLayoutWords), joined so.
std::string ByteLayoutWordsText(const char* join = ", ", const char* lastJoin = " or ");
// The MIME types of the formats read (the dialog reads them all), each followed by ";".
std::string DialogMimeTypes();
