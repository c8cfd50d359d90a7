// What reading one picture file may cost, and why a reader refused a file.
#pragma once

#include <atomic>
#include <string>

class CMemoryBudget;
class CMemoryReservation;

// Checked before the cost is paid. The defaults pass every real photo and
// scan (a 200-megapixel phone photo, an A2 page at 600 dpi, a 300 MP
// progressive 4:2:0 JPEG); a hostile file costs at most the memory budget
// and a few seconds.
struct ReadLimits {
    static constexpr unsigned long long kDefaultMaxPixels = 300'000'000ULL;
    static constexpr unsigned long long kDefaultMaxMemory = 1ULL << 30;

    unsigned long long maxPixels = kDefaultMaxPixels;
    // What the decoder may allocate (libjpeg's own memory: a progressive
    // file keeps every coefficient of the picture).
    unsigned long long maxMemory = kDefaultMaxMemory;
    // When several files are read at once, the budget they share: a reader
    // takes what its decoder will allocate from it first, and waits while
    // the others hold too much of it.
    CMemoryBudget* pShared = nullptr;
    // What converting the file holds of that budget besides decoding (its
    // gray plane and its tone's buffers), when it holds any: the decoder's
    // share is taken together with it.
    CMemoryReservation* pConversion = nullptr;

    // Decoding work, in 8 × 8 blocks walked summed over the scans. A 4:2:0
    // picture has 1.5 blocks per 64 pixels and the usual 10-scan progression
    // walks them about 5 times (8 block-walks per 64 pixels), a 20-scan one
    // about 10 times (15); a flood of empty scans walks them once per scan
    // (6 ns a block here). 12 per 64 pixels of the largest picture passes
    // every usual progression at the pixel limit and any 20-scan file up to
    // 240 MP, and keeps the worst flood near a third of a second.
    unsigned long long MaxBlockScans() const { return maxPixels / 64 * 12; }

    // Set by whoever no longer wants the picture (the dialog, when the user
    // has moved on): the reader then stops at its next row or scan with
    // ReadFailed and ECANCELED, and gives its memory back.
    const std::atomic<bool>* pAbandoned = nullptr;
    bool Abandoned() const { return pAbandoned && pAbandoned->load(std::memory_order_relaxed); }
};

// How many pages (a TIFF's) or frames (a GIF's) a file holds. A file is
// never walked further than kCountedPages of them: past that it holds "at
// least" as many, which is all a hostile file of a million pages costs.
constexpr int kCountedPages = 10000;
struct PageCount {
    int pages = 1;
    bool atLeast = false;  // kCountedPages counted and there are more
    bool frames = false;   // an animation's frames rather than a document's pages
};

// What every reader returns: None when the file was read, else why not
// (the rest of the story in its ReadReport, when it was given one).
enum class ReadProblem {
    None,
    CannotOpen,     // osError says why
    ReadFailed,     // osError says why
    NotThisFormat,  // not a file of the format the name promised
    Unsupported,    // a kind of file of the format that is not read
    Damaged,
    NoPixels,         // a width or height of zero or less
    PictureTooLarge,  // larger than a picture can be made
    TooManyPixels,    // amount / limit: pixels
    TooMuchMemory,    // amount / limit: bytes
    TooMuchWork,      // amount / limit: block-scans
    TooManyScans,     // amount / limit: scans
    NotRead,          // a format that is written only was asked to read, or named by the ending
    HoldsNotRead,     // the first bytes hold a format that is written only
    UnknownFormat,    // neither the first bytes nor the ending name a format read
    Empty,            // a file without a byte
    NotAFile,         // a folder, a FIFO, a device or a socket: fileType says which
};

// Filled by a reader that is given one: why it refused, and the data it
// decoded past (warnings) when it did not.
struct ReadReport {
    ReadProblem problem = ReadProblem::None;
    int osError = 0;
    int width = 0, height = 0;  // as declared, once the header was read
    unsigned long long amount = 0, limit = 0;
    unsigned long long beside = 0;  // TooMuchMemory: what the conversion holds besides the amount
    std::string detail;             // the library's own words, or what is unsupported
    int warnings = 0;
    std::string firstWarning;
    int orientation = 1;    // Exif's Orientation tag, 1 when absent or damaged
    PageCount pages;        // the pages or frames of the file, once counted
    unsigned fileType = 0;  // the S_IFMT bits of what is not a regular file
};

// Where every reader asks whether its picture is still wanted: true, with
// the refusal (ReadFailed and ECANCELED) in *pReport, once it is not.
bool ReadAbandoned(const ReadLimits& limits, ReadReport* pReport);

// The one admission of a picture's size, in one order for every reader,
// once its header is read: no pixel at all (NoPixels), more than any
// picture can hold (PictureTooLarge, whatever the limits), then the pixel
// budget. False with the refusal in *pReport.
bool AdmitPicture(const ReadLimits& limits, long long width, long long height, ReadReport* pReport);

// The pixel budget: false, with the refusal in *pReport, when a picture of
// width × height is more than it. Sizes below zero count as none.
bool AdmitPixels(const ReadLimits& limits, long long width, long long height, ReadReport* pReport);

// The memory budget: takes nBytes for one file into *pReservation (waiting
// for the other files of the run when they hold too much of a shared
// budget); false, with the refusal in *pReport, when nBytes, with what the
// file's conversion holds beside it, is more than the limit or than the
// whole shared budget.
bool AdmitMemory(const ReadLimits& limits, unsigned long long nBytes, CMemoryReservation* pReservation,
                 ReadReport* pReport);
