/*
 * Hands the process arguments to runRunner and returns its exit code.
 */
#include "runner/runner_main.h"

int main(int argc, char **argv)
{
    return zorvan::runner::runRunner(argc, argv);
}
