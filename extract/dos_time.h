// DOS dates and times as stored in ZIP headers, made valid before a file is stamped.
#pragma once

#include <stdint.h>

// Brings every field into its range: seconds, minutes and hours above their largest
// value become it, a month of 0 becomes January and one above 12 December, a day of 0
// becomes the 1st, and a day past the end of its month rolls over into the next
// month, as Info-ZIP unzip counts it (30 February is 2 March, or 1 March in a leap
// year). The result is always a date and time that exists.
void MakeDosTimeValid(uint16_t* date, uint16_t* time);
