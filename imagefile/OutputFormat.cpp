/*
 * One static table drives everything here: lookups by value, command-line name or file ending walk
 * its records, the text of endings is built from it, and saving calls the writer its record holds.
 * A format added to the table is therefore found by each lookup.
 */
#include "imagefile/OutputFormat.h"

#include "imagefile/BmpFile.h"
#include "platform/core/CReplacingFile.h"

const std::vector<OutputFormatRecord>& OutputFormats()
{
    // The order matters: the first record is the fallback of OutputFormatRecordOf, and
    // OutputEndingsText lists the endings in this order.
    static const std::vector<OutputFormatRecord> formats = {
        {OutputFormat::Bmp, "bmp", ".bmp", MonoBmpFileBytes},
        {OutputFormat::Pbm, "pbm", ".pbm", MonoPbmFileBytes},
        {OutputFormat::Png, "png", ".png", MonoPngFileBytes},
    };
    return formats;
}

const OutputFormatRecord& OutputFormatRecordOf(OutputFormat format)
{
    for (const OutputFormatRecord& record : OutputFormats())
        if (record.format == format)
            return record;
    return OutputFormats().front();
}

const OutputFormatRecord* OutputFormatNamed(std::string_view name)
{
    for (const OutputFormatRecord& record : OutputFormats())
        if (name == record.name)
            return &record;
    return nullptr;
}

const OutputFormatRecord* OutputFormatOfName(const CString& strPath, bool* pHasEnding)
{
    // ReverseFind gives -1 when nothing is found. "a.b/out" has its dot at 1 and slash at 3, and 1
    // >= 4 fails, so a dot in a directory does not count; "out" gives -1 >= 0, also no ending;
    // "a/.bmp" gives 2 >= 2 and has one.
    const int dot = strPath.ReverseFind('.');
    *pHasEnding = dot >= strPath.ReverseFind('/') + 1;
    if (!*pHasEnding)
        return nullptr;
    CString ending = strPath.Mid(dot);
    ending.MakeLower();
    for (const OutputFormatRecord& record : OutputFormats())
        if (ending == record.ending)
            return &record;
    return nullptr;
}

std::string OutputEndingsText()
{
    const auto& formats = OutputFormats();
    std::string text;
    // With three formats the separators are nothing, ", " and " or "; with a single one, i == 0 is
    // tested first, so no " or " appears.
    for (size_t i = 0; i < formats.size(); ++i)
        text += std::string(i == 0 ? "" : i + 1 == formats.size() ? " or " : ", ") + formats[i].ending;
    return text;
}

int SaveMonoFile(OutputFormat format, const CImage* pImage, CString strPath, CFileException* pError)
{
    // Nothing is created for an empty picture: no row could be read from it.
    if (!pImage || !pImage->IsCreated())
        return -1;
    CReplacingFile file;
    if (!file.Open(strPath, CFile::modeCreate | CFile::modeWrite | CFile::shareExclusive, pError))
        return -1;
    const std::vector<BYTE> out = OutputFormatRecordOf(format).fileBytes(pImage);
    file.Write(out.data(), static_cast<UINT>(out.size()));
    file.Commit();
    return 0;
}
