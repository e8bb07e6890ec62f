#pragma once
// What a catalogue list shows of any entry, group or product alike.
#include <memory>
#include <string>
#include <vector>

#include "platform/KeyedArchive.h"

namespace streaming {

class MapMenuItem : public platform::Codable {
public:
    virtual const std::string& name() const = 0;
    virtual void setName(std::string name) = 0;
    virtual const std::string& desc() const = 0;
    virtual void setDesc(std::string desc) = 0;
    virtual std::string description() const = 0;
};

using MapMenuItemPtr = std::shared_ptr<MapMenuItem>;
// A catalogue level: groups and products in document order.
using MapMenu = std::vector<MapMenuItemPtr>;

}  // namespace streaming
