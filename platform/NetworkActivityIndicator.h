#pragma once
// The network-activity indicator: one on/off state for the whole app, which the network
// clients' delegates switch and the globe screen shows. A started download shows it, a
// finished or failed one hides it, whatever else is in flight.
namespace platform {

// Safe from any thread.
void setNetworkActivityIndicatorVisible(bool visible);
bool isNetworkActivityIndicatorVisible();

}  // namespace platform
