// The "Content-Range" header of a partial answer (206), as a download that
// resumes after a broken-off attempt reads it: "bytes FIRST-LAST/TOTAL", the
// total possibly "*". Only the form a server sends for one byte range is
// accepted; anything else leaves the download to start again from byte 0.
#pragma once

#include <string>

struct ContentRange {
    long long first = 0;
    long long last = 0;
    long long total = -1;  // -1: "*", unknown

    // Parses `text`; false (and the fields unchanged) unless it is a single
    // satisfied range with FIRST <= LAST and, when known, LAST < TOTAL.
    bool parse(const std::string& text);
};
