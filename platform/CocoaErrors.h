#pragma once
// The platform's error domain and the codes its file, property-list and archive readers use.
namespace platform {

inline constexpr char kCocoaErrorDomain[] = "NSCocoaErrorDomain";

enum CocoaErrorCode : long {
    kFileNoSuchFileError = 4,
    kFileReadUnknownError = 256,
    kFileReadNoSuchFileError = 260,
    kFileReadTooLargeError = 263,
    kFileWriteUnknownError = 512,
    kFileWriteNoPermissionError = 513,
    kPropertyListReadCorruptError = 3840,
    kPropertyListWriteInvalidError = 3852,
    kCoderReadCorruptError = 4864,
    kCoderValueNotFoundError = 4865,
    kCoderInvalidValueError = 4866,
};

}  // namespace platform
