#pragma once
// The named exceptions of the streaming side.
#include <string>

#include "platform/NamedException.h"

namespace streaming {

using platform::NamedException;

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
