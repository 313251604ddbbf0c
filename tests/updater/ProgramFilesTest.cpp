/*
 * Pins down the file names the program keeps for itself: where the configuration lies, which names
 * the probe file may take, and how such names are recognised. Names that are generated must also
 * be recognised, so getProbeName and isProbeName are checked against each other.
 */
#include "updater/ProgramFiles.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(ProgramFilesTest, TheConfigurationLiesInTheWorkingFolderOrTheFolderNamed) {
  // A separator is added only where the folder does not end in one, and a backslash counts as one
  // too. The empty folder adds none; "/config.xml" would point to the root instead of the working
  // folder.
  const struct {
    const char* folder;
    const char* path;
  } cases[] = {
      {"", "config.xml"},
      {"/etc/korvel-tessaly/a", "/etc/korvel-tessaly/a/config.xml"},
      {"/etc/korvel-tessaly/a/", "/etc/korvel-tessaly/a/config.xml"},
      {"C:\\kt\\", "C:\\kt\\config.xml"},
      {"conf", "conf/config.xml"},
  };
  for (const auto& testCase : cases) {
    EXPECT_EQ(ProgramFiles::getConfigurationPath(testCase.folder), testCase.path)
        << testCase.folder;
  }
}

TEST(ProgramFilesTest, TheProbeMovesOnToNumberedNamesBesideItsOwn) {
  EXPECT_EQ(ProgramFiles::getProbeName(0), "temp.dat");
  EXPECT_EQ(ProgramFiles::getProbeName(1), "temp.dat.1");
  // Fixes ProbeAttempts at 100: the plain name is attempt 0, and the numbers 1 to 99 follow.
  EXPECT_EQ(ProgramFiles::getProbeName(ProgramFiles::ProbeAttempts - 1), "temp.dat.99");
  for (int attempt = 0; attempt < ProgramFiles::ProbeAttempts; ++attempt) {
    EXPECT_TRUE(ProgramFiles::isProbeName(ProgramFiles::getProbeName(attempt).c_str())) << attempt;
  }
}

TEST(ProgramFilesTest, TellsTheProgramsOwnNamesInAnyLetterCase) {
  // Only numbers that getProbeName can produce count, so 0, 01 and 100 are refused. Each probe
  // name is also an own name, but config.xml and autoupdate.xml are own names without being
  // probes, and they have no numbered forms.
  const struct {
    const char* name;
    bool probe;
    bool own;
  } cases[] = {
      {"temp.dat", true, true},
      {"TEMP.DAT", true, true},
      {"temp.dat.1", true, true},
      {"Temp.Dat.42", true, true},
      {"temp.dat.99", true, true},
      {"temp.dat.0", false, false},
      {"temp.dat.01", false, false},
      {"temp.dat.100", false, false},
      {"temp.dat.", false, false},
      {"temp.dat.1a", false, false},
      {"temp.dat1", false, false},
      {"temp.dat.-1", false, false},
      {"temp.da", false, false},
      {"xtemp.dat", false, false},
      {"", false, false},
      {"config.xml", false, true},
      {"CONFIG.XML", false, true},
      {"autoupdate.xml", false, true},
      {"AutoUpdate.Xml", false, true},
      {"config.xml.1", false, false},
      {"autoupdate.xm", false, false},
  };
  for (const auto& testCase : cases) {
    EXPECT_EQ(ProgramFiles::isProbeName(testCase.name), testCase.probe) << testCase.name;
    EXPECT_EQ(ProgramFiles::isOwnFileName(testCase.name), testCase.own) << testCase.name;
  }
}

}  // namespace
