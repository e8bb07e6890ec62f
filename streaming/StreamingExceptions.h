#pragma once
// The named exceptions of the streaming side: a name, as the system calls it, and a reason.
#include <stdexcept>
#include <string>

namespace streaming {

class NamedException : public std::runtime_error {
public:
    NamedException(std::string name, const std::string& reason)
        : std::runtime_error(reason), name_(std::move(name)) {}
    const std::string& name() const { return name_; }
    std::string reason() const { return what(); }

private:
    std::string name_;
};

// A value of one of the streaming enumerations that has no conversion.
class NotImplementedException : public NamedException {
public:
    explicit NotImplementedException(const std::string& reason)
        : NamedException("NotImplementedException", reason) {}
};

// A production feed that is already being fetched was asked for again through the block form.
class HVMapDownloadAlreadyInProgressException : public NamedException {
public:
    explicit HVMapDownloadAlreadyInProgressException(const std::string& reason)
        : NamedException("HVMapDownloadAlreadyInProgressException", reason) {}
};

inline constexpr const char* kNewImageDownloadDataTypeReason =
    "Please Implement this new ImageDownloadDataType!";
inline constexpr const char* kNewHVGCTypeReason = "Please Implement this new HVGCType!";
inline constexpr const char* kNewDataTypeReason = "Please Implement this new data type!";

}  // namespace streaming
