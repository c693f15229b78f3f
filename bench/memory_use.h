// Memory of the benchmark process, as the memory goals count it.
//
// Private memory is the resident memory less the file pages mapped from a
// card file (<name>.DAT, .MUS, .TAG): those are the system's cache of the
// files, shared with every other reader, and given up by the system at any
// time. Total memory is the whole resident memory. The system keeps the peak
// of the total; the peak of the private memory is the largest of the samples
// taken, so a benchmark samples where its memory is largest (at the end of
// each step of a phase, outside the timed work).
#pragma once

namespace plattero::bench {

// Resident memory now, in KiB: all of it, and the part not mapped from a
// card file.
struct MemoryNow {
  long totalKib = 0;
  long privateKib = 0;
};

// Reads /proc/self/status and /proc/self/smaps; zeros where they cannot be read.
MemoryNow memoryNow();

// Peak of the whole resident memory since the process started, in KiB.
long totalPeakKib();

// The largest private memory of the samples taken.
class PrivatePeak {
 public:
  // Takes a sample; returns the private memory now, in KiB.
  long sample();
  long peakKib() const { return peak_; }

 private:
  long peak_ = 0;  // KiB
};

}  // namespace plattero::bench
