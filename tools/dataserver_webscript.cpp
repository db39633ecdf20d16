// The web-script protocol of kelvora-dataserver.
#include "tools/dataserver.h"

void RegisterWebScript(httplib::Server&, const DataServerOptions&) {}
