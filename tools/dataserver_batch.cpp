// The batch protocol of kelvora-dataserver.
#include "tools/dataserver.h"

void RegisterBatch(httplib::Server&, const DataServerOptions&) {}
