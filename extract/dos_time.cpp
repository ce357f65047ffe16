#include "extract/dos_time.h"

namespace {

// Years count from 1980; within 1980-2107 every fourth is a leap year except 2100.
unsigned DaysInMonth(unsigned year, unsigned month)
{
    if (month == 2)
        return year % 4 == 0 && year != 120 ? 29 : 28;
    return month == 4 || month == 6 || month == 9 || month == 11 ? 30 : 31;
}

uint16_t Field(uint16_t value, int shift, uint16_t mask) { return (uint16_t)((value >> shift) & mask); }

} // namespace

void MakeDosTimeValid(uint16_t* date, uint16_t* time)
{
    unsigned seconds = Field(*time, 0, 0x1F), minutes = Field(*time, 5, 0x3F), hours = Field(*time, 11, 0x1F);
    if (seconds > 29)
        seconds = 29;
    if (minutes > 59)
        minutes = 59;
    if (hours > 23)
        hours = 23;
    *time = (uint16_t)(hours << 11 | minutes << 5 | seconds);

    unsigned day = Field(*date, 0, 0x1F), month = Field(*date, 5, 0xF), year = Field(*date, 9, 0x7F);
    if (day == 0)
        day = 1;
    if (month == 0)
        month = 1;
    if (month > 12)
        month = 12;
    // December has 31 days, so the next month is always in the same year.
    if (day > DaysInMonth(year, month)) {
        day -= DaysInMonth(year, month);
        ++month;
    }
    *date = (uint16_t)(year << 9 | month << 5 | day);
}
