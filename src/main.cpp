// The program's entry. It reads no argument and no environment variable of its own.
#include "run_application.hpp"

int main() { talvo::run_application(); }
