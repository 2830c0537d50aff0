#pragma once

#include <string>

namespace velto {

// Date-times are kept as the IDE keeps them: days since 1899-12-30 as a double, the fraction
// being the time of day, in local time.
using TDateTime = double;

TDateTime NowDateTime();
TDateTime EncodeDateTime(int AYear, int AMonth, int ADay, int AHour = 0, int AMinute = 0,
                         int ASecond = 0, int AMilliSecond = 0);

// "YYYY-MM-DD"
std::string FormatDate(TDateTime AValue);
// "YYYY-MM-DD HH:MM:SS:ZZZ"
std::string FormatTimeStamp(TDateTime AValue);

} // namespace velto
