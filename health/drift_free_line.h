#pragma once

#include <optional>

namespace packhealth {

// The straight line y = y0 + slope·x through samples taken at times t, fitted after a straight
// drift of x and of y over the time of the samples has been taken out, with errors in x as well as
// in y (Deming's fit). Sums only: a sample costs a few additions, however many there are.
class DriftFreeLine {
public:
    struct Fit {
        double slope = 0;
        // Root mean square of y's distances from the line, on the degrees of freedom left.
        double residualRms = 0;
        // The share of y's variance (its drift taken out) that the line explains: r².
        double explained = 0;
    };

    void add(double t, double x, double y);
    void clear() { *this = DriftFreeLine(); }
    int count() const { return n; }
    // Standard deviation of x around its own straight course over time.
    double xSpread() const;
    // varianceRatio: variance of y's errors over variance of x's errors. None for fewer than four
    // samples, or when x and y do not vary together.
    std::optional<Fit> fit(double varianceRatio) const;

private:
    struct Moments {
        double xx;
        double yy;
        double xy;
    };
    // The centred sums of squares and products of x and y with their drift over t taken out.
    Moments driftFree() const;

    int n = 0;
    // The first sample is the origin, so the sums stay small and lose no digits.
    double t0 = 0;
    double x0 = 0;
    double y0 = 0;
    double st = 0;
    double sx = 0;
    double sy = 0;
    double stt = 0;
    double sxx = 0;
    double syy = 0;
    double stx = 0;
    double sty = 0;
    double sxy = 0;
};

} // namespace packhealth
