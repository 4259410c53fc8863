// The program: the terminal backend under the entry logic.
#include "shell/vellomar.h"

int main(int argc, char** argv) { return vellomar_main(argc, argv); }
