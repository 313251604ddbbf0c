#pragma once

// Whether the tests run as Windows programs under Wine. Wine's sockets report
// a connection reset by the peer as an orderly close (recv gives 0), so the
// few checks that tell the two apart cannot hold there.

bool runsUnderWine();
