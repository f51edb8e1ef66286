#pragma once

// The serial card terminal the tests talk to: a pseudo-terminal pair whose slave path the service
// opens as its port (tools/common/pty_card_terminal.h, shared with the demo's stand-in).

#include "pty_card_terminal.h"

namespace orvia::test {
using FakeSerialTerminal = orvia::PtyCardTerminal;
} // namespace orvia::test
