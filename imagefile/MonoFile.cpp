/*
 * Saves a two-colour picture by looking up its format's writer, building the whole file in memory
 * and handing the bytes to a replacing file. The picture overload only wraps its argument in a
 * view, and each refusal comes back as -1.
 */
#include "imagefile/MonoFile.h"

#include "platform/core/CReplacingFile.h"

int SaveMonoFile(ImageFileKind kind, const CImage* pImage, CString strPath, CFileException* pError)
{
    return pImage ? SaveMonoFile(kind, GrayViewOf(*pImage), strPath, pError) : -1;
}

int SaveMonoFile(ImageFileKind kind, const GrayView& image, CString strPath, CFileException* pError)
{
    const FileFormat* format = FormatOfKind(kind);
    // Nothing is created for an empty picture: no row could be read from it.
    if (!format || !format->fileBytes || image.IsEmpty())
        return -1;
    // The bytes are complete before SaveFileBytes opens anything, so an exception while encoding
    // leaves the target untouched.
    return SaveFileBytes(format->fileBytes(image), strPath, pError);
}

int SaveFileBytes(const std::vector<BYTE>& bytes, CString strPath, CFileException* pError)
{
    CReplacingFile file;
    if (!file.Open(strPath, CFile::modeCreate | CFile::modeWrite | CFile::shareExclusive, pError))
        return -1;
    file.Write(bytes.data(), static_cast<UINT>(bytes.size()));
    // Reached only when Write has not thrown; the new content counts as the file from here on.
    file.Commit();
    return 0;
}
