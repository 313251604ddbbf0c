#include "driver/Program.h"

// With no argument, config.xml in the working directory is the whole
// configuration; options are read by CommandLine.
int main(int argc, char** argv) { return Program::run(argc, argv); }
