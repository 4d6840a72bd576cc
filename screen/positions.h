// The selection positions moved to the folder core; this name stays for
// code written against it.
#pragma once
#include "folder/positions.h"
