// The progress bar of a run on a terminal: done and total, percent, files
// per second, time left and the current name, on one line that never wraps.
#pragma once

#include <chrono>
#include <cstdio>
#include <string>

class CProgressBar {
public:
    // Shows nothing unless bShow; the width is the terminal's of pOut's
    // descriptor, read again at each drawing (so a resized window is
    // followed), else nColumns.
    CProgressBar(std::FILE* pOut, bool bShow, size_t nTotal, int nColumns = 80);

    // Redraws at most ten times a second, and always for the first and
    // the last file.
    void Show(size_t nDone, const std::string& current);
    // Removes the bar, so that a message can take its line.
    void Clear();

    // The line for a width: never more columns than nColumns.
    std::string Line(size_t nDone, const std::string& current, double seconds, int nColumns) const;

private:
    int Columns() const;

    std::FILE* m_out;
    bool m_show;
    size_t m_total;
    int m_columns;
    bool m_visible = false;
    std::chrono::steady_clock::time_point m_start = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point m_lastDrawn{};
};

// Columns a UTF-8 text takes on a terminal: two for each wide East Asian
// character, none for a combining mark, one for everything else.
size_t TextColumns(const std::string& text);

// The text cut in the middle to at most nColumns columns, with "…" where it
// was cut.
std::string ShortenMiddle(const std::string& text, size_t nColumns);
