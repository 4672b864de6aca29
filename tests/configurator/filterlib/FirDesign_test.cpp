/*
 * Calls the design routine of the filter library found next to the executable for a table of
 * band-pass designs at a 16 kHz sample rate, and checks the taps it returns. The taps must be
 * symmetric and repeatable, flat in the pass band and near zero in the stop bands when the cosines
 * are nearly dependent, zeroed for refused arguments, and in agreement with scipy as judged by a
 * Python script. DesignWith turns a Design into the library's normalized edge list and returns the
 * routine's result. A separate test runs nm to check the library's exported symbols.
 */
#include "configurator/rules/Filter.h"

#include "platform/ProgramDir.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Path of the library file, used by the exported-symbol test; the designs reach the library
// through LibraryDesigner on the executable's directory.
const std::filesystem::path kLibrary = platform::ExecutableDir() / FilterLibraryName;

// One band pass design: edges in Hz at 16 kHz, weights of the stop, pass and stop band.
struct Design {
    const char* name;
    std::vector<double> edges; // Fstop1, Fpass1, Fpass2, Fstop2
    // One weight per band, in the order stop, pass, stop.
    std::vector<double> weights;
};

// Over the dialog's ranges (edges 100 .. 7500 Hz, weights 1 .. 999): narrow and wide
// transition bands, narrow and wide pass bands, light and heavy weights.
const Design kDesigns[] = {
    {"dialog's initial band", {2430, 2540, 2740, 2850}, {1, 1, 1}},
    {"modulator, weighted", {990, 1100, 2300, 2410}, {3, 1, 7}},
    {"transit band", {150, 300, 2200, 2350}, {1, 2, 1}},
    {"heavy lower stop band", {2430, 2540, 2740, 2850}, {999, 1, 1}},
    {"transitions of 1000 Hz", {1540, 2540, 2740, 3740}, {1, 1, 1}},
    {"transitions of 2000 Hz", {540, 2540, 2740, 4740}, {1, 1, 1}},
    {"transitions of 600 Hz, heavy upper stop band", {1940, 2540, 2740, 3340}, {1, 1, 999}},
    {"transitions of 700 Hz, all weights 999", {1840, 2540, 2740, 3440}, {999, 999, 999}},
    {"transitions of 700 Hz", {1840, 2540, 2740, 3440}, {1, 1, 1}},
    {"widest band, transitions of 10 and 20 Hz", {100, 110, 7480, 7500}, {1, 1, 1}},
    {"wide band, heavy stop bands", {100, 200, 7400, 7500}, {999, 1, 999}},
    {"wide band, heavy pass band, transitions of 1000 Hz", {100, 1100, 6500, 7500}, {1, 999, 1}},
    {"bands of 10 Hz", {3000, 3010, 3020, 3030}, {1, 1, 1}},
    {"top of the range", {7000, 7100, 7300, 7400}, {999, 999, 1}},
    {"bottom of the range, transitions of 500 Hz", {100, 600, 700, 1200}, {1, 1, 1}},
    {"transitions of 1800 Hz, mixed weights", {200, 2000, 2100, 3900}, {500, 1, 500}},
};

// The library's result and taps for a design of n taps.
int DesignWith(const Design& d, int n, std::vector<double>& h)
{
    // Filling with 7.0 first means any tap the routine did not write would show up as 7.
    h.assign(static_cast<size_t>(n), 7.0);
    // Edges are normalized to the sample rate and the list is closed with 0 and 0.5, giving six
    // edges for three bands; e.g. 2430 Hz becomes 2430/16000 = 0.151875.
    std::vector<double> edges = {0};
    for (double e : d.edges) edges.push_back(e / 16000);
    edges.push_back(0.5);
    // Desired amplitude per band: zero in both stop bands and one in the pass band.
    const double desired[] = {0, 1, 0};
    // Arguments: taps, tap count, 3 bands, edges, desired amplitudes, weights and type 1; the
    // refusal test shows that type 2 is refused.
    const TDesignCall call =
        LibraryDesigner(platform::ExecutableDir())(h.data(), n, 3, edges.data(), desired, d.weights.data(), 1);
    // Called means the routine ran. Its own result is returned separately: 0 for every good design
    // here and nonzero for refused arguments.
    EXPECT_EQ(call.Status, TDesignCall::Called);
    return call.Result;
}

