// Converting one picture file into its two-colour output, in the format,
// at the size and in the layout the run asks for.
#pragma once

#include "binarize/BinarizePipeline.h"
#include "binarize/WorkArea.h"
#include "imagefile/DisplayFile.h"
#include "imagefile/FileNames.h"
#include "imagefile/OutputSettings.h"
#include "imagefile/ReadLimits.h"
#include "platform/core/CString.h"

class CPageWalk;

#include <optional>
#include <string>
#include <vector>

// Where the output of strInput goes: strOutput when given, else the default
// name in the format, moved into strOutputDir when that is given, below the
// folders strKeptFolder names there ("a/b/"); bKeepEnding: --keep-ending.
CString OutputPathFor(const CString& strInput, const CString& strOutput, const CString& strOutputDir,
                      const CString& strKeptFolder = {}, ImageFileKind format = ImageFileKind::Bmp,
                      bool bKeepEnding = false);

// How each file of a run is converted, decided once from the command line
// (BatchOptions holds it) and carried by every job as it is.
struct ConvertSettings {
    Tone tone;
    BOOL bMedian = FALSE;            // the 3 x 3 median filter
    BOOL bRotate = FALSE;            // a quarter turn counter-clockwise
    ReadLimits limits{};             // the run's shared memory budget too, once the run holds one
    bool bStrict = false;            // a warning fails the file, and nothing is written
    bool bMakeOutputFolder = false;  // the output's folder is made, with its parents, when missing
    ImageFileKind format = ImageFileKind::Bmp;
    bool bAutoOrient = true;                 // a photo is placed upright, as its Exif orientation says
    WorkArea area{};                         // the output's size, and how the picture fills it
    bool bInvert = false;                    // black and white swapped after the tone
    ByteLayout bytes = ByteLayout::RowsMsb;  // the C array's and the raw output's layout
    bool bProgmem = false;                   // the C array in an AVR's flash
    bool bAllPages = false;                  // each page is a job of its own: none warns of the others
};

// What the output of strInput written to strOutput holds beyond its
// picture: the run's size and layout, and the stem of the output's name
// (of the input's, when it goes to standard output) that a C array is
// named after.
OutputSettings OutputSettingsFor(const ConvertSettings& settings, const CString& strInput, const CString& strOutput);

// What a conversion that succeeded has to say: data the reader decoded past
// (the output is still written, exactly as the dialog would save it), and
// the threshold it used.
struct ConvertNotes {
    std::string warning;
    int threshold = -1;
};

// How a run reads the named file strInput, decided once as the run is
// planned (ResolveInputFormat): its format, or nullptr with the reason in
// *pRefusal. A file read as other than its name says gets *pWarning, or
// is refused under bStrict.
const FileFormat* PlanInput(const CString& strInput, bool bStrict, std::string* pRefusal, std::string* pWarning);

// Why no output in the settings' format can be written to strOutput at
// all (what the format needs, libpng, cannot be loaded), in the words the
// write would say it; empty when it can be.
std::string OutputNotReady(const ConvertSettings& settings, const CString& strOutput);

// Empty when converted; otherwise the reason in plain English. A failed
// conversion leaves no output file and an existing one untouched. pFormat
// is the file's format as planned (PlanInput); nullptr for standard input,
// whose first bytes decide as it is read. nPage: the page (or frame) of a
// file of several that is converted, from 0, read in its turn from pWalk
// when the run walks the file's pages (nullptr: read on its own).
std::string ConvertFile(const CString& strInput, const FileFormat* pFormat, const CString& strOutput,
                        const ConvertSettings& settings, ConvertNotes* pNotes = nullptr, int nPage = 0,
                        CPageWalk* pWalk = nullptr);

// The same for a file no run planned: planned here, as a run would.
std::string ConvertFile(const CString& strInput, const CString& strOutput, const ConvertSettings& settings,
                        ConvertNotes* pNotes = nullptr);

// One frame of an animation: strInput (its page nPage) made into the run's picture, as
// ConvertFile would write it, into *pFrame. Empty when made; otherwise the
// reason.
std::string ConvertFrame(const CString& strInput, const FileFormat* pFormat, const ConvertSettings& settings,
                         InkPlane* pFrame, ConvertNotes* pNotes = nullptr, int nPage = 0, CPageWalk* pWalk = nullptr);
// The frames, in order, as one output of the settings' format (C array or
// raw), named after strOutput (strFirstInput for standard output), whole or
// not at all. Empty when written; otherwise the reason.
std::string WriteFrames(const std::vector<InkPlane>& frames, const ConvertSettings& settings,
                        const CString& strFirstInput, const CString& strOutput);

// A warning of the plan and one of the reading, as one.
std::string JoinWarnings(const std::string& planned, const std::string& read);

// The reason a reader gave, as a sentence for the user.
std::string DescribeRefusal(ImageFileKind kind, const ReadReport& report);
