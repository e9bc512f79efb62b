/*
 * Starts the windowed program by passing the command line to run_window.
 */
#include "app/window_main.h"

int main(int argc, char** argv)
{
    // Reaching main's end without a return gives exit status 0.
    vandrel::run_window(argc, argv);
}
