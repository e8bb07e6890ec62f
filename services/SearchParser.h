#pragma once
// Downloads one answer of the search feed "SearchFeed.php" and reads its cities and points
// of interest into location records. One parser serves one request; it runs on the calling
// (worker) thread.
//
// A failed request is one failure: no answer at all, an answer with an error status, or a
// body that is not well-formed XML each give no result and an error(), and nothing else is
// reported. An answer without valid places is a success with empty lists.
//
// It keeps what the search asks for: the first kMaxPlaces valid cities and as many points of
// interest, the rest of a longer answer read past (a server that ignores the limit cannot fill
// memory or the lists). A place whose position is no number or off the globe is left out.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Error.h"
#include "platform/XmlParser.h"
#include "services/GeoSearch.h"

namespace services {

class SearchParser : private platform::XmlParserDelegate {
public:
    static constexpr double kTimeoutSeconds = 20;
    // The count the search asks for ("limit=20"), kept of each kind of place.
    static constexpr size_t kMaxPlaces = 20;

    SearchParser();

    std::weak_ptr<GeoSearchDelegate> searchDelegate() const { return searchDelegate_; }
    void setSearchDelegate(std::weak_ptr<GeoSearchDelegate> delegate) {
        searchDelegate_ = std::move(delegate);
    }

    // GETs the URL (20 s without progress fails it) and reads the answer; the result
    // without "SearchMethod", or nothing with error() set. The offset is not used.
    std::optional<GeoSearchResult> searchForLocationOffset(int64_t offset, const std::string& url);
    // Reads an answer already at hand, as searchForLocationOffset does after the download.
    std::optional<GeoSearchResult> parseAnswer(std::string_view data);

    const std::optional<platform::Error>& error() const { return error_; }

    const std::vector<model::LocationResult>& dataarraySearch() const { return dataarraySearch_; }
    const std::vector<model::LocationResult>& dataarrayPOI() const { return dataarrayPOI_; }
    const CitiesNode& citiesNode() const { return citiesNode_; }
    const CitiesNode& poiNode() const { return poiNode_; }

private:
    void didStartElement(const std::string& name,
                         const platform::XmlAttributes& attributes) override;

    std::weak_ptr<GeoSearchDelegate> searchDelegate_;
    std::vector<model::LocationResult> dataarraySearch_, dataarrayPOI_;
    CitiesNode citiesNode_, poiNode_;
    std::optional<platform::Error> error_;
};

}  // namespace services
