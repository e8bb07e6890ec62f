#pragma once
// Map tiles of the set: <folder>/level<L>/<column %04d>/tile_<row %04d>.<form>, stored as
// HVG containers (four grey JPEG planes) or PNG images. Level L has 2^(L+1) x 2^L tiles of
// 512 pixels, column 0 at 180 W, row 0 at the north pole.
//
// A tile is served in the form it is asked for: a stored file as it is, the other form made
// from it, and a tile of a level finer than the set holds cut from its nearest stored
// ancestor and enlarged bilinearly, reading the ancestor's neighbours at its edges so that
// neighbouring tiles join without a seam (the set's imagery has no more detail; the client
// still gets every level it expects).
#include <QImage>
#include <optional>
#include <string>

#include "tools/standin/DataSet.h"
#include "tools/standin/StandinServer.h"

namespace standin {

struct TileAddress {
    int level = 0, column = 0, row = 0;
    std::string form;  // "hvg" or "png"
};

// Parses "level<L>/<CCCC>/tile_<RRRR>.<form>"; nothing for any other text or a tile outside
// the grid of its level or beyond `maxLevel`.
std::optional<TileAddress> parseTilePath(const std::string& path, int maxLevel);

// The answer for a tile of the tree at `folder` (relative to the set): 200 with the tile, or
// 404 when neither it nor an ancestor is stored.
StandinReply tileReply(const DataSet& data, const std::string& folder, const TileAddress& tile);

// The RGBA image of an HVG tile (entries 0 to 3 are equal-sized grey planes), or a null image.
QImage imageFromHVGTile(const std::string& bytes);

}  // namespace standin
