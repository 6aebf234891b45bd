// The report: what the checks found, as text for the bench or as one JSON
// document, written through the platform's standard output one check at a
// time, as each has run. It only formats findings; it never talks to the
// card.
#pragma once

#include <optional>
#include <string_view>

#include "Finding.h"
#include "Json.h"
#include "Line.h"

namespace check {

struct CardFound {
    unsigned base;
    unsigned dramKB;
};

// A report being written: its form and what it has counted so far.
struct Report {
    bool json = false;
    bool cardFound = false;
    unsigned checks = 0;
    unsigned failed = 0;
    unsigned skipped = 0;
    JsonWriter writer;  // the JSON document, written check by check
};

// The card's line (or the JSON document's start); card: none when no card
// answered, and then the text report has nothing more to say.
void beginReport(Report& report, bool json, std::optional<CardFound> card);
// One check's lines (or its member of the JSON document's checks).
void reportCheck(Report& report, const CheckResult& check);
// The last line (or the document's end).
void endReport(Report& report);

// One line on one finding, as the text report shows it, appended to line.
void describe(const Finding& finding, Line& line);

// The kind's name in the JSON document ("second_card", "cell").
std::string_view kindName(Kind kind);

}  // namespace check
