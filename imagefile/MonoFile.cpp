#include "imagefile/MonoFile.h"

#include "platform/core/CReplacingFile.h"

int SaveMonoFile(const FileFormat& format, const GrayView& image, const OutputSettings& settings, CString strPath,
                 CFileException* pError)
{
    // Nothing is created for an empty picture: no row could be read from it.
    if (!format.Writes() || image.IsEmpty())
        return -1;
    const std::vector<BYTE> bytes = format.output.fileBytes(image, settings);
    CReplacingFile file;
    if (!file.Open(strPath, CFile::modeCreate | CFile::modeWrite | CFile::shareExclusive, pError))
        return -1;
    file.Write(bytes.data(), static_cast<UINT>(bytes.size()));
    file.Commit();
    return 0;
}

int SaveMonoFile(ImageFileKind kind, const CImage* pImage, CString strPath, CFileException* pError)
{
    const FileFormat* format = FormatOfKind(kind);
    if (!format || !pImage)
        return -1;
    const GrayView image = GrayViewOf(*pImage);
    return SaveMonoFile(*format, image, OutputSettings{.size = image.size}, strPath, pError);
}
