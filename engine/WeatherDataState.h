#pragma once
// Where the weather of the shown time stands, for the layers that show: all there, on its way
// (asked for, or about to be), or missing (nothing is on its way for it: its load failed and
// waits to be tried again, or the service has no file for it).
enum class WeatherDataState { Available, Loading, Missing };
