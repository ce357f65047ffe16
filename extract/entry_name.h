// What Windows would make of an entry's stored name, judged on the text alone: pure,
// so that the stub's engine, the builder and any decoder of names apply one rule.
#pragma once

enum EntryNameVerdict {
    NAME_SAFE = 0,
    // It could reach outside the destination folder: empty or absolute once one
    // leading separator is dropped, a colon (drive letters, streams), or a component
    // that Windows turns into ".." (two dots or more, with any spaces).
    NAME_OUTSIDE,
    // Windows would not create it under this name: a component that is a device
    // (CON, PRN, AUX, NUL, COM0-9, LPT0-9, with any extension, in any case), or that
    // ends in a dot or a space (Windows drops them). "." and ". " stay allowed: the
    // current folder, which leaves the name inside the destination.
    NAME_NOT_VALID,
};

// `name` is NUL-terminated; both the slash and the backslash separate components.
// Only ASCII is examined, besides the superscripts one to three after COM and LPT,
// which Windows takes as port digits: read as UTF-8 when utf8, else as code page 1252.
EntryNameVerdict JudgeEntryName(const char* name, bool utf8);
