/*
 * Hands the command line to krzload_main and returns its exit status.
 */
#include "krzload_main.h"

int main(int argc, char** argv) { return krzload_main(argc, argv); }
