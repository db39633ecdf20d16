#include "db/current_connection.h"
#include "foundation/app_context.h"

ConnectionRecord& CurrentConnection() {
    return ContextPart(App().connection);
}
