// The command line: "-info" anywhere in the tail, and one option word ("AUTO" with
// an optional folder, or "NOAUTO") after the first "-" or "/".
#pragma once

bool HasInfoOption(const char* tail);

// May set or clear session.autoMode and fill session.unzipFolder; upper-cases the
// option word in place. A folder longer than the destination is cut to fit.
void ParseCommandLine(char* tail);
