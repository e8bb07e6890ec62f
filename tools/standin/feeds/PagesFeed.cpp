// The web pages of the product's and the maker's sites, which the app shows in its page
// viewer:
//   /fileadmin/ombrelo/pages.php?loadSection=SECTION&langCode=LANGUAGE[&version=VERSION]
// SECTION is one of "ng-iPhone_whatsnew", "ng-iPhone_info", "nubiglobe_faq",
// "nubiglobe_broadcast", "om_privacy" and "om_terms"; LANGUAGE a language ("de") or a locale
// identifier ("de_CH", "zh_Hans_CN"), of which the language counts; a language without texts
// reads in English. The answer is an HTML page; an unknown or missing section gets 404.
//
// The texts are the set's pages/<language>.html, read once when the feed is added: blocks of
//   <section id="SECTION" title="TITLE"> ... </section>
// in which "${LANG}" stands for the page's language and "${VERSION}" for the asked version.
#include <QString>
#include <algorithm>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "tools/standin/feeds/Feeds.h"
#include "tools/standin/feeds/Markup.h"

namespace standin {

namespace {

struct PageText {
    std::string title, body;
};
// Language, then section.
using PageTexts = std::map<std::string, std::map<std::string, PageText>>;

constexpr const char* kSections[] = {"ng-iPhone_whatsnew",  "ng-iPhone_info", "nubiglobe_faq",
                                     "nubiglobe_broadcast", "om_privacy",     "om_terms"};

// The value of `name="..."` inside an opening tag, or nothing.
std::optional<std::string> tagAttribute(std::string_view tag, const std::string& name) {
    const std::string key = name + "=\"";
    const size_t begin = tag.find(key);
    if (begin == std::string_view::npos) return std::nullopt;
    const size_t end = tag.find('"', begin + key.size());
    if (end == std::string_view::npos) return std::nullopt;
    return std::string(tag.substr(begin + key.size(), end - begin - key.size()));
}

std::map<std::string, PageText> readSections(const std::string& text) {
    std::map<std::string, PageText> sections;
    size_t at = 0;
    while ((at = text.find("<section ", at)) != std::string::npos) {
        const size_t tagEnd = text.find('>', at);
        const size_t close = text.find("</section>", at);
        if (tagEnd == std::string::npos || close == std::string::npos || close < tagEnd) break;
        const std::string_view tag(text.data() + at, tagEnd - at);
        const auto id = tagAttribute(tag, "id");
        const auto title = tagAttribute(tag, "title");
        if (id && title) sections[*id] = {*title, text.substr(tagEnd + 1, close - tagEnd - 1)};
        at = close + 10;
    }
    return sections;
}

PageTexts readPages(const DataSet& data) {
    PageTexts pages;
    for (const std::string& name : data.list("pages", false)) {
        if (name.size() < 6 || name.compare(name.size() - 5, 5, ".html") != 0) continue;
        if (const auto text = data.read("pages/" + name))
            pages[name.substr(0, name.size() - 5)] = readSections(*text);
    }
    return pages;
}

// "de" of "de", "de_CH", "de-CH" or "DE".
std::string languageOf(const std::string& code) {
    return QString::fromStdString(code.substr(0, code.find_first_of("_-"))).toLower().toStdString();
}

std::string replaced(std::string text, const std::string& name, const std::string& value) {
    for (size_t at = 0; (at = text.find(name, at)) != std::string::npos; at += value.size())
        text.replace(at, name.size(), value);
    return text;
}

StandinReply page(const std::string& language, const PageText& text, const std::string& version) {
    std::string body =
        replaced(replaced(text.body, "${LANG}", language), "${VERSION}", escapeMarkup(version));
    StandinReply reply;
    reply.contentType = "text/html; charset=utf-8";
    reply.body = "<!DOCTYPE html>\n<html lang=\"" + language +
                 "\">\n<head>\n<meta charset=\"utf-8\">\n"
                 "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
                 "<title>" +
                 text.title +
                 "</title>\n<style>body{font-family:sans-serif;margin:1em 1.2em;line-height:1.4;"
                 "color:#222}h1{font-size:1.4em}h2{font-size:1.1em;margin-top:1.2em}"
                 "a{color:#1a6fc9}</style>\n</head>\n<body>\n<h1>" +
                 text.title + "</h1>\n" + body + "</body>\n</html>\n";
    return reply;
}

}  // namespace

void addPagesFeed(StandinServer& server) {
    auto pages = std::make_shared<const PageTexts>(readPages(server.data()));
    server.route("/fileadmin/ombrelo/pages.php", [pages](const StandinRequest& request) {
        const std::string section = request.param("loadSection").value_or("");
        if (std::find(std::begin(kSections), std::end(kSections), section) == std::end(kSections))
            return StandinReply::notFound("section " + section);
        std::string language = languageOf(request.param("langCode").value_or("en"));
        auto texts = pages->find(language);
        if (texts == pages->end() || !texts->second.count(section)) {
            language = "en";
            texts = pages->find(language);
        }
        if (texts == pages->end() || !texts->second.count(section))
            return StandinReply::notFound("section " + section);
        return page(language, texts->second.at(section), request.param("version").value_or(""));
    });
}

}  // namespace standin
