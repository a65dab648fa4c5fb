#pragma once

// The ports listing lives in the shell, where the support bundle of both front ends takes it too;
// the CLI keeps its names for it.
#include "shell/ports_listing.h"

namespace qv::cli {

using qv::AutoPick;
using qv::DescribePort;
using qv::FormatPortsListing;
using qv::ListPorts;
using qv::PortRow;
using qv::PortsReport;
using qv::SearchAsAutoWould;

}  // namespace qv::cli
