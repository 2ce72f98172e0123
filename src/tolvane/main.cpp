// The entry point of tolvane.
#include "tolvane/run.h"

int main(int argc, char **argv) { return tolvane::run(argc, argv); }
