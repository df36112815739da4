/*
 * Folds samples into running sums and fits a line from those alone. driftFree() reduces the sums
 * to moments without the drift, on which both xSpread() and fit() build.
 */
#include "health/drift_free_line.h"

#include <algorithm>
#include <cmath>

namespace packhealth {

namespace {

// Intercept, slope and drift take three degrees of freedom.
constexpr int FITTED_TERMS = 3;

} // namespace

void DriftFreeLine::add(double t, double x, double y) {
    if (n == 0) {
        t0 = t;
        x0 = x;
        y0 = y;
    }
    t -= t0;
    x -= x0;
    y -= y0;
    ++n;
    st += t;
    sx += x;
    sy += y;
    stt += t * t;
    sxx += x * x;
    syy += y * y;
    stx += t * x;
    sty += t * y;
    sxy += x * y;
}

DriftFreeLine::Moments DriftFreeLine::driftFree() const {
    // Sums about the mean: offsets 0, 1, 2 give 5 - 9 / 3 = 2. Callers make sure that n is above
    // zero.
    const double ctt = stt - st * st / n;
    const double cxx = sxx - sx * sx / n;
    const double cyy = syy - sy * sy / n;
    const double cxy = sxy - sx * sy / n;
    // Samples that share one time show no drift to take out.
    if (ctt <= 0)
        return {cxx, cyy, cxy};
    const double ctx = stx - st * sx / n;
    const double cty = sty - st * sy / n;
    // Rounding can push a difference just below zero, which would turn a later square root into
    // NaN.
    return {std::max(0.0, cxx - ctx * ctx / ctt), std::max(0.0, cyy - cty * cty / ctt),
            cxy - ctx * cty / ctt};
}

double DriftFreeLine::xSpread() const {
    return n > 0 ? std::sqrt(driftFree().xx / n) : 0;
}

std::optional<DriftFreeLine::Fit> DriftFreeLine::fit(double varianceRatio) const {
    if (n <= FITTED_TERMS)
        return std::nullopt;
    const Moments m = driftFree();
    if (m.xy == 0)
        return std::nullopt;
    const double d = m.yy - varianceRatio * m.xx;
    // With xx 1, yy 4, xy 2 and ratio 1, d is 3, the root is 5 and the slope 8 / 4 = 2.
    const double slope = (d + std::sqrt(d * d + 4 * varianceRatio * m.xy * m.xy)) / (2 * m.xy);
    const double residual = std::max(0.0, m.yy - 2 * slope * m.xy + slope * slope * m.xx);
    return Fit{slope, std::sqrt(residual / (n - FITTED_TERMS)), m.yy > 0 ? 1 - residual / m.yy : 0};
}

} // namespace packhealth
