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
    CReplacingFile file;
    if (!file.Open(strPath, CFile::modeCreate | CFile::modeWrite | CFile::shareExclusive, pError))
        return -1;
    const std::vector<BYTE> out = format->fileBytes(image);
    file.Write(out.data(), static_cast<UINT>(out.size()));
    file.Commit();
    return 0;
}
