#pragma once
// Where the weather of the shown time stands, for the layers that show: all there, on its way
// (asked for, or about to be), or missing (its loads failed, or the service has no file for it).
enum class WeatherDataState { Available, Loading, Missing };
