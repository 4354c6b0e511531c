/*
 * Estimates how far a rendering's pitch lies from its input's by comparing their spectra. Both
 * recordings are mixed to mono, cut into overlapping windows and transformed; the magnitudes are
 * summed and laid out on an axis of equal musical steps. On that axis a change of pitch is a plain
 * shift, and the shift with the best match is the answer. A separate reader loads raw stereo
 * frames into the form the measurement takes.
 */
#include "fxhost/measure.h"
#include "fxhost/widepath.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>

namespace {
constexpr double kPi = 3.14159265358979323846;
// Must stay a power of two, since fft halves it down to single elements.
constexpr int kFftSize = 8192;
constexpr double kLowestHz = 100.0;
constexpr double kHighestHz = 5000.0;
// The search reaches 16 semitones each way, so a larger shift cannot be reported.
constexpr int kLargestShiftCents = 1600;

void fft(std::vector<std::complex<double>>& a) {
    const size_t n = a.size();
    // Puts the elements in bit-reversed order, with j counting in reverse: for n = 8 and i = 1, 2,
    // 3, j is 4, 2, 6. Swapping only when i < j keeps a pair from being swapped back.
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(a[i], a[j]);
    }
    for (size_t length = 2; length <= n; length <<= 1) {
        const std::complex<double> step = std::polar(1.0, -2.0 * kPi / static_cast<double>(length));
        for (size_t i = 0; i < n; i += length) {
            std::complex<double> w = 1.0;
            for (size_t k = 0; k < length / 2; ++k, w *= step) {
                const std::complex<double> u = a[i + k], v = a[i + k + length / 2] * w;
                a[i + k] = u + v;
                a[i + k + length / 2] = u - v;
            }
        }
    }
}

// Magnitude spectrum averaged over the windows that carry sound.
std::vector<double> averageSpectrum(const std::vector<int32_t>& samples) {
    const size_t frames = samples.size() / 2;
    std::vector<double> sum(kFftSize / 2, 0.0);
    std::vector<std::complex<double>> window(kFftSize);
    std::vector<std::pair<double, std::vector<double>>> spectra;
    for (size_t start = 0; start + kFftSize <= frames; start += kFftSize / 2) {
        double energy = 0;
        for (int k = 0; k < kFftSize; ++k) {
            const double x = 0.5 * (static_cast<double>(samples[2 * (start + k)]) + samples[2 * (start + k) + 1]);
            const double hann = 0.5 - 0.5 * std::cos(2.0 * kPi * k / kFftSize);
            window[k] = x * hann;
            energy += x * x;
        }
        fft(window);
        std::vector<double> magnitude(kFftSize / 2);
        for (int k = 0; k < kFftSize / 2; ++k) magnitude[k] = std::abs(window[k]);
        spectra.emplace_back(energy, std::move(magnitude));
    }
    // Windows with at most a hundredth of the loudest one's energy are left out. The sum is not
    // divided by their number, as the score in measurePitchShift is normalised.
    double loudest = 0;
    for (const auto& s : spectra) loudest = std::max(loudest, s.first);
    for (const auto& s : spectra)
        if (s.first > 0.01 * loudest)
            for (int k = 0; k < kFftSize / 2; ++k) sum[k] += s.second[k];
    return sum;
}

// The spectrum resampled at 1-cent steps from kLowestHz, compressed so that
// no single partial rules the match.
std::vector<double> logSpectrum(const std::vector<double>& spectrum, int32_t sampleRate) {
    const int points = static_cast<int>(1200.0 * std::log2(kHighestHz / kLowestHz));
    std::vector<double> result(points);
    const double binHz = static_cast<double>(sampleRate) / kFftSize;
    for (int p = 0; p < points; ++p) {
        // At 44100 Hz a bin is about 5.38 Hz wide, so 100 Hz falls at 18.58, between bins 18 and
        // 19.
        const double bin = kLowestHz * std::pow(2.0, p / 1200.0) / binHz;
        const size_t k = static_cast<size_t>(bin);
        const double t = bin - static_cast<double>(k);
        const double value = k + 1 < spectrum.size() ? spectrum[k] * (1 - t) + spectrum[k + 1] * t : 0.0;
        result[p] = std::sqrt(value);
    }
    return result;
}
}  // namespace

bool readFrames(const std::string& path, std::vector<int32_t>& samples) {
    FILE* f = openFile(path, "rb");
    if (!f) return false;
    samples.clear();
    int32_t frame[2];
    while (fread(frame, sizeof frame, 1, f) == 1) samples.insert(samples.end(), frame, frame + 2);
    fclose(f);
    return true;
}

double measurePitchShift(const std::vector<int32_t>& in, const std::vector<int32_t>& out, int32_t sampleRate) {
    const std::vector<double> a = logSpectrum(averageSpectrum(in), sampleRate);
    const std::vector<double> b = logSpectrum(averageSpectrum(out), sampleRate);
    const int points = static_cast<int>(a.size());
    int best = 0;
    double bestScore = -1.0;
    for (int shift = -kLargestShiftCents; shift <= kLargestShiftCents; ++shift) {
        double dot = 0, normA = 0, normB = 0;
        // Covers just the points where both spectra have a value under this shift. The norms are
        // summed over the same points, so a smaller overlap does not lower the score by itself.
        for (int p = std::max(0, -shift); p < points && p + shift < points; ++p) {
            dot += a[p] * b[p + shift];
            normA += a[p] * a[p];
            normB += b[p + shift] * b[p + shift];
        }
        const double score = normA > 0 && normB > 0 ? dot / std::sqrt(normA * normB) : 0.0;
        if (score > bestScore) {
            bestScore = score;
            best = shift;
        }
    }
    return best / 100.0;
}
