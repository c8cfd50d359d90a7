// Pictures made and decoded by the libraries' own tools (cwebp, img2webp,
// webpmux and dwebp of libwebp; heif-enc and heif-convert of libheif), at
// test time from small pictures made here.
#pragma once

#include "support/TempDir.h"

#include <string>
#include <vector>

// Whether the tool can be run (the packages webp and libheif-examples).
inline bool HasTool(const std::string& name)
{
    return Shell("command -v " + name + " >/dev/null 2>&1") == 0;
}

// Runs a tool's command line quietly; true when it succeeded.
inline bool RunTool(const std::string& command)
{
    return Shell(command + " >/dev/null 2>&1") == 0;
}

// The bytes the tool made of the PNG: command holds IN and OUT where the
// paths go ("cwebp -lossless IN -o OUT"); empty when it failed.
inline std::vector<unsigned char> MadeByTool(const TempDir& dir, const std::vector<unsigned char>& png,
                                             std::string command, const std::string& ending)
{
    const std::string in = dir / "tool-in.png", out = dir / ("tool-out." + ending);
    WriteBytes(in, png);
    std::remove(out.c_str());
    for (const auto& [word, path] : {std::pair<std::string, std::string>{"IN", in}, {"OUT", out}})
        if (const size_t at = command.find(word); at != std::string::npos)
            command.replace(at, word.size(), "'" + path + "'");
    return RunTool(command) ? ReadBytes(out) : std::vector<unsigned char>{};
}
