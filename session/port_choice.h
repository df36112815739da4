#pragma once

// What a front-end needs to choose a board's port before it opens it through a board session: the
// stored connection settings and the port parameters derived from them, the names a port may
// have, what the system knows of each port and which device file a name stands for, and the bus
// addresses a board may have. The line itself is the session's.
#include "link/connection_settings.h"
#include "link/port_access.h"
#include "link/port_details.h"
#include "link/protocol.h"
