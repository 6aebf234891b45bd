// The JSON document's schema as gus-check(1) documents it, read from the
// manual page itself, so that every document the tests see is held to what
// the page promises: the kinds of finding and their fields, the fields of a
// check, the card.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace check_test {

// Empty when doc keeps to the manual's schema, else the first place that
// does not (the manual's path is the build's, GUS_CHECK_MANUAL).
std::string schemaFault(const nlohmann::json& doc);

}  // namespace check_test
