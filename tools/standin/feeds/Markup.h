#pragma once
// Text for XML and HTML answers.
#include <string>
#include <string_view>

namespace standin {

// `text` with "&", "<", ">", '"' and "'" as entities: safe as element text and as an attribute
// value in either quotes.
std::string escapeMarkup(std::string_view text);

}  // namespace standin
