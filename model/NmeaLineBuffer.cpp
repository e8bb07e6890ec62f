#include "model/NmeaLineBuffer.h"

#include <algorithm>
#include <cstring>

namespace model {

void NmeaLineBuffer::append(std::string_view bytes) {
    while (!bytes.empty()) {
        const std::size_t end = bytes.find('\n');
        if (skipping_) {
            if (end == std::string_view::npos) return;
            bytes.remove_prefix(end + 1);
            skipping_ = false;
            continue;
        }
        const std::string_view part =
            end == std::string_view::npos ? bytes : bytes.substr(0, end + 1);
        const std::size_t started = bytes_.size() - head_ - whole_;
        // A started line keeps room for the end that endLine() may give it.
        if (started + part.size() + (end == std::string_view::npos ? 1 : 0) > kMaxLine) {
            bytes_.resize(head_ + whole_);
            if (end == std::string_view::npos) {
                skipping_ = true;
                return;
            }
            bytes.remove_prefix(end + 1);
            continue;
        }
        bytes_.append(part);
        bytes.remove_prefix(part.size());
        if (end != std::string_view::npos) {
            whole_ += started + part.size();
            dropOldestLines();
        }
    }
}

void NmeaLineBuffer::endLine() {
    if (skipping_) {
        skipping_ = false;
        return;
    }
    const std::size_t started = bytes_.size() - head_ - whole_;
    if (started == 0) return;
    bytes_.push_back('\n');
    whole_ += started + 1;
    dropOldestLines();
}

std::size_t NmeaLineBuffer::take(char* out, std::size_t max) {
    const std::size_t n = std::min(max, whole_);
    if (n == 0) return 0;
    std::memcpy(out, bytes_.data() + head_, n);
    head_ += n;
    whole_ -= n;
    midLine_ = out[n - 1] != '\n';
    compact();
    return n;
}

void NmeaLineBuffer::clear() {
    bytes_.clear();
    bytes_.shrink_to_fit();
    head_ = 0;
    whole_ = 0;
    skipping_ = false;
    midLine_ = false;
}

void NmeaLineBuffer::dropOldestLines() {
    if (whole_ <= kCapacity) return;
    // The rest of a line partly taken stays: the reader has its beginning. The lines after it
    // go, the oldest first; each whole line ends with a line end, so each search finds one.
    const std::size_t end = head_ + whole_;
    const std::size_t keep = midLine_ ? bytes_.find('\n', head_) + 1 : head_;
    std::size_t from = keep;
    while (from < end && end - from > kCapacity) from = bytes_.find('\n', from) + 1;
    if (keep == head_) {
        head_ = from;
    } else {
        bytes_.erase(keep, from - keep);
    }
    whole_ -= from - keep;
    compact();
}

void NmeaLineBuffer::compact() {
    // Taking moves a start index; the bytes before it go once they are the larger part.
    if (head_ == 0) return;
    if (head_ == bytes_.size()) {
        bytes_.clear();
        head_ = 0;
    } else if (head_ >= 4096 && head_ * 2 >= bytes_.size()) {
        bytes_.erase(0, head_);
        head_ = 0;
    }
}

}  // namespace model
