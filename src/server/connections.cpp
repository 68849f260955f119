// The race server's connections (being written).
#include "server/server.h"
