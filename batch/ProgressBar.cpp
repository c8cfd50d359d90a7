#include "batch/ProgressBar.h"

#include <sys/ioctl.h>
#include <unistd.h>

size_t TextColumns(const std::string& text)
{
    size_t n = 0;
    for (unsigned char c : text)
        n += (c & 0xC0) != 0x80;
    return n;
}

namespace {

// The first nColumns characters of a UTF-8 text.
std::string Head(const std::string& text, size_t nColumns)
{
    size_t columns = 0, i = 0;
    for (; i < text.size(); ++i)
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && columns++ == nColumns)
            break;
    return text.substr(0, i);
}

std::string Tail(const std::string& text, size_t nColumns)
{
    const size_t total = TextColumns(text);
    if (nColumns >= total)
        return text;
    size_t skip = total - nColumns, i = 0;
    for (; i < text.size(); ++i)
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && skip-- == 0)
            break;
    return text.substr(i);
}

std::string Clock(double seconds)
{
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
    winsize size{};
    if (::ioctl(fileno(m_out), TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        return size.ws_col;
    return m_columns;
}

std::string CProgressBar::Line(size_t nDone, const std::string& current, double seconds, int nColumns) const
{
    char counts[96];
    const double rate = seconds > 0 ? static_cast<double>(nDone) / seconds : 0;
    const double percent = m_total ? 100.0 * static_cast<double>(nDone) / static_cast<double>(m_total) : 100;
    std::string left = rate > 0 ? Clock(static_cast<double>(m_total - nDone) / rate) + " left" : "";
    std::snprintf(counts, sizeof counts, "[%zu/%zu] %3.0f%% %.1f files/s", nDone, m_total, percent, rate);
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
    if (m_visible && nDone != 0 && nDone != m_total && now - m_lastDrawn < std::chrono::milliseconds(100))
        return;
    m_lastDrawn = now;
    const double seconds = std::chrono::duration<double>(now - m_start).count();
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
