// The shared test helpers are headers that any number of files of one test program
// include. Beside the image element's tests, this second file that includes them makes
// the program fail to link as soon as one of them defines a function that is not inline.
#include "LocalServer.h"
#include "UserInput.h"
