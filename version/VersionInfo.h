// The program's version record, compiled in; both programs report it.
#pragma once

struct VersionInfo {
    unsigned short fileVersion[4];
    unsigned short productVersion[4];
    const char* fileVersionText;
    const char* productVersionText;
    const char* translation;  // the string table: Japanese, Unicode
    const char* fileDescription;
    const char* internalName;
    const char* productName;
    const char* companyName;
};

extern const VersionInfo kVersionInfo;
