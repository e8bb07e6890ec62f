#pragma once
// Fixture files and recording delegates shared by the catalogue tests.
#include <QDateTime>
#include <QTimeZone>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/HttpServer.h"
#include "tests/support/TestDates.h"

namespace catalogue_test {

inline std::string fixture(const std::string& name) {
    std::ifstream in(std::string(NUBI_SOURCE_DIR) + "/tests/fixtures/catalogue/" + name,
                     std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// An input kept in a fuzz target's corpus (findings stay there as regression cases).
inline std::string fuzzInput(const std::string& target, const std::string& name) {
    std::ifstream in(std::string(NUBI_SOURCE_DIR) + "/fuzz/corpus/" + target + "/" + name,
                     std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

using testsupport::utc;

inline testsupport::HttpServerReply reply(int status, std::string body,
                                          std::string type = "text/xml", double delay = 0,
                                          long truncateAfter = -1) {
    testsupport::HttpServerReply r(status, std::move(body), std::move(type));
    r.delaySeconds = delay;
    r.truncateAfter = truncateAfter;
    return r;
}

}  // namespace catalogue_test
