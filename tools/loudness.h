#pragma once
// Integrated loudness after EBU R128 / ITU-R BS.1770-4: K-weighting, 400 ms blocks
// overlapping by 75 %, the absolute gate at -70 LUFS and the relative gate 10 LU below.
// A clip shorter than one block is measured as one block padded with silence, so a
// very short sound counts as quieter than a long one at the same level, as it sounds.
// Header-only: the media maker and the content tests measure the same way.

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace media {

class KWeighting {
 public:
  explicit KWeighting(double rate) {
    double f0 = 1681.974450955533, gain_db = 3.999843853973347, q = 0.7071752369554196;
    double k = std::tan(std::numbers::pi * f0 / rate), vh = std::pow(10.0, gain_db / 20), vb = std::pow(vh, 0.4996667741545416);
    double a0 = 1 + k / q + k * k;
    s1_ = {(vh + vb * k / q + k * k) / a0, 2 * (k * k - vh) / a0, (vh - vb * k / q + k * k) / a0, 2 * (k * k - 1) / a0,
           (1 - k / q + k * k) / a0};
    f0 = 38.13547087602444;
    q = 0.5003270373238773;
    k = std::tan(std::numbers::pi * f0 / rate);
    a0 = 1 + k / q + k * k;
    s2_ = {1, -2, 1, 2 * (k * k - 1) / a0, (1 - k / q + k * k) / a0};
  }
  double operator()(double x) { return Step(s2_, z2_, Step(s1_, z1_, x)); }

 private:
  struct Biquad {
    double b0, b1, b2, a1, a2;
  };
  static double Step(const Biquad& f, double* z, double x) {
    double y = f.b0 * x + z[0];
    z[0] = f.b1 * x - f.a1 * y + z[1];
    z[1] = f.b2 * x - f.a2 * y;
    return y;
  }
  Biquad s1_, s2_;
  double z1_[2] = {0, 0}, z2_[2] = {0, 0};
};

// channels: one vector of samples (-1..1) per channel, all the same length.
inline double IntegratedLoudness(const std::vector<std::vector<float>>& channels, double rate) {
  if (channels.empty()) return -INFINITY;
  size_t block = static_cast<size_t>(0.4 * rate), hop = block / 4;
  size_t n = std::max(channels[0].size(), block);
  std::vector<double> energy(n, 0.0);  // K-weighted squares summed over channels
  for (const auto& ch : channels) {
    KWeighting k(rate);
    for (size_t i = 0; i < n; ++i) {
      double y = k(i < ch.size() ? ch[i] : 0.0);
      energy[i] += y * y;
    }
  }
  std::vector<double> prefix(n + 1, 0.0);
  for (size_t i = 0; i < n; ++i) prefix[i + 1] = prefix[i] + energy[i];
  std::vector<double> blocks;
  for (size_t start = 0; start + block <= n; start += hop) blocks.push_back((prefix[start + block] - prefix[start]) / block);
  auto lufs = [](double z) { return -0.691 + 10 * std::log10(z); };
  auto gated_mean = [&](double gate) {
    double sum = 0;
    int count = 0;
    for (double z : blocks)
      if (z > 0 && lufs(z) > gate) sum += z, ++count;
    return count ? sum / count : 0.0;
  };
  double ungated = gated_mean(-70);
  if (ungated <= 0) return -INFINITY;
  double relative = gated_mean(lufs(ungated) - 10);
  return relative > 0 ? lufs(relative) : -INFINITY;
}

// The loudest stretch of window seconds (K-weighted, ungated, sliding sample by sample):
// how loud a short cue sounds at its peak, where the integrated figure spreads it over a
// 400 ms block. A clip shorter than the window is padded with silence.
inline double MaxWindowLoudness(const std::vector<float>& samples, double rate, double window) {
  size_t w = std::max<size_t>(1, static_cast<size_t>(window * rate));
  KWeighting k(rate);
  std::vector<double> energy(std::max(samples.size(), w), 0.0);
  for (size_t i = 0; i < energy.size(); ++i) {
    double y = k(i < samples.size() ? samples[i] : 0.0);
    energy[i] = y * y;
  }
  double sum = 0, best = 0;
  for (size_t i = 0; i < energy.size(); ++i) {
    sum += energy[i];
    if (i >= w) sum -= energy[i - w];
    if (i + 1 >= w) best = std::max(best, sum / static_cast<double>(w));
  }
  return best > 0 ? -0.691 + 10 * std::log10(best) : -INFINITY;
}

}  // namespace media
