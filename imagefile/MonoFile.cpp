/*
 * Turns a picture or an animation's frames into a file's complete bytes in memory, then writes
 * them through a replacing file. The public functions check their input and pick the format
 * record's writer; SaveWhole does the writing for both kinds of output.
 */
#include "imagefile/MonoFile.h"

#include "platform/core/CReplacingFile.h"

namespace {

int SaveWhole(const std::vector<BYTE>& bytes, CString strPath, CFileException* pError)
{
    CReplacingFile file;
    if (!file.Open(strPath, CFile::modeCreate | CFile::modeWrite | CFile::shareExclusive, pError))
        return -1;
    file.Write(bytes.data(), static_cast<UINT>(bytes.size()));
    file.Commit();
    return 0;
}

}  // namespace

int SaveMonoFile(const FileFormat& format, const GrayView& image, const OutputSettings& settings, CString strPath,
                 CFileException* pError)
{
    // Nothing is created for an empty picture: no row could be read from it.
    if (!format.Writes() || image.IsEmpty())
        return -1;
    // The argument is evaluated before SaveWhole opens anything, so a writer that throws leaves
    // the target untouched.
    return SaveWhole(format.output.fileBytes(image, settings), strPath, pError);
}

int SaveFramesFile(const FileFormat& format, const std::vector<InkPlane>& frames, const OutputSettings& settings,
                   CString strPath, CFileException* pError)
{
    // A refusal here leaves *pError as it was: only the opening of the file is given it.
    if (!format.output.TakesFrames() || frames.empty())
        return -1;
    return SaveWhole(format.output.framesBytes(frames, settings), strPath, pError);
}

int SaveMonoFile(ImageFileKind kind, const CImage* pImage, CString strPath, CFileException* pError)
{
    const FileFormat* format = FormatOfKind(kind);
    if (!format || !pImage)
        return -1;
    const GrayView image = GrayViewOf(*pImage);
    // The size must be set, since its default is 256 by 256; the other settings keep theirs, such
    // as RowsMsb and one frame.
    return SaveMonoFile(*format, image, OutputSettings{.size = image.size}, strPath, pError);
}
