// The report: what the checks found, as text for the bench or as one JSON
// document. It only formats findings; it never talks to the card.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Finding.h"

namespace check {

struct CardFound {
    unsigned base;
    unsigned dramKB;
};

struct Report {
    std::optional<CardFound> card;  // none: no card answered
    std::vector<CheckResult> checks;
};

std::string formatText(const Report& report);
std::string formatJson(const Report& report);

// One line on one finding, as the text report shows it.
std::string describe(const Finding& finding);

// The kind's name in the JSON document ("second_card", "cell").
std::string_view kindName(Kind kind);

}  // namespace check
