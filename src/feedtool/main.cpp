/*
 * Hands the arguments to FeedTool::run, whose result becomes the exit status.
 */
#include "feedtool/FeedTool.h"

int main(int argc, char** argv) { return FeedTool::run(argc, argv); }
