#pragma once

// The bare client lives with the tests, which read databases through it too; the benchmarks
// go on calling it by their own namespace.
#include "support/BareClient.h"

namespace bench {
using namespace bareclient;
}
