// Writes the desktop entry from its template, with the MIME types of the
// formats the dialog reads taken from the format table.
#include "imagefile/Formats.h"

#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::cerr << "usage: nimaru_desktop_entry TEMPLATE OUTPUT\n";
        return 2;
    }
    std::ifstream in(argv[1]);
    std::stringstream text;
    text << in.rdbuf();
    std::string entry = text.str();
    const std::string mark = "@MIME_TYPES@";
    const size_t at = entry.find(mark);
    if (!in || at == std::string::npos) {
        std::cerr << argv[1] << ": no " << mark << "\n";
        return 1;
    }
    entry.replace(at, mark.size(), DialogMimeTypes());
    std::ofstream out(argv[2]);
    out << entry;
    return out ? 0 : 1;
}
