#pragma once
// The system's named exceptions: a name that identifies the condition (callers catch by type
// or compare the name) and a reason for the log. They carry no user info.
#include <stdexcept>
#include <string>

namespace platform {

class NamedException : public std::runtime_error {
public:
    NamedException(std::string name, const std::string& reason)
        : std::runtime_error(reason), name_(std::move(name)) {}

    const std::string& name() const { return name_; }
    std::string reason() const { return what(); }

private:
    std::string name_;
};

}  // namespace platform
