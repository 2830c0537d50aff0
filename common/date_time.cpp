/*
 * Converts between calendar fields and TDateTime, which counts days from 1899-12-30, and formats
 * such values as text. Calendar dates are first turned into serial days from 1970-01-01 and back.
 * Subtracting DelphiEpochDays moves that count to the TDateTime origin. Decode rounds to whole
 * milliseconds before splitting a value into date and time of day, and both formatters go through
 * it.
 */
#include "common/date_time.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>

namespace velto {

namespace {

// Days from 1970-01-01 for a proleptic Gregorian date (H. Hinnant's algorithm).
long DaysFromCivil(long y, unsigned m, unsigned d) {
    // Years are counted from March so the leap day falls last; a January or February date belongs
    // to the year before.
    y -= m <= 2;
    const long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long>(doe) - 719468;
}

void CivilFromDays(long z, long& y, unsigned& m, unsigned& d) {
    z += 719468;
    const long era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = static_cast<long>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y += m <= 2;
}

// Serial of 1899-12-30 counted from 1970-01-01 (-25569), so TDateTime 0 decodes to that date.
const long DelphiEpochDays = DaysFromCivil(1899, 12, 30);

struct TParts {
    long Year;
    unsigned Month, Day, Hour, Minute, Second, MilliSecond;
};

TParts Decode(TDateTime AValue) {
    // Rounding first lets a value a fraction below midnight carry into the next day instead of
    // showing 1000 ms.
    long long ms = std::llround(AValue * 86400000.0);
    // Floor division keeps the time of day non-negative: -0.25 days is -21600000 ms, giving day -1
    // and rest 64800000, which is 18:00 on 1899-12-29.
    long long days = ms >= 0 ? ms / 86400000 : -((-ms + 86399999) / 86400000);
    long long rest = ms - days * 86400000;
    TParts p{};
    CivilFromDays(static_cast<long>(days) + DelphiEpochDays, p.Year, p.Month, p.Day);
    p.Hour = static_cast<unsigned>(rest / 3600000);
    p.Minute = static_cast<unsigned>(rest / 60000 % 60);
    p.Second = static_cast<unsigned>(rest / 1000 % 60);
    p.MilliSecond = static_cast<unsigned>(rest % 1000);
    return p;
}

} // namespace

TDateTime EncodeDateTime(int AYear, int AMonth, int ADay, int AHour, int AMinute, int ASecond,
                         int AMilliSecond) {
    long days = DaysFromCivil(AYear, static_cast<unsigned>(AMonth), static_cast<unsigned>(ADay)) -
                DelphiEpochDays;
    // Hours above 23 carry into the following day, because the time is simply added as a fraction.
    double ms = ((AHour * 60.0 + AMinute) * 60.0 + ASecond) * 1000.0 + AMilliSecond;
    return static_cast<double>(days) + ms / 86400000.0;
}

TDateTime NowDateTime() {
    using namespace std::chrono;
    auto now = system_clock::now();
    std::time_t t = system_clock::to_time_t(now);
    int ms = static_cast<int>(duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000);
    std::tm tm{};
#ifdef _WIN32
    localtime_s(&tm, &t);
#else
    localtime_r(&t, &tm);
#endif
    return EncodeDateTime(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min,
                          tm.tm_sec, ms);
}

std::string FormatDate(TDateTime AValue) {
    TParts p = Decode(AValue);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04ld-%02u-%02u", p.Year, p.Month, p.Day);
    return buf;
}

std::string FormatTimeStamp(TDateTime AValue) {
    TParts p = Decode(AValue);
    char buf[48];
    std::snprintf(buf, sizeof buf, "%04ld-%02u-%02u %02u:%02u:%02u:%03u", p.Year, p.Month, p.Day,
                  p.Hour, p.Minute, p.Second, p.MilliSecond);
    return buf;
}

} // namespace velto
