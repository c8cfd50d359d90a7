/*
 * Draws one status line by rewriting it in place, with widths measured in terminal columns and not
 * in bytes. Show passes the counts, the elapsed time and the current width to Line, which places
 * the counts and the time left first and gives the name the room that remains. Cuts fall on
 * character starts found through NextUtf8Char, so a multi-byte character is not split.
 */
#include "batch/ProgressBar.h"

#include "batch/Texts.h"
#include "batch/Utf8.h"

#include <sys/ioctl.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

// Columns a character takes on a terminal: two for the wide and full-width
// characters of East Asian scripts, none for combining marks and joiners.
int CharColumns(char32_t c)
{
    static constexpr char32_t kZero[][2] = {{0x0300, 0x036F}, {0x1AB0, 0x1AFF}, {0x1DC0, 0x1DFF}, {0x200B, 0x200F},
                                            {0x20D0, 0x20FF}, {0x3099, 0x309A}, {0xFE00, 0xFE0F}, {0xFE20, 0xFE2F}};
    static constexpr char32_t kWide[][2] = {
        {0x1100, 0x115F},   {0x231A, 0x231B},  {0x2E80, 0x303E}, {0x3041, 0x3247},   {0x3250, 0x4DBF},
        {0x4E00, 0xA4CF},   {0xA960, 0xA97F},  {0xAC00, 0xD7A3}, {0xF900, 0xFAFF},   {0xFE10, 0xFE19},
        {0xFE30, 0xFE6F},   {0xFF00, 0xFF60},  {0xFFE0, 0xFFE6}, {0x1F300, 0x1F64F}, {0x1F900, 0x1F9FF},
        {0x20000, 0x2FFFD}, {0x30000, 0x3FFFD}};
    for (const auto& r : kZero)
        if (c >= r[0] && c <= r[1])
            return 0;
    for (const auto& r : kWide)
        if (c >= r[0] && c <= r[1])
            return 2;
    return 1;
}

// Where each character of a text starts, and the columns it takes.
std::vector<std::pair<size_t, size_t>> Characters(const std::string& text)
{
    std::vector<std::pair<size_t, size_t>> characters;
    for (size_t i = 0; i < text.size();) {
        const Utf8Char c = NextUtf8Char(text, i);
        characters.emplace_back(i, static_cast<size_t>(CharColumns(c.code)));
        i += c.length;
    }
    return characters;
}

}  // namespace

size_t TextColumns(const std::string& text)
{
    size_t n = 0;
    for (const auto& [start, columns] : Characters(text))
        n += columns;
    return n;
}

namespace {

// The longest start of a UTF-8 text that takes at most nColumns.
std::string Head(const std::string& text, size_t nColumns)
{
    size_t used = 0;
    for (const auto& [start, columns] : Characters(text)) {
        // A combining mark adds no columns, so it still fits after a full head and stays with its
        // letter.
        if (used + columns > nColumns)
            return text.substr(0, start);
        used += columns;
    }
    return text;
}

// The longest end of it that takes at most nColumns.
std::string Tail(const std::string& text, size_t nColumns)
{
    const auto characters = Characters(text);
    size_t used = 0, from = text.size();
    // Walks back from the end and stops at the first character that would overshoot, so the result
    // can be a column short: of two wide characters, 3 columns hold only the last.
    for (auto it = characters.rbegin(); it != characters.rend() && used + it->second <= nColumns; ++it) {
        used += it->second;
        from = it->first;
    }
    return text.substr(from);
}

std::string Clock(double seconds)
{
    // Rounds to the nearest second: 59.6 prints as "1:00", and 3725 as "1:02:05".
    const long s = static_cast<long>(seconds + 0.5);
    char text[32];
    if (s >= 3600)
        std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
    else
        std::snprintf(text, sizeof text, "%ld:%02ld", s / 60, s % 60);
    return text;
}

}  // namespace

std::string ShortenMiddle(const std::string& text, size_t nColumns)
{
    if (TextColumns(text) <= nColumns)
        return text;
    if (nColumns == 0)
        return {};
    // One column is kept for the ellipsis, and an odd remainder favours the tail: 10 columns give
    // the head 4 and the tail 5.
    const size_t head = (nColumns - 1) / 2, tail = nColumns - 1 - head;
    return Head(text, head) + "\u2026" + Tail(text, tail);
}

CProgressBar::CProgressBar(std::FILE* pOut, bool bShow, size_t nTotal, int nColumns)
    : m_out(pOut),
      m_show(bShow),
      m_total(nTotal),
      m_columns(nColumns)
{
}

int CProgressBar::Columns() const
{
    // The ioctl fails when the stream is no terminal, and a terminal may report zero columns; both
    // fall back to the width given at construction.
    winsize size{};
    if (::ioctl(fileno(m_out), TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        return size.ws_col;
    return m_columns;
}

std::string CProgressBar::Line(size_t nDone, const std::string& current, double seconds, int nColumns) const
{
    char counts[96];
    // The rate is the average over the whole run: 20 of 50 files in 10 seconds is 2.0 files/s, and
    // the other 30 need 15 seconds, shown as "0:15". A zero rate leaves the time out, as it would
    // be a divisor. nDone must not exceed m_total, because their difference is unsigned.
    const double rate = seconds > 0 ? static_cast<double>(nDone) / seconds : 0;
    const double percent = m_total ? 100.0 * static_cast<double>(nDone) / static_cast<double>(m_total) : 100;
    std::string left = rate > 0 ? Fmt(Tr("%s left"), Clock(static_cast<double>(m_total - nDone) / rate).c_str()) : "";
    std::snprintf(counts, sizeof counts, Tr("[%zu/%zu] %3.0f%% %.1f files/s"), nDone, m_total, percent, rate);
    std::string line = counts;
    if (!left.empty()) {
        line += ' ';
        line += left;
    }
    // The last column stays free: writing into it makes some terminals wrap.
    const size_t width = nColumns > 1 ? static_cast<size_t>(nColumns - 1) : 0;
    if (TextColumns(line) >= width)
        return Head(line, width);
    if (!current.empty() && TextColumns(line) + 1 < width) {
        const size_t room = width - TextColumns(line) - 1;
        line += ' ';
        line += ShortenMiddle(current, room);
    }
    return line;
}

void CProgressBar::Show(size_t nDone, const std::string& current)
{
    if (!m_show)
        return;
    const auto now = std::chrono::steady_clock::now();
    // After Clear m_visible is false, so the next Show draws at once without waiting out the 100
    // ms.
    if (m_visible && nDone != 0 && nDone != m_total && now - m_lastDrawn < std::chrono::milliseconds(100))
        return;
    m_lastDrawn = now;
    const double seconds = std::chrono::duration<double>(now - m_start).count();
    // The escape sequence erases the old line first, so the end of a longer one does not linger.
    // No newline is written, hence the flush.
    std::fprintf(m_out, "\r\033[K%s", Line(nDone, current, seconds, Columns()).c_str());
    std::fflush(m_out);
    m_visible = true;
}

void CProgressBar::Clear()
{
    if (m_visible)
        std::fputs("\r\033[K", m_out);
    m_visible = false;
}
