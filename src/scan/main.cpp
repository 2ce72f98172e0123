// The entry point of tolvane-scan.
#include "scan/scan.h"

int main(int argc, char **argv) { return tolvane::scan(argc, argv); }
