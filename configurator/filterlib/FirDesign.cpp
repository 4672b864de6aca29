#include "configurator/filterlib/FirDesign.h"

#include <Eigen/Dense>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

namespace {

constexpr int kMaxTaps = 1024;
// Quadrature nodes per band beyond half the phase the highest cosine product turns
// through over the band: the margin that brings the rule's error below rounding.
constexpr int kExtraNodes = 40;

// Results of the routine.
constexpr int kDone = 0;
constexpr int kBadArguments = 1;
constexpr int kNotSolved = 2;
constexpr int kFailed = 3;

bool ArgumentsValid(const double* h, int n, int bands, const double* edges, const double* desired,
                    const double* weights, int type)
{
    if (!h || !edges || !desired || !weights) return false;
    if (n < 1 || n > kMaxTaps || type != 1 || bands < 1) return false;
    const int64_t edgeCount = int64_t{2} * bands;
    for (int64_t i = 0; i < edgeCount; ++i) {
        const double e = edges[i];
        if (!(e >= 0.0 && e <= 0.5)) return false; // also refuses NaN
        if (i > 0 && e < edges[i - 1]) return false;
    }
    for (int b = 0; b < bands; ++b) {
        if (!(edges[2 * b] < edges[2 * b + 1])) return false;
        if (!std::isfinite(desired[b])) return false;
        if (!std::isfinite(weights[b]) || !(weights[b] > 0.0)) return false;
    }
    return true;
}

// Gauss-Legendre nodes and weights of order count on -1 .. 1: the roots of the Legendre
// polynomial P_count by Newton's method from the usual cosine guesses, mirrored so that
// the rule is exactly symmetric. Exact for polynomials of degree up to 2 count - 1.
void GaussLegendre(int count, std::vector<double>& nodes, std::vector<double>& weights)
{
    nodes.assign(static_cast<size_t>(count), 0.0);
    weights.assign(static_cast<size_t>(count), 0.0);
    for (int i = 0; i < (count + 1) / 2; ++i) {
        double x = std::cos(std::numbers::pi * (i + 0.75) / (count + 0.5));
        double derivative = 0.0;
        for (int iteration = 0; iteration < 100; ++iteration) {
            // P_count(x) and P_count-1(x) by the three-term recurrence.
            double p0 = 1.0, p1 = x;
            for (int k = 2; k <= count; ++k) {
                const double p2 = ((2.0 * k - 1.0) * x * p1 - (k - 1.0) * p0) / k;
                p0 = p1;
                p1 = p2;
            }
            derivative = count * (x * p1 - p0) / (x * x - 1.0);
            const double step = p1 / derivative;
            x -= step;
            if (std::fabs(step) <= 1e-16) break;
        }
        const double w = 2.0 / ((1.0 - x * x) * derivative * derivative);
        nodes[static_cast<size_t>(i)] = x;
        nodes[static_cast<size_t>(count - 1 - i)] = -x;
        weights[static_cast<size_t>(i)] = weights[static_cast<size_t>(count - 1 - i)] = w;
    }
    if (count % 2 == 1) nodes[static_cast<size_t>(count / 2)] = 0.0;
}

int Design(double* h, int n, int bands, const double* edges, const double* desired, const double* weights)
{
    const bool odd = n % 2 == 1;
    const int m = odd ? (n + 1) / 2 : n / 2; // cosine terms
    const double shift = odd ? 0.0 : 0.5;    // a[k] = k + shift
    const double twoPi = 2.0 * std::numbers::pi;
    const double highest = m - 1 + shift;    // the largest a[k]

    // Each band's integral becomes a Gauss-Legendre sum with enough nodes for the
    // highest cosine product, cos(2 highest w), over the band: its error is below
    // rounding. One row per node, scaled by the square root of its quadrature weight
    // times the band weight, so that the squared residual of the rows is the
    // minimised integral.
    std::vector<int> counts(static_cast<size_t>(bands));
    Eigen::Index rows = 0;
    for (int b = 0; b < bands; ++b) {
        const double width = twoPi * (edges[2 * b + 1] - edges[2 * b]);
        counts[static_cast<size_t>(b)] = static_cast<int>(std::ceil(highest * width / 2.0)) + kExtraNodes;
        rows += counts[static_cast<size_t>(b)];
    }
    Eigen::MatrixXd a(rows, m);
    Eigen::VectorXd d(rows);
    std::vector<double> nodes, nodeWeights;
    Eigen::Index row = 0;
    for (int b = 0; b < bands; ++b) {
        const double w1 = twoPi * edges[2 * b];
        const double w2 = twoPi * edges[2 * b + 1];
        GaussLegendre(counts[static_cast<size_t>(b)], nodes, nodeWeights);
        for (size_t i = 0; i < nodes.size(); ++i, ++row) {
            const double w = (w1 + w2) / 2.0 + (w2 - w1) / 2.0 * nodes[i];
            const double scale = weights[b] * std::sqrt(nodeWeights[i] * (w2 - w1) / 2.0);
            for (int k = 0; k < m; ++k) a(row, k) = scale * std::cos((k + shift) * w);
            d(row) = scale * desired[b];
        }
    }
    // Orthogonal factorisation of the rows themselves, never of the normal equations:
    // the residual found is within rounding of the least one even when the bands leave
    // the cosine terms nearly dependent (wide transition bands), where the normal
    // matrix's condition, the square of the rows', passes 1e16. Rank-revealing, so a
    // dependent system still gives the smallest solution.
    const Eigen::CompleteOrthogonalDecomposition<Eigen::MatrixXd> factors(a);
    const Eigen::VectorXd x = factors.solve(d);

    // b[k] back to taps about the centre.
    if (odd) {
        const int centre = m - 1;
        h[centre] = x(0);
        for (int k = 1; k < m; ++k) h[centre + k] = h[centre - k] = x(k) / 2.0;
    } else {
        for (int k = 0; k < m; ++k) h[m + k] = h[m - 1 - k] = x(k) / 2.0;
    }
    for (int i = 0; i < n; ++i)
        if (!std::isfinite(h[i])) return kNotSolved;
    return kDone;
}

} // namespace

extern "C" int test(double* h, int n, int bands, const double* edges, const double* desired, const double* weights,
                    int type)
{
    int result = kFailed;
    try {
        result = ArgumentsValid(h, n, bands, edges, desired, weights, type)
                     ? Design(h, n, bands, edges, desired, weights)
                     : kBadArguments;
    } catch (...) {
        result = kFailed;
    }
    if (result != kDone && h && n > 0) std::fill(h, h + n, 0.0);
    return result;
}
