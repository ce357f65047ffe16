// Text from archives and folders made fit for one line of a terminal.
#pragma once

#include <string>

// Control characters (line breaks too) become \xNN; text longer than limit bytes is
// cut there, at a character boundary, with "..." after it.
std::string PrintableText(const std::string& text, size_t limit = 120);
