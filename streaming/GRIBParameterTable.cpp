// Parameter names of GRIB edition 1 messages: the built-in tables chosen by centre, and the
// user table "gribtab" from the working directory.
#include <array>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "streaming/GRIBMessage.h"

namespace grib {
namespace {

// One built-in name. The unit has no field of its own: it stands in square brackets at the end of
// the description, where UnitOf finds it, so a row added without brackets would be returned with
// an empty unit.
struct TableEntry {
    int number;
    const char* abbreviation;
    const char* description;
};

// WMO table 2, the international part (1 to 127) shared by every centre's table; texts as
// ecCodes words them (grib1/2.0.3.table, Apache License 2.0).
constexpr TableEntry kDefaultTable[] = {
    {1, "P", "Pressure [Pa]"},
    {2, "MSL", "Mean sea level pressure [Pa]"},
    {3, "var3", "Pressure tendency [Pa s**-1]"},
    {4, "PV", "Potential vorticity [K m**2 kg**-1 s**-1]"},
    {5, "var5", "ICAO Standard Atmosphere reference height [m]"},
    {6, "Z", "Geopotential [m**2 s**-2]"},
    {7, "GH", "Geopotential height [gpm]"},
    {8, "H", "Geometrical height [m]"},
    {9, "var9", "Standard deviation of height [m]"},
    {10, "TCO3", "Total (column) ozone [Dobson (kg m**-2)]"},
    {11, "T", "Temperature [K]"},
    {12, "var12", "Virtual temperature [K]"},
    {13, "var13", "Potential temperature [K]"},
    {14, "var14", "Pseudo-adiabatic potential temperature [K]"},
    {15, "var15", "Maximum temperature [K]"},
    {16, "var16", "Minimum temperature [K]"},
    {17, "var17", "Dew-point temperature [K]"},
    {18, "var18", "Dew-point depression (or deficit) [K]"},
    {19, "var19", "Lapse rate [K s**-1]"},
    {20, "var20", "Visibility [m]"},
    {21, "var21", "Radar spectra (1) [-]"},
    {22, "var22", "Radar spectra (2) [-]"},
    {23, "var23", "Radar spectra (3) [-]"},
    {24, "var24", "Parcel lifted index (to 500 hPa) [K]"},
    {25, "var25", "Temperature anomaly [K]"},
    {26, "var26", "Pressure anomaly [Pa]"},
    {27, "var27", "Geopotential height anomaly [gpm]"},
    {28, "var28", "Wave spectra (1) [-]"},
    {29, "var29", "Wave spectra (2) [-]"},
    {30, "var30", "Wave spectra (3) [-]"},
    {31, "var31", "Wind direction [Degree true]"},
    {32, "var32", "Wind speed [m s**-1]"},
    {33, "U", "U-component of wind [m s**-1]"},
    {34, "V", "V-component of wind [m s**-1]"},
    {35, "var35", "Stream Function [m**2 s**-1]"},
    {36, "var36", "Velocity Potential [m**2 s**-1]"},
    {37, "var37", "Montgomery stream Function [m**2 s**-1]"},
    {38, "var38", "Sigma coordinate vertical velocity [s**-1]"},
    {39, "W", "Vertical velocity [Pa s**-1]"},
    {40, "var40", "Vertical velocity [m s**-1]"},
    {41, "var41", "Absolute vorticity [s**-1]"},
    {42, "var42", "Absolute divergence [s**-1]"},
    {43, "VO", "Relative vorticity [s**-1]"},
    {44, "D", "Relative divergence [s**-1]"},
    {45, "var45", "Vertical u-component shear [s**-1]"},
    {46, "var46", "Vertical v-component shear [s**-1]"},
    {47, "var47", "Direction of current [Degree true]"},
    {48, "var48", "Speed of current [m s**-1]"},
    {49, "var49", "U-component of current [m s**-1]"},
    {50, "var50", "V-component of current [m s**-1]"},
    {51, "Q", "Specific humidity [kg kg**-1]"},
    {52, "R", "Relative humidity [%]"},
    {53, "var53", "Humidity mixing ratio [kg m**-2]"},
    {54, "var54", "Precipitable water [kg m**-2]"},
    {55, "var55", "Vapour pressure [Pa]"},
    {56, "var56", "Saturation deficit [Pa]"},
    {57, "E", "Evaporation [kg m**-2]"},
    {58, "CIWC", "Cloud ice [kg m**-2]"},
    {59, "var59", "Precipitation rate [kg m**-2 s**-1]"},
    {60, "var60", "Thunderstorm probability [%]"},
    {61, "TP", "Total precipitation [kg m**-2]"},
    {62, "LSP", "Large scale precipitation [kg m**-2]"},
    {63, "var63", "Convective precipitation (water) [kg m**-2]"},
    {64, "var64", "Snow fall rate water equivalent [kg m**-2 s**-1]"},
    {65, "SF", "Water equivalent of accumulated snow depth [kg m**-2]"},
    {66, "SD", "Snow depth [m (of water equivalent)]"},
    {67, "var67", "Mixed layer depth [m]"},
    {68, "var68", "Transient thermocline depth [m]"},
    {69, "var69", "Main thermocline depth [m]"},
    {70, "var70", "Main thermocline anomaly [m]"},
    {71, "TCC", "Total cloud cover [%]"},
    {72, "CCC", "Convective cloud cover [%]"},
    {73, "LCC", "Low cloud cover [%]"},
    {74, "MCC", "Medium cloud cover [%]"},
    {75, "HCC", "High cloud cover [%]"},
    {76, "CLWC", "Cloud liquid water content [kg kg**-1]"},
    {77, "var77", "Best lifted index (to 500 hPa) [K]"},
    {78, "CSF", "Convective snow-fall [kg m**-2]"},
    {79, "LSF", "Large scale snow-fall [kg m**-2]"},
    {80, "var80", "Water temperature [K]"},
    {81, "LSM", "Land cover (1=land, 0=sea) [(0 - 1)]"},
    {82, "var82", "Deviation of sea-level from mean [m]"},
    {83, "SR", "Surface roughness [m]"},
    {84, "AL", "Albedo [-]"},
    {85, "ST", "Surface temperature of soil [K]"},
    {86, "SSW", "Soil moisture content [kg m**-2]"},
    {87, "VEG", "Percentage of vegetation [%]"},
    {88, "var88", "Salinity [kg kg**-1]"},
    {89, "var89", "Density [kg m**-3]"},
    {90, "RO", "Water run-off [kg m**-2]"},
    {91, "var91", "Ice cover (1=land, 0=sea) [(0 - 1)]"},
    {92, "var92", "Ice thickness [m]"},
    {93, "var93", "Direction of ice drift [Degree true]"},
    {94, "var94", "Speed of ice drift [m s*-1]"},
    {95, "var95", "U-component of ice drift [m s**-1]"},
    {96, "var96", "V-component of ice drift [m s**-1]"},
    {97, "var97", "Ice growth rate [m s**-1]"},
    {98, "var98", "Ice divergence [s**-1]"},
    {99, "var99", "Snow melt [kg m**-2]"},
    {100, "SWH", "Signific.height,combined wind waves+swell [m]"},
    {101, "MDWW", "Mean direction of wind waves [Degree true]"},
    {102, "SHWW", "Significant height of wind waves [m]"},
    {103, "MPWW", "Mean period of wind waves [s]"},
    {104, "var104", "Direction of swell waves [Degree true]"},
    {105, "var105", "Significant height of swell waves [m]"},
    {106, "var106", "Mean period of swell waves [s]"},
    {107, "MDPS", "Mean direction of primary swell [Degree true]"},
    {108, "MPPS", "Mean period of primary swell [s]"},
    {109, "var109", "Secondary wave direction [Degree true]"},
    {110, "var110", "Secondary wave period [s]"},
    {111, "var111", "Net short-wave radiation flux (surface) [W m**-2]"},
    {112, "var112", "Net long-wave radiation flux (surface) [W m**-2]"},
    {113, "var113", "Net short-wave radiation flux(atmosph.top) [W m**-2]"},
    {114, "var114", "Net long-wave radiation flux(atmosph.top) [W m**-2]"},
    {115, "var115", "Long-wave radiation flux [W m**-2]"},
    {116, "var116", "Short-wave radiation flux [W m**-2]"},
    {117, "var117", "Global radiation flux [W m**-2]"},
    {118, "var118", "Brightness temperature [K]"},
    {119, "var119", "Radiance (with respect to wave number) [W m**-1 sr**-1]"},
    {120, "var120", "Radiance (with respect to wave length) [W m**-1 sr**-1]"},
    {121, "SLHF", "(surface) Latent heat flux [W m**-2]"},
    {122, "SSHF", "(surface) Sensible heat flux [W m**-2]"},
    {123, "BLD", "Boundary layer dissipation [W m**-2]"},
    {124, "var124", "Momentum flux, u-component [N m**-2]"},
    {125, "var125", "Momentum flux, v-component [N m**-2]"},
    {126, "var126", "Wind mixing energy [J]"},
    {127, "var127", "Image data [-]"},
};

// Where a name is looked up. Default leads to kDefaultTable and User to gribtab; the other five
// mark numberings whose names are not held here, and GRIBParameterNameFor answers them generically
// without opening gribtab.
enum class Table { Default, NCEPReanalysis, NCEPLocal, DWD, ECMWFLocal, CPTEC, User };

// Chooses by centre first, then by table version; the sub-centre matters only for centre 7 with
// versions 1 to 3. A combination that is not listed leaves the switch and becomes User. For
// example (7, 0, 2) gives Default, (7, 1, 2) gives NCEPReanalysis and (98, 0, 2) gives User.
Table BuiltInTable(int centre, int subCentre, int tableVersion) {
    switch (centre) {
        case 7:
            if (tableVersion >= 1 && tableVersion <= 3)
                return subCentre == 1 ? Table::NCEPReanalysis : Table::Default;
            if (tableVersion >= 128 && tableVersion <= 131) return Table::NCEPLocal;
            if (tableVersion == 132) return Table::NCEPReanalysis;
            break;
        case 78:
            if (tableVersion == 2 || (tableVersion >= 201 && tableVersion <= 203))
                return Table::DWD;
            break;
        case 98:
            // A version missing from this list matches no case, reaches the break below the inner
            // switch and so ends as User.
            switch (tableVersion) {
                case 128:
                case 129:
                case 130:
                case 131:
                case 140:
                case 150:
                case 160:
                case 170:
                case 180:
                    return Table::ECMWFLocal;
            }
            break;
        case 46:
            if (tableVersion == 254) return Table::CPTEC;
            break;
    }
    return Table::User;
}

// Returns the text between the first '[' and the next ']', or an empty string if either is absent.
// In "Temperature [K]" the brackets are at 12 and 14, so one character is taken from position 13:
// "K".
std::string UnitOf(const std::string& description) {
    const size_t open = description.find('[');
    if (open == std::string::npos) return {};
    const size_t close = description.find(']', open + 1);
    if (close == std::string::npos) return {};
    return description.substr(open + 1, close - open - 1);
}

// The answer for a number without a name: 200 gives "var200", "undefined" and an empty unit. Load
// fills its entries with the same wording, so a gap in a gribtab section reads like a gap in the
// built-in table.
GRIBParameterName Undefined(int parameter) {
    return {"var" + std::to_string(parameter), "undefined", {}};
}

// Searches by the number stored in each row, not by position, so the rows may stand in any order.
// Numbers outside 1 to 127, 0 included, end in Undefined.
GRIBParameterName DefaultName(int parameter) {
    for (const TableEntry& e : kDefaultTable)
        if (e.number == parameter) return {e.abbreviation, e.description, UnitOf(e.description)};
    return Undefined(parameter);
}

// Cuts every trailing newline and carriage return in place, so a file with CRLF line ends does not
// leave a '\r' at the end of each description. An empty line stays empty.
void StripLineEnd(char* line) {
    size_t n = std::strlen(line);
    while (n > 0 && (line[n - 1] == '\n' || line[n - 1] == '\r')) line[--n] = '\0';
}

// The "gribtab" section last loaded, or the message it was looked for; process-wide.
struct UserTable {
    // Guards all the fields below. Matches and Load do not take it themselves: their caller must
    // already hold it.
    std::mutex mutex;
    bool looked = false;      // the file was read at least once
    bool unreadable = false;  // the file could not be opened: never tried again
    bool found = false;       // a section matched
    int centre = 0, subCentre = 0, tableVersion = 0;  // -1 matches every value
    // Abbreviation and description, indexed by parameter number. The contents count only while
    // found is true.
    std::array<std::pair<std::string, std::string>, 256> entries;

