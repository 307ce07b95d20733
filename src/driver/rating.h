// Anomaly rating: how far one scanned file departs from an ordinary compiler-built executable.
#pragma once
#include "base/types.h"

#include <ostream>
#include <string>

class metadata;

// Writes prefix + finding + suffix for every finding and returns the score (the sum of the
// findings' weights, lowered for signed files, never below 0). An empty entry-section name is
// replaced by "<noname>" in the record when the entry-point finding is written.
i32 rate_anomalies(metadata& record, std::ostream& out, const std::string& prefix, const std::string& suffix);
