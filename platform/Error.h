#pragma once
// The error value that callers handle: a string domain, a code and a description,
// as the services report failures to their delegates.
#include <string>

namespace platform {

struct Error {
    std::string domain;
    long code = 0;
    std::string description;

    bool operator==(const Error&) const = default;
};

}  // namespace platform
