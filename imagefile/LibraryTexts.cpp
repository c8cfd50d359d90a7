/*
 * Sorts a library's message into a LibraryText by exact wording or by pattern, taking out the byte
 * count or chunk name where there is one.
 */
#include "imagefile/LibraryTexts.h"

#include <cstdio>

LibraryText RecogniseLibraryText(const std::string& text)
{
    LibraryText known;
    unsigned n = 0, marker = 0;
    char chunk[5] = "";
    if (text == "Empty input file") {
        known.kind = LibraryText::EmptyFile;
    } else if (text == "Premature end of input file" || text == "Premature end of JPEG file" || text == "Read Error" ||
               text == "Not enough image data" || text == "Corrupt JPEG data: premature end of data segment") {
        known.kind = LibraryText::EndsEarly;
    } else if (text == "JPEG datastream contains no image") {
        known.kind = LibraryText::NoPicture;
    } else if (text == "Corrupt JPEG data: bad Huffman code") {
        known.kind = LibraryText::BadHuffman;
    } else if (std::sscanf(text.c_str(), "Corrupt JPEG data: %u extraneous bytes before marker 0x%x", &n, &marker) ==
               2) {
        // Both numbers must convert: "12 extraneous bytes before marker 0xd9" gives count 12, and
        // the marker is dropped.
        known.kind = LibraryText::StrayBytes;
        known.count = n;
    } else if (std::sscanf(text.c_str(), "%4[A-Za-z]: CRC error", chunk) == 1 &&
               text == std::string(chunk) + ": CRC error") {
        // sscanf already returns 1 once the letters are read, so the comparison with the rebuilt
        // text is what rejects "IDAT: other".
        known.kind = LibraryText::BadChecksum;
        known.chunk = chunk;
    }
    return known;
}