    // Tells whether the remembered section or failed search also covers this request. The wildcard
    // works on the remembered side only: 7, -1, 140 covers (7, 3, 140) but not (7, 3, 141).
    bool Matches(int c, int s, int t) const {
        return (centre == -1 || centre == c) && (subCentre == -1 || subCentre == s) &&
               (tableVersion == -1 || tableVersion == t);
    }

    // Reads the file and loads the first section that matches (c, s, t).
    void Load(int c, int s, int t) {
        FILE* file = std::fopen("gribtab", "r");
        if (!file) {
            // Later lookups see this flag and go straight to the built-in names, without another
            // attempt to open the file, until GRIBResetUserTable clears it.
            unreadable = true;
            return;
        }
        looked = true;
        found = false;
        // The request is stored before the scan. If no section matches, it stays here with found
        // false, so the same request again is answered without rereading the file; a different one
        // triggers a new scan.
        centre = c;
        subCentre = s;
        tableVersion = t;
        char line[300];
        bool loading = false;
        while (std::fgets(line, sizeof line, file)) {
            StripLineEnd(line);
            // A line that starts with "-1" opens a section; parameter lines start with a number
            // from 0 to 255, so the two cannot be confused.
            if (std::strncmp(line, "-1", 2) == 0) {
                // The next section header ends the one being loaded, so the first matching section
                // in the file wins and later ones are not merged into it.
                if (loading) break;
                int first, hc, hs, ht;
                // All four numbers must be present. "-1:7:-1:140" yields centre 7, any sub-centre,
                // table version 140; the leading -1 is only the marker and is not used further.
                if (std::sscanf(line, "%d:%d:%d:%d", &first, &hc, &hs, &ht) != 4) {
                    std::fprintf(stderr, "illegal gribtab center/subcenter/ptable: %s\n", line);
                    continue;
                }
                if ((hc == -1 || hc == c) && (hs == -1 || hs == s) && (ht == -1 || ht == t)) {
                    loading = found = true;
                    centre = hc;
                    subCentre = hs;
                    tableVersion = ht;
                    // Resets all 256 entries first, so nothing survives from a section loaded
                    // earlier and numbers that this section omits still have a name.
                    for (int i = 0; i < 256; ++i)
                        entries[i] = {"var" + std::to_string(i), "undefined"};
                }
                continue;
            }
            // Lines ahead of the matching header belong to other sections and are skipped without
            // being checked.
            if (!loading) continue;
            char* colon1 = std::strchr(line, ':');
            char* colon2 = colon1 ? std::strchr(colon1 + 1, ':') : nullptr;
            char* end = nullptr;
            const long number = std::strtol(line, &end, 10);
            // The number must run right up to the first colon, a second colon must follow, and the
            // value must be a valid index into entries. A bad line is reported and skipped; the
            // rest of the section still loads.
            if (!colon2 || end != colon1 || number < 0 || number > 255) {
                std::fprintf(stderr, "illegal gribtab line:%s\n", line);
                continue;
            }
            // Only the first two colons separate fields, so a description may contain more.
            // "11:TMP:Temperature [K]" stores "TMP" and "Temperature [K]" at index 11.
            entries[number] = {std::string(colon1 + 1, colon2), std::string(colon2 + 1)};
        }
        std::fclose(file);
    }
};

// The function-local static is built on the first call, which C++ makes thread-safe, and gives
// lookup and reset the same table and mutex.
UserTable& TheUserTable() {
    static UserTable table;
    return table;
}

}  // namespace

GRIBParameterName GRIBParameterNameFor(int centre, int subCentre, int tableVersion, int process,
                                       int parameter) {
    (void)process;  // no built-in table here depends on the generating process
    // Besides rejecting numbers that do not fit one octet, this keeps the index into the 256 user
    // entries in range further down.
    if (parameter < 0 || parameter > 255) return Undefined(parameter);
    switch (BuiltInTable(centre, subCentre, tableVersion)) {
        case Table::Default:
            return DefaultName(parameter);
        case Table::User:
            break;
        default:
            // The centres' local tables are not carried: their numbers are named generically.
            return Undefined(parameter);
    }
    UserTable& user = TheUserTable();
    // Held until return, so the strings are copied into the result before another thread can
    // reload or reset the table.
    std::lock_guard lock(user.mutex);
    if (user.unreadable) return DefaultName(parameter);
    // The file is read only on the first lookup, after a reset, or when the remembered section
    // does not cover the request. Alternating between two uncovered combinations therefore rereads
    // it each time.
    if (!user.looked || !user.Matches(centre, subCentre, tableVersion))
        user.Load(centre, subCentre, tableVersion);
    // Without a matching section the built-in names apply. With one, its entries are final: a
    // number it omits stays "undefined" even if kDefaultTable has a name for it.
    if (!user.found) return DefaultName(parameter);
    const auto& [abbreviation, description] = user.entries[parameter];
    return {abbreviation, description, UnitOf(description)};
}

void GRIBResetUserTable() {
    UserTable& user = TheUserTable();
    std::lock_guard lock(user.mutex);
    // Clearing looked forces the next gribtab lookup to call Load, and clearing unreadable lets it
    // try to open the file again. The old entries may stay, since found is false until Load
    // matches a section and overwrites them.
    user.looked = user.unreadable = user.found = false;
}

}  // namespace grib
