#include "driver/Program.h"

// Command-line arguments are ignored: config.xml is the only configuration.
int main() { return Program::run(); }
