// The framework's point in time: seconds since 1970 (UTC).
#pragma once

#include <ctime>

class CTime {
public:
    CTime() = default;
    explicit CTime(std::time_t t) : m_time(t) {}
    std::time_t GetTime() const { return m_time; }
    friend bool operator==(const CTime& a, const CTime& b) { return a.m_time == b.m_time; }

private:
    std::time_t m_time = 0;
};
