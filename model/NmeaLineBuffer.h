#pragma once
// The bytes of a live NMEA stream, handed on in whole lines. A line's beginning waits for its
// end; a line longer than any sentence is dropped whole; past kCapacity the oldest lines go, as
// a reader that does not keep up wants the newest position anyway (but never the rest of a line
// the reader has begun to take). So the buffer stays small whatever the stream sends.
#include <cstddef>
#include <string>
#include <string_view>

namespace model {

class NmeaLineBuffer {
public:
    // Longest line kept, its end included (a sentence has at most 82 characters; receivers'
    // own sentences are longer, but not this long).
    static constexpr std::size_t kMaxLine = 1000;
    // Bytes of whole lines kept at most, besides the rest of a line partly taken.
    static constexpr std::size_t kCapacity = 32 * 1024;

    void append(std::string_view bytes);
    // The stream ended (its writer went away): a started line counts as whole.
    void endLine();
    // Bytes of the whole lines waiting.
    std::size_t wholeBytes() const { return whole_; }
    bool hasLine() const { return whole_ > 0; }
    // Copies up to `max` bytes of the whole lines waiting into `out` and drops them; a started
    // line is never handed on.
    std::size_t take(char* out, std::size_t max);
    void clear();

private:
    void dropOldestLines();
    void compact();

    std::string bytes_;      // taken bytes (before head_), whole lines, the started line
    std::size_t head_ = 0;   // first byte not taken
    std::size_t whole_ = 0;  // bytes of whole lines from head_ on
    bool skipping_ = false;  // inside an over-long line: dropped up to its end
    bool midLine_ = false;   // the last take ended inside a line
};

}  // namespace model
