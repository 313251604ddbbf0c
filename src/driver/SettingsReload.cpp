/*
 * Builds a new settings record on each reload, lets the configuration check fill it, and keeps or
 * drops it as a whole, so a refused file leaves the record in use untouched. take() only adds the
 * test for a pending request; read() does the work. The service manager is told RELOADING=1 first
 * and READY=1 on both outcomes.
 */
#include "driver/SettingsReload.h"

#include <utility>

#include "driver/Banner.h"
#include "driver/ConfigurationCheck.h"
#include "driver/Settings.h"
#include "platform/Console.h"
#include "platform/ProcessSignals.h"
#include "platform/ServiceNotifier.h"

SettingsReload::SettingsReload(Console& console, std::string folder, std::string path)
    : console_(console), folder_(std::move(folder)), path_(std::move(path)) {}

// Defined here, where Settings is a complete type: the header only declares it, and destroying
// taken_ deletes the records.
SettingsReload::~SettingsReload() = default;

const Settings* SettingsReload::take(bool strictExit, const std::string& statusFile) {
  if (!ProcessSignals::takeReloadRequest()) return nullptr;
  return read(strictExit, statusFile);
}

const Settings* SettingsReload::read(bool strictExit, const std::string& statusFile) {
  ServiceNotifier::notify("RELOADING=1");
  auto settings = std::make_unique<Settings>();
  settings->strictExit = strictExit;
  settings->configurationPath = path_;
  settings->statusFile = statusFile;
  std::vector<ConfigurationCheck::Problem> problems;
  const bool usable = ConfigurationCheck::check(folder_, path_, *settings, problems);
  // The first refusing problem is the one told; without one, the messages name the file instead.
  const ConfigurationCheck::Problem* refusal = nullptr;
  for (const ConfigurationCheck::Problem& problem : problems) {
    if (problem.refuses && refusal == nullptr) refusal = &problem;
    if (!problem.refuses) console_.report(ConsolePriority::Warning, "%s\n", problem.text.c_str());
  }
  if (!usable) {
    console_.report(ConsolePriority::Error, "Settings not reloaded, those in force stay: %s\n",
                    refusal != nullptr ? refusal->text.c_str() : path_.c_str());
    ServiceNotifier::notify("READY=1\nSTATUS=Settings not reloaded, those in force stay: " +
                            (refusal != nullptr ? refusal->text : path_));
    return nullptr;
  }
  console_.print("Settings reloaded from %s\n", path_.c_str());
  Banner::print(console_, *settings);
  ServiceNotifier::notify("READY=1\nSTATUS=Settings reloaded from " + path_);
  // Earlier records stay in the list, as callers may still hold pointers to them. Growth of the
  // vector moves the owning pointers, not the records.
  taken_.push_back(std::move(settings));
  return taken_.back().get();
}
