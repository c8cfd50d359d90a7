#include "imagefile/BmpFile.h"

#include "imagefile/PictureSink.h"

// The whole picture through the one BMP reader, as the converter reads it:
// every kind of BMP file it reads, the same pixels.
ReadProblem LoadBmpFile(CImage* pImage, CString strPath)
{
    CPictureSink sink(pImage);
    return StreamBmpFile(strPath, &sink);
}
