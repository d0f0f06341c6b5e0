/*
 * Runs the shared component program with the Tessolan handler, returning its status.
 */
#include "ComponentMain.h"
#include "vendors/TessolanComp.h"

int main(int argc, char* argv[])
{
    return RunComponentProgram<TessolanComp::CComponent>(argc, argv);
}
