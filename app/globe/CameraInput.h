#pragma once
// Every number that reaches the globe's camera from outside the process passes here first:
// the view rectangles of scene links, push messages and saved scenes, a push message's place
// and zoom, the saved view (zoom, offset and the view's size), and the places the camera is
// flown to (favourites, search results, storms, webcams, the device's position). A value the
// camera cannot show is refused; one a little out of range is brought into it where that keeps
// the place it names. So no far-off number reaches the camera's arithmetic: a float so large
// that adding a turn leaves it unchanged, a size of zero, a zoom of 1e-30.
//
// The ranges are those of what the camera itself writes, with room to spare, so that anything
// the app saved reads back as it was.
#include <optional>

#include "app/gestures/GestureEvents.h"
#include "app/scenes/ViewRect.h"
#include "model/LocationResult.h"

namespace app::camerainput {

// The farthest longitude of a place taken, in degrees east or west: a turn and a half, as for
// any place. A view rectangle's centre may lie further by half its width: the engine names its
// western edge within [-180, 180], and zoomed far out in a wide window its width is several
// turns, so its centre lies turns away from that edge. A rectangle that reaches no nearer the
// origin than this is refused.
inline constexpr double kFarthestLongitude = model::kFarthestLongitude;
// A view rectangle's centre may lie a little past a pole (the camera's elastic bounds let the
// view overshoot); up to this latitude it is brought to the pole, further it is refused.
inline constexpr double kFarthestCentreLatitude = 180.0;
// Zoom of the saved view: the camera keeps at most 64 and at least its smallest, 0.2 on the
// globe; the flat map's smallest only goes below that when its bars take most of the window.
inline constexpr float kSmallestSavedScale = 0.05f;
inline constexpr float kLargestSavedScale = 64.0f;
// A window side in points: less is no window, more is no screen.
inline constexpr float kSmallestViewSide = 1.0f;
inline constexpr float kLargestViewSide = 65536.0f;
// The saved offset lies within this many of its view's larger sides of the origin. The camera
// keeps it within two view heights sideways and within its vertical bounds (two and a half
// heights at the globe's smallest zoom); a pan between two frames adds at most its travel.
inline constexpr float kFarthestSavedOffset = 64.0f;
// A view rectangle is never wider or taller than this many times its other side.
inline constexpr double kLargestAspect = 16.0;

// A longitude within kFarthestLongitude, brought into [-180, 180) by a remainder; nothing for
// one further off or not finite.
std::optional<double> longitude(double degrees);

// A place on the globe: latitude within [-90, 90], longitude as above. Nothing for a place off
// the globe.
std::optional<GeoPoint> place(double longitude, double latitude);

// A view rectangle to fly to, for a camera whose zoom ends at `maxScale`: refused when a number
// is not finite, its size is zero or inverted (the width must be above 0, the height below 0),
// its centre lies further east or west than kFarthestLongitude plus half its width, or further
// north or south than kFarthestCentreLatitude. Otherwise its centre is brought to a longitude
// in [-180, 180) by a remainder and a latitude in [-90, 90], its height into the camera's zooms,
// from -180 / `maxScale` (the closest) to -900 (the globe's smallest zoom), and its width within
// kLargestAspect of the height, each about the same centre.
std::optional<ViewRect> viewRect(const ViewRect& rect, float maxScale);

// The part of the largest zoom a centring asks for: above 1 (closer than the camera goes) it
// is 1; 0 or less, or not a number, is none (the view keeps its size).
float partOfMaxScale(float part);

// The saved view as the camera takes it.
struct SavedView {
    float scale = 1.0f;
    ViewPoint offset;
    // The view's size the offset belongs to; none: the size of this start.
    std::optional<ViewSize> size;
};
// The saved view from the stored numbers, each absent or as stored. The zoom is 1 when absent
// or not one the camera could have left (not finite, below kSmallestSavedScale), and at most
// kLargestSavedScale. An offset takes both coordinates or none. A size takes both sides, only
// with an offset, and each within [kSmallestViewSide, kLargestViewSide]; otherwise the offset
// counts as saved at the size of this start. An offset not finite or further from the origin
// than kFarthestSavedOffset of its view's larger side (of kLargestViewSide without a size)
// names no place: the view is then the first start's.
SavedView savedView(std::optional<float> scale, std::optional<float> offsetX,
                    std::optional<float> offsetY, std::optional<float> width,
                    std::optional<float> height);

}  // namespace app::camerainput
