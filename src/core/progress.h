// Progress reporting with cancel, and the one schedule by which the codecs
// and the colour reducer report their rows: each format gives its step rule
// (how many reports, over what share of the scale), the loop asks whether a
// row is due and reports a percentage of the whole.
#pragma once

#include <algorithm>
#include <cstdint>

#include "core/status.h"

namespace kova {

// The caller's callback: `keepGoing` takes every value it returns, and the
// work stops once it is 0.
struct Progress {
  int userData = 0;
  KOVA_PROGRESS callback = nullptr;
  int keepGoing = 1;

  // Reports `percent`; false once the caller asked to stop.
  bool report(int percent) {
    if (callback != nullptr) keepGoing = callback(percent, userData);
    return keepGoing != 0;
  }
  bool stopped() const { return keepGoing == 0; }
};

// Reports over a picture's rows: the BMP-frame raster codecs and the colour
// reducer make about 25, TGA, Photo CD, EPS and DXF about 20, TIFF 50.
inline constexpr int kRasterReports = 25;
inline constexpr int kCoarseReports = 20;
inline constexpr int kTiffReports = 50;

// When a loop reports and what 100 % is: a report whenever its counter is a
// multiple of `step` (never when `step` is 0), a percentage of `divisor`.
struct ProgressSteps {
  std::int64_t step = 1;
  std::int64_t divisor = 1;

  bool due(std::int64_t counter) const { return step > 0 && counter % step == 0; }
  int percent(std::int64_t done) const { return static_cast<int>(done * 100 / divisor); }
};

// The step rule: `reports` reports over `units` rows, the scale stretched by
// `share` (a reader whose picture a colour reduction follows fills the first
// third, so its share is 3); the step is share x units / reports, at least
// `minimumStep` (0 lets a short picture report nothing between).
constexpr ProgressSteps EveryNth(std::int64_t units, int reports, int share = 1,
                                 std::int64_t minimumStep = 1) {
  return {std::max(minimumStep, share * units / reports), share * units};
}

// A reader's share of the scale: 3 when the depth matching that follows
// goes through the colour reduction (any target 0; 4 or 8 from a deeper
// picture), else 1.
constexpr int ReadShare(int decodedBits, int targetBits) {
  bool whole = targetBits == decodedBits || targetBits == 24 || targetBits == 1 ||
               (decodedBits <= 4 && targetBits != 0);
  return whole ? 1 : 3;
}

// A row loop's reports to the caller's callback on a schedule.
class RowProgress {
 public:
  RowProgress(Progress& progress, ProgressSteps steps) : progress_(progress), steps_(steps) {}

  // Reports `done` units when `counter` is due; false once the caller asked
  // to stop (a loop that cannot be cancelled ignores it).
  bool at(std::int64_t counter, std::int64_t done) { return !steps_.due(counter) || report(done); }
  // Reports `done` units now.
  bool report(std::int64_t done) { return progress_.report(steps_.percent(done)); }
  const ProgressSteps& steps() const { return steps_; }

 private:
  Progress& progress_;
  ProgressSteps steps_;
};

}  // namespace kova
