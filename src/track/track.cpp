// Loading and releasing a whole track directory, its content digest and the
// track info file.
#include "track/track.h"

Track track;
