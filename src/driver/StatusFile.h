#pragma once

// The last check's result as a file in Prometheus' text format, for node
// exporter's textfile collector: written whole beside its final name and
// renamed over it, so the collector never reads half a file (the temporary
// name does not end in ".prom", which the collector reads alone). Each metric
// carries the label config="PATH" with the settings file's path, so that the
// files of several instances in one collector folder do not clash.

#include <cstdint>
#include <string>

struct CheckReport;

class StatusFile {
 public:
  // The file's whole text for `report`; `startSeconds` is the check's start
  // in seconds since 1970-01-01 UTC.
  static std::string format(const CheckReport& report, int64_t startSeconds,
                            const std::string& configurationPath);

  // Writes format()'s text to `path`. False when it could not be written;
  // the old file, if any, then stays as it was and no temporary file is left.
  static bool write(const std::string& path, const CheckReport& report, int64_t startSeconds,
                    const std::string& configurationPath);
};
