/*
 * Hands the command line to run, which ends the process itself.
 */
#include "velmor/host/run.hpp"

int main(int argc, char** argv) { velmor::host::run(argc, argv); }
