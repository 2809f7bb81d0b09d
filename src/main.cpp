/*
 * Hands the process arguments to ordvane::run and exits with its result.
 */
#include "app/run.h"

int main(int argc, char** argv) { return ordvane::run(argc, argv); }