TEST(FilterLibrary, TapsAreSymmetricAndRepeatable)
{
    for (const Design& d : kDesigns) {
        // Both an even and an odd tap count.
        for (int n : {256, 255}) {
            SCOPED_TRACE(std::string(d.name) + ", " + std::to_string(n) + " taps");
            std::vector<double> h, again;
            ASSERT_EQ(DesignWith(d, n, h), 0);
            // Linear phase needs h[i] == h[n-1-i] exactly; e.g. with 255 taps, tap 0 pairs with
            // tap 254 and tap 127 with itself.
            for (int i = 0; i < n; ++i) EXPECT_EQ(h[static_cast<size_t>(i)], h[static_cast<size_t>(n - 1 - i)]) << i;
            ASSERT_EQ(DesignWith(d, n, again), 0);
            // Two calls with the same input must give bitwise equal taps.
            EXPECT_EQ(h, again);
        }
    }
}

// The amplitude of symmetric taps at f Hz (16 kHz).
double Amplitude(const std::vector<double>& h, double f)
{
    // w is the angle per sample in radians; e.g. 4000 Hz gives 2π·4000/16000 = π/2.
    const double w = 2 * std::numbers::pi * f / 16000;
    // The centre of symmetry is 127 for 255 taps and 127.5 for 256. For symmetric taps the
    // response about it is a real sum of cosines, so its absolute value is the amplitude.
    const double centre = (static_cast<double>(h.size()) - 1) / 2;
    double sum = 0;
    for (size_t i = 0; i < h.size(); ++i) sum += h[i] * std::cos(w * (static_cast<double>(i) - centre));
    return std::fabs(sum);
}

// Wide transition bands leave the cosine terms nearly dependent: the design is still the
// least-squares one, with stop bands far below what 16-bit taps resolve and a flat pass
// band, and scaling every weight by one factor changes nothing.
TEST(FilterLibrary, DesignsWhereTheCosinesAreNearlyDependent)
{
    const Design designs[] = {
        {"transitions of 1000 Hz", {1540, 2540, 2740, 3740}, {1, 1, 1}},
        {"transitions of 2000 Hz", {540, 2540, 2740, 4740}, {1, 1, 1}},
        {"transitions of 600 Hz, heavy upper stop band", {1940, 2540, 2740, 3340}, {1, 1, 999}},
        {"transitions of 700 Hz, all weights 999", {1840, 2540, 2740, 3440}, {999, 999, 999}},
    };
    for (const Design& d : designs) {
        for (int n : {256, 255}) {
            SCOPED_TRACE(std::string(d.name) + ", " + std::to_string(n) + " taps");
            std::vector<double> h;
            ASSERT_EQ(DesignWith(d, n, h), 0);
            double stop = 0, passDeviation = 0;
            // A 5 Hz grid over 0 to 8000 Hz; each band edge is counted inside its band.
            for (double f = 0; f <= 8000; f += 5) {
                const double a = Amplitude(h, f);
                if (f <= d.edges[0] || f >= d.edges[3]) stop = std::max(stop, a);
                if (f >= d.edges[1] && f <= d.edges[2]) passDeviation = std::max(passDeviation, std::fabs(a - 1));
            }
            EXPECT_LT(stop, 1e-6);
            EXPECT_LT(passDeviation, 1e-5);

            Design scaled = d;
            // Multiplying every weight by 7 keeps the weights' ratios.
            for (double& w : scaled.weights) w *= 7;
            std::vector<double> again;
            ASSERT_EQ(DesignWith(scaled, n, again), 0);
            // Within the bands: the transition bands are not designed, so nearly dependent
            // cosines may take any course there.
            double apart = 0;
            for (double f = 0; f <= 8000; f += 5)
                if (f <= d.edges[0] || (f >= d.edges[1] && f <= d.edges[2]) || f >= d.edges[3])
                    apart = std::max(apart, std::fabs(Amplitude(h, f) - Amplitude(again, f)));
            EXPECT_LT(apart, 1e-9);
        }
    }
}

