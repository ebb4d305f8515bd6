/*
 * Passes the arguments to Main, whose result becomes the exit status.
 */
#include "cli/Main.h"

int main(int argc, char** argv) { return velmaro::cli::Main(argc, argv); }
