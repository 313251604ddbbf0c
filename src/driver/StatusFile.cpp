/*
 * Turns one check's report into gauge metrics and puts them on disk in a single step. format()
 * builds the whole text in memory from a table of metrics and touches no file. write() sends that
 * text to a temporary file beside the target and renames it into place only when writing, syncing
 * and closing have all succeeded.
 */
#include "driver/StatusFile.h"

#include <cstdio>

#include "platform/FileSystem.h"
#include "platform/TempFiles.h"
#include "updater/CheckReport.h"

namespace {

// A label value as the text format quotes it.
std::string quoteLabel(const std::string& value) {
  // A bare backslash, quote or newline would break the quoted label, so C:\maps is written as
  // C:\\maps and a newline as backslash and n.
  std::string quoted;
  for (char c : value) {
    if (c == '\\' || c == '"') {
      quoted += '\\';
      quoted += c;
    } else if (c == '\n') {
      quoted += "\\n";
    } else {
      quoted += c;
    }
  }
  return quoted;
}

}  // namespace

std::string StatusFile::format(const CheckReport& report, int64_t startSeconds,
                               const std::string& configurationPath) {
  struct Metric {
    const char* name;
    const char* help;
    unsigned long long value;
  };
  // A negative start is written as 0: cast to unsigned, -1 would become 18446744073709551615.
  const Metric metrics[] = {
      {"last_check_timestamp_seconds", "Start of the last feed check, in seconds since 1970.",
       static_cast<unsigned long long>(startSeconds < 0 ? 0 : startSeconds)},
      {"last_check_success", "1 when the last check fetched the feed and every map it needed.",
       report.failed ? 0ull : 1ull},
      {"last_check_maps_updated", "Maps downloaded and put in place by the last check.",
       report.mapsUpdated},
      {"last_check_maps_failed", "Maps whose download failed in the last check.",
       report.mapsFailed},
      {"last_check_maps_deferred", "Maps the per-check download limit left for a later check.",
       report.mapsDeferred},
      {"last_check_bytes_fetched", "Body bytes of the feed and the maps the last check received.",
       static_cast<unsigned long long>(report.bytesFetched)},
  };
  const std::string label = "{config=\"" + quoteLabel(configurationPath) + "\"}";
  std::string text;
  for (const Metric& metric : metrics) {
    const std::string name = std::string("korvel_tessaly_") + metric.name;
    text += "# HELP " + name + " " + metric.help + "\n";
    text += "# TYPE " + name + " gauge\n";
    text += name + label + " " + std::to_string(metric.value) + "\n";
  }
  return text;
}

bool StatusFile::write(const std::string& path, const CheckReport& report, int64_t startSeconds,
                       const std::string& configurationPath) {
  const std::string text = format(report, startSeconds, configurationPath);
  std::string tempName;
  std::FILE* file = TempFiles::openTempFileBeside(path.c_str(), tempName);
  if (file == nullptr) return false;
  bool ok = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  // The call stands left of && so that the sync, and the close after it, run even after a short
  // write. The handle must be closed on each path, and closing can still report a failed write.
  ok = FileSystem::syncFile(file) && ok;
  ok = std::fclose(file) == 0 && ok;
  // Only a file renamed in beside it is whole the moment the collector looks.
  ok = ok && FileSystem::isBeside(tempName.c_str(), path.c_str()) &&
       FileSystem::replaceFile(tempName.c_str(), path.c_str());
  // A rename that succeeded has used up the temporary name, so there is something to remove only
  // after a failure.
  if (!ok) FileSystem::removeFile(tempName.c_str());
  return ok;
}
