#include "app/window_main.h"
#include "office/platform.h"

int main(int argc, char** argv)
{
    vandrel::office::use_large_memory_pages();
    vandrel::run_window(argc, argv);
}