TEST(FilterLibrary, RefusesArgumentsItCannotDesign)
{
    struct Case {
        const char* name;
        int n, bands, type;
        std::vector<double> edges, desired, weights;
    };
    // A valid set of six edges for three bands; each case below changes one argument from these.
    const std::vector<double> edges = {0, 0.15, 0.16, 0.17, 0.18, 0.5};
    const std::vector<double> desired = {0, 1, 0}, weights = {1, 1, 1};
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        {"type 2", 256, 3, 2, edges, desired, weights},
        {"no band", 256, 0, 1, edges, desired, weights},
        {"decreasing edges", 256, 3, 1, {0, 0.15, 0.14, 0.17, 0.18, 0.5}, desired, weights},
        {"an edge above 0.5", 256, 3, 1, {0, 0.15, 0.16, 0.17, 0.18, 0.51}, desired, weights},
        {"a band of no width", 256, 3, 1, {0, 0.15, 0.16, 0.16, 0.18, 0.5}, desired, weights},
        {"weight 0", 256, 3, 1, edges, desired, {1, 0, 1}},
        {"a desired amplitude not a number", 256, 3, 1, edges, {0, nan, 0}, weights},
        {"no taps", 0, 3, 1, edges, desired, weights},
        {"more than 1024 taps", 1025, 3, 1, edges, desired, weights},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // 1100 slots, more than the 1025 of the largest case, all set to 7.0 so that any write
        // past n is visible.
        std::vector<double> h(1100, 7.0);
        const TDesignCall call = LibraryDesigner(platform::ExecutableDir())(
            h.data(), c.n, c.bands, c.edges.data(), c.desired.data(), c.weights.data(), c.type);
        ASSERT_EQ(call.Status, TDesignCall::Called);
        EXPECT_NE(call.Result, 0);
        // A refused call must still zero its n taps; for the no-taps case this loop does nothing.
        for (int i = 0; i < c.n; ++i) ASSERT_EQ(h[static_cast<size_t>(i)], 0.0) << i;
        // The slot just past the taps stays 7, e.g. h[256] for n = 256 and h[0] for n = 0;
        // std::max keeps the index non-negative.
        EXPECT_EQ(h[static_cast<size_t>(std::max(c.n, 0))], 7.0); // nothing past the taps
    }
}

TEST(FilterLibrary, ExportsOnlyItsRoutine)
{
    std::string symbols;
    // nm -D --defined-only lists the dynamic symbols the library defines, one per line with the
    // name last.
    ASSERT_EQ(testsupport::RunCommand("nm -D --defined-only '" + kLibrary.string() + "'", &symbols), 0);
    std::istringstream lines(symbols);
    std::vector<std::string> names;
    for (std::string line; std::getline(lines, line);)
        if (!line.empty()) names.push_back(line.substr(line.rfind(' ') + 1));
    EXPECT_EQ(names, std::vector<std::string>{"test"}) << symbols;
}

// Writes a JSON member "key": [v, ...]. %.17g prints each double with enough digits to read it
// back to the same value, and integer taps pass through double unchanged.
void WriteArray(std::ostream& out, const char* key, const auto& values)
{
    out << "\"" << key << "\": [";
    char text[40];
    for (size_t i = 0; i < values.size(); ++i) {
        std::snprintf(text, sizeof text, "%.17g", static_cast<double>(values[i]));
        out << (i ? ", " : "") << text;
    }
    out << "]";
}

// The designs against scipy.signal (python3-scipy): firls for 255 taps, a least-squares
// solution of a dense grid and remez for 256, freqz for the response of the integer taps.
TEST(FilterLibrary, AgreesWithScipy)
{
    testsupport::TempDir dir;
    const std::filesystem::path file = dir / "designs.json";
    {
        std::ofstream out(file);
        out << "[\n";
        bool first = true;
        for (const Design& d : kDesigns) {
            std::vector<double> h255, h256;
            ASSERT_EQ(DesignWith(d, 255, h255), 0);
            ASSERT_EQ(DesignWith(d, 256, h256), 0);
            // The 256-tap design is scaled to integer taps, and their ResponseEvenLength is
            // written for the script to compare with freqz.
            const std::vector<int32_t> taps = ScaleTaps(h256);
            out << (first ? "" : ",\n") << "{\"name\": \"" << d.name << "\", ";
            first = false;
            WriteArray(out, "edges", d.edges);
            out << ", ";
            WriteArray(out, "weights", d.weights);
            out << ", ";
            WriteArray(out, "h255", h255);
            out << ", ";
            WriteArray(out, "h256", h256);
            out << ", ";
            WriteArray(out, "taps", taps);
            out << ", ";
            WriteArray(out, "response", ResponseEvenLength(taps));
            out << "}";
        }
        out << "\n]\n";
    }
    std::string report;
    // MIRVAK_SOURCE_DIR is a string literal joined at compile time into the script path; 2>&1
    // folds the script's errors into the report.
    const int status = testsupport::RunCommand("/usr/bin/python3 '" MIRVAK_SOURCE_DIR
                                               "/tests/configurator/filterlib/check_designs.py' '" +
                                                   file.string() + "' 2>&1",
                                               &report);
    EXPECT_EQ(status, 0) << report;
    // The report must hold exactly five lines per design, e.g. 80 lines for the 16 designs in
    // kDesigns.
    EXPECT_EQ(std::count(report.begin(), report.end(), '\n'), 5 * static_cast<long>(std::size(kDesigns))) << report;
    // Printed so that the comparison appears in the test output even when the test passes.
    std::printf("%s", report.c_str());
}

} // namespace
