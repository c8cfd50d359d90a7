// libjpeg's and libpng's own texts are English; those that real files
// produce (an empty or cut file, a bad checksum, stray bytes) are known here,
// so that each program says them in its own words and language.
#pragma once

#include <string>

struct LibraryText {
    enum Kind { Other, EmptyFile, EndsEarly, NoPicture, BadHuffman, StrayBytes, BadChecksum } kind = Other;
    unsigned count = 0;  // the stray bytes
    std::string chunk;   // the chunk whose checksum is wrong
};

// What a library's message says, Other for one passed on as it is.
LibraryText RecogniseLibraryText(const std::string& text);
